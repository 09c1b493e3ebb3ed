#include "competition/lineup.h"

#include <algorithm>
#include <cstring>

#include "platform/binary_io.h"
#include "platform/files.h"

namespace orb::competition {
namespace {

constexpr int BENCH_FIRST = LINEUP_FIELD_SLOTS;

// Field slots 0..17: code A, code B, spot x, spot y.
constexpr int32_t TEMPLATE_FIELD[LINEUP_FIELD_SLOTS][4] = {
    {4, 11, -175, 0},  {4, 11, -160, -64}, {4, 11, -160, 64}, {5, 11, -115, 0},  {5, 11, -115, -74},
    {5, 11, -115, 74}, {3, 11, 0, 80},     {2, 11, 0, -80},   {8, 12, -20, 30},  {8, 12, -20, 0},
    {8, 12, -20, -30}, {8, 12, 10, -15},   {6, 11, 120, 0},   {6, 11, 120, -74}, {6, 11, 120, 74},
    {7, 9, 165, -64},  {7, 9, 165, 64},    {7, 9, 180, 0}};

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

} // namespace

const TeamLineup& lineup_template() {
    static const TeamLineup lineup = make_template();
    return lineup;
}

std::vector<uint8_t> write_formation(const TeamLineup& lineup) {
    platform::ByteWriter out;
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
        slot = {in.i32(), in.i32(), in.i32(), in.i32(), in.i32()};
        if (!within(slot.player, 0, LAST_SQUAD_PLAYER))
            return false;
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
    if (typed_name != nullptr) {
        std::memset(lineup->name, 0, sizeof lineup->name);
        std::strncpy(lineup->name, typed_name, sizeof lineup->name - 1);
    }
    const std::vector<uint8_t> bytes = write_formation(*lineup);
    return platform::write_file(file_name, bytes.data(), bytes.size());
}

int load_formation_file(const char* file_name, TeamLineup* slot) {
    std::vector<uint8_t> bytes;
    if (file_name == nullptr || platform::read_whole_file(file_name, bytes) != 0)
        return 0;
    return read_formation(bytes, slot) ? 1 : 0;
}

} // namespace orb::competition
