/*
 * Builds the state a match or quarter starts from, then loads its pictures, models and sounds.
 * start_match takes a start kind and leads to a new match, a change of ends or a reload of the
 * team sheets, and load_match_resources then follows the software or the hardware path. Nearly all
 * results go into the global match_state, read together with teams::match_settings. The order of
 * the steps matters: clearing sets the player counts and the team database, team set-up gives the
 * sides, and sheets, slots, formations and placing depend on those.
 */
#include "match/setup.h"
#include "match/camera_view.h"
#include "match/match_events.h"
#include "match/set_plays.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/data_set.h"
#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette.h"
#include "gfx2d/sprite_sets.h"
#include "host/process.h"
#include "match/awards.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/hud_state.h"
#include "match/interchange.h"
#include "match/officials.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/records.h"
#include "match/sound_switches.h"
#include "platform/controllers.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/mesh_device.h"
#include "platform/pump.h"
#include "platform/window.h"
#include "players/anim_control.h"
#include "players/human_control.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "teams/competition_state.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::match {

// The clock the next new match's first quarter opens with, when not its length.
static int32_t opening_quarter_clock = 0;
namespace {

// One place in the queue for each slot a team can have, so place_players_at_start never cuts a
// team short.
constexpr int QUEUE_POINTS = TEAM_SLOTS;
constexpr int32_t QUEUE_STEP = 256;
// Lies outside the field positions, so role_player returns null for it and no slot matches it when
// players are placed.
constexpr uint8_t NO_ROLE = 255;
// The bits of the lower half of the clock flags that a new match carries over; the upper half is
// kept whole.
constexpr uint32_t CLOCK_KEEP_BITS = 0x6300;
constexpr uint32_t CLOCK_FIRST_QUARTER = 0x1;
constexpr uint8_t GAME_TYPE_TRAINING = 7;
constexpr int MARKER_SIZE = 64;
constexpr size_t MARKER_BYTES = MARKER_SIZE * MARKER_SIZE;
constexpr size_t SPRITE_SCALING_BYTES = 640 * 480;
// Four tables of 256 bytes, one for each entry of ARROW_TINTS.
constexpr size_t ARROW_ALPHA_BYTES = 1024;

constexpr const char* CIRCLE_FILES[CIRCLE_TEXTURES] = {
    "game_gfx\\software\\redx.lbm", "game_gfx\\software\\yello.lbm", "game_gfx\\software\\yellox.lbm",
    "game_gfx\\software\\blue.lbm", "game_gfx\\software\\silv.lbm",  "game_gfx\\software\\orange.lbm",
    "game_gfx\\software\\black.lbm"};
constexpr const char* TARGET_FILE = "game_gfx\\software\\target2.lbm";
constexpr const char* SHADOW_FILE = "game_gfx\\software\\shadow2.lbm";
constexpr const char* SPRITE_SET_FILE = "sw team gfx\\orb.spr";
// Indexed by the weather choice, in the same order as WEATHER.
constexpr const char* PALETTE_FILES[4] = {"palette\\PAL_orb.lbm", "palette\\PAL_orb_d.lbm",
                                          "palette\\PAL_orb_s.lbm", "palette\\PAL_orb_w.lbm"};
constexpr uint32_t ARROW_TINTS[4] = {0x00000001, 0x10000080, 0x00001040, 0x10000080};
constexpr uint32_t RADAR_TINTS[3] = {0x00000000, 0x00100480, 0x3F3F3F60};

// What one kind of weather does to play: the first three members go to the ball and ground in
// apply_match_settings, and morale is a share in every player's starting morale in init_morale.
struct WeatherConstants {
    float restitution;
    int32_t rest_threshold;
    float friction;
    int32_t morale;
};
constexpr WeatherConstants WEATHER[4] = {
    {0.6f, 8, 0.6f, 40}, {0.43f, 8, 0.65f, 75}, {0.38f, 10, 0.75f, 100}, {0.5f, 8, 0.7f, 20}};

// The stretch of the match state a fresh match keeps.
struct PreservedState {
    MatchClock clock;
    MatchOptions options;
    MatchRandom random;
    // Held singly because the rest of the match conditions is meant to be cleared; the wind's x
    // and y are worked out again from these two.
    int32_t wind_heading;
    int32_t wind_strength;
    platform::FrameTimer frame_timer;
};

void trace_step(const char* step) {
    host::trace(step);
}
void trace_step(const std::string& step) {
    host::trace(step.c_str());
}

// Gives 0 to n - 1; n must not be 0.
uint32_t uniform_choice(uint32_t n) {
    return (lfsr_random() & 0xFFFF) % n;
}

// The clamp keeps slot loops inside the team's array. The count is set by clear_match_state, so
// before that call this gives whatever the last match left.
int used_slots() {
    return std::clamp(match_state.globals.player_count_per_team, 0, TEAM_SLOTS);
}

teams::TeamSheet& sheet_of(int team) {
    return teams::match_settings.sheets[team];
}

// A sheet value scaled to field units; whatever a saved file holds, the result stays a field position.
int32_t percent_of(float percent, int32_t extent) {
    // Infinities and NaN have to be caught before rounding, since a clamp lets NaN through. The
    // limit of 32767 also lets the result fit the 16-bit player positions.
    const double value = static_cast<double>(percent) * extent / 100.0;
    if (!std::isfinite(value))
        return 0;
    return static_cast<int32_t>(std::lround(std::clamp(value, -32767.0, 32767.0)));
}

// May be null when the team's reference names no record, so callers test it.
teams::TeamRecord* club_of(const MatchTeam& team) {
    return teams::team_record(team.db_team);
}

// The slot on the field whose position is a designated role, or null when the role names none.
MatchPlayer* role_player(int team, int role) {
    const uint8_t position = match_state.teams[team].role_numbers[role];
    return position < FIELD_POSITIONS ? &team_player(team, position) : nullptr;
}

// Gives a slot its squad member. When nobody is bound the slot is left untouched; in a freshly
// cleared slot the record then stays 0, which queue_bench_swaps reads as an empty slot.
void bind_record(MatchPlayer& player, const MatchTeam& team, int32_t squad_number) {
    const teams::TeamRecord* club = club_of(team);
    // Sheets come from files the user saved: a number that names no squad member binds nobody.
    if (club == nullptr || squad_number < 0 || squad_number >= teams::SQUAD_SIZE)
        return;
    player.guernsey = static_cast<uint8_t>(squad_number);
    player.record = club->squad[squad_number];
    // The number and the reference are already stored here; a reference that finds no record just
    // leaves speed and rating as they were.
    if (const teams::PlayerRecord* record = teams::player_record(player.record)) {
        player.top_speed = static_cast<uint16_t>(teams::rating_word(*record, teams::RATING_SPEED));
        player.rating_byte = record->bytes[teams::RECORD_RATING_BYTE];
    }
}

void copy_lineup_bytes(MatchPlayer& player, const teams::SheetEntry& entry) {
    player.lineup_byte = static_cast<uint8_t>(entry.lineup_byte);
    player.position_role = static_cast<uint8_t>(entry.position_role);
}

bool is_bench_number(const teams::TeamSheet& sheet, int32_t number) {
    return std::find(std::begin(sheet.bench), std::end(sheet.bench), number) != std::end(sheet.bench);
}

// Changes made on the line-up screen while the match was left become interchanges.
void queue_bench_swaps(int t) {
    // Compares who stands in each slot with the saved sheet: a man on the field whose number is
    // now on the bench leaves, and a man in a bench slot whose number is no longer there comes on.
    MatchTeam& team = match_state.teams[t];
    const teams::TeamSheet& sheet = sheet_of(t);
    MatchPlayer* leaving[FIELD_POSITIONS];
    // Large enough because clear_match_state counts at most BENCH_LIMIT bench slots after the
    // field positions.
    MatchPlayer* coming[BENCH_LIMIT];
    int leaving_count = 0;
    int coming_count = 0;
    // Only bound slots, and only the bench slots in use: an empty slot holds nobody to swap.
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
        MatchPlayer& player = team.players[slot].player;
        if (player.record != 0 && is_bench_number(sheet, player.guernsey))
            leaving[leaving_count++] = &player;
    }
    for (int slot = FIELD_POSITIONS; slot < used_slots(); ++slot) {
        MatchPlayer& player = team.players[slot].player;
        if (player.record != 0 && !is_bench_number(sheet, player.guernsey))
            coming[coming_count++] = &player;
    }
    // Paired in slot order, the first leaving with the first coming. When the counts differ, the
    // surplus on either side is not swapped.
    for (int i = 0; i < leaving_count && i < coming_count; ++i) {
        trace_step("interchange team " + std::to_string(t) + " off " + std::to_string(leaving[i]->guernsey) +
                   " on " + std::to_string(coming[i]->guernsey));
        queue_swap(*leaving[i], *coming[i]);
    }
    for (int slot = 0; slot < used_slots(); ++slot) {
        MatchPlayer& player = team.players[slot].player;
        // Looked up by guernsey because a player's slot need not be his place in the sheet. One
        // found nowhere in the line-up, such as a man now on the bench, keeps the bytes he had.
        for (const teams::SheetEntry& entry : sheet.lineup) {
            if (entry.squad_number == player.guernsey) {
                copy_lineup_bytes(player, entry);
                break;
            }
        }
    }
}

void bind_fresh_squads() {
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        const teams::TeamSheet& sheet = sheet_of(t);
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& player = team.players[slot].player;
            bind_record(player, team, sheet.lineup[slot].squad_number);
            copy_lineup_bytes(player, sheet.lineup[slot]);
        }
        // Bench slots follow the field slots, so slot FIELD_POSITIONS takes bench entry 0. They
        // get no line-up bytes, as those belong to the line-up entries.
        for (int slot = FIELD_POSITIONS; slot < used_slots(); ++slot)
            bind_record(team.players[slot].player, team, sheet.bench[slot - FIELD_POSITIONS]);
    }
}

void start_new_match(bool clear_replay) {
    // Comes first because it sets the player counts behind used_slots and the database from which
    // init_match_teams picks the clubs.
    clear_match_state();
    trace_step("reset_commentary_state");
    commentary_events.reset_commentary_state();
    // The ground has to be known before apply_match_settings, which chooses the race point by it.
    choose_time_and_ground();
    apply_match_settings();
    // Wipes both teams and gives them their sides. The sheets are loaded after it, since they
    // mirror their points by side and would otherwise be wiped.
    init_match_teams();
    load_team_sheets();
    // Copies each team's side into its slots, so it must follow the team set-up and precede the
    // binding, whose results it would erase.
    clear_player_slots();
    // The slots were just emptied, so the squads are bound afresh whatever the pending start kind: the
    // bench swaps of a resumed match have nothing to swap here.
    bind_fresh_squads();
    load_formation_positions();
    clear_controllers();
    assign_controllers_to_teams();
    clear_controller_links();
    init_officials();
    reset_ball_at(0, 0, 0);
    match_state.mark = MarkPoint{};
    match_state.globals.time_up = 0;
    reset_hud_flags();
    reset_quarter_clock();
    // Replaces the full length just set by reset_quarter_clock, and is used up at once so that the
    // following match opens normally.
    if (opening_quarter_clock > 0) {
        match_state.clock.clock = opening_quarter_clock;
        opening_quarter_clock = 0;
    }
    clear_captions();
    // Needs the squads bound, because it decides by the position role copied from the sheet.
    reset_player_states();
    trace_step("init_cameras");
    camera_events.init_cameras();
    stop_kick_meter();
    place_players_at_start(0);
    place_players_at_start(1);
    clear_player_links();
    init_morale();
    if (clear_replay) {
        trace_step("clear_replay_buffer");
        loop_events.clear_replay_buffer();
    }
    uint32_t& flags = match_state.clock.flags;
    // The clock came through the clearing with the last match's flags, so its lower half is
    // rebuilt here. For example 0x00026385 becomes 0x00026301.
    flags = (flags & 0xFFFF0000u) | (flags & CLOCK_KEEP_BITS) | CLOCK_FIRST_QUARTER;
    set_finals_flag();
    build_player_lists();
    set_match_phase(PHASE_MATCH_START);
    match_state.conditions.period_start = 1;
    trace_step("choose_stadium_textures");
    display_events.choose_stadium_textures();
}

// The quarter change, with or without the controllers assigned afresh.
void change_ends_for(bool reassign_controllers) {
    // The sides change before anything else because the formations, the set-play points and the
    // placing all take their signs from team_side.
    for (MatchTeam& team : match_state.teams)
        team.team_side = team.team_side == 1 ? 2 : 1;
    // The slots keep their own copy of the side, which must change with the team's.
    for (MatchTeam& team : match_state.teams)
        for (int slot = 0; slot < used_slots(); ++slot)
            team.players[slot].player.side = team.team_side;
    load_formation_positions();
    apply_match_settings();
    // Run again although the sheets may be unchanged: the set-play points are stored already
    // mirrored and belong to the old side.
    load_team_sheets();
    // Unlike a new match, this obeys the exit code: changes made while the match was left are
    // queued as interchanges instead of binding the slots afresh.
    bind_squad_players();
    load_formation_positions();
    clear_controller_links();
    if (reassign_controllers) {
        clear_controllers();
        assign_controllers_to_teams();
    }
    init_officials();
    reset_ball_at(0, 0, 0);
    reset_hud_flags();
    match_state.mark = MarkPoint{};
    match_state.globals.time_up = 0;
    // The clock waits for the ball to be bounced again.
    match_state.globals.ball_up_released = 0;
    reset_quarter_clock();
    clear_captions();
    if (reassign_controllers) {
        // Pairing comes first, and team 0 is placed before team 1, because team 1's designated
        // players take their places from the positions of the men they mark.
        pair_designated_opponents();
        place_players_for_bounce(0);
        place_players_for_bounce(1);
    } else {
        reset_player_states();
    }
    trace_step("init_cameras");
    camera_events.init_cameras();
    stop_kick_meter();
    clear_player_links();
    set_finals_flag();
    match_state.conditions.period_start = 1;
    match_state.globals.stoppage_countdown = 0;
    camera_type = 7;
    if (!reassign_controllers) {
        trace_step("allow_commentary");
        commentary_events.allow_commentary();
    }
    build_player_lists();
    set_match_phase(PHASE_CENTRE_RETURN);
}

void reload_sheets() {
    // Copied before the calls below stop the meter, so that it can be put back at the end.
    const KickMeter gauge = hud_state.kick_meter;
    // Reloading the sheets in a running match draws nothing: the ground stays as the quarter began.
    apply_match_settings(false);
    load_team_sheet(0);
    load_team_sheet(1);
    bind_squad_players();
    load_formation_positions();
    clear_controller_links();
    // A free kick's or a kick-in's caption up when the match was left says what the match waits for: it
    // is put up again, its time from its start, so what waits for its end ends as before. Any other goes
    // (a caption kept as it stood held a computer match's walk back after a goal for good).
    const uint8_t phase = match_state.phase;
    const bool set_kick = phase == PHASE_KICKIN_WALK_BACK || phase == PHASE_KICKIN_READY ||
                          phase == PHASE_MARK || phase == PHASE_KICKER_READY ||
                          phase == PHASE_MARK_MOVES_OFF || phase == PHASE_FREE_KICK ||
                          (phase >= PHASE_KICKIN && phase <= PHASE_KICKIN_NO_PLAN);
    // The text has to be taken out before the captions are cleared. The lines are joined with
    // single spaces, so \"FREE\" and \"KICK\" become one message, \"FREE KICK\", to be shown
    // again.
    std::string words;
    const int32_t duration = hud_state.caption.duration;
    if (set_kick && hud_state.caption.kind == 1)
        for (const MessageLine& line : hud_state.message_lines)
            if (line.text[0] != '\0')
                words += (words.empty() ? "" : " ") + std::string(line.text);
    clear_captions();
    if (!words.empty() && hud_events.start_caption(duration) != 0)
        hud_events.show_message(words.c_str());
    stop_kick_meter();
    match_state.globals.score_caption_requested = 0;
    // The menu takes nothing from a human kicker's kick under way: his gauge goes on from where he left
    // it (waiting for his first press, rising, or falling with his power taken), as his kick deadline
    // does. Stopped, it lost him the presses he had made while the deadline ran on.
    if (gauge.on != 0 && player_at(match_state.ai.kick_pending) != nullptr)
        hud_state.kick_meter = gauge;
}

// Called between the long loading stages so that window messages are handled while the display is
// being loaded.
void pump() {
    trace_step("process_messages");
    platform::process_messages();
}

// A tracked block for one of the set-up's references, releasing what it held from a match that was
// never torn down.
void* fresh_block(void*& reference, size_t size, const char* tag) {
    if (reference != nullptr)
        base::free_memory(reference);
    reference = base::allocate_memory(size, tag);
    std::memset(reference, 0, size);
    return reference;
}

// The reference is set to null, so a second release does nothing and fresh_block will not free the
// same memory again.
void release_block(void*& reference) {
    if (reference != nullptr)
        base::free_memory(reference);
    reference = nullptr;
}

// A 64 x 64 marker picture copied row by row into its block; a picture smaller than that leaves the
// rows it lacks empty.
void load_marker_texture(const char* name, void*& block, const char* tag) {
    trace_step(std::string("load_file ") + name);
    uint32_t size = 0;
    void* file = platform::load_file(name, &size);
    gfx2d::LbmSize picture;
    uint8_t* pixels = gfx2d::decode_lbm(file, size, nullptr, name, &picture);
    // The file can go at once because the decoded pixels are a block of their own, freed after
    // copying.
    base::free_memory(file);
    auto* out = static_cast<uint8_t*>(fresh_block(block, MARKER_BYTES, tag));
    // A larger picture is cut at 64. One of 100 x 40 gives 64 columns and 40 rows, and the last 24
    // rows stay zero from fresh_block.
    const int rows = std::min(picture.height, MARKER_SIZE);
    const int columns = std::min(picture.width, MARKER_SIZE);
    // Rows in the decoded picture may be wider than the picture itself, so the source advances by
    // this width and the block by 64.
    const auto row_width = static_cast<size_t>(gfx2d::lbm_row_width(picture.width));
    for (int row = 0; row < rows; ++row)
        std::memcpy(out + row * MARKER_SIZE, pixels + static_cast<size_t>(row) * row_width, columns);
    base::free_memory(pixels);
}

// Loads everything the software renderer draws with. The blocks held here go through fresh_block,
// so loading again replaces them.
void load_software_display() {
    trace_step("allocate Sprite scaling buffer");
    fresh_block(sprite_scaling_buffer, SPRITE_SCALING_BYTES, "Sprite scaling buffer");
    trace_step("load_grass_textures");
    display_events.load_grass_textures();
    trace_step("load_pitch_logos");
    display_events.load_pitch_logos();
    pump();
    trace_step("select_sky_texture");
    display_events.select_sky_texture();
    trace_step(std::string("init_sw_display ") + SPRITE_SET_FILE);
    display_events.init_sw_display(SPRITE_SET_FILE, 0, data_set::shared_part_sets::BALL);
    pump();
    trace_step("init_draw_lists");
    gfx2d::init_draw_lists();
    pump();
    trace_step("load_panels");
    display_events.load_panels();
    pump();
    trace_step("load_team_sprites");
    display_events.load_team_sprites();
    pump();
    trace_step("load_power_bars");
    display_events.load_power_bars();
    // The palette follows the weather. It is set up before the tint tables further down, because
    // those are built from match_palette().
    const char* palette = PALETTE_FILES[match_state.conditions.weather_choice & 3];
    trace_step(std::string("setup_match_display ") + palette);
    display_events.setup_match_display(palette);
    trace_step(std::string("load_shadow_texture ") + SHADOW_FILE);
    display_events.load_shadow_texture(SHADOW_FILE);
    trace_step("allocate arrow_alpha_table");
    auto* tints =
        static_cast<uint8_t*>(fresh_block(arrow_alpha_table, ARROW_ALPHA_BYTES, "arrow_alpha_table"));
    for (int row = 0; row < 4; ++row)
        gfx2d::make_tint_table(display_events.match_palette(), tints + row * 256, ARROW_TINTS[row]);
    trace_step("allocate radar");
    auto* radar_tints = static_cast<uint8_t*>(fresh_block(radar_blend_table, 3 * 256, "radar blend table"));
    for (int row = 0; row < 3; ++row)
        gfx2d::make_tint_table(display_events.match_palette(), radar_tints + row * 256, RADAR_TINTS[row]);
    auto* radar = static_cast<uint8_t*>(fresh_block(radar_texture, MARKER_BYTES, "radar texture"));
    // Pixels are measured from the centre of the 64 x 64 square at 31.5. In row 31, columns 0 and
    // 1 lie 31.5 and 30.504 away and get the rim value 2, while column 2 at 29.504 gets 1. The
    // corners beyond the circle get 2 as well.
    for (int y = 0; y < MARKER_SIZE; ++y)
        for (int x = 0; x < MARKER_SIZE; ++x) {
            // The picture is stretched over the oval's box: the rim is where the inscribed circle ends.
            const double dx = x - 31.5;
            const double dy = y - 31.5;
            const double r = std::sqrt(dx * dx + dy * dy);
            radar[y * MARKER_SIZE + x] = r >= 30.5 ? 2 : 1;
        }
    for (int i = 0; i < CIRCLE_TEXTURES; ++i)
        load_marker_texture(CIRCLE_FILES[i], circle_textures[i], "circle texture");
    // The target too is kept as a 64 x 64 block, whatever size the picture has.
    load_marker_texture(TARGET_FILE, target_texture, "target texture");
    // The kick pictures are numbered from 1 and padded to four digits, so kick0001 goes to slot 0;
    // the pass pictures below are numbered from 0.
    for (int i = 0; i < 8; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "game_gfx\\software\\kick%04d.lbm", i + 1);
        load_marker_texture(name, arrow_textures[i], "arrow texture");
    }
    for (int i = 0; i < 8; ++i) {
        char name[48];
        std::snprintf(name, sizeof name, "game_gfx\\software\\pass%d.lbm", i);
        load_marker_texture(name, arrow_textures[8 + i], "arrow texture");
    }
    // The last slot has no picture of its own and is an all-zero block.
    fresh_block(arrow_textures[16], MARKER_BYTES, "arrow texture");
    pump();
    trace_step("setup_d3d_view");
    platform::setup_d3d_view(0);
    trace_step("begin_mesh_render_states");
    display_events.begin_mesh_render_states();
    pump();
    trace_step("load_display_meshes");
    // The sky picture keeps the match palette: its colour map is not applied.
    if (display_events.load_sky_meshes() != 0)
        pump();
}

void load_hw_team_models();

// Makes none of the marker, tint or radar blocks of the software path, so those references stay as
// they were. The team models come last, after the stadium.
void load_hardware_display() {
    trace_step("load_panels");
    display_events.load_panels();
    trace_step("set_default_render_states");
    display_events.set_default_render_states();
    trace_step("set_sprite_option");
    gfx2d::set_sprite_option(1);
    trace_step("load_sky_and_pitch");
    display_events.load_sky_and_pitch();
    trace_step("release_sprite_set_textures");
    gfx2d::release_sprite_set_textures(0);
    trace_step("release_texture");
    // One reference goes; the slot stays for the next load of the same ground.
    display_events.release_ground_texture();
    trace_step("load_stadium");
    display_events.load_stadium();
    load_hw_team_models();
}

void run_hw_intro() {
    trace_step("restart_texture_anim");
    display_events.run_hw_intro();
}

void load_hw_team_models() {
    trace_step("load_hw_team_models");
    const uint8_t time_of_day = match_state.conditions.time_of_day_choice;
    // The third name counts at time of day 0 and is otherwise left out by the count passed below,
    // the same rule by which hw_player_texture_names adds YELLOW for players.
    static const char* const official_names[] = {"STUBBLE", "CREWCUT", "YELLOW"};
    for (int i = 0; i < OFFICIAL_COUNT; ++i)
        for (int level = 0; level < 3; ++level)
            display_events.create_record_model(i, level, 0, 0, "", official_names, time_of_day == 0 ? 3 : 2);
    for (int t = 0; t < TEAM_COUNT; ++t) {
        // A team without a club record uses the folder of club 0.
        const teams::TeamRecord* club = club_of(match_state.teams[t]);
        char folder[160];
        hw_team_texture_folder(t, teams::club_folder(club != nullptr ? club->index : 0), teams::game_type,
                               folder, sizeof folder);
        for (int slot = 0; slot < used_slots(); ++slot) {
            const MatchPlayer& player = team_player(t, slot);
            // A blank record stands in for an unbound slot, so each used slot still gets its
            // models.
            static const teams::PlayerRecord no_record{};
            const teams::PlayerRecord* found = teams::player_record(player.record);
            const teams::PlayerRecord& record = found != nullptr ? *found : no_record;
            char names[6][HW_NAME_LENGTH];
            const int count = hw_player_texture_names(record.bytes, player.guernsey, time_of_day, names);
            const char* list[6];
            for (int i = 0; i < count; ++i)
                list[i] = names[i];
            // The body by the height rating.
            const int32_t height = teams::rating_word(record, teams::RATING_HEIGHT) * 100 / 256;
            // A rating word of 448 gives 448 * 100 / 256 = 175 and so body 1; below 170 is body 0,
            // and 190 or more is body 2.
            const int variant = height < 170 ? 0 : height < 190 ? 1 : 2;
            // The head style is the data set's choice: the record has no such field.
            const int32_t head = static_cast<int32_t>(player.record) & 3;
            // Officials take the first indices, then each team a full stretch of TEAM_SLOTS. The
            // stride does not shrink with the bench, so a slot keeps its index whatever the bench
            // size.
            const int32_t record_index = OFFICIAL_COUNT + t * TEAM_SLOTS + slot;
            for (int level = 0; level < 3; ++level)
                display_events.create_record_model(record_index, level, variant, head, folder, list, count);
        }
    }
}

} // namespace

// While nonzero, load_match_resources leaves the sounds, the commentary and the hardware intro
// alone and reloads the display.
uint32_t match_paused = 0;
// This and the pointers below are null until the software display has been loaded, and each holds
// a tracked block afterwards.
void* sprite_scaling_buffer = nullptr;
void* arrow_alpha_table = nullptr;
void* circle_textures[CIRCLE_TEXTURES] = {};
void* target_texture = nullptr;
// Slots 0 to 7 hold the kick pictures, 8 to 15 the pass pictures and 16 a blank.
void* arrow_textures[ARROW_TEXTURES] = {};
void* radar_texture = nullptr;
void* radar_blend_table = nullptr;
int8_t club_standing[16] = {};
uint8_t team_option_bytes[2][4] = {};
TeamOptions team_options[2] = {};

void free_hardware_textures() {}

// Takes effect in the next start_new_match and then lapses. Zero or a negative value withdraws an
// earlier request. The value lives outside match_state, so the clearing at the start of that match
// does not lose it.
void set_opening_quarter_clock(int32_t ticks) {
    opening_quarter_clock = ticks > 0 ? ticks : 0;
}

// Also fits a run that never loaded the software display, since null references are passed over.
void free_marker_textures() {
    for (void*& block : circle_textures)
        release_block(block);
    release_block(target_texture);
    for (void*& block : arrow_textures)
        release_block(block);
    release_block(radar_texture);
    release_block(radar_blend_table);
}

// Empties the match state except for what PreservedState holds, then sets the values that later
// steps rely on. Whatever is put into match_state before this call is lost unless it belongs to
// that kept stretch.
void clear_match_state() {
    const PreservedState kept{match_state.clock,
                              match_state.options,
                              match_state.random,
                              match_state.conditions.wind_heading,
                              match_state.conditions.wind_strength,
                              match_state.frame_timer};
    clear_match_state_block();
    // The last match's flight prediction would steer this one's men until the ball is first kicked.
    reset_ball_flight();
    match_state.clock = kept.clock;
    match_state.options = kept.options;
    match_state.random = kept.random;
    match_state.frame_timer = kept.frame_timer;
    MatchConditions& conditions = match_state.conditions;
    conditions.wind_heading = kept.wind_heading;
    conditions.wind_strength = kept.wind_strength;
    // The prediction of the ball draws the same numbers as the ball from here on.
    match_state.random.ball = match_state.random.main;

    // A bench size from the settings is limited before it enters the counts, because slot loops
    // and the bench arrays are bounded by them.
    const int bench = std::clamp<int>(teams::match_settings.bench_size, 0, BENCH_LIMIT);
    match_state.globals.player_count_per_team = FIELD_POSITIONS + bench;
    match_state.globals.player_count_total = 2 * (FIELD_POSITIONS + bench);
    teams::team_database = &teams::builtin_team_database;
    // Each entry becomes a multiple of 64 from 0 to 960.
    for (uint32_t& entry : conditions.random_table)
        entry = (lfsr_random() & 15) * 64;
    // Copies as many bytes as CLUB_RANKS has, so that table must not outgrow the 16 of
    // club_standing.
    std::memcpy(club_standing, CLUB_RANKS, sizeof CLUB_RANKS);
    // Headings run 256 to the turn, and the cast wraps larger ones: 300 becomes 44.
    const auto heading = static_cast<uint8_t>(conditions.wind_heading);
    conditions.wind_x = sin_mul(heading, conditions.wind_strength);
    conditions.wind_y = cos_mul(heading, conditions.wind_strength);
    // A starting value; apply_match_settings replaces it with the friction of the weather.
    conditions.ground_friction = 0.6f;
    conditions.ball_constant_4 = 4;
    conditions.replay_control = -1;
    conditions.marker_byte = 255;
    conditions.display_flags[0] = 1;
    conditions.display_flags[1] = 1;
    match_state.bookkeeping.jitter_radius = JITTER_RADIUS;
    // The pattern table is part of the cleared state, so it has to be filled again after each
    // clearing.
    fill_set_play_patterns();
}

void choose_time_and_ground() {
    MatchConditions& conditions = match_state.conditions;
    const teams::MatchSettings& settings = teams::match_settings;
    // A setting of 3 or more asks for a random time of day, and in the same way 7 or more asks for
    // a random ground.
    conditions.time_of_day_choice =
        static_cast<uint8_t>(settings.time_of_day < 3 ? settings.time_of_day : uniform_choice(3));
    conditions.ground_choice =
        static_cast<uint8_t>(settings.ground < 7 ? settings.ground : uniform_choice(7));
}

uint32_t played_quarter_length() {
    // Reverses the multiplication in apply_match_settings. The lower limit of 0 keeps a negative
    // tick count from turning into a huge unsigned one.
    return static_cast<uint32_t>(std::max(match_state.conditions.quarter_display_ticks, 0) /
                                 TICKS_PER_MINUTE);
}

// Copies the settings into the match conditions. It runs at each new match, change of ends and
// sheet reload, so it must not depend on the match being at its start.
void apply_match_settings(bool draw_weather) {
    MatchConditions& conditions = match_state.conditions;
    const teams::MatchSettings& settings = teams::match_settings;
    conditions.human_control = settings.human_control;
    conditions.quarter_display_ticks = static_cast<int32_t>(settings.quarter_length) * TICKS_PER_MINUTE;
    conditions.match_mode = settings.match_mode == 0 ? 1 : settings.match_mode;
    // Tests the setting and not the stored mode: a setting of 0 is stored as 1 too, but does not
    // make the game a training one.
    if (settings.match_mode == 1)
        teams::game_type = GAME_TYPE_TRAINING;
    conditions.condition_bytes[0] = settings.conditions[0];
    conditions.condition_bytes[1] = settings.conditions[1];
    // Setting 0 gives 100, 1 gives 150, and so on in steps of 50.
    conditions.control_value = (settings.control_setting + 2) * 50;
    // A percentage outside 0 to 100 counts as 0 and is not cut to the nearer limit.
    conditions.player_ai_percentage =
        settings.player_ai_percentage >= 0 && settings.player_ai_percentage <= 100
            ? settings.player_ai_percentage
            : 0;
    conditions.boundary_point_x = 0;
    conditions.boundary_point_y = 16896;
    // Relies on choose_time_and_ground having run; a change of ends keeps the ground and so
    // arrives at the same point.
    switch (conditions.ground_choice) {
    case 0:
        conditions.race_point_x = 25600;
        conditions.race_point_y = 512;
        break;
    case 2:
        conditions.race_point_x = -21248;
        conditions.race_point_y = 16896;
        break;
    default:
        conditions.race_point_x = 0;
        conditions.race_point_y = -16896;
        break;
    }
    // Random weather is drawn with each new match and each change of ends, so each quarter may bring
    // other going underfoot.
    if (settings.weather < 4)
        conditions.weather_choice = settings.weather;
    else if (draw_weather)
        conditions.weather_choice = static_cast<uint8_t>(uniform_choice(4));
    // When random weather is not to be drawn, the choice already in force stays, so the constants
    // of the current quarter are simply written again.
    const WeatherConstants& weather = WEATHER[conditions.weather_choice & 3];
    conditions.ball_restitution = weather.restitution;
    conditions.ball_rest_threshold = weather.rest_threshold;
    conditions.ground_friction = weather.friction;
    conditions.ball_constant_4 = 4;
    // Turbo 0 to 3 gives a speed of 100, 150, 200 or 250. A larger value leaves the timer's speed
    // as it was.
    const uint32_t turbo = match_state.options.turbo_mode;
    if (turbo < 4)
        match_state.frame_timer.speed = static_cast<int32_t>(50 * (turbo + 2));
}

void init_match_teams() {
    const teams::TeamDatabase* database = teams::team_database;
    const int8_t picks[TEAM_COUNT] = {teams::match_settings.home_team, teams::match_settings.away_team};
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        // Clears the player slots as well, since they lie inside the team.
        std::memset(static_cast<void*>(&team), 0, sizeof team);
        team.index = static_cast<uint8_t>(t);
        team.team_side = t == 0 ? 2 : 1;
        team.opponent = team_ref(1 - t);
        const int pick = picks[t];
        // A pick outside the database leaves the team's reference at zero from the clearing above,
        // and later steps then work without a club.
        if (database != nullptr && pick >= 0 && pick < database->count && pick < teams::CLUB_LIMIT)
            team.db_team = team.db_team_captains = database->teams[pick];
        team.formation_points = static_cast<DataRef>(t + 1);
    }
}

void load_team_sheet(int t) {
    MatchTeam& team = match_state.teams[t];
    const teams::TeamSheet& sheet = sheet_of(t);
    teams::TeamRecord* club = club_of(team);
    // Captain numbers index the slots: a number out of range from a saved sheet names nobody.
    if (sheet.captain >= 0 && sheet.captain < used_slots()) {
        team.captain = player_ref(t, sheet.captain);
        if (club != nullptr)
            club->captain = static_cast<uint8_t>(sheet.captain);
    }
    // Two fields must agree: a sheet whose vice-captain player is -1 names nobody even if the slot
    // number is in range. The reference already in the team is then kept, as it is with the
    // captain.
    if (sheet.vice_captain_player != -1 && sheet.vice_captain >= 0 && sheet.vice_captain < used_slots()) {
        team.second_captain = player_ref(t, sheet.vice_captain);
        if (club != nullptr)
            club->vice_captain = static_cast<uint8_t>(sheet.vice_captain);
    }
    // Numbers from the sheet are field positions. An unusable one becomes NO_ROLE, so nobody fills
    // that role.
    for (int role = 0; role < 4; ++role) {
        const int32_t position = sheet.role_numbers[role];
        team.role_numbers[role] =
            position >= 0 && position < FIELD_POSITIONS ? static_cast<uint8_t>(position) : NO_ROLE;
    }
    team.role_numbers[4] = sheet.fifth_role >= 0 && sheet.fifth_role < FIELD_POSITIONS
                               ? static_cast<uint8_t>(sheet.fifth_role)
                               : NO_ROLE;
    // The first two lines are percentages of the half width, the other four of the half length. A
    // line that works out at 4000 is stored as -4000 for side 2, which is why the sheets are
    // loaded again after the sides change.
    for (int i = 0; i < 6; ++i) {
        const int32_t value = percent_of(sheet.zone_lines[i], i < 2 ? FIELD_HALF_WIDTH : FIELD_HALF_LENGTH);
        team.set_play_points[i] = team.team_side == 2 ? -value : value;
    }
    team.team_auto_byte = static_cast<uint8_t>(sheet.options[0]);
    team.sheet_options[0] = static_cast<uint8_t>(sheet.options[1]);
    team.sheet_options[1] = static_cast<uint8_t>(sheet.options[2]);
    team.sheet_value_a = static_cast<uint32_t>(sheet.options[3]);
    team.sheet_value_b = static_cast<uint32_t>(sheet.options[4]);
    // Sets where spread_pattern's counter starts; loading the sheet again puts it back there.
    team.plan_anim = static_cast<uint32_t>(sheet.options[5]);
    team.sheet_value_c = static_cast<uint32_t>(sheet.option_476);
    team.sheet_loaded = 1;
    team.sheet_bytes[0] = 3;
    team.contest_spot_counts[0] = team.contest_spot_counts[1] = 3;
}

void load_team_sheets() {
    load_team_sheet(0);
    load_team_sheet(1);
}

void clear_player_slots() {
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        // Slots beyond the bench in use are not touched here; init_match_teams has already cleared
        // them in a new match.
        for (int slot = 0; slot < used_slots(); ++slot) {
            PlayerSlot& entry = team.players[slot];
            std::memset(static_cast<void*>(&entry), 0, sizeof entry);
            // The wipe takes the slot's identity too, so position, team and side are written back
            // before anything looks the player up.
            entry.player.position = static_cast<uint8_t>(slot);
            entry.player.team_index = static_cast<int8_t>(t);
            entry.player.team = team_ref(t);
            entry.player.side = team.team_side;
        }
    }
}

// Exit code 0 means that nobody left the match to change the sheet, and the slots are filled
// straight from it. Otherwise the men in the slots stay and the differences become interchanges.
void bind_squad_players() {
    if (match_state.globals.match_exit_code == 0) {
        bind_fresh_squads();
        return;
    }
    for (int t = 0; t < TEAM_COUNT; ++t)
        queue_bench_swaps(t);
}

void load_formation_positions() {
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const MatchTeam& team = match_state.teams[t];
        const teams::TeamSheet& sheet = sheet_of(t);
        FormationTable& table = match_state.conditions.formations[t];
        for (int position = 0; position < FIELD_POSITIONS; ++position) {
            // The sheet's x runs along the length of the field and its y across. Both are negated
            // for side 2, so one sheet serves either end and the table must be rebuilt after each
            // change of sides.
            int32_t x = percent_of(sheet.lineup[position].formation_x, FIELD_HALF_LENGTH);
            int32_t y = percent_of(sheet.lineup[position].formation_y, FIELD_HALF_WIDTH);
            if (team.team_side == 2) {
                x = -x;
                y = -y;
            }
            table.points[position][0] = x;
            table.points[position][1] = y;
        }
    }
}

void clear_controllers() {
    for (MatchTeam& team : match_state.teams)
        team.controller_count = 0;
    platform::clear_controller_records();
}

void assign_controllers_to_teams() {
    for (int controller = 0; controller < platform::CONTROLLER_COUNT; ++controller) {
        // Side -1 joins team 0 and side 1 joins team 1; a controller with any other value joins
        // neither. Called after clear_controllers, so that no team keeps earlier ones.
        const int side = platform::controller_side(controller);
        if (side == -1)
            teams::assign_player_to_team(match_state.teams[0], controller);
        else if (side == 1)
            teams::assign_player_to_team(match_state.teams[1], controller);
    }
}

void clear_controller_links() {
    // Goes through the whole slot array, not just the slots in use.
    for (MatchTeam& team : match_state.teams)
        for (PlayerSlot& slot : team.players)
            slot.player.controller = 0;
}

void reset_ball_at(int32_t x, int32_t y, int32_t z) {
    BallRoles& roles = match_state.roles;
    // Must be read before the two roles are cleared below. An official who held the ball is
    // remembered when no player did.
    roles.previous_carrier = roles.ball_carrier != NO_PLAYER ? roles.ball_carrier : roles.ball_official;
    roles.ball_carrier = NO_PLAYER;
    roles.ball_official = NO_PLAYER;
    MatchBall& ball = match_state.ball;
    // Whole field units become 16.16. The shift is done on the unsigned value so that negative
    // positions keep their bits: -2 becomes -131072.
    ball.x = static_cast<int32_t>(static_cast<uint32_t>(x) << 16);
    ball.y = static_cast<int32_t>(static_cast<uint32_t>(y) << 16);
    ball.z = static_cast<int32_t>(static_cast<uint32_t>(z) << 16);
    ball.vx = ball.vy = ball.vz = 0;
    ball.flags = 1;
    ball.state = 2;
    ball.gravity = 42824;
    ball.bounce_count = 0;
    ball.bounce_frame = 0;
    ball.spin_step = -1;
    ball.rot_rate[0] = 1024;
    ball.rot_rate[2] = 512;
}

void reset_hud_flags() {
    match_state.clock.flags = (match_state.clock.flags & ~CLOCK_LIVE) | MATCH_FLAG_CLOCK_STOPPED;
    hud_events.show_score_panel();
    match_state.globals.time_on = 0;
}

void clear_captions() {
    hud_events.clear_caption();
}

void stop_kick_meter() {
    hud_events.stop_kick_power();
}

void reset_quarter_clock() {
    // Read from the settings, so the clock gets its full length however the last quarter ended.
    const int32_t quarter = static_cast<int32_t>(teams::match_settings.quarter_length) * TICKS_PER_MINUTE;
    match_state.globals.quarter_ticks = 0;
    match_state.clock.clock = quarter;
    // Time on owed: none yet.
    match_state.clock.clock_limit = 0;
}

void place_players_at_start(int t) {
    const MatchTeam& team = match_state.teams[t];
    const uint8_t ground = match_state.conditions.ground_choice;
    // Lines a team up one step of 256 apart, bench included. On ground 0, slot 3 of side 2 stands
    // at x = 25600 - 768 = 24832, y = -256, and the same slot of side 1 at y = -768.
    for (int slot = 0; slot < used_slots() && slot < QUEUE_POINTS; ++slot) {
        const int32_t step = slot * QUEUE_STEP;
        int32_t x;
        int32_t y;
        if (ground == 0) {
            x = 25600 - step;
            y = -256;
        } else if (ground == 2) {
            x = -21248 + step;
            y = 16896 - step;
        } else {
            x = -256;
            y = -9216 - step;
        }
        // The second line queues beside the first.
        if (team.team_side != 2) {
            if (ground == 0)
                y -= 512;
            else
                x += 512;
        }
        MatchPlayer& player = team_player(t, slot);
        player.x = static_cast<int16_t>(x);
        player.y = static_cast<int16_t>(y);
    }
}

// Puts the men on the field at their formation points, except the designated roles. Team 0 has to
// be placed first, and pair_designated_opponents must have run, or team 1's roles would follow
// stale positions.
void place_players_for_bounce(int t) {
    const MatchTeam& team = match_state.teams[t];
    const bool side_2 = team.team_side == 2;
    const FormationTable& formation = match_state.conditions.formations[t];
    for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
        MatchPlayer& player = team_player(t, slot);
        int32_t x = formation.points[slot][0];
        int32_t y = formation.points[slot][1];
        // Role 0 waits 2048 units from the centre on his own side and needs no opponent.
        if (slot == team.role_numbers[0]) {
            x = side_2 ? -2048 : 2048;
            y = 0;
        }
        for (int k = 1; k <= 3; ++k) {
            if (slot != team.role_numbers[k])
                continue;
            // Team 0's points come from the bounce table, turned round unless it is on side 2.
            // Team 1's are offsets from the marked man; with nobody marked, the formation point
            // stands.
            if (t == 0) {
                players::centre_bounce_point(k, x, y);
                if (!side_2) {
                    x = -x;
                    y = -y;
                }
            } else if (const MatchPlayer* opponent = player_at(player.marking)) {
                int32_t dx = 0;
                int32_t dy = 0;
                players::marking_offset(t, slot, dx, dy);
                x = side_2 ? opponent->x + dx : opponent->x - dx;
                y = side_2 ? opponent->y + dy : opponent->y - dy;
            }
        }
        // A formation point plus an offset can leave the 16-bit range, and the clamp keeps it from
        // wrapping to the far side.
        player.x = static_cast<int16_t>(std::clamp<int32_t>(x, INT16_MIN, INT16_MAX));
        player.y = static_cast<int16_t>(std::clamp<int32_t>(y, INT16_MIN, INT16_MAX));
    }
}

void pair_designated_opponents() {
    // Role 0 is not paired here. For the other three the link is made both ways or not at all, so
    // a role that one team lacks leaves the other team's man as he was.
    for (int k = 1; k <= 3; ++k) {
        MatchPlayer* home = role_player(0, k);
        MatchPlayer* away = role_player(1, k);
        if (home == nullptr || away == nullptr)
            continue;
        home->marking = ref_of(*away);
        away->marking = ref_of(*home);
        home->paired = away->paired = 1;
        home->marking_word = away->marking_word = 0;
    }
}

void reset_player_states() {
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = 0; slot < FIELD_POSITIONS; ++slot) {
            MatchPlayer& player = team_player(t, slot);
            player.marking = NO_PLAYER;
            // Players in this role get an opponent at once, marked as paired; the others start
            // with none. The role comes from the sheet, so the line-up must be copied in before
            // this runs.
            if (player.position_role == 9) {
                player.paired = 1;
                player.marking_word = 0;
                player.marking = players::choose_marking_opponent(player_ref(t, slot));
            } else {
                player.paired = 0;
            }
        }
    }
}

void init_morale() {
    const int32_t weather = WEATHER[match_state.conditions.weather_choice & 3].morale;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        const int32_t base = t == 0 ? 40 : 60;
        // Half the weather's figure is added to twice the team's base, and 0.4 of the sum is
        // taken. Team 0 in weather 0 gets 0.4 * (80 + 20) = 40; team 1 in weather 2 gets 0.4 *
        // (120 + 50) = 68.
        const auto morale = static_cast<int32_t>(0.4 * (2 * base + 0.5 * weather));
        for (int slot = 0; slot < used_slots(); ++slot) {
            team.players[slot].player.morale = morale;
            std::memset(team.relation[slot], 0, sizeof team.relation[slot]);
        }
    }
}

void set_finals_flag() {
    const uint8_t type = teams::game_type;
    // Game types 5 and 6 count, except in round 5. It reads the game type, so it runs after the
    // settings, which may change that to training.
    match_state.conditions.finals_flag =
        (type == 5 || type == 6) && teams::competition_state.round != 5 ? 1 : 0;
}

// Reloads the display for every start, but the sounds just when the match is not paused. The
// software or hardware set-up goes first.
void load_match_resources(int kind) {
    if (base::switches.hardware_mode == 0)
        load_software_display();
    else
        load_hardware_display();
    trace_step("load_match_fonts");
    display_events.load_match_fonts();
    const bool paused = match_paused != 0;
    if (!paused) {
        if (crowd_enabled != 0) {
            trace_step("load_crowd_sounds");
            sound_events.load_crowd_sounds();
        }
        if (teams::game_type != GAME_TYPE_TRAINING && commentary_enabled != 0) {
            trace_step("load_commentary");
            commentary_events.load_commentary();
        }
        if (sfx_enabled != 0) {
            trace_step("load_sfx");
            sound_events.load_sfx();
        }
        trace_step("update_crowd_noise 3");
        sound_events.update_crowd_noise(3);
    }
    // A new match starts from fresh poses, and its crowd noise is moved from level 3 to 0. A new
    // quarter keeps level 3.
    if (kind == START_NEW_MATCH) {
        trace_step("reset_player_poses");
        players::reset_player_poses();
        if (!paused) {
            trace_step("update_crowd_noise 0");
            sound_events.update_crowd_noise(0);
        }
    }
    // The intro is left out of a paused restart, while the sprite textures are referenced either
    // way because the display has just been loaded again.
    if (base::switches.hardware_mode != 0) {
        if (!paused)
            run_hw_intro();
        display_events.reference_sprite_textures();
        if (match_state.phase == 20 || match_state.phase == 22) {
            trace_step("reset_phase_object");
            display_events.reset_phase_object();
        }
    }
}

void start_match(int kind) {
    // Every period start arms the field umpire's time-on signal again.
    if (kind != START_SHEETS_RELOADED) {
        match_state.umpire.time_on_latch = 0;
        // No disposal request or signal of the frame events outlives its period.
        const PlayerRef injured = match_state.events.injured_player;
        const uint8_t injury = match_state.events.injury_kind;
        // Wipes the whole event state, so the injury is copied out before and written back after;
        // it lasts beyond the period in which it happened.
        match_state.events = EventState{};
        match_state.events.injured_player = injured;
        match_state.events.injury_kind = injury;
    }
    switch (kind) {
    case START_NEW_MATCH:
        start_new_match(true);
        break;
    case START_NEXT_QUARTER:
        change_ends();
        break;
    case START_NEXT_QUARTER_CONTROLS: {
        // The resume after half-time: the third quarter, as phase 2 moves on the others.
        uint32_t& flags = match_state.clock.flags;
        flags &= ~(CLOCK_TIME_ON_PERIOD | CLOCK_STOPPED);
        // Each quarter has its own bit: 1 is the first, 2 the second and 4 the third, so a match
        // resumed in the second moves on to 4.
        if ((flags & CLOCK_PERIOD_BITS) == 2)
            flags = (flags & ~CLOCK_PERIOD_BITS) | 4;
        change_ends_and_controls();
        break;
    }
    case START_SHEETS_RELOADED:
        reload_sheets();
        break;
    case START_RESTART_PAUSED:
        // Set before the restart and the loading, so that load_match_resources already sees the
        // pause. The replay buffer is kept, as restart_match is given 0.
        match_paused = 1;
        restart_match(0);
        break;
    // An unknown kind ends here, before any controller is given a player or anything is loaded.
    default:
        return;
    }
    // A plain quarter change and a sheet reload leave each controller without a fresh designated
    // player; both have cleared the controller links.
    if (kind != START_NEXT_QUARTER && kind != START_SHEETS_RELOADED)
        players::give_controllers_designated_players();
    load_match_resources(kind);
}

void restart_match(int clear_replay) {
    start_new_match(clear_replay != 0);
}

void change_ends() {
    change_ends_for(false);
}

void change_ends_and_controls() {
    change_ends_for(true);
}

int hw_player_texture_names(const uint8_t* record_bytes, uint8_t guernsey, uint8_t time_of_day,
                            char names[6][HW_NAME_LENGTH]) {
    int count = 0;
    for (int i = 0; i < 3; ++i) {
        // Each name is 20 bytes of the record, not always ended.
        const char* text = reinterpret_cast<const char*>(record_bytes + 69 + 20 * i);
        // Stops at 20 bytes when no end is found, so a name can need 21 with its terminator, and
        // the record must reach byte 128.
        const size_t length = strnlen(text, 20);
        std::memcpy(names[count], text, length);
        names[count++][length] = '\0';
    }
    // Guernsey 7 gives the single name \"7\", while 23 gives \"L2\" and \"R3\", one for each
    // digit.
    if (guernsey < 10) {
        std::snprintf(names[count++], HW_NAME_LENGTH, "%d", guernsey);
    } else {
        std::snprintf(names[count++], HW_NAME_LENGTH, "L%d", guernsey / 10);
        std::snprintf(names[count++], HW_NAME_LENGTH, "R%d", guernsey % 10);
    }
    if (time_of_day == 0)
        std::snprintf(names[count++], HW_NAME_LENGTH, "YELLOW");
    // Three record names, one or two for the number and perhaps YELLOW make 4 to 6, which just
    // fits the array.
    return count;
}

void hw_team_texture_folder(int team, const char* club_folder, uint8_t game_type, char* folder, int size) {
    // Ends with a separator so that a texture name can be appended. Game type 4 picks the qcup set
    // and the rest prcup; a path longer than `size` is cut but still terminated.
    std::snprintf(folder, static_cast<size_t>(size), "3d display\\team_textures\\%s%s\\%s\\", club_folder,
                  game_type == 4 ? "qcup" : "prcup", team == 0 ? "home" : "away");
}

} // namespace orb::match
