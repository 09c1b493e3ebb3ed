// The formation screen (one team's players dragged on the pitch diagram, swapped with the bench and the
// reserves, ten formation slots to browse) and the roles screen (seven roles given by drag and drop),
// with the flow that runs them for the home or the away club.
#pragma once

#include <cstdint>

#include "competition/lineup.h"
#include "frontend/icons.h"
#include "teams/team_database.h"

namespace orb::frontend {

inline constexpr uint8_t RESULT_ROLES = 24;
inline constexpr uint8_t RESULT_LOAD_FORMATION = 25;
inline constexpr uint8_t RESULT_SAVE_FORMATION = 26;
inline constexpr uint8_t RESULT_HOME_FORMATION_FRIENDLY = 5;
inline constexpr uint8_t RESULT_AWAY_FORMATION_FRIENDLY = 6;
// The pitch diagram's centre on the screen.
inline constexpr int32_t DIAGRAM_X = 277;
inline constexpr int32_t DIAGRAM_Y = 334;
inline constexpr uint32_t ILLEGAL_SWAP_MS = 2500;
inline constexpr int32_t OVERLAP_PUSHES = 18;
inline constexpr int32_t HOVER_FRAMES = 62;
inline constexpr int32_t DOUBLE_CLICK_FRAMES = 20;
// The code menu: code A's seven entries then code B's four, one under the other.
inline constexpr int32_t CODE_MENU_ROWS = 11;
inline constexpr int32_t CODE_MENU_ROW = 16;
inline constexpr int32_t CODE_MENU_WIDTH = 120;
inline constexpr int32_t CODE_MENU_MARK = 30; // the current entries stand out by this much

enum class Place : uint8_t { none, field, bench, reserve };

inline constexpr uint8_t STATUS_NONE = 0;
inline constexpr uint8_t STATUS_ILLEGAL_SWAP = 1;
inline constexpr uint8_t STATUS_SHOWN = 255;

struct FormationScreenState {
    int32_t side = 0; // the first (0) or the second (1) club chosen
    int32_t team = 0;
    int32_t shown_slot = 0;
    bool first_entry = false;
    // Opened from a paused match: swaps follow the interchange rules and reserves stay put.
    bool match_running = false;
    int32_t squad_size = teams::SQUAD_SIZE;
    // What the icons show: spots and zone lines relative to the diagram's centre, as the records hold them.
    competition::TeamLineup shown;
    uint8_t status = STATUS_NONE;
    uint32_t status_since = 0;
    // The field player the pointer rests on and for how many frames (-1 none).
    int32_t hover_slot = -1;
    int32_t hover_frames = 0;
    // The code menu of one field player, its top left corner.
    int32_t menu_slot = -1;
    int32_t menu_x = 0;
    int32_t menu_y = 0;
};
extern FormationScreenState formation_screen_state;
extern ScreenDef formation_screen;
extern ScreenDef roles_screen;

// Reserve icons: the squad less 22, less 24 in the pre-season cup; bench icons: the interchange limit.
int32_t reserve_icon_count();
int32_t bench_icon_count();

// The flow's set-up for a side: its club, squad size, and slot 0 taken from the club's line-up.
void begin_formation(int32_t side);
void show_formation_slot(int32_t slot);
void store_formation_slot();
void store_team_tactics();
void previous_formation_slot();
void next_formation_slot();
void use_formation_slot();

// Inside or on the pitch oval (screen coordinates).
bool on_pitch(int32_t x, int32_t y);
// Field player k dropped at (x, y): pushed clear of the others; false, and left where he was, when the
// drop is off the pitch or he cannot be cleared.
bool drop_field_player(int32_t k, int32_t x, int32_t y);
// Where field player k is drawn while dragged to (x, y): 15 pixels clear of a man he would cover.
void drag_point(int32_t k, int32_t* x, int32_t* y);
// One frame of the pointer at (x, y) with no drag or menu in hand: true while the field player under it
// has been rested on long enough to show his highlight and codes.
bool hover_step(int32_t x, int32_t y);
// Opens field player k's code menu from the pointer at (x, y): beside and below it for the right button,
// beside it for a double click; always whole on the screen.
void open_code_menu(int32_t k, int32_t x, int32_t y, bool double_click);
void close_code_menu();
// The code (2..12) of the menu entry at (x, y), or 0.
int32_t code_menu_entry_at(int32_t x, int32_t y);
// Gives the menu's player that code A (2..8) or B (9..12) and closes the menu.
void choose_code(int32_t code);
// Top left corner of menu row `row` (0..10), the current entries shifted.
void code_menu_row_place(int32_t row, int32_t* x, int32_t* y);
// Whether the player of that place may be picked up, and the exchange of two players; a refusal during a
// match shows "Illegal Swap".
bool can_pick_up(Place place, int32_t index, uint32_t now_ms);
bool swap_places(Place a, int32_t ia, Place b, int32_t ib, uint32_t now_ms);
// "Illegal Swap" while it shows, else null; the status becomes 255 once the time is up.
const char* formation_status_text(uint32_t now_ms);

// The roles screen: the holder of each role box (squad player, -1 none) and role 7 parked when empty.
inline constexpr int32_t ROLE_BOXES = competition::ROLE_COUNT;
struct RolesScreenState {
    int32_t holders[ROLE_BOXES] = {-1, -1, -1, -1, -1, -1, -1};
    bool role7_parked = false;
};
extern RolesScreenState roles_state;
void enter_roles();
// A drag of `player` from role box `from_role` (0..6, -1 from the grid) released on role box `to_role`
// (-1 none) or on a bench icon of the grid.
void drop_role(int32_t from_role, int32_t player, int32_t to_role, bool on_bench_icon);
void leave_roles();

// Runs the formation screen for a side until OK or cancel.
void formation_flow();
// The Load button reads a formation file over the slot on show; Save writes the club's line-up.
void load_or_save_formation(bool load);
void run_formation_for_side(int32_t side);
void reset_formation_state();

} // namespace orb::frontend
