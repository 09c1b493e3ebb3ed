// match_run_probe scripted: a whole match from the match set-up by script (see scripted_run.h), printing
// every change of phase, the scores and the checksum.
// match_run_probe open FIRST [LAST] [trace]: for each seed from FIRST to LAST, the first open play of a
// match played by the players alone, with the built tree's figures and animations, to the next stoppage
// (see open_play_passage); exit 1 when a passage fails its checks.
// match_run_probe TICKS [SEED] [mark]: sets a match up headless by the match set-up (SEED, when given, then
// seeds the random streams), plays it by script to open play, runs the match tick TICKS times more and
// prints a checksum of the match state, how many players are in each AI state, every change of phase and
// the scores, so that runs can be compared. The mark run gives the ball to a player at open play, who kicks
// long to a team-mate standing where the ball comes down, as the players' AI would send him.
#include <algorithm>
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
#include "match/phase_ids.h"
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

// The stoppages the rules recognise, by the phase the passage ended in; null for any other. A mark or a
// free kick may have moved on to the kicker's walk back within the tick that paid it.
const char* stoppage_name(uint8_t phase, bool free_kick_paid) {
    switch (phase) {
    case PHASE_GOAL:
        return "goal";
    case PHASE_BEHIND:
        return "behind";
    case PHASE_MARK:
        return "mark";
    case PHASE_KICKER_READY:
        return free_kick_paid ? "free-kick" : "mark";
    case PHASE_FREE_KICK:
        return "free-kick";
    case PHASE_BALL_UP_CALLED:
        return "ball-up";
    case PHASE_THROW_IN_CALLED:
        return "throw-in";
    default:
        return nullptr;
    }
}

struct TeamCounts {
    int kicks = 0;
    int handballs = 0;
    int marks = 0;
    int tackles = 0;
    int free_kicks = 0;
};

TeamCounts team_counts(int t) {
    const MatchTeam& team = match_state.teams[t];
    TeamCounts c{team.kicks, team.handballs, 0, team.tackles, team.free_kicks};
    for (int slot = 0; slot < TEAM_SLOTS; ++slot)
        c.marks += team_player(t, slot).marks;
    return c;
}

int disposals() {
    return match_state.teams[0].kicks + match_state.teams[1].kicks + match_state.teams[0].handballs +
           match_state.teams[1].handballs;
}

int handballs() {
    return match_state.teams[0].handballs + match_state.teams[1].handballs;
}

// A line for each disposal and each take of the ball, to follow a passage by eye.
void trace_passage(int tick, int& last_disposals, int& last_handballs, PlayerRef& last_carrier) {
    if (disposals() != last_disposals) {
        const bool handball = handballs() != last_handballs;
        const MatchPlayer* by =
            player_at(handball ? match_state.ai.last_handballer : match_state.roles.last_kicker);
        if (by != nullptr) {
            const MatchPlayer* to = player_at(by->saved_argument);
            std::printf("  t%d %s by %d:%d at %d %d to %d %d receiver %d:%d\n", tick,
                        handball ? "handball" : "kick", by->team_index, by->position, by->x, by->y,
                        by->saved_x, by->saved_y, to != nullptr ? to->team_index : -1,
                        to != nullptr ? to->position : -1);
        }
    }
    const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    if (carrier != nullptr && match_state.roles.ball_carrier != last_carrier)
        std::printf("  t%d taken by %d:%d at %d %d anim %u\n", tick, carrier->team_index, carrier->position,
                    carrier->x, carrier->y, carrier->anim_index);
    last_disposals = disposals();
    last_handballs = handballs();
    last_carrier = match_state.roles.ball_carrier;
}

constexpr int TICKS_A_SECOND = 62;
constexpr int PASSAGE_LIMIT = 2 * 60 * TICKS_A_SECOND;
constexpr int HOLD_LIMIT = 10 * TICKS_A_SECOND;

struct Totals {
    TeamCounts teams[TEAM_COUNT];
    int scores = 0;
};

// One passage of open play by the players alone, from the first open play of a match with this seed to
// the next stoppage. Prints the stoppage, each team's kicks, handballs, marks and tackles, the longest
// time without a disposal and the longest a carrier kept the ball; false when the passage found no
// recognised stoppage in two minutes, went two minutes without a disposal or let a carrier keep the
// ball more than ten seconds.
bool open_play_passage(uint32_t seed, bool trace, Totals& totals) {
    orbtest::ScriptedMatch match;
    orbtest::start_scripted_match(seed);
    if (!match.run_until(PHASE_OPEN_PLAY, 5000)) {
        std::printf("seed %u no open play\n", seed);
        return false;
    }
    TeamCounts before[TEAM_COUNT];
    for (int t = 0; t < TEAM_COUNT; ++t)
        before[t] = team_counts(t);
    int since_disposal = 0;
    int longest_without = 0;
    int held = 0;
    int longest_held = 0;
    int last_disposals = disposals();
    int traced_disposals = last_disposals;
    int traced_handballs = handballs();
    PlayerRef holder = NO_PLAYER;
    PlayerRef traced_carrier = NO_PLAYER;
    int tick = 0;
    for (; tick < PASSAGE_LIMIT && match_state.phase == PHASE_OPEN_PLAY; ++tick) {
        match_update(match.ticks + tick);
        orb::presentation::update_caption_stages(match_state.phase);
        if (trace)
            trace_passage(tick, traced_disposals, traced_handballs, traced_carrier);
        since_disposal = disposals() != last_disposals ? 0 : since_disposal + 1;
        last_disposals = disposals();
        longest_without = std::max(longest_without, since_disposal);
        const PlayerRef carrier = match_state.roles.ball_carrier;
        held = carrier != NO_PLAYER && carrier == holder ? held + 1 : 0;
        holder = carrier;
        longest_held = std::max(longest_held, held);
    }
    TeamCounts passage[TEAM_COUNT];
    bool free_kick_paid = false;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const TeamCounts now = team_counts(t);
        passage[t] = {now.kicks - before[t].kicks, now.handballs - before[t].handballs,
                      now.marks - before[t].marks, now.tackles - before[t].tackles,
                      now.free_kicks - before[t].free_kicks};
        free_kick_paid = free_kick_paid || passage[t].free_kicks != 0;
    }
    const char* stoppage =
        match_state.phase == PHASE_OPEN_PLAY ? nullptr : stoppage_name(match_state.phase, free_kick_paid);
    std::printf("seed %u ticks %d stoppage %s (phase %d)", seed, tick,
                stoppage != nullptr ? stoppage : "none", match_state.phase);
    for (int t = 0; t < TEAM_COUNT; ++t) {
        std::printf(" team%d kicks %d handballs %d marks %d tackles %d", t, passage[t].kicks,
                    passage[t].handballs, passage[t].marks, passage[t].tackles);
        totals.teams[t].kicks += passage[t].kicks;
        totals.teams[t].handballs += passage[t].handballs;
        totals.teams[t].marks += passage[t].marks;
        totals.teams[t].tackles += passage[t].tackles;
    }
    std::printf(" longest_without_disposal %d longest_held %d\n", longest_without, longest_held);
    const bool scored = match_state.phase == PHASE_GOAL || match_state.phase == PHASE_BEHIND;
    totals.scores += scored ? 1 : 0;
    return stoppage != nullptr && longest_without <= PASSAGE_LIMIT && longest_held <= HOLD_LIMIT;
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
    if (std::strcmp(argv[1], "open") == 0) {
        // match_run_probe open FIRST_SEED [LAST_SEED] [trace]
        const auto first = argc >= 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 1u;
        const auto last = argc >= 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)) : first;
        const bool trace = argc >= 5 && std::strcmp(argv[4], "trace") == 0;
        orbtest::PlayerFigures figures;
        orbtest::ScriptedWorld world;
        Totals totals;
        int failures = 0;
        for (uint32_t seed = first; seed <= last; ++seed)
            failures += open_play_passage(seed, trace, totals) ? 0 : 1;
        std::printf("total");
        for (int t = 0; t < TEAM_COUNT; ++t)
            std::printf(" team%d kicks %d handballs %d marks %d tackles %d", t, totals.teams[t].kicks,
                        totals.teams[t].handballs, totals.teams[t].marks, totals.teams[t].tackles);
        std::printf(" scores %d failures %d\n", totals.scores, failures);
        return failures == 0 ? 0 : 1;
    }
    const long ticks = std::strtol(argv[1], nullptr, 10);
    const bool mark_run = argc >= 4 && std::strcmp(argv[3], "mark") == 0;
    const auto seed = argc >= 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 0u;
    // From the match set-up, the script plays the players' parts up to open play; then the match runs by
    // itself, its men animated as in the game.
    orbtest::PlayerFigures figures;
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
            std::printf("t%ld carrier %d:%d st %d anim %u fl %x ball %d %d %d flags %x state %x bc %d\n",
                        tick, c ? c->team_index : -1, c ? c->position : -1, c ? c->ai_state : -1,
                        c ? c->anim_index : 0, c ? c->flags : 0, whole(match_state.ball.x),
                        whole(match_state.ball.y), whole(match_state.ball.z), match_state.ball.flags,
                        match_state.ball.state, match_state.ball.bounce_count);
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
