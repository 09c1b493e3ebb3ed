/*
 * Turns lists of texts into separate clips of speech by way of espeak-ng. speak_all shares the
 * jobs among a few threads; for each job speak writes the texts to a temporary SSML file with a
 * pause after each, run_espeak collects the samples through a pipe, and cut splits them at the
 * silences. A clip is tied to its text by position alone, so a job whose counts differ fails.
 */
#include "assetgen/speech.h"

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace assetgen {
namespace {

constexpr uint32_t RATE = 22050;
// Pauses between utterances are 1.5 s; speech itself never holds 0.6 s of silence.
constexpr const char* PAUSE = "<break time=\"1500ms\"/>";
// That is 13,230 samples, well short of the 33,075 in a full pause.
constexpr size_t CUT_RUN = RATE * 6 / 10;

std::string escape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else
            out += c;
    }
    return out;
}

// Runs espeak-ng on the file's SSML and returns its samples; empty on failure.
std::vector<int16_t> run_espeak(const Voice& voice, const std::string& ssml_path) {
    // The -m switch makes espeak-ng read the markup, so the break elements become silence instead
    // of being spoken.
    const std::string command = "espeak-ng -m -b 1 -v '" + voice.name + "' -s " +
                                std::to_string(voice.speed) + " -p " + std::to_string(voice.pitch) + " -f '" +
                                ssml_path + "' --stdout 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {};
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    // pclose waits for the process and gives its exit status, so samples from a run that failed
    // part way are dropped.
    const int status = pclose(pipe);
    // The stream's header carries no usable length: the data follow the 44-byte header.
    if (status != 0 || bytes.size() < 44 || bytes[22] != 1 || bytes[24] != (RATE & 0xFF) ||
        bytes[25] != (RATE >> 8))
        return {};
    // Two bytes make a sample, low byte first; the division drops an odd last byte.
    std::vector<int16_t> samples((bytes.size() - 44) / 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8);
    return samples;
}

// Some voices breathe a least significant bit into their pauses.
bool quiet(int16_t sample) {
    return sample >= -2 && sample <= 2;
}

// Cuts the stream at runs of silence.
std::vector<std::vector<int16_t>> cut(const std::vector<int16_t>& samples) {
    std::vector<std::vector<int16_t>> parts;
    size_t i = 0;
    while (i < samples.size()) {
        while (i < samples.size() && quiet(samples[i]))
            ++i;
        if (i == samples.size())
            break;
        size_t end = i;
        size_t zeros = 0;
        size_t last_sound = i;
        for (; end < samples.size(); ++end) {
            if (quiet(samples[end])) {
                if (++zeros >= CUT_RUN)
                    break;
            } else {
                zeros = 0;
                last_sound = end;
            }
        }
        // The part ends at its last audible sample, so the quiet run that closed it is left out,
        // while a shorter gap, say 5,000 samples inside a phrase, stays in.
        parts.emplace_back(samples.begin() + static_cast<long>(i),
                           samples.begin() + static_cast<long>(last_sound) + 1);
        i = end;
    }
    return parts;
}

bool speak(SpeechJob& job, int index) {
    // The process id and job index keep jobs that run at the same time out of each other's files.
    const std::string path =
        "/tmp/assetgen-speech-" + std::to_string(getpid()) + "-" + std::to_string(index) + ".ssml";
    {
        FILE* file = std::fopen(path.c_str(), "w");
        if (file == nullptr)
            return false;
        std::fputs("<speak>", file);
        for (const std::string& text : job.texts)
            std::fprintf(file, "%s %s\n", escape(text).c_str(), PAUSE);
        std::fputs("</speak>\n", file);
        std::fclose(file);
    }
    const std::vector<int16_t> samples = run_espeak(job.voice, path);
    std::remove(path.c_str());
    job.spoken = cut(samples);
    if (job.spoken.size() != job.texts.size()) {
        std::fprintf(stderr, "assetgen: espeak-ng gave %zu utterances for %zu texts (voice %s)\n",
                     job.spoken.size(), job.texts.size(), job.voice.name.c_str());
        return false;
    }
    return true;
}

} // namespace

bool speech_available() {
    if (std::system("espeak-ng --version >/dev/null 2>&1") == 0)
        return true;
    std::fprintf(stderr, "assetgen: the sounds need espeak-ng: install the Debian package espeak-ng "
                         "(scripts/setup.sh does)\n");
    return false;
}

bool speak_all(std::vector<SpeechJob>& jobs) {
    // A few processes at once: the machine is shared with the rest of the build.
    const unsigned workers = std::max(1u, std::min(4u, std::thread::hardware_concurrency()));
    // Each thread draws its next job number here, so no job is spoken twice and a long list holds
    // up one thread only.
    std::atomic<size_t> next{0};
    // Bytes rather than vector<bool>, whose packed bits could not be written by several threads at
    // once.
    std::vector<char> ok(jobs.size(), 0);
    std::vector<std::thread> threads;
    for (unsigned w = 0; w < workers; ++w)
        threads.emplace_back([&] {
            for (size_t j = next++; j < jobs.size(); j = next++)
                ok[j] = speak(jobs[j], static_cast<int>(j)) ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const char good : ok)
        if (good == 0)
            return false;
    return true;
}

} // namespace assetgen
