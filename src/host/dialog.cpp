/*
 * Runs modal dialogs synchronously: dialog_box_indirect makes a RunningDialog, pushes it on
 * `running`, sends WM_INITDIALOG and lets the backend drive it through the DialogSession
 * interface. The caller's procedure comes back in with the numeric handle, which end_dialog and
 * send_dlg_item_message look up among the running dialogs. Combo boxes are the only controls that
 * keep state; labels are read from the template. Ending a dialog only stores a flag and a result,
 * so the object lives until the call that opened it returns.
 */
#include "host/dialog.h"

#include <memory>

#include "host/backend.h"
#include "host/process.h"

namespace host {
namespace {

// `texts` and `data` run in parallel, item i having its string in one and its word in the other,
// so both must grow and be cleared together. A selection of -1 means none.
struct ComboBox {
    int32_t id = 0;
    std::vector<std::string> texts;
    std::vector<intptr_t> data;
    int32_t selection = -1;
};

class RunningDialog final : public DialogSession {
public:
    RunningDialog(DialogHandle handle, const DialogTemplate& layout, DialogProcedure procedure)
        : handle_(handle), layout_(layout), procedure_(procedure) {
        for (const DialogControl& control : layout.controls)
            if (control.class_name == "COMBOBOX")
                combos_.push_back({control.id, {}, {}, -1});
    }

    const DialogTemplate& layout() const override { return layout_; }
    std::vector<int32_t> lists() const override {
        std::vector<int32_t> ids;
        for (const ComboBox& combo : combos_)
            ids.push_back(combo.id);
        return ids;
    }
    std::vector<std::string> items(int32_t list) const override {
        const ComboBox* combo = find(list);
        return combo != nullptr ? combo->texts : std::vector<std::string>{};
    }
    int32_t selection(int32_t list) const override {
        const ComboBox* combo = find(list);
        return combo != nullptr ? combo->selection : -1;
    }
    std::string label(int32_t list) const override {
        const DialogControl* list_control = nullptr;
        for (const DialogControl& control : layout_.controls)
            if (control.id == list && control.class_name == "COMBOBOX")
                list_control = &control;
        if (list_control == nullptr)
            return {};
        for (const DialogControl& control : layout_.controls)
            if (control.class_name == "STATIC" && control.y == list_control->y)
                return control.text;
        return {};
    }
    bool choose(int32_t list, int32_t index) override {
        ComboBox* combo = find(list);
        if (ended_ || combo == nullptr || index < 0 || size_t(index) >= combo->texts.size())
            return false;
        // Stored before the procedure is called, so that a CB_GETCURSEL sent from inside the
        // notification reads the new entry.
        combo->selection = index;
        // The notification goes in the high word and the id in the low one: list 5 gives
        // 0x00010005. CB_SETCURSEL, by contrast, moves the selection without notifying.
        procedure_(handle_, WM_COMMAND, (uintptr_t(CBN_SELCHANGE) << 16) | (uint16_t(list)), 0);
        return true;
    }
    void press(int32_t button) override {
        if (!ended_)
            procedure_(handle_, WM_COMMAND, uint16_t(button), 0);
    }
    bool ended() const override { return ended_; }

    void open(intptr_t init_param) { procedure_(handle_, WM_INITDIALOG, 0, init_param); }
    void end(intptr_t result) {
        ended_ = true;
        result_ = result;
    }
    intptr_t result() const { return result_; }
    DialogHandle handle() const { return handle_; }

    intptr_t item_message(int32_t id, uint32_t message, uintptr_t wparam, intptr_t lparam) {
        ComboBox* combo = find(id);
        if (combo == nullptr)
            return CB_ERR;
        // The index is unsigned, so a -1 passed in wParam becomes a huge number and fails. That is
        // how CB_SETCURSEL with -1 clears the selection.
        const auto valid = [&](uintptr_t index) { return index < combo->texts.size(); };
        switch (message) {
        case CB_ADDSTRING:
            // The text is copied into the string, so the caller's buffer is not needed afterwards.
            // A null pointer adds an empty entry.
            combo->texts.emplace_back(lparam != 0 ? reinterpret_cast<const char*>(lparam) : "");
            combo->data.push_back(0);
            return intptr_t(combo->texts.size() - 1);
        case CB_GETCOUNT:
            return intptr_t(combo->texts.size());
        case CB_GETCURSEL:
            return combo->selection;
        case CB_RESETCONTENT:
            combo->texts.clear();
            combo->data.clear();
            combo->selection = -1;
            return 0;
        case CB_SETCURSEL:
            // An index out of the list clears the selection and reports it.
            combo->selection = valid(wparam) ? int32_t(wparam) : -1;
            return valid(wparam) ? intptr_t(wparam) : CB_ERR;
        case CB_GETITEMDATA:
            return valid(wparam) ? combo->data[wparam] : CB_ERR;
        case CB_SETITEMDATA:
            if (!valid(wparam))
                return CB_ERR;
            combo->data[wparam] = lparam;
            return 0;
        default:
            return 0;
        }
    }

private:
    ComboBox* find(int32_t id) {
        for (ComboBox& combo : combos_)
            if (combo.id == id)
                return &combo;
        return nullptr;
    }
    const ComboBox* find(int32_t id) const { return const_cast<RunningDialog*>(this)->find(id); }

    DialogHandle handle_;
    // A copy, so the session does not depend on the caller's template staying alive.
    DialogTemplate layout_;
    DialogProcedure procedure_;
    std::vector<ComboBox> combos_;
    bool ended_ = false;
    intptr_t result_ = 0;
};

// Dialogs are modal and run on the main thread; one may open another.
std::vector<RunningDialog*> running;
// Counted up before use, so the first dialog gets 0x5001 and a handle kept from an ended dialog
// does not match a later one.
DialogHandle next_handle = 0x5000;

RunningDialog* dialog_of(DialogHandle handle) {
    for (RunningDialog* dialog : running)
        if (dialog->handle() == handle)
            return dialog;
    return nullptr;
}

} // namespace

intptr_t dialog_box_indirect(WindowHandle /*owner*/, const DialogTemplate& layout, DialogProcedure procedure,
                             intptr_t init_param) {
    if (procedure == nullptr || layout.controls.empty())
        return -1;
    auto dialog = std::make_unique<RunningDialog>(++next_handle, layout, procedure);
    running.push_back(dialog.get());
    dialog->open(init_param);
    // The procedure may end the dialog while handling WM_INITDIALOG; the backend then never runs
    // it.
    if (!dialog->ended())
        backend().run_dialog(*dialog);
    // A dialog the backend left open was closed by the user: it ends as Cancel does.
    if (!dialog->ended())
        dialog->press(IDCANCEL);
    // The procedure may ignore the cancel command, so the end is forced here and the caller still
    // gets IDCANCEL.
    if (!dialog->ended())
        dialog->end(IDCANCEL);
    // Dialogs opened from within this one were popped by their own calls, so the last entry is
    // this dialog.
    running.pop_back();
    backend().dialog_ended(dialog->result());
    trace(("dialog \"" + layout.title + "\" ends with " + std::to_string(dialog->result())).c_str());
    return dialog->result();
}

bool end_dialog(DialogHandle handle, intptr_t result) {
    RunningDialog* dialog = dialog_of(handle);
    if (dialog == nullptr)
        return false;
    dialog->end(result);
    return true;
}

intptr_t send_dlg_item_message(DialogHandle handle, int32_t id, uint32_t message, uintptr_t wparam,
                               intptr_t lparam) {
    RunningDialog* dialog = dialog_of(handle);
    return dialog != nullptr ? dialog->item_message(id, message, wparam, lparam) : CB_ERR;
}

void reset_dialogs() {
    // The pointers are not owned: each object belongs to the dialog_box_indirect call that made
    // it, and nothing is deleted here.
    running.clear();
}

} // namespace host
