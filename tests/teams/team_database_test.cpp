/*
 * Checks the built-in clubs and players, the ratings worked out from them, and the binding of
 * controllers to match players. The tests work directly on global state: database_store,
 * match_state and the platform's controller records. Each one therefore starts from the fixture's
 * constructor, which resets the competition world. A binding is recorded on two sides, in the
 * player and in the controller's record, and the controller tests look at both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "competition/competition_fixture.h"
#include "frontend/flow.h"

using namespace orb::teams;
namespace match = orb::match;
namespace platform = orb::platform;

namespace {

class TeamDatabaseTest : public testing::Test {
protected:
    TeamDatabaseTest() {
        orbtest::reset_competition_world();
        // Every team gets its own number and every slot a reference back to its team, so that
        // players and teams agree before a test binds anything.
        for (int t = 0; t < match::TEAM_COUNT; ++t) {
            match::match_state.teams[t].index = static_cast<uint8_t>(t);
            for (int slot = 0; slot < match::TEAM_SLOTS; ++slot)
                match::team_player(t, slot).team = match::team_ref(t);
        }
    }
};

std::string text_at(const PlayerRecord& record, int offset, int size) {
    const auto* start = reinterpret_cast<const char*>(record.bytes + offset);
    // strnlen keeps the read inside the field. A field of 8 bytes may hold 7 characters at most;
    // one without a zero byte fails here, yet the text is still returned and the test goes on.
    EXPECT_LT(strnlen(start, static_cast<size_t>(size)), static_cast<size_t>(size)) << "zero-ended";
    return std::string(start, strnlen(start, static_cast<size_t>(size)));
}

TEST_F(TeamDatabaseTest, BuiltInClubsAndPlayersStayInTheirRanges) {
    // Both tables are indexed by attribute, and the bounds are inclusive: attribute 0 lies between
    // 25 and 39, and attribute 14 must be 0 for everybody.
    const int32_t low[ATTRIBUTE_COUNT] = {25, 76, 76,  235, 63, 51,  76, 165,
                                          76, 16, 419, 25,  0,  164, 0,  14559};
    const int32_t high[ATTRIBUTE_COUNT] = {39,  242, 216, 253, 242, 242, 242, 285,
                                           242, 18,  537, 95,  182, 210, 0,   16861};
    const std::set<std::string> hair = {"BROWN", "BLACK", "BLONDE", "GINGER", "nofoto"};
    const std::set<std::string> skin = {"FAIR", "DARK"};
    const std::set<std::string> facial = {"NONE", "GOTEE", "MOUSTACHE", "BEARD"};
    const int sizes[CLUB_LIMIT] = {41, 42, 41, 41, 42, 41, 42, 41, 42, 42, 42, 41, 41, 42, 41, 42, 42, 42};
    EXPECT_EQ(team_database, &builtin_team_database);
    // The database counts 16 clubs, but the loop below goes on to CLUB_LIMIT, so the club records
    // past the count are checked too.
    EXPECT_EQ(builtin_team_database.count, 16);
    std::set<std::string> names;
    int players = 0;
    int second_captains = 0;
    for (int c = 0; c < CLUB_LIMIT; ++c) {
        const TeamRecord* club = database_club(c);
        ASSERT_NE(club, nullptr);
        EXPECT_EQ(club->index, c);
        EXPECT_EQ(squad_count(*club), sizes[c]) << c;
        EXPECT_GE(club->grade, 42);
        EXPECT_LE(club->grade, 47);
        // Clubs from 16 on, which the count leaves out, may not have a captain above 0.
        EXPECT_LE(club->captain, c < 16 ? 42 : 0);
        // -1 means no vice captain. One club alone has another value, which the count after the
        // loop confirms.
        if (club->vice_captain != -1) {
            EXPECT_EQ(club->vice_captain, 28);
            ++second_captains;
        }
        // This set is new for each club, so a guernsey number may recur in another club, while
        // names is shared and a player's name must be unique across all of them.
        std::set<int> numbers;
        for (int p = 0; p < sizes[c]; ++p) {
            const PlayerRecord& record = *player_record(club->squad[p]);
            for (int a = 0; a < ATTRIBUTE_COUNT; ++a) {
                EXPECT_GE(player_attribute(record, a), low[a]) << c << " " << p << " " << a;
                EXPECT_LE(player_attribute(record, a), high[a]) << c << " " << p << " " << a;
            }
            EXPECT_LE(record.bytes[HEAD_STYLE_BYTE], 5);
            EXPECT_TRUE(hair.count(text_at(record, HAIR_TEXT_BYTE, LOOK_TEXT_BYTES)));
            EXPECT_TRUE(skin.count(text_at(record, SKIN_TEXT_BYTE, LOOK_TEXT_BYTES)));
            EXPECT_TRUE(facial.count(text_at(record, FACIAL_TEXT_BYTE, FACIAL_TEXT_BYTES)));
            EXPECT_LE(record.bytes[GUERNSEY_BYTE], 49);
            EXPECT_TRUE(numbers.insert(record.bytes[GUERNSEY_BYTE]).second) << "number twice in club " << c;
            const std::string name = text_at(record, 0, PLAYER_NAME_BYTES);
            EXPECT_FALSE(name.empty());
            EXPECT_TRUE(names.insert(name).second) << name << " twice";
            ++players;
        }
        // Positions past the squad's size hold reference 0, which stands for nobody.
        for (int p = sizes[c]; p < SQUAD_SIZE; ++p)
            EXPECT_EQ(club->squad[p], 0u);
    }
    EXPECT_EQ(second_captains, 1);
    EXPECT_EQ(names.size(), static_cast<size_t>(players));

    // The same data every time it is built.
    DatabaseStore* first = new DatabaseStore(database_store);
    // One byte is spoiled first; otherwise a reset that did nothing would pass the comparison.
    database_store.players[5].bytes[40] ^= 0xFF;
    reset_database_store();
    EXPECT_EQ(std::memcmp(first, &database_store, sizeof database_store), 0);
    delete first;
}

TEST_F(TeamDatabaseTest, AttributesAreTheRatingWordsTheMatchReads) {
    PlayerRecord record{};
    for (int a = 0; a < ATTRIBUTE_COUNT; ++a)
        set_player_attribute(record, a, 1000 + a);
    // Attribute 15 gets a value too large for 16 bits, to show that it is kept in more than one
    // word.
    set_player_attribute(record, 15, 0x00012345);
    // Attributes 0 to 9 follow one another from RATING_SPEED, but 10 and 11 have words of their
    // own, so they are checked singly.
    for (int a = 0; a <= 9; ++a)
        EXPECT_EQ(rating_word(record, RATING_SPEED + a), 1000 + a);
    EXPECT_EQ(rating_word(record, RATING_HEIGHT), 1010);
    EXPECT_EQ(rating_word(record, 28), 1011); // aggression
    // The lowest byte comes first: 0x45, 0x23 and 0x01 in bytes 64 to 66 make 0x012345.
    EXPECT_EQ(record.bytes[64] | record.bytes[65] << 8 | record.bytes[66] << 16, 0x012345);
    EXPECT_EQ(player_attribute(record, 15), 0x00012345);
    // Index 16 is one past the last attribute and reads as 0.
    EXPECT_EQ(player_attribute(record, 16), 0);

    const RecordRef ref = database_store.teams[2].squad[4];
    // A player's reach is his attribute 10. Reference 0 names no player and falls back on the
    // pickup attributes.
    EXPECT_EQ(player_reach(ref), player_attribute(*player_record(ref), 10));
    EXPECT_EQ(player_reach(0), pickup_attributes.reach);
}

TEST_F(TeamDatabaseTest, TeamMeansTruncateOverTheirRange) {
    TeamRecord& club = database_store.teams[3]; // 41 players
    for (int p = 0; p < 41; ++p) {
        // The values follow the squad position, so a mean tells which positions went into it.
        set_player_attribute(*player_record(club.squad[p]), 1, p);
        set_player_attribute(*player_record(club.squad[p]), 2, -p);
        set_player_attribute(*player_record(club.squad[p]), 10, 1000 + p);
    }
    // The default range is the first 24 positions: 0 to 23 add up to 276, and 11.5 is cut to 11.
    EXPECT_EQ(team_mean(club, 1), 11); // 276 / 24
    // A negative end gives the same mean as the default range.
    EXPECT_EQ(team_mean(club, 1, 0, -5), 11);
    EXPECT_EQ(team_mean(club, 2), -11); // toward zero
    // The end is exclusive: 1000 to 1003 average 1001.5, cut to 1001.
    EXPECT_EQ(team_mean(club, 10, 0, 4), 1001);
    // The divisor is the width of the range, not the number of players found: 40 / 2 is 20.
    EXPECT_EQ(team_mean(club, 1, 40, 42), 20); // squad position 41 holds nobody
    // An empty or reversed range gives 0 instead of dividing by zero.
    EXPECT_EQ(team_mean(club, 1, 7, 7), 0);
    EXPECT_EQ(team_mean(club, 1, 9, 3), 0);
}

TEST_F(TeamDatabaseTest, WeightedRatingRisesWithTheGrade) {
    TeamRecord& club = database_store.teams[1];
    // Starting from 0 also requires the lowest grade's rating to be positive.
    int32_t previous = 0;
    for (int16_t grade = 42; grade <= 47; ++grade) {
        club.grade = grade;
        const int32_t rating = weighted_team_rating(club);
        EXPECT_GT(rating, previous) << grade;
        previous = rating;
    }
    // Attribute 0 at 62 and the rest 0: 107 + 2.18 x 60 / 6, rounded half up.
    orbtest::set_club(1, 0, 60);
    for (int p = 0; p < SQUAD_SIZE; ++p)
        set_player_attribute(*player_record(club.squad[p]), 0, 62);
    // The sum is 107 + 21.8 = 128.8, so cutting instead of rounding would give 128.
    EXPECT_EQ(weighted_team_rating(club), 129);
}

// A value is taken while a controller record's first word holds it; clearing the words frees it again.
TEST_F(TeamDatabaseTest, ControllerLookupReadsTheRecordsFirstWord) {
    const int32_t value = 7;
    // The whole four-byte value is copied in, into a record well past the first, so the lookup has
    // to search the records.
    std::memcpy(platform::controllers.records[12].reserved_0, &value, sizeof value);
    EXPECT_EQ(controller_value_free(7), 0);
    EXPECT_EQ(controller_value_free(8), 1);
    platform::controllers.records[3].players[0] = 8; // a bound player is not the looked-up word
    EXPECT_EQ(controller_value_free(8), 1);
    orb::frontend::reset_controller_slots();
    EXPECT_EQ(controller_value_free(7), 1);
}

TEST_F(TeamDatabaseTest, ControllersBindToTheFirstFreePlayers) {
    match::MatchTeam& home = match::match_state.teams[0];
    EXPECT_EQ(assign_player_to_team(home, 4), 1);
    EXPECT_EQ(home.controller_count, 1);
    // The player keeps the controller's index plus one, so that 0 can mean no controller; the
    // record keeps the player's reference.
    EXPECT_EQ(match::team_player(0, 0).controller, 5u);
    EXPECT_EQ(match::team_player(0, 0).flags & 1, 1);
    EXPECT_EQ(platform::controllers.records[4].players[0], static_cast<int32_t>(match::player_ref(0, 0)));
    // Already bound: nothing changes.
    EXPECT_EQ(assign_player_to_team(home, 4), 1);
    EXPECT_EQ(home.controller_count, 1);
    EXPECT_EQ(match::team_player(0, 1).controller, 0u);

    // Controllers 5 to 27 join controller 4, which makes 24, one for each player of the side.
    for (int c = 5; c < 5 + 23; ++c)
        assign_player_to_team(home, c);
    EXPECT_EQ(home.controller_count, 24);
    // Everybody has a controller: the next one binds nothing.
    EXPECT_EQ(assign_player_to_team(home, 29), 0);
    EXPECT_EQ(home.controller_count, 24);
    EXPECT_EQ(platform::controllers.records[29].players[0], 0);

    match::MatchTeam& away = match::match_state.teams[1];
    assign_player_to_team(away, 0);
    // The argument is a mask of teams: bit 0 is the home side, so the away side's binding has to
    // survive.
    release_team_controllers(1);
    EXPECT_EQ(home.controller_count, 0);
    for (int slot = 0; slot < match::TEAM_SLOTS; ++slot) {
        EXPECT_EQ(match::team_player(0, slot).controller, 0u);
        EXPECT_EQ(match::team_player(0, slot).flags & 1, 0);
    }
    EXPECT_EQ(platform::controllers.records[4].players[0], 0);
    EXPECT_EQ(away.controller_count, 1);
    EXPECT_EQ(platform::controllers.records[0].players[0], static_cast<int32_t>(match::player_ref(1, 0)));
}

TEST_F(TeamDatabaseTest, BindingEveryAssignedControllerServesTheCurrentPlayerFirst) {
    // Side -1 is home, 1 is away and 0 is neither, so controllers 0 and 2 go home, 1 goes away and
    // 3 stays unbound.
    platform::controllers.records[0].side = -1;
    platform::controllers.records[1].side = 1;
    platform::controllers.records[2].side = -1;
    platform::controllers.records[3].side = 0;
    current_human_player = match::player_ref(0, 5);
    bind_team_controllers(3);
    EXPECT_EQ(match::match_state.teams[0].controller_count, 2);
    EXPECT_EQ(match::match_state.teams[1].controller_count, 1);
    // Controller 0 takes the current player in slot 5 instead of the first free one, and
    // controller 2 then gets slot 0. The numbers read one higher than the indexes.
    EXPECT_EQ(match::team_player(0, 5).controller, 1u);
    EXPECT_EQ(match::team_player(0, 0).controller, 3u);
    EXPECT_EQ(match::team_player(1, 0).controller, 2u);
    EXPECT_EQ(platform::controllers.records[3].players[0], 0);
    EXPECT_EQ(current_human_player, match::player_ref(0, 5));

    // Nobody left on the home side: its current player is let go.
    release_team_controllers(3);
    platform::controllers.records[0].side = 0;
    platform::controllers.records[2].side = 0;
    bind_team_controllers(3);
    EXPECT_EQ(current_human_player, 0u);
    EXPECT_EQ(match::match_state.teams[0].controller_count, 0);
    EXPECT_EQ(match::match_state.teams[1].controller_count, 1);
}

} // namespace
