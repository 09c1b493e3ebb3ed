// Morale with scores and period starts, grudges from rough play, and the fight level's say in who fights.
#include <gtest/gtest.h>

#include "competition/competition.h"
#include "motion_fixture.h"
#include "players/morale.h"
#include "teams/team_database.h"

namespace orbtest {
namespace {

using namespace orb::match;
using namespace orb::players;
namespace teams = orb::teams;

class Morale : public MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        // Two men with tempers of their own; every other man has no record (aggression 0).
        set_aggression(1, 50);
        set_aggression(2, 90);
        home.record = 1;
        away.record = 2;
        teams::match_settings.fight_level = 0;
    }
    void TearDown() override {
        set_aggression(1, 0);
        set_aggression(2, 0);
        teams::match_settings.fight_level = 0;
    }
    static void set_aggression(uint32_t record, int16_t value) {
        teams::set_rating_word(*teams::player_record(record), 28, value);
    }
    MatchPlayer& home = man(0, 4);
    MatchPlayer& away = man(1, 6);
};

TEST_F(Morale, ScoresMoveMoraleAndItIsCappedAt100) {
    // A behind: everyone gains aggression × 2n / 100.
    adjust_morale(1, 3);
    EXPECT_EQ(home.morale, 3); // 50 × 6 / 100
    EXPECT_EQ(away.morale, 5); // 90 × 6 / 100
    // A goal by the home man: he loses 1 first, his side loses 3n, the others gain it.
    match_state.roles.goal_scorer = ref_of(home);
    home.morale = away.morale = 0;
    adjust_morale(2, 2);
    EXPECT_EQ(home.morale, -1 - 3); // can go below 0
    EXPECT_EQ(away.morale, 5);      // 90 × 6 / 100
    // No scorer: everyone gains. Weight 0 counts as 1.
    match_state.roles.goal_scorer = NO_PLAYER;
    home.morale = 0;
    adjust_morale(2, 0);
    EXPECT_EQ(home.morale, 1);
    away.morale = 99;
    adjust_morale(1, 255);
    EXPECT_EQ(away.morale, MORALE_CAP);
    // Modes 0 and 3 only cap.
    away.morale = 150;
    home.morale = -20;
    adjust_morale(3, 1);
    EXPECT_EQ(away.morale, MORALE_CAP);
    EXPECT_EQ(home.morale, -20);
}

TEST_F(Morale, PeriodStartSetsMoraleByWeatherAndHalvesGrudges) {
    struct Case {
        uint8_t weather;
        int32_t home, away;
    };
    // (s / 2 + 2b) × 0.4 with b 40 for team 0 and 60 for team 1.
    const Case cases[] = {{0, 40, 56}, {1, 47, 63}, {2, 52, 68}, {3, 36, 52}};
    for (const Case& c : cases) {
        match_state.conditions.weather_choice = c.weather;
        match_state.teams[0].relation[4][6] = 201;
        adjust_morale(4, 1);
        EXPECT_EQ(home.morale, c.home) << int(c.weather);
        EXPECT_EQ(away.morale, c.away) << int(c.weather);
        EXPECT_EQ(match_state.teams[0].relation[4][6], 100);
    }
    match_state.clock.flags |= 4;
    match_state.teams[0].relation[4][6] = 201;
    adjust_morale(4, 1);
    EXPECT_EQ(match_state.teams[0].relation[4][6], 0);
}

TEST_F(Morale, GrudgesAgainstOpponentsOnlyAndCapped) {
    // Team-mates: nothing, not even morale.
    MatchPlayer& mate = man(0, 5);
    raise_grudge(home, mate, 5);
    EXPECT_EQ(home.morale, 0);
    EXPECT_EQ(grudge_of(home, mate), 0);
    // Kinds outside 5..8: nothing.
    raise_grudge(home, away, 4);
    raise_grudge(home, away, 9);
    EXPECT_EQ(home.morale, 0);
    EXPECT_EQ(grudge_of(home, away), 0);

    struct Case {
        int32_t kind;
        int32_t morale_before;
        int32_t morale_after;
        int grudge_gain;
    };
    // Morale rises by 50 × k / 100 (k 4, 2, 6, 2), then the grudge by the new morale × f / 100.
    const Case cases[] = {{5, 10, 12, 9}, {6, 10, 11, 0}, {7, 10, 13, 10}, {8, 40, 41, 4}};
    for (const Case& c : cases) {
        home.morale = c.morale_before;
        match_state.teams[0].relation[4][6] = 0;
        raise_grudge(home, away, c.kind);
        EXPECT_EQ(home.morale, c.morale_after) << c.kind;
        EXPECT_EQ(grudge_of(home, away), c.grudge_gain) << c.kind;
    }
    // Repeated kind-7 contact with morale near the cap adds 80 each time, up to 255.
    home.morale = 100;
    match_state.teams[0].relation[4][6] = 0;
    for (int expected : {80, 160, 240, 255, 255}) {
        raise_grudge(home, away, 7);
        EXPECT_EQ(home.morale, MORALE_CAP);
        EXPECT_EQ(grudge_of(home, away), expected);
    }
}

TEST_F(Morale, FightLevelDecidesWhoFights) {
    match_state.teams[1].relation[6][4] = 255;
    away.morale = 100;
    // Level 0: nobody fights, however great the grudge.
    EXPECT_EQ(would_retaliate(home, away), 0);
    EXPECT_EQ(argue_or_fight(home, away), 0);
    EXPECT_EQ(away.anim_index, 363u);
    EXPECT_NE(away.flags & PLAYER_FLAG_ONE_SHOT, 0);
    struct Case {
        uint32_t level;
        uint8_t grudge;
        int fights;
        int retaliates;
    };
    // argue_or_fight: grudge × level / 100 of 30 or more. would_retaliate: min(grudge + 0.8 × (morale +
    // aggression × 4 / 100), 255) × level / 100 above 30.
    const Case cases[] = {{100, 30, 1, 1}, {100, 29, 0, 1}, {50, 60, 1, 1},  {11, 255, 0, 0},
                          {12, 255, 1, 0}, {13, 255, 1, 1}, {101, 255, 0, 0}};
    for (const Case& c : cases) {
        teams::match_settings.fight_level = c.level;
        match_state.teams[1].relation[6][4] = c.grudge;
        away.anim_index = 0;
        EXPECT_EQ(argue_or_fight(home, away), c.fights) << c.level << " " << int(c.grudge);
        EXPECT_EQ(away.anim_index, c.fights != 0 ? 369u : 363u);
        EXPECT_EQ(would_retaliate(home, away), c.retaliates) << c.level << " " << int(c.grudge);
    }
}

TEST_F(Morale, CalmDownLetsBothFightersGo) {
    home.flags |= PLAYER_FLAG_HUMAN;
    away.flags |= PLAYER_FLAG_HUMAN;
    home.fight_opponent = ref_of(away);
    home.aggression_count = 1;
    calm_down(home);
    EXPECT_EQ(home.flags & PLAYER_FLAG_HUMAN, 0);
    EXPECT_EQ(away.flags & PLAYER_FLAG_HUMAN, 0);
    EXPECT_EQ(home.anim_index, 364u);
    EXPECT_EQ(home.aggression_count, 0);
    calm_down(home);
    EXPECT_EQ(home.aggression_count, 0);
}

} // namespace
} // namespace orbtest
