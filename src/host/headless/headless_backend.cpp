/*
 * Stands in for a screen and a user. Message boxes and dialogs take their answers from queues and
 * are recorded, while windows are kept as entries by handle. Frames arrive through present or
 * present_unmade, and capture builds a postponed picture only when somebody reads it. Timed
 * actions wait in a list sorted by due time, which poll_events drains and wait_events sleeps
 * towards. At the end shutdown may trace the frame count and running checksum.
 */
#include "host/headless/headless_backend.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "host/clock.h"
#include "host/dialog.h"
#include "host/display.h"
#include "host/png.h"
#include "host/process.h"

namespace host {

int HeadlessBackend::message_box(const std::string& title, const std::string& text, unsigned flags) {
    int answer = 0;
    if (!scripted_answers.empty()) {
        answer = scripted_answers.front();
        scripted_answers.pop_front();
    } else {
        // With the queue empty, MB_YESNO answers IDYES and other button sets answer IDOK.
        switch (flags & MB_BUTTON_MASK) {
        case MB_YESNO:
            answer = IDYES;
            break;
        default:
            answer = IDOK;
            break;
        }
    }
    recorded_boxes.push_back({title, text, flags, answer});
    return answer;
}

// Replaces answers still queued from before; it does not append.
void HeadlessBackend::script_message_box_answers(std::vector<int> answers) {
    scripted_answers.assign(answers.begin(), answers.end());
}

void HeadlessBackend::script_dialog_answers(std::vector<DialogAnswer> answers) {
    scripted_dialogs.assign(answers.begin(), answers.end());
}

namespace {

std::vector<RecordedDialogList> dialog_lists(const DialogSession& session) {
    std::vector<RecordedDialogList> lists;
    for (int32_t id : session.lists())
        lists.push_back({id, session.label(id), session.items(id), session.selection(id)});
    return lists;
}

} // namespace

// Plays one scripted answer against the session. The lists are recorded before the first choice
// and again after the button press, so a test can compare the two. With no answer queued, the
// default one has no choices and presses IDCANCEL.
void HeadlessBackend::run_dialog(DialogSession& session) {
    RecordedDialog record;
    record.title = session.layout().title;
    record.opened = dialog_lists(session);
    DialogAnswer answer;
    if (!scripted_dialogs.empty()) {
        answer = scripted_dialogs.front();
        scripted_dialogs.pop_front();
    }
    for (const DialogChoice& choice : answer.choices) {
        int32_t index = choice.index;
        if (!choice.text.empty()) {
            // The items are read again for each choice, so a list changed by an earlier choice is
            // matched as it now stands. With duplicate texts the last match wins, and no match
            // selects -1.
            const std::vector<std::string> items = session.items(choice.list);
            index = -1;
            for (size_t i = 0; i < items.size(); ++i)
                if (items[i] == choice.text)
                    index = int32_t(i);
        }
        session.choose(choice.list, index);
    }
    session.press(answer.ok ? IDOK : IDCANCEL);
    record.closed = dialog_lists(session);
    recorded_dialogs.push_back(std::move(record));
    dialog_shown = true;
}

void HeadlessBackend::dialog_ended(intptr_t result) {
    // The flag ties the result to the record run_dialog just added; without it, back() could be
    // called on an empty vector or overwrite an older result.
    if (dialog_shown)
        recorded_dialogs.back().result = result;
    dialog_shown = false;
}

void HeadlessBackend::open_window(const WindowSetup& setup) {
    // Creates the entry or reuses the one with this handle; a reused entry keeps its visible flag.
    HeadlessWindow& window = windows[setup.handle];
    window.setup = setup;
    window.fullscreen = setup.fullscreen;
    window.open = true;
}

void HeadlessBackend::show_window(uint32_t handle, bool visible) {
    auto found = windows.find(handle);
    if (found != windows.end())
        found->second.visible = visible;
}

void HeadlessBackend::set_fullscreen(uint32_t handle, bool on) {
    auto found = windows.find(handle);
    if (found != windows.end())
        found->second.fullscreen = on;
}

// The entry stays in the map with open cleared, so window() can still report on a closed window.
void HeadlessBackend::close_window(uint32_t handle) {
    auto found = windows.find(handle);
    if (found != windows.end())
        found->second.open = false;
}

void HeadlessBackend::present(const Frame& frame) {
    last_frame = frame;
    unmade = false;
    ++made;
    ++presents;
    // The xor is followed by a multiply, so the order of frames counts as well as their content.
    // present_unmade does the same step, which keeps the sum equal whether or not pictures are
    // made.
    if (frame_summary)
        checksum = (checksum ^ frame.source_checksum) * 0x100000001B3ull;
}

void HeadlessBackend::present_unmade(uint64_t source_checksum) {
    unmade = true;
    ++presents;
    if (frame_summary)
        checksum = (checksum ^ source_checksum) * 0x100000001B3ull;
}

// Clearing the unmade flag makes a second call return the same picture without building or
// counting it again. The reference is to last_frame, so the next present changes what it shows.
const Frame& HeadlessBackend::capture() {
    if (unmade) {
        last_frame = make_unmade_picture();
        unmade = false;
        ++made;
    }
    return last_frame;
}

void HeadlessBackend::shutdown() {
    if (!frame_summary && !count_frames_only)
        return;
    char line[64];
    if (!frame_summary) {
        std::snprintf(line, sizeof line, "frames %llu", static_cast<unsigned long long>(presents));
        trace(line);
        return;
    }
    std::snprintf(line, sizeof line, "frames %llu %016llx", static_cast<unsigned long long>(presents),
                  static_cast<unsigned long long>(checksum));
    trace(line);
}

const HeadlessWindow* HeadlessBackend::window(uint32_t handle) const {
    const auto found = windows.find(handle);
    return found != windows.end() ? &found->second : nullptr;
}

// The host clock wraps at 2^32 ms; the script's clock counts on past the wrap, so that a far event
// stays behind a near one and a wait always reaches the next event.
uint64_t HeadlessBackend::script_clock() {
    const uint32_t now = clock_ms();
    // Unsigned subtraction gives the right step across the wrap: from 0xFFFFFFF0 to 0x10 is 0x20,
    // or 32 ms. It holds while readings are less than 2^32 ms apart.
    script_now += static_cast<uint32_t>(now - script_seen);
    script_seen = now;
    return script_now;
}

void HeadlessBackend::script_event(uint32_t delay_ms, std::function<void()> action) {
    if (script.empty())
        script_seen = clock_ms(); // the clock may have been set back since the last event
    const uint64_t due = script_clock() + delay_ms;
    auto at = script.begin();
    // Passing over equal due times keeps events of the same moment in the order they were
    // scripted.
    while (at != script.end() && at->due <= due)
        ++at;
    script.insert(at, {due, std::move(action)});
}

void HeadlessBackend::poll_events() {
    while (!script.empty() && script_clock() >= script.front().due) {
        // The action is moved out and its entry removed before it runs, because it may itself add
        // events or clear the script. The clock is read again on each round, so an action that
        // moves time on can make the next event due at once.
        const std::function<void()> action = std::move(script.front().action);
        script.pop_front();
        action();
    }
}

void HeadlessBackend::wait_events() {
    if (script.empty()) {
        std::fprintf(stderr, "headless host: waiting for an event that no script will send\n");
        std::fflush(stderr);
        std::abort();
    }
    const uint64_t now = script_clock();
    if (script.front().due > now)
        sleep_ms(static_cast<uint32_t>(std::min<uint64_t>(script.front().due - now, UINT32_MAX)));
    poll_events();
}

void HeadlessBackend::page_flipped() {
    if (!flip_pacing || !clock_is_virtual())
        return;
    const uint64_t now = clock_ms();
    // Finds the first blank after now, rounded up to a whole millisecond. From 0 it gives 1059 /
    // 60 = 17, from 17 it gives 2059 / 60 = 34, and from 34 it gives 3059 / 60 = 50. The result is
    // greater than now, so each flip moves time on.
    const uint64_t next_blank = ((now * 60 / 1000 + 1) * 1000 + 59) / 60;
    advance_clock(static_cast<uint32_t>(next_blank - now));
}

// Recorded boxes and dialogs, their queued answers and the cursor's position and move count are
// left as they are.
void HeadlessBackend::reset_screen() {
    windows.clear();
    last_frame = Frame{};
    presents = 0;
    made = 0;
    unmade = false;
    skip_unread = false;
    unseen_drawing = false;
    cursor_visible = true;
    screen_saver_enabled = true;
    script.clear();
    flip_pacing = false;
    frame_summary = false;
    count_frames_only = false;
    checksum = 0xCBF29CE484222325ull;
}

void write_screen_shot(const char* name) {
    static uint32_t number = 0;
    const char* folder = std::getenv("ORB99_SHOTS");
    HeadlessBackend* headless = headless_backend();
    if (folder == nullptr || folder[0] == '\0' || headless == nullptr)
        return;
    const Frame& frame = headless->capture();
    if (frame.rgb.empty())
        return;
    std::string file = name != nullptr ? name : "";
    for (char& c : file)
        if (c == ' ' || c == '/' || c == '\\')
            c = '_';
    char prefix[16];
    // The number rises only once there is a picture to write, and it rises even if the write then
    // fails. The first shot named "frame at 1500" becomes "001-frame_at_1500.png".
    std::snprintf(prefix, sizeof prefix, "%03u-", ++number);
    file = prefix + file + ".png";
    // The folder is made when first needed; a picture that cannot be written is said so, not traced.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    if (!write_png(std::string(folder) + "/" + file, frame.width, frame.height, frame.rgb)) {
        std::fprintf(stderr, "orb99: cannot write the picture %s/%s\n", folder, file.c_str());
        return;
    }
    trace(("shot " + file).c_str());
}

void trace_frame_shown(uint32_t time_ms) {
    HeadlessBackend* headless = headless_backend();
    if (headless == nullptr)
        return;
    const Frame& frame = headless->capture();
    // A checksum of this one picture's pixels, separate from the running one over source
    // checksums.
    uint64_t checksum = 0xCBF29CE484222325ull;
    for (const uint32_t pixel : frame.rgb)
        checksum = (checksum ^ pixel) * 0x100000001B3ull;
    char line[64];
    std::snprintf(line, sizeof line, "frame at %u %016llx", time_ms,
                  static_cast<unsigned long long>(checksum));
    trace(line);
    write_screen_shot(("frame at " + std::to_string(time_ms)).c_str());
}

// The pointer form of dynamic_cast gives null for another backend, and callers test for that.
HeadlessBackend* headless_backend() {
    return dynamic_cast<HeadlessBackend*>(&backend());
}

} // namespace host
