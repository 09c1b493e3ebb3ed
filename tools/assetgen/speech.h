// Speech for the sound data: espeak-ng speaks lists of texts at build time, one process per list, the
// texts of a list separated by long pauses and cut apart again, so a thousand phrases cost seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

struct Voice {
    std::string name; // espeak-ng voice, as "en-gb+m3"
    int speed;        // words a minute
    int pitch;        // 0..99
};

struct SpeechJob {
    Voice voice;
    std::vector<std::string> texts;
    std::vector<std::vector<int16_t>> spoken; // 22,050 Hz mono, one per text, silence trimmed
};

// True when espeak-ng can be run; otherwise prints which package to install.
bool speech_available();
// Speaks every job, several at once; false (with a message) when espeak-ng fails or a list does not cut
// into as many utterances as it has texts.
bool speak_all(std::vector<SpeechJob>& jobs);

} // namespace assetgen
