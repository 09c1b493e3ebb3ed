/*
 * Turns a fatal code into a message and ends the process with it. Both entry points pack the code,
 * sub code, tag and finished text into a FatalError and hand it to end_with, which runs the
 * installed hooks, reports the error and exits. The hooks sit in one file-level state that the
 * setters overwrite and the getters read, with no locking around it.
 */
#include "base/fatal.h"

#include <cstdio>

#include "host/backend.h"
#include "host/process.h"

namespace orb::base {
namespace {

struct FatalEntry {
    FatalCode code;
    const char* text;
};

// Unsorted on purpose: the first entry with a code wins, and the end entry's text serves every code
// the table does not hold.
constexpr FatalEntry fatal_table[] = {
    {0, "The Tallow Forge Ltd.\nMade by the ORB 99 team.\nThanks for playing.\n"},
    {148, "insufficient free conventional memory\n"},
    {151, "error deallocating memory\n"},
    {194, "no cdrom drive detected\n"},
    {195, "insufficient free memory\n"},
    {196, "file not found\n"},
    {199, "invalid anim file\n"},
    {201, "zero byte memory allocation attempted\n"},
    {206, "font not installed matey boy!\n"},
    {207, "too many concurrent mallocs.\n"},
    {208, "too many icons.\n"},
    {209, "too many sprites.\n"},
    {210, "too many text sprites.\n"},
    {211, "too many text blocks.\n"},
    {213, "Can't create DirectDraw object\n"},
    {214, "Can't create DirectSound object\n"},
    {215, "Can't load WAV file\n"},
    {216, "Can't create DirectSound buffer\n"},
    {217, "Sample slots full\n"},
    {218, "No sample loaded in this slot\n"},
    {219, "Can't locate icon\n"},
    {220, "Can't create DirectDraw Surface\n"},
    {221, "Can't unlock DirectDraw Surface\n"},
    {222, "Can't lock DirectDraw Surface\n"},
    {223, "Can't release DirectDraw Surface\n"},
    {224, "Can't blit\n"},
    {225, "Can't flip\n"},
    {226, "Can't create palette\n"},
    {227, "Can't set palette\n"},
    {202, "Can't load file\n"},
    {198, "Error reading CD\n"},
    {228, "CD audio error\n"},
    {229, "Can't lock sound buffer\n"},
    {230, "Can't unlock sound buffer\n"},
    {231, "Wrong sized surface\n"},
    {203, "Could not save file\n"},
    {232, "Insufficient disk space\n"},
    {204, "Couldn't open file\n"},
    {200, "Error freeing memory\n"},
    {235, "D3D render error.\n"},
    {236, "TF_REALLOC error.\n"},
    {237, "DirectX error.\n"},
    {-1, "unspecified error\n"},
};

struct FatalState {
    FatalHook hook = nullptr;
    ExitHook exit_hook = nullptr;
};
FatalState fatal_state;

// The hook runs first, so one that throws skips the exit hook, the report and the exit. Code 0
// with an empty tag, as fatal_error(0) gives, exits without any report.
[[noreturn]] void end_with(const FatalError& error) {
    if (fatal_state.hook != nullptr)
        fatal_state.hook(error);
    if (fatal_state.exit_hook != nullptr)
        fatal_state.exit_hook();
    if (error.code != 0) {
        host::message_box("Error", error.what(), host::MB_OK);
    } else if (!error.tag.empty()) {
        // Code 0 shows no box; the reason still goes to stderr so that the user can see why.
        std::fprintf(stderr, "orb99: %s\n", error.tag.c_str());
    }
    host::exit_process(1);
}

} // namespace

const char* fatal_text(FatalCode code) {
    const FatalEntry* entry = fatal_table;
    // The -1 entry ends the search, so it must stay last: an entry placed after it would never be
    // reached.
    while (entry->code != -1 && entry->code != code)
        ++entry;
    return entry->text;
}

// Code 202 with sub code 16, tag "a.dat" and no flags gives "Can't load file\nSub code:
// 0X10\n\na.dat": the table text and the sub code line end in newlines of their own, hence the
// blank line. System text goes last, so it is the first to be lost when the message is cut.
std::string format_fatal_detail(FatalCode code, uint32_t sub_code, const char* tag, uint32_t flags) {
    std::string message = fatal_text(code);
    char sub_line[128];
    std::snprintf(sub_line, sizeof sub_line, "Sub code: 0X%X\n", sub_code);
    message += sub_line;
    if (tag != nullptr) {
        message += "\n";
        message += tag;
    }
    if ((flags & FATAL_WITH_SYSTEM_TEXT) != 0) {
        message += "\n";
        message += host::last_error_text();
    }
    // The message box's buffer holds 2031 characters and the terminator; longer text is cut.
    if (message.size() >= FATAL_MESSAGE_CAPACITY)
        message.resize(FATAL_MESSAGE_CAPACITY - 1);
    return message;
}

void fatal_error(FatalCode code) {
    end_with(FatalError(code, 0, {}, fatal_text(code)));
}

// A null tag becomes an empty string for FatalError, since a std::string can't be built from null.
// The formatter gets the original pointer and leaves the tag's lines out when it is null.
void fatal_error_detail(FatalCode code, uint32_t sub_code, const char* tag, uint32_t flags) {
    end_with(FatalError(code, sub_code, tag != nullptr ? tag : "",
                        format_fatal_detail(code, sub_code, tag, flags)));
}

// There is one slot: a new hook replaces the old one and nullptr removes it. Read fatal_hook()
// first if the old one has to be put back.
void set_fatal_hook(FatalHook hook) {
    fatal_state.hook = hook;
}

FatalHook fatal_hook() {
    return fatal_state.hook;
}

void set_exit_hook(ExitHook hook) {
    fatal_state.exit_hook = hook;
}

ExitHook exit_hook() {
    return fatal_state.exit_hook;
}

} // namespace orb::base
