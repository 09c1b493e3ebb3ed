/*
 * Ends the process, shows message boxes, holds the single-instance lock, starts other programs and
 * passes debug and trace lines on. process_state remembers the descriptor and key of the lock
 * held, and the three instance functions work through it. The hooks are atomic pointers loaded
 * once per call, so one may be replaced while another thread is reporting.
 */
#include "host/process.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/backend.h"
#include "host/sound_device.h"

extern char** environ;

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature, so both are
// asked.
#define ORB99_LEAK_CHECKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORB99_LEAK_CHECKS 1
#endif
#endif
#ifndef ORB99_LEAK_CHECKS
#define ORB99_LEAK_CHECKS 0
#endif
#if ORB99_LEAK_CHECKS
extern "C" int __lsan_do_recoverable_leak_check();
#endif

namespace host {
namespace {

struct ProcessState {
    // -1 while no lock is held. The lock lasts as long as this descriptor stays open.
    int instance_fd = -1;
    std::string instance_key;
    bool com_failure_pending = false;
};
ProcessState process_state;

// A relative XDG_RUNTIME_DIR is ignored. The fallback carries the user id, as in /tmp/orb99-1000,
// so that each user has locks of their own.
std::string lock_directory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string dir = (runtime != nullptr && runtime[0] == '/')
                          ? std::string(runtime) + "/orb99"
                          : "/tmp/orb99-" + std::to_string(static_cast<unsigned>(getuid()));
    mkdir(dir.c_str(), 0700);
    return dir;
}

// A file name made of the class and title; characters outside [A-Za-z0-9] become '_' and a hash keeps
// distinct names apart.
std::string lock_path(const std::string& class_name, const std::string& title) {
    // The separator keeps the pairs "ab", "c" and "a", "bc" from giving the same key. Class "Orb"
    // with title "Orb 99" yields Orb_Orb_99, a dash, eight hex digits and .lock. Copies of the
    // program find each other only while they build this name the same way.
    const std::string key = class_name + '\x1f' + title;
    uint32_t hash = 2166136261u;
    std::string name;
    for (unsigned char c : key) {
        hash = (hash ^ c) * 16777619u;
        name += std::isalnum(c) ? static_cast<char>(c) : '_';
    }
    // Needs 10 bytes: the dash, eight digits and the terminating zero.
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "-%08x", hash);
    return lock_directory() + "/" + name + suffix + ".lock";
}

} // namespace

void exit_process(int code) {
    // Everything that must reach the disk or the user is done by hand here, because _exit runs no
    // exit handlers and flushes no streams. The sound is written before the backend shuts down.
    if (!write_captured_sound())
        std::fprintf(stderr, "orb99: cannot write the captured sound\n");
    backend().shutdown();
    std::fflush(nullptr);
#if ORB99_LEAK_CHECKS
    // _exit skips the leak checker's own check at exit; a run that asks for it gets it here, while the
    // static records still hold what they own, so only blocks nothing reaches are reported.
    const char* check = std::getenv("ORB99_LEAK_CHECK");
    // Leaks turn a code of 0 into 23; a code that already reports a failure is kept.
    if (check != nullptr && check[0] == '1' && __lsan_do_recoverable_leak_check() != 0)
        code = code != 0 ? code : 23;
    std::fflush(nullptr);
#endif
    _exit(code);
}

int message_box(const std::string& title, const std::string& text, unsigned flags) {
    // A library thread may report a failure while another thread shows a box: one box at a time.
    static auto* box_mutex = new std::mutex;
    // Held until the box is answered, so a second caller waits its turn. The backend must not call
    // this function again from the same thread, as the mutex is not recursive.
    std::lock_guard lock(*box_mutex);
    std::fprintf(stderr, "[%s] %s%s", title.c_str(), text.c_str(),
                 (!text.empty() && text.back() == '\n') ? "" : "\n");
    std::fflush(stderr);
    return backend().message_box(title, text, flags);
}

bool instance_running(const std::string& class_name, const std::string& title) {
    // Our own claim is answered from memory, without opening the file.
    if (process_state.instance_fd >= 0 && process_state.instance_key == class_name + '\x1f' + title)
        return true;
    const std::string path = lock_path(class_name, title);
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // Only EWOULDBLOCK means that another holder exists; any other failure counts as not running.
    const bool held_elsewhere = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(fd); // closing drops any lock this probe took
    return held_elsewhere;
}

bool claim_instance(const std::string& class_name, const std::string& title) {
    // Only one claim is remembered, so the old one goes first. When the new claim fails, the
    // process is left holding none.
    release_instance();
    const std::string path = lock_path(class_name, title);
    // Close-on-exec matters here: a program begun by start_detached would otherwise inherit the
    // descriptor and keep the lock after this process ends.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    process_state.instance_fd = fd;
    process_state.instance_key = class_name + '\x1f' + title;
    return true;
}

// Closing the descriptor drops the lock. The file itself stays and is opened again by later
// claims.
void release_instance() {
    if (process_state.instance_fd >= 0)
        close(process_state.instance_fd);
    process_state.instance_fd = -1;
    process_state.instance_key.clear();
}

std::string executable_path() {
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0)
        return {};
    return std::string(buffer, static_cast<size_t>(length));
}

std::string executable_directory() {
    const std::string path = executable_path();
    const size_t slash = path.rfind('/');
    // "/opt/orb/game" gives "/opt/orb"; when the path could not be read, the current directory
    // stands in.
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool start_detached(const std::string& program, const std::vector<std::string>& arguments) {
    // posix_spawn may report a failed exec only through the child's exit status, so a missing
    // program is turned away beforehand.
    if (access(program.c_str(), X_OK) != 0)
        return false;
    std::vector<char*> argv;
    // argv borrows the strings' own storage, which outlives the call; the first entry is the
    // program itself and a null ends the list.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own keeps the child clear of signals sent from this process's terminal,
    // such as an interrupt.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int result = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return result == 0;
}

namespace {
std::atomic<DebugOutputHook> debug_output_hook{nullptr};
}

void set_debug_output_hook(DebugOutputHook hook) {
    debug_output_hook.store(hook);
}

void debug_output(const std::string& text) {
    if (const DebugOutputHook hook = debug_output_hook.load())
        hook(text);
    if (std::getenv("ORB99_DEBUG") == nullptr)
        return;
    std::fprintf(stderr, "%s%s", text.c_str(), (!text.empty() && text.back() == '\n') ? "" : "\n");
}

// Reads errno as it stands, so call it before anything else that may change it.
std::string last_error_text() {
    return std::strerror(errno);
}

int initialise_com() {
    // The flag is cleared as it is used, so one request fails exactly one call.
    if (process_state.com_failure_pending) {
        process_state.com_failure_pending = false;
        return -1;
    }
    return 0;
}

void uninitialise_com() {}

void fail_next_com_initialise() {
    process_state.com_failure_pending = true;
}

} // namespace host

namespace host {

namespace {
std::atomic<TraceHook> trace_hook{nullptr};
std::atomic<FileAccessHook> file_access_hook{nullptr};
} // namespace

void set_trace_hook(TraceHook hook) {
    trace_hook.store(hook);
}

void set_file_access_hook(FileAccessHook hook) {
    file_access_hook.store(hook);
}

void note_file_access(const std::string& path, bool written) {
    if (const FileAccessHook hook = file_access_hook.load())
        hook(path, written);
}

void trace(const char* event) {
    if (const TraceHook hook = trace_hook.load())
        hook(event);
    const char* path = std::getenv("ORB99_TRACE");
    if (path == nullptr || path[0] == '\0')
        return;
    // Opened and closed for each event, so every line is handed to the system before the program
    // goes on and survives an abrupt end.
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", event);
        std::fclose(file);
    }
}

} // namespace host
