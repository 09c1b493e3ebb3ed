/*
 * Converts the competition record to and from its 392-byte saved form one field at a time, so the
 * bytes don't depend on how the compiler pads the struct. Writer and reader walk the fields in the
 * same order with the same widths; a change to one needs the same change in the other, or the
 * fields after it shift. Reserved bytes are carried both ways, so a block that is read and written
 * again keeps them.
 */
#include "teams/competition_state.h"

#include "platform/binary_io.h"

namespace orb::teams {

CompetitionState competition_state;

// Appends to out and leaves what it already holds, so the block can follow other saved data.
void write_competition_state(const CompetitionState& state, std::vector<uint8_t>& out) {
    platform::ByteWriter writer;
    for (const FixturePair& pair : state.fixtures) {
        writer.i8(pair.home);
        writer.i8(pair.away);
    }
    for (const ScorePair& score : state.scores) {
        writer.i16(score.home);
        writer.i16(score.away);
    }
    for (const WinnerFlags& flags : state.winners) {
        writer.u16(flags.home);
        writer.u16(flags.away);
    }
    // The pairs take 32 + 64 + 64 bytes, so this byte lands at offset 160, the number in its name;
    // the other reserved names follow the same rule.
    writer.u8(state.reserved_160);
    writer.i8(state.round);
    writer.bytes(state.reserved_162, sizeof state.reserved_162);
    // Each ladder column is 16 one-byte values and a reserved tail: slot_team fills offsets 164 to
    // 179 and its 4 reserved bytes start at 180.
    auto bytes_and_reserve = [&writer](const int8_t* values, const uint8_t* reserved, size_t reserved_size) {
        for (int i = 0; i < LADDER_SLOTS; ++i)
            writer.i8(values[i]);
        writer.bytes(reserved, reserved_size);
    };
    bytes_and_reserve(state.slot_team, state.reserved_180, sizeof state.reserved_180);
    bytes_and_reserve(state.wins, state.reserved_200, sizeof state.reserved_200);
    bytes_and_reserve(state.draws, state.reserved_220, sizeof state.reserved_220);
    bytes_and_reserve(state.losses, state.reserved_240, sizeof state.reserved_240);
    for (int16_t value : state.points_for)
        writer.i16(value);
    writer.bytes(state.reserved_276, sizeof state.reserved_276);
    for (int16_t value : state.points_against)
        writer.i16(value);
    writer.bytes(state.reserved_316, sizeof state.reserved_316);
    for (uint32_t value : state.team_control)
        writer.u32(value);
    writer.u32(state.chosen_count);
    const std::vector<uint8_t>& data = writer.data();
    out.insert(out.end(), data.begin(), data.end());
}

bool read_competition_state(std::span<const uint8_t> bytes, CompetitionState* state) {
    // Longer input is accepted, but only its first 392 bytes are read.
    if (bytes.size() < COMPETITION_STATE_BYTES)
        return false;
    platform::ByteReader reader(bytes.first(COMPETITION_STATE_BYTES));
    // Filled apart from *state, so a reader that fails part way leaves the caller's record as it
    // was.
    CompetitionState read{};
    for (FixturePair& pair : read.fixtures) {
        pair.home = reader.i8();
        pair.away = reader.i8();
    }
    for (ScorePair& score : read.scores) {
        score.home = reader.i16();
        score.away = reader.i16();
    }
    for (WinnerFlags& flags : read.winners) {
        flags.home = reader.u16();
        flags.away = reader.u16();
    }
    read.reserved_160 = reader.u8();
    read.round = reader.i8();
    reader.bytes(read.reserved_162, sizeof read.reserved_162);
    auto bytes_and_reserve = [&reader](int8_t* values, uint8_t* reserved, size_t reserved_size) {
        for (int i = 0; i < LADDER_SLOTS; ++i)
            values[i] = reader.i8();
        reader.bytes(reserved, reserved_size);
    };
    bytes_and_reserve(read.slot_team, read.reserved_180, sizeof read.reserved_180);
    bytes_and_reserve(read.wins, read.reserved_200, sizeof read.reserved_200);
    bytes_and_reserve(read.draws, read.reserved_220, sizeof read.reserved_220);
    bytes_and_reserve(read.losses, read.reserved_240, sizeof read.reserved_240);
    for (int16_t& value : read.points_for)
        value = reader.i16();
    reader.bytes(read.reserved_276, sizeof read.reserved_276);
    for (int16_t& value : read.points_against)
        value = reader.i16();
    reader.bytes(read.reserved_316, sizeof read.reserved_316);
    for (uint32_t& value : read.team_control)
        value = reader.u32();
    read.chosen_count = reader.u32();
    if (!reader.ok())
        return false;
    *state = read;
    return true;
}

} // namespace orb::teams
