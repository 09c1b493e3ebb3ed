// The 3D display's markers on the grass and the carrier's arrows: what the match shows in a frame goes
// into the scene's pools at the right slots and places, and nothing of an earlier frame stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>
#include <set>
#include <vector>

#include "gfx2d/trig.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/model_instance.h"
#include "hwdisplay/texture_table.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "players/human_control.h"
#include "presentation/cameras.h"
#include "presentation/hw_scene.h"
#include "presentation/replay.h"

using namespace orb;
using hwdisplay::scene;

namespace {

// A flat square of 20 on the ground round its origin.
hwdisplay::ModelData ground_square() {
    // Faces are four numbers each, so eight values make two faces: the first three of each name
    // corners, here 0-1-2 and 0-2-3, two triangles that share the diagonal.
    hwdisplay::ModelData model;
    model.version = 2;
    hwdisplay::ModelMesh mesh;
    mesh.texture_name = "marks.tga";
    mesh.second_name = "part";
    // Four corners as x, y, z with y at 0. Both x and z run from -10 to 10, so an unscaled copy
    // measures 20 across in centre().
    mesh.vertices = {-10, 0, -10, 10, 0, -10, 10, 0, 10, -10, 0, 10};
    mesh.vertex_count = 4;
    mesh.texcoords = {0, 0, 1, 0, 1, 1, 0, 1};
    mesh.texcoord_count = 4;
    mesh.faces = {0, 1, 2, 0, 0, 2, 3, 0};
    mesh.face_count = 2;
    model.meshes.push_back(mesh);
    model.mesh_count = 1;
    return model;
}

// The fixture gives every marker and arrow slot the same square, so a test tells markers apart by
// their slot and measures them all in one way. The display and match state it sets up are globals
// that outlive a test, so SetUp and TearDown both put them back.
class HwMarkers : public testing::Test {
protected:
    void SetUp() override {
        gfx2d::build_sin_cos_tables();
        match::build_field_tables();
        match::clear_match_state_block();
        // One man a team: player 0 of each side is the one man() places and the tests refer to.
        match::match_state.globals.player_count_per_team = 1;
        match::match_state.phase = 1;
        presentation::replay_viewing = 0;
        // With no man held by any controller, a ring appears just for the refs a test writes
        // itself.
        for (auto& record : platform::controllers.records)
            std::fill(std::begin(record.players), std::end(record.players), match::NO_PLAYER);
        // Both men wait at (30000, 30000), far from the coordinates the tests use, until man()
        // moves them.
        for (int t = 0; t < match::TEAM_COUNT; ++t) {
            match::team_player(t, 0).x = 30000;
            match::team_player(t, 0).y = 30000;
        }
        hwdisplay::reset_texture_table();
        hwdisplay::reset_model_instances();
        hwdisplay::reset_match_scene();
        for (hwdisplay::ModelData*& m : scene.marker_models)
            m = &model;
        scene.mark_ring_model = &model;
        hwdisplay::rebuild_marker_pool();
        // The loop variable is a plain pointer and no longer knows its array's length, so the
        // pool's size is picked by comparing addresses.
        for (hwdisplay::ModelInstance* pool : {scene.arrow1, scene.arrow2, scene.screen_markers})
            for (int i = 0;
                 i < (pool == scene.screen_markers ? hwdisplay::SCREEN_MARKERS : hwdisplay::ARROW_POOL); ++i)
                hwdisplay::create_static_instance(pool[i], "marks.tfk", nullptr, &model);
    }
    // The scene keeps the address of this fixture's model, and gtest builds a new fixture for each
    // test. The pointers are therefore cleared here, while the model still exists, or the next
    // user of the scene would find them dangling.
    void TearDown() override {
        hwdisplay::free_marker_pool();
        hwdisplay::free_arrow_pools();
        hwdisplay::free_screen_marker_pool();
        for (hwdisplay::ModelData*& m : scene.marker_models)
            m = nullptr;
        scene.mark_ring_model = nullptr;
        hwdisplay::reset_match_scene();
        hwdisplay::release_texture_passes();
        hwdisplay::reset_texture_table();
        for (auto& record : platform::controllers.records)
            std::fill(std::begin(record.players), std::end(record.players), match::NO_PLAYER);
        presentation::replay_viewing = 0;
    }
    // Returns the slot numbers in use and not just a count, so a marker laid in the wrong slot
    // fails the comparison and the message names it.
    static std::set<int> active(const hwdisplay::ModelInstance* pool, int count) {
        std::set<int> on;
        for (int i = 0; i < count; ++i)
            if (pool[i].active != 0)
                on.insert(i);
        return on;
    }
    // Each call draws a new frame's player pass before it reads the pool. Checks of mark_rings
    // rely on this call having run first, as they read what the same pass left.
    static std::set<int> markers() {
        presentation::hw_player_pass();
        return active(scene.markers, hwdisplay::MARKER_POOL);
    }
    // Where a placed square's centre lies in the scene, and its width.
    static void centre(const hwdisplay::ModelInstance& m, float* x, float* z, float* width) {
        // Reads the batch of the instance's first pass, so the instance must already have been
        // placed by a frame. The centre is the mean of the four corners; the width is the extent
        // in x, which is the side's length just for a square that is not turned.
        const hwdisplay::RenderBatch& b = m.batches[m.passes[0]];
        float lo = 1e9f, hi = -1e9f, sx = 0, sz = 0;
        for (int v = 0; v < 4; ++v) {
            sx += b.vertices[v].x;
            sz += b.vertices[v].z;
            lo = std::min(lo, b.vertices[v].x);
            hi = std::max(hi, b.vertices[v].x);
        }
        *x = sx / 4;
        *z = sz / 4;
        *width = hi - lo;
    }
    // Hands back the live record and not a copy, so a test can go on changing the man after he is
    // placed.
    static match::MatchPlayer& man(int team, int16_t x, int16_t y) {
        match::MatchPlayer& p = match::team_player(team, 0);
        p.x = x;
        p.y = y;
        return p;
    }
    // The pools and the scene point at this member, so it has to last until TearDown has let go of
    // it.
    hwdisplay::ModelData model = ground_square();
};

} // namespace

TEST_F(HwMarkers, EachFrameLaysWhatItShowsAtItsSlot) {
    match::MatchPlayer& home = man(0, 1000, -2000);
    match::MatchPlayer& away = man(1, -3000, 500);
    // Fills the controller's slots from 0 up and leaves the others as they were, so clear() must
    // run first if fewer men are wanted than before.
    const auto control = [](int c, std::initializer_list<match::MatchPlayer*> men) {
        int s = 0;
        for (match::MatchPlayer* p : men)
            platform::controllers.records[c].players[s++] = match::ref_of(*p);
    };
    // The arrange functions are plain function pointers, which lambdas without captures convert
    // to; that is why the two men come in as arguments.
    struct Case {
        const char* what;
        void (*arrange)(match::MatchPlayer& home, match::MatchPlayer& away);
        std::set<int> expected;
        std::set<int> rings = {}; // the yellow rings of men to take a mark
    };
    // Slots as the cases show them: 0 the landing point, 1 the carrier, 2 the contest ring, then a
    // block for each colour starting at 3, 7, 11 and 15. Controller c starts at 3 + 4 * (c % 4),
    // so 6 begins at 11 like 2, and the second man of a shared colour takes 12.
    const Case cases[] = {
        {"nothing", [](match::MatchPlayer&, match::MatchPlayer&) {}, {}},
        {"the carrier's pip",
         [](match::MatchPlayer& h, match::MatchPlayer&) {
             match::match_state.roles.ball_carrier = match::ref_of(h);
         },
         {1}},
        {"controller 0 blue",
         [](match::MatchPlayer& h, match::MatchPlayer&) {
             platform::controllers.records[0].players[0] = match::ref_of(h);
         },
         {3}},
        {"controller 1 purple, two men",
         [](match::MatchPlayer& h, match::MatchPlayer& a) {
             platform::controllers.records[1].players[0] = match::ref_of(h);
             platform::controllers.records[1].players[1] = match::ref_of(a);
         },
         {7, 8}},
        {"controllers 2 and 6 share red",
         [](match::MatchPlayer& h, match::MatchPlayer& a) {
             platform::controllers.records[2].players[0] = match::ref_of(h);
             platform::controllers.records[6].players[0] = match::ref_of(a);
         },
         {11, 12}},
        {"controller 3 green, to take the mark",
         [](match::MatchPlayer& h, match::MatchPlayer&) {
             // One flagged man lights three things: his controller's ring at 15, the contest ring
             // at 2 and the first yellow ring, which is in a pool of its own.
             platform::controllers.records[3].players[0] = match::ref_of(h);
             h.marker_flag = 1;
         },
         {2, 15},
         {0}},
        {"men of two controllers to take marks, one contest ring",
         [](match::MatchPlayer& h, match::MatchPlayer& a) {
             platform::controllers.records[0].players[0] = match::ref_of(h);
             platform::controllers.records[1].players[0] = match::ref_of(a);
             h.marker_flag = 1;
             a.marker_flag = 1;
         },
         {2, 3, 7},
         {0, 1}},
        {"the landing point of an aimed kick",
         [](match::MatchPlayer&, match::MatchPlayer&) {
             match::MatchBall& ball = match::match_state.ball;
             ball.flags = match::BALL_FLAG_ACTIVE;
             ball.state = match::BALL_AIMED_KICK;
         },
         {0}},
        {"only the carrier in the replay viewer",
         [](match::MatchPlayer& h, match::MatchPlayer&) {
             // Everything that would lay slots 0, 2 and 3 and a yellow ring is set here too, so
             // the result shows that the viewer flag holds them back.
             match::match_state.roles.ball_carrier = match::ref_of(h);
             platform::controllers.records[0].players[0] = match::ref_of(h);
             h.marker_flag = 1;
             match::MatchBall& ball = match::match_state.ball;
             ball.flags = match::BALL_FLAG_ACTIVE;
             ball.state = match::BALL_AIMED_KICK;
             presentation::replay_viewing = 1;
         },
         {1}},
    };
    // Undoes the fields the cases set and no others; a new case that touches another field must
    // have it reset here, or it leaks into the cases after it.
    const auto clear = [&] {
        match::match_state.roles.ball_carrier = match::NO_PLAYER;
        for (auto& record : platform::controllers.records)
            std::fill(std::begin(record.players), std::end(record.players), match::NO_PLAYER);
        match::match_state.ball.flags = 0;
        match::match_state.ball.state = 0;
        home.marker_flag = 0;
        away.marker_flag = 0;
        presentation::replay_viewing = 0;
    };
    for (const Case& c : cases) {
        // Each case follows a frame that laid a carrier, a controller's rings and a landing point.
        clear();
        // The away man carries (1), the home man has controller 0's ring (3) and the contest ring
        // (2), and the aimed kick gives 0. The check on this frame proves there was something to
        // remove.
        match::match_state.roles.ball_carrier = match::ref_of(away);
        control(0, {&home});
        home.marker_flag = 1;
        match::match_state.ball.flags = match::BALL_FLAG_ACTIVE;
        match::match_state.ball.state = match::BALL_AIMED_KICK;
        EXPECT_EQ(markers(), (std::set<int>{0, 1, 2, 3})) << c.what;
        EXPECT_EQ(active(scene.mark_rings, hwdisplay::MARK_RINGS), (std::set<int>{0})) << c.what;
        // This resets the match state but not the pools, so the slots of the frame before can go
        // dark just by the next pass clearing them.
        clear();
        c.arrange(home, away);
        EXPECT_EQ(markers(), c.expected) << c.what;
        EXPECT_EQ(active(scene.mark_rings, hwdisplay::MARK_RINGS), c.rings) << c.what;
    }
    clear();

    // A ring lies under its man: world units to the scene's (-x, z), a world unit 0.390625.
    platform::controllers.records[0].players[0] = match::ref_of(home);
    markers();
    float x = 0, z = 0, width = 0;
    // Slot 3 is the first of controller 0. The man at (1000, -2000) should give x -390.625 and z
    // -781.25, and a width of 20 shows the square was moved without being scaled.
    centre(scene.markers[3], &x, &z, &width);
    EXPECT_NEAR(x, -1000 * 0.390625f, 0.01f);
    EXPECT_NEAR(z, -2000 * 0.390625f, 0.01f);
    EXPECT_NEAR(width, 20.0f, 0.01f);
    // ... and so does the yellow ring of a man to take the mark.
    home.marker_flag = 1;
    markers();
    centre(scene.mark_rings[0], &x, &z, &width);
    EXPECT_NEAR(x, -1000 * 0.390625f, 0.01f);
    EXPECT_NEAR(z, -2000 * 0.390625f, 0.01f);
    EXPECT_NEAR(width, 20.0f, 0.01f);
    home.marker_flag = 0;

    // The landing cross at the landing point, wider the higher the ball.
    platform::controllers.records[0].players[0] = match::NO_PLAYER;
    match::MatchBall& ball = match::match_state.ball;
    ball.flags = match::BALL_FLAG_ACTIVE;
    ball.state = match::BALL_AIMED_KICK;
    // The negative x checks the mirroring the other way: -4000 becomes +1562.5 in the scene, while
    // 800 becomes 312.5 in z.
    ball.landing_x = -4000;
    ball.landing_y = 800;
    float low = 0, high = 0;
    ball.z = 0;
    EXPECT_EQ(markers(), std::set<int>{0});
    centre(scene.markers[0], &x, &z, &low);
    EXPECT_NEAR(x, 4000 * 0.390625f, 0.01f);
    EXPECT_NEAR(z, 800 * 0.390625f, 0.01f);
    // Height is held with 16 fraction bits, so 2000 whole units are shifted up by 16; the result,
    // 131072000, still fits in 32 bits.
    ball.z = 2000 << 16;
    markers();
    centre(scene.markers[0], &x, &z, &high);
    // Just the ratio of the two widths is checked, about 4.12, so the size on the ground is left
    // open.
    EXPECT_NEAR(high / low, 103.0f / 25.0f, 0.05f);
}

TEST_F(HwMarkers, SetPlaySpotsAsFootprintsOfEachHumanTeam) {
    match::MatchState& state = match::match_state;
    state.phase = 39;
    state.teams[0].controller_count = 1;
    state.teams[0].plan.pattern = 0;
    // Three offsets should light three slots in a row. The first team's begin at 19 and the
    // second's at 31, so the teams never share a slot here.
    const int16_t offsets[3][2] = {{300, 0}, {-300, 200}, {0, 600}};
    for (int i = 0; i < 3; ++i) {
        state.set_play_patterns[0].offsets[i][0] = offsets[i][0];
        state.set_play_patterns[0].offsets[i][1] = offsets[i][1];
    }
    EXPECT_EQ(markers(), (std::set<int>{19, 20, 21}));
    // The second team's are the red ones; a team without a human shows none.
    state.teams[0].controller_count = 0;
    state.teams[1].controller_count = 1;
    EXPECT_EQ(markers(), (std::set<int>{31, 32, 33}));
    // The human team and the pattern stay as they were, so the phase alone must take the
    // footprints away.
    state.phase = 1;
    EXPECT_EQ(markers(), std::set<int>{});
}

TEST_F(HwMarkers, CarrierArrowsOnePerEighthTheChosenKickBrightest) {
    // With the carrier at the origin, an arrow's centre in the scene is its offset from him.
    match::MatchPlayer& carrier = man(0, 0, 0);
    carrier.controller = 1;
    match::match_state.roles.ball_carrier = match::ref_of(carrier);
    match::CarrierOptions& options = match::match_state.carrier_options;
    options = {};
    // Two kicks in the first eighth, the chosen one and another in the third, passes to the fifth.
    const match::CarrierOption kicks[] = {{1, 0}, {2, 10}, {3, 64}, {-1, 70}};
    // Headings run 256 to the circle, 32 to an eighth: 0 and 10 fall in slot 0, 64 and 70 in slot
    // 2, 128 and 130 in slot 4. Each pair shares one arrow, so six options give three.
    const match::CarrierOption passes[] = {{1, 128}, {2, 130}};
    std::copy(std::begin(kicks), std::end(kicks), options.kick_options);
    std::copy(std::begin(passes), std::end(passes), options.pass_options);
    presentation::hw_marker_pass();
    EXPECT_EQ(active(scene.arrow1, hwdisplay::ARROW_POOL), (std::set<int>{0, 2}));
    EXPECT_EQ(active(scene.arrow2, hwdisplay::ARROW_POOL), std::set<int>{4});
    const auto colour = [](const hwdisplay::ModelInstance& m) { return m.batches[m.passes[0]].colours[0]; };
    EXPECT_EQ(colour(scene.arrow1[2]), 0xFFFFFFFFu);
    // The arrow without the chosen kick is dimmed to 0x9F, 159 of 255, in each colour, while the
    // top byte stays at FF.
    EXPECT_EQ(colour(scene.arrow1[0]), 0xFF9F9F9Fu);
    // The arrow of an eighth lies that way from the man: heading 64 is along the world's x.
    const hwdisplay::RenderBatch& b = scene.arrow1[2].batches[scene.arrow1[2].passes[0]];
    float x = 0, z = 0;
    for (int v = 0; v < 4; ++v) {
        x += b.vertices[v].x / 4;
        z += b.vertices[v].z / 4;
    }
    // World x is mirrored in the scene, so an arrow along positive x has a negative centre.
    EXPECT_NEAR(x, -135.7f, 0.1f);
    EXPECT_NEAR(z, 0.0f, 0.1f);

    // None for a computer carrier or in the replay viewer.
    for (hwdisplay::ModelInstance* pool : {scene.arrow1, scene.arrow2})
        for (int i = 0; i < hwdisplay::ARROW_POOL; ++i)
            pool[i].active = 0;
    // The pools were cleared by hand just above and are checked once after both passes, so an
    // arrow laid by either one fails the test.
    carrier.controller = 0;
    presentation::hw_marker_pass();
    // The carrier is human again before the second pass, which leaves the replay flag as the one
    // reason for no arrows.
    carrier.controller = 1;
    presentation::replay_viewing = 1;
    presentation::hw_marker_pass();
    EXPECT_TRUE(active(scene.arrow1, hwdisplay::ARROW_POOL).empty());
    EXPECT_TRUE(active(scene.arrow2, hwdisplay::ARROW_POOL).empty());
}

TEST_F(HwMarkers, AHumanKickersAimInASetShotPhase) {
    match::MatchPlayer& kicker = man(0, 0, 0);
    kicker.aim_x = 2000;
    kicker.aim_y = 0;
    kicker.kick_action = 0;
    match::match_state.ball.kick_type = 5;
    match::match_state.roles.set_kicker = match::ref_of(kicker);
    // The controller counts from 1 here, with 0 for the computer, and the slot is 4 * ((controller
    // - 1) % 4): 2 gives 4, 4 gives 12 and 5 wraps round to 0. The last two rows each break one
    // condition, the phase and then the human kicker.
    const struct {
        uint8_t phase;
        uint32_t controller;
        int marker; // -1 none
    } cases[] = {{42, 1, 0}, {61, 2, 4}, {72, 4, 12}, {8, 5, 0}, {1, 1, -1}, {42, 0, -1}};
    for (const auto& c : cases) {
        match::match_state.phase = c.phase;
        kicker.controller = static_cast<match::ControllerRef>(c.controller);
        // Cleared by hand for each case, so a marker from the case before cannot pass for one laid
        // now.
        for (hwdisplay::ModelInstance& m : scene.screen_markers)
            m.active = 0;
        presentation::hw_player_pass();
        const std::set<int> expected = c.marker < 0 ? std::set<int>{} : std::set<int>{c.marker};
        // The phase is a uint8_t and would print as a character, hence the widening to int.
        EXPECT_EQ(active(scene.screen_markers, hwdisplay::SCREEN_MARKERS), expected) << int{c.phase};
    }
}

TEST_F(HwMarkers, AHumanTossingSidesCallShowsAsTheArrowOverTheCentre) {
    match::MatchState& state = match::match_state;
    state.phase = 23;
    state.phases.tossing_team = 1;
    state.teams[1].controller_count = 1;
    constexpr float QUARTER = std::numbers::pi_v<float> / 2;
    // The timer counts a swing down from 70 to 0. For call 2 the heading goes from minus a quarter
    // turn at 70 to plus a quarter at 0; call 1 swings the opposite way, and at 35 it is at 0.
    const struct {
        uint8_t call;
        int32_t timer;
        bool shown;
        float heading;
    } cases[] = {
        {2, 0, true, QUARTER},   // at rest it points at the chosen end
        {1, 0, true, -QUARTER},  // and the other call at the other one
        {2, 70, true, -QUARTER}, // just changed: it starts from the end left
        {1, 35, true, 0.0f},     // half way through its swing
        {0, 0, false, 0.0f},     // no call made yet
        {255, 0, false, 0.0f},   // the call of before the toss is no end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "call " << int{c.call} << " timer " << c.timer);
        scene.arrow_o.active = 0;
        state.teams[1].toss_call = c.call;
        players::toss_call_timer = c.timer;
        presentation::hw_marker_pass();
        EXPECT_EQ(scene.arrow_o.active != 0, c.shown);
        // The heading of a row with no arrow is a filler, so it is compared just when the arrow is
        // shown.
        if (c.shown) {
            EXPECT_NEAR(scene.arrow_o.rotation[1], c.heading, 1e-5f);
        }
    }
    // Not for a computer side, outside the toss or in the replay viewer.
    state.teams[1].toss_call = 2;
    players::toss_call_timer = 0;
    // Breaks one condition, draws, and restores it before returning, so each check starts from the
    // same state with the arrow due to show.
    const auto shown_when = [&](auto change, auto undo) {
        change();
        scene.arrow_o.active = 0;
        presentation::hw_marker_pass();
        undo();
        return scene.arrow_o.active != 0;
    };
    EXPECT_FALSE(shown_when([&] { state.teams[1].controller_count = 0; },
                            [&] { state.teams[1].controller_count = 1; }));
    EXPECT_FALSE(shown_when([&] { state.phase = 24; }, [&] { state.phase = 23; }));
    EXPECT_FALSE(
        shown_when([] { presentation::replay_viewing = 1; }, [] { presentation::replay_viewing = 0; }));
    // With nothing changed the arrow shows, which proves that the undo steps worked and that each
    // refusal above came from its own change.
    EXPECT_TRUE(shown_when([] {}, [] {}));
}
