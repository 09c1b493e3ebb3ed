// The numbers the umpire's machine is written in: match phases, free-kick kinds, decision codes, and the
// bits of the match flags word (MatchClock::flags) that phases and rules set and test.
#pragma once

#include <cstdint>

#include "match/player_flags.h"

namespace orb::match {

// Match phases.
inline constexpr uint8_t PHASE_OPEN_PLAY = 1;
inline constexpr uint8_t PHASE_NEXT_PERIOD = 2;
// Leaving this phase for the one remembered in the low byte of saved_phase_word wipes the fielded
// players' melee words; leaving it for another phase keeps them.
inline constexpr uint8_t PHASE_MELEE = 3;
inline constexpr uint8_t PHASE_GOAL = 4;
inline constexpr uint8_t PHASE_KICKIN_WALK_BACK = 6;
inline constexpr uint8_t PHASE_KICKIN_READY = 8;
inline constexpr uint8_t PHASE_SET_KICK_FLIGHT = 9;
inline constexpr uint8_t PHASE_CENTRE_RETURN = 10;
inline constexpr uint8_t PHASE_CENTRE_POSITIONS = 11;
inline constexpr uint8_t PHASE_BOUNCE = 12;
// Shares its entry action with PHASE_BALL_UP_AFTER_THROW, but open play tests for this one alone
// when it decides on a ruck comment.
inline constexpr uint8_t PHASE_CENTRE_BALL_UP = 13;
inline constexpr uint8_t PHASE_END_CODE_2 = 14;
inline constexpr uint8_t PHASE_END_CODE_0 = 15;
inline constexpr uint8_t PHASE_STOPPING_CODE_0 = 16;
inline constexpr uint8_t PHASE_STOPPING_CODE_2 = 17;
inline constexpr uint8_t PHASE_MATCH_START = 19;
inline constexpr uint8_t PHASE_TOSS_MEET = 20;
inline constexpr uint8_t PHASE_PERIOD_BREAK = 21;
inline constexpr uint8_t PHASE_BEFORE_TOSS = 22;
inline constexpr uint8_t PHASE_TOSS = 23;
inline constexpr uint8_t PHASE_AFTER_TOSS = 24;
inline constexpr uint8_t PHASE_BEHIND = 36;
inline constexpr uint8_t PHASE_THROW_IN_CALLED = 37;
inline constexpr uint8_t PHASE_THROW_IN_FETCH = 38;
inline constexpr uint8_t PHASE_THROW_IN_RUCKS = 39;
inline constexpr uint8_t PHASE_MARK = 41;
inline constexpr uint8_t PHASE_KICKER_READY = 42;
inline constexpr uint8_t PHASE_MELEE_BREAKS_OUT = 44;
inline constexpr uint8_t PHASE_MARK_MOVES_OFF = 45;
inline constexpr uint8_t PHASE_BALL_UP_CALLED = 47;
inline constexpr uint8_t PHASE_BALL_UP_THROW = 48;
inline constexpr uint8_t PHASE_FREE_KICK = 49;
inline constexpr uint8_t PHASE_CENTRE_UMPIRE_READY = 52;
inline constexpr uint8_t PHASE_BALL_UP_AFTER_THROW = 53;
inline constexpr uint8_t PHASE_THROWN_IN = 54;
inline constexpr uint8_t PHASE_BETWEEN_PERIODS = 55;
inline constexpr uint8_t PHASE_BALL_UP_POSITIONS = 57;
inline constexpr uint8_t PHASE_KICKIN = 58;
inline constexpr uint8_t PHASE_KICKIN_FIRST_PLAN = 59; // 59..72: plans' positions (odd) and kicks (even)
inline constexpr uint8_t PHASE_KICKIN_NO_PLAN = 73;
// Sizes the time-on table in phases.cpp. A phase added above it needs this raised and one more
// character there, or the static assertion stops the build; a number beyond it has its time-on
// flag cleared on entry.
inline constexpr uint8_t PHASE_LAST = 73;

// A kick phase of a kick-in set play: the even phases 60..72.
inline bool is_kickin_kick_phase(uint8_t phase) {
    // The upper bound matters as much as the parity: 60 passes, 59 and 61 are position phases and
    // fail, and 74 would be even but lies past the plans.
    return phase >= 60 && phase <= 72 && phase % 2 == 0;
}

// Free-kick kinds.
inline constexpr uint16_t AWARD_DECISION_4 = 4;
// A mark phase entered with this kind starts no grudge between the kicker and his nearest
// opponent.
inline constexpr uint16_t AWARD_OUT_ON_THE_FULL = 6;
inline constexpr uint16_t AWARD_RUN_TOO_FAR = 7;
inline constexpr uint16_t AWARD_KICK_DEADLINE = 9;
inline constexpr uint16_t AWARD_DECISION_10 = 10;
inline constexpr uint16_t AWARD_OUT_FROM_KICKIN = 11;
inline constexpr uint16_t AWARD_PROTECTED_ZONE = 14;
inline constexpr uint16_t AWARD_DECISION_15 = 15;
inline constexpr uint16_t AWARD_CENTRE_CIRCLE = 16;

// Pending decision codes.
inline constexpr uint16_t DECISION_NONE = 0;
inline constexpr uint16_t DECISION_FOR_SUBJECT = 2;
inline constexpr uint16_t DECISION_AGAINST_SUBJECT = 3;
// Carries the same number as AWARD_DECISION_4; decisions 10 and 15 likewise match the award kinds
// named after them.
inline constexpr uint16_t DECISION_FREE_KICK = 4;
inline constexpr uint16_t DECISION_BALL_UP = 5;
inline constexpr uint16_t DECISION_FREE_KICK_10 = 10;
inline constexpr uint16_t DECISION_FREE_KICK_15 = 15;

// Match flags word bits.
inline constexpr uint32_t CLOCK_PERIOD_BITS = 0x0F; // 1, 2, 4, 8: the first to the fourth period
// Set on entry to phases that wait for a human side's choice and cleared again by the entry to
// open play.
inline constexpr uint32_t CLOCK_PAUSED = 0x10;
inline constexpr uint32_t CLOCK_LIVE = 0x20;
inline constexpr uint32_t CLOCK_TOSS_PENDING = 0x100;
// Changes how the period bits advance: with it set they alternate between 1 and 2 instead of
// running 1, 2, 4, 8.
inline constexpr uint32_t CLOCK_EXTRA_PERIOD = 0x400;
inline constexpr uint32_t CLOCK_NEXT_SCORE_ENDS = 0x800;
// Also turns deadlines round: a kick deadline is then the clock plus the allowance, not the clock
// minus it.
inline constexpr uint32_t CLOCK_TIME_ON_PERIOD = 0x1000; // the clock counts up
inline constexpr uint32_t CLOCK_END_FADE = 0x4000;
inline constexpr uint32_t CLOCK_STOPPED = 0x8000;

// Officials by index.
inline constexpr int FIELD_UMPIRE = 0;
inline constexpr int BOUNDARY_UMPIRE_1 = 1;
// Takes the throw-in when the mark's y is below 1; the first boundary umpire has the other side.
inline constexpr int BOUNDARY_UMPIRE_2 = 2;
// End 1 is the goal at negative x, end 2 the one at positive x.
inline constexpr int GOAL_UMPIRE_END_1 = 3;
inline constexpr int GOAL_UMPIRE_END_2 = 4;

// Animations the phases and awards start.
inline constexpr uint32_t ANIM_IDLE = 0;
inline constexpr uint32_t ANIM_GOAL_CELEBRATION = 319;
inline constexpr uint32_t ANIM_MARK_SPOIL_START = 355;
// Joined part-way through when the start animation is cut short, so that the two meet at the same
// stage of the movement.
inline constexpr uint32_t ANIM_MARK_SPOIL_FINISH = 357;
inline constexpr uint32_t ANIM_RUNNING_CATCH = 262;

} // namespace orb::match
