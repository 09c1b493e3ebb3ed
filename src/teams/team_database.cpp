/*
 * Fills a fixed store with generated clubs and players, reads and writes their packed fields,
 * rates squads, and ties controllers to match players. Records are referred to by 1 + index, so 0
 * can stand for none and the lookups turn it into null. For controllers the order is
 * release_team_controllers, then bind_team_controllers: the first keeps the steered player's low
 * flag byte, the second puts it back. A bound pair is recorded twice, in the player's controller
 * and in the controller record's first player, and the two must agree.
 */
#include "teams/team_database.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/data_set.h"
#include "base/player_names.h"
#include "match/records.h"
#include "platform/controllers.h"

namespace orb::teams {
namespace {

constexpr int BOUND_COUNT_LIMIT = 31;
constexpr uint16_t FLAG_HUMAN = 1;

// Ranges of the built-in attributes; attribute 14 is always 0.
struct Range {
    int32_t low;
    int32_t high;
};
constexpr Range ATTRIBUTE_RANGES[ATTRIBUTE_COUNT] = {
    {25, 39},  {76, 242}, {76, 216},  {235, 253}, {63, 242}, {51, 242},  {76, 242}, {165, 285},
    {76, 242}, {16, 18},  {419, 537}, {25, 95},   {0, 182},  {164, 210}, {0, 0},    {14559, 16861}};
constexpr const char* HAIR[] = {"BROWN", "BLACK", "BLONDE", "GINGER"};
constexpr const char* SKIN[] = {"FAIR", "DARK"};
constexpr const char* FACIAL[] = {"NONE", "GOTEE", "MOUSTACHE", "BEARD"};
constexpr int GRADE_LOW = 42;
constexpr int GRADE_HIGH = 47;
constexpr int GUERNSEY_LIMIT = 50;
constexpr uint32_t BUILTIN_SEED = 0x0B99D47Au;

// The built-in data's own generator: the same values every build, whatever the platform's.
class DataRandom {
public:
    // The seed must not be 0: shifts and exclusive-ors of a zero state give zero for good.
    explicit DataRandom(uint32_t seed) : state_(seed) {}
    uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Both ends count: 42..47 is 42 plus next() % 6. A range of a single value still uses up a
    // draw.
    int32_t between(int32_t low, int32_t high) {
        return low + static_cast<int32_t>(next() % static_cast<uint32_t>(high - low + 1));
    }

private:
    uint32_t state_;
};

// Clears the whole field and copies at most size - 1 bytes, so the text stays zero-ended: a
// 20-byte field holds 19 characters.
void put_text(PlayerRecord& record, int offset, int size, const char* text) {
    std::memset(record.bytes + offset, 0, static_cast<size_t>(size));
    std::memcpy(record.bytes + offset, text, std::min(std::strlen(text), static_cast<size_t>(size - 1)));
}

// Walks down from the top, swapping place i with one of 0..i. A count of 0 or 1 takes no draw.
template <typename T> void shuffle(T* values, int count, DataRandom& random) {
    for (int i = count - 1; i > 0; --i)
        std::swap(values[i], values[random.next() % static_cast<uint32_t>(i + 1)]);
}

} // namespace

char builtin_player_names[COMPETITION_CLUBS][MATCH_SQUAD][PLAYER_NAME_BYTES] = {};

namespace {

// The order of the draws is part of the data: one added, dropped or moved changes what is drawn
// after it. Clearing the store first leaves unused squad entries at 0, which is where squad_count
// stops.
void fill_builtin_store() {
    std::memset(&database_store, 0, sizeof database_store);
    builtin_team_database = TeamDatabase{};
    DataRandom random(BUILTIN_SEED);
    // Name pairings: a permutation of all of them, so that each player draws a different one.
    constexpr int PAIRINGS = data_set::GIVEN_NAME_COUNT * data_set::FAMILY_NAME_COUNT;
    static_assert(PAIRINGS >= PLAYER_RECORD_LIMIT);
    int pairing[PAIRINGS];
    for (int i = 0; i < PAIRINGS; ++i)
        pairing[i] = i;
    shuffle(pairing, PAIRINGS, random);

    for (int c = 0; c < CLUB_LIMIT; ++c) {
        TeamRecord& club = database_store.teams[c];
        club.index = static_cast<uint16_t>(c);
        club.grade = static_cast<int16_t>(random.between(GRADE_LOW, GRADE_HIGH));
        const int size = builtin_squad_sizes[c];
        // Only the competition clubs spend a draw on a captain; the other two keep squad number 0.
        club.captain = c < COMPETITION_CLUBS ? static_cast<uint16_t>(random.between(0, size - 1)) : 0;
        club.vice_captain = c == 6 ? 28 : -1;
        // Dealing from a shuffled 1..49 gives the players of a club distinct guernsey numbers,
        // since a squad has at most 42.
        uint8_t numbers[GUERNSEY_LIMIT - 1];
        for (int i = 0; i < GUERNSEY_LIMIT - 1; ++i)
            numbers[i] = static_cast<uint8_t>(i + 1);
        shuffle(numbers, GUERNSEY_LIMIT - 1, random);
        for (int p = 0; p < size; ++p) {
            // The stride is the full 42 even for a squad of 41: club 1 starts at record 42, and
            // record 41 stays zeroed because club 0 has 41 players.
            const int index = c * SQUAD_SIZE + p;
            PlayerRecord& record = database_store.players[index];
            const int pair = pairing[index];
            const int given = pair % data_set::GIVEN_NAME_COUNT;
            // For one given name the shift 11 * given is fixed, so different quotients still reach
            // different family names and no pairing repeats. Given name 2, for example, moves its
            // families on by 22.
            const int family = (pair / data_set::GIVEN_NAME_COUNT + 11 * given) % data_set::FAMILY_NAME_COUNT;
            const std::string name =
                std::string(data_set::GIVEN_NAMES[given]) + " " + data_set::FAMILY_NAMES[family];
            put_text(record, 0, PLAYER_NAME_BYTES, name.c_str());
            for (int a = 0; a < ATTRIBUTE_COUNT; ++a)
                set_player_attribute(record, a,
                                     random.between(ATTRIBUTE_RANGES[a].low, ATTRIBUTE_RANGES[a].high));
            record.bytes[HEAD_STYLE_BYTE] = static_cast<uint8_t>(random.between(0, 5));
            // One player in ten has no picture.
            const bool pictured = random.next() % 10 != 0;
            // A player without a picture skips the hair draw, so the number of draws differs
            // between players but not between runs.
            put_text(record, HAIR_TEXT_BYTE, LOOK_TEXT_BYTES, pictured ? HAIR[random.next() % 4] : "nofoto");
            put_text(record, SKIN_TEXT_BYTE, LOOK_TEXT_BYTES, SKIN[random.next() % 2]);
            put_text(record, FACIAL_TEXT_BYTE, FACIAL_TEXT_BYTES, FACIAL[random.next() % 4]);
            record.bytes[GUERNSEY_BYTE] = numbers[p];
            club.squad[p] = static_cast<RecordRef>(index + 1);
        }
    }
    builtin_team_database.count = COMPETITION_CLUBS;
    for (int c = 0; c < CLUB_LIMIT; ++c)
        builtin_team_database.teams[c] = static_cast<RecordRef>(c + 1);
    // Taken while the store still holds the generated names; later edits to the store do not reach
    // this copy.
    for (int c = 0; c < COMPETITION_CLUBS; ++c)
        for (int p = 0; p < MATCH_SQUAD; ++p)
            std::memcpy(builtin_player_names[c][p], database_store.players[c * SQUAD_SIZE + p].bytes,
                        PLAYER_NAME_BYTES);
}

// The store starts with the built-in data.
const bool builtin_filled = (fill_builtin_store(), true);

match::MatchTeam* side_team(int side) {
    return &match::match_state.teams[side];
}

// Handles count from 1 through the home slots and then the away slots, so 0 has to be turned away
// before the subtraction. Returns -1 for a handle on neither side.
int side_of_player(match::PlayerRef ref) {
    if (ref == 0 || ref > static_cast<match::PlayerRef>(match::MAX_ACTIVE_PLAYERS))
        return -1;
    return static_cast<int>((ref - 1) / match::TEAM_SLOTS);
}

// The steered player's low flag byte, carried from release_team_controllers to
// bind_team_controllers.
uint8_t saved_human_byte = 0;

} // namespace

const uint8_t builtin_squad_sizes[CLUB_LIMIT] = {41, 42, 41, 41, 42, 41, 42, 41, 42,
                                                 42, 42, 41, 41, 42, 41, 42, 42, 42};

// Zeroed static storage without a run-time constructor, so the fill that builtin_filled runs
// earlier in this file is not overwritten.
DatabaseStore database_store;
TeamDatabase builtin_team_database;
TeamDatabase* team_database = &builtin_team_database;
uint32_t current_human_player = 0;

void use_builtin_teams() {
    team_database = &builtin_team_database;
}

// Pointers into the store stay valid, as the storage is static, but they then see the rebuilt
// values; edits are lost.
void reset_database_store() {
    (void)builtin_filled;
    fill_builtin_store();
    team_database = &builtin_team_database;
}

void set_rating_word(PlayerRecord& record, int word, int16_t value) {
    if (word < 0 || word * 2 + 1 >= PLAYER_RECORD_BYTES)
        return;
    const auto bits = static_cast<uint16_t>(value);
    record.bytes[word * 2] = static_cast<uint8_t>(bits);
    record.bytes[word * 2 + 1] = static_cast<uint8_t>(bits >> 8);
}

// The counterpart of player_attribute and bound to the same layout: attribute 3 goes to word 19,
// byte 38, and attribute 12 to word 29, byte 58. The 16-bit attributes keep only the low half of
// the value, and an unknown attribute writes nothing.
void set_player_attribute(PlayerRecord& record, int attribute, int32_t value) {
    auto put_long = [&record, value](int offset) {
        const auto bits = static_cast<uint32_t>(value);
        for (int i = 0; i < 4; ++i)
            record.bytes[offset + i] = static_cast<uint8_t>(bits >> (8 * i));
    };
    if (attribute >= 0 && attribute <= 9)
        set_rating_word(record, (ATTRIBUTES_OFFSET >> 1) + attribute, static_cast<int16_t>(value));
    else if (attribute == 10)
        put_long(LONG_ATTRIBUTE_10);
    else if (attribute >= 11 && attribute <= 14)
        set_rating_word(record, (SECOND_ATTRIBUTES_OFFSET >> 1) + attribute - 11,
                        static_cast<int16_t>(value));
    else if (attribute == 15)
        put_long(LONG_ATTRIBUTE_15);
}

TeamRecord* team_record(RecordRef ref) {
    return ref >= 1 && ref <= static_cast<RecordRef>(CLUB_LIMIT) ? &database_store.teams[ref - 1] : nullptr;
}

// Checks against the 18 table entries, not the table's count, so the two clubs outside
// competitions are found too. An entry of 0 gives null.
TeamRecord* database_club(int index) {
    if (team_database == nullptr || index < 0 || index >= CLUB_LIMIT)
        return nullptr;
    return team_record(team_database->teams[index]);
}

void attribute_range(int attribute, int32_t* low, int32_t* high) {
    const bool known = attribute >= 0 && attribute < ATTRIBUTE_COUNT;
    *low = known ? ATTRIBUTE_RANGES[attribute].low : 0;
    *high = known ? ATTRIBUTE_RANGES[attribute].high : 0;
}

// The first 0 ends the count, so a squad must be filled without gaps: a player behind a gap is not
// counted.
int squad_count(const TeamRecord& club) {
    int count = 0;
    while (count < SQUAD_SIZE && club.squad[count] != 0)
        ++count;
    return count;
}

const char* club_folder(int index) {
    // Built at the first call and kept, so a folder name changed afterwards is not picked up. The
    // extra byte makes room for the backslash.
    static const auto folders = [] {
        std::array<std::array<char, data_set::CLUB_FIELD_BYTES + 1>, data_set::CLUB_COUNT> names{};
        for (int c = 0; c < data_set::CLUB_COUNT; ++c)
            std::snprintf(names[c].data(), names[c].size(), "%s\\", data_set::clubs[c].folder);
        return names;
    }();
    return index >= 0 && index < data_set::CLUB_COUNT ? folders[index].data() : "";
}

int32_t team_mean(const TeamRecord& club, int attribute, int from, int to) {
    if (to < 0)
        to = MATCH_SQUAD;
    from = std::max(from, 0);
    // Clamping comes before the division, so a range given as 0..100 is averaged over 42.
    to = std::min(to, SQUAD_SIZE);
    // An empty range has no mean.
    if (from >= to)
        return 0;
    int32_t sum = 0;
    for (int p = from; p < to; ++p)
        if (const PlayerRecord* record = player_record(club.squad[p]))
            sum += player_attribute(*record, attribute);
    // Divides by the length of the range, not by the records found: values 60, 60 and 60 plus one
    // empty entry give 180 / 4 = 45.
    return sum / (to - from);
}

int32_t weighted_team_rating(const TeamRecord& club, int from, int to) {
    auto mean = [&](int attribute) {
        return static_cast<double>(static_cast<int16_t>(team_mean(club, attribute, from, to)));
    };
    const double s = mean(0) / 62.0 + mean(4) / 255.0 + mean(2) / 255.0 + mean(3) / 485.0 + mean(5) / 255.0 +
                     mean(10) / 805.0;
    // The two minus signs cancel, so the sum and the grade raise the rating, and the last term
    // adds a half to round it. With s = 3 and grade 45: 107 + 49.05 + 0.5 = 156.55, giving 156.
    return static_cast<int32_t>(107.0 - s * (1.0 / 6.0) * club.grade * 218.0 * (-0.01) - (-0.5));
}

namespace {

// Sets both halves of the link together, with the controller stored as 1 + index so that 0 means
// none. A record already bound is left alone. The result speaks of the team's count, not of this
// call: the bind that brings it to 31 takes effect and returns 0.
int bind_controller(match::MatchPlayer& player, match::MatchTeam& team, int controller) {
    platform::ControllerState& record = platform::controllers.records[controller];
    if (record.players[0] == platform::NO_PLAYER) {
        player.controller = static_cast<match::ControllerRef>(controller + 1);
        record.players[0] = static_cast<platform::PlayerRef>(match::ref_of(player));
        player.flags |= FLAG_HUMAN;
        ++team.controller_count;
    }
    return team.controller_count < BOUND_COUNT_LIMIT ? 1 : 0;
}

} // namespace

int assign_controller_to_player(match::MatchPlayer& player, int controller) {
    match::MatchTeam* team = match::team_at(player.team);
    if (controller < 0 || controller >= platform::CONTROLLER_COUNT || team == nullptr)
        return 0;
    return bind_controller(player, *team, controller);
}

int assign_player_to_team(match::MatchTeam& team, int controller) {
    if (controller < 0 || controller >= platform::CONTROLLER_COUNT)
        return 0;
    // Tested before the search, so repeating the call for a bound controller does not take a
    // second player.
    if (platform::controllers.records[controller].players[0] != platform::NO_PLAYER)
        return team.controller_count < BOUND_COUNT_LIMIT ? 1 : 0;
    for (match::PlayerSlot& slot : team.players)
        if (slot.player.controller == 0)
            return bind_controller(slot.player, team, controller);
    // Every player already has a controller: nobody is left to bind.
    return 0;
}

void release_team_controllers(int sides) {
    // Has to come before the loop, which clears the human flag held in this byte. Without a
    // steered player the byte saved earlier stays.
    if (match::MatchPlayer* human = match::player_at(current_human_player))
        saved_human_byte = static_cast<uint8_t>(human->flags);
    for (int side = 0; side < match::TEAM_COUNT; ++side) {
        if ((sides & (1 << side)) == 0)
            continue;
        match::MatchTeam& team = *side_team(side);
        team.controller_count = 0;
        for (match::PlayerSlot& slot : team.players) {
            slot.player.controller = 0;
            slot.player.flags &= static_cast<uint16_t>(~FLAG_HUMAN);
        }
        // Finds the records through the players they name, so a controller bound to the other side
        // keeps its player.
        for (platform::ControllerState& record : platform::controllers.records) {
            if (side_of_player(static_cast<match::PlayerRef>(record.players[0])) == side) {
                record.players[0] = platform::NO_PLAYER;
                record.players[1] = platform::NO_PLAYER;
                record.players[2] = platform::NO_PLAYER;
            }
        }
    }
}

void bind_team_controllers(int sides) {
    bool any_assigned[match::TEAM_COUNT] = {};
    for (int c = 0; c < platform::CONTROLLER_COUNT; ++c) {
        const int choice = platform::controller_side(c);
        // A choice of -1 is the home team and 1 the away team; a controller with another choice is
        // not bound.
        const int side = choice == -1 ? 0 : choice == 1 ? 1 : -1;
        if (side < 0 || (sides & (1 << side)) == 0)
            continue;
        any_assigned[side] = true;
        match::MatchPlayer* human = match::player_at(current_human_player);
        // The first controller on the steered player's side takes him. Later ones there find him
        // bound and go to the first free teammate.
        if (human != nullptr && side_of_player(current_human_player) == side && human->controller == 0)
            assign_controller_to_player(*human, c);
        else
            assign_player_to_team(*side_team(side), c);
    }
    match::MatchPlayer* human = match::player_at(current_human_player);
    // Worked out now, because the next block may set the handle to 0 and the last check still
    // needs the side.
    const int human_side = side_of_player(current_human_player);
    if (human != nullptr) {
        // A steered player left without a controller is given up. Otherwise only his low flag byte
        // is restored: flags 0x1201 with a saved 0x05 become 0x1205.
        if (human->controller == 0)
            current_human_player = 0;
        else
            human->flags = static_cast<uint16_t>((human->flags & 0xFF00u) | saved_human_byte);
    }
    if (human_side >= 0 && (sides & (1 << human_side)) != 0 && !any_assigned[human_side])
        current_human_player = 0;
}

// The lookup reads each record's first word, the one the front end clears for every controller before a
// competition's matches, not the bound player.
int controller_value_free(int32_t value) {
    for (const platform::ControllerState& record : platform::controllers.records) {
        int32_t first = 0;
        // Copied out byte by byte, so the field needs no int32_t alignment.
        std::memcpy(&first, record.reserved_0, sizeof first);
        if (first == value)
            return 0;
    }
    return 1;
}

PickupAttributes pickup_attributes{128, 700, 100};

void reset_pickup_attributes() {
    // Repeats the initial figures above; change both together.
    pickup_attributes = PickupAttributes{128, 700, 100};
}

int32_t player_handling(RecordRef) {
    return pickup_attributes.handling;
}

int32_t player_reach(RecordRef player) {
    const PlayerRecord* record = player_record(player);
    return record != nullptr ? player_attribute(*record, 10) : pickup_attributes.reach;
}

int32_t team_handling_factor(RecordRef) {
    return pickup_attributes.handling_factor;
}

} // namespace orb::teams
