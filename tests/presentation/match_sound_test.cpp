// A whole scripted match heard on the headless sound device: the mix is kept (ORB99_MATCH_WAV names a WAV
// file to write it to) and searched for the crowd, the effects and the commentator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/paths.h"
#include "host/sound_device.h"
#include "match/phase_ids.h"
#include "match/scripted_run.h"
#include "platform/wavfile.h"
#include "sound_fixture.h"

using namespace orb;

namespace {

constexpr uint32_t RATE = 22050;

// What the match did, tick by tick, as the probe after each tick saw it.
struct Heard {
    int32_t tick;
    int32_t effect; // -1: a phrase began
    int32_t event;  // the phrase's event
};
struct Probe {
    std::vector<Heard> heard;
    std::vector<uint8_t> crowd_playing; // by tick
    uint32_t sfx_calls = 0;
    uint32_t phrases = 0;
    int32_t goal_tick = -1;
    int32_t phrase_after_goal = -1;
    std::vector<int16_t> phrase; // the first phrase after the goal, as it went into the buffer
};
Probe probe;

void after_tick(orbtest::ScriptedMatch& match) {
    // 62 ticks a second on the millisecond clock.
    const int32_t t = match.ticks;
    host::advance_clock(static_cast<uint32_t>(t * 1000 / 62 - (t - 1) * 1000 / 62));
    const presentation::CallLog& log = presentation::call_log;
    if (log.sfx_calls != probe.sfx_calls)
        probe.heard.push_back({t, log.last_sfx[0], -1});
    probe.sfx_calls = log.sfx_calls;
    probe.crowd_playing.push_back(presentation::crowd.state == presentation::CROWD_PLAYING ? 1 : 0);
    if (probe.goal_tick < 0 && match::match_state.phase == match::PHASE_GOAL)
        probe.goal_tick = t;
    const presentation::CommentaryState& c = presentation::commentary;
    if (c.phrases_started != probe.phrases) {
        probe.heard.push_back({t, -1, c.speaking_group});
        if (probe.goal_tick >= 0 && probe.phrase_after_goal < 0) {
            probe.phrase_after_goal = t;
            probe.phrase = orbtest::phrase_buffer_samples();
        }
    }
    probe.phrases = c.phrases_started;
}

double rms(const std::vector<int16_t>& mix, size_t from, size_t count) {
    double sum = 0;
    size_t n = 0;
    for (size_t i = from; i < from + count && i < mix.size(); ++i, ++n)
        sum += double(mix[i]) * mix[i];
    return n == 0 ? 0 : std::sqrt(sum / static_cast<double>(n));
}

size_t sample_at(int32_t tick) {
    return static_cast<size_t>(int64_t{tick} * RATE / 62);
}

// The best normalised correlation of `what` with the mix at a start within `slack` samples of `at`.
double best_match(const std::vector<int16_t>& mix, const std::vector<int16_t>& what, size_t at,
                  size_t slack) {
    double best = 0;
    const size_t length = std::min<size_t>(what.size(), RATE);
    for (size_t start = at > slack ? at - slack : 0; start <= at + slack && start + length <= mix.size();
         start += 2) {
        double dot = 0, a = 0, b = 0;
        for (size_t i = 0; i < length; ++i) {
            dot += double(mix[start + i]) * what[i];
            a += double(mix[start + i]) * mix[start + i];
            b += double(what[i]) * what[i];
        }
        if (a > 0 && b > 0)
            best = std::max(best, dot / std::sqrt(a * b));
    }
    return best;
}

using MatchSound = orbtest::MatchSoundTest;

TEST_F(MatchSound, AScriptedMatchIsHeard) {
    const std::string data = host::install_dir();
    orbtest::ScriptedWorld world;
    std::filesystem::create_directory_symlink(std::filesystem::path(data) / "ORB99_SFX",
                                              std::filesystem::path(world.directory) / "ORB99_SFX");
    probe = Probe{};
    host::capture_sound_output(true);
    orbtest::ScriptedMatch match;
    match.after_tick = after_tick;
    ASSERT_TRUE(orbtest::run_scripted_match(match, 0x2468ace)) << match.changes();
    const std::vector<uint8_t> bytes = host::take_sound_output();
    const host::WaveFormat format = host::sound_output_format();
    ASSERT_EQ(format.samples_per_sec, RATE);
    ASSERT_EQ(format.channels, 1);
    ASSERT_EQ(format.bits_per_sample, 16);
    if (const char* path = std::getenv("ORB99_MATCH_WAV")) {
        // With the file, what was heard when: effects by index, phrases by event.
        for (const Heard& h : probe.heard)
            std::printf("%6.2f s %s %d\n", h.tick / 62.0, h.effect < 0 ? "phrase" : "effect",
                        h.effect < 0 ? h.event : h.effect);
        const std::vector<uint8_t> wav = platform::make_wav_file(format, bytes);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
    }
    std::vector<int16_t> mix(bytes.size() / 2);
    for (size_t i = 0; i < mix.size(); ++i)
        mix[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    EXPECT_GE(mix.size(), 60 * RATE);

    // The crowd murmurs under every second it plays (the match stops it over the breaks).
    int crowd_seconds = 0;
    for (size_t second = 0; (second + 1) * 62 <= probe.crowd_playing.size(); ++second) {
        const auto first = probe.crowd_playing.begin() + static_cast<long>(second * 62);
        if (std::find(first, first + 62, 0) != first + 62)
            continue;
        ++crowd_seconds;
        EXPECT_GT(rms(mix, second * RATE, RATE), 300.0) << "second " << second;
    }
    EXPECT_GT(crowd_seconds, 40);

    // A siren stands out of what came before it, unless another siren still winds down. (The bounces are
    // played soft, 55 less the ball's fall, and sit under the crowd.)
    int sharp = 0;
    for (const Heard& h : probe.heard) {
        if (h.effect != presentation::SFX_SIREN || h.tick < 62)
            continue;
        bool alone = true;
        for (const Heard& other : probe.heard) {
            const bool recent = other.tick < h.tick && other.tick >= h.tick - 40;
            const bool siren_sounding =
                other.effect == presentation::SFX_SIREN && other.tick < h.tick && other.tick >= h.tick - 220;
            alone = alone && !(other.effect >= 0 && (recent || siren_sounding));
        }
        if (!alone)
            continue;
        const size_t at = sample_at(h.tick);
        EXPECT_GT(rms(mix, at, RATE / 4), 1.5 * rms(mix, at - RATE / 4, RATE / 4))
            << "siren at tick " << h.tick;
        ++sharp;
    }
    EXPECT_GE(sharp, 2);

    // The commentator speaks after the goal: the phrase he began is found in the mix where he began it.
    ASSERT_GE(probe.goal_tick, 0);
    ASSERT_GE(probe.phrase_after_goal, 0);
    EXPECT_LT(probe.phrase_after_goal - probe.goal_tick, 5 * 62);
    const size_t start = sample_at(probe.phrase_after_goal);
    const double here = best_match(mix, probe.phrase, start, RATE / 31);
    const double elsewhere = best_match(mix, probe.phrase, start + 7 * RATE, RATE / 31);
    EXPECT_GT(here, 0.25);
    EXPECT_GT(here, 3 * elsewhere) << elsewhere;
}

} // namespace
