/*
 * Builds default line-ups and roles for the clubs, keeps them in one global store, converts them
 * into the sheet a match side plays from, and turns a line-up into file bytes and back. A reset
 * fills the store from the template and two computed tables. Role edits go through one shared
 * working set: loading copies a team's roles in, storing mends them and copies them back. Each
 * route to a match sheet mends the roles against its line-up first, so the sheet is filled from
 * holders who are on the field or bench.
 */
#include "competition/lineup.h"

#include <algorithm>
#include <cstring>

#include "competition/competition.h"
#include "platform/binary_io.h"
#include "platform/files.h"

namespace orb::competition {

using teams::match_settings;
using teams::SHEET_BENCH_ENTRIES;
using teams::TeamSheet;

namespace {

constexpr int BENCH_FIRST = LINEUP_FIELD_SLOTS;

// Field slots 0..17: code A, code B, spot x, spot y.
constexpr int32_t TEMPLATE_FIELD[LINEUP_FIELD_SLOTS][4] = {
    {4, 11, -175, 0},  {4, 11, -160, -64}, {4, 11, -160, 64}, {5, 11, -115, 0},  {5, 11, -115, -74},
    {5, 11, -115, 74}, {3, 11, 0, 80},     {2, 11, 0, -80},   {8, 12, -20, 30},  {8, 12, -20, 0},
    {8, 12, -20, -30}, {8, 12, 10, -15},   {6, 11, 120, 0},   {6, 11, 120, -74}, {6, 11, 120, 74},
    {7, 9, 165, -64},  {7, 9, 165, 64},    {7, 9, 180, 0}};

// Players 40 and 41 appear twice here: in bench slots 22 and 23, and again at the end of the
// reserves, in slots 42 and 43. Bench and reserve slots carry -1 for codes and spots, because only
// field slots have a place on the diagram.
TeamLineup make_template() {
    TeamLineup lineup;
    std::strncpy(lineup.name, "Default Formation", sizeof lineup.name - 1);
    lineup.lateral_lines[0] = -40;
    lineup.lateral_lines[1] = 40;
    const int32_t longitudinal[4] = {-150, -60, 60, 150};
    std::copy(std::begin(longitudinal), std::end(longitudinal), lineup.longitudinal_lines);
    for (int s = 0; s < LINEUP_SLOTS; ++s) {
        LineupSlot& slot = lineup.slots[s];
        if (s < LINEUP_FIELD_SLOTS) {
            slot = {s, TEMPLATE_FIELD[s][0], TEMPLATE_FIELD[s][1], TEMPLATE_FIELD[s][2],
                    TEMPLATE_FIELD[s][3]};
            continue;
        }
        // The bench: players 18..21, 40 and 41; then the reserves 22 upwards.
        const int32_t player = s < 22 ? s : s < 24 ? 40 + (s - 22) : 22 + (s - 24);
        slot = {player, -1, -1, -1, -1};
    }
    return lineup;
}

bool within(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

constexpr int BENCH_END = 24;
constexpr int RESERVE_FIRST = 24;
// Reset appends reserves after slots 0..21 only: 22 and 23 may name players the reserves hold too.
constexpr int DISTINCT_SLOTS = 22;

// Roles 1..5 go to a centre and the men around it, 6 and 7 to two men of the side's spine; each club
// its own.
std::array<RoleSlots, LINEUP_TEAMS> make_default_roles() {
    // The table holds player index + 1. Team 0 has centre 8, ring 3, 12, 6, 7, captain 3 and vice
    // 10, stored as 9, 4, 13, 7, 8, 4, 11. The ranges 8..11, 3..5, 12..14, 6 and 7 never meet, so
    // one club's first five roles are distinct, and all lie below 18, on the default field.
    // Captain and vice sit 7 apart modulo 18, so they always differ.
    std::array<RoleSlots, LINEUP_TEAMS> roles{};
    for (int t = 0; t < LINEUP_TEAMS; ++t) {
        const int32_t centre = 8 + t % 4;
        const int32_t ring[4] = {3 + t % 3, 12 + t % 3, 6, 7};
        const int32_t captain = (5 * t + 3) % 18;
        int32_t vice = (5 * t + 10) % 18;
        roles[t] = {centre + 1, ring[0] + 1, ring[1] + 1, ring[2] + 1, ring[3] + 1, captain + 1, vice + 1};
    }
    return roles;
}

// The field and the first four of the bench are players 0..21; the last two bench places vary by club
// among players 22..39, which every squad of 41 or 42 holds.
std::array<std::array<int32_t, DEFAULT_SQUAD_PLAYERS>, LINEUP_TEAMS> make_default_players() {
    std::array<std::array<int32_t, DEFAULT_SQUAD_PLAYERS>, LINEUP_TEAMS> players{};
    for (int t = 0; t < LINEUP_TEAMS; ++t) {
        for (int k = 0; k < DISTINCT_SLOTS; ++k)
            players[t][k] = k + 1;
        // These numbers are 1-based. Team 0 gets 23 and 24, players 22 and 23; team 8 reaches the
        // highest pair, 39 and 40, players 38 and 39; team 9 wraps round to team 0's pair.
        players[t][22] = 22 + (2 * t) % 18 + 1;
        players[t][23] = 23 + (2 * t) % 18 + 1;
    }
    return players;
}

bool holds_in(const TeamLineup& lineup, int32_t player, int end) {
    for (int s = 0; s < end; ++s)
        if (lineup.slots[s].player == player)
            return true;
    return false;
}

// Holds the limit to 0..6, so the slots taking part never run past the last bench slot, 23.
int clamp_limit(int interchange_limit) {
    return std::clamp(interchange_limit, 0, BENCH_END - LINEUP_FIELD_SLOTS);
}

} // namespace

// The names are empty and the numbers zero, apart from each marker, until reset_team_lineups fills
// the store.
LineupStore lineup_store;

// The table is built on the first call. A team outside 0..15 gets the nearest club's row, so the
// returned reference is always valid.
const RoleSlots& default_role_slots(int team) {
    static const std::array<RoleSlots, LINEUP_TEAMS> roles = make_default_roles();
    return roles[static_cast<size_t>(std::clamp(team, 0, LINEUP_TEAMS - 1))];
}

const std::array<int32_t, DEFAULT_SQUAD_PLAYERS>& default_squad_players(int team) {
    static const auto players = make_default_players();
    return players[static_cast<size_t>(std::clamp(team, 0, LINEUP_TEAMS - 1))];
}

void reset_team_lineups() {
    LineupStore& store = lineup_store;
    for (int t = 0; t < LINEUP_TEAMS; ++t) {
        store.team_role_slots[t] = default_role_slots(t);
        TeamLineup& lineup = store.team_lineups[t];
        // The template supplies the codes, spots and zone lines; the steps below replace only
        // player numbers. The reserves come last because they depend on who fills slots 0..21.
        lineup = lineup_template();
        const auto& players = default_squad_players(t);
        for (int s = 0; s < BENCH_END; ++s)
            lineup.slots[s].player = players[static_cast<size_t>(s)] - 1;
        append_reserves(lineup);
    }
    for (TeamLineup& slot : store.formation_slots) {
        slot = lineup_template();
        std::memset(slot.name, 0, sizeof slot.name);
        std::strncpy(slot.name, "Empty Formation Slot", sizeof slot.name - 1);
    }
}

void append_reserves(TeamLineup& lineup) {
    // Duplicates among the first 22 would leave more than 20 players over: the reserves end at the
    // record's last slot.
    int next = RESERVE_FIRST;
    // With 22 distinct players in slots 0..21, the other 20 of the 42 fill slots 24..43 exactly.
    // Only the player number is written, so the slot's codes and spots stay as they were.
    for (int32_t player = 0; player <= LAST_SQUAD_PLAYER && next < LINEUP_SLOTS; ++player)
        if (!holds_in(lineup, player, DISTINCT_SLOTS))
            lineup.slots[next++].player = player;
}

// A team outside the range leaves the working roles unchanged.
void load_role_slots(int team) {
    if (team >= 0 && team < LINEUP_TEAMS)
        lineup_store.working_role_slots = lineup_store.team_role_slots[team];
}

// Works on 0-based holders, with -1 for nobody, in three stages: drop holders who are not where
// their role needs them, settle duplicates in slot order, then fill the gaps. Since the line-up
// decides, call it again whenever players have moved.
void validate_role_slots(RoleSlots& roles, const TeamLineup& lineup, int interchange_limit) {
    constexpr int FIELD_ROLES = 5;
    const int taking_part = LINEUP_FIELD_SLOTS + clamp_limit(interchange_limit);
    int32_t holder[ROLE_COUNT];
    for (int i = 0; i < ROLE_COUNT; ++i)
        holder[i] = roles[static_cast<size_t>(i)] > 0 ? roles[static_cast<size_t>(i)] - 1 : -1;
    for (int i = 0; i < ROLE_COUNT; ++i)
        if (holder[i] >= 0 &&
            !holds_in(lineup, holder[i], i < FIELD_ROLES ? LINEUP_FIELD_SLOTS : taking_part))
            holder[i] = -1;
    // The captaincy wins a clash, so the vice-captaincy is the one given up.
    if (holder[6] == holder[5])
        holder[6] = -1;
    bool confirmed[ROLE_COUNT] = {};
    // Walks the slots in order and lets each field slot confirm one of roles 1..5, the
    // lowest-numbered that names its player. Other field roles naming the same man are cleared.
    // Captain and vice-captain are confirmed separately, so either may also hold a field role.
    for (int s = 0; s < BENCH_END; ++s) {
        const int32_t player = lineup.slots[s].player;
        bool slot_taken = false;
        for (int i = 0; i < FIELD_ROLES; ++i) {
            if (holder[i] != player || confirmed[i])
                continue;
            if (s < LINEUP_FIELD_SLOTS && !slot_taken) {
                confirmed[i] = slot_taken = true;
            } else {
                holder[i] = -1;
            }
        }
        for (int i = FIELD_ROLES; i < ROLE_COUNT; ++i)
            if (holder[i] >= 0 && holder[i] == player)
                confirmed[i] = true;
    }
    // An open field role goes to the first field player who holds none of the five. If roles 1 and
    // 2 both name player 8 and slot 0 has a free player 0, role 1 keeps 9 and role 2 becomes 1.
    // The search covers all five holders, so confirmed men are not taken twice. If the field
    // repeats players so that no free one is left, the role ends as 0.
    for (int i = 0; i < FIELD_ROLES; ++i) {
        if (confirmed[i])
            continue;
        holder[i] = -1;
        for (int s = 0; s < LINEUP_FIELD_SLOTS; ++s) {
            const int32_t player = lineup.slots[s].player;
            if (std::find(holder, holder + FIELD_ROLES, player) == holder + FIELD_ROLES) {
                holder[i] = player;
                break;
            }
        }
    }
    // A missing captain is replaced by the man in slot 0, while a missing vice-captain stays empty
    // and is stored as 0.
    if (!confirmed[5]) {
        holder[5] = lineup.slots[0].player;
        // The captain given by default may be the vice-captain already: one man never holds both.
        if (holder[6] == holder[5])
            holder[6] = -1;
    }
    if (!confirmed[6])
        holder[6] = -1;
    for (int i = 0; i < ROLE_COUNT; ++i)
        roles[static_cast<size_t>(i)] = holder[i] + 1;
}

void store_role_slots(int team, const TeamLineup& lineup) {
    if (team < 0 || team >= LINEUP_TEAMS)
        return;
    // Mends the working set in place, so after a store it matches what the team received.
    validate_role_slots(lineup_store.working_role_slots, lineup, match_settings.bench_size);
    lineup_store.team_role_slots[team] = lineup_store.working_role_slots;
}

namespace {

// A side's sheet from a line-up and role slots; the roles come back mended against the line-up.
void fill_tactics_sheet(int side, const TeamLineup& lineup, RoleSlots& roles) {
    TeamSheet& sheet = match_settings.sheets[side == 1 ? 1 : 0];
    constexpr float PER_HALF_WIDTH = 0.007751938f;
    constexpr float PER_HALF_LENGTH = 0.0051282053f;
    auto across = [](int32_t value) { return static_cast<float>(value) * PER_HALF_WIDTH * 100.0f; };
    auto along = [](int32_t value) { return static_cast<float>(value) * PER_HALF_LENGTH * 100.0f; };
    // The factors are 1/129 and 1/195, so sheet values are percentages of the pitch's half-width
    // and half-length, with the sign flipped across the pitch. The 6 pixels move the template's
    // lines outwards: lateral -40 becomes 46 / 129, about 35.7, and longitudinal -150 becomes -156
    // / 195, or -80.
    sheet.zone_lines[0] = -across(lineup.lateral_lines[0] - 6);
    sheet.zone_lines[1] = -across(lineup.lateral_lines[1] + 6);
    sheet.zone_lines[2] = along(lineup.longitudinal_lines[0] - 6);
    sheet.zone_lines[3] = along(lineup.longitudinal_lines[1] - 6);
    sheet.zone_lines[4] = along(lineup.longitudinal_lines[2] + 6);
    sheet.zone_lines[5] = along(lineup.longitudinal_lines[3] + 6);
    for (int s = 0; s < LINEUP_FIELD_SLOTS; ++s) {
        const LineupSlot& slot = lineup.slots[s];
        sheet.lineup[s] = {slot.player, slot.code_a, slot.code_b, along(slot.x), -across(slot.y)};
    }
    for (int b = 0; b < SHEET_BENCH_ENTRIES; ++b)
        sheet.bench[b] = lineup.slots[LINEUP_FIELD_SLOTS + b].player;

    const int limit = clamp_limit(match_settings.bench_size);
    // Must come before the lookup below, which searches the same slot ranges that validation
    // checks, so each remaining holder is found.
    validate_role_slots(roles, lineup, limit);
    sheet.captain = sheet.vice_captain = -1;
    sheet.captain_player = sheet.vice_captain_player = -1;
    // Roles 1..5 keep their earlier slot when no field player holds them; the holder is the value - 1.
    int32_t* const field_positions[5] = {&sheet.fifth_role, &sheet.role_numbers[1], &sheet.role_numbers[0],
                                         &sheet.role_numbers[2], &sheet.role_numbers[3]};
    int32_t* const slot_of[2] = {&sheet.captain, &sheet.vice_captain};
    int32_t* const player_of[2] = {&sheet.captain_player, &sheet.vice_captain_player};
    for (int i = 0; i < ROLE_COUNT; ++i) {
        // The sheet records the slot of a holder, not his player number; captain and vice-captain
        // get both. A player listed twice counts at his first slot.
        const int32_t holder = roles[static_cast<size_t>(i)] - 1;
        if (holder < 0)
            continue;
        const int end = i < 5 ? LINEUP_FIELD_SLOTS : LINEUP_FIELD_SLOTS + limit;
        for (int s = 0; s < end; ++s) {
            if (lineup.slots[s].player != holder)
                continue;
            if (i < 5) {
                *field_positions[i] = s;
            } else {
                *slot_of[i - 5] = s;
                *player_of[i - 5] = holder;
            }
            break;
        }
    }
}

// Any side other than 1 counts as the home side.
int side_team(int side) {
    return side == 1 ? match_settings.away_team : match_settings.home_team;
}

} // namespace

void apply_team_tactics(int side) {
    const int team = side_team(side);
    if (team < 0 || team >= LINEUP_TEAMS)
        return;
    // Roles are mended in a copy and written back, so a holder who has left the line-up is
    // replaced in the store too. An invalid team leaves both sheet and store alone.
    RoleSlots roles = lineup_store.team_role_slots[team];
    fill_tactics_sheet(side, lineup_store.team_lineups[team], roles);
    lineup_store.team_role_slots[team] = roles;
}

void apply_default_tactics(int side) {
    const int team = side_team(side);
    if (team < 0 || team >= LINEUP_TEAMS)
        return;
    // The copy is needed because validation writes to the roles, and the built-in table is
    // constant and shared.
    RoleSlots roles = default_role_slots(team);
    fill_tactics_sheet(side, lineup_template(), roles);
}

void clear_lineup_store() {
    lineup_store = LineupStore{};
}

const TeamLineup& lineup_template() {
    static const TeamLineup lineup = make_template();
    return lineup;
}

std::vector<uint8_t> write_formation(const TeamLineup& lineup) {
    platform::ByteWriter out;
    // The marker is written as 1 whatever the record holds, since read_formation rejects any other
    // value. The sizes add up to 4 + 256 + 6 * 4 + 44 * 20 = 1164 bytes, so a new field would also
    // change FORMATION_FILE_BYTES.
    out.i32(1);
    // The name field always ends within itself, whatever the record held.
    out.fixed_text(std::string_view(lineup.name, strnlen(lineup.name, sizeof lineup.name)),
                   LINEUP_NAME_BYTES);
    for (int32_t line : lineup.lateral_lines)
        out.i32(line);
    for (int32_t line : lineup.longitudinal_lines)
        out.i32(line);
    for (const LineupSlot& slot : lineup.slots) {
        out.i32(slot.player);
        out.i32(slot.code_a);
        out.i32(slot.code_b);
        out.i32(slot.x);
        out.i32(slot.y);
    }
    return out.take();
}

bool read_formation(std::span<const uint8_t> bytes, TeamLineup* out) {
    if (bytes.size() != FORMATION_FILE_BYTES || out == nullptr)
        return false;
    platform::ByteReader in(bytes);
    // Everything is read into a local record and copied out only after the last check, which keeps
    // the caller's line-up whole when a file is refused.
    TeamLineup lineup;
    lineup.marker = in.i32();
    if (lineup.marker != 1)
        return false;
    if (!in.bytes(lineup.name, sizeof lineup.name) ||
        std::find(std::begin(lineup.name), std::end(lineup.name), '\0') == std::end(lineup.name))
        return false;
    for (int32_t& line : lineup.lateral_lines)
        line = in.i32();
    for (int32_t& line : lineup.longitudinal_lines)
        line = in.i32();
    for (int32_t line : lineup.lateral_lines)
        if (!within(line, -DIAGRAM_HALF_WIDTH, DIAGRAM_HALF_WIDTH))
            return false;
    for (int32_t line : lineup.longitudinal_lines)
        if (!within(line, -DIAGRAM_HALF_LENGTH, DIAGRAM_HALF_LENGTH))
            return false;
    for (int s = 0; s < LINEUP_SLOTS; ++s) {
        LineupSlot& slot = lineup.slots[s];
        // Braces evaluate their items from left to right, so the five reads follow the file order;
        // the same reads as function arguments would have no fixed order.
        slot = {in.i32(), in.i32(), in.i32(), in.i32(), in.i32()};
        if (!within(slot.player, 0, LAST_SQUAD_PLAYER))
            return false;
        // Codes and spots are checked for field slots only, because bench and reserve slots
        // normally hold -1 there. A player named in several slots is accepted.
        if (s < BENCH_FIRST && (!within(slot.code_a, 2, 8) || !within(slot.code_b, 9, 12) ||
                                !within(slot.x, -DIAGRAM_HALF_LENGTH, DIAGRAM_HALF_LENGTH) ||
                                !within(slot.y, -DIAGRAM_HALF_WIDTH, DIAGRAM_HALF_WIDTH)))
            return false;
    }
    if (!in.ok())
        return false;
    *out = lineup;
    return true;
}

int save_formation_file(const char* file_name, const char* typed_name, TeamLineup* lineup) {
    if (file_name == nullptr || lineup == nullptr)
        return 0;
    // A null typed name keeps the record's own. The old name is wiped before the copy, so
    // typed_name must not point into it; at most 255 bytes are kept, leaving the final zero. The
    // record is renamed even if the write then fails.
    if (typed_name != nullptr) {
        std::memset(lineup->name, 0, sizeof lineup->name);
        std::strncpy(lineup->name, typed_name, sizeof lineup->name - 1);
    }
    const std::vector<uint8_t> bytes = write_formation(*lineup);
    return platform::write_file(file_name, bytes.data(), bytes.size());
}

int load_formation_file(const char* file_name, TeamLineup* slot) {
    std::vector<uint8_t> bytes;
    // read_whole_file signals success with 0, the reverse of this function's own result.
    if (file_name == nullptr || platform::read_whole_file(file_name, bytes) != 0)
        return 0;
    return read_formation(bytes, slot) ? 1 : 0;
}

} // namespace orb::competition
