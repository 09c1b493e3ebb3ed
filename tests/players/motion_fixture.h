// A match block of a few men on the generated animations and player model, for the motion tests: the test
// plays the AI's part, sending men with the steering primitives and stepping the motion.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "app/startup.h"
#include "assetgen/figure.h"
#include "competition/competition.h"
#include "host/paths.h"
#include "match/ball_flight.h"
#include "match/maths.h"
#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/locomotion.h"
#include "players/skeleton.h"
#include "players/steering.h"
#include "support/support.h"

namespace orbtest {

// The generated tree, written once for the whole run.
inline const std::string& motion_data_root() {
    static std::unique_ptr<TempDir> install;
    if (!install) {
        install = std::make_unique<TempDir>();
        EXPECT_TRUE(assetgen::write_player_model(install->path()));
        EXPECT_TRUE(assetgen::write_anims(install->path()));
    }
    return install->path();
}

inline void load_motion_data() {
    using namespace orb::players;
    orb::base::switches.hardware_mode = 0;
    host::set_install_dir(motion_data_root());
    reset_player_anims();
    free_player_model();
    load_player_model();
    load_player_anims();
}

class MotionTest : public testing::Test {
protected:
    static void SetUpTestSuite() { load_motion_data(); }
    static void TearDownTestSuite() {
        orb::players::reset_player_anims();
        orb::players::free_player_model();
        host::set_install_dir("");
    }

    // `count` men of team 0 (side 2) and `count` of team 1 (side 1) standing in idle, listed, in open play.
    void SetUp() override {
        using namespace orb::match;
        clear_match_state_block();
        orb::teams::match_settings.difficulty = 0; // some suites raise it
        reset_ball_flight();
        match_state.globals.player_count_per_team = FIELD_POSITIONS;
        match_state.phase = 1;
        for (int t = 0; t < TEAM_COUNT; ++t) {
            MatchTeam& team = match_state.teams[t];
            team.index = static_cast<uint8_t>(t);
            team.team_side = static_cast<uint8_t>(t == 0 ? 2 : 1);
            team.opponent = team_ref(1 - t);
            for (int s = 0; s < TEAM_SLOTS; ++s) {
                MatchPlayer& p = team.players[s].player;
                p.position = static_cast<uint8_t>(s);
                p.team_index = static_cast<int8_t>(t);
                p.team = team_ref(t);
                p.side = team.team_side;
                p.top_speed = 30;
                p.speed_percent = 100;
                p.arrived = 1;
                // Spread out of each other's way.
                p.x = static_cast<int16_t>(-12000 + s * 1400);
                p.y = static_cast<int16_t>(t == 0 ? -6000 : 6000);
                p.target_x = p.x;
                p.target_y = p.y;
            }
        }
        for (int i = 0; i < OFFICIAL_COUNT; ++i) {
            MatchPlayer& u = official(i);
            u.position = static_cast<uint8_t>(OFFICIAL_POSITION_BASE + i);
            u.top_speed = 23;
            u.speed_percent = 90;
            u.x = static_cast<int16_t>(-2000 + i * 1000);
            u.y = 12000;
            u.target_x = u.x;
            u.target_y = u.y;
            u.arrived = 1;
        }
        list_players();
        orb::players::reset_player_poses();
    }

    // The men of both teams' field positions, in slot order.
    static void list_players() {
        using namespace orb::match;
        PlayerLists& lists = match_state.lists;
        int n = 0;
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int s = 0; s < FIELD_POSITIONS; ++s)
                lists.player_array[n++] = player_ref(t, s);
        lists.player_array_count = static_cast<int8_t>(n);
    }

    static orb::match::MatchPlayer& man(int team, int slot) { return orb::match::team_player(team, slot); }

    // Sends a man to a point.
    static void send(orb::match::MatchPlayer& p, int32_t x, int32_t y) {
        p.target_x = orb::match::clamp16(x);
        p.target_y = orb::match::clamp16(y);
        p.arrived = 0;
        p.ai_state = 6;
    }

    // One tick with the test as the AI: each sent man steers, then the motion steps run.
    static void tick(std::initializer_list<orb::match::MatchPlayer*> sent, int32_t radius = 42) {
        using namespace orb::players;
        update_players_motion();
        update_officials_motion();
        for (orb::match::MatchPlayer* p : sent) {
            if (p->ai_state != 0)
                steer_player(*p, radius);
            update_player_steering(*p);
        }
    }
};

} // namespace orbtest
