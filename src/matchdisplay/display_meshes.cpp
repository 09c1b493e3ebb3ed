/*
 * Loads the ground, stadium, post and sky meshes, draws the stadium, queues the posts and fills
 * the sky above the horizon. load_display_meshes comes first: it releases the previous set,
 * derives the ground factors from the pitch extents and records in mesh_ready whether a device
 * exists. The stadium is drawn at once, while posts go through the depth list so that they sort
 * among the men; they must be queued before that list is drawn. The sky is copied row by row from
 * a tiled picture, scrolled by the camera's yaw and pitch.
 */
#include "matchdisplay/display_meshes.h"

#include <algorithm>
#include <cstring>

#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/screen.h"
#include "gfx2d/trig.h"
#include "match/camera_view.h"
#include "match/records.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/mesh_draw.h"
#include "matchdisplay/pitch.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"
#include "platform/files.h"
#include "platform/mesh_device.h"

namespace orb::matchdisplay {

using platform::mesh_display;
using platform::set_texture_blend_copy;
using platform::set_texture_blend_modulate;

namespace {

// Meshes are authored in camera units.
constexpr double UNIT_SCALE[3] = {1.0, 1.0, 1.0};
// The ground polygon's reach along and across the oval, divided by the pitch mesh's extents.
constexpr double GROUND_LENGTH = 24200.0;
constexpr double GROUND_WIDTH = 15800.0;

// Zero from load_x_model ends in the fatal call, so the callers do not check a result.
void load_drawn_mesh(x_model_data* model, const char* path, const int32_t view_rect[5]) {
    if (load_x_model(model, path, view_rect, UNIT_SCALE, 1) == 0) {
        // Drawing a mesh without clip buffers would write through null pointers.
        free_x_model(model);
        base::fatal_error_detail(0, X_MESH_REFUSED, "", 0);
    }
}

// Any picture is tiled into the 320 x 240 block the sky scroller reads.
uint8_t* decode_sky_picture(const char* name) {
    // The returned block belongs to the caller. A small picture repeats and a large one is
    // cropped: with a width of 256, column 300 shows picture column 44.
    uint32_t size = 0;
    void* file = platform::load_file(name, &size);
    gfx2d::LbmSize picture;
    uint8_t* pixels = gfx2d::decode_lbm(file, size, nullptr, name, &picture);
    base::free_memory(file);
    auto* sky = static_cast<uint8_t*>(base::allocate_memory(SKY_WIDTH * SKY_HEIGHT, "sky picture"));
    // Decoded rows lie row_width apart, which need not equal the picture's visible width.
    const int32_t row_width = gfx2d::lbm_row_width(picture.width);
    for (int32_t y = 0; y < SKY_HEIGHT; ++y)
        for (int32_t x = 0; x < SKY_WIDTH; ++x)
            sky[y * SKY_WIDTH + x] = pixels[(y % picture.height) * row_width + x % picture.width];
    base::free_memory(pixels);
    return sky;
}

bool device_available() {
    return mesh_display.d3d != nullptr && mesh_display.device != nullptr;
}

} // namespace

DisplayMeshes display_meshes{};
GroundScale ground_scale{};

void select_sky_texture() {
    // The mask keeps the index within the four names: a choice of 5 picks entry 1.
    display_meshes.sky_name = SKY_PICTURES[match::match_state.conditions.weather_choice & 3];
}

int load_display_meshes(void* /*unused*/, const char* picture_name, uint8_t** out_picture) {
    free_display_meshes();
    // The name was chosen before loading, so it is carried across the reset that clears everything
    // else.
    const char* sky_name = display_meshes.sky_name;
    display_meshes = DisplayMeshes{};
    display_meshes.sky_name = sky_name;

    x_model_data& pitch = display_meshes.pitch;
    read_x_model(&pitch, PITCH_MESH, UNIT_SCALE, 0);
    // The extents are divisors below, so zero or negative ones are refused.
    if (pitch.max_x <= 0 || pitch.max_z <= 0)
        base::fatal_error_detail(0, X_VALUE_OUT_OF_RANGE, "", 0);
    // Scales the mesh's extent to the wanted reach: a max_x of 12100 gives a factor of 2 and two
    // thirds of that, 1.333.
    ground_scale.x_factor = GROUND_LENGTH / pitch.max_x;
    ground_scale.z_factor = GROUND_WIDTH / pitch.max_z;
    ground_scale.x_two_thirds = ground_scale.x_factor * 2.0 / 3.0;
    ground_scale.z_two_thirds = ground_scale.z_factor * 2.0 / 3.0;
    ground_scale.constant_a = 4.216444132;
    ground_scale.constant_b = 1.874;
    scale_ground_polygon(ground_scale.z_factor, ground_scale.x_factor);

    // The order is top, left, bottom, right, with y before x.
    const int32_t view_rect[5] = {mesh_display.origin_y, mesh_display.origin_x,
                                  mesh_display.origin_y + screen_height(),
                                  mesh_display.origin_x + SCREEN_WIDTH, 0};
    // Without a mesh device (a set-up with no display) the meshes load for their geometry alone. The flag
    // is set afresh at each load: one left from a load before the device was released would have these
    // ask a device that is gone for their materials, and end the game.
    mesh_display.mesh_ready = device_available() ? 1 : 0;
    display_meshes.loaded = true;
    load_drawn_mesh(&display_meshes.stadium, STADIUM_MESH, view_rect);
    load_drawn_mesh(&display_meshes.behind_post, BEHIND_POST_MESH, view_rect);
    load_drawn_mesh(&display_meshes.goal_post, GOAL_POST_MESH, view_rect);
    load_drawn_mesh(&display_meshes.sky, SKY_MESH, view_rect);
    if (picture_name != nullptr && out_picture != nullptr)
        *out_picture = decode_sky_picture(picture_name);
    return 1;
}

// Also runs before the first load, on empty models. The picture pointer is nulled so that a second
// call does not free it again, and sky_name is kept.
void free_display_meshes() {
    if (display_meshes.sky_picture != nullptr)
        base::free_memory(display_meshes.sky_picture);
    display_meshes.sky_picture = nullptr;
    for (x_model_data* model : {&display_meshes.pitch, &display_meshes.stadium, &display_meshes.behind_post,
                                &display_meshes.goal_post, &display_meshes.sky})
        free_x_model(model);
    display_meshes.loaded = false;
}

// Takes the highest of the mesh's bottom row, the horizon and the last page row. On a 480-row page
// a tangent of 0 puts the horizon at 240, so a mesh bottom of 300 gives 240. The result may be
// negative.
int32_t sky_last_row(int32_t mesh_bottom_row, int32_t pitch) {
    // The table holds 16.16 tangents, which grow large near a quarter turn; the 64-bit type keeps
    // the product with FOCAL_LENGTH from overflowing.
    const int64_t tangent = gfx2d::FineTangentTable[(-pitch) & gfx2d::ANGLE_MASK];
    const int64_t horizon = screen_height() / 2 + tangent * FOCAL_LENGTH / 65536;
    const int64_t last = std::min<int64_t>(mesh_bottom_row, horizon);
    // Looking up puts the horizon below the page.
    return static_cast<int32_t>(std::min<int64_t>(last, screen_height() - 1));
}

int draw_sky(uint8_t* screen, const uint8_t* sky_picture) {
    if (!device_available())
        return 1;
    x_model_data& sky = display_meshes.sky;
    if (sky.vertex_work == nullptr || sky_picture == nullptr)
        return 0;
    transform_x_model_vertices(&sky);
    clip_x_model(&sky, 1);
    const int32_t pitch = match::camera_pitch;
    const int32_t yaw = match::camera_yaw;
    const int32_t last = sky_last_row(sky.bottom_row, pitch);
    if (last < 0)
        return 1;
    // A pitch of 1000 gives 281, which wraps to picture row 41. The unsigned cast keeps the
    // remainder from being negative, so the index stays inside the picture.
    uint32_t row = static_cast<uint32_t>(static_cast<int32_t>(pitch * 14.0625 / 50)) % SKY_HEIGHT;
    // On a 480-row page a yaw of 1000 gives column 210.
    const uint32_t column =
        static_cast<uint32_t>(static_cast<int32_t>(yaw * screen_height() * 0.02197265625 / 50)) % SKY_WIDTH;
    const uint32_t* rows = gfx2d::screen_info.pitch_row_table;
    for (int32_t y = 0; y <= last; ++y) {
        uint8_t* out = screen + rows[y];
        const uint8_t* in = sky_picture + row * SKY_WIDTH;
        // Three pieces fill 640 pixels from the 320-wide row: the part from column on, one whole
        // row, then the part before column. For column 100 they are 220 + 320 + 100.
        std::memcpy(out, in + column, SKY_WIDTH - column);
        std::memcpy(out + (SKY_WIDTH - column), in, SKY_WIDTH);
        std::memcpy(out + (2 * SKY_WIDTH - column), in, column);
        row = row + 1 == static_cast<uint32_t>(SKY_HEIGHT) ? 0 : row + 1;
    }
    return 1;
}

// Four places share each mesh record, so a place's position is stored here and not in the mesh.
void post_places(PostPlace out[POST_COUNT]) {
    x_model_data* goal = &display_meshes.goal_post;
    x_model_data* behind = &display_meshes.behind_post;
    const PostPlace places[POST_COUNT] = {
        {goal, 9594, 0, -320},   {goal, 9594, 0, 320},   {goal, -9594, 0, -320},   {goal, -9594, 0, 320},
        {behind, 9552, 0, -960}, {behind, 9552, 0, 960}, {behind, -9552, 0, -960}, {behind, -9552, 0, 960}};
    std::copy(places, places + POST_COUNT, out);
}

int draw_meshes_hw() {
    if (!device_available() || mesh_display.mesh_ready != 1 || !display_meshes.loaded)
        return 0;
    set_texture_blend_copy();
    if (draw_x_model(&display_meshes.stadium, mesh_display.device) == 0)
        return 0;
    // Set back before anything else is drawn, as the stadium alone uses copy blending.
    set_texture_blend_modulate();
    if (base::switches.hardware_mode == 0)
        queue_goal_posts();
    return 0;
}

// Each post is sorted by the camera depth of its single point at y = 0, so a man is wholly before
// or behind it. Posts behind the eye are left out. The scale_x of 65536 is not read for a mesh;
// place.z travels in scale_y.
void queue_goal_posts() {
    PostPlace places[POST_COUNT];
    post_places(places);
    for (const PostPlace& place : places) {
        int32_t camera[3];
        to_camera_space(place.x, place.y, place.z, camera);
        if (camera[2] >= 0)
            insert_depth_sprite(place.mesh, 65536, place.z, 0, place.x, place.y, camera[2], DEPTH_MESH);
    }
}

} // namespace orb::matchdisplay
