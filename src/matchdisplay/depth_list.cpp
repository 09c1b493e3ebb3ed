/*
 * Turns stored men into body-part sprites and draws them, together with other queued sprites and
 * meshes, from the farthest to the nearest. Men wait in man_table until build_men projects their
 * parts through the current camera and hands them to insert_depth_sprite, which keeps depth_list
 * in ascending depth. draw_depth_list walks that list backwards and empties it. init_sw_display
 * has to run first, because it sets up the direction references, the shared sprite bank and its
 * offsets. Entries hold plain pointers to sprites and meshes, so those must outlive the draw.
 */
#include "matchdisplay/depth_list.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>

#include "base/data_set.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/trig.h"
#include "host/display.h"
#include "match/camera_view.h"
#include "matchdisplay/mesh_draw.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/mesh_device.h"

namespace orb::matchdisplay {

using platform::mesh_display;

namespace {

constexpr double FOCAL = FOCAL_LENGTH;
constexpr double SIZE_FACTOR = 0.02160293799956794;
constexpr int32_t PART_SCALE = 67;
constexpr int32_t HALF_TURN_65536 = 32768;
constexpr int32_t MIN_SCALE = 256;
constexpr int32_t FILE_ERROR = 202;
constexpr int32_t RENDER_ERROR = 235;
constexpr int32_t SHARED_SETS = data_set::shared_part_sets::COUNT;

// The bank's leading offset table in the host's byte order. init_sw_display fills it, and
// sw_display.ball points into it.
uint32_t shared_offsets[SHARED_SETS * PART_FRAMES] = {};

// Maps 16 x 32 view directions to a frame of the first eight rows and a turn. Rows below 8 keep
// their own frame; a later row p borrows row p - 8 with heading h replaced by 16 - h. For p = 9, h
// = 3, index 291 becomes frame 32 + 13 = 45 with turn 128.
constexpr std::array<FrameDirection, DIRECTION_ENTRIES> make_directions() {
    std::array<FrameDirection, DIRECTION_ENTRIES> table{};
    for (int32_t p = 0; p < 16; ++p)
        for (int32_t h = 0; h < 32; ++h) {
            FrameDirection& entry = table[static_cast<size_t>(p * 32 + h)];
            if (p < 8) {
                entry = {static_cast<uint16_t>(p * 32 + h), 0};
            } else {
                // The mask wraps a negative heading: h = 20 gives -4 & 31 = 28. Turns count in
                // 256ths, so 128 is half a turn.
                entry = {static_cast<uint16_t>((p - 8) * 32 + ((16 - h) & 31)), 128};
            }
        }
    return table;
}
constexpr std::array<FrameDirection, DIRECTION_ENTRIES> direction_table = make_directions();

// Bones and links of the sets, in set order.
struct PartLink {
    // Index into ManRecord::bones. A set with -1 has no bone and must stay out of build_order.
    int8_t bone;
    uint8_t left;
    // Zero or more names the set whose place on the page gives this part its direction; that set
    // must come earlier in build_order. A negative value is a length: -50 means a point 50 world
    // units down the part's own axis.
    int16_t link;
};
constexpr PartLink part_links[PART_SETS] = {
    {0, 0, 7},  {7, 0, 0},  {9, 1, 4},  {12, 0, 5}, {10, 1, -50}, {13, 0, -50}, {-1, 0, -33}, {7, 0, -20},
    {1, 1, 10}, {4, 0, 11}, {2, 1, 12}, {5, 0, 13}, {3, 1, -25},  {6, 0, -25},  {15, 0, -25},
};
// The order parts are built in; the last is the held ball.
constexpr int32_t build_order[14] = {SET_ROOT,           SET_LEFT_FOOT,
                                     SET_RIGHT_FOOT,     SET_LEFT_SHIN,
                                     SET_RIGHT_SHIN,     SET_LEFT_FOREARM,
                                     SET_RIGHT_FOREARM,  SET_HEAD,
                                     SET_LEFT_UPPER_ARM, SET_RIGHT_UPPER_ARM,
                                     SET_LEFT_THIGH,     SET_RIGHT_THIGH,
                                     SET_THORAX,         SET_BALL};

// A projected point: x and y are page pixels and depth is the camera-space z. The fine pair is
// measured from the view axis with y growing downwards, so it is not interchangeable with x and y.
struct ScreenPos {
    int32_t x;
    int32_t y;
    int32_t depth;
    // Unrounded: the turn of a short link (the thorax over the root) is measured from these.
    double fine_x;
    double fine_y;
};

struct CameraView {
    double position[3];
    Matrix3 turn;
};

// Reads the camera globals at the moment of the call. Callers take one view and reuse it, so
// everything built from it agrees.
CameraView current_view() {
    using namespace match;
    return {
        {static_cast<double>(camera_x), static_cast<double>(camera_height), static_cast<double>(camera_z)},
        view_turn(camera_yaw, camera_pitch)};
}

// Moves the point relative to the eye, then multiplies it as a row vector by the turn; out[2] is
// the distance ahead, negative behind the eye.
void to_camera(const CameraView& view, const double world[3], double out[3]) {
    const double d[3] = {world[0] - view.position[0], world[1] - view.position[1],
                         world[2] - view.position[2]};
    for (int c = 0; c < 3; ++c)
        out[c] = d[0] * view.turn[static_cast<size_t>(c)] + d[1] * view.turn[static_cast<size_t>(3 + c)] +
                 d[2] * view.turn[static_cast<size_t>(6 + c)];
}

// Callers must reject a negative z first; f is then at least 1. With z equal to FOCAL, f is 2 and
// a sideways offset of 100 becomes 50.
ScreenPos project(const double camera[3]) {
    ScreenPos pos{};
    project_point(gfx2d::round_to_int(camera[0]), gfx2d::round_to_int(camera[1]),
                  gfx2d::round_to_int(camera[2]), &pos.x, &pos.y);
    pos.depth = gfx2d::round_to_int(camera[2]);
    const double f = camera[2] / FOCAL + 1.0;
    pos.fine_x = camera[0] / f;
    pos.fine_y = -camera[1] / f;
    return pos;
}

// Direction from one point to the other in 65536ths of a turn, from -32768 to 32768. As y grows
// down the page, a target straight below gives 16384.
int32_t page_angle(const ScreenPos& from, const ScreenPos& to) {
    const double a = std::atan2(to.fine_y - from.fine_y, to.fine_x - from.fine_x);
    return static_cast<int32_t>(std::lround(a / (2 * std::numbers::pi) * 65536.0));
}

Matrix3 bone_matrix(const hwdisplay::PlayerRenderRecord& bone) {
    Matrix3 m{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m[static_cast<size_t>(r * 3 + c)] = bone.matrix[r][c];
    return m;
}

const uint8_t* part_sprite(const PartSprites& set, int32_t frame) {
    if (set.offsets == nullptr || set.base == nullptr)
        return nullptr;
    return set.base + set.offsets[frame];
}

// Places the parts in build_order, picks each frame from the way the camera sees the part,
// corrects its turn to follow the limb on the page, and queues it. placed[] carries the positions
// of earlier parts to the parts linked to them.
void build_man(const ManRecord& man, const CameraView& view) {
    double root_world[3];
    for (int i = 0; i < 3; ++i)
        root_world[i] = man.bones[0].position[i];
    double root[3];
    to_camera(view, root_world, root);
    // A root behind the eye drops the whole man, and it also keeps the divisor below at FOCAL or
    // more.
    if (root[2] < 0 || man.sprite_sets == nullptr)
        return;
    const double near = FOCAL / (FOCAL + root[2]);
    // The root's nearness scales the whole man, so parts do not change size with their own depth.
    // A size of 65536 gives k = 1415; with the root at z = 0, base is 1415 too and a part's scale
    // is 1415 * 67 = 94805, about 1.45 in 16.16.
    const auto k = static_cast<int64_t>(man.size * SIZE_FACTOR);
    const int64_t s = std::llround(near * 65536.0);
    const int64_t base = s * k / 65536;
    const auto unit = static_cast<int32_t>(near * 65536.0);
    // The ball comes last in build_order, so stopping one short leaves it out.
    const int32_t parts = man.variant == 1 ? 14 : 13;
    ScreenPos placed[PART_SETS] = {};
    for (int32_t n = 0; n < parts; ++n) {
        const int32_t set = build_order[n];
        const PartLink& link = part_links[set];
        const hwdisplay::PlayerRenderRecord& bone = man.bones[link.bone];
        double world[3] = {bone.position[0], bone.position[1], bone.position[2]};
        double camera[3];
        to_camera(view, world, camera);
        if (camera[2] < 0)
            continue; // the eye is inside the man: nothing behind it is projected
        const ScreenPos at = project(camera);
        placed[set] = at;
        // The root is placed only so that a later part can link to it; no sprite is queued for it.
        if (set == SET_ROOT)
            continue;
        // The rows of axes are the part's own axes in world space; row 1 serves below to find the
        // point down the limb. The second product gives the same axes as the camera sees them.
        const Matrix3 axes = multiply(part_axes(set), bone_matrix(bone));
        const Matrix3 seen = multiply(axes, view.turn);
        int32_t heading = 0, pitch = 0, roll = 0;
        split_orientation(seen, &heading, &pitch, &roll);
        // Goes from 16384ths to 256ths of a turn, with 32 added to round to the nearest: 100
        // becomes 132 / 64 = 2.
        heading = (heading + 32) / 64;
        pitch = (pitch + 32) / 64;
        int32_t angle = 16384 - roll;
        int32_t frame = part_frame_index(heading, pitch);
        ScreenPos linked{};
        bool have_link = true;
        if (link.link >= 0) {
            linked = placed[link.link];
        } else {
            // A point down the part's own axis (the sprite's -y).
            const double length = -link.link;
            double point[3];
            for (int i = 0; i < 3; ++i)
                point[i] = world[i] - length * axes[static_cast<size_t>(3 + i)];
            double point_camera[3];
            to_camera(view, point, point_camera);
            // A point behind the eye cannot be projected; the part then keeps its plain roll and
            // its own depth.
            have_link = point_camera[2] >= 0;
            if (have_link)
                linked = project(point_camera);
        }
        if (set != SET_BALL && have_link) {
            int32_t measured = page_angle(linked, at);
            // The thorax takes its direction the other way round, from itself towards its link.
            if (set == SET_THORAX)
                measured += HALF_TURN_65536;
            // Read before the mirroring below replaces frame, so the reference belongs to the
            // unmirrored view.
            const FrameReference& reference = frame_references[frame];
            // The gap between the limb's measured direction and the turn so far, wrapped to the
            // shorter way round. Measured 60000, reference 0 and angle 200 give 15000 - 200 =
            // 14800, which wraps to -1584; a foreshortening of 0.5 then adds -792. A
            // foreshortening of 0 leaves the roll alone.
            double difference = (measured - reference.angle) * 0.25 - angle;
            difference = std::fmod(difference, 16384.0);
            if (difference > 8192)
                difference -= 16384;
            if (difference < -8192)
                difference += 16384;
            angle += static_cast<int32_t>(std::floor(difference * reference.foreshortening + 0.5));
        }
        // Sorts the part by the middle of its length: ends at 1000 and 1040 give 1020.
        const int32_t depth = have_link ? (at.depth + linked.depth) / 2 : at.depth;
        uint8_t flags = 0;
        // A mirrored part needs the frame of the opposite heading, as flipping it reverses the
        // view: heading 40 takes the frame for 216.
        if (link.left != 0) {
            frame = part_frame_index(256 - heading, pitch);
            flags = DEPTH_MIRRORED;
        }
        const FrameDirection& direction = frame_directions[frame];
        // Must follow the mirroring, which may have chosen another frame. A turn of 128 adds 8192,
        // half of 16384.
        if (direction.turn != 0) {
            frame = direction.frame;
            angle += direction.turn * 64;
        }
        angle &= gfx2d::ANGLE_MASK;
        const PartSprites& sprites = set == SET_BALL ? sw_display.ball : man.sprite_sets[set];
        const uint8_t* sprite = part_sprite(sprites, frame);
        if (sprite == nullptr)
            continue;
        int32_t scale = static_cast<int32_t>(base * PART_SCALE);
        // The head is drawn at half the scale of the other parts, 47402 where they have 94805.
        if (set == SET_HEAD)
            scale = static_cast<int32_t>(base * PART_SCALE / 2);
        // The ball follows nearness alone, whatever the man's size.
        if (set == SET_BALL)
            scale = unit;
        insert_depth_sprite(sprite, scale, scale, angle, at.x, at.y, depth, flags);
    }
}

// Reads the short header: byte 1 is the rows, bytes 2 and 3 the signed hot spot, byte 4 the width.
void draw_entry(const DepthSprite& entry, uint8_t* screen) {
    const auto* sprite = static_cast<const uint8_t*>(entry.sprite);
    const int32_t width = sprite[4];
    const int32_t rows = sprite[1];
    int32_t hot_x = static_cast<int8_t>(sprite[2]);
    const int32_t hot_y = static_cast<int8_t>(sprite[3]);
    const bool mirrored = (entry.flags & DEPTH_MIRRORED) != 0;
    // The hot spot is flipped with the picture so that it stays on the same point: 12 in a width
    // of 40 becomes 28.
    if (mirrored)
        hot_x = width - hot_x;
    draw_rotated_sprite(sprite, width, rows, hot_x, hot_y, entry.scale_x, entry.scale_y, entry.angle, screen,
                        entry.screen_x, entry.screen_y, mirrored);
}

} // namespace

DepthList depth_list{};
ManTable man_table{};
FrameReference frame_references[DIRECTION_ENTRIES] = {};
SoftwareDisplay sw_display{};
// Names the constexpr table's storage as a plain array, without a copy. It needs no build step,
// unlike frame_references.
const FrameDirection (&frame_directions)[DIRECTION_ENTRIES] =
    *reinterpret_cast<const FrameDirection (*)[DIRECTION_ENTRIES]>(direction_table.data());

void build_frame_references() {
    for (int32_t p = 0; p < 16; ++p)
        for (int32_t h = 0; h < 32; ++h) {
            FrameReference& entry = frame_references[p * 32 + h];
            up_axis_on_page(frame_orientation(p, h), &entry.angle, &entry.foreshortening);
        }
}

// Assembles little-endian values byte by byte, so neither alignment nor host byte order matters:
// bytes 10 02 00 00 in hex give 528. The caller guarantees count * 4 readable bytes.
void read_offsets(const uint8_t* bytes, uint32_t* out, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* b = bytes + static_cast<size_t>(i) * 4;
        out[i] = uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
    }
}

bool part_bank_is_sound(const uint8_t* bank, uint32_t size, const uint32_t* offsets, int32_t tables,
                        uint32_t first_sprite) {
    for (int32_t i = 0; i < tables * PART_FRAMES; ++i) {
        const uint32_t offset = offsets[i];
        // The range test comes first because the flag test reads bank[offset]. An offset below
        // first_sprite would point into the tables, and a long header would be misread by
        // draw_entry.
        if (offset < first_sprite || offset >= size || (bank[offset] & gfx2d::LONG_HEADER_FLAG) != 0)
            return false;
        if (gfx2d::packed_sprite_size(bank + offset, size - offset) == 0)
            return false;
    }
    return true;
}

void check_part_bank(const uint8_t* bank, uint32_t size, const uint32_t* offsets, int32_t tables,
                     uint32_t first_sprite, const char* file) {
    if (!part_bank_is_sound(bank, size, offsets, tables, first_sprite))
        base::fatal_error_detail(FILE_ERROR, EINVAL, file, 0);
}

const uint32_t* shared_set_offsets(int32_t set) {
    if (sw_display.bank == nullptr || set < 0 || set >= SHARED_SETS)
        return nullptr;
    return shared_offsets + static_cast<size_t>(set) * PART_FRAMES;
}

void init_sw_display(const char* file_name, uint32_t, int32_t ball_set) {
    gfx2d::build_sin_cos_tables();
    build_frame_references();
    // Releases any earlier bank, so the display can be set up again.
    free_sw_display();
    uint32_t size = 0;
    auto* bank = static_cast<uint8_t*>(platform::load_file(file_name, &size));
    constexpr uint32_t table_bytes = SHARED_SETS * PART_FRAMES * 4;
    // The size is tested before read_offsets touches the table. table_bytes is also the lowest
    // offset a sprite may have.
    bool sound = size >= table_bytes && ball_set >= 0 && ball_set < SHARED_SETS;
    if (sound) {
        read_offsets(bank, shared_offsets, SHARED_SETS * PART_FRAMES);
        sound = part_bank_is_sound(bank, size, shared_offsets, SHARED_SETS, table_bytes);
    }
    if (!sound) {
        base::free_memory(bank);
        base::fatal_error_detail(FILE_ERROR, EINVAL, file_name, 0);
    }
    // Has to be set before shared_set_offsets is called below, which returns null while there is
    // no bank.
    sw_display.bank = bank;
    sw_display.bank_size = size;
    sw_display.ball_set = static_cast<uint32_t>(ball_set);
    sw_display.ball = {shared_set_offsets(ball_set), bank};
    depth_list.count = 0;
    man_table.count = 0;
}

void free_sw_display() {
    if (sw_display.bank != nullptr)
        base::free_memory(sw_display.bank);
    // Clearing the whole record also drops the ball's pointers into the freed bank and makes a
    // second call do nothing.
    sw_display = SoftwareDisplay{};
}

void insert_depth_sprite(const void* sprite, int32_t scale_x, int32_t scale_y, int32_t angle,
                         int32_t screen_x, int32_t screen_y, int32_t depth, uint8_t flags) {
    // Mesh entries carry a world z in scale_y, which may be negative, so the size limit cannot
    // apply to them.
    if ((scale_x < MIN_SCALE || scale_y < MIN_SCALE) && (flags & DEPTH_MESH) == 0)
        return;
    DepthList& list = depth_list;
    if (list.count >= DEPTH_LIST_SIZE) {
        ++list.refused;
        return;
    }
    const DepthSprite entry{
        sprite, scale_x, scale_y, screen_x, screen_y, depth, static_cast<uint16_t>(angle & gfx2d::ANGLE_MASK),
        flags};
    int32_t at = list.count;
    // Ends of the list are tried first, which leaves the search a depth strictly between them. A
    // depth equal to the last entry's goes behind it; any other tie goes in front and is drawn
    // later, on top.
    if (list.count == 0 || depth >= list.entries[list.count - 1].depth) {
        at = list.count;
    } else if (depth <= list.entries[0].depth) {
        at = 0;
    } else {
        int32_t low = 0;
        int32_t high = list.count - 1;
        // Keeps entries[low].depth < depth <= entries[high].depth. Inserting 20 into 10, 20, 20,
        // 30 tries mid = 1, moves high to 1 and stops there.
        while (high - low > 1) {
            const int32_t mid = (low + high) / 2;
            if (depth > list.entries[mid].depth)
                low = mid;
            else
                high = mid;
        }
        at = high;
    }
    // The ranges overlap, hence memmove. The count check above leaves room for the entry that
    // moves up.
    std::memmove(&list.entries[at + 1], &list.entries[at],
                 static_cast<size_t>(list.count - at) * sizeof(DepthSprite));
    list.entries[at] = entry;
    ++list.count;
}

// Copies the bones but keeps only the pointer to sprite_sets, which must stay valid until
// build_men. Men beyond MAN_TABLE_SIZE are dropped.
void store_player_render_record(const hwdisplay::PlayerRenderRecord* bones, const PartSprites* sprite_sets,
                                uint32_t size, uint32_t variant) {
    if (man_table.count >= MAN_TABLE_SIZE)
        return;
    ManRecord& man = man_table.men[man_table.count++];
    const int32_t bone_count = variant == 1 ? hwdisplay::SKELETON_BONES : hwdisplay::SKELETON_BONES - 1;
    // The ball's bone is zeroed for other variants, whose callers need not supply it.
    for (int32_t b = 0; b < hwdisplay::SKELETON_BONES; ++b)
        man.bones[b] = b < bone_count ? bones[b] : hwdisplay::PlayerRenderRecord{};
    man.sprite_sets = sprite_sets;
    man.variant = variant;
    man.size = size;
}

// Gives each point a bit per page edge it lies beyond and ANDs the codes. Only when all points
// share an edge, or all lie behind the eye, is the answer 0; no points also give 0.
int project_player_bounds(int32_t count, double (*points)[3]) {
    const CameraView view = current_view();
    int32_t shared = ~0;
    for (int32_t i = 0; i < count; ++i) {
        double* p = points[i];
        // The signs are flipped in the caller's array, so the same points cannot be passed twice
        // unchanged.
        p[0] = -p[0];
        p[1] = -p[1];
        double camera[3];
        to_camera(view, p, camera);
        int32_t code = 0;
        if (camera[2] < 0) {
            code = 1;
        } else {
            const ScreenPos at = project(camera);
            if (at.x < 0)
                code |= 2;
            if (at.x >= SCREEN_WIDTH)
                code |= 4;
            if (at.y < 0)
                code |= 8;
            if (at.y >= screen_height())
                code |= 16;
        }
        shared &= code;
        // No common edge is left, so the rest need no test. Codes 2 and 8 give 0 here, while 2 and
        // 10 still share the left edge.
        if (shared == 0)
            return 1;
    }
    return 0;
}

void queue_sprite_at_point(const uint32_t* frame_offsets, const double point[3], const Matrix3& orientation) {
    if (frame_offsets == nullptr || sw_display.bank == nullptr)
        return;
    const CameraView view = current_view();
    double camera[3];
    to_camera(view, point, camera);
    if (camera[2] < 0)
        return;
    const ScreenPos at = project(camera);
    const auto scale = static_cast<int32_t>(FOCAL / (FOCAL + camera[2]) * 65536.0);
    // A margin around the hot spot that shrinks with distance: scale 65536 gives 50 pixels, 32768
    // gives 25.
    const int32_t r = static_cast<int32_t>(int64_t{scale} * 25 / 32768);
    if (at.x + r < 0 || at.x - r > SCREEN_WIDTH || at.y + r < 0 || at.y - r > screen_height())
        return;
    int32_t heading = 0, pitch = 0, roll = 0;
    split_orientation(multiply(orientation, view.turn), &heading, &pitch, &roll);
    int32_t frame = part_frame_index((heading + 32) / 64, (pitch + 32) / 64);
    int32_t angle = 16384 - roll;
    const FrameDirection& direction = frame_directions[frame];
    if (direction.turn != 0) {
        frame = direction.frame;
        angle += direction.turn * 64;
    }
    insert_depth_sprite(sw_display.bank + frame_offsets[frame], scale, scale, angle & gfx2d::ANGLE_MASK, at.x,
                        at.y, at.depth, 0);
}

void build_men() {
    ManTable& table = man_table;
    // In order of depth, men level in the order they came. The records are large: their order is sorted,
    // not the records themselves.
    std::array<int32_t, MAN_TABLE_SIZE> order;
    const auto end = order.begin() + std::clamp(table.count, 0, MAN_TABLE_SIZE);
    std::iota(order.begin(), end, 0);
    // The key is the root's world z, not its camera depth. It decides only the order of insertion,
    // which matters for ties and for who is refused by a full list.
    std::stable_sort(order.begin(), end, [](int32_t a, int32_t b) {
        return man_table.men[a].bones[0].position[2] < man_table.men[b].bones[0].position[2];
    });
    const CameraView view = current_view();
    for (auto man = order.begin(); man != end; ++man)
        build_man(table.men[*man], view);
    // Men last for one build and must be stored again for the next frame.
    table.count = 0;
}

void draw_depth_list(uint8_t* screen) {
    for (int32_t i = depth_list.count - 1; i >= 0; --i) {
        const DepthSprite& entry = depth_list.entries[i];
        if ((entry.flags & DEPTH_MESH) != 0) {
            // Several entries may share one mesh record, so its position is written just before
            // each draw. World x, y and z come from screen_x, screen_y and scale_y.
            auto* mesh = static_cast<x_model_data*>(const_cast<void*>(entry.sprite));
            mesh->position[0] = entry.screen_x;
            mesh->position[1] = entry.screen_y;
            mesh->position[2] = entry.scale_y;
            if (draw_x_model(mesh, mesh_display.device) == 0) {
                // Emptied before the fatal call, which may leave by an exception and skip the end
                // of this function.
                depth_list.count = 0;
                base::fatal_error_detail(RENDER_ERROR, 0, "Error rendering posts in display_3D_man.\n", 0);
            }
            continue;
        }
        // Without a page the sprites are skipped, but mesh entries are still drawn, as they go to
        // the device.
        if (screen != nullptr)
            draw_entry(entry, screen);
    }
    depth_list.count = 0;
}

void display_3D_man() {
    build_men();
    // A page that cannot be locked this frame draws no sprite; the list is emptied all the same.
    host::Surface* page = platform::display_state.back_surface;
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    uint8_t* screen = nullptr;
    if (page != nullptr && page->lock(nullptr, &desc, 0) == host::DD_OK)
        screen = static_cast<uint8_t*>(desc.surface);
    // The page must not stay locked when a failed mesh throws, so both ways out unlock it.
    try {
        draw_depth_list(screen);
    } catch (...) {
        if (screen != nullptr)
            page->unlock(screen);
        throw;
    }
    if (screen != nullptr)
        page->unlock(screen);
}

// Leaves the refused counter as it is; reset_depth_list clears that too.
void discard_depth_list() {
    man_table.count = 0;
    depth_list.count = 0;
}

void reset_depth_list() {
    depth_list.count = 0;
    depth_list.refused = 0;
    man_table.count = 0;
}

} // namespace orb::matchdisplay
