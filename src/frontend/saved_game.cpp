/*
 * Turns the live options and competition into a file of fixed layout and back. Saving captures the
 * live values into a SavedGame, encodes it and writes the bytes. Loading decodes and checks the
 * whole file into a separate SavedGame before apply_saved_game touches the live values, so a
 * refused file changes nothing but the next flow. The writer and the reader go through the fields
 * one by one, and both must keep the same order, widths and offsets.
 */
#include "frontend/saved_game.h"

#include <algorithm>
#include <cstring>

#include "competition/competition.h"
#include "frontend/flow.h"
#include "frontend/friendly.h"
#include "match/records.h"
#include "match/setup.h"
#include "matchdisplay/pitch_textures.h"
#include "matchdisplay/spans.h"
#include "platform/binary_io.h"
#include "platform/files.h"
#include "presentation/hud.h"

namespace orb::frontend {
namespace {

// Offsets are in bytes from the start of the file. The version and the byte-sized options with
// turbo_mode fill 0 to 17, two zero bytes follow, and alpha_radar takes 20 to 23, which puts the
// game type at 24.
constexpr size_t OPTIONS_END = 18;
constexpr size_t GAME_TYPE_AT = 24;
// The difficulty + 1, so that the zero of a file saved before it was kept reads as none.
constexpr size_t DIFFICULTY_AT = 41;
constexpr int32_t MAX_DIFFICULTY = 100;
constexpr size_t CONTROLLERS_AT = 44;
// The competition block runs from here to the end of the file: 556 - 164 = 392 bytes.
constexpr size_t COMPETITION_AT = 164;
// The bound for turbo_mode.
constexpr uint32_t LAST_SPEED = 2;
constexpr uint8_t LAST_QUALITY = 2;
constexpr uint8_t LAST_WEATHER = 4;
// 0 is what a fresh settings block holds, before the display options were ever stored.
constexpr uint8_t LAST_NAME_STATE = 4;
constexpr int8_t LAST_CLUB = teams::COMPETITION_CLUBS - 1;

bool is_switch(uint32_t value) {
    return value <= 1;
}
// -1 stands for no club.
bool is_club_or_none(int8_t team) {
    return team >= -1 && team <= LAST_CLUB;
}

// The game type is not checked here or in competition_valid: apply_saved_game takes up only the
// three competition types and passes over other values.
bool options_valid(const SavedGame& g) {
    if (std::find(std::begin(QUARTER_MINUTES), std::end(QUARTER_MINUTES), g.quarter_length) ==
        std::end(QUARTER_MINUTES))
        return false;
    if (g.weather_selection > LAST_WEATHER || !is_switch(g.push_in_back_infringements) ||
        g.turbo_mode > LAST_SPEED || g.pitch_render_quality > LAST_QUALITY || !is_switch(g.pitch_logos) ||
        !is_switch(g.alpha_radar))
        return false;
    for (int side = 0; side < 2; ++side)
        if (!is_switch(g.auto_offload[side]) || !is_switch(g.auto_bounce[side]) ||
            g.name_state[side] > LAST_NAME_STATE || !is_switch(g.intercept_circle[side]))
            return false;
    return true;
}

bool competition_valid(const SavedGame& g) {
    const teams::CompetitionState& c = g.competition;
    for (const teams::FixturePair& pair : c.fixtures)
        if (!is_club_or_none(pair.home) || !is_club_or_none(pair.away))
            return false;
    for (const int8_t team : c.slot_team)
        if (!is_club_or_none(team))
            return false;
    // The round may equal SEASON_ROUNDS, one more than the last index when counting from 0.
    if (c.round < 0 || c.round > competition::SEASON_ROUNDS || c.chosen_count > teams::LADDER_SLOTS)
        return false;
    for (const uint32_t control : c.team_control)
        if (control > teams::TEAM_COMPUTER)
            return false;
    for (const int32_t side : g.controller_sides)
        if (side < -1 || side > 1)
            return false;
    // Unlike a fixture or a slot, a finalist may not be -1. The zeros of a fresh SavedGame pass as
    // club 0.
    for (const int8_t team : g.finalists)
        if (team < 0 || team > LAST_CLUB)
            return false;
    return true;
}

} // namespace

// Encodes what it is given without checking ranges, apart from the difficulty; the checks are made
// on reading.
std::vector<uint8_t> write_saved_game(const SavedGame& g) {
    platform::ByteWriter w;
    w.u8(SAVED_GAME_VERSION);
    w.u8(g.quarter_length);
    w.u8(g.weather_selection);
    w.u8(g.push_in_back_infringements);
    w.u32(g.turbo_mode);
    w.u8(g.pitch_render_quality);
    w.u8(g.auto_offload[0]);
    w.u8(g.auto_offload[1]);
    w.u8(g.auto_bounce[0]);
    w.u8(g.auto_bounce[1]);
    w.u8(g.name_state[0]);
    w.u8(g.name_state[1]);
    w.u8(g.intercept_circle[0]);
    w.u8(g.intercept_circle[1]);
    w.u8(g.pitch_logos);
    // Keeps alpha_radar at offset 20, where the reader expects it after skipping two bytes.
    w.zeros(2);
    w.u32(g.alpha_radar);
    w.u8(g.game_type);
    for (const int8_t team : g.finalists)
        w.i8(team);
    w.bytes(g.final_eight_bytes, sizeof g.final_eight_bytes);
    static_assert(DIFFICULTY_AT == 41);
    // Difficulty 0 is stored as 1 and 100 as 101; anything out of range, such as -1, is stored as
    // 0 for none.
    w.u8(g.difficulty >= 0 && g.difficulty <= MAX_DIFFICULTY ? static_cast<uint8_t>(g.difficulty + 1) : 0);
    // The size is 42 here, so two zeros lead up to 44. Fields added before this line must not pass
    // 44, or the unsigned subtraction would wrap.
    w.zeros(CONTROLLERS_AT - w.size());
    for (const int32_t side : g.controller_sides)
        w.i32(side);
    std::vector<uint8_t> block;
    teams::write_competition_state(g.competition, block);
    w.bytes(block);
    return w.take();
}

// The exact size is tested before bytes[0] is read, so an empty span is refused without touching
// it.
bool read_saved_game(std::span<const uint8_t> bytes, SavedGame* out) {
    if (out == nullptr || bytes.size() != SAVED_GAME_BYTES || bytes[0] != SAVED_GAME_VERSION)
        return false;
    platform::ByteReader r(bytes);
    // Everything is decoded into a local copy, and `out` is assigned only after the last check.
    SavedGame g;
    r.skip(1);
    g.quarter_length = r.u8();
    g.weather_selection = r.u8();
    g.push_in_back_infringements = r.u8();
    g.turbo_mode = r.u32();
    g.pitch_render_quality = r.u8();
    g.auto_offload[0] = r.u8();
    g.auto_offload[1] = r.u8();
    g.auto_bounce[0] = r.u8();
    g.auto_bounce[1] = r.u8();
    g.name_state[0] = r.u8();
    g.name_state[1] = r.u8();
    g.intercept_circle[0] = r.u8();
    g.intercept_circle[1] = r.u8();
    g.pitch_logos = r.u8();
    static_assert(OPTIONS_END == 18);
    r.skip(2);
    g.alpha_radar = r.u32();
    r.seek(GAME_TYPE_AT);
    g.game_type = r.u8();
    for (int8_t& team : g.finalists)
        team = r.i8();
    r.bytes(g.final_eight_bytes, sizeof g.final_eight_bytes);
    // Any other value is a byte no version of the game wrote: ignored, as the free bytes are.
    const uint8_t difficulty = r.u8();
    // The reverse of the writer: 1 gives 0 and 101 gives 100, while 0 or 102 gives -1, which
    // apply_saved_game turns into the default.
    g.difficulty = difficulty >= 1 && difficulty <= MAX_DIFFICULTY + 1 ? difficulty - 1 : -1;
    r.seek(CONTROLLERS_AT);
    for (int32_t& side : g.controller_sides)
        side = r.i32();
    // The reads above are not checked singly; r.ok() is asked once for them. The competition block
    // has its own reader, which gets the bytes from offset 164 on.
    if (!r.ok() || !teams::read_competition_state(bytes.subspan(COMPETITION_AT), &g.competition))
        return false;
    if (!options_valid(g) || !competition_valid(g))
        return false;
    *out = g;
    return true;
}

// Only copies: the live state is left as it was. The quarter length and difficulty come from the
// match settings, the other match options from the match state.
SavedGame capture_saved_game() {
    SavedGame g;
    const match::MatchOptions& options = match::match_state.options;
    g.quarter_length = static_cast<uint8_t>(teams::match_settings.quarter_length);
    g.weather_selection = options.weather_selection;
    g.push_in_back_infringements = options.push_in_back_infringements;
    g.turbo_mode = options.turbo_mode;
    g.pitch_render_quality = matchdisplay::pitch_render_quality;
    for (int side = 0; side < 2; ++side) {
        const match::TeamOptions& team = match::team_options[side];
        g.auto_offload[side] = team.auto_offload;
        g.auto_bounce[side] = team.auto_bounce;
        g.name_state[side] = static_cast<uint8_t>(team.displayed_player_name_state);
        g.intercept_circle[side] = team.can_intercept_circle;
    }
    g.pitch_logos = matchdisplay::do_pitch_logos;
    g.alpha_radar = presentation::is_alpha_radar_visible;
    g.game_type = teams::game_type;
    std::memcpy(g.finalists, competition::final_eight_finalists, sizeof g.finalists);
    std::memcpy(g.final_eight_bytes, competition::final_eight_table_bytes, sizeof g.final_eight_bytes);
    // Clamped into range so that a save from the live game always stores a difficulty, never the
    // zero that means none.
    g.difficulty = std::clamp(teams::match_settings.difficulty, 0, MAX_DIFFICULTY);
    for (int n = 0; n < platform::CONTROLLER_COUNT; ++n)
        g.controller_sides[n] = platform::controllers.records[n].side;
    g.competition = teams::competition_state;
    return g;
}

// Expects values that have passed read_saved_game's checks or come from capture_saved_game, since
// it tests only the game type and a negative difficulty.
void apply_saved_game(const SavedGame& g) {
    teams::match_settings.loaded_game_bytes[0] = 1;
    teams::match_settings.loaded_game_bytes[1] = 1;
    match::MatchOptions& options = match::match_state.options;
    // Quarter length, weather and turbo mode each live in both the match settings and the match
    // options. Both copies are set so that they agree.
    teams::match_settings.quarter_length = g.quarter_length;
    options.quarter_length = g.quarter_length;
    options.weather_selection = g.weather_selection;
    teams::match_settings.weather = g.weather_selection;
    options.push_in_back_infringements = g.push_in_back_infringements;
    options.turbo_mode = g.turbo_mode;
    teams::match_settings.turbo_mode = g.turbo_mode;
    matchdisplay::pitch_render_quality = g.pitch_render_quality;
    for (int side = 0; side < 2; ++side) {
        match::TeamOptions& team = match::team_options[side];
        team.auto_offload = g.auto_offload[side];
        team.auto_bounce = g.auto_bounce[side];
        team.displayed_player_name_state = g.name_state[side];
        team.can_intercept_circle = g.intercept_circle[side];
    }
    matchdisplay::do_pitch_logos = g.pitch_logos;
    presentation::is_alpha_radar_visible = g.alpha_radar;
    // Only a competition needs its type back to go on; anything else loads as the file's options.
    if (g.game_type == teams::GAME_PREMIERSHIP || g.game_type == teams::GAME_PRE_SEASON ||
        g.game_type == teams::GAME_FINAL_EIGHT)
        teams::game_type = g.game_type;
    std::memcpy(competition::final_eight_finalists, g.finalists, sizeof g.finalists);
    std::memcpy(competition::final_eight_table_bytes, g.final_eight_bytes, sizeof g.final_eight_bytes);
    // -1 means the file held no difficulty, so the default is put in place rather than keeping the
    // one now live.
    teams::match_settings.difficulty = g.difficulty >= 0 ? g.difficulty : teams::DEFAULT_DIFFICULTY;
    for (int n = 0; n < platform::CONTROLLER_COUNT; ++n)
        platform::controllers.records[n].side = g.controller_sides[n];
    // Replaces the whole competition, even when the file's game type was not taken up above.
    teams::competition_state = g.competition;
}

// Passes on write_file's result; a null name is refused before anything is captured.
int save_game(const char* name) {
    if (name == nullptr)
        return 0;
    const std::vector<uint8_t> bytes = write_saved_game(capture_saved_game());
    return platform::write_file(name, bytes.data(), bytes.size());
}

int load_game(const char* name) {
    // Set before any check, so the flow returns to its start whether or not the load succeeds.
    next_flow = initial_flow;
    std::vector<uint8_t> bytes;
    SavedGame game;
    // read_whole_file reports success as 0, the opposite of this function's own result. The order
    // matters: the bytes are decoded only after the file was read.
    if (name == nullptr || platform::read_whole_file(name, bytes) != 0 || !read_saved_game(bytes, &game))
        return 0;
    apply_saved_game(game);
    return 1;
}

} // namespace orb::frontend
