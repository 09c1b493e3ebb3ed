// The depth-sorted sprite list of the software match display: every upright thing of the scene (the men
// built from body-part sprites, single directional sprites, the posts as mesh entries) is queued here in
// order of depth and drawn from the farthest once a frame.
#pragma once

#include <cstdint>

#include "hwdisplay/model_file.h"
#include "matchdisplay/part_views.h"

namespace orb::matchdisplay {

struct x_model_data;

inline constexpr uint8_t DEPTH_MIRRORED = 1;
inline constexpr uint8_t DEPTH_MESH = 8;

struct DepthSprite {
    const void* sprite; // a packed sprite with the short header, or a mesh record
    int32_t scale_x;    // 16.16
    int32_t scale_y;    // 16.16; a mesh's world z
    int32_t screen_x;   // the hot spot on the page; a mesh's world x
    int32_t screen_y;   // a mesh's world y
    int32_t depth;
    uint16_t angle; // 16384ths of a turn
    uint8_t flags;
};

inline constexpr int32_t DEPTH_LIST_SIZE = 761;
struct DepthList {
    DepthSprite entries[DEPTH_LIST_SIZE];
    int32_t count;
    uint32_t refused; // insertions beyond the table
};
extern DepthList depth_list;

// One entry of a man's sprite-set table: a frame's sprite is at base + offsets[frame].
struct PartSprites {
    const uint32_t* offsets;
    const uint8_t* base;
};
inline constexpr int32_t TABLE_SETS = 14; // the held ball comes from the shared bank's own table

inline constexpr int32_t MAN_TABLE_SIZE = 48;
struct ManRecord {
    hwdisplay::PlayerRenderRecord bones[hwdisplay::SKELETON_BONES];
    const PartSprites* sprite_sets;
    uint32_t variant; // 1: draws the held ball too
    uint32_t size;    // 0x10000 a normal man
};
struct ManTable {
    ManRecord men[MAN_TABLE_SIZE];
    int32_t count;
};
extern ManTable man_table;

// What the display reads of the screen: the shared bank and its reference tables.
struct FrameDirection {
    uint16_t frame;
    uint8_t turn;
};
struct FrameReference {
    uint16_t angle; // 65536ths of a turn
    double foreshortening;
};
extern const FrameDirection (&frame_directions)[DIRECTION_ENTRIES];
extern FrameReference frame_references[DIRECTION_ENTRIES];
void build_frame_references();

struct SoftwareDisplay {
    uint8_t* bank; // "orb.spr", whole
    uint32_t bank_size;
    PartSprites ball;  // the held and the free ball
    uint32_t ball_set; // its set in the bank
};
extern SoftwareDisplay sw_display;

// Loads the shared bank (checked: every offset inside it, every sprite whole), builds the tables and
// empties the list and the man table. `ball_set` is the bank's set of the ball.
void init_sw_display(const char* file_name, uint32_t surface, int32_t ball_set);
void free_sw_display();
// The offset table of a set of the shared bank (null before it is loaded or for a set it lacks).
const uint32_t* shared_set_offsets(int32_t set);
// Checks a bank of `size` bytes: `tables` x PART_FRAMES offsets at `offsets`, each inside the bank past
// `first_sprite` with a whole short-header sprite there. Exits through the fatal path naming `file`.
void check_part_bank(const uint8_t* bank, uint32_t size, const uint32_t* offsets, int32_t tables,
                     uint32_t first_sprite, const char* file);

// A scale below 256 in either direction drops the entry unless it is a mesh entry; a full list refuses.
void insert_depth_sprite(const void* sprite, int32_t scale_x, int32_t scale_y, int32_t angle,
                         int32_t screen_x, int32_t screen_y, int32_t depth, uint8_t flags);
// Queues a man: 15 bones for variant 0, 16 for variant 1.
void store_player_render_record(const hwdisplay::PlayerRenderRecord* bones, const PartSprites* sprite_sets,
                                uint32_t size, uint32_t variant);
// 1 when the points (camera space, the first two co-ordinates negated) may show on the page. Points
// behind the eye are not projected.
int project_player_bounds(int32_t count, double (*points)[3]);
// Queues one directional sprite of the shared bank at a world point, turned by `orientation`.
void queue_sprite_at_point(const uint32_t* frame_offsets, const double point[3], const Matrix3& orientation);
// Builds the queued men into the list (and empties the man table).
void build_men();
// Draws the list from the farthest entry into a 640-wide page and empties it. A mesh that fails to draw is
// fatal 235.
void draw_depth_list(uint8_t* screen);
// Builds the men, draws the list from the farthest entry and empties it. A mesh that fails to draw is
// fatal 235.
void display_3D_man();
// Empties the men and the list undrawn, for a frame nobody sees.
void discard_depth_list();
// Tests: the list, the men and the display back to the start.
void reset_depth_list();

} // namespace orb::matchdisplay
