/*
 * Turns the match's actors and ball into posed figures for the software or the hardware display.
 * The refresh functions copy place, facing and animation into the ActorRender records, and must
 * run before drawing, which poses from those records. queue_players sends each actor through
 * draw_actor, which settles where a held ball goes, and pose_actor, which tests visibility, picks
 * a level of detail and builds the pose. The ball's held flag, shared by these steps, decides
 * whether the ball is drawn on its own afterwards.
 */
#include "presentation/player_drawing.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/palette.h"
#include "gfx2d/palette_map.h"
#include "host/display.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/services.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/kit_sprites.h"
#include "matchdisplay/spans.h"
#include "matchdisplay/sprite_list.h"
#include "platform/display.h"
#include "platform/files.h"
#include "players/anim_table.h"
#include "players/skeleton.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "presentation/hw_scene.h"
#include "presentation/replay.h"

namespace orb::presentation {
namespace {

// One whole 16.16 frame, 65536, becomes 50000 units of key time, so frame 1.5 gives 75000.
constexpr double FRAME_TO_KEY_TIME = 0.762939453125;
constexpr double TO_DISPLAY = 0.0015258789; // 24.8 field units to display units
constexpr double DISPLAY_UNITS = 0.390625;  // whole field units to display units
constexpr uint32_t NORMAL_SIZE = 0x10000;
// The box sizes are in 24.8 units: 512 field units to each side and 1024 high, or about 200 and
// 400 display units.
constexpr int32_t BOX_HALF_WIDTH = 0x20000;
constexpr int32_t BOX_HEIGHT = 0x40000;
constexpr int32_t HELD_BALL_LIFT = 256;
constexpr int32_t CATCH_HAND = 11;
constexpr int32_t OTHER_HAND = 14;
constexpr int32_t HAND_POINT_ANIM = 191;

bool software() {
    return base::switches.hardware_mode == 0;
}

// Joins the whole part and the top eight bits of the fraction into 24.8. The fraction always adds
// upwards: whole -1 with fraction 0x8000 gives -256 + 128 = -128, which is -0.5.
int32_t render_value(int16_t whole, uint16_t fraction) {
    return int32_t{whole} * 256 + (fraction >> 8);
}

// Widens the match's 256-step facing to the 16384 steps of a turn used in drawing, after the turn
// that some animations need. For animation 285, facing 200 becomes 264, wraps to 8 and gives 512.
int32_t drawing_facing(const match::MatchPlayer& actor) {
    int32_t facing = actor.facing & 255;
    switch (actor.anim_index) {
    case 285:
    case 286:
    case 287:
    case 371:
        facing = (facing + 64) & 255;
        break;
    case 369:
        facing = (facing - 112) & 255;
        break;
    case 191:
        // Half a turn is taken off and the mask wraps a negative result: facing 0 gives -8192,
        // which becomes 8192.
        return ((facing - 128) * 64) & 0x3FC0;
    default:
        break;
    }
    return facing * 64;
}

int32_t key_time(int32_t frame_16_16) {
    return static_cast<int32_t>(std::lround(frame_16_16 * FRAME_TO_KEY_TIME));
}

// All actors of a render set share one instance, so a pose lasts only until the next actor of that
// set is posed. pose_actor therefore stores the render record straight after building the pose.
hwdisplay::ModelInstance& render_instance(int32_t render_set) {
    static hwdisplay::ModelInstance instances[matchdisplay::SPRITE_SET_TABLES];
    // Bound to the model as last loaded: one freed and loaded again would leave them on the old one.
    static uint32_t bound_to = ~0u;
    if (bound_to != players::player_model_loads()) {
        for (hwdisplay::ModelInstance& instance : instances)
            instance = players::default_skeleton();
        bound_to = players::player_model_loads();
    }
    return instances[render_set];
}

// The pose's heading in radians: a man at facing 0, 64, 128, 192 faces +y, +x, -y, -x, as the point query
// and the match have him (the pose turns the other way from the point query).
float pose_heading(int32_t fine_facing) {
    return static_cast<float>(-fine_facing * 2 * std::numbers::pi / 16384.0);
}

match::PlayerSlot* slot_of(const match::MatchPlayer& actor) {
    const match::PlayerRef ref = match::ref_of(actor);
    if (ref == match::NO_PLAYER)
        return nullptr;
    // References count from 1, with the team slots first and the officials after them. Index
    // TEAM_SLOTS is thus the first slot of the second team.
    const auto index = static_cast<int32_t>(ref) - 1;
    if (index >= match::TEAM_COUNT * match::TEAM_SLOTS)
        return &match::match_state.officials[index - match::TEAM_COUNT * match::TEAM_SLOTS];
    return &match::match_state.teams[index / match::TEAM_SLOTS].players[index % match::TEAM_SLOTS];
}

bool holds_ball(const match::MatchPlayer& actor) {
    const match::PlayerRef ref = match::ref_of(actor);
    // An empty role also holds NO_PLAYER, so without the first test an actor with no reference
    // would pass as the holder.
    return ref != match::NO_PLAYER &&
           (ref == match::match_state.roles.ball_carrier || ref == match::match_state.roles.ball_official);
}

// True when the man was queued.
bool pose_actor(match::MatchPlayer& actor, int32_t render_set, bool ball_in_figure) {
    ActorRender& render = actor_render(actor);
    double corners[8][3];
    for (int32_t c = 0; c < 8; ++c) {
        const int32_t dx = (c & 1) != 0 ? BOX_HALF_WIDTH : -BOX_HALF_WIDTH;
        const int32_t dy = (c & 2) != 0 ? BOX_HEIGHT : 0;
        const int32_t dz = (c & 4) != 0 ? BOX_HALF_WIDTH : -BOX_HALF_WIDTH;
        // The corners go to the visibility test with x and y negated, while the middle below keeps
        // its signs. The two sets cannot be swapped.
        corners[c][0] = -(render.position[0] + dx) * TO_DISPLAY;
        corners[c][1] = -(render.position[1] + dy) * TO_DISPLAY;
        corners[c][2] = (render.position[2] + dz) * TO_DISPLAY;
    }
    // The box's middle sets the scale that picks the level of detail.
    const double middle[3] = {render.position[0] * TO_DISPLAY,
                              (render.position[1] + BOX_HEIGHT / 2) * TO_DISPLAY,
                              render.position[2] * TO_DISPLAY};
    const int visible = software() ? matchdisplay::project_player_bounds(8, corners)
                                   : hwdisplay::hw_points_visible(8, corners);
    // An unseen actor keeps the level last picked for him, and only that level's drawn flag is
    // cleared.
    if (visible == 0) {
        render.drawn[render.level] = 0;
        return false;
    }
    int32_t camera[3];
    matchdisplay::to_camera_space(gfx2d::round_to_int(middle[0]), gfx2d::round_to_int(middle[1]),
                                  gfx2d::round_to_int(middle[2]), camera);
    const double focal = matchdisplay::FOCAL_LENGTH;
    // The scale falls with depth: 0.5 at one focal length, 0.1 at nine. A point behind the camera
    // plane counts as 1.0, which keeps the divisor from reaching zero.
    const double scale = camera[2] >= 0 ? focal / (focal + camera[2]) : 1.0;
    const double far_limit = player_drawing.detail_setting == 2 ? 0.08 : 0.13;
    // Level 0 is the nearest. A scale of 0.1 gives level 2 under the usual limit of 0.13, but
    // level 1 when detail setting 2 lowers the limit to 0.08.
    render.level = scale > 0.4 ? 0 : (scale < far_limit ? 2 : 1);
    render.drawn[render.level] = 1;

    const bool hardware = !software();
    const int32_t record = hardware ? scene_record_of(actor) : 0;
    if (hardware)
        hwdisplay::scene.levels[record] = render.level;
    // The hardware scene has an instance for each record and level, because it draws the models
    // later. The software figure can use the shared one.
    hwdisplay::ModelInstance& instance =
        hardware ? hwdisplay::record_model(record, render.level) : render_instance(render_set);
    if (hardware && instance.model == nullptr)
        return false;
    match::AnimSlot main{};
    main.anim = render.anim;
    main.time = render.frame;
    match::AnimSlot overlay{};
    overlay.anim = render.blend_anim;
    overlay.time = render.blend_frame;
    const float position[3] = {static_cast<float>(middle[0]),
                               static_cast<float>(render.position[1] * TO_DISPLAY),
                               static_cast<float>(middle[2])};
    players::set_model_variant(instance, ball_in_figure ? 0 : 1);
    // The range is tested before the table is read, and a negative animation would pass as a huge
    // index without the first test.
    if (main.anim < 0 || static_cast<uint32_t>(main.anim) >= players::ANIM_SLOTS ||
        players::anim_table[main.anim].paf == nullptr)
        return false; // nothing to pose him from
    players::build_player_pose(instance, main, position, pose_heading(render.facing), &overlay,
                               hardware && ball_in_figure ? 1 : 0, render.mirrored != 0,
                               render.blend_mirrored != 0);
    if (hardware) {
        // The scene draws the posed model in its passes; the software figure is not queued.
        instance.active = 1;
        return true;
    }
    matchdisplay::store_player_render_record(instance.render_records,
                                             matchdisplay::sprite_set_tables[render_set], NORMAL_SIZE,
                                             ball_in_figure ? 1 : 0);
    return true;
}

} // namespace

PlayerDrawing player_drawing{};

void reset_player_drawing() {
    player_drawing = PlayerDrawing{};
}

ActorRender& actor_render(const match::MatchPlayer& actor) {
    const match::PlayerRef ref = match::ref_of(actor);
    // An actor without a reference, or with one beyond the table, gets entry 0, which is also the
    // first reference's record. The caller therefore always has a valid reference, but should pass
    // an actor of the match.
    const int32_t index = ref == match::NO_PLAYER ? 0 : static_cast<int32_t>(ref) - 1;
    return player_drawing.actors[index < ACTOR_COUNT ? index : 0];
}

// The picture is decoded only for its palette, and its pixels are freed at once. The team kits
// must already hold their palettes, since these are copied over the picture's colours.
void setup_match_display(const char* palette_name) {
    uint32_t size = 0;
    void* file = platform::load_file(palette_name, &size);
    gfx2d::LbmSize picture;
    uint8_t* pixels = gfx2d::decode_lbm(file, size, match_palette, palette_name, &picture);
    base::free_memory(pixels);
    base::free_memory(file);
    // Colour 0 is forced to black whatever the picture holds.
    match_palette[0] = match_palette[1] = match_palette[2] = 0;
    host::Surface* page = platform::display_state.back_surface;
    if (software() && page != nullptr) {
        // The plain page goes on show before the match's colours are set: in the loading picture's colours
        // it would be one bright colour from edge to edge, kept by a window until the match's first frame.
        gfx2d::black_out_palette_at_once();
        int32_t pitch = 0;
        uint8_t* pixels_of_page = platform::lock_any_surface(page, &pitch, nullptr);
        for (int32_t row = 0; row < 480; ++row)
            std::memset(pixels_of_page + static_cast<ptrdiff_t>(row) * pitch, gfx2d::palette_map::MATCH_FILL,
                        640);
        platform::unlock_any_surface(page, pixels_of_page);
        platform::flip_screen();
    }
    // Each kit palette is 120 bytes, or 40 colours of three bytes. This must follow the decoding,
    // which would otherwise overwrite the kit colours.
    for (int32_t team = 0; team < 2; ++team) {
        std::memcpy(player_drawing.team_palettes[team], matchdisplay::team_kits[team].palette, 120);
        const int32_t first =
            team == 0 ? gfx2d::palette_map::HOME_KIT_FIRST : gfx2d::palette_map::AWAY_KIT_FIRST;
        std::memcpy(match_palette + first * 3, player_drawing.team_palettes[team], 120);
    }
    // The whole palette is set last, in one go, so no half-built mix of picture and kit colours is
    // shown.
    gfx2d::set_palette_range_6bit(match_palette, 0, 256);
}

void free_player_draw_buffers() {
    std::memset(player_drawing.team_palettes, 0, sizeof player_drawing.team_palettes);
    matchdisplay::free_team_sprites();
}

void refresh_actor_render_record(match::MatchPlayer& actor) {
    ActorRender& render = actor_render(actor);
    // The match keeps height in z, while the records and the display keep it in the second place,
    // so y and z change places here.
    render.position[0] = render_value(actor.x, actor.x_frac);
    render.position[1] = render_value(actor.z, actor.z_frac);
    render.position[2] = render_value(actor.y, actor.y_frac);
    render.facing = drawing_facing(actor);
    render.anim = static_cast<int32_t>(actor.anim_index);
    render.frame = key_time(actor.anim_frame);
    render.mirrored = static_cast<uint8_t>(actor.anim_flags & 1);
    render.blend_mirrored = static_cast<uint8_t>(actor.overlay_flags & 1);
    const auto overlay = static_cast<int32_t>(actor.overlay_anim);
    // An overlay counts only with animation data behind it and an index inside the table.
    // Otherwise blend_anim is -1, the value draw_actor tests to fall back on the main animation.
    if (actor.overlay_paf != 0 && overlay >= 0 && overlay < static_cast<int32_t>(players::ANIM_SLOTS)) {
        render.blend_anim = overlay;
        render.blend_frame = key_time(actor.overlay_frame);
    } else {
        render.blend_anim = -1;
        render.blend_frame = 0;
    }
    if (replay_viewing != 0) {
        // The channels' interpolation words: a replay frame is shown as it was recorded.
        match::PlayerSlot* slot = slot_of(actor);
        if (slot != nullptr) {
            slot->anim.main.flags = 0;
            slot->anim.overlay.flags = 0;
        }
    }
}

void refresh_actor_render_state() {
    match::MatchState& state = match::match_state;
    for (match::PlayerSlot& official : state.officials)
        refresh_actor_render_record(official.player);
    const int32_t per_team = state.globals.player_count_per_team;
    // Only the slots in use are refreshed; queue_players walks the same range, so it draws no
    // stale record.
    for (match::MatchTeam& team : state.teams)
        for (int32_t slot = 0; slot < per_team && slot < match::TEAM_SLOTS; ++slot)
            refresh_actor_render_record(team.players[slot].player);
}

// Projects the actor's own position from whole field units, leaving out the fraction: 128 units
// become 50 display units. The outputs are written only when the result is true, so a caller must
// test it.
bool project_actor_point(const match::MatchPlayer& actor, int32_t* x, int32_t* y) {
    const auto display = [](int16_t v) { return static_cast<int32_t>(std::lround(v * DISPLAY_UNITS)); };
    int32_t camera[3];
    matchdisplay::to_camera_space(display(actor.x), display(actor.z), display(actor.y), camera);
    if (camera[2] <= 0)
        return false;
    matchdisplay::project_point(camera[0], camera[1], camera[2], x, y);
    return true;
}

// A held ball is shown in one of two ways. If the animation has contact data, the ball is placed
// at the hand and drawn on its own; if not, it is drawn as part of the figure and held is set.
// This is settled before posing because pose_actor picks the model variant by it.
void draw_actor(match::MatchPlayer& actor, int32_t render_set) {
    BallDrawing& ball = player_drawing.ball;
    bool ball_in_figure = false;
    if (holds_ball(actor)) {
        const ActorRender& render = actor_render(actor);
        const bool blended = render.blend_anim >= 0;
        // The overlay animation, when there is one, decides where the hand is.
        const int32_t anim = blended ? render.blend_anim : render.anim;
        const int32_t frame = blended ? render.blend_frame : render.frame;
        const match::MatchBall& match_ball = match::match_state.ball;
        ball.previous[0] = match_ball.x;
        ball.previous[1] = match_ball.y;
        if (anim >= 0 && players::anim_has_contact_data(static_cast<uint32_t>(anim)) != 0) {
            const int32_t point =
                anim == HAND_POINT_ANIM || (actor.anim_flags & 1) != 0 ? CATCH_HAND : OTHER_HAND;
            int32_t hand[3] = {};
            players::get_anim_point_position(nullptr, hand, nullptr, static_cast<uint32_t>(anim),
                                             static_cast<uint32_t>(frame), point, render.facing);
            // The hand's offset is added in 24.8 units before scaling, and the cast drops the
            // fraction: 25600 + 2560 = 28160 gives 42.97, stored as 42.
            for (int i = 0; i < 3; ++i)
                ball.position[i] = static_cast<int32_t>((render.position[i] + hand[i]) * TO_DISPLAY);
            ball.held = 0;
        } else {
            ball_in_figure = true;
            ball.held = 1;
            ball.position[0] = static_cast<int32_t>(render.position[0] * TO_DISPLAY);
            // The lift is 65536 in 24.8 units, about 100 display units above the holder's base.
            ball.position[1] = static_cast<int32_t>((render.position[1] + HELD_BALL_LIFT * 256) * TO_DISPLAY);
            ball.position[2] = static_cast<int32_t>(render.position[2] * TO_DISPLAY);
        }
    }
    // A holder who could not be posed leaves the ball to be drawn on its own.
    if (!pose_actor(actor, render_set, ball_in_figure) && ball_in_figure)
        ball.held = 0;
}

void queue_players() {
    match::MatchState& state = match::match_state;
    BallDrawing& ball = player_drawing.ball;
    // The flags are cleared before the actors are drawn, because draw_actor sets held only for a
    // holder and would leave last frame's value standing.
    ball.held = 0;
    ball.queued = 0;
    const int32_t per_team = state.globals.player_count_per_team;
    for (int32_t t = 0; t < match::TEAM_COUNT; ++t)
        for (int32_t slot = 0; slot < per_team && slot < match::TEAM_SLOTS; ++slot)
            draw_actor(state.teams[t].players[slot].player, t);
    // The teams use render sets 0 and 1, the first three officials set 2 and any others set 3.
    for (int32_t o = 0; o < match::OFFICIAL_COUNT; ++o)
        draw_actor(state.officials[o].player, o < 3 ? 2 : 3);
    ball.visible = ball.held == 0 ? 1 : 0;
    if (ball.held != 0)
        return;
    const auto display = [](int32_t fixed) {
        // The 16.16 value is cut to whole units, then scaled and rounded with halves away from
        // zero: 32 units give 12.5 and so 13, and -32 units give -13.
        const double v = (fixed >> 16) * DISPLAY_UNITS;
        return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
    };
    // A ball in a hand is where the hand put it; a free one is where the match put it. Both displays
    // draw it from here: the 3D scene takes its place and spin as they are.
    if (state.roles.ball_carrier == match::NO_PLAYER && state.roles.ball_official == match::NO_PLAYER) {
        ball.position[0] = display(state.ball.x);
        ball.position[1] = display(state.ball.z);
        ball.position[2] = display(state.ball.y);
    }
    for (int i = 0; i < 3; ++i)
        ball.spin[i] = state.ball.rot_angle[i] & 0x3FFF;
    // Only the software display queues the ball as a sprite, so queued stays 0 on the hardware
    // display.
    if (software()) {
        gfx2d::Matrix3 orientation{};
        matchdisplay::make_rotation_matrix(ball.spin[0], ball.spin[1], ball.spin[2], orientation);
        const double point[3] = {static_cast<double>(ball.position[0]), static_cast<double>(ball.position[1]),
                                 static_cast<double>(ball.position[2])};
        matchdisplay::queue_sprite_at_point(matchdisplay::sw_display.ball.offsets, point, orientation);
        ++ball.queued;
    }
}

void draw_players() {
    // Queuing comes first, since display_3D_man draws from what it has gathered.
    queue_players();
    matchdisplay::display_3D_man();
}

} // namespace orb::presentation
