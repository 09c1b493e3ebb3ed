// The match loop on the headless display with a set-up match: the warm-up, the ways out of the loop, the
// timer's cap, the frame's steps in order, the phase skip, the kick meter, the switch keys and the panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/data_set.h"
#include "base/heap.h"
#include "base/program.h"
#include "competition/competition.h"
#include "frontend/flow.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette.h"
#include "gfx2d/screen.h"
#include "host/clock.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/view_transitions.h"
#include "match/commentary_queue.h"
#include "match/phase_fade.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/setup.h"
#include "match/squad_fixture.h"
#include "match/tick.h"
#include "matchdisplay/pitch_textures.h"
#include "platform/controllers.h"
#include "platform/display_fixture.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "presentation/hw_scene.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "presentation/player_drawing.h"

using namespace orb;
using presentation::match_loop;

namespace {

// Any one of these bits in clock.flags means the match loop has been told to stop. The phase skip
// tests mask the flags with it and expect 0, to prove that a view closed by a skip is not taken
// for a leave.
constexpr uint32_t LEAVE_OR_END =
    match::MATCH_FLAG_END_LOOP | match::MATCH_FLAG_LEAVE_ABANDON | match::MATCH_FLAG_LEAVE_MENU;

// Copies the names of the logged steps into strings, so a test can reset the log, draw another
// frame and still hold the earlier list. The count is capped at the table's size, so a count above
// it does not read past the names.
std::vector<std::string> logged_calls() {
    const presentation::FrameStepLog& log = presentation::frame_steps;
    std::vector<std::string> calls;
    for (uint32_t i = 0; i < std::min(log.count, presentation::FRAME_STEP_LOG_SIZE); ++i)
        calls.emplace_back(log.names[i]);
    return calls;
}

// The cast brings std::count's signed result to the unsigned type of the expected values, which
// keeps the comparisons free of mixed signs.
uint32_t count_of(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<uint32_t>(std::count(calls.begin(), calls.end(), name));
}

// What the tick of a test does: counts itself and, at a chosen tick, ends the loop the chosen way.
struct TestTick {
    int32_t ticks = 0;
    // Compared with the count after it has gone up, so 1 is the first tick. The test is for
    // equality: the leave bits are written once, and a loop that ignored them would run on.
    int32_t leave_at = 1;
    uint32_t leave_bits = match::MATCH_FLAG_END_LOOP;
    uint8_t exit_code = 3;
    // Read only at the leaving tick, so it tells the frame length the match saw at that moment and
    // not that of the frames before.
    uint16_t tick_length_seen = 0;
    // Starts at a value that is neither on nor off. A test that expects 0 therefore cannot pass
    // when the leaving tick never came.
    uint32_t window_keys_seen = 99;
};
// The timer's callback gets only a tick number, so orders and results pass through this global. It
// has to be fresh before each run, or the count of the last run would carry the next one past
// leave_at.
TestTick test_tick;

void run_test_tick(int32_t) {
    ++test_tick.ticks;
    if (test_tick.ticks == test_tick.leave_at) {
        test_tick.tick_length_seen = match::match_state.clock.tick_length;
        test_tick.window_keys_seen = base::switches.window_keys_enabled;
        // The bits are added to the flags and not assigned, so whatever else the match keeps in
        // the word survives the tick.
        match::match_state.clock.flags |= test_tick.leave_bits;
        match::match_state.globals.match_exit_code = test_tick.exit_code;
    }
}

// Fixture for the loop over a set-up match. SetUp brings the display up first, builds the match
// world on it, then clears the state the presentation code keeps between runs. Last it puts the
// counting tick in place of the real one, so a test that wants the match to move has to set its
// own callback. TearDown drops the world before the display it was built on.
class MatchLoop : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A fatal failure here makes googletest skip the test's body, so no test draws on a
        // display that did not come up. TearDown still runs, and resetting the empty world pointer
        // does nothing.
        ASSERT_EQ(bring_up("/nm"), 1);
        world = std::make_unique<orbtest::SetupWorld>();
        presentation::reset_match_loop();
        match::reset_phase_fade();
        presentation::reset_panels();
        presentation::reset_frame_steps();
        base::reset_quit_request();
        test_tick = TestTick{};
        match::match_frame_timer().callback = run_test_tick;
    }
    void TearDown() override {
        world.reset();
        // The quit request is global and ends a loop before its first frame, so one left standing
        // would empty the run of the next test.
        base::reset_quit_request();
        DisplayTest::TearDown();
    }
    std::unique_ptr<orbtest::SetupWorld> world;
};

// With no frame drawn, each logged sky pass comes from the warm-up. The zero count of
// draw_ground_markers checks just that: a real frame would have logged that step too, and its sky
// would have spoiled the 33.
TEST_F(MatchLoop, TheWarmUpDrawsThirtyThreeScenePassesInTheDarkAndLeavesTheNearCamera) {
    base::request_quit(); // the loop then ends before its first frame
    presentation::play_match(0);
    const std::vector<std::string> calls = logged_calls();
    // Only the bare scene passes draw the sky without a frame's markers.
    EXPECT_EQ(count_of(calls, "draw_sky"), 33u);
    EXPECT_EQ(count_of(calls, "draw_ground_markers"), 0u);
    EXPECT_EQ(presentation::camera_type, 3);
    // The palette came back to the match's own after the dark passes.
    uint8_t shown[768] = {};
    gfx2d::get_palette_range_6bit(0, 256, shown);
    // Colour 0 is left out: the comparison starts 3 bytes in and covers the other 255 colours, 255
    // x 3 = 765 bytes.
    EXPECT_EQ(std::memcmp(shown + 3, presentation::match_palette + 3, 765), 0);
}

// The tick writes exit code 3 in every case, so the value found afterwards shows what play_match
// made of the leave bit. The 3 stays for END_LOOP and LEAVE_MENU, while LEAVE_ABANDON turns it
// into 0.
TEST_F(MatchLoop, TheWaysOutOfTheLoopSetTheNextStartKind) {
    struct Case {
        const char* name;
        uint32_t bits;
        uint8_t code_written;
        uint8_t start_kind_after;
    } cases[] = {
        {"menu key: resume later", match::MATCH_FLAG_END_LOOP, 3, 3},
        {"front end abandons", match::MATCH_FLAG_LEAVE_ABANDON, 3, 0},
        {"in-match menu abandons", match::MATCH_FLAG_LEAVE_MENU, 3, 3},
    };
    for (const Case& c : cases) {
        test_tick = TestTick{};
        test_tick.leave_at = 3;
        // One period per frame, whatever time the drawing really takes, so the third tick comes at
        // the same point of each run.
        match::match_frame_timer().fixed_step = 1;
        test_tick.leave_bits = c.bits;
        test_tick.exit_code = c.code_written;
        match::match_frame_timer().callback = run_test_tick;
        // The bits of the case before are still set at this point, and a leftover one would blur
        // which bit ended this run.
        match::match_state.clock.flags = 0;
        presentation::play_match(0);
        EXPECT_EQ(test_tick.ticks, 3) << c.name;
        EXPECT_EQ(match::match_state.globals.match_exit_code, c.start_kind_after) << c.name;
    }
    // Back from the menu the next run resumes the match through the reloaded-sheets set-up.
    world->steps();
    test_tick = TestTick{};
    match::match_frame_timer().callback = run_test_tick;
    // The end bit is set before the start on purpose. If play_match did not clear it, the loop
    // would stop without a tick; the one tick counted below is the default leave_at of 1.
    match::match_state.clock.flags = match::MATCH_FLAG_END_LOOP;
    match::match_frame_timer().fixed_step = 1;
    presentation::play_match(3);
    EXPECT_EQ(test_tick.ticks, 1) << "the leave bit of the last run is cleared at the start";
}

// The window's key messages are not read while a match runs; the match's teardown turns them back on.
TEST_F(MatchLoop, KeysComeFromTheKeyboardDeviceDuringAMatch) {
    // Starting from 1 makes both checks count: the 0 seen inside the tick must come from the run,
    // and the 1 afterwards from its end.
    base::switches.window_keys_enabled = 1;
    match::match_frame_timer().fixed_step = 1;
    presentation::play_match(0);
    EXPECT_EQ(test_tick.window_keys_seen, 0u);
    EXPECT_EQ(base::switches.window_keys_enabled, 1u);
}

TEST_F(MatchLoop, AFrameOfOneSecondRunsFifteenTicks) {
    // Every frame counts 62 periods of 16 ms; the timer runs 15 of them, and the next frame reads 15.
    match::match_frame_timer().fixed_step = 62;
    // Ticks 1 to 15 belong to the first frame, so the sixteenth is the first tick of the second
    // one. Only there can tick_length show what the capped frame before it left behind.
    test_tick.leave_at = 16;
    presentation::play_match(0);
    EXPECT_EQ(test_tick.tick_length_seen, 15);
}

// The real tick under the loop: half time is due in open play while a caption is up. The caption has to
// end before the ball counts as live, and then the siren ends the half.
struct RealTicks {
    int32_t ticks = 0;
    // Stays -1 until it happens; afterwards it holds a tick number counted from 1.
    int32_t caption_gone_at = -1;
    int32_t siren_at = -1;
};
RealTicks real_ticks;

// Sets the scene in its first call, inside the loop, so that what play_match prepares cannot
// overwrite it. From then on it watches the caption before match_update and the phase after it. A
// caption's end and the siren can therefore fall on the same tick and still be recorded in the
// right order.
void run_real_tick(int32_t tick) {
    match::MatchState& state = match::match_state;
    if (real_ticks.ticks++ == 0) {
        match::set_match_phase(match::PHASE_OPEN_PLAY);
        // Swaps only the period number for 2 and leaves the other flags as play_match set them.
        state.clock.flags = (state.clock.flags & ~match::CLOCK_PERIOD_BITS) | 2;
        state.clock.clock = 0;
        presentation::clear_caption();
        presentation::start_caption(2);
    } else if (real_ticks.caption_gone_at < 0 && presentation::hud_state.caption.kind == 0) {
        real_ticks.caption_gone_at = real_ticks.ticks;
    }
    match::match_update(tick);
    if (real_ticks.siren_at < 0 && state.phase == match::PHASE_END_CODE_2)
        real_ticks.siren_at = real_ticks.ticks;
    // A stop for the case that half time never comes: the run ends instead of hanging, and the
    // test then fails on its check that ticks stayed below 3000.
    if (real_ticks.ticks == 3000)
        state.clock.flags |= match::MATCH_FLAG_END_LOOP;
}

TEST_F(MatchLoop, TheFramesEndACaptionAndTheSirenFollows) {
    real_ticks = RealTicks{};
    match::match_frame_timer().callback = run_real_tick;
    match::match_frame_timer().fixed_step = 4;
    presentation::play_match(0);
    ASSERT_GT(real_ticks.caption_gone_at, 0) << "the caption never ended";
    // This also fails when no siren came, because siren_at is then still -1 and the line above has
    // made sure that caption_gone_at is positive.
    EXPECT_GE(real_ticks.siren_at, real_ticks.caption_gone_at);
    EXPECT_EQ(match::match_state.clock.flags & match::CLOCK_END_FADE, match::CLOCK_END_FADE)
        << "half time stops the match run";
    EXPECT_LT(real_ticks.ticks, 3000);
}

// Checks the whole list and not single pairs, so a step added, dropped or moved shows up at once.
// The replay panel and the radar are switched on beforehand to bring their optional steps into the
// list.
TEST_F(MatchLoop, TheFrameRunsItsStepsInOrder) {
    presentation::camera_type = 3;
    match::match_state.phase = 39;
    match::match_state.teams[0].controller_count = 1;
    presentation::replay_panel_up = 1;
    presentation::is_alpha_radar_visible = 1;
    presentation::reset_frame_steps();
    presentation::render_match_frame();
    // Put down before the checks, so the global does not stay up for later tests even if the lists
    // differ.
    presentation::replay_panel_up = 0;
    std::vector<std::string> calls = logged_calls();
    // The number of shadows depends on the size of the teams, so they are taken out of the ordered
    // list. The log itself is not touched, and the check at the end reads it again to count them.
    calls.erase(std::remove(calls.begin(), calls.end(), "draw_shadow_shape"), calls.end());
    const std::vector<std::string> expected = {"update_hud_frame",
                                               "refresh_actor_render_state",
                                               "draw_pitch_ground",
                                               "draw_pitch_markings",
                                               "draw_pitch_logos",
                                               "draw_carrier_arrows",
                                               "draw_pitch_ring",
                                               "draw_ground_markers",
                                               "draw_sky",
                                               "draw_meshes_hw",
                                               "draw_players",
                                               "draw_hud",
                                               "draw_player_markers",
                                               "draw_replay_panel",
                                               "draw_radar"};
    EXPECT_EQ(calls, expected);
    // Every player of both teams, the five officials and the loose ball have a shadow.
    EXPECT_EQ(count_of(logged_calls(), "draw_shadow_shape"),
              static_cast<uint32_t>(2 * match::match_state.globals.player_count_per_team + 5 + 1));
}

TEST_F(MatchLoop, AFrameWhosePageCannotBeLockedDrawsNoSoftwareSceneAndGoesOn) {
    // Makes one lock fail. The first frame uses it up, and the second frame gets the page without
    // any further help from the test.
    display().back_surface->make_busy(1);
    presentation::render_match_frame();
    std::vector<std::string> calls = logged_calls();
    EXPECT_EQ(match_loop.lock_failures, 1u);
    // Only the steps that write into the locked page are missing; the players and the HUD are
    // still drawn in the same frame.
    EXPECT_EQ(count_of(calls, "draw_pitch_ground"), 0u);
    EXPECT_EQ(count_of(calls, "draw_players"), 1u);
    EXPECT_EQ(count_of(calls, "draw_hud"), 1u);
    presentation::reset_frame_steps();
    presentation::render_match_frame();
    EXPECT_EQ(count_of(logged_calls(), "draw_pitch_ground"), 1u);
}

// Follows one skip through its life: start, a frame while it runs, a wrong phase, the target. The
// speed of 100 set beforehand is what the skip has to give back at the end.
TEST_F(MatchLoop, APhaseSkipRunsFastUntilItsTargetAndDrawsOnlyTheHudUpdate) {
    match::match_state.phase = 21;
    match::match_state.globals.stoppage_countdown = 59;
    match::match_frame_timer().speed = 100;
    presentation::fade_in_after_phase_change();
    EXPECT_EQ(match::phase_fade.fade_target, 11);
    EXPECT_EQ(match::match_frame_timer().speed, presentation::PHASE_SKIP_SPEED);

    presentation::reset_frame_steps();
    presentation::render_match_frame();
    EXPECT_EQ(logged_calls(), std::vector<std::string>{"update_hud_frame"});

    // 12 lies above the target of 11, so this shows that the skip waits for the very phase and
    // does not end at any phase past it.
    match::match_state.phase = 12;
    presentation::fade_for_phase_change();
    EXPECT_EQ(match::phase_fade.fade_target, 11) << "not there yet";
    match::match_state.phase = 11;
    presentation::fade_for_phase_change();
    EXPECT_EQ(match::phase_fade.fade_target, match::NO_FADE);
    EXPECT_EQ(match::match_frame_timer().speed, 100);
}

// The period break's skip runs through the next period's set-up, which sets the match's speed from the
// settings: the skip still runs fast to the bounce, and ends at the speed the settings gave.
TEST_F(MatchLoop, ThePeriodBreakSkipRunsFastThroughTheNextPeriodsSetUp) {
    // Turbo gives the match a speed of 150, which differs from the 100 in force when the skip
    // began. The last check can so tell the settings' speed from the one saved at the start.
    match::match_state.options.turbo_mode = 1;
    match::match_state.phase = 21;
    match::match_state.globals.stoppage_countdown = 59;
    match::match_frame_timer().speed = 100;
    presentation::fade_in_after_phase_change();
    ASSERT_EQ(match::phase_fade.fade_target, 11);

    match::change_ends();
    EXPECT_EQ(match::match_state.phase, match::PHASE_CENTRE_RETURN);
    // The set-up of the next period has just written its own speed. After this call the timer must
    // be fast again, with the new speed kept for the end of the skip: 150 and not 100.
    presentation::fade_for_phase_change();
    EXPECT_EQ(match::phase_fade.fade_target, 11);
    EXPECT_EQ(match::match_frame_timer().speed, presentation::PHASE_SKIP_SPEED);

    match::match_state.phase = 11;
    presentation::fade_for_phase_change();
    EXPECT_EQ(match::phase_fade.fade_target, match::NO_FADE);
    EXPECT_EQ(match::match_frame_timer().speed, 150);
}

// The phase skip on the hardware display: the view closes over the match instead of the palette fading,
// the match runs fast behind it, and the target phase opens it again. The transitions run on the
// virtual clock over a 640 x 480 view.
class HardwarePhaseSkip : public MatchLoop {
protected:
    void SetUp() override {
        MatchLoop::SetUp();
        // Transitions are timed by the host's clock, so with a virtual one they move only when a
        // test calls advance_clock, and the rectangles can be checked to the pixel.
        host::use_virtual_clock(1000);
        hwdisplay::hw_display_size = {640, 480};
        hwdisplay::reset_hw_camera();
        hwdisplay::set_hw_viewport(0, 0, 640, 480);
        hwdisplay::reset_view_transitions();
        presentation::reset_hw_transitions();
        // Set after the base fixture has brought the display up, and cleared first in TearDown, so
        // the base TearDown runs with the switch off again.
        base::switches.hardware_mode = 1;
        match::match_frame_timer().speed = 100;
        // The first team's man on the first controller.
        match::match_state.teams[0].controller_count = 1;
        platform::ControllerState& pad = platform::controllers.records[0];
        pad.side = 1;
        pad.players[0] = match::ref_of(match::match_state.teams[0].players[0].player);
        pad.pressed = 0;
    }
    void TearDown() override {
        base::switches.hardware_mode = 0;
        // The controller records are global; a press left in them could start a skip in a later
        // test.
        platform::controllers.records[0] = platform::ControllerState{};
        hwdisplay::reset_view_transitions();
        presentation::reset_hw_transitions();
        hwdisplay::reset_hw_camera();
        hwdisplay::hw_display_size = {};
        host::use_real_clock();
        MatchLoop::TearDown();
    }
    // The draw rectangle as x, y, width and height. The whole view is {0, 0, 640, 480} and the
    // closed one {318, 238, 4, 4}, a dot around the centre at 320, 240.
    static std::vector<int32_t> view() {
        std::vector<int32_t> r(4);
        hwdisplay::get_hw_draw_rect(&r[0], &r[1], &r[2], &r[3]);
        return r;
    }
    // One frame of the match; the steps it took.
    static std::vector<std::string> frame() {
        presentation::reset_frame_steps();
        // Overlay sprites leave no name in the step log, so their count is cleared by hand here
        // for hud_drawn to read afterwards.
        presentation::hud_state.overlay_sprite_count = 0;
        presentation::render_match_frame();
        return logged_calls();
    }
    // True when the frame left any trace of the HUD. The steps come from the list passed in but
    // the overlay count from the live state, so it has to be asked before the next frame() clears
    // that count.
    static bool hud_drawn(const std::vector<std::string>& calls) {
        for (const char* step : {"draw_hud", "draw_kick_aim_panel", "draw_radar", "draw_replay_panel"})
            if (count_of(calls, step) != 0)
                return true;
        return presentation::hud_state.overlay_sprite_count != 0;
    }
};

// At the start of play, the throw-in and the ball-up a skip needs both a press and a human side.
// The period break goes by its countdown alone: 59 starts a skip with no press and no human, while
// 60 does not even with both.
TEST_F(HardwarePhaseSkip, APressOrThePeriodBreakCountdownClosesTheViewAndRunsFast) {
    const struct Case {
        const char* name;
        uint8_t phase;
        int32_t countdown;
        bool human;
        uint32_t pressed;
        int32_t target; // -1: no skip
    } cases[] = {
        {"start of play, pressed", 19, 500, true, 1, 11},
        {"throw-in called, pressed", 37, 500, true, 4, 39},
        {"ball-up called, pressed", 47, 500, true, 1, 57},
        {"start of play, no press", 19, 500, true, 0, -1},
        {"start of play, no human side", 19, 500, false, 1, -1},
        {"open play, pressed", 3, 500, true, 1, -1},
        {"period break, countdown 59", 21, 59, false, 0, 11},
        {"period break, countdown 60", 21, 60, true, 1, -1},
    };
    for (const Case& c : cases) {
        // The case before may have left a skip running and a view half closed. Either would keep a
        // new skip from starting, so everything is put back to the whole view at normal speed.
        match::reset_phase_fade();
        presentation::reset_hw_transitions();
        hwdisplay::reset_view_transitions();
        hwdisplay::set_hw_viewport(0, 0, 640, 480);
        match::match_frame_timer().speed = 100;
        match::match_state.phase = c.phase;
        match::match_state.globals.stoppage_countdown = c.countdown;
        match::match_state.teams[0].controller_count = c.human ? 1 : 0;
        platform::controllers.records[0].pressed = c.pressed;
        presentation::fade_in_after_phase_change();
        EXPECT_EQ(match::phase_fade.fade_target, c.target) << c.name;
        if (c.target < 0) {
            EXPECT_EQ(match::match_frame_timer().speed, 100) << c.name;
            EXPECT_EQ(hwdisplay::view_transition_active(), 0) << c.name;
            continue;
        }
        EXPECT_EQ(match::match_frame_timer().speed, presentation::PHASE_SKIP_SPEED) << c.name;
        EXPECT_EQ(match_loop.saved_timer_speed, 100) << c.name;
        EXPECT_EQ(match_loop.quit_pending, 0u) << c.name << ": a skip is no leave";
        // A kind-0 transition: halfway through its second the view is the middle square.
        host::advance_clock(500);
        hwdisplay::step_view_transition();
        // Each value is halfway between the whole view and the dot: x 318 / 2 = 159, y 238 / 2 =
        // 119, width (640 + 4) / 2 = 322 and height (480 + 4) / 2 = 242.
        EXPECT_EQ(view(), (std::vector<int32_t>{159, 119, 322, 242})) << c.name;
    }
}

TEST_F(HardwarePhaseSkip, TheViewClosesOverTheMatchStaysDarkAndOpensAtTheTarget) {
    match::match_state.phase = 19;
    platform::controllers.records[0].pressed = 1;
    presentation::is_alpha_radar_visible = 1;
    presentation::fade_in_after_phase_change();
    ASSERT_EQ(match::phase_fade.fade_target, 11);

    // Closing: the men and the scene go on in the shrinking view, nothing of the HUD over them.
    std::vector<std::string> calls = frame();
    EXPECT_EQ(count_of(calls, "refresh_actor_render_state"), 1u);
    EXPECT_EQ(count_of(calls, "draw_hw_scene"), 1u);
    EXPECT_FALSE(hud_drawn(calls));
    // Closed: the view stays a 4 x 4 dot, nothing is drawn, the match goes on fast.
    host::advance_clock(1000);
    frame();
    EXPECT_EQ(view(), (std::vector<int32_t>{318, 238, 4, 4}));
    // Three frames of 400 ms make 1200 ms, longer than the closing took. A view that opened by
    // itself after another second would be caught here.
    for (int i = 0; i < 3; ++i) {
        host::advance_clock(400);
        EXPECT_EQ(frame(), std::vector<std::string>{"update_hud_frame"});
        EXPECT_EQ(view(), (std::vector<int32_t>{318, 238, 4, 4}));
    }
    EXPECT_EQ(match::match_state.clock.flags & LEAVE_OR_END, 0u) << "the closed view is no leave";
    EXPECT_EQ(match::match_frame_timer().speed, presentation::PHASE_SKIP_SPEED);

    // The target: the speed comes back and the view opens, the HUD once it is whole.
    match::match_state.phase = 11;
    presentation::fade_for_phase_change();
    EXPECT_EQ(match::phase_fade.fade_target, match::NO_FADE);
    EXPECT_EQ(match::match_frame_timer().speed, 100);
    // The clock has not moved since the target was reached, so this frame shows the very start of
    // the opening: the scene is drawn again, but still inside the dot.
    calls = frame();
    EXPECT_EQ(view(), (std::vector<int32_t>{318, 238, 4, 4})) << "it opens from the dot";
    EXPECT_EQ(count_of(calls, "draw_hw_scene"), 1u);
    EXPECT_FALSE(hud_drawn(calls));
    host::advance_clock(500);
    calls = frame();
    EXPECT_EQ(view(), (std::vector<int32_t>{159, 119, 322, 242}));
    EXPECT_FALSE(hud_drawn(calls));
    // The second half of the opening's 1000 ms. Only with the whole rectangle back does the HUD
    // return, in that same frame.
    host::advance_clock(500);
    calls = frame();
    EXPECT_EQ(view(), (std::vector<int32_t>{0, 0, 640, 480}));
    EXPECT_EQ(count_of(calls, "draw_hud"), 1u);
    EXPECT_EQ(count_of(calls, "draw_radar"), 1u);
    EXPECT_EQ(match_loop.ending_transition, 0u);
    EXPECT_EQ(hwdisplay::view_transition_active(), 0);
    EXPECT_EQ(match::match_state.clock.flags & LEAVE_OR_END, 0u);
    // The radar switch is a global that neither SetUp nor TearDown of these two fixtures puts
    // back.
    presentation::is_alpha_radar_visible = 0;
}

// The target comes 500 ms into the closing, with the view half shut. One second later it must be
// whole again, with no leave started and none of the closing left over.
TEST_F(HardwarePhaseSkip, ATargetReachedWhileTheViewClosesOpensItFromWhereItIs) {
    match::match_state.phase = 21;
    match::match_state.globals.stoppage_countdown = 10;
    presentation::fade_in_after_phase_change();
    host::advance_clock(500);
    frame();
    match::match_state.phase = 11;
    presentation::fade_for_phase_change();
    host::advance_clock(1000);
    const std::vector<std::string> calls = frame();
    EXPECT_EQ(view(), (std::vector<int32_t>{0, 0, 640, 480}));
    EXPECT_EQ(count_of(calls, "draw_hud"), 1u);
    EXPECT_EQ(match_loop.leaving_match, 0u);
    EXPECT_EQ(match::match_state.clock.flags & LEAVE_OR_END, 0u);
}

// In phase 22 the skip ends only if the toss is not automatic, the captains have met, and a human
// side's choice is still 0. In phase 23 it ends if the tossing side is human and its choice is
// still 0xFF; a choice of 2 counts as called and lets the skip go on. Each other row breaks one of
// these conditions.
TEST_F(HardwarePhaseSkip, ASkipEndsAtAHumanSidesTossWhichHeCannotMakeInTheDark) {
    const struct Case {
        const char* name;
        uint8_t phase;
        uint32_t automatic;
        bool captains_met;
        int tossing_team;
        uint8_t choices[2]; // each side's toss choice so far
        bool human[2];
        bool ends;
    } cases[] = {
        {"before the toss, not confirmed", 22, 0, true, 0, {0, 0}, {true, false}, true},
        {"before the toss, captains on their way", 22, 0, false, 0, {0, 0}, {true, false}, false},
        {"before the toss, confirmed", 22, 0, true, 0, {0xFF, 0}, {true, false}, false},
        {"before the toss, automatic", 22, 1, true, 0, {0, 0}, {true, false}, false},
        {"before the toss, computer sides", 22, 0, true, 0, {0, 0}, {false, false}, false},
        {"the human's toss, not called", 23, 0, true, 1, {0, 0xFF}, {false, true}, true},
        {"the human's toss, called", 23, 0, true, 1, {0, 2}, {false, true}, false},
        {"the computer's toss", 23, 0, true, 0, {0, 0xFF}, {false, true}, false},
        {"the human's toss, automatic", 23, 1, true, 1, {0, 0xFF}, {false, true}, false},
        {"the toss meeting", 20, 0, true, 1, {0, 0}, {true, true}, false},
    };
    const uint32_t automatic = teams::match_settings.automatic_toss;
    for (const Case& c : cases) {
        // The running skip is written by hand instead of being started, so each case begins with
        // the same target, the same fast speed and the same 100 to come back to.
        match::phase_fade.fade_target = 11;
        match::match_frame_timer().speed = presentation::PHASE_SKIP_SPEED;
        match_loop.saved_timer_speed = 100;
        teams::match_settings.automatic_toss = c.automatic;
        match::match_state.phase = c.phase;
        match::match_state.phases.tossing_team = c.tossing_team;
        for (int t = 0; t < 2; ++t) {
            match::MatchTeam& team = match::match_state.teams[t];
            team.controller_count = c.human[t] ? 1 : 0;
            team.toss_side_choice = c.choices[t];
            team.captain = match::ref_of(team.players[1].player);
            // The second team's captain always gets 4, so in the row with captains_met false only
            // the first team's captain is still on his way. One missing captain is enough to keep
            // the skip running.
            team.players[1].player.official_step = c.captains_met || t == 1 ? 4 : 2;
        }
        presentation::fade_for_phase_change();
        EXPECT_EQ(match::phase_fade.fade_target == match::NO_FADE, c.ends) << c.name;
        EXPECT_EQ(match::match_frame_timer().speed == 100, c.ends) << c.name;
        EXPECT_EQ(match_loop.ending_transition, c.ends ? 1u : 0u) << c.name << ": the view opens";
        // An ended skip has begun to open the view. That is cleared here, or ending_transition
        // would still be 1 for a next case that expects 0.
        hwdisplay::reset_view_transitions();
        presentation::reset_hw_transitions();
        match_loop.ending_transition = 0;
    }
    // The toss setting belongs to the match settings and not to this fixture, so the value found
    // at the start goes back.
    teams::match_settings.automatic_toss = automatic;
}

TEST_F(HardwarePhaseSkip, NoSkipStartsWhileOneRunsOrTheViewCloses) {
    platform::controllers.records[0].pressed = 1;
    // A second press while a skip runs keeps its target and the speed to come back to.
    match::match_state.phase = 19;
    presentation::fade_in_after_phase_change();
    // Phase 37 on its own would give a target of 39, so the 11 found below shows that the second
    // press was ignored.
    match::match_state.phase = 37;
    presentation::fade_in_after_phase_change();
    EXPECT_EQ(match::phase_fade.fade_target, 11);
    // The timer was already at the skip's speed at the second press. Had that been saved as the
    // speed to return to, the match would have stayed fast after the skip.
    EXPECT_EQ(match_loop.saved_timer_speed, 100);

    // A leave or a period end closing the view: a skip would take the view over and lose where it leads.
    const struct Case {
        const char* name;
        int32_t word;
        uint32_t flags_after;
    } cases[] = {
        {"leave for the menu", 0, match::MATCH_FLAG_END_LOOP},
        {"quarter end", 32768, 32768 | match::MATCH_FLAG_END_LOOP},
    };
    for (const Case& c : cases) {
        match::reset_phase_fade();
        presentation::reset_hw_transitions();
        match_loop.quit_pending = 0;
        match::match_frame_timer().speed = 100;
        match::match_state.clock.flags = 0;
        presentation::start_quit_transition(c.word == 0 ? 0 : 4, 1000, c.word);
        match::match_state.phase = 21;
        // A countdown of 0 is below 60 and would start a skip at once, so only the closing view
        // can hold it back.
        match::match_state.globals.stoppage_countdown = 0;
        presentation::fade_in_after_phase_change();
        EXPECT_EQ(match::phase_fade.fade_target, match::NO_FADE) << c.name;
        EXPECT_EQ(match::match_frame_timer().speed, 100) << c.name;
        // Once the closing has run its full second, the next frame writes the word given to
        // start_quit_transition into the flags together with END_LOOP. For the quarter end that is
        // 32768 | END_LOOP, which proves the word was not lost.
        host::advance_clock(1000);
        frame();
        EXPECT_EQ(match::match_state.clock.flags, c.flags_after) << c.name;
    }
}

TEST_F(HardwarePhaseSkip, ALeaveWhileTheViewIsClosedStillLeaves) {
    platform::controllers.records[0].pressed = 1;
    match::match_state.phase = 47;
    presentation::fade_in_after_phase_change();
    host::advance_clock(1000);
    frame();
    // The view is already a dot from the skip when the leave starts. The leave must still run its
    // own second and set the end bit, although there is nothing left to close.
    presentation::start_quit_transition(0, 1000, 0);
    host::advance_clock(1000);
    frame();
    EXPECT_EQ(match::match_state.clock.flags & match::MATCH_FLAG_END_LOOP, match::MATCH_FLAG_END_LOOP);
    EXPECT_EQ(match_loop.leaving_match, 0u);
}

TEST_F(MatchLoop, OnlyAResumedStretchGoesOnWithASkipItWasLeftIn) {
    const struct Case {
        int start_kind;
        int32_t target_after;
    } cases[] = {{match::START_SHEETS_RELOADED, 11},
                 {match::START_NEW_MATCH, match::NO_FADE},
                 {match::START_NEXT_QUARTER, match::NO_FADE}};
    for (const Case& c : cases) {
        // Sets up the state of a match left in the middle of a skip: a target, a saved speed and a
        // fast timer.
        match::phase_fade.fade_target = 11;
        match_loop.saved_timer_speed = 100;
        match::match_frame_timer().speed = presentation::PHASE_SKIP_SPEED;
        // play_match then does its start and its end without a frame. The phase cannot reach the
        // target in between, so what is left of the skip is the work of the start alone.
        base::request_quit();
        presentation::play_match(c.start_kind);
        base::reset_quit_request();
        EXPECT_EQ(match::phase_fade.fade_target, c.target_after) << c.start_kind;
        // A resumed skip runs fast again, and comes back to the speed the settings give.
        EXPECT_EQ(match::match_frame_timer().speed == presentation::PHASE_SKIP_SPEED,
                  c.target_after != match::NO_FADE)
            << c.start_kind;
        // The timer still held the skip's speed when the run began. Saving that one would leave
        // the match fast once the skip ended.
        EXPECT_NE(match_loop.saved_timer_speed, presentation::PHASE_SKIP_SPEED) << c.start_kind;
    }
}

// Phase 17 is quiet even with 40 left on the countdown, while phase 16 turns quiet only when it
// reaches 0. Phase 19 shows that a countdown of 0 alone silences nothing.
TEST_F(MatchLoop, TheQuarterBreaksQuietenTheCaptionTheMeterAndTheCommentary) {
    struct Case {
        uint8_t phase;
        int32_t countdown;
        bool quiet;
    } cases[] = {{17, 40, true}, {16, 0, true}, {16, 5, false}, {19, 0, false}};
    for (const Case& c : cases) {
        match::match_state.phase = c.phase;
        match::match_state.globals.stoppage_countdown = c.countdown;
        presentation::clear_caption();
        // The caption must really be up first, or finding none afterwards would prove nothing
        // about the hook.
        ASSERT_EQ(presentation::start_caption(50), 1);
        presentation::hud_state.kick_meter.on = 1;
        match::queue_commentary(12, 0, 3, -1, -1, 5);
        presentation::update_phase_crowd_hooks();
        // int{} makes the phase print as a number; a uint8_t would go to the stream as a
        // character.
        EXPECT_EQ(presentation::hud_state.caption.kind == 0, c.quiet) << int{c.phase} << " " << c.countdown;
        EXPECT_EQ(presentation::hud_state.kick_meter.on == 0, c.quiet) << int{c.phase};
        EXPECT_EQ(match::commentary_queue.pending.event == match::NO_COMMENTARY, c.quiet) << int{c.phase};
    }
}

// From 90 the two moves give 95 and 100, which is not above 100, so the meter stays. From 95 they
// give 100 and 105, and it is put away in the same frame in which it was drawn full.
TEST_F(MatchLoop, AKickMeterAtTheTopIsDrawnFullThenCleared) {
    // The frame and the kick-aim panel each move the meter on by 5; above 100 it is put away.
    struct Case {
        float value;
        int32_t filled; // ramp pixels of the strip drawn this frame
        bool active_after;
    } cases[] = {{90.0f, 152, true}, {95.0f, 160, false}};
    for (const Case& c : cases) {
        match_loop.kick_meter_active = 1;
        match_loop.kick_meter_value = c.value;
        presentation::render_match_frame();
        const uint8_t* page = platform::lock_surface(0);
        // Row 455 from column 160, so the 320 pixels read below are the middle half of a row 640
        // wide.
        const uint8_t* row = page + gfx2d::screen_info.pitch_row_table[455] + 160;
        int32_t filled = 0;
        for (int32_t i = 0; i < 320; ++i)
            filled += row[i] != 223 ? 1 : 0;
        EXPECT_EQ(row[319], 239) << c.value;
        // The page has to be given back before the next case draws its frame. unlock_surface takes
        // a pointer to writable bytes, hence the cast.
        platform::unlock_surface(0, const_cast<uint8_t*>(page));
        EXPECT_EQ(filled, c.filled) << c.value;
        EXPECT_EQ(match_loop.kick_meter_active != 0, c.active_after) << c.value;
    }
    EXPECT_EQ(match_loop.kick_meter_value, 0.0f);
}

// Both keys need Ctrl held as well. The radar part lets go of the letter key, and the logo part
// lets go of Ctrl while the letter stays down: either one counts as letting go.
TEST_F(MatchLoop, TheRadarAndLogoKeysTurnTheirSwitchOnceWhenLetGo) {
    struct Case {
        int key;
        uint32_t* value;
    } cases[] = {{presentation::KEY_RADAR, &presentation::is_alpha_radar_visible}};
    for (const Case& c : cases) {
        const uint32_t before = *c.value;
        platform::key_state_table[c.key] = 0x80;
        platform::key_state_table[match::KEY_LEFT_CTRL] = 0x80;
        // Three frames with the keys held show that neither the press nor the holding changes the
        // switch.
        for (int frame = 0; frame < 3; ++frame)
            presentation::render_match_frame();
        EXPECT_EQ(*c.value, before) << "held: no change yet";
        platform::key_state_table[c.key] = 0;
        presentation::render_match_frame();
        // A second frame after the release, since a switch turned once per frame would be back at
        // its old value by now.
        presentation::render_match_frame();
        platform::key_state_table[match::KEY_LEFT_CTRL] = 0;
        EXPECT_EQ(*c.value, before == 0 ? 1u : 0u);
    }
    const uint8_t logos = matchdisplay::do_pitch_logos;
    platform::key_state_table[presentation::KEY_LOGOS] = 0x80;
    platform::key_state_table[match::KEY_RIGHT_CTRL] = 0x80;
    presentation::render_match_frame();
    platform::key_state_table[match::KEY_RIGHT_CTRL] = 0;
    presentation::render_match_frame();
    presentation::render_match_frame();
    platform::key_state_table[presentation::KEY_LOGOS] = 0;
    EXPECT_EQ(matchdisplay::do_pitch_logos, logos == 0 ? 1 : 0);
}

TEST_F(MatchLoop, MatchFontsTakeSlotsZeroToFourAndThePanelTableHoldsThePiecesInOrder) {
    // Slot 5 lies just outside the match's five. It is filled to show that free_match_fonts leaves
    // other people's slots alone.
    gfx2d::load_font(5, presentation::MATCH_FONT_FIRST_ID);
    presentation::load_match_fonts();
    // The count is taken after the first load, so a second load that kept the old blocks beside
    // the new ones would raise it.
    const uint32_t blocks = base::tracked_block_count();
    presentation::load_match_fonts();
    EXPECT_EQ(base::tracked_block_count(), blocks) << "loading again rebinds the same slots";
    presentation::free_match_fonts();
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(gfx2d::is_font_loaded(slot), 0) << slot;
    EXPECT_NE(gfx2d::is_font_loaded(5), 0);
    gfx2d::free_font(5);

    ASSERT_GE(presentation::load_panels(), 0);
    for (int32_t piece = 0; piece < data_set::panel_pieces::COUNT; ++piece)
        ASSERT_NE(presentation::panel_sprite(piece), 0u) << piece;
    // panel_sprite gives the address as a number, with 0 for a piece that is not loaded, so it has
    // to be cast back before the header is read. The width of 288 checks that this index holds the
    // right piece and not merely some piece.
    const auto* score =
        reinterpret_cast<const uint8_t*>(presentation::panel_sprite(data_set::panel_pieces::SCORE_PANEL));
    EXPECT_EQ(gfx2d::read_packed_header(score).width, 288);
    presentation::free_panels();
    EXPECT_EQ(presentation::panel_sprite(data_set::panel_pieces::PAUSE), 0u);
}

// The bank opens with a 32-bit count, low byte first, followed by one byte of width for each
// sprite. {2, 0, 0, 0, 8, 9} holds both its widths and gives 2; without the 9 it gives -1. The
// last case counts 4294967295 widths with three present: adding the 4 header bytes in 32 bits
// would wrap to 3 and seem to fit in the 7 bytes.
TEST(GenSprites, TheBankMustHoldTheWidthsItCounts) {
    struct Case {
        std::vector<uint8_t> bytes;
        // Wide enough for every 32-bit count beside the -1 that marks a bank too short.
        int64_t count;
    } cases[] = {
        {{0, 0, 0, 0}, 0},
        {{2, 0, 0, 0, 8, 9}, 2},
        {{2, 0, 0, 0, 8}, -1},
        {{0, 0, 0}, -1},
        {{0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 3}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(presentation::read_gen_sprite_count(c.bytes.data(), c.bytes.size()), c.count)
            << c.bytes.size();
}

} // namespace
