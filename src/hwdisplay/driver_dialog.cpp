/*
 * Lets the user pick driver, device and mode in a modal dialog and rebuilds the 3D device for the
 * new choice. change_driver pauses the framework and runs the dialog, whose procedure edits a copy
 * in dialog_state; device_choice gets the new indices only when OK is pressed on a changed choice.
 * That gives result 1, while cancel or no change gives 2, and having no current device gives -1.
 * On 1 the window style is switched before the rebuild, and the render context is refreshed unless
 * the rebuild fails.
 */
#include "hwdisplay/driver_dialog.h"

#include <string>

#include "host/process.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/framework.h"

namespace orb::hwdisplay {
namespace {

// Indices into the driver list, that driver's devices and that device's modes; equality over all
// members decides whether OK changes anything.
struct Choice {
    int32_t driver = -1;
    size_t device = 0;
    size_t mode = 0;
    bool windowed = false;
    bool operator==(const Choice&) const = default;
};

struct DialogState {
    Choice old_choice;
    Choice new_choice;
};
// Kept outside the dialog procedure because no pointer is passed to it, so only one dialog can run
// at a time.
DialogState dialog_state;

intptr_t item(host::DialogHandle dialog, int32_t list, uint32_t message, uintptr_t wparam = 0,
              intptr_t lparam = 0) {
    return host::send_dlg_item_message(dialog, list, message, wparam, lparam);
}

// The list answers with the new string's index, negative on failure. The data is tied to that
// index, so selection_changed need not rely on the order shown.
void add(host::DialogHandle dialog, int32_t list, const std::string& text, intptr_t data, bool selected) {
    const intptr_t index =
        item(dialog, list, host::CB_ADDSTRING, 0, reinterpret_cast<intptr_t>(text.c_str()));
    if (index < 0)
        return;
    item(dialog, list, host::CB_SETITEMDATA, uintptr_t(index), data);
    if (selected)
        item(dialog, list, host::CB_SETCURSEL, uintptr_t(index));
}

// Mode items carry the mode's index + 1: item data 0 is the windowed entry.
void fill_lists(host::DialogHandle dialog) {
    // All three lists are refilled together, because the devices depend on the driver, and the
    // modes and the windowed entry on the device.
    const Choice& now = dialog_state.new_choice;
    const auto& drivers = device_choice.drivers;
    if (now.driver < 0 || size_t(now.driver) >= drivers.size())
        return;
    const DriverRecord& driver = drivers[size_t(now.driver)];
    item(dialog, DRIVER_LIST, host::CB_RESETCONTENT);
    for (size_t d = 0; d < drivers.size(); ++d)
        add(dialog, DRIVER_LIST, drivers[d].description, intptr_t(d), int32_t(d) == now.driver);
    item(dialog, DEVICE_LIST, host::CB_RESETCONTENT);
    for (size_t v = 0; v < driver.devices.size(); ++v)
        add(dialog, DEVICE_LIST, driver.devices[v].name, intptr_t(v), v == now.device);
    item(dialog, MODE_LIST, host::CB_RESETCONTENT);
    if (now.device >= driver.devices.size())
        return;
    const DeviceRecord& device = driver.devices[now.device];
    if (driver.renders_windowed() && driver.primary && device.desktop_compatible)
        add(dialog, MODE_LIST, WINDOWED_MODE_ITEM, 0, now.windowed);
    for (size_t m = 0; m < device.modes.size(); ++m)
        add(dialog, MODE_LIST, device.modes[m].name, intptr_t(m + 1), !now.windowed && m == now.mode);
}

// choice.driver must already be a valid index. The device brings its own mode and window flag, as
// the old mode index may not exist in its list.
void take_device(Choice& choice, size_t device_index) {
    const DriverRecord& driver = device_choice.drivers[size_t(choice.driver)];
    choice.device = device_index;
    if (device_index < driver.devices.size()) {
        choice.mode = driver.devices[device_index].current_mode;
        choice.windowed = driver.devices[device_index].windowed;
    }
}

void selection_changed(host::DialogHandle dialog, int32_t list) {
    const intptr_t index = item(dialog, list, host::CB_GETCURSEL);
    if (index < 0)
        return;
    const intptr_t data = item(dialog, list, host::CB_GETITEMDATA, uintptr_t(index));
    if (data < 0)
        return;
    Choice& choice = dialog_state.new_choice;
    if (list == DRIVER_LIST) {
        if (size_t(data) >= device_choice.drivers.size())
            return;
        // Stored before take_device, which looks the device up under choice.driver.
        choice.driver = int32_t(data);
        take_device(choice, device_choice.drivers[size_t(data)].current_device);
    } else if (list == DEVICE_LIST) {
        take_device(choice, size_t(data));
    } else if (data == 0) {
        choice.windowed = true;
    } else {
        choice.windowed = false;
        // Undoes the + 1 of fill_lists: item data 3 is mode index 2.
        choice.mode = size_t(data - 1);
    }
    // In Win32, CB_SETCURSEL sends no CBN_SELCHANGE, so the refill does not call back into this
    // function.
    fill_lists(dialog);
}

void accept(host::DialogHandle dialog) {
    const Choice& choice = dialog_state.new_choice;
    // OK on an unchanged choice ends like a cancel, so change_driver does not rebuild.
    if (choice == dialog_state.old_choice) {
        host::end_dialog(dialog, 2);
        return;
    }
    device_choice.current_driver = choice.driver;
    DriverRecord& driver = device_choice.drivers[size_t(choice.driver)];
    driver.current_device = choice.device;
    DeviceRecord& device = driver.devices[choice.device];
    device.current_mode = choice.mode;
    device.windowed = choice.windowed;
    host::end_dialog(dialog, 1);
}

intptr_t driver_dialog_procedure(host::DialogHandle dialog, uint32_t message, uintptr_t wparam, intptr_t) {
    switch (message) {
    case host::WM_INITDIALOG: {
        // run_driver_dialog has checked that a device is current, which implies a driver, so
        // neither pointer is tested.
        const DriverRecord* driver = current_driver();
        const DeviceRecord* device = current_device();
        Choice now;
        now.driver = device_choice.current_driver;
        now.device = driver->current_device;
        now.mode = device->current_mode;
        now.windowed = device->windowed;
        dialog_state = {now, now};
        fill_lists(dialog);
        return 1;
    }
    case host::WM_COMMAND: {
        // The low half is the control and the high half the notification: 0x00010005 is control 5
        // with notification 1.
        const int32_t id = int32_t(wparam & 0xFFFF);
        const uint16_t notification = uint16_t(wparam >> 16);
        if (id == host::IDOK && notification == 0)
            accept(dialog);
        else if (id == host::IDCANCEL && notification == 0)
            host::end_dialog(dialog, 2);
        else if ((id == DRIVER_LIST || id == DEVICE_LIST || id == MODE_LIST) &&
                 notification == host::CBN_SELCHANGE)
            selection_changed(dialog, id);
        return 1;
    }
    default:
        return 0;
    }
}

void trace_choice() {
    const DriverRecord* driver = current_driver();
    const DeviceRecord* device = current_device();
    const ModeRecord* mode = current_mode();
    if (driver == nullptr || device == nullptr)
        return;
    // framework.windowed has to be updated before this runs, since it picks between "window" and
    // the mode name.
    const std::string chosen = "3d device: " + driver->description + " / " + device->name + " / " +
                               (framework.windowed ? std::string("window")
                                : mode != nullptr  ? mode->name
                                                   : std::string("?"));
    host::trace(chosen.c_str());
}

// Coming out of full screen with no window rectangle kept, the window takes the render size with its frame.
void ensure_window_rect(const RenderContext& context) {
    host::Rect& rect = framework.window_rect;
    if (rect.right > rect.left && rect.bottom > rect.top)
        return;
    rect = {0, 0, context.width > 0 ? context.width : 640, context.height > 0 ? context.height : 480};
    host::adjust_window_rect_ex(&rect, RENDER_STYLE_WINDOWED, false, host::WS_EX_APPWINDOW);
    // The adjustment grows the rectangle outwards from (0, 0), so its corner goes negative, and
    // the shift brings it back. With {-4, -23, 644, 484}, dx is 4 and dy 23, giving {0, 0, 648,
    // 507}.
    const int32_t dx = -rect.left, dy = -rect.top;
    rect = {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

} // namespace

host::DialogTemplate driver_dialog_template() {
    using host::DialogControl;
    host::DialogTemplate layout;
    layout.title = DRIVER_DIALOG_TITLE;
    layout.font = "Arial";
    layout.point_size = 8;
    layout.style =
        host::DS_MODALFRAME | host::DS_SETFONT | host::WS_POPUP | host::WS_CAPTION | host::WS_SYSMENU;
    layout.width = 179;
    layout.height = 94;
    const uint32_t child = host::WS_CHILD | host::WS_VISIBLE;
    const uint32_t list = child | host::CBS_DROPDOWNLIST | host::WS_VSCROLL | host::WS_TABSTOP;
    // In Win32 a drop-down's height includes its opened list, so lists 45 high can stand 19 or 20
    // units apart.
    layout.controls = {
        {"BUTTON", host::IDOK, 65, 65, 51, 14, child | host::BS_DEFPUSHBUTTON | host::WS_TABSTOP, "OK"},
        {"BUTTON", host::IDCANCEL, 123, 65, 51, 14, child | host::WS_TABSTOP, "Cancel"},
        {"COMBOBOX", DRIVER_LIST, 36, 5, 138, 45, list, ""},
        {"COMBOBOX", DEVICE_LIST, 36, 24, 138, 45, list, ""},
        {"COMBOBOX", MODE_LIST, 36, 44, 138, 45, list, ""},
        {"STATIC", -1, 5, 5, 22, 13, child, "Driver:"},
        {"STATIC", -1, 5, 24, 25, 13, child, "Device:"},
        {"STATIC", -1, 5, 44, 22, 13, child, "Mode:"},
    };
    return layout;
}

intptr_t run_driver_dialog(host::WindowHandle owner, bool windowed) {
    if (current_device() == nullptr)
        return -1;
    // The desktop's depth may have changed since the last check, and with it the devices that get
    // a windowed entry.
    refresh_desktop_compatible();
    // The dialog takes its starting state from this flag, so it must first match the window state
    // in use.
    current_device()->windowed = windowed;
    return host::dialog_box_indirect(owner, driver_dialog_template(), driver_dialog_procedure, 0);
}

intptr_t change_driver(RenderContext& context) {
    framework_pause(true);
    // Taken before any change of style; in full screen the rectangle kept earlier must not be
    // overwritten.
    if (framework.windowed)
        host::get_window_rect(context.window, &framework.window_rect);
    const intptr_t result = run_driver_dialog(context.window, framework.windowed);
    if (result == 1) {
        framework.windowed = current_device()->windowed;
        if (framework.windowed)
            ensure_window_rect(context);
        const uint32_t style = framework.windowed ? RENDER_STYLE_WINDOWED : RENDER_STYLE_FULL_SCREEN;
        host::set_window_long(context.window, host::GWL_STYLE, int32_t(style));
        // Win32 applies a changed frame style only with SWP_FRAMECHANGED; the other flags make it
        // ignore the zero position and size.
        host::set_window_pos(context.window, 0, 0, 0, 0,
                             host::SWP_NOMOVE | host::SWP_NOSIZE | host::SWP_NOZORDER |
                                 host::SWP_FRAMECHANGED);
        if (framework_rebuild(context.window) != 0) {
            // The box has said the program ends: it quits as when the window is closed.
            framework_pause(false);
            destroy_render_window();
            return result;
        }
        remember_device_choice(!framework.windowed);
        trace_choice();
    }
    // Reached after a cancel too, so the pause above is undone on every path.
    framework_pause(false);
    framework_copy_interfaces(context);
    framework.ready = framework.frame.device != nullptr;
    // The flag describes the device now in use (a change to the software device is no longer accelerated).
    const DeviceRecord* device = current_device();
    // Hardware alone is not enough: the device must also offer perspective-correct texturing.
    context.hardware_acceleration = device != nullptr && device->hardware &&
                                    (device->desc.texture_caps & host::D3DPTEXTURECAPS_PERSPECTIVE) != 0;
    host::set_active_window(context.window);
    return result;
}

} // namespace orb::hwdisplay
