// match_run_probe scripted: a whole match from the match set-up by script (see scripted_run.h), printing
// every change of phase, the scores and the checksum.
// match_run_probe TICKS [SEED] [mark]: sets a match up headless by the match set-up (SEED, when given, then
// seeds the random streams), plays it by script to open play, runs the match tick TICKS times more and
// prints a checksum of the match state, how many players are in each AI state, every change of phase and
// the scores, so that runs can be compared. The mark run gives the ball to a player at open play, who kicks
// long to a team-mate standing where the ball comes down, as the players' AI would send him.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "scripted_run.h"

using namespace orb::match;

namespace {

// The carrier kicks 9000 units towards the goal he attacks; the nearest other team-mate waits under the ball.
// Returns the receiver.
const MatchPlayer& kick_to_team_mate() {
    MatchPlayer& kicker = *player_at(match_state.roles.ball_carrier);
    // A human side takes its kick when it likes; a computer kicker out of range would play on at once.
    match_state.teams[kicker.team_index].controller_count = 1;
    const int32_t dx = kicker.side == 2 ? 9000 : -9000;
    int16_t tx = clamp16(int32_t{kicker.x} + dx);
    int16_t ty = kicker.y;
    clamp_to_field(tx, ty);
    const int32_t ex = tx - kicker.x;
    const int32_t ey = ty - kicker.y;
    // A plain kick: an aimed one lifts the kicked flag in flight, and with it the mark.
    launch_kick(kicker, 32, ex, ey, angle_to(ex, ey), static_cast<int16_t>(hypot_int(ex, ey)), 45, 0);
    match_state.roles.last_kicker = ref_of(kicker);
    phase_flags.ball_kicked = 1;
    set_ball_carrier(nullptr);
    // He stands where the predicted flight first comes down within his reach, near the landing point.
    MatchPlayer& receiver = team_player(kicker.team_index, kicker.position == 0 ? 1 : 0);
    receiver.x = match_state.ball.landing_x;
    receiver.y = match_state.ball.landing_y;
    // The AI would send him after the ball; the run wants him waiting where it comes down.
    receiver.frozen = 1;
    refresh_ball_prediction(match_state.ball);
    const int32_t reach = orb::competition::player_reach(receiver.record) * 5 / 6;
    for (int step = 1; step < PREDICTION_STEPS; ++step) {
        const int32_t* at = ball_flight.ball_prediction[step];
        if (at[1] < ball_flight.ball_prediction[step - 1][1] && whole(at[1]) < reach) {
            receiver.x = static_cast<int16_t>(whole(at[0]));
            receiver.y = static_cast<int16_t>(whole(at[2]));
            break;
        }
    }
    return receiver;
}

} // namespace

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    host::use_virtual_clock(0);
    if (argc < 2)
        return 2;
    if (std::strcmp(argv[1], "scripted") == 0) {
        orbtest::ScriptedWorld world;
        orbtest::ScriptedMatch match;
        const bool finished = orbtest::run_scripted_match(match);
        for (const orbtest::ScriptedMatch::Change& c : match.full_log)
            std::printf("phase %d %d %d\n", c.tick, c.from, c.to);
        std::printf("ticks %d checksum %016" PRIx64 " finished %d exit %d\n", match.ticks,
                    orbtest::match_checksum(), finished ? 1 : 0, match_state.globals.match_exit_code);
        std::printf("scores %d %d\n", match_state.teams[0].score, match_state.teams[1].score);
        return finished ? 0 : 1;
    }
    const long ticks = std::strtol(argv[1], nullptr, 10);
    const bool mark_run = argc >= 4 && std::strcmp(argv[3], "mark") == 0;
    const auto seed = argc >= 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 0u;
    // From the match set-up, the script plays the players' parts up to open play; then the match runs by
    // itself.
    orbtest::ScriptedWorld world;
    orbtest::ScriptedMatch match;
    orbtest::start_scripted_match(seed);
    if (!match.run_until(PHASE_OPEN_PLAY, 5000)) {
        std::printf("no open play by tick %d\n", match.ticks);
        return 1;
    }
    std::printf("open play at tick %d\n", match.ticks);
    if (mark_run) {
        MatchPlayer& carrier = team_player(0, 5);
        carrier.x = clamp16(whole(match_state.ball.x));
        carrier.y = clamp16(whole(match_state.ball.y));
        set_ball_carrier(&carrier);
        std::printf("carrier %d:%d at %d %d\n", carrier.team_index, carrier.position, carrier.x, carrier.y);
        const MatchPlayer& receiver = kick_to_team_mate();
        std::printf("receiver %d:%d\n", receiver.team_index, receiver.position);
    }
    uint8_t phase = match_state.phase;
    for (long tick = 0; tick < ticks; ++tick) {
        match_update(static_cast<int32_t>(match.ticks + tick));
        // The render frame's caption stages, as the game runs them between ticks.
        orb::presentation::update_caption_stages(match_state.phase);
        if (std::getenv("PROBE_DEBUG") != nullptr && tick % 50 == 0) {
            const MatchPlayer* c = player_at(match_state.roles.ball_carrier);
            std::printf("t%ld carrier %d:%d st %d anim %u fl %x ball %d %d %d flags %x state %x bc %d\n", tick,
                        c ? c->team_index : -1, c ? c->position : -1, c ? c->ai_state : -1, c ? c->anim_index : 0,
                        c ? c->flags : 0, whole(match_state.ball.x), whole(match_state.ball.y),
                        whole(match_state.ball.z), match_state.ball.flags, match_state.ball.state,
                        match_state.ball.bounce_count);
        }
        if (match_state.phase != phase) {
            std::printf("phase %ld %d %d\n", tick, phase, match_state.phase);
            phase = match_state.phase;
        }
    }
    std::printf("ticks %ld checksum %016" PRIx64 " clock %d quarter_ticks %d random %08x\n", ticks,
                orbtest::match_checksum(), match_state.clock.clock, match_state.globals.quarter_ticks,
                match_state.random.main);
    std::printf("scores %d %d\n", match_state.teams[0].score, match_state.teams[1].score);
    if (mark_run) {
        const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
        std::printf("kicker %d:%d man_on_mark %u\n", kicker != nullptr ? kicker->team_index : -1,
                    kicker != nullptr ? kicker->position : -1, match_state.roles.man_on_mark);
    }
    int counts[256] = {};
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < match_state.globals.player_count_per_team; ++slot)
            ++counts[team_player(t, slot).ai_state & 0xFF];
    std::printf("ai_states");
    for (int state = 0; state < 256; ++state)
        if (counts[state] != 0)
            std::printf(" %d:%d", state, counts[state]);
    std::printf("\n");
    return 0;
}
