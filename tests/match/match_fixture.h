// A match laid out in the records the way the match set-up leaves it, for the tests and the match-run
// probe: two teams with their sides, used slots and officials, the ball and a running clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/heap.h"
#include "base/language.h"
#include "competition/competition.h"
#include "gfx2d/trig.h"
#include "hwdisplay/view_transitions.h"
#include "match/awards.h"
#include "match/ball_flight.h"
#include "match/maths.h"
#include "match/phases.h"
#include "match/records.h"
#include "match/setup.h"
#include "match/tick.h"
#include "match/umpire.h"
#include "platform/controllers.h"
#include "platform/timer.h"
#include "players/control_actions.h"
#include "players/human_control.h"
#include "players/locomotion.h"
#include "players/player_ai.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"
#include "presentation/cameras.h"
#include "presentation/commentary.h"
#include "presentation/commentary_queue.h"
#include "presentation/hud.h"
#include "presentation/hw_scene.h"
#include "presentation/phase_fade.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"

namespace orbtest {

// Everything the tick reads back from other modules, put back to the state of a fresh run.
inline void reset_match_world() {
    using namespace orb;
    match::clear_match_state_block();
    match::seed_random();
    match::reset_tick_state();
    presentation::reset_hud_state();
    presentation::reset_commentary_queue();
    presentation::reset_phase_fade();
    presentation::replay_playing = 0;
    presentation::clear_replay_buffer(); // frames of an earlier test would be played back
    presentation::is_alpha_radar_visible = 1;
    std::memset(platform::key_state_table, 0, sizeof platform::key_state_table);
    std::memset(platform::key_latch_table, 0, sizeof platform::key_latch_table);
    presentation::reset_cameras();
    players::player_ai_delay_timer = 0;
    players::toss_call_timer = 0;
    // Controllers bound by an earlier test would drive men of this match.
    platform::reset_controllers();
    players::reset_control_actions();
    match::team_options[0] = match::TeamOptions{};
    match::team_options[1] = match::TeamOptions{};
    players::set_umpire_hand_point(players::HandPoint{0, 0, 0});
    presentation::reset_call_log();
    presentation::kick_off_target = 0;
    match::reset_phase_flags();
    match::reset_ball_flight();
    match::restart_cap_count = match::RestartCapCount{};
    teams::reset_pickup_attributes();
    teams::game_type = 1;
    base::switches.hardware_mode = 0;
    // A view transition an earlier test started on the hardware path would still be closing the view.
    hwdisplay::reset_view_transitions();
    presentation::reset_hw_transitions();
    gfx2d::build_sin_cos_tables();
    platform::init_frame_timer(62, 0, &match::match_frame_timer(), match::match_update, 0);
}

// Two teams of 18 + `bench` players, team 0 on side 2, and the five officials; the clock runs down from
// `clock` with the ball bounced, in open play.
// A language table whose word n reads "<n>", so captions show which words they join.
inline void load_numbered_language() {
    std::vector<std::string> words;
    for (int n = 0; n < 600; ++n)
        words.push_back("<" + std::to_string(n) + ">");
    const std::vector<uint8_t> file = orb::base::encode_language_file(words);
    orb::base::reset_language_state();
    // Two zero bytes after the file, as the game's loader keeps them.
    auto* table = static_cast<uint8_t*>(orb::base::allocate_memory(file.size() + 2, "numbered language"));
    std::memcpy(table, file.data(), file.size());
    table[file.size()] = table[file.size() + 1] = 0;
    orb::base::language_state.tables[0] = table;
    orb::base::language_state.sizes[0] = static_cast<uint32_t>(file.size());
}

inline void set_up_match(int bench = 4, int32_t clock = 14880) {
    using namespace orb::match;
    load_numbered_language();
    MatchGlobals& globals = match_state.globals;
    globals.player_count_per_team = FIELD_POSITIONS + bench;
    globals.player_count_total = 2 * globals.player_count_per_team;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        MatchTeam& team = match_state.teams[t];
        team.index = static_cast<uint8_t>(t);
        team.opponent = team_ref(1 - t);
        team.team_side = t == 0 ? 2 : 1;
        team.formation_points = static_cast<DataRef>(t + 1); // its formation table, as the set-up names it
        for (int slot = 0; slot < globals.player_count_per_team; ++slot) {
            MatchPlayer& player = team.players[slot].player;
            player.position = static_cast<uint8_t>(slot);
            player.team_index = static_cast<int8_t>(t);
            player.guernsey = static_cast<uint8_t>(slot + 1);
            player.team = team_ref(t);
            player.side = team.team_side;
            player.off_field = slot >= FIELD_POSITIONS ? 1 : 0;
        }
    }
    int8_t listed = 0;
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < globals.player_count_per_team; ++slot)
            match_state.lists.player_array[listed++] = player_ref(t, slot);
    match_state.lists.player_array_count = listed;
    for (int i = 0; i < OFFICIAL_COUNT; ++i) {
        MatchPlayer& umpire = official(i);
        umpire.position = static_cast<uint8_t>(OFFICIAL_POSITION_BASE + i);
        umpire.team_index = -1;
    }
    match_state.ball.flags = 1;
    match_state.ball.gravity = 42824;
    match_state.clock.clock = clock;
    match_state.clock.clock_limit = clock;
    match_state.clock.tick_length = 1;
    match_state.conditions.replay_control = -1; // no replay running
    globals.ball_up_released = 1;
    match_state.phase = 1;
}

// A set-up match for the umpire's rules: fresh settings and database, free interchange pairs, and each
// team's role numbers 255 (none) or, with `first_role`, first_role .. first_role + 4.
inline void set_up_rules_match(int first_role = -1) {
    using namespace orb::match;
    reset_match_world();
    orb::teams::reset_match_settings();
    orb::teams::reset_database_store();
    set_up_match();
    for (MatchTeam& team : match_state.teams) {
        team.swap_count = 0;
        for (auto& pair : team.swap_pairs) {
            pair[0] = pair[1] = 255;
            pair[4] = 0;
        }
        for (int role = 0; role < 5; ++role)
            team.role_numbers[role] = first_role < 0 ? 255 : static_cast<uint8_t>(first_role + role);
    }
}

// Places the field players, the ball and its carrier from the match's random stream, so that a seed
// gives a whole starting position.
inline void place_from_stream() {
    using namespace orb::match;
    const int used = match_state.globals.player_count_per_team;
    for (int t = 0; t < TEAM_COUNT; ++t) {
        for (int slot = 0; slot < FIELD_POSITIONS && slot < used; ++slot) {
            MatchPlayer& player = team_player(t, slot);
            player.x = static_cast<int16_t>(static_cast<int32_t>(lfsr_random() & 0x7FFF) - 0x4000);
            player.y = static_cast<int16_t>(static_cast<int32_t>(lfsr_random() & 0x3FFF) - 0x2000);
            player.facing = static_cast<uint16_t>(lfsr_random() & 0xFF);
        }
    }
    const uint32_t pick = lfsr_random() % (2 * FIELD_POSITIONS);
    const PlayerRef carrier =
        player_ref(static_cast<int>(pick / FIELD_POSITIONS), static_cast<int>(pick % FIELD_POSITIONS));
    set_ball_carrier(player_at(carrier));
    match_state.random.ball = match_state.random.main;
}

// FNV-1a over the match block, up to the frame timer (which holds a code address), and the timer's rates.
inline uint64_t match_checksum() {
    using namespace orb::match;
    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) {
            hash ^= bytes[i];
            hash *= 1099511628211ull;
        }
    };
    mix(&match_state, offsetof(MatchState, frame_timer));
    const orb::platform::FrameTimer& timer = match_frame_timer();
    const int32_t rates[] = {timer.rate, timer.period, timer.speed};
    mix(rates, sizeof rates);
    using namespace orb::presentation;
    const int32_t view[] = {camera_x, camera_height, camera_z, camera_pitch, camera_yaw, camera_type};
    mix(view, sizeof view);
    mix(&field_of_view, sizeof field_of_view);
    return hash;
}

} // namespace orbtest
