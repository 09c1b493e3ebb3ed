// orb99_monkey SEED MINUTES [--3d] [--road [--road-kind 1..6]] [--intro] [--shrink-seconds S] [--out DIR]
// orb99_monkey --replay FILE [--3d] [--intro] [--until MS] [--out DIR]
// orb99_monkey --screens      (the names of every screen, for summing up several runs)
//
// A careless player: random, human-shaped input over the whole program, headless, on the virtual clock.
// Each life of the program runs in a child process (the game's code in-process, its input decided frame
// by frame from what is on show) while the parent watches for crashes, sanitizer reports and hangs. Every
// event the child hands the program is written as a line of the headless input script, so a finding's
// script replays it (ORB99_INPUT=FILE, or --replay); the parent shrinks that script before keeping it.
// Same seed, same run: the input depends only on the seed and on what the program shows.
#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/startup.h"
#include "base/heap.h"
#include "frontend/icons.h"
#include "frontend/screens.h"
#include "host/backend.h"
#include "host/clock.h"
#include "host/headless/headless_backend.h"
#include "host/headless/input_script.h"
#include "host/process.h"
#include "match/loop_state.h"
#include "match/person_waits.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "platform/controllers.h"
#include "platform/input.h"

#include "given_time.h"

namespace fs = std::filesystem;

namespace {

// Every screen an entry of the program opens, by the name it traces when it opens.
const char* const ALL_SCREENS[] = {
    "In game menu",
    "configuration",
    "controller_setup",
    "demosplash",
    "difficulty",
    "display options",
    "file_browser",
    "final eight",
    "formation2",
    "friendly team selection",
    "game_type",
    "hints",
    "joystick configuration",
    "key configuration",
    "ladder",
    "main menu",
    "match options",
    "match settings",
    "match statistics",
    "medical report",
    "no joystick",
    "replay memory",
    "report_error",
    "results",
    "round",
    "round results",
    "sound configuration",
    "squad editor",
    "team formation",
    "team list",
    "tribunal findings",
    "welcome",
    "winner",
};

// Screens the program has that no entry of any menu opens: they count neither way.
const char* const UNREACHABLE_SCREENS[] = {"in-game hints"};

// A life whose game clock stands still this long is hung. The time counted is the real time the machine
// gave the program (given_time.h): a loaded machine holds a program back, but never makes a finding.
constexpr uint32_t HANG_MS = 5000;
// Once the life has ended itself the clock stands still by design while the program exits, and a
// sanitizer's leak check then waits on a helper task of its own, whose waiting for a processor no thread
// of the program shows: only an exit this long is a hang.
constexpr uint32_t EXIT_HANG_MS = 120000;
constexpr uint32_t STUCK_SCREEN_MS = 10 * 60 * 1000;
// A match whose phase and clock both stand this long in play (its menus, its pause key and the replay
// viewer not counted) has frozen, however often the player leaves it for the menu and comes back: far
// longer than any stoppage waits for its men, a kicker, his deadline or a break.
constexpr uint32_t STILL_MATCH_MS = 3 * 60 * 1000;
// A match standing this long in play waits, most likely, for a human side's choice (the toss's call, its
// end, a set play): the player reads its prompt and makes the choice, with the stick or the arrows and a
// button, and again this often while it stands.
constexpr uint32_t ANSWER_AFTER_MS = 10000;
constexpr uint32_t ANSWER_EVERY_MS = 4000;
constexpr uint32_t ONE_COLOUR_MS = 3000;
// The picture on show is looked at this often (game clock): a one-colour stretch is caught once it
// outlasts ONE_COLOUR_MS by at most this much.
constexpr uint32_t LOOK_EVERY_MS = 100;
// A replay without an end of its own runs this long past the script's last event, for what it set going.
constexpr uint32_t REPLAY_TAIL_MS = 5000;

// What a child tells its parent while it runs; shared memory survives the child's crash.
struct Status {
    std::atomic<uint32_t> virtual_ms{0};
    std::atomic<uint32_t> progress{0}; // bumped on every frame and every pump
    uint32_t saved = 0;
    uint32_t loaded = 0;
    uint32_t finding_ms = 0;
    int finished = 0; // 1: the budget or the script's end was reached
    char finding[600] = {};
    char waited[300] = {}; // a match that stood waiting for a person nobody played: no finding
};
Status* status = nullptr;

// splitmix64: the same numbers on every machine and library.
struct Random {
    uint64_t state;
    uint64_t next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
    int32_t range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(below(uint32_t(hi - lo + 1))); }
    bool chance(uint32_t per_thousand) { return below(1000) < per_thousand; }
};

// ---------------------------------------------------------------------------------------------------
// The child: one life of the program.

struct Life {
    Random random{0};
    bool generate = true;
    uint32_t budget_ms = 0;
    uint32_t until_ms = 0; // replay: the run ends here
    std::string data_home;
    FILE* script = nullptr;
    uint32_t actions = 0;
    std::string last_screen = "start";
    std::string last_popup;
    uint32_t last_change_ms = 0;
    std::map<std::string, uint32_t> taken; // screen + entry: times chosen
    std::set<const void*> startup_blocks;  // live when the front end started
    int road = 0;                          // the road walked first (Road), and how far along it
    size_t road_step = 0;
    uint32_t road_clicks[16] = {};
    uint64_t frame_sample = 0; // a sample of the picture on show, and when it last changed
    uint32_t frame_changed_ms = 0;
    uint32_t mono_since = 0;
    uint32_t mono_colour = 0;
    bool mono = false;
    int32_t pointer_x = 320, pointer_y = 240;
    bool pad = false;      // a pad is plugged in
    bool match_on = false; // between a match's "match on" and "match off"
    // The match's phase and clock as last seen moving, and the time in play since.
    int32_t still_phase = -1;
    int32_t still_clock = 0;
    uint32_t still_ms = 0;
    uint32_t watched_ms = 0;
    // The choices made on the human sides' controllers while the match stood (a button, at the toss one
    // after the stick or an arrow went left or right): none, and the match only waited for a person;
    // some, and it would not move for them.
    uint32_t still_presses = 0;
    uint32_t held_buttons[orb::platform::CONTROLLER_COUNT] = {};
    bool pushed_aside[orb::platform::CONTROLLER_COUNT] = {};
    uint32_t answered_ms = 0;  // the player's last choice made for a standing match
    bool frozen_plant = false; // MONKEY_PLANT_FREEZE_AT: the plant has caught the match's phase and clock
    FILE* looks = nullptr;     // MONKEY_LOG_LOOKS: each look's game time and picture sample
};
Life life;

void record_finding(std::string text) {
    if (status->finding[0] != '\0')
        return;
    // One line: it heads the reproducer as a comment and ends the run's report.
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    std::snprintf(status->finding, sizeof status->finding, "%s", text.c_str());
    status->finding_ms = host::clock_ms();
}

std::string current_screen() {
    using namespace orb::frontend;
    if (runner.popup_depth > 0 && !life.last_popup.empty())
        return life.last_popup;
    if (runner.current_full_screen != nullptr && runner.current_full_screen->name != nullptr)
        return runner.current_full_screen->name;
    return life.last_screen;
}

void on_trace(const char* event) {
    const std::string line = event;
    const uint32_t now = host::clock_ms();
    if (line.rfind("screen ", 0) == 0 || line.rfind("flow ", 0) == 0 || line == "launch_match" ||
        line.rfind("in-game menu", 0) == 0 || line.rfind("competition", 0) == 0 ||
        line == "begin_replay_view" || line == "end_replay_view" ||
        // A match going on (a long quarter, the attract mode's matches one after another) is no screen
        // stuck: its phases move on.
        line.rfind("match phase ", 0) == 0 || line.rfind("attract match ", 0) == 0)
        life.last_change_ms = now;
    if (line.rfind("match on", 0) == 0 || line.rfind("match off", 0) == 0)
        life.match_on = line.rfind("match on", 0) == 0;
    if (line.rfind("screen ", 0) == 0) {
        life.last_screen = line.substr(7);
        life.last_popup = life.last_screen;
    }
    if (line == "run_front_end")
        for (uint32_t i = 0; i < orb::base::tracked_block_count(); ++i)
            life.startup_blocks.insert(orb::base::tracked_block_at(i));
    // The blocks the start-up made live for the whole run and go with the process; a block a screen or
    // a match made and still held at exit is one its owner forgot.
    if (line == "release_tracked_table") {
        uint32_t left = 0;
        for (uint32_t i = 0; i < orb::base::tracked_block_count(); ++i)
            left += life.startup_blocks.count(orb::base::tracked_block_at(i)) == 0 ? 1 : 0;
        if (left != 0)
            record_finding(std::to_string(left) + " tracked-heap blocks made after start-up left at exit");
    }
}

void on_file(const std::string& path, bool written) {
    if (path.rfind(life.data_home, 0) != 0)
        return;
    (written ? status->saved : status->loaded) += 1;
}

[[noreturn]] void end_life(int code) {
    status->finished = 1;
    if (life.script != nullptr)
        std::fflush(life.script);
    host::exit_process(code);
}

void replay_watch();

class MonkeyBackend : public host::HeadlessBackend {
public:
    int message_box(const std::string& title, const std::string& text, unsigned flags) override {
        record_finding("message box [" + title + "] " + text);
        return HeadlessBackend::message_box(title, text, flags);
    }
    void present(const host::Frame& frame) override {
        HeadlessBackend::present(frame);
        if (look_due())
            look_at(frame);
        tick();
    }
    // Pictures are made only when looked at: making every one cost the most of a run.
    void present_unmade(uint64_t source_checksum) override {
        HeadlessBackend::present_unmade(source_checksum);
        if (look_due())
            look_at(capture());
        tick();
    }
    // The software 3D device draws only the frames that are looked at: the rest are never seen, and
    // drawing them cost the most of a run on the 3D display. The game's clock stands still through a
    // frame, so the frame drawn is the one looked at. MONKEY_DRAW_EVERY_FRAME=1 draws them all, to show
    // that this changes nothing. (The software display's match draws every frame: its fades show the
    // last frame drawn.)
    bool sees_3d_drawing() const override {
        static const bool every = std::getenv("MONKEY_DRAW_EVERY_FRAME") != nullptr;
        return every || !looked || host::clock_ms() - last_look_ms >= LOOK_EVERY_MS;
    }
    bool reads_pictures() const override { return true; }
    void poll_events() override {
        tick();
        HeadlessBackend::poll_events();
        if (!life.generate)
            replay_watch();
    }

private:
    uint32_t last_look_ms = 0;
    bool looked = false;
    bool look_due() {
        const uint32_t now = host::clock_ms();
        if (looked && now - last_look_ms < LOOK_EVERY_MS)
            return false;
        looked = true;
        last_look_ms = now;
        return true;
    }
    static void tick() {
        status->virtual_ms.store(host::clock_ms());
        status->progress.fetch_add(1);
        planted_stall();
        watch_match();
    }
    // A match that stands still is found, counting only the game time spent in play. A freeze planted
    // for the tests that see it found (MONKEY_PLANT_FREEZE_AT, a game time): from there the match's phase
    // and clock are held where they stand, whatever the match does, as a match of its own frozen would.
    static void watch_match() {
        const uint32_t now = host::clock_ms();
        const uint32_t step = now - life.watched_ms;
        life.watched_ms = now;
        using orb::match::match_state;
        if (!life.match_on)
            return;
        static const char* const plant = std::getenv("MONKEY_PLANT_FREEZE_AT");
        if (plant != nullptr && now >= std::strtoul(plant, nullptr, 10)) {
            if (!life.frozen_plant) {
                life.frozen_plant = true;
                life.still_phase = match_state.phase;
                life.still_clock = match_state.clock.clock;
            }
            match_state.phase = static_cast<uint8_t>(life.still_phase);
            match_state.clock.clock = life.still_clock;
        }
        if (orb::match::match_loop.hold_frame != 0 || orb::match::replay_playing != 0)
            return;
        const uint32_t presses = human_side_choices();
        if (match_state.phase != life.still_phase || match_state.clock.clock != life.still_clock) {
            life.still_phase = match_state.phase;
            life.still_clock = match_state.clock.clock;
            life.still_ms = 0;
            life.still_presses = 0;
            std::fill(std::begin(life.pushed_aside), std::end(life.pushed_aside), false);
            return;
        }
        life.still_ms += step;
        life.still_presses += presses;
        // MONKEY_STILL_MATCH_S shortens the bound for the tests that plant a freeze.
        static const char* const bound_s = std::getenv("MONKEY_STILL_MATCH_S");
        static const uint32_t bound = bound_s != nullptr
                                          ? static_cast<uint32_t>(std::strtoul(bound_s, nullptr, 10)) * 1000
                                          : STILL_MATCH_MS;
        if (life.still_ms > bound) {
            const std::string where = " in phase " + std::to_string(life.still_phase) + " at clock " +
                                      std::to_string(life.still_clock) + " for " +
                                      std::to_string(bound / 1000) + " s of play";
            // Only a phase that waits for a person, and for a side a controller plays, may stand while
            // nobody answers. One whose wait the game bounds stands no longer than its bound: standing the
            // whole three minutes it is stuck all the same, but a shortened bound may come first.
            const orb::match::PersonWait* wait = orb::match::person_wait_now();
            if (life.still_presses == 0 && wait != nullptr && (!wait->bounded || bound < STILL_MATCH_MS)) {
                std::snprintf(
                    status->waited, sizeof status->waited,
                    "the match waited for a person%s (%s), no choice made on a human side's controller",
                    where.c_str(), wait->name);
                end_life(0);
            }
            record_finding("the match stood still" + where + ", " + std::to_string(life.still_presses) +
                           " choices made on the human sides' controllers");
            end_life(4);
        }
    }
    // Buttons newly held, since the last look, on the controllers that play for a side: at the toss, where
    // a side chooses its end left or right before its button, only those after such a push.
    static uint32_t human_side_choices() {
        const orb::platform::ControllersState& all = orb::platform::controllers;
        const bool toss = orb::match::match_state.phase == orb::match::PHASE_TOSS;
        uint32_t presses = 0;
        for (int i = 0; i < orb::platform::CONTROLLER_COUNT; ++i) {
            const orb::platform::ControllerState& record = all.records[i];
            const bool plays = record.present != 0 && record.side != 0;
            const uint32_t held = plays ? record.buttons : 0;
            if (plays && (record.directions & (orb::platform::DIR_LEFT | orb::platform::DIR_RIGHT)) != 0)
                life.pushed_aside[i] = true;
            if (!toss || life.pushed_aside[i])
                presses += static_cast<uint32_t>(std::popcount(held & ~life.held_buttons[i]));
            life.held_buttons[i] = held;
        }
        return presses;
    }
    // A stall planted for the tests that see it found (MONKEY_PLANT_STALL=spin|sleep, from the game time
    // MONKEY_PLANT_STALL_AT): the program stops there, busy or asleep, as a fault of its own would stop it.
    static void planted_stall() {
        static const char* const kind = std::getenv("MONKEY_PLANT_STALL");
        static const char* const at = std::getenv("MONKEY_PLANT_STALL_AT");
        if (kind == nullptr || host::clock_ms() < (at != nullptr ? std::strtoul(at, nullptr, 10) : 0))
            return;
        if (std::strcmp(kind, "sleep") == 0)
            for (;;)
                pause();
        volatile uint64_t turns = 0;
        for (;;)
            turns = turns + 1;
    }
    static void look_at(const host::Frame& frame) {
        if (frame.rgb.empty())
            return;
        const uint32_t now_ms = host::clock_ms();
        uint64_t sample = 0xCBF29CE484222325ull;
        for (size_t i = 0; i < frame.rgb.size(); i += 61)
            sample = (sample ^ frame.rgb[i]) * 0x100000001B3ull;
        if (life.looks != nullptr)
            std::fprintf(life.looks, "%u %016llx\n", now_ms, static_cast<unsigned long long>(sample));
        if (sample != life.frame_sample) {
            life.frame_sample = sample;
            life.frame_changed_ms = now_ms;
        }
        const uint32_t first = frame.rgb[0];
        const bool one =
            std::all_of(frame.rgb.begin(), frame.rgb.end(), [first](uint32_t p) { return p == first; });
        const uint32_t now = host::clock_ms();
        if (!one || !life.mono || first != life.mono_colour) {
            life.mono = one;
            life.mono_colour = first;
            life.mono_since = now;
            return;
        }
        if (now - life.mono_since > ONE_COLOUR_MS) {
            char text[160];
            std::snprintf(text, sizeof text, "one-colour frame #%06x for more than %u ms on %s", first,
                          ONE_COLOUR_MS, current_screen().c_str());
            record_finding(text);
            end_life(3);
        }
    }
};

// Script lines: written as they are decided, in time order.
void write_line(uint32_t at, const std::string& text) {
    std::fprintf(life.script, "%u %s\n", at, text.c_str());
}

using host::ScriptedInput;

struct Planned {
    uint32_t at;
    ScriptedInput event;
};

ScriptedInput key_event(int32_t code, bool down) {
    ScriptedInput e;
    e.kind = ScriptedInput::Kind::key;
    e.code = code;
    e.down = down;
    return e;
}
ScriptedInput pointer_event(int32_t x, int32_t y) {
    ScriptedInput e;
    e.kind = ScriptedInput::Kind::pointer;
    e.x = std::clamp(x, 0, 639);
    e.y = std::clamp(y, 0, 479);
    return e;
}
ScriptedInput button_event(int32_t button, bool down) {
    ScriptedInput e;
    e.kind = ScriptedInput::Kind::button;
    e.code = button;
    e.down = down;
    return e;
}
ScriptedInput pad_button_event(int32_t button, bool down) {
    ScriptedInput e;
    e.kind = ScriptedInput::Kind::joystick_button;
    e.joystick = 0;
    e.code = button;
    e.down = down;
    return e;
}

ScriptedInput pad_axis_event(int32_t axis, int32_t value) {
    ScriptedInput e;
    e.kind = ScriptedInput::Kind::joystick_axis;
    e.joystick = 0;
    e.code = axis;
    e.x = value;
    return e;
}

std::string line_for(const ScriptedInput& e) {
    switch (e.kind) {
    case ScriptedInput::Kind::key:
        return "key " + std::to_string(e.code) + (e.down ? " down" : " up");
    case ScriptedInput::Kind::pointer:
        return "pointer " + std::to_string(e.x) + " " + std::to_string(e.y);
    case ScriptedInput::Kind::button:
        return "button " + std::to_string(e.code) + (e.down ? " down" : " up");
    case ScriptedInput::Kind::close:
        return "close";
    case ScriptedInput::Kind::joystick_button:
        return "joystick " + std::to_string(e.joystick) + " button " + std::to_string(e.code) +
               (e.down ? " down" : " up");
    case ScriptedInput::Kind::joystick_axis:
        return "joystick " + std::to_string(e.joystick) + " axis " + std::to_string(e.code) + " " +
               std::to_string(e.x);
    default:
        return "# ?";
    }
}

// Keyboard codes of the key table (set-1, +128 extended).
constexpr int32_t K_ESC = 1, K_RETURN = 28, K_TAB = 15, K_BACK = 14, K_SPACE = 57;
constexpr int32_t K_UP = 200, K_DOWN = 208, K_LEFT = 203, K_RIGHT = 205, K_PGUP = 201, K_PGDN = 209;
constexpr int32_t K_HOME = 199, K_Z = 44, K_X = 45, K_C = 46, K_V = 47, K_R = 19, K_P = 25;
constexpr int32_t ARROWS[] = {K_UP, K_DOWN, K_LEFT, K_RIGHT};
constexpr int32_t BUTTONS[] = {K_Z, K_X, K_C, K_V};

int32_t function_key(uint32_t n) { // F1..F12
    return n < 10 ? 59 + int32_t(n) : (n == 10 ? 87 : 88);
}
int32_t letter_or_digit(Random& r) {
    static constexpr int32_t codes[] = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 30, 31,
                                        32, 33, 34, 35, 36, 37, 38, 44, 45, 46, 47, 48,
                                        49, 50, 2,  3,  4,  5,  6,  7,  8,  9,  10, 11};
    return codes[r.below(sizeof codes / sizeof codes[0])];
}

void press_key(std::vector<Planned>& plan, uint32_t& t, int32_t code) {
    plan.push_back({t, key_event(code, true)});
    t += uint32_t(life.random.range(80, 400));
    plan.push_back({t, key_event(code, false)});
}

// A button of the match: a key, or with a pad plugged in, in a match, now and then one of its buttons.
// The controller screen's arrows, clicked, put the pad on a team as readily as the keyboard; a player who
// never touched it would leave his team waiting at its first centre bounce for its choice. Elsewhere (and
// without a pad) the draws are as they were, so the roads' seeds walk the same way.
void press_match_button(std::vector<Planned>& plan, uint32_t& t) {
    if (life.pad && life.match_on && life.random.chance(500)) {
        const int32_t button = int32_t(life.random.below(4));
        plan.push_back({t, pad_button_event(button, true)});
        t += uint32_t(life.random.range(80, 400));
        plan.push_back({t, pad_button_event(button, false)});
        return;
    }
    press_key(plan, t, BUTTONS[life.random.below(4)]);
}

// A run: an arrow held, or with a pad plugged in, in a match, now and then its stick pushed the same way,
// with a button of the match pressed while it is held `button_chance` times in a thousand (every time at
// 1000). A pad's side steers, calls the toss and chooses its end with the stick alone.
void run_with(std::vector<Planned>& plan, uint32_t& t, uint32_t button_chance) {
    const uint32_t way = life.random.below(4);
    const bool stick = life.pad && life.match_on && life.random.chance(500);
    // Up, down, left, right: the stick's axis 1 is up and down, its axis 0 left and right.
    const int32_t axis = way < 2 ? 1 : 0;
    const int32_t value = way == 0 || way == 2 ? -32767 : 32767;
    plan.push_back({t, stick ? pad_axis_event(axis, value) : key_event(ARROWS[way], true)});
    t += uint32_t(life.random.range(80, 200));
    if (button_chance >= 1000 || life.random.chance(button_chance))
        press_match_button(plan, t);
    t += uint32_t(life.random.range(0, 200));
    plan.push_back({t, stick ? pad_axis_event(axis, 0) : key_event(ARROWS[way], false)});
}

// A match that has stood for a while waits, most likely, for a side a person plays: he makes its choice on
// one of the controllers playing for a side, the pad's stick or the arrows left or right (the toss's call,
// the end to kick to, a set play), then one of its buttons. False when no controller of his plays.
bool answer_the_wait(std::vector<Planned>& plan, uint32_t t) {
    const orb::platform::ControllersState& all = orb::platform::controllers;
    const auto plays = [&](int32_t index) {
        return index >= 0 && index < orb::platform::CONTROLLER_COUNT && all.records[index].present != 0 &&
               all.records[index].side != 0;
    };
    const bool pad = life.pad && all.controller_joystick_count > 0 && plays(0);
    const bool keyboard = plays(all.keyboard_controller);
    if (!pad && !keyboard)
        return false;
    Random& r = life.random;
    const bool on_pad = pad && (!keyboard || r.chance(500));
    const bool right = r.chance(500);
    plan.push_back(
        {t, on_pad ? pad_axis_event(0, right ? 32767 : -32767) : key_event(right ? K_RIGHT : K_LEFT, true)});
    t += uint32_t(r.range(150, 350));
    plan.push_back({t, on_pad ? pad_axis_event(0, 0) : key_event(right ? K_RIGHT : K_LEFT, false)});
    t += uint32_t(r.range(100, 300));
    const int32_t button = int32_t(r.below(4));
    plan.push_back({t, on_pad ? pad_button_event(button, true) : key_event(BUTTONS[button], true)});
    t += uint32_t(r.range(80, 300));
    plan.push_back({t, on_pad ? pad_button_event(button, false) : key_event(BUTTONS[button], false)});
    return true;
}

// The pointer glides to (x, y) in a few steps, as a hand moves a mouse.
void glide(std::vector<Planned>& plan, uint32_t& t, int32_t x, int32_t y) {
    const int32_t steps = life.random.range(2, 5);
    const int32_t x0 = life.pointer_x, y0 = life.pointer_y;
    for (int32_t i = 1; i <= steps; ++i) {
        plan.push_back({t, pointer_event(x0 + (x - x0) * i / steps, y0 + (y - y0) * i / steps)});
        t += uint32_t(life.random.range(15, 45));
    }
    life.pointer_x = std::clamp(x, 0, 639);
    life.pointer_y = std::clamp(y, 0, 479);
}

void click(std::vector<Planned>& plan, uint32_t& t, int32_t button) {
    plan.push_back({t, button_event(button, true)});
    t += uint32_t(life.random.range(80, 300));
    plan.push_back({t, button_event(button, false)});
}

struct Target {
    int32_t x, y;
    std::string key;
    bool moving;
    int32_t x1, y1, x2, y2;
};

std::vector<Target> targets(const std::string& screen) {
    using namespace orb::frontend;
    std::vector<Target> found;
    for (int32_t i = 0; i < icon_table.count && i < ICON_SLOTS; ++i) {
        const Icon* icon = icon_table.slots[i].icon;
        if (icon == nullptr || icon->state == ICON_DISABLED || (icon->flags & ICON_INACTIVE) != 0)
            continue;
        if (icon->x2 <= icon->x1 || icon->y2 <= icon->y1 || icon->x2 <= 0 || icon->y2 <= 0 ||
            icon->x1 >= 640 || icon->y1 >= 480)
            continue;
        const int32_t x = (std::max<int32_t>(icon->x1, 0) + std::min<int32_t>(icon->x2, 640)) / 2;
        const int32_t y = (std::max<int32_t>(icon->y1, 0) + std::min<int32_t>(icon->y2, 480)) / 2;
        const std::string name = icon->text != nullptr
                                     ? std::string(icon->text)
                                     : std::to_string(icon->x1) + "," + std::to_string(icon->y1);
        found.push_back(
            {x, y, screen + "|" + name, icon->moving != MOVE_NONE, icon->x1, icon->y1, icon->x2, icon->y2});
    }
    return found;
}

// Entries not taken yet on this screen are likelier.
const Target* pick_target(const std::vector<Target>& all) {
    if (all.empty())
        return nullptr;
    std::vector<uint32_t> weights;
    uint32_t total = 0;
    for (const Target& t : all) {
        const uint32_t times = life.taken[t.key];
        weights.push_back(times == 0 ? 12 : 1 + 6 / (1 + times));
        total += weights.back();
    }
    uint32_t pick = life.random.below(total);
    for (size_t i = 0; i < all.size(); ++i) {
        if (pick < weights[i])
            return &all[i];
        pick -= weights[i];
    }
    return &all.back();
}

// Roads a player who knows the menus walks, to the screens several exact choices deep: each is the
// entries to take in order ("@x,y" names the button under that point, for the picture buttons without
// words). A step may be passed over when a later one is on show, as a player skips what is not asked.
struct RoadStep {
    const char* screen;
    const char* entry;
    uint32_t times = 0;          // clicks before the road goes on (0: until a later step's screen shows)
    const char* until = nullptr; // or until this entry is on show
};
enum Road : int {
    ROAD_NONE = 0,
    ROAD_COMPETITION,
    ROAD_CPU_ROUNDS,
    ROAD_EXHIBITION,
    ROAD_TRAINING,
    // Drawn only for a life with WHOLE_MATCH_MS of game clock before it: the shortest quarters still
    // take the match that long to its final siren.
    ROAD_WHOLE_MATCH,
    ROAD_FINALS,
    ROAD_KINDS
};
constexpr uint32_t WHOLE_MATCH_MS = 15 * 60 * 1000;

#define ROAD_INTO_GAME_TYPE                                                                                  \
    {"controller_setup", "Menus"}, {                                                                         \
        "welcome", "Play"                                                                                    \
    }
const RoadStep COMPETITION_ROAD[] = {ROAD_INTO_GAME_TYPE,
                                     {"game_type", "Competition"},
                                     {"difficulty", "Pre-Season;Premiership;Final 8"},
                                     {"round", "Ladder", 1},
                                     {"ladder", ""}};
// Club 0 handed to the computer: Play Round then plays the whole round through its results, up to the
// cup's end and its winner.
const RoadStep CPU_ROUNDS_ROAD[] = {
    ROAD_INTO_GAME_TYPE,    {"game_type", "Competition"}, {"difficulty", "Pre-Season;Final 8"},
    {"team list", "Human"}, {"team list", "@110,450"},    {"round", "Play Round", 6}};
// The same with the finals' cup alone: its first round's results lead to the final eight.
const RoadStep FINALS_ROAD[] = {ROAD_INTO_GAME_TYPE,       {"game_type", "Competition"},
                                {"difficulty", "Final 8"}, {"team list", "Human"},
                                {"team list", "@110,450"}, {"round", "Play Round", 6}};
// Backing out of the controllers before a friendly leads to the friendly's own main menu.
const RoadStep EXHIBITION_ROAD[] = {ROAD_INTO_GAME_TYPE,
                                    {"game_type", "Exhibition"},
                                    {"match settings", "@110,450"},
                                    {"friendly team selection", "@110,450"},
                                    {"controller_setup", "@50,450"},
                                    {"main menu", ""}};
const RoadStep TRAINING_ROAD[] = {ROAD_INTO_GAME_TYPE,
                                  {"game_type", "Training"},
                                  {"match settings", "@110,450"},
                                  {"friendly team selection", "Edit Squad"},
                                  {"squad editor", ""}};
// The shortest quarters, then a competition's round played by club 0 to the siren.
const RoadStep WHOLE_MATCH_ROAD[] = {{"controller_setup", "Menus"},
                                     {"welcome", "Configuration"},
                                     {"configuration", "Match Options"},
                                     {"match options", "@440,146", 0, "2 Minutes"},
                                     {"match options", "@120,460"},
                                     {"configuration", "@120,460"},
                                     {"welcome", "Play"},
                                     {"game_type", "Competition"},
                                     {"difficulty", "Pre-Season;Premiership"},
                                     {"team list", "@120,460"},
                                     {"round", "Play Round", 1},
                                     {"controller_setup", "@120,460"},
                                     // Half time's menu: back to the match.
                                     {"In game menu", "    Resume Game    "},
                                     {"medical report", ""}};
#undef ROAD_INTO_GAME_TYPE

struct RoadSteps {
    const RoadStep* steps;
    size_t count;
};
RoadSteps road_steps(int road) {
    switch (road) {
    case ROAD_COMPETITION:
        return {COMPETITION_ROAD, std::size(COMPETITION_ROAD)};
    case ROAD_CPU_ROUNDS:
        return {CPU_ROUNDS_ROAD, std::size(CPU_ROUNDS_ROAD)};
    case ROAD_EXHIBITION:
        return {EXHIBITION_ROAD, std::size(EXHIBITION_ROAD)};
    case ROAD_TRAINING:
        return {TRAINING_ROAD, std::size(TRAINING_ROAD)};
    case ROAD_WHOLE_MATCH:
        return {WHOLE_MATCH_ROAD, std::size(WHOLE_MATCH_ROAD)};
    case ROAD_FINALS:
        return {FINALS_ROAD, std::size(FINALS_ROAD)};
    default:
        return {nullptr, 0};
    }
}

bool on_entry(const Target& t, const std::string& screen, const std::string& entry) {
    if (entry.empty())
        return false;
    if (entry[0] == '@') {
        const int32_t x = std::atoi(entry.c_str() + 1);
        const int32_t y = std::atoi(entry.c_str() + entry.find(',') + 1);
        return x >= t.x1 && x < t.x2 && y >= t.y1 && y < t.y2;
    }
    // Alternatives stand apart by ';'.
    size_t from = 0;
    for (;;) {
        const size_t end = entry.find(';', from);
        if (t.key == screen + "|" + entry.substr(from, end - from))
            return true;
        if (end == std::string::npos)
            return false;
        from = end + 1;
    }
}

// The entry the road takes on this screen (one of the step's alternatives), or null.
const Target* road_target(const std::string& screen, const std::vector<Target>& all) {
    const RoadSteps road = road_steps(life.road);
    if (road.count == 0 || life.road_step >= road.count)
        return nullptr;
    // Where the road ends the random player takes over.
    for (size_t i = life.road_step; i < road.count; ++i)
        if (screen == road.steps[i].screen && road.steps[i].entry[0] == '\0') {
            life.road_step = road.count;
            return nullptr;
        }
    // A player strays now and then; less so on the long road to a match's end.
    if (life.random.chance(life.road == ROAD_WHOLE_MATCH ? 40 : 150))
        return nullptr;
    for (size_t i = life.road_step; i < road.count; ++i) {
        const RoadStep& step = road.steps[i];
        if (screen != step.screen || (step.times != 0 && life.road_clicks[i] >= step.times))
            continue;
        if (step.until != nullptr && std::any_of(all.begin(), all.end(), [&](const Target& t) {
                return t.key == screen + "|" + step.until;
            }))
            continue;
        std::vector<const Target*> choices;
        for (const Target& t : all)
            if (on_entry(t, screen, step.entry))
                choices.push_back(&t);
        if (choices.empty())
            continue;
        // A click may come before the screen takes clicks: the step stays until the next one shows.
        life.road_step = i;
        life.road_clicks[i] += 1;
        return choices[life.random.below(uint32_t(choices.size()))];
    }
    return nullptr;
}

std::vector<Planned> menu_action(uint32_t t, const std::string& screen, const std::vector<Target>& all) {
    Random& r = life.random;
    std::vector<Planned> plan;
    // Entries still sliding in: a person waits for the screen to settle, moving the mouse a little.
    if (std::any_of(all.begin(), all.end(), [](const Target& t) { return t.moving; }) && r.chance(800)) {
        glide(plan, t, life.pointer_x + r.range(-20, 20), life.pointer_y + r.range(-20, 20));
        return plan;
    }
    if (const Target* target = road_target(screen, all)) {
        life.taken[target->key] += 1;
        glide(plan, t, target->x, target->y);
        click(plan, t, 0);
        return plan;
    }
    const bool formation = screen == "team formation" || screen == "formation2";
    const bool typing = screen == "file_browser" || screen == "squad editor";
    const uint32_t roll = r.below(1000);
    if (roll < 560) {
        const Target* target = pick_target(all);
        life.taken[target->key] += 1;
        glide(plan, t, target->x + r.range(-3, 3), target->y + r.range(-2, 2));
        const uint32_t kind = r.below(100);
        click(plan, t, kind < 5 ? 1 : 0);
        if (kind >= 5 && kind < 10) { // a double click
            t += uint32_t(r.range(40, 120));
            click(plan, t, 0);
        }
    } else if (roll < (formation ? 800u : 610u)) {
        // A drag: from an entry (or anywhere) across the screen and let go.
        const Target* from = pick_target(all);
        glide(plan, t, from->x, from->y);
        plan.push_back({t, button_event(0, true)});
        t += uint32_t(r.range(60, 150));
        const int32_t steps = r.range(3, 8);
        for (int32_t i = 0; i < steps; ++i) {
            t += uint32_t(r.range(30, 120));
            life.pointer_x = std::clamp(life.pointer_x + r.range(-90, 90), 0, 639);
            life.pointer_y = std::clamp(life.pointer_y + r.range(-70, 70), 0, 479);
            plan.push_back({t, pointer_event(life.pointer_x, life.pointer_y)});
        }
        t += uint32_t(r.range(40, 200));
        plan.push_back({t, button_event(0, false)});
    } else if (roll < 640) {
        glide(plan, t, r.range(0, 639), r.range(0, 479));
        if (r.chance(500))
            click(plan, t, r.chance(800) ? 0 : 1);
    } else {
        const uint32_t k = r.below(100);
        int32_t code;
        if (typing && k < 25)
            code = r.chance(900) ? letter_or_digit(r) : K_BACK;
        else if (k < 45)
            code = ARROWS[r.below(4)];
        else if (k < 63)
            code = K_RETURN;
        else if (k < 75)
            // Leaving the title or the welcome screen quits; a player does that now and then, not often.
            code = (screen == "controller_setup" || screen == "welcome") && r.chance(800) ? K_RETURN : K_ESC;
        else if (k < 83)
            code = K_TAB;
        else if (k < 89)
            code = r.chance(500) ? K_PGUP : K_PGDN;
        else if (k < 93)
            code = letter_or_digit(r);
        else if (k < 97)
            code = function_key(r.below(12));
        else
            code = BUTTONS[r.below(4)];
        press_key(plan, t, code);
    }
    return plan;
}

// On the road to a match's end the player plays on: no Escape, no closing the window.
bool playing_to_the_siren() {
    return life.road == ROAD_WHOLE_MATCH && life.road_step < road_steps(life.road).count;
}

std::vector<Planned> play_action(uint32_t t) {
    Random& r = life.random;
    std::vector<Planned> plan;
    const bool siren = playing_to_the_siren();
    const int32_t escape = siren ? K_RETURN : K_ESC;
    // A picture that stands still (the match held, a caption waiting) makes a person try the keys
    // that might move it on.
    if (t - life.frame_changed_ms > 2000 && r.chance(500)) {
        const int32_t unstick[] = {K_P, K_P, escape, K_RETURN, K_Z, K_SPACE};
        press_key(plan, t, unstick[r.below(6)]);
        return plan;
    }
    // Playing on to the siren: the keys that hold the match (pause, replay, the menu) are left alone.
    if (siren) {
        run_with(plan, t, 1000);
        return plan;
    }
    const uint32_t k = r.below(1000);
    if (k < 450) {
        // Running, and now and then a button pressed while the arrow is held.
        run_with(plan, t, 400);
    } else if (k < 820) {
        press_match_button(plan, t);
    } else if (k < 870) {
        press_key(plan, t, escape);
    } else if (k < 900) {
        press_key(plan, t, K_RETURN);
    } else if (k < 915) {
        press_key(plan, t, K_R);
    } else if (k < 925) {
        press_key(plan, t, K_P);
    } else if (k < 945) {
        press_key(plan, t, function_key(r.below(9)));
    } else if (k < 950) {
        press_key(plan, t, r.chance(500) ? function_key(11) : K_HOME);
    } else if (k < 965) {
        press_key(plan, t, r.chance(500) ? K_SPACE : K_TAB);
    } else {
        glide(plan, t, r.range(0, 639), r.range(0, 479));
        click(plan, t, r.chance(850) ? 0 : 1);
    }
    return plan;
}

void decide();

// Decisions and their events are timed from when they were due, not from the pump that ran them: the
// script then depends on the seed and on what was on show, not on how the clock happened to step.
uint32_t decision_due = 0;

void schedule_decision(uint32_t at) {
    host::HeadlessBackend* backend = host::headless_backend();
    const uint32_t now = host::clock_ms();
    decision_due = at;
    backend->script_event(at > now ? at - now : 0, decide);
}

void check_stuck() {
    const uint32_t now = host::clock_ms();
    if (now > life.last_change_ms && now - life.last_change_ms > STUCK_SCREEN_MS) {
        record_finding("no input left " + current_screen() + " for " +
                       std::to_string(STUCK_SCREEN_MS / 60000) + " minutes of game clock");
        end_life(4);
    }
}

// One decision: what the player does next, from what is on show. Its first event is handed over at
// once, so a replay of the script meets the program at the same moments.
void decide() {
    const uint32_t now = decision_due;
    status->virtual_ms.store(host::clock_ms());
    if (now >= life.budget_ms)
        end_life(0);
    check_stuck();
    const std::string screen = current_screen();
    const std::vector<Target> all = targets(screen);
    std::vector<Planned> plan;
    if (life.random.below(4000) == 0 && !playing_to_the_siren()) {
        ScriptedInput e;
        e.kind = ScriptedInput::Kind::close;
        plan.push_back({now, e});
    } else if (all.empty() && life.match_on && life.still_ms >= ANSWER_AFTER_MS &&
               now - life.answered_ms >= ANSWER_EVERY_MS && answer_the_wait(plan, now)) {
        life.answered_ms = now;
    } else {
        plan = all.empty() ? play_action(now) : menu_action(now, screen, all);
    }
    std::fprintf(life.script, "# %u %s\n", ++life.actions, screen.c_str());
    if (std::getenv("MONKEY_DEBUG_TARGETS") != nullptr)
        for (const Target& target : all)
            std::fprintf(life.script, "#   %s at %d %d\n", target.key.c_str(), target.x, target.y);
    for (const Planned& p : plan)
        write_line(p.at, line_for(p.event));
    std::fflush(life.script);
    host::deliver_scripted_input(plan.front().event);
    host::HeadlessBackend* backend = host::headless_backend();
    for (size_t i = 1; i < plan.size(); ++i) {
        const ScriptedInput e = plan[i].event;
        const uint32_t clock = host::clock_ms();
        backend->script_event(plan[i].at > clock ? plan[i].at - clock : 0,
                              [e] { host::deliver_scripted_input(e); });
    }
    const uint32_t last = plan.back().at;
    schedule_decision(last + 1 + uint32_t(life.random.range(40, 600)));
}

// A replay adds no events of its own before its end, so the program meets the script's alone; its
// watch runs from the pump.
void replay_watch() {
    const uint32_t now = host::clock_ms();
    if (now >= life.until_ms)
        end_life(0);
    check_stuck();
}

struct LifeSetup {
    uint64_t seed = 0;
    bool hw = false;
    bool joystick = false;
    int road = 0;       // the road walked first (Road)
    bool intro = false; // play the intro movie first
    uint32_t budget_ms = 0;
    std::string dir;         // the life's own folder: homes, trace, script, stderr
    std::string replay_file; // replay instead of generating
    uint32_t until_ms = 0;
};

std::string read_text(const std::string& path);
uint32_t last_event_ms(const std::string& path, std::string* problem);

[[noreturn]] void run_child(const LifeSetup& setup) {
    prctl(PR_SET_PDEATHSIG, SIGKILL); // a life does not outlive the run that watches it
    const std::string home = setup.dir + "/home";
    fs::create_directories(home + "/config");
    fs::create_directories(home + "/data");
    fs::create_directories(home + "/run");
    setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    setenv("ORB99_HOST", "headless", 1);
    setenv("ORB99_TRACE", (setup.dir + "/trace.txt").c_str(), 1);
    setenv("ORB99_LEAK_CHECK", "1", 1);
    unsetenv("ORB99_SHOTS");
    unsetenv("ORB99_INPUT");
    const int err = open((setup.dir + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(err, 2);
    close(err);
    const int out = open("/dev/null", O_WRONLY);
    dup2(out, 1);
    close(out);

    life.random.state = setup.seed;
    life.road = setup.road;
    life.road_step = 0;
    life.pad = setup.joystick;
    std::fill(std::begin(life.road_clicks), std::end(life.road_clicks), 0u);
    life.generate = setup.replay_file.empty();
    life.budget_ms = setup.budget_ms;
    life.until_ms = setup.until_ms;
    life.data_home = fs::weakly_canonical(home + "/data").string();
    if (!life.generate)
        setenv("ORB99_INPUT", setup.replay_file.c_str(), 1);
    // MONKEY_START_SCRIPT=FILE: a life first plays FILE's events (a road to where a test wants the player),
    // and the player takes over after its last one.
    const char* start_script = life.generate ? std::getenv("MONKEY_START_SCRIPT") : nullptr;
    uint32_t start_ms = 0;
    if (start_script != nullptr) {
        std::string problem;
        start_ms = last_event_ms(start_script, &problem);
        if (!problem.empty()) {
            std::fprintf(stderr, "orb99_monkey: %s\n", problem.c_str());
            _exit(70);
        }
        setenv("ORB99_INPUT", start_script, 1);
        life.pad = read_text(start_script).find("joystick attach") != std::string::npos;
    }
    setenv("ORB99_SKIP_UNREAD_FRAMES", "1", 1);
    host::install_backend(std::make_unique<MonkeyBackend>());
    std::string problem;
    if (!host::start_headless_session(&problem)) {
        std::fprintf(stderr, "orb99_monkey: %s\n", problem.c_str());
        _exit(70);
    }
    // Nobody compares the closing frame sum of a life; it costs a pass over every page.
    host::headless_backend()->set_frame_summary(false);
    host::set_trace_hook(on_trace);
    host::set_file_access_hook(on_file);
    if (std::getenv("MONKEY_LOG_LOOKS") != nullptr) {
        life.looks = std::fopen((setup.dir + "/looks.txt").c_str(), "w");
        if (life.looks != nullptr)
            setvbuf(life.looks, nullptr, _IOLBF, 0);
    }
    if (life.generate) {
        life.script = std::fopen((setup.dir + "/input.txt").c_str(), "w");
        std::fprintf(life.script, "# orb99_monkey seed %llu, command line:%s%s\n",
                     static_cast<unsigned long long>(setup.seed), setup.intro ? "" : " /nm",
                     setup.hw ? " /3d" : "");
        if (start_script != nullptr) {
            std::istringstream lines(read_text(start_script));
            for (std::string line; std::getline(lines, line);)
                if (!line.empty() && line[0] != '#')
                    std::fprintf(life.script, "%s\n", line.c_str());
        } else if (setup.joystick) {
            ScriptedInput pad;
            pad.kind = ScriptedInput::Kind::joystick_attach;
            pad.code = 8;
            pad.product_name = "Monkey Pad";
            host::deliver_scripted_input(pad);
            write_line(0, "joystick attach 8 Monkey Pad");
        }
        schedule_decision(start_ms == 0 ? 0 : start_ms + 500);
    } else {
        host::headless_backend()->script_event(setup.until_ms, replay_watch);
    }
    const std::string exe = host::executable_path();
    // The intro's library threads step the virtual clock as they sleep, so input during it does not
    // replay exactly: lives skip it unless asked.
    std::string command_line = setup.intro ? "" : "/nm";
    if (setup.hw)
        command_line += command_line.empty() ? "/3d" : " /3d";
    orb::app::WinMain(1, exe.c_str(), command_line.c_str(), 10);
}

// ---------------------------------------------------------------------------------------------------
// The parent: runs lives, watches them, reads what they left.

struct Outcome {
    std::string finding; // empty: clean
    std::string waited;  // the life ended on a match waiting for a person nobody played
    uint32_t finding_ms = 0;
    uint32_t virtual_ms = 0;
    uint32_t saved = 0, loaded = 0;
    bool finished = false;
    bool exited = false; // the program ended by itself (Quit, close)
};

std::string read_text(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The first line of a sanitizer's report, or of the host's complaint that nothing will ever come.
std::string report_in(const std::string& err) {
    static const char* const marks[] = {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
                                        "runtime error:", "headless host: waiting",
                                        "AddressSanitizer:DEADLYSIGNAL"};
    for (const char* mark : marks) {
        const size_t at = err.find(mark);
        if (at == std::string::npos)
            continue;
        const size_t start = err.rfind('\n', at);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        std::string line = err.substr(from, err.find('\n', at) - from);
        // Addresses and thread numbers differ between runs; the kind and the place do not.
        return line.substr(0, 240);
    }
    return {};
}

// Each thread of a process as the system shows it now (none when the process is gone).
std::map<std::string, monkey::ThreadLook> look_at_threads(pid_t pid) {
    std::map<std::string, monkey::ThreadLook> threads;
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        monkey::ThreadLook look;
        // The state follows the name, which is in brackets and may hold anything but the last ')'.
        const std::string stat = read_text(task.path() / "stat");
        const size_t name_end = stat.rfind(')');
        std::ifstream schedstat(task.path() / "schedstat");
        unsigned long long ran_ns = 0, waited_ns = 0;
        if (name_end == std::string::npos || name_end + 2 >= stat.size() ||
            !(schedstat >> ran_ns >> waited_ns))
            continue;
        look.state = stat[name_end + 2];
        look.ran_ns = ran_ns;
        look.waited_ns = waited_ns;
        threads[task.path().filename().string()] = look;
    }
    return threads;
}

Outcome run_life(const LifeSetup& setup) {
    fs::remove_all(setup.dir);
    fs::create_directories(setup.dir);
    void* shared = mmap(nullptr, sizeof(Status), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    status = new (shared) Status;
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0)
        run_child(setup);
    Outcome outcome;
    uint32_t last_clock = 0;
    monkey::GivenTime given;
    uint64_t given_at_change_ns = 0;
    auto last_look = std::chrono::steady_clock::now();
    int wait_status = 0;
    bool hung = false;
    for (;;) {
        const pid_t done = waitpid(child, &wait_status, WNOHANG);
        if (done == child)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const uint32_t clock = status->virtual_ms.load();
        // The time is read before the look: time the look itself is held back goes to the next interval,
        // which the next look judges.
        const auto now = std::chrono::steady_clock::now();
        const auto interval = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_look);
        last_look = now;
        const uint64_t given_ns = given.look(uint64_t(interval.count()), look_at_threads(child));
        const uint64_t limit_ms = status->finished != 0 ? EXIT_HANG_MS : HANG_MS;
        if (clock != last_clock) {
            last_clock = clock;
            given_at_change_ns = given_ns;
        } else if (given_ns - given_at_change_ns > limit_ms * 1000000) {
            hung = true;
            kill(child, SIGKILL);
            waitpid(child, &wait_status, 0);
            break;
        }
    }
    outcome.virtual_ms = status->virtual_ms.load();
    outcome.saved = status->saved;
    outcome.loaded = status->loaded;
    outcome.finished = status->finished != 0;
    outcome.waited = status->waited;
    const std::string err = read_text(setup.dir + "/stderr.txt");
    const std::string report = report_in(err);
    if (status->finding[0] != '\0') {
        outcome.finding = status->finding;
        outcome.finding_ms = status->finding_ms;
    } else if (hung) {
        outcome.finding = "hang: the game clock stood still at " + std::to_string(outcome.virtual_ms) +
                          " ms for " + std::to_string(HANG_MS / 1000) + " s of the time it was given";
    } else if (!report.empty()) {
        outcome.finding = "report: " + report;
    } else if (WIFSIGNALED(wait_status)) {
        outcome.finding = "crash: signal " + std::to_string(WTERMSIG(wait_status));
    } else if (WIFEXITED(wait_status) && WEXITSTATUS(wait_status) != 0) {
        outcome.finding = "exit code " + std::to_string(WEXITSTATUS(wait_status));
    }
    if (outcome.finding_ms == 0)
        outcome.finding_ms = outcome.virtual_ms;
    outcome.exited = !outcome.finished && outcome.finding.empty();
    munmap(shared, sizeof(Status));
    status = nullptr;
    return outcome;
}

// The finding's kind and place, for telling whether a replay met the same one.
std::string signature(const std::string& finding) {
    std::string s = finding;
    for (const char* cut : {" at ", " for ", " on "}) {
        const size_t at = s.find(cut);
        if (s.rfind("hang", 0) == 0 || s.rfind("one-colour", 0) == 0 || s.rfind("no input", 0) == 0)
            if (at != std::string::npos)
                s = s.substr(0, at);
    }
    // A sanitizer line names addresses; keep its kind.
    if (s.rfind("report: ", 0) == 0) {
        const size_t address = s.find(" on address");
        if (address != std::string::npos)
            s = s.substr(0, address);
        const size_t pc = s.find(" pc 0x");
        if (pc != std::string::npos)
            s = s.substr(0, pc);
        const size_t pid = s.find("==");
        if (pid == 0) {
            const size_t end = s.find("==", 2);
            if (end != std::string::npos)
                s = s.substr(end + 2);
        }
    }
    return s;
}

struct Group {
    std::vector<std::string> lines;
    uint32_t first_ms = 0;
};

// The script as actions (a comment line starts each) and the lines before the first.
std::vector<Group> read_groups(const std::string& path, std::vector<std::string>* header) {
    std::vector<Group> groups;
    std::istringstream text(read_text(path));
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("# ", 0) == 0 && line.size() > 2 &&
            std::isdigit(static_cast<unsigned char>(line[2]))) {
            groups.push_back({{line}, 0});
            continue;
        }
        if (groups.empty()) {
            header->push_back(line);
            continue;
        }
        if (groups.back().lines.size() == 1)
            groups.back().first_ms = static_cast<uint32_t>(std::strtoul(line.c_str(), nullptr, 10));
        groups.back().lines.push_back(line);
    }
    return groups;
}

void write_script(const std::string& path, const std::vector<std::string>& header,
                  const std::vector<Group>& groups, const std::vector<bool>& keep,
                  const std::vector<std::string>& notes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    for (const std::string& note : notes)
        file << "# " << note << "\n";
    for (const std::string& line : header)
        file << line << "\n";
    for (size_t i = 0; i < groups.size(); ++i)
        if (keep[i])
            for (const std::string& line : groups[i].lines)
                file << line << "\n";
}

struct Runner {
    std::string out;
    bool hw = false;
    bool intro = false;
    uint32_t replays = 0;
    uint32_t shrink_seconds = 240;
};

bool reproduces(Runner& runner, const std::string& script, uint32_t until_ms, const std::string& wanted) {
    LifeSetup setup;
    setup.hw = runner.hw;
    setup.dir = runner.out + "/replay";
    setup.replay_file = script;
    setup.intro = runner.intro;
    setup.until_ms = until_ms;
    setup.budget_ms = UINT32_MAX;
    ++runner.replays;
    const Outcome outcome = run_life(setup);
    return !outcome.finding.empty() && signature(outcome.finding) == signature(wanted);
}

// Keeps the actions up to the finding, then drops runs of actions while the finding stays (a few
// rounds of halving, within a budget of replays). Returns the reproducer's path, or empty.
std::string shrink(Runner& runner, const std::string& life_dir, const Outcome& outcome, int number,
                   std::string* shrink_note) {
    std::vector<std::string> header;
    std::vector<Group> groups = read_groups(life_dir + "/input.txt", &header);
    while (!groups.empty() && groups.back().first_ms > outcome.finding_ms)
        groups.pop_back();
    const uint32_t until = outcome.finding_ms + 5000;
    const std::string candidate = runner.out + "/candidate.txt";
    const std::string path = runner.out + "/finding-" + std::to_string(number) + ".txt";
    std::vector<bool> keep(groups.size(), true);
    const std::vector<std::string> notes = {
        "orb99_monkey reproducer: " + outcome.finding,
        "replay: orb99_monkey --replay THIS_FILE" + std::string(runner.hw ? " --3d" : "") +
            (runner.intro ? " --intro" : "") + " --until " + std::to_string(until),
        "or, with empty XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR folders: ORB99_HOST=headless "
        "ORB99_INPUT=THIS_FILE orb99" +
            std::string(runner.intro ? "" : " /nm") + (runner.hw ? " /3d" : "")};
    write_script(candidate, header, groups, keep, notes);
    if (!reproduces(runner, candidate, until, outcome.finding)) {
        write_script(path, header, groups, keep, notes);
        *shrink_note = "the replay did not meet it again; the whole script is kept";
        return path;
    }
    const size_t before = groups.size();
    // Each replay costs the game time up to the finding: a budget of replays and of real time.
    constexpr uint32_t REPLAY_BUDGET = 40;
    const uint32_t spent_before = runner.replays;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(runner.shrink_seconds);
    auto in_budget = [&] {
        return runner.replays - spent_before < REPLAY_BUDGET && std::chrono::steady_clock::now() < deadline;
    };
    size_t chunk = std::max<size_t>(1, groups.size() / 2);
    while (chunk >= 1 && in_budget()) {
        bool removed = false;
        for (size_t start = 0; start < groups.size() && in_budget(); start += chunk) {
            std::vector<bool> trial = keep;
            bool any = false;
            for (size_t i = start; i < std::min(groups.size(), start + chunk); ++i) {
                any = any || trial[i];
                trial[i] = false;
            }
            if (!any)
                continue;
            write_script(candidate, header, groups, trial, notes);
            if (reproduces(runner, candidate, until, outcome.finding)) {
                keep = trial;
                removed = true;
            }
        }
        if (!removed) {
            if (chunk == 1)
                break;
            chunk /= 2;
        }
    }
    write_script(path, header, groups, keep, notes);
    const size_t after = static_cast<size_t>(std::count(keep.begin(), keep.end(), true));
    *shrink_note = "shrunk from " + std::to_string(before) + " to " + std::to_string(after) + " actions";
    return path;
}

struct Totals {
    double minutes = 0;
    std::set<std::string> screens;
    std::set<std::string> flows;
    uint32_t matches = 0, competitions = 0, saved = 0, loaded = 0, lives = 0;
};

void read_trace(const std::string& path, Totals& totals) {
    std::istringstream text(read_text(path));
    std::string line;
    while (std::getline(text, line)) {
        if (line.rfind("screen ", 0) == 0)
            totals.screens.insert(line.substr(7));
        else if (line.rfind("flow ", 0) == 0)
            totals.flows.insert(line.substr(5));
        if (line == "launch_match")
            ++totals.matches;
        // Started from the club list, or taken up again from a saved game.
        if (line.rfind("competition starts", 0) == 0 || line.rfind("competition loaded", 0) == 0)
            ++totals.competitions;
    }
}

// The time of a script's last event (0 for a script without any), or a problem naming the line that
// cannot be read.
uint32_t last_event_ms(const std::string& path, std::string* problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *problem = "cannot read the script " + path;
        return 0;
    }
    std::vector<ScriptedInput> events;
    std::string error;
    if (!host::parse_input_script(read_text(path), &events, &error)) {
        *problem = path + ", " + error;
        return 0;
    }
    uint32_t last = 0;
    for (const ScriptedInput& event : events)
        last = std::max(last, event.time_ms);
    return last;
}

int usage() {
    std::fprintf(stderr, "usage: orb99_monkey SEED MINUTES [--3d] [--road [--road-kind 1..6]] [--out DIR]\n"
                         "       orb99_monkey --replay FILE [--3d] [--until MS] [--out DIR]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--screens") {
        std::string line;
        for (const char* name : ALL_SCREENS)
            line += (line.empty() ? "" : "|") + std::string(name);
        std::printf("%s\n", line.c_str());
        return 0;
    }
    Runner runner;
    std::string replay;
    uint32_t until = 0;
    bool road_always = false;
    int road_kind = ROAD_COMPETITION; // the road of --road
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--road")
            road_always = true;
        else if (args[i] == "--road-kind" && i + 1 < args.size())
            road_kind = std::atoi(args[++i].c_str());
        else if (args[i] == "--intro")
            runner.intro = true;
        else if (args[i] == "--3d")
            runner.hw = true;
        else if (args[i] == "--out" && i + 1 < args.size())
            runner.out = args[++i];
        else if (args[i] == "--replay" && i + 1 < args.size())
            replay = args[++i];
        else if (args[i] == "--shrink-seconds" && i + 1 < args.size())
            runner.shrink_seconds = static_cast<uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10));
        else if (args[i] == "--until" && i + 1 < args.size())
            until = static_cast<uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10));
        else if (!args[i].empty() && args[i][0] == '-')
            return usage();
        else
            positional.push_back(args[i]);
    }
    if (!replay.empty()) {
        if (runner.out.empty())
            runner.out = "monkey-replay";
        // Absolute, as a seeded run's: the life's runtime folder (and so its instance lock) is its own.
        fs::create_directories(runner.out);
        runner.out = fs::absolute(runner.out).string();
        if (until == 0) {
            // Up to the script's last event and a little beyond, whoever wrote it.
            std::string problem;
            const uint32_t last = last_event_ms(replay, &problem);
            if (!problem.empty()) {
                std::fprintf(stderr, "orb99_monkey: %s\n", problem.c_str());
                return 2;
            }
            until = last + REPLAY_TAIL_MS;
        }
        LifeSetup setup;
        setup.hw = runner.hw;
        setup.dir = runner.out + "/replay";
        setup.replay_file = fs::absolute(replay).string();
        setup.intro = runner.intro;
        setup.until_ms = until;
        setup.budget_ms = UINT32_MAX;
        const Outcome outcome = run_life(setup);
        if (!outcome.waited.empty())
            std::printf("note: %s\n", outcome.waited.c_str());
        if (!outcome.finding.empty())
            std::printf("%s\n1 findings\n", outcome.finding.c_str());
        else
            std::printf("0 findings\n");
        return outcome.finding.empty() ? 0 : 1;
    }
    if (positional.size() != 2)
        return usage();
    const uint64_t seed = std::strtoull(positional[0].c_str(), nullptr, 10);
    const double minutes = std::strtod(positional[1].c_str(), nullptr);
    if (runner.out.empty())
        runner.out = "monkey-out/seed-" + std::to_string(seed) + (runner.hw ? "-3d" : "");
    fs::create_directories(runner.out);
    runner.out = fs::absolute(runner.out).string();
    const uint64_t total_ms = static_cast<uint64_t>(minutes * 60000.0);

    Totals totals;
    std::vector<std::string> findings;
    std::vector<std::string> waits;
    uint64_t spent_ms = 0;
    Random seeds{seed * 0x2545F4914F6CDD1Dull + (runner.hw ? 1 : 0)};
    while (spent_ms < total_ms && findings.empty()) {
        LifeSetup setup;
        setup.seed = seeds.next();
        setup.hw = runner.hw;
        setup.joystick = (setup.seed & 1) != 0;
        // Half the lives (every one with --road) walk one of the roads before they play at random.
        if (road_always || (setup.seed >> 8) % 2 == 0)
            setup.road = road_always ? road_kind : 1 + int((setup.seed >> 16) % (ROAD_KINDS - 1));
        if (!road_always && setup.road == ROAD_WHOLE_MATCH && total_ms - spent_ms < WHOLE_MATCH_MS)
            setup.road = ROAD_FINALS;
        setup.intro = runner.intro;
        setup.budget_ms = static_cast<uint32_t>(std::min<uint64_t>(total_ms - spent_ms, UINT32_MAX));
        setup.dir = runner.out + "/life-" + std::to_string(totals.lives);
        const Outcome outcome = run_life(setup);
        ++totals.lives;
        spent_ms += std::max<uint32_t>(outcome.virtual_ms, 1000);
        totals.saved += outcome.saved;
        totals.loaded += outcome.loaded;
        read_trace(setup.dir + "/trace.txt", totals);
        if (!outcome.waited.empty())
            waits.push_back(outcome.waited + " (life " + std::to_string(totals.lives - 1) + " at " +
                            std::to_string(outcome.virtual_ms) + " ms)");
        if (!outcome.finding.empty()) {
            std::string note;
            const std::string path = shrink(runner, setup.dir, outcome, int(findings.size()) + 1, &note);
            findings.push_back(outcome.finding + " (life " + std::to_string(totals.lives - 1) + " at " +
                               std::to_string(outcome.finding_ms) + " ms; reproducer " + path + ", " + note +
                               ")");
        } else {
            fs::remove_all(setup.dir + "/home");
        }
    }
    totals.minutes = double(spent_ms) / 60000.0;
    const size_t all = sizeof ALL_SCREENS / sizeof ALL_SCREENS[0];
    std::vector<std::string> missing;
    for (const char* name : ALL_SCREENS)
        if (totals.screens.count(name) == 0)
            missing.push_back(name);
    std::printf("game minutes %.1f\n", totals.minutes);
    std::printf("screens visited %zu of %zu\n", all - missing.size(), all);
    std::string line;
    for (const std::string& name : missing)
        line += (line.empty() ? "" : "|") + name;
    std::printf("screens not visited: %s\n", line.c_str());
    line.clear();
    for (const char* name : UNREACHABLE_SCREENS)
        line += (line.empty() ? "" : "|") + std::string(name);
    std::printf("screens no entry opens: %s\n", line.c_str());
    line.clear();
    for (const std::string& name : totals.screens)
        line += (line.empty() ? "" : "|") + name;
    std::printf("screens visited: %s\n", line.c_str());
    std::printf("matches started %u\n", totals.matches);
    std::printf("competitions entered %u\n", totals.competitions);
    std::printf("files saved %u, loaded %u\n", totals.saved, totals.loaded);
    for (const std::string& wait : waits)
        std::printf("note: %s\n", wait.c_str());
    for (const std::string& finding : findings)
        std::printf("finding: %s\n", finding.c_str());
    std::printf("%zu findings\n", findings.size());
    return findings.empty() ? 0 : 1;
}
