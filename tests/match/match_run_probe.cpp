// match_run_probe scripted: a whole match from the match set-up by script (see scripted_run.h), printing
// every change of phase, the scores and the checksum.
// match_run_probe open FIRST [LAST] [trace]: for each seed from FIRST to LAST, the first open play of a
// match played by the players alone, with the built tree's figures and animations, to the next stoppage
// (see open_play_passage); exit 1 when a passage fails its checks.
// match_run_probe human SCRIPT [SEED [X Y [them|high|free|shot|freeaway|behind]]]: the keyboard controller on
// team 0 against a computer team 1, driven by SCRIPT in the headless host's input format, its times counted
// from the first open play; the match-frame keyboard read runs once before each tick, as the match loop does.
// Prints each action of the human's players with its tick, the scores and the checksum.
// match_run_probe full SEED [MINUTES] [--home N] [--away M] [--swap-clubs] [--fixture] [--picture FILE.png
// [--minute M]]: a whole computer-against-computer match, nobody scripted, of quarters of MINUTES (20 by
// default), set up as the game sets up a friendly of database clubs N (home, 0 by default) and M (away,
// 1 by default); --swap-clubs exchanges the two; --fixture takes the test fixture's two clubs instead.
// Prints each team's counts, the stoppages, the phases entered, the longest stoppage, the restarts that
// reached the umpire's wait cap, the longest time a man was owned by a one-shot animation, the men who
// strayed off the ground, the kick-ins with a lead (kicked at their moment, the wait, the lead at the ball),
// the ball's spread across the ground in open play and the checksum;
// exit 1 when it stops short of the final siren. The picture shows minute M
// of the match clock's ticks (2 by default) from above: the oval, each man's track in his team's colour
// (brighter where he ended), the ball's path in white.
// match_run_probe clubs: each database club's overall rating and attribute means.
// match_run_probe TICKS [SEED] [mark]: sets a match up headless by the match set-up (SEED, when given, then
// seeds the random streams), plays it by script to open play, runs the match tick TICKS times more and
// prints a checksum of the match state, how many players are in each AI state, every change of phase and
// the scores, so that runs can be compared. The mark run gives the ball to a player at open play, who kicks
// long to a team-mate standing where the ball comes down, as the players' AI would send him.
#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "app/layers.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "human_scene.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/setup.h"
#include "match/timekeeping.h"
#include "match/umpire.h"
#include "platform/controllers.h"
#include "platform/input_record.h"
#include "players/anim_table.h"
#include "players/human_control.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/skeleton.h"
#include "players/team_ai_phases.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "scripted_run.h"
#include "support/png.h"

#include <fstream>
#include <sstream>
#include <vector>

using namespace orb::match;

namespace {

using orbtest::HumanScene;
void trace_camera(int32_t t);
using orbtest::kick_long;
using orbtest::stand_under_ball;

// The team-mate of `given` nearest the ball, or its landing point while it flies: on the field, not
// injured, not held, and free or already driven by `controller`.
const MatchPlayer* nearest_free_mate(const MatchPlayer* given, ControllerRef controller) {
    if (given == nullptr)
        return nullptr;
    const MatchBall& ball = match_state.ball;
    const bool flying = (ball.state & 0x60) == 0x60;
    const int32_t bx = flying ? ball.landing_x : whole(ball.x);
    const int32_t by = flying ? ball.landing_y : whole(ball.y);
    const MatchPlayer* best = nullptr;
    int32_t best_distance = 0;
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
        const MatchPlayer& q = team_player(given->team_index, slot);
        if (&q == given || q.off_field != 0 || q.injured != 0 || (q.flags2 & FLAGS2_HELD) != 0 ||
            (q.controller != 0 && q.controller != controller))
            continue;
        const int32_t d = octagonal_distance(q.x - bx, q.y - by);
        if (best == nullptr || d < best_distance) {
            best = &q;
            best_distance = d;
        }
    }
    return best;
}

// The carrier kicks long; the nearest other team-mate waits, frozen, under the ball where the predicted
// flight first comes down within his reach. Returns the receiver.
const MatchPlayer& kick_to_team_mate() {
    MatchPlayer& kicker = *player_at(match_state.roles.ball_carrier);
    kick_long(kicker);
    MatchPlayer& receiver = team_player(kicker.team_index, kicker.position == 0 ? 1 : 0);
    receiver.x = match_state.ball.landing_x;
    receiver.y = match_state.ball.landing_y;
    // The AI would send him after the ball; the run wants him waiting where it comes down.
    receiver.frozen = 1;
    stand_under_ball(receiver);
    orbtest::settle(receiver);
    receiver.facing = angle_to(kicker.x - receiver.x, kicker.y - receiver.y);
    receiver.steer_facing = receiver.facing;
    receiver.target_facing = receiver.facing;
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
    // Where a disposal first comes to ground, to set against where it was sent.
    static int32_t bounces = 0;
    const MatchBall& ball = match_state.ball;
    if (ball.bounce_count == 1 && bounces == 0)
        std::printf("  t%d lands at %d %d\n", tick, whole(ball.x), whole(ball.y));
    bounces = ball.bounce_count;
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

// What a human's man is doing, as the probe names it.
const char* action_name(const MatchPlayer& p) {
    switch (p.ai_state) {
    case 6:
        return "run";
    case 49:
        return "kick";
    case 22:
        return "handball";
    case 3:
    case 73:
        return "tackle";
    case 19:
        return "smother";
    default:
        return p.ai_state >= 57 && p.ai_state <= 71 ? "leap" : nullptr;
    }
}

// The first part of a leap: the state that starts one lasts less than a tick, its animation longer.
bool is_leap_start_anim(uint32_t anim) {
    return anim == 219 || anim == 223 || anim == 227 || anim == 231 || anim == 242 || anim == 260 ||
           (anim >= 331 && anim <= 352 && (anim - 331) % 3 == 0);
}

// Where each set kick leaves the foot against the spot its taker is sent to: a mark's or a free kick's
// walk back (1,792 behind the mark, away from the goal he attacks, kept in the field), a kick-in's spot in
// the goal square. A kick counts as taken there when the ball's flight starts within 256 of it. Counted
// once the set kick is kicked: an award overtaken by another (the kick deadline's), or a mark played on,
// is no set kick. Kept by kind: the marks, each free-kick kind, the kick-ins.
class SetKicks {
public:
    static constexpr int32_t SLACK = 256;
    static constexpr int KICKIN = 100; // the kind the kick-ins are kept under
    static constexpr int MARK = 101;

    void look(uint8_t phase_before) {
        const uint8_t phase = match_state.phase;
        if (phase != phase_before &&
            (phase == PHASE_FREE_KICK || phase == PHASE_MARK || phase == PHASE_KICKIN)) {
            kind_ = phase == PHASE_FREE_KICK ? match_state.mark.award_kind
                    : phase == PHASE_MARK    ? MARK
                                             : KICKIN;
            pending_ = true;
            held_ = false;
            kicker_ = NO_PLAYER;
            if (phase == PHASE_FREE_KICK)
                ++awarded_;
        }
        if (!pending_)
            return;
        if (phase == PHASE_FREE_KICK && kind_ != match_state.mark.award_kind)
            kind_ = match_state.mark.award_kind; // a kick deadline's award overtakes the one that stood
        if (kicker_ == NO_PLAYER && (phase == PHASE_KICKER_READY ||
                                     (kind_ == KICKIN && phase >= PHASE_KICKIN && phase <= PHASE_LAST)))
            kicker_ = match_state.roles.set_kicker;
        const BallRoles& roles = match_state.roles;
        // Only a kick after he has held the ball counts: a kick-in's taker is often the man whose kick
        // went out, and that kick is not his kick-in.
        held_ = held_ || (kicker_ != NO_PLAYER && roles.ball_carrier == kicker_);
        const bool kicked = held_ && roles.last_kicker == kicker_ && roles.ball_carrier != kicker_ &&
                            (match_state.ball.state & BALL_MOVING) != 0;
        if (!kicked) {
            if (phase == PHASE_OPEN_PLAY || phase == PHASE_MARK_MOVES_OFF)
                pending_ = false; // played on
            return;
        }
        pending_ = false;
        // Where he stands as the ball leaves him (a long kick keeps the last flight's origin).
        const MatchPlayer* kicker = player_at(kicker_);
        if (kicker == nullptr)
            return;
        int32_t x = 0;
        int32_t y = 0;
        if (kind_ == KICKIN) {
            x = kicker->side == 2 ? -23794 : 23794;
        } else {
            mark_approach_point(kicker->side, x, y);
        }
        const double dx = kicker->x - x;
        const double dy = kicker->y - y;
        const auto d = static_cast<int32_t>(std::lround(std::sqrt(dx * dx + dy * dy)));
        Tally& tally = tallies_[kind_];
        tally.off.push_back(d);
        const bool outside = inside_field(kicker->x, kicker->y) == 0;
        const bool beyond = std::abs(int32_t{kicker->x}) > GOAL_LINE_X;
        tally.outside += outside ? 1 : 0;
        tally.beyond += beyond ? 1 : 0;
        if ((d > SLACK || outside || beyond) && std::getenv("PROBE_SET_KICKS") != nullptr)
            std::printf("set kick %s from %d %d, mark %d %d, walk back %d %d: %d off%s%s\n",
                        name(kind_).c_str(), kicker->x, kicker->y, match_state.mark.x, match_state.mark.y, x,
                        y, d, outside ? ", outside the field" : "", beyond ? ", beyond a goal line" : "");
    }

    void print() {
        Tally frees;
        for (auto& [kind, tally] : tallies_) {
            std::sort(tally.off.begin(), tally.off.end());
            if (kind != MARK && kind != KICKIN) {
                frees.off.insert(frees.off.end(), tally.off.begin(), tally.off.end());
                frees.outside += tally.outside;
                frees.beyond += tally.beyond;
            }
        }
        std::sort(frees.off.begin(), frees.off.end());
        const auto line = [](const char* what, const Tally& t) {
            const auto within =
                std::count_if(t.off.begin(), t.off.end(), [](int32_t d) { return d <= SLACK; });
            std::printf(
                "%s %zu, taken within 256 of the walk back %td, farthest %d, from outside the field %d, "
                "from beyond a goal line %d",
                what, t.off.size(), within, t.off.empty() ? 0 : t.off.back(), t.outside, t.beyond);
        };
        line("free kicks", frees);
        std::printf(" (awarded %d)\n", awarded_);
        line("marks", tallies_[MARK]);
        std::printf("\n");
        // One line a kind for the tables: the distances from the walk back, every one.
        for (const auto& [kind, tally] : tallies_) {
            if (tally.off.empty())
                continue;
            std::printf("set kicks %s n %zu outside %d beyond %d off", name(kind).c_str(), tally.off.size(),
                        tally.outside, tally.beyond);
            for (const int32_t d : tally.off)
                std::printf(" %d", d);
            std::printf("\n");
        }
    }

private:
    struct Tally {
        std::vector<int32_t> off;
        int outside = 0;
        int beyond = 0;
    };
    static std::string name(int kind) {
        return kind == MARK ? "mark" : kind == KICKIN ? "kick-in" : "free-" + std::to_string(kind);
    }
    bool pending_ = false;
    bool held_ = false;
    int kind_ = 0;
    PlayerRef kicker_ = NO_PLAYER;
    int awarded_ = 0;
    std::map<int, Tally> tallies_;
};

int human_run(const char* script_path, uint32_t seed, const int32_t* carrier_at, HumanScene scene) {
    std::ifstream file(script_path, std::ios::binary);
    if (!file) {
        std::printf("cannot read %s\n", script_path);
        return 2;
    }
    std::stringstream text;
    text << file.rdbuf();
    std::vector<host::ScriptedInput> events;
    std::string error;
    if (!host::parse_input_script(text.str(), &events, &error)) {
        std::printf("%s\n", error.c_str());
        return 2;
    }
    orbtest::PlayerFigures figures;
    orbtest::ScriptedWorld world;
    orbtest::ScriptedMatch match;
    orbtest::HumanPlay play;
    if (!orbtest::start_human_play(match, events, seed, carrier_at, scene, play)) {
        std::printf("no open play by tick %d\n", match.ticks);
        return 1;
    }
    const int keyboard = play.keyboard;
    const uint32_t start = play.start;
    const uint32_t last = play.last;
    if (const MatchPlayer* holder = play.kicker) {
        const MatchPlayer& own =
            *player_at(static_cast<PlayerRef>(orb::platform::controllers.records[keyboard].players[0]));
        std::printf("kick by %d:%d lands at %d %d; %d:%d waits at %d %d\n", holder->team_index,
                    holder->position, match_state.ball.landing_x, match_state.ball.landing_y, own.team_index,
                    own.position, own.x, own.y);
    }
    if (std::getenv("PROBE_DEBUG") != nullptr)
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
                std::printf("man %d:%d at %d %d state %d anim %u vel %d %d arrived %d\n", t, slot,
                            team_player(t, slot).x, team_player(t, slot).y, team_player(t, slot).ai_state,
                            team_player(t, slot).anim_index, team_player(t, slot).vel_x,
                            team_player(t, slot).vel_y, team_player(t, slot).arrived);
    const int limit = static_cast<int>((last - start) * 62 / 1000) + 62 * 3;
    {
        const MatchPlayer* c = player_at(match_state.roles.ball_carrier);
        const MatchPlayer* h =
            player_at(static_cast<PlayerRef>(orb::platform::controllers.records[keyboard].players[0]));
        std::printf("open play at tick %d; team 0 side %d; controller %d holds %d:%d; carrier "
                    "%d:%d; ball %d %d\n",
                    match.ticks, match_state.teams[0].team_side, keyboard, h ? h->team_index : -1,
                    h ? h->position : -1, c ? c->team_index : -1, c ? c->position : -1,
                    whole(match_state.ball.x), whole(match_state.ball.y));
    }

    const orb::platform::ControllerState& record = orb::platform::controllers.records[keyboard];
    PlayerRef held = static_cast<PlayerRef>(record.players[0]);
    const char* doing[MAX_ACTIVE_PLAYERS + 1] = {};
    uint32_t anim_of[MAX_ACTIVE_PLAYERS + 1] = {};
    int marks = 0;
    for (int slot = 0; slot < TEAM_SLOTS; ++slot)
        marks += team_player(0, slot).marks;
    int meter_mode = 0;
    uint32_t meter_on = orb::presentation::hud_state.kick_meter.on;
    int kicks = match_state.teams[0].kicks;
    int handballs = match_state.teams[0].handballs;
    int tackles = match_state.teams[0].tackles;
    int their_tackles = match_state.teams[1].tackles;
    PlayerRef carrier = match_state.roles.ball_carrier;
    SetKicks set_kicks;
    const bool set_kick_lines = std::getenv("PROBE_SET_KICKS") != nullptr;
    set_kicks.look(0); // a set kick the scene starts with
    for (int tick = 0; tick < limit; ++tick) {
        // A tick every 1000/62 ms of the virtual clock; the frame's keyboard read comes first.
        const uint8_t phase = match_state.phase;
        orbtest::human_tick(match, tick);
        if (set_kick_lines)
            set_kicks.look(phase);
        if (match_state.phase != phase)
            std::printf("%d phase %d %d\n", tick, phase, match_state.phase);
        // Where a set kick starts, against its mark.
        if (match_state.phase != phase && match_state.phase == PHASE_KICKER_READY)
            if (const MatchPlayer* k = player_at(match_state.roles.set_kicker))
                std::printf("%d kicker %d:%d at %d %d mark %d %d award %d\n", tick, k->team_index,
                            k->position, k->x, k->y, match_state.mark.x, match_state.mark.y,
                            match_state.mark.award_kind);
        if (std::getenv("PROBE_CAMERA") != nullptr)
            trace_camera(tick);
        if (match_state.roles.ball_carrier != carrier) {
            carrier = match_state.roles.ball_carrier;
            const MatchPlayer* c = player_at(carrier);
            if (c != nullptr)
                std::printf("%d carrier %d:%d at %d %d\n", tick, c->team_index, c->position, c->x, c->y);
            else
                std::printf("%d ball loose at %d %d\n", tick, whole(match_state.ball.x),
                            whole(match_state.ball.y));
        }
        if (std::getenv("PROBE_DEBUG") != nullptr && tick % 10 == 0) {
            if (const MatchPlayer* k = player_at(match_state.roles.set_kicker))
                std::printf("t%d kicker %d:%d ctl %d st %d anim %u fl %x at %d %d orders %d fetch %u\n", tick,
                            k->team_index, k->position, k->controller, k->ai_state, k->anim_index, k->flags,
                            k->x, k->y, k->order_count, match_state.phases.kicker_fetches);
            const MatchPlayer* c = player_at(match_state.roles.ball_carrier);
            const MatchPlayer* h = player_at(static_cast<PlayerRef>(record.players[0]));
            std::printf("t%d frame %d rate %d carrier st %d anim %u fl %x | held st %d anim %u fl %x at %d "
                        "%d | ball %d %d %d\n",
                        tick, c ? c->anim_frame : 0, c ? c->anim_rate : 0, c ? c->ai_state : -1,
                        c ? c->anim_index : 0, c ? c->flags : 0, h ? h->ai_state : -1, h ? h->anim_index : 0,
                        h ? h->flags : 0, h ? h->x : 0, h ? h->y : 0, whole(match_state.ball.x),
                        whole(match_state.ball.y), whole(match_state.ball.z));
        }
        const auto now = static_cast<PlayerRef>(record.players[0]);
        if (now != held) {
            const MatchPlayer* p = player_at(now);
            std::printf("%d switch to %d:%d\n", tick, p ? p->team_index : -1, p ? p->position : -1);
            // Measured here, apart from the game's own ordering: the team-mate of the man given up who
            // stands nearest the ball (its landing point while it flies).
            const MatchPlayer* nearest = nearest_free_mate(player_at(held), p != nullptr ? p->controller : 0);
            if (nearest != nullptr)
                std::printf("%d nearest free mate %d:%d\n", tick, nearest->team_index, nearest->position);
            held = now;
        }
        for (int slot = 0; slot < TEAM_SLOTS; ++slot) {
            MatchPlayer& p = team_player(0, slot);
            const PlayerRef ref = ref_of(p);
            const char* name = p.controller != 0 ? action_name(p) : nullptr;
            if (name != nullptr && name != doing[ref]) {
                std::printf("%d %s %d:%d at %d %d to %d %d\n", tick, name, p.team_index, p.position, p.x, p.y,
                            p.target_x, p.target_y);
            }
            doing[ref] = name;
            if (p.controller != 0 && is_leap_start_anim(p.anim_index) && !is_leap_start_anim(anim_of[ref]))
                std::printf("%d leap %d:%d at %d %d\n", tick, p.team_index, p.position, p.x, p.y);
            anim_of[ref] = p.anim_index;
        }
        if (match_state.teams[0].kicks != kicks)
            std::printf("%d kick by team 0\n", tick);
        if (match_state.teams[0].handballs != handballs)
            std::printf("%d handball by team 0\n", tick);
        if (match_state.teams[0].tackles != tackles)
            std::printf("%d tackle by team 0\n", tick);
        if (match_state.teams[1].tackles != their_tackles)
            std::printf("%d tackle by team 1\n", tick);
        their_tackles = match_state.teams[1].tackles;
        tackles = match_state.teams[0].tackles;
        kicks = match_state.teams[0].kicks;
        handballs = match_state.teams[0].handballs;
        int now_marks = 0;
        for (int slot = 0; slot < TEAM_SLOTS; ++slot)
            now_marks += team_player(0, slot).marks;
        if (now_marks != marks)
            std::printf("%d mark by team 0\n", tick);
        marks = now_marks;
        const orb::presentation::KickMeter& meter = orb::presentation::hud_state.kick_meter;
        if (meter.on != meter_on) {
            meter_on = meter.on;
            if (const MatchPlayer* kicker = player_at(match_state.ai.kick_pending); meter_on != 0)
                std::printf("%d kick meter on for %d:%d\n", tick, kicker ? kicker->team_index : -1,
                            kicker ? kicker->position : -1);
        }
        if (meter.mode != meter_mode) {
            if (meter.mode == -2)
                std::printf("%d set-shot power %d\n", tick, meter.stored_power);
            else if (meter.mode == 0)
                if (const MatchPlayer* kicker = player_at(match_state.roles.set_kicker))
                    std::printf("%d set-shot direction %d error %d from %d %d aim %d %d\n", tick,
                                meter.aim_direction, meter.direction_error, kicker->x, kicker->y,
                                kicker->aim_x, kicker->aim_y);
            meter_mode = meter.mode;
        }
    }
    if (set_kick_lines)
        set_kicks.print();
    std::printf("ticks %d kicks %d handballs %d tackles %d scores %d %d checksum %016" PRIx64 "\n", limit,
                match_state.teams[0].kicks, match_state.teams[0].handballs, match_state.teams[0].tackles,
                match_state.teams[0].score, match_state.teams[1].score, orbtest::match_checksum());
    return 0;
}

// Where the middle of the view meets the ground, in field units; false when it looks at or above the horizon.
bool view_ground_point(int32_t& gx, int32_t& gy) {
    namespace p = orb::presentation;
    const double pitch = p::camera_pitch * 2 * 3.141592653589793 / 16384;
    const double yaw = p::camera_yaw * 2 * 3.141592653589793 / 16384;
    if (std::sin(pitch) <= 0.01 || std::cos(pitch) <= 0)
        return false;
    const double d = p::camera_height / std::tan(pitch);
    gx = static_cast<int32_t>((p::camera_x + std::sin(yaw) * d) / p::CAMERA_UNITS_PER_WORLD_UNIT);
    gy = static_cast<int32_t>((p::camera_z + std::cos(yaw) * d) / p::CAMERA_UNITS_PER_WORLD_UNIT);
    return true;
}
void trace_camera(int32_t t) {
    namespace p = orb::presentation;
    // The officials' signals own the close-ups: each change of an official's state, step or animation.
    static uint32_t seen[OFFICIAL_COUNT] = {};
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        const MatchPlayer& o = official(i);
        const uint32_t now = (uint32_t{o.official_state} << 24) | (uint32_t{o.official_step} << 16) |
                             ((o.overlay_anim & 0x1FF) << 4) | ((o.flags >> 7) & 1);
        if (now != seen[i])
            std::printf("official t%d %d state %d step %d overlay %u busy %d ai %d speed %d\n", t, i,
                        o.official_state, o.official_step, o.overlay_anim, (o.flags >> 7) & 1, o.ai_state,
                        o.run_speed);
        seen[i] = now;
    }
    int32_t gx = 0, gy = 0;
    const bool down = view_ground_point(gx, gy);
    const bool in =
        down && inside_field(clamp16(gx), clamp16(gy)) != 0 && std::abs(gx) < 32000 && std::abs(gy) < 32000;
    // The ball's bearing and elevation off the middle of the view, in degrees.
    const double bx = whole(match_state.ball.x) * p::CAMERA_UNITS_PER_WORLD_UNIT - p::camera_x;
    const double bz = whole(match_state.ball.y) * p::CAMERA_UNITS_PER_WORLD_UNIT - p::camera_z;
    const double bh = whole(match_state.ball.z) * p::CAMERA_UNITS_PER_WORLD_UNIT - p::camera_height;
    double off = std::atan2(bx, bz) * 180 / 3.141592653589793 - p::camera_yaw * 360.0 / 16384;
    while (off > 180)
        off -= 360;
    while (off < -180)
        off += 360;
    const double down_deg =
        -std::atan2(bh, std::hypot(bx, bz)) * 180 / 3.141592653589793 - p::camera_pitch * 360.0 / 16384;
    std::printf(
        "cam t%d phase %d type %d out %d req %u cd %d eye %d,%d,%d yaw %d pitch %d fov %.0f view %s %d,%d "
        "ball %d,%d,%d off %.0f %.0f %s\n",
        t, match_state.phase, p::camera_type, static_cast<int>(p::camera_output - p::cameras),
        p::camera_request_pending, match_state.globals.stoppage_countdown, p::camera_x, p::camera_height,
        p::camera_z, p::camera_yaw, p::camera_pitch, p::field_of_view, in ? "in" : (down ? "OUT" : "UP"), gx,
        gy, whole(match_state.ball.x), whole(match_state.ball.y), whole(match_state.ball.z), off, down_deg,
        std::abs(off) > p::field_of_view * 0.67 || std::abs(down_deg) > p::field_of_view * 0.5 ? "LOST"
                                                                                               : "seen");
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
    std::printf(" rucks");
    for (const auto& list : match_state.phases.ruck_lists)
        for (const PlayerRef ref : list)
            std::printf(" %u", ref);
    std::printf(" list %d:", match_state.lists.player_array_count);
    for (int i = 0; i < match_state.lists.player_array_count; ++i) {
        const MatchPlayer* p = player_at(match_state.lists.player_array[i]);
        if (p != nullptr && p->off_field == 0 && (p->arrived == 0 || std::getenv("PROBE_ALL") != nullptr))
            std::printf(" %d:%d st%d busy%d at %d,%d to %d,%d fat%d sta%d", p->team_index, p->position,
                        p->ai_state, p->busy, p->x, p->y, p->target_x, p->target_y, p->fatigue,
                        orb::teams::player_record(p->record)
                            ? orb::teams::rating_word(*orb::teams::player_record(p->record), 24)
                            : -1);
    }
    std::printf("\n");
}

// One minute of play seen from above, 70 field units a pixel.
class MinutePicture {
public:
    static constexpr int WIDTH = 800;
    static constexpr int HEIGHT = 560;
    static constexpr int32_t UNITS = 70;

    MinutePicture() : pixels_(static_cast<size_t>(WIDTH) * HEIGHT) {
        for (int row = 0; row < HEIGHT; ++row)
            for (int column = 0; column < WIDTH; ++column) {
                const int32_t x = (column - WIDTH / 2) * UNITS;
                const int32_t y = (HEIGHT / 2 - row) * UNITS;
                const bool in = inside_field(clamp16(x), clamp16(y)) != 0;
                // Mown stripes across the grass, a darker surround.
                const uint32_t grass = (std::abs(x) / 2048) % 2 == 0 ? 0x2E7D32u : 0x33873Au;
                pixels_[static_cast<size_t>(row) * WIDTH + column] = in ? grass : 0x1B2A1Cu;
            }
        // The centre square, the centre circle and the goal squares in white chalk.
        for (int32_t a = -3072; a <= 3072; a += UNITS / 2) {
            for (const int32_t b : {-3072, 3072}) {
                plot(a, b, 0xE8E8E8u);
                plot(b, a, 0xE8E8E8u);
            }
        }
        for (int k = 0; k < 720; ++k) {
            const double t = k * 3.14159265358979 / 360.0;
            plot(static_cast<int32_t>(1280 * std::cos(t)), static_cast<int32_t>(1280 * std::sin(t)),
                 0xE8E8E8u);
        }
        for (const int32_t end : {-24562, 24562})
            for (int32_t y = -819; y <= 819; y += UNITS / 2)
                plot(end, y, 0xE8E8E8u);
    }

    void track(int32_t x, int32_t y, uint32_t colour) { plot(x, y, colour); }

    void mark(int32_t x, int32_t y, uint32_t colour) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                if (dx * dx + dy * dy <= 5)
                    plot(x + dx * UNITS, y + dy * UNITS, colour);
    }

    bool write(const std::string& path) const { return orbtest::write_png(path, WIDTH, HEIGHT, pixels_); }

private:
    void plot(int32_t x, int32_t y, uint32_t colour) {
        const int column = WIDTH / 2 + x / UNITS;
        const int row = HEIGHT / 2 - y / UNITS;
        if (column >= 0 && column < WIDTH && row >= 0 && row < HEIGHT)
            pixels_[static_cast<size_t>(row) * WIDTH + column] = colour;
    }

    std::vector<uint32_t> pixels_;
};

// One man's animation, flags and motion.
void print_man(int32_t t, const MatchPlayer& m) {
    std::printf(
        "man t%d anim %u frame %d.%04x next %u flags %x flags2 %x st %d speed %d vel %d,%d at %d,%d z %d\n",
        t, m.anim_index, whole(m.anim_frame), m.anim_frame & 0xFFFF, m.next_anim, m.flags, m.flags2,
        m.ai_state, static_cast<int16_t>(player_speed(m)), m.vel_x, m.vel_y, m.x, m.y, m.z);
}

// How long each man on the field has been owned by a one-shot animation (flags bit 7: the AI passes him
// by), the longest such stay of the match, and the men who strayed off the ground (well beyond the
// boundary, where no restart or interchange sends anyone) with the longest time one stayed there.
class OwnedMen {
public:
    // Beyond the oval grown by this much a man has left the ground.
    static constexpr int32_t GROUND_MARGIN = 8192;

    void look(int32_t t) {
        for (int team = 0; team < TEAM_COUNT; ++team)
            for (int slot = 0; slot < TEAM_SLOTS; ++slot) {
                const MatchPlayer& p = team_player(team, slot);
                int32_t& run = run_[team][slot];
                if (p.off_field != 0 || (p.flags & PLAYER_FLAG_ONE_SHOT) == 0) {
                    run = 0;
                } else if (++run > longest_) {
                    longest_ = run;
                    longest_team_ = team;
                    longest_slot_ = slot;
                    longest_anim_ = p.anim_index;
                    longest_end_ = t;
                }
                int32_t& away = away_[team][slot];
                if (p.off_field != 0 || !off_ground(p.x, p.y)) {
                    away = 0;
                    continue;
                }
                longest_away_ = std::max(longest_away_, ++away);
                if (!strayed_[team][slot]) {
                    strayed_[team][slot] = true;
                    ++strayed_count_;
                    std::printf("t%d man %d:%d off the ground at %d,%d anim %u flags %x\n", t, team, slot,
                                p.x, p.y, p.anim_index, p.flags);
                }
            }
    }

    void print() const {
        std::printf("longest one-shot %d ticks", longest_);
        if (longest_ > 0)
            std::printf(" (man %d:%d anim %u to t%d)", longest_team_, longest_slot_, longest_anim_,
                        longest_end_);
        std::printf("\nmen off the ground %d (longest stay %d ticks)\n", strayed_count_, longest_away_);
    }

private:
    static bool off_ground(int32_t x, int32_t y) {
        const double a = (FIELD_HALF_LENGTH + GROUND_MARGIN);
        const double b = (FIELD_HALF_WIDTH + GROUND_MARGIN);
        return (x / a) * (x / a) + (y / b) * (y / b) > 1.0;
    }

    int32_t run_[TEAM_COUNT][TEAM_SLOTS] = {};
    int32_t away_[TEAM_COUNT][TEAM_SLOTS] = {};
    bool strayed_[TEAM_COUNT][TEAM_SLOTS] = {};
    int32_t longest_away_ = 0;
    int32_t longest_ = 0;
    int longest_team_ = 0;
    int longest_slot_ = 0;
    uint32_t longest_anim_ = 0;
    int32_t longest_end_ = 0;
    int strayed_count_ = 0;
};

// The kick-ins whose set play has a lead (kick phases 60, 66, 68 and 70): whether the kick waited for its
// kicking moment, how long after the kick time it came, and whether the lead stood within 1,024 of the
// ball where it came down (its first bounce, or the hands that took it). Also the kick-ins lost to the
// kick deadline, and the longest time from the behind's kick-in call to the kick.
class KickinLeads {
public:
    void look(uint8_t phase_before) {
        const uint8_t phase = match_state.phase;
        const bool up = (match_state.clock.flags & CLOCK_TIME_ON_PERIOD) != 0;
        if (phase == PHASE_KICKIN && phase_before != PHASE_KICKIN && phase_before != 0)
            called_ = match_state.clock.clock;
        if (phase == PHASE_FREE_KICK && phase_before >= PHASE_KICKIN &&
            phase_before <= PHASE_KICKIN_NO_PLAN && match_state.mark.award_kind == AWARD_KICK_DEADLINE)
            ++deadline_frees_;
        const bool lead_phase = phase == 60 || phase == 66 || phase == 68 || phase == 70;
        if (lead_phase && phase_before != phase && match_state.umpire.human_kicker == 0) {
            const int kicking = match_state.teams[0].team_side == match_state.mark.side_awarded ? 0 : 1;
            const int plan = kickin_plan_of_phase(static_cast<uint8_t>(phase - 1));
            const int index = match_state.teams[kicking].plan.pattern + (phase == 66 ? 1 : 0);
            const uint8_t slot = kickin_role_slot(plan, index);
            active_ = slot != NO_SLOT;
            kicked_ = false;
            lead_ = active_ ? player_ref(kicking, slot) : NO_PLAYER;
            kicker_ = match_state.roles.set_kicker;
        }
        if (!active_)
            return;
        const int32_t since = up ? match_state.clock.clock - match_state.umpire.kick_time
                                 : match_state.umpire.kick_time - match_state.clock.clock;
        if (!kicked_) {
            if (!lead_phase && phase != PHASE_OPEN_PLAY) {
                active_ = false; // the set play ended before the kick (a free kick, the siren)
                return;
            }
            if (match_state.roles.last_kicker == kicker_ && match_state.roles.ball_carrier != kicker_ &&
                (match_state.ball.state & BALL_MOVING) != 0) {
                kicked_ = true;
                ++leads_;
                if (since >= match_state.umpire.kick_delay)
                    ++waited_;
                waits_.push_back(since);
                longest_call_to_kick_ =
                    std::max(longest_call_to_kick_,
                             up ? match_state.clock.clock - called_ : called_ - match_state.clock.clock);
            }
            return;
        }
        const bool landed = match_state.ball.bounce_count > 0 ||
                            match_state.roles.ball_carrier != NO_PLAYER ||
                            match_state.roles.ball_official != NO_PLAYER;
        if (!landed)
            return;
        active_ = false;
        if (const MatchPlayer* lead = player_at(lead_)) {
            const double dx = lead->x - whole(match_state.ball.x);
            const double dy = lead->y - whole(match_state.ball.y);
            if (std::sqrt(dx * dx + dy * dy) <= 1024.0)
                ++at_ball_;
        }
    }

    void print() {
        std::sort(waits_.begin(), waits_.end());
        std::printf("kick-in leads %d, waited %d, median wait %d ticks, lead at the ball %d\n", leads_,
                    waited_, waits_.empty() ? 0 : waits_[waits_.size() / 2], at_ball_);
        std::printf("kick-in deadline frees %d, longest from the call to a lead kick %d ticks\n",
                    deadline_frees_, longest_call_to_kick_);
    }

private:
    bool active_ = false;
    bool kicked_ = false;
    PlayerRef lead_ = NO_PLAYER;
    PlayerRef kicker_ = NO_PLAYER;
    int32_t called_ = 0;
    int leads_ = 0;
    int waited_ = 0;
    int at_ball_ = 0;
    int deadline_frees_ = 0;
    int32_t longest_call_to_kick_ = 0;
    std::vector<int32_t> waits_;
};

// A whole match with both teams computer-driven from the toss to the final siren, nothing scripted: it
// restarts after the half-time stop with start kind 2 as the match loop does. Prints each team's figures,
// how often each set-piece phase was entered, the longest stay in a phase other than open play, the ticks
// and the checksum. Returns 1 when the siren never comes or a phase holds the match.
int full_match(uint32_t seed, int minutes, const char* picture_path, int picture_minute) {
    constexpr uint32_t TEAM_COLOURS[2][2] = {{0xC62828u, 0xFF8A80u}, {0x1565C0u, 0x82B1FFu}};
    MinutePicture picture;
    const int32_t picture_from = picture_minute * 3720;
    const int32_t picture_to = picture_from + 3720;
    int entered[256] = {};
    int longest = 0;
    int longest_phase = 0;
    int stay = 0;
    uint8_t phase = PHASE_MATCH_START;
    int32_t tick = 0;
    int last_disposals = 0;
    int last_handballs = 0;
    PlayerRef last_carrier = NO_PLAYER;
    int bounces_off_centre = 0;
    int centre_circle_frees = 0; // free kicks for a man in the centre circle before the bounce
    std::vector<int32_t> ball_across; // the ball's |y| on every tick of open play
    int capped = 0;
    OwnedMen owned;
    KickinLeads kickins;
    SetKicks set_kicks;
    const bool finished = orbtest::play_computer_match(seed, minutes, tick, [&](int32_t t) {
        kickins.look(phase);
        set_kicks.look(phase);
        if (match_state.phase != phase) {
            if (std::getenv("PROBE_PHASES") != nullptr)
                std::printf("t%d phase %d -> %d scores %d %d sides %d %d ball %d award %d\n", t, phase,
                            match_state.phase, match_state.teams[0].score, match_state.teams[1].score,
                            match_state.teams[0].team_side, match_state.teams[1].team_side,
                            whole(match_state.ball.x), match_state.mark.award_kind);
            phase = match_state.phase;
            ++entered[phase];
            // The umpire bounces the ball from his hand beside the centre, whichever end the goal was at.
            if (phase == PHASE_CENTRE_BALL_UP &&
                (std::abs(whole(match_state.ball.x)) > 1024 || std::abs(whole(match_state.ball.y)) > 1280))
                ++bounces_off_centre;
            if (phase == PHASE_FREE_KICK && match_state.mark.award_kind == AWARD_CENTRE_CIRCLE)
                ++centre_circle_frees;
            stay = 0;
        } else if (phase != PHASE_OPEN_PLAY && phase != 18 && ++stay > longest) {
            longest = stay;
            longest_phase = phase;
        }
        if (restart_cap_count.restarts != capped) {
            capped = restart_cap_count.restarts;
            std::printf("t%d restart at the wait cap: phase %d -> %d\n", t, match_state.previous_phase,
                        match_state.phase);
        }
        if (phase == PHASE_OPEN_PLAY)
            ball_across.push_back(std::abs(whole(match_state.ball.y)));
        if (picture_path != nullptr && t >= picture_from && t < picture_to) {
            for (int team = 0; team < TEAM_COUNT; ++team)
                for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
                    const MatchPlayer& p = team_player(team, slot);
                    if (p.off_field == 0)
                        picture.track(p.x, p.y, TEAM_COLOURS[team][t + 1 == picture_to ? 1 : 0]);
                }
            picture.track(whole(match_state.ball.x), whole(match_state.ball.y), 0xFFFFFFu);
            if (t + 1 == picture_to) {
                for (int team = 0; team < TEAM_COUNT; ++team)
                    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
                        const MatchPlayer& p = team_player(team, slot);
                        if (p.off_field == 0)
                            picture.mark(p.x, p.y, TEAM_COLOURS[team][1]);
                    }
                picture.mark(whole(match_state.ball.x), whole(match_state.ball.y), 0xFFF176u);
            }
        }
        if (std::getenv("PROBE_DEBUG") != nullptr && t % 500 == 0)
            print_state(t);
        // PROBE_FROM=T PROBE_TO=T: the state every tick of that window.
        if (const char* from = std::getenv("PROBE_FROM"); from != nullptr && t >= std::atoi(from)) {
            const char* to = std::getenv("PROBE_TO");
            if (to == nullptr || t <= std::atoi(to))
                print_state(t);
        }
        // PROBE_MAN=TEAM:SLOT: that man's animation, flags and motion every tick (of PROBE_FROM..PROBE_TO).
        if (const char* man = std::getenv("PROBE_MAN"); man != nullptr) {
            const char* from = std::getenv("PROBE_FROM");
            const char* to = std::getenv("PROBE_TO");
            const char* colon = std::strchr(man, ':');
            const int slot = std::clamp(colon != nullptr ? std::atoi(colon + 1) : 0, 0, TEAM_SLOTS - 1);
            if ((from == nullptr || t >= std::atoi(from)) && (to == nullptr || t <= std::atoi(to)))
                print_man(t, team_player(std::atoi(man) & 1, slot));
        }
        owned.look(t);
        if (std::getenv("PROBE_PASSAGE") != nullptr)
            trace_passage(t, last_disposals, last_handballs, last_carrier);
        if (std::getenv("PROBE_CAMERA") != nullptr)
            trace_camera(t);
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
    std::printf("\ncentre bounces %d off centre %d", entered[PHASE_CENTRE_BALL_UP], bounces_off_centre);
    std::printf("\ncentre circle frees %d", centre_circle_frees);
    std::printf("\nstoppages ball-ups %d throw-ins %d", entered[PHASE_BALL_UP_CALLED],
                entered[PHASE_THROW_IN_CALLED]);
    std::printf("\nlongest stoppage %d ticks in phase %d%s\n", longest, longest_phase,
                finished ? "" : (" (stopped in phase " + std::to_string(match_state.phase) + ")").c_str());
    std::printf("restarts at the wait cap %d\n", restart_cap_count.restarts);
    kickins.print();
    set_kicks.print();
    owned.print();
    if (!ball_across.empty()) {
        std::sort(ball_across.begin(), ball_across.end());
        std::printf("open play ball |y| median %d p90 %d\n", ball_across[ball_across.size() / 2],
                    ball_across[ball_across.size() * 9 / 10]);
    }
    if (picture_path != nullptr && !picture.write(picture_path)) {
        std::printf("cannot write %s\n", picture_path);
        return 1;
    }
    return finished ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    orb::app::connect_layers();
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
    if (std::strcmp(argv[1], "human") == 0 && argc >= 3) {
        // match_run_probe human SCRIPT [SEED [X Y [them|high|free|shot|freeaway|behind]]]: with X Y the
        // human's man starts there with the ball; with them the opponent nearest there has it; with high a
        // team-mate there kicks it long and the human's man waits where it comes down; with free his man is
        // paid a free kick there, and with shot he is also at once the kicker ready with his kick meter open;
        // with freeaway the opponent nearest there has the ball and the human's man, 2000 to his left, is
        // paid a free kick where he stands; with behind the opponent nearest there kicks a behind at the goal
        // the human's side defends.
        int32_t at[2] = {};
        if (argc >= 6) {
            at[0] = static_cast<int32_t>(std::strtol(argv[4], nullptr, 10));
            at[1] = static_cast<int32_t>(std::strtol(argv[5], nullptr, 10));
        }
        HumanScene scene = HumanScene::own_ball;
        if (argc >= 7 && std::strcmp(argv[6], "them") == 0)
            scene = HumanScene::opponent_ball;
        else if (argc >= 7 && std::strcmp(argv[6], "high") == 0)
            scene = HumanScene::high_kick;
        else if (argc >= 7 && std::strcmp(argv[6], "free") == 0)
            scene = HumanScene::free_kick;
        else if (argc >= 7 && std::strcmp(argv[6], "shot") == 0)
            scene = HumanScene::set_shot;
        else if (argc >= 7 && std::strcmp(argv[6], "freeaway") == 0)
            scene = HumanScene::free_kick_away;
        else if (argc >= 7 && std::strcmp(argv[6], "behind") == 0)
            scene = HumanScene::behind;
        return human_run(argv[2], argc >= 4 ? static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0)) : 0u,
                         argc >= 6 ? at : nullptr, scene);
    }
    if (std::strcmp(argv[1], "full") == 0) {
        // match_run_probe full SEED [MINUTES]
        const auto seed = argc >= 3 ? static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 0)) : 1u;
        const int minutes = argc >= 4 && argv[3][0] != '-' ? std::atoi(argv[3]) : 20;
        const char* picture_path = nullptr;
        int picture_minute = 2;
        for (int i = 3; i + 1 < argc; ++i) {
            if (std::strcmp(argv[i], "--picture") == 0)
                picture_path = argv[i + 1];
            else if (std::strcmp(argv[i], "--minute") == 0)
                picture_minute = std::max(0, std::atoi(argv[i + 1]));
        }
        bool swap = false;
        for (int i = 3; i < argc; ++i) {
            swap = swap || std::strcmp(argv[i], "--swap-clubs") == 0;
            if (std::strcmp(argv[i], "--fixture") == 0)
                orbtest::friendly_clubs.fixture = true;
            else if (std::strcmp(argv[i], "--home") == 0 && i + 1 < argc)
                orbtest::friendly_clubs.home = std::atoi(argv[i + 1]);
            else if (std::strcmp(argv[i], "--away") == 0 && i + 1 < argc)
                orbtest::friendly_clubs.away = std::atoi(argv[i + 1]);
        }
        const int clubs = static_cast<int>(orb::teams::builtin_team_database.count);
        for (const int club : {orbtest::friendly_clubs.home, orbtest::friendly_clubs.away})
            if (club < 0 || club >= std::max(clubs, 16)) {
                std::fprintf(stderr, "no club %d in the database\n", club);
                return 2;
            }
        orbtest::clubs_swapped = swap;
        if (swap)
            std::swap(orbtest::friendly_clubs.home, orbtest::friendly_clubs.away);
        // The men move by their animations here, as in the game: the set pieces wait for them.
        orbtest::PlayerFigures figures;
        orbtest::ScriptedWorld world;
        return full_match(seed, minutes < 1 ? 1 : minutes, picture_path, picture_minute);
    }
    if (std::strcmp(argv[1], "clubs") == 0) {
        // match_run_probe clubs: each database club's overall rating and its match squad's attribute
        // means, to set beside who wins.
        using namespace orb::teams;
        reset_database_store();
        for (int c = 0; c < static_cast<int>(builtin_team_database.count); ++c) {
            const TeamRecord* club = database_club(c);
            if (club == nullptr)
                continue;
            std::printf("club %d rating %d means", c, weighted_team_rating(*club));
            for (int a = 0; a < ATTRIBUTE_COUNT; ++a)
                std::printf(" %d", team_mean(*club, a));
            std::printf("\n");
        }
        return 0;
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
        // Everybody else stands still: the run checks the mark, not who else might go for the ball. An
        // opponent who won the bounce stands at the kicker's foot and would take the kick off it: the other
        // side's men within 2048 of him stand 2048 aside.
        orbtest::ScriptedMatch::freeze_players(true);
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& q = team_player(1, slot);
            if (octagonal_distance(q.x - carrier.x, q.y - carrier.y) < 2048)
                q.y = clamp16(q.y + (q.y < carrier.y ? -2048 : 2048));
        }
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
