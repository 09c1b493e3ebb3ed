// The scripted match with the generated animations loaded, so the players' frame events act on it: a goal
// kicked through the kick animation's release.
#include <gtest/gtest.h>

#include "match/scripted_run.h"
#include "motion_fixture.h"
#include "players/anim_control.h"

namespace orbtest {
namespace {

TEST(EventsMatch, GoalKickedThroughTheReleaseThenTheNextBounce) {
    using namespace orb::match;
    load_motion_data();
    host::reset_paths();
    ScriptedWorld world;
    ScriptedMatch match;
    start_scripted_match();
    ASSERT_TRUE(match.run_until(PHASE_OPEN_PLAY, 5000));
    MatchPlayer& k = team_player(match_state.teams[0].team_side == 2 ? 0 : 1, 5);
    k.x = 20000;
    k.y = 0;
    k.facing = 64;
    set_ball_carrier(&k);
    match_state.events.kick_x = 27000;
    match_state.events.kick_y = 0;
    match_state.events.kick_kind = 24;
    k.flags |= PLAYER_FLAG_KICKING;
    orb::players::set_player_anim(k, 22, 0, 1.0);
    k.flags |= PLAYER_FLAG_ONE_SHOT;
    // The boot meets the ball at the kick's release frame, and the goal umpire's signal follows.
    ASSERT_TRUE(match.run_until(PHASE_GOAL, 400));
    EXPECT_EQ(match_state.roles.last_kicker, ref_of(k));
    ASSERT_TRUE(match.run_until(PHASE_CENTRE_RETURN, 2000));
    // From here the script plays the men's parts, as the other scripted sequences do.
    ScriptedMatch::freeze_players(true);
    // The second centre bounce goes to open play, not to a free kick.
    ASSERT_TRUE(match.run_until_any({PHASE_OPEN_PLAY, PHASE_FREE_KICK}, 5000))
        << match.changes() << " now " << int{match_state.phase};
    EXPECT_EQ(match_state.phase, PHASE_OPEN_PLAY);
    EXPECT_EQ(match_state.mark.pending_decision, 0);
    orb::players::reset_player_anims();
    orb::players::free_player_model();
}

} // namespace
} // namespace orbtest
