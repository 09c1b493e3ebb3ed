// The parameters each animation file is designed from: one table row a file, by family.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// A gait cycle: `cycle_cm` of ground a cycle (two steps), the heel planted from `reach` ahead of the hip
// to `reach` behind it; phase 0 (left heel down) at key time `offset`.
struct GaitDesign {
    double cycle_cm;
    double offset;
    double reach;
    double toe_share; // share of the cycle the heel spends rising about the toes
    double lift;      // swing foot height
    double hip;       // root height about which it bobs
    double bob;
    double lean;
    double twist;
    double arm_swing;
    double arm_carry;
    double elbow;
    bool walk;
    bool with_ball;
    bool backwards = false;
};

struct IdleDesign {
    double sway = 1.5;
    double sway_waves = 1;
    double shift = 0;
    double bounce = 0;
    double bounce_waves = 4;
    double look = 10;
    double look_waves = 1;
    double stretch = 0;
    double fidget = 0.3;
    bool ball = false;
    bool hands_on_hips = false;
};

struct KickDesign {
    double contact_height; // of the foot's top at release
    double twist;
    double follow_height;
    double swing_frames;
    double follow_frames;
    bool ground = false; // the ball lies on the ground and the foot meets it there
};

struct HandballDesign {
    double side;
    double height;
    double turn;
};

struct MarkDesign {
    double height;
    double side;
    double reach;
    double hop;
};

struct HitoutDesign {
    bool right;
    double across;
    double forward;
    double height;
    double jump;
    double tap_x;
};

struct PickupDesign {
    double side;
    double forward;
    bool running;
};

struct LeapDesign {
    double catch_height;
    double reach;
    bool running;
};

struct SpoilDesign {
    double height;
    double across;
    double forward;
    bool right_hand;
    bool running;
};

struct TurnDesign {
    double degrees; // + to the man's right
};

struct ArmPose {
    double forward;
    double out;
    double elbow;
    double twist;
};

struct SignalDesign {
    double turn;
    ArmPose arm[2];
    int pumps;
};

struct ArmGesture {
    double forward;
    double out;
    double elbow;
    double forward_wave;
    double out_wave;
    double elbow_wave;
};

struct GestureDesign {
    double waves = 3;
    double turn = 0;
    double lean = 0;
    double nod = 0;
    double look = 0;
    double jump = 0;
    double jump_waves = 4;
    double offset = 0;
    ArmGesture arm[2] = {};
};

struct FallDesign {
    bool face_up;
    double travel;
};

const GaitDesign* find_gait(const std::string& stem);
const IdleDesign* find_idle(const std::string& stem);
const KickDesign* find_kick(const std::string& stem);
const HandballDesign* find_handball(const std::string& stem);
const MarkDesign* find_mark(const std::string& stem);
const HitoutDesign* find_hitout(const std::string& stem);
const PickupDesign* find_pickup(const std::string& stem);
// A leap's part (1-4) and whether it is the failed form.
const LeapDesign* find_leap(const std::string& stem, int& part, bool& fail);
const SpoilDesign* find_spoil(const std::string& stem, int& part);
const TurnDesign* find_turn(const std::string& stem);
const SignalDesign* find_signal(const std::string& stem);
const GestureDesign* find_gesture(const std::string& stem);
const FallDesign* find_fall(const std::string& stem);

// Files whose motion carries the man away: falls, receptions, get-ups, the back step.
bool moves_root(const std::string& stem);

struct AnimFile {
    std::string stem;
    std::vector<uint8_t> bytes;
};
// Every file of the loading list, designed.
std::vector<AnimFile> design_anim_files();

} // namespace assetgen
