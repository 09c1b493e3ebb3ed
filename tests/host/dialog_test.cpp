// Modal dialogs from an in-memory template: the combo boxes' messages, the procedure's commands and
// notifications, and the headless backend's scripted answers and records.
#include "host/dialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/headless/headless_backend.h"

namespace {

constexpr int32_t FRUIT = 10;
constexpr int32_t SIZE = 11;

// A two-list dialog: picking a fruit refills the sizes; OK ends with 100 + the size chosen.
struct Seen {
    // The procedure appends here in arrival order, and the tests compare the whole list, so an
    // extra or missing message fails them too.
    std::vector<std::string> events;
    bool ignore_cancel = false;
};
// Global because the host calls the procedure as a plain function; a test that runs several
// dialogs must clear it between runs.
Seen seen;

// Fruit number n gets n + 1 sizes carrying the data 50 to 50 + n. The plum, index 2, gets "size
// 2.0" to "size 2.2" with 50, 51 and 52.
void fill_sizes(host::DialogHandle dialog, int fruit) {
    host::send_dlg_item_message(dialog, SIZE, host::CB_RESETCONTENT, 0, 0);
    for (int i = 0; i <= fruit; ++i) {
        const std::string text = "size " + std::to_string(fruit) + "." + std::to_string(i);
        const intptr_t at = host::send_dlg_item_message(dialog, SIZE, host::CB_ADDSTRING, 0,
                                                        reinterpret_cast<intptr_t>(text.c_str()));
        // The index returned by CB_ADDSTRING says which item the data belongs to.
        host::send_dlg_item_message(dialog, SIZE, host::CB_SETITEMDATA, uintptr_t(at), 50 + i);
    }
    host::send_dlg_item_message(dialog, SIZE, host::CB_SETCURSEL, 0, 0);
}

// Logs what arrives, fills the lists on opening, and ends the dialog on OK or Cancel. The lparam
// logged at the start is the last argument of dialog_box_indirect.
intptr_t procedure(host::DialogHandle dialog, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == host::WM_INITDIALOG) {
        seen.events.push_back("init " + std::to_string(lparam));
        for (const char* fruit : {"apple", "pear", "plum"})
            host::send_dlg_item_message(dialog, FRUIT, host::CB_ADDSTRING, 0,
                                        reinterpret_cast<intptr_t>(fruit));
        host::send_dlg_item_message(dialog, FRUIT, host::CB_SETCURSEL, 0, 0);
        // Selecting the fruit by message sends no CBN_SELCHANGE, as the expected events show, so
        // the first sizes have to be filled in directly.
        fill_sizes(dialog, 0);
        return 1;
    }
    if (message != host::WM_COMMAND)
        return 0;
    // The low 16 bits hold the control and the high 16 the notification: 0x1000A is control 10
    // with code 1, logged as "command 10 1".
    const int id = int(wparam & 0xFFFF), code = int(wparam >> 16);
    seen.events.push_back("command " + std::to_string(id) + " " + std::to_string(code));
    if (id == FRUIT && code == host::CBN_SELCHANGE)
        fill_sizes(dialog, int(host::send_dlg_item_message(dialog, FRUIT, host::CB_GETCURSEL, 0, 0)));
    if (id == host::IDOK) {
        const intptr_t at = host::send_dlg_item_message(dialog, SIZE, host::CB_GETCURSEL, 0, 0);
        // The result comes from the item's data, not its position: the plum's second size carries
        // 51, giving 151.
        host::end_dialog(
            dialog, 100 + host::send_dlg_item_message(dialog, SIZE, host::CB_GETITEMDATA, uintptr_t(at), 0));
    }
    if (id == host::IDCANCEL && !seen.ignore_cancel)
        host::end_dialog(dialog, host::IDCANCEL);
    return 1;
}

host::DialogTemplate layout() {
    host::DialogTemplate out;
    out.title = "Pick";
    // Each label shares its box's y, 5 or 20. The boxes come before their labels in this list, yet
    // "Fruit:" is expected as the first box's label.
    out.controls = {{"BUTTON", host::IDOK, 0, 40, 30, 12, 0, "OK"},
                    {"COMBOBOX", FRUIT, 30, 5, 60, 40, 0, ""},
                    {"COMBOBOX", SIZE, 30, 20, 60, 40, 0, ""},
                    {"STATIC", -1, 2, 5, 20, 10, 0, "Fruit:"},
                    {"STATIC", -1, 2, 20, 20, 10, 0, "Size:"}};
    return out;
}

class DialogTest : public testing::Test {
protected:
    void SetUp() override {
        seen = Seen{};
        host::reset_dialogs();
        backend = host::headless_backend();
        // Tests measure growth from this count, so records already held by the backend do not
        // matter.
        recorded_before = backend->dialogs().size();
    }
    // Needs at least one recorded dialog, since back() on an empty list is undefined.
    const host::RecordedDialog& last() const { return backend->dialogs().back(); }
    host::HeadlessBackend* backend = nullptr;
    size_t recorded_before = 0;
};

TEST_F(DialogTest, ScriptedChoicesReachTheProcedureAndAreRecorded) {
    host::DialogAnswer answer;
    // An index of -1 chooses by text, otherwise the index counts. The fruit must come first: size
    // 1 does not exist while the apple, with its single size, is selected.
    answer.choices = {{FRUIT, -1, "plum"}, {SIZE, 1, ""}};
    answer.ok = true;
    backend->script_dialog_answers({answer});
    EXPECT_EQ(host::dialog_box_indirect(0, layout(), procedure, 7), 151);
    EXPECT_EQ(seen.events,
              (std::vector<std::string>{"init 7", "command 10 1", "command 11 1", "command 1 0"}));
    ASSERT_EQ(backend->dialogs().size(), recorded_before + 1);
    const host::RecordedDialog& shown = last();
    EXPECT_EQ(shown.title, "Pick");
    ASSERT_EQ(shown.opened.size(), 2u);
    EXPECT_EQ(shown.opened[0].label, "Fruit:");
    EXPECT_EQ(shown.opened[0].items, (std::vector<std::string>{"apple", "pear", "plum"}));
    // The opened state is taken after WM_INITDIALOG but before the scripted choices, so it still
    // holds the apple's one size.
    EXPECT_EQ(shown.opened[1].items, (std::vector<std::string>{"size 0.0"}));
    EXPECT_EQ(shown.closed[1].items.size(), 3u) << "the sizes were refilled for the plum";
    EXPECT_EQ(shown.closed[1].selection, 1);
    EXPECT_EQ(shown.result, 151);
}

TEST_F(DialogTest, WithoutAnAnswerOrWithABadChoiceTheDialogIsCancelled) {
    EXPECT_EQ(host::dialog_box_indirect(0, layout(), procedure, 0), host::IDCANCEL);
    host::DialogAnswer answer;
    // Three ways to miss: index 3 is one past the last fruit, "fig" is not in the list, and no
    // control is numbered 99.
    answer.choices = {{FRUIT, 3, ""}, {FRUIT, -1, "fig"}, {99, 0, ""}};
    backend->script_dialog_answers({answer});
    seen = Seen{};
    EXPECT_EQ(host::dialog_box_indirect(0, layout(), procedure, 0), host::IDCANCEL);
    EXPECT_EQ(seen.events, (std::vector<std::string>{"init 0", "command 2 0"})) << "no choice was made";
    // A procedure that will not end on Cancel is ended by the host all the same.
    seen = Seen{};
    seen.ignore_cancel = true;
    EXPECT_EQ(host::dialog_box_indirect(0, layout(), procedure, 0), host::IDCANCEL);
    EXPECT_EQ(last().result, host::IDCANCEL);
    // No procedure or no controls: nothing is shown.
    const size_t shown = backend->dialogs().size();
    EXPECT_EQ(host::dialog_box_indirect(0, host::DialogTemplate{}, procedure, 0), -1);
    EXPECT_EQ(host::dialog_box_indirect(0, layout(), nullptr, 0), -1);
    EXPECT_EQ(backend->dialogs().size(), shown);
}

// The checks run inside WM_INITDIALOG, where the dialog handle is live. They use EXPECT because
// ASSERT cannot return from a function with a result.
intptr_t combo_probe(host::DialogHandle dialog, uint32_t message, uintptr_t, intptr_t) {
    if (message != host::WM_INITDIALOG)
        return 0;
    auto send = [&](uint32_t m, uintptr_t w, intptr_t l) {
        return host::send_dlg_item_message(dialog, FRUIT, m, w, l);
    };
    const char* a = "a";
    EXPECT_EQ(send(host::CB_GETCURSEL, 0, 0), host::CB_ERR) << "an empty list has no selection";
    EXPECT_EQ(send(host::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(a)), 0);
    // The same text again becomes a second item at index 1; duplicates are not merged.
    EXPECT_EQ(send(host::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(a)), 1);
    EXPECT_EQ(send(host::CB_GETCOUNT, 0, 0), 2);
    EXPECT_EQ(send(host::CB_SETITEMDATA, 1, -5), 0);
    EXPECT_EQ(send(host::CB_GETITEMDATA, 1, 0), -5);
    // An item whose data was not set reads as 0.
    EXPECT_EQ(send(host::CB_GETITEMDATA, 0, 0), 0);
    // With two items, index 2 is the first one out of range.
    EXPECT_EQ(send(host::CB_SETITEMDATA, 2, 9), host::CB_ERR);
    EXPECT_EQ(send(host::CB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(send(host::CB_SETCURSEL, 2, 0), host::CB_ERR);
    EXPECT_EQ(send(host::CB_GETCURSEL, 0, 0), host::CB_ERR) << "a bad index clears the selection";
    EXPECT_EQ(send(host::CB_RESETCONTENT, 0, 0), 0);
    EXPECT_EQ(send(host::CB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(host::send_dlg_item_message(dialog, 77, host::CB_GETCOUNT, 0, 0), host::CB_ERR)
        << "no such control";
    host::end_dialog(dialog, 5);
    return 1;
}

TEST_F(DialogTest, ComboBoxMessages) {
    EXPECT_EQ(host::dialog_box_indirect(0, layout(), combo_probe, 0), 5);
    EXPECT_EQ(backend->dialogs().size(), recorded_before) << "ended while opening: never shown";
    // A handle that belongs to no open dialog is refused.
    EXPECT_FALSE(host::end_dialog(12345, 1));
}

} // namespace
