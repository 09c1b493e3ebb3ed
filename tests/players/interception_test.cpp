#include <gtest/gtest.h>

#include "motion_fixture.h"
#include "players/interception.h"
#include "teams/team_database.h"

namespace {

using namespace orb::match;
using namespace orb::players;

TEST(InterceptDistance, RootsAndTheCasesWithoutOne) {
    struct Case {
        double x, y, v, u;
        double expected;
    };
    const Case cases[] = {
        {0, 100, 10, 10, -1},           // equal speeds straight across: never
        {100, 0, 10, 10, -50},          // equal speeds: -(x² + y²) / 2x
        {-100, 0, 10, 10, 50},          // a runner on the ball's path meets it half way
        {-1000, 0, 20, 10, 2000.0 / 3}, // half the ball's speed: the smaller of the two meetings
        {0, 1000, 10, 1, -1},           // far off the line and slow: no meeting at all
    };
    for (const Case& c : cases)
        EXPECT_NEAR(intercept_distance(c.x, c.y, c.v, c.u), c.expected, 1e-6) << c.x << " " << c.y;
}

class KickAim : public orbtest::MotionTest {};

TEST_F(KickAim, FindsTheOpponentOnTheLineAndSurvivesASlowKicker) {
    MatchPlayer& kicker = man(0, 0);
    kicker.x = 0;
    kicker.y = 0;
    kicker.facing = 64;
    // A standing kicker aims nowhere.
    EXPECT_EQ(compute_kick_aim(kicker), nullptr);
    kicker.vel_x = 10;
    // Slow ratings would make the ball speed 0 or negative; it is held at 1.
    for (int16_t rating : {int16_t{0}, int16_t{8}, int16_t{200}}) {
        auto* record = orb::teams::player_record(1);
        ASSERT_NE(record, nullptr);
        orb::teams::set_rating_word(*record, orb::teams::RATING_SPEED, rating);
        kicker.record = 1;
        orb::teams::set_rating_word(*orb::teams::player_record(2), orb::teams::RATING_SPEED, 160);
        for (int s = 0; s < TEAM_SLOTS; ++s) {
            MatchPlayer& o = man(1, s);
            o.x = static_cast<int16_t>(-20000 + 1000 * s);
            o.y = 15000;
            o.off_field = s >= FIELD_POSITIONS ? 1 : 0;
            o.record = 2;
        }
        MatchPlayer& near = man(1, 3);
        near.x = 3000;
        near.y = 200;
        const MatchPlayer* best = compute_kick_aim(kicker);
        for (int s = 0; s < TEAM_SLOTS; ++s)
            if (intercept_table[s] >= 1 && intercept_table[s] < 256000 && best != nullptr) {
                EXPECT_LE(intercept_table[best->position], intercept_table[s]) << rating;
            }
        EXPECT_EQ(intercept_table[FIELD_POSITIONS], 2147483647) << "the bench is not asked";
        ASSERT_NE(best, nullptr) << rating;
        EXPECT_GE(intercept_table[best->position], 1);
    }
    orb::teams::set_rating_word(*orb::teams::player_record(1), orb::teams::RATING_SPEED, 0);
}

} // namespace
