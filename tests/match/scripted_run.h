// A whole match by script, for the match-run probe and the tick benchmark: set up by the match set-up
// from a data folder of its own, then the toss, the centre bounce, a goal, a behind and its kick-in, the
// first quarter's break, half time and the resume, the third quarter's break and the final siren.
#pragma once

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "club_fixture.h"
#include "competition/lineup.h"
#include "generated_data.h"
#include "host/paths.h"
#include "marker_pictures.h"
#include "match/field.h"
#include "match/interchange.h"
#include "match/setup.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/skeleton.h"
#include "scripted_match.h"

namespace orbtest {

// A folder holding the marker pictures the set-up reads; removed with the object.
class ScriptedWorld {
public:
    ScriptedWorld() {
        char pattern[] = "/tmp/orb99_scripted_XXXXXX";
        const char* made = mkdtemp(pattern);
        directory = made != nullptr ? made : "";
        write_marker_pictures(directory);
        // The rest comes from the data tree beside the executable.
        copy_generated_match_data(host::install_dir(), directory);
        host::set_install_dir(directory);
    }
    ~ScriptedWorld() {
        host::reset_paths();
        std::error_code ignored;
        std::filesystem::remove_all(directory, ignored);
    }
    ScriptedWorld(const ScriptedWorld&) = delete;
    ScriptedWorld& operator=(const ScriptedWorld&) = delete;

    std::string directory;
};

// The player model and animations of the built tree, loaded as the start-up loads them: without them no
// animation plays to its release, so nobody the players' AI plays ever lets go of the ball. Construct it
// before a ScriptedWorld moves the install folder.
class PlayerFigures {
public:
    PlayerFigures() {
        orb::players::load_player_model();
        orb::players::load_player_anims();
        orb::players::build_action_anim_tables();
    }
    ~PlayerFigures() {
        orb::players::reset_player_anims();
        orb::players::free_player_model();
    }
    PlayerFigures(const PlayerFigures&) = delete;
    PlayerFigures& operator=(const PlayerFigures&) = delete;
};

// A new match from the match set-up, for the software display or the hardware one; a non-zero seed then
// replaces both random streams.
inline void start_scripted_match(uint32_t seed = 0, int quarter_minutes = 0, bool hardware_display = false) {
    using namespace orb::match;
    reset_match_world();
    orb::base::switches.hardware_mode = hardware_display ? 1 : 0;
    install_two_clubs();
    build_field_tables();
    if (quarter_minutes > 0)
        orb::teams::match_settings.quarter_length = static_cast<uint32_t>(quarter_minutes);
    orb::match::match_state.globals.match_exit_code = 0;
    start_match(START_NEW_MATCH);
    if (seed != 0) {
        match_state.random.main = seed;
        match_state.random.ball = seed;
    }
}

// The whole match; false as soon as a phase the script waits for does not come.
inline bool run_scripted_match(ScriptedMatch& match, uint32_t seed = 0) {
    using namespace orb::match;
    start_scripted_match(seed);
    // The script plays every kick itself: the players' AI stays out of it.
    ScriptedMatch::freeze_players(true);
    auto side_player = [](uint8_t side, int slot, int16_t x, int16_t y) -> MatchPlayer& {
        MatchPlayer& p = team_player(match_state.teams[0].team_side == side ? 0 : 1, slot);
        p.x = x;
        p.y = y;
        return p;
    };
    auto end_quarter = [&](uint8_t until) {
        match_state.clock.clock = 1;
        return match.run_until(until, 5000);
    };
    // The match loop stops at these and clears them when it starts the next period.
    auto resume = [&](int kind) {
        match_state.clock.flags &= ~(MATCH_FLAG_END_LOOP | MATCH_FLAG_LEAVE_MENU | MATCH_FLAG_LEAVE_ABANDON);
        start_match(kind);
    };
    if (!match.run_until(PHASE_OPEN_PLAY, 5000))
        return false;
    // A goal.
    ScriptedMatch::kick(side_player(2, 5, 20000, 0), 27000, 0, 24, BALL_AIMED_KICK);
    if (!match.run_until(PHASE_CENTRE_RETURN, 2000) || !match.run_until(PHASE_OPEN_PLAY, 5000))
        return false;
    // A behind and its kick-in.
    ScriptedMatch::kick(side_player(1, 6, -20000, 0), -27000, 2600, 24, BALL_AIMED_KICK);
    if (!match.run_until(PHASE_KICKIN, 2000))
        return false;
    MatchPlayer* taker = player_at(match_state.roles.set_kicker);
    if (taker == nullptr)
        return false;
    taker->x = match_state.mark.x;
    taker->y = match_state.mark.y;
    set_ball_carrier(taker);
    if (!match.run_until(72, 2000))
        return false;
    ScriptedMatch::kick(*taker, 0, 3000, 32, 0);
    if (!match.run_until(PHASE_OPEN_PLAY, 2000))
        return false;
    // Quarter time, half time and the resume, three-quarter time, the final siren.
    if (!end_quarter(PHASE_CENTRE_RETURN) || !match.run_until(PHASE_OPEN_PLAY, 5000))
        return false;
    if (!end_quarter(PHASE_STOPPING_CODE_2))
        return false;
    match.run(400);
    if ((match_state.clock.flags & CLOCK_END_FADE) == 0)
        return false;
    resume(START_NEXT_QUARTER_CONTROLS);
    if (!match.run_until(PHASE_OPEN_PLAY, 5000))
        return false;
    if (!end_quarter(PHASE_CENTRE_RETURN) || !match.run_until(PHASE_OPEN_PLAY, 5000))
        return false;
    if (!end_quarter(PHASE_STOPPING_CODE_0))
        return false;
    match.run(1000);
    return (match_state.clock.flags & CLOCK_END_FADE) != 0;
}

// The two database clubs of a computer match, by their index in the built-in team database; with
// `friendly.fixture` set the match takes the test fixture's two clubs and sheets instead.
struct FriendlyClubs {
    int home = 0;
    int away = 1;
    bool fixture = false;
};
inline FriendlyClubs friendly_clubs;

// A friendly of two database clubs set up the way the menus and the launch set one up: the built-in
// database, every line-up and role at its default, the single-match words, the match settings screen's
// defaults (weather clear, location 2, day, normal speed, fights off), the interchange bench of four,
// both sides' sheets from their clubs' stored line-ups, the clubs bound and the standings written. The
// difficulty is where a fresh start leaves it (50): the game-type screen's Exhibition goes straight on.
inline void install_friendly(int home, int away) {
    using namespace orb::competition;
    using namespace orb::teams;
    reset_database_store();
    reset_match_settings();
    default_game();
    match_settings.weather = 4;
    match_settings.bench_size = 4;
    match_settings.home_team = static_cast<int8_t>(home);
    match_settings.away_team = static_cast<int8_t>(away);
    match_settings.quarter_length = 4;
    match_settings.weather = 3;
    match_settings.ground = 2;
    match_settings.time_of_day = 0;
    match_settings.turbo_mode = 0;
    match_settings.fight_level = 0;
    apply_team_tactics(0);
    apply_team_tactics(1);
    bind_match_clubs();
    std::memcpy(orb::match::club_standing, orb::match::CLUB_RANKS, sizeof orb::match::CLUB_RANKS);
    orb::match::reset_interchange();
}

// A whole computer-against-computer match of quarters of `minutes`, nobody scripted: from start_match to
// the final siren, restarting after the half-time stop with start kind 2 as the match loop does. The clubs
// are those of `friendly_clubs`, set up as the game sets up a friendly.
// `each_tick` runs after every tick (with the tick number) and may stop the match by returning false.
// True when the final siren came.
template <typename F> bool play_computer_match(uint32_t seed, int minutes, int32_t& ticks, F&& each_tick) {
    using namespace orb::match;
    if (friendly_clubs.fixture) {
        const RepresentativeClubs representative;
        start_scripted_match(seed, minutes);
    } else {
        reset_match_world();
        orb::base::switches.hardware_mode = 0;
        install_friendly(friendly_clubs.home, friendly_clubs.away);
        build_field_tables();
        orb::teams::match_settings.quarter_length = static_cast<uint32_t>(minutes);
        match_state.globals.match_exit_code = 0;
        start_match(START_NEW_MATCH);
        if (seed != 0) {
            match_state.random.main = seed;
            match_state.random.ball = seed;
        }
    }
    const int32_t limit = minutes * 4 * 3720 * 8 + 40000;
    for (ticks = 0; ticks < limit; ++ticks) {
        match_update(ticks);
        orb::presentation::update_caption_stages(match_state.phase);
        if (!each_tick(ticks))
            return false;
        if ((match_state.clock.flags & CLOCK_END_FADE) == 0)
            continue;
        if (match_state.phase == PHASE_STOPPING_CODE_2) {
            match_state.clock.flags &=
                ~(MATCH_FLAG_END_LOOP | MATCH_FLAG_LEAVE_MENU | MATCH_FLAG_LEAVE_ABANDON | CLOCK_END_FADE);
            start_match(START_NEXT_QUARTER_CONTROLS);
        } else if (match_state.phase == PHASE_STOPPING_CODE_0) {
            ++ticks;
            return true;
        }
    }
    return false;
}

} // namespace orbtest
