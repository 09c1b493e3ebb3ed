// Every generated background with sprite frames and lines of text drawn over it through the game's own
// blitter, draw lists and fonts, shown on the headless display and saved for people to look at: one
// PNG per screen and a contact sheet of them all.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assetgen/palettes.h"
#include "assetgen/pictures.h"
#include "base/data_set.h"
#include "base/heap.h"
#include "gfx2d/blitter.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette.h"
#include "gfx2d/palette_map.h"
#include "gfx2d/sprite_sets.h"
#include "host/paths.h"
#include "platform/display_fixture.h"
#include "platform/files.h"
#include "support/png.h"
#include "support/support.h"

using namespace orb::gfx2d;
namespace ds = orb::data_set;
namespace platform = orb::platform;

namespace {

// Decoded picture rows are taken to be WIDTH bytes apart, and place() uses the same stride to
// index a tile, so pictures, pages and tiles must agree on this size.
constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
// Front-end font slots as the front end loads them: ids 0, 1, 2, 3, 6, 7, 8.
[[maybe_unused]] constexpr int32_t GREY = 0, WHITE = 1, CYAN = 2, LARGE = 3, SMALL_GREY = 4, SMALL = 5,
                                   SMALL_CYAN = 6;
constexpr uint32_t ICON_KIND = KIND_NO_RESTORE;

// The caller passes in the hash so far, so several frames chain into one checksum. The order of
// the frames counts as well as their bytes, and the multiplication wraps at 64 bits.
uint64_t fnv1a(const std::vector<uint8_t>& bytes, uint64_t hash) {
    for (uint8_t byte : bytes)
        hash = (hash ^ byte) * 0x100000001b3u;
    return hash;
}

// A set loaded for one screen and freed after it.
class LoadedSet {
public:
    // The table gets its full length before the load because load_sprite_set receives a bare
    // pointer and a size and fills in the handles that operator[] later reads.
    LoadedSet(const std::string& name, int32_t frames) : table_(static_cast<size_t>(frames)) {
        slot_ = load_sprite_set(name.c_str(), table_.data(), table_.size());
    }
    // Runs after a failed load too, and then passes on NO_SPRITE_SET. Frames of this set still
    // waiting in the draw lists must be rendered before this point.
    ~LoadedSet() { free_sprite_set(slot_); }
    // One object owns the slot; a copy would free it a second time.
    LoadedSet(const LoadedSet&) = delete;
    LoadedSet& operator=(const LoadedSet&) = delete;
    // The frame is not range checked: it must lie from 0 to size() - 1, and the pointer is good
    // only while the set stays loaded.
    const uint8_t* operator[](int32_t frame) const {
        return reinterpret_cast<const uint8_t*>(table_[static_cast<size_t>(frame)]);
    }
    int32_t size() const { return static_cast<int32_t>(table_.size()); }
    bool loaded() const { return slot_ != NO_SPRITE_SET; }

private:
    std::vector<SpriteHandle> table_;
    int32_t slot_ = NO_SPRITE_SET;
};

// Only queues the frame; render_draw_lists() puts it on the page later. The default depth of 100
// is the middle ground: callers pass 50 for the arrows under a controller, 110 for a pop-up menu
// and 200 for the cursor.
void icon(const uint8_t* sprite, int32_t x, int32_t y, uint32_t depth = 100) {
    add_sprite(sprite, x, y, ICON_KIND, depth, 256, 0);
}

// Software text is drawn in the current font.
void text(const char* line, int32_t x, int32_t y, int32_t slot) {
    // A slot is a position in this list, not a font id: SMALL_GREY is slot 4 and selects id 6,
    // while print_string gets the 4 itself. The order must match front_end_fonts in the test,
    // which loads the slots.
    const int32_t ids[] = {0, 1, 2, 3, 6, 7, 8};
    select_font(ids[slot]);
    print_string(line, x, y, slot, 0);
}

void centred(const char* line, int32_t y, int32_t slot) {
    const int32_t ids[] = {0, 1, 2, 3, 6, 7, 8};
    select_font(ids[slot]);
    text(line, 320 - get_string_width(line) / 2, y, slot);
}

// The front-end fonts, one line each, from (x, y).
int32_t font_lines(int32_t x, int32_t y) {
    // In slot order, since the loop uses one index for both the line and its font.
    const char* lines[] = {"Grey: Match settings and options",
                           "White: Harbour Gulls v Saltmarsh Herons",
                           "Cyan: Selected item, 4 minute quarters",
                           "Large: Round 1",
                           "Small grey: Press F1 for help",
                           "Small white: Quarter length 20 minutes",
                           "Small cyan: Home Team"};
    for (int32_t slot = 0; slot < 7; ++slot) {
        text(lines[slot], x, y, slot);
        // Each font advances by its own line height plus a gap of 4, so large and small lines
        // don't overlap.
        y += font_line_advance(slot) + 4;
    }
    return y;
}

void footer(const LoadedSet& common) {
    namespace f = ds::common_frames;
    icon(common[f::BACK], 50, 450);
    icon(common[f::OK_LIT], 110, 450);
}

void title(const char* words) {
    text(words, 20, 20, LARGE);
}

using Scene = std::function<void(const LoadedSet& common)>;

// Like the other scenes with sets of their own, this one renders before it returns, as its
// LoadedSet is freed at the closing brace. A failed ASSERT_TRUE leaves only the scene: show()
// still captures the page.
void controller_scene(const LoadedSet& common) {
    namespace f = ds::common_frames;
    namespace c = ds::controller_frames;
    LoadedSet controllers(ds::CONTROLLERS_SET, c::COUNT);
    ASSERT_TRUE(controllers.loaded());
    title("Controller Set Up");
    centred("Use Arrows To Select Controller", 115, WHITE);
    // Badges follow club order from BADGE_FIRST, so these belong to clubs 0 and 9, the pair whose
    // abbreviations show_match_panels prints.
    icon(common[f::BADGE_FIRST + 0], 90, 125);
    icon(common[f::BADGE_FIRST + 9], 555, 125);
    struct Row {
        int32_t kind, x;
        bool lit;
        const char* name;
    };
    // The x values are three columns: 191, 321 and 451. The keyboard and Game Pad 2 stand where an
    // arrow is also queued, which tests the overlap of depth 50 with the controller's 100.
    const Row rows[] = {{4, 191, false, "Keyboard"},
                        {1, 321, false, "Joystick 1"},
                        {2, 451, true, "Game Pad 2"},
                        {3, 321, false, "Four Way Hub"}};
    for (int32_t r = 0; r < 4; ++r) {
        const int32_t y = 180 + 77 * r;
        // The fourth row, at y = 180 + 77 * 3 = 411, gets no arrows.
        if (r < 3) {
            icon(common[f::ARROW_LEFT], 191, y, 50);
            icon(common[f::ARROW_RIGHT_LIT], 451, y, 50);
        }
        icon(controllers[c::frame(rows[r].kind, rows[r].lit)], rows[r].x, y);
        text(rows[r].name, rows[r].x + 30, y + 9, SMALL);
    }
    icon(common[f::SCROLL_UP], 580, 250);
    icon(common[f::SCROLL_DOWN_LIT], 580, 350);
    centred("Click On The Controller To Reassign Its Buttons", 80, CYAN);
    // Queued directly because icon() can pass no kind but ICON_KIND, and the highlight needs
    // blending.
    add_sprite(common[f::HIGHLIGHT], 200, 109, KIND_NO_RESTORE | KIND_BLEND | KIND_UNCLIPPED, 10, 256, 0);
    footer(common);
    icon(common[f::CURSOR], 350, 300, 200);
    // Drawn while the scene's sets are loaded.
    render_draw_lists();
}

void formation_scene(const LoadedSet& common) {
    namespace f = ds::formation_frames;
    LoadedSet formation(ds::FORMATION_SET, f::COUNT);
    ASSERT_TRUE(formation.loaded());
    title("Team Formation");
    // Field players in a loose formation on the diagram, drawn centred on their spots.
    const int32_t spots[18][2] = {{277, 334}, {230, 300}, {324, 300}, {230, 368}, {324, 368}, {160, 334},
                                  {394, 334}, {190, 270}, {364, 270}, {190, 398}, {364, 398}, {120, 300},
                                  {434, 300}, {120, 368}, {434, 368}, {277, 250}, {277, 418}, {277, 290}};
    // Subtracting 9 centres the frame on its spot. Player 4, the lit one, has spot (324, 368) and
    // is drawn at (315, 359); the hover frame below uses the same spot with an offset of 14 and
    // lands at (310, 354).
    for (int32_t k = 0; k < 18; ++k)
        icon(formation[k == 4 ? f::FIELD_PLAYER_LIT : f::FIELD_PLAYER], spots[k][0] - 9, spots[k][1] - 9);
    icon(formation[f::HOVER], 324 - 14, 368 - 14, 90);
    // These handles share the row y = 334 - 64 - 9 = 261 and differ in x; the longitudinal ones
    // share x = 73 and differ in y.
    for (int32_t lateral : {140, 277, 417})
        icon(formation[f::LATERAL_HANDLE], lateral - 5, 334 - 64 - 9);
    for (int32_t y : {270, 398})
        icon(formation[f::LONGITUDINAL_HANDLE], 82 - 9, y - 5);
    // Two rows of seven: i = 9 is column 2 of row 1, at x = 337 + 90 = 427 and y = 32 + 62 = 94.
    for (int32_t i = 0; i < 14; ++i)
        icon(formation[f::RESERVE_PLAYER], 337 + 45 * (i % 7), 32 + 62 * (i / 7));
    const int32_t bench[6][2] = {{516, 406}, {546, 406}, {576, 406}, {606, 406}, {516, 440}, {606, 440}};
    for (const auto& b : bench)
        icon(formation[f::BENCH_PLAYER], b[0], b[1]);
    icon(formation[f::LOAD], 600, 235);
    icon(formation[f::SAVE], 600, 266);
    icon(formation[f::PREVIOUS_SLOT], 330, 150);
    icon(formation[f::NEXT_SLOT], 600, 150);
    icon(formation[f::USE_FORMATION], 560, 149);
    // The pop-up menu beside a player.
    icon(formation[f::MENU_BACKING], 384, 230 - 16, 110);
    // Items are 16 apart from y = 230, one step below the top of the backing. The third item is
    // moved 30 to the right, to x = 414.
    for (int32_t i = 0; i < f::MENU_A_COUNT; ++i)
        icon(formation[f::MENU_A_FIRST + i], 384 + (i == 2 ? 30 : 0), 230 + 16 * i, 110);
    for (int32_t i = 0; i < f::MENU_B_COUNT; ++i)
        icon(formation[f::MENU_B_FIRST + i], 20, 84 + 16 * i, 110);
    text("Illegal Swap", 20, 160, CYAN);
    footer(common);
    // Drawn while the scene's sets are loaded.
    render_draw_lists();
}

void selection_scene(const LoadedSet& common) {
    namespace f = ds::common_frames;
    title("Friendly Team Selection");
    // Portraits of four clubs at a time: the slots are few.
    for (int32_t group = 0; group < 4; ++group) {
        // Declared inside the loop so that each group's four sets are freed before the next four
        // load. The sets are held by pointer because a LoadedSet can be neither copied nor moved.
        std::vector<std::unique_ptr<LoadedSet>> portraits;
        for (int32_t i = 0; i < 4; ++i) {
            const ds::Club& club = ds::clubs[static_cast<size_t>(group * 4 + i)];
            portraits.push_back(std::make_unique<LoadedSet>(
                std::string(ds::PORTRAIT_FOLDER) + club.folder + ds::PORTRAIT_SUFFIX, 1));
            ASSERT_TRUE(portraits.back()->loaded());
            // Groups fill a two by two grid, 300 apart across and 170 down. Within a group the
            // portraits land at offsets 0, 140, 70 and 210, a single row with a step of 70. For
            // group 3 and i = 3, x is 40 + 140 + 300 = 480, the portrait is drawn at 550, and y is
            // 260.
            const int32_t x = 40 + (i % 2) * 140 + (group % 2) * 300,
                          y = 90 + (group / 2) * 170 + (i / 2) * 0;
            icon((*portraits.back())[0], x + (i / 2) * 70, y);
            icon(common[f::BADGE_FIRST + group * 4 + i], x + (i / 2) * 70 + 8, y + 88);
        }
        // Drawn now, while the portraits are loaded.
        render_draw_lists();
    }
    text("Home Team", 40, 66, CYAN);
    text("Away Team", 340, 66, CYAN);
    // These icons are queued after the last render here. They come from the common set, which
    // outlives the scene, so the render in show() can still draw them.
    footer(common);
}

void results_scene(const LoadedSet& common) {
    namespace t = ds::tournament_frames;
    LoadedSet tournament(ds::TOURNAMENT_SET, t::COUNT);
    ASSERT_TRUE(tournament.loaded());
    title("Round Results");
    icon(tournament[t::ROUND_BANNER], 195, 84);
    text("Round 5", 290, 92, WHITE);
    for (int32_t row = 0; row < 6; ++row) {
        const int32_t y = 134 + row * 44;
        icon(tournament[t::RESULT_ROW], 60, y);
        icon(tournament[t::RESULT_ROW], 330, y);
        // Row r pairs clubs 2r and 2r + 1, so the six rows use clubs 0 to 11 once each.
        const ds::Club& home = ds::clubs[static_cast<size_t>(row * 2)];
        const ds::Club& away = ds::clubs[static_cast<size_t>(row * 2 + 1)];
        // The result frames cycle by row: 0 and 3 show a win, 1 and 4 a loss, 2 and 5 a draw.
        icon(tournament[row % 3 == 0 ? t::WIN : row % 3 == 1 ? t::LOSS : t::DRAW], 66, y + 4);
        text(home.name, 92, y + 8, SMALL);
        text("12.9 81", 160, y + 8, SMALL_CYAN);
        icon(tournament[t::SCORE_PLATE], 430, y + 2);
        text(away.name, 340, y + 8, SMALL);
        text("7.11", 444, y + 8, SMALL);
    }
    icon(tournament[t::CONTINUE_LIT], 560, 450);
    footer(common);
    // Drawn while the scene's sets are loaded.
    render_draw_lists();
}

void caric_scene(const LoadedSet& common) {
    LoadedSet caric(ds::CARIC_SET, ds::caric_frames::COUNT);
    ASSERT_TRUE(caric.loaded());
    for (int32_t i = 0; i < caric.size(); ++i)
        icon(caric[i], 70 + i * 40, 380);
    (void)common;
    // Drawn while the scene's sets are loaded.
    render_draw_lists();
}

// A plain screen: its title, a line in every front-end font inside its first quiet area, the common
// icons, and a strip of frames.
Scene plain(const char* words, const assetgen::BackgroundDesign& design) {
    // Neither the words nor the design is copied. The words point into the last string of the
    // test's titles vector, so the scene must run before the next title is pushed, as a growing
    // vector may move its strings.
    return [words, &design](const LoadedSet& common) {
        title(words);
        // A design without a quiet area gets its title and footer but no font lines.
        if (!design.quiet.empty()) {
            const assetgen::Quiet& q = design.quiet.front();
            font_lines(static_cast<int32_t>(q.left) + 16, static_cast<int32_t>(q.top) + 14);
        }
        footer(common);
    };
}

struct Tile {
    std::string file;
    // One value per pixel, row by row, with red in bits 16 to 23, green in 8 to 15 and blue in 0
    // to 7, as place() unpacks it.
    std::vector<uint32_t> rgb;
    int64_t drawn = -1; // pixels the scene changed on the picture; -1 where no picture is compared
};

class ContactSheet : public DisplayTest {
protected:
    // The test body's LoadedSets are already destroyed when this runs. The drawing state is reset
    // first and the base class's teardown comes last.
    void TearDown() override {
        release_screen_backgrounds();
        reset_sprite_set_state();
        reset_font_state();
        reset_draw_list_state();
        DisplayTest::TearDown();
    }

    // Shows the picture `name` with its palette and alpha table, runs the scene, and captures the page.
    Tile show(const std::string& name, const Scene& scene, const LoadedSet& common) {
        uint32_t size = 0;
        void* file = platform::load_file(name.c_str(), &size);
        EXPECT_NE(file, nullptr) << name;
        Palette palette{};
        uint8_t* pixels = decode_lbm(file, size, palette.data(), name.c_str());
        // The decoded pixels are a separate block, so the file can go at once; the pixels are
        // needed until the comparison below.
        orb::base::free_memory(file);
        set_palette_range_6bit(palette.data(), 0, PALETTE_SIZE);
        std::array<uint8_t, ALPHA_TABLE_SIZE> alpha{};
        // Builds sixteen tables of 256 entries, one per level. The colour argument starts at
        // 0x3F3F3EFF, and the first step of 16 carries into the next byte: level 1 passes
        // 0x3F3F3F0F and level 15 passes 0x3F3F3FEF.
        for (uint32_t level = 0; level < 16; ++level)
            make_tint_table(palette.data(), alpha.data() + level * 256, 0x3F3F3EFFu + 16 * level);
        // Holds plain pointers to the pixels and to the local alpha table, so the backgrounds are
        // released before the pixels are freed and the table goes out of scope.
        ScreenBackgrounds backgrounds;
        backgrounds.clean_pixels = pixels;
        backgrounds.clean_pitch = WIDTH;
        backgrounds.alpha_table = alpha.data();
        set_screen_backgrounds(backgrounds);
        // The page's row offsets come from pitch_row_table because its pitch need not equal WIDTH,
        // while the decoded picture is packed.
        uint8_t* page = platform::lock_surface(0);
        for (int32_t y = 0; y < HEIGHT; ++y)
            std::memcpy(page + screen_info.pitch_row_table[y], pixels + y * WIDTH, WIDTH);
        platform::unlock_surface(0, page);
        scene(common);
        // Draws what the scene left queued, such as the footer of a plain screen. Scenes with
        // their own sets have rendered already.
        render_draw_lists();
        platform::flip_screen();
        release_screen_backgrounds();
        const host::Frame& shown = headless().capture();
        int64_t drawn = -1;
        // The size check keeps the comparison within the picture. If it fails, drawn stays -1 and
        // the test stops at its ASSERT_GE. The lambda's counter i walks the picture in step with
        // the captured indices.
        if (shown.width == WIDTH && shown.height == HEIGHT && shown.indices.size() == size_t{WIDTH} * HEIGHT)
            drawn = std::count_if(shown.indices.begin(), shown.indices.end(),
                                  [&, i = size_t{0}](uint8_t index) mutable { return index != pixels[i++]; });
        // Must follow the count, which reads these pixels.
        orb::base::free_memory(pixels);
        indices_hash = fnv1a(shown.indices, indices_hash);
        return {name, shown.rgb, drawn};
    }

    // Fills rows top to bottom - 1, columns 110 to 529. It writes straight to the page, so it must
    // come before the text meant to lie over it.
    static void fill_band(int32_t top, int32_t bottom, uint8_t value) {
        uint8_t* page = platform::lock_surface(0);
        for (int32_t y = top; y < bottom; ++y)
            std::memset(page + screen_info.pitch_row_table[y] + 110, value, 420);
        platform::unlock_surface(0, page);
    }

    // The match's panels and fonts over a stand-in pitch in the dry weather palette.
    Tile show_match_panels() {
        namespace p = ds::panel_pieces;
        namespace pm = palette_map;
        const assetgen::Palette palette = assetgen::match_palette(0);
        set_palette_range_6bit(palette.data(), 0, PALETTE_SIZE);
        uint8_t* page = platform::lock_surface(0);
        for (int32_t y = 0; y < HEIGHT; ++y) {
            // Sky down to row 149 climbs through offsets 0 to 14, since 149 * 15 / 150 is 14. The
            // stadium rows change value every 3 rows through offsets 14 to 28. Grass alternates
            // between offsets 3 and 7 in stripes of 24 rows: row 191 gives 7 and row 192 gives 3.
            uint8_t value = y < 150   ? static_cast<uint8_t>(pm::SKY_FIRST + y * 15 / 150)
                            : y < 190 ? static_cast<uint8_t>(pm::STADIUM_FIRST + 14 + (y / 3) % 15)
                                      : static_cast<uint8_t>(pm::GRASS_FIRST + ((y / 24) % 2) * 4 + 3);
            std::memset(page + screen_info.pitch_row_table[y], value, WIDTH);
        }
        platform::unlock_surface(0, page);
        // The front-end fonts occupy these slots, so they are freed first. Slot n then holds font
        // 16 + n, which is why select_font(17) goes with slot 1 below. Front-end scenes can't be
        // drawn after this.
        free_all_fonts();
        for (int32_t slot = 0; slot < 5; ++slot)
            load_font(slot, 16 + slot);
        LoadedSet panels(ds::PANELS_SET, p::COUNT);
        EXPECT_TRUE(panels.loaded());
        add_sprite(panels[p::SCORE_PANEL], 80, 4, 0, 128, 256, 0);
        select_font(17);
        print_string(ds::clubs[0].abbreviation, 8, 10, 1, 0);
        print_string(ds::clubs[9].abbreviation, 8, 34, 1, 0);
        print_string("081", 96, 10, 1, 0);
        print_string("047", 96, 34, 1, 0);
        print_string("14:52", 80, 64, 1, 0);
        print_string("3RD", 20, 64, 2, 0);
        print_string("TIME ON", 10, 455, 2, 0);
        add_sprite(panels[p::FRAME_LEFT], 160, 440, 32, 32764, 256, 0);
        add_sprite(panels[p::FRAME_RIGHT], 320, 440, 32, 32764, 256, 0);
        add_sprite(panels[p::GAUGE_ONE_LEFT], 169, 448, 32, 32764, 256, 0);
        add_sprite(panels[p::GAUGE_ONE_RIGHT], 329, 448, 32, 32764, 256, 0);
        // The needles sit 20 either side of x = 197. Depth rises by one from the gauges to the
        // needles to the slider, which share this strip.
        add_sprite(panels[p::NEEDLE_LEFT], 197 - 20, 448, 32, 32765, 256, 0);
        add_sprite(panels[p::NEEDLE_RIGHT], 197 + 20, 448, 32, 32765, 256, 0);
        add_sprite(panels[p::SLIDER], 340, 446, 32, 32766, 256, 0);
        add_sprite(panels[p::GAUGE_TWO_LEFT], 202, 410, 32, 32764, 256, 0);
        add_sprite(panels[p::GAUGE_TWO_RIGHT], 362, 410, 32, 32764, 256, 0);
        add_sprite(panels[p::PAUSE], 320, 240, 32, 125, 256, 0);
        add_sprite(panels[p::DECISION_SIGN], 580, 380, 32, 125, 256, 0);
        add_sprite(panels[p::RADAR_BACKGROUND], 432, 10, 32, 200, 256, 0);
        const int32_t dots[] = {p::RADAR_HOME_DOT,     p::RADAR_AWAY_DOT,          p::RADAR_CARRIER_DOT,
                                p::RADAR_OFFICIAL_DOT, p::RADAR_OFFICIAL_BALL_DOT, p::RADAR_BALL};
        // Three dots of each kind, one depth step from the radar background's 200. For i = 2 and k
        // = 1 the dot is at x = 470 + 40 + 4 = 514, y = 50 + 12 + 6 = 68.
        for (int32_t i = 0; i < 6; ++i)
            for (int32_t k = 0; k < 3; ++k)
                add_sprite(panels[dots[i]], 470 + i * 20 + k * 4, 50 + k * 12 + i * 3, 32, 201, 256, 0);
        // Each match font: black on a light band, the others over the grass.
        fill_band(282, 302, pm::HUD_SLATE_LAST);
        const char* lines[] = {"black: The Gulls won the toss", "Smest: Free kick to Harbour Gulls.",
                               "Smest: GOAL! Scored by  J. Citizen", "Ns2: Harbour Gulls 12.9 81",
                               "Tiny: 23 J. Citizen"};
        for (int32_t slot = 0; slot < 5; ++slot) {
            select_font(16 + slot);
            print_string(lines[slot], 120, 286 + slot * 24, slot, 0);
        }
        render_draw_lists();
        platform::flip_screen();
        const host::Frame& shown = headless().capture();
        indices_hash = fnv1a(shown.indices, indices_hash);
        // No picture is compared here, so drawn keeps its default of -1.
        return {"match panels", shown.rgb};
    }

    // Carried from screen to screen by show() and show_match_panels(), so the final value covers
    // the whole run.
    uint64_t indices_hash = 0xcbf29ce484222325u;
};

std::string screen_title(const std::string& file) {
    // Without a backslash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole name. A
    // file "a\controller_setup.lbm" ends up as "Controller setup".
    std::string base = file.substr(file.rfind('\\') + 1);
    base = base.substr(0, base.rfind(".lbm") == std::string::npos ? base.size() : base.rfind(".lbm"));
    for (size_t i = 0; i < base.size(); ++i)
        if (base[i] == '_')
            base[i] = ' ';
    // An empty name has no first letter to raise. The cast to unsigned char matters because
    // toupper is undefined for negative values.
    if (!base.empty())
        base[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(base[0])));
    return base;
}

// Halves a tile into the sheet at (left, top).
void place(std::vector<uint32_t>& sheet, int32_t sheet_width, const std::vector<uint32_t>& tile, int32_t left,
           int32_t top) {
    // Each sheet pixel is the mean of a 2 by 2 block: k / 2 picks the row and k % 2 the column.
    // The position is not checked, so the caller must leave room for 320 by 240 pixels.
    for (int32_t y = 0; y < HEIGHT / 2; ++y)
        for (int32_t x = 0; x < WIDTH / 2; ++x) {
            // The channels are summed apart so that no carry spills from one colour into another.
            // Reds of 10, 20, 30 and 41 sum to 101 and give 25, as the division drops the
            // remainder.
            uint32_t sum[3] = {0, 0, 0};
            for (int32_t k = 0; k < 4; ++k) {
                const uint32_t p = tile[static_cast<size_t>((y * 2 + k / 2) * WIDTH + x * 2 + k % 2)];
                sum[0] += (p >> 16) & 0xFF;
                sum[1] += (p >> 8) & 0xFF;
                sum[2] += p & 0xFF;
            }
            sheet[static_cast<size_t>((top + y) * sheet_width + left + x)] =
                ((sum[0] / 4) << 16) | ((sum[1] / 4) << 8) | (sum[2] / 4);
        }
}

} // namespace

TEST_F(ContactSheet, EveryBackgroundWithSpritesAndFontsDrawnByTheGame) {
    ASSERT_EQ(bring_up("/nm"), 1);
    reset_font_state();
    reset_draw_list_state();
    reset_sprite_set_state();
    const int32_t front_end_fonts[] = {0, 1, 2, 3, 6, 7, 8};
    for (int32_t slot = 0; slot < 7; ++slot)
        load_font(slot, front_end_fonts[slot]);
    // Kept loaded for the whole test because the scenes queue its icons and leave some for show()
    // to render.
    LoadedSet common(ds::COMMON_SET, ds::common_frames::COUNT);
    ASSERT_TRUE(common.loaded());

    std::vector<Tile> tiles;
    std::vector<std::string> titles;
    for (const assetgen::BackgroundDesign& design : assetgen::background_designs()) {
        const std::string file = design.file;
        titles.push_back(screen_title(file));
        // The default, replaced below where a screen has a scene of its own. A logo design gets
        // caric_scene, except the loading screen, whose empty scene leaves the picture bare.
        Scene scene = plain(titles.back().c_str(), design);
        if (file == ds::BACKGROUND_TEAM_FORMATION)
            scene = formation_scene;
        else if (file.find("controller_setup") != std::string::npos)
            scene = controller_scene;
        else if (file == ds::BACKGROUND_TEAM_SELECTION)
            scene = selection_scene;
        else if (file.find("round results") != std::string::npos)
            scene = results_scene;
        else if (design.logo)
            scene = file == ds::LOADING_SCREEN ? Scene([](const LoadedSet&) {}) : Scene(caric_scene);
        tiles.push_back(show(file, scene, common));
        // The picture shows through, and every scene but the bare loading screen draws over it.
        ASSERT_GE(tiles.back().drawn, 0) << file;
        // Fewer than half of the 307200 pixels, that is under 153600, may differ from the picture.
        EXPECT_LT(tiles.back().drawn, int64_t{WIDTH} * HEIGHT / 2) << file;
        if (file != ds::LOADING_SCREEN) {
            EXPECT_GT(tiles.back().drawn, 0) << file;
        }
    }
    // Comes last because it replaces the fonts that the scenes above draw with. Its tile therefore
    // has the index titles.size(), which the file naming below relies on.
    tiles.push_back(show_match_panels());

    const std::string folder = orbtest::bin_dir() + "/screenshots";
    ASSERT_TRUE(host::make_directories(folder + "/front_end"));
    for (size_t i = 0; i < tiles.size(); ++i) {
        char name[160];
        std::snprintf(name, sizeof name, "%s/front_end/%02zu %s.png", folder.c_str(), i,
                      i < titles.size() ? titles[i].c_str() : "match panels");
        EXPECT_TRUE(orbtest::write_png(name, WIDTH, HEIGHT, tiles[i].rgb));
    }
    constexpr int32_t COLUMNS = 5, GAP = 6;
    // Rounds up so that a part-filled last row still counts: 21 tiles give (21 + 4) / 5 = 5 rows.
    const int32_t rows = static_cast<int32_t>((tiles.size() + COLUMNS - 1) / COLUMNS);
    // A gap on both sides of each column: 5 * (320 + 6) + 6 = 1636 pixels.
    const int32_t sheet_width = COLUMNS * (WIDTH / 2 + GAP) + GAP;
    const int32_t sheet_height = rows * (HEIGHT / 2 + GAP) + GAP;
    std::vector<uint32_t> sheet(static_cast<size_t>(sheet_width * sheet_height), 0x101014);
    // Tile 7 falls in column 2 of row 1, so its corner is at left 6 + 2 * 326 = 658 and top 6 +
    // 246 = 252.
    for (size_t i = 0; i < tiles.size(); ++i)
        place(sheet, sheet_width, tiles[i].rgb, GAP + static_cast<int32_t>(i % COLUMNS) * (WIDTH / 2 + GAP),
              GAP + static_cast<int32_t>(i / COLUMNS) * (HEIGHT / 2 + GAP));
    EXPECT_TRUE(
        orbtest::write_png(folder + "/front_end_contact_sheet.png", sheet_width, sheet_height, sheet));
    // Printed for comparing runs by eye; the test doesn't check it against a stored value.
    std::printf("contact sheet checksum 0x%016" PRIx64 "\n", indices_hash);
}
