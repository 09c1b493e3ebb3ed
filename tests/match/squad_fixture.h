// Two clubs and their team sheets in the shapes of the competition code's records, and a data folder
// holding the marker pictures the match set-up reads, for the set-up tests.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "competition/competition.h"
#include "gfx2d/ilbm.h"
#include "host/paths.h"
#include "match/setup.h"
#include "match_fixture.h"
#include "platform/controllers.h"
#include "platform/files.h"
#include "platform/stubs.h"
#include "support/support.h"

namespace orbtest {

// Database indexes of the two clubs (their name word ids).
inline constexpr uint16_t HOME_CLUB_INDEX = 3;
inline constexpr uint16_t AWAY_CLUB_INDEX = 9;

// Squad number n of club c (0 home, 1 away) runs at speed 100 + 50 c + n; its rating byte is 10 c + n.
inline int16_t squad_speed(int club, int number) {
    return static_cast<int16_t>(100 + 50 * club + number);
}

// Sheet of club c: field position p holds squad number p + 2 (home) or 41 - p (away), the bench the
// six numbers after those; the designated players are positions 4 to 7, the fifth 8; captain 3.
inline void fill_sheet(orb::competition::TeamSheet& sheet, int club) {
    sheet = orb::competition::TeamSheet{};
    for (int p = 0; p < orb::competition::SHEET_FIELD_ENTRIES; ++p) {
        orb::competition::SheetEntry& entry = sheet.lineup[p];
        entry.squad_number = club == 0 ? p + 2 : 41 - p;
        entry.lineup_byte = 20 + p;
        entry.position_role = p == 9 ? 9 : 30 + p;
        entry.formation_x = static_cast<float>(p * 5 - 40);
        entry.formation_y = static_cast<float>(p % 3 * 25 - 25);
    }
    for (int b = 0; b < orb::competition::SHEET_BENCH_ENTRIES; ++b)
        sheet.bench[b] = club == 0 ? 20 + b : 41 - 18 - b;
    for (int r = 0; r < 4; ++r)
        sheet.role_numbers[r] = 4 + r;
    sheet.fifth_role = 8;
    sheet.captain = 3;
    sheet.vice_captain = 5;
    sheet.vice_captain_in_use = 0;
    const float set_play[6] = {50.0f, -25.0f, 12.5f, 10.0f, -100.0f, 0.5f};
    for (int i = 0; i < 6; ++i)
        sheet.set_play_percent[i] = set_play[i];
    for (int i = 0; i < 6; ++i)
        sheet.options[i] = 60 + i + 10 * club;
    sheet.option_476 = 77 + club;
}

// The two clubs in the built-in table, their sheets in the match settings.
inline void install_two_clubs() {
    using namespace orb::competition;
    reset_database_store();
    reset_match_settings();
    builtin_team_database.count = 2;
    for (int club = 0; club < 2; ++club) {
        TeamRecord& team = database_store.teams[club];
        team.index = club == 0 ? HOME_CLUB_INDEX : AWAY_CLUB_INDEX;
        for (int n = 0; n < SQUAD_SIZE; ++n) {
            const int index = club * SQUAD_SIZE + n;
            PlayerRecord& record = database_store.players[index];
            set_rating_word(record, RATING_SPEED, squad_speed(club, n));
            record.bytes[RECORD_RATING_BYTE] = static_cast<uint8_t>(10 * club + n);
            team.squad[n] = static_cast<RecordRef>(index + 1);
        }
        builtin_team_database.teams[club] = static_cast<RecordRef>(club + 1);
        fill_sheet(match_settings.sheets[club], club);
    }
    match_settings.home_team = 0;
    match_settings.away_team = 1;
}

// Every picture the set-up reads itself: a small two-colour picture.
inline void write_marker_pictures(const TempDir& install) {
    uint8_t pixels[8 * 8];
    for (int i = 0; i < 64; ++i)
        pixels[i] = static_cast<uint8_t>((i / 8 + i) & 1);
    const std::vector<uint8_t> bytes = orb::gfx2d::encode_lbm(pixels, 8, 8, 8, 1, nullptr, 0);
    const std::string picture(bytes.begin(), bytes.end());
    const char* names[] = {"redx", "yello", "yellox", "blue", "silv", "orange", "black", "target2"};
    for (const char* name : names)
        install.write(std::string("game_gfx/software/") + name + ".lbm", picture);
    for (int i = 0; i < 8; ++i) {
        char kick[32];
        std::snprintf(kick, sizeof kick, "kick%04d.lbm", i + 1);
        install.write(std::string("game_gfx/software/") + kick, picture);
        install.write("game_gfx/software/pass" + std::to_string(i) + ".lbm", picture);
    }
}

// The generated panel bank, fonts and match palettes the set-up loads, from the built data tree.
inline void copy_match_panels_and_fonts(const TempDir& install) {
    namespace fs = std::filesystem;
    for (const char* folder : {"game_gfx/software", "palette"}) {
        const fs::path from = fs::path(ORB99_TEST_BIN_DIR) / folder;
        const fs::path to = fs::path(install.path()) / folder;
        fs::create_directories(to);
        for (const fs::directory_entry& file : fs::directory_iterator(from))
            if (std::string(folder) == "palette" || file.path().extension() != ".lbm")
                fs::copy_file(file.path(), to / file.path().filename(), fs::copy_options::overwrite_existing);
    }
}

// A fresh match world with the two clubs, the data folder and a trace file of the set-up's steps.
class SetupWorld {
public:
    SetupWorld() {
        reset_match_world();
        install_two_clubs();
        orb::match::match_paused = 0;
        orb::match::match_state.globals.match_exit_code = 0;
        orb::presentation::commentary_enabled = 1;
        orb::presentation::sfx_enabled = 1;
        orb::presentation::crowd_enabled = 1;
        for (int c = 0; c < orb::platform::CONTROLLER_COUNT; ++c)
            orb::platform::set_controller_side(c, 0);
        copy_match_panels_and_fonts(install);
        write_marker_pictures(install);
        host::set_install_dir(install.path());
        orb::platform::reset_file_state();
        trace_path = install.path() + "/trace.txt";
        setenv("ORB99_TRACE", trace_path.c_str(), 1);
    }
    ~SetupWorld() {
        unsetenv("ORB99_TRACE");
        orb::app::free_match_resources();
        host::reset_paths();
        orb::platform::reset_file_state();
    }
    SetupWorld(const SetupWorld&) = delete;
    SetupWorld& operator=(const SetupWorld&) = delete;

    // The steps traced since the last call.
    std::vector<std::string> steps() {
        std::vector<std::string> lines;
        std::string text = read_file(trace_path);
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        std::remove(trace_path.c_str());
        return lines;
    }

    TempDir install;
    std::string trace_path;
};

} // namespace orbtest
