/*
 * Turns a failure code into the message box the player sees. The text is put together in two
 * steps, first a sentence looked up by code, then an ending chosen by kind; the display function
 * adds the icon and the title. The cases repeat the header's codes as plain numbers, so a code
 * changed there has to be changed here too.
 */
#include "hwdisplay/framework_errors.h"

#include "base/program.h"
#include "host/backend.h"
#include "host/process.h"

namespace orb::hwdisplay {

std::string framework_error_text(uint32_t code) {
    switch (code) {
    case 0x81000001:
        return "Enumeration failed. Your system may be not\nsupport hardware rendering";
    case 0x81000002:
        return "Could not find any compatible devices.\n\nTry enabling the reference rasterizer using\n"
               "EnableRefRast.reg.";
    case 0x81000003:
        return "Could not find any compatible Direct3D\ndevices.";
    case 0x81000006:
        return "Your system can't support\n hardware rendering";
    case 0x82000000:
        return "Generic initialization error.\n\nEnable debug output for detailed information.";
    case 0x82000001:
        return "No DirectDraw";
    case 0x82000002:
        return "Could not set Cooperative Level";
    case 0x82000003:
        return "No Direct3D";
    case 0x82000004:
        return "No 3D Device";
    case 0x82000005:
        return "No ZBuffer";
    case 0x82000006:
        return "No Viewport";
    case 0x82000007:
        return "No primary";
    case 0x82000008:
        return "No Clipper";
    case 0x82000009:
        return "Bad display mode";
    case 0x8200000A:
        return "No backbuffer";
    case 0x8200000B:
        return "Nonzerorefcount";
    case 0x8200000C:
        return "No render target";
    case 0x8200000D:
        return "This sample requires a 16-bit (or higher) display mode\nto run in a window.\n\nPlease switch "
               "your "
               "desktop settings accordingly.";
    case 0x8200000F:
        return "Could not create a config file.\n\nyour setings will not be save\n";
    // This code and the next lie outside the framework's own 0x81 and 0x82 ranges: they are system
    // results for exhausted memory, so a failed call's result can be looked up unchanged.
    case 0x8876017C:
        return "There was insufficient video memory to use the\nhardware device.";
    case 0x8007000E:
        return "Not enough memory!";
    // Codes without a case end here, 0x8200000E among them.
    default:
        return "Generic application error.\n\nEnable debug output for detailed information.";
    }
}

// Code 0x82000005 with kind 1 gives "No ZBuffer", a blank line and the exit sentence. A kind other
// than the two named adds nothing.
std::string framework_error_message(uint32_t code, int kind) {
    std::string text = framework_error_text(code);
    if (kind == ERROR_KIND_EXIT)
        text += "\n\nThis sample will now exit.";
    else if (kind == ERROR_KIND_SOFTWARE)
        text += "\n\nSwitching to software rasterizer.";
    return text;
}

void show_framework_error(uint32_t code, int kind) {
    const unsigned icon = kind == ERROR_KIND_EXIT ? host::MB_ICONHAND : MB_ICONEXCLAMATION;
    host::message_box(base::APP_TITLE, framework_error_message(code, kind), host::MB_OK | icon);
}

} // namespace orb::hwdisplay
