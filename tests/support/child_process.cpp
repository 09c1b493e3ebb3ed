/*
 * Runs child processes for tests, reads their output through a pipe and decides from the figures
 * in /proc when a wait has lasted too long. Real time counts less the time threads stood ready
 * without a processor, so a loaded machine does not end a wait early. read_line hands its own
 * reader to wait_until, which asks it again between measurements of the child and its servers. The
 * pid, the `reaped` flag and the pipe's reading end tie the methods of Child together, and the
 * destructor ends the child and closes the pipe.
 */
#include "support/child_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace orbtest {

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The bound includes the size itself, so an empty PATH, or one ending in ':', still gives a
    // last empty directory, tried as "/" plus the name.
    while (start <= directories.size()) {
        const size_t end = directories.find(':', start);
        const std::string candidate =
            directories.substr(start, end == std::string::npos ? std::string::npos : end - start) + "/" +
            name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return {};
}

namespace {

// The fields of a process's line in the system's table after its command's name (its state first), or an
// empty text when the process is gone. The name may hold spaces and brackets: the fields follow its last ')'.
std::string stat_fields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    const size_t name_end = text.rfind(')');
    // The fields begin two characters after the bracket, past the space: "7 (a b) S 1" gives "S
    // 1".
    return name_end == std::string::npos || name_end + 2 > text.size() ? std::string()
                                                                       : text.substr(name_end + 2);
}

} // namespace

std::vector<pid_t> children_of(pid_t parent) {
    std::vector<pid_t> children;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // A process that ended since the listing gives an empty text, so the extraction below
        // fails and it is skipped.
        std::istringstream fields(stat_fields(pid_t(std::stol(name))));
        char state = 0;
        pid_t ppid = 0;
        if (fields >> state >> ppid && ppid == parent)
            children.push_back(pid_t(std::stol(name)));
    }
    return children;
}

ProcessorTime processor_time(pid_t pid) {
    ProcessorTime time;
    std::istringstream fields(stat_fields(pid));
    std::string field;
    long ticks = 0;
    // Index 0 is the state. A process that is gone fails the stream at once, which leaves `ran` at
    // -1.
    for (int index = 0; index <= 12 && fields >> field; ++index)
        if (index == 11 || index == 12) // utime, stime
            ticks += std::atol(field.c_str());
    if (!fields)
        return time;
    // Multiplying before dividing keeps parts of a second: 250 ticks at 100 a second are 2500 ms.
    time.ran = ticks * 1000 / sysconf(_SC_CLK_TCK);
    // Without scheduler statistics no waiting is known: real time then counts whole. Every thread's
    // waiting counts: the main thread may be asleep on another one that the machine holds back.
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::ifstream schedstat(task.path() / "schedstat");
        long long ran_ns = 0, waited_ns = 0;
        if (schedstat >> ran_ns >> waited_ns)
            time.waited += static_cast<long>(waited_ns / 1000000);
    }
    return time;
}

// With 130000 ms of real time, 15000 of them spent waiting for a processor, 115000 count and the
// loop goes on. Threads that exit drop out of the waiting sum, so its growth is held at 0 or more.
// At the limit `done` is asked a last time, as it may have come to hold meanwhile.
bool wait_unless_hung(const std::function<bool()>& done, int every_us) {
    const long waited_before = processor_time(getpid()).waited;
    const auto began = std::chrono::steady_clock::now();
    while (!done()) {
        const long real_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                .count();
        // Waiting only takes from the real time: it is read once the real time alone reaches the limit.
        if (real_ms >= HANG_MS &&
            real_ms - std::max(processor_time(getpid()).waited - waited_before, 0L) >= HANG_MS)
            return done();
        std::this_thread::sleep_for(std::chrono::microseconds(every_us));
    }
    return true;
}

// The program must be a path, such as find_program gives: posix_spawn does not search the PATH.
// When the pipe or the spawn fails, `pid` is -1 and started() answers false.
Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& extra_environment, int output_fd_in_child,
             const std::string& error_file) {
    int channel[2];
    // Close-on-exec keeps both ends out of the programs started; the copy made by dup2 stays open
    // in the child.
    if (pipe2(channel, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> environment_text;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment_text.emplace_back(*entry);
    // An extra entry replaces the inherited one of the same name.
    for (const std::string& entry : extra_environment) {
        // The '=' is part of the prefix, so "AB=1" replaces "AB=0" but leaves "ABC=0". Each extra
        // entry must therefore hold one.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment_text,
                      [&](const std::string& inherited) { return inherited.rfind(name, 0) == 0; });
        environment_text.push_back(entry);
    }
    std::vector<char*> envp;
    // The pointers reach into the strings, so environment_text must not change between here and
    // the spawn.
    for (std::string& entry : environment_text)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> argument_text{program};
    argument_text.insert(argument_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argument_text)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], output_fd_in_child);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output_fd_in_child != 2)
        posix_spawn_file_actions_addopen(&actions, 2, error_file.empty() ? "/dev/null" : error_file.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // If this process kept the writing end open, a read would not meet the end of the output once
    // the child is gone.
    close(channel[1]);
    output = channel[0];
}

// After the child is collected its pid may go to another process, so `reaped` bars any further
// waitpid or signal.
bool Child::ended() {
    if (pid > 0 && !reaped && waitpid(pid, &status, WNOHANG) == pid)
        reaped = true;
    return reaped;
}

Child::~Child() {
    if (pid > 0 && !reaped) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (output >= 0)
        close(output);
}

long Child::waited() const {
    long total = processor_time(pid).waited;
    for (const pid_t server : servers)
        total += processor_time(server).waited;
    return total;
}

// The limit counts from the call: a child that had used 1200 ms, given 5000, is stopped waiting
// for at 6200.
bool Child::wait_until(int cpu_limit_ms, const std::function<bool()>& done) {
    const ProcessorTime start = processor_time(pid);
    const long waited_before = waited();
    const auto began = std::chrono::steady_clock::now();
    while (true) {
        if (done())
            return true;
        const ProcessorTime now = processor_time(pid);
        // The child may have written its last output after `done` was asked above, hence the
        // second question. The figures alone would miss the end, since an uncollected child keeps
        // its entry in /proc.
        if (ended() || now.ran < 0)
            return done();
        const long real_ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began)
                .count();
        if (now.ran - start.ran >= cpu_limit_ms ||
            real_ms - std::max(waited() - waited_before, 0L) >= HANG_MS)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

std::string Child::read_line(int cpu_limit_ms) {
    // Polling without a timeout before every single byte keeps the read from blocking and leaves
    // whatever follows the line break in the pipe. An unfinished line stays in `pending` for the
    // next call.
    const auto take = [&] {
        while (true) {
            pollfd ready{output, POLLIN, 0};
            if (poll(&ready, 1, 0) <= 0)
                return false;
            char c;
            if (read(output, &c, 1) != 1)
                return false;
            if (c == '\n')
                return true;
            pending += c;
        }
    };
    bool whole = take();
    // wait_until may give up on a limit without asking again, so a last take catches a line that
    // came during its measurements.
    if (!whole && cpu_limit_ms > 0)
        whole = wait_until(cpu_limit_ms, take) || take();
    if (!whole)
        return {};
    std::string line;
    line.swap(pending);
    return line;
}

} // namespace orbtest
