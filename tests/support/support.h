// Shared helpers of the test executables.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace orbtest {

// A fresh directory under the system's temporary folder, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return dir; }
    // Writes a file (directories created) and returns its full path.
    std::string write(const std::string& relative, const std::string& contents) const;

private:
    std::string dir;
};

struct ProcessResult {
    int exit_code = -1; // -1 when it did not exit normally
    bool timed_out = false;
    std::string out;
    std::string err;
};

// Runs a program to its end with extra environment variables (an empty value removes the variable) and
// returns its exit code and output. The timeout limits the processor time the program uses, so a loaded
// machine, which gives it less of each second, does not end a run that is going well; a program that
// waits without using the processor is killed when three times the timeout has passed on the wall clock,
// less the time it waited for a processor.
// The program dies with the test that started it.
ProcessResult run_process(const std::string& program, const std::vector<std::string>& arguments,
                          const std::map<std::string, std::string>& environment = {},
                          unsigned timeout_ms = 0);

// The environment of a headless program run whose lock, settings and user files stay inside `scratch`,
// with an input script and a trace file when given. Pictures are made only when read (a shot, a screen's
// picture): the trace and the pictures are those of a run that makes every one.
std::map<std::string, std::string> headless_program_environment(const TempDir& scratch,
                                                                const std::string& input = "",
                                                                const std::string& trace = "");

// The same for a run whose trace is read for its road alone: without the frames' checksum nothing reads a
// picture (unless the script takes a shot), and the 3D display draws none, which would take most of the
// run; every other trace line is the same.
std::map<std::string, std::string> headless_road_environment(const TempDir& scratch, const std::string& input,
                                                             const std::string& trace);

// The build's install directory: where the test programs run from, beside the game, its tools and the
// data tree. It is found from the running program, so that no object names the folder it was built in
// (ccache then serves a checkout in another folder the same objects).
const std::string& bin_dir();
// The folder of the tests' fixture files, found from the install directory the same way.
const std::string& fixture_dir();

// Path of an executable built next to the game (the game itself, the probes).
std::string built_program(const std::string& name);

std::string read_file(const std::string& path);
// Sets a number the game's settings store holds (`"name"=dword:` and 8 hex digits) to `hex`, as a user
// editing the file would. False when the file holds no such value.
bool set_store_dword(const std::string& store, const std::string& name, const std::string& hex);
// Runs the game once under `scratch` so that it writes its settings store there, then sets one number in
// it as above; returns the store's path, or an empty string when either step failed.
std::string store_made_with(const TempDir& scratch, const std::string& name, const std::string& hex);
// A text (a trace, a probe's output) split into its lines.
std::vector<std::string> lines_of(const std::string& text);

// Every file below a directory, by its path relative to it, with its bytes.
std::map<std::string, std::string> files_under(const std::string& root);
// The relative paths of files that differ between two trees or stand in only one of them.
std::vector<std::string> differing_files(const std::string& a, const std::string& b);

} // namespace orbtest
