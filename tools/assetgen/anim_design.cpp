/*
 * Holds the constant tables that turn an animation file's stem into the numbers its motion is
 * built from, with one table for each family of motions. Most lookups match the whole stem and
 * return a pointer into a table, or null, which design() takes as its cue to try the next family.
 * Leaps and spoils instead split the stem into prefix, part digit and suffix, so one row serves
 * several parts of the same action. The list in moves_root stands apart from the tables, so a new
 * design that carries the man has to be entered in both places.
 */
#include "assetgen/anim_design.h"

#include <map>
#include <set>

namespace assetgen {
namespace {

// The result points at the value inside the map, so the caller must not free it; it stays valid
// because the tables are const and have static lifetime. An absent stem gives null, not a default
// row.
template <typename T> const T* find_in(const std::map<std::string, T>& table, const std::string& stem) {
    const auto it = table.find(stem);
    return it != table.end() ? &it->second : nullptr;
}

// Ground covered a cycle is fixed by the match's step table; the phase offsets by its stride offsets.
const std::map<std::string, GaitDesign> gaits = {
    // cycle, offset, reach, toe, lift, hip, bob, lean, twist, swing, carry, elbow, walk, ball
    {"L_walk_nb", {193.7, 349000, 33, 0.10, 11, 95, 2.5, 3, 6, 24, 0, 15, true, false}},
    {"L_jog_nb", {326.9, 283000, 30, 0.07, 22, 95, 3.0, 7, 8, 35, 12, 80, false, false}},
    {"L_run_nb", {363.3, 310000, 30, 0.07, 30, 95, 3.0, 10, 10, 45, 12, 88, false, false}},
    {"L_sprint_nb", {333.0, 370000, 30, 0.07, 36, 94, 3.0, 14, 12, 55, 15, 92, false, false}},
    {"L_walk_wb", {184.1, 890000, 33, 0.10, 11, 95, 2.5, 3, 4, 0, 0, 0, true, true}},
    {"L_jog_wb", {290.6, 410000, 30, 0.07, 20, 95, 3.0, 7, 5, 0, 0, 0, false, true}},
    {"L_run_wb", {346.3, 340000, 30, 0.07, 28, 95, 3.0, 10, 6, 0, 0, 0, false, true}},
    {"L_sprint_wb", {386.3, 420000, 30, 0.07, 33, 94, 3.0, 13, 8, 0, 0, 0, false, true}},
    // Walks the match plays at their own rates.
    // The walk-backs: stepping back, the second with the ball.
    {"L_walk3", {170.0, 0, 32, 0.10, 10, 95, 2.0, -2, 5, 20, 0, 15, true, false, true}},
    {"L_walk3b", {160.0, 0, 30, 0.10, 9, 95, 2.0, -2, 4, 12, 5, 40, true, false, true}},
    {"L_walkback", {120.0, 0, 26, 0.08, 8, 96, 1.5, -3, 3, 10, 10, 30, true, false, true}},
};

// Every row starts from the defaults of IdleDesign, and its lambda changes only what sets that
// idle apart. Wave counts must be whole for the loop to close: with a bounce_waves of 1.5,
// idle_pose would start on the ground and end at full bounce height.
const std::map<std::string, IdleDesign> idles = [] {
    std::map<std::string, IdleDesign> t;
    auto add = [&](const char* stem, auto change) {
        IdleDesign d;
        change(d);
        t[stem] = d;
    };
    add("L_idlesway", [](IdleDesign& d) { d.sway = 2.5; });
    add("L_idle1", [](IdleDesign& d) { d.look = 35, d.look_waves = 2; });
    // The stretch peaks halfway through the loop and is zero at both ends. At 60 the arms reach 5
    // + 60 * 1.6 = 101 forward and 10 + 60 * 0.3 = 28 out.
    add("L_idle2", [](IdleDesign& d) { d.stretch = 60, d.look = 5; });
    add("L_idle3", [](IdleDesign& d) { d.shift = 5, d.sway = 0.5; });
    // Root and feet rise together by 0 to 4 cm, so the knees keep their bend, while the feet pitch
    // by up to -10 to stay on the toes.
    add("L_idle4", [](IdleDesign& d) { d.bounce = 4, d.bounce_waves = 6; });
    // Hands on the hips replace the free arms in idle_pose, so stretch and fidget have no effect
    // in such a row.
    add("L_idle5", [](IdleDesign& d) { d.hands_on_hips = true, d.look = 20; });
    add("L_idle6", [](IdleDesign& d) { d.fidget = 1.0, d.sway = 1; });
    // A negative shift moves the weight toward -x, the man's left. The dip uses the absolute
    // value, so the root sinks by 0.75 cm here just as it would for +5.
    add("L_idle8", [](IdleDesign& d) { d.shift = -5, d.look = 25; });
    add("L_idle9", [](IdleDesign& d) { d.bounce = 3, d.bounce_waves = 9, d.fidget = 0.6; });
    // The look has to be zeroed explicitly, since the default of 10 would keep turning the head
    // and, at 0.3 of that, the spine.
    add("L_idle11", [](IdleDesign& d) { d.sway = 3, d.sway_waves = 2, d.look = 0; });
    add("L_idle12", [](IdleDesign& d) { d.stretch = 40, d.shift = 4; });
    add("L_idle13", [](IdleDesign& d) { d.hands_on_hips = true, d.shift = 4; });
    add("L_idle14", [](IdleDesign& d) { d.look = 45, d.look_waves = 1; });
    add("L_idle15", [](IdleDesign& d) { d.bounce = 5, d.bounce_waves = 8, d.look = 15; });
    add("L_idle16", [](IdleDesign& d) { d.shift = 6, d.fidget = 0.8; });
    add("L_idle17", [](IdleDesign& d) { d.sway = 2, d.look = 30, d.look_waves = 3; });
    add("L_idle18", [](IdleDesign& d) { d.stretch = 70, d.sway = 0.5; });
    add("L_idle19", [](IdleDesign& d) { d.hands_on_hips = true, d.bounce = 2; });
    add("L_idle20", [](IdleDesign& d) { d.shift = -6, d.look = 20, d.look_waves = 2; });
    add("L_idle21", [](IdleDesign& d) { d.bounce = 3, d.sway = 2, d.fidget = 0.5; });
    // The ball is tested before hands_on_hips in idle_pose and takes both hands, so arm settings
    // such as stretch and fidget do nothing in the rows that carry it.
    add("L_idle22wb", [](IdleDesign& d) { d.ball = true, d.look = 25, d.look_waves = 2; });
    add("L_idle23wb", [](IdleDesign& d) { d.ball = true, d.sway = 2; });
    add("L_idle24wb", [](IdleDesign& d) { d.ball = true, d.shift = 4, d.bounce = 2; });
    add("L_tackle_idle", [](IdleDesign& d) { d.bounce = 3, d.bounce_waves = 3, d.look = 20; });
    add("L_ump_idle1", [](IdleDesign& d) { d.hands_on_hips = true, d.look = 40, d.look_waves = 2; });
    add("goaljudge_tmp", [](IdleDesign& d) { d.sway = 0.5, d.look = 15; });
    return t;
}();

// Contact height is for the top of the foot, and kick() aims the foot 12 cm lower: 47 puts it at
// 35. A follow-through of 140 is 1.4 radians, which lifts the foot to 97 - 93 * cos(1.4), about 81
// cm. The last flag switches to the left foot, mirrors the twist and leaves out the drop from the
// hands.
const std::map<std::string, KickDesign> kicks = {
    // foot top at contact, twist, follow-through (the leg's angle up from hanging, in hundredths of a
    // radian), swing and follow frames
    {"L_kick6", {47, 15, 140, 5, 6}},    {"L_kick1", {40, 25, 120, 3, 4}},
    {"L_kick3", {52, 10, 150, 6, 8}},    {"L_kick4", {36, 30, 110, 4, 5}},
    {"kick_to_self", {26, 0, 70, 5, 5}}, {"L_kick2", {16, 10, 40, 4, 4, true}},
};

// The fields are side, height and turn. The spine winds back by the turn, then by 1.4 times it,
// and passes through to 0.3 of it at contact: 15 gives -15, -21 and +4.5.
const std::map<std::string, HandballDesign> handballs = {
    {"L_handball1", {-4, 100, 15}}, {"L_handball2", {-6, 105, 20}}, {"L_handball3", {-2, 95, 25}},
    {"L_handball4", {-5, 110, 18}}, {"L_handball5", {-3, 98, 22}},
};

// Height comes first and side second, the reverse of the handball rows. Height also tilts the
// head: 222 gives (222 - 150) * 0.3 = 21.6 upward, while 115 is held at the limit of 10 downward.
// A hop above zero lifts the feet along with the root.
const std::map<std::string, MarkDesign> marks = {
    {"L_catch1", {135, 0, 35, 0}}, {"L_catch11", {210, 0, 30, 0}},  {"L_catch4", {222, 0, 25, 12}},
    {"L_catch5", {115, 5, 40, 0}}, {"L_catch12", {150, -5, 35, 0}}, {"L_catch8", {175, 0, 30, 5}},
};

// Bones 14 (the right hand) and 11 (the left) at the tap.
const std::map<std::string, HitoutDesign> hitouts = {
    {"L_hitout1", {false, 15, 15, 245, 30, 10}}, {"L_hitout2", {false, 25, 10, 240, 28, 15}},
    {"L_hitout3", {false, 5, 25, 250, 34, 5}},   {"L_hitout4", {true, 10, 20, 250, 32, 10}},
    {"L_hitout5", {true, 20, 15, 245, 30, 15}},  {"L_hitout6", {true, 5, 30, 255, 36, 5}},
    {"L_hitout7", {false, 10, 20, 252, 34, 12}}, {"L_hitout8", {false, 20, 20, 243, 28, 8}},
    {"L_hitout9", {true, 15, 25, 258, 38, 10}},  {"L_hitout10", {true, 0, 20, 262, 40, 0}},
    {"L_hitout11", {true, 25, 10, 240, 28, 18}}, {"L_hitout12", {true, 10, 35, 248, 32, 6}},
    {"L_hitout13", {false, 0, 20, 260, 40, 3}},
};

// The hands close 11 cm to either side of the ball, so a side of -8 puts them at x = -19 and 3.
// The running flag alters only the opening pose; the bend and the lift are shared.
const std::map<std::string, PickupDesign> pickups = {
    {"L_pickup1a", {0, 45, false}},
    {"L_pickup1b", {-8, 50, false}},
    {"L_pickup2", {5, 50, true}},
};

// The sign matters even for a half turn: 180 and -180 end facing the same way but go round
// opposite sides, and turning() also uses the sign to choose which foot steps first.
const std::map<std::string, TurnDesign> turns = {
    {"L_turn1_left", {-90}}, {"L_turn8_left", {-90}}, {"L_turn5_right", {45}},
    {"L_turn2", {180}},      {"L_turn3", {-180}},
};

// Travel is how far forward the pelvis ends up in cm, with 15% of it covered at the hit and 60%
// midway through the fall. These stems are listed in moves_root as well, and a new row that
// travels needs the same.
const std::map<std::string, FallDesign> falls = {
    {"L_tackle6_receive", {false, 90}}, {"L_tackle5_receive", {true, 60}}, {"L_tackle7_rcve", {false, 100}},
    {"L_bump4", {false, 70}},           {"L_bump5", {true, 80}},
};

// Arm 0 is the left and arm 1 the right. A side written {5, 8, 12, 0} hangs at rest, the same
// angles that gesture() settles to. With zero pumps the sign is simply held between its entry and
// its exit.
const std::map<std::string, SignalDesign> signals = {
    // turn, left arm {forward, out, elbow, twist}, right arm, pumps
    {"L_fump_ht", {0, {{5, 8, 12, 0}, {40, 60, 120, 0}}, 2}},    // a hand chopped at the neck
    {"L_fump_nb", {0, {{80, -10, 20, 0}, {80, -10, 20, 0}}, 2}}, // arms across in front
    {"L_fump_throw", {0, {{5, 8, 12, 0}, {150, 20, 60, 0}}, 3}}, // the throwing action
    {"L_fump_is", {0, {{0, 90, 0, 0}, {0, 90, 0, 0}}, 0}},       // arms straight out
    {"L_fump_lt", {0, {{30, 20, 100, 0}, {30, 20, 100, 0}}, 2}},
    {"L_fump_po", {10, {{5, 8, 12, 0}, {90, 0, 0, 0}}, 0}}, // pointing on
    {"L_fump_bu2", {0, {{160, 10, 10, 0}, {160, 10, 10, 0}}, 0}},
    {"fump_fk1_left", {-20, {{0, 90, 0, 0}, {5, 8, 12, 0}}, 0}},
    {"L_fump_fk1_right", {20, {{5, 8, 12, 0}, {0, 90, 0, 0}}, 0}},
    {"L_fump_sg", {0, {{170, 5, 5, 0}, {170, 5, 5, 0}}, 0}},
    {"L_fump_eq", {0, {{90, 30, 0, 0}, {90, 30, 0, 0}}, 1}},
    {"L_fump_too", {0, {{5, 8, 12, 0}, {120, 30, 30, 0}}, 3}},
    {"L_fump_acg", {0, {{110, 40, 10, 0}, {110, 40, 10, 0}}, 0}},
    {"L_fump_acb", {0, {{90, 0, 0, 0}, {5, 8, 12, 0}}, 2}},
    {"L_fump_acbt", {0, {{90, 0, 0, 0}, {90, 0, 0, 0}}, 2}},
    {"L_fump_achp", {0, {{70, 10, 110, 0}, {70, 10, 110, 0}}, 2}},
    {"L_fump_ti", {0, {{160, 40, 10, 0}, {5, 8, 12, 0}}, 1}},
    {"L_fump_pb", {0, {{80, 10, 60, 0}, {80, 10, 60, 0}}, 3}},     // a push in the back
    {"L_fump_hm", {0, {{-30, 20, 60, 0}, {-30, 20, 60, 0}}, 2}},   // hands in the back
    {"L_fump_hb", {0, {{60, -15, 110, 0}, {60, -15, 110, 0}}, 2}}, // holding the ball, hugged in
    {"L_bump_oob1", {0, {{5, 8, 12, 0}, {170, 10, 5, 0}}, 0}},
    {"L_bump_oob2", {0, {{170, 10, 5, 0}, {5, 8, 12, 0}}, 0}},
    {"L_bump_oob3", {0, {{160, 30, 10, 0}, {160, 30, 10, 0}}, 1}},
    {"L_bump_csi", {0, {{100, 20, 20, 0}, {100, 20, 20, 0}}, 3}},
    {"L_gump_point", {0, {{5, 8, 12, 0}, {90, 0, 5, 0}}, 0}},
    {"L_gump_oob1", {0, {{0, 80, 10, 0}, {5, 8, 12, 0}}, 0}},
    {"L_gump_oob2", {0, {{5, 8, 12, 0}, {0, 80, 10, 0}}, 0}},
    {"L_ump_ct", {0, {{150, 20, 20, 0}, {150, 20, 20, 0}}, 3}},
};

// Each arm row gives forward, out and elbow angles, then how far each swings about them. gesture()
// fades everything in from rest and back out, so unlike the idles these rows can use odd phases
// without a jump at the ends.
const std::map<std::string, GestureDesign> gestures = [] {
    std::map<std::string, GestureDesign> t;
    auto add = [&](const char* stem, auto change) {
        GestureDesign g;
        change(g);
        t[stem] = g;
    };
    // Arguing: hands out, palms up, pointing and shrugging.
    for (int k = 1; k <= 9; ++k) {
        const std::string stem = "L_argue" + std::to_string(k);
        add(stem.c_str(), [k](GestureDesign& g) {
            // The remainder varies the pace between neighbouring files: k = 1 to 9 gives 3, 4, 5,
            // 2, 3, 4, 5, 2, 3 waves.
            g.waves = 2 + k % 4;
            g.turn = 8 + k;
            g.nod = 6;
            g.look = 10;
            g.arm[0] = {40.0 + 5 * k, 25, 70, 25, 10, 20};
            g.arm[1] = {55.0 + (k % 3) * 15, 20, 40.0 + k * 5, 30, 10, 25};
            // The offset is the right arm's phase in radians against the left. It runs from 1.3 to
            // 3.7, so the two arms are never in step.
            g.offset = 1.0 + k * 0.3;
        });
    }
    // Squaring up: chest out, arms back and spread, a shove.
    for (const char* stem : {"L_aggro1a", "L_aggro3a", "L_aggro3b", "L_aggro4a", "L_aggro4b"}) {
        add(stem, [stem](GestureDesign& g) {
            g.waves = 2;
            g.lean = -6;
            g.turn = 10;
            g.arm[0] = {20, 35, 40, 40, 10, 30};
            g.arm[1] = {20, 35, 40, 40, 10, 30};
            // Character 7 is the digit after "L_aggro". The 4 forms move both arms together; the
            // others set the right arm 2 radians apart.
            g.offset = stem[7] == '4' ? 0.0 : 2.0;
        });
    }
    // Goal celebrations while running on: fists up, pumped.
    for (int k = 1; k <= 6; ++k) {
        const std::string stem = "L_goalceleb" + std::to_string(k);
        add(stem.c_str(), [k](GestureDesign& g) {
            g.waves = 2 + k % 3;
            // Even numbers leave the ground and odd ones stay on it, because gesture() lifts the
            // feet only when jump is above zero.
            g.jump = k % 2 == 0 ? 12 : 0;
            g.jump_waves = 2;
            g.arm[0] = {k == 3 ? 20.0 : 150.0, 25, 30, 20, 10, 30};
            g.arm[1] = {150, 25, 30, 20, 10, 30};
            g.offset = k * 0.5;
        });
    }
    // Team celebrations: jumps, arms overhead, waving to the crowd.
    for (const char* stem : {"L_mceleb1a", "L_mceleb1b", "L_mceleb3", "L_mceleb4", "L_mceleb5"}) {
        add(stem, [stem](GestureDesign& g) {
            const int k = stem[7] - '0';
            g.waves = 3 + k;
            g.jump = k % 2 == 1 ? 18 : 8;
            g.jump_waves = 3 + k;
            g.look = 20;
            g.arm[0] = {160, 30, 15, 15, 20, 20};
            g.arm[1] = {160, 30, 15, 15, 20, 20};
            g.offset = stem[8] == 'b' ? 3.14 : 0.0;
        });
    }
    // With no arm swing, the whole motion comes from the fade in and out: the arms rise to 165 at
    // mid-length and sink back, passing about 140 a quarter of the way through.
    add("K_chgedown", [](GestureDesign& g) {
        g.waves = 1;
        g.arm[0] = {165, 15, 10, 0, 0, 0};
        g.arm[1] = {165, 15, 10, 0, 0, 0};
    });
    return t;
}();

// Leaps by family: catch height and reach of the part-3 catch, and whether they come off a run.
struct LeapFamily {
    // The prefix is the text before the part digit and the suffix is all that follows it, apart
    // from an optional "_fail".
    const char* prefix;
    const char* suffix;
    LeapDesign design;
};
const LeapFamily leap_families[] = {
    {"L_part", "_standing_outstretched_jumpcatch", {212, 30, false}},
    {"L_part", "catch7", {190, 30, false}},
    {"L_part", "_standing_jumpcatch_to_chest", {140, 30, false}},
    {"L_part", "_running_jumpcatch_to_chest", {140, 30, true}},
    {"part", "_speccy_2b", {215, 20, true}},
};

struct SpoilFamily {
    const char* suffix;
    int first_part;
    SpoilDesign design;
};
// The design holds height, across, forward, hand and run-up. Negative across is to the man's left;
// it also rolls the spine by a quarter of its value and sends the ball on by three times it, so
// -15 ends with the ball at x = -60.
const SpoilFamily spoil_families[] = {
    {"_standing_jumpspoil", 1, {212, -15, 30, false, false}},
    {"_running_jumpspoil_forwards", 1, {208, -10, 35, false, true}},
    {"_running_jumpspoil_overhead", 2, {215, 0, 15, true, true}},
    {"_running_jumpspoil_left", 2, {200, -40, 25, false, true}},
    {"_standing_jumpspoil_forwards", 1, {210, 10, 35, true, false}},
    {"_standing_jumpspoil_overhead", 2, {215, 0, 15, true, false}},
    {"_standing_jumpspoil_left", 1, {200, -30, 25, true, false}},
};

// The part number after "part" at the stem's start (after an optional "L_"); 0 when none.
int part_of(const std::string& stem, const std::string& prefix, std::string& rest) {
    // On every 0 return `rest` is left as it was, so callers must check the number before reading
    // it.
    if (!stem.starts_with(prefix) || stem.size() <= prefix.size())
        return 0;
    const char digit = stem[prefix.size()];
    if (digit < '1' || digit > '4')
        return 0;
    // For "L_part3catch7_fail" with prefix "L_part", the digit is 3 and the rest is "catch7_fail".
    rest = stem.substr(prefix.size() + 1);
    return digit - '0';
}

} // namespace

// The maps are filled during static initialisation, so these lookups must not be called from
// another file's static initialiser, which might run first.
const GaitDesign* find_gait(const std::string& stem) {
    return find_in(gaits, stem);
}
const IdleDesign* find_idle(const std::string& stem) {
    return find_in(idles, stem);
}
const KickDesign* find_kick(const std::string& stem) {
    return find_in(kicks, stem);
}
const HandballDesign* find_handball(const std::string& stem) {
    return find_in(handballs, stem);
}
const MarkDesign* find_mark(const std::string& stem) {
    return find_in(marks, stem);
}
const HitoutDesign* find_hitout(const std::string& stem) {
    return find_in(hitouts, stem);
}
const PickupDesign* find_pickup(const std::string& stem) {
    return find_in(pickups, stem);
}
const TurnDesign* find_turn(const std::string& stem) {
    return find_in(turns, stem);
}
const SignalDesign* find_signal(const std::string& stem) {
    return find_in(signals, stem);
}
const GestureDesign* find_gesture(const std::string& stem) {
    return find_in(gestures, stem);
}
const FallDesign* find_fall(const std::string& stem) {
    return find_in(falls, stem);
}

// On null, `part` and `fail` keep the caller's values. The failed form shares the design of the
// successful one and differs only through `fail`.
const LeapDesign* find_leap(const std::string& stem, int& part, bool& fail) {
    for (const LeapFamily& family : leap_families) {
        std::string rest;
        const int n = part_of(stem, family.prefix, rest);
        if (n == 0)
            continue;
        // The whole remainder has to match, so a longer name sharing a suffix's beginning is not
        // taken for that family, and the order of the rows does not matter.
        if (rest == family.suffix || rest == std::string(family.suffix) + "_fail") {
            part = n;
            fail = rest.ends_with("_fail");
            return &family.design;
        }
    }
    return nullptr;
}

const SpoilDesign* find_spoil(const std::string& stem, int& part) {
    for (const SpoilFamily& family : spoil_families) {
        std::string rest;
        int n = part_of(stem, "L_part", rest);
        // Spoil stems are accepted with or without the leading "L_"; the second try runs only when
        // the first finds no part.
        if (n == 0)
            n = part_of(stem, "part", rest);
        if (n != 0 && rest == family.suffix) {
            part = n;
            return &family.design;
        }
    }
    return nullptr;
}

// design_anim_files copies this answer into the root_motion of the spec. It goes by stem alone and
// does not look at the poses, so changing a design between staying put and travelling means
// editing this set too.
bool moves_root(const std::string& stem) {
    static const std::set<std::string> moving = {
        "L_tackle6_receive",
        "L_tackle5_receive",
        "L_tackle7_rcve",
        "L_bump4",
        "L_bump5",
        "L_getup4b",
        "L_getup1a_old",
        "L_backstep",
        "L_punched5",
        // Walking back and stepping aside move the man the way they look.
        "L_walk3",
        "L_walk3b",
        "L_walkback",
        "stepl_nz",
        "stepr_nz",
        "L_walk4",
    };
    return moving.count(stem) != 0;
}

} // namespace assetgen
