#include "players/human_control.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "host/process.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/camera_view.h"
#include "match/field.h"
#include "match/loop_state.h"
#include "match/match_events.h"
#include "match/orders.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "match/setup.h"
#include "match/team_ai.h"
#include "players/anim_control.h"
#include "players/ball_options.h"
#include "players/carrier_choices.h"
#include "players/control_actions.h"
#include "players/locomotion.h"
#include "players/player_ai.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;
using match::NO_PLAYER;
using match::player_at;
using match::PlayerRef;
using match::ref_of;
using platform::ControllerState;

int32_t toss_call_timer = 0;
match::PlayerRef control_candidates[3] = {};

const int8_t DIRECTION_DX[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
const int8_t DIRECTION_DY[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
const uint8_t DIRECTION_FACING[9] = {0, 0, 32, 64, 96, 128, 160, 192, 224};

namespace {

constexpr uint8_t DIRECTION_INDEX[16] = {0, 1, 5, 0, 7, 8, 6, 0, 3, 2, 4, 0, 0, 0, 0, 0};

// Turn steps a tick of the rotate steering, by speed over top speed in 27 steps.
constexpr uint8_t TURN_TABLE[27] = {4, 4, 4, 3, 3, 3, 3, 3, 3, 2, 2, 2, 2, 2,
                                    2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1};

// The follow camera behind a human carrier, in camera units a field unit.
constexpr double CAMERA_UNITS = 0.390625;
constexpr int32_t FOLLOW_CAMERA_DISTANCE = 3072;
constexpr int FOLLOW_CAMERA = PLAYER_CAMERA;

bool ball_in_air() {
    return (match_state.ball.state & 0x60) == 0x60;
}

bool is_protected_zone_phase(uint8_t phase) {
    return phase == 41 || phase == 49 || phase == 9 || phase == 8 || phase == 42 || phase == 56;
}

int team_index_of(const MatchPlayer& player) {
    return player.team_index >= 0 && player.team_index < match::TEAM_COUNT ? player.team_index : -1;
}

// Within 64 steps of the line from the mark to the goal the kicker attacks.
bool on_line_to_goal(const MatchPlayer& mate, const MatchPlayer* kicker) {
    const match::MarkPoint& mark = match_state.mark;
    const int32_t goal_x =
        kicker != nullptr ? attacked_goal_x(*kicker) : (mark.side_awarded == 2 ? 24562 : -24562);
    const uint8_t to_goal = match::angle_to(goal_x - mark.x, -mark.y);
    const uint8_t to_mate = match::angle_to(mate.x - mark.x, mate.y - mark.y);
    return std::abs(static_cast<int8_t>(static_cast<uint8_t>(to_mate - to_goal))) < 64;
}

bool in_protected_zone(const MatchPlayer& mate) {
    if (!is_protected_zone_phase(match_state.phase))
        return false;
    const match::MatchBall& ball = match_state.ball;
    if (match::octagonal_distance(mate.x - match::whole(ball.x), mate.y - match::whole(ball.y)) > 7680)
        return false;
    const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    const match::MarkPoint& mark = match_state.mark;
    const bool near_kicker =
        kicker != nullptr && match::octagonal_distance(mate.x - kicker->x, mate.y - kicker->y) <= 1792;
    const bool near_mark = match::octagonal_distance(mate.x - mark.x, mate.y - mark.y) <= 1792;
    return (near_kicker || near_mark) && !on_line_to_goal(mate, kicker);
}

const PlayerRef* candidate_order(int* count) {
    const match::PlayerLists& lists = match_state.lists;
    *count = std::clamp<int>(lists.player_array_count, 0, match::MAX_ACTIVE_PLAYERS);
    return ball_in_air() ? lists.by_aim : lists.player_array;
}

void release_player(PlayerRef ref) {
    if (MatchPlayer* held = player_at(ref)) {
        held->controller = 0;
        held->flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_HUMAN);
    }
}

void clear_sprints() {
    for (PlayerRef ref : control_candidates)
        if (MatchPlayer* p = player_at(ref)) {
            p->sprint_ticks = 0;
            p->sprint_cooldown = 0;
        }
}

// Gathers up to n candidates of `player`, `first` first when he is missing, and gives them the controller.
void deal_controller(ControllerState& controller, const MatchPlayer& player, MatchPlayer& first, int n) {
    const match::ControllerRef ref =
        static_cast<match::ControllerRef>(&controller - platform::controllers.records + 1);
    std::fill(std::begin(control_candidates), std::end(control_candidates), NO_PLAYER);
    clear_controller_slots(controller);
    const int listed = claim_control_slot(player, n, 0);
    const PlayerRef wanted = ref_of(first);
    if (std::find(control_candidates, control_candidates + listed, wanted) == control_candidates + listed) {
        for (int i = 2; i > 0; --i)
            control_candidates[i] = control_candidates[i - 1];
        control_candidates[0] = wanted;
    }
    int slot = 0;
    for (PlayerRef candidate : control_candidates) {
        MatchPlayer* p = player_at(candidate);
        if (p == nullptr)
            continue;
        p->controller = ref;
        p->flags |= match::PLAYER_FLAG_HUMAN;
        controller.players[slot++] = static_cast<platform::PlayerRef>(candidate);
    }
}

// A slotted player without his controller reference: references are made to follow slot 0.
void repair_controller_links() {
    platform::ControllersState& all = platform::controllers;
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        for (int s = 0; s < match::TEAM_SLOTS; ++s) {
            MatchPlayer& p = match::team_player(t, s);
            if (p.controller == 0)
                continue;
            const PlayerRef ref = ref_of(p);
            int first = -1;
            int count = 0;
            for (int c = 0; c < platform::CONTROLLER_COUNT; ++c)
                if (static_cast<PlayerRef>(all.records[c].players[0]) == ref) {
                    if (first < 0)
                        first = c;
                    ++count;
                }
            if (count == 0) {
                p.controller = 0;
            } else if (count > 1) {
                p.controller = static_cast<match::ControllerRef>(first + 1);
            }
        }
    }
    for (int c = 0; c < platform::CONTROLLER_COUNT; ++c)
        if (MatchPlayer* p = player_at(static_cast<PlayerRef>(all.records[c].players[0]));
            p != nullptr && p->controller == 0)
            p->controller = static_cast<match::ControllerRef>(c + 1);
}

// The controlled carrier's options for the markers: his kicks, the chosen one first, and his handballs.
void fill_carrier_options(const MatchPlayer& carrier) {
    match::CarrierOptions& options = match_state.carrier_options;
    options = match::CarrierOptions{};
    int k = 0;
    for (int i = 0; i < SHOT_LIST_LENGTH && k < match::CARRIER_OPTION_SLOTS - 1; ++i) {
        const ShotTarget& shot = shot_lists.kick[i];
        if (shot.target == NO_PLAYER)
            break;
        const bool chosen = shot.target == carrier.kick_receiver && carrier.kick_receiver != NO_PLAYER;
        options.kick_options[k++] = {chosen ? -1 : static_cast<int32_t>(shot.target), shot.angle};
    }
    int h = 0;
    for (int i = 0; i < SHOT_LIST_LENGTH && h < match::CARRIER_OPTION_SLOTS - 1; ++i) {
        const ShotTarget& pass = shot_lists.handball[i];
        if (pass.target == NO_PLAYER)
            break;
        options.pass_options[h++] = {static_cast<int32_t>(pass.target), pass.angle};
    }
}

bool is_spoil_leap_anim(uint32_t anim) {
    switch (anim) {
    case 331:
    case 334:
    case 337:
    case 340:
    case 343:
    case 346:
    case 349:
    case 352:
        return true;
    default:
        return false;
    }
}

bool is_kick_anim(uint32_t anim) {
    return anim == 21 || anim == 22 || anim == 23 || anim == 237 || anim == 238;
}

bool switch_held_back(uint8_t phase) {
    return phase == 3 || phase == 19 || phase == 20 || phase == 22 || phase == 23 || phase == 24 ||
           phase == 11 || phase == 39 || phase == 52 || phase == 57 || (phase >= 58 && phase <= 72);
}

// The modes of the team's choices at stoppages: the restart side, the bounce pattern, the throw-in side,
// the set plays and the toss.
bool is_choice_mode(int mode) {
    return mode == 11 || mode == 12 || mode == 14 || (mode >= 18 && mode <= 35);
}

bool paused() {
    return match::match_loop.hold_frame != 0;
}

// The stick as the stoppage menus and the rotate steering read it, untouched by the camera: up and down
// choose, left and right step back and on; up runs forward, down back, left and right turn.
void read_menu_and_turn_bits(ControllerState& record) {
    record.menu_bits = static_cast<uint8_t>(record.raw_directions & 15);
    record.turn_bits = record.menu_bits;
    record.kick_bits = static_cast<uint8_t>(record.buttons & 1);
}

void read_controller_directions(ControllerState& record) {
    read_menu_and_turn_bits(record);
    record.dir_index = direction_from_bits(record.directions);
    record.dir_x = DIRECTION_DX[record.dir_index];
    record.dir_y = DIRECTION_DY[record.dir_index];
    record.dir_facing = DIRECTION_FACING[record.dir_index];
}

// The match's figures as last seen, so the trace names each new act of a human's man once.
struct ActTally {
    uint16_t kicks[match::TEAM_COUNT];
    uint16_t handballs[match::TEAM_COUNT];
    uint8_t tackles[match::TEAM_COUNT][match::TEAM_SLOTS];
    uint8_t marks[match::TEAM_COUNT][match::TEAM_SLOTS];
};
ActTally act_tally{};

void trace_act(const char* act, const MatchPlayer* p) {
    if (p == nullptr || p->controller == 0)
        return;
    const std::string line = std::string("human ") + act + " " + std::to_string(p->team_index) + ":" +
                             std::to_string(p->position) + " at " + std::to_string(p->x) + " " +
                             std::to_string(p->y);
    host::trace(line.c_str());
}

// Kicks, handballs, tackles and marks by a man a controller drives go to the program's trace: what a
// human did, apart from what the computer did around him. A figure that went down (a new match) is only
// taken up.
void trace_human_acts() {
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        const match::MatchTeam& team = match_state.teams[t];
        if (team.kicks > act_tally.kicks[t])
            trace_act("kick", player_at(match_state.roles.last_kicker));
        if (team.handballs > act_tally.handballs[t])
            trace_act("handball", player_at(match_state.ai.last_handballer));
        act_tally.kicks[t] = team.kicks;
        act_tally.handballs[t] = team.handballs;
        for (int s = 0; s < match::TEAM_SLOTS; ++s) {
            const MatchPlayer& p = match::team_player(t, s);
            if (p.tackles_made > act_tally.tackles[t][s])
                trace_act("tackle", &p);
            if (p.marks > act_tally.marks[t][s])
                trace_act("mark", &p);
            act_tally.tackles[t][s] = p.tackles_made;
            act_tally.marks[t][s] = p.marks;
        }
    }
}

// The marker flag (the yellow ring on the ground) picks out, for each controller, the man it leads under a
// kick in the air when a leap now would go up for it: the man about to take the mark.
void mark_men_under_the_ball() {
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int s = 0; s < match::TEAM_SLOTS; ++s)
            match::team_player(t, s).marker_flag = 0;
    if (match::ball_free_in_air() == 0)
        return;
    for (const ControllerState& record : platform::controllers.records)
        for (const platform::PlayerRef ref : record.players)
            if (MatchPlayer* p = player_at(static_cast<PlayerRef>(ref));
                p != nullptr && p->controller != 0 && is_lead_controlled_player(*p) && leap_reaches_ball(*p))
                p->marker_flag = 1;
}

} // namespace

int direction_from_bits(uint8_t bits) {
    return DIRECTION_INDEX[bits & 15];
}

uint16_t control_mode_for_phase(uint8_t phase) {
    switch (phase) {
    case 1:
    case 18:
    case 27:
        return 0;
    case 3:
        return 10;
    case 7:
    case 8:
    case 9:
    case 42:
        return 6;
    case 11:
    case 57:
        return 11;
    case 13:
        return 13;
    case 22:
        return 34;
    case 23:
        return 35;
    case 39:
        return 14;
    case 41:
    case 45:
    case 49:
    case 56:
        return 7;
    case 52:
        return 12;
    case 53:
        return 15;
    case 54:
        return 16;
    default:
        return phase >= 58 && phase <= 73 ? static_cast<uint16_t>(phase - 40) : 5;
    }
}

ControllerState* controller_of(const MatchPlayer& player) {
    if (player.controller == 0 || player.controller > platform::CONTROLLER_COUNT)
        return nullptr;
    return &platform::controllers.records[player.controller - 1];
}

int men_per_controller(const MatchPlayer& player) {
    const int t = team_index_of(player);
    const int n = t < 0 ? 1 : match::team_options[t].men_controlled;
    // A count of 0 would leave a switching controller driving nobody.
    return std::clamp(n, 1, 3);
}

bool is_eligible_team_mate(const MatchPlayer& player, const MatchPlayer& mate) {
    // An injured man lies down or limps off for the rest of the match: he can never play the ball.
    return &mate != &player && mate.side == player.side && !match::is_official(mate) &&
           mate.controller == 0 && mate.off_field == 0 && mate.injured == 0 &&
           mate.position < match::FIELD_POSITIONS && (mate.flags2 & match::FLAGS2_LEFT_OUT) == 0 &&
           !in_protected_zone(mate);
}

int may_take_control(const MatchPlayer& player, int check) {
    if (check == 0)
        return 1;
    const uint8_t phase = match_state.phase;
    if (is_protected_zone_phase(phase))
        return ref_of(player) == match_state.roles.set_kicker ? 0 : 1;
    if (phase == 13 || phase == 53 || phase == 54 || phase == 10 || phase == 57 || phase == 11 ||
        phase == 12) {
        const int t = team_index_of(player);
        if (t >= 0 && player.position == match_state.teams[t].role_numbers[0])
            return 0;
    }
    return 1;
}

int claim_control_slot(const MatchPlayer& player, int count, int first) {
    count = std::clamp(count, 0, 3);
    int listed = std::clamp(first, 0, 3);
    int n = 0;
    const PlayerRef* order = candidate_order(&n);
    for (int i = 0; i < n && listed < count; ++i) {
        const MatchPlayer* mate = player_at(order[i]);
        if (mate != nullptr && is_eligible_team_mate(player, *mate))
            control_candidates[listed++] = order[i];
    }
    return listed;
}

void clear_controller_slots(ControllerState& controller) {
    for (platform::PlayerRef& slot : controller.players) {
        release_player(static_cast<PlayerRef>(slot));
        slot = platform::NO_PLAYER;
    }
}

void assign_controller_to_player(MatchPlayer& player, MatchPlayer& to, int count, int check) {
    ControllerState* controller = controller_of(player);
    if (controller == nullptr || (to.controller != 0 && to.controller != player.controller))
        return;
    if (may_take_control(player, check) != 0)
        deal_controller(*controller, player, to, count);
    clear_sprints();
}

void reassign_controller_from_player(MatchPlayer& player) {
    ControllerState* controller = controller_of(player);
    if (controller == nullptr)
        return;
    const match::ControllerRef ref = player.controller;
    clear_controller_slots(*controller);
    player.controller = ref;
    player.flags |= match::PLAYER_FLAG_HUMAN;
    controller->players[0] = static_cast<platform::PlayerRef>(ref_of(player));
    player.sprint_ticks = 0;
    player.sprint_cooldown = 0;
}

// Only his controller ends the wait for a human side's set kick; after a pause (the links cleared), a
// switch or a press that passed control on, the side's controller would drive other men and the match
// would wait for good.
void give_kicker_his_controller(MatchPlayer& kicker) {
    const int t = team_index_of(kicker);
    if (t < 0 || match_state.teams[t].controller_count == 0)
        return;
    platform::ControllersState& all = platform::controllers;
    if (kicker.controller != 0) {
        const ControllerState* own = controller_of(kicker);
        if (own != nullptr && static_cast<PlayerRef>(own->players[0]) == ref_of(kicker))
            return;
    } else {
        int found = -1;
        for (int c = 0; c < platform::CONTROLLER_COUNT && found < 0; ++c) {
            const MatchPlayer* lead = player_at(static_cast<PlayerRef>(all.records[c].players[0]));
            if (lead != nullptr && lead->team_index == t)
                found = c;
        }
        if (found < 0)
            return;
        kicker.controller = static_cast<match::ControllerRef>(found + 1);
    }
    reassign_controller_from_player(kicker);
}

void reset_team_controllers(MatchPlayer& player) {
    const int t = team_index_of(player);
    if (t < 0)
        return;
    for (int s = 0; s < match::FIELD_POSITIONS; ++s) {
        const MatchPlayer& p = match::team_player(t, s);
        if (p.controller == 0)
            continue;
        const match::ControllerRef ref = p.controller;
        if (ControllerState* controller = controller_of(p))
            clear_controller_slots(*controller);
        if (ControllerState* mine = controller_of(player); mine != nullptr && player.controller != ref)
            clear_controller_slots(*mine);
        player.controller = ref;
        reassign_controller_from_player(player);
        return;
    }
}

void pick_controlled_player(MatchPlayer& player) {
    ControllerState* controller = controller_of(player);
    if (match_state.phase == match::PHASE_MELEE || controller == nullptr ||
        static_cast<PlayerRef>(controller->players[0]) != ref_of(player))
        return;
    int n = 0;
    const PlayerRef* order = candidate_order(&n);
    MatchPlayer* chosen = nullptr;
    for (int i = 0; i < n && chosen == nullptr; ++i) {
        MatchPlayer* mate = player_at(order[i]);
        // The first team-mate free to play, whoever drives him.
        if (mate != nullptr && mate != &player && mate->side == player.side && !match::is_official(*mate) &&
            mate->off_field == 0 && mate->position < match::FIELD_POSITIONS &&
            (mate->flags2 & match::FLAGS2_LEFT_OUT) == 0 && !in_protected_zone(*mate))
            chosen = mate;
    }
    if (chosen == nullptr || (chosen->controller != 0 && chosen->controller != player.controller))
        return;
    if (may_take_control(player, 1) != 0) {
        // The others he drove are free again for the deal.
        deal_controller(*controller, player, *chosen, men_per_controller(player));
    }
    clear_sprints();
}

void set_controlled_flag_all() {
    for (match::MatchTeam& team : match_state.teams)
        for (match::PlayerSlot& slot : team.players)
            if (slot.player.controller != 0)
                slot.player.flags2 |= match::FLAGS2_DIRECT_CONTROL;
}

void clear_controlled_flag_all() {
    for (match::MatchTeam& team : match_state.teams)
        for (match::PlayerSlot& slot : team.players)
            if (slot.player.controller != 0)
                slot.player.flags2 &= static_cast<uint16_t>(~match::FLAGS2_DIRECT_CONTROL);
}

void control_follows_take(MatchPlayer& taker) {
    const int t = team_index_of(taker);
    if (t < 0 || match_state.teams[t].controller_count == 0)
        return;
    if (taker.controller != 0) {
        assign_controller_to_player(taker, taker, men_per_controller(taker), 0);
        return;
    }
    // The controller of his team whose player is farthest from the ball takes him; with two or more the
    // previous carrier's controller is passed over.
    MatchPlayer* farthest = nullptr;
    int32_t best = -1;
    const PlayerRef previous = match_state.roles.previous_carrier;
    for (ControllerState& record : platform::controllers.records) {
        MatchPlayer* p = player_at(static_cast<PlayerRef>(record.players[0]));
        if (p == nullptr || p->team_index != t || p->controller == 0)
            continue;
        if (match_state.teams[t].controller_count >= 2 && ref_of(*p) == previous)
            continue;
        if (p->ball_distance >= best) {
            best = p->ball_distance;
            farthest = p;
        }
    }
    if (farthest != nullptr)
        assign_controller_to_player(*farthest, taker, men_per_controller(taker), 0);
}

void control_follows_release(MatchPlayer& previous, bool kicked) {
    if (previous.controller == 0 || !kicked)
        return;
    // After a kick the controller goes to the first free man of his side nearest the ball.
    const match::PlayerLists& lists = match_state.lists;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        MatchPlayer* p = player_at(lists.player_array[i]);
        if (p == nullptr || p == &previous || p->side != previous.side || match::is_official(*p) ||
            p->off_field != 0 || p->controller != 0 || player_cannot_act(*p) != 0)
            continue;
        assign_controller_to_player(previous, *p, men_per_controller(previous), 0);
        return;
    }
}

void reassign_controllers_at_restart() {
    platform::ControllersState& all = platform::controllers;
    PlayerRef first_of[platform::CONTROLLER_COUNT] = {};
    for (int c = 0; c < platform::CONTROLLER_COUNT; ++c) {
        first_of[c] = static_cast<PlayerRef>(all.records[c].players[0]);
        clear_controller_slots(all.records[c]);
    }
    for (int c = 0; c < platform::CONTROLLER_COUNT; ++c) {
        MatchPlayer* was = player_at(first_of[c]);
        if (was == nullptr)
            continue;
        std::fill(std::begin(control_candidates), std::end(control_candidates), NO_PLAYER);
        int listed = 0;
        int n = 0;
        const PlayerRef* order = candidate_order(&n);
        const int count = men_per_controller(*was);
        for (int i = 0; i < n && listed < count; ++i) {
            MatchPlayer* mate = player_at(order[i]);
            if (mate == nullptr || mate->side != was->side || match::is_official(*mate) ||
                mate->controller != 0 || mate->off_field != 0 || mate->injured != 0 ||
                mate->position >= match::FIELD_POSITIONS)
                continue;
            if (match_state.phase != match::PHASE_MELEE &&
                (in_set_shot_range(*mate) || (mate->flags2 & match::FLAGS2_LEFT_OUT) != 0))
                continue;
            control_candidates[listed++] = order[i];
        }
        // Nobody eligible: he keeps the man he had.
        if (listed == 0)
            control_candidates[listed++] = first_of[c];
        for (int slot = 0; slot < listed; ++slot) {
            MatchPlayer* p = player_at(control_candidates[slot]);
            p->controller = static_cast<match::ControllerRef>(c + 1);
            p->flags |= match::PLAYER_FLAG_HUMAN;
            all.records[c].players[slot] = static_cast<platform::PlayerRef>(control_candidates[slot]);
        }
        clear_sprints();
    }
}

void give_controllers_designated_players() {
    const PlayerRef designated = match::phase_flags.designated_player;
    MatchPlayer* p = player_at(designated);
    if (p == nullptr)
        return;
    const int t = team_index_of(*p);
    if (t < 0 || match_state.teams[t].controller_count == 0)
        return;
    for (int c = 0; c < platform::CONTROLLER_COUNT; ++c) {
        MatchPlayer* held = player_at(static_cast<PlayerRef>(platform::controllers.records[c].players[0]));
        if (held == nullptr || held->team_index != t || p->controller != 0)
            continue;
        // The set-up binds a controller's slot before its player's link.
        held->controller = static_cast<match::ControllerRef>(c + 1);
        assign_controller_to_player(*held, *p, men_per_controller(*p), 0);
    }
}

void update_player_decisions() {
    if (paused())
        return;
    mark_men_under_the_ball();
    platform::ControllersState& all = platform::controllers;
    for (int c = 0; c < platform::CONTROLLER_COUNT; ++c) {
        ControllerState& record = all.records[c];
        MatchPlayer* first = player_at(static_cast<PlayerRef>(record.players[0]));
        if (first == nullptr)
            continue;
        // A set kicker standing with the ball gives up his control flag each tick he is driven (his wait
        // is measured on the match's ticks): skipping the next tick as well would drop every other press
        // of his kick.
        const bool set_kicker_stands = control_mode_for_phase(match_state.phase) == 7 &&
                                       ref_of(*first) == match_state.roles.set_kicker &&
                                       ref_of(*first) == match_state.roles.ball_carrier;
        if ((first->flags & match::PLAYER_FLAG_HUMAN) == 0 && !set_kicker_stands) {
            first->flags |= match::PLAYER_FLAG_HUMAN;
            // Links cleared since the last tick (the sheets reloaded on coming back from the menus) are
            // mended as the control pass mends them. The team AI takes the men's control flags every tick
            // at some stoppages while it walks them to their places, so the pass would never come to it
            // there: the controller would drive nobody (no name over his man, no press to skip the wait,
            // no choice reaching him) until the stoppage's end dealt him men again.
            if (first->controller == 0)
                repair_controller_links();
            // The team's choices at those stoppages are the controller's all the same.
            const int mode = control_mode_for_phase(match_state.phase);
            if (is_choice_mode(mode)) {
                read_controller_directions(record);
                for (const platform::PlayerRef ref : record.players)
                    if (MatchPlayer* p = player_at(static_cast<PlayerRef>(ref)))
                        phase_action_table(*p, mode);
            }
            continue;
        }
        read_controller_directions(record);

        bool holds_kicker = false;
        bool holds_carrier = false;
        for (int slot = 0; slot < 3; ++slot) {
            const auto ref = static_cast<PlayerRef>(record.players[slot]);
            if (ref == NO_PLAYER)
                continue;
            holds_kicker = holds_kicker || ref == match_state.ai.kick_pending;
            if (ref == match_state.roles.ball_carrier) {
                holds_carrier = true;
                std::swap(record.players[0], record.players[slot]);
            }
        }
        const int slots = holds_carrier ? 1 : 3;
        for (int slot = 0; slot < slots; ++slot) {
            MatchPlayer* p = player_at(static_cast<PlayerRef>(record.players[slot]));
            if (p == nullptr)
                continue;
            if (p->controller == 0)
                repair_controller_links();
            const uint16_t state_before = p->ai_state;
            const int switched = control_player_step(*p, holds_kicker, holds_carrier);
            // Only a controller whose option sends kicks into space keeps the kick button's mark: any
            // other kick goes where the button aimed it.
            if ((record.option_bits & 1) == 0)
                p->kick_to_space = 0;
            if (switched != 0) {
                trace_human_acts();
                return;
            }
            // A standing set kicker's press gives him his kick or handball after he has let his control flag
            // go; the next tick's orders would idle him before his AI took it.
            const bool set_kick_given = ref_of(*p) == match_state.roles.set_kicker &&
                                        p->ai_state != state_before &&
                                        (p->ai_state == 49 || p->ai_state == 22);
            if (((p->flags & match::PLAYER_FLAG_HUMAN) != 0 || set_kick_given) &&
                (p->flags & match::PLAYER_FLAG_ONE_SHOT) == 0) {
                player_ai_step(*p);
                update_player_steering(*p);
            }
        }
    }
    trace_human_acts();
}

int control_player_step(MatchPlayer& q, bool holds_kicker, bool holds_carrier) {
    ControllerState* controller = controller_of(q);
    if (is_spoil_leap_anim(q.anim_index)) {
        ctl_steer_spoil(q);
        return 0;
    }
    // A kick goes into space only while its button is kept down: let go before the ball leaves the
    // boot, it goes to the man the kick was aimed at.
    if (controller != nullptr && (controller->kick_bits & 1) == 0 &&
        (q.ai_state == 49 || match_state.ai.last_action == 49 || is_kick_anim(q.anim_index)))
        q.kick_to_space = 0;
    const uint8_t phase = match_state.phase;
    if (controller != nullptr && !holds_kicker && !holds_carrier && q.ai_state != 23 &&
        (controller->pressed & 15) == 1) {
        const int t = team_index_of(q);
        const bool set_play_active = t >= 0 && match_state.teams[t].plan.ready != 0;
        if (!switch_held_back(phase) || set_play_active) {
            pick_controlled_player(q);
            return 1;
        }
    }
    // Paid a free kick away from the ball, he is walked to it by the team AI, and with it to his mark;
    // the controller has him back once he holds it there.
    const bool holds = ref_of(q) == match_state.roles.ball_carrier;
    if (phase == match::PHASE_FREE_KICK && ref_of(q) == match_state.roles.set_kicker &&
        (holds ? !match::at_free_kick_mark(q) : match_state.phases.kicker_fetches != 0)) {
        q.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_HUMAN);
        return 0;
    }
    q.flags |= match::PLAYER_FLAG_HUMAN;
    if (phase == match::PHASE_OPEN_PLAY && player_cannot_act(q) == 0) {
        if (q.lead_flag != 0)
            start_best_option_a(q);
        else
            start_best_option_e(q);
        start_best_option_c(q);
        if (player_cannot_act(q) != 0)
            return 0;
    }
    int mode = control_mode_for_phase(phase);
    const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    switch (mode) {
    case 20:
    case 22:
    case 24:
    case 26:
    case 28:
    case 30:
    case 32:
    case 33: {
        const bool loose = (match_state.ball.state & match::BALL_MOVING) == 0 &&
                           (match_state.ball.flags & match::BALL_FLAG_HELD) == 0;
        phase_action_table(q, carrier != nullptr || loose ? mode : 3);
        return 0;
    }
    case 0:
        if (carrier == nullptr) {
            mode = q.ai_state == 23 ? 8 : 3;
        } else if (holds_carrier) {
            if (ref_of(q) == match_state.ai.kick_pending)
                step_kick_power_meter();
            fill_carrier_options(*carrier);
            mode = &q == carrier ? 0 : 1;
        } else {
            mode = q.team == carrier->team ? 1 : 2;
        }
        break;
    case 6:
    case 7: {
        const PlayerRef self = ref_of(q);
        if (mode == 6 && self == match_state.ai.kick_pending)
            break;
        if (mode == 7 && &q == carrier) {
            if (match::inside_field(q.x, q.y) == 0)
                mode = 4;
            break;
        }
        if (self == match_state.roles.man_on_mark) {
            man_on_mark_control(q);
            mode = (q.flags & match::PLAYER_FLAG_HUMAN) != 0 ? 17 : 3;
            break;
        }
        mode = 3;
        break;
    }
    default:
        break;
    }
    phase_action_table(q, mode);
    return 0;
}

void phase_action_table(MatchPlayer& q, int mode) {
    if (paused() || mode < 0 || mode >= CONTROL_MODES)
        return;
    run_held_action(mode, 0, q);
    ControllerState* controller = controller_of(q);
    if (controller == nullptr || !is_lead_controlled_player(q))
        return;
    // A button let go runs slot 0; at a stoppage's choices an arrow newly pressed does too, so that the
    // arrows choose and a button confirms (a button's press would confirm before its release chose).
    if ((controller->released & 15) != 0 ||
        (is_choice_mode(mode) && (controller->raw_directions_set & 15) != 0))
        run_pressed_action(mode, 0, q);
    const int pressed = static_cast<int>(controller->pressed & 15);
    if (pressed != 0) {
        const int t = team_index_of(q);
        if (match_state.phase == match::PHASE_OPEN_PLAY && t >= 0 &&
            match::team_options[t].auto_offload != 0) {
            // A press while his kick or handball is under way (the ball not yet gone) decides nothing: the
            // disposal it chose would start over, counted and traced again.
            if ((q.flags & (match::PLAYER_FLAG_KICKING | match::PLAYER_FLAG_HANDBALLING)) == 0)
                assisted_decision(q);
        } else
            run_pressed_action(mode, pressed, q);
    }
    const int held = static_cast<int>(controller->buttons & 15);
    if (held != 0)
        run_held_action(mode, held, q);
}

void assisted_decision(MatchPlayer& q) {
    if (match_state.phase == match::PHASE_OPEN_PLAY) {
        MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
        const int first_order = q.order_count;
        (void)first_order;
        q.order_count = 0;
        if (carrier == &q) {
            const match::PlayerLists& lists = match_state.lists;
            MatchPlayer* opponent = nullptr;
            for (int i = 1; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
                MatchPlayer* p = player_at(lists.player_array[i]);
                if (p != nullptr && !match::is_official(*p) && p->side != q.side && p->off_field == 0 &&
                    (p->flags2 & match::FLAGS2_LEFT_OUT) == 0 && player_cannot_act(*p) == 0) {
                    opponent = p;
                    break;
                }
            }
            const int32_t reference = opponent != nullptr ? opponent->ball_distance : q.ball_distance;
            ai_carrier_default_order(q);
            match::carrier_open_play(q);
            ai_carrier_handball(q, reference);
            order_carrier_fallback(q, opponent, reference);
        } else if (carrier != nullptr) {
            match::order_chase_carrier(q);
            match::scan_opponents(q);
            order_support_position(q);
        } else {
            ai_choose_disposal(q);
            start_best_option_e(q);
            start_best_option_a(q);
            start_best_option_b(q);
            start_best_option_c(q);
        }
    }
    // His own queue decides: the strongest order the quotas allow, or a single one whatever they say.
    const int count = std::clamp<int>(q.order_count, 0, match::ORDER_QUEUE_LENGTH);
    int best = -1;
    for (int i = 0; i < count; ++i) {
        if (q.orders[i].priority <= 0)
            continue;
        if (count > 1 && match::order_is_blocked(q, i, 0) != 0)
            continue;
        if (best < 0 || q.orders[i].priority > q.orders[best].priority)
            best = i;
    }
    if (best < 0) {
        q.ai_state = 0;
        return;
    }
    const match::PlayerOrder& order = q.orders[best];
    q.ai_state = order.code;
    q.target_player = order.argument;
    q.target_x = order.x;
    q.target_y = order.y;
    q.target_facing = order.extra;
    q.order_priority = order.priority;
}

void steer_human_player(MatchPlayer& q) {
    ControllerState* controller = controller_of(q);
    const uint8_t turn = controller != nullptr ? controller->turn_bits : 0;
    if ((turn & 12) != 0) {
        const int32_t speed = match::hypot_int(q.vel_x, q.vel_y);
        // A top speed of 0 counts as 1.
        const int32_t top = std::max<int32_t>(1, q.top_speed);
        const int i = static_cast<int>(std::min<int64_t>(26, int64_t{26} * speed / top));
        if ((turn & 4) != 0)
            q.facing = static_cast<uint16_t>((q.facing - TURN_TABLE[i]) & 0xFF);
        if ((turn & 8) != 0)
            q.facing = static_cast<uint16_t>((q.facing + TURN_TABLE[i]) & 0xFF);
    }
    const uint8_t facing = static_cast<uint8_t>(q.facing);
    auto stop = [&q] {
        if (is_walking_back_anim(q.anim_index) != 0)
            set_player_anim(q, 0, 0, 1.0);
        q.ai_state = 0;
        q.target_x = q.x;
        q.target_y = q.y;
    };
    if ((turn & 1) != 0) {
        if (is_walking_back_anim(q.anim_index) != 0) {
            stop();
        } else {
            q.target_x = match::clamp16(q.x + match::sin_mul(facing, 1536));
            q.target_y = match::clamp16(q.y + match::cos_mul(facing, 1536));
            q.ai_state = 6;
        }
    } else if ((turn & 2) != 0) {
        if (q.anim_index == 0 || q.anim_index == 5) {
            set_player_anim(q, 147, 0, 1.0);
            q.target_x = match::clamp16(q.x + match::sin_mul(facing, 1536));
            q.target_y = match::clamp16(q.y + match::cos_mul(facing, 1536));
            q.ai_state = 6;
        } else {
            stop();
        }
    } else {
        stop();
    }
    if (controller != nullptr) {
        controller->previous_dir_x = controller->dir_x;
        controller->previous_dir_y = controller->dir_y;
    }
    MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
    if (carrier == &q && match_state.phase == match::PHASE_OPEN_PLAY)
        ai_carrier_default_order(q);
    q.steer_facing = q.facing;
    q.target_facing = q.facing;
    q.to_target_x = match::clamp16(int32_t{q.target_x} - q.x);
    q.to_target_y = match::clamp16(int32_t{q.target_y} - q.y);
    if (carrier == &q) {
        match::CameraState& camera = match::cameras[FOLLOW_CAMERA];
        const double height = camera.eye[1];
        const double eye_x = (q.x - match::sin_mul(facing, FOLLOW_CAMERA_DISTANCE)) * CAMERA_UNITS;
        const double eye_z = (q.y - match::cos_mul(facing, FOLLOW_CAMERA_DISTANCE)) * CAMERA_UNITS;
        const double look_x = (q.x + match::sin_mul(facing, FOLLOW_CAMERA_DISTANCE)) * CAMERA_UNITS;
        const double look_z = (q.y + match::cos_mul(facing, FOLLOW_CAMERA_DISTANCE)) * CAMERA_UNITS;
        match::camera_events.set_camera_eye(camera, eye_x, height, eye_z);
        match::camera_events.set_camera_look_at(camera, look_x,
                                                match::whole(match_state.ball.z) * CAMERA_UNITS, look_z);
    }
}

uint8_t kick_state_of(int32_t kind) {
    switch (kind) {
    case 17:
    case 18:
    case 42:
    case 43:
    case 49:
        return static_cast<uint8_t>(kind);
    default:
        // The team's set-shot kick types 0..3 name no kick of the player AI: his kick is the plain one.
        return 49;
    }
}

void start_kick_aim(MatchPlayer& kicker, int32_t kind, int32_t second_stage) {
    if (kicker.controller == 0)
        return;
    // The meter's last press hands his kick to this AI state: a set shot turns to its target first.
    kicker.kick_action = kick_state_of(kind);
    match_state.ai.kick_pending = ref_of(kicker);
    if (second_stage == 0)
        match::hud_events.start_kick_power(kicker);
    else
        match::hud_events.start_kick_power_stage2(match_state.umpire.kick_delay);
}

void step_kick_power_meter() {
    match::MatchLoopState& loop = match::match_loop;
    if (loop.kick_meter_active == 0)
        return;
    if (loop.kick_meter_value == 100.0f) {
        loop.kick_meter_value = 0.0f;
        loop.kick_meter_active = 0;
    }
    loop.kick_meter_value += 3.3f;
    if (loop.kick_meter_value > 100.0f)
        loop.kick_meter_value = 100.0f;
}

} // namespace orb::players
