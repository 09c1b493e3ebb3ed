/*
 * Tests the replay recorder, its viewer panel, the replay file format, numbered screenshots and
 * the whole program driven by a script. The recorder copies the global match state into a ring of
 * fixed-size frames, and the viewer writes chosen frames back over that same state, so most checks
 * record, change the state, apply and compare. Match, settings, switches, mouse and display are
 * process-wide, so fixtures and tests put back what they set. Hardware-display tests close the
 * view the fixture opened and open it again before teardown. File tests go through bytes, so size,
 * field offsets and refusal of bad input are pinned as well as behaviour.
 */
#include "presentation/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "../platform/display_fixture.h"
#include "base/heap.h"
#include "base/settings.h"
#include "competition/competition.h"
#include "gfx2d/bmp.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/palette.h"
#include "gfx2d/sprite_sets.h"
#include "host/display.h"
#include "host/paths.h"
#include "hwdisplay/services.h"
#include "hwdisplay/tga_image.h"
#include "match/records.h"
#include "match/scripted_run.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/match_keys.h"
#include "platform/window.h"
#include "presentation/cameras.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "presentation/radar.h"
#include "support/support.h"
#include "teams/team_database.h"

namespace {

using namespace orb;
using namespace orb::presentation;

// Puts the value together from bytes, low byte first, so the checks need neither alignment nor the
// host's byte order: 0xCC, 0x06 reads as 0x06CC, which is 1740.
uint16_t u16_at(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
// The top byte is widened to unsigned before its shift, because 0x80 << 24 is 2147483648, one more
// than a 32-bit int can hold. The lower three bytes fit in an int and are joined first.
uint32_t u32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// Base fixture for the recorder and file tests. It starts with a cleared match, known club numbers
// and a private folder, but with no frame storage of its own: a test calls resize_replay_buffer
// before it expects record to keep anything.
class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        reset_replay();
        // The clear comes before the numbering below, as it would wipe the player count and the
        // positions if it ran later. With 18 players in use, slots from 18 up exist but take no
        // part, which the frame layout test relies on.
        match::clear_match_state_block();
        match::match_state.globals.player_count_per_team = 18;
        for (int t = 0; t < match::TEAM_COUNT; ++t)
            for (int s = 0; s < match::TEAM_SLOTS; ++s) {
                match::MatchPlayer& p = match::team_player(t, s);
                p.position = static_cast<uint8_t>(s);
                p.team_index = static_cast<int8_t>(t);
            }
        // Numbered as the match numbers its officials.
        for (int i = 0; i < match::OFFICIAL_COUNT; ++i)
            match::official(i).position = static_cast<uint8_t>(match::OFFICIAL_POSITION_BASE + i);
        // Two different, non-zero clubs, so that a file header with home and away swapped or left
        // at zero is caught; the round trip looks for 3 and 7 by value.
        teams::match_settings.home_team = 3;
        teams::match_settings.away_team = 7;
        // Any club of the full table is a squad here, whatever database an earlier test left in use.
        saved_database = teams::team_database;
        teams::team_database = nullptr;
        // The process id in the name keeps test programs running at the same time out of each
        // other's folder, which TearDown removes whole.
        dir = std::filesystem::temp_directory_path() / ("orb99_replay_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
    }
    void TearDown() override {
        teams::team_database = saved_database;
        free_replay_buffer();
        reset_replay();
        std::filesystem::remove_all(dir);
    }
    // Records ticks with the ball's x following the tick, so a frame names itself.
    void record(std::initializer_list<int32_t> ticks) {
        // The tick goes into the upper 16 bits of the ball's x, so tick 20 gives 20 << 16. After a
        // frame is applied, the ball's x tells which tick is shown. Recording also leaves the new
        // frame as the current one.
        for (int32_t t : ticks) {
            match::match_state.ball.x = t << 16;
            record_replay_frame(t);
        }
    }
    // Walks the list from its head, the oldest frame, so the result is in recorded order. The list
    // is null while the buffer has no storage, and that reads as no frames.
    std::vector<uint32_t> ticks() const {
        std::vector<uint32_t> out;
        if (replay_buffer.list != nullptr)
            for (auto* at = replay_buffer.list->head; at != nullptr; at = at->next)
                out.push_back(replay_frame_tick(replay_frame_of(at)));
        return out;
    }
    // Needs a current frame; tests that may have none look at replay_frame_count or ticks instead.
    uint32_t current_tick() const { return replay_frame_tick(replay_frame_of(replay_buffer.current)); }
    std::string path(const char* name) const { return (dir / name).string(); }

    std::filesystem::path dir;
    teams::TeamDatabase* saved_database = nullptr;
};

TEST_F(Replay, BudgetsGiveWholeFrames) {
    // The frame count is the budget divided by 1764, remainder dropped: 1763 gives 0, 1764 gives
    // 1, and 1048576 / 1764 = 594.4 gives 594. That is 24 bytes more than the 1740 a frame takes
    // in a file.
    const struct {
        uint32_t bytes, frames;
    } cases[] = {{0, 0}, {1763, 0}, {1764, 1}, {1048576, 594}, {REPLAY_STARTUP_BUDGET, 2000}};
    for (const auto& c : cases) {
        free_replay_buffer();
        resize_replay_buffer(c.bytes);
        EXPECT_EQ(replay_buffer.node_count, c.frames) << c.bytes;
        // Two frames are offered to every size, so a ring of one ends with a count of 1, the
        // larger ones with 2, and the empty one must take the calls without storage.
        record({1, 2});
        // No frames keeps no storage and records nothing.
        EXPECT_EQ(replay_frame_count(), std::min(c.frames, 2u)) << c.bytes;
        EXPECT_EQ(replay_buffer.storage == nullptr, c.frames == 0) << c.bytes;
    }
}

// Walks one buffer through overflow, growth, shrinking and clearing without a reset in between,
// since each step has to leave the links and the current frame fit for the next recording.
TEST_F(Replay, TheRingKeepsTheLatestFramesInOrder) {
    resize_replay_buffer(3 * REPLAY_FRAME_COST);
    record({1, 2, 3, 4, 5});
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{3, 4, 5})); // the oldest recycled
    EXPECT_EQ(current_tick(), 5u);
    // Growing carries the frames over: 3, 4 and 5 stay, and three more fit without recycling.
    resize_replay_buffer(10 * REPLAY_FRAME_COST);
    record({6, 7, 8});
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{3, 4, 5, 6, 7, 8}));
    resize_replay_buffer(4 * REPLAY_FRAME_COST); // shrinking keeps the latest
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{5, 6, 7, 8}));
    // Shrinking from six frames to four drops 3 and 4, and the current frame moves from 8, the
    // last recorded, to 5, the oldest one kept. Recording 9 then recycles 5 and makes 9 the
    // latest.
    EXPECT_EQ(current_tick(), 5u);
    record({9});
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{6, 7, 8, 9}));
    clear_replay_buffer();
    EXPECT_TRUE(ticks().empty());
    record({20});
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{20}));
}

// Pins the byte layout of a frame through three kinds of actor: one blending two animations, one
// with a single animation and one in a pose. It then applies the frame to show that the same
// fields come back. Every source field gets a distinct value, so a swap of two offsets shows.
TEST_F(Replay, AFrameHoldsEachFieldInPlace) {
    resize_replay_buffer(4 * REPLAY_FRAME_COST);
    match::MatchState& s = match::match_state;
    match::MatchPlayer& blended = match::team_player(0, 2);
    blended.x = -1200, blended.z = 35, blended.y = 900, blended.facing = 0x1C3;
    blended.anim_flags = 0x11, blended.overlay_flags = 0x40;
    blended.anim_index = 194, blended.anim_frame = 0x8000;
    // The overlay counts as present because overlay_paf is not zero. Here it is one more than
    // overlay_anim, and the frame stores the lower number, 380.
    blended.overlay_anim = 380, blended.overlay_paf = 381, blended.overlay_frame = 0x4000;
    match::MatchPlayer& plain = match::team_player(1, 17);
    plain.x = 500, plain.anim_index = 12, plain.anim_frame = 0x100;
    match::MatchPlayer& posed = match::official(4);
    posed.x = 77, posed.anim_flags = ACTOR_POSE_BIT, posed.anim_index = 5, posed.overlay_paf = 6;
    match::MatchPlayer& bench = match::team_player(0, 20); // beyond the players in use: not written
    bench.x = 99;
    s.ball.x = 0x123456, s.ball.z = 0x20000, s.ball.y = -0x50000;
    // 65535 and 32768 do not fit in a signed 16-bit value, so a sign extension on the way into the
    // 32-bit frame field would show as a wrong number.
    s.ball.rot_angle[0] = 1, s.ball.rot_angle[1] = 65535, s.ball.rot_angle[2] = 32768;
    s.phase = 19;
    s.roles.ball_carrier = match::player_ref(1, 17);
    s.roles.set_kicker = match::player_ref(1, 9);
    // The frame has to say that nobody holds the ball, and it does so with 255, since 0 is the
    // index of an official.
    s.roles.ball_official = match::NO_PLAYER;
    record_replay_frame(4321);

    const uint8_t* f = replay_frame_of(replay_buffer.current);
    EXPECT_EQ(f[FRAME_IN_USE], 1);
    EXPECT_EQ(u32_at(f + FRAME_TICK), 4321u);
    EXPECT_EQ(u32_at(f + FRAME_SIZE), 1740u);
    // Actors lie in fixed places whatever the number of players in use: 24 records for the first
    // team, 24 for the second, then the officials from record 48. Player 2 of the first team is
    // therefore record 2.
    const uint8_t* a = f + FRAME_ACTORS + 2 * REPLAY_ACTOR_BYTES;
    // Read back through int16_t because coordinates are signed: -1200 is stored as 0xFB50, which
    // would read as 64336 unsigned.
    EXPECT_EQ(static_cast<int16_t>(u16_at(a + ACTOR_X)), -1200);
    EXPECT_EQ(u16_at(a + ACTOR_HEIGHT), 35);
    EXPECT_EQ(u16_at(a + ACTOR_Y), 900);
    // The frame keeps one byte of the facing, so 0x1C3 loses its upper bit and is stored as 0xC3.
    EXPECT_EQ(a[ACTOR_FACING], 0xC3);
    EXPECT_EQ(a[ACTOR_FLAGS_A], 0x11);
    EXPECT_EQ(a[ACTOR_FLAGS_B], 0x40);
    EXPECT_EQ(a[ACTOR_POSED], 0);
    // The overlay's frame goes into the blend field and the main animation's frame into the other;
    // the two differ, so a mix-up fails here.
    EXPECT_EQ(u32_at(a + ACTOR_BLEND_FRAME), 0x4000u);
    EXPECT_EQ(u32_at(a + ACTOR_FRAME), 0x8000u);
    EXPECT_EQ(u16_at(a + ACTOR_BLEND_ANIM), 380);
    EXPECT_EQ(u16_at(a + ACTOR_ANIM), 194);
    const uint8_t* b = f + FRAME_ACTORS + (24 + 17) * REPLAY_ACTOR_BYTES;
    EXPECT_EQ(u16_at(b + ACTOR_X), 500);
    // Without an overlay the blend fields hold marker values rather than zero, because animation 0
    // and frame 0 could be real ones.
    EXPECT_EQ(u32_at(b + ACTOR_BLEND_FRAME), REPLAY_NO_FRAME);
    EXPECT_EQ(u16_at(b + ACTOR_BLEND_ANIM), REPLAY_NO_ANIM);
    EXPECT_EQ(u16_at(b + ACTOR_ANIM), 12);
    const uint8_t* c = f + FRAME_ACTORS + (48 + 4) * REPLAY_ACTOR_BYTES;
    EXPECT_EQ(u16_at(c + ACTOR_X), 77);
    EXPECT_EQ(c[ACTOR_POSED], 1);
    EXPECT_EQ(u32_at(c + ACTOR_BLEND_FRAME), 0u); // a pose writes no animation
    EXPECT_EQ(u16_at(c + ACTOR_ANIM), 0);
    // Slot 20 had x set to 99, but only 18 players are in use, so its record stays zero and stale
    // data does not reach the frame.
    EXPECT_EQ(u16_at(f + FRAME_ACTORS + 20 * REPLAY_ACTOR_BYTES), 0);
    EXPECT_EQ(u32_at(f + FRAME_BALL), 0x123456u);
    // The ball is stored as x, z, y and then the three angles, four bytes each. The second angle
    // is therefore at 12 + 4 = 16.
    EXPECT_EQ(u32_at(f + FRAME_BALL + 4), 0x20000u);
    EXPECT_EQ(static_cast<int32_t>(u32_at(f + FRAME_BALL + 8)), -0x50000);
    EXPECT_EQ(u32_at(f + FRAME_BALL + 16), 65535u);
    EXPECT_EQ(u32_at(f + FRAME_PHASE), 19u);
    EXPECT_EQ(f[FRAME_OFFICIAL], 255);
    EXPECT_EQ(f[FRAME_CARRIER], 17);
    EXPECT_EQ(f[FRAME_CARRIER_TEAM], 1);
    // The kicker takes a single byte: slot 9 in the low bits and 0x40 for the second team. The
    // carrier above uses two bytes, slot and team.
    EXPECT_EQ(f[FRAME_KICKER], 9 | 0x40);
    EXPECT_EQ(replay_viewer.anim_check_failures, 0u);

    // Applied back over a changed match, the frame gives the recorded state.
    const match::MatchPlayer kept = blended;
    blended.x = 0, blended.anim_index = 1, blended.overlay_paf = 0;
    // A leftover overlay on an actor recorded without one: applying the frame must clear it, or he
    // would go on blending an animation the frame does not have.
    plain.overlay_paf = 9;
    s.ball.x = 0;
    s.roles.ball_carrier = match::NO_PLAYER;
    s.roles.ball_official = match::official_ref(2);
    // Applying returns the recorded phase, which lets the caller act on it.
    EXPECT_EQ(apply_replay_frame(f), 19u);
    EXPECT_EQ(blended.x, kept.x);
    EXPECT_EQ(blended.anim_index, 194u);
    EXPECT_EQ(blended.overlay_anim, 380u);
    EXPECT_EQ(blended.overlay_frame, 0x4000);
    EXPECT_EQ(plain.overlay_paf, 0u);
    EXPECT_EQ(plain.overlay_anim, 0xFFFFFFFFu);
    EXPECT_EQ(s.ball.x, 0x123456);
    EXPECT_EQ(s.roles.ball_carrier, match::player_ref(1, 17));
    EXPECT_EQ(s.roles.set_kicker, match::player_ref(1, 9));
    EXPECT_EQ(s.roles.ball_official, match::NO_PLAYER);
}

TEST_F(Replay, OffsetAndDigitsCountFromTheOldestFrame) {
    resize_replay_buffer(8 * REPLAY_FRAME_COST);
    EXPECT_EQ(replay_current_offset(), 0u); // no frames
    // The last tick lies 62 * 75 = 4650 after the oldest, 100. At 62 ticks to the second that is
    // 75 seconds, shown as 01:15. Counting from tick 0 instead would give 4750.
    record({100, 101, 100 + 62 * 75});
    EXPECT_EQ(replay_current_offset(), 62u * 75);
    update_replay_digits();
    EXPECT_EQ(std::vector<uint8_t>(replay_viewer.digits, replay_viewer.digits + 4),
              (std::vector<uint8_t>{0, 1, 1, 5})); // 01:15
    // With frames in the list but none current the offset is 0, the same answer as for an empty
    // buffer.
    replay_buffer.current = nullptr;
    EXPECT_EQ(replay_current_offset(), 0u);
}

// --- the viewer ---

class ReplayViewing : public Replay {
protected:
    void SetUp() override {
        Replay::SetUp();
        // Room for 64 frames, well above the twenty recorded here and the few that tests add, so
        // nothing is recycled behind a test's back.
        resize_replay_buffer(64 * REPLAY_FRAME_COST);
        // A stretch with a gap: 0..9, then 20..29.
        for (int32_t t = 0; t < 10; ++t)
            record({t});
        for (int32_t t = 20; t < 30; ++t)
            record({t});
        begin_replay_view();
    }
    void TearDown() override {
        // The view is closed before the base fixture frees the frames, as it works on the buffer
        // and puts the live match state back on closing.
        end_replay_view();
        Replay::TearDown();
    }
    // Moves the current frame without showing it: the match state is left as it was. A tick that
    // was not recorded leaves the current frame where it is.
    void go_to(uint32_t tick) {
        for (auto* at = replay_buffer.list->head; at != nullptr; at = at->next)
            if (replay_frame_tick(replay_frame_of(at)) == tick)
                replay_buffer.current = at;
    }
};

TEST_F(ReplayViewing, ModesMoveByRecordedTicks) {
    // The speeds follow from the rows: play moves one recorded tick per tick, fast three, slow a
    // third. Fast from 2 for 2 ticks aims at 2 + 6 = 8; fast reverse from 20 for 1 tick aims at
    // 17, which falls in the gap, so it lands on 9, the nearest earlier frame. A step moves one
    // frame however many ticks have passed, then stops.
    const struct {
        int32_t mode;
        uint32_t from;
        int32_t ticks;
        uint32_t to;
        int32_t mode_after;
    } cases[] = {
        {VCR_STOP, 5, 4, 5, VCR_STOP},
        {VCR_PLAY, 5, 2, 7, VCR_PLAY},
        {VCR_PLAY, 8, 3, 20, VCR_PLAY}, // over the gap: the first frame at least 3 ticks on
        {VCR_REVERSE, 22, 2, 20, VCR_REVERSE},
        {VCR_FAST, 2, 2, 8, VCR_FAST},
        {VCR_FAST, 8, 2, 20, VCR_FAST},
        {VCR_FAST_REVERSE, 25, 1, 22, VCR_FAST_REVERSE},
        {VCR_FAST_REVERSE, 20, 1, 9, VCR_FAST_REVERSE},
        {VCR_SLOW, 4, 3, 5, VCR_SLOW},
        {VCR_SLOW, 4, 2, 4, VCR_SLOW}, // two thirds of a tick: not yet
        {VCR_SLOW_REVERSE, 4, 3, 3, VCR_SLOW_REVERSE},
        {VCR_STEP, 4, 5, 5, VCR_STOP},
        {VCR_STEP_BACK, 20, 5, 9, VCR_STOP},
        {VCR_PLAY, 29, 1, 29, VCR_STOP}, // the latest frame: playback stops
        {VCR_REVERSE, 0, 1, 0, VCR_STOP},
        {VCR_STEP, 29, 1, 29, VCR_STOP},
    };
    for (const auto& c : cases) {
        go_to(c.from);
        // The accumulator carries the part of a tick left over by slow motion from one call to the
        // next. Without this reset, the two thirds left by one row would shorten the next.
        replay_viewer.accumulator = 0;
        vcr_mode = c.mode;
        advance_replay(c.ticks);
        EXPECT_EQ(current_tick(), c.to) << c.mode << " from " << c.from;
        EXPECT_EQ(vcr_mode, c.mode_after) << c.mode << " from " << c.from;
    }
}

// Six transport buttons toggle: the same button pressed twice ends in stop. Step does not, since
// pressing it again has to ask for another step. The cut and keep buttons exclude each other, and
// a mark button pressed twice takes its mark away.
TEST_F(ReplayViewing, ButtonsToggleAndLight) {
    const struct {
        int32_t icon, mode;
    } modes[] = {
        {RI_PLAY, VCR_PLAY}, {RI_REVERSE, VCR_REVERSE},           {RI_FAST, VCR_FAST},
        {RI_SLOW, VCR_SLOW}, {RI_FAST_REVERSE, VCR_FAST_REVERSE}, {RI_SLOW_REVERSE, VCR_SLOW_REVERSE}};
    for (const auto& c : modes) {
        vcr_mode = VCR_STOP;
        press_replay_button(c.icon);
        EXPECT_EQ(vcr_mode, c.mode) << c.icon;
        // The lit state is looked at after a draw, which brings the icons in line with the mode. A
        // button press by itself is checked through vcr_mode.
        draw_replay_panel();
        EXPECT_EQ(replay_viewer.icons[c.icon].states[0].frame, 1) << c.icon; // lit
        EXPECT_EQ(replay_viewer.icons[RI_EJECT].states[0].frame, 0);
        EXPECT_EQ(replay_viewer.marker_icon, c.icon);
        press_replay_button(c.icon);
        EXPECT_EQ(vcr_mode, VCR_STOP) << c.icon; // pressed again: stopped
        draw_replay_panel();
        EXPECT_EQ(replay_viewer.icons[c.icon].states[0].frame, 0) << c.icon;
    }
    press_replay_button(RI_STEP);
    press_replay_button(RI_STEP);
    EXPECT_EQ(vcr_mode, VCR_STEP); // no toggle
    press_replay_button(RI_CUT_BETWEEN);
    press_replay_button(RI_KEEP_BETWEEN);
    // Keep was pressed last, so it is set and cut is dropped: an edit has one meaning at a time.
    EXPECT_EQ(replay_buffer.cut_between, 0u);
    EXPECT_EQ(replay_buffer.keep_between, 1u);
    press_replay_button(RI_MARK_START);
    EXPECT_EQ(replay_buffer.mark_start, replay_buffer.current);
    draw_replay_panel();
    EXPECT_EQ(replay_viewer.icons[RI_MARK_START].states[0].frame, 1);
    EXPECT_EQ(replay_viewer.icons[RI_KEEP_BETWEEN].states[0].frame, 1);
    EXPECT_EQ(replay_viewer.icons[RI_CUT_BETWEEN].states[0].frame, 0);
    press_replay_button(RI_MARK_START);
    // The second press clears the mark's set flag; that flag, not the pointer, is what tells
    // whether a mark counts.
    EXPECT_EQ(replay_buffer.mark_start_set, 0u);
    press_replay_button(RI_EJECT);
    // Eject clears the playing flag and nothing more is checked here; the state restored on
    // leaving the view has a test of its own.
    EXPECT_EQ(replay_playing, 0u);
}

// Both marked frames survive an edit in either mode. Cutting between 3 and 22 removes 4 to 9, 20
// and 21; keeping between 3 and 5 leaves exactly 3, 4 and 5. A current frame that survives stays
// current, and one that is removed gives way to the oldest frame left, as 9 does to 0 and 28 to 3.
TEST_F(ReplayViewing, EditsKeepTheMarkFrames) {
    const struct {
        int32_t mode_button;
        uint32_t first, second, current;
        std::vector<uint32_t> left;
        uint32_t current_after;
    } cases[] = {
        {RI_CUT_BETWEEN, 3, 22, 9, {0, 1, 2, 3, 22, 23, 24, 25, 26, 27, 28, 29}, 0},
        {RI_CUT_BETWEEN, 22, 3, 2, {0, 1, 2, 3, 22, 23, 24, 25, 26, 27, 28, 29}, 2}, // marks either way
        {RI_KEEP_BETWEEN, 3, 5, 4, {3, 4, 5}, 4},
        {RI_KEEP_BETWEEN, 3, 5, 28, {3, 4, 5}, 3},
    };
    for (const auto& c : cases) {
        // Each row starts from the full stretch again, because the row before it cut frames out
        // and added 40 and 41.
        clear_replay_buffer();
        for (int32_t t = 0; t < 10; ++t)
            record({t});
        for (int32_t t = 20; t < 30; ++t)
            record({t});
        // A mark takes whatever frame is current when its button is pressed, so the test moves
        // there first. The frame for the row itself is chosen after both marks and just before the
        // edit is applied.
        go_to(c.first);
        press_replay_button(RI_MARK_START);
        go_to(c.second);
        press_replay_button(RI_MARK_END);
        press_replay_button(c.mode_button);
        go_to(c.current);
        press_replay_button(RI_APPLY_EDIT);
        EXPECT_EQ(ticks(), c.left) << c.first << "-" << c.second;
        EXPECT_EQ(current_tick(), c.current_after) << c.first << "-" << c.second;
        // Applying uses up the marks and the mode. Anything left set would point at frames the
        // edit may have removed, or would repeat the edit on the next press.
        EXPECT_EQ(replay_buffer.mark_start_set + replay_buffer.mark_end_set + replay_buffer.cut_between +
                      replay_buffer.keep_between,
                  0u);
        EXPECT_EQ(replay_viewer.edit_flash, 1u);
        // Freed slots are taken again by the recorder, each once.
        record({40, 41});
        EXPECT_EQ(ticks().back(), 41u);
    }
}

// Drives the panel by writing the window's mouse state and drawing, since a draw is where the
// panel reads the mouse. The order of state change and draw is therefore the input sequence.
TEST_F(ReplayViewing, ThePanelFollowsTheMouse) {
    platform::WindowState& mouse = platform::window_state;
    // A reference, so that it shows the icon's new state and place after each draw. The icon sits
    // 98 to the right of the panel's left edge, which starts at 50.
    const frontend::Icon& play = replay_viewer.icons[RI_PLAY];
    EXPECT_EQ(play.x, 50 + 98);
    // Pressed on a button: it acts once, however long the button is held.
    mouse.mouse_x = static_cast<uint32_t>(play.x + 3);
    mouse.mouse_y = static_cast<uint32_t>(play.y + 3);
    mouse.mouse_buttons = 0;
    draw_replay_panel();
    EXPECT_EQ(play.state, frontend::ICON_FOCUSED);
    EXPECT_EQ(mouse_on_replay_panel, 1u);
    mouse.mouse_buttons = 1;
    // Drawn twice with the button down: if the press were counted on each draw, the second would
    // toggle play back to stop and the mode check below would fail.
    draw_replay_panel();
    draw_replay_panel();
    EXPECT_EQ(play.state, frontend::ICON_SELECTED);
    EXPECT_EQ(vcr_mode, VCR_PLAY);
    mouse.mouse_buttons = 2;
    draw_replay_panel();
    EXPECT_EQ(play.state, frontend::ICON_HELD);
    // Dragged by the background: the panel and the marker move with the mouse.
    mouse.mouse_buttons = 0;
    mouse.mouse_x = 55, mouse.mouse_y = 100; // the grip, below the digits
    draw_replay_panel();
    const int32_t marker_x = replay_viewer.marker_x;
    // The first draw with the button down takes hold of the panel at (55, 100). The next, at (85,
    // 140), moves it by the difference, 30 across and 40 down.
    mouse.mouse_buttons = 1;
    draw_replay_panel();
    mouse.mouse_x = 85, mouse.mouse_y = 140;
    draw_replay_panel();
    mouse.mouse_buttons = 0;
    draw_replay_panel();
    // The pointer goes far away after the release, so a drag that had not ended would carry the
    // panel with it. Its left edge must stay at 50 + 30 = 80.
    mouse.mouse_x = 300, mouse.mouse_y = 300;
    draw_replay_panel();
    EXPECT_EQ(replay_viewer.panel_x, 80);
    EXPECT_EQ(replay_viewer.panel_y, 90);
    EXPECT_EQ(replay_viewer.marker_x, marker_x + 30);
    EXPECT_EQ(play.x, 80 + 98);
    EXPECT_EQ(mouse_on_replay_panel, 0u);
    // The mouse state is shared by the whole program, so it is reset to keep this pointer and its
    // buttons out of later tests.
    mouse = platform::WindowState{};
}

TEST_F(ReplayViewing, EjectPutsTheLiveMatchBack) {
    // The fixture's view is closed first, so that the state changed below is the live one and the
    // next opening has something new to save.
    end_replay_view();
    // The live match moved on from the last frame.
    match::MatchState& s = match::match_state;
    s.ball.x = 999 << 16;
    s.phase = 21, s.previous_phase = 20;
    s.roles.ball_carrier = match::player_ref(0, 6);
    match::team_player(0, 6).x = 4321;
    match::team_player(0, 6).anim_index = 77;
    s.teams[0].players[6].anim.main.time = 12;
    // Taken as raw bytes, so the later comparison covers the whole state, including fields no test
    // names.
    const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(&s),
                                      reinterpret_cast<const uint8_t*>(&s) + sizeof s);
    begin_replay_view();
    EXPECT_EQ(s.ball.x, 0); // the oldest frame shown
    EXPECT_EQ(replay_viewing, 1u);
    press_replay_button(RI_MARK_START);
    vcr_mode = VCR_FAST;
    advance_replay(4);
    EXPECT_NE(s.ball.x, 999 << 16);
    end_replay_view();
    EXPECT_EQ(replay_viewing, 0u);
    EXPECT_EQ(replay_buffer.mark_start_set, 0u);
    // Leaving the view also puts the buffer back on its latest frame, 29, wherever playback had
    // got to.
    EXPECT_EQ(current_tick(), 29u);
    // Equal, but for the channel words cleared so the skeleton samples afresh.
    match::MatchState copy;
    // The snapshot is copied into an object so its fields can be reached by name. The clearing is
    // done to this copy alone: the live state must already have those words at zero, or the
    // comparison fails.
    std::memcpy(&copy, before.data(), sizeof copy);
    const auto clear_channels = [](match::MatchState& state) {
        const auto clear = [](match::PlayerSlot& slot) {
            for (match::AnimSlot* channel : {&slot.anim.main, &slot.anim.overlay}) {
                channel->anim = 0;
                // Word 16 is the int32_t that begins 64 bytes into the channel. It is cleared
                // together with the animation number, while the rest of the channel, such as its
                // time, must return unchanged.
                reinterpret_cast<int32_t*>(channel)[16] = 0;
            }
        };
        for (auto& team : state.teams)
            for (auto& slot : team.players)
                clear(slot);
        for (auto& slot : state.officials)
            clear(slot);
    };
    clear_channels(copy);
    EXPECT_EQ(std::memcmp(&copy, &s, sizeof s), 0);
    EXPECT_EQ(s.teams[0].players[6].anim.main.time, 12);
}

// On the 3D display the view lets go of the HUD sprite set's texture pages while its own panel is loaded,
// and takes them back, loaded again, when the match resumes; a second view does the same.
TEST_F(ReplayViewing, OnTheHardwareDisplayTheHudTexturesAreLetGoForTheView) {
    // Closes the fixture's view so that the hardware switches go on between views and not in the
    // middle of one.
    end_replay_view();
    orbtest::TempDir install;
    host::set_install_dir(install.path());
    hwdisplay::reset_texture_table();
    hwdisplay::hw_display_size = {640, 480};
    // A set of two frames on two pages, under the HUD's name and the panel's.
    const auto write_set = [&](const std::string& stem) {
        // The file opens with a four-byte count, low byte first, so setting the first byte to 2
        // announces the two records that follow.
        std::string records(4, '\0');
        records[0] = 2;
        for (uint8_t page = 0; page < 2; ++page) {
            uint8_t record[gfx2d::HW_FRAME_SIZE];
            gfx2d::write_hw_frame(record, {0.0f, 1.0f, 0.0f, 1.0f, page, 8, 8, 0, 0});
            records.append(reinterpret_cast<const char*>(record), sizeof record);
        }
        install.write(stem + ".sph", records);
        // The length is given explicitly because the text begins with zero bytes, and a string
        // built from the plain literal would end at the first of them.
        install.write(stem + ".dwh", std::string("\0\0\0\0\x19\0\0\0", 8));
        for (int page = 0; page < 2; ++page) {
            hwdisplay::TgaImage image;
            image.width = image.height = 8;
            image.pixels.assign(64, 0xFF808080u);
            const std::vector<uint8_t> tga = image.save(32);
            // Page numbers are written with three digits, giving names that end in _000.tga and
            // _001.tga.
            install.write(stem + "_00" + std::to_string(page) + ".tga", std::string(tga.begin(), tga.end()));
        }
    };
    write_set("hud");
    write_set("game_gfx/hardware/replaysp");
    base::switches.hardware_mode = 1;
    base::switches.hardware_sprite_mode = 1;
    gfx2d::SpriteHandle hud_table[2] = {};
    ASSERT_EQ(gfx2d::load_sprite_set("hud.sph", hud_table, 2), 0);
    int32_t pages = 0;
    const hwdisplay::TextureHandle* textures = nullptr;
    ASSERT_EQ(gfx2d::get_sprite_set_frames(0, &pages, &textures), 1);
    ASSERT_EQ(pages, 2);
    // The handles are copied out so that the counts can be asked for by the same handles while the
    // view has let the pages go.
    const std::vector<hwdisplay::TextureHandle> hud(textures, textures + pages);
    const auto references = [&]() {
        std::vector<uint32_t> counts;
        for (hwdisplay::TextureHandle page : hud)
            counts.push_back(hwdisplay::get_texture_reference_count(page));
        return counts;
    };
    // The second round shows that the first one gave the pages back under the same handles and
    // with a count of exactly 1: a page not reloaded would read 0, and one loaded twice 2.
    for (int view = 0; view < 2; ++view) {
        SCOPED_TRACE(view);
        EXPECT_EQ(references(), (std::vector<uint32_t>{1, 1}));
        begin_replay_view();
        EXPECT_EQ(references(), (std::vector<uint32_t>{0, 0}));
        // Slot 0 still belongs to the HUD set, whose textures are released but whose place is
        // kept, so the panel's set has to go into a later slot.
        EXPECT_GE(replay_viewer.sprite_slot, 1) << "the panel's set beside the HUD's";
        end_replay_view();
    }
    EXPECT_EQ(references(), (std::vector<uint32_t>{1, 1}));
    // Sprite sets and textures are global tables, emptied while the hardware switches are still
    // on, and only then is the software mode put back for the tests that follow.
    gfx2d::reset_sprite_set_state();
    hwdisplay::reset_texture_table();
    base::switches.hardware_mode = 0;
    base::switches.hardware_sprite_mode = 0;
    host::reset_paths();
    begin_replay_view(); // as the fixture left it
}

// The radar of the 3D display draws from the HUD's sprite set, whose textures the view lets go of: it waits
// for the match (a sprite drawn without its texture shows as a pale block), and comes back with it.
TEST_F(ReplayViewing, OnTheHardwareDisplayTheRadarWaitsForTheMatch) {
    end_replay_view();
    host::set_install_dir(orbtest::bin_dir());
    hwdisplay::reset_texture_table();
    hwdisplay::hw_display_size = {640, 480};
    base::switches.hardware_mode = 1;
    base::switches.hardware_sprite_mode = 1;
    gfx2d::reset_sprite_set_state();
    ASSERT_EQ(load_panels(), 0) << "the HUD's set";
    const uint32_t radar_was = is_alpha_radar_visible;
    is_alpha_radar_visible = 1;
    // Counts what one radar draw adds. The lists are emptied first, and the phase and fade are set
    // each time, because entering or leaving the view may have changed the state; the open view is
    // then the one difference between the three calls. Both layers are summed, so it does not
    // matter which one the radar uses.
    const auto radar_sprites = [] {
        gfx2d::reset_draw_lists();
        match::match_state.phase = 1;
        match_loop.radar_fade = 128;
        draw_radar_hw();
        return gfx2d::draw_lists.main_layer.current.count + gfx2d::draw_lists.second_layer.current.count;
    };
    EXPECT_GT(radar_sprites(), 0) << "in play";
    begin_replay_view();
    // Zero sprites, not merely fewer: phase and fade would still allow the radar here, as the
    // counts before and after show.
    EXPECT_EQ(radar_sprites(), 0) << "in the view";
    end_replay_view();
    EXPECT_GT(radar_sprites(), 0) << "back in play";
    is_alpha_radar_visible = radar_was;
    gfx2d::reset_draw_lists();
    free_panels();
    gfx2d::reset_sprite_set_state();
    hwdisplay::reset_texture_table();
    base::switches.hardware_mode = 0;
    base::switches.hardware_sprite_mode = 0;
    host::reset_paths();
    begin_replay_view(); // as the fixture left it
}

// --- files ---

TEST_F(Replay, FilesRoundTrip) {
    resize_replay_buffer(8 * REPLAY_FRAME_COST);
    match::team_player(1, 3).anim_index = 200;
    record({10, 11, 12});
    ASSERT_EQ(save_replay(path("a.rpl").c_str(), 0), 1);
    std::vector<uint8_t> first;
    ASSERT_EQ(platform::read_whole_file(path("a.rpl").c_str(), first), 0);
    // Three frames give 12 + 3 * 1740 = 5232 bytes.
    ASSERT_EQ(first.size(), 12u + 3 * 1740);
    EXPECT_EQ(u32_at(first.data()), 204u);
    EXPECT_EQ(u32_at(first.data() + 4), 3u);
    EXPECT_EQ(u32_at(first.data() + 8), 7u);
    // With false the bytes hold the frames without the header; with true, as later tests use it,
    // the header comes first.
    const std::vector<uint8_t> frames = replay_file_bytes(false);

    clear_replay_buffer();
    // Both clubs are zeroed so that the values found after the load can only come from the file.
    teams::match_settings.home_team = 0;
    teams::match_settings.away_team = 0;
    ASSERT_EQ(load_replay(path("a.rpl").c_str()), 1);
    EXPECT_EQ(replay_file_bytes(false), frames);
    EXPECT_EQ(teams::match_settings.home_team, 3);
    EXPECT_EQ(teams::match_settings.away_team, 7);
    EXPECT_EQ(current_tick(), 12u);
    ASSERT_EQ(save_replay(path("b.rpl").c_str(), 0), 1);
    std::vector<uint8_t> second;
    ASSERT_EQ(platform::read_whole_file(path("b.rpl").c_str(), second), 0);
    EXPECT_EQ(second, first);

    // Appending adds frames only.
    ASSERT_EQ(save_replay(path("b.rpl").c_str(), 1), 1);
    ASSERT_EQ(platform::read_whole_file(path("b.rpl").c_str(), second), 0);
    // Six frames behind one header: 12 + 6 * 1740 = 10452 bytes. A second header in the middle
    // would shift every later frame by 12.
    ASSERT_EQ(second.size(), 12u + 6 * 1740);
    EXPECT_TRUE(std::equal(frames.begin(), frames.end(), second.begin() + 12 + 3 * 1740));

    // More frames than the buffer: the latest; a trailing fragment is ignored; slots are in use.
    std::vector<uint8_t> bigger = first;
    // Adds ticks 13 to 19 to the 10, 11 and 12 of the file, ten frames for a buffer of eight, so
    // 10 and 11 are dropped. Changing the one low byte is enough while ticks stay below 256.
    for (int32_t t = 13; t < 20; ++t) {
        std::vector<uint8_t> frame(frames.begin(), frames.begin() + 1740);
        // The in-use byte is zeroed in the file to show that loading sets it itself and does not
        // take it over.
        frame[0] = 0;
        frame[4] = static_cast<uint8_t>(t);
        bigger.insert(bigger.end(), frame.begin(), frame.end());
    }
    bigger.insert(bigger.end(), 900, 0xAB);
    ASSERT_EQ(load_replay_bytes(bigger), 1);
    EXPECT_EQ(ticks(), (std::vector<uint32_t>{12, 13, 14, 15, 16, 17, 18, 19}));
    for (auto* at = replay_buffer.list->head; at != nullptr; at = at->next)
        EXPECT_EQ(replay_frame_of(at)[0], 1);
    record({30});
    // The loaded ring is full and recycles like a recorded one: adding 30 pushes out 12.
    EXPECT_EQ(ticks().front(), 13u);

    EXPECT_EQ(load_replay(path("missing.rpl").c_str()), 0);
    clear_replay_buffer();
    EXPECT_EQ(save_replay(path("empty.rpl").c_str(), 0), 0); // nothing to save
    // The refusal comes before a file is made, so an empty buffer does not leave an empty file
    // behind.
    EXPECT_FALSE(std::filesystem::exists(path("empty.rpl")));
}

// The match tick records its own frame before it moves the match; after each tick a frame of the test's
// own is recorded too, under a tick number of its own, beside who holds the ball then (the official's
// index, 255 for nobody).
constexpr uint32_t NOTED_TICKS = 1000000;
// Kept outside the test because note_holder fills it; the test clears it before the match runs.
std::vector<uint8_t> live_holders;

// The frame is recorded before the holder is added, so the size at that moment is the holder's own
// index: the first pair is tick 1000000 and entry 0. Playback subtracts NOTED_TICKS to find the
// entry again.
void note_holder(orbtest::ScriptedMatch&) {
    uint8_t holder = REPLAY_NO_ROLE;
    for (int i = 0; i < match::OFFICIAL_COUNT; ++i)
        if (match::match_state.roles.ball_official == match::official_ref(i))
            holder = static_cast<uint8_t>(i);
    record_replay_frame(static_cast<int32_t>(NOTED_TICKS + live_holders.size()));
    live_holders.push_back(holder);
}

// A match recorded from its start through the centre bounce, where the field umpire holds the ball, a goal
// and the next bounce: the file saved from it loads, plays back with the same umpire holding the ball in
// the same frames, and saves again to the same bytes.
TEST_F(Replay, AMatchRecordedThroughABounceAndAGoalLoadsAndPlaysBack) {
    using match::match_state;
    orbtest::ScriptedWorld world;
    orbtest::start_scripted_match(0x2468ace);
    resize_replay_buffer(16000 * REPLAY_FRAME_COST); // the whole road, from the first tick
    orbtest::ScriptedMatch match;
    // The players are frozen so that nobody takes the ball and the road to the goal stays the
    // planned one.
    orbtest::ScriptedMatch::freeze_players(true);
    live_holders.clear();
    match.after_tick = note_holder;
    ASSERT_TRUE(match.run_until(match::PHASE_OPEN_PLAY, 3000)) << match.changes();
    // Picks the kicker by the side a team is on and not by its number. He is placed at x 20000 on
    // the line y = 0 and kicks along it towards x 27000.
    match::MatchPlayer& kicker = match::team_player(match_state.teams[0].team_side == 2 ? 0 : 1, 5);
    kicker.x = 20000;
    kicker.y = 0;
    orbtest::ScriptedMatch::kick(kicker, 27000, 0, 24, match::BALL_AIMED_KICK);
    ASSERT_TRUE(match.run_until(match::PHASE_GOAL, 2000)) << match.changes();
    ASSERT_TRUE(match.run_until(match::PHASE_CENTRE_RETURN, 2000)) << match.changes();
    ASSERT_TRUE(match.run_until(match::PHASE_OPEN_PLAY, 5000)) << match.changes();
    orbtest::ScriptedMatch::freeze_players(false);
    // Two frames for each tick, the match's own and the noted one. The equality also proves that
    // the buffer was large enough, as a recycled frame would make the count fall short.
    ASSERT_EQ(replay_frame_count(), 2 * live_holders.size());
    // Without a tick in which official 0 holds the ball, the comparison below would pass on
    // "nobody" alone and prove nothing about the umpire.
    ASSERT_NE(std::count(live_holders.begin(), live_holders.end(), 0), 0) << "the umpire never held the ball";

    ASSERT_EQ(save_replay(path("match.rpl").c_str(), 0), 1);
    std::vector<uint8_t> saved;
    ASSERT_EQ(platform::read_whole_file(path("match.rpl").c_str(), saved), 0);
    clear_replay_buffer();
    ASSERT_EQ(load_replay(path("match.rpl").c_str()), 1);
    EXPECT_EQ(replay_file_bytes(true), saved);

    size_t noted = 0, goal_frames = 0;
    for (auto* at = replay_buffer.list->head; at != nullptr; at = at->next) {
        const uint32_t tick = replay_frame_tick(replay_frame_of(at));
        goal_frames += u32_at(replay_frame_of(at) + FRAME_PHASE) == match::PHASE_GOAL ? 1 : 0;
        // A wrong holder is put in before every frame, so a frame that failed to write the role,
        // or to clear it when nobody holds the ball, would leave official 3 there and be caught.
        match::match_state.roles.ball_official = match::official_ref(3);
        apply_replay_frame(replay_frame_of(at));
        // The match's own frames carry ordinary tick numbers and have no noted holder; they are
        // applied and searched for the goal phase but not compared.
        if (tick < NOTED_TICKS)
            continue;
        ASSERT_LT(tick - NOTED_TICKS, live_holders.size());
        const uint8_t holder = live_holders[tick - NOTED_TICKS];
        EXPECT_EQ(match::match_state.roles.ball_official,
                  holder == REPLAY_NO_ROLE ? match::NO_PLAYER : match::official_ref(holder))
            << "frame of tick " << tick - NOTED_TICKS;
        ++noted;
    }
    // Every noted frame has to turn up, so frames lost in the file cannot make the loop pass by
    // being skipped.
    EXPECT_EQ(noted, live_holders.size());
    EXPECT_GT(goal_frames, 0u);
}

// Each row changes a few bytes of a good file, or cuts it short, and the load must refuse it with
// frames and clubs exactly as before. That requires checking the whole file before anything is
// replaced.
TEST_F(Replay, FaultyFilesAreRefusedWithNothingChanged) {
    resize_replay_buffer(8 * REPLAY_FRAME_COST);
    record({1, 2});
    const std::vector<uint8_t> good = replay_file_bytes(true);
    // The faults are put in the second frame, at 12 + 1740 = 1752, behind a good first one. A
    // loader that stored frames as it checked them would already have changed the buffer.
    const size_t frame2 = 12 + 1740;
    const size_t actor = frame2 + FRAME_ACTORS + 5 * REPLAY_ACTOR_BYTES;
    // The values sit at or past the first one refused: version 204 has neighbours on both sides,
    // club 18 follows a table of 0 to 17, slot 24 follows 24 slots, and 0xCB turns the frame size
    // 1740, 0x6CC, into 1739. The last two cuts leave no whole frame, which is refused as well.
    const struct {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
        size_t cut = 0; // the file's size when cut short
    } cases[] = {
        {"version 203", 0, {203}},
        {"version 205", 0, {205}},
        {"home team", 4, {18}},
        {"away team", 8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"frame size", frame2 + FRAME_SIZE, {0xCB}},
        {"animation", actor + ACTOR_ANIM, {0xAA, 0x01}},    // 426
        {"no animation", actor + ACTOR_ANIM, {0xFF, 0xFF}}, // none is no current animation
        {"blend animation", actor + ACTOR_BLEND_ANIM, {0xAA, 0x01}},
        {"carrier slot", frame2 + FRAME_CARRIER, {24, 0}},
        {"carrier team", frame2 + FRAME_CARRIER, {3, 2}},
        {"official", frame2 + FRAME_OFFICIAL, {5}},
        {"official past the last", frame2 + FRAME_OFFICIAL, {match::OFFICIAL_POSITION_BASE + 5}},
        {"kicker", frame2 + FRAME_KICKER, {0x40 | 30}},
        {"phase", frame2 + FRAME_PHASE, {74}},
        {"short header", 0, {}, 11},
        {"header alone", 0, {}, 12},
        {"header and part of a frame", 0, {}, 12 + 1739},
    };
    // Clubs and frames are made different from those of the good file, so a partial load shows up
    // in either.
    teams::match_settings.home_team = 1;
    teams::match_settings.away_team = 2;
    clear_replay_buffer();
    record({50});
    const std::vector<uint8_t> held = replay_file_bytes(false);
    for (const auto& c : cases) {
        std::vector<uint8_t> file = good;
        // A cut of 0 means the file keeps its length. The shortened rows have no bytes to write,
        // so the copy after this does nothing for them.
        if (c.cut != 0)
            file.resize(c.cut);
        std::copy(c.bytes.begin(), c.bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(c.offset));
        EXPECT_EQ(load_replay_bytes(file), 0) << c.name;
        EXPECT_EQ(replay_file_bytes(false), held) << c.name;
        EXPECT_EQ(teams::match_settings.home_team, 1) << c.name;
        EXPECT_EQ(teams::match_settings.away_team, 2) << c.name;
    }
    // A posed actor's animation bytes are not his: they are not checked.
    std::vector<uint8_t> posed = good;
    posed[actor + ACTOR_FLAGS_A] = ACTOR_POSE_BIT;
    // Sets the high byte, which makes the animation number at least 0x7F00, far above the 426
    // refused earlier. With the pose bit set the file loads all the same.
    posed[actor + ACTOR_ANIM + 1] = 0x7F;
    EXPECT_EQ(load_replay_bytes(posed), 1);
}

TEST_F(Replay, AFailedSaveKeepsTheEarlierFile) {
    resize_replay_buffer(8 * REPLAY_FRAME_COST);
    record({1, 2});
    const std::string name = path("kept.rpl");
    ASSERT_EQ(save_replay(name.c_str(), 0), 1);
    std::vector<uint8_t> before;
    ASSERT_EQ(platform::read_whole_file(name.c_str(), before), 0);
    record({3});
    // The disk fills up part way through the new file (a file size limit stands in for it).
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over a file size limit raises SIGXFSZ, which ends the process by default. Ignored, it
    // turns into a failed write that the save can report.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // The file already there has 12 + 2 * 1740 = 3492 bytes, below the limit. Saving three frames
    // needs 5232 and appending them 8712, so both run into it part way. Only the soft limit is
    // lowered, which lets the process raise it again.
    small.rlim_cur = 4000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The results are kept in variables and checked after the limit and the signal handler are
    // back, so a failure message or log is not itself cut off by the limit.
    const int saved_whole = save_replay(name.c_str(), 0);
    const int appended = save_replay(name.c_str(), 1);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(saved_whole, 0);
    EXPECT_EQ(appended, 0);
    std::vector<uint8_t> after;
    ASSERT_EQ(platform::read_whole_file(name.c_str(), after), 0);
    // The append is the harder case: it has to leave no trace of the bytes that did fit after the
    // old end.
    EXPECT_EQ(after, before);
    // A name that is a folder cannot be written: refused, nothing written.
    std::filesystem::create_directories(dir / "folder.rpl");
    EXPECT_EQ(save_replay(path("folder.rpl").c_str(), 0), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder.rpl"));
}

// --- screenshots ---

class ReplayScreenshots : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        reset_replay();
        ASSERT_EQ(bring_up("/nm"), 1);
        dir = std::filesystem::path(shots.path());
    }
    void TearDown() override {
        base::live_settings.data_directory[0] = '\0';
        DisplayTest::TearDown();
    }
    orbtest::TempDir shots;
    std::filesystem::path dir;
};

TEST_F(ReplayScreenshots, NumberedBitmapsOfThePage) {
    host::Surface* page = display().back_surface;
    int32_t pitch = 0;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    uint8_t* rows = platform::lock_any_surface(page, &pitch, &desc);
    for (int32_t y = 0; y < 480; ++y)
        for (int32_t x = 0; x < 640; ++x)
            rows[y * pitch + x] = static_cast<uint8_t>((x * 7 + y * 3) & 255);
    platform::unlock_any_surface(page, rows);
    uint8_t palette[768];
    for (int i = 0; i < 768; ++i)
        palette[i] = static_cast<uint8_t>((i * 5) % 64);
    // The entries are 6-bit values from 0 to 63, which is why the file's colours are expected
    // scaled up.
    gfx2d::set_palette_range_6bit(palette, 0, 256);

    std::snprintf(base::live_settings.data_directory, sizeof base::live_settings.data_directory, "%s",
                  dir.c_str());
    // Numbers 000 and 001 are taken, so the first free one is 002.
    std::ofstream(dir / "orb_000.BMP") << "taken";
    std::ofstream(dir / "orb_001.BMP") << "taken";
    ASSERT_EQ(save_numbered_screenshot(page, "orb_"), 1);
    std::vector<uint8_t> file;
    ASSERT_EQ(platform::read_whole_file((dir / "orb_002.BMP").c_str(), file), 0);
    // One byte for each pixel behind 14 bytes of file header, 40 of info header and 256 * 4 of
    // palette, together 1078.
    ASSERT_EQ(file.size(), 640u * 480 + 1078);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(u32_at(&file[2]), 640u * 480 + 1078);
    EXPECT_EQ(u32_at(&file[10]), 1078u);
    EXPECT_EQ(u32_at(&file[14]), 40u);
    EXPECT_EQ(u32_at(&file[18]), 640u);
    EXPECT_EQ(u32_at(&file[22]), 480u);
    EXPECT_EQ(u16_at(&file[26]), 1);
    EXPECT_EQ(u16_at(&file[28]), 8);
    EXPECT_EQ(u32_at(&file[30]), 0u);
    EXPECT_EQ(u32_at(&file[34]), 640u * 480);
    EXPECT_EQ(u32_at(&file[38]), 2834u);
    EXPECT_EQ(u32_at(&file[42]), 2834u);
    for (int i = 0; i < 256; ++i) { // blue, green, red, 0; 6 bits scaled to 8
        // The division drops the remainder: the first entry's blue is 10, and 10 * 255 / 63 = 40.4
        // is stored as 40, while 63 gives 255.
        EXPECT_EQ(file[54 + 4 * i], palette[3 * i + 2] * 255 / 63) << i;
        EXPECT_EQ(file[54 + 4 * i + 2], palette[3 * i] * 255 / 63) << i;
    }
    int32_t width = 0, height = 0;
    // The decoded picture is a block of packed 640-byte rows, top row first, which the test has to
    // give back through base::free_memory.
    uint8_t* back = gfx2d::decode_bmp(file.data(), file.size(), &width, &height);
    rows = platform::lock_any_surface(page, &pitch, &desc);
    bool same = width == 640 && height == 480;
    for (int32_t y = 0; same && y < 480; ++y)
        same = std::memcmp(back + y * 640, rows + y * pitch, 640) == 0;
    platform::unlock_any_surface(page, rows);
    EXPECT_TRUE(same);
    base::free_memory(back);
    ASSERT_EQ(save_numbered_screenshot(page, "orb_"), 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "orb_003.BMP"));

    // Every number taken: nothing is written.
    for (int n = 4; n < 998; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "orb_%03d.BMP", n);
        std::ofstream(dir / name) << "taken";
    }
    EXPECT_EQ(save_numbered_screenshot(page, "orb_"), 0);
    EXPECT_FALSE(std::filesystem::exists(dir / "orb_998.BMP"));
    // Five bytes are the word written above, so the last file was not overwritten when the numbers
    // ran out.
    EXPECT_EQ(std::filesystem::file_size(dir / "orb_997.BMP"), 5u);

    // The key asks, the next frame takes.
    std::filesystem::remove(dir / "orb_500.BMP");
    // Three calls make one picture: the first sees the key and goes to state 1, the second goes to
    // 2, and the third saves and returns to 0. The file takes number 500, the one gap.
    platform::key_latch_table[platform::KEY_SCREENSHOT] = 1;
    update_screenshot();
    EXPECT_EQ(replay_viewer.screenshot_state, 1u);
    update_screenshot();
    EXPECT_EQ(replay_viewer.screenshot_state, 2u);
    EXPECT_FALSE(std::filesystem::exists(dir / "orb_500.BMP"));
    update_screenshot();
    EXPECT_EQ(replay_viewer.screenshot_state, 0u);
    EXPECT_TRUE(std::filesystem::exists(dir / "orb_500.BMP"));
}

} // namespace

namespace {

// The program on the headless host: a match, the replay key and the viewer, and the match plays on to its
// Escape; the same trace every run.
TEST(ReplayRoad, AScriptedViewerRunsTheSameEveryTime) {
    orbtest::TempDir scratch;
    // Each line starts with its time. The pointer is moved well before each press, and each button
    // is held for 150, so a frame falls between the steps. The first click, at x 153, lies 5
    // inside the play button, whose left edge is at 50 + 98 = 148.
    const std::string script = scratch.write("replay.txt", "1500 key 28 down\n"
                                                           "1650 key 28 up\n"
                                                           "7000 key 19 down\n"
                                                           "7150 key 19 up\n"
                                                           "7500 pointer 153 58\n"
                                                           "7600 button 0 down\n"
                                                           "7750 button 0 up\n"
                                                           "8500 pointer 122 70\n"
                                                           "8600 button 0 down\n"
                                                           "8750 button 0 up\n"
                                                           "9000 pointer 194 56\n"
                                                           "9100 button 0 down\n"
                                                           "9250 button 0 up\n"
                                                           "9500 pointer 194 66\n"
                                                           "9600 button 0 down\n"
                                                           "9750 button 0 up\n"
                                                           "10000 pointer 194 76\n"
                                                           "10100 button 0 down\n"
                                                           "10250 button 0 up\n"
                                                           "10500 pointer 194 96\n"
                                                           "10600 button 0 down\n"
                                                           "10750 button 0 up\n"
                                                           "11000 pointer 67 96\n"
                                                           "11100 button 0 down\n"
                                                           "11250 button 0 up\n"
                                                           "14000 key 1 down\n"
                                                           "14150 key 1 up\n"
                                                           "19000 key 28 down\n"
                                                           "19150 key 28 up\n"
                                                           "40000 close\n");
    std::vector<std::vector<std::string>> traces;
    for (int run = 0; run < 2; ++run) {
        const std::string trace = scratch.path() + "/trace" + std::to_string(run);
        const auto result =
            orbtest::run_process(orbtest::built_program("orb99"), {"/nm"},
                                 orbtest::headless_program_environment(scratch, script, trace));
        EXPECT_EQ(result.exit_code, 0) << result.err;
        std::vector<std::string> lines;
        std::string text = orbtest::read_file(trace), line;
        // A line counts once its newline has been read.
        for (char c : text) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
        traces.push_back(lines);
    }
    // Compared in full and not just for the viewer's lines, so anything that depends on real time
    // or leftover memory shows up here first.
    EXPECT_EQ(traces[0], traces[1]);
    std::vector<std::string> viewer;
    // Lets through lines that mention the replay, the start of the match and the shutdown. The
    // demo splash passes too, although the expected list has none, so its appearing would fail the
    // test.
    for (const std::string& line : traces[0])
        if (line.find("replay") != std::string::npos || line == "launch_match" || line == "shutdown_game" ||
            line.rfind("flow show_demo_splash", 0) == 0)
            viewer.push_back(line);
    // The replay key opens the viewer; the clicks press play, fast reverse, both marks, cut-between, apply
    // and eject, which ends the view; the match goes on after it.
    const std::vector<std::string> expected = {
        "launch_match",     "clear_replay_buffer", "begin_replay_view", "replay_button 2",  "replay_button 7",
        "replay_button 10", "replay_button 11",    "replay_button 12",  "replay_button 14", "replay_button 1",
        "end_replay_view",  "shutdown_game",       "free_replay_buffer"};
    EXPECT_EQ(viewer, expected);
}

} // namespace
