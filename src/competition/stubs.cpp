#include "competition/stubs.h"

#include <cstring>

#include "match/records.h"

namespace orb::competition {

uint8_t game_type = 0;
int32_t competition_round = 0;
DatabaseStore database_store;
TeamDatabase builtin_team_database;
TeamDatabase* team_database = &builtin_team_database;
MatchSettings match_settings;

void use_builtin_teams() {}
void default_game() {}
void launch_match() {}
void apply_stored_tactics(int) {}
int32_t interchange_limit = 4;
void set_interchange_limit(int limit) {
    interchange_limit = limit;
}

PickupAttributes pickup_attributes{128, 700, 100};

void reset_pickup_attributes() {
    pickup_attributes = PickupAttributes{128, 700, 100};
}
int32_t player_handling(RecordRef) {
    return pickup_attributes.handling;
}
int32_t player_reach(RecordRef) {
    return pickup_attributes.reach;
}
int32_t team_handling_factor(RecordRef) {
    return pickup_attributes.handling_factor;
}

int16_t rating_word(const PlayerRecord& record, int word) {
    if (word < 0 || word * 2 + 1 >= PLAYER_RECORD_BYTES)
        return 0;
    const uint8_t* bytes = record.bytes + word * 2;
    return static_cast<int16_t>(bytes[0] | bytes[1] << 8);
}

void set_rating_word(PlayerRecord& record, int word, int16_t value) {
    if (word < 0 || word * 2 + 1 >= PLAYER_RECORD_BYTES)
        return;
    const auto bits = static_cast<uint16_t>(value);
    record.bytes[word * 2] = static_cast<uint8_t>(bits);
    record.bytes[word * 2 + 1] = static_cast<uint8_t>(bits >> 8);
}

void reset_database_store() {
    std::memset(&database_store, 0, sizeof database_store);
    builtin_team_database = TeamDatabase{};
}

PlayerRecord* player_record(RecordRef ref) {
    return ref >= 1 && ref <= static_cast<RecordRef>(PLAYER_RECORD_LIMIT) ? &database_store.players[ref - 1]
                                                                          : nullptr;
}

TeamRecord* team_record(RecordRef ref) {
    return ref >= 1 && ref <= static_cast<RecordRef>(CLUB_LIMIT) ? &database_store.teams[ref - 1] : nullptr;
}

const char* club_folder(int) {
    return "";
}

void reset_match_settings() {
    std::memset(&match_settings, 0, sizeof match_settings);
    match_settings.home_team = 0;
    match_settings.away_team = 1;
    match_settings.bench_size = 4;
    match_settings.quarter_length = 4;
    match_settings.ground = 2;
    match_settings.weather = 3;
    match_settings.difficulty = 50;
    match_settings.commentary = 1;
}

void assign_player_to_team(match::MatchTeam& team, int) {
    ++team.controller_count;
}

} // namespace orb::competition
