// The saved game: where every field lies, the round trip through the live state and a file, and the
// files that are refused without touching anything.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "competition/competition.h"
#include "frontend/flow.h"
#include "frontend/saved_game.h"
#include "match/records.h"
#include "match/setup.h"
#include "matchdisplay/pitch_textures.h"
#include "matchdisplay/spans.h"
#include "platform/controllers.h"
#include "platform/files.h"
#include "presentation/hud.h"
#include "support/support.h"

using namespace orb;
using namespace orb::frontend;

namespace {

// A game whose every field differs from the defaults.
SavedGame busy_game() {
    // These values and the expectations in the offset table below are one set: changing a number
    // here means changing its row there, and the bad-file cases also start from these bytes.
    SavedGame g;
    g.quarter_length = 15;
    g.weather_selection = 3;
    g.push_in_back_infringements = 1;
    g.turbo_mode = 2;
    g.pitch_render_quality = 2;
    // One side of each pair is set and the other left at its default, so swapped sides would show:
    // auto_offload gives 1 then 0 at offsets 9 and 10, auto_bounce gives 0 then 1 at 11 and 12.
    g.auto_offload[0] = 1;
    g.auto_bounce[1] = 1;
    g.name_state[0] = 2;
    g.name_state[1] = 4;
    g.intercept_circle[1] = 1;
    g.pitch_logos = 1;
    g.alpha_radar = 1;
    g.game_type = teams::GAME_PREMIERSHIP;
    // The file holds this plus one, so 80 is expected as 81 at offset 41.
    g.difficulty = 80;
    for (int n = 0; n < 8; ++n) {
        // Runs from 3 to 10, so the last finalist is the 10 expected at offset 32, right before
        // the 0xA0 that opens the next eight bytes.
        g.finalists[n] = static_cast<int8_t>(n + 3);
        g.final_eight_bytes[n] = static_cast<uint8_t>(0xA0 + n);
    }
    // The sides cycle through -1, 0 and 1. Controllers 0 to 2 give the words at offsets 44, 48 and
    // 52, and the word at 160 is controller 29, where 29 % 3 - 1 is 1.
    for (int n = 0; n < platform::CONTROLLER_COUNT; ++n)
        g.controller_sides[n] = n % 3 - 1;
    teams::CompetitionState& c = g.competition;
    c.round = 22;
    c.chosen_count = 16;
    for (int n = 0; n < 16; ++n) {
        // Fixture 0 has -1 for its second team, which must survive as a signed byte: it is the
        // 0xFF expected at offset 165.
        c.fixtures[n] = {static_cast<int8_t>(n), static_cast<int8_t>(n == 0 ? -1 : 15 - n)};
        c.scores[n] = {static_cast<int16_t>(100 + n), static_cast<int16_t>(50 + n)};
        c.slot_team[n] = static_cast<int8_t>(15 - n);
        c.points_for[n] = static_cast<int16_t>(1000 + n);
        // Cycles through 0, 1 and 2, the values the format takes; the bad-file test shows 3
        // refused.
        c.team_control[n] = static_cast<uint32_t>(n % 3);
    }
    return g;
}

// Joins four bytes, lowest first, whatever the byte order of the machine. The top byte is cast
// before its shift because 0xFF << 24 does not fit a signed int; the caller must leave four bytes
// from `at`.
uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST(SavedGameFormat, EveryFieldLiesAtItsOffsetAndReservedBytesAreZero) {
    const SavedGame g = busy_game();
    std::vector<uint8_t> bytes = write_saved_game(g);
    // The competition block starts at 164 and its last word, the chosen count, at 388 within it,
    // so the file ends at 164 + 388 + 4 = 556 bytes. The bad-file cases of 555 and 557 bytes lie
    // one to either side.
    ASSERT_EQ(bytes.size(), SAVED_GAME_BYTES);
    // A size of 4 is read as a little-endian word and anything else as a single byte, so -1
    // appears as 0xFFFFFFFF in a controller's side but as 0xFF in a fixture.
    struct Field {
        size_t offset;
        uint32_t value;
        int size;
    } fields[] = {
        {0, 1, 1},
        {1, 15, 1},
        {2, 3, 1},
        {3, 1, 1},
        {4, 2, 4},
        {8, 2, 1},
        {9, 1, 1},
        {10, 0, 1},
        {11, 0, 1},
        {12, 1, 1},
        {13, 2, 1},
        {14, 4, 1},
        {15, 0, 1},
        {16, 1, 1},
        {17, 1, 1},
        {18, 0, 1},
        {19, 0, 1},
        {20, 1, 4},
        {24, 4, 1},
        {25, 3, 1},
        {32, 10, 1},
        {33, 0xA0, 1},
        {40, 0xA7, 1},
        {41, 81, 1},
        {42, 0, 1},
        {43, 0, 1},
        {44, 0xFFFFFFFF, 4},
        {48, 0, 4},
        {52, 1, 4},
        {160, 1, 4},
        // The competition block: its first fixture, the round at 161, the control words at 324.
        {164, 0, 1},
        {165, 0xFF, 1},
        {164 + 161, 22, 1},
        {164 + 324 + 4, 1, 4},
        {164 + 388, 16, 4},
    };
    for (const Field& f : fields) {
        const uint32_t got = f.size == 4 ? le32(bytes, f.offset) : bytes[f.offset];
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
    // Bytes the format leaves free may hold anything in a file; they are ignored and written as 0.
    for (const size_t at : {18, 19, 42, 43})
        bytes[at] = 0xEE;
    SavedGame back;
    ASSERT_TRUE(read_saved_game(bytes, &back));
    // Both games are compared as written bytes, which checks two things at once: the values came
    // back, and the 0xEE put in the free bytes did not come back with them.
    EXPECT_EQ(write_saved_game(back), write_saved_game(g));
}

// A copy of the globals a saved game is made from and loaded into, taken before and after a load
// to see what it changed. A global that saving starts to cover needs a field here, a line in now()
// and a term in ==.
struct LiveState {
    uint32_t quarter;
    match::MatchOptions options;
    uint8_t quality;
    match::TeamOptions teams[2];
    uint8_t logos;
    uint32_t radar;
    uint8_t type;
    int32_t difficulty;
    int8_t finalists[8];
    int32_t sides[platform::CONTROLLER_COUNT];
    std::vector<uint8_t> competition;
    uint8_t loaded_bytes[2];

    static LiveState now() {
        LiveState s{};
        s.quarter = teams::match_settings.quarter_length;
        s.options = match::match_state.options;
        s.quality = matchdisplay::pitch_render_quality;
        s.teams[0] = match::team_options[0];
        s.teams[1] = match::team_options[1];
        s.logos = matchdisplay::do_pitch_logos;
        s.radar = presentation::is_alpha_radar_visible;
        s.type = teams::game_type;
        s.difficulty = teams::match_settings.difficulty;
        std::memcpy(s.finalists, competition::final_eight_finalists, 8);
        for (int n = 0; n < platform::CONTROLLER_COUNT; ++n)
            s.sides[n] = platform::controllers.records[n].side;
        // The competition is kept in its serialised form, so == compares the bytes that would be
        // saved and not the struct's memory.
        teams::write_competition_state(teams::competition_state, s.competition);
        std::memcpy(s.loaded_bytes, teams::match_settings.loaded_game_bytes, 2);
        return s;
    }
    // Field by field: a team's options have padding between their fields, which a copy may or may not
    // carry, so their bytes can differ where their values don't.
    static bool same(const match::TeamOptions& a, const match::TeamOptions& b) {
        // Fields are listed by hand, so one added to TeamOptions goes unchecked until it is added
        // here; MatchOptions, compared whole below, needs no such care.
        return a.auto_offload == b.auto_offload && a.auto_bounce == b.auto_bounce &&
               a.displayed_player_name_state == b.displayed_player_name_state &&
               a.can_intercept_circle == b.can_intercept_circle && a.men_controlled == b.men_controlled;
    }
    // Only == is written; the != behind ASSERT_NE is derived from it by the C++20 rules.
    bool operator==(const LiveState& o) const {
        return quarter == o.quarter && std::memcmp(&options, &o.options, sizeof options) == 0 &&
               quality == o.quality && same(teams[0], o.teams[0]) && same(teams[1], o.teams[1]) &&
               logos == o.logos && radar == o.radar && type == o.type && difficulty == o.difficulty &&
               std::memcmp(finalists, o.finalists, 8) == 0 &&
               std::memcmp(sides, o.sides, sizeof sides) == 0 && competition == o.competition &&
               std::memcmp(loaded_bytes, o.loaded_bytes, 2) == 0;
    }
};

// The state under test is global and outlives a test, so it is put back on both sides of each one.
// The directory belongs to the fixture object, which gtest makes anew for each test, so file names
// can repeat between tests.
class SavedGameFiles : public ::testing::Test {
protected:
    void SetUp() override {
        platform::reset_controllers();
        teams::competition_state = teams::CompetitionState{};
        teams::reset_match_settings();
        teams::game_type = teams::GAME_SINGLE;
        match::match_state.options = match::MatchOptions{};
        match::team_options[0] = match::team_options[1] = match::TeamOptions{};
        // Cleared so that finding initial_flow here after a load proves that the load set it.
        frontend::next_flow = nullptr;
    }
    void TearDown() override {
        teams::competition_state = teams::CompetitionState{};
        teams::game_type = 0;
        // SetUp leaves these two arrays alone, so what busy_game put in them is cleared here
        // before the next test.
        std::memset(competition::final_eight_finalists, 0, 8);
        std::memset(competition::final_eight_table_bytes, 0, 8);
        platform::reset_controllers();
        frontend::next_flow = nullptr;
    }
    std::string file(const char* name) const { return dir.path() + "/" + name; }
    orbtest::TempDir dir;
};

TEST_F(SavedGameFiles, SaveLoadSaveGivesTheSameBytesAndTheLiveStateBack) {
    apply_saved_game(busy_game());
    const LiveState saved = LiveState::now();
    ASSERT_EQ(save_game(file("a.game").c_str()), 1);
    ASSERT_EQ(orbtest::read_file(file("a.game")).size(), SAVED_GAME_BYTES);

    // A different live state, then the load puts the saved one back.
    SetUp();
    teams::game_type = teams::GAME_SINGLE;
    // Guards the check after the load: if the reset had changed nothing, a load that did nothing
    // would pass too.
    ASSERT_NE(LiveState::now(), saved);
    ASSERT_EQ(load_game(file("a.game").c_str()), 1);
    EXPECT_EQ(LiveState::now(), saved);
    EXPECT_EQ(teams::game_type, teams::GAME_PREMIERSHIP);
    EXPECT_EQ(frontend::next_flow, frontend::initial_flow);
    ASSERT_EQ(save_game(file("b.game").c_str()), 1);
    // The second file also covers what LiveState leaves out, such as the eight bytes at offsets 33
    // to 40.
    EXPECT_EQ(orbtest::read_file(file("b.game")), orbtest::read_file(file("a.game")));
}

TEST_F(SavedGameFiles, OnlyACompetitionTakesItsGameTypeBack) {
    for (const uint8_t type : {teams::GAME_DEMO, teams::GAME_REPLAY, teams::GAME_TRAINING,
                               teams::GAME_PRE_SEASON, teams::GAME_FINAL_EIGHT}) {
        SavedGame g = busy_game();
        g.game_type = type;
        // Set again on each pass, since the pass before may have left a competition type here. For
        // the demo, replay and training types this value must still stand after the apply.
        teams::game_type = teams::GAME_SINGLE;
        apply_saved_game(g);
        const bool competition = type == teams::GAME_PRE_SEASON || type == teams::GAME_FINAL_EIGHT;
        EXPECT_EQ(teams::game_type, competition ? type : teams::GAME_SINGLE) << int(type);
    }
}

// The difficulty lies in a byte the files saved before it was kept hold 0 (or anything: the byte was
// free); such a file loads at the default difficulty, whatever the live one was.
TEST_F(SavedGameFiles, TheDifficultyComesBackAndAFileWithoutItLoadsAtTheDefault) {
    // The byte is the difficulty plus one, which leaves 0 to mean none was kept: 1 loads as 0, 81
    // as 80 and 101 as 100. From 102 up the value would pass 100, so the default is taken; the
    // file is still accepted.
    struct Case {
        uint8_t byte;
        int32_t loaded;
    } cases[] = {
        {0, teams::DEFAULT_DIFFICULTY},   {1, 0}, {81, 80}, {101, 100}, {102, teams::DEFAULT_DIFFICULTY},
        {0xEE, teams::DEFAULT_DIFFICULTY}};
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = write_saved_game(busy_game());
        bytes[41] = c.byte;
        const std::string path = file("old.game");
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        // Closing writes out what stdio still buffers, so it has to come before load_game opens
        // the same path.
        std::fclose(f);
        // A live value unlike the 0, 80 and 100 expected above, so a load that left the difficulty
        // alone would fail those cases.
        teams::match_settings.difficulty = 20;
        ASSERT_EQ(load_game(path.c_str()), 1) << int(c.byte);
        EXPECT_EQ(teams::match_settings.difficulty, c.loaded) << int(c.byte);
    }
}

TEST_F(SavedGameFiles, ABadFileIsRefusedAndChangesNothing) {
    const std::vector<uint8_t> good = write_saved_game(busy_game());
    // Each case edits its own copy of the good bytes, so a refusal can only come from that one
    // edit.
    const auto with = [&](const std::function<void(std::vector<uint8_t>&)>& edit) {
        std::vector<uint8_t> b = good;
        edit(b);
        return b;
    };
    // Several values sit one past one that busy_game shows to be accepted: round 23 after 22, name
    // state 5 after 4, chosen count 17 after 16. The left-over bit is in the top byte of the third
    // control word, whose low byte stays a valid 2, so the whole word has to be checked.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"555 bytes", with([](auto& b) { b.pop_back(); })},
        {"557 bytes", with([](auto& b) { b.push_back(0); })},
        {"empty", {}},
        {"version 2", with([](auto& b) { b[0] = 2; })},
        {"quarter length 0", with([](auto& b) { b[1] = 0; })},
        {"quarter length 200", with([](auto& b) { b[1] = 200; })},
        {"weather 5", with([](auto& b) { b[2] = 5; })},
        {"a switch of 2", with([](auto& b) { b[11] = 2; })},
        {"name state 5", with([](auto& b) { b[13] = 5; })},
        {"finalist 16", with([](auto& b) { b[28] = 16; })},
        {"controller side 2", with([](auto& b) { b[44 + 4 * 7] = 2; })},
        {"round 23", with([](auto& b) { b[164 + 161] = 23; })},
        {"fixture team 16", with([](auto& b) { b[164 + 5] = 16; })},
        {"ladder slot team -2", with([](auto& b) { b[164 + 164 + 3] = 0xFE; })},
        {"TeamControl 3", with([](auto& b) { b[164 + 324 + 8] = 3; })},
        {"the team list's left-over bit", with([](auto& b) { b[164 + 324 + 11] = 0x40; })},
        {"chosen count 17", with([](auto& b) { b[164 + 388] = 17; })},
    };
    SavedGame live = busy_game();
    // The live state must differ from the good bytes, which hold round 22 and a premiership;
    // otherwise a file loaded in spite of its fault could leave no trace.
    live.competition.round = 7;
    live.game_type = teams::GAME_FINAL_EIGHT;
    apply_saved_game(live);
    // Set before the snapshot is taken, so a refused load that writes anything but zeros here
    // breaks the comparison.
    teams::match_settings.loaded_game_bytes[0] = teams::match_settings.loaded_game_bytes[1] = 0;
    const LiveState before = LiveState::now();
    for (const Case& c : cases) {
        const std::string path = file("bad.game");
        // The path is used again for each case; "wb" empties it first, so the empty case leaves a
        // file of 0 bytes and not the 557 of an earlier one.
        FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        // data() of an empty vector may be null, so nothing is written for that case.
        if (!c.bytes.empty())
            std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
        std::fclose(f);
        SavedGame out;
        // The same bytes are tried twice, first in memory through the parser and then as a file
        // through load_game, which must also leave the live state as it was.
        EXPECT_FALSE(read_saved_game(c.bytes, &out)) << c.name;
        EXPECT_EQ(load_game(path.c_str()), 0) << c.name;
        EXPECT_EQ(LiveState::now(), before) << c.name;
    }
    // A file that does not exist gives the same 0 as one that is refused.
    EXPECT_EQ(load_game(file("missing.game").c_str()), 0);
    EXPECT_EQ(LiveState::now(), before);
}

} // namespace
