/*
 * Lets the player edit one side's lineup on a pitch diagram and, from there, hand out its seven
 * roles. Both screens work on `formation_screen_state.shown`, a copy of one preset slot: the frame
 * handlers read the mouse and pass drops, clicks and code choices to rule functions such as
 * swap_places and drop_role, and the layout functions then redraw the icons from the changed
 * state. Edits last only once `shown` is copied back, to the preset slot when the player changes
 * slot and to the team's record on OK. run_formation_for_side must load the sprites and call
 * begin_formation before a screen opens.
 */
#include "frontend/formation.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "base/data_set.h"
#include "base/program.h"
#include "competition/competition.h"
#include "frontend/control_styles.h"
#include "frontend/error_popup.h"
#include "frontend/file_browser.h"
#include "frontend/flow.h"
#include "frontend/friendly.h"
#include "frontend/menus.h"
#include "frontend/screens.h"
#include "frontend/text_format.h"
#include "gfx2d/sprite_sets.h"
#include "host/clock.h"
#include "host/process.h"
#include "match/interchange.h"
#include "match/records.h"
#include "platform/controllers.h"
#include "platform/input.h"
#include "platform/window.h"
#include "teams/team_database.h"

namespace orb::frontend {

using base::quit_flag;

// begin_formation fills most of this but only reads `match_running`, and formation_flow takes
// `side` from here, so both must be set before the flow starts.
FormationScreenState formation_screen_state;
// Holders are zero-based squad indexes with -1 for nobody, while the stored role slots are one
// higher; enter_roles and leave_roles convert between the two.
RolesScreenState roles_state;

namespace {

namespace ff = data_set::formation_frames;
using competition::LINEUP_FIELD_SLOTS;
using competition::LINEUP_SLOTS;
using competition::TeamLineup;

// A lineup is one array of slots: the field from 0, the bench from here and the reserves from
// RESERVE_FIRST. Moving a man between places is therefore a swap of the `player` values of two
// slots.
constexpr int32_t BENCH_FIRST = LINEUP_FIELD_SLOTS;
constexpr int32_t BENCH_LIMIT = 6;
constexpr int32_t RESERVE_FIRST = 24;
constexpr int32_t RESERVE_LIMIT = LINEUP_SLOTS - RESERVE_FIRST;
// Two centres closer than this on both axes overlap. DRAG_CLEAR is just enough to end an overlap,
// since a difference of 15 is no longer below 15, and PUSH_CLEAR leaves one pixel more.
constexpr int32_t OVERLAP = 15;
constexpr int32_t DRAG_CLEAR = 15;
constexpr int32_t PUSH_CLEAR = 16;
constexpr int32_t DISC = 18;
constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 480;
constexpr int32_t HOVER_RING = 28;
constexpr int32_t LAST_PLAYER = competition::LAST_SQUAD_PLAYER;
// Each lateral line is drawn as three handles at these fixed x positions and each longitudinal
// line as two at fixed y positions; the line's own value supplies the other coordinate.
constexpr int32_t LATERAL_HANDLE_X[3] = {140, 277, 417};
constexpr int32_t LONGITUDINAL_HANDLE_Y[2] = {270, 398};

void trace_flow(const char* name) {
    host::trace((std::string("flow ") + name).c_str());
}

// Turns a place and an icon index into a lineup slot, so reserve 3 is slot 27. The bounds are the
// limits of the arrays, not the number of icons shown, and -1 stands for no such slot.
int32_t slot_of(Place place, int32_t index) {
    switch (place) {
    case Place::field:
        return index >= 0 && index < LINEUP_FIELD_SLOTS ? index : -1;
    case Place::bench:
        return index >= 0 && index < BENCH_LIMIT ? BENCH_FIRST + index : -1;
    case Place::reserve:
        return index >= 0 && index < RESERVE_LIMIT ? RESERVE_FIRST + index : -1;
    default:
        return -1;
    }
}

// Starts the time that formation_status_text measures; a second refusal starts it again.
void refuse_swap(uint32_t now_ms) {
    FormationScreenState& s = formation_screen_state;
    s.status = STATUS_ILLEGAL_SWAP;
    s.status_since = now_ms;
}

// The match player of the side wearing this squad player's record, or null.
const match::MatchPlayer* match_player_of(int32_t player) {
    const int32_t side = formation_screen_state.side == 1 ? 1 : 0;
    // Slots with record 0 are passed over, so a guernsey value left in an empty slot cannot match.
    // The comparison is with the squad index, not with the number printed on the disc.
    for (const match::PlayerSlot& slot : match::match_state.teams[side].players)
        if (slot.player.record != 0 && slot.player.guernsey == player)
            return &slot.player;
    return nullptr;
}

// A man with no match player has nothing in the match to forbid the move, so null counts as yes.
bool may_come_off_bench(int32_t player) {
    const match::MatchPlayer* p = match_player_of(player);
    return p == nullptr || match::can_come_off_bench(*p) != 0;
}

bool may_go_to_bench(int32_t player) {
    const match::MatchPlayer* p = match_player_of(player);
    return p == nullptr || match::can_go_to_bench(*p) != 0;
}

// The range is half open: `first` is searched and `end` is not.
bool holds_player(const TeamLineup& lineup, int32_t player, int32_t first, int32_t end) {
    for (int32_t s = first; s < end; ++s)
        if (lineup.slots[s].player == player)
            return true;
    return false;
}

// A squad without a player 41 shows him nowhere: off the field and bench, and in the reserve place that
// has no icon.
void hide_missing_player(TeamLineup& lineup) {
    // Each 41 on the field or bench changes places with the first reserve who can stand in for
    // him. If no reserve qualifies, he stays where he is.
    for (int32_t s = 0; s < RESERVE_FIRST; ++s) {
        if (lineup.slots[s].player != LAST_PLAYER)
            continue;
        for (int32_t r = RESERVE_FIRST; r < LINEUP_SLOTS; ++r) {
            const int32_t player = lineup.slots[r].player;
            // The second test keeps out a reserve who is also named on the field or bench;
            // swapping him in would make him play twice.
            if (player != LAST_PLAYER && !holds_player(lineup, player, 0, RESERVE_FIRST)) {
                std::swap(lineup.slots[s].player, lineup.slots[r].player);
                break;
            }
        }
    }
    constexpr int32_t HIDDEN = LINEUP_SLOTS - 1;
    for (int32_t r = RESERVE_FIRST; r < HIDDEN; ++r) {
        if (lineup.slots[r].player != LAST_PLAYER)
            continue;
        if (lineup.slots[HIDDEN].player != LAST_PLAYER) {
            std::swap(lineup.slots[r].player, lineup.slots[HIDDEN].player);
            continue;
        }
        // A second player 41 (presets and files may name a man twice) gives way to one named nowhere, or
        // at least to one who neither plays nor sits on the bench.
        int32_t stand_in = -1;
        // The first man found off the field and bench is kept as a fallback, and anyone named
        // nowhere replaces him. If 30 is that first man but sits in the reserves, and 20 and 12
        // are named nowhere, stand_in goes 30, 20, 12 and the lowest wins.
        for (int32_t player = LAST_PLAYER - 1; player >= 0; --player) {
            if (holds_player(lineup, player, 0, RESERVE_FIRST))
                continue;
            if (stand_in < 0 || !holds_player(lineup, player, RESERVE_FIRST, LINEUP_SLOTS))
                stand_in = player;
        }
        if (stand_in >= 0)
            lineup.slots[r].player = stand_in;
    }
}

// The test is a square, not a circle: offsets of 14 and 14 overlap, while 15 and 0 do not.
bool overlapping(int32_t ax, int32_t ay, int32_t bx, int32_t by) {
    return std::abs(ax - bx) < OVERLAP && std::abs(ay - by) < OVERLAP;
}

// Moves (x, y) off the first field player it covers other than k, `clear` pixels beyond his centre
// along the axis of the larger difference; false when it covers nobody.
bool push_clear(int32_t k, int32_t* x, int32_t* y, int32_t clear) {
    // One call clears one player, and the new point may cover somebody else. drop_field_player
    // repeats the call for that reason; drag_point is content with a single push.
    const TeamLineup& shown = formation_screen_state.shown;
    for (int32_t j = 0; j < LINEUP_FIELD_SLOTS; ++j) {
        // Slots hold positions relative to the centre of the diagram, and the pointer is in page
        // pixels, so the centre is added before comparing.
        const int32_t ox = shown.slots[j].x + DIAGRAM_X;
        const int32_t oy = shown.slots[j].y + DIAGRAM_Y;
        if (j == k || !overlapping(*x, *y, ox, oy))
            continue;
        // For a man at 200, 150 and a point at 205, 153 with `clear` 16, x becomes 216 and y stays
        // 153. A tie goes to the x axis, and a point exactly on his centre moves right.
        if (std::abs(*x - ox) >= std::abs(*y - oy))
            *x = ox + (*x >= ox ? clear : -clear);
        else
            *y = oy + (*y >= oy ? clear : -clear);
        return true;
    }
    return false;
}

// Null for an unknown club or an index outside the squad; player_label and player_name both have a
// fallback for it.
const teams::PlayerRecord* squad_record(int32_t player) {
    const teams::TeamRecord* club = teams::database_club(formation_screen_state.team);
    if (club == nullptr || player < 0 || player >= teams::SQUAD_SIZE)
        return nullptr;
    return teams::player_record(club->squad[player]);
}

// Without a record the label is the squad index plus one, so index 6 shows as 7.
void player_label(int32_t player, char* out, size_t size) {
    const teams::PlayerRecord* record = squad_record(player);
    std::snprintf(out, size, "%d", record != nullptr ? record->bytes[teams::GUERNSEY_BYTE] : player + 1);
}

std::string player_name(int32_t player) {
    const teams::PlayerRecord* record = squad_record(player);
    if (record == nullptr)
        return "";
    // The length is capped because a name that fills all its bytes has no terminating zero.
    return std::string(reinterpret_cast<const char*>(record->bytes),
                       strnlen(reinterpret_cast<const char*>(record->bytes), teams::PLAYER_NAME_BYTES));
}

// ---------------------------------------------------------------------------------------------------
// The screens' pictures: the formation sprite set, and one disc with its number per player.

struct FormationGraphics {
    int32_t slot = gfx2d::NO_SPRITE_SET;
    gfx2d::SpriteHandle frames[ff::COUNT] = {};
};
// The slot doubles as the loaded flag: loading twice or freeing twice does nothing the second
// time.
FormationGraphics formation_graphics;

void load_formation_set() {
    FormationGraphics& g = formation_graphics;
    if (g.slot == gfx2d::NO_SPRITE_SET)
        g.slot = gfx2d::load_sprite_set(data_set::FORMATION_SET, g.frames, std::size(g.frames));
}

void free_formation_set() {
    FormationGraphics& g = formation_graphics;
    if (g.slot != gfx2d::NO_SPRITE_SET)
        gfx2d::free_sprite_set(g.slot);
    g.slot = gfx2d::NO_SPRITE_SET;
}

// The icon refers to the shared frame table instead of holding its own pictures, so the set has to
// be loaded before icons are built and freed after they are gone. Without a `lit_frame` all states
// look alike, and without a `result` the icon is a plain picture unless the caller sets its flags.
Icon formation_sprite(int32_t frame, int32_t lit_frame = -1, uint8_t result = 0) {
    Icon icon;
    for (int32_t st = 0; st < ICON_STATE_COUNT; ++st) {
        const bool lit = st == ICON_FOCUSED || st == ICON_SELECTED || st == ICON_HELD;
        icon.states[st].frames = formation_graphics.frames;
        icon.states[st].frame = static_cast<uint8_t>(lit && lit_frame >= 0 ? lit_frame : frame);
    }
    if (result != 0) {
        icon.flags = ICON_FOCUSABLE;
        icon.result = result;
    }
    return icon;
}

// The position is written even when the icon is already on screen, so the layout functions can
// call this again and again to move it. The extent follows from the position and is worked out
// last.
void put_icon(Icon* icon, int32_t x, int32_t y) {
    if (find_icon_slot(icon) < 0)
        place_icon(icon, x, y, 0);
    icon->x = static_cast<int16_t>(x);
    icon->y = static_cast<int16_t>(y);
    calc_icon_extent(icon);
}

// The lookup makes this a no-op for an icon that is not on screen, which lets the hide functions
// run over sets that are only partly shown.
void take_icon(Icon* icon) {
    if (find_icon_slot(icon) >= 0)
        remove_icon(icon);
}

// A player disc with his number, centred on (x, y).
struct PlayerIcon {
    Icon disc;
    Icon number;
    // The number icon points at this buffer, so a PlayerIcon must stay at its address while it is
    // shown.
    char text[12] = {};
    int32_t x = 0;
    int32_t y = 0;
};

void show_player_icon(PlayerIcon& p, int32_t frame, int32_t player, int32_t x, int32_t y) {
    // The icons are built only while the disc is off screen. For a disc already shown, `frame` has
    // no effect: it moves and gets its new number but keeps its picture.
    if (find_icon_slot(&p.disc) < 0) {
        p.disc = formation_sprite(frame);
        p.number = text_style(SMALL_FONT);
        p.number.text = p.text;
    }
    p.x = x;
    p.y = y;
    player_label(player, p.text, sizeof p.text);
    // The sprite is placed by its corner: a disc centred on 100, 100 starts at 91, 91 and its
    // number at y 109.
    put_icon(&p.disc, x - DISC / 2, y - DISC / 2);
    // Text lies under the sprites: the number goes below the disc.
    put_icon(&p.number, x, y + DISC / 2);
    centre_icon_text(&p.number, x);
}

void hide_player_icon(PlayerIcon& p) {
    take_icon(&p.number);
    take_icon(&p.disc);
}

// A hidden disc is not hit even though its old position is still stored. The reach is 9 pixels
// each way, edges included.
bool hit(const PlayerIcon& p, int32_t x, int32_t y) {
    return find_icon_slot(&p.disc) >= 0 && std::abs(x - p.x) <= DISC / 2 && std::abs(y - p.y) <= DISC / 2;
}

// ---------------------------------------------------------------------------------------------------
// Formation screen.

enum class Grab : uint8_t { none, field, bench, reserve, lateral, longitudinal };

// Holds the icons of the formation screen together with the pointer state that formation_frame
// carries from one frame to the next: the last click, the drag in hand and the rest of the
// pointer.
struct FormationIcons {
    PlayerIcon field[LINEUP_FIELD_SLOTS];
    PlayerIcon bench[BENCH_LIMIT];
    PlayerIcon reserves[RESERVE_LIMIT];
    Icon lateral[2][3];
    Icon longitudinal[4][2];
    Icon previous;
    Icon next;
    Icon use;
    Icon roles;
    Icon load;
    Icon save;
    Icon status;
    // Owns the characters the status icon points at, so the icon's pointer is set again after each
    // change.
    std::string status_text;
    // The rested-on player's ring and his two codes; the code menu's entries.
    Icon hover_ring;
    Icon hover_codes[2];
    Icon menu[CODE_MENU_ROWS];
    // The first half of a possible double click, or -1 when there is none; its age is counted in
    // frames, not milliseconds.
    int32_t last_click_slot = -1;
    uint32_t last_click_frame = 0;
    uint32_t frames = 0;
    bool hover_noted = false; // the trace names each rest once
    char title[TITLE_BUFFER_SIZE] = {};
    // The drag in hand: what, which, and where it began.
    Grab grab = Grab::none;
    // An icon index while a player is dragged, a line number while a zone line is.
    int32_t grab_index = 0;
    int32_t grab_x = 0;
    int32_t grab_y = 0;
    // Set between entering and leaving. While it is false, layout_formation_icons updates the
    // title and places nothing.
    bool open = false;
};
FormationIcons formation_icons;

// The bench is a row of four with a row of two beneath its outer columns. The added 9 turns the
// corner of a disc into its centre.
int32_t bench_x(int32_t i) {
    constexpr int32_t X[BENCH_LIMIT] = {516, 546, 576, 606, 516, 606};
    return X[i] + 9;
}
// Only a bench of six is lifted by 10: its first man is then centred at y 405 and its fifth at
// 439, while a smaller bench keeps its first man at 415.
int32_t bench_y(int32_t i) {
    const int32_t lift = bench_icon_count() == 6 ? 10 : 0;
    return (i < 4 ? 406 : 440) - lift + 9;
}
// Reserves stand seven to a row. Index 8 is the second man of the second row: x is 337 + 45 + 9 =
// 391, and reserve_y gives 32 + 62 + 9 = 103.
int32_t reserve_x(int32_t i) {
    return 337 + 45 * (i % 7) + 9;
}
int32_t reserve_y(int32_t i) {
    return 32 + 62 * (i / 7) + 9;
}

// Slot 0 is the player's own lineup and has a fixed title; the presets show their number and name.
// A name is cut at 200 characters, and the buffer size limits the whole title.
void set_formation_title() {
    FormationScreenState& s = formation_screen_state;
    FormationIcons& f = formation_icons;
    if (s.shown_slot == 0)
        std::snprintf(f.title, sizeof f.title, "Player Selected Formation");
    else
        std::snprintf(f.title, sizeof f.title, "%d) %.200s", s.shown_slot, s.shown.name);
}

// Brings the icons into line with `shown`, so it has to follow any change to the players, spots or
// lines there.
void layout_formation_icons() {
    FormationScreenState& s = formation_screen_state;
    FormationIcons& f = formation_icons;
    set_formation_title();
    // begin_formation gets here through show_formation_slot before the screen has been entered,
    // when no icon may be placed yet.
    if (!f.open)
        return;
    for (int32_t k = 0; k < LINEUP_FIELD_SLOTS; ++k) {
        const competition::LineupSlot& slot = s.shown.slots[k];
        show_player_icon(f.field[k], ff::FIELD_PLAYER, slot.player, slot.x + DIAGRAM_X, slot.y + DIAGRAM_Y);
    }
    // The loop runs to the limit and not to the count, so icons beyond the current bench size are
    // taken off.
    for (int32_t i = 0; i < BENCH_LIMIT; ++i) {
        if (i < bench_icon_count())
            show_player_icon(f.bench[i], ff::BENCH_PLAYER, s.shown.slots[BENCH_FIRST + i].player, bench_x(i),
                             bench_y(i));
        else
            hide_player_icon(f.bench[i]);
    }
    for (int32_t i = 0; i < RESERVE_LIMIT; ++i) {
        if (i < reserve_icon_count())
            show_player_icon(f.reserves[i], ff::RESERVE_PLAYER, s.shown.slots[RESERVE_FIRST + i].player,
                             reserve_x(i), reserve_y(i));
        else
            hide_player_icon(f.reserves[i]);
    }
    for (int32_t line = 0; line < 2; ++line)
        for (int32_t h = 0; h < 3; ++h) {
            Icon& icon = f.lateral[line][h];
            if (find_icon_slot(&icon) < 0)
                icon = formation_sprite(ff::LATERAL_HANDLE);
            // A handle is 10 wide and 18 high and is centred on its line, hence 5 and 9.
            // start_formation_drag tests the same box, so the sizes must change together; the
            // longitudinal handles have them the other way round.
            put_icon(&icon, LATERAL_HANDLE_X[h] - 5, s.shown.lateral_lines[line] + DIAGRAM_Y - 9);
        }
    for (int32_t line = 0; line < 4; ++line)
        for (int32_t h = 0; h < 2; ++h) {
            Icon& icon = f.longitudinal[line][h];
            if (find_icon_slot(&icon) < 0)
                icon = formation_sprite(ff::LONGITUDINAL_HANDLE);
            put_icon(&icon, s.shown.longitudinal_lines[line] + DIAGRAM_X - 9, LONGITUDINAL_HANDLE_Y[h] - 5);
        }
}

// Codes 2 to 8 use the first run of frames and 9 to 12 the second: 5 gives MENU_A_FIRST + 3 and 11
// gives MENU_B_FIRST + 2. A code outside both runs takes the nearest end, so the frame stays
// within the menu pictures.
int32_t code_frame(int32_t code) {
    return code <= 8 ? ff::MENU_A_FIRST + std::clamp(code, 2, 8) - 2
                     : ff::MENU_B_FIRST + std::min(code, 12) - 9;
}

void hide_hover() {
    FormationIcons& f = formation_icons;
    take_icon(&f.hover_ring);
    for (Icon& icon : f.hover_codes)
        take_icon(&icon);
}

// `k` must be a field slot; it is used as an index without a test.
void show_hover(int32_t k) {
    FormationIcons& f = formation_icons;
    const competition::LineupSlot& slot = formation_screen_state.shown.slots[k];
    const int32_t x = slot.x + DIAGRAM_X;
    const int32_t y = slot.y + DIAGRAM_Y;
    if (find_icon_slot(&f.hover_ring) < 0)
        f.hover_ring = formation_sprite(ff::HOVER);
    put_icon(&f.hover_ring, x - HOVER_RING / 2, y - HOVER_RING / 2);
    // Beside him, on whichever side leaves them on the page.
    const int32_t left = x + CODE_MENU_WIDTH + HOVER_RING < PAGE_WIDTH
                             ? x + HOVER_RING / 2 + 2
                             : x - HOVER_RING / 2 - 2 - CODE_MENU_WIDTH;
    const int32_t codes[2] = {slot.code_a, slot.code_b};
    for (int32_t i = 0; i < 2; ++i) {
        Icon& icon = f.hover_codes[i];
        const int32_t frame = code_frame(codes[i]);
        // put_icon only moves an icon, so one that is on screen has to be built again when the
        // pointer reaches a man with another code.
        if (find_icon_slot(&icon) < 0 || icon.states[ICON_NORMAL].frame != frame)
            icon = formation_sprite(frame);
        // The two rows meet at his centre: the first lies just above it and the second just below.
        put_icon(&icon, left, y - CODE_MENU_ROW + CODE_MENU_ROW * i);
    }
}

void hide_code_menu() {
    for (Icon& icon : formation_icons.menu)
        take_icon(&icon);
}

// Called in each frame while the menu is open.
void show_code_menu() {
    FormationIcons& f = formation_icons;
    for (int32_t row = 0; row < CODE_MENU_ROWS; ++row) {
        // Row 0 is code 2 and row MENU_A_COUNT is code 9. code_menu_row_place and
        // code_menu_entry_at use the same rule, and all three must agree or a click would choose
        // another entry than the one drawn.
        const int32_t code = row < ff::MENU_A_COUNT ? 2 + row : 9 + row - ff::MENU_A_COUNT;
        int32_t x = 0;
        int32_t y = 0;
        code_menu_row_place(row, &x, &y);
        if (find_icon_slot(&f.menu[row]) < 0)
            f.menu[row] = formation_sprite(code_frame(code));
        put_icon(&f.menu[row], x, y);
    }
}

void hide_formation_icons() {
    FormationIcons& f = formation_icons;
    hide_hover();
    hide_code_menu();
    for (PlayerIcon& p : f.field)
        hide_player_icon(p);
    for (PlayerIcon& p : f.bench)
        hide_player_icon(p);
    for (PlayerIcon& p : f.reserves)
        hide_player_icon(p);
    for (auto& line : f.lateral)
        for (Icon& icon : line)
            take_icon(&icon);
    for (auto& line : f.longitudinal)
        for (Icon& icon : line)
            take_icon(&icon);
}

// The slot buttons change the state and set no result, so the formation screen stays open and is
// laid out again in place.
void formation_previous(int32_t, Icon*, ScreenDef*) {
    previous_formation_slot();
}
void formation_next(int32_t, Icon*, ScreenDef*) {
    next_formation_slot();
}
void formation_use(int32_t, Icon*, ScreenDef*) {
    use_formation_slot();
}

// A formation cannot be loaded over a match in progress; the pop-up leaves the screen as it was.
void formation_load_pressed(int32_t, Icon*, ScreenDef*) {
    if (formation_screen_state.match_running) {
        report_error(CODE_NOTICE, FORMATION_IN_MATCH, set_result_ok, nullptr, nullptr);
        // A result left standing by the pop-up would be read as the formation screen's own.
        runner.screen_result = 0;
        return;
    }
    runner.screen_result = RESULT_LOAD_FORMATION;
}
void formation_save_pressed(int32_t, Icon*, ScreenDef*) {
    runner.screen_result = RESULT_SAVE_FORMATION;
}

void formation_enter(ScreenDef* def) {
    FormationIcons& f = formation_icons;
    // Drops the click that led here, which would otherwise count as the first press on this
    // screen.
    platform::clear_input();
    f.open = true;
    f.grab = Grab::none;
    f.last_click_slot = -1;
    // The screen is entered again after the roles screen and the file browser, so hover, menu and
    // drag start afresh each time.
    formation_screen_state.hover_slot = -1;
    formation_screen_state.hover_frames = 0;
    close_code_menu();
    // The screen points at the buffer, so set_formation_title can change the title later by
    // rewriting it.
    def->title_text = f.title;
    f.previous = formation_sprite(ff::PREVIOUS_SLOT, ff::PREVIOUS_SLOT);
    f.previous.flags = ICON_FOCUSABLE;
    f.next = formation_sprite(ff::NEXT_SLOT, ff::NEXT_SLOT);
    f.next.flags = ICON_FOCUSABLE;
    f.use = formation_sprite(ff::USE_FORMATION, ff::USE_FORMATION);
    f.use.flags = ICON_FOCUSABLE;
    set_icon_state_callback(&f.previous, ICON_SELECTED, formation_previous);
    set_icon_state_callback(&f.next, ICON_SELECTED, formation_next);
    set_icon_state_callback(&f.use, ICON_SELECTED, formation_use);
    put_icon(&f.previous, 548, 312);
    put_icon(&f.next, 604, 312);
    put_icon(&f.use, 576, 350);
    f.roles = menu_text("Roles", RESULT_ROLES);
    put_icon(&f.roles, 560, 196);
    // Result 0, because the callbacks below set the result themselves; that is what lets Load
    // refuse during a match.
    f.load = menu_text("Load", 0);
    f.save = menu_text("Save", 0);
    set_icon_state_callback(&f.load, ICON_SELECTED, formation_load_pressed);
    set_icon_state_callback(&f.save, ICON_SELECTED, formation_save_pressed);
    put_icon(&f.load, 588, 235);
    put_icon(&f.save, 588, 266);
    f.status = text_style(SMALL_FONT);
    // There is no text until formation_frame has something to say, so the icon is not placed yet.
    f.status.text = nullptr;
    layout_formation_icons();
}

void formation_leave(ScreenDef*) {
    FormationIcons& f = formation_icons;
    hide_formation_icons();
    for (Icon* icon : {&f.previous, &f.next, &f.use, &f.roles, &f.load, &f.save, &f.status})
        take_icon(icon);
    f.open = false;
}

// The player icon under the pointer: its place and index.
bool player_under(int32_t x, int32_t y, Place* place, int32_t* index, int32_t skip_field = -1) {
    // The field is searched first, then the bench, then the reserves, and the first hit wins.
    // `skip_field` leaves out the man being dragged, whose own icon lies under the pointer. On a
    // miss `place` and `index` are left as they were.
    FormationIcons& f = formation_icons;
    for (int32_t k = 0; k < LINEUP_FIELD_SLOTS; ++k)
        if (k != skip_field && hit(f.field[k], x, y)) {
            *place = Place::field;
            *index = k;
            return true;
        }
    for (int32_t i = 0; i < bench_icon_count(); ++i)
        if (hit(f.bench[i], x, y)) {
            *place = Place::bench;
            *index = i;
            return true;
        }
    for (int32_t i = 0; i < reserve_icon_count(); ++i)
        if (hit(f.reserves[i], x, y)) {
            *place = Place::reserve;
            *index = i;
            return true;
        }
    return false;
}

// Meant for a drag of a player: none and the two kinds of line would also come out as reserve.
Place place_of(Grab grab) {
    return grab == Grab::field ? Place::field : grab == Grab::bench ? Place::bench : Place::reserve;
}

void start_formation_drag(int32_t x, int32_t y, uint32_t now) {
    FormationIcons& f = formation_icons;
    Place place = Place::none;
    int32_t index = 0;
    // Players are tested before the handles, so a man standing on a line is picked up in
    // preference to it. If he may not be picked up, no drag begins, even with a handle beneath
    // him.
    if (player_under(x, y, &place, &index)) {
        if (!can_pick_up(place, index, now))
            return;
        f.grab = place == Place::field ? Grab::field : place == Place::bench ? Grab::bench : Grab::reserve;
        f.grab_index = index;
        return;
    }
    for (int32_t line = 0; line < 2; ++line)
        for (const Icon& icon : f.lateral[line])
            if (x >= icon.x && x < icon.x + 10 && y >= icon.y && y < icon.y + 18) {
                f.grab = Grab::lateral;
                f.grab_index = line;
                return;
            }
    for (int32_t line = 0; line < 4; ++line)
        for (const Icon& icon : f.longitudinal[line])
            if (x >= icon.x && x < icon.x + 18 && y >= icon.y && y < icon.y + 10) {
                f.grab = Grab::longitudinal;
                f.grab_index = line;
                return;
            }
}

// Like place_of, this is right only while a player is dragged; other grabs fall through to the
// reserves.
int32_t grabbed_slot() {
    const FormationIcons& f = formation_icons;
    return f.grab == Grab::field   ? f.grab_index
           : f.grab == Grab::bench ? BENCH_FIRST + f.grab_index
                                   : RESERVE_FIRST + f.grab_index;
}

PlayerIcon& grabbed_icon() {
    FormationIcons& f = formation_icons;
    return f.grab == Grab::field   ? f.field[f.grab_index]
           : f.grab == Grab::bench ? f.bench[f.grab_index]
                                   : f.reserves[f.grab_index];
}

// Zone lines keep their order and stay on the pitch.
void move_zone_line(int32_t x, int32_t y) {
    FormationIcons& f = formation_icons;
    competition::TeamLineup& shown = formation_screen_state.shown;
    if (f.grab == Grab::lateral) {
        int32_t* lines = shown.lateral_lines;
        // A line is held between its neighbours, or between a neighbour and the edge of the pitch.
        // With longitudinal lines at -90, -30, 30 and 90, dragging the second to 50 stops it at
        // 30. std::clamp needs the low bound not above the high one, which holds as long as the
        // lines are in order.
        const int32_t low = f.grab_index == 0 ? -competition::DIAGRAM_HALF_WIDTH : lines[0];
        const int32_t high = f.grab_index == 1 ? competition::DIAGRAM_HALF_WIDTH : lines[1];
        lines[f.grab_index] = std::clamp(y - DIAGRAM_Y, low, high);
    } else {
        int32_t* lines = shown.longitudinal_lines;
        const int32_t low = f.grab_index == 0 ? -competition::DIAGRAM_HALF_LENGTH : lines[f.grab_index - 1];
        const int32_t high = f.grab_index == 3 ? competition::DIAGRAM_HALF_LENGTH : lines[f.grab_index + 1];
        lines[f.grab_index] = std::clamp(x - DIAGRAM_X, low, high);
    }
}

void finish_formation_drag(int32_t x, int32_t y, uint32_t now) {
    FormationIcons& f = formation_icons;
    const Grab grab = f.grab;
    f.grab = Grab::none;
    // move_zone_line has already changed the line during the drag, so nothing is left to store.
    if (grab == Grab::lateral || grab == Grab::longitudinal) {
        layout_formation_icons();
        return;
    }
    Place target = Place::none;
    int32_t index = 0;
    const int32_t skip = grab == Grab::field ? f.grab_index : -1;
    const bool over = player_under(x, y, &target, &index, skip);
    // A field man dropped on another field man is not swapped; he goes on to drop_field_player,
    // which pushes him clear.
    if (over && !(grab == Grab::field && target == Place::field))
        swap_places(place_of(grab), f.grab_index, target, index, now);
    else if (grab == Grab::field)
        drop_field_player(f.grab_index, x, y);
    // Runs whether the drop was accepted or not: after a refused one it puts the dragged icon back
    // where `shown` has the man.
    layout_formation_icons();
}

void formation_frame(ScreenDef*) {
    FormationIcons& f = formation_icons;
    const auto x = static_cast<int32_t>(platform::window_state.mouse_x);
    const auto y = static_cast<int32_t>(platform::window_state.mouse_y);
    // The new buttons are set only in the frame of the press, the current ones for as long as the
    // button is down. A drag ends when a grab exists and the button is no longer held.
    const bool pressed = (platform::input_devices.mouse_new_buttons & 1) != 0;
    const bool right_pressed = (platform::input_devices.mouse_new_buttons & 2) != 0;
    const bool held = (platform::input_devices.mouse_current_buttons & 1) != 0;
    const uint32_t now = host::clock_ms();
    FormationScreenState& s = formation_screen_state;
    ++f.frames;
    Place place = Place::none;
    int32_t index = 0;
    // An open menu comes first and takes the click, so the click that closes it cannot also start
    // a drag.
    if (s.menu_slot >= 0) {
        // An entry chosen, or a click elsewhere, closes the menu.
        if (pressed || right_pressed) {
            // Code 0 means no entry was hit. A right click is given 0 as well and so just closes
            // the menu.
            if (const int32_t code = pressed ? code_menu_entry_at(x, y) : 0) {
                char line[64];
                std::snprintf(line, sizeof line, "formation code slot %d code %d", s.menu_slot, code);
                host::trace(line);
                choose_code(code);
            } else
                close_code_menu();
            hide_code_menu();
            layout_formation_icons();
        }
    } else if (f.grab == Grab::none && right_pressed) {
        if (player_under(x, y, &place, &index) && place == Place::field)
            open_code_menu(index, x, y, false);
    } else if (f.grab == Grab::none && pressed) {
        const bool on_field = player_under(x, y, &place, &index) && place == Place::field;
        if (on_field && index == f.last_click_slot && f.frames - f.last_click_frame <= DOUBLE_CLICK_FRAMES) {
            // Forgets the pair, so a third quick click counts as a first one.
            f.last_click_slot = -1;
            open_code_menu(index, x, y, true);
        } else {
            // A click off the field clears the memory; two clicks on one man with another click
            // between them are not a double click.
            f.last_click_slot = on_field ? index : -1;
            f.last_click_frame = f.frames;
            start_formation_drag(x, y, now);
        }
    } else if (f.grab != Grab::none && held) {
        if (f.grab == Grab::lateral || f.grab == Grab::longitudinal) {
            move_zone_line(x, y);
            layout_formation_icons();
        } else {
            int32_t at_x = x;
            int32_t at_y = y;
            // Field players are kept from covering each other while dragged. Men from the bench
            // and reserves follow the pointer exactly, since they are meant to be dropped on
            // somebody.
            if (f.grab == Grab::field)
                drag_point(f.grab_index, &at_x, &at_y);
            // Only the icon moves during the drag; `shown` keeps the old spot until the button is
            // released.
            show_player_icon(grabbed_icon(), ff::FIELD_PLAYER_LIT, s.shown.slots[grabbed_slot()].player, at_x,
                             at_y);
        }
    } else if (f.grab != Grab::none) {
        finish_formation_drag(x, y, now);
    }
    // Comes after the click handling, so a menu opened in this frame also appears in it.
    if (s.menu_slot >= 0)
        show_code_menu();
    // hover_step comes last in the chain, so it is not called, and its count stands still, while a
    // menu is open, a drag is in hand or the button is down.
    const bool hovering = s.menu_slot < 0 && f.grab == Grab::none && !held && hover_step(x, y);
    if (hovering) {
        show_hover(s.hover_slot);
        if (!f.hover_noted) {
            char line[48];
            std::snprintf(line, sizeof line, "formation hover slot %d", s.hover_slot);
            host::trace(line);
        }
    } else {
        hide_hover();
    }
    f.hover_noted = hovering;
    // The status line: a refused swap for a while, else the player under the pointer.
    std::string text;
    if (const char* status = formation_status_text(now)) {
        text = status;
    } else if (player_under(x, y, &place, &index)) {
        text = player_name(s.shown.slots[slot_of(place, index)].player);
    }
    // The second test is for coming back to the screen: formation_leave removes the icon but
    // status_text remains, and an unchanged text would otherwise not be shown again.
    if (text != f.status_text || (find_icon_slot(&f.status) < 0 && !text.empty())) {
        f.status_text = text;
        take_icon(&f.status);
        if (!text.empty()) {
            f.status.text = f.status_text.c_str();
            put_icon(&f.status, 40, 200);
        }
    }
}

Icon formation_ok = ok_button();
Icon formation_back = back_button();
ScreenItem formation_items[] = {{1, &formation_back, 50, 450, nullptr},
                                {1, &formation_ok, 110, 450, nullptr}};
const char* const FORMATION_BACKGROUND[] = {data_set::BACKGROUND_TEAM_FORMATION,
                                            "front_en\\front_end_gfx\\menu_screens\\hw\\team formation.tga"};

ScreenDef make_formation_screen() {
    ScreenDef def = menu_screen("team formation", FORMATION_BACKGROUND, formation_items, 2, "");
    def.flags |= SCREEN_POINTER;
    def.focus_item = &formation_items[1];
    def.on_enter = formation_enter;
    def.on_frame = formation_frame;
    def.on_leave = formation_leave;
    return def;
}

// ---------------------------------------------------------------------------------------------------
// Roles screen.

constexpr int32_t ROLE_X[ROLE_BOXES] = {164, 164, 164, 90, 240, 45, 284};
constexpr int32_t ROLE_Y[ROLE_BOXES] = {198, 282, 358, 282, 282, 105, 105};
// Role 7's box at y 105, moved up by 500 and so off the top of the page.
constexpr int32_t PARKED_ROLE7_Y = -395;
constexpr const char* ROLE_NAMES[ROLE_BOXES] = {"1", "2", "3", "4", "5", "Captain", "Vice"};
constexpr int32_t GRID_ICONS = 13 + BENCH_LIMIT;
constexpr int32_t ROLE_DROP_ORDER[ROLE_BOXES] = {2, 3, 1, 0, 4, 5, 6};

struct RolesIcons {
    PlayerIcon grid[GRID_ICONS];
    // This array and grid_bench run parallel to `grid`; entries from grid_count on are not in use.
    int32_t grid_players[GRID_ICONS] = {};
    bool grid_bench[GRID_ICONS] = {};
    int32_t grid_count = 0;
    PlayerIcon boxes[ROLE_BOXES];
    Icon labels[ROLE_BOXES];
    PlayerIcon drag;
    Icon status;
    std::string status_text;
    bool dragging = false;
    // The box the drag began at, or -1 when it began on a man in the grid; drop_role tells the two
    // cases apart by it.
    int32_t drag_from_role = -1;
    int32_t drag_player = -1;
    bool open = false;
};
RolesIcons roles_icons;

int32_t role_box_y(int32_t role) {
    return role == 6 && roles_state.role7_parked ? PARKED_ROLE7_Y : ROLE_Y[role];
}

void layout_role_boxes() {
    RolesIcons& r = roles_icons;
    for (int32_t role = 0; role < ROLE_BOXES; ++role) {
        const int32_t holder = roles_state.holders[role];
        if (role == 6 && roles_state.role7_parked)
            hide_player_icon(r.boxes[role]);
        else
            show_player_icon(r.boxes[role], ff::FIELD_PLAYER_LIT, holder, ROLE_X[role] + 9,
                             role_box_y(role) + 9);
    }
}

void roles_enter(ScreenDef*) {
    RolesIcons& r = roles_icons;
    const FormationScreenState& s = formation_screen_state;
    platform::clear_input();
    // Fills the holders, which layout_role_boxes reads further down, so it has to come first.
    enter_roles();
    r.open = true;
    r.dragging = false;
    r.grid_count = 0;
    // The first thirteen slots make a row of seven and a row of six. Slot 6 is at 338 + 270 = 608,
    // slot 7 starts the second row at 383, and slot 12 ends it at 608 again.
    for (int32_t k = 0; k < 13; ++k) {
        const int32_t x = k < 7 ? 338 + 45 * k : 383 + 45 * (k - 7);
        const int32_t y = k < 7 ? 268 : 330;
        r.grid_players[r.grid_count] = s.shown.slots[k].player;
        r.grid_bench[r.grid_count] = false;
        show_player_icon(r.grid[r.grid_count++], ff::FIELD_PLAYER, s.shown.slots[k].player, x + 9, y + 9);
    }
    const int32_t bench = bench_icon_count();
    for (int32_t i = 0; i < bench; ++i) {
        // A full bench of six starts one column further left than a smaller one.
        const int32_t x = (bench == 6 ? 383 : 428) + 45 * i;
        r.grid_players[r.grid_count] = s.shown.slots[BENCH_FIRST + i].player;
        r.grid_bench[r.grid_count] = true;
        show_player_icon(r.grid[r.grid_count++], ff::BENCH_PLAYER, s.shown.slots[BENCH_FIRST + i].player,
                         x + 9, 428 + 9);
    }
    for (int32_t role = 0; role < ROLE_BOXES; ++role) {
        r.labels[role] = text_style(SMALL_FONT);
        r.labels[role].text = ROLE_NAMES[role];
        // The label uses ROLE_Y and not role_box_y, so the name of role 7 stays visible while its
        // box is parked and shows where to drop a man.
        put_icon(&r.labels[role], ROLE_X[role] + 9, ROLE_Y[role] - 16);
        centre_icon_text(&r.labels[role], ROLE_X[role] + 9);
    }
    layout_role_boxes();
}

void roles_leave(ScreenDef*) {
    RolesIcons& r = roles_icons;
    // Runs on the way out by Back as well as by OK, so role changes are written to the working
    // slots in both cases.
    leave_roles();
    for (PlayerIcon& p : r.grid)
        hide_player_icon(p);
    for (PlayerIcon& p : r.boxes)
        hide_player_icon(p);
    hide_player_icon(r.drag);
    for (Icon& label : r.labels)
        take_icon(&label);
    take_icon(&r.status);
    r.open = false;
}

// The role box under the pointer in the drop order (the last hit wins); role 7's place reaches 500
// pixels below its box, so that it is found while parked.
int32_t role_box_under(int32_t x, int32_t y) {
    int32_t found = -1;
    // With the present coordinates no two 18 pixel boxes overlap, so at most one can be hit and
    // the order would matter only if they were moved together.
    for (int32_t role : ROLE_DROP_ORDER) {
        const int32_t top = ROLE_Y[role];
        if (x >= ROLE_X[role] && x < ROLE_X[role] + DISC && y >= top && y < top + DISC)
            found = role;
    }
    return found;
}

void roles_frame(ScreenDef*) {
    RolesIcons& r = roles_icons;
    const auto x = static_cast<int32_t>(platform::window_state.mouse_x);
    const auto y = static_cast<int32_t>(platform::window_state.mouse_y);
    const bool pressed = (platform::input_devices.mouse_new_buttons & 1) != 0;
    const bool held = (platform::input_devices.mouse_current_buttons & 1) != 0;
    if (!r.dragging && pressed) {
        const int32_t role = role_box_under(x, y);
        // An empty box and the parked role 7 cannot be picked up.
        if (role >= 0 && roles_state.holders[role] >= 0 && !(role == 6 && roles_state.role7_parked)) {
            r.dragging = true;
            r.drag_from_role = role;
            r.drag_player = roles_state.holders[role];
        }
        // The test of `dragging` gives a role box the first claim and ends the search at the first
        // man found.
        for (int32_t g = 0; g < r.grid_count && !r.dragging; ++g)
            if (hit(r.grid[g], x, y)) {
                r.dragging = true;
                r.drag_from_role = -1;
                r.drag_player = r.grid_players[g];
            }
    } else if (r.dragging && held) {
        show_player_icon(r.drag, ff::FIELD_PLAYER_LIT, r.drag_player, x, y);
    } else if (r.dragging) {
        r.dragging = false;
        hide_player_icon(r.drag);
        int32_t target_player = -1;
        bool target_bench = false;
        for (int32_t g = 0; g < r.grid_count; ++g)
            if (hit(r.grid[g], x, y)) {
                target_player = r.grid_players[g];
                target_bench = r.grid_bench[g];
            }
        // A role box beats the grid. A box let go over a man of the grid passes that man, who is
        // to get the role. Anywhere else the dragged man himself is passed, which drop_role takes
        // as putting the role down.
        const int32_t role = role_box_under(x, y);
        if (role >= 0)
            drop_role(r.drag_from_role, r.drag_player, role, false);
        else if (target_player >= 0)
            drop_role(r.drag_from_role, target_player, -1, target_bench);
        else
            drop_role(r.drag_from_role, r.drag_player, -1, false);
        layout_role_boxes();
    }
    std::string text;
    for (int32_t g = 0; g < r.grid_count; ++g)
        if (hit(r.grid[g], x, y))
            text = player_name(r.grid_players[g]);
    // Comes after the grid, so the name of a role's holder wins if both are hit.
    for (int32_t role = 0; role < ROLE_BOXES; ++role)
        if (hit(r.boxes[role], x, y))
            text = player_name(roles_state.holders[role]);
    if (text != r.status_text) {
        r.status_text = text;
        take_icon(&r.status);
        if (!text.empty()) {
            r.status = text_style(SMALL_FONT);
            r.status.text = r.status_text.c_str();
            put_icon(&r.status, 338, 400);
        }
    }
}

Icon roles_ok = ok_button();
Icon roles_back = back_button();
ScreenItem roles_items[] = {{1, &roles_back, 50, 450, nullptr}, {1, &roles_ok, 110, 450, nullptr}};
const char* const ROLES_BACKGROUND[] = {data_set::BACKGROUND_FORMATION_ROLES,
                                        "front_en\\front_end_gfx\\menu_screens\\hw\\formation2.tga"};

ScreenDef make_roles_screen() {
    ScreenDef def = menu_screen("formation2", ROLES_BACKGROUND, roles_items, 2, "Assign Roles");
    def.flags |= SCREEN_POINTER;
    def.focus_item = &roles_items[1];
    def.on_enter = roles_enter;
    def.on_frame = roles_frame;
    def.on_leave = roles_leave;
    return def;
}

} // namespace

// The screens are built at start-up in order of definition within this file, so the buttons and
// item arrays they point at have to stay above them.
ScreenDef formation_screen = make_formation_screen();
ScreenDef roles_screen = make_roles_screen();

// A squad of 30 gives 8 reserve icons, or 6 in the pre-season. A small squad gives none instead of
// a negative count.
int32_t reserve_icon_count() {
    const int32_t fixed = teams::game_type == teams::GAME_PRE_SEASON ? 24 : 22;
    return std::clamp(formation_screen_state.squad_size - fixed, 0, RESERVE_LIMIT);
}

int32_t bench_icon_count() {
    return std::clamp<int32_t>(teams::match_settings.bench_size, 0, BENCH_LIMIT);
}

void begin_formation(int32_t side) {
    FormationScreenState& s = formation_screen_state;
    competition::LineupStore& store = competition::lineup_store;
    s.side = side == 1 ? 1 : 0;
    // The club number indexes the squad sizes and the team lineups below, so it is brought into
    // range first.
    s.team = std::clamp<int32_t>(friendly_state.clubs[s.side], 0, competition::LINEUP_TEAMS - 1);
    s.squad_size = teams::builtin_squad_sizes[s.team];
    s.first_entry = true;
    s.status = STATUS_NONE;
    competition::load_role_slots(s.team);
    s.shown_slot = 0;
    // Has to come before the loop that follows, since during a match the other slots copy their
    // players from slot 0.
    store.formation_slots[0] = store.team_lineups[s.team];
    // During a match every preset takes the players now in it, keeping its own spots, codes and lines.
    if (s.match_running)
        for (TeamLineup& slot : store.formation_slots)
            for (int32_t k = 0; k < teams::SQUAD_SIZE; ++k)
                slot.slots[k].player = store.formation_slots[0].slots[k].player;
    s.first_entry = false;
    // `shown` is a copy, so it is taken only after the players in the slots have been replaced.
    show_formation_slot(0);
}

void show_formation_slot(int32_t slot) {
    FormationScreenState& s = formation_screen_state;
    s.shown_slot = std::clamp(slot, 0, competition::FORMATION_SLOTS - 1);
    // Overwrites `shown`; a caller that wants to keep the edits has to call store_formation_slot
    // first.
    s.shown = competition::lineup_store.formation_slots[s.shown_slot];
    // Only the copy is changed. The preset keeps its player 41 until `shown` is stored back.
    if (s.squad_size != teams::SQUAD_SIZE)
        hide_missing_player(s.shown);
    layout_formation_icons();
}

void store_formation_slot() {
    FormationScreenState& s = formation_screen_state;
    competition::lineup_store.formation_slots[s.shown_slot] = s.shown;
}

void store_team_tactics() {
    FormationScreenState& s = formation_screen_state;
    // Copies the lines and the slots and nothing else, so the team's record keeps its own name and
    // marker.
    TeamLineup& record = competition::lineup_store.team_lineups[s.team];
    std::copy(std::begin(s.shown.lateral_lines), std::end(s.shown.lateral_lines), record.lateral_lines);
    std::copy(std::begin(s.shown.longitudinal_lines), std::end(s.shown.longitudinal_lines),
              record.longitudinal_lines);
    std::copy(std::begin(s.shown.slots), std::end(s.shown.slots), record.slots);
}

void previous_formation_slot() {
    // An open code menu belongs to a man of the slot now shown, so the slot must not change
    // beneath it.
    if (formation_screen_state.menu_slot >= 0)
        return;
    store_formation_slot();
    const int32_t slot = formation_screen_state.shown_slot;
    // Wraps round: before slot 0 comes the last preset.
    show_formation_slot(slot == 0 ? competition::FORMATION_SLOTS - 1 : slot - 1);
}

void next_formation_slot() {
    if (formation_screen_state.menu_slot >= 0)
        return;
    store_formation_slot();
    const int32_t slot = formation_screen_state.shown_slot;
    show_formation_slot(slot == competition::FORMATION_SLOTS - 1 ? 0 : slot + 1);
}

void use_formation_slot() {
    FormationScreenState& s = formation_screen_state;
    // A slot marked -1 is not taken over as the team's lineup.
    if (competition::lineup_store.formation_slots[s.shown_slot].marker == -1)
        return;
    // The edits stay in the preset as well as going to slot 0, which is then the one shown.
    store_formation_slot();
    competition::lineup_store.formation_slots[0] = s.shown;
    show_formation_slot(0);
}

bool on_pitch(int32_t x, int32_t y) {
    const int64_t dx = x - DIAGRAM_X;
    const int64_t dy = y - DIAGRAM_Y;
    const int64_t a = competition::DIAGRAM_HALF_LENGTH;
    const int64_t b = competition::DIAGRAM_HALF_WIDTH;
    // The ellipse test, multiplied out to stay in whole numbers; 64 bits leave room for the
    // fourth-degree products. With half axes 10 and 5, the offset 6, 4 gives 900 + 1600 = 2500
    // against 2500, so a point on the boundary line counts as on the pitch.
    return dx * dx * b * b + dy * dy * a * a <= a * a * b * b;
}

bool drop_field_player(int32_t k, int32_t x, int32_t y) {
    FormationScreenState& s = formation_screen_state;
    if (k < 0 || k >= LINEUP_FIELD_SLOTS || !on_pitch(x, y))
        return false;
    // Between close neighbours the pushes could go back and forth without end, so the drop fails
    // when more than OVERLAP_PUSHES are needed. Only the local x and y have changed by then, and
    // he keeps his old spot.
    for (int32_t pushes = 0; push_clear(k, &x, &y, PUSH_CLEAR); ++pushes)
        if (pushes == OVERLAP_PUSHES)
            return false;
    // A push may carry him off the pitch, where no formation file could hold him.
    if (!on_pitch(x, y))
        return false;
    s.shown.slots[k].x = x - DIAGRAM_X;
    s.shown.slots[k].y = y - DIAGRAM_Y;
    return true;
}

void drag_point(int32_t k, int32_t* x, int32_t* y) {
    // A single push whose result is ignored: the point may still cover a second man, which is
    // settled at the drop.
    push_clear(k, x, y, DRAG_CLEAR);
}

bool hover_step(int32_t x, int32_t y) {
    FormationScreenState& s = formation_screen_state;
    int32_t under = -1;
    for (int32_t k = 0; k < LINEUP_FIELD_SLOTS && under < 0; ++k) {
        const competition::LineupSlot& slot = s.shown.slots[k];
        if (std::abs(x - (slot.x + DIAGRAM_X)) <= DISC / 2 && std::abs(y - (slot.y + DIAGRAM_Y)) <= DISC / 2)
            under = k;
    }
    // Moving to another man, or to nobody, starts the count again.
    if (under != s.hover_slot) {
        s.hover_slot = under;
        s.hover_frames = 0;
    }
    if (under < 0)
        return false;
    // The first frame on a man counts as 1, so the rest is complete in frame number HOVER_FRAMES.
    // The cap keeps the count from growing while the pointer stays.
    s.hover_frames = std::min(s.hover_frames + 1, HOVER_FRAMES);
    return s.hover_frames >= HOVER_FRAMES;
}

void open_code_menu(int32_t k, int32_t x, int32_t y, bool double_click) {
    FormationScreenState& s = formation_screen_state;
    if (k < 0 || k >= LINEUP_FIELD_SLOTS)
        return;
    constexpr int32_t HEIGHT = CODE_MENU_ROWS * CODE_MENU_ROW;
    int32_t left = 0;
    int32_t top = 0;
    if (double_click) {
        // A double click at x 500 opens the menu at 560; beyond 520 it opens to the left of the
        // pointer, with room for the mark. A right click has upper limits instead: x 600 gives 560
        // and y 100 gives 108.
        left = x > 520 ? x - 60 - CODE_MENU_WIDTH - CODE_MENU_MARK : x + 60;
        top = y;
    } else {
        left = std::min(x + 60, 560);
        top = std::min(y + 8, 436);
    }
    // Eleven entries would run off the page from those corners: lift the menu in whole rows and keep
    // its right edge, the marked entries included, on the page.
    while (top + HEIGHT > PAGE_HEIGHT && top >= CODE_MENU_ROW)
        top -= CODE_MENU_ROW;
    s.menu_x = std::clamp(left, 0, PAGE_WIDTH - CODE_MENU_WIDTH - CODE_MENU_MARK);
    s.menu_y = std::max(top, 0);
    // A slot of 0 or more is also the sign that the menu is open; the previous and next buttons
    // and formation_frame test it.
    s.menu_slot = k;
    // Makes the pointer rest anew before the ring comes back once the menu has closed.
    s.hover_slot = -1;
    s.hover_frames = 0;
}

void close_code_menu() {
    formation_screen_state.menu_slot = -1;
}

void code_menu_row_place(int32_t row, int32_t* x, int32_t* y) {
    const FormationScreenState& s = formation_screen_state;
    // With no menu open menu_slot is -1; the clamp keeps the index valid.
    const competition::LineupSlot& slot = s.shown.slots[std::clamp(s.menu_slot, 0, LINEUP_FIELD_SLOTS - 1)];
    const int32_t code = row < ff::MENU_A_COUNT ? 2 + row : 9 + row - ff::MENU_A_COUNT;
    // The entries for his two present codes are set to the right. code_menu_entry_at asks this
    // function for each row, so the area that can be clicked shifts with the picture.
    const bool current = code == slot.code_a || code == slot.code_b;
    *x = s.menu_x + (current ? CODE_MENU_MARK : 0);
    *y = s.menu_y + CODE_MENU_ROW * row;
}

int32_t code_menu_entry_at(int32_t x, int32_t y) {
    if (formation_screen_state.menu_slot < 0)
        return 0;
    for (int32_t row = 0; row < CODE_MENU_ROWS; ++row) {
        int32_t left = 0;
        int32_t top = 0;
        code_menu_row_place(row, &left, &top);
        if (x >= left && x < left + CODE_MENU_WIDTH && y >= top && y < top + CODE_MENU_ROW)
            return row < ff::MENU_A_COUNT ? 2 + row : 9 + row - ff::MENU_A_COUNT;
    }
    // 0 can mean no entry, because the codes start at 2.
    return 0;
}

void choose_code(int32_t code) {
    FormationScreenState& s = formation_screen_state;
    if (s.menu_slot < 0)
        return;
    competition::LineupSlot& slot = s.shown.slots[s.menu_slot];
    // The value decides which of his two codes changes, and the other is kept. A code in neither
    // range changes nothing, but the menu still closes.
    if (code >= 2 && code <= 8)
        slot.code_a = code;
    else if (code >= 9 && code <= 12)
        slot.code_b = code;
    close_code_menu();
}

bool can_pick_up(Place place, int32_t index, uint32_t now_ms) {
    const FormationScreenState& s = formation_screen_state;
    const int32_t slot = slot_of(place, index);
    if (slot < 0)
        return false;
    // During a match a field man may always be lifted, since he can be moved about the pitch;
    // whether he may leave it is asked in swap_places. Reserves fall through to the refusal.
    if (!s.match_running || place == Place::field)
        return true;
    if (place == Place::bench && may_come_off_bench(s.shown.slots[slot].player))
        return true;
    refuse_swap(now_ms);
    return false;
}

bool swap_places(Place a, int32_t ia, Place b, int32_t ib, uint32_t now_ms) {
    FormationScreenState& s = formation_screen_state;
    const int32_t sa = slot_of(a, ia);
    const int32_t sb = slot_of(b, ib);
    if (sa < 0 || sb < 0 || sa == sb)
        return false;
    // Only the player numbers change places; spot and codes belong to the slot. If field slot 3
    // holds 7 and a bench slot holds 20, 20 then stands on slot 3's spot with slot 3's codes.
    int32_t& pa = s.shown.slots[sa].player;
    int32_t& pb = s.shown.slots[sb].player;
    if (s.match_running) {
        // During a match the reserves are closed. Swaps within the field or within the bench need
        // no permission, while one between the two needs it for both men.
        bool allowed = a != Place::reserve && b != Place::reserve;
        if (allowed && a != b) {
            const int32_t bench_player = a == Place::bench ? pa : pb;
            const int32_t field_player = a == Place::field ? pa : pb;
            allowed = may_come_off_bench(bench_player) && may_go_to_bench(field_player);
        }
        if (!allowed) {
            refuse_swap(now_ms);
            return false;
        }
    }
    std::swap(pa, pb);
    return true;
}

const char* formation_status_text(uint32_t now_ms) {
    FormationScreenState& s = formation_screen_state;
    if (s.status != STATUS_ILLEGAL_SWAP)
        return nullptr;
    // Unsigned subtraction gives the right age even when the clock has wrapped past zero.
    if (now_ms - s.status_since < ILLEGAL_SWAP_MS)
        return "Illegal Swap";
    // Ends the message for good; otherwise it would come back once the clock difference had
    // wrapped round.
    s.status = STATUS_SHOWN;
    return nullptr;
}

void enter_roles() {
    competition::RoleSlots& working = competition::lineup_store.working_role_slots;
    // The roles are checked against the lineup on screen before the holders are read from them.
    competition::validate_role_slots(working, formation_screen_state.shown, bench_icon_count());
    for (int32_t role = 0; role < ROLE_BOXES; ++role)
        roles_state.holders[role] = working[static_cast<size_t>(role)] - 1;
    // A stored 0 becomes -1 and a stored -1 becomes -2; both mean parked, and the holder is then
    // set to a plain -1.
    roles_state.role7_parked = roles_state.holders[6] < 0;
    if (roles_state.role7_parked)
        roles_state.holders[6] = -1;
}

// With a `to_role` the man lands on that box. Without one the drop was outside the boxes, and
// `player` is either the grid man it hit or the dragged man himself. The indexes start at 0, so
// roles 6 and 7 are h[5] and h[6].
void drop_role(int32_t from_role, int32_t player, int32_t to_role, bool on_bench_icon) {
    RolesScreenState& r = roles_state;
    int32_t* h = r.holders;
    const bool from_box = from_role >= 0 && from_role < ROLE_BOXES;
    if (to_role >= 0 && to_role < ROLE_BOXES) {
        if (from_box && from_role == to_role)
            return;
        // Roles 6 and 7 never name one man.
        if ((to_role == 6 && player == h[5] && (r.role7_parked || from_role != 5)) ||
            (to_role == 5 && player == h[6] && from_role != 6))
            return;
        // Box to box exchanges the holders: with 4 in the first box and 9 in the fourth, dragging
        // one onto the other leaves 9 and 4. A parked role 7 has nobody to give back, so the man
        // is copied there and keeps his first role too.
        if (from_box && !(to_role == 6 && r.role7_parked)) {
            std::swap(h[from_role], h[to_role]);
            return;
        }
        // A man taking one of roles 1..5 gives up any other of them to the role's holder.
        if (to_role < 5)
            for (int32_t j = 0; j < 5; ++j)
                if (j != to_role && h[j] == player)
                    h[j] = h[to_role];
        // Must follow the loop, which hands on the old holder. With roles 1 to 3 held by 4, 9 and
        // 2, dropping man 2 on role 1 first gives role 3 to 4 and then role 1 to 2, so no man is
        // doubled.
        h[to_role] = player;
        if (to_role == 6)
            r.role7_parked = false;
        return;
    }
    // A man of the grid let go outside the boxes changes nothing.
    if (!from_box)
        return;
    // A man other than the box's own holder can only have come from the grid, so the role passes
    // to him.
    if (player >= 0 && player != h[from_role]) {
        // A role box dropped on a player of the grid gives him the role; the bench takes only the captains.
        if (on_bench_icon && from_role < 5)
            return;
        if ((from_role == 5 && player == h[6]) || (from_role == 6 && player == h[5]))
            return;
        if (from_role < 5)
            for (int32_t j = 0; j < 5; ++j)
                if (j != from_role && h[j] == player)
                    h[j] = h[from_role];
        h[from_role] = player;
        return;
    }
    // Role 7 is the one role that can be left empty: letting it go in the open, or on its holder's
    // own icon off the bench, parks it. The other roles keep their holder.
    if (from_role == 6 && player == h[6] && !on_bench_icon) {
        h[6] = -1;
        r.role7_parked = true;
    }
}

void leave_roles() {
    competition::RoleSlots& working = competition::lineup_store.working_role_slots;
    for (int32_t role = 0; role < ROLE_BOXES; ++role)
        working[static_cast<size_t>(role)] = roles_state.holders[role] + 1;
    // Adding one to the empty holder would store 0; a parked role is stored as -1.
    if (roles_state.role7_parked)
        working[6] = -1;
}

void run_formation_for_side(int32_t side) {
    trace_flow("formation_flow");
    // The screen knows training only as a single match.
    const uint8_t game_type = teams::game_type;
    // The type is put back at the end, and the loop is left only by break or by its condition, so
    // each way out reaches that line.
    if (game_type == teams::GAME_TRAINING)
        teams::game_type = teams::GAME_SINGLE;
    char line[64];
    std::snprintf(line, sizeof line, "formation side %d game type %d", side, teams::game_type);
    host::trace(line);
    load_caricature_anim();
    load_formation_set();
    begin_formation(side);
    while (quit_flag == 0) {
        run_screen(&formation_screen);
        const uint8_t result = runner.screen_result;
        // Tested again after the screen, so that a quit does not act on a result left in the
        // runner.
        if (quit_flag != 0)
            break;
        if (result == RESULT_OK) {
            store_team_tactics();
            competition::store_role_slots(formation_screen_state.team, formation_screen_state.shown);
            host::trace("formation stored");
            break;
        }
        // Leaves without storing `shown`. Edits already written to the presets by changing slot
        // remain there.
        if (result == RESULT_BACK)
            break;
        if (result == RESULT_LOAD_FORMATION || result == RESULT_SAVE_FORMATION) {
            load_or_save_formation(result == RESULT_LOAD_FORMATION);
            // The formation screen opens again on the same slot, with `shown` as the call left it.
            continue;
        }
        if (result == RESULT_ROLES) {
            // Both OK and Back on the roles screen lead back to the formation screen, not out of
            // the flow.
            do
                run_screen(&roles_screen);
            while (quit_flag == 0 && runner.screen_result != RESULT_OK &&
                   runner.screen_result != RESULT_BACK);
        }
    }
    // Comes after the last screen has closed, because its icons refer to the frames of this set.
    free_formation_set();
    free_front_end_anims();
    teams::game_type = game_type;
}

void load_or_save_formation(bool load) {
    FormationScreenState& s = formation_screen_state;
    competition::LineupStore& store = competition::lineup_store;
    if (load) {
        // The browser works on the stored preset. Storing the edits first means they are still
        // there when it is shown again, should nothing be loaded.
        store_formation_slot();
        file_browser.formation = &store.formation_slots[s.shown_slot];
        run_file_browser(MODE_LOAD_FORMATION);
        // Fetches whatever the browser put into the preset, since `shown` is only a copy of it.
        show_formation_slot(s.shown_slot);
    } else if (s.shown.marker != -1) {
        // The browser is handed the team's record and not `shown`, so the record has to be brought
        // up to date first. It therefore keeps these tactics even if the player then leaves by
        // Back.
        store_team_tactics();
        file_browser.formation = &store.team_lineups[s.team];
        run_file_browser(MODE_SAVE_FORMATION);
    }
    // Leaves no pointer into the lineup store behind for other uses of the browser.
    file_browser.formation = nullptr;
}

void formation_flow() {
    run_formation_for_side(formation_screen_state.side);
}

void reset_formation_state() {
    // Resets the state of the two screens only; icons, the loaded sprite set and the lineup store
    // are not touched.
    formation_screen_state = FormationScreenState();
    roles_state = RolesScreenState();
}

} // namespace orb::frontend
