// Process services: ending the process, message boxes, the single-instance lock, the program's own
// path, starting other programs, debug output and the system's text for the last error.
#pragma once

#include <string>
#include <vector>

namespace host {

// Ends the process at once with `code`: the backend is shut down, output is flushed and no static
// destructors run (the game's blocks go with the process).
[[noreturn]] void exit_process(int code);

// Shows a message box through the backend and returns the answer; the title and text always go to
// stderr too, so that a run without a screen still tells the user what happened.
int message_box(const std::string& title, const std::string& text, unsigned flags);

// The single-instance check: a window class and title name a per-user lock. A copy that holds the lock
// is running; the lock goes with its process however that ends.
bool instance_running(const std::string& class_name, const std::string& title);
// Takes the lock for this process; false when another process holds it.
bool claim_instance(const std::string& class_name, const std::string& title);
void release_instance();

// The running executable's full path and the directory that holds it.
std::string executable_path();
std::string executable_directory();

// Starts a program without waiting for it. A program that does not exist is not started and gives false.
bool start_detached(const std::string& program, const std::vector<std::string>& arguments = {});

// A line for the developer: stderr when ORB99_DEBUG is set, else nothing. A hook (tests) sees every line.
void debug_output(const std::string& text);
using DebugOutputHook = void (*)(const std::string& text);
void set_debug_output_hook(DebugOutputHook hook);

// Text describing the last failed system call (errno).
std::string last_error_text();

// Stand-ins for the component runtime's start and end: nothing to set up here, but the start-up
// checks the result, so tests can make it fail.
int initialise_com();
void uninitialise_com();
void fail_next_com_initialise();

} // namespace host

namespace host {

// Appends `event` as a line to the file named by ORB99_TRACE, when set: a record of the program's
// stages that tests and diagnosis read. A hook (the random-input exerciser) sees every line, set or not.
void trace(const char* event);
using TraceHook = void (*)(const char* event);
void set_trace_hook(TraceHook hook);

// The game's file layer reports each file it opened to read or wrote whole, to a hook when one is set.
using FileAccessHook = void (*)(const std::string& path, bool written);
void set_file_access_hook(FileAccessHook hook);
void note_file_access(const std::string& path, bool written);

} // namespace host
