/*
 * Advances the match by one tick. match_update steps the clock first, then moves the ball, the
 * players and the officials, and then runs the AI, camera, commentary and umpire steps, which work
 * on the match_state left by the steps before them. A pending leave or a playing replay ends the
 * tick early, before the clock moves. Possession and territory are counted after the AI has run,
 * and the keyboard shortcuts are polled near the end. tick_state carries the view aspect and the
 * Ctrl+T latch from one tick to the next.
 */
#include "match/tick.h"

#include <cstdio>

#include "base/program.h"
#include "gfx2d/palette.h"
#include "host/process.h"
#include "hwdisplay/services.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/grids.h"
#include "match/interchange.h"
#include "match/officials.h"
#include "match/orders.h"
#include "match/records.h"
#include "match/stoppages.h"
#include "match/umpire.h"
#include "platform/controllers.h"
#include "platform/window.h"
#include "players/carrier_choices.h"
#include "players/human_control.h"
#include "players/locomotion.h"
#include "players/player_ai.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "presentation/cameras.h"
#include "presentation/commentary.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/hw_scene.h"
#include "presentation/match_loop.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"
#include "teams/match_settings.h"

namespace orb::match {
namespace {

constexpr float ASPECT_4_3 = 4.0f / 3.0f;
constexpr float ASPECT_16_9 = 16.0f / 9.0f;
constexpr float ASPECT_MAX = 5.0f;
constexpr uint8_t MATCH_EXIT_LEFT = 3;

// Counters run for the length of a session; they wrap rather than overflow.
void add_wrapping(int32_t& counter, int32_t amount) {
    // The sum is made in unsigned arithmetic because signed overflow is undefined: 2147483647 plus
    // 1 becomes -2147483648.
    counter = static_cast<int32_t>(static_cast<uint32_t>(counter) + static_cast<uint32_t>(amount));
}

bool key_held(int code) {
    return platform::key_state_table[code] != 0;
}
bool ctrl_held() {
    return key_held(KEY_LEFT_CTRL) || key_held(KEY_RIGHT_CTRL);
}
// Clearing the entries makes the chord read as released, so the caller acts once and not again
// until the table shows the keys down.
void release_ctrl_and(int code) {
    platform::key_state_table[code] = 0;
    platform::key_state_table[KEY_LEFT_CTRL] = 0;
    platform::key_state_table[KEY_RIGHT_CTRL] = 0;
}

void step_quarter_clock() {
    MatchClock& clock = match_state.clock;
    MatchGlobals& globals = match_state.globals;
    // Either flag freezes the clock, its limit and the quarter's tick count together.
    if ((clock.flags & (MATCH_FLAG_CLOCK_HELD | MATCH_FLAG_CLOCK_STOPPED)) != 0)
        return;
    // The forced count down runs even before ball_up_released is set, and it drops the count-up
    // flag so that the two directions cannot both apply.
    if ((clock.flags & MATCH_FLAG_FORCE_COUNT_DOWN) != 0) {
        clock.flags &= ~MATCH_FLAG_COUNT_UP;
        clock.clock = clock.clock > 1 ? clock.clock - 1 : 0;
    } else if (globals.ball_up_released != 0) {
        // The limit grows while time_on is set. Counting up, clock 100 with limit 300 becomes 101
        // with 301, so the 200 ticks left are kept. The comparison comes before the clock moves.
        if (globals.time_on != 0 && clock.clock_limit != clock.clock)
            add_wrapping(clock.clock_limit, 1);
        if ((clock.flags & MATCH_FLAG_COUNT_UP) != 0)
            add_wrapping(clock.clock, 1);
        else
            clock.clock = clock.clock > 1 ? clock.clock - 1 : 0;
    }
    add_wrapping(globals.quarter_ticks, 1);
}

// The team is found by its side number, not by its index; if no team has that side, nothing is
// counted.
void credit_territory(uint8_t side) {
    for (MatchTeam& team : match_state.teams) {
        if (team.team_side == side) {
            add_wrapping(team.team_territory_ticks, 1);
            return;
        }
    }
}

void adjust_view_aspect() {
    if (!key_held(KEY_LEFT_ALT))
        return;
    float& aspect = tick_state.view_aspect;
    bool acted = false;
    if (key_held(KEY_LEFT)) {
        aspect *= 0.98f;
        if (aspect < ASPECT_4_3)
            aspect = ASPECT_4_3;
        acted = true;
    }
    if (key_held(KEY_RIGHT)) {
        // This factor is 1 / 0.98, so one tick of the right arrow undoes one tick of the left.
        aspect *= 1.0204082f;
        if (aspect > ASPECT_MAX)
            aspect = ASPECT_MAX;
        acted = true;
    }
    if (key_held(KEY_UP)) {
        aspect = ASPECT_4_3;
        acted = true;
    }
    if (key_held(KEY_DOWN)) {
        aspect = ASPECT_16_9;
        acted = true;
    }
    if (acted)
        hwdisplay::set_hw_forced_aspect(aspect);
}

// Software mode fades out and ends the loop at once. Hardware mode starts a transition instead,
// and leave_pending keeps a second request from starting it again; match_update also returns at
// its top while that is set.
void leave_match() {
    MatchGlobals& globals = match_state.globals;
    if (base::switches.hardware_mode == 0) {
        gfx2d::fade_palette(0, 255, nullptr, 12);
        match_state.clock.flags |= MATCH_FLAG_END_LOOP;
        globals.match_exit_code = MATCH_EXIT_LEFT;
    } else if (globals.leave_pending == 0) {
        globals.leave_pending = 1;
        presentation::start_quit_transition(0, 1000, 0);
        globals.hw_exit_code[0] = MATCH_EXIT_LEFT;
        globals.hw_exit_code[1] = 0;
    }
    if (presentation::hud_state.kick_meter.on != 0)
        presentation::hud_state.kick_meter_shown = 1;
    presentation::silence_commentary();
}

} // namespace

TickState tick_state{-1.0f, 0};

void reset_tick_state() {
    tick_state = TickState{-1.0f, 0};
}

void set_tick_rate(uint32_t turbo_mode) {
    static constexpr int32_t rates[] = {62, 46, 41, 31};
    if (turbo_mode >= 4)
        return;
    platform::FrameTimer& timer = match_frame_timer();
    timer.rate = rates[turbo_mode];
    // This is 1000 / rate rounded to the nearest whole number: for 62, 2000 / 62 is 32, and 33 / 2
    // gives 16.
    timer.period = (2000 / timer.rate + 1) / 2;
}

void match_update(int32_t tick_number) {
    // The count is cleared ahead of the early returns, so it starts from zero even in a tick that
    // goes no further.
    presentation::hud_state.overlay_sprite_count = 0;
    if (match_state.globals.leave_pending != 0)
        return;
    presentation::fade_for_phase_change();
    presentation::fade_in_after_phase_change();
    if (presentation::replay_playing != 0) {
        presentation::step_replay();
        return;
    }
    presentation::record_replay_frame(tick_number);
    presentation::enter_replay();

    // The phase is kept before any step can change it, so the trace at the end sees a change made
    // anywhere in the tick.
    const uint8_t phase_before = match_state.phase;
    step_quarter_clock();
    add_wrapping(match_state.globals.crowd_ticks, 1);
    add_wrapping(match_state.globals.commentary_ticks, 1);
    presentation::empty_hud_hook();
    update_score_caption(0);

    // The ball moves before the players, and bearings and holders are worked out after both have
    // moved, so the AI below chooses from this tick's positions.
    ball_update(match_state.ball, 1);
    update_ball_events();
    update_ball_out_flags();
    players::update_players_motion();
    players::update_officials_motion();
    update_ball_bearings();
    update_ball_holders();
    players::update_shot_chances();
    // This must come before run_ai_tick, which may replace the states being saved.
    save_previous_ai_states();
    run_ai_tick();
    players::set_wanted_speeds();
    players::run_player_ai();
    update_interchange();
    players::repick_controlled_players();
    players::update_player_decisions();
    players::update_heading_to_targets();
    update_officials();
    presentation::update_camera();
    presentation::update_demo_camera();
    if (base::switches.hardware_mode == 0)
        presentation::select_camera_from_keys();
    update_match_timers();
    presentation::update_commentary();
    presentation::update_delayed_sfx();
    run_umpire_rules();
    presentation::update_crowd_noise(-3);
    presentation::update_phase_crowd_hooks();
    poll_match_keys();
    platform::update_controller_hold_counts();
    // The program's trace follows the match through the phases its ticks reach (a human side's stoppages
    // show there).
    if (match_state.phase != phase_before) {
        char note[32];
        std::snprintf(note, sizeof note, "match phase %d", int{match_state.phase});
        host::trace(note);
    }
}

// Every timer and counter here moves by one a tick: a frame that ran several ticks has already called
// the tick that many times.
void update_match_timers() {
    // This one falls by 256 a tick: 600 goes to 344, then 88, then 0.
    int32_t& caption = presentation::hud_state.caption.hold_timer;
    // A timer with no 256 left to give goes to 0 without passing below it.
    if (caption != 0)
        caption = caption > 256 ? caption - 256 : 0;
    for (int32_t* timer : {&players::player_ai_delay_timer, &players::toss_call_timer})
        *timer = *timer > 0 ? *timer - 1 : 0;

    MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    if (carrier != nullptr)
        add_wrapping(carrier->possession_ticks, 1);
    // Total time runs on with the clock stopped; everything after the check below waits for a
    // running clock.
    add_wrapping(match_state.globals.total_time_ticks, 1);
    if ((match_state.clock.flags & MATCH_FLAG_CLOCK_STOPPED) != 0)
        return;

    if (carrier != nullptr) {
        add_wrapping(carrier->possession_ticks, 1);
        if (MatchTeam* team = team_at(carrier->team))
            add_wrapping(team->team_possession_ticks, 1);
    } else if ((match_state.ball.state & BALL_LONG_KICK) != 0) {
        // With nobody holding the ball, a long kick in flight still counts as possession for the
        // team of the player who last had it, though not for the player himself.
        const MatchPlayer* previous = player_at(match_state.roles.previous_carrier);
        if (previous != nullptr)
            if (MatchTeam* team = team_at(previous->team))
                add_wrapping(team->team_possession_ticks, 1);
    }
    // The low 16 bits are a fraction. From -384 to 384 neither side is credited.
    const int32_t ball_x = match_state.ball.x >> 16;
    if (ball_x < -TERRITORY_BOUND)
        credit_territory(1);
    else if (ball_x > TERRITORY_BOUND)
        credit_territory(2);
}

void poll_match_keys() {
    adjust_view_aspect();
    presentation::hold_frame_loop();

    // Toggled when Ctrl+T goes down, not while it is held.
    const uint32_t speed_keys = ctrl_held() && key_held(KEY_T) ? 1 : 0;
    if (speed_keys != 0 && tick_state.speed_keys_held == 0 && teams::game_type != 0) {
        // Any mode other than 0 goes back to 0, so the keys switch between 0 and 1 even if the
        // option held 3.
        uint32_t& turbo = match_state.options.turbo_mode;
        turbo = turbo == 0 ? 1 : 0;
    }
    // The latch is stored even when the game type refused the toggle, so a held chord is not taken
    // as a new press later.
    tick_state.speed_keys_held = speed_keys;
    // The rate is applied again each time, so a turbo_mode changed elsewhere takes effect here
    // too.
    set_tick_rate(match_state.options.turbo_mode);

    // Handling Ctrl+R clears the Ctrl keys, so a Ctrl+S held in the same tick is not seen below.
    if (key_held(KEY_R) && ctrl_held()) {
        release_ctrl_and(KEY_R);
        presentation::is_alpha_radar_visible = presentation::is_alpha_radar_visible == 0 ? 1 : 0;
    }
    if (key_held(KEY_S) && ctrl_held()) {
        release_ctrl_and(KEY_S);
        update_score_caption(1);
    }
    if (should_leave_match() != 0)
        leave_match();
}

} // namespace orb::match
