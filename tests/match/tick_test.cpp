#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "match_fixture.h"
#include "support/support.h"

using namespace orb::match;
namespace presentation = orb::presentation;
namespace platform = orb::platform;

namespace {

class MatchTick : public testing::Test {
protected:
    void SetUp() override {
        orbtest::reset_match_world();
        orbtest::set_up_match();
        // The tick's own steps only: the umpire would end the period when these clocks run out.
        match_state.umpire.rules_suspended = 1;
    }
    static void run(int ticks) {
        for (int i = 0; i < ticks; ++i)
            match_update(i);
    }
    static void press(std::initializer_list<int> keys) {
        for (int key : keys)
            platform::key_state_table[key] = 128;
    }
    static void release_all() { std::memset(platform::key_state_table, 0, sizeof platform::key_state_table); }
};

TEST_F(MatchTick, QuarterClock) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint32_t released;
        uint32_t time_on;
        int32_t clock, limit;
        int ticks;
        int32_t out_clock, out_limit;
        uint32_t out_flags;
        int32_t out_quarter_ticks;
    } cases[] = {
        {"counting down", 0, 1, 0, 100, 100, 3, 97, 100, 0, 3},
        {"down to zero", 0, 1, 0, 2, 2, 5, 0, 2, 0, 5},
        {"below zero comes back to zero", 0, 1, 0, -5, 0, 1, 0, 0, 0, 1},
        {"counting up", 0x1000, 1, 0, 100, 100, 3, 103, 100, 0x1000, 3},
        {"ball not yet up", 0, 0, 0, 100, 100, 3, 100, 100, 0, 3},
        {"stopped by 0x10", 0x10, 1, 0, 100, 100, 3, 100, 100, 0x10, 0},
        {"stopped by 0x8000", 0x8000 | 0x800, 1, 0, 100, 100, 3, 100, 100, 0x8800, 0},
        {"forced down clears count-up", 0x800 | 0x1000, 0, 0, 100, 100, 3, 97, 100, 0x800, 3},
        {"forced down stops at zero", 0x800, 1, 0, 1, 1, 3, 0, 1, 0x800, 3},
        {"time on grows the limit", 0, 1, 1, 100, 200, 3, 97, 203, 0, 3},
        {"time on with the limit reached", 0, 1, 1, 100, 100, 1, 99, 100, 0, 1},
        {"time on counting up", 0x1000, 1, 1, 100, 50, 2, 102, 52, 0x1000, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.clock.flags = c.flags;
        match_state.globals.ball_up_released = c.released;
        match_state.globals.time_on = c.time_on;
        match_state.clock.clock = c.clock;
        match_state.clock.clock_limit = c.limit;
        run(c.ticks);
        EXPECT_EQ(match_state.clock.clock, c.out_clock) << c.name;
        EXPECT_EQ(match_state.clock.clock_limit, c.out_limit) << c.name;
        EXPECT_EQ(match_state.clock.flags, c.out_flags) << c.name;
        EXPECT_EQ(match_state.globals.quarter_ticks, c.out_quarter_ticks) << c.name;
        // The crowd and commentary counters run whatever the clock does.
        EXPECT_EQ(match_state.globals.crowd_ticks, c.ticks) << c.name;
        EXPECT_EQ(match_state.globals.commentary_ticks, c.ticks) << c.name;
    }
}

TEST_F(MatchTick, NothingAdvancesWhileLeavingOrInReplay) {
    struct Case {
        const char* name;
        uint32_t leave_pending;
        uint32_t replay_playing;
    } cases[] = {{"leave pending", 1, 0}, {"replay playing", 0, 1}};
    for (const Case& c : cases) {
        SetUp();
        match_state.roles.ball_carrier = player_ref(0, 4);
        match_state.globals.leave_pending = c.leave_pending;
        presentation::replay_playing = c.replay_playing;
        // Playback shows the oldest recorded frame in the live records, the same one every tick.
        if (c.replay_playing != 0)
            run(1);
        presentation::hud_state.overlay_sprite_count = 9;
        const uint64_t before = orbtest::match_checksum();
        run(10);
        EXPECT_EQ(orbtest::match_checksum(), before) << c.name;
        EXPECT_EQ(match_state.clock.clock, 14880) << c.name;
        EXPECT_EQ(match_state.globals.crowd_ticks, 0) << c.name;
        EXPECT_EQ(team_player(0, 4).possession_ticks, 0) << c.name;
        // The overlay counter is cleared first, in every tick.
        EXPECT_EQ(presentation::hud_state.overlay_sprite_count, 0u) << c.name;
    }
}

TEST_F(MatchTick, PossessionAndTerritory) {
    constexpr int32_t UNIT = 65536;
    struct Case {
        const char* name;
        uint32_t flags;
        PlayerRef carrier;
        PlayerRef previous;
        uint16_t ball_state;
        int32_t ball_x;
        int32_t carrier_ticks, home_possession, away_possession, home_territory, away_territory;
    } cases[] = {
        {"home carrier, clock live, own half", 0, player_ref(0, 2), 0, 0, 0, 6, 3, 0, 0, 0},
        {"away carrier, clock stopped", 0x10, player_ref(1, 5), 0, 0, 0, 3, 0, 0, 0, 0},
        {"loose ball after a long kick", 0, 0, player_ref(1, 1), 0x80, 0, 0, 0, 3, 0, 0},
        {"loose ball, no long kick", 0, 0, player_ref(1, 1), 0, 0, 0, 0, 0, 0, 0},
        {"long kick, no previous carrier", 0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0},
        {"ball at +384", 0, 0, 0, 0, 384 * UNIT, 0, 0, 0, 0, 0},
        {"ball at -384", 0, 0, 0, 0, -384 * UNIT, 0, 0, 0, 0, 0},
        {"ball at +384.99", 0, 0, 0, 0, 385 * UNIT - 1, 0, 0, 0, 0, 0},
        {"ball at +385", 0, 0, 0, 0, 385 * UNIT, 0, 0, 0, 3, 0}, // home attacks +x from side 2
        {"ball at -384.5", 0, 0, 0, 0, -384 * UNIT - UNIT / 2, 0, 0, 0, 0, 3},
        {"territory stands with the clock", 0x10, 0, 0, 0, 9000 * UNIT, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.clock.flags = c.flags;
        match_state.roles.ball_carrier = c.carrier;
        match_state.roles.previous_carrier = c.previous;
        match_state.ball.state = c.ball_state;
        match_state.ball.x = c.ball_x;
        match_state.ball.z = 3000 * UNIT; // out of everybody's reach
        run(3);
        const MatchPlayer* carrier = player_at(c.carrier);
        EXPECT_EQ(carrier != nullptr ? carrier->possession_ticks : 0, c.carrier_ticks) << c.name;
        EXPECT_EQ(match_state.teams[0].team_possession_ticks, c.home_possession) << c.name;
        EXPECT_EQ(match_state.teams[1].team_possession_ticks, c.away_possession) << c.name;
        EXPECT_EQ(match_state.teams[0].team_territory_ticks, c.home_territory) << c.name;
        EXPECT_EQ(match_state.teams[1].team_territory_ticks, c.away_territory) << c.name;
        EXPECT_EQ(match_state.globals.total_time_ticks, 3) << c.name;
    }
}

TEST_F(MatchTick, EveryTickStepsByOneWhateverTheFrameRan) {
    // A display frame that ran 15 ticks calls the tick 15 times; each call moves things by one.
    match_state.clock.tick_length = 15;
    match_state.roles.ball_carrier = player_ref(1, 0);
    match_state.ball.x = -9000 * 65536;
    orb::players::player_ai_delay_timer = 20;
    orb::players::toss_call_timer = 20;
    run(15);
    EXPECT_EQ(match_state.clock.clock, 14880 - 15);
    EXPECT_EQ(match_state.globals.total_time_ticks, 15);
    EXPECT_EQ(team_player(1, 0).possession_ticks, 30);
    EXPECT_EQ(match_state.teams[1].team_possession_ticks, 15);
    EXPECT_EQ(match_state.teams[1].team_territory_ticks, 15);
    EXPECT_EQ(orb::players::player_ai_delay_timer, 5);
    EXPECT_EQ(orb::players::toss_call_timer, 5);
}

TEST_F(MatchTick, TimersCountDownToZero) {
    struct Case {
        int32_t caption, delay;
        int ticks;
        int32_t out_caption, out_delay;
    } cases[] = {
        {600, 2, 1, 344, 1}, {600, 2, 2, 88, 0}, {600, 2, 3, 0, 0},
        {-10, -4, 1, 0, 0},  {0, 0, 2, 0, 0},    {INT32_MIN, INT32_MIN, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        presentation::hud_state.caption.hold_timer = c.caption;
        orb::players::player_ai_delay_timer = c.delay;
        orb::players::toss_call_timer = c.delay;
        run(c.ticks);
        EXPECT_EQ(presentation::hud_state.caption.hold_timer, c.out_caption) << c.caption << " " << c.ticks;
        EXPECT_EQ(orb::players::player_ai_delay_timer, c.out_delay) << c.delay << " " << c.ticks;
        EXPECT_EQ(orb::players::toss_call_timer, c.out_delay) << c.delay << " " << c.ticks;
    }
}

TEST_F(MatchTick, GameSpeedSetsTheFrameTimer) {
    struct Case {
        uint32_t turbo;
        int32_t rate, period;
    } cases[] = {{0, 62, 16}, {1, 46, 22}, {2, 41, 24}, {3, 31, 32}};
    for (const Case& c : cases) {
        match_state.options.turbo_mode = c.turbo;
        run(1);
        EXPECT_EQ(match_frame_timer().rate, c.rate) << c.turbo;
        EXPECT_EQ(match_frame_timer().period, c.period) << c.turbo;
    }
    match_state.options.turbo_mode = 7; // unknown: the last rate stays
    run(1);
    EXPECT_EQ(match_frame_timer().rate, 31);
    EXPECT_EQ(match_frame_timer().period, 32);
}

TEST_F(MatchTick, CtrlTTogglesTheSpeedOncePerPress) {
    struct Case {
        const char* name;
        uint8_t game_type;
        uint32_t turbo;
        int ctrl_key;
        uint32_t out_turbo;
    } cases[] = {
        {"normal to turbo", 1, 0, KEY_LEFT_CTRL, 1}, {"turbo to normal", 1, 1, KEY_RIGHT_CTRL, 0},
        {"2 to normal", 1, 2, KEY_LEFT_CTRL, 0},     {"3 to normal", 1, 3, KEY_LEFT_CTRL, 0},
        {"not in the demo", 0, 0, KEY_LEFT_CTRL, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        orb::teams::game_type = c.game_type;
        match_state.options.turbo_mode = c.turbo;
        press({c.ctrl_key, KEY_T});
        run(4); // held over several ticks: one toggle
        EXPECT_EQ(match_state.options.turbo_mode, c.out_turbo) << c.name;
        EXPECT_EQ(platform::key_state_table[KEY_T], 128) << c.name; // T is read, not consumed
    }
    // The new speed applies in the same tick; a second press toggles back.
    SetUp();
    press({KEY_LEFT_CTRL, KEY_T});
    run(1);
    EXPECT_EQ(match_frame_timer().rate, 46);
    release_all();
    run(1);
    press({KEY_RIGHT_CTRL, KEY_T});
    run(1);
    EXPECT_EQ(match_state.options.turbo_mode, 0u);
    EXPECT_EQ(match_frame_timer().rate, 62);
    // T alone does nothing.
    release_all();
    run(1);
    press({KEY_T});
    run(1);
    EXPECT_EQ(match_state.options.turbo_mode, 0u);
}

TEST_F(MatchTick, CtrlRAndCtrlS) {
    struct Case {
        const char* name;
        std::vector<int> keys;
        uint32_t kick_meter_on;
        uint32_t radar;
        int32_t caption_kind;
        std::vector<int> still_held;
    } cases[] = {
        {"Ctrl+R toggles the radar", {KEY_LEFT_CTRL, KEY_R}, 0, 0, 0, {}},
        {"right Ctrl too", {KEY_RIGHT_CTRL, KEY_R}, 0, 0, 0, {}},
        {"R alone", {KEY_R}, 0, 1, 0, {KEY_R}},
        {"Ctrl+S shows the score", {KEY_LEFT_CTRL, KEY_S}, 0, 1, 2, {}},
        {"not over the kick meter", {KEY_RIGHT_CTRL, KEY_S}, 1, 1, 0, {}},
        {"S alone", {KEY_S}, 0, 1, 0, {KEY_S}},
        {"Ctrl+R+S: R takes the Ctrl", {KEY_LEFT_CTRL, KEY_R, KEY_S}, 0, 0, 0, {KEY_S}},
    };
    for (const Case& c : cases) {
        SetUp();
        presentation::hud_state.kick_meter.on = c.kick_meter_on;
        for (int key : c.keys)
            platform::key_state_table[key] = 128;
        run(1);
        EXPECT_EQ(presentation::is_alpha_radar_visible, c.radar) << c.name;
        EXPECT_EQ(presentation::hud_state.caption.kind, c.caption_kind) << c.name;
        std::vector<int> held;
        for (int key = 0; key < 256; ++key)
            if (platform::key_state_table[key] != 0)
                held.push_back(key);
        EXPECT_EQ(held, c.still_held) << c.name;
        run(1); // what acted was cleared, so the next tick does not act again
        EXPECT_EQ(presentation::is_alpha_radar_visible, c.radar) << c.name;
    }
    // The score caption due from the set-up shows in the next tick unless a caption is up.
    SetUp();
    match_state.globals.score_caption_requested = 1;
    presentation::start_caption(2);
    run(1);
    EXPECT_EQ(presentation::hud_state.caption.kind, 1);
    EXPECT_EQ(match_state.globals.score_caption_requested, 1u);
    presentation::clear_caption();
    run(1);
    EXPECT_EQ(presentation::hud_state.caption.kind, 2);
    EXPECT_EQ(match_state.globals.score_caption_requested, 0u);
}

TEST_F(MatchTick, EscapeLeavesTheMatch) {
    struct Case {
        const char* name;
        uint32_t hardware;
        uint8_t phase;
        uint32_t kick_meter_on;
        uint32_t out_end_loop;
        uint8_t out_exit_code;
        uint32_t out_leave_pending;
        int32_t out_hw_exit;
        uint32_t out_kick_meter_shown;
    } cases[] = {
        {"software display", 0, 1, 0, MATCH_FLAG_END_LOOP, 3, 0, 0, 0},
        {"with the kick meter up", 0, 1, 1, MATCH_FLAG_END_LOOP, 3, 0, 0, 1},
        {"hardware display", 1, 1, 0, 0, 0, 1, 3, 0},
        {"quarter break", 0, 16, 1, 0, 0, 0, 0, 0},
        {"three-quarter break", 0, 17, 0, 0, 0, 0, 0, 0},
        {"walk-off", 0, 21, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SetUp();
        orb::base::switches.hardware_mode = c.hardware;
        match_state.phase = c.phase;
        presentation::hud_state.kick_meter.on = c.kick_meter_on;
        orb::match::queue_commentary(12, 0, 3, -1, -1, 5);
        press({KEY_ESCAPE});
        run(1);
        const bool left = c.out_end_loop != 0 || c.out_leave_pending != 0;
        EXPECT_EQ(match_state.clock.flags & MATCH_FLAG_END_LOOP, c.out_end_loop) << c.name;
        EXPECT_EQ(match_state.globals.match_exit_code, c.out_exit_code) << c.name;
        EXPECT_EQ(match_state.globals.leave_pending, c.out_leave_pending) << c.name;
        EXPECT_EQ(match_state.globals.hw_exit_code[0], c.out_hw_exit) << c.name;
        EXPECT_EQ(presentation::hud_state.kick_meter_shown, c.out_kick_meter_shown) << c.name;
        // Leaving silences the commentary, dropping what was queued; so do the breaks themselves and the
        // walk-off's skip to the next period, which starts once its countdown is low.
        const bool silenced = left || c.phase == 16 || c.phase == 17 || c.phase == 21;
        EXPECT_EQ(orb::match::commentary_queue.pending.event, silenced ? orb::match::NO_COMMENTARY : 12)
            << c.name;
    }
    // On the hardware path the tick stands idle from then on.
    SetUp();
    orb::base::switches.hardware_mode = 1;
    press({KEY_ESCAPE});
    run(1);
    const int32_t clock = match_state.clock.clock;
    run(5);
    EXPECT_EQ(match_state.clock.clock, clock);
    EXPECT_EQ(match_state.globals.crowd_ticks, 1);
    orb::base::switches.hardware_mode = 0;
}

TEST_F(MatchTick, AltArrowsSetTheViewAspect) {
    const float four_thirds = 4.0f / 3.0f;
    EXPECT_EQ(tick_state.view_aspect, -1.0f);
    tick_state.view_aspect = 2.0f;
    press({KEY_LEFT_ALT, KEY_LEFT});
    run(1);
    EXPECT_FLOAT_EQ(tick_state.view_aspect, 1.96f);
    run(60);
    EXPECT_EQ(tick_state.view_aspect, four_thirds); // settles exactly on its floor
    release_all();
    press({KEY_LEFT_ALT, KEY_RIGHT});
    run(200);
    EXPECT_EQ(tick_state.view_aspect, 5.0f);
    release_all();
    press({KEY_LEFT_ALT, KEY_DOWN});
    run(1);
    EXPECT_EQ(tick_state.view_aspect, 16.0f / 9.0f);
    release_all();
    press({KEY_LEFT_ALT, KEY_UP});
    run(1);
    EXPECT_EQ(tick_state.view_aspect, four_thirds);
    release_all();
    press({KEY_LEFT}); // without Alt the arrows leave it alone
    run(3);
    EXPECT_EQ(tick_state.view_aspect, four_thirds);
}

TEST_F(MatchTick, SameSeedSameMatch) {
    auto run_from = [](uint32_t seed) {
        orbtest::reset_match_world();
        orbtest::set_up_match();
        match_state.random.main = seed;
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < FIELD_POSITIONS; ++slot)
                team_player(t, slot).x = static_cast<int16_t>(lfsr_random() & 0x3FFF);
        match_state.roles.ball_carrier = player_ref(0, static_cast<int>(lfsr_random() % FIELD_POSITIONS));
        for (int i = 0; i < 500; ++i)
            match_update(i);
        return orbtest::match_checksum();
    };
    EXPECT_EQ(run_from(7), run_from(7));
    EXPECT_NE(run_from(7), run_from(8));
}

TEST(MatchRunProbe, TwoRunsFromOneSeedAgree) {
    const std::string probe = orbtest::built_program("match_run_probe");
    const auto first = orbtest::run_process(probe, {"2000", "12345"});
    const auto second = orbtest::run_process(probe, {"2000", "12345"});
    const auto other = orbtest::run_process(probe, {"2000", "54321"});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(first.out, second.out);
    EXPECT_NE(first.out.substr(0, first.out.find(" clock")), other.out.substr(0, other.out.find(" clock")));
    // From the match set-up: open play after the walk to the toss, the toss and the bounce, then 2000
    // ticks more; the clock of a 14880-tick quarter has run since the bounce.
    EXPECT_NE(first.out.find("open play at tick 1363\n"), std::string::npos) << first.out;
    EXPECT_NE(first.out.find("clock 13055 quarter_ticks 3024"), std::string::npos) << first.out;
    // The course these 2000 ticks take (a mark paid at tick 300 and played on, a behind at 1568 and its
    // kick-in), pinned again when the ruckmen came to wait 2048 back from the centre, not 512.
    EXPECT_NE(first.out.find("phase 300 1 41\nphase 488 41 1\nphase 1568 1 36\nphase 1659 36 58\n"),
        std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("scores 1 0\n"), std::string::npos) << first.out;
}

TEST(MatchRunProbe, AMarkRunEndsWithTheReceiverOnTheMark) {
    const std::string probe = orbtest::built_program("match_run_probe");
    for (const char* seed : {"12345", "54321"}) {
        const auto first = orbtest::run_process(probe, {"300", seed, "mark"});
        const auto second = orbtest::run_process(probe, {"300", seed, "mark"});
        ASSERT_EQ(first.exit_code, 0) << first.err;
        EXPECT_EQ(first.out, second.out);
        const size_t at = first.out.find("receiver ");
        ASSERT_NE(at, std::string::npos) << first.out;
        const std::string receiver = first.out.substr(at + 9, first.out.find('\n', at) - at - 9);
        EXPECT_NE(first.out.find(" 1 41\n"), std::string::npos) << first.out;
        EXPECT_NE(first.out.find("kicker " + receiver + " man_on_mark "), std::string::npos) << first.out;
        EXPECT_EQ(first.out.find("man_on_mark 0\n"), std::string::npos) << first.out;
    }
}

TEST(MatchRunProbe, OpenPlayPlaysItselfToAStoppage) {
    const std::string probe = orbtest::built_program("match_run_probe");
    const auto first = orbtest::run_process(probe, {"open", "1", "3"});
    const auto second = orbtest::run_process(probe, {"open", "1", "3"});
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    EXPECT_EQ(first.out, second.out);
    std::istringstream lines(first.out);
    std::string line;
    int passages = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("seed ", 0) != 0)
            continue;
        ++passages;
        std::istringstream words(line);
        std::string word;
        std::string stoppage;
        int without = -1;
        int held = -1;
        while (words >> word) {
            if (word == "stoppage")
                words >> stoppage;
            else if (word == "longest_without_disposal")
                words >> without;
            else if (word == "longest_held")
                words >> held;
        }
        EXPECT_NE(std::string(" goal behind mark free-kick ball-up throw-in ").find(" " + stoppage + " "),
                  std::string::npos)
            << line;
        // Two minutes and ten seconds of 62 ticks.
        EXPECT_GE(without, 0) << line;
        EXPECT_LE(without, 7440) << line;
        EXPECT_GE(held, 0) << line;
        EXPECT_LE(held, 620) << line;
    }
    EXPECT_EQ(passages, 3) << first.out;
}

TEST(MatchRunProbe, AScriptedMatchRunsToTheFinalSiren) {
    const std::string probe = orbtest::built_program("match_run_probe");
    const auto first = orbtest::run_process(probe, {"scripted"});
    const auto second = orbtest::run_process(probe, {"scripted"});
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    EXPECT_EQ(first.out, second.out);
    for (const char* step : {" 19 22\n", " 13 1\n", " 1 4\n", " 36 58\n", " 1 21\n", " 55 2\n", " 14 17\n",
                             " 17 10\n", " 15 16\n", "finished 1 exit 0\n"})
        EXPECT_NE(first.out.find(step), std::string::npos) << step << " in\n" << first.out;
}

TEST(MatchRunProbe, AComputerMatchPlaysItself) {
    // Four 2-minute quarters with nobody scripted: the officials, the set pieces and open play carry the
    // match from the toss to the final siren, the same way every time.
    const std::string probe = orbtest::built_program("match_run_probe");
    const auto first = orbtest::run_process(probe, {"full", "9", "2"});
    const auto again = orbtest::run_process(probe, {"full", "9", "2"});
    // A friendly of the database's first two clubs, set up as the game sets one up; in a short match the
    // weaker club does not always score (seeds 4 and 6, for two), in these two both sides do.
    const auto other = orbtest::run_process(probe, {"full", "3", "2"});
    ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
    ASSERT_EQ(other.exit_code, 0) << other.out << other.err;
    EXPECT_EQ(first.out, again.out);
    for (const auto* run : {&first, &other}) {
        const std::string& out = run->out;
        EXPECT_NE(out.find(" finished 1 "), std::string::npos) << out;
        for (const char* team : {"team0 score ", "team1 score "}) {
            const size_t at = out.find(team);
            ASSERT_NE(at, std::string::npos) << out;
            int score = 0, goals = 0, behinds = 0, kicks = 0, handballs = 0, marks = 0, tackles = 0;
            ASSERT_EQ(std::sscanf(out.c_str() + at + 12,
                                  "%d goals %d behinds %d kicks %d handballs %d marks %d tackles %d", &score,
                                  &goals, &behinds, &kicks, &handballs, &marks, &tackles),
                      7)
                << out;
            EXPECT_GT(score, 0) << team << out;
            EXPECT_GT(kicks, 0) << team << out;
            EXPECT_GT(marks, 0) << team << out;
            EXPECT_GT(tackles, 0) << team << out;
        }
    }
    // Goals and the centre bounces after them, each from the centre whichever end the goal was kicked at;
    // kick-ins after behinds.
    for (const auto* run : {&first, &other}) {
        EXPECT_NE(run->out.find(" 4:"), std::string::npos) << run->out;
        EXPECT_NE(run->out.find(" off centre 0\n"), std::string::npos) << run->out;
        EXPECT_EQ(run->out.find(" 10:1 "), std::string::npos) << run->out;
        EXPECT_NE(run->out.find(" 58:"), std::string::npos) << run->out;
    }
    // The ruckmen wait 2048 back from the centre, outside its circle: none of the first match's ten bounces
    // is given away for a man in the circle (one of seven was, when they waited 512 back).
    EXPECT_NE(first.out.find("centre bounces 10 off centre 0\ncentre circle frees 0\n"), std::string::npos)
        << first.out;
}

// Ball-ups in a whole computer match: each throw waits for the men the umpire called and for the others
// to reach their space, and none of them needs the umpire's thirty-second cap. Before, a side-1 team sent
// its number-17 man from wherever he stood to a place beside the ruckman, often the length of the ground
// (seed 1 waited out the cap at its first ball-up). Seed 1 meets four ball-ups in today's course of play.
TEST(MatchRunProbe, BallUpsStartWithoutTheWaitCap) {
    const auto run = orbtest::run_process(orbtest::built_program("match_run_probe"), {"full", "1", "10"});
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(" 48:"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("restarts at the wait cap 0\n"), std::string::npos) << run.out;
}

} // namespace
