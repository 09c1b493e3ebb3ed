// The match loop on the headless display with a set-up match: the warm-up, the ways out of the loop, the
// timer's cap, the frame's steps in order, the phase skip, the kick meter, the switch keys and the panels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/data_set.h"
#include "app/heap.h"
#include "app/startup.h"
#include "frontend/flow.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette.h"
#include "gfx2d/screen.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/squad_fixture.h"
#include "match/tick.h"
#include "matchdisplay/pitch_textures.h"
#include "platform/display_fixture.h"
#include "presentation/cameras.h"
#include "presentation/commentary_queue.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "presentation/phase_fade.h"
#include "presentation/player_drawing.h"

using namespace orb;
using presentation::match_loop;

namespace {

std::vector<std::string> logged_calls() {
    const presentation::FrameStepLog& log = presentation::frame_steps;
    std::vector<std::string> calls;
    for (uint32_t i = 0; i < std::min(log.count, presentation::FRAME_STEP_LOG_SIZE); ++i)
        calls.emplace_back(log.names[i]);
    return calls;
}

uint32_t count_of(const std::vector<std::string>& calls, const std::string& name) {
    return static_cast<uint32_t>(std::count(calls.begin(), calls.end(), name));
}

// What the tick of a test does: counts itself and, at a chosen tick, ends the loop the chosen way.
struct TestTick {
    int32_t ticks = 0;
    int32_t leave_at = 1;
    uint32_t leave_bits = match::MATCH_FLAG_END_LOOP;
    uint8_t exit_code = 3;
    uint16_t tick_length_seen = 0;
    uint32_t window_keys_seen = 99;
};
TestTick test_tick;

void run_test_tick(int32_t) {
    ++test_tick.ticks;
    if (test_tick.ticks == test_tick.leave_at) {
        test_tick.tick_length_seen = match::match_state.clock.tick_length;
        test_tick.window_keys_seen = app::switches.window_keys_enabled;
        match::match_state.clock.flags |= test_tick.leave_bits;
        match::match_state.globals.match_exit_code = test_tick.exit_code;
    }
}

class MatchLoop : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_EQ(bring_up("/nm"), 1);
        world = std::make_unique<orbtest::SetupWorld>();
        presentation::reset_match_loop();
        presentation::reset_phase_fade();
        presentation::reset_panels();
        presentation::reset_frame_steps();
        frontend::reset_quit_request();
        test_tick = TestTick{};
        match::match_frame_timer().callback = run_test_tick;
    }
    void TearDown() override {
        world.reset();
        frontend::reset_quit_request();
        DisplayTest::TearDown();
    }
    std::unique_ptr<orbtest::SetupWorld> world;
};

TEST_F(MatchLoop, TheWarmUpDrawsThirtyThreeScenePassesInTheDarkAndLeavesTheNearCamera) {
    frontend::request_quit(); // the loop then ends before its first frame
    presentation::play_match(0);
    const std::vector<std::string> calls = logged_calls();
    // Only the bare scene passes draw the sky without a frame's markers.
    EXPECT_EQ(count_of(calls, "draw_sky"), 33u);
    EXPECT_EQ(count_of(calls, "draw_ground_markers"), 0u);
    EXPECT_EQ(presentation::camera_type, 3);
    // The palette came back to the match's own after the dark passes.
    uint8_t shown[768] = {};
    gfx2d::get_palette_range_6bit(0, 256, shown);
    EXPECT_EQ(std::memcmp(shown + 3, presentation::match_palette + 3, 765), 0);
}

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
        match::match_frame_timer().fixed_step = 1;
        test_tick.leave_bits = c.bits;
        test_tick.exit_code = c.code_written;
        match::match_frame_timer().callback = run_test_tick;
        match::match_state.clock.flags = 0;
        presentation::play_match(0);
        EXPECT_EQ(test_tick.ticks, 3) << c.name;
        EXPECT_EQ(match::match_state.globals.match_exit_code, c.start_kind_after) << c.name;
    }
    // Back from the menu the next run resumes the match through the reloaded-sheets set-up.
    world->steps();
    test_tick = TestTick{};
    match::match_frame_timer().callback = run_test_tick;
    match::match_state.clock.flags = match::MATCH_FLAG_END_LOOP;
    match::match_frame_timer().fixed_step = 1;
    presentation::play_match(3);
    EXPECT_EQ(test_tick.ticks, 1) << "the leave bit of the last run is cleared at the start";
}

// The window's key messages are not read while a match runs; the match's teardown turns them back on.
TEST_F(MatchLoop, KeysComeFromTheKeyboardDeviceDuringAMatch) {
    app::switches.window_keys_enabled = 1;
    match::match_frame_timer().fixed_step = 1;
    presentation::play_match(0);
    EXPECT_EQ(test_tick.window_keys_seen, 0u);
    EXPECT_EQ(app::switches.window_keys_enabled, 1u);
}

TEST_F(MatchLoop, AFrameOfOneSecondRunsFifteenTicks) {
    // Every frame counts 62 periods of 16 ms; the timer runs 15 of them, and the next frame reads 15.
    match::match_frame_timer().fixed_step = 62;
    test_tick.leave_at = 16;
    presentation::play_match(0);
    EXPECT_EQ(test_tick.tick_length_seen, 15);
}

// The real tick under the loop: half time is due in open play while a caption is up. The caption has to
// end before the ball counts as live, and then the siren ends the half.
struct RealTicks {
    int32_t ticks = 0;
    int32_t caption_gone_at = -1;
    int32_t siren_at = -1;
};
RealTicks real_ticks;

void run_real_tick(int32_t tick) {
    match::MatchState& state = match::match_state;
    if (real_ticks.ticks++ == 0) {
        match::set_match_phase(match::PHASE_OPEN_PLAY);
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
    if (real_ticks.ticks == 3000)
        state.clock.flags |= match::MATCH_FLAG_END_LOOP;
}

TEST_F(MatchLoop, TheFramesEndACaptionAndTheSirenFollows) {
    real_ticks = RealTicks{};
    match::match_frame_timer().callback = run_real_tick;
    match::match_frame_timer().fixed_step = 4;
    presentation::play_match(0);
    ASSERT_GT(real_ticks.caption_gone_at, 0) << "the caption never ended";
    EXPECT_GE(real_ticks.siren_at, real_ticks.caption_gone_at);
    EXPECT_EQ(match::match_state.clock.flags & match::CLOCK_END_FADE, match::CLOCK_END_FADE)
        << "half time stops the match run";
    EXPECT_LT(real_ticks.ticks, 3000);
}

TEST_F(MatchLoop, TheFrameRunsItsStepsInOrder) {
    presentation::camera_type = 3;
    match::match_state.phase = 39;
    match::match_state.teams[0].controller_count = 1;
    presentation::replay_panel_up = 1;
    presentation::is_alpha_radar_visible = 1;
    presentation::reset_frame_steps();
    presentation::render_match_frame();
    presentation::replay_panel_up = 0;
    std::vector<std::string> calls = logged_calls();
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
    display().back_surface->make_busy(1);
    presentation::render_match_frame();
    std::vector<std::string> calls = logged_calls();
    EXPECT_EQ(match_loop.lock_failures, 1u);
    EXPECT_EQ(count_of(calls, "draw_pitch_ground"), 0u);
    EXPECT_EQ(count_of(calls, "draw_players"), 1u);
    EXPECT_EQ(count_of(calls, "draw_hud"), 1u);
    presentation::reset_frame_steps();
    presentation::render_match_frame();
    EXPECT_EQ(count_of(logged_calls(), "draw_pitch_ground"), 1u);
}

TEST_F(MatchLoop, APhaseSkipRunsFastUntilItsTargetAndDrawsOnlyTheHudUpdate) {
    match::match_state.phase = 21;
    match::match_state.globals.stoppage_countdown = 59;
    match::match_frame_timer().speed = 100;
    presentation::fade_in_after_phase_change();
    EXPECT_EQ(presentation::phase_fade.fade_target, 11);
    EXPECT_EQ(match::match_frame_timer().speed, presentation::PHASE_SKIP_SPEED);

    presentation::reset_frame_steps();
    presentation::render_match_frame();
    EXPECT_EQ(logged_calls(), std::vector<std::string>{"update_hud_frame"});

    match::match_state.phase = 12;
    presentation::fade_for_phase_change();
    EXPECT_EQ(presentation::phase_fade.fade_target, 11) << "not there yet";
    match::match_state.phase = 11;
    presentation::fade_for_phase_change();
    EXPECT_EQ(presentation::phase_fade.fade_target, presentation::NO_FADE);
    EXPECT_EQ(match::match_frame_timer().speed, 100);
}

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
        ASSERT_EQ(presentation::start_caption(50), 1);
        presentation::hud_state.kick_meter.on = 1;
        presentation::queue_commentary(12, 0, 3, -1, -1, 5);
        presentation::update_phase_crowd_hooks();
        EXPECT_EQ(presentation::hud_state.caption.kind == 0, c.quiet) << int{c.phase} << " " << c.countdown;
        EXPECT_EQ(presentation::hud_state.kick_meter.on == 0, c.quiet) << int{c.phase};
        EXPECT_EQ(presentation::commentary_queue.pending.event == presentation::NO_COMMENTARY, c.quiet)
            << int{c.phase};
    }
}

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
        const uint8_t* row = page + gfx2d::screen_info.pitch_row_table[455] + 160;
        int32_t filled = 0;
        for (int32_t i = 0; i < 320; ++i)
            filled += row[i] != 223 ? 1 : 0;
        EXPECT_EQ(row[319], 239) << c.value;
        platform::unlock_surface(0, const_cast<uint8_t*>(page));
        EXPECT_EQ(filled, c.filled) << c.value;
        EXPECT_EQ(match_loop.kick_meter_active != 0, c.active_after) << c.value;
    }
    EXPECT_EQ(match_loop.kick_meter_value, 0.0f);
}

TEST_F(MatchLoop, TheRadarAndLogoKeysTurnTheirSwitchOnceWhenLetGo) {
    struct Case {
        int key;
        uint32_t* value;
    } cases[] = {{presentation::KEY_RADAR, &presentation::is_alpha_radar_visible}};
    for (const Case& c : cases) {
        const uint32_t before = *c.value;
        platform::key_state_table[c.key] = 0x80;
        platform::key_state_table[match::KEY_LEFT_CTRL] = 0x80;
        for (int frame = 0; frame < 3; ++frame)
            presentation::render_match_frame();
        EXPECT_EQ(*c.value, before) << "held: no change yet";
        platform::key_state_table[c.key] = 0;
        presentation::render_match_frame();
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
    gfx2d::load_font(5, presentation::MATCH_FONT_FIRST_ID);
    presentation::load_match_fonts();
    const uint32_t blocks = app::tracked_block_count();
    presentation::load_match_fonts();
    EXPECT_EQ(app::tracked_block_count(), blocks) << "loading again rebinds the same slots";
    presentation::free_match_fonts();
    for (int32_t slot = 0; slot < 5; ++slot)
        EXPECT_EQ(gfx2d::is_font_loaded(slot), 0) << slot;
    EXPECT_NE(gfx2d::is_font_loaded(5), 0);
    gfx2d::free_font(5);

    ASSERT_GE(presentation::load_panels(), 0);
    for (int32_t piece = 0; piece < data_set::panel_pieces::COUNT; ++piece)
        ASSERT_NE(presentation::panel_sprite(piece), 0u) << piece;
    const auto* score =
        reinterpret_cast<const uint8_t*>(presentation::panel_sprite(data_set::panel_pieces::SCORE_PANEL));
    EXPECT_EQ(gfx2d::read_packed_header(score).width, 288);
    presentation::free_panels();
    EXPECT_EQ(presentation::panel_sprite(data_set::panel_pieces::PAUSE), 0u);
}

TEST(GenSprites, TheBankMustHoldTheWidthsItCounts) {
    struct Case {
        std::vector<uint8_t> bytes;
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
