/*
 * Keeps the latest stretch of the match as fixed-size frames, plays it back through the live match
 * records, and stores it in files. Recording appends one frame per call and reuses the oldest when
 * the buffer is full. The viewer saves the live state, then in a loop applies the current frame,
 * renders it and moves on by elapsed time, and at the end puts the live state back. The panel's
 * buttons change vcr_mode, the marks and the list, which that loop reads. Frames from a file are
 * checked before the buffer is touched. Screenshots of the back surface are written here too.
 */
#include "presentation/replay.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/data_set.h"
#include "base/heap.h"
#include "base/lists.h"
#include "base/program.h"
#include "base/settings.h"
#include "gfx2d/bmp.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/palette.h"
#include "gfx2d/sprite_sets.h"
#include "host/clock.h"
#include "host/process.h"
#include "hwdisplay/texture_table.h"
#include "match/phase_ids.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/fileutils.h"
#include "platform/input.h"
#include "platform/input_record.h"
#include "platform/match_keys.h"
#include "platform/pump.h"
#include "platform/window.h"
#include "players/anim_table.h"
#include "presentation/cameras.h"
#include "presentation/crowd.h"
#include "presentation/match_loop.h"
#include "presentation/player_drawing.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::presentation {

ReplayBuffer replay_buffer{};
ReplayViewer replay_viewer{};
// Set from begin_replay_view to end_replay_view. While it is set the match records hold a recorded
// frame, which other drawing code checks for.
uint32_t replay_viewing = 0;
int32_t vcr_mode = 0;
int32_t replay_target_kind = 0;
uint32_t replay_target = 0;
uint32_t mouse_on_replay_panel = 0;
uint32_t replay_panel_up = 0;

namespace {

using base::A_LLIST_NODE;
using gfx2d::Icon;
namespace pieces = data_set::replay_pieces;

constexpr int32_t FADE_STEP = 24;
constexpr uint32_t PANEL_DEPTH = 125;
constexpr uint32_t PANEL_FLAGS = 32;
// The blink sprite shows for 31 of every 46 ticks: the counter runs down from 46 and the sprite is
// queued while it is above 15.
constexpr int32_t BLINK_SHOWN = 31;
constexpr int32_t BLINK_PERIOD = 46;
// Numbers 000 to 997 are tried.
constexpr int32_t SCREENSHOT_NUMBERS = 998;

// 1 while the view holds the HUD sprite set's textures let go (hardware display).
int32_t hud_textures_let_go = 0;

// The official's byte is his position as the match numbers its officials (64 and up), so his index is
// in the low bits; -1 for a byte that names none of the five.
int official_in_frame(uint8_t byte) {
    // Byte 64 gives official 0 and 68 gives official 4; 69 has low bits 5 and names nobody.
    if (byte == REPLAY_NO_ROLE || (byte & 7) >= match::OFFICIAL_COUNT)
        return -1;
    return byte & 7;
}

// --- little-endian fields of a frame ---
void put16(uint8_t* at, uint16_t v) {
    // Written byte by byte, so a frame has the same layout in memory and in files, and fields need
    // no alignment.
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}
void put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t get16(const uint8_t* at) {
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
uint32_t get32(const uint8_t* at) {
    // Each byte is widened to unsigned before its shift, so a top byte of 0x80 or more does not
    // run into a sign bit.
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// The actors in frame order: home slots, away slots, officials.
match::MatchPlayer& actor_at(uint32_t index) {
    // Division gives the team and the remainder the slot. The order fixes each actor's place in a
    // frame, so changing it would make existing files unreadable.
    if (index < 2u * match::TEAM_SLOTS)
        return match::team_player(static_cast<int>(index / match::TEAM_SLOTS),
                                  static_cast<int>(index % match::TEAM_SLOTS));
    return match::official(static_cast<int>(index - 2u * match::TEAM_SLOTS));
}
// Recording and applying share this test, so a team slot the match does not use is neither written
// nor read back. Its bytes in the frame keep whatever was there.
bool actor_recorded(uint32_t index) {
    return index >= 2u * match::TEAM_SLOTS ||
           static_cast<int>(index % match::TEAM_SLOTS) < match::used_team_slots();
}

// The animation's length in whole frames as its keys give it; -1 for an empty slot.
int32_t anim_frames(uint32_t anim) {
    // The range test comes first, so an index beyond the table is never looked up.
    if (anim >= players::ANIM_SLOTS || players::anim_table[anim].paf == nullptr)
        return -1;
    return static_cast<int32_t>(players::anim_length(*players::anim_table[anim].paf) /
                                players::KEY_TIME_PER_FRAME);
}

// A position past its animation's end is held to the end, and noted: recording must never stop a match.
uint32_t checked_position(uint32_t anim, int32_t position, const char* which) {
    const int32_t frames = anim_frames(anim);
    // The upper 16 bits count whole frames. A position on the last frame passes, as does one of an
    // animation that is not loaded. Position 12.5 in a 10-frame animation is stored as exactly 10.
    if (frames < 0 || (position >> 16) <= frames)
        return static_cast<uint32_t>(position);
    ++replay_viewer.anim_check_failures;
    char note[96];
    std::snprintf(note, sizeof note, "replay: %s position %d past animation %u of %d frames", which,
                  position >> 16, anim, frames);
    host::trace(note);
    return static_cast<uint32_t>(frames) << 16;
}

// The one mapping between an actor's record and its 32 bytes.
void snapshot_actor(const match::MatchPlayer& p, uint8_t* at) {
    // Coordinates are stored as 16 bits and the facing as 8; apply_actor reads the coordinates
    // back as signed.
    put16(at + ACTOR_X, static_cast<uint16_t>(p.x));
    put16(at + ACTOR_HEIGHT, static_cast<uint16_t>(p.z));
    put16(at + ACTOR_Y, static_cast<uint16_t>(p.y));
    at[ACTOR_FACING] = static_cast<uint8_t>(p.facing);
    at[ACTOR_FLAGS_A] = p.anim_flags;
    at[ACTOR_FLAGS_B] = p.overlay_flags;
    // A posed actor has no animation fields written. In a reused frame they still hold an older
    // actor's values, so readers must test the pose bit before looking at them.
    if ((p.anim_flags & ACTOR_POSE_BIT) != 0) {
        at[ACTOR_POSED] = 1;
        return;
    }
    at[ACTOR_POSED] = 0;
    // Without an overlay both the frame and the animation get their "none" values. apply_actor
    // drops the overlay when it finds either one.
    if (p.overlay_paf != 0) {
        put32(at + ACTOR_BLEND_FRAME, checked_position(p.overlay_anim, p.overlay_frame, "blend"));
        put16(at + ACTOR_BLEND_ANIM, static_cast<uint16_t>(p.overlay_anim));
    } else {
        put32(at + ACTOR_BLEND_FRAME, REPLAY_NO_FRAME);
        put16(at + ACTOR_BLEND_ANIM, REPLAY_NO_ANIM);
    }
    put32(at + ACTOR_FRAME, checked_position(p.anim_index, p.anim_frame, "main"));
    put16(at + ACTOR_ANIM, static_cast<uint16_t>(p.anim_index));
}

// The reverse of snapshot_actor. It overwrites the live record, so during a view begin_replay_view
// must have saved that record first.
void apply_actor(match::MatchPlayer& p, const uint8_t* at) {
    p.x = static_cast<int16_t>(get16(at + ACTOR_X));
    p.z = static_cast<int16_t>(get16(at + ACTOR_HEIGHT));
    p.y = static_cast<int16_t>(get16(at + ACTOR_Y));
    p.facing = at[ACTOR_FACING];
    p.anim_flags = at[ACTOR_FLAGS_A];
    p.overlay_flags = at[ACTOR_FLAGS_B];
    const bool posed = (p.anim_flags & ACTOR_POSE_BIT) != 0;
    const uint16_t blend = get16(at + ACTOR_BLEND_ANIM);
    const uint32_t blend_frame = get32(at + ACTOR_BLEND_FRAME);
    // A posed actor's overlay bytes are not to be believed, and an index past the table must not
    // be looked up, so both count as no overlay.
    if (posed || blend == REPLAY_NO_ANIM || blend_frame == REPLAY_NO_FRAME || blend >= players::ANIM_SLOTS) {
        p.overlay_paf = 0;
        p.overlay_frame = 0;
        p.overlay_anim = 0xFFFFFFFFu;
    } else {
        // Stored as the index plus one, because 0 stands for no overlay.
        p.overlay_paf = players::anim_table[blend].paf != nullptr ? blend + 1u : 0u;
        p.overlay_frame = static_cast<int32_t>(blend_frame);
        p.overlay_anim = blend;
    }
    const uint16_t anim = get16(at + ACTOR_ANIM);
    // A posed actor, or one with an index outside the table, keeps the animation his record
    // already had.
    if (!posed && anim < players::ANIM_SLOTS) {
        p.anim_frame = static_cast<int32_t>(get32(at + ACTOR_FRAME));
        p.anim_index = anim;
    }
    // Not part of a frame, so it is worked out from the animation: 1 for 121 to 128 inclusive, 0
    // otherwise.
    p.turn_word = p.anim_index >= 121 && p.anim_index <= 128 ? 1 : 0;
}

// Called for each recorded frame and each replayed tick, so the blink runs on ticks and not on
// drawn frames.
void count_presentation_ticks() {
    ++replay_viewer.replay_ticks;
    if (replay_viewer.blink_counter > 0)
        --replay_viewer.blink_counter;
}

// --- the buffer ---

void make_buffer(uint32_t nodes) {
    // Overwrites the buffer's pointers, so the caller must have released them or put them aside.
    // With zero nodes they stay as the caller left them.
    replay_buffer.node_count = nodes;
    replay_buffer.free_hint = 0;
    if (nodes == 0)
        return; // nothing to record into
    base::create_pooled_list(&replay_buffer.list, static_cast<int32_t>(nodes));
    const size_t bytes = static_cast<size_t>(nodes) * REPLAY_FRAME_BYTES;
    replay_buffer.storage = static_cast<uint8_t*>(base::allocate_memory(bytes, "replay_storage"));
    // Zero bytes mark every slot as free, which take_frame_slot relies on.
    std::memset(replay_buffer.storage, 0, bytes);
}

// Takes the pointers by reference and leaves them null, so a second call does nothing. The resize
// passes its own copies of the old pointers.
void release_buffer(base::A_LLIST*& list, uint8_t*& storage) {
    if (list != nullptr)
        base::free_list(&list);
    if (storage != nullptr)
        base::free_memory(storage);
    list = nullptr;
    storage = nullptr;
}

// Marks are node pointers, so this must run whenever the list is rebuilt or freed.
void clear_marks() {
    replay_buffer.mark_start = nullptr;
    replay_buffer.mark_end = nullptr;
    replay_buffer.mark_start_set = 0;
    replay_buffer.mark_end_set = 0;
    replay_buffer.cut_between = 0;
    replay_buffer.keep_between = 0;
}

// A free frame slot marked in use with a pool node for it, or null when there is none.
A_LLIST_NODE* take_frame_slot() {
    // Searches from the hint and wraps round: with 4 slots and hint 3 it tries 3, 0, 1, 2. While
    // the buffer fills in order the first try succeeds; after an edit the search finds the holes.
    ReplayBuffer& b = replay_buffer;
    for (uint32_t n = 0; n < b.node_count; ++n) {
        const uint32_t slot = (b.free_hint + n) % b.node_count;
        uint8_t* frame = b.storage + static_cast<size_t>(slot) * REPLAY_FRAME_BYTES;
        if (frame[FRAME_IN_USE] != 0)
            continue;
        A_LLIST_NODE* node = nullptr;
        // The slot is marked only after a node is in hand, so a failure here leaves it free.
        if (base::take_pool_node(b.list, &node) != 0 || node == nullptr)
            return nullptr;
        frame[FRAME_IN_USE] = 1;
        node->data = frame;
        b.free_hint = (slot + 1) % b.node_count;
        return node;
    }
    return nullptr;
}

void give_back(A_LLIST_NODE* node) {
    // The slot is freed first because the node is the only way to find it. The caller must have
    // read the node's next pointer beforehand.
    if (uint8_t* frame = replay_frame_of(node))
        frame[FRAME_IN_USE] = 0;
    base::remove_list_node(replay_buffer.list, &node);
}

// --- the saved live state ---

struct LiveState {
    // Whole records are kept, not just the 32 bytes a frame holds, so fields changed as a side
    // effect, such as turn_word, come back too.
    match::MatchPlayer actors[REPLAY_ACTORS];
    match::MatchBall ball;
    uint8_t phase;
    uint8_t previous_phase;
    match::PlayerRef carrier;
    match::PlayerRef kicker;
    match::PlayerRef official;
    CameraState cameras[CAMERA_TYPES];
    int32_t camera_type;
};
LiveState live{};

// Reads the ball from the match state, so the wanted frame has to be applied before this is
// called. The target takes the height second.
void aim_cameras_at_ball() {
    const match::MatchBall& ball = match::match_state.ball;
    const auto units = [](int32_t v) {
        return static_cast<int32_t>((v >> 16) * CAMERA_UNITS_PER_WORLD_UNIT);
    };
    set_all_camera_targets(units(ball.x), units(ball.z), units(ball.y));
}

// Without a current frame the match records are left as they are.
void show_current_frame() {
    if (const uint8_t* frame = replay_frame_of(replay_buffer.current))
        apply_replay_frame(frame);
}

bool software() {
    return base::switches.hardware_mode == 0;
}

bool frontend_quit_requested() {
    return base::quit_flag != 0;
}

// The live match can be left for the viewer: not while it is being left or stopped.
bool match_accepts_replay() {
    constexpr uint32_t leaving =
        match::MATCH_FLAG_END_LOOP | match::MATCH_FLAG_LEAVE_MENU | match::MATCH_FLAG_LEAVE_ABANDON;
    // Any one of these conditions refuses the viewer; a held frame is among them.
    const match::MatchState& state = match::match_state;
    return (state.clock.flags & leaving) == 0 && state.globals.leave_pending == 0 &&
           match_loop.quit_pending == 0 && match_loop.ending_transition == 0 &&
           match_loop.leaving_match == 0 && match_loop.hold_frame == 0;
}

// --- the panel ---

gfx2d::SpriteHandle panel_pieces_table[pieces::COUNT] = {};

// Returns an address inside the table, not the handle in it. Icons may thus be made while the
// table is empty, and draw_replay_panel gets the piece number back by subtracting the table's
// start.
const gfx2d::SpriteHandle* piece(int32_t index) {
    return &panel_pieces_table[index];
}

// Used for offsets and, by icon_size, for a width and height.
struct ButtonPlace {
    int16_t x, y;
};
// Offsets from the panel's origin, by icon (the background at the origin, the digits after).
constexpr ButtonPlace PLACES[RI_COUNT] = {
    {0, 0},   {12, 41},  {98, 3},   {98, 15},  {98, 27},  {98, 39}, {67, 3},  {67, 15}, {67, 27}, {67, 39},
    {139, 3}, {139, 13}, {139, 23}, {139, 33}, {139, 43}, {12, 10}, {22, 10}, {32, 10}, {42, 10}};
// The mode each transport button sets; -1 for the others.
constexpr int32_t BUTTON_MODE[RI_COUNT] = {
    -1,       -1,          VCR_PLAY,         VCR_FAST,      VCR_STEP,
    VCR_SLOW, VCR_REVERSE, VCR_FAST_REVERSE, VCR_STEP_BACK, VCR_SLOW_REVERSE};

// Depends on the icon order: the background comes before the eject button and the digits come
// after the last edit button.
bool is_button(int32_t icon) {
    return icon >= RI_EJECT && icon <= RI_APPLY_EDIT;
}

bool button_lit(int32_t icon) {
    const ReplayBuffer& b = replay_buffer;
    switch (icon) {
    case RI_MARK_START:
        return b.mark_start_set != 0;
    case RI_MARK_END:
        return b.mark_end_set != 0;
    case RI_CUT_BETWEEN:
        return b.cut_between != 0;
    case RI_KEEP_BETWEEN:
        return b.keep_between != 0;
    case RI_APPLY_EDIT:
        return replay_viewer.edit_flash != 0;
    default:
        // A transport button is lit while its mode runs. A step mode lasts only until the next
        // advance_replay, which sets it back to stop.
        return icon < RI_COUNT && BUTTON_MODE[icon] >= 0 && BUTTON_MODE[icon] == vcr_mode;
    }
}

// Update callbacks: a button shows its lit look while its mode, mark, cut mode or flash is on; a digit
// shows its digit.
void on_panel_frame(int32_t, Icon* icon, gfx2d::ScreenDef*) {
    // The icon must be an element of replay_viewer.icons, since its number is found from its
    // address.
    const auto index = static_cast<int32_t>(icon - replay_viewer.icons);
    // All states get the same frame, so a focused or pressed icon looks no different from a
    // resting one.
    for (gfx2d::IconState& state : icon->states) {
        if (index >= RI_DIGIT_0)
            state.frame = replay_viewer.digits[index - RI_DIGIT_0];
        else if (is_button(index))
            state.frame = button_lit(index) ? 1 : 0;
    }
}

void on_panel_action(int32_t state, Icon* icon, gfx2d::ScreenDef*) {
    // Hovering over a button, or pressing it with the second mouse button, gives another state and
    // does nothing.
    if (state != gfx2d::ICON_SELECTED)
        return;
    press_replay_button(static_cast<int32_t>(icon - replay_viewer.icons));
}

void set_icon_look(Icon& icon, const gfx2d::SpriteHandle* frames) {
    for (gfx2d::IconState& state : icon.states) {
        state.frames = frames;
        state.frame = 0;
        state.on_frame = on_panel_frame;
        state.on_action = on_panel_action;
    }
}

void make_panel_icons() {
    for (int32_t i = 0; i < RI_COUNT; ++i) {
        Icon& icon = replay_viewer.icons[i];
        icon = Icon{};
        if (i == RI_BACKGROUND)
            set_icon_look(icon, piece(pieces::BACKGROUND));
        else if (is_button(i))
            set_icon_look(icon, piece(pieces::BUTTON_FIRST + 2 * (i - RI_EJECT)));
        else
            set_icon_look(icon, piece(pieces::DIGIT_FIRST));
    }
}

void place_marker_on(int32_t icon) {
    // Remembered so that layout_replay_panel can place the marker again after the panel moves.
    replay_viewer.marker_icon = icon;
    const Icon& target = replay_viewer.icons[icon];
    // The marker sits just left of the button, on its middle.
    replay_viewer.marker_x = target.x - 5;
    replay_viewer.marker_y = target.y + (target.y2 - target.y1) / 2;
}

// The pieces' sizes are the data set's, so the hit boxes stand without the sprites loaded.
ButtonPlace icon_size(int32_t icon) {
    if (icon == RI_BACKGROUND)
        return {pieces::BACKGROUND_WIDTH, pieces::BACKGROUND_HEIGHT};
    if (icon == RI_EJECT)
        return {pieces::EJECT_WIDTH, pieces::EJECT_HEIGHT};
    if (icon >= RI_MARK_START && icon <= RI_APPLY_EDIT)
        return {pieces::EDIT_WIDTH, pieces::EDIT_HEIGHT};
    if (icon >= RI_DIGIT_0)
        return {pieces::DIGIT_WIDTH, pieces::DIGIT_HEIGHT};
    // What remains after the tests above are the transport buttons, which share one size.
    return {pieces::TRANSPORT_WIDTH, pieces::TRANSPORT_HEIGHT};
}

void queue_piece(int32_t index, int32_t x, int32_t y) {
    const gfx2d::SpriteHandle sprite = panel_pieces_table[index];
    if (sprite != 0)
        gfx2d::add_sprite_if_enabled(reinterpret_cast<const uint8_t*>(sprite), x, y, PANEL_FLAGS, PANEL_DEPTH,
                                     256, 0);
}

void load_panel_sprites() {
    // A slot of 0 or more means the set is already loaded; loading again would lose that slot
    // number without freeing it.
    if (replay_viewer.sprite_slot >= 0)
        return;
    // On the hardware display the HUD set's textures are let go before the panel's set is loaded.
    // The flag stops a second release and tells end_replay_view to take them back.
    if (!software() && hud_textures_let_go == 0)
        hud_textures_let_go = gfx2d::release_sprite_set_textures(0);
    const char* name = software() ? data_set::REPLAY_PANEL_SET : data_set::REPLAY_PANEL_HW_SET;
    replay_viewer.sprite_slot =
        gfx2d::load_sprite_set(name, panel_pieces_table, std::size(panel_pieces_table));
}

void free_panel_sprites() {
    if (replay_viewer.sprite_slot >= 0)
        gfx2d::free_sprite_set(replay_viewer.sprite_slot);
    replay_viewer.sprite_slot = -1;
    // The handles are cleared along with the set, so queue_piece skips them and never passes on a
    // handle that has been freed.
    std::fill(std::begin(panel_pieces_table), std::end(panel_pieces_table), gfx2d::SpriteHandle{0});
}

bool inside(const Icon& icon, int32_t x, int32_t y) {
    // The right and bottom edges are outside: a box from 10 to 20 takes 10 to 19, so icons that
    // touch never share a pixel.
    return x >= icon.x1 && x < icon.x2 && y >= icon.y1 && y < icon.y2;
}

void update_drag(int32_t mx, int32_t my, uint8_t buttons) {
    ReplayViewer& v = replay_viewer;
    // Letting go of the button ends the drag, wherever the mouse is.
    if ((buttons & 1) == 0) {
        v.dragging = 0;
        return;
    }
    if (v.dragging == 0)
        return;
    const int32_t dx = mx - v.drag_x, dy = my - v.drag_y;
    if (dx == 0 && dy == 0)
        return;
    v.panel_x += dx;
    v.panel_y += dy;
    v.marker_x += dx;
    v.marker_y += dy;
    // The anchor follows the mouse, so each call adds just the new movement: a mouse going 100,
    // 110, 115 moves the panel by 10 and then by 5.
    v.drag_x = mx;
    v.drag_y = my;
    layout_replay_panel();
}

} // namespace

// Resets the state without freeing anything. A buffer or sprite set still held has to be released
// before this, since its pointers and slot are forgotten here.
void reset_replay() {
    std::fill(std::begin(panel_pieces_table), std::end(panel_pieces_table), gfx2d::SpriteHandle{0});
    replay_buffer = ReplayBuffer{};
    replay_viewer = ReplayViewer{};
    live = LiveState{};
    replay_playing = 0;
    replay_viewing = 0;
    vcr_mode = 0;
    replay_target_kind = 0;
    replay_target = 0;
    mouse_on_replay_panel = 0;
    replay_panel_up = 0;
    hud_textures_let_go = 0;
}

// --- buffer ---

void resize_replay_buffer(uint32_t bytes) {
    // Rounds down, so a size below the cost of one frame gives no nodes and recording stays off.
    const uint32_t nodes = bytes / REPLAY_FRAME_COST;
    ReplayBuffer& b = replay_buffer;
    clear_marks();
    if (b.list == nullptr && b.storage == nullptr) {
        make_buffer(nodes);
        b.current = nullptr;
        return;
    }
    // The old list and storage are put aside, not freed, until their newest frames have been
    // copied.
    base::A_LLIST* old_list = b.list;
    uint8_t* old_storage = b.storage;
    b.list = nullptr;
    b.storage = nullptr;
    make_buffer(nodes);
    if (old_list != nullptr && b.list != nullptr) {
        A_LLIST_NODE* at = old_list->head;
        // Drops the oldest frames that no longer fit: 100 frames into 60 nodes skips 40. When the
        // buffer grows the count is negative and nothing is skipped.
        for (int32_t skip = old_list->count - static_cast<int32_t>(nodes); skip > 0 && at != nullptr; --skip)
            at = at->next;
        uint32_t slot = 0;
        // Packs the frames into slots 0 upwards, whatever slots they had before. The in-use byte
        // comes along with the copy.
        for (; at != nullptr; at = at->next, ++slot) {
            uint8_t* frame = b.storage + static_cast<size_t>(slot) * REPLAY_FRAME_BYTES;
            std::memcpy(frame, at->data, REPLAY_FRAME_BYTES);
            A_LLIST_NODE* node = nullptr;
            base::take_pool_node(b.list, &node);
            node->data = frame;
            base::append_list_node(b.list, node);
        }
        // The next slot after the copied ones, wrapping to 0 when they fill the buffer.
        b.free_hint = nodes != 0 ? slot % nodes : 0;
    }
    release_buffer(old_list, old_storage);
    // The old current node has just been freed, so the view position goes to the oldest frame
    // kept.
    b.current = b.list != nullptr ? b.list->head : nullptr;
}

// Empties the buffer but keeps its memory.
void clear_replay_buffer() {
    ReplayBuffer& b = replay_buffer;
    clear_marks();
    b.current = nullptr;
    b.free_hint = 0;
    if (b.list == nullptr)
        return;
    // Slots and nodes must be released together: the zeroed bytes free the slots and the list
    // reset frees the nodes.
    std::memset(b.storage, 0, static_cast<size_t>(b.node_count) * REPLAY_FRAME_BYTES);
    base::reset_pooled_list(b.list, static_cast<int32_t>(b.node_count));
}

void free_replay_buffer() {
    release_buffer(replay_buffer.list, replay_buffer.storage);
    replay_buffer.node_count = 0;
    replay_buffer.current = nullptr;
    clear_marks();
}

uint32_t replay_frame_count() {
    return replay_buffer.list != nullptr ? static_cast<uint32_t>(replay_buffer.list->count) : 0;
}

uint32_t replay_frame_tick(const uint8_t* frame) {
    return frame != nullptr ? get32(frame + FRAME_TICK) : 0;
}

// --- recording and applying ---

void record_replay_frame(int32_t tick_number) {
    ReplayBuffer& b = replay_buffer;
    // Without a buffer nothing is recorded, and the tick counters below do not move either.
    if (b.list == nullptr || b.node_count == 0)
        return;
    A_LLIST_NODE* node = nullptr;
    uint8_t* frame = nullptr;
    if (static_cast<uint32_t>(b.list->count) >= b.node_count) {
        // Full: the oldest frame's node and slot are used again, without a trip through the pool.
        node = b.list->head;
        // The head is unlinked by hand, count included, because the node goes straight back to the
        // list's end without passing through remove_list_node.
        b.list->head = node->next;
        if (b.list->head != nullptr)
            b.list->head->previous = nullptr;
        else
            b.list->tail = nullptr;
        --b.list->count;
        node->next = nullptr;
        node->previous = nullptr;
        node->in_use = 1;
        frame = static_cast<uint8_t*>(node->data);
        frame[FRAME_IN_USE] = 1;
        // A mark on the recycled frame would name a different moment from now on.
        if (b.mark_start == node)
            b.mark_start = nullptr, b.mark_start_set = 0;
        if (b.mark_end == node)
            b.mark_end = nullptr, b.mark_end_set = 0;
    } else {
        node = take_frame_slot();
        // With no free slot or node this moment is left out, and the frames already held are not
        // disturbed.
        if (node == nullptr)
            return;
        frame = static_cast<uint8_t*>(node->data);
    }
    // Playback and the time display go by this number, not by counting frames, so gaps in the list
    // keep their true length.
    put32(frame + FRAME_TICK, static_cast<uint32_t>(tick_number));
    put32(frame + FRAME_SIZE, REPLAY_FRAME_BYTES);
    // An actor sits at his index times the record size even when others are skipped, so positions
    // never shift.
    for (uint32_t i = 0; i < REPLAY_ACTORS; ++i)
        if (actor_recorded(i))
            snapshot_actor(actor_at(i), frame + FRAME_ACTORS + i * REPLAY_ACTOR_BYTES);
    const match::MatchState& state = match::match_state;
    put32(frame + FRAME_BALL, static_cast<uint32_t>(state.ball.x));
    put32(frame + FRAME_BALL + 4, static_cast<uint32_t>(state.ball.z));
    put32(frame + FRAME_BALL + 8, static_cast<uint32_t>(state.ball.y));
    for (int i = 0; i < 3; ++i)
        put32(frame + FRAME_BALL + 12 + 4 * i, static_cast<uint32_t>(state.ball.rot_angle[i]));
    put32(frame + FRAME_PHASE, state.phase);
    // The slot may hold an older frame, so all the roles are set to none before those that exist
    // are filled in.
    frame[FRAME_OFFICIAL] = REPLAY_NO_ROLE;
    frame[FRAME_CARRIER] = REPLAY_NO_ROLE;
    frame[FRAME_CARRIER_TEAM] = REPLAY_NO_ROLE;
    frame[FRAME_KICKER] = REPLAY_NO_ROLE;
    if (const match::MatchPlayer* holder = match::player_at(state.roles.ball_official))
        frame[FRAME_OFFICIAL] = holder->position;
    if (const match::MatchPlayer* carrier = match::player_at(state.roles.ball_carrier)) {
        frame[FRAME_CARRIER] = carrier->position;
        frame[FRAME_CARRIER_TEAM] = static_cast<uint8_t>(carrier->team_index);
    }
    // Position and team share one byte: the low six bits are the position and bit 6 is the team.
    // Position 7 of the second team is stored as 0x47.
    if (const match::MatchPlayer* kicker = match::player_at(state.roles.set_kicker))
        frame[FRAME_KICKER] =
            static_cast<uint8_t>((kicker->position & 0x3F) | (kicker->team_index != 0 ? 0x40 : 0));
    node->data = frame;
    // The view position follows the newest frame while the match runs.
    b.current = node;
    base::append_list_node(b.list, node);
    count_presentation_ticks();
}

// Writes a frame over the live match records and returns its phase. It does not check animation
// indices in full; frames from files go through frame_ok first.
uint32_t apply_replay_frame(const uint8_t* frame) {
    for (uint32_t i = 0; i < REPLAY_ACTORS; ++i)
        if (actor_recorded(i))
            apply_actor(actor_at(i), frame + FRAME_ACTORS + i * REPLAY_ACTOR_BYTES);
    match::MatchState& state = match::match_state;
    state.ball.x = static_cast<int32_t>(get32(frame + FRAME_BALL));
    state.ball.z = static_cast<int32_t>(get32(frame + FRAME_BALL + 4));
    state.ball.y = static_cast<int32_t>(get32(frame + FRAME_BALL + 8));
    for (int i = 0; i < 3; ++i)
        state.ball.rot_angle[i] = static_cast<int32_t>(get32(frame + FRAME_BALL + 12 + 4 * i));
    // Cleared first, so a frame without a holder, carrier or kicker leaves none from the frame
    // shown before.
    state.roles.ball_official = match::NO_PLAYER;
    state.roles.ball_carrier = match::NO_PLAYER;
    state.roles.set_kicker = match::NO_PLAYER;
    if (const int official = official_in_frame(frame[FRAME_OFFICIAL]); official >= 0)
        state.roles.ball_official = match::official_ref(official);
    if (frame[FRAME_CARRIER] < match::TEAM_SLOTS && frame[FRAME_CARRIER_TEAM] < match::TEAM_COUNT)
        state.roles.ball_carrier = match::player_ref(frame[FRAME_CARRIER_TEAM], frame[FRAME_CARRIER]);
    // Undoes the packing: 0x47 gives team 1 and position 7.
    if (frame[FRAME_KICKER] != REPLAY_NO_ROLE && (frame[FRAME_KICKER] & 0x3F) < match::TEAM_SLOTS)
        state.roles.set_kicker =
            match::player_ref((frame[FRAME_KICKER] >> 6) & 1, frame[FRAME_KICKER] & 0x3F);
    const uint32_t phase = get32(frame + FRAME_PHASE);
    // The phase shown before this frame, not one recorded with it. Applying the same frame twice
    // leaves both fields equal.
    state.previous_phase = state.phase;
    state.phase = static_cast<uint8_t>(phase);
    return phase;
}

// Ticks from the oldest frame to the current one. The list is walked to confirm that the current
// node is still in it; if not, the offset is 0.
uint32_t replay_current_offset() {
    const ReplayBuffer& b = replay_buffer;
    if (b.list == nullptr || b.list->head == nullptr || b.current == nullptr)
        return 0;
    for (const A_LLIST_NODE* at = b.list->head; at != nullptr; at = at->next)
        if (at == b.current)
            return replay_frame_tick(replay_frame_of(at)) - replay_frame_tick(replay_frame_of(b.list->head));
    return 0;
}

void update_replay_digits() {
    // An offset of 125 seconds shows as 0 2 0 5. The tens of minutes wrap after 99 minutes.
    const uint32_t s = replay_current_offset() / REPLAY_TICKS_PER_SECOND;
    const uint32_t minutes = s / 60;
    replay_viewer.digits[0] = static_cast<uint8_t>(minutes / 10 % 10);
    replay_viewer.digits[1] = static_cast<uint8_t>(minutes % 10);
    replay_viewer.digits[2] = static_cast<uint8_t>(s % 60 / 10);
    replay_viewer.digits[3] = static_cast<uint8_t>(s % 60 % 10);
}

// --- the viewer ---

bool hud_sprite_textures_let_go() {
    return hud_textures_let_go != 0;
}

// The counterpart of the release in load_panel_sprites: adds one reference to each texture of
// sprite set 0, and does nothing if that set gives no frames.
void reference_hud_sprite_textures() {
    int32_t count = 0;
    const hwdisplay::TextureHandle* textures = nullptr;
    if (gfx2d::get_sprite_set_frames(0, &count, &textures) == 0)
        return;
    for (int32_t i = 0; i < count && textures != nullptr; ++i)
        hwdisplay::add_texture_reference(textures[i]);
}

void begin_replay_view() {
    ReplayViewer& v = replay_viewer;
    // A second call would save the replayed frame as the live state and lose the real one.
    if (v.live_saved != 0)
        return;
    host::trace("begin_replay_view");
    match::MatchState& state = match::match_state;
    // Everything apply_replay_frame overwrites is saved from here on, before any frame is shown.
    live.ball = state.ball;
    for (uint32_t i = 0; i < REPLAY_ACTORS; ++i)
        live.actors[i] = actor_at(i);
    live.phase = state.phase;
    live.previous_phase = state.previous_phase;
    live.carrier = state.roles.ball_carrier;
    live.kicker = state.roles.set_kicker;
    live.official = state.roles.ball_official;
    load_panel_sprites();
    clear_marks();
    replay_target_kind = 2;
    vcr_mode = VCR_STOP;
    v.rate = 0;
    v.accumulator = 0;
    v.edit_flash = 0;
    v.dragging = 0;
    v.panel_x = 50;
    v.panel_y = 50;
    // The order matters: icons are made, then placed, then the marker goes beside the play button,
    // whose position it needs.
    make_panel_icons();
    layout_replay_panel();
    place_marker_on(RI_PLAY);
    // The view opens on the oldest frame.
    replay_buffer.current = replay_buffer.list != nullptr ? replay_buffer.list->head : nullptr;
    replay_playing = 1;
    replay_viewing = 1;
    platform::set_mouse_position(320, 240);
    platform::process_messages();
    // Camera type 9 replaces type 1 during the view; end_replay_view changes it back.
    if (camera_type == 1)
        camera_type = 9;
    // The frame comes before the cameras, because they are aimed at the ball it places.
    show_current_frame();
    aim_cameras_at_ball();
    update_camera();
    v.live_saved = 1;
}

void end_replay_view() {
    ReplayViewer& v = replay_viewer;
    // Without a saved state there is nothing to put back, so an unmatched call is harmless.
    if (v.live_saved == 0)
        return;
    host::trace("end_replay_view");
    free_panel_sprites();
    if (hud_textures_let_go != 0) {
        // The flag goes down before the references are taken, so the HUD counts as having its
        // textures again.
        hud_textures_let_go = 0;
        reference_hud_sprite_textures();
    }
    match::MatchState& state = match::match_state;
    state.ball = live.ball;
    if (camera_type == 9)
        camera_type = 1;
    for (uint32_t i = 0; i < REPLAY_ACTORS; ++i) {
        actor_at(i) = live.actors[i];
        // The skeleton's channels start afresh from the restored animations.
        match::PlayerSlot* slot = i < 2u * match::TEAM_SLOTS
                                      ? &state.teams[i / match::TEAM_SLOTS].players[i % match::TEAM_SLOTS]
                                      : &state.officials[i - 2u * match::TEAM_SLOTS];
        for (match::AnimSlot* channel : {&slot->anim.main, &slot->anim.overlay}) {
            // The channel is treated as plain 32-bit words and words 0 and 16 are zeroed, so a
            // change to the layout of AnimSlot must be followed here.
            auto* words = reinterpret_cast<int32_t*>(channel);
            words[0] = 0;
            words[16] = 0;
        }
    }
    state.phase = live.phase;
    state.previous_phase = live.previous_phase;
    state.roles.ball_carrier = live.carrier;
    state.roles.set_kicker = live.kicker;
    state.roles.ball_official = live.official;
    vcr_mode = VCR_STOP;
    clear_marks();
    // Back to the newest frame, where recording leaves it.
    replay_buffer.current = replay_buffer.list != nullptr ? replay_buffer.list->tail : nullptr;
    v.live_saved = 0;
    replay_playing = 0;
    replay_viewing = 0;
    mouse_on_replay_panel = 0;
}

// Turns elapsed ticks into a signed distance and adds it to an accumulator. Once that holds a
// whole tick, the current node moves until the frames' tick numbers differ by that much. Slow play
// at one tick a call adds a third each time and so moves on every third call.
void advance_replay(int32_t ticks) {
    ReplayViewer& v = replay_viewer;
    ReplayBuffer& b = replay_buffer;
    const double t = ticks;
    bool moves = true;
    switch (vcr_mode) {
    case VCR_PLAY:
        v.rate = t;
        break;
    case VCR_REVERSE:
        v.rate = -t;
        break;
    case VCR_FAST:
        v.rate = 3 * t;
        break;
    case VCR_FAST_REVERSE:
        v.rate = -3 * t;
        break;
    case VCR_SLOW:
        v.rate = t / 3;
        break;
    case VCR_SLOW_REVERSE:
        v.rate = -t / 3;
        break;
    // A step covers one tick whatever time has passed. The mode returns to stop at once, so the
    // next call does not move again.
    case VCR_STEP:
        v.rate = 1.0;
        vcr_mode = VCR_STOP;
        break;
    case VCR_STEP_BACK:
        v.rate = -1.0;
        vcr_mode = VCR_STOP;
        break;
    case VCR_STOP:
        moves = false;
        break;
    default:
        break;
    }
    const bool forward = vcr_mode == VCR_PLAY || vcr_mode == VCR_FAST || vcr_mode == VCR_SLOW;
    const bool backward =
        vcr_mode == VCR_REVERSE || vcr_mode == VCR_FAST_REVERSE || vcr_mode == VCR_SLOW_REVERSE;
    // At the end it is heading for, the mode stops and the accumulator is cleared, so no leftover
    // distance goes into the next mode.
    if (b.current != nullptr &&
        ((forward && b.current->next == nullptr) || (backward && b.current->previous == nullptr))) {
        v.rate = 0;
        v.accumulator = 0;
        vcr_mode = VCR_STOP;
        moves = false;
    }
    if (moves && b.current != nullptr) {
        v.accumulator += v.rate;
        if (v.accumulator >= 1.0 || v.accumulator <= -1.0) {
            // Rounds to the nearest tick and later subtracts what was used: 2.6 moves 3 and
            // carries -0.4.
            const auto n = static_cast<int64_t>(std::lround(v.accumulator));
            const int64_t start = replay_frame_tick(replay_frame_of(b.current));
            A_LLIST_NODE* at = b.current;
            while (true) {
                A_LLIST_NODE* next = n > 0 ? at->next : at->previous;
                if (next == nullptr)
                    break;
                at = next;
                // The walk goes by tick numbers, so frames removed by an edit cost no waiting.
                // From tick 10 with n 3 and frames at 11 and 15, it stops at 15.
                const int64_t moved = static_cast<int64_t>(replay_frame_tick(replay_frame_of(at))) - start;
                if ((n > 0 && moved >= n) || (n < 0 && moved <= n))
                    break;
            }
            b.current = at;
            v.accumulator -= static_cast<double>(n);
        }
    }
    // The camera and the blink move once per elapsed tick even while the replay is stopped.
    for (int32_t i = 0; i < ticks; ++i) {
        count_presentation_ticks();
        update_camera();
    }
}

// Returns to the oldest frame and restarts the clock, so the time before the jump is not played.
void step_replay() {
    ReplayViewer& v = replay_viewer;
    replay_buffer.current = replay_buffer.list != nullptr ? replay_buffer.list->head : nullptr;
    v.last_ms = host::clock_ms();
    show_current_frame();
    camera_type = 9;
    aim_cameras_at_ball();
    update_camera();
}

void run_replay_viewer() {
    ReplayViewer& v = replay_viewer;
    update_crowd_noise(-1);
    // A press before the view was the match's (an Escape it did not act on would close the view at once),
    // and one the view did not act on is not the match's afterwards (an R would open it again).
    platform::clear_key_latches();
    begin_replay_view();
    layout_replay_panel();
    render_match_frame();
    // The first replay frame is brought to the screen while the palette is still dark from
    // enter_replay, then faded in.
    if (software()) {
        platform::flip_screen();
        gfx2d::fade_palette(0, 255, match_palette, FADE_STEP);
    }
    // Read after the fade, so the time the fade took is not played as replay.
    v.last_ms = host::clock_ms();
    v.carry_ms = 0;
    while (replay_playing != 0) {
        platform::run_match_input_frame();
        platform::poll_mouse(); // the panel's mouse
        if (software())
            select_camera_from_keys();
        // The frame is applied and its digits worked out before the render, and the position moves
        // on afterwards, so picture and time agree.
        show_current_frame();
        update_replay_digits();
        render_match_frame();
        if (software())
            platform::flip_screen();
        if (platform::key_latch_table[platform::KEY_ESCAPE] != 0) {
            // The press is the viewer's: the match must not also take it as a request to leave.
            platform::key_latch_table[platform::KEY_ESCAPE] = 0;
            platform::key_state_table[platform::KEY_ESCAPE] = 0;
            replay_playing = 0;
        } else if (platform::key_latch_table[platform::KEY_REPLAY_CAMERA_RESET] != 0) {
            platform::key_latch_table[platform::KEY_REPLAY_CAMERA_RESET] = 0;
            replay_target_kind = 2;
            aim_cameras_at_ball();
            reset_camera_type(camera_type);
        }
        v.edit_flash = 0;
        const uint32_t now = host::clock_ms();
        // Unsigned subtraction stays right when the clock wraps. The part below a whole tick is
        // carried over: if a tick were 20 ms, 50 ms would give two ticks and leave 10.
        const uint32_t elapsed = v.carry_ms + (now - v.last_ms);
        v.last_ms = now;
        v.carry_ms = elapsed % REPLAY_MS_PER_TICK;
        advance_replay(static_cast<int32_t>(elapsed / REPLAY_MS_PER_TICK));
        if (frontend_quit_requested())
            replay_playing = 0;
    }
    platform::clear_key_latches();
    end_replay_view();
    update_crowd_noise(3);
    platform::FrameTimer& timer = match::match_frame_timer();
    // The match timer starts again from now, so the time spent in the viewer is not counted as
    // match time.
    timer.now = timer.last = host::clock_ms();
}

// Opens the viewer when the replay key is latched and the match allows it, and returns once the
// view is closed. A refusal leaves the replay latch set here; it is taken only just before the
// buffer is checked.
void enter_replay() {
    // A pause key holds back only an R of its own moment: nothing else takes its latch, which would
    // otherwise keep R from acting for the rest of the match.
    const bool pause_pressed = platform::key_latch_table[platform::KEY_PAUSE] != 0 ||
                               platform::key_latch_table[platform::KEY_PAUSE_SECOND] != 0;
    platform::key_latch_table[platform::KEY_PAUSE] = 0;
    platform::key_latch_table[platform::KEY_PAUSE_SECOND] = 0;
    if (platform::key_latch_table[platform::KEY_REPLAY] == 0)
        return;
    if (teams::game_type == 0 || !match_accepts_replay())
        return;
    if (pause_pressed)
        return;
    platform::key_latch_table[platform::KEY_REPLAY] = 0;
    // The key has been taken by now, so a press with nothing recorded is used up and does not open
    // the view later.
    if (replay_frame_count() == 0)
        return;
    if (software())
        gfx2d::fade_palette(0, 255, nullptr, FADE_STEP);
    replay_playing = 1;
    // The viewer moves the cameras and changes their type, so both are saved here and put back
    // after it.
    const int32_t type = camera_type;
    CameraState saved[CAMERA_TYPES];
    std::copy(std::begin(cameras), std::end(cameras), saved);
    run_replay_viewer();
    camera_type = type;
    std::copy(std::begin(saved), std::end(saved), cameras);
    // A camera change asked for during the view is dropped so that it does not act on the match.
    camera_request_pending = 0;
    // One live frame is rendered and flipped before the palette comes up, so the fade shows the
    // match and not the last replay frame.
    update_camera();
    render_match_frame();
    if (software()) {
        platform::flip_screen();
        gfx2d::fade_palette(0, 255, match_palette, FADE_STEP);
    }
    platform::process_messages();
}

// --- the panel ---

void layout_replay_panel() {
    ReplayViewer& v = replay_viewer;
    // The hit box is the rectangle in which the piece is drawn, both taken from the panel's origin
    // and the fixed offsets.
    for (int32_t i = 0; i < RI_COUNT; ++i) {
        Icon& icon = v.icons[i];
        icon.x = static_cast<int16_t>(v.panel_x + PLACES[i].x);
        icon.y = static_cast<int16_t>(v.panel_y + PLACES[i].y);
        const ButtonPlace size = icon_size(i);
        icon.width = size.x;
        icon.height = size.y;
        icon.x1 = icon.x;
        icon.y1 = icon.y;
        icon.x2 = static_cast<int16_t>(icon.x + size.x);
        icon.y2 = static_cast<int16_t>(icon.y + size.y);
    }
    // The marker is placed after its icon has moved. A number outside the icons means no marker
    // has been placed yet.
    if (v.marker_icon >= 0 && v.marker_icon < RI_COUNT)
        place_marker_on(v.marker_icon);
}

void press_replay_button(int32_t icon) {
    ReplayViewer& v = replay_viewer;
    ReplayBuffer& b = replay_buffer;
    // The background and the digits take no press.
    if (!is_button(icon))
        return;
    char note[32];
    std::snprintf(note, sizeof note, "replay_button %d", icon);
    host::trace(note);
    const int32_t mode = BUTTON_MODE[icon];
    switch (icon) {
    case RI_EJECT:
        // Only ends the loop in run_replay_viewer; the live state is put back after that loop.
        replay_playing = 0;
        break;
    case RI_STEP:
    case RI_STEP_BACK:
        vcr_mode = mode;
        break;
    case RI_MARK_START:
        // A second press removes the mark. A mark keeps the frame that was current when it was
        // set.
        b.mark_start_set = b.mark_start_set != 0 ? 0 : 1;
        b.mark_start = b.mark_start_set != 0 ? b.current : nullptr;
        break;
    case RI_MARK_END:
        b.mark_end_set = b.mark_end_set != 0 ? 0 : 1;
        b.mark_end = b.mark_end_set != 0 ? b.current : nullptr;
        break;
    case RI_CUT_BETWEEN:
        // Cut and keep exclude each other: turning one on turns the other off, and pressing one
        // again leaves both off.
        b.cut_between = b.cut_between != 0 ? 0 : 1;
        if (b.cut_between != 0)
            b.keep_between = 0;
        break;
    case RI_KEEP_BETWEEN:
        b.keep_between = b.keep_between != 0 ? 0 : 1;
        if (b.keep_between != 0)
            b.cut_between = 0;
        break;
    case RI_APPLY_EDIT: {
        v.edit_flash = 1;
        // An edit needs both marks and one of the two modes; otherwise the press changes nothing
        // in the list.
        if (b.mark_start_set == 0 || b.mark_end_set == 0 || b.mark_start == nullptr ||
            b.mark_end == nullptr || (b.cut_between == 0 && b.keep_between == 0) || b.list == nullptr)
            break;
        // Before the first mark reached, between the marks, after the second: the mark frames stay.
        int32_t marks_passed = 0;
        bool current_removed = false;
        for (A_LLIST_NODE* at = b.list->head; at != nullptr;) {
            // Read before the node may be given back, after which its links are no longer valid.
            A_LLIST_NODE* next = at->next;
            const bool is_mark = at == b.mark_start || at == b.mark_end;
            if (is_mark) {
                // Both marks on one frame count as two, so nothing lies between them: cut removes
                // nothing and keep leaves that single frame.
                marks_passed += b.mark_start == b.mark_end ? 2 : 1;
            } else {
                // For frames A B M C D M E, cut removes C and D, and keep removes A, B and E. It
                // does not matter which mark comes first.
                const bool cut = b.keep_between != 0 ? marks_passed != 1 : marks_passed == 1;
                if (cut) {
                    current_removed = current_removed || at == b.current;
                    give_back(at);
                }
            }
            at = next;
        }
        // The view jumps to the oldest remaining frame. There is one, because the marked frames
        // stay.
        if (current_removed) {
            b.current = b.list->head;
            show_current_frame();
            aim_cameras_at_ball();
        }
        // Marks and mode are spent with the edit, so the next one has to be set up from the start.
        clear_marks();
        break;
    }
    default:
        // Pressing the button of the running mode stops it.
        vcr_mode = vcr_mode == mode ? VCR_STOP : mode;
        break;
    }
    // Starts the blink period again at the next draw.
    if (icon == RI_STEP || icon == RI_STEP_BACK || icon == RI_SLOW || icon == RI_SLOW_REVERSE)
        v.blink_counter = 0;
    place_marker_on(icon);
}

// Handles the panel's mouse and queues its pieces in the same pass, so the buttons react only
// while the panel is being drawn. Outside the view just the cursor is queued.
void draw_replay_panel() {
    ReplayViewer& v = replay_viewer;
    const auto mx = static_cast<int32_t>(platform::window_state.mouse_x);
    const auto my = static_cast<int32_t>(platform::window_state.mouse_y);
    const uint8_t buttons = platform::window_state.mouse_buttons;
    const bool paused = replay_viewing == 0;
    if (!paused) {
        // The drag comes first, so the hit test below uses the panel's new place.
        update_drag(mx, my, buttons);
        // True only in the call in which the button goes down; holding it does not repeat the
        // action.
        const bool pressed = (buttons & 1) != 0 && (v.previous_buttons & 1) == 0;
        // The front-most icon under the mouse takes the press: the buttons lie over the background.
        int32_t hit = -1;
        for (int32_t i = RI_COUNT - 1; i >= 0 && hit < 0; --i)
            if (inside(v.icons[i], mx, my))
                hit = i;
        mouse_on_replay_panel = inside(v.icons[RI_BACKGROUND], mx, my) ? 1 : 0;
        for (int32_t i = 0; i < RI_COUNT; ++i) {
            Icon& icon = v.icons[i];
            icon.previous_state = icon.state;
            if (i == hit)
                icon.state = (buttons & 2) != 0   ? gfx2d::ICON_HELD
                             : (buttons & 1) != 0 ? gfx2d::ICON_SELECTED
                                                  : gfx2d::ICON_FOCUSED;
            else
                icon.state =
                    (icon.flags & gfx2d::ICON_INACTIVE) != 0 ? gfx2d::ICON_DISABLED : gfx2d::ICON_NORMAL;
            const gfx2d::IconState& state = icon.states[icon.state];
            // The look is updated before the press is handled, so a button changed by this press
            // shows it from the next draw.
            if (state.on_frame != nullptr)
                state.on_frame(icon.state, &icon, nullptr);
            // A button acts once per press; a press on the background starts a drag.
            if (i == hit && pressed) {
                if (i == RI_BACKGROUND) {
                    v.dragging = 1;
                    v.drag_x = mx;
                    v.drag_y = my;
                } else if (state.on_action != nullptr) {
                    state.on_action(icon.state, &icon, nullptr);
                }
            }
            const gfx2d::IconState& shown = icon.states[icon.state];
            // The frame's address less the table's start is the piece number that queue_piece
            // wants.
            if (shown.frames != nullptr)
                queue_piece(static_cast<int32_t>(&shown.frames[shown.frame] - panel_pieces_table), icon.x,
                            icon.y);
        }
        queue_piece(pieces::MARKER, v.marker_x, v.marker_y);
        // Restarted at 46 once it has run out; count_presentation_ticks lowers it.
        if (v.blink_counter <= 0)
            v.blink_counter = BLINK_PERIOD;
        if (v.blink_counter > BLINK_PERIOD - BLINK_SHOWN)
            queue_piece(pieces::BLINK, 10, 10);
    } else {
        mouse_on_replay_panel = 0;
    }
    // Kept outside the view as well, so a button already down when the view opens does not count
    // as a new press.
    v.previous_buttons = buttons;
    queue_piece(pieces::CURSOR, mx, my);
}

// --- files ---

namespace {

// Bounded by both the database's count and the club limit. The index is unsigned, so a stored -1
// becomes a huge number and is refused.
bool team_known(uint32_t index) {
    const int32_t count = teams::team_database != nullptr ? teams::team_database->count : teams::CLUB_LIMIT;
    return index < static_cast<uint32_t>(std::min(count, teams::CLUB_LIMIT));
}

// Only an overlay may be absent; a main animation must name a slot of the table.
bool anim_ok(uint16_t anim, bool none_allowed) {
    return anim < players::ANIM_SLOTS || (none_allowed && anim == REPLAY_NO_ANIM);
}

// Every index a stored frame hands to the live records, checked before it can be applied.
bool frame_ok(const uint8_t* frame) {
    // The size field must match this layout and the phase must be one the match has.
    if (get32(frame + FRAME_SIZE) != REPLAY_FRAME_BYTES || get32(frame + FRAME_PHASE) > match::PHASE_LAST)
        return false;
    for (uint32_t i = 0; i < REPLAY_ACTORS; ++i) {
        const uint8_t* at = frame + FRAME_ACTORS + i * REPLAY_ACTOR_BYTES;
        // A posed actor's animation bytes are never written or read, so they may hold anything.
        if ((at[ACTOR_FLAGS_A] & ACTOR_POSE_BIT) != 0)
            continue;
        if (!anim_ok(get16(at + ACTOR_ANIM), false) || !anim_ok(get16(at + ACTOR_BLEND_ANIM), true))
            return false;
    }
    const uint8_t official = frame[FRAME_OFFICIAL], carrier = frame[FRAME_CARRIER];
    const uint8_t team = frame[FRAME_CARRIER_TEAM], kicker = frame[FRAME_KICKER];
    if (official != REPLAY_NO_ROLE && official_in_frame(official) < 0)
        return false;
    if (carrier != REPLAY_NO_ROLE && (carrier >= match::TEAM_SLOTS || team >= match::TEAM_COUNT))
        return false;
    // Bit 7 is unused in a kicker's byte, so a set one means a damaged frame.
    return kicker == REPLAY_NO_ROLE || ((kicker & 0x80) == 0 && (kicker & 0x3F) < match::TEAM_SLOTS);
}

} // namespace

// Checks header, teams and every frame to be taken before changing anything, so a refused file
// leaves the buffer and the match settings as they were.
int load_replay_bytes(std::span<const uint8_t> file) {
    ReplayBuffer& b = replay_buffer;
    if (file.size() < REPLAY_HEADER_BYTES || get32(file.data()) != REPLAY_VERSION)
        return 0;
    const uint32_t home = get32(file.data() + 4), away = get32(file.data() + 8);
    if (!team_known(home) || !team_known(away))
        return 0;
    // Whole frames only, the latest that fit; a trailing fragment is no frame.
    const size_t stored = (file.size() - REPLAY_HEADER_BYTES) / REPLAY_FRAME_BYTES;
    // With 500 frames stored and room for 300, the first 200 are passed over unchecked. A buffer
    // without nodes takes none, and the load fails.
    const size_t taken = std::min<size_t>(stored, b.node_count);
    // Without one whole frame there is nothing to view: such a file is as damaged as a short header.
    if (taken == 0)
        return 0;
    const uint8_t* first = file.data() + REPLAY_HEADER_BYTES + (stored - taken) * REPLAY_FRAME_BYTES;
    for (size_t i = 0; i < taken; ++i)
        if (!frame_ok(first + i * REPLAY_FRAME_BYTES))
            return 0;
    teams::match_settings.home_team = static_cast<int8_t>(home);
    teams::match_settings.away_team = static_cast<int8_t>(away);
    // Frees all slots, so the loop below can fill them in order from 0.
    clear_replay_buffer();
    for (size_t i = 0; i < taken; ++i) {
        uint8_t* frame = b.storage + i * REPLAY_FRAME_BYTES;
        std::memcpy(frame, first + i * REPLAY_FRAME_BYTES, REPLAY_FRAME_BYTES);
        frame[FRAME_IN_USE] = 1; // a stored 0 would let the recorder hand the slot out twice
        A_LLIST_NODE* node = nullptr;
        base::take_pool_node(b.list, &node);
        node->data = frame;
        base::append_list_node(b.list, node);
        // Ends on the last frame, as recording would.
        b.current = node;
    }
    b.free_hint = b.node_count != 0 ? static_cast<uint32_t>(taken % b.node_count) : 0;
    return 1;
}

int load_replay(const char* name) {
    if (name == nullptr || platform::file_exists(name) == 0)
        return 0;
    std::vector<uint8_t> file;
    // Zero means success for this call, unlike the functions here, which return 0 on failure.
    if (platform::read_whole_file(name, file) != 0)
        return 0;
    return load_replay_bytes(file);
}

// Header fields come first, if asked for, then the frames from oldest to newest. The list gives
// that order, since the slots in storage may be out of sequence.
std::vector<uint8_t> replay_file_bytes(bool header) {
    std::vector<uint8_t> out;
    const ReplayBuffer& b = replay_buffer;
    if (header) {
        out.resize(REPLAY_HEADER_BYTES);
        put32(out.data(), REPLAY_VERSION);
        put32(out.data() + 4, static_cast<uint32_t>(static_cast<int32_t>(teams::match_settings.home_team)));
        put32(out.data() + 8, static_cast<uint32_t>(static_cast<int32_t>(teams::match_settings.away_team)));
    }
    if (b.list == nullptr)
        return out;
    out.reserve(out.size() + static_cast<size_t>(b.list->count) * REPLAY_FRAME_BYTES);
    for (const A_LLIST_NODE* at = b.list->head; at != nullptr; at = at->next) {
        const auto* frame = static_cast<const uint8_t*>(at->data);
        out.insert(out.end(), frame, frame + REPLAY_FRAME_BYTES);
    }
    return out;
}

int save_replay(const char* name, int append) {
    if (name == nullptr || replay_frame_count() == 0)
        return 0;
    // An append leaves out the header, because the frames go behind a file that brings its own.
    std::vector<uint8_t> bytes = replay_file_bytes(append == 0);
    if (append != 0) {
        // The old file and the new frames are written beside it and replace it whole, so a failed
        // append leaves the file as it was.
        std::vector<uint8_t> old;
        // A file that exists but cannot be read stops the save; going on would replace it with the
        // new frames alone.
        if (platform::file_exists(name) != 0 && platform::read_whole_file(name, old) != 0)
            return 0;
        bytes.insert(bytes.begin(), old.begin(), old.end());
    }
    return platform::write_file(name, bytes.data(), bytes.size());
}

// --- screenshots ---

int save_screenshot(host::Surface* surface, const char* name) {
    if (surface == nullptr || name == nullptr)
        return 0;
    int32_t pitch = 0;
    host::SurfaceDesc desc;
    // The size is filled in before the lock, so the lock call receives a description that states
    // its own length.
    desc.size = host::SURFACE_DESC_SIZE;
    uint8_t* pixels = platform::lock_any_surface(surface, &pitch, &desc);
    if (pixels == nullptr)
        return 0;
    uint8_t six[768];
    gfx2d::get_palette_range_6bit(0, 256, six);
    uint8_t eight[768];
    // Spreads 0 to 63 over 0 to 255: 63 becomes 255 and 32 becomes 129.
    for (int i = 0; i < 768; ++i)
        eight[i] = static_cast<uint8_t>((six[i] & 63) * 255 / 63);
    const std::vector<uint8_t> file = gfx2d::encode_bmp(pixels, static_cast<int32_t>(desc.width),
                                                        static_cast<int32_t>(desc.height), pitch, eight);
    // The picture is encoded while the surface is locked, but the file is written after the
    // unlock, so slow storage does not hold the surface.
    platform::unlock_any_surface(surface, pixels);
    return platform::write_file(name, file.data(), file.size());
}

int save_numbered_screenshot(host::Surface* surface, const char* prefix) {
    const std::string folder = base::live_settings.data_directory;
    // The folder is made on the first screenshot, as a save would make it.
    if (!folder.empty())
        platform::create_directory_path(folder, 0);
    // Takes the first number without a file, so a gap left by a deleted picture is filled before
    // higher numbers. With all of them taken nothing is saved and the result is 0.
    for (int32_t n = 0; n < SCREENSHOT_NUMBERS; ++n) {
        char file[64];
        std::snprintf(file, sizeof file, "%s%03d.BMP", prefix, n);
        std::string name = folder;
        if (!name.empty() && name.back() != '\\')
            name += '\\';
        name += file;
        if (platform::file_exists(name.c_str()) == 0)
            return save_screenshot(surface, name.c_str());
    }
    return 0;
}

// A key press saves two calls later: the first call sets state 1, the second moves to 2 and the
// third writes the file. The state is handled before the key, so a press cannot advance twice in
// one call.
void update_screenshot() {
    ReplayViewer& v = replay_viewer;
    const bool paused = match_loop.hold_frame != 0 && replay_viewing == 0;
    if (v.screenshot_state == 2) {
        note_frame_step("save_numbered_screenshot");
        save_numbered_screenshot(platform::display_state.back_surface, "orb_");
        v.screenshot_state = 0;
    } else if (v.screenshot_state == 1) {
        v.screenshot_state = 2;
    }
    // While the match is held outside a replay, the key's latch is left alone.
    if (platform::key_latch_table[platform::KEY_SCREENSHOT] != 0 && !paused) {
        platform::key_latch_table[platform::KEY_SCREENSHOT] = 0;
        // A press while a picture is still pending is used up without asking for a second one.
        if (v.screenshot_state == 0)
            v.screenshot_state = 1;
    }
}

} // namespace orb::presentation
