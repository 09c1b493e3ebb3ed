/*
 * Settles bodily contact between players: tackles, computer bumps and two-man scuffles. A tackle
 * runs from chase_and_tackle, which scores it and either steers on or hands the score to
 * attempt_tackle, which picks an outcome number for resolve_tackle to carry out on both men. While
 * a tackle pass is open, the target's flags are read from a snapshot instead of the live record.
 * Bumps go from choose_bump, which picks the victim, to try_bump, which tests the geometry. The
 * scuffle functions advance a little on each call, keeping their place in the players' own fields.
 * All of them draw from match::lfsr_random, so adding, dropping or reordering a draw changes later
 * results.
 */
#include "players/contact_play.h"

#include <algorithm>
#include <cstdlib>

#include "match/awards.h"
#include "match/ball.h"
#include "match/commentary_queue.h"
#include "match/match_events.h"
#include "match/maths.h"
#include "match/orders.h"
#include "match/phases.h"
#include "match/player_flags.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/carrier_choices.h"
#include "players/locomotion.h"
#include "players/morale.h"
#include "players/player_ai.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/steering.h"
#include "players/team_ai_phases.h"
#include "teams/match_settings.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;

namespace {

constexpr uint32_t ANIM_BUMP_LOW = 264;
constexpr uint32_t ANIM_BUMP_TACKLE = 375;
constexpr uint32_t ANIM_TACKLE_HOLD = 281;
constexpr uint32_t ANIM_TACKLE_MISS = 138;
constexpr uint32_t ANIM_TACKLE_PIN = 137;
constexpr uint32_t ANIM_BACKSTEP = 312;
constexpr uint32_t ANIM_IDLE = 0;
constexpr uint32_t ANIM_SIDESTEP_RIGHT = 373;
// The fight range is inclusive, 296 to 309, so fourteen animations; choose_fight_anim keeps its
// candidates in an array of 16, which must grow if this range does.
constexpr uint32_t ANIM_FIGHT_FIRST = 296;
constexpr uint32_t ANIM_FIGHT_LAST = 309;
constexpr uint32_t ANIM_FIGHT_REACT = 303;
constexpr uint32_t ANIM_ARGUE_SHORT = 363;
constexpr int HAND_BONE = 14;
// Compared with a strict less-than, so 384 is the furthest distance that tackles. That is also
// where the computer's distance term in tackle_score falls to 0.
constexpr int32_t TACKLE_REACH = 385;
// Used twice in try_bump, to predict where the victim will be and to work out the speed that gets
// there. Both must use the same number, or the two men would arrive at different times.
constexpr int32_t BUMP_TICKS = 27;

int32_t difficulty() {
    return teams::match_settings.difficulty;
}

bool is_human(const MatchPlayer& p) {
    return (p.flags & match::PLAYER_FLAG_HUMAN) != 0;
}

// False when no team is found, so its negation in chase_and_tackle also covers a man without a
// team.
bool team_is_computer(const MatchPlayer& p) {
    const match::MatchTeam* team = match::team_at(p.team);
    return team != nullptr && !match::team_is_human(*team);
}

bool opponent_team_human(const MatchPlayer& p) {
    const match::MatchTeam* team = match::team_at(p.team);
    const match::MatchTeam* other = team != nullptr ? match::team_at(team->opponent) : nullptr;
    return other != nullptr && match::team_is_human(*other);
}

int32_t word(const MatchPlayer& p, int w) {
    return player_rating_word(p, w);
}

void speak(int32_t event, const MatchPlayer& a, const MatchPlayer& b) {
    match::queue_commentary(event, a.team_index, a.position, b.team_index, b.position, 0);
}

// The link must run both ways. During the approach only the starter may point at his opponent, and
// this stays false until the opponent points back.
bool hold_each_other(const MatchPlayer& a, const MatchPlayer& b) {
    return a.fight_opponent == match::ref_of(b) && b.fight_opponent == match::ref_of(a);
}

// Puts back the phase kept in the low byte of saved_phase_word, so that word must still hold the
// phase from before the scuffle when this runs.
void end_scuffle() {
    match_state.ai.pair[0] = match_state.ai.pair[1] = match::NO_PLAYER;
    match::clear_player_links();
    match::set_match_phase(static_cast<uint8_t>(match_state.phases.saved_phase_word & 0xFF));
}

bool is_fighter(const MatchPlayer& p) {
    const match::PlayerRef ref = match::ref_of(p);
    // Empty fighter entries hold NO_PLAYER, so without this test a man with no reference would
    // match them.
    return ref != match::NO_PLAYER &&
           (match_state.globals.fighters[0] == ref || match_state.globals.fighters[1] == ref);
}

} // namespace

namespace {

// The flags of every team slot as noted at the start of a pass. They count only while `open` is
// set; outside a pass the array holds old values.
struct TacklePass {
    bool open = false;
    uint16_t flags[match::TEAM_COUNT][match::TEAM_SLOTS] = {};
};
TacklePass tackle_pass;

// A man's flags as the tacklers judge them.
uint16_t judged_flags(const MatchPlayer& p) {
    // A man outside the two teams' index range has no place in the snapshot, so his live flags are
    // used, as they are for everyone when no pass is open.
    if (!tackle_pass.open || p.team_index < 0 || p.team_index >= match::TEAM_COUNT)
        return p.flags;
    const match::MatchTeam& team = match_state.teams[p.team_index];
    // The slot is found by address, so this works only for a reference to the record inside
    // match_state; a copy of a player would fall through to its own flags.
    for (int slot = 0; slot < match::TEAM_SLOTS; ++slot)
        if (&team.players[slot].player == &p)
            return tackle_pass.flags[p.team_index][slot];
    return p.flags;
}

} // namespace

void begin_tackle_pass() {
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int slot = 0; slot < match::TEAM_SLOTS; ++slot)
            tackle_pass.flags[t][slot] = match_state.teams[t].players[slot].player.flags;
    tackle_pass.open = true;
}

// Must follow each begin_tackle_pass. Left open, the pass would make later tackles judge men by
// flags that are out of date.
void end_tackle_pass() {
    tackle_pass.open = false;
}

int32_t tackle_score(const MatchPlayer& player, const MatchPlayer& target, int32_t d) {
    // Closeness is worth far more to a human. Within tackling reach his term runs from 48 at
    // distance 0 to 24 at 384, while the computer's runs from 3 to 0. Past 768 for a human, or 384
    // for the computer, the term turns negative and lowers the score.
    const int16_t c = static_cast<int16_t>(is_human(player) ? (768 - d) >> 4 : (384 - d) >> 7);
    // Words 21 and 23 count for the tackler and against the target, so equal men cancel out there.
    // The target's word 17 is measured from 128 and halved: 168 takes 20 off the score, 88 adds
    // 20.
    const int16_t s =
        static_cast<int16_t>(word(player, 19) + c + word(player, 21) - (word(target, 17) - 128) / 2 -
                             word(target, 21) - word(target, 23) + word(player, 23));
    return s;
}

void chase_and_tackle(MatchPlayer& player) {
    if (is_ball_carrier(player) || player.anim_index == ANIM_BUMP_LOW ||
        player.anim_index == ANIM_BUMP_TACKLE || (player.flags & 0x580) != 0)
        return;
    MatchPlayer* target = match::player_at(player.target_player);
    // Only these flags come from the snapshot. Whether the target carries the ball or is already
    // held is read live further on, so an earlier tackle in the same pass still counts.
    if (target == nullptr || (judged_flags(*target) & 0xD80) != 0)
        return;
    const int32_t d = match::octagonal_distance(target->x - player.x, target->y - player.y);
    const uint8_t bearing = match::angle_to(target->x - player.x, target->y - player.y);
    player.target_facing = bearing;
    player.steer_facing = bearing;
    // The signed byte makes the difference wrap the short way round: facing 250 and bearing 6 give
    // 244, read as -12, so 12 steps. The result lies in 0 to 128, with 128 directly behind.
    const int32_t a = std::abs(static_cast<int8_t>(static_cast<uint8_t>(player.facing - bearing)));
    int16_t s =
        static_cast<int16_t>(tackle_score(player, *target, d) + ((match::lfsr_random() & 1) != 0 ? 16 : -16));
    // The computer's men on a human's team tackle softer, so that the human's own tackles count.
    if (!is_human(player) && !team_is_computer(player)) {
        // The two cuts stack: a score of 200 drops to 150, and with tackle_setting at 0 to 75,
        // which moves it from a tackle that holds to a miss in attempt_tackle.
        s = static_cast<int16_t>(s - s / 4);
        if (match_state.ai.tackle_setting == 0)
            s = static_cast<int16_t>(s - s / 2);
    }
    if (target->sprint_ticks != 0 && target->speed_percent > 55)
        s = static_cast<int16_t>(s - std::min<int32_t>(target->speed_percent - 55, 42496) / 512);
    if (!is_ball_carrier(*target))
        s = static_cast<int16_t>(s * 8);
    // A standing target adds 100 to 163. The second random draw happens only in this case.
    if (match::player_speed(*target) == 0)
        s = static_cast<int16_t>(s + 100 + static_cast<int32_t>(match::lfsr_random() & 63));
    // Controllers of team-mates count the computer's retries.
    for (int c = 0; c < match::MATCH_CONTROLLER_LIMIT; ++c) {
        // Controller references start at 1 because 0 means no controller, while the retry counters
        // are indexed from 0.
        const match::ControllerRef ref = static_cast<match::ControllerRef>(c + 1);
        if (player.controller == ref) {
            // A controller's count goes back to 0 when his own man chases. When an uncontrolled
            // man chases, the count of each controller driving one of his team-mates goes up by
            // one, running 0 to 29 and then round to 0.
            match_state.ai.tackle_retry[c] = 0;
        } else if (player.controller == 0) {
            const match::MatchTeam* team = match::team_at(player.team);
            bool drives_mate = false;
            for (int slot = 0; team != nullptr && slot < match::used_team_slots(); ++slot)
                drives_mate = drives_mate || team->players[slot].player.controller == ref;
            if (drives_mate)
                match_state.ai.tackle_retry[c] =
                    static_cast<uint8_t>((match_state.ai.tackle_retry[c] + 1) % 30);
        }
    }
    // 120 of 128 steps shuts out only a target almost straight behind him. Once in reach the
    // function returns whatever attempt_tackle does, so he is not steered on this call.
    if (d < TACKLE_REACH && a < 120) {
        if (is_human(player))
            s = static_cast<int16_t>(s + 40);
        attempt_tackle(player, s);
        return;
    }
    // Out of reach, or with the target behind him, he runs at the target's present spot, which is
    // refreshed on each call and not led.
    player.target_x = target->x;
    player.target_y = target->y;
    player.to_target_x = match::clamp16(target->x - player.x);
    player.to_target_y = match::clamp16(target->y - player.y);
    update_player_heading(player);
}

void attempt_tackle(MatchPlayer& player, int32_t s) {
    if ((match_state.ball.flags & 0x0C) != 0)
        return;
    MatchPlayer* target = match::player_at(player.target_player);
    // resolve_tackle sets the held flag, so a second tackler who arrives while it stands is turned
    // away here.
    if (target == nullptr || (target->flags2 & match::FLAGS2_HELD) != 0)
        return;
    // A man without the ball goes straight to outcome 0, whatever the score.
    if (!is_ball_carrier(*target)) {
        resolve_tackle(player, *target, 1, 0);
        return;
    }
    const uint16_t target_flags = judged_flags(*target);
    // Outcome 5 has no target animation, so the handball plays on while the tackler takes hold of
    // him.
    if ((target_flags & match::PLAYER_FLAG_HANDBALLING) != 0) {
        resolve_tackle(player, *target, 1, 5);
        return;
    }
    if ((target_flags & match::PLAYER_FLAG_KICKING) != 0) {
        // The kick is not stopped but pushed off line by a third of the angle between the two
        // facings. A target facing 100 and a tackler facing 40 give 60, so a turn of 20; the
        // signed byte keeps the turn within 42 either way.
        const int32_t diff = static_cast<int8_t>(static_cast<uint8_t>(target->facing - player.facing));
        const int32_t turn = diff / 3;
        target->steer_facing = static_cast<uint16_t>(static_cast<uint8_t>(target->steer_facing + turn));
        target->turn_correction = static_cast<int16_t>(turn);
        match_state.events.kick_direction_error = static_cast<int16_t>(turn);
        resolve_tackle(player, *target, 1, 3);
        return;
    }
    const match::MatchTeam* team = match::team_at(player.team);
    // A score above 240 is not enough alone: when the tackler's side has no more than one man left
    // uninjured, or no team is found, it falls through to the s > 100 branch and the target is
    // knocked over with outcome 2 instead.
    if (s > 240 && team != nullptr && team->injured_count < match_state.globals.player_count_per_team - 1) {
        // The lower the target's word 17, the likelier outcome 2. At 100 the draw must exceed 180,
        // which 75 of the 256 values do; from 175 up none does, and outcome 1 with its ball-up
        // follows.
        if (static_cast<int32_t>(match::lfsr_random() & 255) - 80 > word(*target, 17)) {
            resolve_tackle(player, *target, 0, 2);
        } else {
            resolve_tackle(player, *target, 0, 1);
            const match::MatchTeam* target_team = match::team_at(target->team);
            // aggression_count is raised by scuffle_starter_step, so a man's earlier scuffles make
            // this grudge possible. The one-in-three draw is made only once the other conditions
            // hold.
            if (player.aggression_count > 50 && target_team != nullptr && target_team->injured_count < 2 &&
                match::lfsr_random() % 3 == 0)
                raise_grudge(*target, player, 7);
        }
    } else if (s > 100) {
        resolve_tackle(player, *target, 1, 2);
    } else {
        resolve_tackle(player, *target, 1, 3);
    }
}

void resolve_tackle(MatchPlayer& tackler, MatchPlayer& target, int knock, int outcome) {
    // Target animation by outcome. -1 marks the two outcomes, 3 and 5, that leave the target's own
    // animation running; everything tied to a tackle that lands tests for it.
    static constexpr int32_t target_anims[6] = {133, 131, 132, -1, 136, -1};
    const int32_t target_anim = target_anims[std::clamp(outcome, 0, 5)];
    const uint32_t tackler_anim = outcome == 3   ? ANIM_TACKLE_MISS
                                  : outcome == 4 ? ANIM_TACKLE_PIN
                                                 : ANIM_TACKLE_HOLD;
    tackler.turn_word = 0;
    // A tackle animation cuts his turn short; without one the turn plays on, and its own end turns him,
    // so taking the end facing now as well would turn him twice.
    if (target_anim >= 0 && target.turn_word != 0)
        end_turn(target);
    else
        target.turn_word = 0;
    if (target_anim >= 0) {
        set_player_anim(target, static_cast<uint32_t>(target_anim), 0, 1.0);
        // A kick or handball he began in this AI pass (the tackle judged him as the pass found him) is cut
        // off with its animation: left flagged, he would hold the ball as if still disposing of it, which
        // no later tackle or holding-the-ball check could touch.
        target.flags = static_cast<uint16_t>(
            (target.flags | match::PLAYER_FLAG_ONE_SHOT) &
            ~(match::PLAYER_FLAG_COASTING | match::PLAYER_FLAG_KICKING | match::PLAYER_FLAG_HANDBALLING));
        target.desired_speed = 0;
        target.run_speed = 0;
        // `knock` has an effect only here, so outcomes 3 and 5 ignore the 1 that attempt_tackle
        // passes with them.
        if (knock != 0)
            target.flags2 |= match::FLAGS2_KNOCKED_OVER;
        // Misses and holds on a man already handballing are not counted as tackles, for the team
        // or for the player.
        if (match::MatchTeam* team = match::team_at(tackler.team); team != nullptr)
            ++team->tackles;
        ++tackler.tackles_made;
    }
    switch (outcome) {
    case 0:
        speak(45, tackler, target);
        raise_grudge(target, tackler, 7);
        break;
    case 1:
        match::ball_up_throw(target, &tackler);
        tackler.react = 1;
        target.react = 1;
        // True from 21 percent of top speed, by whole-number products: with a top speed of 50 the
        // bar is 1050, so 11 passes and 10 does not. The floor of 1 keeps a top speed of 0 from
        // letting a standing man pass.
        if (match::player_speed(tackler) * 100 >= 21 * std::max<int>(1, tackler.top_speed) ||
            match::player_speed(target) * 100 >= 21 * std::max<int>(1, target.top_speed))
            speak(80, tackler, target);
        break;
    case 4:
        target.flags2 |= match::FLAGS2_LEFT_OUT;
        match::ball_up_throw(target, &tackler);
        break;
    default:
        break;
    }
    if (outcome == 3) {
        set_player_anim(tackler, tackler_anim, 0, 1.0);
    } else {
        // For a landed tackle the target's run speed was just set to 0, so the tackler stops with
        // him. With outcome 5 the target keeps his speed and the tackler moves along at the same
        // pace.
        tackler.run_speed = target.run_speed;
        set_gait_anim(tackler);
        tackler.hold_partner = match::ref_of(target);
        tackler.hold_state = 1;
        tackler.hold_anim = static_cast<int16_t>(tackler_anim);
        set_player_anim(tackler, tackler_anim, 0, 1.5);
        target.flags2 |= match::FLAGS2_HELD;
    }
    tackler.ai_state = 0;
    tackler.flags |= match::PLAYER_FLAG_ONE_SHOT;
    // Outcomes 3 and 5 skipped the flag clearing above, so coasting is ended here for them too.
    target.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_COASTING);
    if ((match::lfsr_random() & 8) != 0)
        match::sound_events.play_sfx(static_cast<int32_t>(1 + (match::lfsr_random() & 7)), 0, 127);
}

void choose_bump(MatchPlayer& player) {
    if (match_state.phase != 1 || !team_is_computer(player))
        return;
    // The chance of going on shrinks as difficulty rises: at 70 the draw must be 58 or less, 59
    // values of 128; at 100 it must be 28 or less.
    if (opponent_team_human(player) && static_cast<int32_t>(match::lfsr_random() & 127) + difficulty() > 128)
        return;
    if (difficulty() < 70)
        return;
    // With the ball moving, distances are taken to its landing point and the by_aim list is
    // searched. Otherwise its present position is used, shifted down from 16.16 to the whole units
    // of the players' positions.
    const bool flying = (match_state.ball.state & match::BALL_MOVING) != 0;
    const int32_t bx = flying ? match_state.ball.landing_x : match_state.ball.x >> 16;
    const int32_t by = flying ? match_state.ball.landing_y : match_state.ball.y >> 16;
    const int32_t own = match::octagonal_distance(player.x - bx, player.y - by);
    if (own > 1280)
        return;
    const match::PlayerLists& lists = match_state.lists;
    const match::PlayerRef* list = flying ? lists.by_aim : lists.player_array;
    for (int i = 0; i < lists.player_array_count && i < match::MAX_ACTIVE_PLAYERS; ++i) {
        MatchPlayer* v = match::player_at(list[i]);
        // Only an opponent in ai_state 4 who can act and is not held qualifies as a victim.
        if (v == nullptr || match::is_official(*v) || v->side == player.side || v->ai_state != 4 ||
            match::player_cannot_act(*v) != 0 || (v->flags2 & match::FLAGS2_HELD) != 0)
            continue;
        bool bumped = false;
        const match::MatchTeam* team = match::team_at(player.team);
        for (int s = 0; team != nullptr && s < match::used_team_slots(); ++s) {
            const MatchPlayer& mate = team->players[s].player;
            bumped = bumped || (mate.anim_index == ANIM_BUMP_LOW && mate.target_player == list[i]);
        }
        if (bumped)
            continue;
        // The first suitable opponent in list order settles the call, whether or not he is bumped.
        // The bumper must be strictly nearer the ball than he is.
        if (own < match::octagonal_distance(v->x - bx, v->y - by))
            try_bump(player, *v);
        return;
    }
}

int try_bump(MatchPlayer& p, MatchPlayer& v) {
    // The cooldown is one counter for the whole match, so a bump by one man holds back all the
    // others.
    if (match_state.ai.bump_cooldown != 0 || match_state.phase != 1 || !team_is_computer(p))
        return 0;
    if ((v.flags & 0x502) != 0 || v.z > 0 || (v.flags2 & match::FLAGS2_HELD) != 0 ||
        ((v.flags & match::PLAYER_FLAG_HANDBALLING) != 0 && match::player_speed(v) != 0))
        return 0;
    const uint32_t anim = (match::lfsr_random() & 1) != 0 ? ANIM_BUMP_TACKLE : ANIM_BUMP_LOW;
    // The victim is assumed to keep his facing and speed: at speed 20 he is taken to be 540 units
    // further on after 27 ticks, and the bump is aimed there.
    const int32_t reach = match::player_speed(v) * BUMP_TICKS;
    const int32_t mx = v.x + match::sin_mul(static_cast<uint8_t>(v.facing), reach);
    const int32_t my = v.y + match::cos_mul(static_cast<uint8_t>(v.facing), reach);
    const uint8_t angle = match::angle_to(mx - p.x, my - p.y);
    // Facings count 256 steps to a turn, so 12 steps is about 17 degrees: he must already be
    // running at the meeting point.
    if (match::angle_difference(angle, static_cast<uint8_t>(p.facing)) > 12)
        return 0;
    // The low bump is refused when he would run in within 32 steps of the way the victim is
    // heading, that is from behind, unless his word 28 is at least 70. The other animation has no
    // such test.
    if (anim == ANIM_BUMP_LOW && word(p, 28) < 70 &&
        match::angle_difference(angle, static_cast<uint8_t>(v.steer_facing)) < 32)
        return 0;
    // The 16.16 speed that covers the gap in 27 ticks; 64 bits keep the shift from overflowing. A
    // gap of 540 needs 20, inside the 14 to 40 allowed, and he must now be running at 10 to 30, so
    // the speed does not jump by more than 10.
    const int64_t needed = (static_cast<int64_t>(match::hypot_int(mx - p.x, my - p.y)) << 16) / BUMP_TICKS;
    if (needed < (14 << 16) || needed > (40 << 16) || std::llabs(needed - p.run_speed) > (10 << 16))
        return 0;
    p.run_speed = static_cast<int32_t>(needed);
    p.vel_x = match::clamp16(match::sin_mul(angle, static_cast<int32_t>(needed >> 16)));
    p.vel_y = match::clamp16(match::cos_mul(angle, static_cast<int32_t>(needed >> 16)));
    p.target_player = match::ref_of(v);
    set_player_anim(p, anim, 0, 1.0);
    // Both bits are in the mask chase_and_tackle tests on a target, and 0x80 is also in the one it
    // tests on the chaser, so a man in mid-bump neither tackles nor is tackled.
    p.flags |= 0x880;
    p.facing = angle;
    p.steer_facing = angle;
    p.target_facing = angle;
    // Longer at lower difficulty: 180 at 70, 60 at 90 and nothing at 100, where another bump may
    // follow at once.
    match_state.ai.bump_cooldown = static_cast<uint16_t>((100 - difficulty()) * 6);
    return 1;
}

int32_t choose_fight_anim(MatchPlayer& player, const MatchPlayer& opponent) {
    int32_t candidates[16];
    int count = 0;
    const uint32_t first = (opponent.flags & 0x400) != 0 ? 305 : ANIM_FIGHT_FIRST;
    for (uint32_t anim = first; anim <= ANIM_FIGHT_LAST; ++anim) {
        const AnimRecord& record = anim_table[anim];
        if (record.paf == nullptr)
            continue;
        int32_t x = 0;
        int32_t y = 0;
        int32_t z = 0;
        get_anim_point(x, y, z, player, anim, record.contact_frame, player.facing, HAND_BONE);
        if (std::abs(player.x + x - opponent.x) <= 128 && std::abs(player.y + z - opponent.y) <= 128)
            candidates[count++] = static_cast<int32_t>(anim);
    }
    // Returning here also keeps the modulo below from dividing by zero.
    if (count == 0)
        return -1;
    return candidates[match::lfsr_random() % static_cast<uint32_t>(count)];
}

void scuffle_starter_step(MatchPlayer& player) {
    MatchPlayer* opponent = match::player_at(player.fight_opponent);
    // An opponent not yet linked to anyone is acceptable, since the link back is made only in step
    // 2. One linked to a third man ends this player's part, and the whole scuffle if he is one of
    // the recorded fighters.
    if (opponent == nullptr ||
        (opponent->fight_opponent != match::NO_PLAYER && opponent->fight_opponent != match::ref_of(player))) {
        player.ai_state = 0;
        if (is_fighter(player))
            end_scuffle();
        return;
    }
    player.aggro_anim = static_cast<int16_t>(word(player, 28) < 51 ? 310 : 311);
    const int32_t d = match::octagonal_distance(opponent->x - player.x, opponent->y - player.y);
    const uint8_t toward = match::angle_to(opponent->x - player.x, opponent->y - player.y);
    switch (player.scuffle_step) {
    case 0: {
        if (is_ball_carrier(player) || is_ball_carrier(*opponent))
            match::set_ball_carrier(nullptr);
        player.steer_facing = toward;
        player.target_facing = toward;
        opponent->steer_facing = toward;
        // The spot to stand on is 256 short of the opponent along the line between them. Sine goes
        // with x and cosine with y, so facing 0 points along +y.
        player.target_x = match::clamp16(opponent->x - match::sin_mul(toward, 256));
        player.target_y = match::clamp16(opponent->y - match::cos_mul(toward, 256));
        if (d >= 256 && player.anim_index == ANIM_BACKSTEP) {
            set_player_anim(player, ANIM_IDLE, 0, 1.0);
            player.flags = 0;
        } else if (d < 256 && match::angle_difference(static_cast<uint8_t>(player.facing), toward) <= 48 &&
                   player.anim_index != ANIM_BACKSTEP) {
            set_player_anim(player, ANIM_BACKSTEP, 0, 1.0);
        }
        steer_player(player, 16);
        player.ai_state = 86;
        // He must be between 256 and 287 away to go on. At 300 he keeps walking in; at 200 he
        // steps back until the gap reaches 256.
        if (d >= 256 && d < 288)
            player.scuffle_step = 1;
        break;
    }
    case 1:
        if (!hold_each_other(player, *opponent) && opponent->fight_opponent != match::NO_PLAYER) {
            end_scuffle();
            return;
        }
        stop_player(player);
        set_player_anim(player, static_cast<uint32_t>(player.aggro_anim), 0, 1.0);
        player.flags |= match::PLAYER_FLAG_ONE_SHOT;
        ++player.aggression_count;
        player.scuffle_step = 2;
        break;
    case 2: {
        // The opposite facing, wrapped to a byte: 200 becomes 72. Step 0 had turned the opponent
        // the same way as the player, so he now has to come right round, and nothing more happens
        // until his facing matches exactly.
        const uint8_t back = static_cast<uint8_t>(toward + 128);
        opponent->steer_facing = back;
        if (static_cast<uint8_t>(opponent->facing) != back)
            break;
        if (argue_or_fight(player, *opponent) != 0) {
            // This completes the two-way link that scuffle_fighter_step insists on, and state 1
            // hands the opponent to it.
            opponent->fight_opponent = match::ref_of(player);
            opponent->ai_state = 1;
            opponent->scuffle_step = 1;
            player.scuffle_step = 3;
            break;
        }
        if (match::MatchTeam* team = match::team_at(player.team);
            team != nullptr && player.position < match::TEAM_SLOTS && opponent->position < match::TEAM_SLOTS)
            team->relation[player.position][opponent->position] =
                static_cast<uint8_t>(team->relation[player.position][opponent->position] / 2);
        // The quarrel ends without a fight once the opponent's short argument is within its last 8
        // frames. Both links are cleared together, so neither man is left pointing at the other.
        if (opponent->anim_index == ANIM_ARGUE_SHORT &&
            key_time(opponent->anim_frame) > anim_length_frames(ANIM_ARGUE_SHORT) - 8) {
            player.ai_state = 0;
            opponent->ai_state = 0;
            player.fight_opponent = match::NO_PLAYER;
            opponent->fight_opponent = match::NO_PLAYER;
            if (match_state.globals.scuffle_count > 0)
                --match_state.globals.scuffle_count;
            if (is_fighter(*opponent)) {
                match_state.globals.fighters[0] = match_state.globals.fighters[1] = match::NO_PLAYER;
                match::set_match_phase(static_cast<uint8_t>(match_state.phases.saved_phase_word & 0xFF));
            }
        }
        break;
    }
    case 3:
        // Waits until the opponent's upper nine flag bits are clear before playing his reaction.
        // Step 4 then has no case of its own, so the starter does nothing further here.
        if ((opponent->flags & 0xFF80) == 0) {
            set_player_anim(*opponent, ANIM_FIGHT_REACT, 0, 1.0);
            player.scuffle_step = 4;
        }
        break;
    default:
        break;
    }
}

void scuffle_fighter_step(MatchPlayer& player) {
    MatchPlayer* opponent = match::player_at(player.fight_opponent);
    if (opponent == nullptr || !hold_each_other(player, *opponent))
        return;
    const uint8_t toward = match::angle_to(opponent->x - player.x, opponent->y - player.y);
    if (is_human(player)) {
        // A human's fight moves come from the queue, which is emptied as the move starts so that
        // it plays once. The function returns before the computer's logic either way.
        if (player.queued_fight_anim > 0) {
            const uint32_t anim = static_cast<uint32_t>(player.queued_fight_anim);
            set_player_anim(player, anim, anim == 301 ? 8 : 0, 1.0);
            player.queued_fight_anim = 0;
            player.flags |= match::PLAYER_FLAG_ONE_SHOT;
            player.flags2 &= static_cast<uint16_t>(~match::FLAGS2_DIRECT_CONTROL);
            player.ai_state = 0;
            stop_player(player);
        } else if (match::player_speed(player) == 0) {
            player.steer_facing = toward;
        }
        return;
    }
    const int32_t d = match::octagonal_distance(opponent->x - player.x, opponent->y - player.y);
    player.steer_facing = toward;
    player.target_facing = toward;
    // A move in progress is left to finish; only his facing follows the opponent meanwhile.
    if ((player.flags & match::PLAYER_FLAG_ONE_SHOT) != 0)
        return;
    // The fighting distance is 320 to 351. Nearer than that he backs off, once he faces within 48
    // steps of the opponent; from 352 he walks to a point 320 short of him. The gap between the
    // limits keeps him from switching on every small shift.
    if (d < 320) {
        if (match::angle_difference(static_cast<uint8_t>(player.facing), toward) <= 48 &&
            player.anim_index != ANIM_BACKSTEP)
            set_player_anim(player, ANIM_BACKSTEP, 0, 1.0);
        return;
    }
    if (d >= 352) {
        player.target_x = match::clamp16(opponent->x - match::sin_mul(toward, 320));
        player.target_y = match::clamp16(opponent->y - match::cos_mul(toward, 320));
        steer_player(player, 16);
        player.ai_state = 1;
        return;
    }
    stop_player(player);
    const uint8_t back = static_cast<uint8_t>(toward + 128);
    // A blow counts as aimed at him when the opponent faces within 13 steps of straight at him. He
    // then sidesteps, except for animations 301 to 304, where he stands still.
    if (opponent->anim_index >= ANIM_FIGHT_FIRST && opponent->anim_index <= ANIM_FIGHT_LAST &&
        match::angle_difference(static_cast<uint8_t>(opponent->facing), back) <= 13) {
        if (opponent->anim_index < 301 || opponent->anim_index > 304)
            set_player_anim(player, ANIM_SIDESTEP_RIGHT, 0, 1.0);
        return;
    }
    if ((opponent->flags & 0xFF80) != 0)
        return;
    // Reached only when the opponent is idle and in range. If no fight animation would land from
    // here, he asks for a walk back, which changes the distance for a later try.
    const int32_t anim = choose_fight_anim(player, *opponent);
    if (anim >= 0) {
        set_player_anim(player, static_cast<uint32_t>(anim), 0, 1.0);
        player.flags |= match::PLAYER_FLAG_ONE_SHOT;
    } else {
        set_player_anim(player, ANIM_WALK_BACK_REQUEST, 0, 1.0);
    }
}

} // namespace orb::players
