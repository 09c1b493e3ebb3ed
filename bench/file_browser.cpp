// The file browser in a data directory holding 999 saved games: listing it (folders and the files of
// the mode, sorted) and finding the next free numbered name, which is none.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "base/settings.h"
#include "frontend/file_browser.h"
#include "host/paths.h"

using namespace orb::frontend;

namespace {

// A fresh drive C holding the data directory with Game000.game .. Game998.game, once.
const std::string& full_data_directory() {
    static const std::string folder = [] {
        const std::string root =
            (std::filesystem::temp_directory_path() / ("orb99_bench_browser_" + std::to_string(::getpid())))
                .string();
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        host::set_drive_root('C', root);
        std::strcpy(orb::base::live_settings.data_directory, "C:\\orb99\\data");
        const std::string game_path = data_directory();
        const std::string linux_path = host::resolve_path(game_path);
        for (int32_t n = 0; n < NUMBERED_FILES; ++n)
            std::ofstream(linux_path + "/" + numbered_file_name("Game", "game", n)) << "x";
        return game_path;
    }();
    return folder;
}

void ListingAndNextNumber(benchmark::State& state) {
    const std::string& folder = full_data_directory();
    for (auto _ : state) {
        const std::vector<BrowserEntry> entries = list_browser_entries(folder, MODE_LOAD_GAME);
        const int32_t next = next_numbered_file_name("Game", "game");
        benchmark::DoNotOptimize(entries.data());
        benchmark::DoNotOptimize(next);
        if (entries.size() != NUMBERED_FILES + 1 || next != -1)
            state.SkipWithError("the directory is not the one set up");
    }
}
BENCHMARK(ListingAndNextNumber)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(host::drive_root('C'));
    return 0;
}
