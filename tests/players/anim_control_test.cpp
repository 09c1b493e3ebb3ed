#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "assetgen/anim_check.h"
#include "hwdisplay/match_scene.h"
#include "motion_fixture.h"
#include "players/frame_events.h"
#include "teams/team_database.h"

namespace {

using namespace orb::match;
using namespace orb::players;

class AnimControl : public orbtest::MotionTest {
protected:
    void TearDown() override {
        if (saved_slot != 0)
            anim_table[saved_slot] = saved;
    }
    // Gives a filled slot our own event list (and no on-start callback) for the test.
    void use_events(uint32_t slot, const int8_t* events) {
        saved_slot = slot;
        saved = anim_table[slot];
        anim_table[slot].events = events;
        anim_table[slot].on_start = nullptr;
    }
    MatchPlayer& p = man(0, 0);
    uint32_t saved_slot = 0;
    AnimRecord saved{};
};

TEST_F(AnimControl, StepTable) {
    struct Case {
        uint32_t anim;
        uint16_t speed;
        double anim_speed;
        int32_t step;
    };
    const Case cases[] = {
        {1, 16, 1.0, 42282},  {6, 16, 1.0, 42282},  {2, 18, 1.0, 21141},  {3, 25, 1.0, 21141},
        {7, 15, 1.0, 21141},  {8, 26, 1.0, 21141},  {9, 29, 1.0, 21141},  {1, 16, 2.0, 42282},
        {200, 0, 1.5, 31712}, {21, 0, 1.0, 31711},  {12, 0, 1.0, 31712},  {122, 0, 1.0, 84564},
        {264, 0, 1.0, 42282}, {372, 0, 1.0, 63423}, {200, 0, 1.0, 21141},
    };
    for (const Case& c : cases) {
        p.anim_index = c.anim;
        p.anim_speed = c.anim_speed;
        set_player_speed(p, c.speed);
        EXPECT_EQ(main_anim_step(p), c.step) << c.anim << " at " << c.anim_speed;
    }
    // The bounce closes an eighth of the way to the base rate each tick.
    p.anim_index = 193;
    p.anim_speed = 1.0;
    p.anim_rate = 0;
    EXPECT_EQ(main_anim_step(p), 2642);
    EXPECT_EQ(p.anim_rate, 2642);
    EXPECT_EQ(main_anim_step(p), 2642 + (21141 - 2642) / 8);

    // flags2 bit 0 steps by the explicit rate.
    set_player_anim(p, 200, 0, 1.0);
    p.flags2 |= FLAGS2_STEP_BY_RATE;
    p.anim_rate = 12345;
    advance_player_anim(p);
    EXPECT_EQ(p.anim_frame, 12345);
}

// A long step is taken a frame at a time, firing each crossed frame's event once; nothing fires past the
// event list; an event that chains drops the rest of the tick's step.
TEST_F(AnimControl, LongStepsFireEveryFrameOnce) {
    static const int8_t counting[] = {22, 22, 22, 22, EVENT_LIST_END};
    use_events(200, counting);
    set_player_anim(p, 200, 0, (140000 - 0.5) / 21141.0);
    p.official_step = 0;
    advance_player_anim(p);
    EXPECT_EQ(p.anim_frame, 2 * 65536 + 8928);
    EXPECT_EQ(p.official_step, 2);
    for (int i = 0; i < 5; ++i)
        advance_player_anim(p);
    EXPECT_EQ(p.official_step, 4); // the list ends after four frames
    EXPECT_EQ(p.anim_index, 200u);

    static const int8_t chaining[] = {6, 22, 22, EVENT_LIST_END};
    anim_table[200].events = chaining;
    p.anim_index = 194;
    set_player_anim(p, 200, 0, (140000 - 0.5) / 21141.0);
    p.next_anim = 1;
    p.official_step = 0;
    const uint16_t facing = p.facing;
    advance_player_anim(p);
    EXPECT_EQ(p.anim_index, 1u);
    EXPECT_EQ(p.anim_frame, 0);
    EXPECT_EQ(p.official_step, 0);
    EXPECT_EQ(p.facing, (facing - 64) & 255);
}

TEST_F(AnimControl, ChainingAtTheEnd) {
    const int32_t frames = anim_length_frames(150);
    ASSERT_GT(frames, 2);
    // A different successor starts from its first frame.
    set_player_anim(p, 150, frames - 1, 1.0);
    p.next_anim = 312;
    for (int i = 0; i < 8 && p.anim_index == 150; ++i)
        advance_player_anim(p);
    EXPECT_EQ(p.anim_index, 312u);
    EXPECT_LT(p.anim_frame, 65536);
    // The same successor loops from frame 0.
    set_player_anim(p, 1, anim_length_frames(1) - 1, 1.0);
    p.next_anim = 1;
    set_player_speed(p, 16);
    for (int i = 0; i < 3; ++i)
        advance_player_anim(p);
    EXPECT_EQ(p.anim_index, 1u);
    EXPECT_LT(p.anim_frame, 2 * 65536);
    // A held animation stays on its end, firing nothing.
    static const int8_t counting[] = {22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
                                      22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
                                      22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
                                      22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
                                      22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
                                      22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22,
                                      22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, 22, EVENT_LIST_END};
    use_events(200, counting);
    const int32_t idle_frames = anim_length_frames(200);
    set_player_anim(p, 200, idle_frames - 1, 1.0);
    p.anim_flags |= 2;
    p.next_anim = 0;
    for (int i = 0; i < 20; ++i)
        advance_player_anim(p);
    EXPECT_EQ(p.anim_index, 200u);
    EXPECT_EQ(p.anim_frame, idle_frames << 16);
}

TEST_F(AnimControl, RequestSubstitutions) {
    match_state.roles.ball_carrier = NO_PLAYER;
    set_player_anim(p, ANIM_WALK_BACK_REQUEST, 0, 1.0);
    EXPECT_EQ(p.anim_index, 257u);
    EXPECT_EQ(p.run_speed, 0);
    MatchPlayer& carrier = man(0, 1);
    match_state.roles.ball_carrier = ref_of(carrier);
    set_player_anim(carrier, ANIM_WALK_BACK_REQUEST, 0, 1.0);
    EXPECT_EQ(carrier.anim_index, 258u);

    // Celebrations by random; not for an official nor a man with an overlay.
    bool seen[5] = {};
    for (int i = 0; i < 60; ++i) {
        p.anim_index = 0;
        set_player_anim(p, ANIM_CELEBRATE_REQUEST, 0, 1.0);
        const uint32_t pick[] = {328, 329, 327, 323, 326};
        bool found = false;
        for (int k = 0; k < 5; ++k)
            if (p.anim_index == pick[k])
                seen[k] = found = true;
        EXPECT_TRUE(found) << p.anim_index;
    }
    for (bool s : seen)
        EXPECT_TRUE(s);
    MatchPlayer& umpire = official(0);
    set_player_anim(umpire, ANIM_CELEBRATE_REQUEST, 0, 1.0);
    EXPECT_EQ(umpire.anim_index, ANIM_CELEBRATE_REQUEST);
    MatchPlayer& busy = man(1, 2);
    start_player_anim(busy, 282, 0, 1.0);
    set_player_anim(busy, ANIM_CELEBRATE_REQUEST, 0, 1.0);
    EXPECT_EQ(busy.anim_index, ANIM_CELEBRATE_REQUEST);

    // Arguing by temper (word 28 of his record).
    p.record = 1;
    orb::teams::PlayerRecord& record = *orb::teams::player_record(1);
    const std::pair<int16_t, uint32_t> tempers[] = {{86, 362}, {85, 364}, {71, 364}, {70, 361},
                                                    {56, 361}, {55, 360}, {41, 360}, {40, 363}};
    for (const auto& [temper, anim] : tempers) {
        orb::teams::set_rating_word(record, 28, temper);
        p.anim_index = 0;
        set_player_anim(p, ANIM_ARGUE_REQUEST, 0, 1.0);
        EXPECT_EQ(p.anim_index, anim) << temper;
    }
    orb::teams::set_rating_word(record, 28, 0);
    // Numbers past the table are not played.
    set_player_anim(p, 426, 0, 1.0);
    EXPECT_EQ(p.anim_index, 363u);
}

TEST_F(AnimControl, IdleRequests) {
    auto in = [](uint32_t v, std::initializer_list<uint32_t> set) {
        for (uint32_t s : set)
            if (s == v)
                return true;
        return false;
    };
    // Set-up phases use the set-up idles.
    match_state.phase = 19;
    for (int i = 0; i < 20; ++i) {
        set_player_anim(p, 1, 0, 1.0);
        set_player_anim(p, 0, 0, 1.0);
        EXPECT_TRUE(p.anim_index >= 195 && p.anim_index <= 215) << p.anim_index;
    }
    match_state.phase = 1;
    for (int i = 0; i < 20; ++i) {
        set_player_anim(p, 1, 0, 1.0);
        set_player_anim(p, 0, 0, 1.0);
        EXPECT_TRUE(in(p.anim_index, {214, 208, 196, 195, 200})) << p.anim_index;
    }
    p.flags2 |= FLAGS2_ALT_IDLES;
    for (int i = 0; i < 10; ++i) {
        set_player_anim(p, 1, 0, 1.0);
        set_player_anim(p, 0, 0, 1.0);
        EXPECT_TRUE(in(p.anim_index, {210, 211})) << p.anim_index;
    }
    // A running idle is not restarted.
    set_player_anim(p, 208, 3, 1.0);
    set_player_anim(p, 0, 0, 1.0);
    EXPECT_EQ(p.anim_index, 208u);
    EXPECT_EQ(p.anim_frame, 3 << 16);
    // The carrier with an overlay keeps the request and stores 5.
    match_state.roles.ball_carrier = ref_of(p);
    start_player_anim(p, 282, 0, 1.0);
    set_player_anim(p, 0, 0, 1.0);
    EXPECT_EQ(p.anim_index, 5u);
    EXPECT_EQ(p.overlay_anim, 282u);
    // Officials: the one holding the ball idles with it; the others from the table.
    MatchPlayer& umpire = official(1);
    match_state.roles.ball_official = ref_of(umpire);
    set_player_anim(umpire, 1, 0, 1.0);
    set_player_anim(umpire, 0, 0, 1.0);
    EXPECT_EQ(umpire.anim_index, 5u);
    MatchPlayer& other = official(2);
    set_player_anim(other, 1, 0, 1.0);
    set_player_anim(other, 0, 0, 1.0);
    EXPECT_TRUE(in(other.anim_index, {214, 208, 196, 195, 200})) << other.anim_index;
}

TEST_F(AnimControl, CarrierGaitsAndSlotRefresh) {
    match_state.roles.ball_carrier = ref_of(p);
    for (uint32_t gait = 1; gait <= 4; ++gait) {
        p.next_anim = 99;
        set_player_anim(p, gait, 0, 1.0);
        EXPECT_EQ(p.anim_index, gait + 5);
        EXPECT_EQ(p.next_anim, static_cast<uint32_t>(find_anim_slot_def(gait + 5)->next));
    }
    // The same animation only refreshes the sampling slot.
    set_player_anim(p, 3, 0, 1.0);
    p.anim_frame = (4 << 16) + 100;
    AnimSlots& slots = *anim_slots_of(p);
    slots.main.time = 0;
    slots.main.rotation_cursors[3] = 7;
    set_player_anim(p, 8, 0, 2.0);
    EXPECT_EQ(p.anim_frame, (4 << 16) + 100);
    EXPECT_EQ(p.anim_speed, 1.0);
    EXPECT_EQ(slots.main.time, key_time((4 << 16) + 100));
    EXPECT_EQ(slots.main.rotation_cursors[3], 0);
}

TEST_F(AnimControl, OverlayKeptOrStopped) {
    for (const auto& [anim, kept] : {std::pair{21u, false},
                                     {22u, false},
                                     {1u, true},
                                     {7u, true},
                                     {121u, true},
                                     {123u, true},
                                     {155u, true},
                                     {150u, false}}) {
        p.anim_index = 200;
        start_player_anim(p, 282, 0, 1.0);
        set_player_anim(p, anim, 0, 1.0);
        EXPECT_EQ(p.overlay_paf != 0, kept) << anim;
        EXPECT_EQ(p.overlay_anim, kept ? 282u : 0u) << anim;
    }
    // At its end an overlay chains to its successor, or stops.
    p.anim_index = 200;
    start_player_anim(p, 283, 0, 1.0);
    p.next_overlay_anim = 281;
    const int32_t frames = anim_length_frames(283);
    for (int i = 0; i < 3 * frames + 3 && p.overlay_anim == 283; ++i)
        advance_player_anim(p);
    EXPECT_EQ(p.overlay_anim, 281u);
    EXPECT_EQ(p.overlay_paf, 282u);
    EXPECT_EQ(p.overlay_rate, OVERLAY_BASE_RATE);
    p.next_overlay_anim = 0;
    for (int i = 0; i < 3 * anim_length_frames(281) + 3 && p.overlay_paf != 0; ++i)
        advance_player_anim(p);
    EXPECT_EQ(p.overlay_paf, 0u);
    EXPECT_EQ(p.overlay_anim, 0u);
}

// A goal umpire stops and signals: his legs idle (200, which ends before the signal does) and go on to the
// umpires' idle that the signal names. The signal plays to its last frame, whose step event moves his duty
// on and frees him; cut off by the idle, he stood busy with his arms down until that idle's own step event.
TEST_F(AnimControl, AnUmpiresSignalPlaysToItsEndOverTheIdleUnderIt) {
    MatchPlayer& umpire = official(4);
    for (const uint32_t signal : {159u, 164u, 156u}) {
        umpire.overlay_anim = 0;
        umpire.overlay_paf = 0;
        umpire.anim_index = 194;
        set_player_anim(umpire, 200, 0, 1.0);
        start_player_anim(umpire, signal, 0, 1.0);
        umpire.flags |= PLAYER_FLAG_ONE_SHOT;
        umpire.official_step = 0;
        const int32_t frames = anim_length_frames(signal);
        ASSERT_GT(frames, anim_length_frames(200)) << signal;
        int ticks = 0;
        while (umpire.official_step == 0 && ticks < 4 * frames) {
            advance_player_anim(umpire);
            ++ticks;
        }
        EXPECT_EQ(umpire.anim_index, 155u) << signal;
        EXPECT_EQ(umpire.official_step, 1) << signal;
        EXPECT_EQ(umpire.flags & PLAYER_FLAG_ONE_SHOT, 0) << signal;
        // Three ticks a frame, give or take the first and last.
        EXPECT_NEAR(ticks, 3 * frames, 4) << signal;
    }
}

TEST_F(AnimControl, InjuryLoopsThenGetUp) {
    for (const auto& [loops, plays] : {std::pair{2, 2}, {0, 1}, {1, 1}}) {
        p.anim_index = 200;
        set_player_anim(p, 285, 0, 1.0);
        p.injury_loops = static_cast<uint8_t>(loops);
        int starts = 1;
        int32_t last = 0;
        for (int i = 0; i < 2000 && p.anim_index == 285; ++i) {
            advance_player_anim(p);
            if (p.anim_index == 285 && p.anim_frame < last)
                ++starts;
            last = p.anim_frame;
        }
        EXPECT_EQ(p.anim_index, ANIM_GET_UP) << loops;
        EXPECT_EQ(starts, plays) << loops;
    }
}

TEST_F(AnimControl, RootMotionMovesByTheTravel) {
    // The back-step carries a man 40 cm back: at facing 64 that is toward -x.
    p.facing = 64;
    const int16_t x0 = p.x;
    const int16_t y0 = p.y;
    set_player_anim(p, 312, 0, 1.0);
    p.next_anim = 312;
    p.anim_flags |= 2;
    for (int i = 0; i < 60; ++i)
        advance_player_anim(p);
    EXPECT_NEAR(p.x - x0, -102, 4); // 40 cm
    EXPECT_NEAR(p.y - y0, 0, 2);
    // A man in the air is not moved by it.
    MatchPlayer& q = man(0, 3);
    q.flags |= PLAYER_FLAG_AIRBORNE;
    const int16_t qx = q.x;
    set_player_anim(q, 312, 0, 1.0);
    for (int i = 0; i < 30; ++i)
        advance_player_anim(q);
    EXPECT_EQ(q.x, qx);
}

TEST_F(AnimControl, HeldTackle) {
    MatchPlayer& partner = man(1, 0);
    partner.x = 0;
    partner.y = 0;
    partner.facing = 100;
    set_player_speed(partner, 10);
    p.hold_state = 1;
    p.hold_partner = ref_of(partner);
    p.hold_anim = 281;
    p.facing = 0;
    start_player_anim(p, 281, 0, 1.0);
    int last = 0;
    for (int i = 0; i < 80; ++i) {
        update_tackle_hold(p);
        const int turned = (p.facing - last) & 255;
        EXPECT_LE(turned, 10);
        last = p.facing;
        EXPECT_EQ(p.x, -sin_mul(static_cast<uint8_t>(p.facing), 65));
        EXPECT_EQ(p.y, -cos_mul(static_cast<uint8_t>(p.facing), 65));
    }
    EXPECT_EQ(p.facing, 100);
    EXPECT_EQ(p.steer_facing, 100);
    // The partner gone, he lets go once his grab has played out.
    p.hold_partner = NO_PLAYER;
    update_tackle_hold(p);
    EXPECT_EQ(p.hold_state, 1);
    p.overlay_paf = 0;
    update_tackle_hold(p);
    EXPECT_EQ(p.overlay_anim, 283u);
    EXPECT_EQ(p.hold_anim, 283);
    EXPECT_EQ(p.hold_state, 0);
}

TEST_F(AnimControl, ResetPosesToIdle) {
    man(1, 4).anim_index = 9;
    official(3).anim_flags = 3;
    reset_player_poses();
    int32_t blend = 0;
    for (int t = 0; t < TEAM_COUNT; ++t)
        for (int s = 0; s < FIELD_POSITIONS; ++s) {
            PlayerSlot& slot = match_state.teams[t].players[s];
            EXPECT_EQ(slot.player.anim_index, ANIM_FIRST_IDLE);
            EXPECT_EQ(slot.anim.blend_index, blend++);
            EXPECT_EQ(slot.anim.main.anim, 0);
            EXPECT_EQ(slot.anim.overlay.anim, -1);
        }
    EXPECT_EQ(official(3).anim_flags, 0);
    EXPECT_EQ(match_state.officials[4].anim.blend_index, 40);
}

// The contact tables hold, in field units, the points the data check prints for the generated data.
TEST_F(AnimControl, ActionTablesMatchTheDataCheck) {
    std::string report;
    ASSERT_EQ(assetgen::run_anim_check(orbtest::motion_data_root(), report), 0) << report;
    orbtest::load_motion_data();
    build_action_anim_tables();
    int checked = 0;
    for (uint32_t anim : {40u, 41u, 42u, 43u, 44u, 45u, 239u, 240u, 241u, 142u, 46u, 50u, 54u, 60u, 62u}) {
        const ActionAnimPoint* entry = find_action_anim_point(anim);
        ASSERT_NE(entry, nullptr) << anim;
        char key[64];
        std::snprintf(key, sizeof key, "size 1.0 slot %3u ", anim);
        const size_t at = report.find(key);
        ASSERT_NE(at, std::string::npos) << key;
        const size_t units = report.find("units", at);
        long x = 0, h = 0, y = 0;
        ASSERT_EQ(std::sscanf(report.c_str() + units, "units %ld %ld %ld", &x, &h, &y), 3);
        for (int size = 0; size < PLAYER_SIZES; ++size) {
            EXPECT_EQ(entry->point[size][0], x) << anim;
            EXPECT_EQ(entry->point[size][1], h) << anim;
            EXPECT_EQ(entry->point[size][2], y) << anim;
        }
        ++checked;
    }
    EXPECT_EQ(checked, 15);
}

// On the 3D display the men come in three sizes, each its own model and scale: the contact points of each
// size are sampled on that size's model, and the skeleton wears its own model again afterwards.
TEST_F(AnimControl, ActionTablesTakeEachSizesModelOnTheHardwareDisplay) {
    using namespace orb::hwdisplay;
    // The 3D display's player models, which the other motion tests do not need.
    ASSERT_TRUE(assetgen::write_models(orbtest::motion_data_root()));
    orb::base::switches.hardware_mode = 1;
    free_player_model();
    load_player_model();
    reload_table_models();
    ModelInstance& skeleton = default_skeleton();
    ModelData* own = skeleton.model;
    build_action_anim_tables();
    EXPECT_EQ(skeleton.model, own);
    EXPECT_EQ(skeleton.model_scale, 1.0f);
    for (uint32_t anim : {40u, 44u, 239u, 142u, 46u, 54u, 62u}) {
        const ActionAnimPoint* entry = find_action_anim_point(anim);
        ASSERT_NE(entry, nullptr) << anim;
        const uint32_t time = anim_table[anim].contact_frame * KEY_TIME_PER_FRAME;
        for (int size = 0; size < PLAYER_SIZES; ++size) {
            const int32_t row = size * 3 + 1;
            ModelInstance sized;
            sized.model = scene.table_models[row];
            bind_model_bones(sized);
            sized.model_scale = model_table[row].scale;
            int32_t point[3];
            get_anim_point_position(&sized, point, nullptr, anim, time, entry->bone, 0);
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(entry->point[size][i], std::lround(point[i] / 256.0)) << anim << " size " << size;
        }
        // A bigger man reaches higher.
        if (anim != 142u) {
            EXPECT_LT(entry->point[0][1], entry->point[1][1]) << anim;
            EXPECT_LT(entry->point[1][1], entry->point[2][1]) << anim;
        }
    }
    free_table_models();
    orb::base::switches.hardware_mode = 0;
    orbtest::load_motion_data();
}

} // namespace
