// A person's set kick through the match's own input path: the keyboard on team 0 marks a long kick, is
// paid a free kick or kicks in after a behind, presses what he likes, leaves for the in-game menu and
// comes back as the match loop takes a match up again; his set kick must be answered, and no pause may
// cost him his kick.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/headless/input_script.h"
#include "human_scene.h"
#include "match/hud_state.h"
#include "match/loop_state.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "players/control_actions.h"
#include "players/human_control.h"
#include "scripted_run.h"
#include "support/input_script.h"
#include "teams/match_settings.h"

namespace orbtest {
namespace {

using namespace orb::match;

constexpr uint32_t LEFT_FOR_MENU = 3;

// One person's run from a scene, tick by tick, with the pause taken as the match loop takes it.
class SetKickRun {
public:
    SetKickRun(const std::string& script, HumanScene scene, int32_t x, int32_t y) {
        host::reset_paths();
        orb::teams::reset_match_settings();
        orb::platform::reset_controllers();
        orb::players::reset_control_actions();
        figures = std::make_unique<PlayerFigures>();
        world = std::make_unique<ScriptedWorld>();
        std::vector<host::ScriptedInput> events;
        std::string error;
        EXPECT_TRUE(host::parse_input_script(script, &events, &error)) << error;
        const int32_t at[2] = {x, y};
        started = start_human_play(match, events, 7, at, scene, play);
    }

    // Runs until `done` answers true or `limit` ticks have gone; true when it answered.
    template <class Done> bool run(int limit, Done done) {
        for (int i = 0; i < limit; ++i) {
            step();
            if (done())
                return true;
        }
        return false;
    }

    // A key held as a person holds it, from the next frame.
    static void press(int key) {
        orbtest::InputScript script;
        script.key_at(host::clock_ms() + 16, key);
        std::vector<host::ScriptedInput> events;
        std::string error;
        EXPECT_TRUE(host::parse_input_script(script.text(), &events, &error)) << error;
        host::schedule_input_script(*host::headless_backend(), events);
    }

    // Escape; the match leaves for the menu, and Resume Game takes it up again.
    bool pause_and_resume(const std::function<void()>& in_menus = [] {}) {
        press(1);
        uint32_t& flags = match_state.clock.flags;
        for (int i = 0; i < 60; ++i) {
            step();
            if ((flags & MATCH_FLAG_END_LOOP) != 0 && match_state.globals.match_exit_code == LEFT_FOR_MENU) {
                in_menus();
                orb::platform::clear_input();
                flags &= ~(0x2000u | MATCH_FLAG_END_LOOP);
                start_match(START_SHEETS_RELOADED);
                return true;
            }
        }
        return false;
    }

    void step() {
        const uint8_t before = match_state.phase;
        human_tick(match, tick++);
        if (match_state.phase != before)
            phases += std::to_string(before) + ">" + std::to_string(match_state.phase) + " ";
    }

    std::unique_ptr<PlayerFigures> figures;
    std::unique_ptr<ScriptedWorld> world;
    ScriptedMatch match;
    HumanPlay play;
    bool started = false;
    int tick = 0;
    std::string phases;
};

std::string press_at(uint32_t ms, int key) {
    return std::to_string(ms) + " key " + std::to_string(key) + " down\n" + std::to_string(ms + 150) +
           " key " + std::to_string(key) + " up\n";
}

bool kicked_by(const MatchPlayer& kicker) {
    return match_state.roles.last_kicker == ref_of(kicker) &&
           match_state.roles.ball_carrier != ref_of(kicker);
}

// Button 2 under a team-mate's long kick: the keyboard's man marks it 9,000 out and lands; he then faces
// the goal he attacks, within his range.
MatchPlayer* marked_and_landed(SetKickRun& run) {
    if (!run.started || !run.run(62 * 5, [] { return match_state.phase == PHASE_MARK; }))
        return nullptr;
    MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
    if (kicker == nullptr || kicker->team_index != 0 ||
        !run.run(62 * 2, [kicker] { return (kicker->flags & PLAYER_FLAG_ONE_SHOT) == 0; }))
        return nullptr;
    kicker->facing = angle_to((kicker->side == 2 ? 24562 : -24562) - kicker->x, -kicker->y);
    kicker->steer_facing = kicker->target_facing = kicker->facing;
    return kicker;
}

TEST(SetKickPress, KickPressedAtHisMarkIsKickedWhicheverTickItComesIn) {
    // Z on each of four ticks in a row once he has landed. Before, a press on every other tick was lost
    // (the man stands giving up his control flag), and the others turned the phase to 45 with a kick that
    // the next tick's orders idled: nothing then until the kick deadline gave the ball away.
    for (int delay = 0; delay < 4; ++delay) {
        SCOPED_TRACE(delay);
        SetKickRun run(press_at(1500, 45), HumanScene::high_kick, -9000, 0);
        MatchPlayer* kicker = marked_and_landed(run);
        ASSERT_NE(kicker, nullptr) << run.phases;
        run.run(delay, [] { return false; });
        SetKickRun::press(44);
        // The kick's run-up and release come within a second and a half.
        EXPECT_TRUE(run.run(93, [kicker] { return kicked_by(*kicker); })) << run.phases;
        EXPECT_EQ(run.phases.find(">49"), std::string::npos) << run.phases;
    }
}

TEST(SetKickPress, AMarkWaitingAfterAPauseIsHisControllersAgain) {
    // The keyboard's side marks; in the menus and back (the controller links reloaded) its controller
    // drives two other men, as a switch leaves it. Only his controller ends his mark's
    // wait, so it must come back to him: standing still, his set kick starts and the meter opens; with no
    // press after that the kick deadline gives the ball away. Before, the match stood in phase 41 for good.
    for (const bool presses : {false, true}) {
        SCOPED_TRACE(presses ? "Z pressed after the resume" : "nothing pressed");
        SetKickRun run(press_at(1500, 45), HumanScene::high_kick, -9000, 0);
        MatchPlayer* kicker = marked_and_landed(run);
        ASSERT_NE(kicker, nullptr) << run.phases;
        MatchPlayer& mate = team_player(0, kicker == &team_player(0, 10) ? 11 : 10);
        ASSERT_TRUE(
            run.pause_and_resume([&] { orb::players::assign_controller_to_player(*kicker, mate, 2, 0); }));
        ASSERT_NE(orb::platform::controllers.records[run.play.keyboard].players[0],
                  static_cast<orb::platform::PlayerRef>(ref_of(*kicker)));
        ASSERT_EQ(match_state.phase, PHASE_MARK);
        if (presses) {
            run.run(10, [] { return false; });
            SetKickRun::press(44);
            EXPECT_TRUE(run.run(93, [kicker] { return kicked_by(*kicker); })) << run.phases;
        } else {
            EXPECT_TRUE(run.run(62 * 3, [] { return match_state.phase == PHASE_KICKER_READY; }))
                << run.phases;
            EXPECT_NE(hud_state.kick_meter.on, 0u);
            EXPECT_TRUE(run.run(62 * 17, [] { return match_state.phase == PHASE_FREE_KICK; })) << run.phases;
        }
    }
}

TEST(SetKickPress, APauseInTheKickMeterTakesNothingFromTheKick) {
    // A free kick straight to the kicker ready with his meter open; the menu is opened with the gauge
    // waiting for his first press, rising, or falling with his power taken. Back in the match the gauge
    // stands as he left it and his deadline has as long to run; his next presses go on to the kick, as
    // without the pause. Before, the gauge went back to its start while the deadline ran on.
    for (const int presses : {0, 1, 2}) {
        SCOPED_TRACE(presses);
        SetKickRun run("", HumanScene::set_shot, -16000, 0);
        ASSERT_TRUE(run.started);
        ASSERT_EQ(match_state.phase, PHASE_KICKER_READY);
        MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
        ASSERT_NE(kicker, nullptr);
        const KickMeter& gauge = hud_state.kick_meter;
        for (int i = 0; i < presses; ++i) {
            run.run(40, [] { return false; });
            SetKickRun::press(44);
        }
        run.run(5, [] { return false; });
        const MatchTeam& team = match_state.teams[kicker->team_index];
        KickMeter left{};
        int32_t time_left = 0;
        ASSERT_TRUE(run.pause_and_resume([&] {
            left = gauge;
            time_left = match_state.clock.clock - team.kick_deadline;
        }));
        ASSERT_EQ(left.on, 1u);
        EXPECT_EQ(gauge.on, 1u);
        EXPECT_EQ(gauge.mode, left.mode);
        EXPECT_EQ(gauge.value, left.value);
        EXPECT_EQ(gauge.stored_power, left.stored_power);
        EXPECT_EQ(match_state.clock.clock - team.kick_deadline, time_left);
        for (int i = presses; i < 3; ++i) {
            SetKickRun::press(44);
            run.run(30, [] { return false; });
        }
        // His run-up from behind the mark, then the kick.
        EXPECT_TRUE(run.run(62 * 5, [kicker] { return kicked_by(*kicker); })) << run.phases;
        EXPECT_EQ(run.phases.find(">49"), std::string::npos) << run.phases;
    }
}

TEST(SetKickPress, WithNoSetPlayAtAKickInAPressPlaysOnFromHisSquareWithTheBall) {
    // The computer's side kicks a behind; the keyboard's side takes "no set play" at its kick-in (Left from
    // the first play, Z to confirm), and its kicker, waiting in his goal square, plays on with Z whenever he
    // likes. Before, the ball's point stayed where it went out, over the goal line, and the first tick of
    // open play paid a free kick against him or called a throw-in.
    const auto idle = [] { return false; };
    for (const int delay : {5, 60, 150, 300, 600}) {
        SCOPED_TRACE(delay);
        SetKickRun run("", HumanScene::behind, 20000, 0);
        ASSERT_TRUE(run.started);
        ASSERT_TRUE(run.run(62 * 10, [] { return match_state.phase == PHASE_KICKIN; })) << run.phases;
        run.run(30, idle);
        SetKickRun::press(203);
        run.run(30, idle);
        SetKickRun::press(44);
        ASSERT_TRUE(run.run(62 * 15, [] { return match_state.phase == PHASE_KICKIN_NO_PLAN; })) << run.phases;
        ASSERT_EQ(match_state.teams[0].plan.number, 7);
        const MatchPlayer* kicker = player_at(match_state.roles.set_kicker);
        ASSERT_NE(kicker, nullptr);
        ASSERT_EQ(kicker->team_index, 0);
        run.run(delay, idle);
        ASSERT_EQ(match_state.phase, PHASE_KICKIN_NO_PLAN) << run.phases;
        SetKickRun::press(44);
        const size_t pressed = run.phases.size();
        // The phase the kick-in left for, and who held the ball where, at the end of that tick.
        int next = -1;
        bool held = false;
        int32_t ball_x = 0;
        int32_t ball_y = 0;
        int32_t his_x = 0;
        int32_t his_y = 0;
        // Two seconds from the press.
        run.run(124, [&] {
            if (next < 0 && match_state.phase != PHASE_KICKIN_NO_PLAN) {
                next = match_state.phase;
                held = match_state.roles.ball_carrier == ref_of(*kicker);
                ball_x = whole(match_state.ball.x);
                ball_y = whole(match_state.ball.y);
                his_x = kicker->x;
                his_y = kicker->y;
            }
            return false;
        });
        const std::string after = run.phases.substr(pressed);
        EXPECT_EQ(next, PHASE_OPEN_PLAY) << after << "award " << int{match_state.mark.award_kind};
        EXPECT_TRUE(held);
        EXPECT_EQ(inside_field(clamp16(ball_x), clamp16(ball_y)), 1) << "ball at " << ball_x << "," << ball_y;
        EXPECT_LE(hypot_int(ball_x - his_x, ball_y - his_y), 256)
            << "ball at " << ball_x << "," << ball_y << ", kicker at " << his_x << "," << his_y;
        EXPECT_EQ(after.find(">49 "), std::string::npos)
            << after << "award " << int{match_state.mark.award_kind};
        EXPECT_EQ(after.find(">37 "), std::string::npos) << after;
    }
}

} // namespace
} // namespace orbtest
