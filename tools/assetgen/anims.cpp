// The animation files: every file of the loading list, designed here as procedural motion on the player
// figure, written under both display folders with the same bytes.
//
// Gaits are phase functions of one cycle whose planted foot moves back at exactly the ground speed the
// match gives that gait; idles are loops varied by a few parameters; actions are timed pose sequences
// whose contact and release poses sit on the frames their events name.
#include <cmath>
#include <map>
#include <numbers>

#include "assetgen/anim_design.h"
#include "assetgen/assetgen.h"
#include "assetgen/figure.h"
#include "assetgen/motion.h"
#include "players/anim_table.h"
#include "players/frame_events.h"
#include "players/skeleton.h"

namespace assetgen {
namespace {

using namespace motion;
using orb::players::AnimFileData;

constexpr double PI = std::numbers::pi;

// A point in the man's own axes (turned by his yaw), y absolute.
V3 body(const Pose& p, double x, double y, double z) {
    const V3 turned = rotate(turn_y(p.yaw), {x, 0, z});
    return {p.root.x + turned.x, y, p.root.z + turned.z};
}

void hold_ball(Pose& p, double y = 118, double z = 27) {
    for (int side = 0; side < 2; ++side) {
        p.arm[side].reach = true;
        p.arm[side].target = body(p, side == 1 ? 11 : -11, y, z);
    }
    p.ball = Ball::hands;
}

void reach(Pose& p, int side, V3 target) {
    p.arm[side].reach = true;
    p.arm[side].target = target;
}

void arm(Pose& p, int side, double forward, double out, double elbow, double twist = 0) {
    p.arm[side] = Arm{forward, out, twist, elbow, false, {}};
}

// Knees bent by `drop` cm with the feet where they are.
void crouch(Pose& p, double drop, double lean = 0.6) {
    p.root.y -= drop;
    p.spine_pitch += drop * lean;
}

void feet(Pose& p, V3 left, V3 right) {
    p.leg[0] = Leg{left, 0, false};
    p.leg[1] = Leg{right, 0, false};
}

// Legs drawn up under the body while the match carries the man through the air.
void tuck(Pose& p, double amount) {
    p.leg[0] = Leg{{-2, -94 + amount, 10 + amount * 0.3}, amount * 0.3, true};
    p.leg[1] = Leg{{2, -94 + amount * 0.6, -6 + amount * 0.2}, amount * 0.2, true};
}

// Lying on the back (face up, the head toward -z of his own axes) or the front (the head toward +z), the
// pelvis at `at`. The legs lie straight, so no knee bends into the ground; on the back the arms lie along
// the sides, on the front the palms rest flat by the shoulders, ready to push up. A loose ball lies beside
// him.
Pose lying(bool face_up, V3 at) {
    Pose p;
    p.root = {at.x, 12, at.z};
    p.pitch = face_up ? -90 : 90;
    p.leg[0] = Leg{{-2, -96, face_up ? 1.0 : -2.0}, 0, true};
    p.leg[1] = Leg{{2, -96, face_up ? 1.0 : -2.0}, 0, true};
    if (face_up) {
        arm(p, 0, 0, 15, 8);
        arm(p, 1, 0, 15, 8);
    } else {
        reach(p, 0, at + V3{-30, 3, 38});
        reach(p, 1, at + V3{30, 3, 38});
    }
    p.head_pitch = face_up ? 15 : -25;
    p.ball = Ball::at;
    p.ball_at = at + V3{45, 12, 25};
    return p;
}

MotionSpec timeline(uint32_t frames, const Timeline& tl, std::set<uint32_t> exact = {}) {
    MotionSpec spec;
    spec.frames = frames;
    spec.exact_frames = std::move(exact);
    spec.figure = [tl](double f) { return tl.solve_at(f); };
    return spec;
}

// ---------------------------------------------------------------------------------------------------------
// Gaits.

// Where one foot is at phase `s` (0 = its heel strike) of a gait: the heel planted from `reach` ahead of
// the hip to `reach` behind it, moving back at the ground speed, then the heel rises about the toes, then
// the swing.
void gait_foot(const GaitDesign& g, double s, V3& foot, double& pitch) {
    const double planted = 2 * g.reach / g.cycle_cm;
    const double speed = g.cycle_cm; // cm per cycle
    if (s < planted) {
        foot = {0, 2, g.reach - s * speed};
        pitch = 0;
        return;
    }
    const double heel_off_z = -g.reach;
    if (s < planted + g.toe_share) {
        const double k = (s - planted) / g.toe_share;
        const double rise = 32.0 * k;
        const double toe_z = heel_off_z + 16 - (s - planted) * speed;
        const double r = rise * PI / 180;
        foot = {0, 2 + 16 * std::sin(r), toe_z - 16 * std::cos(r)};
        pitch = -rise;
        return;
    }
    const double toe_end = planted + g.toe_share;
    const double r = 32.0 * PI / 180;
    const V3 from{0, 2 + 16 * std::sin(r), heel_off_z + 16 - g.toe_share * speed - 16 * std::cos(r)};
    const V3 to{0, 2, g.reach};
    const double k = (s - toe_end) / (1 - toe_end);
    const double e = 0.5 - 0.5 * std::cos(PI * k);
    // Eased over the ground, so the foot leaves and meets it at rest; relative to the hip it then moves
    // back at the ground speed at both ends, as a planted foot does.
    const double carried = speed * (1 - toe_end);
    foot = lerp(from, to, e);
    foot.z = from.z + (to.z - from.z + carried) * e - carried * k;
    foot.y += g.lift * std::sin(PI * k);
    pitch = -32 + 42 * e - 10 * smooth((k - 0.85) / 0.15);
}

Solved gait_figure(const GaitDesign& g, uint32_t frames, double frame) {
    const double length = frames * 50000.0;
    double phase = std::fmod((frame * 50000.0 - g.offset) / length, 1.0);
    if (phase < 0)
        phase += 1;
    Pose p = stand();
    const double planted = 2 * g.reach / g.cycle_cm;
    // Lowest at heel strike for a walk, at mid-stance for a run: one bob a step.
    const double bob = std::cos(4 * PI * (phase - planted / 2));
    p.root.y = g.hip + (g.walk ? g.bob : -g.bob) * bob;
    p.spine_pitch = g.lean;
    p.head_pitch = -g.lean * 0.7;
    const double swing = std::cos(2 * PI * phase);
    p.spine_yaw = g.twist * swing;
    p.yaw = -g.twist * 0.5 * swing;
    for (int side = 0; side < 2; ++side) {
        double s = phase + (side == 1 ? 0.5 : 0.0);
        s -= std::floor(s);
        V3 foot;
        double pitch;
        gait_foot(g, s, foot, pitch);
        foot.x = side == 1 ? 10 : -10;
        // Backing away: the same steps run toward the heels.
        if (g.backwards)
            foot.z = -foot.z;
        p.leg[side] = Leg{foot, pitch, false};
    }
    // Backing away travels: the root goes back a cycle's ground a cycle, the planted feet stay put.
    if (g.backwards) {
        const double travel = g.cycle_cm * frame / frames;
        p.root.z -= travel;
        for (Leg& leg : p.leg)
            leg.foot.z -= travel;
    }
    if (g.with_ball) {
        hold_ball(p, 116 + g.bob * 0.5 * bob, 26);
    } else {
        // Each arm swings with the opposite leg.
        arm(p, 0, -g.arm_swing * swing + g.arm_carry, 10, g.elbow);
        arm(p, 1, g.arm_swing * swing + g.arm_carry, 10, g.elbow);
    }
    return solve(p);
}

MotionSpec gait(const GaitDesign& g, uint32_t frames) {
    MotionSpec spec;
    spec.frames = frames;
    spec.figure = [g, frames](double f) { return gait_figure(g, frames, f); };
    spec.substeps = 4;
    return spec;
}

// ---------------------------------------------------------------------------------------------------------
// Idles: loops of one length, every wave a whole number of times over it.

Pose idle_pose(const IdleDesign& d, uint32_t frames, double f) {
    const double t = 2 * PI * f / frames;
    Pose p = stand();
    const double sway = std::sin(t * d.sway_waves);
    p.root.x = d.sway * sway;
    p.roll = d.sway * 0.4 * sway;
    p.spine_roll = -d.sway * 0.5 * sway;
    // Weight shifts onto one leg and back.
    const double shift = d.shift * (0.5 - 0.5 * std::cos(t));
    p.root.x += shift;
    p.roll += shift * 0.5;
    p.root.y -= std::fabs(shift) * 0.15;
    // Bouncing on the toes.
    const double bounce = d.bounce * (0.5 - 0.5 * std::cos(t * d.bounce_waves));
    p.root.y += bounce;
    p.leg[0].foot.y += bounce;
    p.leg[1].foot.y += bounce;
    p.leg[0].pitch = p.leg[1].pitch = -bounce * 2.5;
    p.head_yaw = d.look * std::sin(t * d.look_waves);
    p.spine_yaw = d.look * 0.3 * std::sin(t * d.look_waves);
    p.head_pitch = 4 * std::sin(t * 2 + 1);
    p.root.y -= 1.0 * (0.5 - 0.5 * std::cos(t * 2)); // breathing
    const double stretch = d.stretch * std::pow(std::sin(t / 2), 2);
    if (d.ball) {
        hold_ball(p, 112 + 3 * std::sin(t * 2), 24);
    } else if (d.hands_on_hips) {
        reach(p, 0, body(p, -19, 100, 2));
        reach(p, 1, body(p, 19, 100, 2));
    } else {
        arm(p, 0, 5 + stretch * 1.6, 10 + stretch * 0.3, 12 + 20 * std::sin(t * 3) * d.fidget);
        arm(p, 1, 5 + stretch * 1.6, 10 + stretch * 0.3, 12 + 20 * std::sin(t * 3 + 2) * d.fidget);
        p.spine_pitch -= stretch * 0.1;
        p.head_pitch -= stretch * 0.2;
    }
    return p;
}

Solved idle_figure(const IdleDesign& d, uint32_t frames, double f) {
    return solve(idle_pose(d, frames, f));
}

IdleDesign still_design();

// Where the plain standing loop (and the held tackle that loops into it) begins and ends.
Pose still_rest() {
    return idle_pose(still_design(), 1, 0);
}

MotionSpec idle(const IdleDesign& d, uint32_t frames) {
    MotionSpec spec;
    spec.frames = frames;
    spec.figure = [d, frames](double f) { return idle_figure(d, frames, f); };
    return spec;
}

// ---------------------------------------------------------------------------------------------------------
// Actions.

// Standing, the ball gone from his hands to `at`.
Pose stand_ball_at(V3 at) {
    Pose p = stand();
    p.ball = Ball::at;
    p.ball_at = at;
    return p;
}

Pose carrying() {
    Pose p = stand();
    hold_ball(p);
    return p;
}

// A kick: the ball dropped from the hands at `drop`, met by the right foot at `release` 20-70 cm up in
// front, then the follow-through.
MotionSpec kick(const KickDesign& k, uint32_t frames, uint32_t drop, uint32_t release) {
    // The ground kick meets a ball lying in front with the left foot; the others drop the ball from the
    // hands onto the right.
    const int kick_leg = k.ground ? 0 : 1;
    const int plant_leg = 1 - kick_leg;
    const double m = kick_leg == 1 ? 1.0 : -1.0; // x toward the kicking side
    const V3 lying_ball{m * 11, 12, 50};
    Timeline tl;
    Pose hold = carrying();
    if (k.ground) {
        hold = stand();
        hold.ball = Ball::at;
        hold.ball_at = lying_ball;
    }
    tl.key(0, hold);
    // Approach: the weight onto the planted foot, ahead.
    Pose plant = hold;
    plant.leg[plant_leg].foot = {-m * 12, 2, 18};
    plant.leg[kick_leg].foot = {m * 12, 2, -14};
    plant.root = {0, 97, 4};
    plant.spine_yaw = -m * k.twist * 0.5;
    tl.key(std::max(1.0, drop - 3.0), plant);
    if (!k.ground) {
        Pose dropping = plant;
        dropping.ball = Ball::at;
        dropping.ball_at = solve(plant).ball;
        tl.key(drop, dropping);
    }
    Pose back = plant;
    back.ball = Ball::at;
    back.ball_at = k.ground ? lying_ball : V3{8, 80, 36};
    back.leg[kick_leg] = Leg{{m * 12, 32, -40}, -40, false};
    back.root = {0, 95, 8};
    arm(back, plant_leg, 40, 40, 20);
    arm(back, kick_leg, -20, 35, 20);
    back.spine_pitch = -5;
    back.spine_yaw = m * k.twist;
    tl.key(release - k.swing_frames, back);
    // Contact: the leg swung through nearly straight, the ball on the foot.
    Pose strike = back;
    strike.leg[kick_leg] = Leg{{m * 10, k.contact_height - 12, k.ground ? 38.0 : 68.0}, -35, false};
    strike.root = {0, 97, 6};
    strike.spine_pitch = 12;
    strike.spine_yaw = -m * k.twist * 0.5;
    arm(strike, plant_leg, 30, 55, 20);
    arm(strike, kick_leg, -30, 45, 20);
    const int foot_bone = kick_leg == 1 ? orb::players::BONE_RFOOT : orb::players::BONE_LFOOT;
    const V3 foot_top = k.ground ? lying_ball : solve(strike).joint[foot_bone] + V3{0, 11, 8};
    strike.ball_at = foot_top;
    tl.key(release, strike);
    // The follow-through: the leg high and straight, up on the toes of the planted foot.
    Pose follow = strike;
    const double rise = k.follow_height * 0.01;
    follow.leg[kick_leg] = Leg{{m * 8, 97 - 93 * std::cos(rise), 8 + 93 * std::sin(rise)}, -45, false};
    follow.root = {0, 99, 8};
    follow.leg[plant_leg].foot.y = 4;
    follow.leg[plant_leg].pitch = -20;
    follow.spine_pitch = -8;
    follow.ball_at = foot_top + V3{0, 60, 90};
    tl.key(std::min<double>(frames, release + k.follow_frames), follow);
    Pose settle = stand();
    settle.root.z = 8;
    feet(settle, {-12, 2, 18}, {12, 2, 14});
    settle.ball = Ball::at;
    settle.ball_at = follow.ball_at;
    tl.key(frames, settle);
    return timeline(frames, tl, {release, drop});
}

// A handball: the ball on the left palm at the waist, the right fist driving through it at `release`.
MotionSpec handball(const HandballDesign& h, uint32_t frames, uint32_t release) {
    Timeline tl;
    tl.key(0, carrying());
    Pose set = stand();
    feet(set, {-14, 2, 16}, {12, 2, -12});
    set.spine_yaw = -h.turn;
    set.root.y = 96;
    const V3 ball{h.side, h.height, 32};
    reach(set, 0, ball + V3{-2, -9, 0});
    reach(set, 1, body(set, 26, h.height - 2, 12));
    set.ball = Ball::left;
    set.ball_nudge = {0, 9, 0};
    tl.key(release * 0.5, set);
    Pose cocked = set;
    reach(cocked, 1, body(cocked, 26, h.height - 10, 2));
    cocked.spine_yaw = -h.turn * 1.4;
    tl.key(release - 3, cocked);
    Pose strike = set;
    strike.spine_yaw = h.turn * 0.3;
    reach(strike, 1, ball);
    strike.ball = Ball::right;
    strike.ball_nudge = {};
    tl.key(release, strike);
    Pose through = strike;
    reach(through, 1, ball + V3{-4, 30, 40});
    arm(through, 0, 30, 30, 40);
    through.ball = Ball::at;
    through.ball_at = ball + V3{-6, 60, 120};
    tl.key(std::min<double>(frames, release + 4), through);
    Pose settle = stand();
    feet(settle, {-14, 2, 16}, {12, 2, -12});
    settle.ball = Ball::at;
    settle.ball_at = through.ball_at;
    tl.key(frames, settle);
    return timeline(frames, tl, {release});
}

// A mark: the hands meet the ball at `contact` at a height, then bring it into the chest.
MotionSpec mark(const MarkDesign& m, uint32_t frames, uint32_t contact) {
    Timeline tl;
    Pose ready = stand();
    crouch(ready, 4);
    arm(ready, 0, 30, 15, 60);
    arm(ready, 1, 30, 15, 60);
    ready.ball = Ball::at;
    const V3 meet{m.side, m.height, m.reach};
    ready.ball_at = meet + V3{0, 80, 400};
    tl.key(0, ready);
    Pose rise = ready;
    rise.root.y = 100 + m.hop * 0.5;
    rise.ball_at = meet + V3{0, 20, 100};
    reach(rise, 0, meet + V3{-12, 8, 12});
    reach(rise, 1, meet + V3{12, 8, 12});
    rise.head_pitch = -std::clamp((m.height - 150) * 0.3, -10.0, 40.0);
    tl.key(contact * 0.6, rise);
    Pose take = rise;
    take.root.y = 100 + m.hop;
    if (m.hop > 0) {
        take.leg[0].foot = {-9, 2 + m.hop, 4};
        take.leg[1].foot = {9, 2 + m.hop, 0};
    }
    reach(take, 0, meet + V3{-11, 0, 0});
    reach(take, 1, meet + V3{11, 0, 0});
    take.ball = Ball::hands;
    tl.key(contact, take);
    Pose pull = stand();
    crouch(pull, 6);
    hold_ball(pull, 122, 22);
    pull.head_pitch = 10;
    tl.key(std::min<double>(frames, contact + 6), pull);
    tl.key(frames, carrying());
    return timeline(frames, tl, {contact});
}

// A hit-out: a jump with one hand (right or left) tapping the ball at `contact` 200-320 cm up.
MotionSpec hitout(const HitoutDesign& h, uint32_t frames, uint32_t contact) {
    const int side = h.right ? 1 : 0;
    Timeline tl;
    Pose ready = stand();
    crouch(ready, 8);
    arm(ready, 0, 25, 30, 50);
    arm(ready, 1, 25, 30, 50);
    ready.ball = Ball::at;
    const V3 meet{h.right ? h.across : -h.across, h.height, h.forward};
    ready.ball_at = meet + V3{0, 150, 60};
    tl.key(0, ready);
    Pose load = ready;
    crouch(load, 14);
    arm(load, side, -20, 20, 30);
    tl.key(contact * 0.55, load);
    Pose up = stand();
    up.root.y = 100 + h.jump;
    tuck(up, 10);
    up.spine_roll = h.right ? 8 : -8;
    reach(up, side, meet);
    arm(up, 1 - side, 40, 40, 40);
    up.ball = Ball::at;
    up.ball_at = solve(up).palm[side] + V3{0, 11, 0};
    tl.key(contact, up);
    Pose tap = up;
    reach(tap, side, meet + V3{h.right ? h.tap_x : -h.tap_x, -25, 25});
    tap.ball_at = up.ball_at + V3{h.right ? h.tap_x * 4 : -h.tap_x * 4, -40, 140};
    tap.root.y = 100 + h.jump * 0.5;
    tl.key(std::min<double>(frames, contact + 4), tap);
    Pose land = stand();
    crouch(land, 12);
    land.ball = Ball::at;
    land.ball_at = tap.ball_at + V3{0, -60, 100};
    tl.key(std::min<double>(frames, contact + 9), land);
    Pose end = stand_ball_at(land.ball_at);
    tl.key(frames, end);
    return timeline(frames, tl, {contact});
}

// A pick-up: bending to the ball on the ground in front and lifting it to the chest.
MotionSpec pickup(const PickupDesign& d, uint32_t frames, uint32_t contact) {
    Timeline tl;
    const V3 ground{d.side, 12, d.forward};
    Pose start = stand();
    if (d.running) {
        feet(start, {-10, 2, 20}, {10, 8, -25});
        start.spine_pitch = 10;
    }
    start.ball = Ball::at;
    start.ball_at = ground;
    tl.key(0, start);
    Pose bend = stand();
    feet(bend, {-14, 2, 22}, {13, 2, -18});
    bend.root = {0, 64, -4};
    bend.pitch = 30;
    bend.spine_pitch = 42;
    bend.head_pitch = -20;
    reach(bend, 0, ground + V3{-12, 6, -4});
    reach(bend, 1, ground + V3{12, 6, -4});
    bend.ball = Ball::at;
    bend.ball_at = ground;
    tl.key(contact * 0.7, bend);
    Pose take = bend;
    reach(take, 0, ground + V3{-11, 0, 0});
    reach(take, 1, ground + V3{11, 0, 0});
    take.ball = Ball::hands;
    tl.key(contact, take);
    Pose lift = stand();
    feet(lift, {-14, 2, 22}, {13, 2, -18});
    lift.root.y = 90;
    lift.spine_pitch = 15;
    hold_ball(lift, 112, 26);
    tl.key(std::min<double>(frames, contact + (frames - contact) * 0.5), lift);
    tl.key(frames, carrying());
    return timeline(frames, tl, {contact});
}

// ---------------------------------------------------------------------------------------------------------
// Leaps in parts. The match lifts the man after take-off; the parts crouch, reach, catch and land.

Pose leap_ready(const LeapDesign& d) {
    Pose p = stand();
    crouch(p, d.running ? 10 : 22);
    arm(p, 0, -35, 20, 30);
    arm(p, 1, -35, 20, 30);
    if (d.running)
        feet(p, {-10, 2, 16}, {10, 10, -30});
    p.ball = Ball::at;
    p.ball_at = {0, d.catch_height + 60, 300};
    return p;
}

Pose leap_air(const LeapDesign& d, double amount) {
    Pose p = stand();
    tuck(p, 25 * amount + 10);
    const double h = d.catch_height;
    reach(p, 0, {-12, h - 20 * (1 - amount), d.reach - 10});
    reach(p, 1, {12, h - 20 * (1 - amount), d.reach - 10});
    p.head_pitch = -25;
    p.ball = Ball::at;
    p.ball_at = {0, h + 30 * (1 - amount), d.reach + 60 * (1 - amount)};
    return p;
}

Pose leap_catch(const LeapDesign& d) {
    Pose p = stand();
    tuck(p, 20);
    reach(p, 0, {-11, d.catch_height, d.reach});
    reach(p, 1, {11, d.catch_height, d.reach});
    p.head_pitch = -20;
    p.ball = Ball::hands;
    return p;
}

// Up on both toes at take-off: where part 1 ends and part 2 begins. Both feet alike, so a mirrored
// part 2 begins where an unmirrored part 1 ends.
Pose leap_spring(const LeapDesign& d) {
    Pose spring = leap_ready(d);
    feet(spring, {-10, 4, 2}, {10, 4, 2});
    spring.root.y = 100;
    spring.spine_pitch = 0;
    arm(spring, 0, 60, 20, 30);
    arm(spring, 1, 60, 20, 30);
    spring.leg[0].pitch = spring.leg[1].pitch = -30;
    return spring;
}

// Coming down after the catch (or the miss): where part 3 ends and part 4 begins.
Pose leap_down(const LeapDesign& d, bool fail) {
    Pose down = leap_catch(d);
    tuck(down, 5);
    if (fail) {
        down.ball = Ball::at;
        down.ball_at = {25, d.catch_height - 30, d.reach + 40};
    } else {
        hold_ball(down, 135, 28);
    }
    return down;
}

Pose leap_land(bool caught) {
    Pose p = stand();
    crouch(p, 28);
    feet(p, {-14, 2, 8}, {14, 2, -4});
    if (caught) {
        hold_ball(p, 105, 28);
    } else {
        arm(p, 0, 30, 35, 40);
        arm(p, 1, 30, 35, 40);
        p.ball = Ball::at;
        p.ball_at = {30, 12, 120};
    }
    return p;
}

MotionSpec leap_part(const LeapDesign& d, int part, bool fail, uint32_t frames) {
    Timeline tl;
    switch (part) {
    case 1: {
        Pose start = d.running ? leap_air(d, 0) : stand();
        if (d.running) {
            start = stand();
            start.spine_pitch = 8;
            arm(start, 0, 20, 10, 70);
            arm(start, 1, -20, 10, 70);
            start.ball = Ball::at;
            start.ball_at = {0, d.catch_height + 80, 400};
        }
        tl.key(0, start);
        tl.key(frames * 0.7, leap_ready(d));
        tl.key(frames, leap_spring(d));
        break;
    }
    case 2: {
        // From the take-off, through the reach, to the catch part 3 begins with; the ball on its way.
        Pose spring = leap_spring(d);
        spring.ball_at = leap_air(d, 0).ball_at;
        tl.key(0, spring);
        if (frames >= 3)
            tl.key(frames * 0.5, leap_air(d, 0.5));
        Pose reached = leap_catch(d);
        reached.ball = Ball::at;
        reached.ball_at = solve(leap_catch(d)).ball;
        tl.key(frames, reached);
        break;
    }
    case 3:
        tl.key(0, leap_catch(d));
        tl.key(frames, leap_down(d, fail));
        break;
    default: {
        tl.key(0, leap_down(d, fail));
        tl.key(std::min<double>(frames, 4), leap_land(!fail));
        Pose end = fail ? stand() : carrying();
        if (fail) {
            end.ball = Ball::at;
            end.ball_at = {30, 12, 120};
        }
        tl.key(frames, end);
        break;
    }
    }
    return timeline(frames, tl, {0});
}

// A spoil: up in the air, one fist punches the ball away at `hit`.
MotionSpec spoil_part(const SpoilDesign& d, int part, uint32_t frames, uint32_t hit) {
    LeapDesign leap{d.height, 30, d.running};
    const int side = d.right_hand ? 1 : 0;
    Timeline tl;
    if (part == 1)
        return leap_part(leap, 1, false, frames);
    const V3 meet{d.across, d.height, d.forward};
    // The fist through the ball and on: where part 2 ends and part 3 begins.
    Pose through = leap_air(leap, 1);
    reach(through, side, meet + V3{0, -10, 10});
    arm(through, 1 - side, 20, 50, 40);
    through.spine_roll = d.across * 0.25;
    through.ball_at = meet + V3{d.across * 3, 30, -80};
    if (part == 2) {
        Pose air = leap_spring(leap);
        air.ball_at = meet + V3{0, 40, 150};
        tl.key(0, air);
        Pose cock = leap_air(leap, 0.6);
        reach(cock, side, meet + V3{d.across > 0 ? -20.0 : 20.0, -20, -25});
        cock.spine_roll = d.across * 0.2;
        cock.ball_at = meet + V3{0, 15, 50};
        tl.key(std::max(1.0, hit - 2.0), cock);
        Pose punch = leap_air(leap, 1);
        reach(punch, side, meet);
        arm(punch, 1 - side, 20, 50, 40);
        punch.spine_roll = d.across * 0.25;
        punch.ball_at = meet + V3{0, 0, 11};
        tl.key(hit, punch);
        if (frames > hit)
            tl.key(frames, through);
        return timeline(frames, tl, {hit});
    }
    const Pose& start = through;
    tl.key(0, start);
    Pose land = leap_land(false);
    land.ball_at = start.ball_at;
    tl.key(std::min<double>(frames, 5), land);
    Pose end = stand_ball_at(start.ball_at);
    tl.key(frames, end);
    return timeline(frames, tl);
}

// Upper-body spoiling for the mark-spoil overlays: arms up and across.
MotionSpec mark_spoil(int stage, uint32_t frames) {
    Timeline tl;
    Pose down = stand();
    Pose up = stand();
    reach(up, 0, {-25, 215, 30});
    reach(up, 1, {25, 225, 30});
    up.head_pitch = -20;
    Pose swat = up;
    reach(swat, 1, {-10, 200, 45});
    swat.spine_yaw = -15;
    if (stage == 0) {
        tl.key(0, down).key(frames, up);
    } else if (stage == 1) {
        tl.key(0, up).key(frames * 0.5, swat).key(frames, up);
    } else {
        tl.key(0, up).key(frames, down);
    }
    return timeline(frames, tl);
}

// ---------------------------------------------------------------------------------------------------------
// Turns and steps.

MotionSpec turning(double degrees, uint32_t frames) {
    const uint32_t done = frames - 1; // the turn event's frame
    MotionSpec spec;
    spec.frames = frames;
    spec.exact_frames = {done};
    spec.figure = [degrees, done](double f) {
        const double u = smooth(std::min(1.0, f / done));
        Pose p = stand();
        p.yaw = degrees * u;
        // Each foot steps round in its own half of the turn.
        for (int side = 0; side < 2; ++side) {
            const bool first = (degrees > 0) == (side == 1);
            const double start = first ? 0.0 : 0.35;
            const double k = smooth(std::clamp((f / done - start) / 0.65, 0.0, 1.0));
            const double yaw = degrees * k;
            const V3 foot = rotate(turn_y(yaw), {side == 1 ? 11.0 : -11.0, 0, 1});
            p.leg[side].foot = {foot.x, 2 + 9 * std::sin(PI * k), foot.z};
        }
        p.root.y = 100 - 2 * std::sin(PI * u);
        p.spine_yaw = degrees * 0.12 * std::sin(PI * u);
        p.head_yaw = degrees * 0.2 * std::sin(PI * std::min(1.0, u * 1.3));
        arm(p, 0, 10, 12, 25);
        arm(p, 1, 10, 12, 25);
        return solve(p);
    };
    return spec;
}

// A step to one side that carries the man `travel` cm: the leading foot steps out, the other closes up.
MotionSpec side_step(bool left, uint32_t frames, double travel) {
    const double dir = left ? -1 : 1;
    const int lead = left ? 0 : 1;
    const int trail = 1 - lead;
    const double out = dir * (11 + travel); // where the leading foot lands
    const double in = dir * (travel - 11);  // where the trailing foot closes to
    Timeline tl;
    tl.key(0, stand());
    Pose lean = stand();
    lean.root.x = dir * travel * 0.3;
    lean.spine_roll = -dir * 4;
    lean.leg[lead].foot = {out - dir * 2, 10, 1};
    tl.key(frames * 0.3, lean);
    Pose wide = stand();
    wide.leg[lead].foot = {out, 2, 1};
    wide.root.x = dir * travel * 0.5;
    tl.key(frames * 0.5, wide);
    Pose close = stand();
    close.leg[lead].foot = {out, 2, 1};
    close.leg[trail].foot = {(in + -dir * 11) / 2, 8, 1};
    close.root.x = dir * travel * 0.8;
    tl.key(frames * 0.75, close);
    Pose end = stand();
    end.root.x = dir * travel;
    end.leg[lead].foot = {out, 2, 1};
    end.leg[trail].foot = {in, 2, 1};
    tl.key(frames, end);
    return timeline(frames, tl);
}

// A step back that carries the man 40 cm back.
MotionSpec back_step(uint32_t frames) {
    Timeline tl;
    tl.key(0, stand());
    Pose mid = stand();
    mid.root.z = -20;
    feet(mid, {-11, 2, 1}, {11, 10, -30});
    mid.spine_pitch = -4;
    tl.key(frames * 0.5, mid);
    Pose end = stand();
    end.root.z = -40;
    feet(end, {-11, 2, -39}, {11, 2, -39});
    tl.key(frames, end);
    return timeline(frames, tl);
}

// ---------------------------------------------------------------------------------------------------------
// Contact play: tackles, bumps, falls and get-ups.

Pose tackle_set() {
    Pose set = stand();
    crouch(set, 15);
    arm(set, 0, 45, 25, 60);
    arm(set, 1, 45, 25, 60);
    return set;
}

Pose tackle_lunge() {
    Pose lunge = stand();
    feet(lunge, {-12, 2, 30}, {12, 8, -30});
    lunge.root = {0, 85, 10};
    lunge.pitch = 20;
    lunge.spine_pitch = 20;
    reach(lunge, 0, {-20, 105, 70});
    reach(lunge, 1, {20, 105, 70});
    return lunge;
}

// The arms locked round the other man: where the make ends, the hold loops and the release begins.
Pose tackle_wrap() {
    Pose wrap = tackle_lunge();
    reach(wrap, 0, {8, 100, 55});
    reach(wrap, 1, {-8, 100, 55});
    return wrap;
}

// The dive ends face down, as the get-up from the front begins.
MotionSpec tackle_make(uint32_t frames, uint32_t hit, bool dive) {
    Timeline tl;
    tl.key(0, tackle_set());
    tl.key(hit, tackle_lunge());
    tl.key(std::min<double>(frames, hit + 5), tackle_wrap());
    if (dive) {
        // Legs straight from the air to the ground, so the knees never bend into it.
        Pose flying = lying(false, {0, 0, 0});
        flying.root.y = 60;
        flying.pitch = 60;
        flying.arm[0] = flying.arm[1] = tackle_wrap().arm[0];
        reach(flying, 0, {-25, 40, 70});
        reach(flying, 1, {25, 40, 70});
        tl.key(std::min<double>(frames, hit + 10), flying);
        const Pose down = lying(false, {0, 0, 0});
        tl.key(std::min<double>(frames, hit + 16), down);
        tl.key(frames, down);
    } else {
        tl.key(frames, tackle_wrap());
    }
    return timeline(frames, tl, {hit});
}

// The held tackle: from the standing rest into the wrap, a struggle, and back, so that it loops and hands
// over to the standing loop.
MotionSpec tackle_held(uint32_t frames) {
    Timeline tl;
    const Pose rest = still_rest();
    tl.key(0, rest);
    tl.key(frames * 0.2, tackle_lunge());
    tl.key(frames * 0.3, tackle_wrap());
    Pose tug = tackle_wrap();
    tug.spine_yaw = 12;
    tl.key(frames * 0.55, tug);
    tl.key(frames * 0.75, tackle_wrap());
    tl.key(frames, rest);
    return timeline(frames, tl);
}

// Held in the wrap; a little struggle in the middle, the same pose at both ends.
MotionSpec tackle_hold(uint32_t frames) {
    Timeline tl;
    Pose tug = tackle_wrap();
    tug.spine_yaw = -10;
    tl.key(0, tackle_wrap()).key(frames * 0.5, tug).key(frames, tackle_wrap());
    return timeline(frames, tl);
}

// Taken in a tackle or a bump: knocked along and down, ending on the back or the front.
MotionSpec knocked_down(uint32_t frames, uint32_t hit, uint32_t ground, bool face_up, double travel) {
    Timeline tl;
    Pose run = stand();
    hold_ball(run);
    tl.key(0, run);
    Pose struck = stand();
    struck.root.z = travel * 0.15;
    feet(struck, {-11, 2, travel * 0.15}, {11, 6, travel * 0.15 - 10});
    struck.spine_pitch = face_up ? -20 : 25;
    struck.head_pitch = face_up ? -20 : 10;
    arm(struck, 0, 60, 40, 30);
    arm(struck, 1, 60, 40, 30);
    tl.key(hit, struck);
    // Legs straight on the way down, so the knees never bend into the ground.
    Pose falling = stand();
    falling.root = {0, 70, travel * 0.6};
    falling.pitch = face_up ? -45 : 45;
    falling.leg[0] = Leg{{-2, -96, 0}, 0, true};
    falling.leg[1] = Leg{{2, -96, face_up ? 0.0 : -4.0}, 0, true};
    arm(falling, 0, 90, 30, 20);
    arm(falling, 1, 90, 30, 20);
    tl.key((hit + ground) * 0.5, falling);
    const Pose down = lying(face_up, {0, 0, travel});
    tl.key(ground, down);
    tl.key(frames, down); // as the get-up begins
    return timeline(frames, tl);
}

// Up from the back or the front to standing, a little forward of where the pelvis lay.
MotionSpec get_up(uint32_t frames, bool face_up) {
    Timeline tl;
    const Pose down = lying(face_up, {0, 0, 0});
    tl.key(0, down);
    tl.key(frames * 0.15, down);
    // Pushed up on the arms, or up on the elbows, the legs still along the grass.
    Pose push = down;
    if (face_up) {
        push.root.y = 14;
        push.pitch = -60;
        push.head_pitch = 25;
        arm(push, 0, -40, 30, 70);
        arm(push, 1, -40, 30, 70);
        feet(push, {-12, 3, 92}, {12, 3, 92});
    } else {
        push.root.y = 30;
        push.pitch = 75;
        push.leg[0] = Leg{{-12, 3, -92}, 0, false};
        push.leg[1] = Leg{{12, 3, -92}, 0, false};
    }
    tl.key(frames * 0.3, push);
    Pose sit = stand();
    if (face_up) {
        sit.root = {0, 14, 0};
        sit.pitch = -20;
        sit.spine_pitch = 40;
        sit.leg[0] = Leg{{-14, 2, 45}, 0, false};
        sit.leg[1] = Leg{{14, 2, 40}, 0, false};
        arm(sit, 0, -35, 25, 0); // propped on straight arms behind
        arm(sit, 1, -35, 25, 0);
    } else {
        // Up on hands and knees, the knees on the grass.
        sit.root = {0, 60, 0};
        sit.pitch = 60;
        sit.leg[0] = Leg{{-14, 3, -52}, -40, false};
        sit.leg[1] = Leg{{14, 3, -48}, -40, false};
        reach(sit, 0, {-20, 3, 50});
        reach(sit, 1, {20, 3, 50});
    }
    tl.key(frames * 0.45, sit);
    Pose kneel = stand();
    kneel.root = {0, 60, 20};
    kneel.pitch = 30;
    kneel.spine_pitch = 10;
    feet(kneel, {-14, 2, 45}, {14, 2, 0});
    reach(kneel, 0, {-18, 50, 60});
    reach(kneel, 1, {18, 50, 60});
    tl.key(frames * 0.7, kneel);
    Pose up = stand();
    up.root = {0, 100, 40};
    feet(up, {-11, 2, 41}, {11, 2, 41});
    tl.key(frames, up);
    return timeline(frames, tl);
}

// Lying on the back holding a hurt knee or head, rocking; a loop.
MotionSpec injury(int kind, uint32_t frames) {
    MotionSpec spec;
    spec.frames = frames;
    spec.figure = [kind, frames](double f) {
        const double t = 2 * PI * f / frames;
        Pose p = lying(true, {0, 0, 0});
        p.roll = 12 * std::sin(t * 3);
        if (kind == 0) { // knee drawn up and held
            p.leg[1] = Leg{{2, -45, 35 + 5 * std::sin(t * 3)}, 0, true};
            arm(p, 0, 60, 10, 60);
            arm(p, 1, 60, 10, 60);
        } else if (kind == 1) { // hands over the face
            reach(p, 0, {-7, 30, 66});
            reach(p, 1, {7, 30, 66});
            p.leg[0] = Leg{{-4, -60, 30}, 0, true};
        } else { // rolling side to side
            p.roll = 25 * std::sin(t * 2);
            arm(p, 0, 90, 0, 90);
            arm(p, 1, 90, 0, 90);
        }
        return solve(p);
    };
    return spec;
}

// ---------------------------------------------------------------------------------------------------------
// Fights, arguing and celebrations: upper-body gestures on planted feet.

// The point a fight's blow lands with, as the game's punch event looks for it (a fist, a foot, a knee or
// the head); the right fist when the fight is not in its table.
int blow_point(const std::string& stem) {
    for (uint32_t slot = 296; slot <= 311; ++slot) {
        const orb::players::AnimSlotDef* def = orb::players::find_anim_slot_def(slot);
        if (def == nullptr || stem != (def->file != nullptr ? def->file : def->name))
            continue;
        const int point = orb::players::punch_point(slot);
        if (point >= 0)
            return point;
    }
    return orb::players::BONE_RHAND;
}

// Jabs, then the blow that lands at `land` with `point`. Fighters square up about a metre apart, so the
// blow reaches well forward: a lunging cross or hook with either fist (each fight's `variant` to the
// head or the body, straight or from the side), a front kick, a knee or a head-butt.
MotionSpec punches(uint32_t frames, uint32_t land, double weight, int variant, int point) {
    using orb::players::BONE_HEAD;
    using orb::players::BONE_LFOOT;
    using orb::players::BONE_LHAND;
    using orb::players::BONE_LTIBIA;
    using orb::players::BONE_RFOOT;
    static constexpr double heights[5] = {153, 141, 158, 132, 148};
    static constexpr double across[7] = {-4, 6, -10, 0, 10, -6, 3};
    const bool left = point == BONE_LHAND || point == BONE_LFOOT || point == BONE_LTIBIA;
    const int side = left ? 0 : 1;
    const double m = left ? -1.0 : 1.0; // x toward the striking side
    Timeline tl;
    Pose guard = stand();
    feet(guard, {-14, 2, 14}, {13, 2, -12});
    crouch(guard, 5);
    reach(guard, 0, {-10, 140, 40});
    reach(guard, 1, {10, 138, 34});
    tl.key(0, guard);
    // Jabs with the other hand first.
    for (double f = 6; f + 6 < land; f += 8) {
        Pose jab = guard;
        reach(jab, 1 - side, {-m * 6, 152, 58});
        tl.key(f, jab).key(f + 3, guard);
    }
    Pose cock = guard;
    Pose blow = guard;
    if (point == BONE_LFOOT || point == BONE_RFOOT) {
        // Weight back on the other leg, the foot driven out at the belly.
        cock.root.z = -6;
        cock.spine_pitch = -6;
        blow.root.z = -4;
        blow.spine_pitch = -12;
        const V3 planted = left ? V3{13, 2, -12} : V3{-14, 2, 14};
        const V3 lifted{m * 12, 45, 20};
        const V3 out{m * 8, 55.0 + 4.0 * (variant % 3), 84};
        // The arms out for balance, each kick its own way.
        arm(blow, side, 20.0 + 10 * (variant % 3), 45, 30);
        arm(blow, 1 - side, 50.0 - 8 * (variant % 4), 30.0 + 5 * (variant % 3), 60);
        if (left) {
            feet(cock, lifted, planted);
            feet(blow, out, planted);
        } else {
            feet(cock, planted, lifted);
            feet(blow, planted, out);
        }
    } else if (point == BONE_LTIBIA) {
        // Up on the right foot, the left knee driven up into him.
        blow.root = {0, 100, 10};
        blow.spine_pitch = -12;
        feet(blow, {-8, 50, 50}, {13, 2, 6});
        cock.root.z = 10;
        feet(cock, {-10, 20, 10}, {13, 2, 10});
        reach(blow, 0, {-14, 150, 70});
        reach(blow, 1, {14, 150, 70});
    } else if (point == BONE_HEAD) {
        // A head-butt: he lunges and drives the head down and forward.
        cock.spine_pitch = -12;
        cock.head_pitch = -15;
        blow.root = {0, 92, 10};
        blow.pitch = 12;
        blow.spine_pitch = 38;
        blow.head_pitch = 12;
        feet(blow, {-14, 2, 30}, {13, 2, -6});
        // He holds the other man's jumper, each fight with its own grip.
        reach(blow, 0, {-22.0 - 4 * (variant % 3), 140.0 - 8 * (variant % 2), 80});
        reach(blow, 1, {22, 140.0 - 8 * ((variant + 1) % 2), 80});
    } else {
        const V3 target{m * across[variant % 7] - m * 4, heights[variant % 5], 82.0 + 3 * (variant % 4)};
        cock.spine_yaw = m * 20 * weight;
        reach(cock, side, {m * 20, target.y - 5, 5});
        blow.spine_yaw = -m * 25 * weight;
        blow.spine_pitch += 8;
        blow.root.z = 10;
        feet(blow, {-14, 2, 26}, {13, 2, -6});
        reach(blow, side, target);
    }
    tl.key(land - 3, cock);
    tl.key(land, blow);
    tl.key(std::min<double>(frames, land + 5), guard);
    tl.key(frames, guard);
    return timeline(frames, tl, {land});
}

// Squaring up, then a two-handed shove into his chest at `land`.
MotionSpec shove(uint32_t frames, uint32_t land, int variant) {
    Timeline tl;
    Pose square = stand();
    feet(square, {-14, 2, 12}, {13, 2, -10});
    square.spine_pitch = -6;
    arm(square, 0, 20, 35, 40, 10);
    arm(square, 1, 20, 35, 40, 10);
    Pose gather = square;
    reach(gather, 0, {-18, 128, 22});
    reach(gather, 1, {18, 128, 22});
    Pose push = square;
    push.root.z = 8;
    push.spine_pitch = 14;
    feet(push, {-14, 2, 24}, {13, 2, -8});
    const double height = variant == 0 ? 130 : 118;
    reach(push, 0, {-16, height, 76});
    reach(push, 1, {16, height + 4, 80});
    tl.key(0, square).key(land - 4, gather).key(land, push).key(std::min<double>(frames, land + 6), square);
    tl.key(frames, square);
    return timeline(frames, tl, {land});
}

MotionSpec punched(uint32_t frames, uint32_t hit, bool falls) {
    Timeline tl;
    Pose guard = stand();
    crouch(guard, 4);
    tl.key(0, guard);
    tl.key(hit * 0.8, guard);
    Pose snap = guard;
    snap.head_pitch = -30;
    snap.head_yaw = 25;
    snap.spine_pitch = -15;
    snap.root.z = -6;
    arm(snap, 0, 40, 40, 50);
    arm(snap, 1, 40, 40, 50);
    tl.key(hit, snap);
    if (falls) {
        Pose sag = stand();
        sag.root = {0, 60, -30};
        sag.pitch = -30;
        feet(sag, {-14, 2, 5}, {14, 2, -10});
        tl.key(hit + 10, sag);
        tl.key(frames, lying(true, {0, 0, -70}));
        return timeline(frames, tl);
    }
    Pose stagger = stand();
    feet(stagger, {-13, 2, -6}, {12, 2, -22});
    stagger.root.z = -8;
    stagger.spine_pitch = 8;
    reach(stagger, 0, {-5, 160, 15});
    tl.key(std::min<double>(frames, hit + 8), stagger);
    tl.key(frames, stand());
    return timeline(frames, tl);
}

MotionSpec gesture(const GestureDesign& g, uint32_t frames, uint32_t beat) {
    MotionSpec spec;
    spec.frames = frames;
    if (beat > 0)
        spec.exact_frames = {beat};
    spec.figure = [g, frames](double f) {
        const double t = 2 * PI * f / frames;
        const double env = std::pow(std::sin(PI * f / frames), 0.5); // in from rest and back to it
        Pose p = stand();
        const double wave = std::sin(t * g.waves);
        p.spine_yaw = g.turn * wave * env;
        p.spine_pitch = g.lean * env;
        p.head_pitch = g.nod * std::sin(t * g.waves * 2) * env;
        p.head_yaw = g.look * std::sin(t * g.waves * 0.5 + 1) * env;
        p.root.y = 100 + g.jump * std::max(0.0, std::sin(t * g.jump_waves)) * env;
        if (g.jump > 0) {
            const double lift = g.jump * std::max(0.0, std::sin(t * g.jump_waves)) * env;
            p.leg[0].foot.y += lift * 0.8;
            p.leg[1].foot.y += lift * 0.8;
            p.leg[0].pitch = p.leg[1].pitch = -lift;
        }
        for (int side = 0; side < 2; ++side) {
            const ArmGesture& a = g.arm[side];
            const double phase = side == 1 ? g.offset : 0.0;
            const double w = std::sin(t * g.waves + phase);
            arm(p, side, (a.forward + a.forward_wave * w) * env + 5 * (1 - env),
                (a.out + a.out_wave * w) * env + 8 * (1 - env),
                (a.elbow + a.elbow_wave * w) * env + 12 * (1 - env));
        }
        return solve(p);
    };
    return spec;
}

// The captains' handshake at the toss (L_mceleb2): the right hand already held out in front at hand
// height from the first frame, where the toss stands the two captains apart, shaken, then let go.
MotionSpec handshake(uint32_t frames) {
    MotionSpec spec;
    spec.frames = frames;
    spec.figure = [frames](double f) {
        const double release = std::clamp((frames - f) / (0.3 * frames), 0.0, 1.0);
        Pose p = stand();
        p.head_pitch = 4 * std::sin(2 * PI * f / frames * 3) * release;
        arm(p, 0, 5, 8, 12);
        const double shake = std::sin(2 * PI * f / frames * 4) * release;
        arm(p, 1, 35 * release + 5 * (1 - release) + 6 * shake, 8 * (1 - release),
            35 * release + 12 * (1 - release));
        return solve(p);
    };
    return spec;
}

// ---------------------------------------------------------------------------------------------------------
// Officials.

// The bounce: the ball raised, driven down to hit the ground at `ground`, then up high as he steps back.
MotionSpec bounce(uint32_t frames, uint32_t release, uint32_t ground, uint32_t up) {
    Timeline tl;
    Pose hold = stand();
    hold_ball(hold, 120, 25);
    tl.key(0, hold);
    Pose raised = stand();
    feet(raised, {-13, 2, 14}, {13, 2, -14});
    hold_ball(raised, 185, 5);
    raised.spine_pitch = -10;
    tl.key(release - 1, raised);
    Pose slam = stand();
    feet(slam, {-13, 2, 14}, {13, 2, -14});
    crouch(slam, 15);
    slam.spine_pitch = 40;
    reach(slam, 0, {-12, 75, 45});
    reach(slam, 1, {12, 75, 45});
    slam.ball = Ball::hands;
    tl.key(release, slam);
    Pose hit = slam;
    hit.ball = Ball::at;
    hit.ball_at = {0, 12, 55};
    tl.key(ground, hit);
    Pose watch = stand();
    feet(watch, {-13, 2, -6}, {13, 2, -20});
    watch.root.z = -10;
    watch.head_pitch = -30;
    watch.ball = Ball::at;
    watch.ball_at = {0, 420, 60};
    tl.key(up, watch);
    tl.key(frames, watch);
    return timeline(frames, tl, {release, ground});
}

// Thrown up from the hands at `release`: the ball-up, and the boundary throw-in backwards over the head.
MotionSpec throw_up(uint32_t frames, uint32_t release, bool backwards) {
    Timeline tl;
    Pose hold = stand();
    hold_ball(hold, 118, 25);
    tl.key(0, hold);
    Pose wind = stand();
    feet(wind, {-13, 2, 8}, {13, 2, -8});
    crouch(wind, 18);
    if (backwards)
        hold_ball(wind, 60, 20);
    else
        hold_ball(wind, 80, 25);
    tl.key(release * 0.7, wind);
    Pose throw_pose = stand();
    feet(throw_pose, {-13, 2, 8}, {13, 2, -8});
    throw_pose.spine_pitch = backwards ? -25 : -5;
    throw_pose.head_pitch = -35;
    hold_ball(throw_pose, backwards ? 225 : 215, backwards ? -20 : 10);
    tl.key(release, throw_pose);
    Pose after = throw_pose;
    after.ball = Ball::at;
    after.ball_at = backwards ? V3{0, 400, -150} : V3{0, 450, 20};
    tl.key(std::min<double>(frames, release + 5), after);
    Pose rest = stand_ball_at(after.ball_at);
    tl.key(frames, rest);
    return timeline(frames, tl, {release});
}

// A signal: arms from rest into a held pose, pumped `pumps` times, back to rest.
MotionSpec signal(const SignalDesign& s, uint32_t frames, uint32_t beat) {
    Timeline tl;
    tl.key(0, stand());
    Pose sign = stand();
    sign.spine_yaw = s.turn;
    sign.head_yaw = s.turn * 0.7;
    for (int side = 0; side < 2; ++side)
        arm(sign, side, s.arm[side].forward, s.arm[side].out, s.arm[side].elbow, s.arm[side].twist);
    const double in = std::max(4.0, frames * 0.15);
    const double out = frames - std::max(4.0, frames * 0.2);
    tl.key(in, sign);
    for (int k = 0; k < s.pumps; ++k) {
        const double at = in + (out - in) * (k + 0.5) / (s.pumps + 0.5);
        Pose pump = sign;
        for (int side = 0; side < 2; ++side)
            if (s.arm[side].forward != 0 || s.arm[side].out > 30)
                pump.arm[side].elbow += 40;
        tl.key(at, pump).key(at + 3, sign);
    }
    tl.key(out, sign);
    tl.key(frames, stand());
    return timeline(frames, tl, beat > 0 ? std::set<uint32_t>{beat} : std::set<uint32_t>{});
}

// The goal umpire's flag waving: both arms overhead crossing.
MotionSpec flags(uint32_t frames) {
    GestureDesign g;
    g.waves = 5;
    g.arm[0] = {160, 20, 10, 0, 25, 0};
    g.arm[1] = {160, 20, 10, 0, 25, 0};
    g.offset = PI;
    return gesture(g, frames, 0);
}

IdleDesign still_design() {
    IdleDesign d;
    d.sway = 0.5;
    return d;
}

MotionSpec still_stand(uint32_t frames) {
    return idle(still_design(), frames);
}

// ---------------------------------------------------------------------------------------------------------

// The first event of the list with the value; -1 when none.
int first_event(const std::vector<int8_t>& events, int value) {
    for (size_t i = 0; i < events.size(); ++i)
        if (events[i] == value)
            return static_cast<int>(i);
    return -1;
}

MotionSpec design(const std::string& stem, uint32_t frames, const std::vector<int8_t>& events) {
    // Contact and release poses sit at key time (index + 1) x 50000 of their events.
    auto frame_of = [&](std::initializer_list<int> values, uint32_t fallback) {
        for (int v : values) {
            const int i = first_event(events, v);
            if (i >= 0)
                return static_cast<uint32_t>(i + 1);
        }
        return fallback;
    };
    // The man on the mark's shuffle to his left (mirrored to the right).
    if (stem == "L_walk4")
        return side_step(true, frames, 24);
    if (const GaitDesign* g = find_gait(stem))
        return gait(*g, frames);
    if (const IdleDesign* d = find_idle(stem))
        return idle(*d, frames);
    if (const KickDesign* k = find_kick(stem))
        return kick(*k, frames, frame_of({15}, std::max(1u, frames / 3)), frame_of({3, 52, 27}, frames / 2));
    if (const HandballDesign* h = find_handball(stem))
        return handball(*h, frames, frame_of({3}, frames / 2));
    if (const MarkDesign* m = find_mark(stem))
        return mark(*m, frames, frame_of({16}, frames / 2));
    if (const HitoutDesign* h = find_hitout(stem))
        return hitout(*h, frames, frame_of({20}, frames / 2));
    if (const PickupDesign* p = find_pickup(stem))
        return pickup(*p, frames, frame_of({25}, frames / 2));
    int part = 0;
    bool fail = false;
    if (const LeapDesign* l = find_leap(stem, part, fail))
        return leap_part(*l, part, fail, frames);
    if (const SpoilDesign* s = find_spoil(stem, part))
        return spoil_part(*s, part, frames, static_cast<uint32_t>(std::max(0, first_event(events, 44))));
    if (const TurnDesign* t = find_turn(stem))
        return turning(t->degrees, frames);
    if (const SignalDesign* s = find_signal(stem))
        return signal(*s, frames, frame_of({45, 47, 48, 51, 37}, 0));
    if (stem == "L_mceleb2")
        return handshake(frames);
    // The shoves of a scuffle land at their blow.
    if (stem == "L_aggro3b" || stem == "L_aggro4b")
        return shove(frames, frame_of({38}, frames / 2), stem == "L_aggro3b" ? 0 : 1);
    if (const GestureDesign* g = find_gesture(stem))
        return gesture(*g, frames, frame_of({38}, 0));
    if (const FallDesign* f = find_fall(stem)) {
        const uint32_t hit = frame_of({32}, frames / 4);
        const uint32_t ground = std::min(frames, frame_of({53}, hit + 12));
        return knocked_down(frames, hit, ground, f->face_up, f->travel);
    }
    if (stem == "L_getup4b")
        return get_up(frames, true);
    if (stem == "L_getup1a_old")
        return get_up(frames, false);
    if (stem == "onground_faceup") {
        Timeline tl;
        tl.key(0, lying(true, {0, 0, 0})).key(frames, lying(true, {0, 0, 0}));
        return timeline(frames, tl);
    }
    if (stem == "L_injury1" || stem == "L_injury2" || stem == "L_injury3")
        return injury(stem.back() - '1', frames);
    if (stem == "L_tackle7_make")
        return tackle_make(frames, frame_of({28, 21}, frames / 3), true);
    if (stem == "L_mtackle4")
        return tackle_held(frames);
    if (stem == "L_mtackle4a")
        return tackle_make(frames, std::max<uint32_t>(1, std::min(frames, 5u)), false);
    if (stem == "hold_tackle")
        return tackle_hold(frames);
    if (stem == "L_mtackle4_end") {
        Timeline tl;
        tl.key(0, tackle_wrap()).key(frames, stand());
        return timeline(frames, tl);
    }
    if (stem == "L_runbump_low2") {
        Timeline tl;
        Pose low = stand();
        crouch(low, 20);
        low.spine_roll = 20;
        arm(low, 1, 10, 10, 90);
        tl.key(0, stand()).key(6, low).key(18, low).key(frames, stand());
        return timeline(frames, tl);
    }
    if (stem == "L_fight1" || stem.starts_with("L_fight"))
        return punches(frames, frame_of({38}, frames / 2), stem.back() == 'b' ? 0.7 : 1.0,
                       (stem.size() > 7 ? stem[7] - '0' : 0) * 2 + (stem.back() == 'b' ? 1 : 0),
                       blow_point(stem));
    if (stem.starts_with("L_punched"))
        return punched(frames, std::max<uint32_t>(2, frame_of({39}, frames / 3) / 2), stem == "L_punched5");
    if (stem == "L_backstep")
        return back_step(frames);
    if (stem == "stepl_nz" || stem == "stepr_nz")
        return side_step(stem == "stepl_nz", frames, 21);
    if (stem == "L_bounce")
        return bounce(frames, frame_of({29}, 4), frame_of({36}, 9), frame_of({30}, 13));
    if (stem == "L_ballup1_5")
        return throw_up(frames, frame_of({3}, frames / 2), false);
    if (stem == "L_bump_ti")
        return throw_up(frames, frame_of({3}, frames / 2), true);
    if (stem == "L_ptoss")
        return throw_up(frames, frames / 2, false);
    if (stem == "L_gump_goal" || stem == "L_gump_post")
        return flags(frames);
    if (stem.starts_with("L_mark_spoil"))
        return mark_spoil(stem.ends_with("start") ? 0 : stem.ends_with("hold") ? 1 : 2, frames);
    return still_stand(frames);
}

} // namespace

std::vector<AnimFile> design_anim_files() {
    // A file's frame count is the length of the event list of the slots that load it.
    std::map<std::string, std::vector<int8_t>> files;
    for (const orb::players::AnimSlotDef& def : orb::players::anim_slot_defs())
        if (def.shares < 0)
            files.emplace(orb::players::anim_def_file(def), orb::players::decode_event_list(def.events));
    std::vector<AnimFile> out;
    for (const auto& [stem, events] : files) {
        const uint32_t frames = static_cast<uint32_t>(events.size());
        MotionSpec spec = design(stem, frames, events);
        spec.root_motion = moves_root(stem) ? 1 : 0;
        out.push_back({stem, orb::players::write_paf(build_motion(spec))});
    }
    return out;
}

bool write_anims(const std::string& root) {
    for (const AnimFile& file : design_anim_files()) {
        if (!write_file(root, "3d display/safs/" + file.stem + ".saf", file.bytes) ||
            !write_file(root, "3d display/pafs/" + file.stem + ".paf", file.bytes))
            return false;
    }
    return true;
}

} // namespace assetgen
