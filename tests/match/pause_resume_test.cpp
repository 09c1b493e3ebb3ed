// Escape in the middle of a stoppage and back from the in-game menu: the match comes back with its sheets
// reloaded (start kind 3) and must go on from where it stood. Whole matches of short quarters, with the
// computer on both sides or the keyboard on the home side, are paused early, midway and late in each kind
// of stoppage they wait in, as the program leaves and resumes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/settings.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "human_scene.h"
#include "match/awards.h"
#include "match/phase_ids.h"
#include "match/setup.h"
#include "platform/controllers.h"
#include "platform/input_record.h"
#include "presentation/commentary.h"
#include "scripted_run.h"
#include "support/input_script.h"

namespace orbtest {
namespace {

using namespace orb::match;

// Who plays the home side: the computer, the keyboard pressing its button every three seconds, or the
// keyboard that answers only the choices made at the toss, the bounces, ball-ups, throw-ins and kick-ins
// and leaves its kicks to the deadline.
enum class Home { computer, keyboard, idle_keyboard };
const char* home_name(Home home) {
    return home == Home::computer ? "computer" : home == Home::keyboard ? "keyboard" : "idle keyboard";
}

// What the player does in the in-game menu before Resume Game; the pauses take them in turn.
enum class Menu { resume, interchange, settings };
const char* menu_name(Menu menu) {
    return menu == Menu::resume ? "resume" : menu == Menu::interchange ? "interchange" : "match settings";
}

constexpr const char* POINTS[3] = {"early", "midway", "late"};
// Game time the match is given after the resume to leave the stoppage with its clock moved: longer than
// any restart may wait for its men (the umpire's cap) and a kick-in's kicker his kick delay.
constexpr int32_t BOUND = 3600;
constexpr uint32_t MATCH_EXIT_LEFT_FOR_MENU = 3;

// The stoppage a phase belongs to; 0 for play and what is not waited in.
char stoppage_group(uint8_t phase) {
    switch (phase) {
    case 19:
    case 20:
    case 22:
    case 23:
    case 24:
        return 'T';
    case PHASE_GOAL:
        return 'G';
    case PHASE_CENTRE_RETURN:
        return 'W';
    case PHASE_CENTRE_POSITIONS:
    case PHASE_CENTRE_UMPIRE_READY:
    case PHASE_BOUNCE:
    case PHASE_CENTRE_BALL_UP:
        return 'C';
    case PHASE_BALL_UP_CALLED:
    case PHASE_BALL_UP_POSITIONS:
    case PHASE_BALL_UP_THROW:
    case PHASE_BALL_UP_AFTER_THROW:
        return 'U';
    case PHASE_THROW_IN_CALLED:
    case PHASE_THROW_IN_FETCH:
    case PHASE_THROW_IN_RUCKS:
    case PHASE_THROWN_IN:
        return 'I';
    case PHASE_MARK:
    case PHASE_KICKER_READY:
    case PHASE_MARK_MOVES_OFF:
    case PHASE_FREE_KICK:
        return 'M';
    case PHASE_BEHIND:
    case PHASE_KICKIN:
        return 'B';
    case PHASE_PERIOD_BREAK:
    case PHASE_BETWEEN_PERIODS:
        return 'Q';
    case PHASE_END_CODE_2:
    case PHASE_STOPPING_CODE_2:
        return 'H';
    default:
        return phase >= PHASE_KICKIN_FIRST_PLAN && phase <= PHASE_KICKIN_NO_PLAN ? 'S' : 0;
    }
}

bool waits_for_keyboard(uint8_t phase) {
    const char group = stoppage_group(phase);
    return group == 'T' || group == 'C' || group == 'U' || group == 'I' || phase == PHASE_KICKIN;
}

struct Occurrence {
    std::string name;
    int32_t start = 0;
};

// A set kick's name says which side takes it.
std::string taken(const std::string& name, Home home) {
    const bool keyboard =
        home != Home::computer && match_state.teams[0].team_side == match_state.mark.side_awarded;
    return name + (keyboard ? " (keyboard's)" : " (computer's)");
}

// The stoppage without who takes it.
std::string base_name(const std::string& name) {
    return name.substr(0, name.find(" ("));
}

// The stoppage's name as it begins, from what led to it.
std::string stoppage_name(char group, const std::string& previous, Home home) {
    switch (group) {
    case 'T':
        return "toss and choice of ends";
    case 'G':
        return "goal";
    case 'W':
        return previous == "goal" ? "walk back after a goal" : "walk back at a quarter's start";
    case 'C':
        return "centre bounce";
    case 'U':
        return "ball-up";
    case 'I':
        return "throw-in";
    case 'B':
        return taken("kick-in after a behind", home);
    case 'S':
        return taken("set-play choice", home);
    case 'Q':
        return "quarter break";
    case 'H':
        return "half-time break";
    default:
        break;
    }
    const MarkPoint& mark = match_state.mark;
    std::string name = "mark";
    if (match_state.phase == PHASE_FREE_KICK)
        name = mark.award_kind == AWARD_KICK_DEADLINE || mark.award_kind == AWARD_PROTECTED_ZONE
                   ? "50-metre penalty"
                   : "free kick";
    // The keyboard that never kicks leaves its marks and free kicks to the deadline.
    if (home == Home::idle_keyboard && name != "50-metre penalty" &&
        match_state.teams[0].team_side == mark.side_awarded)
        return "kick deadline";
    return taken(name, home);
}

std::vector<host::ScriptedInput> parse(const std::string& text) {
    std::vector<host::ScriptedInput> events;
    std::string error;
    EXPECT_TRUE(host::parse_input_script(text, &events, &error)) << error;
    return events;
}

std::string press(uint32_t at, int key) {
    orbtest::InputScript script;
    script.key_at(at, key);
    return script.text();
}

// What the menus do to the match between leaving it and Resume Game.
void visit_menu(Menu menu) {
    orb::teams::TeamSheet& sheet = orb::teams::match_settings.sheets[0];
    switch (menu) {
    case Menu::resume:
        break;
    case Menu::interchange:
        // The first on the bench for a forward, as the formation screen's OK stores it.
        std::swap(sheet.bench[0], sheet.lineup[16].squad_number);
        break;
    case Menu::settings:
        // Match Settings or Match Options, OK: the choice is stored for the next match (here four-minute
        // quarters, dry weather, push in the back); the running match keeps those it was launched with.
        orb::base::live_settings.word(orb::base::settings_offset::QUARTER_LENGTH) = 4;
        orb::base::live_settings.word(orb::base::settings_offset::WEATHER_SELECTION) = 0;
        orb::base::live_settings.word(orb::base::settings_offset::PUSH_IN_BACK) = 1;
        break;
    }
}

struct Watch {
    std::string stoppage;
    int point = 0;
    Menu menu = Menu::resume;
    int32_t tick = 0;
    int32_t clock = 0;
    int resumes_before = 0;
};

// A whole match, paused in its stoppages; its rows ("stoppage / point (menu)") and what each came to.
class PausedMatch {
public:
    PausedMatch(Home home, uint32_t seed) : home(home), seed(seed) {}

    // With `lengths` empty nothing is paused and each stoppage's usual length is noted; otherwise each
    // stoppage is paused at the first of its points not yet tried, two ticks in, halfway and four fifths
    // through its usual length, and once it has ended its other points are tried in later ones.
    void play(const std::map<std::string, int32_t>& lengths) {
        const bool pausing = !lengths.empty();
        // Presses an earlier match scheduled do not reach this one.
        host::headless_backend()->drop_scripted_events();
        reset_match_world();
        orb::base::switches.hardware_mode = 0;
        install_friendly(0, 1);
        build_field_tables();
        orb::teams::match_settings.quarter_length = 1;
        orb::platform::initialise_input(1, 1);
        constexpr uint8_t keys[8] = {203, 205, 200, 208, 44, 45, 46, 47};
        orb::platform::set_key_mapping(keys);
        if (home != Home::computer)
            orb::platform::set_controller_side(orb::platform::keyboard_controller_index(), -1);
        match_state.globals.match_exit_code = 0;
        start_match(START_NEW_MATCH);
        match_state.random.main = seed;
        match_state.random.ball = seed;
        team_options[0].auto_offload = 0;

        const uint32_t start = host::clock_ms();
        if (home == Home::keyboard) {
            // Z every three seconds, and Left now and then to call the toss.
            std::string script;
            for (uint32_t at = 1500; at < 30 * 60 * 1000; at += 3000)
                script += press(start + at, 44);
            for (uint32_t at = 20000; at < 45000; at += 6000)
                script += press(start + at, 203);
            host::schedule_input_script(*host::headless_backend(), parse(script));
        }
        const int32_t limit = 4 * 3720 * 12;
        Occurrence now;
        std::string previous;
        uint8_t last_phase = match_state.phase;
        char last_group = 0;
        int32_t escape_at = -1;
        int32_t open_play = 0;
        bool forcing = false;
        for (int32_t tick = 0; tick < limit; ++tick) {
            // The idle keyboard answers only the choices nobody else makes for it: the toss, its call,
            // the side to play at bounces, ball-ups and throw-ins, and the kick-in's set play; its kicks
            // it leaves to the deadline.
            if (home == Home::idle_keyboard && tick % 186 == 93 && waits_for_keyboard(match_state.phase)) {
                const uint32_t at = host::clock_ms() + 16;
                host::schedule_input_script(
                    *host::headless_backend(),
                    parse((match_state.phase == PHASE_TOSS ? press(at, 203) : "") + press(at + 1000, 44)));
            }
            host::advance_clock(static_cast<uint32_t>((tick + 1) * 1000 / 62 - tick * 1000 / 62));
            host::headless_backend()->poll_events();
            orb::platform::run_match_input_frame();
            match_update(tick);
            orb::presentation::update_caption_stages(match_state.phase);

            uint32_t& flags = match_state.clock.flags;
            if ((flags & MATCH_FLAG_END_LOOP) != 0) {
                if (match_state.globals.match_exit_code == MATCH_EXIT_LEFT_FOR_MENU) {
                    // Escape read after the stoppage had ended: that point was not tried there.
                    if (!watches.empty() && escape_at >= 0 &&
                        stoppage_group(match_state.phase) != group_of(watches.back().stoppage)) {
                        covered[watches.back().stoppage].erase(watches.back().point);
                        watches.pop_back();
                    }
                    // The menus, Resume Game, and the match taken up again as the match loop does.
                    visit_menu(watches.empty() ? Menu::resume : watches.back().menu);
                    orb::platform::clear_input();
                    flags &= ~(0x2000u | MATCH_FLAG_END_LOOP);
                    start_match(START_SHEETS_RELOADED);
                    ++resumes;
                    escape_at = -1;
                } else if (match_state.phase == PHASE_STOPPING_CODE_2) {
                    flags &= ~(MATCH_FLAG_END_LOOP | MATCH_FLAG_LEAVE_MENU | MATCH_FLAG_LEAVE_ABANDON);
                    start_match(START_NEXT_QUARTER_CONTROLS);
                } else {
                    finished = true;
                    break;
                }
            }
            // In the breaks Escape hurries the break on and opens no menu.
            if (escape_at >= 0 && tick - escape_at > 40)
                escape_at = -1;
            settle_watches(tick);

            const uint8_t phase = match_state.phase;
            const char group = stoppage_group(phase);
            // A new stoppage: another kind of wait, or a new award within one.
            const bool award = phase != last_phase && (phase == PHASE_MARK || phase == PHASE_FREE_KICK);
            if (group != last_group || (group != 0 && award)) {
                if (!now.name.empty()) {
                    if (!pausing)
                        seen_lengths[now.name].push_back(tick - now.start);
                    previous = now.name;
                }
                now = Occurrence{};
                if (group != 0)
                    now = Occurrence{stoppage_name(group, previous, home), tick};
            }
            last_phase = phase;
            last_group = group;
            // Throw-ins are rare in a short match: now and then the script brings one about.
            if (phase == PHASE_OPEN_PLAY && ++open_play % 1500 == 0)
                forcing = true;
            const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
            if (forcing && phase == PHASE_OPEN_PLAY && carrier != nullptr && !is_official(*carrier)) {
                forcing = false;
                if (tried("throw-in", pausing) < 3)
                    put_ball_over_the_line();
            }
            // The pauses are done once each stoppage has had its points tried and gone on.
            if (pausing && watches.empty() && all_tried(lengths)) {
                finished = true;
                break;
            }
            if (!pausing || escape_at >= 0 || now.name.empty())
                continue;
            const std::set<int>& done = covered[now.name];
            int point = 0;
            while (point < 3 && done.count(point) != 0)
                ++point;
            if (point == 3)
                continue;
            const auto known = lengths.find(now.name);
            const int32_t length = known != lengths.end() ? known->second : 60;
            const int32_t offsets[3] = {2, std::max(3, length / 2), std::max(4, length * 4 / 5)};
            if (tick - now.start != offsets[point])
                continue;
            // Escape, held as a person holds it; the match reads it in its next frames.
            host::schedule_input_script(*host::headless_backend(), parse(press(host::clock_ms() + 16, 1)));
            escape_at = tick;
            const Menu menu = MENUS[pauses++ % 3];
            watches.push_back(Watch{now.name, point, menu, tick, match_state.clock.clock, resumes});
            covered[now.name].insert(point);
        }
        for (const Watch& watch : watches)
            rows[row_name(watch)].push_back("the match ended before it went on");
        watches.clear();
    }

    std::map<std::string, int32_t> usual_lengths() const {
        std::map<std::string, int32_t> medians;
        for (auto [name, lengths] : seen_lengths) {
            std::sort(lengths.begin(), lengths.end());
            medians[name] = lengths[lengths.size() / 2];
        }
        return medians;
    }

    Home home;
    uint32_t seed;
    bool finished = false;
    std::map<std::string, std::vector<int32_t>> seen_lengths;
    std::map<std::string, std::set<int>> covered;
    // Each row paused and what went wrong after it (nothing when the match went on).
    std::map<std::string, std::vector<std::string>> rows;

private:
    static constexpr Menu MENUS[3] = {Menu::resume, Menu::interchange, Menu::settings};
    std::vector<Watch> watches;
    int resumes = 0;
    int pauses = 0;

    size_t tried(const std::string& name, bool pausing) {
        const auto seen = seen_lengths.find(name);
        return pausing ? covered[name].size() : seen != seen_lengths.end() ? seen->second.size() : 0;
    }

    bool all_tried(const std::map<std::string, int32_t>& lengths) {
        for (const auto& [name, length] : lengths)
            if (covered[name].size() < (name == "half-time break" ? 2u : 3u))
                return false;
        return true;
    }

    static std::string row_name(const Watch& watch) {
        return watch.stoppage + " / " + POINTS[watch.point] + " (" + menu_name(watch.menu) + ")";
    }

    // A pause is settled once the stoppage it came in has been left with the clock moved, or when the
    // match has stood too long after it.
    void settle_watches(int32_t tick) {
        for (auto it = watches.begin(); it != watches.end();) {
            const Watch& watch = *it;
            const char group = group_of(watch.stoppage);
            const bool left = stoppage_group(match_state.phase) != group;
            const bool clock_moved = match_state.clock.clock != watch.clock;
            const bool menu_seen = resumes > watch.resumes_before || group == 'Q' || group == 'H';
            if (left && clock_moved && menu_seen) {
                rows[row_name(watch)];
            } else if (tick - watch.tick > BOUND) {
                std::ostringstream why;
                why << "stood in phase " << int{match_state.phase} << " at clock " << match_state.clock.clock
                    << " (paused at clock " << watch.clock << ") countdown "
                    << match_state.globals.stoppage_countdown << " caption "
                    << orb::presentation::hud_state.caption.kind << " speaking "
                    << orb::presentation::commentary_is_speaking();
                rows[row_name(watch)].push_back(why.str());
            } else {
                ++it;
                continue;
            }
            it = watches.erase(it);
        }
    }

    // The ball, loosed from the carrier's hands, dribbles over the boundary line: a throw-in.
    static void put_ball_over_the_line() {
        const MatchPlayer* carrier = player_at(match_state.roles.ball_carrier);
        const int32_t wing = carrier->y < 0 ? -1 : 1;
        set_ball_carrier(nullptr);
        MatchBall& ball = match_state.ball;
        ball.x = std::clamp<int32_t>(carrier->x, -8000, 8000) * 65536;
        ball.y = wing * 16600 * 65536;
        ball.z = 0;
        ball.vx = ball.vz = 0;
        ball.vy = wing * 40000;
        ball.bounce_count = 3;
    }

    static char group_of(const std::string& name) {
        static const std::map<std::string, char> groups = {{"toss and choice of ends", 'T'},
                                                           {"goal", 'G'},
                                                           {"walk back after a goal", 'W'},
                                                           {"walk back at a quarter's start", 'W'},
                                                           {"centre bounce", 'C'},
                                                           {"ball-up", 'U'},
                                                           {"throw-in", 'I'},
                                                           {"mark", 'M'},
                                                           {"free kick", 'M'},
                                                           {"50-metre penalty", 'M'},
                                                           {"kick deadline", 'M'},
                                                           {"kick-in after a behind", 'B'},
                                                           {"set-play choice", 'S'},
                                                           {"quarter break", 'Q'},
                                                           {"half-time break", 'H'}};
        const auto found = groups.find(base_name(name));
        return found != groups.end() ? found->second : 0;
    }
};

// Each stoppage, with the computer on both sides and with the keyboard on the home side, paused early,
// midway and late (the half-time break, which comes once and which Escape hurries on, early and midway),
// each pause followed by Resume Game alone, by an interchange, or by Match Settings: the match goes on.
TEST(PauseResume, EveryStoppageGoesOnAfterTheMenu) {
    PlayerFigures figures;
    ScriptedWorld world;
    std::map<std::string, std::set<int>> points;
    std::set<std::string> names;
    // Short matches from a few seeds: between them they meet every stoppage to be paused, the set kicks of
    // both sides among them, where one course of play alone may miss a rare one.
    for (const uint32_t seed : {11u, 14u, 18u})
        for (const Home home : {Home::computer, Home::keyboard, Home::idle_keyboard}) {
            SCOPED_TRACE("seed " + std::to_string(seed));
            PausedMatch usual(home, seed);
            usual.play({});
            ASSERT_TRUE(usual.finished) << home_name(home) << ": the match without pauses did not end";
            PausedMatch run(home, seed);
            run.play(usual.usual_lengths());
            EXPECT_TRUE(run.finished) << home_name(home) << ": the paused match did not end";
            for (const auto& [name, tried] : run.covered) {
                points[base_name(name)].insert(tried.begin(), tried.end());
                if (!tried.empty())
                    names.insert(name);
            }
            for (const auto& [row, failures] : run.rows) {
                for (const std::string& failure : failures)
                    ADD_FAILURE() << home_name(home) << " / " << row << ": " << failure;
            }
        }
    for (const char* name :
         {"toss and choice of ends", "goal", "walk back after a goal", "walk back at a quarter's start",
          "centre bounce", "ball-up", "throw-in", "mark", "free kick", "50-metre penalty", "kick deadline",
          "kick-in after a behind", "set-play choice", "quarter break", "half-time break"})
        EXPECT_GE(points[name].size(), std::string(name) == "half-time break" ? 2u : 3u)
            << name << " was not paused at each point";
    // The set kicks, taken by the keyboard's side and by the computer's.
    for (const char* name : {"mark", "free kick", "kick-in after a behind", "set-play choice"})
        for (const char* side : {" (keyboard's)", " (computer's)"})
            EXPECT_EQ(names.count(std::string(name) + side), 1u) << name << side << " was not paused";
}

} // namespace
} // namespace orbtest
