// The built sound data read through the game's own readers: every effect, the crowd loop, every phrase,
// the resident exclamations, every club's name bank and the sound screen's tests; and the builder writes
// the same bytes again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/phrase_groups.h"
#include "host/paths.h"
#include "platform/files.h"
#include "platform/wavfile.h"
#include "sound_fixture.h"
#include "support/support.h"

using namespace orb;
using namespace orb::presentation;

namespace {

// A failed read is reported but does not stop the test, so the caller may get back fewer bytes
// than it expects and must check the size before indexing.
std::vector<uint8_t> read(const std::string& game_name) {
    std::vector<uint8_t> bytes;
    EXPECT_EQ(platform::read_whole_file(platform::resolve_data_path(game_name.c_str()), bytes), 0)
        << game_name;
    return bytes;
}

// Reads four bytes, lowest first, with no bounds check, so at + 3 must lie inside b. The top byte
// is widened before its shift because a uint8_t promotes to int, where 0x80 << 24 would not fit.
uint32_t u32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t{b[at + 3]} << 24;
}

using SoundData = orbtest::MatchSoundTest;

TEST_F(SoundData, EveryEffectAndTheCrowdLoad) {
    ASSERT_EQ(load_sfx(), 1);
    for (int i = 0; i < SFX_COUNT; ++i) {
        // This has to be fatal: the next line uses the slot as an index, and a negative slot would
        // reach outside the table.
        ASSERT_GE(sfx.slots[i], 0) << i;
        EXPECT_NE(platform::sample_slot(sfx.slots[i]).voices[0], 0u) << i;
    }
    ASSERT_EQ(load_crowd_sounds(), 1);
    // The first two names differ just in case, so both spellings, backslash included, must resolve
    // to a readable file.
    for (const char* name : {"ORB99_SFX\\CROWD.WAV", "orb99_sfx\\crowd.wav", "orb99_sfx\\commtest.wav",
                             "orb99_sfx\\sfxtest.wav"}) {
        uint32_t size = 0;
        std::unique_ptr<platform::WaveFormatBlock> format;
        std::vector<uint8_t> data;
        ASSERT_EQ(platform::load_wav_file(platform::resolve_data_path(name), size, format, data), 0) << name;
        EXPECT_EQ(format->format.samples_per_sec, 22050u) << name;
        EXPECT_EQ(format->format.channels, 1) << name;
        EXPECT_EQ(format->format.bits_per_sample, 16) << name;
        if (std::string(name) == "ORB99_SFX\\CROWD.WAV") {
            // The size is in bytes: ten seconds of 22050 samples at two bytes each is 441000. It
            // also guarantees the seam check below has a first and a last sample.
            EXPECT_GE(size, 10u * 22050 * 2);
            // Looping without a click: the seam is no bigger a step than the loop takes anywhere.
            auto at = [&data](size_t i) { return static_cast<int16_t>(data[2 * i] | data[2 * i + 1] << 8); };
            const size_t count = size / 2;
            int largest = 0;
            // Starts at 1 because each step is measured from the sample before it; the cast in
            // at() restores the sign, so bytes FF FF count as -1 and not 65535.
            for (size_t i = 1; i < count; ++i)
                largest = std::max(largest, std::abs(at(i) - at(i - 1)));
            EXPECT_LE(std::abs(at(0) - at(count - 1)), largest);
        }
    }
}

TEST_F(SoundData, EveryPhraseIsSpokenSpeech) {
    // Holds the names of every group together, so a name repeated in another group fails as well
    // as one repeated within its own.
    std::set<std::string> names;
    int variants = 0;
    for (int32_t g = 0; g < data_set::PHRASE_GROUP_COUNT; ++g) {
        const data_set::PhraseGroup& group = data_set::phrase_group(g);
        ASSERT_GE(group.variants, 1) << g;
        ASSERT_LE(group.variants, data_set::PHRASE_VARIANT_LIMIT) << g;
        // v restarts with each group while variants runs on, giving the total checked after the
        // loops.
        for (int32_t v = 0; v < group.variants; ++v, ++variants) {
            const std::string name = data_set::phrase_variant_name(g, v);
            EXPECT_LE(name.size(), size_t(data_set::PHRASE_NAME_LIMIT));
            EXPECT_TRUE(names.insert(name).second) << name;
            const std::vector<uint8_t> record = read(std::string(data_set::SOUND_FOLDER) + name + ".CAA");
            // The header is eight bytes: the length in 0 to 3, the rate in 4 and 5, the flags in
            // 6. A shorter record must stop the test before those bytes are read.
            ASSERT_GE(record.size(), 8u) << name;
            // The stored length leaves out the header, so a file of 5008 bytes must say 5000.
            EXPECT_EQ(u32(record, 0), record.size() - 8) << name;
            EXPECT_EQ(record[4] | record[5] << 8, 22050) << name;
            EXPECT_EQ(record[6], platform::SAMPLE_ADPCM | platform::SAMPLE_16BIT) << name;
            // Two samples a byte: between a third of a second and the splice buffer.
            EXPECT_GT(u32(record, 0), 22050u / 6) << name;
            EXPECT_LT(u32(record, 0), CONCAT_SAMPLES / 2) << name;
        }
    }
    EXPECT_GT(variants, 900);
    EXPECT_LT(variants, 1200);
    // The family prefixes the scheduler's files are known by.
    EXPECT_EQ(data_set::phrase_variant_name(0, 0).rfind("P_", 0), 0u);
    EXPECT_EQ(data_set::phrase_variant_name(106, 3), "T_01_03D_H");
    // rfind with position 0 can match just at the start, which makes it a prefix test; these
    // groups are checked by prefix alone, unlike the full name above.
    EXPECT_EQ(data_set::phrase_variant_name(122, 0).rfind("BLOOPERS1", 0), 0u);
    EXPECT_EQ(data_set::phrase_variant_name(232, 0).rfind("INTRO", 0), 0u);
    EXPECT_EQ(data_set::phrase_variant_name(270, 0).rfind("J_", 0), 0u);
    EXPECT_EQ(data_set::phrase_variant_name(300, 0).rfind("C_", 0), 0u);
    ASSERT_EQ(load_commentary(), 1);
    for (const int32_t slot : commentary.resident_slots)
        EXPECT_GE(slot, 0);
}

TEST_F(SoundData, EveryClubHasANameBank) {
    for (int club = 0; club < teams::CLUB_LIMIT; ++club) {
        const std::vector<uint8_t> bank = read(data_set::name_bank_file(club));
        NameRecord records[NAME_RECORD_LIMIT];
        // The reader must return the full count even for a club with a small squad: absent players
        // still have records, merely short ones.
        ASSERT_EQ(read_name_bank(bank.data(), bank.size(), records), NAME_RECORD_LIMIT) << club;
        const int players = teams::builtin_squad_sizes[club];
        for (int r = 0; r < NAME_RECORD_LIMIT; ++r) {
            // Records run three to a player, so record 7 belongs to player 2. With a squad of 30,
            // records 0 to 89 are spoken and the rest of the player part is not; the records after
            // the player part are spoken whatever the squad size.
            const bool spoken = r >= data_set::NAME_BANK_PLAYERS * 3 || r / 3 < players;
            // Comparing two truths checks both directions: a spoken record of 1000 bytes or less
            // fails, and so does a longer one where nobody stands.
            EXPECT_EQ(records[r].length > 1000, spoken) << club << " record " << r;
        }
    }
}

TEST(SoundBuilder, WritesTheSameBytesAgain) {
    const std::string built = orbtest::bin_dir() + "/ORB99_SFX";
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/orb99_sounds_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string command = orbtest::bin_dir() + "/assetgen " + pattern + " sounds > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int files = 0;
    // Walks the fresh folder and looks up each file's namesake in the built one. A file present
    // just in the built folder is not noticed here.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(pattern) + "/ORB99_SFX")) {
        const std::string again = orbtest::read_file(entry.path().string());
        // Compared as a bool so that a mismatch prints the file name and not two files' worth of
        // binary.
        EXPECT_TRUE(again == orbtest::read_file(built + "/" + entry.path().filename().string()))
            << entry.path().filename();
        ++files;
    }
    // Without this floor, a builder that wrote almost nothing would pass the loop above.
    EXPECT_GT(files, 990);
    std::filesystem::remove_all(pattern);
}

} // namespace
