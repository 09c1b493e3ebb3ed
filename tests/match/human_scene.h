// A human's controller in a scripted match: the keyboard (or a pad the script plugs in at time 0) on team 0
// against the computer's team 1, driven by timed key events of the headless input format counted from the
// first open play, and the scenes a run may start from. Shared by the match-run probe and the frame probe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "platform/input_record.h"
#include "players/anim_control.h"
#include "players/human_control.h"
#include "players/player_ai.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "presentation/hud.h"
#include "scripted_run.h"

namespace orbtest {

// How the human's scene starts when the run gives a point: his man has the ball there, or the opponent
// nearest it does, or a team-mate there kicks long to him, or his man is paid a free kick there (or,
// away, 2000 from the opponent who has the ball there), or the opponent nearest it kicks a behind at the
// goal the human's side defends.
enum class HumanScene { own_ball, opponent_ball, high_kick, free_kick, set_shot, free_kick_away, behind };

// The carrier kicks 9000 units towards the goal he attacks, a plain kick: an aimed one lifts the kicked flag
// in flight, and with it the mark.
inline void kick_long(orb::match::MatchPlayer& kicker) {
    using namespace orb::match;
    // A human side takes its kick when it likes; a computer kicker out of range would play on at once.
    match_state.teams[kicker.team_index].controller_count = 1;
    const int32_t dx = kicker.side == 2 ? 9000 : -9000;
    int16_t tx = clamp16(int32_t{kicker.x} + dx);
    int16_t ty = kicker.y;
    clamp_to_field(tx, ty);
    const int32_t ex = tx - kicker.x;
    const int32_t ey = ty - kicker.y;
    launch_kick(kicker, 32, ex, ey, angle_to(ex, ey), static_cast<int16_t>(hypot_int(ex, ey)), 45, 0);
    match_state.roles.last_kicker = ref_of(kicker);
    phase_flags.ball_kicked = 1;
    set_ball_carrier(nullptr);
    refresh_ball_prediction(match_state.ball);
}

// The man stands where the predicted flight first comes down within his reach.
inline void stand_under_ball(orb::match::MatchPlayer& man) {
    using namespace orb::match;
    const int32_t reach = orb::teams::player_reach(man.record) * 5 / 6;
    for (int step = 1; step < PREDICTION_STEPS; ++step) {
        const int32_t* at = ball_flight.ball_prediction[step];
        if (at[1] < ball_flight.ball_prediction[step - 1][1] && whole(at[1]) < reach) {
            man.x = static_cast<int16_t>(whole(at[0]));
            man.y = static_cast<int16_t>(whole(at[2]));
            return;
        }
    }
}

// A man standing where he is, nowhere to go.
inline void settle(orb::match::MatchPlayer& man) {
    orb::players::stop_player(man);
    man.ai_state = 0;
    man.target_x = man.x;
    man.target_y = man.y;
    man.to_target_x = man.to_target_y = 0;
    man.arrived = 1;
    // A carrier at rest faces the goal he attacks, as one who has arrived somewhere does; anyone else
    // keeps the way he faces, with no turn left over from a run.
    if (orb::match::match_state.roles.ball_carrier == orb::match::ref_of(man))
        man.facing = man.side == 2 ? 64 : 192;
    man.steer_facing = man.facing;
    man.target_facing = man.facing;
}

struct HumanPlay {
    int keyboard = 0;                                // the controller record of the human
    uint32_t start = 0;                              // the virtual time of the first open play
    uint32_t last = 0;                               // the time of the script's last event
    const orb::match::MatchPlayer* kicker = nullptr; // the team-mate's long kick of the high scene
};

// Plays a new match (seeded) to open play, puts the human's controller on team 0 with the script's events
// scheduled from now and sets the scene up at `carrier_at` (null: open play as it stands). False when no
// open play came.
inline bool start_human_play(ScriptedMatch& match, std::vector<host::ScriptedInput> events, uint32_t seed,
                             const int32_t* carrier_at, HumanScene scene, HumanPlay& play) {
    using namespace orb::match;
    start_scripted_match(seed, 0, match.hardware_display);
    if (!match.run_until(PHASE_OPEN_PLAY, 5000))
        return false;
    // Times count from here; a pad plugged in at time 0 is there before the devices are looked for.
    play.start = host::clock_ms();
    play.last = play.start;
    bool pad = false;
    for (host::ScriptedInput& event : events) {
        if (event.kind == host::ScriptedInput::Kind::joystick_attach && event.time_ms == 0) {
            pad = true;
            continue;
        }
        event.time_ms += play.start;
        play.last = std::max(play.last, event.time_ms);
    }
    host::schedule_input_script(*host::headless_backend(), events);
    orb::platform::initialise_input(1, 1);
    constexpr uint8_t keys[8] = {203, 205, 200, 208, 44, 45, 46, 47};
    orb::platform::set_key_mapping(keys);
    orb::platform::set_joystick_buttons(0, 1, 2, 4, 8);
    play.keyboard = pad ? 0 : orb::platform::keyboard_controller_index();
    orb::platform::set_controller_side(play.keyboard, -1);
    team_options[0].auto_offload = 0;
    assign_controllers_to_teams();
    if (carrier_at == nullptr)
        return true;
    // The scene starts with the ball in the hands of the human's man at that point, or of the opponent
    // nearest it with the human's man 300 to his left, or of a team-mate there who kicks it long to
    // where the human's man waits facing him.
    MatchPlayer& own =
        *player_at(static_cast<PlayerRef>(orb::platform::controllers.records[play.keyboard].players[0]));
    set_ball_carrier(nullptr);
    own.controller = static_cast<ControllerRef>(play.keyboard + 1);
    MatchPlayer* holder = &own;
    if (scene == HumanScene::opponent_ball || scene == HumanScene::free_kick_away ||
        scene == HumanScene::behind) {
        holder = player_at(
            orb::players::find_nearest_team_player(team_player(1, 0).side, carrier_at[0], carrier_at[1]));
        own.x = clamp16(carrier_at[0] - (scene == HumanScene::free_kick_away ? 2000 : 300));
        own.y = clamp16(carrier_at[1]);
        own.facing = 64;
    } else if (scene == HumanScene::high_kick) {
        holder = &team_player(0, own.position == 1 ? 2 : 1);
    }
    holder->x = clamp16(carrier_at[0]);
    holder->y = clamp16(carrier_at[1]);
    // The scene's men start at rest where it puts them: the bounce may have left them running to their
    // places, and a man lifted mid-stride would carry that run into the scene.
    if (&own != holder)
        settle(own);
    set_ball_carrier(holder);
    settle(*holder);
    if (scene == HumanScene::behind) {
        // Wide of the near post, high enough to clear the men on the line.
        const int32_t goal_x = holder->side == 2 ? 27000 : -27000;
        // The human side's kick-in man stands in front of his goal, as a full-back would.
        MatchPlayer& back = team_player(0, match_state.teams[0].role_numbers[4]);
        back.x = clamp16(goal_x * 22 / 27);
        back.y = 0;
        const int32_t dx = goal_x - holder->x;
        const int32_t dy = 2600 - holder->y;
        launch_kick(*holder, 24, dx, dy, angle_to(dx, dy), clamp16(hypot_int(dx, dy)), 45, BALL_AIMED_KICK);
        match_state.roles.last_kicker = ref_of(*holder);
        phase_flags.ball_kicked = 1;
        set_ball_carrier(nullptr);
        // He is left in his kick's follow-through, the ball away.
        orb::players::set_player_anim(*holder, 21, 21, 1.0);
        holder->flags |= PLAYER_FLAG_ONE_SHOT;
    }
    if (scene == HumanScene::high_kick) {
        kick_long(*holder);
        play.kicker = holder;
        // The kick took the controller to another man; it comes back to the one who waits.
        MatchPlayer* now =
            player_at(static_cast<PlayerRef>(orb::platform::controllers.records[play.keyboard].players[0]));
        if (now != nullptr && now != &own)
            orb::players::assign_controller_to_player(*now, own, 1, 0);
        own.x = match_state.ball.landing_x;
        own.y = match_state.ball.landing_y;
        stand_under_ball(own);
        settle(own);
        own.facing = angle_to(holder->x - own.x, holder->y - own.y);
        own.steer_facing = own.facing;
        own.target_facing = own.facing;
    }
    if (scene == HumanScene::free_kick || scene == HumanScene::set_shot ||
        scene == HumanScene::free_kick_away) {
        MarkPoint& mark = match_state.mark;
        mark.x = own.x;
        mark.y = own.y;
        mark.side_awarded = own.side;
        mark.side_penalised = team_player(1, 0).side;
        award_free_kick(&own, AWARD_DECISION_4);
        if (scene == HumanScene::set_shot) {
            // Straight to the kicker ready, as the rules go on once the man on the mark stands: the
            // human's kick meter opens.
            orb::players::start_kick_aim(own, 43, 0);
            set_match_phase(PHASE_KICKER_READY);
        }
    }
    build_player_lists();
    return true;
}

// One tick of the human's run, `tick` counted from the start of the play: a tick every 1000/62 ms of the
// virtual clock, the frame's controller read first, as the match loop does.
inline void human_tick(const ScriptedMatch& match, int tick) {
    host::advance_clock(static_cast<uint32_t>((tick + 1) * 1000 / 62 - tick * 1000 / 62));
    host::headless_backend()->poll_events();
    orb::platform::run_match_input_frame();
    orb::match::match_update(match.ticks + tick);
    orb::presentation::update_caption_stages(orb::match::match_state.phase);
}

} // namespace orbtest
