#include "support/child_process.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orbtest {

std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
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

Child::Child(const std::string& program, const std::vector<std::string>& arguments,
             const std::vector<std::string>& extra_environment, int output_fd_in_child,
             const std::string& error_file) {
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0)
        return;
    std::vector<std::string> environment_text;
    for (char** entry = environ; *entry != nullptr; ++entry)
        environment_text.emplace_back(*entry);
    // An extra entry replaces the inherited one of the same name.
    for (const std::string& entry : extra_environment) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        std::erase_if(environment_text,
                      [&](const std::string& inherited) { return inherited.rfind(name, 0) == 0; });
        environment_text.push_back(entry);
    }
    std::vector<char*> envp;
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
    close(channel[1]);
    output = channel[0];
}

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

std::string Child::read_line(int timeout_ms) {
    std::string line;
    while (true) {
        pollfd ready{output, POLLIN, 0};
        if (poll(&ready, 1, timeout_ms) <= 0)
            return {};
        char c;
        if (read(output, &c, 1) != 1)
            return {};
        if (c == '\n')
            return line;
        line += c;
    }
}

} // namespace orbtest
