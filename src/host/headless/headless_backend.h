// The headless backend: nothing is shown. Message boxes are recorded and answered from a script, every
// presented picture is kept as the capture tests read, and what the user does comes from a script of
// events on the host clock.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/backend.h"

namespace host {

struct RecordedMessageBox {
    std::string title;
    std::string text;
    unsigned flags = 0;
    int answer = 0;
};

// What the user does in the next dialog: list entries picked in order (by text when one is given, else
// by index), then OK or Cancel.
struct DialogChoice {
    int32_t list = 0;
    int32_t index = -1;
    std::string text;
};
struct DialogAnswer {
    std::vector<DialogChoice> choices;
    bool ok = false;
};
// A dialog as it was shown: its lists at opening and at the end, and the result it closed with.
struct RecordedDialogList {
    int32_t id = 0;
    std::string label;
    std::vector<std::string> items;
    int32_t selection = -1;
};
struct RecordedDialog {
    std::string title;
    std::vector<RecordedDialogList> opened;
    std::vector<RecordedDialogList> closed;
    intptr_t result = 0;
};

// A window as the headless screen keeps it.
struct HeadlessWindow {
    WindowSetup setup;
    bool visible = false;
    bool fullscreen = false;
    bool open = false;
};

class HeadlessBackend : public Backend {
public:
    const char* name() const override { return "headless"; }
    int message_box(const std::string& title, const std::string& text, unsigned flags) override;

    // Answers for the next message boxes, in order; without one a box takes its first button.
    void script_message_box_answers(std::vector<int> answers);
    const std::vector<RecordedMessageBox>& message_boxes() const { return recorded_boxes; }
    void clear_message_boxes() { recorded_boxes.clear(); }

    // Answers for the next dialogs, in order; without one a dialog is cancelled.
    void script_dialog_answers(std::vector<DialogAnswer> answers);
    void add_dialog_answer(DialogAnswer answer) { scripted_dialogs.push_back(std::move(answer)); }
    void run_dialog(DialogSession& session) override;
    void dialog_ended(intptr_t result) override;
    const std::vector<RecordedDialog>& dialogs() const { return recorded_dialogs; }

    void open_window(const WindowSetup& setup) override;
    void show_window(uint32_t handle, bool visible) override;
    void set_fullscreen(uint32_t handle, bool on) override;
    void close_window(uint32_t handle) override;
    void present(const Frame& frame) override;
    void poll_events() override;
    void wait_events() override;
    void show_cursor(bool visible) override { cursor_visible = visible; }
    void move_cursor(int32_t x, int32_t y) override {
        cursor_x = x;
        cursor_y = y;
        ++cursor_moves;
    }
    void set_screen_saver(bool enabled) override { screen_saver_enabled = enabled; }

    // The last picture presented and how many there have been.
    // The picture on show: an unmade one is made now.
    const Frame& capture();
    // With skipping on, a presented picture is made only when it is read (capture, a shot, a screen's
    // picture); the summary's checksum and every count stay as they are. Pictures made counts them.
    void set_unread_pictures_skipped(bool on) { skip_unread = on; }
    bool makes_every_picture() const override { return !skip_unread; }
    void present_unmade(uint64_t source_checksum) override;
    bool wants_source_checksums() const override { return frame_summary; }
    // With no picture of the run read at all, neither the software 3D device nor the match need draw:
    // every state and trace line stays the same (the game reads nothing back from what it drew).
    void set_drawing_unseen(bool on) { unseen_drawing = on; }
    bool sees_3d_drawing() const override { return !unseen_drawing; }
    bool reads_pictures() const override { return !unseen_drawing; }
    uint64_t pictures_made() const { return made; }
    uint64_t present_count() const { return presents; }
    const HeadlessWindow* window(uint32_t handle) const;
    bool cursor_shown() const { return cursor_visible; }
    // Where the cursor was last moved, in screen co-ordinates, and how often.
    int32_t cursor_position_x() const { return cursor_x; }
    int32_t cursor_position_y() const { return cursor_y; }
    int32_t cursor_move_count() const { return cursor_moves; }
    bool screen_saver_allowed() const { return screen_saver_enabled; }

    // Runs `action` (typically inject_ calls) once the host clock has moved `delay_ms` past now. A wait
    // for events with nothing due moves a virtual clock to the next one; waiting with nothing scripted
    // would never end and stops the process instead.
    void script_event(uint32_t delay_ms, std::function<void()> action);
    // Input devices are read between pumps: their scripted events (host::feed_input) come due too.
    void poll_input() override { poll_events(); }
    size_t scripted_events() const { return script.size(); }
    // Drops the scripted events not yet due.
    void drop_scripted_events() { script.clear(); }
    // With pacing on, a page flip moves a virtual clock on to the display's next blank (60 a second), so
    // frames, fades and step counts advance as they would on a screen.
    void set_flip_pacing(bool on) { flip_pacing = on; }
    void page_flipped() override;
    // With a summary on, every presented picture's source checksum goes into a running checksum, and the
    // process's end writes "frames <count> <checksum>" to the trace: two runs of one script can be
    // compared, with pictures skipped or not.
    void set_frame_summary(bool on) { frame_summary = on; }
    // Without the summary's checksum, "frames <count>" alone: no picture is read for it.
    void set_count_frames_only(bool on) { count_frames_only = on; }
    uint64_t frame_checksum() const { return checksum; }
    void shutdown() override;
    // Forgets windows, the capture and the script.
    void reset_screen();

private:
    uint64_t script_clock();
    struct ScriptedEvent {
        uint64_t due = 0; // on script_clock()
        std::function<void()> action;
    };
    std::deque<int> scripted_answers;
    std::vector<RecordedMessageBox> recorded_boxes;
    std::deque<DialogAnswer> scripted_dialogs;
    std::vector<RecordedDialog> recorded_dialogs;
    bool dialog_shown = false;
    std::map<uint32_t, HeadlessWindow> windows;
    Frame last_frame;
    uint64_t presents = 0;
    bool cursor_visible = true;
    int32_t cursor_x = 0, cursor_y = 0, cursor_moves = 0;
    bool screen_saver_enabled = true;
    std::deque<ScriptedEvent> script;
    uint64_t script_now = 0;
    uint32_t script_seen = 0;
    bool flip_pacing = false;
    bool frame_summary = false;
    bool count_frames_only = false;
    bool skip_unread = false;
    bool unseen_drawing = false;
    bool unmade = false;
    uint64_t made = 0;
    uint64_t checksum = 0xCBF29CE484222325ull;
};

// The installed backend as the headless one, or null when another backend is installed.
HeadlessBackend* headless_backend();
// With ORB99_SHOTS naming a folder, writes the page on show there as "NNN-<name>.png" (numbered in
// order) and traces the file's name; otherwise, or on another backend, does nothing.
void write_screen_shot(const char* name);
// The picture on show at a script's "shot": "frame at <ms> <checksum>" to the trace, and its PNG beside
// the screens' when ORB99_SHOTS is set, so a run can be compared or looked at mid-way.
void trace_frame_shown(uint32_t time_ms);

} // namespace host
