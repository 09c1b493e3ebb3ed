/*
 * Works out each tick where a set of cameras stands and aims, and gives the view of one of them to
 * the renderer. update_camera takes the ball or the replay's target as its point, lets
 * set_camera_goals write goals into the camera records, applies a running request, eases the
 * records towards their goals and copies the chosen one into the view globals. Requests for
 * close-ups and stoppages borrow a camera until the match's stoppage countdown reaches zero, with
 * one more request able to wait behind them. Positions are doubles in camera units and angles are
 * steps, 16384 to a turn.
 */
#include "presentation/cameras.h"
#include "players/positioning.h"
#include "players/set_shots.h"
#include "players/team_ai_phases.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/heap.h"
#include "base/program.h"
#include "gfx2d/trig.h"
#include "hwdisplay/services.h"
#include "match/records.h"
#include "platform/match_keys.h"
#include "platform/random.h"
#include "platform/window.h"
#include "players/anim_control.h"
#include "players/anim_table.h"
#include "players/human_control.h"
#include "players/locomotion.h"
#include "players/skeleton.h"
#include "presentation/hud.h"
#include "presentation/replay.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::presentation {

int32_t set_piece_camera_hint = 0;
int32_t fight_camera_distance = 0;
int32_t fight_camera_height = 0;

// The finished view. copy_camera_view fills it from camera_output each tick, and set_camera_eye
// writes the position straight in, so a cut shows at once.
int32_t camera_x = 0;
int32_t camera_height = 0;
int32_t camera_z = 0;
int32_t camera_pitch = 0;
int32_t camera_yaw = 0;
double field_of_view = 50.0;
// A starting value, replaced at the first copy_camera_view, which gives about 515 for 50 degrees.
double focal_length = 686.0;
int32_t camera_type = 3;
// Set by a camera key, a picked replay target or a demo switch. update_camera clears it each tick
// of live play but leaves it standing in a replay, where steer_replay_camera reads it.
uint32_t camera_changed = 0;
// Quarter turns, kept in 0..3 by masking.
int32_t orbit_direction = 0;
// Steps of 500 units, kept in 0..2.
int32_t orbit_height_step = 0;
uint8_t last_camera_phase = 0;
CameraState cameras[CAMERA_TYPES];
// Points into `cameras` or at a request's camera. set_camera_goals reads it before update_camera
// chooses again, so there it still means last tick's camera.
CameraState* camera_output = &cameras[3];
CameraRequest camera_request;
uint32_t camera_request_pending = 0;
// A queue of one on the heap, owned here. A newer request overwrites a waiting one, and
// drop_queued_request frees it.
CameraRequest* queued_camera_request = nullptr;
// Keeps its values between calls: in a phase request_stoppage_camera does not list, the eye comes
// from whichever request filled this last.
int32_t camera_eye_staging[3] = {};
// Requests hold pointers to these values rather than copies, so writing here moves the aim of a
// running request at its next update.
int32_t camera_target_values[3] = {};
int32_t camera_reference_values[3] = {};
int32_t demo_camera_countdown = 0;

namespace {

constexpr double STEPS_PER_RADIAN = gfx2d::STEPS_PER_RADIAN;
constexpr double DEFAULT_FOV = 50.0;
constexpr int32_t HALF_TURN = 8192;
// Type 9 is left out, as it is steered by the mouse in a replay.
constexpr uint8_t DEMO_TYPES[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr int32_t DEMO_TICKS = 620;
// A countdown too long to run out, so the view stays until release_rules_camera ends it.
constexpr int32_t HOLD_FOR_RULES = 0x7FFFFFFF;
constexpr int32_t PLAYER_CAMERA = 7;

// Mouse position the replay camera measured its last motion from.
int32_t last_mouse_x = 0;
int32_t last_mouse_y = 0;
// Eye minus target in camera units, kept between ticks so that the eye travels along with a moving
// target.
double replay_offset[3] = {};

// Starting values of one camera. A max_speed of 0 makes move_camera use its own limit of 300 a
// tick.
struct Defaults {
    uint32_t flags;
    double eye[3];
    int32_t distance;
    int32_t response;
    double max_speed;
};
// Indexed by camera type, so the order of the rows matters.
constexpr Defaults DEFAULTS[CAMERA_TYPES] = {
    {115194, {0, 1000, -2693}, 2500, 400, 100.0},   {115194, {0, 1200, -1300}, 1200, 400, 100.0},
    {128498, {0, 1500, -6400}, 500, 550, 9000.0},   {123130, {0, 2000, -2000}, 0, 450, 100.0},
    {123386, {-2000, 2000, -2000}, 0, 450, 9000.0}, {120314, {1500, 800, 0}, 1500, 450, 9000.0},
    {120314, {-1500, 800, 0}, 1500, 450, 9000.0},   {8702, {0, 800, -6400}, 0, 400, 0.0},
    {123390, {0, 1200, -1300}, 1200, 400, 100.0},   {506, {0, 1200, -1300}, 1200, 400, 100.0},
};

bool hardware_mode() {
    return base::switches.hardware_mode != 0;
}

bool live() {
    return replay_viewing == 0;
}

int32_t to_camera_units(int32_t world) {
    return gfx2d::round_to_int(world * CAMERA_UNITS_PER_WORLD_UNIT);
}

// The shift rounds down, not towards zero: minus a half, held as -32768, gives -1.
int32_t whole(int32_t fixed) {
    return fixed >> 16;
}

// The point the cameras follow on a man's figure.
constexpr int FOLLOWED_POINT = 8;

// That point of a man at his frame, relative to where he stands, in whole field units held as 16.16
// (x, height, y).
void followed_point(const match::MatchPlayer& actor, int32_t out[3]) {
    int32_t x = 0;
    int32_t height = 0;
    int32_t y = 0;
    players::get_anim_point(x, height, y, actor, actor.anim_index, whole(actor.anim_frame),
                            actor.facing & 255, FOLLOWED_POINT);
    // Back to 16.16, which fits an int32 only while the offset stays within -32768..32767.
    out[0] = x * 65536;
    out[1] = height * 65536;
    out[2] = y * 65536;
}

// Into [-8192, 8192): a difference of exactly half a turn is taken the other way.
double wrap_half_turn(double angle) {
    // Loops rather than a single correction, so a value several turns out also comes home: 10000
    // becomes -6384.
    while (angle >= HALF_TURN)
        angle -= 2 * HALF_TURN;
    while (angle < -HALF_TURN)
        angle += 2 * HALF_TURN;
    return angle;
}

// An eased step towards a goal: the acceleration is the remaining distance over the response, replaced
// by the braking that stops exactly at the goal when that is larger and the speed already heads there.
void ease(double difference, double* speed, double* acceleration, int32_t response) {
    // Already there: leaving now also avoids dividing by zero in the braking.
    if (difference == 0)
        return;
    // Braking is speed squared over twice the distance. At speed 10 with 100 to go and a response
    // of 400 it is -0.5 against a pull of 0.25, so the braking wins and the camera slows.
    const double braking = -(*speed * *speed) / (2 * difference);
    *acceleration = difference / (response != 0 ? response : 400);
    // The sign test keeps braking out when the speed points away from the goal; there the plain
    // pull has to turn it round first.
    if (std::abs(*acceleration) < std::abs(braking) && *speed * difference > 0)
        *acceleration = braking;
}

double source_value(const CameraSource& source, int axis) {
    const int32_t* value = source.value[axis];
    if (value == nullptr)
        return 0;
    // Kind 2 reads just the low 16 bits as a signed number, so its values must stay within
    // -32768..32767: 70000 would read as 4464.
    const int32_t raw = source.kind == 2 ? static_cast<int16_t>(*value) : *value;
    return raw * source.scale[axis];
}

void apply_source(const CameraSource& source, double out[3]) {
    // An axis without a source keeps what the camera already has, unlike source_value, which gives
    // 0 for it.
    for (int axis = 0; axis < 3; ++axis)
        if (source.value[axis] != nullptr)
            out[axis] = source_value(source, axis);
}

void drop_queued_request() {
    if (queued_camera_request != nullptr) {
        base::free_memory(queued_camera_request);
        queued_camera_request = nullptr;
    }
}

// Starts a request: eye placed and target aimed at unless its flags say not, the countdown set.
void start_request(const CameraRequest& request) {
    // The request is copied but the pointers in its sources are not followed, so the values they
    // point at must outlive it.
    camera_request = request;
    if (camera_request.camera == nullptr)
        camera_request.camera = &cameras[PLAYER_CAMERA];
    CameraState& camera = *camera_request.camera;
    // Bit 1 leaves the eye where it is. Otherwise the view cuts there with all eye speeds at zero.
    // The eye must be placed before the aim below, which measures its angles from it.
    if ((camera_request.flags & 1) == 0)
        set_camera_eye(camera, camera_request.eye[0], camera_request.eye[1], camera_request.eye[2]);
    if ((camera_request.flags & 2) == 0) {
        double target[3];
        for (int axis = 0; axis < 3; ++axis)
            target[axis] = std::trunc(source_value(camera_request.target, axis));
        set_camera_look_at(camera, target[0], target[1], target[2]);
    }
    // The hold becomes the match's stoppage countdown, and update_camera_request ends the request
    // when that reaches zero.
    match::match_state.globals.stoppage_countdown = camera_request.hold;
    camera_request_pending = 1;
}

// The target point of the replay viewer's kinds, or false for another kind.
bool replay_target_point(int32_t out[3]) {
    // A man gives his ground position with the height of his followed point; the ball gives all
    // three of its own. On false, `out` is untouched and the caller keeps its earlier point.
    if (replay_target_kind == 1) {
        const match::MatchPlayer* actor = match::player_at(replay_target);
        if (actor == nullptr)
            return false;
        int32_t point[3] = {};
        followed_point(*actor, point);
        out[0] = to_camera_units(actor->x);
        out[1] = to_camera_units(whole(point[1]));
        out[2] = to_camera_units(actor->y);
        return true;
    }
    if (replay_target_kind == 2) {
        const match::MatchBall& ball = match::match_state.ball;
        out[0] = to_camera_units(whole(ball.x));
        out[1] = to_camera_units(whole(ball.z));
        out[2] = to_camera_units(whole(ball.y));
        return true;
    }
    return false;
}

// The hardware display's pick of a replay target under the mouse; nothing to pick in software mode.
int pick_replay_target(int32_t mouse_x, int32_t mouse_y) {
    if (!hardware_mode())
        return 0;
    // A hit is less than 15 off on both screen axes, so 14 counts and 15 does not. The points go
    // in as world units, not camera units.
    const auto near = [&](int32_t x, int32_t height, int32_t y) {
        double sx = 0;
        double sy = 0;
        const double point[3] = {static_cast<double>(x), static_cast<double>(height), static_cast<double>(y)};
        return hwdisplay::project_world_to_screen(point, &sx, &sy) != 0 && std::abs(sx - mouse_x) < 15 &&
               std::abs(sy - mouse_y) < 15;
    };
    const auto try_actor = [&](match::MatchPlayer& actor) {
        int32_t point[3] = {};
        followed_point(actor, point);
        if (!near(actor.x, whole(point[1]), actor.y))
            return false;
        replay_target_kind = 1;
        replay_target = match::ref_of(actor);
        return true;
    };
    // The first hit wins, not the nearest. Men are tried before the ball, so a man standing over
    // it is picked instead.
    for (int team = 0; team < match::TEAM_COUNT; ++team)
        for (int slot = 0; slot < match::TEAM_SLOTS; ++slot)
            if (try_actor(match::team_player(team, slot)))
                return 1;
    for (int i = 0; i < match::OFFICIAL_COUNT; ++i)
        if (try_actor(match::official(i)))
            return 1;
    const match::MatchBall& ball = match::match_state.ball;
    if (near(whole(ball.x), whole(ball.z), whole(ball.y))) {
        // replay_target keeps its old man here; the kind alone says that the ball is followed.
        replay_target_kind = 2;
        return 1;
    }
    return 0;
}

bool key_latched(uint8_t key) {
    // Reading the latch clears it, so one press acts once. Call this only where the key would be
    // acted on, or the press is lost.
    if (platform::key_latch_table[key] == 0)
        return false;
    platform::key_latch_table[key] = 0;
    return true;
}

bool key_held(uint8_t key) {
    return platform::key_state_table[key] != 0;
}

// The replay camera: orbit and distance by the mouse's motion, the field of view with the second button.
void steer_replay_camera(const int32_t target[3]) {
    CameraState& camera = cameras[9];
    for (int axis = 0; axis < 3; ++axis)
        camera.look_reference[axis] = target[axis];
    const auto mouse_x = static_cast<int32_t>(platform::window_state.mouse_x);
    const auto mouse_y = static_cast<int32_t>(platform::window_state.mouse_y);
    // While the change flag stands, the offset is measured afresh from where the eye is. The keep
    // flags are dropped because move_camera would otherwise overwrite the goal set below with its
    // own distance rule.
    if (camera_changed != 0) {
        for (int axis = 0; axis < 3; ++axis)
            replay_offset[axis] = camera.eye[axis] - camera.look_reference[axis];
        camera.flags &= ~(CAM_KEEP_X | CAM_KEEP_HEIGHT | CAM_KEEP_Z);
    } else {
        const int32_t dx = mouse_x - last_mouse_x;
        const int32_t dy = mouse_y - last_mouse_y;
        if ((platform::window_state.mouse_buttons & 2) != 0) {
            // A quarter of a degree for each unit of vertical mouse motion.
            camera.fov_goal = std::clamp(camera.fov_goal + dy * 0.25, 10.0, 86.0);
        } else {
            // 16 steps for each unit of sideways motion, so 1024 units take the eye once round the
            // target.
            const double turn = dx * 16 * gfx2d::RADIANS_PER_STEP;
            const double ox = replay_offset[0] * std::cos(turn) - replay_offset[2] * std::sin(turn);
            const double oz = replay_offset[2] * std::cos(turn) + replay_offset[0] * std::sin(turn);
            const double across = std::hypot(ox, oz);
            // Distance over the ground only, 8 units for each unit of motion. The height part of
            // the offset does not change here.
            const double wanted = std::clamp(across + dy * 8.0, 300.0, 1500.0);
            // With the eye straight above the target there is no direction to scale along, so the
            // offset stays and the division by zero is avoided.
            const double scale = across > 0 ? wanted / across : 1.0;
            replay_offset[0] = ox * scale;
            replay_offset[2] = oz * scale;
        }
    }
    // Sets the goal alone; move_camera then eases the eye to it.
    for (int axis = 0; axis < 3; ++axis)
        camera.eye_goal[axis] = camera.look_reference[axis] + replay_offset[axis];
    // Stored in both branches, so the first motion after a change starts from here and the view
    // does not jump.
    last_mouse_x = mouse_x;
    last_mouse_y = mouse_y;
}

// Type 3's reference from a ground point in world units, 2000 behind it.
void overhead_reference(int32_t world_x, int32_t world_y) {
    // The height of the reference is left alone.
    cameras[3].look_reference[0] = world_x * CAMERA_UNITS_PER_WORLD_UNIT;
    cameras[3].look_reference[2] = world_y * CAMERA_UNITS_PER_WORLD_UNIT - 2000;
}

} // namespace

// ---- records ----

void reset_camera_type(int32_t type) {
    // A negative type resets them all by calling back for each; one past the end is ignored.
    if (type < 0) {
        for (int32_t n = 0; n < CAMERA_TYPES; ++n)
            reset_camera_type(n);
        return;
    }
    if (type >= CAMERA_TYPES)
        return;
    CameraState& camera = cameras[type];
    // Clears speeds, references and zoom as well. move_camera later fills in the zoom values still
    // at zero.
    camera = CameraState{};
    const Defaults& made = DEFAULTS[type];
    camera.flags = made.flags;
    camera.distance = made.distance;
    camera.response = made.response;
    for (int axis = 0; axis < 3; ++axis) {
        camera.eye[axis] = made.eye[axis];
        camera.eye_goal[axis] = made.eye[axis];
        camera.eye_max_speed[axis] = made.max_speed;
        camera.out_eye[axis] = static_cast<int32_t>(made.eye[axis]);
    }
    if (type == 2)
        camera.fov_goal = 20.0;
    if (type == 3) {
        // Seen from the default eye at (0, 2000, -2000) this is 2001 down and 2001 ahead, a pitch
        // of 2048 steps or 45 degrees.
        camera.look_at[0] = 0;
        camera.look_at[1] = -1;
        camera.look_at[2] = 1;
    }
    if (type == 4) {
        camera.zoom_out_rate = 0.5;
        camera.zoom_in_rate = 0.7;
    }
    if (type == 8) {
        // Both are set so that the view starts at 60 degrees instead of zooming there.
        camera.fov_goal = 60.0;
        camera.fov = 60.0;
    }
}

void reset_cameras() {
    // Frees a waiting request before the state is cleared, so its memory is not leaked.
    drop_queued_request();
    reset_camera_type(-1);
    camera_request = CameraRequest{};
    camera_request_pending = 0;
    camera_type = 3;
    camera_changed = 0;
    camera_output = &cameras[3];
    orbit_direction = 0;
    orbit_height_step = 0;
    last_camera_phase = 0;
    demo_camera_countdown = 0;
    camera_x = camera_height = camera_z = camera_pitch = camera_yaw = 0;
    field_of_view = DEFAULT_FOV;
    focal_length = 686.0;
    std::memset(camera_eye_staging, 0, sizeof camera_eye_staging);
    std::memset(camera_target_values, 0, sizeof camera_target_values);
    std::memset(camera_reference_values, 0, sizeof camera_reference_values);
}

void init_cameras() {
    // Less than reset_cameras: the chosen type, the orbit's settings and the demo countdown stay.
    // The request record stays too, but without the pending flag update_camera does not use it.
    camera_request_pending = 0;
    drop_queued_request();
    reset_camera_type(-1);
    set_camera_eye(cameras[3], 0, 2000, -2000);
    set_camera_look_at(cameras[3], 0, 0, 0);
}

// A cut: eye, goal and reference all become the point and the speeds stop, so move_camera has
// nothing left to ease unless distance keeping sets a new goal.
void set_camera_eye(CameraState& camera, double x, double height, double z) {
    const double point[3] = {x, height, z};
    for (int axis = 0; axis < 3; ++axis) {
        camera.eye_goal[axis] = point[axis];
        camera.look_reference[axis] = point[axis];
        camera.eye[axis] = point[axis];
        camera.out_eye[axis] = gfx2d::round_to_int(point[axis]);
        camera.eye_speed[axis] = 0;
        camera.eye_acceleration[axis] = 0;
    }
    // Written for whichever camera is passed, shown or not; the next copy_camera_view puts the
    // shown one back.
    camera_x = camera.out_eye[0];
    camera_height = camera.out_eye[1];
    camera_z = camera.out_eye[2];
}

namespace {

// The last aim each camera of the set worked out: a camera whose eye and look-at point have not moved
// since (most of them, at a stoppage) takes its angles from here instead of working them out again.
struct AimMemo {
    uint64_t offset[3] = {~uint64_t{0}, ~uint64_t{0}, ~uint64_t{0}}; // no difference has these bits
    double across = 0;
    double pitch = 0;
    double yaw = 0;
};
// Matched to `cameras` by index. Resetting a camera need not clear its memo, because the result
// depends on the eye-to-target offset alone.
AimMemo aim_memos[CAMERA_TYPES];

// Pitch and yaw goals from the eye to the look-at point; unchanged when the two coincide.
void aim_goals(CameraState& camera, bool pitch, bool yaw) {
    const double dx = camera.look_at[0] - camera.eye[0];
    const double dh = camera.look_at[1] - camera.eye[1];
    const double dz = camera.look_at[2] - camera.eye[2];
    // Compared as bits, so 0.0 and -0.0 count as different; atan2 can tell them apart.
    const uint64_t offset[3] = {std::bit_cast<uint64_t>(dx), std::bit_cast<uint64_t>(dh),
                                std::bit_cast<uint64_t>(dz)};
    // Cameras outside the set (a replay's saved ones) work it out each time.
    const uintptr_t at = reinterpret_cast<uintptr_t>(&camera) - reinterpret_cast<uintptr_t>(cameras);
    // Stands in for a memo when the camera is not in the array. The distance is unsigned, so an
    // address below the array wraps to a huge number and fails the size test as well.
    AimMemo scratch;
    AimMemo& memo =
        at < sizeof cameras && at % sizeof(CameraState) == 0 ? aim_memos[at / sizeof(CameraState)] : scratch;
    if (!std::equal(offset, offset + 3, memo.offset)) {
        std::copy(offset, offset + 3, memo.offset);
        memo.across = std::hypot(dx, dz);
        if (memo.across != 0 || dh != 0) {
            // The height is negated so that looking down is positive: a point 100 below and 100
            // away gives 2048 steps.
            memo.pitch = std::atan2(-dh, memo.across) * STEPS_PER_RADIAN;
            memo.yaw = memo.across != 0 ? std::atan2(dx, dz) * STEPS_PER_RADIAN : 0.0;
        }
    }
    // Must come before the goals are written: for coinciding points the memo's angles were not
    // refreshed.
    if (memo.across == 0 && dh == 0)
        return;
    if (pitch)
        camera.pitch_goal = memo.pitch;
    // Straight up or down has no heading, so the yaw goal keeps its last value rather than
    // swinging to 0.
    if (yaw && memo.across != 0)
        camera.yaw_goal = memo.yaw;
}

} // namespace

void set_camera_look_at(CameraState& camera, double x, double height, double z) {
    // Turns the camera at once, where point_camera_at only names the point and lets move_camera
    // turn it. The goals are wrapped before they are copied, so the angles start in range.
    point_camera_at(camera, x, height, z);
    aim_goals(camera, true, true);
    wrap_camera_angles(camera);
    camera.pitch = camera.pitch_goal;
    camera.yaw = camera.yaw_goal;
    camera.pitch_speed = camera.yaw_speed = 0;
    camera.out_pitch = gfx2d::round_to_int(camera.pitch);
    camera.out_yaw = gfx2d::round_to_int(camera.yaw);
}

void point_camera_at(CameraState& camera, double x, double height, double z) {
    camera.look_at[0] = x;
    camera.look_at[1] = height;
    camera.look_at[2] = z;
}

bool wrap_camera_angles(CameraState& camera) {
    camera.yaw_goal = wrap_half_turn(camera.yaw_goal);
    camera.pitch_goal = wrap_half_turn(camera.pitch_goal);
    // True when both angles already equal their wrapped goals exactly.
    return camera.pitch == camera.pitch_goal && camera.yaw == camera.yaw_goal;
}

bool camera_eye_reached(const CameraState& camera) {
    // An exact comparison can succeed because move_camera puts the eye right on its goal once it
    // is less than 5 away.
    return camera.eye[0] == camera.eye_goal[0] && camera.eye[1] == camera.eye_goal[1] &&
           camera.eye[2] == camera.eye_goal[2];
}

void move_camera(CameraState& camera) {
    // One tick of motion for one camera. The aim is taken from the eye before it moves, so the
    // angles trail the eye by a tick. It reads nothing but the record, which
    // move_camera_unless_still depends on.
    aim_goals(camera, (camera.flags & CAM_AIM_PITCH) != 0, (camera.flags & CAM_AIM_YAW) != 0);

    struct Angle {
        uint32_t bit;
        double* angle;
        double* goal;
        double* speed;
        double* acceleration;
    } angles[2] = {
        {CAM_TURN_PITCH, &camera.pitch, &camera.pitch_goal, &camera.pitch_speed, &camera.pitch_acceleration},
        {CAM_TURN_YAW, &camera.yaw, &camera.yaw_goal, &camera.yaw_speed, &camera.yaw_acceleration}};
    for (const Angle& turn : angles) {
        if ((camera.flags & turn.bit) == 0)
            continue;
        // Takes the short way round: from 8000 to -8000 the difference of -16000 wraps to 384,
        // across the half turn.
        const double difference = wrap_half_turn(*turn.goal - *turn.angle);
        if (difference == 0)
            continue;
        // Angles gain four times the eased acceleration, up to 256 steps a tick, which is about
        // 5.6 degrees.
        ease(difference, turn.speed, turn.acceleration, camera.response);
        *turn.speed = std::clamp(*turn.speed + 4 * *turn.acceleration, -256.0, 256.0);
        // Less than a step away the angle lands on its goal and stops, so it does not swing about
        // it.
        if (std::abs(difference) < 1) {
            *turn.speed = 0;
            *turn.angle = *turn.goal;
        }
        *turn.angle = wrap_half_turn(*turn.angle + *turn.speed);
    }
    // From level to 45 degrees down; the yaw limit below allows a quarter turn either way.
    if ((camera.flags & CAM_CLAMP_PITCH) != 0)
        camera.pitch = std::clamp(camera.pitch, 0.0, 2048.0);
    if ((camera.flags & CAM_CLAMP_YAW) != 0)
        camera.yaw = std::clamp(camera.yaw, -4096.0, 4096.0);

    // Distance keeping: the eye goal on the line from the reference, `distance` away.
    const uint32_t keep[3] = {CAM_KEEP_X, CAM_KEEP_HEIGHT, CAM_KEEP_Z};
    const uint32_t alternative[3] = {CAM_ALT_X, CAM_ALT_HEIGHT, CAM_ALT_Z};
    if ((camera.flags & (CAM_KEEP_X | CAM_KEEP_HEIGHT | CAM_KEEP_Z)) != 0) {
        // Normally the line runs from the eye to the reference: with the reference at z 0, the eye
        // at -3000 and a distance of 2500, the goal is -2500. With an alternative bit it runs from
        // the reference to the fixed point, which puts the goal on the side away from that point.
        double d[3];
        for (int axis = 0; axis < 3; ++axis)
            d[axis] = (camera.flags & alternative[axis]) != 0
                          ? camera.alt_reference[axis] - camera.look_reference[axis]
                          : camera.look_reference[axis] - camera.eye[axis];
        // Gives coinciding points a direction, so the goal lies `distance` back along z.
        if (d[2] == 0)
            d[2] = 1;
        const double length = std::max(1.0, std::round(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2])));
        for (int axis = 0; axis < 3; ++axis)
            if ((camera.flags & keep[axis]) != 0)
                camera.eye_goal[axis] =
                    camera.look_reference[axis] - std::trunc(d[axis] * camera.distance / length);
    }

    // An axis without its bit does not move, even when its goal does.
    const uint32_t moves[3] = {CAM_EYE_X, CAM_EYE_HEIGHT, CAM_EYE_Z};
    for (int axis = 0; axis < 3; ++axis) {
        if ((camera.flags & moves[axis]) == 0)
            continue;
        const double difference = camera.eye_goal[axis] - camera.eye[axis];
        if (difference == 0)
            continue;
        ease(difference, &camera.eye_speed[axis], &camera.eye_acceleration[axis], camera.response);
        camera.eye_speed[axis] += camera.eye_acceleration[axis];
        // A limit of 0 means none was set, not that the axis is held still.
        const double limit = camera.eye_max_speed[axis] != 0 ? camera.eye_max_speed[axis] : 300.0;
        camera.eye_speed[axis] = std::clamp(camera.eye_speed[axis], -limit, limit);
        // Near the goal the eye is placed on it exactly and its speed cleared; this lets the
        // camera come to rest and be skipped by the still check.
        if (std::abs(difference) >= 5) {
            camera.eye[axis] += camera.eye_speed[axis];
        } else {
            camera.eye_speed[axis] = 0;
            camera.eye_acceleration[axis] = 0;
            camera.eye[axis] = camera.eye_goal[axis];
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        camera.out_eye[axis] = gfx2d::round_to_int(camera.eye[axis]);
    camera.out_pitch = gfx2d::round_to_int(camera.pitch);
    camera.out_yaw = gfx2d::round_to_int(camera.yaw);

    // A field of view of 0 means not set yet. This has to come before the zooming, which would
    // otherwise work from zero.
    if (camera.fov_goal == 0) {
        camera.fov_goal = camera.fov = camera.fov_rest = camera.out_fov = DEFAULT_FOV;
    }
    if (camera.fov == 0) {
        camera.fov = camera.fov_goal;
        camera.out_fov = camera.fov_rest;
    }
    if (camera.zoom_out_rate == 0)
        camera.zoom_out_rate = 0.5;
    if (camera.zoom_in_rate == 0)
        camera.zoom_in_rate = 1.0;
    if ((camera.flags & CAM_ZOOM) != 0) {
        // Going by the arithmetic, zoom_in_rate widens the angle and zoom_out_rate narrows it.
        // From 60 to 25 degrees at 0.5 takes 70 ticks, and min and max stop it at the goal.
        if (camera.fov < camera.fov_goal)
            camera.fov = std::min(camera.fov + camera.zoom_in_rate, camera.fov_goal);
        else if (camera.fov > camera.fov_goal)
            camera.fov = std::max(camera.fov - camera.zoom_out_rate, camera.fov_goal);
        camera.out_fov = camera.fov;
    }
}

void copy_camera_view(const CameraState& camera) {
    camera_x = camera.out_eye[0];
    // A floor on the shown height only; the camera's own record keeps the lower value.
    camera_height = std::max(camera.out_eye[1], hardware_mode() ? 200 : 300);
    camera_z = camera.out_eye[2];
    // The records hold signed angles, the view wants them counted from zero: -4096 becomes 12288.
    camera_pitch = camera.out_pitch & gfx2d::ANGLE_MASK;
    camera_yaw = camera.out_yaw & gfx2d::ANGLE_MASK;
    // An output not yet given a field of view shows the default.
    field_of_view = camera.out_fov > 0 ? std::clamp(camera.out_fov, 10.0, 90.0) : DEFAULT_FOV;
    // The constant turns degrees into half the angle in radians, so a narrower view gives a longer
    // focal length.
    focal_length = 240.0 / std::tan(field_of_view * 0.008726646259971648);
}

// ---- choosing the type ----

void select_camera_from_keys() {
    // Assigned, not added: a click that hits nothing clears the change flag. A camera key below
    // can still set it.
    if (hardware_mode() && replay_viewing != 0 && (platform::window_state.mouse_buttons & 1) != 0 &&
        mouse_on_replay_panel == 0)
        camera_changed =
            static_cast<uint32_t>(pick_replay_target(static_cast<int32_t>(platform::window_state.mouse_x),
                                                     static_cast<int32_t>(platform::window_state.mouse_y)));
    for (int key = 0; key < 9; ++key) {
        // The loop stops at the first latched key, even if it names the current type. Others stay
        // latched for a later call.
        if (!key_latched(platform::CAMERA_KEYS[key]))
            continue;
        int32_t type = key;
        if (key == 1 && replay_viewing != 0)
            type = 9;
        if (type != camera_type) {
            camera_type = type;
            camera_changed = 1;
        }
        break;
    }
    // All cameras are brought to the target together, so the new view starts on it instead of
    // gliding over. Without a target the point stays at the field's origin.
    if (replay_viewing != 0 && camera_changed != 0) {
        int32_t point[3] = {};
        get_replay_target_point(&point[0], &point[1], &point[2]);
        set_all_camera_targets(point[0], point[1], point[2]);
    }
}

void update_demo_camera() {
    if (teams::game_type != 0)
        return;
    // One tick at a time, however many ticks the frame runs.
    if (--demo_camera_countdown > 0)
        return;
    int32_t type = camera_type;
    // Draws again until the type differs, so every change is visible.
    while (type == camera_type)
        type = DEMO_TYPES[platform::random_number() % 9];
    // The countdown drops before it is tested, so the next change comes on the 620th call from
    // here. From its starting value of 0 the first call changes at once.
    demo_camera_countdown = DEMO_TICKS;
    camera_type = type;
    camera_changed = 1;
}

// ---- per tick ----

void update_orbit_camera(const int32_t target[3], bool snap) {
    CameraState& camera = cameras[8];
    const bool modifier = key_held(platform::KEY_LEFT_CONTROL) || key_held(platform::KEY_RIGHT_CONTROL);
    // The turn and height keys are taken only under these conditions, so otherwise their latches
    // are left for other readers.
    if (modifier && camera_type == 8) {
        if (key_latched(platform::KEY_ORBIT_TURN_LEFT))
            orbit_direction = (orbit_direction + 3) & 3;
        else if (key_latched(platform::KEY_ORBIT_TURN_RIGHT))
            orbit_direction = (orbit_direction + 1) & 3;
        if (key_latched(platform::KEY_ORBIT_RAISE))
            orbit_height_step = std::min(orbit_height_step + 1, 2);
        else if (key_latched(platform::KEY_ORBIT_LOWER))
            orbit_height_step = std::max(orbit_height_step - 1, 0);
    }
    // Works on the orbit camera whichever type is shown, one degree a call within 25..90. The zoom
    // is copied below without easing.
    if (key_held(platform::KEY_WIDEN_VIEW))
        camera.fov_goal = std::min(camera.fov_goal + 1.0, 90.0);
    else if (key_held(platform::KEY_NARROW_VIEW))
        camera.fov_goal = std::max(camera.fov_goal - 1.0, 25.0);
    camera.fov = camera.fov_goal;
    camera.distance = 0;
    int32_t dx = 0;
    int32_t dz = 0;
    int32_t unused = 0;
    // An arm of 1200 along z, turned by quarter turns of 4096 steps.
    gfx2d::rotate_point_xz(0, 0, 1200, &dx, &unused, &dz, orbit_direction * 4096);
    // The height above the target is 200, 700 or 1200 for the three height steps.
    const double point[3] = {static_cast<double>(target[0] - dx),
                             target[1] + 200.0 + 500.0 * orbit_height_step,
                             static_cast<double>(target[2] - dz)};
    for (int axis = 0; axis < 3; ++axis) {
        camera.look_reference[axis] = point[axis];
        camera.alt_reference[axis] = point[axis];
        camera.eye_goal[axis] = point[axis];
        // Snapping places the eye on its goal for a cut; otherwise move_camera brings it there.
        if (snap) {
            camera.eye[axis] = point[axis];
            camera.out_eye[axis] = gfx2d::round_to_int(point[axis]);
        }
    }
    // Along an axis of the field.
    if ((orbit_direction & 1) == 0)
        point_camera_at(camera, camera.eye[0], target[1], target[2]);
    else
        point_camera_at(camera, target[0], target[1], camera.eye[2]);
    camera.flags |= 0x1C04;
}

void set_camera_goals(const int32_t target[3]) {
    using match::match_state;
    const double tx = target[0];
    const double th = target[1];
    const double tz = target[2];
    // Prepares goals, references and zoom for the whole set, shown or not; move_camera does the
    // moving. In the chain below the first match decides the overhead view: a kicked ball in the
    // air comes before the phases, and those before the carrier.
    update_orbit_camera(target, false);
    // In these two modes the angles jump to the target instead of easing, and type 9 takes type
    // 1's place in the list.
    if (replay_viewing != 0 && (vcr_mode == 6 || vcr_mode == 8)) {
        for (int32_t type : {9, 0, 2, 4, 5, 6})
            set_camera_look_at(cameras[type], tx, th, tz);
    } else {
        for (int32_t type : {1, 0, 2, 4, 5, 6})
            point_camera_at(cameras[type], tx, th, tz);
    }
    // Fixed points either side of the centre for types 5 and 6. Where a camera has the alternative
    // bits, its eye goes to the side away from its point, so the two look from opposite sides.
    cameras[5].alt_reference[0] = -9600;
    cameras[5].alt_reference[1] = cameras[5].alt_reference[2] = 0;
    cameras[6].alt_reference[0] = 9600;
    cameras[6].alt_reference[1] = cameras[6].alt_reference[2] = 0;

    // The player camera follows the play whenever no request owns it, also while it is the chosen type: left
    // alone it would keep the last request's eye, zoom and aim, a close-up of an empty spot (after a goal
    // umpire's signal, of the stands behind the goal) until the next request comes.
    const bool type7_free = camera_request_pending == 0;
    const auto zoom7 = [&](double fov) {
        if (type7_free)
            cameras[PLAYER_CAMERA].fov_goal = fov;
    };
    CameraState& overhead = cameras[3];
    const match::MatchBall& ball = match_state.ball;
    const uint8_t phase = match_state.phase;
    const match::MatchPlayer* kicker = match::player_at(match_state.roles.set_kicker);
    const match::MatchPlayer* carrier = match::player_at(match_state.roles.ball_carrier);
    // Needs both state bits and no bounce so far. A ball still on its way up must pass a height of
    // 608 before the overhead view leaves for the landing point.
    const bool in_flight =
        (ball.state & 0x60) == 0x60 && ball.bounce_count == 0 && (whole(ball.z) > 608 || ball.vz < 0);
    if (live() && in_flight) {
        // Looks at where the ball will come down, wide while it rises and close once it falls.
        overhead_reference(ball.landing_x, ball.landing_y);
        const bool rising = ball.vz > 0;
        overhead.fov_goal = rising ? 60.0 : 30.0;
        zoom7(rising ? 40.0 : 25.0);
    } else if (phase == 41 || phase == 9) {
        overhead.look_reference[0] = tx;
        overhead.look_reference[2] = tz - 2000;
        overhead.fov_goal = 60.0;
        cameras[PLAYER_CAMERA].fov_goal = 40.0;
    } else if (phase == 20 || phase == 23 || phase == 24) {
        // In software mode the overhead camera keeps its earlier goals in these phases.
        if (hardware_mode()) {
            overhead.look_reference[0] = 0;
            overhead.look_reference[2] = -2000;
            overhead.fov_goal = 20.0;
        }
    } else if (live() && (phase == 42 || phase == 56 || phase == 8) && kicker != nullptr &&
               kicker->controller != 0) {
        overhead.fov_goal = 60.0;
        // Shows the spot aimed at while the kick is lined up, then the kicker once his kicking
        // animation runs.
        if (players::is_kicking_anim(kicker->anim_index) != 0)
            overhead_reference(kicker->x, kicker->y);
        else
            overhead_reference(kicker->aim_x, kicker->aim_y);
        zoom7(40.0);
    } else if (live() && (phase == 37 || phase == 38 || phase == 39 || phase == 54)) {
        overhead.fov_goal = 50.0;
        const int32_t mx = match_state.mark.x;
        const int32_t my = match_state.mark.y;
        // Seven eighths of the way from the centre to the mark: 800 becomes 700 and -800 becomes
        // -700.
        overhead_reference(mx - (mx >> 3), my - (my >> 3));
    } else if (live() && (phase == 13 || phase == 53)) {
        overhead.fov_goal = 30.0;
        overhead_reference(ball.landing_x, ball.landing_y);
        zoom7(30.0);
    } else if (live() && carrier != nullptr) {
        overhead.fov_goal = (carrier->flags & 2) != 0 ? 60.0 : 30.0;
        overhead_reference(carrier->x, carrier->y);
        zoom7(40.0);
    } else {
        overhead.fov_goal = 30.0;
        overhead.look_reference[0] = tx;
        overhead.look_reference[1] = 2000;
        overhead.look_reference[2] = tz - 2000;
        zoom7(25.0);
    }

    // While type 1 is shown its reference stays put and only its look-at point follows the play.
    if (camera_output != &cameras[1]) {
        cameras[1].distance = 1200;
        cameras[1].look_reference[0] = tx;
        cameras[1].look_reference[2] = tz;
    }
    // Live play in phases 4 and 5 holds type 0's reference where it was.
    if (!((phase == 4 || phase == 5) && live())) {
        cameras[0].distance = 2500;
        cameras[0].look_reference[0] = tx;
        cameras[0].look_reference[2] = tz;
        // A replay can jump between phases, so at these two changes all cameras are cut to the
        // ball or the kicker. The remembered phase makes it happen once per change.
        if (replay_viewing != 0 && phase != last_camera_phase) {
            if (phase == 10) {
                set_all_camera_targets(to_camera_units(whole(ball.x)), to_camera_units(whole(ball.z)),
                                       to_camera_units(whole(ball.y)));
            } else if (phase == 41 && last_camera_phase == 5 && kicker != nullptr) {
                set_all_camera_targets(to_camera_units(kicker->x), to_camera_units(kicker->z),
                                       to_camera_units(kicker->y));
            }
            last_camera_phase = phase;
        }
    }
    // With no request, this camera's reference goes back to the same spot as its starting eye in
    // DEFAULTS.
    if (type7_free) {
        point_camera_at(cameras[PLAYER_CAMERA], tx, th, tz);
        cameras[PLAYER_CAMERA].look_reference[0] = 0;
        cameras[PLAYER_CAMERA].look_reference[1] = 800;
        cameras[PLAYER_CAMERA].look_reference[2] = -6400;
    }
    // Five sixths of the target's x, so 600 gives 500 and the camera moves less than the play.
    cameras[2].look_reference[0] = std::trunc(tx * 160 / 192);
    // 50 degrees with the target at the home end, narrowing to 20 at the far end.
    cameras[2].fov_goal = 50.0 - (tz + 6400) / 12800.0 * 30;
    // Copied at once, so this zoom follows the target without easing.
    cameras[2].fov = cameras[2].fov_goal;
    cameras[4].look_reference[0] = tx - 2000;
    cameras[4].look_reference[2] = tz - 2000;
    for (int32_t type : {5, 6}) {
        cameras[type].look_reference[0] = tx;
        cameras[type].look_reference[2] = tz;
    }
    constexpr uint32_t AIM_BITS = CAM_AIM_PITCH | CAM_AIM_YAW | CAM_TURN_PITCH | CAM_TURN_YAW;
    // With a carrier in live play, types 2 and 3 stop turning and just slide, which keeps their
    // angles steady. Otherwise they aim again.
    if (carrier != nullptr && live()) {
        point_camera_at(overhead, overhead.look_reference[0], th, tz);
        cameras[2].flags &= ~AIM_BITS;
        overhead.flags &= ~AIM_BITS;
    } else {
        // One down and one ahead of the eye wherever it is, so the overhead camera looks 45
        // degrees down.
        point_camera_at(overhead, overhead.eye[0], overhead.eye[1] - 1, overhead.eye[2] + 1);
        cameras[2].flags |= AIM_BITS;
        overhead.flags |= AIM_BITS;
    }
}

namespace {

// A camera's move depends on its record alone, so a record the last move left unchanged stays so until
// something else writes it. Each camera keeps its record from such a move; while the record still
// matches it byte for byte, moving is skipped. Stoppages leave most cameras still for many ticks.
struct StillCamera {
    bool still = false;
    CameraState record;
};
StillCamera still_cameras[CAMERA_TYPES];

void move_camera_unless_still(int type) {
    CameraState& camera = cameras[type];
    StillCamera& known = still_cameras[type];
    // Compares whole records, padding included; a stray difference there costs one extra move and
    // nothing else. If move_camera came to read anything outside the record, this test would miss
    // its changes.
    if (known.still && std::memcmp(&camera, &known.record, sizeof camera) == 0)
        return;
    // Taken before the move, so the comparison after it shows whether the move changed anything.
    std::memcpy(&known.record, &camera, sizeof camera);
    move_camera(camera);
    known.still = std::memcmp(&camera, &known.record, sizeof camera) == 0;
}

} // namespace

void update_camera() {
    using match::match_state;
    // Kept between ticks, so when the replay's target cannot be found the view stays on the last
    // point.
    static int32_t target[3] = {};
    if (replay_viewing != 0) {
        replay_target_point(target);
    } else {
        const match::MatchBall& ball = match_state.ball;
        target[0] = to_camera_units(whole(ball.x));
        target[1] = to_camera_units(whole(ball.z));
        target[2] = to_camera_units(whole(ball.y));
    }
    // The request comes after the goals because it may use a camera whose look-at point has just
    // been set to the play.
    set_camera_goals(target);
    if (camera_request_pending != 0)
        update_camera_request();
    // Tested again, since the update above may have ended the request.
    camera_output = camera_request_pending != 0 && camera_request.camera != nullptr ? camera_request.camera
                                                                                    : &cameras[camera_type];
    if (replay_viewing == 0)
        camera_changed = 0;
    else if (camera_type == 9)
        steer_replay_camera(target);
    // Hidden cameras move too, so one that is switched to is already following the play.
    for (int type = 0; type < CAMERA_TYPES; ++type)
        move_camera_unless_still(type);
    copy_camera_view(*camera_output);
}

void retarget_camera(int32_t type, int32_t x, int32_t height, int32_t z) {
    if (type < 0 || type >= CAMERA_TYPES)
        return;
    // Drops the running and the waiting request without calling on_end, and leaves the stoppage
    // countdown as it is.
    camera_request_pending = 0;
    drop_queued_request();
    CameraState& camera = cameras[type];
    // Types 2, 3 and 4 have fixed reference heights and shifted positions, matching what
    // set_camera_goals gives them.
    const double reference[3] = {type == 2   ? std::trunc(x * 160.0 / 192.0)
                                 : type == 4 ? x - 2000.0
                                             : static_cast<double>(x),
                                 type == 2                  ? 1500.0
                                 : (type == 3 || type == 4) ? 2000.0
                                                            : static_cast<double>(height),
                                 (type == 3 || type == 4) ? z - 2000.0 : static_cast<double>(z)};
    if (type == 8) {
        const int32_t point[3] = {x, height, z};
        update_orbit_camera(point, true);
    } else {
        for (int axis = 0; axis < 3; ++axis)
            camera.look_reference[axis] = reference[axis];
    }
    // Stays cleared after this call, so the eye's height is no longer eased or kept at a distance
    // unless the flags are set again.
    camera.flags &= ~(CAM_EYE_HEIGHT | CAM_KEEP_HEIGHT);
    for (int axis = 0; axis < 3; ++axis)
        camera.eye_speed[axis] = camera.eye_acceleration[axis] = 0;
    switch (type) {
    case 0:
        camera.eye_goal[0] = camera.eye[0] = x;
        camera.eye_goal[1] = camera.eye[1] = 1000;
        camera.eye_goal[2] = camera.eye[2] = std::round(z - 2693.0);
        break;
    case 1:
    case 9: {
        camera_changed = 1;
        // With only the aim bits set, move_camera works out the angle goals without turning or
        // moving the eye.
        camera.flags = CAM_AIM_PITCH | CAM_AIM_YAW;
        camera.look_at[0] = x;
        camera.look_at[1] = cameras[0].eye[1];
        camera.look_at[2] = z;
        move_camera(camera);
        // Types 1 and 9 take over type 0's flags, and above its eye height, so type 0 should be
        // retargeted before them.
        camera.flags = cameras[0].flags;
        wrap_camera_angles(camera);
        const double across = std::round(std::hypot(x - camera.eye[0], z - camera.eye[2]));
        // Moves the eye along its line of sight until it is 2693 from the target: from 4000 away
        // it steps 1307 forward, from 2000 away 693 back.
        const double step = across - 2693;
        const int32_t yaw = gfx2d::round_to_int(camera.yaw_goal) & gfx2d::ANGLE_MASK;
        // The yaw comes from atan2(x, z), so sine goes with x and cosine with z. The tables hold
        // 1.0 as 65536.
        camera.eye[0] += step * gfx2d::FineSineTable[yaw] / 65536.0;
        camera.eye[2] += step * gfx2d::FineCosineTable[yaw] / 65536.0;
        for (int axis = 0; axis < 3; ++axis)
            camera.eye_goal[axis] = camera.eye[axis];
        break;
    }
    case 2:
        camera.eye_goal[0] = camera.look_reference[0];
        // Moved first because distance keeping may change the goal that the eye is then placed on.
        move_camera(camera);
        camera.eye[0] = std::round(camera.eye_goal[0]);
        camera.out_eye[0] = static_cast<int32_t>(camera.eye[0]);
        break;
    case 3:
        camera.eye_goal[0] = camera.eye[0] = std::round(camera.look_reference[0]);
        camera.eye_goal[2] = camera.eye[2] = std::round(camera.look_reference[2]);
        camera.out_eye[0] = static_cast<int32_t>(camera.eye[0]);
        camera.out_eye[2] = static_cast<int32_t>(camera.eye[2]);
        break;
    case 5:
    case 6:
        move_camera(camera);
        camera.eye_goal[0] = camera.eye[0] = std::round(camera.look_reference[0]);
        camera.eye_goal[2] = camera.eye[2] = std::round(camera.look_reference[2]);
        camera.out_eye[0] = static_cast<int32_t>(camera.eye[0]);
        camera.out_eye[2] = static_cast<int32_t>(camera.eye[2]);
        break;
    default:
        break;
    }
    // Done last, as the angles are measured from the new eye. Types 3 and 4 keep the angles they
    // had.
    if (type != 3 && type != 4)
        set_camera_look_at(camera, x, height, z);
}

void set_all_camera_targets(int32_t x, int32_t height, int32_t z) {
    // The rising order matters: types 1 and 9 read type 0's eye height and flags.
    for (int32_t type = 0; type < CAMERA_TYPES; ++type)
        retarget_camera(type, x, height, z);
}

void get_replay_target_point(int32_t* x, int32_t* height, int32_t* z) {
    int32_t point[3];
    // Without a target the three outputs are left alone, so the caller must set them beforehand.
    if (!replay_target_point(point))
        return;
    *x = point[0];
    *height = point[1];
    *z = point[2];
}

// ---- automatic requests ----

int32_t issue_camera_request(const CameraRequest& request) {
    // A running request with a hold is not interrupted; the new one waits, and 0 is returned. A
    // running request with a hold of 0 is replaced at once.
    if (camera_request_pending != 0 && camera_request.hold != 0) {
        if (queued_camera_request == nullptr)
            queued_camera_request = static_cast<CameraRequest*>(
                base::allocate_memory(sizeof(CameraRequest), "pending_automatic_camera"));
        *queued_camera_request = request;
        return 0;
    }
    start_request(request);
    return camera_request.hold;
}

void request_player_camera(match::PlayerRef actor_ref, int32_t hold) {
    using match::match_state;
    CameraState& camera = cameras[PLAYER_CAMERA];
    camera.zoom_out_rate = 1.0;
    match::MatchPlayer* actor = match::player_at(actor_ref);
    if (actor == nullptr)
        return;
    const match::PlayerRef focus = match_state.globals.focus_player;
    const uint8_t phase = match_state.phase;
    // While a focus player is set, requests for other men are ignored. Men with flag 0x40 get no
    // close-up in phases 44 and 3.
    if ((focus != 0 && focus != actor_ref) || ((actor->flags & 0x40) != 0 && (phase == 44 || phase == 3)))
        return;
    // Written before the countdown is checked, so a call during a running hold still moves its aim
    // to this man, though no new request is made.
    camera_target_values[0] = actor->x;
    camera_target_values[1] = 180;
    camera_target_values[2] = actor->y;
    camera.fov_goal = 10.0;
    const bool goal_umpire = actor_ref == match::official_ref(3) || actor_ref == match::official_ref(4);
    if (goal_umpire) {
        // Views a man in either of these two roles from the end of the field he stands at, level
        // with him across it.
        camera_eye_staging[0] = to_camera_units(actor->x <= 0 ? -14322 : 14322);
        camera_eye_staging[1] = 500;
        camera_eye_staging[2] = to_camera_units(actor->y);
    } else {
        camera_eye_staging[0] = to_camera_units(actor->x);
        camera_eye_staging[1] = phase == 47 ? 800 : 1100;
        // Looks across the field from the opposite half: a man at y -3000 is seen from z 6400.
        camera_eye_staging[2] = actor->y <= 0 ? 6400 : -6400;
        if (phase == 52 && actor_ref == match::official_ref(0))
            camera.zoom_out_rate = 0.1;
    }
    if (match_state.globals.stoppage_countdown != 0)
        return;
    CameraRequest request{};
    for (int axis = 0; axis < 3; ++axis)
        request.eye[axis] = camera_eye_staging[axis];
    request.hold = hold;
    request.camera = &camera;
    camera.flags |= 0x1E0FE;
    // With no distance to keep, the eye's goal is the reference itself.
    camera.distance = 0;
    request.target.kind = 2;
    request.target.scale[0] = CAMERA_UNITS_PER_WORLD_UNIT;
    // The target height of 180 is already in camera units; x and z are still world units and need
    // scaling.
    request.target.scale[1] = 1.0;
    request.target.scale[2] = CAMERA_UNITS_PER_WORLD_UNIT;
    for (int axis = 0; axis < 3; ++axis)
        request.target.value[axis] = &camera_target_values[axis];
    if (hardware_mode()) {
        // Starts fully zoomed in, where software mode leaves the current zoom as the starting
        // point.
        camera.fov = 10.0;
        request.eye[1] += 7;
    }
    issue_camera_request(request);
}

void request_stoppage_camera(int32_t x, int32_t height, int32_t z, double fov, int32_t type) {
    using match::match_state;
    if (type < 0 || type >= CAMERA_TYPES)
        return;
    CameraState& camera = cameras[type];
    camera.zoom_out_rate = 1.0;
    switch (match_state.phase) {
    case 3:
    case 44:
        // The eye stands 2000 back from the point along z, at its height.
        camera_eye_staging[0] = to_camera_units(x);
        camera_eye_staging[1] = to_camera_units(height);
        camera_eye_staging[2] = gfx2d::round_to_int(to_camera_units(z) - 2000.0);
        break;
    case 15:
    case 17:
    case 19:
        // The eye goes to the recorded stoppage point, 6000 up in phase 19 and 400 in the others,
        // and narrows its view slowly.
        camera_eye_staging[0] = to_camera_units(match_state.globals.stoppage_point_x);
        camera_eye_staging[1] = match_state.phase == 19 ? 6000 : 400;
        camera_eye_staging[2] = to_camera_units(match_state.globals.stoppage_point_y);
        camera.zoom_out_rate = 0.1;
        break;
    case 58:
        camera_eye_staging[0] = to_camera_units(match_state.mark.side_awarded == 1 ? 25586 : -25586);
        camera_eye_staging[1] = 600;
        camera_eye_staging[2] = 0;
        break;
    default:
        break;
    }
    // All three are world units, the height too, unlike the fixed height in request_player_camera.
    camera_target_values[0] = x;
    camera_target_values[1] = height;
    camera_target_values[2] = z;
    // During a running hold only the aim has changed; eye and zoom stay with the request that owns
    // them.
    if (match_state.globals.stoppage_countdown != 0)
        return;
    camera.fov_goal = fov;
    camera.fov = fov;
    camera.flags |= 0x1E1FE;
    camera.distance = 0;
    CameraRequest request{};
    for (int axis = 0; axis < 3; ++axis)
        request.eye[axis] = camera_eye_staging[axis];
    // The caller of this request must end it through release_rules_camera, as the countdown will
    // not run out in practice.
    request.hold = HOLD_FOR_RULES;
    request.camera = &camera;
    request.target.kind = 2;
    for (int axis = 0; axis < 3; ++axis) {
        request.target.scale[axis] = CAMERA_UNITS_PER_WORLD_UNIT;
        request.target.value[axis] = &camera_target_values[axis];
    }
    if (hardware_mode())
        request.eye[1] += 7;
    issue_camera_request(request);
}

void release_rules_camera() {
    int32_t& countdown = match::match_state.globals.stoppage_countdown;
    // Only a rules-held view leaves a countdown this long, also when a camera key has replaced the view.
    if (countdown > HOLD_FOR_RULES / 2)
        countdown = 0;
    // The request's own hold is not counted down, so it can be compared exactly even late in the
    // stoppage.
    if (camera_request_pending == 0 || camera_request.hold != HOLD_FOR_RULES)
        return;
    countdown = 0;
    // Ends it now instead of at the next tick, which starts a waiting request or calls on_end.
    update_camera_request();
}

void set_camera_look_point(int32_t x, int32_t height, int32_t z, double speed_x, double speed_height,
                           double speed_z) {
    if (camera_request_pending == 0)
        return;
    // Stored before the countdown test, so a request that already reads these values follows them.
    camera_reference_values[0] = x;
    camera_reference_values[1] = height;
    camera_reference_values[2] = z;
    if (match::match_state.globals.stoppage_countdown == 0 || camera_request.camera == nullptr)
        return;
    CameraState& camera = *camera_request.camera;
    const double speeds[3] = {speed_x, speed_height, speed_z};
    for (int axis = 0; axis < 3; ++axis) {
        // Units a tick for each axis; 0 falls back to move_camera's limit of 300.
        camera.eye_max_speed[axis] = speeds[axis];
        camera.eye_acceleration[axis] = 100.0;
        camera_request.reference.scale[axis] = CAMERA_UNITS_PER_WORLD_UNIT;
        // From now on the request's reference follows these values. With a distance of 0 that is
        // where the eye heads, so this moves the eye while set_camera_target_point moves the aim.
        camera_request.reference.value[axis] = &camera_reference_values[axis];
    }
    camera_request.reference.kind = 2;
}

void set_camera_target_point(int32_t x, int32_t height, int32_t z, double fov) {
    if (camera_request_pending == 0)
        return;
    camera_target_values[0] = x;
    camera_target_values[1] = height;
    camera_target_values[2] = z;
    if (match::match_state.globals.stoppage_countdown == 0 || camera_request.camera == nullptr)
        return;
    // Sets the goal alone, so the zoom eases there instead of cutting.
    camera_request.camera->fov_goal = fov;
    camera_request.target.kind = 2;
    for (int axis = 0; axis < 3; ++axis) {
        // Height is scaled here as well, so after this call the target's height is read as world
        // units, also for a request from request_player_camera.
        camera_request.target.scale[axis] = CAMERA_UNITS_PER_WORLD_UNIT;
        camera_request.target.value[axis] = &camera_target_values[axis];
    }
}

void update_camera_request() {
    if (camera_request.camera == nullptr)
        return;
    CameraState& camera = *camera_request.camera;
    // Read again every tick while the request runs, so it follows its values as they change.
    apply_source(camera_request.target, camera.look_at);
    apply_source(camera_request.reference, camera.look_reference);
    // A hold of 0 or less does not end by the countdown; it lasts until another request or a
    // retarget replaces it.
    if (match::match_state.globals.stoppage_countdown != 0 || camera_request.hold <= 0)
        return;
    if (queued_camera_request != nullptr) {
        // Copied out first, because dropping the queue frees the memory. The next request takes
        // over directly, and the ended one's on_end is not called.
        const CameraRequest next = *queued_camera_request;
        drop_queued_request();
        start_request(next);
        return;
    }
    camera_output = &cameras[camera_type];
    // Saved before the record is cleared and called last, so that on_end can issue a new request
    // and have it start at once.
    void (*on_end)() = camera_request.on_end;
    camera_request_pending = 0;
    camera_request = CameraRequest{};
    if (on_end != nullptr)
        on_end();
}

} // namespace orb::presentation
