#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/startup.h"
#include "competition/competition.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "match/setup.h"
#include "match/sides.h"
#include "motion_fixture.h"
#include "platform/controllers.h"
#include "players/carrier_choices.h"
#include "players/contact_planning.h"
#include "players/control_actions.h"
#include "players/disposals.h"
#include "players/frame_events.h"
#include "players/human_control.h"
#include "players/positioning.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"

namespace {

using namespace orb::match;
using namespace orb::players;
using orb::platform::ControllerState;

constexpr int PAD = 3; // the controller record the tests drive

// Controller records filled as the match frame's read fills them: direction bits, the three action
// words, hold counts, menu and option bytes; the tick's pass then runs on them.
class HumanControl : public orbtest::MotionTest {
protected:
    void SetUp() override {
        MotionTest::SetUp();
        orb::platform::reset_controllers();
        reset_control_actions();
        team_options[0] = TeamOptions{};
        team_options[1] = TeamOptions{};
        orb::presentation::hud_state.kick_meter = orb::presentation::KickMeter{};
        orb::presentation::match_loop.hold_frame = 0;
        match_state.teams[0].controller_count = 1;
        // A quarter with time to play, on a field with its boundary.
        match_state.clock.clock = 20000;
        build_field_tables();
        seed_random();
        bind(PAD, {man(0, 0)});
    }

    static ControllerState& pad(int n = PAD) { return orb::platform::controllers.records[n]; }

    // The controller drives these men, the first in hand.
    static void bind(int n, std::initializer_list<std::reference_wrapper<MatchPlayer>> men) {
        ControllerState& c = pad(n);
        c.side = -1;
        int slot = 0;
        for (MatchPlayer& p : men) {
            p.controller = static_cast<ControllerRef>(n + 1);
            p.flags |= PLAYER_FLAG_HUMAN;
            c.players[slot++] = static_cast<orb::platform::PlayerRef>(ref_of(p));
        }
    }
    static PlayerRef slot(int s, int n = PAD) { return static_cast<PlayerRef>(pad(n).players[s]); }

    // One frame of input: directions (up 1, down 2, left 4, right 8), pressed, held and released buttons.
    static void input(uint8_t directions, uint32_t pressed = 0, uint32_t held = 0, uint32_t released = 0,
                      int n = PAD) {
        ControllerState& c = pad(n);
        c.directions = directions;
        c.pressed = pressed;
        c.buttons = held | pressed;
        c.released = released;
        c.dir_index = direction_from_bits(directions);
        c.dir_x = DIRECTION_DX[c.dir_index];
        c.dir_y = DIRECTION_DY[c.dir_index];
        c.dir_facing = DIRECTION_FACING[c.dir_index];
    }

    // Lists the men by distance to a point, as the tick's sorting does.
    static void order_by(int32_t x, int32_t y, bool landing = false) {
        PlayerLists& lists = match_state.lists;
        const int n = lists.player_array_count;
        PlayerRef* order = landing ? lists.by_aim : lists.player_array;
        if (landing)
            std::copy(lists.player_array, lists.player_array + n, lists.by_aim);
        std::stable_sort(order, order + n, [x, y](PlayerRef a, PlayerRef b) {
            const MatchPlayer& p = *player_at(a);
            const MatchPlayer& q = *player_at(b);
            return octagonal_distance(p.x - x, p.y - y) < octagonal_distance(q.x - x, q.y - y);
        });
        for (int i = 0; i < n; ++i) {
            MatchPlayer& p = *player_at(order[i]);
            p.ball_distance = static_cast<uint16_t>(std::min(65535, octagonal_distance(p.x - x, p.y - y)));
        }
    }

    static void ball_at(int32_t x, int32_t y, int32_t z = 0) {
        MatchBall& ball = match_state.ball;
        ball.x = from_whole(x);
        ball.y = from_whole(y);
        ball.z = from_whole(z);
    }
    // A kicked ball in the air, coming down at (lx, ly).
    static void ball_flying(int32_t x, int32_t y, int32_t z, int32_t lx, int32_t ly, bool rising = true) {
        ball_at(x, y, z);
        MatchBall& ball = match_state.ball;
        ball.state = BALL_MOVING | BALL_AIMED_KICK;
        ball.flags = BALL_FLAG_ACTIVE;
        ball.vz = rising ? 5 << 16 : -(5 << 16);
        ball.bounce_count = 0;
        ball.landing_x = static_cast<int16_t>(lx);
        ball.landing_y = static_cast<int16_t>(ly);
        match_state.roles.ball_carrier = NO_PLAYER;
    }
    static void give_ball(MatchPlayer& p) {
        match_state.roles.ball_carrier = ref_of(p);
        ball_at(p.x, p.y);
        match_state.ball.flags = BALL_FLAG_HELD;
        match_state.ball.state = 0;
    }
};

// A handler that counts its calls, to see which table entry ran.
int spy_calls = 0;
void spy(MatchPlayer&) {
    ++spy_calls;
}

TEST_F(HumanControl, DirectionsAndThePhaseToModeTable) {
    struct Dir {
        uint8_t bits;
        int index, dx, dy, facing;
    };
    const Dir dirs[] = {{0, 0, 0, 0, 0},    {1, 1, 0, 1, 0},    {9, 2, 1, 1, 32},    {8, 3, 1, 0, 64},
                        {10, 4, 1, -1, 96}, {2, 5, 0, -1, 128}, {6, 6, -1, -1, 160}, {4, 7, -1, 0, 192},
                        {5, 8, -1, 1, 224}, {3, 0, 0, 0, 0},    {12, 0, 0, 0, 0},    {15, 0, 0, 0, 0}};
    for (const Dir& d : dirs) {
        const int i = direction_from_bits(d.bits);
        EXPECT_EQ(i, d.index) << int{d.bits};
        EXPECT_EQ(DIRECTION_DX[i], d.dx) << int{d.bits};
        EXPECT_EQ(DIRECTION_DY[i], d.dy) << int{d.bits};
        EXPECT_EQ(DIRECTION_FACING[i], d.facing) << int{d.bits};
    }
    const std::map<int, int> listed = {{1, 0},   {18, 0},  {27, 0},  {3, 10},  {7, 6},   {8, 6},
                                       {9, 6},   {42, 6},  {11, 11}, {57, 11}, {13, 13}, {22, 34},
                                       {23, 35}, {39, 14}, {41, 7},  {45, 7},  {49, 7},  {56, 7},
                                       {52, 12}, {53, 15}, {54, 16}, {58, 18}, {65, 25}, {73, 33}};
    for (int phase = 0; phase < 256; ++phase) {
        const auto it = listed.find(phase);
        const int expected = it != listed.end() ? it->second : phase >= 58 && phase <= 73 ? phase - 40 : 5;
        EXPECT_EQ(control_mode_for_phase(static_cast<uint8_t>(phase)), expected) << phase;
    }
}

TEST_F(HumanControl, EveryEntryOfBothTables) {
    struct Entry {
        int mode;
        const char* held;    // slot:handler pairs of the held table
        const char* pressed; // and of the pressed table
    };
    // Handler names to their routines.
    const std::map<std::string, ControlHandler> names = {{"move", ctl_move_player},
                                                         {"nudge", ctl_move_or_nudge},
                                                         {"kick", ctl_kick},
                                                         {"handball", ctl_handball},
                                                         {"switch", ctl_switch_player},
                                                         {"camera", ctl_cycle_camera},
                                                         {"pick", pick_controlled_player},
                                                         {"tackle", ctl_tackle},
                                                         {"bump", ctl_bump},
                                                         {"smother", ctl_smother},
                                                         {"contest", ctl_contest_mark},
                                                         {"leap", ctl_leap},
                                                         {"p1", ctl_punch_1},
                                                         {"p2", ctl_punch_2},
                                                         {"p3", ctl_punch_3},
                                                         {"p4", ctl_punch_4},
                                                         {"p5", ctl_punch_5},
                                                         {"special", ctl_fight_special},
                                                         {"empty", ctl_empty},
                                                         {"aim", ctl_aim_kick},
                                                         {"meter", ctl_take_kick_meter},
                                                         {"kind1", ctl_kick_kind_1},
                                                         {"kind2", ctl_kick_kind_2},
                                                         {"playon", ctl_play_on_check},
                                                         {"stop", ctl_stop},
                                                         {"target", ctl_pick_target},
                                                         {"mleap", ctl_man_on_mark_leap},
                                                         {"rside", ctl_choose_restart_side},
                                                         {"rconf", ctl_confirm_restart_side},
                                                         {"bstep", ctl_step_bounce_variant},
                                                         {"bconf", ctl_confirm_bounce_variant},
                                                         {"kside", ctl_choose_kickin_side},
                                                         {"kconf", ctl_confirm_kickin_side},
                                                         {"vstep", ctl_step_set_play_variant},
                                                         {"vconf", ctl_confirm_set_play_variant},
                                                         {"t0", ctl_set_shot_type_0},
                                                         {"t1", ctl_set_shot_type_1},
                                                         {"t2", ctl_set_shot_type_2},
                                                         {"t3", ctl_set_shot_type_3},
                                                         {"power", ctl_set_shot_power},
                                                         {"self", ctl_kick_to_self},
                                                         {"toss", ctl_choose_toss},
                                                         {"tconf", ctl_confirm_toss},
                                                         {"call", ctl_choose_toss_call},
                                                         {"cconf", ctl_confirm_toss_call}};
    // "a-b:x" fills slots a..b.
    const Entry table[] = {
        {0, "0:move", "1:kick 2:handball 4:switch 8:camera"},
        {1, "0:move", "1:pick 4:switch"},
        {2, "0:move", "1:pick 2:tackle 4:switch 6:bump 8:smother"},
        {3, "0:nudge", "2:contest 4:switch 6:bump 8:leap 12:p1"},
        {4, "0-6:empty", "1:pick"},
        {5, "0-6:empty", "1-6:empty"},
        {6, "0:aim", "1:meter 2:kind2 4:kind1"},
        {7, "0:playon", "0:playon 1:kick 2:handball"},
        {8, "", "1:stop 4:target"},
        {9, "", "2:mleap"},
        {10, "0:nudge 1:p1 2:p2 3:special 4:p3 8:p5 12:p4", ""},
        {11, "", "0:rside 1-15:rconf"},
        {12, "", "0:bstep 1-15:bconf"},
        {13, "0:move", "2-15:leap"},
        {14, "", "0:kside 1-15:kconf"},
        {15, "0:move", "2-15:leap"},
        {16, "0:move", "2-15:leap"},
        {17, "0:playon", "1-15:mleap"},
        {18, "", "0:vstep 1-15:vconf"},
        {19, "0:aim", "0:vstep 1:t0 2:t1 4:t2 8:t3"},
        {20, "0:aim", "0:vstep 1:t0 2:t1 4:t2 8:t3"},
        {21, "0:aim", "0:vstep 1-15:power"},
        {22, "0:aim", "0:vstep 1-15:power"},
        {23, "0:aim", "0:vstep 1-15:power"},
        {24, "0:aim", "0:vstep 1-15:power"},
        {25, "0:aim", "0:vstep 1-15:t0"},
        {26, "0:aim", "0:vstep 1-15:t0"},
        {27, "0:aim", "0:vstep 1:t0 4:t0 2:t1 8:t1"},
        {28, "0:aim", "0:vstep 1:t0 4:t0 2:t1 8:t1"},
        {29, "0:aim", "0:vstep 1-15:t0"},
        {30, "0:aim", "0:vstep 1-15:t0"},
        {31, "0:aim", "0:vstep 1-15:power"},
        {32, "0:aim", "0:vstep 1-15:power"},
        {33, "", "0:vstep 1-15:self"},
        {34, "", "0:toss 1-15:tconf"},
        {35, "", "0:call 1-15:cconf"},
    };
    auto expand = [&](const char* text, ControlHandler(&row)[CONTROL_SLOTS]) {
        std::fill(std::begin(row), std::end(row), nullptr);
        std::string s = text;
        size_t at = 0;
        while (at < s.size()) {
            const size_t end = std::min(s.find(' ', at), s.size());
            const std::string item = s.substr(at, end - at);
            at = end + 1;
            const size_t colon = item.find(':');
            const size_t dash = item.find('-');
            const int first = std::stoi(item.substr(0, std::min(dash, colon)));
            const int last = dash < colon ? std::stoi(item.substr(dash + 1, colon - dash - 1)) : first;
            const ControlHandler h = names.at(item.substr(colon + 1));
            for (int k = first; k <= last; ++k)
                row[k] = h;
        }
    };
    ASSERT_EQ(std::size(table), static_cast<size_t>(CONTROL_MODES));
    for (const Entry& e : table) {
        ControlHandler held[CONTROL_SLOTS];
        ControlHandler pressed[CONTROL_SLOTS];
        expand(e.held, held);
        expand(e.pressed, pressed);
        for (int s = 0; s < CONTROL_SLOTS; ++s) {
            EXPECT_EQ(held_action_table[e.mode][s], held[s]) << "held mode " << e.mode << " slot " << s;
            EXPECT_EQ(pressed_action_table[e.mode][s], pressed[s])
                << "pressed mode " << e.mode << " slot " << s;
        }
    }
}

TEST_F(HumanControl, SwitchingFollowsTheRules) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& near = man(0, 4);
    MatchPlayer& nearer = man(0, 5);
    own.x = -3000;
    own.y = 0;
    near.x = 600;
    near.y = 0;
    nearer.x = 300;
    nearer.y = 0;
    ball_at(0, 0);
    match_state.ball.flags = BALL_FLAG_ACTIVE;

    struct Case {
        const char* name;
        bool carrier_held;     // the controller's man has the ball
        bool other_controller; // a second controller already drives the nearest team-mate
        PlayerRef expected;
    };
    const Case cases[] = {
        {"switch to the team-mate nearest the ball", false, false, ref_of(nearer)},
        {"ignored while holding the carrier", true, false, ref_of(own)},
        {"a team-mate another controller drives: nothing", false, true, ref_of(own)},
    };
    for (const Case& c : cases) {
        SetUp();
        own.x = -3000;
        near.x = 600;
        nearer.x = 300;
        own.y = near.y = nearer.y = 0;
        ball_at(0, 0);
        if (c.carrier_held)
            give_ball(own);
        if (c.other_controller)
            bind(7, {nearer});
        order_by(0, 0);
        input(0, 1, 1);
        update_player_decisions();
        EXPECT_EQ(slot(0), c.expected) << c.name;
        if (c.expected == ref_of(nearer)) {
            EXPECT_EQ(nearer.controller, ControllerRef{PAD + 1}) << c.name;
            EXPECT_EQ(own.controller, 0u) << c.name;
            EXPECT_EQ(own.flags & PLAYER_FLAG_HUMAN, 0) << c.name;
        }
    }
}

TEST_F(HumanControl, TheCarrierMovesIntoSlotZeroAndAloneActs) {
    MatchPlayer& a = man(0, 0);
    MatchPlayer& b = man(0, 1);
    MatchPlayer& carrier = man(0, 2);
    bind(PAD, {a, b, carrier});
    give_ball(carrier);
    order_by(carrier.x, carrier.y);
    input(8); // right
    update_player_decisions();
    EXPECT_EQ(slot(0), ref_of(carrier));
    EXPECT_EQ(slot(2), ref_of(a));
    EXPECT_EQ(carrier.ai_state, 6);
    EXPECT_EQ(carrier.target_x, clamp16(carrier.x + 7680));
    // The others were not processed this tick: their stick handler never ran.
    EXPECT_EQ(a.ai_state, 0);
    EXPECT_EQ(b.ai_state, 0);
    EXPECT_EQ(a.target_x, a.x);
}

TEST_F(HumanControl, EligibleTeamMatesAndTheirOrder) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& off_line = man(0, 3);
    MatchPlayer& on_line = man(0, 4);
    MatchPlayer& far = man(0, 5);
    // A free kick to side 1 at (0, 0), attacking -x: the line to goal runs along -x.
    match_state.phase = PHASE_FREE_KICK;
    match_state.mark.x = 0;
    match_state.mark.y = 0;
    match_state.mark.side_awarded = 2;
    ball_at(0, 0);
    off_line.x = -500;
    off_line.y = 1000; // beside the mark, off the line to the goal at +x
    on_line.x = 1500;
    on_line.y = 100; // on the line from the mark to the goal
    far.x = 9000;
    far.y = 0; // outside the zone
    EXPECT_FALSE(is_eligible_team_mate(own, off_line));
    EXPECT_TRUE(is_eligible_team_mate(own, on_line));
    EXPECT_TRUE(is_eligible_team_mate(own, far));
    EXPECT_FALSE(is_eligible_team_mate(own, own));
    EXPECT_FALSE(is_eligible_team_mate(own, man(1, 3)));
    off_line.flags2 = FLAGS2_LEFT_OUT;
    match_state.phase = PHASE_OPEN_PLAY;
    EXPECT_FALSE(is_eligible_team_mate(own, off_line));
    off_line.flags2 = 0;
    EXPECT_TRUE(is_eligible_team_mate(own, off_line));

    // While the ball flies the candidates come by nearness to where it lands.
    MatchPlayer& by_ball = man(0, 6);
    MatchPlayer& by_landing = man(0, 7);
    by_ball.x = 100;
    by_ball.y = 0;
    by_landing.x = 8000;
    by_landing.y = 3000;
    order_by(0, 0);
    ball_flying(0, 0, 2000, 8000, 3000);
    order_by(8000, 3000, true);
    std::fill(std::begin(control_candidates), std::end(control_candidates), NO_PLAYER);
    ASSERT_EQ(claim_control_slot(own, 1, 0), 1);
    EXPECT_EQ(control_candidates[0], ref_of(by_landing));
    match_state.ball.state = 0;
    ASSERT_EQ(claim_control_slot(own, 1, 0), 1);
    EXPECT_EQ(control_candidates[0], ref_of(by_ball));
}

// The match's injured man lies down, gets up and goes down again until he is helped off: he can never
// play the ball, so neither a restart's deal nor a switch hands him to a controller, however near the
// ball he lies. The nearest sound men are dealt in his place.
TEST_F(HumanControl, NoControllerIsDealtTheInjuredMan) {
    for (const uint8_t phase :
         {PHASE_CENTRE_RETURN, PHASE_THROW_IN_CALLED, PHASE_BALL_UP_CALLED, PHASE_MELEE}) {
        SetUp();
        team_options[0].men_controlled = 2;
        MatchPlayer& injured = man(0, 3);
        MatchPlayer& next = man(0, 4);
        MatchPlayer& third = man(0, 5);
        injured.x = 100;
        injured.y = 0;
        next.x = 400;
        next.y = 0;
        third.x = 700;
        third.y = 0;
        injured.injured = 1;
        match_state.events.injured_player = ref_of(injured);
        match_state.phase = phase;
        ball_at(0, 0);
        order_by(0, 0);
        EXPECT_FALSE(is_eligible_team_mate(man(0, 0), injured)) << int{phase};
        reassign_controllers_at_restart();
        EXPECT_EQ(injured.controller, 0) << int{phase};
        EXPECT_EQ(slot(0), ref_of(next)) << int{phase};
        EXPECT_EQ(slot(1), ref_of(third)) << int{phase};
        // Sound again (the flag is the whole test), he is the first dealt.
        injured.injured = 0;
        reassign_controllers_at_restart();
        EXPECT_EQ(slot(0), ref_of(injured)) << int{phase};
    }
}

// The program's trace names each kick, handball, tackle and mark of a man a controller drives, once, and
// nothing a computer man does.
TEST_F(HumanControl, TheTraceNamesTheHumansOwnActs) {
    orbtest::TempDir dir;
    const std::string path = dir.path() + "/trace.txt";
    setenv("ORB99_TRACE", path.c_str(), 1);
    MatchPlayer& own = man(0, 0);
    MatchPlayer& computer = man(0, 1);
    own.x = 1000;
    own.y = 2000;
    update_player_decisions(); // takes the figures as they stand
    match_state.roles.last_kicker = ref_of(own);
    ++match_state.teams[0].kicks;
    update_player_decisions();
    update_player_decisions();
    match_state.ai.last_handballer = ref_of(computer);
    ++match_state.teams[0].handballs;
    ++computer.marks;
    update_player_decisions();
    ++own.tackles_made;
    ++own.marks;
    match_state.ai.last_handballer = ref_of(own);
    ++match_state.teams[0].handballs;
    update_player_decisions();
    unsetenv("ORB99_TRACE");
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    EXPECT_EQ(text.str(), "human kick 0:0 at 1000 2000\nhuman handball 0:0 at 1000 2000\n"
                          "human tackle 0:0 at 1000 2000\nhuman mark 0:0 at 1000 2000\n");
}

TEST_F(HumanControl, MayTakeControlByPhase) {
    MatchPlayer& kicker = man(0, 0);
    MatchPlayer& ruck = man(0, 3);
    MatchPlayer& other = man(0, 4);
    match_state.roles.set_kicker = ref_of(kicker);
    match_state.teams[0].role_numbers[0] = 3;
    struct Case {
        uint8_t phase;
        const MatchPlayer* p;
        int check;
        int expected;
    };
    const Case cases[] = {
        {PHASE_MARK, &kicker, 1, 0},
        {PHASE_FREE_KICK, &kicker, 1, 0},
        {9, &kicker, 1, 0},
        {8, &kicker, 1, 0},
        {42, &kicker, 1, 0},
        {56, &kicker, 1, 0},
        {PHASE_MARK, &other, 1, 1},
        {PHASE_MARK, &kicker, 0, 1},
        {PHASE_CENTRE_BALL_UP, &ruck, 1, 0},
        {53, &ruck, 1, 0},
        {54, &ruck, 1, 0},
        {10, &ruck, 1, 0},
        {57, &ruck, 1, 0},
        {11, &ruck, 1, 0},
        {12, &ruck, 1, 0},
        {12, &other, 1, 1},
        {PHASE_OPEN_PLAY, &kicker, 1, 1},
        {PHASE_OPEN_PLAY, &ruck, 1, 1},
    };
    for (const Case& c : cases) {
        match_state.phase = c.phase;
        EXPECT_EQ(may_take_control(*c.p, c.check), c.expected) << int{c.phase} << " " << int{c.p->position};
    }
}

TEST_F(HumanControl, AssignmentPutsTheNewManFirstAndClearsSprints) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& to = man(0, 9);
    MatchPlayer& a = man(0, 1);
    MatchPlayer& b = man(0, 2);
    team_options[0].men_controlled = 3;
    own.x = 0;
    a.x = 200;
    b.x = 400;
    to.x = 8000;
    own.y = a.y = b.y = to.y = 0;
    for (MatchPlayer* p : {&own, &to, &a, &b}) {
        p->sprint_ticks = 30;
        p->sprint_cooldown = 12;
    }
    ball_at(0, 0);
    order_by(0, 0);
    assign_controller_to_player(own, to, 3, 0);
    EXPECT_EQ(slot(0), ref_of(to));
    EXPECT_EQ(slot(1), ref_of(a));
    EXPECT_EQ(slot(2), ref_of(b));
    for (MatchPlayer* p : {&to, &a, &b}) {
        EXPECT_EQ(p->controller, ControllerRef{PAD + 1});
        EXPECT_NE(p->flags & PLAYER_FLAG_HUMAN, 0);
        EXPECT_EQ(p->sprint_ticks, 0);
        EXPECT_EQ(p->sprint_cooldown, 0);
    }
    EXPECT_EQ(own.controller, 0u);

    // A man of another controller stays his.
    bind(8, {man(0, 12)});
    assign_controller_to_player(to, man(0, 12), 3, 0);
    EXPECT_EQ(slot(0), ref_of(to));
    EXPECT_EQ(slot(0, 8), ref_of(man(0, 12)));

    // A count of 0 or below still drives one man.
    team_options[0].men_controlled = 0;
    EXPECT_EQ(men_per_controller(own), 1);
}

TEST_F(HumanControl, ControlFollowsTheBallAndAFreeKick) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& taker = man(0, 6);
    own.x = -9000;
    taker.x = 2000;
    own.y = taker.y = 0;
    ball_at(2000, 0);
    order_by(2000, 0);
    set_ball_carrier(&taker);
    EXPECT_EQ(slot(0), ref_of(taker));
    EXPECT_EQ(taker.controller, ControllerRef{PAD + 1});

    // A kick lets control pass to the nearest free team-mate.
    MatchPlayer& next = man(0, 7);
    next.x = 2300;
    next.y = 0;
    order_by(2000, 0);
    phase_flags.ball_kicked = 1;
    set_ball_carrier(nullptr);
    phase_flags.ball_kicked = 0;
    EXPECT_EQ(slot(0), ref_of(next));

    // A free kick to a man of the human side: he alone is driven.
    MatchPlayer& kicker = man(0, 10);
    match_state.mark.side_awarded = 2;
    match_state.mark.side_penalised = 1;
    kicker.controller = next.controller;
    match_state.mark.x = kicker.x;
    match_state.mark.y = kicker.y;
    ball_at(kicker.x, kicker.y);
    order_by(kicker.x, kicker.y);
    award_free_kick(&kicker, AWARD_DECISION_4);
    EXPECT_EQ(match_state.phase, PHASE_FREE_KICK);
    EXPECT_EQ(slot(0), ref_of(kicker));
    EXPECT_EQ(kicker.controller, ControllerRef{PAD + 1});
}

TEST_F(HumanControl, TheAssistedFlagTakesTheButtonsInOpenPlay) {
    MatchPlayer& own = man(0, 0);
    give_ball(own);
    order_by(own.x, own.y);
    const ControlHandler saved = pressed_action_table[0][2];
    pressed_action_table[0][2] = spy;
    struct Case {
        uint8_t phase;
        uint8_t assisted;
        int calls;
    };
    for (const Case c : {Case{PHASE_OPEN_PLAY, 1, 0}, Case{PHASE_OPEN_PLAY, 0, 1}, Case{18, 1, 1}}) {
        spy_calls = 0;
        team_options[0].auto_offload = c.assisted;
        match_state.phase = c.phase;
        own.order_count = 0;
        own.ai_state = 33;
        input(0, 2, 2);
        phase_action_table(own, 0);
        EXPECT_EQ(spy_calls, c.calls) << int{c.phase} << " " << int{c.assisted};
        if (c.calls == 0) {
            EXPECT_NE(own.ai_state, 33); // the team AI's choice, or standing
        }
    }
    pressed_action_table[0][2] = saved;
}

// A handball's or tap's receiver the human drives: button 2 held has him run on to take the ball himself;
// a tap of it that is over before the frame reads the buttons gives up the catch and names the team-mate
// the tap chooser finds. The computer's receiver keeps to what the thrower set.
TEST_F(HumanControl, AHumansReceiverLeadsOnButtonTwoAndATapOfItPassesOn) {
    struct Case {
        const char* name;
        bool driven;
        uint32_t pressed, held;
        uint8_t lead_before, lead_after;
        bool repicked;
    };
    const Case cases[] = {
        {"held: he leads", true, 0, 2, 0, 1, false},
        {"pressed and let go: the tap passes on", true, 2, 0, 1, 0, true},
        {"pressed and still held: he leads", true, 2, 2, 0, 1, false},
        {"button 1 only: nothing", true, 1, 1, 0, 0, false},
        {"the computer's man: nothing", false, 0, 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& receiver = man(0, 4);
        MatchPlayer& mate = man(0, 6);
        for (int s = 0; s < FIELD_POSITIONS; ++s)
            man(0, s).x = 20000; // out of the chooser's reach, but for the two
        receiver.x = 0;
        receiver.y = 0;
        mate.x = 1500;
        mate.y = 0;
        mate.desired_speed = 0;
        if (c.driven)
            bind(PAD, {receiver});
        input(0, c.pressed, c.held);
        pad().buttons = c.held;
        ball_flying(-3000, 0, 300, 0, 0);
        receiver.ai_state = 23;
        receiver.lead_flag = c.lead_before;
        receiver.target_player = NO_PLAYER;
        // The tap chooser's contact: under him, a few ticks away.
        receiver.tap_state = 2;
        receiver.leap_ticks[0] = 10;
        receiver.leap_target_x = 0;
        receiver.leap_target_y = 0;
        receive_step(receiver);
        EXPECT_EQ(receiver.lead_flag, c.lead_after) << c.name;
        EXPECT_EQ(receiver.target_player, c.repicked ? ref_of(mate) : NO_PLAYER) << c.name;
    }
}

TEST_F(HumanControl, TheSlotZeroRepair) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& stray = man(0, 5);
    own.controller = 0;         // the set-up binds the slot before the link
    stray.controller = PAD + 1; // a link left behind without a slot
    order_by(own.x, own.y);
    update_player_decisions();
    EXPECT_EQ(own.controller, ControllerRef{PAD + 1});
    EXPECT_EQ(stray.controller, 0u);
}

TEST_F(HumanControl, KicksAndHandballsAreTheCarriersAndWaitOutTheBounce) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& mate = man(0, 1);
    own.x = 0;
    own.y = 0;
    mate.x = 500;
    mate.y = 1200;
    shot_lists = ShotLists{};
    shot_lists.handball[0] = {ref_of(mate), static_cast<int16_t>(angle_to(500, 1200)), 0};
    for (bool carrier : {false, true}) {
        SetUp();
        own.x = 0;
        own.y = 0;
        mate.x = 500;
        mate.y = 1200;
        if (carrier)
            give_ball(own);
        own.ai_state = 0;
        input(0, 2, 2);
        ctl_handball(own);
        EXPECT_EQ(own.ai_state, carrier ? 22 : 0);
        if (carrier) {
            EXPECT_EQ(own.target_player, ref_of(mate));
            EXPECT_EQ(own.order_priority, 1000);
        }
        own.ai_state = 0;
        ctl_kick(own);
        EXPECT_EQ(own.ai_state, 0) << "no receiver, no assistance: nothing";
    }
    // During the bounce animation the buttons are queued for its release event.
    give_ball(own);
    own.anim_index = 193;
    own.flags |= PLAYER_FLAG_ONE_SHOT;
    ctl_kick(own);
    EXPECT_EQ(match_state.events.button_action, 49);
    ctl_handball(own);
    EXPECT_EQ(match_state.events.button_action, 22);
    own.ai_state = 0;
    own.flags &= static_cast<uint16_t>(~PLAYER_FLAG_ONE_SHOT);
    fire_anim_event(own, 30);
    EXPECT_EQ(own.ai_state, 22);
}

TEST_F(HumanControl, TheScoringShot) {
    MatchPlayer& own = man(0, 0); // side 2: the goal at +x
    struct Case {
        uint16_t facing;
        uint8_t stick;
        bool shoots;
    };
    const Case cases[] = {{64, 0, true}, {80, 0, true}, {0, 0, false}, {0, 8, true}, {64, 4, false}};
    for (const Case& c : cases) {
        SetUp();
        own.x = 18000;
        own.y = 0;
        own.facing = c.facing;
        give_ball(own);
        shot_lists = ShotLists{};
        input(c.stick, 1, 1);
        ctl_kick(own);
        EXPECT_EQ(own.ai_state, c.shoots ? 49 : 0) << c.facing << " " << int{c.stick};
        if (c.shoots) {
            // Aimed past the goal line, so that the shot carries through the posts.
            EXPECT_GT(own.target_x, FIELD_HALF_LENGTH);
            EXPECT_EQ(own.kick_to_space, 1u);
        }
    }
}

TEST_F(HumanControl, TheKickMeter) {
    using orb::presentation::hud_state;
    MatchPlayer& own = man(0, 0);
    own.x = 0;
    own.y = 0;
    own.kick_action = 49;
    orb::teams::match_settings.difficulty = 50;
    hud_state.kick_meter.maximum = 10000;
    // Rising to its maximum takes the power by itself; falling to 0 takes the direction.
    take_kick_meter(own, 36);
    EXPECT_EQ(hud_state.kick_meter.mode, 1);
    for (int i = 0; i < 400 && hud_state.kick_meter.mode == 1; ++i)
        ctl_aim_kick(own);
    EXPECT_EQ(hud_state.kick_meter.mode, -2);
    EXPECT_EQ(hud_state.kick_meter.stored_power, 10000);
    for (int i = 0; i < 400 && hud_state.kick_meter.mode == -2; ++i)
        ctl_aim_kick(own);
    EXPECT_EQ(hud_state.kick_meter.mode, 0);
    EXPECT_EQ(own.ai_state, 49);
    // The kick it sets up carries its launch kind where the kick reads it.
    EXPECT_EQ(own.target_facing, 36);

    // A kicker who holds the ball over the goal line or the boundary starts his meter only once he has
    // walked back into the field.
    struct Spot {
        int16_t x, y;
        int32_t mode;
    };
    for (const Spot at : {Spot{-27516, -4126, 0}, Spot{3000, 16500, 0}, Spot{-24000, -1000, 1}}) {
        SetUp();
        own.x = at.x;
        own.y = at.y;
        take_kick_meter(own, 36);
        EXPECT_EQ(hud_state.kick_meter.mode, at.mode) << at.x << " " << at.y;
    }

    // Pushed against the nearest ring, the aim goes round the kicker towards the stick until it stands
    // on his far side.
    SetUp();
    own.x = 0;
    own.y = 0;
    own.aim_x = 3000;
    own.aim_y = 0;
    hud_state.kick_meter.maximum = 12000;
    input(4); // left: the aim starts to his right
    for (int k = 0; k < 4; ++k)
        pad().direction_counts[k][0] = 40;
    ctl_aim_kick(own);
    EXPECT_EQ(hud_state.kick_meter.aim_direction, 64);
    int ticks = 0;
    while (ticks < 400 && hud_state.kick_meter.aim_direction != 192) {
        ctl_aim_kick(own);
        ASSERT_GT(hypot_int(own.aim_x, own.aim_y), 2560) << ticks;
        ++ticks;
    }
    EXPECT_EQ(hud_state.kick_meter.aim_direction, 192);

    // The aim point stays in its box and never nearer than 2560.
    struct Aim {
        int16_t x, y;
        uint8_t stick;
    };
    for (const Aim a :
         {Aim{25000, 0, 8}, Aim{0, 17000, 1}, Aim{-25000, -17000, 6}, Aim{0, 0, 0}, Aim{100, 0, 8}}) {
        SetUp();
        own.x = a.x;
        own.y = a.y;
        own.aim_x = a.x;
        own.aim_y = a.y;
        hud_state.kick_meter.maximum = 12000;
        input(a.stick);
        for (int k = 0; k < 4; ++k)
            pad().direction_counts[k][0] = 40;
        for (int i = 0; i < 300; ++i) {
            ctl_aim_kick(own);
            ASSERT_LE(std::abs(own.aim_x), 25842);
            ASSERT_LE(std::abs(own.aim_y), 17664);
            ASSERT_GT(hypot_int(own.aim_x - own.x, own.aim_y - own.y), 2560) << a.x << " " << a.y;
        }
    }

    // The gauge's error is forgiven within 0.32 t.
    struct Error {
        int32_t value;
        int32_t power;
        int32_t difficulty;
        bool straight;
    };
    // t = 100 - power / max x difficulty: 50 here, so |e| <= 16 is forgiven; e = value / 40.
    for (const Error e :
         {Error{640, 5000, 100, true}, Error{680, 5000, 100, false}, Error{1280, 0, 100, true}}) {
        SetUp();
        own.x = 0;
        own.y = 0;
        own.kick_action = 49;
        own.aim_x = 0;
        own.aim_y = 6000;
        orb::teams::match_settings.difficulty = e.difficulty;
        hud_state.kick_meter = orb::presentation::KickMeter{};
        hud_state.kick_meter.maximum = 10000;
        hud_state.kick_meter.mode = -2;
        hud_state.kick_meter.value = e.value;
        hud_state.kick_meter.stored_power = e.power;
        hud_state.kick_meter.aim_direction = 0;
        take_kick_meter(own, 36);
        EXPECT_EQ(hud_state.kick_meter.direction_error == 0, e.straight) << e.value << " " << e.power;
        EXPECT_EQ(own.target_x == 0, e.straight);
        EXPECT_EQ(own.target_y, clamp16(e.straight ? e.power + 1792 : own.target_y));
    }
}

// The kick type the meter opens at names the AI state his kick runs: a set shot (43) or a kick now (42) as
// the stoppage asks; the team's set-shot types 0..3 name no kick and run the plain one.
TEST_F(HumanControl, TheMetersKickRunsTheStateItsKickTypeNames) {
    MatchPlayer& kicker = man(0, 0);
    for (const auto& [kind, state] : {std::pair{43, 43}, {42, 42}, {49, 49}, {0, 49}, {3, 49}}) {
        kicker.kick_action = 0;
        start_kick_aim(kicker, kind, 0);
        EXPECT_EQ(kicker.kick_action, state) << kind;
        orb::presentation::hud_state.kick_meter.mode = -2;
        take_kick_meter(kicker, 36);
        EXPECT_EQ(kicker.ai_state, state) << kind;
    }
    // Without a controller the meter does not open for him.
    MatchPlayer& other = man(0, 1);
    start_kick_aim(other, 43, 0);
    EXPECT_EQ(other.kick_action, 0);
}

// A human side's mark: the kicker has walked back from the mark for his run-up with the ball in his
// hands, while the ball's point stays at the mark, where a team-mate he also drives now stands. The
// buttons are still the kicker's: his presses run the gauge up, down and into the kick. With the ball
// loose, the man nearest it leads as before.
TEST_F(HumanControl, AKickerWhoWalkedBackFromHisMarkStillTakesTheButtons) {
    using orb::presentation::hud_state;
    MatchPlayer& kicker = man(0, 0);
    MatchPlayer& mate = man(0, 1);
    kicker.x = -1792;
    kicker.y = 0;
    kicker.facing = 64; // towards his aim
    kicker.aim_x = 6000;
    kicker.aim_y = 0;
    mate.x = 200;
    mate.y = 0;
    bind(PAD, {kicker, mate});
    give_ball(kicker);
    ball_at(0, 0); // where he took the mark
    order_by(0, 0);
    ASSERT_LT(mate.ball_distance, kicker.ball_distance);
    match_state.phase = PHASE_KICKER_READY;
    match_state.roles.set_kicker = ref_of(kicker);
    orb::teams::match_settings.difficulty = 50;
    start_kick_aim(kicker, 43, 0);
    ASSERT_EQ(match_state.ai.kick_pending, ref_of(kicker));
    ASSERT_EQ(kicker.kick_action, 43);
    EXPECT_TRUE(is_lead_controlled_player(kicker));
    EXPECT_FALSE(is_lead_controlled_player(mate));
    // Pressed, the gauge rises for 20 ticks; pressed again, it falls for 2; the third press kicks.
    const auto press_then_wait = [](int ticks) {
        input(0, 1);
        update_player_decisions();
        input(0);
        for (int i = 0; i < ticks; ++i)
            update_player_decisions();
    };
    press_then_wait(20);
    EXPECT_EQ(hud_state.kick_meter.mode, 1);
    EXPECT_GT(hud_state.kick_meter.value, 0);
    press_then_wait(2);
    EXPECT_EQ(hud_state.kick_meter.mode, -2);
    EXPECT_GT(hud_state.kick_meter.value, 0);
    press_then_wait(0);
    EXPECT_EQ(hud_state.kick_meter.mode, 0);
    EXPECT_NE(kicker.flags & PLAYER_FLAG_KICKING, 0) << "the third press starts his kick";
    // His set shot: its own kick, counted for his team.
    EXPECT_EQ(kicker.anim_index, 24u);
    EXPECT_EQ(match_state.teams[0].kicks, 1);

    match_state.roles.ball_carrier = NO_PLAYER;
    match_state.ball.flags = BALL_FLAG_ACTIVE;
    EXPECT_FALSE(is_lead_controlled_player(kicker));
    EXPECT_TRUE(is_lead_controlled_player(mate));
}

// The yellow ring: under a kick in the air, the man a controller leads (the one nearest where it comes
// down) is marked when a leap now would go up for the ball; nobody else is, and the mark goes once the
// ball is low, far or held.
TEST_F(HumanControl, TheMarkerFlagPicksTheLeadManUnderAHighKick) {
    struct Case {
        const char* name;
        int32_t ball_x, ball_z, landing_x;
        bool held;
        int marked; // -1 nobody, 0 the man in hand, 1 his team-mate
    };
    const Case cases[] = {
        {"high and near", 1500, 2000, 200, false, 0},
        {"falling onto the team-mate", 3500, 1200, 4800, false, 1},
        {"still far off", 6000, 2000, 200, false, -1},
        {"too low to leap for", 1500, 560, 200, false, -1},
        {"in a man's hands", 1500, 2000, 200, true, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& own = man(0, 0);
        MatchPlayer& mate = man(0, 1);
        MatchPlayer& theirs = man(1, 0);
        own.x = 0;
        own.y = 0;
        mate.x = 5000;
        mate.y = 0;
        theirs.x = static_cast<int16_t>(c.landing_x + 100);
        theirs.y = 0;
        bind(PAD, {own, mate});
        man(1, 5).marker_flag = 1; // a stale mark from an earlier tick
        ball_flying(c.ball_x, 0, c.ball_z, c.landing_x, 0, false);
        if (c.held)
            give_ball(theirs);
        order_by(c.landing_x, 0, true);
        input(0);
        update_player_decisions();
        EXPECT_EQ(own.marker_flag, c.marked == 0 ? 1u : 0u) << c.name;
        EXPECT_EQ(mate.marker_flag, c.marked == 1 ? 1u : 0u) << c.name;
        EXPECT_EQ(theirs.marker_flag, 0u) << c.name;
        EXPECT_EQ(man(1, 5).marker_flag, 0u) << c.name;
    }
}

// A controller whose man lost his link picks again once the ball is high, unless the request is
// missing, the ball is low or the man still has his link; a team of several controllers leaves the
// ball's last man to another. Each pass that looks clears the request.
TEST_F(HumanControl, ARepickWaitsForTheRequestAndAHighBall) {
    struct Case {
        const char* name;
        uint32_t requested;
        int32_t height;
        bool linked;
        bool previous_carrier;
        uint8_t controllers;
        bool picked;
    };
    const Case cases[] = {
        {"high ball", 1, 609, false, false, 1, true},
        {"no request", 0, 2000, false, false, 1, false},
        {"ball within reach", 1, 608, false, false, 1, false},
        {"link kept", 1, 2000, true, false, 1, false},
        {"lone controller, last man", 1, 2000, false, true, 1, true},
        {"two controllers, last man", 1, 2000, false, true, 2, false},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        MatchPlayer& held = man(0, 0);
        MatchPlayer& mate = man(0, 1);
        held.x = 6000;
        mate.x = 0;
        order_by(0, 0);
        match_state.ball.z = from_whole(c.height);
        match_state.teams[0].controller_count = c.controllers;
        match_state.roles.previous_carrier = c.previous_carrier ? ref_of(held) : NO_PLAYER;
        if (!c.linked)
            held.controller = 0;
        orb::presentation::match_loop.repick_requested = c.requested;
        repick_controlled_players();
        EXPECT_EQ(slot(0) == ref_of(mate), c.picked) << c.name;
        const bool looked = c.requested != 0 && c.height >= 609;
        EXPECT_EQ(orb::presentation::match_loop.repick_requested, looked ? 0u : c.requested) << c.name;
    }
}

TEST_F(HumanControl, TheManOnTheMarkWhoStraysGivesAFreeKick) {
    MatchPlayer& marker = man(0, 0);
    MatchPlayer& kicker = man(1, 0);
    match_state.phase = PHASE_MARK;
    match_state.roles.man_on_mark = ref_of(marker);
    match_state.roles.set_kicker = ref_of(kicker);
    kicker.x = 0;
    kicker.y = 0;
    marker.y = 0;
    marker.mark_distance = 1000;
    for (const int16_t x : {int16_t{1128}, int16_t{1129}}) {
        match_state.phase = PHASE_MARK;
        match_state.mark.offender = NO_PLAYER;
        marker.x = x;
        input(8);
        ctl_move_player(marker);
        EXPECT_EQ(match_state.mark.offender == ref_of(marker), x == 1129) << x;
        EXPECT_EQ(match_state.phase == PHASE_FREE_KICK, x == 1129) << x;
    }
}

TEST_F(HumanControl, TackleWindow) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& carrier = man(1, 0);
    own.x = 0;
    own.y = 0;
    carrier.y = 0;
    for (const int16_t x : {int16_t{300}, int16_t{1024}, int16_t{1025}}) {
        own.ai_state = 0;
        carrier.x = x;
        give_ball(carrier);
        ctl_tackle(own);
        EXPECT_EQ(own.ai_state == 3, x <= 1024) << x;
    }
    // Option bit 2 turns the tackle button into the bump.
    pad().option_bits = 4;
    own.ai_state = 0;
    carrier.x = 300;
    ctl_tackle(own);
    EXPECT_EQ(own.ai_state, 0);
}

TEST_F(HumanControl, AButtonTackleChasesItsManUntilHeLetsGoOrTheStickSteers) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& carrier = man(1, 0);
    match_state.phase = PHASE_OPEN_PLAY;
    own.x = 0;
    own.y = 0;
    own.facing = 64;
    carrier.x = 700;
    carrier.y = 0;
    give_ball(carrier);
    // He is in a turn of his own: nobody can tackle him before it ends.
    carrier.flags |= PLAYER_FLAG_ONE_SHOT;
    input(0, 2, 2);
    update_player_decisions();
    ASSERT_EQ(own.ai_state, 3);
    for (int tick = 0; tick < 10; ++tick) {
        input(0);
        update_player_decisions();
        EXPECT_EQ(own.ai_state, 3) << tick;
        EXPECT_EQ(own.target_player, ref_of(carrier));
    }
    // The stick takes over.
    input(8);
    update_player_decisions();
    EXPECT_EQ(own.ai_state, 6);
    // Once the man has let the ball go, the chase is over.
    input(0, 2, 2);
    update_player_decisions();
    ASSERT_EQ(own.ai_state, 3);
    match_state.roles.ball_carrier = NO_PLAYER;
    input(0);
    update_player_decisions();
    EXPECT_EQ(own.ai_state, 0);
}

TEST_F(HumanControl, AKickGoesWhereTheButtonAimedItUnlessTheControllerSendsKicksIntoSpace) {
    MatchPlayer& own = man(0, 0);
    match_state.phase = PHASE_OPEN_PLAY;
    for (const uint8_t option : {uint8_t{0}, uint8_t{1}}) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        give_ball(own);
        pad().option_bits = option;
        own.kick_to_space = 1;
        input(0);
        update_player_decisions();
        EXPECT_EQ(own.kick_to_space, option) << int{option};
    }
}

// With kicks sent into space, only a kick whose button stays down to the release goes there: let go while
// he kicks (his kick state, the match's last disposal a kick, or a kick animation), the mark is dropped.
TEST_F(HumanControl, LettingGoOfTheKickButtonWhileKickingDropsTheKickIntoSpace) {
    struct Case {
        uint16_t state;
        uint32_t anim;
        uint8_t last_action;
        bool held;
        uint32_t kept;
    };
    const Case cases[] = {
        {49, 0, 0, true, 1},  {49, 0, 0, false, 0},  {0, 21, 0, false, 0},  {0, 22, 0, false, 0},
        {0, 23, 0, false, 0}, {0, 237, 0, false, 0}, {0, 238, 0, false, 0}, {0, 22, 0, true, 1},
        {0, 0, 49, false, 0}, {0, 0, 17, false, 1},  {0, 24, 0, false, 1},  {12, 11, 22, false, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        match_state.phase = PHASE_OPEN_PLAY;
        MatchPlayer& own = man(0, 0);
        pad().option_bits = 1;
        own.ai_state = c.state;
        own.anim_index = c.anim;
        match_state.ai.last_action = c.last_action;
        own.kick_to_space = 1;
        input(0, 0, c.held ? 1 : 0);
        update_player_decisions();
        EXPECT_EQ(own.kick_to_space, c.kept) << "state " << c.state << " anim " << c.anim << " last "
                                             << int{c.last_action} << " held " << c.held;
    }
}

TEST_F(HumanControl, AftertouchOnlyWhileTheBallRisesBeforeItsFirstBounce) {
    MatchPlayer& own = man(0, 0);
    struct Case {
        bool rising;
        int8_t bounces;
        bool pushed;
    };
    for (const Case c : {Case{true, 0, true}, Case{false, 0, false}, Case{true, 1, false}}) {
        ball_flying(0, 0, 2000, 0, 9000, c.rising);
        match_state.ball.vx = 0;
        match_state.ball.vy = 20 << 16;
        match_state.ball.bounce_count = c.bounces;
        match_state.events.kick_time = -1;
        input(8);
        ctl_move_or_nudge(own);
        EXPECT_EQ(match_state.ball.vx != 0, c.pushed);
        EXPECT_EQ(own.ai_state == 6, !c.pushed);
        own.ai_state = 0;
    }
}

TEST_F(HumanControl, AChosenSetPlayTakesItsSidesLayout) {
    // The side taking the kick-out lines up on the play's kick-out list, the side facing it on the play's
    // defending layout, whether it steps the play or picks its set-shot defence.
    MatchPlayer& own = man(0, 0);
    MatchTeam& team = match_state.teams[0];
    match_state.phases.stoppage_word = 1;
    match_state.roles.set_kicker = NO_PLAYER;
    struct Case {
        bool kicking;
        uint8_t menu;       // 8 next, 4 previous; 0: the set-shot defence button instead
        int8_t start, play; // the play before and after
        DataRef table;
    };
    const Case cases[] = {
        {true, 8, 0, 1, KICKOUT_TABLE_REF + 1},           {true, 4, 0, 7, KICKOUT_TABLE_REF + 7},
        {false, 8, 0, 1, DEFENDING_LAYOUT_TABLE_REF + 1}, {false, 4, 3, 2, DEFENDING_LAYOUT_TABLE_REF + 2},
        {false, 0, 5, 5, DEFENDING_LAYOUT_TABLE_REF + 5},
    };
    for (const Case& c : cases) {
        match_state.mark.side_awarded = c.kicking ? own.side : static_cast<uint8_t>(3 - own.side);
        team.plan.ready = 0;
        team.plan.number = c.start;
        team.formation_points = FORMATION_TABLE_REF;
        pad().menu_bits = c.menu;
        if (c.menu != 0)
            ctl_step_set_play_variant(own);
        else
            ctl_set_shot_type_0(own);
        EXPECT_EQ(team.plan.number, c.play) << c.kicking << " " << int{c.menu};
        EXPECT_EQ(team.formation_points, c.table) << c.kicking << " " << int{c.menu};
    }
}

TEST_F(HumanControl, SetPlayBounceAndTossChoices) {
    MatchPlayer& own = man(0, 0);
    MatchTeam& team = match_state.teams[0];
    match_state.phases.stoppage_word = 1;
    // The kick-in's set-play variant is the team's plan number: it steps with wrap, and the confirmation
    // makes the plan ready and tells the other side. This side takes the kick.
    match_state.mark.side_awarded = own.side;
    pad().menu_bits = 4; // previous
    ctl_step_set_play_variant(own);
    EXPECT_EQ(team.plan.number, 7);
    pad().menu_bits = 8;
    ctl_step_set_play_variant(own);
    ctl_step_set_play_variant(own);
    EXPECT_EQ(team.plan.number, 1);
    EXPECT_EQ(team.formation_points, KICKOUT_TABLE_REF + 1);
    ctl_confirm_set_play_variant(own);
    EXPECT_EQ(team.plan.ready, 1u);
    EXPECT_EQ(match_state.phases.kickin_ready, 1u);
    ctl_step_set_play_variant(own);
    EXPECT_EQ(team.plan.number, 1) << "confirmed: no more steps";

    // The centre bounce's line-up pattern wraps both ways and is launched once confirmed when its
    // spread has been shown.
    team.plan.pattern = 8;
    pad().menu_bits = 1;
    ctl_step_bounce_variant(own);
    EXPECT_EQ(team.plan.pattern, 0);
    pad().menu_bits = 2;
    ctl_step_bounce_variant(own);
    EXPECT_EQ(team.plan.pattern, 8);
    ctl_confirm_bounce_variant(own);
    EXPECT_EQ(team.plan.launched, 0u) << "not shown yet";
    team.plan_anim = 164;
    ctl_confirm_bounce_variant(own);
    EXPECT_EQ(team.plan.launched, 1u);
    pad().menu_bits = 1;
    ctl_step_bounce_variant(own);
    EXPECT_EQ(team.plan.pattern, 8);

    // The toss: the call, then the choice.
    pad().menu_bits = 8;
    ctl_choose_toss_call(own);
    EXPECT_EQ(team.toss_call, 2);
    pad().menu_bits = 4;
    ctl_choose_toss_call(own);
    EXPECT_EQ(team.toss_call, 1);
    ctl_confirm_toss_call(own);
    EXPECT_EQ(team.toss_side_choice, 1);
    // Before the toss a confirmation always lets the captains meet; 1 only when both sides call alike.
    struct TossCase {
        uint8_t call, other_call, choice;
    };
    for (const TossCase c :
         {TossCase{0, 0, 255}, TossCase{1, 0, 255}, TossCase{255, 0, 255}, TossCase{1, 1, 1}}) {
        team.toss_side_choice = 0;
        team.toss_call = c.call;
        match_state.teams[1].toss_call = c.other_call;
        ctl_confirm_toss(own);
        EXPECT_EQ(team.toss_side_choice, c.choice) << int{c.call} << " against " << int{c.other_call};
    }

    // The restart side turns the team's plan; it is confirmed (made ready) only with no turn under way.
    team.plan = SetPlayPlan{};
    pad().menu_bits = 1;
    ctl_choose_restart_side(own);
    EXPECT_EQ(team.plan.turn, 2);
    pad().menu_bits = 2;
    ctl_choose_restart_side(own);
    EXPECT_EQ(team.plan.turn, 2);
    ctl_confirm_restart_side(own);
    EXPECT_EQ(team.plan.ready, 0u);
    team.plan.turn = 0;
    ctl_confirm_restart_side(own);
    EXPECT_EQ(team.plan.ready, 1u);
}

// The end the toss winner kicks to: on the 3D display the arrow swings from one end to the other and waits
// for its swing, but it must also make a call not made yet (nothing, or the heads-or-tails call of before the
// toss), or a human side could never call the toss there.
TEST_F(HumanControl, TheTossCallIsMadeByAnArrowOnEitherDisplay) {
    struct Case {
        uint8_t hardware, call, arrow; // arrow: left 4, right 8
        int32_t timer;
        uint8_t call_after;
        int32_t timer_after;
    };
    const Case cases[] = {
        {1, 0, 8, 0, 2, 70},    {1, 255, 4, 0, 1, 70}, {1, 1, 8, 0, 2, 70}, {1, 2, 4, 0, 1, 70},
        {1, 1, 4, 0, 1, 0},     {1, 1, 8, 30, 1, 30},  {1, 0, 0, 0, 0, 0},  {0, 0, 8, 0, 2, 0},
        {0, 255, 4, 30, 1, 30}, {0, 2, 8, 0, 2, 0},
    };
    MatchPlayer& own = man(0, 0);
    MatchTeam& team = match_state.teams[0];
    for (const Case& c : cases) {
        orb::base::switches.hardware_mode = c.hardware;
        team.toss_call = c.call;
        team.toss_side_choice = 0;
        toss_call_timer = c.timer;
        pad().menu_bits = c.arrow;
        ctl_choose_toss_call(own);
        const std::string name = std::to_string(c.hardware) + " " + std::to_string(c.call) + " " +
                                 std::to_string(c.arrow) + " " + std::to_string(c.timer);
        EXPECT_EQ(team.toss_call, c.call_after) << name;
        EXPECT_EQ(toss_call_timer, c.timer_after) << name;
        ctl_confirm_toss_call(own);
        EXPECT_EQ(team.toss_side_choice, c.call_after) << name;
    }
    orb::base::switches.hardware_mode = 0;
    toss_call_timer = 0;
}

// Whichever side confirms its kick-in play, the man put on the mark is the defending side's man nearest
// the mark, never one of the kickers.
TEST_F(HumanControl, TheManOnTheMarkIsTheDefendersWhicheverSideConfirms) {
    struct Case {
        bool human_kicks;
        bool kicker_named; // the set kicker chosen yet, or only the mark's awarded side known
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SetUp();
        MatchPlayer& own = man(0, 0);
        MatchPlayer& kicker = c.human_kicks ? own : man(1, 0);
        match_state.phase = PHASE_KICKIN;
        match_state.phases.stoppage_word = 1;
        match_state.mark = MarkPoint{};
        match_state.mark.x = 20000;
        match_state.mark.y = 0;
        match_state.mark.side_awarded = kicker.side;
        match_state.mark.side_penalised = other_side(kicker.side);
        match_state.roles.set_kicker = c.kicker_named ? ref_of(kicker) : NO_PLAYER;
        kicker.x = 20000;
        kicker.y = 0;
        // One man of each side near the mark: the kicking side's own man nearer still.
        MatchPlayer& mate = c.human_kicks ? man(0, 1) : man(1, 1);
        MatchPlayer& defender = c.human_kicks ? man(1, 2) : man(0, 2);
        mate.x = 20300;
        mate.y = 0;
        defender.x = 19000;
        defender.y = 600;
        ctl_confirm_set_play_variant(own);
        const MatchPlayer* marker = player_at(match_state.roles.man_on_mark);
        ASSERT_NE(marker, nullptr) << c.human_kicks << c.kicker_named;
        EXPECT_EQ(ref_of(*marker), ref_of(defender)) << c.human_kicks << c.kicker_named;
    }
}

// At a stoppage's choices an arrow newly pressed chooses and a button confirms, through the tick's pass,
// also while the team AI keeps taking the man's control flag as it walks him to his place.
TEST_F(HumanControl, AtAStoppageTheArrowsChooseAndAButtonConfirms) {
    struct Case {
        uint8_t phase;
        uint8_t arrow; // up 1, down 2, left 4, right 8
        bool flag_taken;
        int8_t turn, number;
        uint8_t toss_call;
    };
    const Case cases[] = {
        {PHASE_CENTRE_POSITIONS, 1, false, 2, 0, 0}, {PHASE_BALL_UP_POSITIONS, 2, true, -2, 0, 0},
        {PHASE_THROW_IN_RUCKS, 1, true, 1, 0, 0},    {PHASE_KICKIN, 8, true, 0, 1, 0},
        {PHASE_BEFORE_TOSS, 1, true, 0, 0, 1},       {PHASE_TOSS, 8, true, 0, 0, 2},
    };
    for (const Case& c : cases) {
        SetUp();
        MatchPlayer& own = man(0, 0);
        MatchTeam& team = match_state.teams[0];
        match_state.phase = c.phase;
        match_state.phases.stoppage_word = 1;
        match_state.mark.side_awarded = own.side;
        order_by(own.x, own.y);
        const auto tick = [&](uint8_t raw, uint8_t raw_set, uint32_t pressed) {
            if (c.flag_taken)
                own.flags &= static_cast<uint16_t>(~PLAYER_FLAG_HUMAN);
            input(raw, pressed);
            pad().raw_directions = raw;
            pad().raw_directions_set = raw_set;
            update_player_decisions();
        };
        tick(c.arrow, c.arrow, 0);
        tick(c.arrow, 0, 0); // held on: one step only
        EXPECT_EQ(team.plan.turn, c.turn) << int{c.phase};
        EXPECT_EQ(team.plan.number, c.number) << int{c.phase};
        EXPECT_EQ(team.toss_call, c.toss_call) << int{c.phase};
        EXPECT_EQ(team.plan.ready, 0u) << int{c.phase};
        EXPECT_EQ(team.toss_side_choice, 0) << int{c.phase};
        // The choice's turn has gone round; a button confirms.
        team.plan.turn = 0;
        tick(0, 0, 1);
        if (c.phase == PHASE_BEFORE_TOSS || c.phase == PHASE_TOSS)
            EXPECT_EQ(team.toss_side_choice, c.phase == PHASE_TOSS ? 2 : 255) << int{c.phase};
        else
            EXPECT_EQ(team.plan.ready, 1u) << int{c.phase};
    }
}

TEST_F(HumanControl, RotateSteeringTakesATopSpeedOfZeroAsOne) {
    MatchPlayer& own = man(0, 0);
    own.top_speed = 0;
    own.vel_x = 10;
    own.facing = 100;
    pad().turn_bits = 8 | 1; // turn right, forward
    steer_human_player(own);
    EXPECT_EQ(own.facing, 101); // the slowest turn at full speed
    EXPECT_EQ(own.ai_state, 6);
    own.top_speed = 30;
    own.vel_x = 0;
    pad().turn_bits = 4;
    steer_human_player(own);
    EXPECT_EQ(own.facing, 97);
    EXPECT_EQ(own.ai_state, 0);
}

} // namespace

namespace {

TEST_F(HumanControl, TheMarkContestTriesItsKindsInOrder) {
    MatchPlayer& own = man(0, 0);
    own.x = 0;
    own.y = 0;
    own.facing = 0;
    // A ball coming down just ahead of him.
    ball_flying(0, 400, 1400, 0, 700, false);
    match_state.ball.vy = 1 << 16;
    match_state.ball.vz = -(2 << 16);
    int32_t first = 0;
    for (int32_t kind : {60, 58, 59, 57}) {
        MatchPlayer probe = own;
        if (plan_contest_leap(probe, kind, nullptr, 0) != 0) {
            first = kind;
            break;
        }
    }
    ASSERT_NE(first, 0) << "the fixture's ball can be met";
    input(0, 2, 2);
    ctl_contest_mark(own);
    EXPECT_EQ(own.ai_state, first);
    // A ball on the ground is a bump's, not a leap's.
    own.ai_state = 0;
    ball_at(0, 400, 0);
    match_state.ball.state = 0;
    ctl_contest_mark(own);
    EXPECT_EQ(own.ai_state, 0);
}

TEST_F(HumanControl, PunchesAndTheBreakOff) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& other = man(1, 0);
    own.x = 0;
    own.y = 0;
    other.y = 0;
    for (const int16_t x : {int16_t{769}, int16_t{600}}) {
        match_state.phase = PHASE_OPEN_PLAY;
        other.x = x;
        other.fight_opponent = own.fight_opponent = NO_PLAYER;
        ctl_punch_2(own);
        EXPECT_EQ(match_state.phase == PHASE_MELEE, x == 600) << x;
    }
    EXPECT_EQ(own.fight_opponent, ref_of(other));
    EXPECT_EQ(other.fight_opponent, ref_of(own));
    EXPECT_TRUE(own.fight_action == 306 || own.fight_action == 298 || own.fight_action == 297);
    EXPECT_EQ(match_state.globals.fighters[0], ref_of(own));
    EXPECT_EQ(own.ai_state, 1);
    // Only the controller's first man throws punches.
    bind(PAD, {man(0, 3), own});
    own.fight_action = 0;
    ctl_punch_1(own);
    EXPECT_EQ(own.fight_action, 0);
    // Both buttons break it off.
    own.fight_words[1] = 2;
    other.flags |= PLAYER_FLAG_HUMAN;
    ctl_fight_special(own);
    EXPECT_EQ(own.anim_index, 364u);
    EXPECT_EQ(own.flags & PLAYER_FLAG_HUMAN, 0);
    EXPECT_EQ(other.flags & PLAYER_FLAG_HUMAN, 0);
    EXPECT_EQ(own.fight_words[1], 1);
}

TEST_F(HumanControl, PlayOnFromAMark) {
    MatchPlayer& kicker = man(0, 0);
    kicker.x = 1000;
    kicker.y = 1000;
    give_ball(kicker);
    match_state.phase = PHASE_MARK;
    // No arrow before play on: the computer takes him.
    input(0);
    ctl_play_on_check(kicker);
    EXPECT_EQ(kicker.flags & PLAYER_FLAG_HUMAN, 0);
    kicker.flags |= PLAYER_FLAG_HUMAN;
    input(8);
    ctl_play_on_check(kicker);
    EXPECT_EQ(match_state.phase, PHASE_MARK_MOVES_OFF);
    EXPECT_EQ(kicker.mark_x, 1000);
    ctl_play_on_check(kicker);
    EXPECT_EQ(kicker.ai_state, 6);
    EXPECT_EQ(match_state.events.kick_taken, 0u);
    kicker.x = 2100;
    ctl_play_on_check(kicker);
    EXPECT_EQ(match_state.events.kick_taken, 1u);
}

TEST_F(HumanControl, SmotherAKickFromInFront) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& kicker = man(1, 0);
    kicker.x = 0;
    kicker.y = 0;
    kicker.facing = 0;
    give_ball(kicker);
    struct Case {
        uint32_t anim;
        int16_t x, y;
        uint16_t facing;
        bool smothers;
    };
    const Case cases[] = {{21, 0, 300, 128, true},  {24, 40, 300, 128, true}, {5, 0, 300, 128, false},
                          {21, 300, 0, 192, false}, {21, 0, 300, 0, false},   {21, 0, -300, 0, false}};
    for (const Case& c : cases) {
        kicker.anim_index = c.anim;
        own.x = c.x;
        own.y = c.y;
        own.facing = c.facing;
        own.ai_state = 0;
        order_by(0, 0);
        ctl_smother(own);
        EXPECT_EQ(own.ai_state == 19, c.smothers) << c.anim << " " << c.x << " " << c.y << " " << c.facing;
    }
}

TEST_F(HumanControl, TheSpoilSteersAtATeamMate) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& mate = man(0, 1);
    own.x = 0;
    own.y = 0;
    own.leap_stage = 2;
    own.leap_target_x = 0;
    own.leap_target_y = 500;
    own.leap_ticks[0] = 10;
    mate.x = 1500;
    mate.y = 600;
    mate.move_speed = 0;
    input(8); // right
    ctl_steer_spoil(own);
    EXPECT_EQ(own.leap_heading, 64);
    EXPECT_EQ(own.leap_stage, 2);
    EXPECT_EQ(own.target_player, ref_of(mate));
    EXPECT_EQ(own.leap_target_x, 1500);
    // Nobody that way: a point 1280..3072 along the heading, give or take 16 steps.
    own.leap_stage = 2;
    input(4); // left
    ctl_steer_spoil(own);
    EXPECT_EQ(own.leap_heading, 192);
    EXPECT_EQ(own.target_player, NO_PLAYER);
    EXPECT_LT(own.leap_target_x, -1000);
}

} // namespace

namespace {

TEST_F(HumanControl, BumpAndSideTackleSpeedWindows) {
    MatchPlayer& own = man(0, 0);
    MatchPlayer& victim = man(1, 0);
    struct Case {
        int16_t distance; // straight ahead
        int32_t speed;    // his own, whole units
        bool tackle;      // the side-on tackle (else the bump)
        bool starts;
    };
    // The speed needed is the distance over 16 ticks: it must lie within 14..50 and near his own.
    const Case cases[] = {{400, 20, false, true},  {400, 10, false, false}, {200, 12, false, false},
                          {900, 50, false, false}, {700, 30, true, true},   {700, 30, false, false},
                          {1100, 64, true, false}};
    for (const Case& c : cases) {
        SetUp();
        own.x = 0;
        own.y = 0;
        own.facing = 0;
        own.run_speed = c.speed << 16;
        victim.x = 0;
        victim.y = c.distance;
        give_ball(victim);
        if (c.tackle) {
            ctl_tackle(own);
        } else {
            ctl_bump(own);
        }
        const uint32_t anim = c.tackle ? 375u : 264u;
        EXPECT_EQ(own.anim_index == anim, c.starts) << c.distance << " " << c.speed << " " << c.tackle;
    }
}

} // namespace
