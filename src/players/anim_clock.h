// The per-tick clock of a man's two animation channels. Inline, so that the motion's per-man pass carries
// it without a call; `advance_player_anim` is its named entry point for everyone else.
#pragma once

#include <cmath>
#include <cstdint>

#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/anim_table.h"

namespace orb::players::anim_clock {

inline constexpr int32_t ONE_FRAME = 65536;

[[gnu::always_inline]] inline bool within(uint32_t v, uint32_t low, uint32_t high) {
    return v >= low && v <= high;
}

[[gnu::always_inline]] inline const PafAnimation* paf_of(uint32_t anim) {
    return anim < ANIM_SLOTS ? anim_table[anim].paf : nullptr;
}

// Root motion moves him while `paf`, his main animation, plays.
[[gnu::always_inline]] inline bool root_motion_applies(const match::MatchPlayer& p, const PafAnimation* paf) {
    return paf != nullptr && paf->root_motion == 1 && (p.flags & match::PLAYER_FLAGS_BUSY) == 0 &&
           !within(p.overlay_anim, 281, 284);
}
[[gnu::always_inline]] inline bool root_motion_applies(const match::MatchPlayer& p) {
    return root_motion_applies(p, paf_of(p.anim_index));
}

// The main channel's step this tick at his animation speed, when that is not 1.
[[gnu::always_inline]] inline int32_t scaled_step(const match::MatchPlayer& p) {
    return static_cast<int32_t>(std::nearbyint(p.anim_speed * BASE_ANIM_RATE + 0.5));
}

// The main channel's step this tick, 16.16 frames, for his main animation `a` at animation speed 1.
[[gnu::always_inline]] inline int32_t unscaled_step(match::MatchPlayer& p, uint32_t a) {
    const int32_t speed = static_cast<int16_t>(match::player_speed(p));
    switch (a) {
    case 1:
    case 6:
        return speed * BASE_ANIM_RATE / 8;
    case 2:
        return speed * BASE_ANIM_RATE / 18;
    case 3:
    case 4:
        return speed * BASE_ANIM_RATE / 25;
    case 7:
        return speed * BASE_ANIM_RATE / 15;
    case 8:
        return speed * BASE_ANIM_RATE / 26;
    case 9:
        return speed * BASE_ANIM_RATE / 29;
    case 21:
        return 31711;
    case 193:
        p.anim_rate += (BASE_ANIM_RATE - p.anim_rate) / 8;
        return p.anim_rate;
    case 372:
    case 373:
        return 63423;
    default:
        break;
    }
    if (within(a, 11, 20))
        return 31712;
    if (within(a, 121, 123))
        return 84564;
    if (within(a, 157, 164) || within(a, 264, 272) || a == 179 || a == 219 || a == 222 || a == 227 ||
        a == 230 || a == 242 || a == 343 || a == 346 || a == 349 || a == 352)
        return 42282;
    return BASE_ANIM_RATE;
}

// The gaits, whose step is his speed.
[[gnu::always_inline]] inline bool stepped_by_speed(uint32_t a) {
    return within(a, 1, 4) || within(a, 6, 9);
}

// A man flagged busy in a gait (walk, jog, run) is freed by that gait's frame event. At speed 0 the gait's
// step is nothing, the event never comes, and he drifts on his old velocity with no order reaching him
// until something else takes him. Whatever left him there (a one-shot that ends in a gait and a man
// running into him before it frees him, or a walking man flagged busy at a stand), the frame he stands
// in is finished instead, so its event frees him as it would at any speed.
[[gnu::always_inline]] inline int32_t stalled_gait_step(const match::MatchPlayer& p) {
    if ((p.anim_flags & 2) != 0 || p.overlay_paf != 0)
        return 0;
    return ONE_FRAME - (p.anim_frame & 0xFFFF);
}

// The main channel's step this tick, 16.16 frames, for his main animation `a`.
[[gnu::always_inline]] inline int32_t main_step(match::MatchPlayer& p, uint32_t a) {
    return p.anim_speed != 1.0 ? scaled_step(p) : unscaled_step(p, a);
}

// Most steps stay within the frame and carry no root motion: those take no call. `paf` is his main
// animation's.
[[gnu::always_inline]] inline void step_main_frame(match::MatchPlayer& p, int32_t step,
                                                   const PafAnimation* paf) {
    if ((p.anim_flags & 2) == 0 && (p.anim_frame & 0xFFFF) + step < ONE_FRAME &&
        !root_motion_applies(p, paf)) {
        p.anim_frame += step;
        return;
    }
    advance_anim_frame(p, step);
}

// Takes a tick's step `r` as whole-frame steps and the rest, stopping early once `changed` says so.
template <typename Step, typename Changed>
[[gnu::always_inline]] inline void run_steps(int32_t r, Step step, Changed changed) {
    // Most ticks step less than a frame.
    if (r <= ONE_FRAME) {
        if (r > 0)
            step(r);
        return;
    }
    const int32_t n = static_cast<int32_t>((static_cast<int64_t>(r) + 65535) >> 16);
    int32_t made = 0;
    while (r > ONE_FRAME) {
        step(ONE_FRAME);
        r -= ONE_FRAME;
        ++made;
        if (changed() || made >= n)
            return;
    }
    if (n > 0)
        step(r);
}

[[gnu::always_inline]] inline void advance(match::MatchPlayer& p) {
    const uint32_t start = p.anim_index;
    const PafAnimation* paf = paf_of(start);
    if (paf == nullptr)
        return;
    // An animation speed of 0 is taken as 1. Nearly always it is 1: one look answers both.
    bool scaled = false;
    if (p.anim_speed != 1.0) {
        if (p.anim_speed == 0.0)
            p.anim_speed = 1.0;
        else
            scaled = true;
    }
    switch (start) {
    case 331:
    case 332:
    case 334:
    case 335:
    case 337:
    case 338:
    case 340:
    case 341:
        --p.spoil_timer;
        break;
    default:
        break;
    }
    int32_t r = scaled ? scaled_step(p) : unscaled_step(p, start);
    if ((p.flags2 & match::FLAGS2_STEP_BY_RATE) != 0)
        r = p.anim_rate;
    else if (r <= 0 && !scaled && (p.flags & match::PLAYER_FLAG_ONE_SHOT) != 0 && stepped_by_speed(start))
        r = stalled_gait_step(p);
    // The steps stop once his animation changes, so each is taken in `start`.
    run_steps(
        r, [&p, paf](int32_t step) { step_main_frame(p, step, paf); },
        [&p, start] { return p.anim_index != start; });
    if (p.overlay_paf != 0)
        run_steps(
            p.overlay_rate, [&p](int32_t step) { advance_overlay_frame(p, step); },
            [&p] { return p.overlay_paf == 0; });
}

} // namespace orb::players::anim_clock
