// match_run_probe scripted: a whole match from the match set-up by script (see scripted_run.h), printing
// every change of phase, the scores and the checksum.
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
#include <string>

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

const char* stoppage_name(uint8_t phase) {
    switch (phase) {
    case PHASE_GOAL:
        return "goal";
    case PHASE_BEHIND:
        return "behind";
    case PHASE_MARK:
        return "mark";
    case PHASE_FREE_KICK:
        return "free kick";
    case PHASE_BALL_UP_CALLED:
        return "ball-up";
    case PHASE_THROW_IN_CALLED:
        return "throw-in";
    case PHASE_MELEE_BREAKS_OUT:
        return "melee";
    default:
        return "other";
    }
}

// One passage of open play by the players alone, from the first open play of a match with this seed to
// the next stoppage. Prints the stoppage, each team's kicks, handballs, marks and tackles, the longest
// time without a disposal and the longest a carrier kept the ball.
int open_play_passage(uint32_t seed) {
    orbtest::ScriptedMatch match;
    orbtest::start_scripted_match(seed);
    if (!match.run_until(PHASE_OPEN_PLAY, 5000)) {
        std::printf("seed %u no open play\n", seed);
        return 1;
    }
    constexpr int LIMIT = 62 * 120;
    uint16_t kicks[2] = {match_state.teams[0].kicks, match_state.teams[1].kicks};
    uint16_t handballs[2] = {match_state.teams[0].handballs, match_state.teams[1].handballs};
    uint16_t tackles[2] = {match_state.teams[0].tackles, match_state.teams[1].tackles};
    auto marks_of = [](int t) {
        int n = 0;
        for (int slot = 0; slot < TEAM_SLOTS; ++slot)
            n += team_player(t, slot).marks;
        return n;
    };
    const int marks[2] = {marks_of(0), marks_of(1)};
    int since_disposal = 0;
    int longest_without = 0;
    int held = 0;
    int longest_held = 0;
    int disposals = kicks[0] + kicks[1] + handballs[0] + handballs[1];
    PlayerRef holder = NO_PLAYER;
    int tick = 0;
    for (; tick < LIMIT && match_state.phase == PHASE_OPEN_PLAY; ++tick) {
        match_update(match.ticks + tick);
        orb::presentation::update_caption_stages(match_state.phase);
        const int now = match_state.teams[0].kicks + match_state.teams[1].kicks +
                        match_state.teams[0].handballs + match_state.teams[1].handballs;
        since_disposal = now != disposals ? 0 : since_disposal + 1;
        disposals = now;
        longest_without = std::max(longest_without, since_disposal);
        const PlayerRef carrier = match_state.roles.ball_carrier;
        held = carrier != NO_PLAYER && carrier == holder ? held + 1 : 0;
        holder = carrier;
        longest_held = std::max(longest_held, held);
    }
    std::printf("seed %u ticks %d stoppage %s (phase %d)", seed, tick,
                match_state.phase == PHASE_OPEN_PLAY ? "none" : stoppage_name(match_state.phase),
                match_state.phase);
    for (int t = 0; t < TEAM_COUNT; ++t)
        std::printf(" team%d kicks %d handballs %d marks %d tackles %d", t,
                    match_state.teams[t].kicks - kicks[t], match_state.teams[t].handballs - handballs[t],
                    marks_of(t) - marks[t], match_state.teams[t].tackles - tackles[t]);
    std::printf(" scores %d %d longest_without_disposal %d longest_held %d\n", match_state.teams[0].score,
                match_state.teams[1].score, longest_without, longest_held);
    return 0;
}

// Where the match stands: the officials, the ball and its roles, and every man not yet where he was sent.
void print_state(int32_t tick) {
    int arrived = 0;
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
            arrived += team_player(t, slot).arrived != 0 ? 1 : 0;
    std::printf("t%d phase %d arrived %d umpires", tick, match_state.phase, arrived);
    for (int i = 0; i < OFFICIAL_COUNT; ++i)
        std::printf(" %d/%d/%d@%d,%d", official(i).official_state, official(i).official_step,
                    official(i).ai_state, official(i).x, official(i).y);
    std::printf(" ball %d,%d,%d st %x fl %x carrier %u official %u kicker %u mom %u mark %d,%d",
                whole(match_state.ball.x), whole(match_state.ball.y), whole(match_state.ball.z),
                match_state.ball.state, match_state.ball.flags, match_state.roles.ball_carrier,
                match_state.roles.ball_official, match_state.roles.set_kicker, match_state.roles.man_on_mark,
                match_state.mark.x, match_state.mark.y);
    std::printf(" list %d:", match_state.lists.player_array_count);
    for (int i = 0; i < match_state.lists.player_array_count; ++i) {
        const MatchPlayer* p = player_at(match_state.lists.player_array[i]);
        if (p != nullptr && p->off_field == 0 && p->arrived == 0)
            std::printf(" %d:%d st%d busy%d at %d,%d to %d,%d", p->team_index, p->position, p->ai_state,
                        p->busy, p->x, p->y, p->target_x, p->target_y);
    }
    std::printf("\n");
}

// A whole match with both teams computer-driven from the toss to the final siren, nothing scripted: it
// restarts after the half-time stop with start kind 2 as the match loop does. Prints each team's figures,
// how often each set-piece phase was entered, the longest stay in a phase other than open play, the ticks
// and the checksum. Returns 1 when the siren never comes or a phase holds the match.
int full_match(uint32_t seed, int minutes) {
    int entered[256] = {};
    int longest = 0;
    int longest_phase = 0;
    int stay = 0;
    uint8_t phase = PHASE_MATCH_START;
    int32_t tick = 0;
    const bool finished = orbtest::play_computer_match(seed, minutes, tick, [&](int32_t t) {
        if (match_state.phase != phase) {
            if (std::getenv("PROBE_PHASES") != nullptr)
                std::printf("t%d phase %d -> %d\n", t, phase, match_state.phase);
            phase = match_state.phase;
            ++entered[phase];
            stay = 0;
        } else if (phase != PHASE_OPEN_PLAY && phase != 18 && ++stay > longest) {
            longest = stay;
            longest_phase = phase;
        }
        if (std::getenv("PROBE_DEBUG") != nullptr && t % 500 == 0)
            print_state(t);
        // A phase that holds the match this long has stuck it.
        return stay <= 3720 * 4;
    });
    std::printf("seed %u minutes %d finished %d ticks %d checksum %016" PRIx64 "\n", seed, minutes,
                finished ? 1 : 0, tick, orbtest::match_checksum());
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const MatchTeam& team = match_state.teams[t];
        int marks = 0;
        for (int slot = 0; slot < TEAM_SLOTS; ++slot)
            marks += team_player(t, slot).marks;
        std::printf(
            "team%d score %d goals %d behinds %d kicks %d handballs %d marks %d tackles %d frees %d\n", t,
            team.score, team.goals, team.behinds, team.kicks, team.handballs, marks, team.tackles,
            team.free_kicks);
    }
    std::printf("phases entered");
    for (int p = 2; p < 256; ++p)
        if (entered[p] != 0 && p != 18)
            std::printf(" %d:%d", p, entered[p]);
    std::printf("\nlongest stoppage %d ticks in phase %d%s\n", longest, longest_phase,
                finished ? "" : (" (stopped in phase " + std::to_string(match_state.phase) + ")").c_str());
    return finished ? 0 : 1;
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
    if (std::strcmp(argv[1], "full") == 0) {
        // match_run_probe full SEED [MINUTES]
        const auto seed = argc >= 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 1u;
        const int minutes = argc >= 4 ? std::atoi(argv[3]) : 20;
        // The men move by their animations here, as in the game: the set pieces wait for them.
        orbtest::load_player_motion();
        orbtest::ScriptedWorld world;
        return full_match(seed, minutes < 1 ? 1 : minutes);
    }
    if (std::strcmp(argv[1], "open") == 0) {
        // match_run_probe open FIRST_SEED LAST_SEED
        const auto first = argc >= 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 1u;
        const auto last = argc >= 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)) : first;
        orbtest::ScriptedWorld world;
        int failures = 0;
        for (uint32_t seed = first; seed <= last; ++seed)
            failures += open_play_passage(seed);
        return failures == 0 ? 0 : 1;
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
        // Everybody else stands still: the run checks the mark, not who else might go for the ball.
        orbtest::ScriptedMatch::freeze_players(true);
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
