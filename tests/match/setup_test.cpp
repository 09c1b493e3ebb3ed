/*
 * Runs start_match with its different kinds of start and checks the match state it leaves, the
 * resources it loads and their order. The inputs are the global match settings, the team sheets
 * and the random state, which a test changes before the call. The world object logs load and reset
 * calls as text steps, and steps() hands over those logged since it was last read. Starts for a
 * new quarter or reloaded sheets build on a running match, so their tests start a new match first.
 * The closing test ticks a set-up match forward and compares checksums.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/heap.h"
#include "base/settings.h"
#include "competition/lineup.h"
#include "hwdisplay/match_scene.h"
#include "match/ball_flight.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/interchange.h"
#include "match/setup.h"
#include "matchdisplay/display_meshes.h"
#include "matchdisplay/pitch_textures.h"
#include "players/positioning.h"
#include "presentation/cameras.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "squad_fixture.h"

using namespace orb::match;
namespace competition = orb::competition;
namespace teams = orb::teams;
namespace presentation = orb::presentation;

namespace {

// The world member is constructed before the constructor body runs, so the field tables are built
// in a fresh world. settings refers to the global object itself, so a change made through it is
// what start_match reads.
class MatchSetup : public testing::Test {
protected:
    MatchSetup() { build_field_tables(); }

    orbtest::SetupWorld world;
    teams::MatchSettings& settings = teams::match_settings;
};

// The software display's load steps in the exact order they are logged, including the
// process_messages calls between the loads. Tests compare the whole sequence, and one replaces the
// palette step by its index, so a step added near the top shifts that index too.
std::vector<std::string> software_loads() {
    std::vector<std::string> steps = {"allocate Sprite scaling buffer",
                                      "load_grass_textures",
                                      "load_pitch_logos",
                                      "process_messages",
                                      "select_sky_texture",
                                      "init_sw_display sw team gfx\\orb.spr",
                                      "process_messages",
                                      "init_draw_lists",
                                      "process_messages",
                                      "load_panels",
                                      "process_messages",
                                      "load_team_sprites",
                                      "process_messages",
                                      "load_power_bars",
                                      "setup_match_display palette\\PAL_orb_w.lbm",
                                      "load_shadow_texture game_gfx\\software\\shadow2.lbm",
                                      "allocate arrow_alpha_table",
                                      "allocate radar"};
    for (const char* name : {"redx", "yello", "yellox", "blue", "silv", "orange", "black", "target2"})
        steps.push_back(std::string("load_file game_gfx\\software\\") + name + ".lbm");
    // The kick pictures are numbered from 1 to 8, the pass pictures below from 0 to 7.
    for (int i = 1; i <= 8; ++i)
        steps.push_back("load_file game_gfx\\software\\kick000" + std::to_string(i) + ".lbm");
    for (int i = 0; i < 8; ++i)
        steps.push_back("load_file game_gfx\\software\\pass" + std::to_string(i) + ".lbm");
    for (const char* step : {"process_messages", "setup_d3d_view", "begin_mesh_render_states",
                             "process_messages", "load_display_meshes", "process_messages"})
        steps.push_back(step);
    return steps;
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The main stream after the stadium's folder choice for the match just set up, drawn from `state` with
// the match's weather setting.
uint32_t after_stadium_draws(uint32_t state, uint32_t weather_setting) {
    // The folder choice draws through lfsr_random, which steps the live main stream. The stream is
    // therefore lent to the given state and put back afterwards, so asking the question does not
    // disturb the match.
    const uint32_t kept = match_state.random.main;
    match_state.random.main = state;
    // A local copy, so the settings stay as they are whatever the choice does with its argument.
    auto weather = static_cast<uint8_t>(weather_setting);
    orb::hwdisplay::choose_stadium_folders(orb::hwdisplay::current_scene_conditions(), weather, lfsr_random);
    const uint32_t after = match_state.random.main;
    match_state.random.main = kept;
    return after;
}

TEST_F(MatchSetup, NewMatchDrawsTheTableThenTimeGroundAndWeather) {
    // One past the last real choice asks for a random one: ground 7 draws from 0 to 6, time of day
    // 3 from 0 to 2 and weather 4 from 0 to 3.
    settings.ground = 7;
    settings.time_of_day = 3;
    settings.weather = 4;
    match_state.random.main = 0x1234567;
    // A private copy of the stream, stepped alongside the expected draws. One draw too many or out
    // of order makes the later comparisons fail.
    uint32_t state = match_state.random.main;
    // The stored Random is the player's for every match: the draw is this match's alone.
    uint32_t& stored_weather = orb::base::live_settings.word(orb::base::settings_offset::WEATHER_SELECTION);
    stored_weather = 4;
    start_match(START_NEW_MATCH);
    EXPECT_EQ(stored_weather, 4u);

    for (int i = 0; i < RANDOM_TABLE_SIZE; ++i) {
        // One draw for each entry, of which the low four bits count: a state ending in hex A gives
        // 10 * 64 = 640, and the range is 0 to 960.
        state = step_random_state(state);
        EXPECT_EQ(match_state.conditions.random_table[i], (state & 15) * 64) << i;
    }
    state = step_random_state(state);
    // The choices take the low 16 bits of the state before the remainder, so the full state would
    // give other results.
    EXPECT_EQ(match_state.conditions.time_of_day_choice, (state & 0xFFFF) % 3);
    state = step_random_state(state);
    EXPECT_EQ(match_state.conditions.ground_choice, (state & 0xFFFF) % 7);
    state = step_random_state(state);
    EXPECT_EQ(match_state.conditions.weather_choice, (state & 0xFFFF) % 4);
    // Last come the stadium's folders, which draw from the same stream.
    EXPECT_EQ(match_state.random.main, after_stadium_draws(state, settings.weather));
    // The ball's stream starts the match where the main stream stood.
    EXPECT_EQ(match_state.random.ball, 0x1234567u);

    // Fixed settings draw nothing beyond the table.
    settings.ground = 2;
    settings.time_of_day = 1;
    settings.weather = 0;
    // Read before the second start, since the stream carries on from the first match. The table's
    // draws come next, followed directly by the stadium's.
    uint32_t fixed = match_state.random.main;
    start_match(START_NEW_MATCH);
    for (int i = 0; i < RANDOM_TABLE_SIZE; ++i)
        fixed = step_random_state(fixed);
    EXPECT_EQ(match_state.random.main, after_stadium_draws(fixed, settings.weather));
    EXPECT_EQ(match_state.conditions.ground_choice, 2);
    EXPECT_EQ(match_state.conditions.time_of_day_choice, 1);
    EXPECT_EQ(match_state.conditions.weather_choice, 0);
}

TEST_F(MatchSetup, WeatherSetsTheBallConstantsAndMorale) {
    struct Case {
        uint8_t weather;
        float restitution;
        int32_t threshold;
        float friction;
        int32_t home_morale, away_morale;
    };
    // The away side stands 16 above the home side in each row, and weather moves both alike.
    // Against weather 0, weather 1 adds 7, weather 2 adds 12 and weather 3 takes away 4.
    const Case cases[] = {
        {0, 0.6f, 8, 0.6f, 40, 56},
        {1, 0.43f, 8, 0.65f, 47, 63},
        {2, 0.38f, 10, 0.75f, 52, 68},
        {3, 0.5f, 8, 0.7f, 36, 52},
    };
    for (const Case& c : cases) {
        settings.weather = c.weather;
        match_state.options.turbo_mode = c.weather; // game speeds 0..3 run at 100..250 %
        start_match(START_NEW_MATCH);
        EXPECT_EQ(match_frame_timer().speed, 50 * (c.weather + 2));
        const MatchConditions& conditions = match_state.conditions;
        EXPECT_EQ(conditions.weather_choice, c.weather);
        EXPECT_EQ(conditions.ball_restitution, c.restitution);
        EXPECT_EQ(conditions.ball_rest_threshold, c.threshold);
        EXPECT_EQ(conditions.ground_friction, c.friction);
        EXPECT_EQ(conditions.ball_constant_4, 4);
        // Slots 0 to 17 are the field and 18 to 21 four bench players, so the bench gets the same
        // morale as the field.
        for (int slot = 0; slot < 22; ++slot) {
            EXPECT_EQ(team_player(0, slot).morale, c.home_morale);
            EXPECT_EQ(team_player(1, slot).morale, c.away_morale);
        }
    }
}

TEST_F(MatchSetup, NewMatchBindsEveryPlayerToHisSlotRecordAndSheet) {
    settings.quarter_length = 5;
    start_match(START_NEW_MATCH);

    EXPECT_EQ(match_state.phase, 19);
    EXPECT_EQ(match_state.conditions.period_start, 1u);
    EXPECT_EQ(match_state.clock.clock, 5 * 3720);
    // Only the low half of the flags is compared.
    EXPECT_EQ(match_state.clock.flags & 0xFFFF, 1u);
    for (int t = 0; t < TEAM_COUNT; ++t) {
        const MatchTeam& team = match_state.teams[t];
        EXPECT_EQ(team.index, t);
        EXPECT_EQ(team.team_side, t == 0 ? 2 : 1);
        EXPECT_EQ(team_at(team.opponent), &match_state.teams[1 - t]);
        EXPECT_EQ(teams::team_record(team.db_team)->index,
                  t == 0 ? orbtest::HOME_CLUB_INDEX : orbtest::AWAY_CLUB_INDEX);
        for (int slot = 0; slot < 22; ++slot) {
            const MatchPlayer& p = team_player(t, slot);
            // Home numbers run up from 2 to 19 and away numbers down from 41 to 24, so a swapped
            // team or a reversed order shows at once. Bench numbers come from the sheet, whose
            // bench index is the slot less 18.
            const int32_t number = slot < FIELD_POSITIONS ? (t == 0 ? slot + 2 : 41 - slot)
                                                          : teams::match_settings.sheets[t].bench[slot - 18];
            EXPECT_EQ(p.position, slot);
            EXPECT_EQ(p.team_index, t);
            EXPECT_EQ(team_at(p.team), &team);
            EXPECT_EQ(p.side, team.team_side);
            EXPECT_EQ(p.guernsey, number) << t << "/" << slot;
            // Records count from 1 across both squads, leaving 0 for an empty slot: home number 2
            // is record 3, and away number 41 is SQUAD_SIZE + 42.
            EXPECT_EQ(p.record, static_cast<uint32_t>(t * teams::SQUAD_SIZE + number + 1));
            EXPECT_EQ(p.top_speed, orbtest::squad_speed(t, number));
            EXPECT_EQ(p.rating_byte, 10 * t + number);
            if (slot < FIELD_POSITIONS) {
                EXPECT_EQ(p.lineup_byte, 20 + slot);
                EXPECT_EQ(p.position_role, slot == 9 ? 9 : 30 + slot);
            }
            // The man-marker is paired (his opponent comes from the marking code).
            EXPECT_EQ(p.paired, slot == 9 ? 1u : 0u);
        }
        // Captains are held as references to slots, not as squad numbers: the home captain in slot
        // 3 wears number 5.
        EXPECT_EQ(team.captain, player_ref(t, 3));
        EXPECT_EQ(team.second_captain, player_ref(t, 5));
        EXPECT_EQ(teams::team_record(team.db_team)->captain, 3);
        EXPECT_EQ(team.role_numbers[0], 4);
        EXPECT_EQ(team.role_numbers[3], 7);
        EXPECT_EQ(team.role_numbers[4], 8);
        EXPECT_EQ(team.team_auto_byte, 60 + 10 * t);
        EXPECT_EQ(team.sheet_value_c, 77u + t);
        EXPECT_EQ(team.sheet_loaded, 1);
        EXPECT_EQ(team.contest_spot_counts[0], 3);
        EXPECT_EQ(team.contest_spot_counts[1], 3);
        // Zone lines in field units, negated for the team on side 2: the first two bound y and are taken
        // of the half-width, the other four bound x and are taken of the half-length.
        const int32_t sign = team.team_side == 2 ? -1 : 1;
        // The half-width is 16384 and the half-length 24576. So 8192 is 50 % of the first, while
        // 2458 is 10 % of the second, rounded from 2457.6.
        const int32_t spots[6] = {8192, -4096, 3072, 2458, -24576, 123};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(team.set_play_points[i], sign * spots[i]) << i;
        // Formation spots likewise: position 1 is (-35 %, 0 %), position 2 (-30 %, 25 %).
        const FormationTable& formation = match_state.conditions.formations[t];
        // 35 % of 24576 is 8601.6, rounded to 8602. The team on side 2 gets 8602 and the other
        // -8602, each in its own half.
        EXPECT_EQ(formation.points[1][0], sign * -8602);
        EXPECT_EQ(formation.points[1][1], 0);
        EXPECT_EQ(formation.points[2][0], sign * -7373);
        EXPECT_EQ(formation.points[2][1], sign * 4096);
    }
    EXPECT_EQ(club_standing[0], 5);
    EXPECT_EQ(club_standing[15], 2);
    for (int i = 0; i < OFFICIAL_COUNT; ++i)
        EXPECT_EQ(official(i).position, 64 + i);
    EXPECT_EQ(match_state.ball.flags, 1);
    EXPECT_EQ(match_state.ball.state, 2);
    EXPECT_EQ(match_state.ball.gravity, 42824);
    EXPECT_EQ(match_state.ball.rot_rate[0], 1024);
    EXPECT_EQ(match_state.ball.rot_rate[2], 512);
}

// The front end's line-ups, turned into sheets, are what the match binds.
TEST_F(MatchSetup, AppliedLineupsPutTheChosenPlayersOnTheFieldAndTheBench) {
    // The store is cleared and the default line-ups rebuilt before the swaps, which rely on the
    // order the reset leaves.
    competition::clear_lineup_store();
    competition::reset_team_lineups();
    competition::TeamLineup& home = competition::lineup_store.team_lineups[0];
    // Swapping, instead of overwriting, keeps each player in the line-up once.
    std::swap(home.slots[5].player, home.slots[30].player); // player 28 takes the field
    std::swap(home.slots[19].player, home.slots[8].player); // player 8 to the bench, 19 on
    // Role entries count from 1, and 0 means nobody. The sixth is the captain and the seventh the
    // vice-captain: 12 is player 11 for the home side, and 21 and 3 are the away players 20 and 2.
    competition::lineup_store.team_role_slots[0] = {1, 2, 3, 4, 5, 12, 0};
    competition::lineup_store.team_role_slots[1] = {1, 2, 3, 4, 5, 21, 3};
    const int32_t lateral[2] = {-50, 50};
    const int32_t longitudinal[4] = {-120, -40, 40, 120};
    std::copy(std::begin(lateral), std::end(lateral), home.lateral_lines);
    std::copy(std::begin(longitudinal), std::end(longitudinal), home.longitudinal_lines);
    settings.bench_size = 4;
    // Turns the line-ups into sheets. It must run after the edits and the bench size above and
    // before start_match, which binds from the sheets.
    competition::apply_team_tactics(0);
    competition::apply_team_tactics(1);
    start_match(START_NEW_MATCH);

    EXPECT_EQ(team_player(0, 5).guernsey, 28);
    EXPECT_EQ(team_player(0, 8).guernsey, 19);
    EXPECT_EQ(team_player(0, 19).guernsey, 8);
    // The neighbouring bench slot was not swapped and has to keep its player.
    EXPECT_EQ(team_player(0, 20).guernsey, 20);
    EXPECT_EQ(team_player(0, 5).lineup_byte, 5);
    // Captain player 11 is in slot 11; nobody holds role 7.
    EXPECT_EQ(match_state.teams[0].captain, player_ref(0, 11));
    EXPECT_EQ(match_state.teams[0].second_captain, NO_PLAYER);
    // The away captain sits on the bench (slot 20), the vice-captain in slot 2.
    EXPECT_EQ(match_state.teams[1].captain, player_ref(1, 20));
    EXPECT_EQ(match_state.teams[1].second_captain, player_ref(1, 2));
    // The home zone lines in field units (home plays on side 2, so negated): the lines bounding y were
    // drawn on the diagram's 129-pixel half-width, those bounding x on its 195-pixel half-length.
    const int32_t zone_points[6] = {-7112, 7112, 15880, 5797, -5797, -15880};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(match_state.teams[0].set_play_points[i], zone_points[i]) << "zone line " << i + 2;
}

TEST_F(MatchSetup, PlayersQueueFromTheRaceOfTheGround) {
    struct Case {
        uint8_t ground;
        int16_t first_x, first_y, last_x, last_y; // side 2's line, slots 0 and 23
        int16_t beside_x, beside_y;               // the other line's shift
    };
    // Players stand 256 apart, so slots 0 and 23 differ by 23 * 256 = 5888 along the line. On
    // ground 2 the line is diagonal and both coordinates change by that much.
    const Case cases[] = {
        {0, 25600, -256, 19712, -256, 0, -512},
        {2, -21248, 16896, -15360, 11008, 512, 0},
        {5, -256, -9216, -256, -15104, 512, 0},
    };
    // A full bench of six makes 24 slots, so slot 23 is filled on both teams.
    settings.bench_size = 6;
    for (const Case& c : cases) {
        settings.ground = c.ground;
        start_match(START_NEW_MATCH);
        EXPECT_EQ(team_player(0, 0).x, c.first_x) << int{c.ground};
        EXPECT_EQ(team_player(0, 0).y, c.first_y) << int{c.ground};
        EXPECT_EQ(team_player(0, 23).x, c.last_x) << int{c.ground};
        EXPECT_EQ(team_player(0, 23).y, c.last_y) << int{c.ground};
        // The other team's line runs parallel, 512 to one side, so the two queues never share a
        // spot.
        EXPECT_EQ(team_player(1, 23).x, c.last_x + c.beside_x) << int{c.ground};
        EXPECT_EQ(team_player(1, 23).y, c.last_y + c.beside_y) << int{c.ground};
    }
    // The race point of ground 5, the last case run. Higher slots stand nearer to it: slot 23 is
    // at y -15104, 1792 away, and slot 0 at -9216, 7680 away.
    EXPECT_EQ(match_state.conditions.race_point_x, 0);
    EXPECT_EQ(match_state.conditions.race_point_y, -16896);
}

TEST_F(MatchSetup, BenchSizeSetsTheSlotsInUseAndTheLists) {
    for (uint8_t bench = 0; bench <= 6; ++bench) {
        settings.bench_size = bench;
        start_match(START_NEW_MATCH);
        const int used = 18 + bench;
        EXPECT_EQ(match_state.globals.player_count_per_team, used);
        EXPECT_EQ(match_state.globals.player_count_total, 2 * used);
        const PlayerLists& lists = match_state.lists;
        // Asserted, not just expected, because the loop below reads this many entries.
        ASSERT_EQ(lists.player_array_count, 2 * used);
        for (int i = 0; i < 2 * used; ++i) {
            // The lists start in slot order, with team 0's slots in use followed by team 1's. With
            // a bench of 2, 20 slots are used and index 23 is team 1, slot 3.
            const PlayerRef ref = player_ref(i / used, i % used);
            EXPECT_EQ(lists.player_array[i], ref);
            EXPECT_EQ(lists.by_aim[i], ref);
            EXPECT_EQ(lists.by_x[i], ref);
            EXPECT_EQ(lists.by_y[i], ref);
            // The keys already hold the positions, although nothing is sorted yet. The first sort
            // needs them to match the references beside them.
            EXPECT_EQ(lists.x_keys[i], player_at(ref)->x);
            EXPECT_EQ(lists.y_keys[i], player_at(ref)->y);
        }
        // Slots past the bench stay empty.
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = used; slot < TEAM_SLOTS; ++slot)
                EXPECT_EQ(team_player(t, slot).record, 0u) << int{bench} << " " << slot;
    }
    // A bench size past six is held to six.
    settings.bench_size = 9;
    // 18 + 6 = 24 slots a team, where an unchecked 9 would ask for 27.
    start_match(START_NEW_MATCH);
    EXPECT_EQ(match_state.globals.player_count_per_team, 24);

    // The first bookkeeping tick sorts the lists by their keys.
    settings.bench_size = 2;
    start_match(START_NEW_MATCH);
    update_player_distances();
    const PlayerLists& lists = match_state.lists;
    for (int i = 1; i < lists.player_array_count; ++i) {
        // Equal keys are allowed, since players can share a coordinate or a distance.
        EXPECT_LE(lists.ball_keys[i - 1], lists.ball_keys[i]);
        EXPECT_LE(lists.x_keys[i - 1], lists.x_keys[i]);
        EXPECT_LE(lists.y_keys[i - 1], lists.y_keys[i]);
    }
}

TEST_F(MatchSetup, NewMatchLoadsItsResourcesInOrder) {
    start_match(START_NEW_MATCH);
    // The whole log is compared, so an extra, missing or moved step fails. Reading it also empties
    // it, and the second comparison below therefore sees the second start alone.
    EXPECT_EQ(
        world.steps(),
        joined({{"reset_commentary_state", "init_cameras", "clear_replay_buffer", "choose_stadium_textures"},
                software_loads(),
                {"load_match_fonts", "load_crowd_sounds", "load_commentary", "load_sfx",
                 "update_crowd_noise 3", "reset_player_poses", "update_crowd_noise 0"}}));
    // Every block is held once.
    EXPECT_NE(sprite_scaling_buffer, nullptr);
    EXPECT_NE(arrow_alpha_table, nullptr);
    for (void* block : circle_textures)
        EXPECT_NE(block, nullptr);
    for (void* block : arrow_textures)
        EXPECT_NE(block, nullptr);
    EXPECT_NE(target_texture, nullptr);

    // Sounds that are switched off, and commentary in training, are not loaded.
    presentation::crowd_enabled = 0;
    presentation::sfx_enabled = 0;
    // Match mode 1 is training, which start_match turns into game type 7.
    settings.match_mode = 1;
    settings.weather = 0;
    start_match(START_NEW_MATCH);
    EXPECT_EQ(teams::game_type, 7);
    std::vector<std::string> loads = software_loads();
    // Entry 14 is the palette step. The plain palette replaces the _w one here, while the other
    // software loads stay the same.
    loads[14] = "setup_match_display palette\\PAL_orb.lbm";
    // Only the three sound loads drop out. The crowd noise updates are still made with the crowd
    // switched off.
    EXPECT_EQ(
        world.steps(),
        joined({{"reset_commentary_state", "init_cameras", "clear_replay_buffer", "choose_stadium_textures"},
                loads,
                {"load_match_fonts", "update_crowd_noise 3", "reset_player_poses", "update_crowd_noise 0"}}));
}

TEST_F(MatchSetup, SetUpBlocksAreHeldOnceAndFreedByTheTeardown) {
    // The baseline for the counts below; after the teardown the count has to come back to exactly
    // this.
    const uint32_t before = orb::base::tracked_block_count();
    // The panel bank and the match fonts are the presentation's own blocks.
    orb::presentation::load_panels();
    orb::presentation::load_match_fonts();
    const uint32_t presentation_blocks = orb::base::tracked_block_count() - before;
    orb::presentation::free_panels();
    orb::presentation::free_match_fonts();
    // So are the ground's meshes and the sky picture.
    const uint32_t before_meshes = orb::base::tracked_block_count();
    // Measured the same way, after the panels and fonts are freed, so that their blocks do not mix
    // into this count.
    orb::matchdisplay::load_display_meshes(nullptr, orb::matchdisplay::SKY_PICTURES[0],
                                           &orb::matchdisplay::display_meshes.sky_picture);
    const uint32_t mesh_blocks = orb::base::tracked_block_count() - before_meshes;
    orb::matchdisplay::free_display_meshes();
    start_match(START_NEW_MATCH);
    const uint32_t held = orb::base::tracked_block_count();
    // The men's shared bank, the two kits, the shadow texture and its tint tables; the grass textures
    // and, with the logo switch on, each pitch logo.
    constexpr uint32_t men_blocks = 5;
    // The five pictures of the kick-power gauge.
    constexpr uint32_t power_bar_blocks = 5;
    // The radar's picture and its blend table.
    constexpr uint32_t radar_blocks = 2;
    const uint32_t ground_blocks =
        2u + (orb::matchdisplay::do_pitch_logos != 0 ? orb::matchdisplay::PITCH_LOGO_COUNT : 0u);
    // The leading 3 is the sprite scaling buffer, the arrow alpha table and the target texture,
    // one block each.
    EXPECT_EQ(held - before, 3u + CIRCLE_TEXTURES + ARROW_TEXTURES + presentation_blocks + men_blocks +
                                 ground_blocks + mesh_blocks + power_bar_blocks + radar_blocks);
    // A second start without a teardown between must end with the same count, or each new match
    // would add another set of blocks.
    start_match(START_NEW_MATCH);
    EXPECT_EQ(orb::base::tracked_block_count(), held);
    orb::presentation::free_match_resources();
    EXPECT_EQ(orb::base::tracked_block_count(), before);
}

TEST_F(MatchSetup, NextQuarterSwapsEndsAndCentresTheBounce) {
    // A bench of 2 gives 20 slots a team, the number the side check below runs over.
    settings.bench_size = 2;
    start_match(START_NEW_MATCH);
    // Empties the log, so the comparison at the end sees the next quarter's steps only.
    world.steps();
    // The score has to survive the change of ends, while the two counters set after it have to be
    // cleared by it.
    match_state.teams[0].score = 12;
    match_state.globals.ball_up_released = 1;
    match_state.globals.stoppage_countdown = 9;
    const uint8_t ground = match_state.conditions.ground_choice;

    start_match(START_NEXT_QUARTER);
    EXPECT_EQ(match_state.phase, 10);
    // The teams keep their index and exchange sides: team 0 goes from side 2 to side 1, and its
    // players follow.
    EXPECT_EQ(match_state.teams[0].team_side, 1);
    EXPECT_EQ(match_state.teams[1].team_side, 2);
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int slot = 0; slot < 20; ++slot)
            EXPECT_EQ(team_player(t, slot).side, match_state.teams[t].team_side);
    EXPECT_EQ(match_state.teams[0].score, 12);
    EXPECT_EQ(match_state.conditions.ground_choice, ground);
    // Of the two bits in the mask, only the lower one may be set after the break.
    EXPECT_EQ(match_state.clock.flags & 0x30, 0x10u);
    EXPECT_EQ(match_state.globals.ball_up_released, 0u);
    EXPECT_EQ(match_state.globals.stoppage_countdown, 0);
    EXPECT_EQ(presentation::camera_type, 7);
    EXPECT_EQ(presentation::hud_state.score_panel.offset, -80);
    EXPECT_EQ(presentation::hud_state.score_panel.show, 1u);
    // The formation now faces the other way.
    EXPECT_EQ(match_state.conditions.formations[0].points[1][0], -8602);
    // Compared with a new match, the commentary reset, replay clearing, stadium choice and pose
    // reset are left out and allow_commentary comes in. The display and sound loads run again in
    // full.
    EXPECT_EQ(world.steps(), joined({{"init_cameras", "allow_commentary"},
                                     software_loads(),
                                     {"load_match_fonts", "load_crowd_sounds", "load_commentary", "load_sfx",
                                      "update_crowd_noise 3"}}));
}

// A change of ends keeps the ground and the time of day; random weather is drawn again (its first draw),
// fixed weather stays, and the ball constants follow the weather in force. A reload of the sheets keeps it.
TEST_F(MatchSetup, ANextQuarterDrawsRandomWeatherAgain) {
    settings.ground = 7;
    settings.time_of_day = 3;
    // Setting 4 draws at random and 2 is fixed, so one loop covers both behaviours.
    for (const uint8_t setting : {uint8_t{4}, uint8_t{2}}) {
        settings.weather = setting;
        start_match(START_NEW_MATCH);
        const uint8_t ground = match_state.conditions.ground_choice;
        const uint8_t time = match_state.conditions.time_of_day_choice;
        // Shows that the draw really takes effect: over twelve quarters random weather must change
        // at least once and fixed weather never.
        bool changed = false;
        for (int quarter = 0; quarter < 12; ++quarter) {
            const uint8_t before = match_state.conditions.weather_choice;
            // Worked out before the call, from one step of the stream. If the new quarter filled
            // the random table again first, the weather would come from a later state and the
            // check would fail.
            const uint32_t next = step_random_state(match_state.random.main);
            start_match(START_NEXT_QUARTER);
            const uint8_t now = match_state.conditions.weather_choice;
            EXPECT_EQ(now, setting == 4 ? (next & 0xFFFF) % 4 : setting) << int{setting};
            changed = changed || now != before;
            EXPECT_EQ(match_state.conditions.ground_choice, ground);
            EXPECT_EQ(match_state.conditions.time_of_day_choice, time);
            // Indexed by weather. The mask keeps the index within the four entries even when the
            // check above has failed, since EXPECT lets the test go on.
            const float friction[] = {0.6f, 0.65f, 0.75f, 0.7f};
            EXPECT_FLOAT_EQ(match_state.conditions.ground_friction, friction[now & 3]) << int{setting};
        }
        EXPECT_EQ(changed, setting == 4) << int{setting};
        // Back from the in-match menu the sheets are reloaded and the weather stays.
        const uint8_t weather = match_state.conditions.weather_choice;
        // A stray redraw has about one chance in four of giving the same weather, so a single
        // reload could hide it.
        for (int reload = 0; reload < 12; ++reload) {
            start_match(START_SHEETS_RELOADED);
            EXPECT_EQ(match_state.conditions.weather_choice, weather) << int{setting};
        }
    }
}

TEST_F(MatchSetup, AnOpeningQuarterClockShortensTheFirstQuarterOfOneMatchOnly) {
    settings.quarter_length = 20;
    // Set before the start that is to use it, and used up by that start: the full length is back
    // for the next quarter without the test clearing anything.
    set_opening_quarter_clock(620);
    start_match(START_NEW_MATCH);
    EXPECT_EQ(match_state.clock.clock, 620);
    // The next quarter runs its full length, and so does the next match.
    start_match(START_NEXT_QUARTER);
    EXPECT_EQ(match_state.clock.clock, 20 * TICKS_PER_MINUTE);
    start_match(START_NEW_MATCH);
    EXPECT_EQ(match_state.clock.clock, 20 * TICKS_PER_MINUTE);
}

TEST_F(MatchSetup, NextQuarterWithControlsPairsTheDesignatedPlayersForTheBounce) {
    // Side -1 counts for team 0 and side 1 for team 1, so one controller and two are expected
    // below.
    orb::platform::set_controller_side(3, -1);
    orb::platform::set_controller_side(7, 1);
    orb::platform::set_controller_side(8, 1);
    start_match(START_NEW_MATCH);
    EXPECT_EQ(match_state.teams[0].controller_count, 1);
    EXPECT_EQ(match_state.teams[1].controller_count, 2);
    // Wiped so that the count of 1 after the next start can only come from reading the controllers
    // again.
    match_state.teams[0].controller_count = 0;

    start_match(START_NEXT_QUARTER_CONTROLS);
    EXPECT_EQ(match_state.phase, 10);
    EXPECT_EQ(match_state.teams[0].controller_count, 1);
    EXPECT_EQ(match_state.teams[1].controller_count, 2);
    // Covers slots 5, 6 and 7. Slot 4 is the ruck, whose place at the centre is checked after the
    // loop.
    for (int k = 1; k <= 3; ++k) {
        const MatchPlayer& home = team_player(0, 4 + k);
        const MatchPlayer& away = team_player(1, 4 + k);
        EXPECT_EQ(home.marking, player_ref(1, 4 + k));
        EXPECT_EQ(away.marking, player_ref(0, 4 + k));
        EXPECT_EQ(home.paired, 1u);
        EXPECT_EQ(away.paired, 1u);
        // Team 1 stands off its direct opponent by its marking offset, goal side of him.
        int32_t dx = 0;
        int32_t dy = 0;
        // Fills dx and dy. The expected offset comes from the players code itself, so this checks
        // where the man is put and with which sign, not the size of the offset.
        orb::players::marking_offset(1, 4 + k, dx, dy);
        // Team 1 moved to side 2 at the change of ends, so the sign is 1 here; side 1 would mirror
        // the offset.
        const int sign = away.side == 2 ? 1 : -1;
        EXPECT_EQ(away.x, home.x + sign * dx);
        EXPECT_EQ(away.y, home.y + sign * dy);
    }
    // The rucks face up either side of the centre; the rest stand on their formation spots.
    EXPECT_EQ(team_player(0, 4).x, 2048);
    EXPECT_EQ(team_player(1, 4).x, -2048);
    EXPECT_EQ(team_player(1, 4).y, 0);
    EXPECT_EQ(team_player(0, 1).x, match_state.conditions.formations[0].points[1][0]);
    EXPECT_EQ(team_player(1, 2).y, match_state.conditions.formations[1].points[2][1]);
    // The plain next quarter logs allow_commentary; this kind must not.
    const std::vector<std::string> steps = world.steps();
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "allow_commentary"), 0);
}

TEST_F(MatchSetup, ReloadedSheetsQueueBenchChangesAndKeepTheMatchAsItWas) {
    start_match(START_NEW_MATCH);
    match_state.phase = 1;
    match_state.clock.clock = 777;
    match_state.teams[1].score = 31;
    team_player(0, 6).x = 1234;
    // The bench sits on its seats by then, as the team AI leaves it.
    set_bench_on_field(0);
    // On the line-up screen: field player number 4 (position 2) goes to the bench for number 20.
    teams::TeamSheet& sheet = teams::match_settings.sheets[0];
    // Both ends of the exchange are written: 4 into the bench and 20 into position 2. Changing one
    // alone would list a player twice and drop another.
    sheet.bench[0] = 4;
    sheet.lineup[2].squad_number = 20;
    // Unlike the 20 + slot values seen on a fresh binding, so it can be traced to whoever receives
    // it.
    sheet.lineup[2].lineup_byte = 99;
    match_state.globals.score_caption_requested = 1;
    match_state.globals.match_exit_code = 3;

    start_match(START_SHEETS_RELOADED);
    EXPECT_EQ(match_state.phase, 1);
    EXPECT_EQ(match_state.clock.clock, 777);
    EXPECT_EQ(match_state.teams[1].score, 31);
    EXPECT_EQ(team_player(0, 6).x, 1234);
    EXPECT_EQ(match_state.globals.score_caption_requested, 0u);
    const MatchTeam& team = match_state.teams[0];
    // Asserted first, because the pair read below is there only if one change was queued.
    ASSERT_EQ(team.swap_count, 1);
    EXPECT_EQ(team.swap_pairs[0][0], 18); // on: the bench slot of number 20
    EXPECT_EQ(team.swap_pairs[0][1], 2);  // off: position 2
    EXPECT_EQ(match_state.teams[1].swap_count, 0);
    // Line-up bytes follow the squad number: number 20 on the bench takes position 2's.
    EXPECT_EQ(team_player(0, 18).lineup_byte, 99);
}

TEST_F(MatchSetup, ANewMatchForgetsTheLastMatchsBallFlight) {
    // A prediction left by the last match: a ball coming down that the guards would run for.
    ball_flight.ball_prediction[1][1] = 1000 << 16;
    ball_flight.ball_prediction[2][1] = 900 << 16;
    start_match(START_NEW_MATCH);
    EXPECT_EQ(ball_flight.ball_prediction[1][1], 0);
    EXPECT_EQ(ball_flight.ball_prediction[2][1], 0);
}

TEST_F(MatchSetup, RestartStartsPausedAndKeepsTheReplay) {
    match_state.globals.match_exit_code = 4;
    start_match(START_RESTART_PAUSED);
    // The match begins in phase 19 like a new one, but with the pause already on.
    EXPECT_EQ(match_paused, 1u);
    EXPECT_EQ(match_state.phase, 19);
    // A fresh binding, whatever kind is pending.
    EXPECT_EQ(team_player(0, 0).guernsey, 2);
    EXPECT_NE(team_player(1, 17).record, 0u);
    // Against a new match, clear_replay_buffer is missing, which keeps the replay. The sound
    // loads, crowd noise updates and pose reset are missing too.
    EXPECT_EQ(world.steps(), joined({{"reset_commentary_state", "init_cameras", "choose_stadium_textures"},
                                     software_loads(),
                                     {"load_match_fonts"}}));
}

TEST_F(MatchSetup, HardwareDisplayLoadsItsSceneAndModels) {
    // The start-up sets both: the sprite sets then load their hardware form.
    orb::base::switches.hardware_mode = 1;
    orb::base::switches.hardware_sprite_mode = 1;
    start_match(START_NEW_MATCH);
    // Switched off again straight after the call, so an ASSERT further down that ends the test
    // early cannot leave hardware mode on for the next one.
    orb::base::switches.hardware_mode = 0;
    orb::base::switches.hardware_sprite_mode = 0;
    // No software picture, palette or process_messages step may appear here. The sprite textures
    // are released before the stadium and the team models are loaded.
    EXPECT_EQ(world.steps(), joined({{"reset_commentary_state",
                                      "init_cameras",
                                      "clear_replay_buffer",
                                      "choose_stadium_textures",
                                      "load_panels",
                                      "set_default_render_states",
                                      "set_sprite_option",
                                      "load_sky_and_pitch",
                                      "release_sprite_set_textures",
                                      "release_texture",
                                      "load_stadium",
                                      "load_hw_team_models",
                                      "load_match_fonts",
                                      "load_crowd_sounds",
                                      "load_commentary",
                                      "load_sfx",
                                      "update_crowd_noise 3",
                                      "reset_player_poses",
                                      "update_crowd_noise 0",
                                      "restart_texture_anim"}}));

    teams::PlayerRecord record{};
    // Names sit in 20-byte fields at 69, 89 and 109. The zeroed record ends the two short ones.
    // The third fills its field with no terminator inside it, so the reader must stop after 20
    // bytes and end the string itself.
    std::memcpy(record.bytes + 69, "FACE_A", 6);
    std::memcpy(record.bytes + 89, "BODY_B", 6);
    std::memset(record.bytes + 109, 'Z', 20); // a name filling its 20 bytes
    char names[6][HW_NAME_LENGTH];
    // Three names from the record plus one for a single-digit number. The count is asserted so
    // that unfilled names are not compared.
    ASSERT_EQ(hw_player_texture_names(record.bytes, 7, 1, names), 4);
    EXPECT_STREQ(names[0], "FACE_A");
    EXPECT_STREQ(names[1], "BODY_B");
    EXPECT_STREQ(names[2], "ZZZZZZZZZZZZZZZZZZZZ");
    EXPECT_STREQ(names[3], "7");
    // A number of two digits gives one name for each, left and right: 34 becomes L3 and R4. With
    // the three record names and YELLOW that makes six.
    ASSERT_EQ(hw_player_texture_names(record.bytes, 34, 0, names), 6);
    EXPECT_STREQ(names[3], "L3");
    EXPECT_STREQ(names[4], "R4");
    EXPECT_STREQ(names[5], "YELLOW");
    char folder[128];
    // The first argument picks the home or away folder and the third the cup folder: 4 gives qcup
    // and 3 gives prcup. The club folder brings its own trailing backslash.
    hw_team_texture_folder(0, "club07\\", 4, folder, sizeof folder);
    EXPECT_STREQ(folder, "3d display\\team_textures\\club07\\qcup\\home\\");
    hw_team_texture_folder(1, "club07\\", 3, folder, sizeof folder);
    EXPECT_STREQ(folder, "3d display\\team_textures\\club07\\prcup\\away\\");
}

TEST_F(MatchSetup, NumbersOutOfRangeOnASavedSheetAreIgnored) {
    for (int t = 0; t < TEAM_COUNT; ++t) {
        teams::TeamSheet& sheet = teams::match_settings.sheets[t];
        // Slots run from 0 to 23, so 24 is the first past the end, and -7 tests the other
        // direction.
        sheet.captain = 24;
        sheet.vice_captain = -7;
        sheet.lineup[0].squad_number = 42;
        sheet.lineup[1].squad_number = -1;
        sheet.bench[0] = 1000;
        // Field positions end at 17, so 18 is the first number out of range. It is expected to
        // become 255, as is the negative fifth role.
        sheet.role_numbers[1] = 18;
        sheet.fifth_role = -2;
        // NaN fails both comparisons of a plain range check, so it needs a case of its own; the
        // zone point is expected to come out as 0.
        sheet.zone_lines[0] = std::numeric_limits<float>::quiet_NaN();
        // Far beyond what the integer conversion can hold, so it has to be limited before it is
        // converted. The check below allows 32767 at most.
        sheet.lineup[3].formation_x = 1e30f;
    }
    teams::match_settings.sheets[1].vice_captain = 2;
    // The slot is valid but the player is not, and that alone must leave the team without a second
    // captain.
    teams::match_settings.sheets[1].vice_captain_player = -1;
    teams::match_settings.home_team = 5; // no such club
    start_match(START_NEW_MATCH);
    // The second start runs the pairing and placing for the bounce over slots that were left
    // unbound, which must work without a record.
    start_match(START_NEXT_QUARTER_CONTROLS);

    for (int t = 0; t < TEAM_COUNT; ++t) {
        const MatchTeam& team = match_state.teams[t];
        EXPECT_EQ(team.captain, NO_PLAYER);
        EXPECT_EQ(team.second_captain, NO_PLAYER);
        EXPECT_EQ(team.role_numbers[1], 255);
        EXPECT_EQ(team.role_numbers[4], 255);
        EXPECT_EQ(team.set_play_points[0], 0);
        EXPECT_EQ(team_player(t, 0).record, 0u);
        EXPECT_EQ(team_player(t, 1).record, 0u);
        EXPECT_EQ(team_player(t, 18).record, 0u);
        EXPECT_LE(std::abs(match_state.conditions.formations[t].points[3][0]), 32767);
    }
    // The home club is missing: nobody of team 0 is bound, team 1 is.
    EXPECT_EQ(match_state.teams[0].db_team, 0u);
    // Slot 5 has a good number on both sheets, so it is the missing club alone that leaves it
    // empty for team 0.
    EXPECT_EQ(team_player(0, 5).record, 0u);
    EXPECT_NE(team_player(1, 5).record, 0u);
}

TEST_F(MatchSetup, FinalsFlagFollowsTheGameTypeAndRound) {
    struct Case {
        uint8_t game_type;
        int32_t round;
        uint32_t flag;
    };
    // Game type 6 changes between rounds 4 and 5. Types 3 and 7 stay unflagged in round 1, where
    // type 5 is flagged.
    const Case cases[] = {{5, 1, 1}, {6, 4, 1}, {6, 5, 0}, {3, 1, 0}, {7, 1, 0}};
    for (const Case& c : cases) {
        teams::game_type = c.game_type;
        teams::competition_state.round = static_cast<int8_t>(c.round);
        start_match(START_NEW_MATCH);
        EXPECT_EQ(match_state.conditions.finals_flag, c.flag) << int{c.game_type} << " " << c.round;
    }
    // The round is global state, so it goes back to 0 for the tests that follow.
    teams::competition_state.round = 0;
}

} // namespace

namespace {

// Plays a match from a fixed seed for the given number of ticks and returns a checksum of its
// state. It makes a world of its own, so two runs in one test start alike.
uint64_t set_up_and_run(int ticks) {
    orbtest::SetupWorld world;
    build_field_tables();
    teams::match_settings.ground = 7;
    teams::match_settings.time_of_day = 3;
    teams::match_settings.weather = 4;
    // Ground, time and weather are all drawn at random here, so the seed has to be fixed for a run
    // to repeat.
    match_state.random.main = 99;
    start_match(START_NEW_MATCH);
    // Moves the ball to x 3000 in 16.16, off the centre, before the first tick.
    match_state.ball.x = 3000 << 16;
    for (int tick = 0; tick < ticks; ++tick)
        match_update(tick);
    const PlayerLists& lists = match_state.lists;
    for (int i = 1; i < lists.player_array_count; ++i) {
        EXPECT_LE(lists.ball_keys[i - 1], lists.ball_keys[i]);
        EXPECT_LE(lists.x_keys[i - 1], lists.x_keys[i]);
        EXPECT_LE(lists.y_keys[i - 1], lists.y_keys[i]);
    }
    // player_array shares its order with ball_keys: the first player is the nearest to the ball,
    // and his distance is the first key.
    EXPECT_EQ(lists.ball_keys[0], player_at(lists.player_array[0])->ball_distance);
    // Taken while the world still exists, since it goes out of scope on return.
    return orbtest::match_checksum();
}

TEST(MatchSetupRun, ASetUpMatchTicksWithItsListsSortedAndTheSameEveryRun) {
    const uint64_t first = set_up_and_run(40);
    EXPECT_EQ(set_up_and_run(40), first);
    // One more tick has to change the result; otherwise a checksum that ignored the state would
    // pass the comparison above.
    EXPECT_NE(set_up_and_run(41), first);
}

} // namespace
