// Child processes that run beside a test: found on the PATH, their output read line by line with a
// limit on the processor time they use, ended when the object goes (the virtual X server and the window
// probes).
#pragma once

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orbtest {

// What the machine gave a process so far, in milliseconds: the processor time all its threads used, and
// the time its main thread was ready to run but waited for a processor (a loaded machine's share). `ran`
// is -1 when the process is gone.
struct ProcessorTime {
    long ran = -1;
    long waited = 0;
};
ProcessorTime processor_time(pid_t pid);

// The processes whose parent is `parent`.
std::vector<pid_t> children_of(pid_t parent);

// Real time, less what a process spent waiting for a processor, that only a hang takes: a loaded machine
// makes a process wait for the processor, which is not counted, so only a process that stopped working
// (or waits on something that never comes) reaches it.
constexpr long HANG_MS = 120000;

// Asks `done` every `every_us` microseconds until it holds, for work on this process's other threads:
// false only when HANG_MS passed first.
bool wait_unless_hung(const std::function<bool()>& done, int every_us = 200);

// The full path of a program on the PATH, or an empty text.
std::string find_program(const std::string& name);

// A child process whose output (the descriptor `output_fd_in_child` of the child) is read line by line;
// ended when the object goes. Extra environment entries replace inherited ones.
class Child {
public:
    // The child's standard error goes to `error_file` when one is named (else nowhere, unless it is
    // the output read).
    Child(const std::string& program, const std::vector<std::string>& arguments,
          const std::vector<std::string>& extra_environment, int output_fd_in_child,
          const std::string& error_file = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid > 0; }
    // The next line of output, or an empty text when none came before the child had used `cpu_limit_ms`
    // of processor time (or HANG_MS passed, or it ended). A limit of 0 takes only what is already there.
    std::string read_line(int cpu_limit_ms);
    // Waits until `done` holds (asked every tenth of a second): false when the child used `cpu_limit_ms`
    // of processor time first, or HANG_MS passed, or it ended without `done` holding.
    bool wait_until(int cpu_limit_ms, const std::function<bool()>& done);
    // The processor time the child has used so far, in milliseconds.
    long cpu_ms() const { return processor_time(pid).ran; }
    // A process the child waits on (a display server): the time it waited for a processor is the child's
    // too, so a machine that holds the server back does not make the child look hung.
    void count_waits_of(const Child& server) { servers.push_back(server.pid); }
    // Whether the child has ended, and how (a wait status); it is not waited for.
    bool ended();
    int end_status() const { return status; }

private:
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    int output = -1;
    std::string pending; // a line's start read before its end came
    std::vector<pid_t> servers;
    long waited() const;
};

} // namespace orbtest
