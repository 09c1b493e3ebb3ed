// Players, umpires and the ball from the match records to the list: the render records, the actor's page
// point, the name markers, levels of detail, and the ball drawn once however it is held.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "match/records.h"
#include "match/setup.h"
#include "match/squad_fixture.h"
#include "matchdisplay/depth_list.h"
#include "platform/display_fixture.h"
#include "players/anim_table.h"
#include "players/skeleton.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/player_drawing.h"
#include "presentation/radar.h"
#include "presentation/replay.h"
#include "teams/team_database.h"

using namespace orb;
using presentation::actor_render;

namespace {

// Starts a real match for every test, writes chosen values into its records, runs drawing steps
// over them and checks what comes out in the render records, sprite lists and man table. The data
// goes one way: a refresh copies a match record into its render record, queuing or drawing reads
// that copy, and build_men then fills the depth list. A test that changes a match record must
// therefore refresh before it draws. The camera, lists and option switches are shared globals, so
// tests set the camera themselves and empty or restore what they touch.
class PlayerDrawing : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // A failure here leaves SetUp at once, so nothing below is loaded and the test body does
        // not run; TearDown still does.
        ASSERT_EQ(bring_up("/nm"), 1);
        players::load_player_model();
        players::load_player_anims();
        world = std::make_unique<orbtest::SetupWorld>();
        match::start_match(0);
        presentation::reset_player_drawing();
        matchdisplay::reset_depth_list();
    }
    void TearDown() override {
        // One test turns the replay on and leaves it on, so it is cleared here before the next
        // test starts.
        presentation::replay_viewing = 0;
        matchdisplay::reset_depth_list();
        // Released in the reverse order of SetUp: the world goes before the animations and the
        // model that were loaded ahead of it.
        world.reset();
        players::free_player_anims();
        players::free_player_model();
        DisplayTest::TearDown();
    }
    // The camera at the ground's middle, 2 m up, looking along +y of the field.
    static void look_from_middle() {
        presentation::camera_x = 0;
        presentation::camera_height = 200;
        // Camera values are in centimetres, so the eye stands 30 m short of y = 0. In field units
        // that is -3000 / 0.390625 = -7680, and a man with a smaller y is behind it.
        presentation::camera_z = -3000;
        presentation::camera_yaw = 0;
        presentation::camera_pitch = 0;
    }
    static match::MatchPlayer& player(int team, int slot) { return match::team_player(team, slot); }
    // Entries of the built list drawn from the ball's frames.
    static int ball_entries() {
        const matchdisplay::PartSprites& ball = matchdisplay::sw_display.ball;
        int found = 0;
        for (int32_t i = 0; i < matchdisplay::depth_list.count; ++i) {
            // An entry is known only by its sprite's address, which is compared with the start of
            // each ball frame. The break keeps an entry from counting twice if two frames share an
            // offset.
            const auto* sprite = static_cast<const uint8_t*>(matchdisplay::depth_list.entries[i].sprite);
            for (int32_t f = 0; f < matchdisplay::PART_FRAMES; ++f)
                if (sprite == ball.base + ball.offsets[f]) {
                    ++found;
                    break;
                }
        }
        return found;
    }
    std::unique_ptr<orbtest::SetupWorld> world;
};

TEST_F(PlayerDrawing, RenderRecordsTakeTheMatchsPlaceFacingAndFrames) {
    match::MatchPlayer& p = player(0, 2);
    p.x = 100;
    // Positions carry a 16-bit fraction of which the render record keeps the top 8 bits: 0x8000
    // becomes 0x80, and 0x1234 becomes 0x12.
    p.x_frac = 0x8000;
    p.y = -7;
    p.y_frac = 0x1234;
    p.z = 3;
    p.z_frac = 0;
    p.anim_frame = 3 << 16;
    p.overlay_paf = 0;
    // Facing has 256 steps a turn in the match and 16384 when drawn, so a step is 64. Some
    // animations add a turn of their own: 286 adds a quarter, so 200 + 64 = 264 wraps to 8; 191
    // adds a half, so 130 comes to 2, drawn as 128. Animation 12 adds nothing.
    struct Case {
        uint32_t anim;
        uint16_t facing;
        int32_t drawn;
    } cases[] = {{285, 10, 74 * 64}, {286, 200, 8 * 64},   {287, 0, 64 * 64},
                 {371, 192, 0},      {369, 100, 244 * 64}, {191, 0, (-128 * 64) & 0x3FC0},
                 {191, 130, 128},    {12, 77, 77 * 64}};
    for (const Case& c : cases) {
        p.anim_index = c.anim;
        p.facing = c.facing;
        presentation::refresh_actor_render_record(p);
        const presentation::ActorRender& r = actor_render(p);
        EXPECT_EQ(r.facing, c.drawn) << c.anim << " at " << c.facing;
        EXPECT_EQ(r.anim, static_cast<int32_t>(c.anim));
    }
    // The render record puts height in the middle: x, z, y. With overlay_paf at 0 there is no
    // second animation to blend, which shows as -1.
    const presentation::ActorRender& r = actor_render(p);
    EXPECT_EQ(r.position[0], 100 * 256 + 0x80);
    EXPECT_EQ(r.position[1], 3 * 256);
    EXPECT_EQ(r.position[2], -7 * 256 + 0x12);
    EXPECT_EQ(r.frame, 150000) << "three frames of 50000 key time";
    EXPECT_EQ(r.blend_anim, -1);
    p.overlay_paf = 1;
    p.overlay_anim = 30;
    // Frames are 16.16 numbers here too, so two whole frames come out as 2 * 50000 = 100000 of key
    // time.
    p.overlay_frame = 2 << 16;
    presentation::replay_viewing = 1;
    match::team_player(0, 2);
    // Set to a value other than zero so that the refresh during a replay can be seen to clear it.
    match::match_state.teams[0].players[2].anim.main.flags = 7;
    presentation::refresh_actor_render_record(p);
    EXPECT_EQ(actor_render(p).blend_anim, 30);
    EXPECT_EQ(actor_render(p).blend_frame, 100000);
    EXPECT_EQ(match::match_state.teams[0].players[2].anim.main.flags, 0u)
        << "replays show frames as recorded";
}

TEST_F(PlayerDrawing, AnActorsPagePointIsProjectedOnlyInFrontOfTheEye) {
    look_from_middle();
    match::MatchPlayer& p = player(1, 0);
    p.x = 0;
    p.z = 512; // 2 m up, level with the eye
    p.y = 0;   // 30 m ahead
    int32_t x = -1, y = -1;
    EXPECT_TRUE(presentation::project_actor_point(p, &x, &y));
    EXPECT_EQ(x, 320);
    EXPECT_EQ(y, 240);
    // About -3906 in camera units, beyond the eye at -3000.
    p.y = -10000; // behind
    EXPECT_FALSE(presentation::project_actor_point(p, &x, &y));
}

TEST_F(PlayerDrawing, NameMarkersFollowEachTeamsModeAndThePhase) {
    look_from_middle();
    // Drawn back to 200 m so that both rows of men are well ahead of the eye and no name is lost
    // for want of a page point.
    presentation::camera_z = -20000;
    const int32_t per_team = match::match_state.globals.player_count_per_team;
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < per_team; ++s) {
            teams::PlayerRecord* record = teams::player_record(player(t, s).record);
            ASSERT_NE(record, nullptr);
            // Three bytes take the closing zero along. A two-letter name queues two list entries,
            // which is why the count below is twice the number of names.
            std::memcpy(record->bytes, "AB", 3);
            player(t, s).x = static_cast<int16_t>(s * 300 - 3000);
            player(t, s).y = static_cast<int16_t>(t * 500);
            player(t, s).controller = 0;
        }
    player(0, 4).controller = 1;
    player(0, 6).controller = 2;
    // The carrier has no controller, so the mode that names the carrier cannot pass by naming
    // controlled men instead.
    match::match_state.roles.ball_carrier = match::ref_of(player(0, 9));
    // Mode 0 names nobody, 1 the whole team, 2 its controlled men and 3 the carrier. Phase 19
    // hides names whatever the mode and switches; phase 20 shows them only with both teams'
    // switches set, even though just the first team has names to show.
    struct Case {
        const char* name;
        uint32_t modes[2];
        uint8_t phase;
        uint8_t lineup_switch[2];
        int32_t names;
    } cases[] = {
        {"every player of the first team", {1, 0}, 1, {0, 0}, per_team},
        {"players with a controller", {2, 0}, 1, {0, 0}, 2},
        {"the carrier", {3, 3}, 1, {0, 0}, 1},
        {"nothing at the start of play", {1, 1}, 19, {1, 1}, 0},
        {"teams coming out: both switches set", {2, 0}, 20, {1, 1}, 2},
        {"teams coming out: one switch unset", {2, 0}, 20, {1, 0}, 0},
    };
    for (const Case& c : cases) {
        for (int t = 0; t < 2; ++t) {
            match::team_options[t].displayed_player_name_state = c.modes[t];
            match::match_state.teams[t].team_auto_byte = c.lineup_switch[t];
        }
        match::match_state.phase = c.phase;
        // The list is not emptied between cases, so only its growth is measured.
        const int32_t before = gfx2d::draw_lists.main_layer.current.count;
        presentation::draw_player_markers();
        EXPECT_EQ(gfx2d::draw_lists.main_layer.current.count - before, 2 * c.names) << c.name;
    }
    // TearDown does not touch these options, so the names are switched off here for later tests.
    for (int t = 0; t < 2; ++t)
        match::team_options[t].displayed_player_name_state = 0;
}

// Puts the player where his name's page point comes nearest (x, y), searching along the field's width and
// his height at one distance from the eye.
void place_for_point(match::MatchPlayer& p, int32_t x, int32_t y) {
    // Tries 401 places across by 301 heights and keeps the one with the least column plus row
    // distance; the first wins a tie. Starting from the largest value lets the first projected
    // place be taken. The result is the nearest grid place, not an exact hit.
    int32_t best = INT32_MAX;
    int16_t best_x = 0, best_z = 0;
    p.y = 3000;
    for (int16_t fx = -8000; fx <= 8000; fx += 40)
        for (int16_t fz = 0; fz <= 6000; fz += 20) {
            p.x = fx;
            p.z = fz;
            int32_t px = 0, py = 0;
            // A place without a page point leaves px and py meaningless for the comparison.
            if (!presentation::project_actor_point(p, &px, &py))
                continue;
            const int32_t d = std::abs(px - x) + std::abs(py - y);
            if (d < best)
                best = d, best_x = fx, best_z = fz;
        }
    // The search has left its last trial in the record, so the best place is written back.
    p.x = best_x;
    p.z = best_z;
}

// Each name is written at its man's page point, whatever lies there: the score panel, the radar or
// another name.
TEST_F(PlayerDrawing, EachNameIsWrittenAtItsMansPoint) {
    look_from_middle();
    const int32_t per_team = match::match_state.globals.player_count_per_team;
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < per_team; ++s) {
            teams::PlayerRecord* record = teams::player_record(player(t, s).record);
            ASSERT_NE(record, nullptr);
            std::memcpy(record->bytes, "AB", 3);
            // Only the men placed below come back in front, so four names are expected and no
            // others.
            player(t, s).y = -10000; // behind the eye: no name
        }
    match::team_options[0].displayed_player_name_state = 1;
    match::match_state.phase = 1;
    presentation::hud_state.score_panel = {2, 0, 0, 1};
    presentation::is_alpha_radar_visible = 1;
    presentation::camera_type = 1;
    const presentation::RadarPlacement radar = presentation::radar_placement(640, 0);
    place_for_point(player(0, 0), 120, 30);                             // on the score panel
    place_for_point(player(0, 1), radar.centre_x - 10, radar.centre_y); // on the radar
    place_for_point(player(0, 2), 300, 300);                            // two men together
    player(0, 3) = player(0, 2);
    // Copying the whole record also took over the other man's position, so it is set again to
    // agree with slot 3.
    player(0, 3).position = 3;
    std::vector<std::pair<int32_t, int32_t>> expected;
    for (int s = 0; s < 4; ++s) {
        int32_t x = 0, y = 0;
        // The expected points are projected again from where the men really stand, since the
        // search only comes near the points asked for.
        ASSERT_TRUE(presentation::project_actor_point(player(0, s), &x, &y));
        expected.emplace_back(x, y);
    }

    const int32_t before = gfx2d::draw_lists.main_layer.current.count;
    presentation::draw_player_markers();
    const gfx2d::DrawListEntry* first =
        gfx2d::draw_lists.main_layer.begin(gfx2d::draw_lists.main_layer.current);
    std::vector<std::pair<int32_t, int32_t>> names;
    // The first entry of each pair is the first letter, whose place is the name's point. Entries
    // queued before the call are skipped, and the bound keeps a half pair from being read.
    for (int32_t i = before; i + 1 < gfx2d::draw_lists.main_layer.current.count; i += 2)
        names.emplace_back(first[i].x, first[i].y);
    EXPECT_EQ(names, expected);
    match::team_options[0].displayed_player_name_state = 0;
    presentation::is_alpha_radar_visible = 0;
}

TEST_F(PlayerDrawing, LevelsOfDetailFollowTheScaleAndAnOffPageManKeepsNoDrawnFlag) {
    look_from_middle();
    // With the eye at y = -7680, the men stand about 2.7 m, 18 m and 92 m ahead. The last is as
    // near as the first but 78 m to the side, so he is off the page.
    struct Case {
        int16_t y; // field units ahead of the eye's line
        int16_t x;
        int32_t level;
        bool drawn;
    } cases[] = {{-7000, 0, 0, true}, {-3000, 0, 1, true}, {16000, 0, 2, true}, {-7000, 20000, 0, false}};
    match::MatchPlayer& p = player(0, 1);
    for (const Case& c : cases) {
        p.x = c.x;
        p.y = c.y;
        p.anim_index = 194;
        presentation::refresh_actor_render_record(p);
        presentation::ActorRender& r = actor_render(p);
        // Every flag starts set, so an off-page man passes only if draw_actor clears the flag of
        // his level.
        r.drawn[0] = r.drawn[1] = r.drawn[2] = 1;
        // The level starts at the expected one; the check is that drawing at this distance keeps
        // it.
        r.level = c.level;
        presentation::draw_actor(p, 0);
        EXPECT_EQ(r.drawn[r.level] != 0, c.drawn) << c.x << "," << c.y;
        if (c.drawn) {
            EXPECT_EQ(r.level, c.level) << c.x << "," << c.y;
        }
        matchdisplay::reset_depth_list();
    }
}

// The figures are posed on the player model as last loaded: one freed and read again (as each of these
// tests does) once left them on the freed one.
TEST_F(PlayerDrawing, MenArePosedOnTheModelAsLoadedAgain) {
    look_from_middle();
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE(load);
        if (load == 1) {
            // As the fixture does between tests: the model is read from the build's data tree.
            world.reset();
            // The world and its match are rebuilt around the new model in the fixture's order, and
            // the drawing state is reset last.
            players::free_player_model();
            players::load_player_model();
            world = std::make_unique<orbtest::SetupWorld>();
            match::start_match(0);
            presentation::reset_player_drawing();
            look_from_middle();
        }
        // The order matters: records are refreshed, men are queued from them, and build_men turns
        // the queue into the entries counted below.
        presentation::refresh_actor_render_state();
        presentation::queue_players();
        matchdisplay::build_men();
        EXPECT_GT(matchdisplay::depth_list.count, 0);
        matchdisplay::reset_depth_list();
    }
}

TEST_F(PlayerDrawing, TheBallIsDrawnExactlyOnceWhoeverHoldsIt) {
    look_from_middle();
    presentation::camera_z = -4000;
    const int32_t per_team = match::match_state.globals.player_count_per_team;
    for (int t = 0; t < 2; ++t)
        for (int s = 0; s < per_team; ++s) {
            player(t, s).x = static_cast<int16_t>(s * 200 - 2000);
            player(t, s).y = static_cast<int16_t>(t * 400);
            player(t, s).anim_index = 194;
        }
    // The ball's place is a 16.16 number, unlike a player's, which has separate whole and fraction
    // fields.
    match::match_state.ball.x = 300 << 16;
    match::match_state.ball.y = 200 << 16;
    match::match_state.ball.z = 100 << 16;
    struct Case {
        const char* name;
        match::PlayerRef carrier;
        match::PlayerRef official;
        uint32_t carrier_anim;
    } cases[] = {
        {"a carrier holds it at his hand", match::ref_of(player(0, 10)), match::NO_PLAYER, 194},
        {"an official holds it", match::NO_PLAYER, match::ref_of(match::match_state.officials[0].player),
         194},
        {"nobody: it is free", match::NO_PLAYER, match::NO_PLAYER, 194},
        {"a carrier with nothing to pose him from", match::ref_of(player(1, 3)), match::NO_PLAYER, 425},
    };
    for (const Case& c : cases) {
        match::match_state.roles.ball_carrier = c.carrier;
        match::match_state.roles.ball_official = c.official;
        // With no carrier player_at gives null, and there is no pose to change.
        if (match::MatchPlayer* holder = match::player_at(c.carrier))
            holder->anim_index = c.carrier_anim;
        presentation::refresh_actor_render_state();
        presentation::queue_players();
        // The ball queues its own sprite only when no figure holds it. A held ball comes into the
        // list with its holder, so the entries can be counted only after build_men.
        EXPECT_EQ(presentation::player_drawing.ball.queued,
                  presentation::player_drawing.ball.held == 0 ? 1u : 0u);
        matchdisplay::build_men();
        EXPECT_EQ(ball_entries(), 1) << c.name;
        matchdisplay::reset_depth_list();
        // Puts the common animation back so that one case's pose does not reach the next.
        if (match::MatchPlayer* holder = match::player_at(c.carrier))
            holder->anim_index = 194;
    }
}

TEST_F(PlayerDrawing, AFreeBallIsWhereTheMatchPutsItOnEitherDisplay) {
    look_from_middle();
    // Both roles must be empty, or the ball would be drawn from a holder's hand and not from its
    // own place.
    match::match_state.roles.ball_carrier = match::NO_PLAYER;
    match::match_state.roles.ball_official = match::NO_PLAYER;
    // Field units to display units, 0.390625 a unit, rounded half away from zero; the spin in 16384ths.
    struct Case {
        int32_t x, y, z;
        uint16_t spin;
        int32_t expected[3];
    } cases[] = {
        {300, 200, 100, 0x4123, {117, 39, 78}},
        {-1000, 2600, 900, 0x0010, {-391, 352, 1016}},
    };
    for (const uint32_t hardware : {0u, 1u}) {
        base::switches.hardware_mode = hardware;
        // Each frame follows the ball in flight, not the place of an earlier frame.
        for (const Case& c : cases) {
            match::MatchBall& ball = match::match_state.ball;
            ball.x = c.x << 16;
            ball.y = c.y << 16;
            ball.z = c.z << 16;
            ball.rot_angle[0] = ball.rot_angle[1] = ball.rot_angle[2] = c.spin;
            presentation::refresh_actor_render_state();
            presentation::queue_players();
            const presentation::BallDrawing& drawn = presentation::player_drawing.ball;
            EXPECT_EQ(drawn.visible, 1) << hardware;
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(drawn.position[i], c.expected[i]) << "display " << hardware << " axis " << i;
                // Whole turns are dropped: 0x4123 leaves 0x0123, while 0x0010 is under a turn and
                // stays.
                EXPECT_EQ(drawn.spin[i], c.spin & 0x3FFF) << "display " << hardware;
            }
            // Only the software display queues the ball's sprite; the 3D scene draws its own model.
            EXPECT_EQ(drawn.queued, hardware == 0 ? 1u : 0u);
            matchdisplay::reset_depth_list();
        }
    }
    // The display switch is global, so the software display is restored for the tests that follow.
    base::switches.hardware_mode = 0;
}

} // namespace

namespace {

TEST_F(PlayerDrawing, AManFacesTheWayHisFacingSays) {
    look_from_middle();
    presentation::camera_z = -6000;
    match::MatchPlayer& p = player(0, 5);
    p.x = 0;
    p.y = 0;
    p.z = 0;
    p.anim_index = 194;
    p.anim_frame = 0;
    // Facing 0 looks along +y, away from the camera, and 64 is a quarter turn towards +x.
    struct Case {
        uint16_t facing;
        double x, z; // the way he faces, camera axes (the field's x and y)
    } cases[] = {{0, 0, 1}, {64, 1, 0}, {128, 0, -1}, {192, -1, 0}};
    for (const Case& c : cases) {
        p.facing = c.facing;
        presentation::refresh_actor_render_record(p);
        // Emptied before every draw so that the man drawn is entry 0, the one read below.
        matchdisplay::man_table.count = 0;
        presentation::draw_actor(p, 0);
        ASSERT_EQ(matchdisplay::man_table.count, 1);
        // The pelvis's forward axis, level with the ground.
        const auto& pelvis = matchdisplay::man_table.men[0].bones[0];
        // Row 2 of the matrix is the forward axis. The tolerance of 0.2 lets the pose turn the
        // pelvis about 11 degrees off the facing, far less than the quarter turn between cases.
        EXPECT_NEAR(pelvis.matrix[2][0], c.x, 0.2) << c.facing;
        EXPECT_NEAR(pelvis.matrix[2][2], c.z, 0.2) << c.facing;
    }
    // The table is shared, so the last man is not left in it for another test.
    matchdisplay::man_table.count = 0;
}

} // namespace
