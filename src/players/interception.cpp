/*
 * Estimates which opponent could cut off a moving kicker's ball. For each eligible opponent the
 * offset from the kicker is turned into a frame based on the kicker's facing, and a quadratic
 * gives the distance at which ball and runner meet. The distances stay in a shared table by slot,
 * and the nearest usable one picks the man returned.
 */
#include "players/interception.h"

#include <cmath>

#include "match/maths.h"
#include "match/player_flags.h"
#include "teams/team_database.h"

namespace orb::players {

using match::MatchPlayer;

int32_t intercept_table[match::TEAM_SLOTS];

namespace {

constexpr int32_t NO_INTERCEPT = 2147483647;
constexpr int32_t INTERCEPT_LIMIT = 256000;

int32_t speed_rating(const MatchPlayer& player) {
    const teams::PlayerRecord* record = teams::player_record(player.record);
    return record != nullptr ? teams::rating_word(*record, teams::RATING_SPEED) : 0;
}

} // namespace

double intercept_distance(double x, double y, double v, double u) {
    const double k = u / v;
    // Meeting distances r solve a*r*r + 2x*r + (x*x + y*y) = 0; equal speeds make a zero and leave
    // the linear case below.
    const double a = 1.0 - k * k;
    if (a != 0.0) {
        const double d = (2 * x) * (2 * x) - 4 * (x * x + y * y) * a;
        if (d < 0)
            return -1;
        const double root = std::sqrt(d);
        const double r1 = (root - 2 * x) / (2 * a);
        const double r2 = (-2 * x - root) / (2 * a);
        // With x=-100, y=0, v=2, u=1 the roots are 200 and about 66.7, so 66.7 is returned. A
        // faster runner makes a negative and the roots differ in sign, so the larger is taken.
        if (r1 >= 0 && r2 >= 0)
            return std::min(r1, r2);
        return std::max(r1, r2);
    }
    if (x != 0)
        return -(x * x + y * y) / (2 * x);
    return -1;
}

MatchPlayer* compute_kick_aim(MatchPlayer& kicker) {
    using namespace match;
    // Cleared before the early returns, so no distances survive from an earlier kick; opponents
    // skipped below keep this value too.
    for (int32_t& entry : intercept_table)
        entry = NO_INTERCEPT;
    if (kicker.vel_x == 0 && kicker.vel_y == 0 && kicker.vel_x_frac == 0 && kicker.vel_y_frac == 0)
        return nullptr;
    const MatchTeam* own = team_at(kicker.team);
    MatchTeam* other = own != nullptr ? team_at(own->opponent) : nullptr;
    if (other == nullptr)
        return nullptr;
    // A slow kicker's rating would make the ball stand still or run backwards.
    const int32_t ball_speed = std::max(1, speed_rating(kicker) / 8 - 1);
    const uint8_t facing = static_cast<uint8_t>(kicker.facing);
    const int8_t sector = static_cast<int8_t>(facing >> 5);
    const bool mirrored =
        kicker.side == 2 ? (facing >= 129 && facing <= 240) : (facing >= 1 && facing <= 112);
    MatchPlayer* best = nullptr;
    int32_t best_distance = INTERCEPT_LIMIT;
    for (int slot = 0; slot < used_team_slots(); ++slot) {
        MatchPlayer& opponent = other->players[slot].player;
        if (opponent.off_field != 0 || opponent.position >= FIELD_POSITIONS ||
            (opponent.flags2 & (FLAGS2_LEFT_OUT | FLAGS2_DIRECT_CONTROL)) != 0)
            continue;
        int32_t x = opponent.x - kicker.x;
        int32_t y = opponent.y - kicker.y;
        if (kicker.side == 2) {
            x = -x;
            y = -y;
        }
        rotate_eighth_turns(x, y, sector);
        if (mirrored)
            x = -x;
        const double d = intercept_distance(x, y, ball_speed, speed_rating(opponent) / 8);
        const int32_t rounded = static_cast<int32_t>(std::clamp(std::lround(d), -1L, long{NO_INTERCEPT}));
        intercept_table[slot] = rounded;
        // Zero and -1 never win, and the strict comparison leaves ties with the lower slot.
        if (rounded >= 1 && rounded < best_distance) {
            best_distance = rounded;
            best = &opponent;
        }
    }
    return best;
}

} // namespace orb::players
