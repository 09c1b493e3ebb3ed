/*
 * Starts, steps and chains the animations of players and officials on two channels: a main one for
 * the body and an overlay played on top. A request is resolved to a table slot, its start callback
 * runs, and the man's record is copied to the slot that the skeleton code reads. Each step then
 * moves the frame on, fires the event listed for the frame being left and, at the end, goes on to
 * the named successor. The rest builds on this: the tackle hold drives both channels through grab,
 * hold and let-go, and the action tables record where a bone is at an animation's contact frame.
 */
#include "players/anim_control.h"

#include <cmath>
#include <cstring>
#include <span>

#include "base/program.h"
#include "hwdisplay/match_scene.h"
#include "match/maths.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_clock.h"
#include "players/anim_table.h"
#include "players/frame_events.h"
#include "players/locomotion.h"
#include "players/skeleton.h"
#include "teams/team_database.h"

namespace orb::players {

using match::match_state;
using match::MatchPlayer;

// Filled by build_action_anim_tables and searched by find_action_anim_point.
ActionAnimTables action_anim_tables{};

namespace {

using anim_clock::ONE_FRAME;
using anim_clock::paf_of;
using anim_clock::root_motion_applies;
// Repeats act as weights: 208 comes up once in nine picks and the other four twice each.
constexpr uint32_t IDLE_TABLE[9] = {214, 208, 196, 195, 200, 214, 196, 195, 200};
constexpr uint32_t IDLE_PAIR[2] = {210, 211};
constexpr uint32_t CELEBRATIONS[5] = {328, 329, 327, 323, 326};
constexpr uint32_t HOLD_GRAB = 281;
constexpr uint32_t HOLD_OVERLAY = 282;
constexpr uint32_t HOLD_END_OVERLAY = 283;
constexpr int ARGUE_ATTRIBUTE_WORD = 28;

bool in_range(uint32_t v, uint32_t low, uint32_t high) {
    return v >= low && v <= high;
}

// In key time, not frames. A slot without an animation has length 0, so a stepped channel counts
// as finished at its next frame boundary.
uint32_t length_of(uint32_t anim) {
    const PafAnimation* paf = paf_of(anim);
    return paf != nullptr ? anim_length(*paf) : 0;
}

// The last whole frame of the man's main animation, as 16.16.
int32_t last_frame(uint32_t anim) {
    // An animation 30 frames long gives frame 29, or 29 * 65536 = 1900544. A missing one would
    // give -1 and is held at 0.
    const int32_t frames = static_cast<int32_t>(length_of(anim) / KEY_TIME_PER_FRAME) - 1;
    return match::from_whole(frames < 0 ? 0 : frames);
}

// An idle of the range is playing and has not got to its last frame.
bool still_running(const MatchPlayer& p, uint32_t low, uint32_t high) {
    if (!in_range(p.anim_index, low, high))
        return false;
    return match::whole(p.anim_frame) <
           static_cast<int32_t>(length_of(p.anim_index) / KEY_TIME_PER_FRAME) - 1;
}

// Both channels share this. set_player_anim calls it while the record still holds the old main
// animation; begin_overlay calls it with the new overlay already in place.
void call_on_start(MatchPlayer& p, uint32_t slot) {
    if (slot < ANIM_SLOTS && anim_table[slot].on_start != nullptr)
        anim_table[slot].on_start(p, slot);
}

int32_t turn_angle_of(uint32_t anim) {
    switch (anim) {
    case 124:
        return 14336;
    case 125:
        return 2048;
    case 121:
    case 126:
        return 12288;
    case 122:
    case 127:
        return 4096;
    case 123:
    case 128:
        return 8192;
    default:
        return 0;
    }
}

// An umpire's signal plays on the overlay and names the umpires' idle (155) as what his legs go on to. That
// idle must not cut the signal short: the signal's last frame is what moves his duty on, and without it he
// stood flagged busy, arms down, until the idle's own step event came seconds later.
constexpr uint32_t ANIM_UMPIRE_IDLE = 155;

// Main animations that may begin without ending the overlay. Requests 0 to 4 are not asked about,
// as set_player_anim leaves the overlay alone for them.
bool keeps_overlay(uint32_t anim) {
    return in_range(anim, 5, 9) || in_range(anim, 121, 123) || anim == 147 || anim == 312 || anim == 372 ||
           anim == 373 || anim == ANIM_UMPIRE_IDLE;
}

// The bands are: up to 40 gives 363, 41 to 55 gives 360, 56 to 70 gives 361, 71 to 85 gives 364,
// and above that 362. A man without a record counts as 0 and gets 363.
int argue_anim(const MatchPlayer& p) {
    const teams::PlayerRecord* record = teams::player_record(p.record);
    const int32_t temper = record != nullptr ? teams::rating_word(*record, ARGUE_ATTRIBUTE_WORD) : 0;
    if (temper > 85)
        return 362;
    if (temper > 70)
        return 364;
    if (temper < 56)
        return temper <= 40 ? 363 : 360;
    return 361;
}

// The request an idle (0) becomes; false when it is dropped.
bool pick_idle(MatchPlayer& p, uint32_t& a) {
    const bool official = match::is_official(p);
    if (!official) {
        if (p.overlay_paf != 0)
            return true; // stays 0
        const uint8_t phase = match_state.phase;
        if ((phase == 0 || phase == 19 || phase == 20) && !is_ball_carrier(p) && !is_holding_official(p)) {
            if (still_running(p, 194, 215))
                return false;
            // The first draw covers 195 to 226. One above 215, such as 220, is drawn again from
            // 195 to 210, so the result stays within 195 to 215 and the lower numbers are
            // likelier.
            a = 195 + (match::lfsr_random() & 31);
            if (a > 215)
                a = 195 + (match::lfsr_random() & 15);
        } else {
            if (still_running(p, 194, 218))
                return false;
            a = (p.flags2 & match::FLAGS2_ALT_IDLES) != 0 ? IDLE_PAIR[match::lfsr_random() & 1]
                                                          : IDLE_TABLE[match::lfsr_random() % 9];
        }
        return !(a == p.anim_index && still_running(p, a, a));
    }
    if (is_holding_official(p)) {
        a = 5;
        return !(p.anim_index == 5 && still_running(p, 5, 5));
    }
    if (p.overlay_anim != 0)
        return true;
    if (still_running(p, 194, 218))
        return false;
    a = IDLE_TABLE[match::lfsr_random() % 9];
    return true;
}

// Mode 2 rewrites the main slot and leaves the overlay slot as it is. A record outside the match
// has no slots and is passed over.
void refresh_main_slot(MatchPlayer& p) {
    if (match::AnimSlots* slots = anim_slots_of(p))
        set_anim_slot(*slots, static_cast<int32_t>(p.anim_index), key_time(p.anim_frame), 0, 2);
}

void refresh_overlay_slot(MatchPlayer& p) {
    if (match::AnimSlots* slots = anim_slots_of(p))
        set_anim_slot(*slots, static_cast<int32_t>(p.overlay_anim), key_time(p.overlay_frame), 0, 1);
}

void begin_overlay(MatchPlayer& p, uint32_t anim, int32_t frame, int32_t rate) {
    p.overlay_anim = anim;
    // Cleared before the start callback runs, so a successor named by the callback survives.
    p.next_overlay_anim = 0;
    p.overlay_flags = 0;
    // Holds the slot number plus one, so that 0 can mean no overlay: 282 is stored as 283.
    p.overlay_paf = paf_of(anim) != nullptr ? anim + 1 : 0;
    p.overlay_frame = match::from_whole(frame);
    call_on_start(p, anim);
    // Set after the callback, so the caller's rate wins over one set there.
    p.overlay_rate = rate;
}

// Where each slot's event list ends, measured once for the list the slot holds.
struct EventListEnd {
    // The measurement is valid for this pointer. A slot given another list is measured again, but
    // a list edited in place would keep its old end.
    const int8_t* list = nullptr;
    int32_t end = 0;
};
EventListEnd event_list_ends[ANIM_SLOTS];

[[gnu::noinline]] int32_t measure_event_list(EventListEnd& measured, const int8_t* list) {
    int32_t end = 0;
    // The list must contain the end mark, as nothing else stops the scan.
    while (list[end] != EVENT_LIST_END)
        ++end;
    measured = {list, end};
    return end;
}

// Byte `frame` of an animation's event list, 0 (nothing) past its end. Inline: asked at every frame.
[[gnu::always_inline]] inline int8_t event_at(uint32_t anim, int32_t frame) {
    // The frame is checked against both ends, so a frame beyond a short list simply has no event.
    if (anim >= ANIM_SLOTS || frame < 0)
        return 0;
    const int8_t* list = anim_table[anim].events;
    if (list == nullptr)
        return 0;
    EventListEnd& measured = event_list_ends[anim];
    const int32_t end = measured.list == list ? measured.end : measure_event_list(measured, list);
    return frame < end ? list[frame] : 0;
}

} // namespace

// Works for a record that lives inside a match slot, because the address itself is converted.
// ref_of turns away others, and they get null.
match::AnimSlots* anim_slots_of(MatchPlayer& player) {
    const match::PlayerRef ref = match::ref_of(player);
    if (ref == match::NO_PLAYER)
        return nullptr;
    // The record is the first member of its slot.
    return &reinterpret_cast<match::PlayerSlot*>(&player)->anim;
}

void set_anim_slot(match::AnimSlots& slots, int32_t anim, int32_t time, uint32_t flags, int mode) {
    // Mode 1 writes the overlay slot and other modes the main one; mode 0 also switches the
    // overlay slot off with -1.
    match::AnimSlot& slot = mode == 1 ? slots.overlay : slots.main;
    slot.anim = anim;
    slot.time = time;
    slot.flags = flags;
    // The cursors belong to the animation that was in the slot, so the new one starts its search
    // from the first key.
    std::memset(slot.rotation_cursors, 0, sizeof slot.rotation_cursors);
    std::memset(slot.position_cursors, 0, sizeof slot.position_cursors);
    if (mode == 0)
        slots.overlay.anim = -1;
}

// Requests for walking back, celebrating, arguing and idling are turned into real animations
// first. If the result is the one already playing, `f` and `s` are ignored and it is not
// restarted; the main slot is still refreshed. Out-of-range requests are ignored.
void set_player_anim(MatchPlayer& p, uint32_t a, int32_t f, double s) {
    if (a >= ANIM_SLOTS)
        return;
    if (a >= 1 && a <= ANIM_WALK_BACK_REQUEST)
        raise_to_gait_floor(p, a);
    const bool official = match::is_official(p);
    if (a == ANIM_WALK_BACK_REQUEST)
        a = is_ball_carrier(p) || is_holding_official(p) ? 258 : 257;
    else if (a == ANIM_CELEBRATE_REQUEST && p.overlay_paf == 0 && !official)
        a = CELEBRATIONS[(match::lfsr_random() & 0xFFFF) % 5];
    else if (a == ANIM_ARGUE_REQUEST && p.overlay_paf == 0 && !official)
        a = static_cast<uint32_t>(argue_anim(p));

    if (a != p.anim_index) {
        // pick_idle may change `a`, even to the animation now playing, which is why the comparison
        // is made again below.
        if (a == 0 && !pick_idle(p, a))
            return;
    }
    if (a != p.anim_index) {
        // The turn word outlives a change to one of the turning animations and is dropped for the
        // rest.
        if (!in_range(a, 121, 128))
            p.turn_word = 0;
        // Looked up for the animation being left, so this must come before anim_index is replaced.
        match_state.motion.last_turn_angle = turn_angle_of(p.anim_index);
        p.anim_scratch = 0;
        // Keeps the wait-at-end bit, which keep_grab_for_hold owns, and clears the others, the
        // mirror bit among them.
        p.anim_flags &= 2;
        const bool carrier = is_ball_carrier(p);
        // The ball carrier has his own gaits five slots higher: a request for 2 runs the start of
        // 7 and is stored as 7. A request of 0 is stored as 5, but its callback is still given 0.
        call_on_start(p, in_range(a, 1, 4) && carrier ? a + 5 : a);
        if (a <= 4) {
            if (carrier)
                a += 5;
        } else if (!keeps_overlay(a)) {
            p.overlay_anim = 0;
            p.overlay_paf = 0;
            p.overlay_frame = 0;
        }
        p.anim_speed = s;
        p.anim_index = a;
        p.anim_frame = match::from_whole(f);
    }
    refresh_main_slot(p);
}

// Starts an overlay and leaves the main animation alone. Asking for the overlay already there does
// not restart it or change its rate.
void start_player_anim(MatchPlayer& p, uint32_t a, int32_t f, double s) {
    if (a >= ANIM_SLOTS)
        return;
    if (a != p.overlay_anim)
        begin_overlay(p, a, f, static_cast<int32_t>(std::lround(s * OVERLAY_BASE_RATE)));
    refresh_overlay_slot(p);
}

// Not a plain query: for animation 193 at speed 1 the call also eases anim_rate an eighth of the
// way to the base rate, so asking twice moves it twice.
int32_t main_anim_step(MatchPlayer& p) {
    return anim_clock::main_step(p, p.anim_index);
}

void advance_player_anim(MatchPlayer& p) {
    anim_clock::advance(p);
}

// Crosses one frame boundary at most, so `step` must not exceed ONE_FRAME; run_steps cuts longer
// ticks to fit. Order matters throughout: root motion up to the boundary, the event of the frame
// being left, then the new frame and the rest of the motion.
void advance_anim_frame(MatchPlayer& p, int32_t step) {
    const uint32_t length = length_of(p.anim_index);
    // A held animation stays on its end.
    if ((p.anim_flags & 2) != 0 && static_cast<uint32_t>(key_time(p.anim_frame)) >= length)
        return;
    const bool root = root_motion_applies(p);
    const int32_t fraction = p.anim_frame & 0xFFFF;
    if (root) {
        // Motion is split at the boundary. From fraction 50000 a step of 30000 moves him by 15536
        // here and by the other 14464 once the new frame is reached.
        const int32_t sub = fraction + step > ONE_FRAME ? ONE_FRAME - fraction : step;
        if (match::whole(p.anim_frame) == 0)
            ++match_state.motion.root_frame_counter;
        advance_player_anim_clock(p, sub);
    }
    if (fraction + step < ONE_FRAME) {
        p.anim_frame += step;
        return;
    }
    const int32_t w = match::whole(p.anim_frame);
    // The fraction is dropped, so the event sees a whole frame and any change it makes to the
    // clock can be noticed afterwards.
    p.anim_frame = match::from_whole(w);
    const uint32_t anim = p.anim_index;
    // While an overlay plays, its own events count and the main animation's are passed over.
    if ((p.anim_flags & 2) == 0 && p.overlay_paf == 0) {
        // A man who became the carrier in a plain gait keeps its index until the next request, but
        // already gets the events of the carrier's gait.
        const uint32_t listed =
            in_range(anim, 1, 4) && match::player_at(match_state.roles.ball_carrier) == &p ? anim + 5 : anim;
        // Most frames carry no event (0): that answer takes no call. Of the rest, nearly all are the gaits'
        // root-motion steps: those are called directly.
        if (const int8_t event = event_at(listed, w); event == ANIM_EVENT_ROOT_STEP)
            event_root_motion(p);
        else if (event != 0)
            fire_anim_event(p, event);
        // The event chained him into another animation: its clock starts afresh.
        if (p.anim_index != anim || p.anim_frame != match::from_whole(w))
            return;
    }
    p.anim_frame += ONE_FRAME;
    const int32_t carried = fraction + step - ONE_FRAME;
    if (static_cast<uint32_t>(key_time(p.anim_frame)) < length) {
        if (root && carried > 0)
            advance_player_anim_clock(p, carried);
        p.anim_frame += carried;
        return;
    }
    // The frame stays at the end, where the test at the top stops further steps until the wait bit
    // is cleared.
    if ((p.anim_flags & 2) != 0)
        return;
    if (p.next_anim != p.anim_index) {
        // Rests on the last real frame, since the clock now stands one past it and the successor
        // request may be dropped.
        p.anim_frame = last_frame(p.anim_index);
    } else if (in_range(p.anim_index, 285, 287)) {
        // A count of 0 gets him up at once rather than wrapping round.
        if (p.injury_loops == 0 || --p.injury_loops == 0) {
            p.next_anim = ANIM_GET_UP;
            p.anim_frame = last_frame(p.anim_index);
        } else {
            p.anim_frame = 0;
        }
    } else {
        // Looping is done here because set_player_anim leaves the frame alone when asked for the
        // animation already playing.
        p.anim_frame = 0;
    }
    set_player_anim(p, p.next_anim, 0, 1.0);
}

// The overlay's counterpart of advance_anim_frame, without root motion or waiting; `step` has the
// same limit.
void advance_overlay_frame(MatchPlayer& p, int32_t step) {
    const int32_t fraction = p.overlay_frame & 0xFFFF;
    if (fraction + step < ONE_FRAME) {
        p.overlay_frame += step;
        return;
    }
    const int32_t w = match::whole(p.overlay_frame);
    p.overlay_frame = match::from_whole(w);
    const uint32_t anim = p.overlay_anim;
    fire_anim_event(p, event_at(anim, w));
    // The event may have ended the overlay or put another in its place, whose clock must not be
    // moved on.
    if (p.overlay_paf == 0 || p.overlay_anim != anim)
        return;
    p.overlay_frame += ONE_FRAME;
    if (length_of(anim) > static_cast<uint32_t>(key_time(p.overlay_frame))) {
        p.overlay_frame += fraction + step - ONE_FRAME;
        return;
    }
    // Cleared first, so a finished overlay no longer counts as the current one. A successor starts
    // at frame 0 and what is left of the step is dropped.
    p.overlay_anim = 0;
    if (p.next_overlay_anim == 0 || p.next_overlay_anim >= ANIM_SLOTS) {
        p.overlay_paf = 0;
        p.overlay_frame = 0;
        return;
    }
    begin_overlay(p, p.next_overlay_anim, 0, OVERLAY_BASE_RATE);
    refresh_overlay_slot(p);
}

// Moves the man over the ground for the stretch from his current frame to `step` further on. It
// does not move the frame itself, so callers must call it first and add the step afterwards.
void advance_player_anim_clock(MatchPlayer& p, int32_t step) {
    match::AnimSlots* slots = anim_slots_of(p);
    if (slots == nullptr)
        return;
    slots->main.anim = static_cast<int32_t>(p.anim_index);
    // Joins the whole part and the top 8 bits of the fraction: 3 with fraction 0x8000 gives 3 *
    // 256 + 128 = 896. The shift is done unsigned so that negative positions are handled too.
    auto to_24_8 = [](int16_t whole, uint16_t fraction) {
        return static_cast<int32_t>((static_cast<uint32_t>(static_cast<int32_t>(whole)) << 8) |
                                    (fraction >> 8));
    };
    slots->root_x = to_24_8(p.x, p.x_frac);
    slots->root_height = to_24_8(p.z, p.z_frac);
    slots->root_y = to_24_8(p.y, p.y_frac);
    // A facing has 256 steps to the circle and a heading 16384, hence 64; the heading turns the
    // opposite way.
    slots->root_heading = -64 * static_cast<int32_t>(p.facing & 255);
    // From where the clock stands, so that the man travels exactly the animation's ground distance.
    const int32_t t0 = key_time(p.anim_frame);
    const int32_t t1 = key_time(p.anim_frame + step);
    get_anim_root_motion(*slots, static_cast<uint32_t>(t0), static_cast<uint32_t>(t1));
    // Just x and y are taken back; height and heading go in as inputs and the man's own values
    // stay.
    p.x = static_cast<int16_t>(slots->root_x >> 8);
    p.x_frac = static_cast<uint16_t>((slots->root_x & 0xFF) << 8);
    p.y = static_cast<int16_t>(slots->root_y >> 8);
    p.y_frac = static_cast<uint16_t>((slots->root_y & 0xFF) << 8);
}

void get_anim_point(int32_t& x, int32_t& y, int32_t& z, const MatchPlayer&, uint32_t anim, int32_t frame,
                    int32_t facing, int bone, bool mirror) {
    int32_t point[3] = {};
    get_anim_point_position(nullptr, point, nullptr, anim,
                            static_cast<uint32_t>(key_time(match::from_whole(frame))), bone, facing * 64,
                            mirror);
    // The shift rounds down, so 384 becomes 1 and -1 stays -1. The tables built by fill_entry
    // round to the nearest instead.
    x = point[0] >> 8;
    y = point[1] >> 8;
    z = point[2] >> 8;
}

namespace {

// The grab (281) is far shorter than the hold that follows it on the overlay, and the hold's start names
// the let-go (283) as the grab's successor, which would stop the hold when the grab ends, long before the
// hold's last frame asks whether the held man still has the ball. So the grab waits on its last frame
// while the hold plays, and goes on to its successor once he lets go.
void keep_grab_for_hold(MatchPlayer& p, bool holding) {
    constexpr uint8_t WAIT_AT_END = 2;
    if (holding && p.anim_index == HOLD_GRAB && p.overlay_anim == HOLD_OVERLAY && p.overlay_paf != 0)
        p.anim_flags |= WAIT_AT_END;
    else
        p.anim_flags &= static_cast<uint8_t>(~WAIT_AT_END);
}

// Ends the hold for good: with hold_state 0, update_tackle_hold does nothing more for him, and the
// waiting grab is free to go on.
void let_go_of_hold(MatchPlayer& p) {
    if (p.overlay_anim != HOLD_END_OVERLAY)
        begin_overlay(p, HOLD_END_OVERLAY, 0, 32769);
    refresh_overlay_slot(p);
    p.hold_anim = HOLD_END_OVERLAY;
    p.hold_state = 0;
    keep_grab_for_hold(p, false);
}

} // namespace

// Runs while hold_state is 1 and takes hold_anim from the grab (281) through the hold (282) to the
// let-go (283), moving on when the overlay channel is empty. Meanwhile the holder is turned with
// his partner and pinned behind him.
void update_tackle_hold(MatchPlayer& p) {
    if (p.hold_state != 1)
        return;
    MatchPlayer* partner = match::player_at(p.hold_partner);
    if (partner == nullptr) {
        // Let go once the hold's own overlay has played out.
        if (p.overlay_paf == 0 || p.overlay_anim == HOLD_OVERLAY)
            let_go_of_hold(p);
        return;
    }
    if (p.overlay_paf == 0) {
        if (p.hold_anim == HOLD_GRAB) {
            if (p.overlay_anim != HOLD_OVERLAY)
                begin_overlay(p, HOLD_OVERLAY, 0, 43692);
            refresh_overlay_slot(p);
            p.hold_anim = HOLD_OVERLAY;
        } else if (p.hold_anim == HOLD_OVERLAY || p.hold_anim == 284) {
            let_go_of_hold(p);
        }
    }
    // Repeated at each update because the overlay can start or finish between two of them. After a
    // let-go the state is 0 and the bit is cleared.
    keep_grab_for_hold(p, p.hold_state == 1);
    if ((p.hold_anim == 281 || p.hold_anim == 282 || p.hold_anim == 284) &&
        match::player_speed(*partner) != 0) {
        // The signed byte picks the shorter way round: partner 250 and holder 10 differ by 240,
        // which reads as -16 and turns him by -2.
        const int32_t difference = static_cast<int8_t>(static_cast<uint8_t>(partner->facing - p.facing));
        int32_t turn = difference / 8;
        // Small differences divide to 0, so he turns by at least one step until the two facings
        // agree.
        if (turn == 0 && difference != 0)
            turn = difference > 0 ? 1 : -1;
        turn = turn > 10 ? 10 : turn < -10 ? -10 : turn;
        p.facing = static_cast<uint16_t>((p.facing + turn) & 255);
        p.steer_facing = p.facing;
    }
    // Behind him by the body's offset, turned into the field's axes.
    const int32_t offset = 65;
    const uint8_t facing = static_cast<uint8_t>((p.anim_flags & 1) != 0 ? -p.facing : p.facing);
    // The position is set afresh from the partner, not moved by a difference, so no error builds
    // up and the holder's own movement is overridden.
    p.x = match::clamp16(int32_t{partner->x} - match::sin_mul(facing, offset));
    p.y = match::clamp16(int32_t{partner->y} - match::cos_mul(facing, offset));
}

// Gives the players in the used team slots and all officials a clean starting pose and numbers
// their blend slots in one running count.
void reset_player_poses() {
    int32_t blend = 0;
    auto reset = [&blend](match::PlayerSlot& slot) {
        MatchPlayer& p = slot.player;
        p.anim_flags = 0;
        // set_player_anim starts nothing when the index already matches the request, so whatever
        // was playing is replaced first.
        p.anim_index = 257;
        set_player_anim(p, ANIM_FIRST_IDLE, 0, 1.0);
        // The match reads no blend slot; a full bench would number past them.
        slot.anim.blend_index = blend++ % static_cast<int32_t>(BLEND_SLOTS);
        slot.anim.main.anim = -1;
        // Mode 0, so an overlay left in the slot is switched off as well.
        set_anim_slot(slot.anim, 0, 0, 0, 0);
    };
    const int used = match::used_team_slots();
    for (match::MatchTeam& team : match_state.teams)
        for (int i = 0; i < used; ++i)
            reset(team.players[i]);
    for (match::PlayerSlot& slot : match_state.officials)
        reset(slot);
}

namespace {

// Records where `bone` is at the animation's contact frame, with the man at facing 0. It runs once
// per body size: the number and bone come out the same, and the point goes into that size's row.
void fill_entry(ActionAnimPoint& entry, uint32_t anim, int bone, int size) {
    entry.anim = static_cast<uint16_t>(anim);
    entry.bone = static_cast<uint8_t>(bone);
    const uint32_t frame = anim < ANIM_SLOTS ? anim_table[anim].contact_frame : 0;
    int32_t point[3] = {};
    get_anim_point_position(nullptr, point, nullptr, anim, frame * KEY_TIME_PER_FRAME, bone, 0);
    // Converts from 1/256 units to the nearest whole one and limits the result to 16 bits.
    for (int i = 0; i < 3; ++i)
        entry.point[size][i] = match::clamp16(std::lround(point[i] / 256.0));
}

// The animations are 40 to 45 for marks, 239 to 241 for pickups, 142 for the kick and 46 to 62 for
// hitouts. Hitouts 46 to 53 and 60 use the right hand, the others the left.
void fill_tables(int size) {
    ActionAnimTables& t = action_anim_tables;
    for (uint32_t i = 0; i < 6; ++i)
        fill_entry(t.marks[i], 40 + i, BONE_WEAPON, size);
    for (uint32_t i = 0; i < 3; ++i)
        fill_entry(t.pickups[i], 239 + i, BONE_WEAPON, size);
    fill_entry(t.kick[0], 142, BONE_LFOOT, size);
    for (uint32_t i = 0; i < 17; ++i) {
        const uint32_t anim = 46 + i;
        fill_entry(t.hitouts[i], anim, anim <= 53 || anim == 60 ? BONE_RHAND : BONE_LHAND, size);
    }
}

} // namespace

void build_action_anim_tables() {
    // This skeleton is shared, so its own model is remembered and put back after each size.
    hwdisplay::ModelInstance& skeleton = default_skeleton();
    hwdisplay::ModelData* own = skeleton.model;
    for (int size = 0; size < PLAYER_SIZES; ++size) {
        // The 3D men come in three sizes, each its own model: the skeleton wears each in turn (the first
        // head style's mid detail). The software figure has one size for all.
        const int32_t row = size * 3 + 1;
        hwdisplay::ModelData* sized =
            base::switches.hardware_mode != 0 ? hwdisplay::scene.table_models[row] : nullptr;
        // Without a sized model the table is still filled, measured on the skeleton's own model.
        if (sized != nullptr) {
            skeleton.model = sized;
            // The bones must be bound again whenever the model changes, both here and on the way
            // back, or the points would be measured on the previous one.
            hwdisplay::bind_model_bones(skeleton);
            skeleton.model_scale = hwdisplay::model_table[row].scale;
        }
        fill_tables(size);
        if (sized != nullptr) {
            skeleton.model = own;
            hwdisplay::bind_model_bones(skeleton);
            skeleton.model_scale = 1.0f;
        }
    }
}

// The tables cover separate animation numbers, so the order of the search does not matter. The
// result points into the shared tables, whose contents change if they are rebuilt; an animation
// they do not hold gives null.
const ActionAnimPoint* find_action_anim_point(uint32_t anim) {
    ActionAnimTables& t = action_anim_tables;
    for (std::span<const ActionAnimPoint> table :
         {std::span<const ActionAnimPoint>(t.marks), std::span<const ActionAnimPoint>(t.pickups),
          std::span<const ActionAnimPoint>(t.kick), std::span<const ActionAnimPoint>(t.hitouts)})
        for (const ActionAnimPoint& entry : table)
            if (entry.anim == anim)
                return &entry;
    return nullptr;
}

} // namespace orb::players
