/*
 * Gives the tests their scratch directories, file helpers and a way to run a built program as a
 * child process under a time limit. A typical test makes a TempDir, builds an environment that
 * points into it, hands that to run_process and then reads the files the program left there. The
 * TempDir has to outlive that reading, because its destructor deletes the tree. run_process keeps
 * the child's output in a TempDir of its own and copies it into the result before returning.
 */
#include "support/support.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/process.h"
#include "support/child_process.h"

// POSIX leaves the declaration of environ to the program that uses it.
extern char** environ;

namespace orbtest {

TempDir::TempDir() {
    // mkdtemp replaces the six X's in place, so the pattern is a writable string and is copied
    // into dir only afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "orb99-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        std::abort();
    dir = pattern;
}

TempDir::~TempDir() {
    // The error_code overloads keep the destructor from throwing. Owner permissions are added to
    // the top directory first, since a test may have taken them away and the contents could then
    // not be removed.
    std::error_code ignored;
    std::filesystem::permissions(dir, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ignored);
    std::filesystem::remove_all(dir, ignored);
}

std::string TempDir::write(const std::string& relative, const std::string& contents) const {
    const std::filesystem::path path = std::filesystem::path(dir) / relative;
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement, so the contents are written out
    // before a program is given the path. A file already there is replaced.
    std::ofstream(path, std::ios::binary) << contents;
    return path.string();
}

std::string read_file(const std::string& path) {
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool set_store_dword(const std::string& store, const std::string& name, const std::string& hex) {
    std::string settings = read_file(store);
    // The quotes belong to the key, so a name that is only the tail of a longer one does not
    // match.
    const std::string key = "\"" + name + "\"=dword:";
    const size_t at = settings.find(key);
    if (at == std::string::npos || hex.size() != 8)
        return false;
    // Eight characters replace eight, so the rest of the store keeps its place. Only the length of
    // hex is checked, not its digits.
    settings.replace(at + key.size(), 8, hex);
    std::ofstream(store, std::ios::binary | std::ios::trunc) << settings;
    return true;
}

std::string store_made_with(const TempDir& scratch, const std::string& name, const std::string& hex) {
    // The script's single event closes the game, which lets a run without a timeout end by itself.
    const std::string start = scratch.write("store.txt", "2000 close\n");
    if (run_process(built_program("orb99"), {"/nm"}, headless_road_environment(scratch, start, ""))
            .exit_code != 0)
        return {};
    const std::string store = scratch.path() + "/orb99/registry.txt";
    return set_store_dword(store, name, hex) ? store : std::string();
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A closing newline adds no empty line: "a\nb\n" gives two lines, "a\n\n" gives "a" and an
    // empty one.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::map<std::string, std::string> files_under(const std::string& root) {
    std::map<std::string, std::string> files;
    // Directories themselves get no entry, so an empty one goes unnoticed in a comparison. A root
    // that does not exist throws.
    for (const std::filesystem::directory_entry& entry : std::filesystem::recursive_directory_iterator(root))
        if (entry.is_regular_file())
            files[std::filesystem::relative(entry.path(), root).string()] = read_file(entry.path().string());
    return files;
}

std::vector<std::string> differing_files(const std::string& a, const std::string& b) {
    const std::map<std::string, std::string> first = files_under(a), second = files_under(b);
    std::vector<std::string> differing;
    for (const auto& [name, bytes] : first)
        if (const auto other = second.find(name); other == second.end() || other->second != bytes)
            differing.push_back(name);
    // Only names missing from the first tree are added here, so no name is listed twice.
    for (const auto& entry : second)
        if (!first.contains(entry.first))
            differing.push_back(entry.first);
    return differing;
}

ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment, unsigned timeout_ms) {
    // Output goes to files rather than pipes: the parent need not drain anything while it waits,
    // and a talkative child cannot block on a full pipe.
    TempDir capture;
    const std::string out_path = capture.path() + "/out";
    const std::string err_path = capture.path() + "/err";
    // Everything the child needs is made before the fork: tests start programs from several threads at
    // once, and a child that allocated could wait for good on a lock another thread held at the fork.
    std::vector<std::string> environment_text;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string line = *entry;
        // An inherited variable that the caller also names is dropped here. The next loop adds the
        // caller's value unless it is empty, which is how an empty value removes a variable.
        if (environment.count(line.substr(0, line.find('='))) == 0)
            environment_text.push_back(line);
    }
    for (const auto& [name, value] : environment)
        if (!value.empty())
            environment_text.push_back(name + "=" + value);
    std::vector<char*> envp;
    // These pointers reach into environment_text, which must not change from here until execve.
    for (std::string& line : environment_text)
        envp.push_back(line.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Not left running when ctest stops the test on its own time limit.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The parent may have died between the fork and the prctl call, and then no death signal
        // would come. A changed parent id shows it.
        if (getppid() != parent)
            _exit(127);
        if (timeout_ms != 0) {
            // RLIMIT_CPU counts whole seconds, so the timeout is rounded up: 1500 ms gives a soft
            // limit of 2 s and a hard one of 7 s.
            const rlim_t seconds = (timeout_ms + 999) / 1000;
            const rlimit limit{seconds, seconds + 5};
            setrlimit(RLIMIT_CPU, &limit);
        }
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0)
            _exit(127);
        execve(program.c_str(), argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the parent.
        _exit(127);
    }
    ProcessResult result;
    int status = 0;
    pid_t ended = 0;
    if (pid > 0 && timeout_ms != 0) {
        // Real time the program waited for a processor is not counted: a loaded machine withholds it.
        const auto began = std::chrono::steady_clock::now();
        const long waited_before = processor_time(pid).waited;
        const auto idle_ms = [&] {
            const long real_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - began)
                                     .count();
            // Waiting only takes from the real time: it is read once the real time alone reaches the limit.
            if (real_ms < 3L * timeout_ms)
                return real_ms;
            // With a timeout of 1000 the bound is 3000 ms: after 3500 ms of real time, 800 of them
            // spent waiting for a processor, the result is 2700 and the program may go on.
            return real_ms - std::max(0L, processor_time(pid).waited - waited_before);
        };
        // waitpid is asked first, so a program that has already ended is reaped and not taken for
        // one out of time.
        while ((ended = waitpid(pid, &status, WNOHANG)) == 0 && idle_ms() < 3L * timeout_ms)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (ended == 0) {
            result.timed_out = true;
            kill(pid, SIGKILL);
        }
    }
    // Reaps the child just killed, and is also the whole wait when there is no timeout.
    if (pid > 0 && ended == 0)
        ended = waitpid(pid, &status, 0);
    // Past its processor time the program is ended by SIGXCPU (or SIGKILL at the hard limit).
    if (ended == pid && timeout_ms != 0 && WIFSIGNALED(status) &&
        (WTERMSIG(status) == SIGXCPU || WTERMSIG(status) == SIGKILL))
        result.timed_out = true;
    // A run that timed out keeps -1, even if the program managed to exit before the kill reached
    // it.
    if (ended == pid && WIFEXITED(status) && !result.timed_out)
        result.exit_code = WEXITSTATUS(status);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

std::map<std::string, std::string>
headless_program_environment(const TempDir& scratch, const std::string& input, const std::string& trace) {
    std::map<std::string, std::string> environment = {{"ORB99_HOST", "headless"},
                                                      {"XDG_RUNTIME_DIR", scratch.path()},
                                                      {"XDG_CONFIG_HOME", scratch.path()},
                                                      {"XDG_DATA_HOME", scratch.path()}};
    // A picture is made only when a shot reads it: the trace and the shots are the same either way.
    // ORB99_SKIP_UNREAD_FRAMES=0 around the tests makes every picture, to time the difference.
    const char* skip = std::getenv("ORB99_SKIP_UNREAD_FRAMES");
    // An empty setting counts as unset, because run_process would remove a variable whose value is
    // empty.
    environment["ORB99_SKIP_UNREAD_FRAMES"] = skip != nullptr && skip[0] != '\0' ? skip : "1";
    if (!input.empty())
        environment["ORB99_INPUT"] = input;
    if (!trace.empty())
        environment["ORB99_TRACE"] = trace;
    return environment;
}

std::map<std::string, std::string> headless_road_environment(const TempDir& scratch, const std::string& input,
                                                             const std::string& trace) {
    auto environment = headless_program_environment(scratch, input, trace);
    environment["ORB99_FRAME_SUMMARY"] = "0";
    return environment;
}

const std::string& bin_dir() {
    // Looked up once, on the first call; the reference stays good for the rest of the run.
    static const std::string directory = host::executable_directory();
    return directory;
}

const std::string& fixture_dir() {
    // ORB99_FIXTURES_FROM_BIN has to be a string literal, as it is joined to the "/" at compile
    // time.
    static const std::string directory = bin_dir() + "/" ORB99_FIXTURES_FROM_BIN;
    return directory;
}

std::string built_program(const std::string& name) {
    return bin_dir() + "/" + name;
}

} // namespace orbtest
