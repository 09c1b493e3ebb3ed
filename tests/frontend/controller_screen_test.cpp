// The controller screen's move rule and sides: the limit of four on the teams, the order of left and
// right, pictures that are still sliding, the computer's teams in a competition, and the sides put back.
#include <gtest/gtest.h>

#include "competition/competition.h"
#include "frontend/controller_screen.h"
#include "frontend/icons.h"
#include "frontend/screens.h"
#include "host/clock.h"
#include "platform/controllers.h"
#include "platform/input.h"

using namespace orb;
using namespace orb::frontend;
using namespace orb::base;

namespace {

constexpr uint32_t LEFT = platform::DIR_LEFT;
constexpr uint32_t RIGHT = platform::DIR_RIGHT;

// Five joysticks and the keyboard listed, every one in the middle at rest.
class ControllerScreen : public testing::Test {
protected:
    void SetUp() override {
        platform::reset_controllers();
        platform::controllers.controller_record_count = platform::CONTROLLER_COUNT;
        platform::controllers.controller_joystick_count = 5;
        platform::controllers.keyboard_controller = 6; // after the joysticks and the one between
        reset_controller_screen();
        // The resets come before the assignments that follow, or they would wipe the teams chosen
        // for the test. Teams 3 and 12 differ, so a check on the team number also tells which side
        // was taken.
        teams::reset_match_settings();
        teams::competition_state = teams::CompetitionState{};
        teams::game_type = teams::GAME_SINGLE;
        teams::match_settings.home_team = 3;
        teams::match_settings.away_team = 12;
        ControllerScreenState& s = controller_state;
        s.count = 6;
        for (int32_t i = 0; i < s.count; ++i) {
            s.entries[i].listed = 1;
            s.entries[i].kind = i == 5 ? KIND_KEYBOARD : KIND_JOYSTICK;
        }
    }
    // The runner and the icon table are not reset here, so a test that changes them has to put
    // them back itself.
    void TearDown() override {
        platform::reset_controllers();
        reset_controller_screen();
    }
    // The entry's picture reaches its column.
    static void settle(int32_t e) {
        ControllerEntry& entry = controller_state.entries[e];
        entry.motion = MOTION_REST;
        entry.position = platform::controller_side(controller_record_of(e)) < 0   ? COLUMN_HOME
                         : platform::controller_side(controller_record_of(e)) > 0 ? COLUMN_AWAY
                                                                                  : COLUMN_MIDDLE;
    }
};

TEST_F(ControllerScreen, AFifthControllerIsRefusedEitherSideUntilOneGoesBack) {
    for (int32_t e : {0, 1, 2})
        move_controller(e, LEFT);
    // Three on the home side and one on the away side make four, so the limit counts both teams
    // together.
    move_controller(3, RIGHT);
    for (int32_t e = 0; e < 4; ++e)
        settle(e);
    for (const uint32_t direction : {LEFT, RIGHT}) {
        // Cleared on each pass so that the second direction has to raise the message itself.
        controller_state.message = 0;
        move_controller(5, direction);
        EXPECT_EQ(controller_state.message, 5) << direction;
        EXPECT_EQ(platform::controller_side(6), 0) << direction;
        EXPECT_EQ(controller_state.entries[5].motion, MOTION_REST) << direction;
    }
    // This frees one of the four places, leaving three taken, so the keyboard's next move is
    // accepted.
    move_controller(1, RIGHT); // from the home column back to the middle
    EXPECT_EQ(platform::controller_side(1), 0);
    EXPECT_EQ(teams::match_settings.controller_teams[1], -1);
    move_controller(5, LEFT);
    EXPECT_EQ(platform::controller_side(6), -1) << "the keyboard's own record";
    // The team is stored by entry, 5, although the side just checked is stored by record, 6.
    EXPECT_EQ(teams::match_settings.controller_teams[5], 3);
    EXPECT_EQ(controller_state.entries[5].motion, MOTION_TO_HOME);
}

TEST_F(ControllerScreen, MovesFollowTheColumnAndIgnoreASlidingPicture) {
    struct Case {
        const char* name;
        uint8_t position;
        uint32_t motion;
        uint32_t directions;
        // In this table 7 and 99 are marks that no move writes. A case expecting them expects the
        // side and the team to be left untouched.
        int side_after;
        uint32_t motion_after;
        int16_t team_after;
    } cases[] = {
        {"left and right together end on the away side", COLUMN_MIDDLE, MOTION_REST, LEFT | RIGHT, 1,
         MOTION_TO_AWAY, 12},
        {"left from the middle", COLUMN_MIDDLE, MOTION_REST, LEFT, -1, MOTION_TO_HOME, 3},
        {"left from the away column", COLUMN_AWAY, MOTION_REST, LEFT, 0, MOTION_TO_MIDDLE, -1},
        {"left on the home column", COLUMN_HOME, MOTION_REST, LEFT, 7, MOTION_REST, 99},
        {"right on the away column", COLUMN_AWAY, MOTION_REST, RIGHT, 7, MOTION_REST, 99},
        {"still sliding", COLUMN_MIDDLE, MOTION_TO_HOME, RIGHT, 7, MOTION_TO_HOME, 99},
    };
    // All cases reuse entry 0, so side, team, position and motion are set afresh before each move.
    for (const Case& c : cases) {
        platform::set_controller_side(0, 7);
        teams::match_settings.controller_teams[0] = 99;
        ControllerEntry& entry = controller_state.entries[0];
        entry.position = c.position;
        entry.motion = c.motion;
        move_controller(0, c.directions);
        EXPECT_EQ(platform::controller_side(0), c.side_after) << c.name;
        EXPECT_EQ(entry.motion, c.motion_after) << c.name;
        EXPECT_EQ(teams::match_settings.controller_teams[0], c.team_after) << c.name;
    }
    // An entry that is not listed moves nothing.
    move_controller(6, LEFT);
    // With a count of 6 the valid entries are 0 to 5, so 6 and -1 lie just outside either end.
    move_controller(-1, LEFT);
    EXPECT_EQ(platform::controller_side(6), 0);
}

TEST_F(ControllerScreen, AnArrowMovesTheControllerShownInItsRowAndNothingBelowTheList) {
    controller_state.count = 3;
    controller_state.first_row = 1;
    Icon arrow;
    arrow.message_byte = static_cast<uint8_t>(LEFT);
    // The row is added to the first row shown: 1 + 2 = 3, which equals the count of 3 and so is
    // one past the last entry.
    arrow.entry_index = 2; // row 2 now shows entry 3, which is not listed
    controller_arrow_pressed(ICON_SELECTED, &arrow, nullptr);
    for (int32_t n = 0; n < 7; ++n)
        EXPECT_EQ(platform::controller_side(n), 0) << n;
    // Now 1 + 1 = 2, the last listed entry, and joystick entry 2 is also record 2.
    arrow.entry_index = 1;
    controller_arrow_pressed(ICON_SELECTED, &arrow, nullptr);
    EXPECT_EQ(platform::controller_side(2), -1);
}

TEST_F(ControllerScreen, InACompetitionOnlyAHumanTeamTakesAController) {
    teams::game_type = teams::GAME_PREMIERSHIP;
    // Control is looked up by team number, so the home team, 3, is the computer's and the away
    // team, 12, is a human's. The same controller is then refused on the left and accepted on the
    // right.
    teams::competition_state.team_control[3] = teams::TEAM_COMPUTER;
    teams::competition_state.team_control[12] = teams::TEAM_HUMAN;
    move_controller(0, LEFT);
    EXPECT_EQ(controller_state.message, 4);
    EXPECT_EQ(platform::controller_side(0), 0);
    move_controller(0, RIGHT);
    EXPECT_EQ(platform::controller_side(0), 1);
}

TEST_F(ControllerScreen, BackPutsTheSidesOfEntryBackAndEscapeChoosesItsHandler) {
    for (int32_t n = 0; n < CONTROLLER_ENTRIES; ++n)
        controller_state.saved_sides[n] = n % 3 - 1;
    // The saved side of record 2 is 2 % 3 - 1 = 1, and this move sets it to -1, so the restore has
    // a real change to undo.
    move_controller(2, LEFT);
    restore_controller_sides();
    for (int32_t n = 0; n < CONTROLLER_ENTRIES; ++n)
        EXPECT_EQ(platform::controller_side(n), n % 3 - 1) << n;

    set_controller_escape(0);
    // Cleared first, so that the result checked below can only come from the handler.
    runner.screen_result = 0;
    ASSERT_NE(runner.escape_handler, nullptr);
    runner.escape_handler(nullptr);
    EXPECT_EQ(runner.screen_result, RESULT_BACK);
    set_controller_escape(1);
    EXPECT_TRUE(controller_state.quit_on_escape);
    // The runner outlives the test, so the handler is taken off again.
    runner.escape_handler = nullptr;
}

// The keyboard alone on the screen: its picture slides 6 pixels a step and stops exactly on each column.
TEST_F(ControllerScreen, SlidesEndOnTheColumnsAndTheFirstFrameFollowsTheSidesHeld) {
    reset_icon_table();
    platform::controllers.controller_joystick_count = 0;
    // With no joysticks, entry 0 is the keyboard on record 1. Below, sides are therefore read at 1
    // but teams at 0.
    platform::controllers.keyboard_controller = 1;
    ControllerScreenState& s = controller_state;
    s.count = 1;
    s.entries[0].kind = KIND_KEYBOARD;
    s.entries[0].x = MIDDLE_X;
    s.entries[0].y = 180;
    s.message_time = host::clock_ms();
    // The side is set directly, without move_controller, so the frame itself has to notice that
    // picture and side disagree.
    platform::set_controller_side(1, -1);
    runner.steps = 4;
    const auto slide_to_rest = [&] {
        int frame = 0;
        // The body runs before the test because the first slide begins with the entry at rest; a
        // plain while would stop before any frame. The cap of 100 frames ends the loop if a
        // picture never arrives.
        do
            controller_screen_frame(nullptr);
        while (++frame < 100 && s.entries[0].motion != MOTION_REST);
        return s.entries[0].x;
    };
    // The record is on the home team already: the first frame sends the picture there.
    EXPECT_EQ(slide_to_rest(), HOME_X);
    EXPECT_EQ(s.entries[0].position, COLUMN_HOME);
    EXPECT_EQ(s.entries[0].arrived, 1);
    // No move was made, so the team was filled in by the frames.
    EXPECT_EQ(teams::match_settings.controller_teams[0], 3);
    // One press crosses one column, so going from home to away takes two moves, each made after
    // the previous slide has ended.
    move_controller(0, RIGHT);
    EXPECT_EQ(slide_to_rest(), MIDDLE_X);
    EXPECT_EQ(s.entries[0].position, COLUMN_MIDDLE);
    move_controller(0, RIGHT);
    EXPECT_EQ(slide_to_rest(), AWAY_X);
    EXPECT_EQ(s.entries[0].position, COLUMN_AWAY);
    EXPECT_EQ(platform::controller_side(1), 1);
    move_controller(0, LEFT);
    EXPECT_EQ(slide_to_rest(), MIDDLE_X);
    // The name follows the picture.
    EXPECT_EQ(s.entries[0].name.x, MIDDLE_X + 30);
    EXPECT_EQ(s.entries[0].name.y, 180 + 9);
    // Both the icon table and the step count are shared with later tests, and TearDown leaves them
    // alone.
    clear_icon_table();
    runner.steps = 0;
}

} // namespace
