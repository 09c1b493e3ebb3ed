// Replays: every match tick is snapshotted into a ring of fixed-size frames; the replay key freezes the
// live match and plays the ring back under a video-recorder panel driven by the mouse, then puts the live
// match back as it was. The frames go to and come from replay files, and the panel's key takes numbered
// screenshots.
//
// A frame is kept in memory in its file form (1,740 little-endian bytes), so saving is a copy and loading
// a check and a copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/lists.h"
#include "gfx2d/icon_records.h"
#include "match/loop_state.h"
#include "match/records.h"

namespace host {
class Surface;
}

namespace orb::presentation {

inline constexpr uint32_t REPLAY_FRAME_BYTES = 1740;
// A frame and its list node: what one frame of the budget costs.
inline constexpr uint32_t REPLAY_FRAME_COST = 1764;
inline constexpr uint32_t REPLAY_ACTOR_BYTES = 32;
inline constexpr uint32_t REPLAY_ACTORS = 2 * match::TEAM_SLOTS + match::OFFICIAL_COUNT;
inline constexpr uint32_t REPLAY_VERSION = 204;
inline constexpr uint32_t REPLAY_HEADER_BYTES = 12;
inline constexpr uint32_t REPLAY_STARTUP_BUDGET = 3528000;
inline constexpr uint16_t REPLAY_NO_ANIM = 0xFFFF;
inline constexpr uint32_t REPLAY_NO_FRAME = 0xFFFFFFFF;
inline constexpr uint8_t REPLAY_NO_ROLE = 255;
// Offsets inside a frame.
inline constexpr size_t FRAME_IN_USE = 0;
inline constexpr size_t FRAME_TICK = 4;
inline constexpr size_t FRAME_SIZE = 8;
inline constexpr size_t FRAME_ACTORS = 12;
inline constexpr size_t FRAME_BALL = 1708;
inline constexpr size_t FRAME_PHASE = 1732;
inline constexpr size_t FRAME_OFFICIAL = 1736;
inline constexpr size_t FRAME_CARRIER = 1737;
inline constexpr size_t FRAME_CARRIER_TEAM = 1738;
inline constexpr size_t FRAME_KICKER = 1739;
// Offsets inside an actor.
inline constexpr size_t ACTOR_X = 0;
inline constexpr size_t ACTOR_HEIGHT = 2;
inline constexpr size_t ACTOR_Y = 4;
inline constexpr size_t ACTOR_FACING = 6;
inline constexpr size_t ACTOR_FLAGS_A = 16;
inline constexpr size_t ACTOR_FLAGS_B = 17;
inline constexpr size_t ACTOR_POSED = 18;
inline constexpr size_t ACTOR_BLEND_FRAME = 20;
inline constexpr size_t ACTOR_FRAME = 24;
inline constexpr size_t ACTOR_BLEND_ANIM = 28;
inline constexpr size_t ACTOR_ANIM = 30;
// Bit 1 of flag byte A: an animation-less pose, of which only the place is recorded.
inline constexpr uint8_t ACTOR_POSE_BIT = 2;

// The viewer's pacing: the frame timer's period.
inline constexpr int32_t REPLAY_MS_PER_TICK = 16;
inline constexpr int32_t REPLAY_TICKS_PER_SECOND = 62;

// Playback modes.
inline constexpr int32_t VCR_STOP = 0;
inline constexpr int32_t VCR_PLAY = 1;
inline constexpr int32_t VCR_REVERSE = 2;
inline constexpr int32_t VCR_STEP = 3;
inline constexpr int32_t VCR_FAST = 6;
inline constexpr int32_t VCR_FAST_REVERSE = 8;
inline constexpr int32_t VCR_SLOW = 13;
inline constexpr int32_t VCR_STEP_BACK = 14;
inline constexpr int32_t VCR_SLOW_REVERSE = 16;

struct ReplayBuffer {
    base::A_LLIST* list = nullptr;
    uint8_t* storage = nullptr; // node_count frames
    uint32_t node_count = 0;
    base::A_LLIST_NODE* current = nullptr;
    base::A_LLIST_NODE* mark_start = nullptr;
    base::A_LLIST_NODE* mark_end = nullptr;
    uint32_t mark_start_set = 0;
    uint32_t mark_end_set = 0;
    uint32_t cut_between = 0;
    uint32_t keep_between = 0;
    uint32_t free_hint = 0; // where the search for a free slot starts
};
extern ReplayBuffer replay_buffer;

// Panel icons, in their order of layout.
enum ReplayIcon : int32_t {
    RI_BACKGROUND,
    RI_EJECT,
    RI_PLAY,
    RI_FAST,
    RI_STEP,
    RI_SLOW,
    RI_REVERSE,
    RI_FAST_REVERSE,
    RI_STEP_BACK,
    RI_SLOW_REVERSE,
    RI_MARK_START,
    RI_MARK_END,
    RI_CUT_BETWEEN,
    RI_KEEP_BETWEEN,
    RI_APPLY_EDIT,
    RI_DIGIT_0,
    RI_DIGIT_1,
    RI_DIGIT_2,
    RI_DIGIT_3,
    RI_COUNT
};

struct ReplayViewer {
    double rate = 0;
    double accumulator = 0;
    int32_t panel_x = 50;
    int32_t panel_y = 50;
    uint32_t edit_flash = 0;
    uint8_t digits[4] = {};
    uint32_t screenshot_state = 0; // 0 idle, 1 requested, 2 take now
    uint32_t live_saved = 0;
    uint32_t last_ms = 0;
    uint32_t carry_ms = 0;
    // The presentation counters the recorder and the viewer count.
    uint32_t replay_ticks = 0;
    int32_t blink_counter = 0;
    // Dragging the panel by its handle.
    uint32_t dragging = 0;
    int32_t drag_x = 0;
    int32_t drag_y = 0;
    // The marker, and the button it sits on.
    int32_t marker_x = 0;
    int32_t marker_y = 0;
    int32_t marker_icon = RI_PLAY;
    // The mouse buttons of the previous panel frame, so that a press acts once.
    uint8_t previous_buttons = 0;
    int32_t sprite_slot = -1;
    // Animation checks that failed while recording (a diagnostic, never fatal).
    uint32_t anim_check_failures = 0;
    gfx2d::Icon icons[RI_COUNT];
};
extern ReplayViewer replay_viewer;

// The match tick's calls.
using match::replay_playing; // replay playback replaces the tick while set
// The viewer's state that the cameras, the frame and the players read: viewing, the playback mode, the
// kind of its target (1 a player or official, 2 the ball) with the player, whether the mouse is on its
// panel, and the panel shown over a paused match.
extern uint32_t replay_viewing;
extern int32_t vcr_mode;
extern int32_t replay_target_kind;
extern uint32_t replay_target;
extern uint32_t mouse_on_replay_panel;
extern uint32_t replay_panel_up;

// Tests: every state back to the start, the buffer forgotten (nothing is freed).
void reset_replay();

void resize_replay_buffer(uint32_t bytes);
void clear_replay_buffer();
void free_replay_buffer();
uint32_t replay_frame_count();
// The frame slot a node shows.
inline uint8_t* replay_frame_of(const base::A_LLIST_NODE* node) {
    return node != nullptr ? static_cast<uint8_t*>(node->data) : nullptr;
}
uint32_t replay_frame_tick(const uint8_t* frame);

void record_replay_frame(int32_t tick_number);
void enter_replay();
void step_replay();
void run_replay_viewer();
// On the hardware display the view lets go of the HUD sprite set's textures (slot 0) while it shows, and
// takes them back when it ends.
void begin_replay_view();
void end_replay_view();
// One more reference on each texture page of the HUD sprite set, restoring any page let go of.
void reference_hud_sprite_textures();
// True while the view holds the HUD sprite set's textures let go: its sprites have nothing to draw with.
bool hud_sprite_textures_let_go();
void advance_replay(int32_t ticks);
// Writes a frame into the live records; the frame's phase.
uint32_t apply_replay_frame(const uint8_t* frame);
uint32_t replay_current_offset();
void update_replay_digits();

// The panel: its layout at the origin, the pressing of a button, and its frame.
void layout_replay_panel();
void press_replay_button(int32_t icon);
void draw_replay_panel();

// Files. A refused file leaves the buffer and the teams as they were.
int load_replay(const char* name);
int save_replay(const char* name, int append);
// A whole file in memory: 1 with the frames and teams taken, 0 refused (nothing changed).
int load_replay_bytes(std::span<const uint8_t> file);
std::vector<uint8_t> replay_file_bytes(bool header);

// Screenshots of the page, with the palette on screen.
int save_screenshot(host::Surface* surface, const char* name);
// The first free "<prefix>NNN.BMP" in the data directory; 0 when none is free or the write failed.
int save_numbered_screenshot(host::Surface* surface, const char* prefix);
// The frame's screenshot step: the key requests, the next frame takes.
void update_screenshot();

} // namespace orb::presentation
