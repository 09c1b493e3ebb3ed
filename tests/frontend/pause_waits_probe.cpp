// pause_waits_probe [/3d|/sw] [MS]: the whole program, headless, played by a person on the keyboard who takes
// the home club, answers each wait of his side with Z (Left and Z for the choice of ends), presses Z every
// three seconds in open play, and leaves the match for the in-game menu once in each kind of wait his side
// meets: Escape some way into it, Resume Game in the menu, then answers the wait as before. Once he lets his
// own set kick run out of time, so that the other side walks its 50 metres, and pauses that walk too. His
// input is decided from what the match shows, look by look on the virtual clock, so the same build walks the
// same road every time, whatever the course of play.
//
// The stoppages a short stretch of play seldom brings (a throw-in, a kick-in, a ball-up, a free kick and a
// mark to his side) come about in open play as the umpire's rules call them: the ball dribbles over the
// boundary line, or over the goal line his side defends for a behind; the umpire decides a ball-up or a free
// kick against the other side's man nearest the ball; or the ball comes to his man nearest it and the umpire
// pays him a mark.
//
// Prints, flushed as they happen (MS: the virtual clock):
//   paused [W] phase P clock C at MS        the match was left for the menu in wait W
//   resumed [W] phase P clock C at MS       Resume Game took it up again
//   answered [W] after M ms press N ms      the wait was his no longer (his side had answered it, or the
//                                           phase moved on), M ms of game time after Resume and N ms after
//                                           his first press since (-1: none)
//   left [W] after M ms press N ms          the match moved on from the paused phase, timed the same way
//   kicked [W] after M ms press N ms        his set kick (at his mark, his kick meter, his free kick) left
//                                           his man's boot, timed the same way
//   went on [W] play after O ms clock C     back in open play O ms after Resume, its clock C moved
//   stood [W] phase P clock C at MS         not back in open play a minute after Resume
//   escape missed [W]                       the wait ended before the match took his Escape
//   forced <stoppage> at MS                 a stoppage brought about, as above
//   done <reason> at MS                     the window closed: every wait paused, the match over, or the
//                                           time allowed gone
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/startup.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "host/process.h"
#include "hwdisplay/view_transitions.h"
#include "match/awards.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/orders.h"
#include "match/person_waits.h"
#include "match/phase_fade.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "players/positioning.h"

namespace {

using namespace orb::match;

constexpr int KEY_ESCAPE = 1, KEY_LEFT = 203, KEY_Z = 44;
constexpr uint32_t LOOK_MS = 100;
// Into a wait before Escape (the second argument, in ms, when given); a wait that ended first is tried
// again at its next coming, at once.
uint32_t pause_into_ms = 700;
// Resume Game this long after the menu shows.
constexpr uint32_t MENU_MS = 1000;
// Escape again when the match has not taken it by then.
constexpr uint32_t ESCAPE_AGAIN_MS = 2500;
// After Resume, open play must come back within this.
constexpr uint32_t STAND_MS = 60000;
// Open play this long before a stoppage is brought about, and at least this long between two.
constexpr uint32_t PLAY_BEFORE_FORCING_MS = 2000;
constexpr uint32_t BUDGET_MS = 15 * 60 * 1000;
constexpr const char* FIFTY_METRES = "the 50-metre walk";
constexpr const char* THROW_IN = "throw-in: the side to play";
constexpr const char* KICK_IN = "kick-in: the set-play choice";
constexpr const char* BALL_UP = "ball-up: the side to play";
constexpr const char* FREE_KICK = "free kick or the 50-metre walk: the kicker to his mark";
constexpr const char* MARK = "mark: the kicker to his mark";
constexpr const char* KICK_METER = "the kicker ready: the kick meter";

enum class Stage { play, escaping, menu, answering };

// A pause, from Escape until the match is in open play again.
struct Watch {
    std::string wait;
    uint8_t phase = 0;
    int32_t clock = 0;
    uint32_t resumed_at = 0;
    uint32_t first_press = 0;
    bool resumed = false;
    bool answered = false;
    bool kicked = false;
};

struct Person {
    Stage stage = Stage::play;
    bool match_on = false;
    bool closing = false;
    // The menu: shown when, and whether Resume is still to be clicked.
    uint32_t menu_at = 0;
    bool menu_waiting = false;
    // Open play came since the last look (it may last a tick: a pending ball-up is called at once).
    bool open_play_seen = false;
    // The wait as last seen, and since when.
    std::string wait;
    uint32_t wait_since = 0;
    uint32_t next_press = 0;
    uint32_t open_play_since = 0;
    uint32_t forced_at = 0;
    std::set<std::string> paused;
    std::set<std::string> went_on;
    std::set<std::string> missed_once;
    uint32_t escape_at = 0;
    int escapes = 0;
    std::vector<Watch> watches; // the last one is the pause under way
};
Person person;

void print(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

std::string standing() {
    return " phase " + std::to_string(match_state.phase) + " clock " +
           std::to_string(match_state.clock.clock) + " at " + std::to_string(host::clock_ms());
}

void schedule(const std::string& text) {
    std::vector<host::ScriptedInput> events;
    std::string error;
    if (!host::parse_input_script(text, &events, &error)) {
        std::fprintf(stderr, "pause_waits_probe: %s\n", error.c_str());
        host::exit_process(1);
    }
    host::schedule_input_script(*host::headless_backend(), events);
}

// A key held 150 ms, `after` ms from now.
void press(int key, uint32_t after = 0) {
    const uint32_t at = host::clock_ms() + after;
    schedule(std::to_string(at) + " key " + std::to_string(key) + " down\n" + std::to_string(at + 150) +
             " key " + std::to_string(key) + " up\n");
}

void click(int x, int y) {
    const uint32_t at = host::clock_ms();
    schedule(std::to_string(at) + " pointer " + std::to_string(x) + " " + std::to_string(y) + "\n" +
             std::to_string(at + 300) + " button 0 down\n" + std::to_string(at + 450) + " button 0 up\n");
}

void close_window(const char* reason) {
    if (person.closing)
        return;
    person.closing = true;
    print(std::string("done ") + reason + " at " + std::to_string(host::clock_ms()));
    schedule(std::to_string(host::clock_ms()) + " close\n");
}

bool starts_with(const char* line, const char* prefix) {
    return std::strncmp(line, prefix, std::strlen(prefix)) == 0;
}

// His side's kick, traced as it leaves his man's boot: the set kick a pause of his mark, his kick meter or
// his free kick waited for.
void kicked() {
    const uint32_t now = host::clock_ms();
    for (Watch& watch : person.watches) {
        const bool set_kick = watch.wait == MARK || watch.wait == KICK_METER || watch.wait == FREE_KICK;
        if (!set_kick || watch.resumed_at == 0 || watch.kicked)
            continue;
        watch.kicked = true;
        print("kicked [" + watch.wait + "] after " + std::to_string(now - watch.resumed_at) + " ms press " +
              std::to_string(watch.first_press != 0 ? int(now - watch.first_press) : -1) + " ms");
    }
}

// The program's trace: the match on and off, the menu shown.
void on_trace(const char* line) {
    Person& p = person;
    if (starts_with(line, "match on")) {
        p.match_on = true;
        if (p.stage == Stage::menu && starts_with(line, "match on, start kind 3")) {
            p.stage = Stage::answering;
            p.watches.back().resumed_at = host::clock_ms();
        }
    } else if (starts_with(line, "match off")) {
        p.match_on = false;
        if (p.stage == Stage::escaping && starts_with(line, "match off, exit code 3")) {
            p.stage = Stage::menu;
            print("paused [" + p.watches.back().wait + "]" + standing());
        } else if (starts_with(line, "match off, exit code 0")) {
            close_window("the match is over");
        }
    } else if (starts_with(line, "human kick ")) {
        kicked();
    } else if (std::strcmp(line, "match phase 1") == 0) {
        p.open_play_seen = true;
    } else if (std::strcmp(line, "screen In game menu") == 0) {
        p.menu_at = host::clock_ms();
        p.menu_waiting = true;
    }
}

// The wait of his side now, or the other side's walk after his kick ran out of time; empty for none.
std::string wait_now() {
    if (const PersonWait* row = person_wait_now())
        return row->name;
    const MarkPoint& mark = match_state.mark;
    if (match_state.phase == PHASE_FREE_KICK &&
        (mark.award_kind == AWARD_KICK_DEADLINE || mark.award_kind == AWARD_PROTECTED_ZONE))
        return FIFTY_METRES;
    return {};
}

bool paused(const char* wait) {
    return person.paused.count(wait) != 0;
}

// The waits he pauses: the table's, but for those that are a kick under way rather than a wait (play on from
// the mark, the kick-in's walk back and its kicker ready, a set play's kicker ready), and the walk.
bool to_pause(const std::string& wait) {
    if (wait == FIFTY_METRES)
        return true;
    for (const PersonWait& row : person_waits())
        if (row.name == wait)
            return row.phase < PHASE_KICKIN_FIRST_PLAN && row.phase != PHASE_MARK_MOVES_OFF &&
                   row.phase != PHASE_KICKIN_WALK_BACK && row.phase != PHASE_KICKIN_READY;
    return false;
}

bool all_paused() {
    for (const PersonWait& row : person_waits())
        if (to_pause(row.name) && !paused(row.name))
            return false;
    return paused(FIFTY_METRES);
}

// His own set kick, which he leaves to run out of time while the walk it brings is still to be paused: once
// his mark, his kick meter and his free kick have been paused and have gone on.
bool leaves_it_to_the_deadline() {
    const std::set<std::string>& on = person.went_on;
    if (paused(FIFTY_METRES) || on.count(MARK) == 0 || on.count(KICK_METER) == 0 ||
        on.count(FREE_KICK) == 0 || person_wait_now() == nullptr)
        return false;
    const uint8_t phase = match_state.phase;
    return phase == PHASE_MARK || phase == PHASE_KICKER_READY || phase == PHASE_MARK_MOVES_OFF ||
           phase == PHASE_FREE_KICK;
}

// What a person does with the match before him: answers his side's wait, and plays on.
void play(const std::string& wait) {
    const uint32_t now = host::clock_ms();
    const uint8_t phase = match_state.phase;
    if (now < person.next_press || leaves_it_to_the_deadline())
        return;
    if (phase == PHASE_TOSS && !wait.empty()) {
        // The choice of ends: an arrow, then the button.
        press(KEY_LEFT);
        press(KEY_Z, 800);
        person.next_press = now + 2500;
    } else {
        press(KEY_Z);
        person.next_press = now + (phase == PHASE_OPEN_PLAY ? 3000 : 1500);
    }
    for (Watch& watch : person.watches)
        if (watch.resumed_at != 0 && watch.first_press == 0)
            watch.first_press = now;
}

// The ball, loosed from whoever has it, dribbles over the boundary line on its wing.
void put_ball_over_the_line() {
    MatchBall& ball = match_state.ball;
    const int32_t wing = ball.y < 0 ? -1 : 1;
    const int32_t x = std::clamp<int32_t>(whole(ball.x), -8000, 8000);
    set_ball_carrier(nullptr);
    ball.x = x * 65536;
    ball.y = wing * 16600 * 65536;
    ball.z = 0;
    ball.vx = ball.vz = 0;
    ball.vy = wing * 40000;
    ball.bounce_count = 3;
}

// The ball, loosed from whoever has it, flies low and fast from just in front of the goal line his side
// defends over it, between a goal post and a behind post: a behind, and his side kicks in.
void put_ball_over_his_goal_line(int his_team) {
    const int32_t end = match_state.teams[his_team].team_side == 2 ? -1 : 1;
    set_ball_carrier(nullptr);
    MatchBall& ball = match_state.ball;
    ball.x = from_whole(end * (GOAL_LINE_X - 64));
    ball.y = from_whole(1600);
    ball.z = from_whole(60);
    ball.vy = ball.vz = 0;
    ball.vx = from_whole(end * 8);
    // In flight, as a kick leaves it: what the last kick or bounce left in its state would hold it at rest.
    ball.state = BALL_MOVING;
    ball.gravity = BALL_GRAVITY;
    ball.bounce_count = 0;
}

// In open play, the next stoppage his side has not yet been paused in.
void bring_about_a_stoppage() {
    Person& p = person;
    const uint32_t now = host::clock_ms();
    if (match_state.phase != PHASE_OPEN_PLAY) {
        p.open_play_since = 0;
        return;
    }
    if (p.open_play_since == 0)
        p.open_play_since = now;
    if (now - p.open_play_since < PLAY_BEFORE_FORCING_MS || now - p.forced_at < PLAY_BEFORE_FORCING_MS ||
        fade_pending() || orb::hwdisplay::view_transition_active() != 0 ||
        match_state.mark.pending_decision != DECISION_NONE)
        return;
    const int his = team_is_human(match_state.teams[0]) ? 0 : 1;
    const auto nearest_to_ball = [](int team) {
        const MatchBall& ball = match_state.ball;
        return player_at(static_cast<PlayerRef>(orb::players::find_nearest_team_player(
            match_state.teams[team].team_side, whole(ball.x), whole(ball.y))));
    };
    const char* forced = nullptr;
    if (!paused(THROW_IN)) {
        put_ball_over_the_line();
        forced = "throw-in";
    } else if (!paused(KICK_IN)) {
        put_ball_over_his_goal_line(his);
        forced = "behind";
    } else if (!paused(BALL_UP)) {
        if (MatchPlayer* offender = nearest_to_ball(1 - his)) {
            match_state.mark.offender = ref_of(*offender);
            match_state.mark.pending_decision = DECISION_BALL_UP;
            forced = "ball-up";
        }
    } else if (!paused(FREE_KICK)) {
        if (MatchPlayer* offender = nearest_to_ball(1 - his)) {
            match_state.mark.offender = ref_of(*offender);
            match_state.mark.pending_decision = DECISION_FREE_KICK;
            forced = "free kick";
        }
    } else if (!paused(MARK) || !paused(KICK_METER) || !paused(FIFTY_METRES)) {
        // The ball comes to his man nearest it, who is paid a mark.
        if (MatchPlayer* marker = nearest_to_ball(his)) {
            set_ball_carrier(marker);
            award_mark();
            forced = "mark";
        }
    }
    if (forced != nullptr) {
        p.forced_at = now;
        p.open_play_since = 0;
        print(std::string("forced ") + forced + " at " + std::to_string(now));
    }
}

// Each pause goes on once the match is back in open play with its clock moved.
void settle_watches() {
    const uint32_t now = host::clock_ms();
    auto& watches = person.watches;
    for (auto it = watches.begin(); it != watches.end();) {
        Watch& watch = *it;
        if (watch.resumed_at == 0) {
            ++it;
            continue;
        }
        if (!watch.resumed) {
            watch.resumed = true;
            print("resumed [" + watch.wait + "]" + standing());
        }
        const bool last = std::next(it) == watches.end();
        if (last && person.stage == Stage::answering) {
            const std::string since =
                " after " + std::to_string(now - watch.resumed_at) + " ms press " +
                std::to_string(watch.first_press != 0 ? int(now - watch.first_press) : -1) + " ms";
            if (!watch.answered && wait_now() != watch.wait) {
                watch.answered = true;
                print("answered [" + watch.wait + "]" + since);
            }
            if (match_state.phase != watch.phase) {
                print("left [" + watch.wait + "]" + since);
                person.stage = Stage::play;
            }
        }
        if ((match_state.phase == PHASE_OPEN_PLAY || person.open_play_seen) &&
            match_state.clock.clock != watch.clock) {
            print("went on [" + watch.wait + "] play after " + std::to_string(now - watch.resumed_at) +
                  " ms clock " + std::to_string(match_state.clock.clock));
            person.went_on.insert(watch.wait);
        } else if (now - watch.resumed_at > STAND_MS) {
            print("stood [" + watch.wait + "]" + standing());
            if (last)
                person.stage = Stage::play;
        } else {
            ++it;
            continue;
        }
        it = watches.erase(it);
    }
    person.open_play_seen = false;
}

void look() {
    host::headless_backend()->script_event(LOOK_MS, look);
    Person& p = person;
    const uint32_t now = host::clock_ms();
    if (p.closing)
        return;
    if (now > BUDGET_MS) {
        close_window("out of time");
        return;
    }
    if (p.menu_waiting && now - p.menu_at >= MENU_MS) {
        p.menu_waiting = false;
        click(305, 100); // Resume Game
    }
    if (!p.match_on)
        return;
    const std::string wait = wait_now();
    if (wait != p.wait) {
        p.wait = wait;
        p.wait_since = now;
    }
    settle_watches();
    switch (p.stage) {
    case Stage::play: {
        if (all_paused() && p.watches.empty()) {
            close_window("every wait paused");
            return;
        }
        const uint32_t into = p.missed_once.count(wait) != 0 ? 0 : pause_into_ms;
        if (to_pause(wait) && p.paused.count(wait) == 0) {
            // He holds his answer to a wait he is about to leave the match in.
            if (now - p.wait_since < into)
                return;
            press(KEY_ESCAPE);
            p.stage = Stage::escaping;
            p.paused.insert(wait);
            p.watches.push_back(Watch{wait, match_state.phase, match_state.clock.clock});
            p.escape_at = now;
            p.escapes = 1;
            return;
        }
        if (p.watches.empty())
            bring_about_a_stoppage();
        play(wait);
        return;
    }
    case Stage::escaping:
        if (now - p.escape_at < ESCAPE_AGAIN_MS)
            return;
        if (wait == p.watches.back().wait && p.escapes < 4) {
            // Not taken (a view was closing or opening): pressed again, as a person would.
            press(KEY_ESCAPE);
            p.escape_at = now;
            ++p.escapes;
            return;
        }
        print("escape missed [" + p.watches.back().wait + "]");
        p.missed_once.insert(p.watches.back().wait);
        p.paused.erase(p.watches.back().wait);
        p.watches.pop_back();
        p.stage = Stage::play;
        return;
    case Stage::menu:
        return;
    case Stage::answering:
        // He answers as ever, a second after the match is back.
        if (now - p.watches.back().resumed_at >= 1000)
            play(wait);
        return;
    }
}

} // namespace

int main(int argc, char** argv) {
    host::install_backend(std::make_unique<host::HeadlessBackend>());
    std::string problem;
    if (!host::start_headless_session(&problem)) {
        std::fprintf(stderr, "pause_waits_probe: %s\n", problem.c_str());
        return 1;
    }
    host::set_trace_hook(on_trace);
    const bool hardware = argc > 1 && std::strcmp(argv[1], "/3d") == 0;
    if (argc > 2)
        pause_into_ms = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
    // The controller screen: Left takes the keyboard to the home club, Return starts the match.
    schedule("1500 key 203 down\n1650 key 203 up\n2500 key 28 down\n2650 key 28 up\n");
    host::headless_backend()->script_event(3000, look);
    const std::string exe = host::executable_path();
    orb::app::WinMain(1, exe.c_str(), hardware ? "/nm /3d" : "/nm", 10);
}
