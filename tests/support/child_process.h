// Child processes that run beside a test: found on the PATH, their output read line by line with a
// time limit, ended when the object goes (the virtual X server and the window probes).
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace orbtest {

// The full path of a program on the PATH, or an empty text.
std::string find_program(const std::string& name);

// A child process whose output (the descriptor `output_fd_in_child` of the child) is read line by line
// with a time limit; ended when the object goes. Extra environment entries replace inherited ones.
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
    // The next line of output, or an empty text when none came in time.
    std::string read_line(int timeout_ms);
    // Whether the child has ended, and how (a wait status); it is not waited for.
    bool ended();
    int end_status() const { return status; }

private:
    pid_t pid = -1;
    bool reaped = false;
    int status = 0;
    int output = -1;
};

} // namespace orbtest
