/*
 * Plays a tree's player animations on the default skeleton and measures where body points, the
 * ball and the root end up, comparing them with ranges that the game's events and movement need.
 * run_anim_check loads the tree, runs the checks in turn on the global anim_table and unloads it
 * again; measurements and breaches go into one text, and the breach count is the result. Nearly
 * all checks sample through point_at, which takes key time and gives centimetres.
 * draw_contact_sheet loads the tree for itself and draws the same animations as stick figures. The
 * skeleton is shared, so a check that resizes it must put it back.
 */
#include "assetgen/anim_check.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/startup.h"
#include "assetgen/anim_design.h"
#include "host/paths.h"
#include "match/records.h"
#include "players/anim_table.h"
#include "players/frame_events.h"
#include "players/skeleton.h"

namespace assetgen {
namespace {

using namespace orb::players;

// A raw point has 65536 units to the metre, and 65536 / 100 = 655.36.
constexpr double UNITS_PER_CM = 655.36;
// Animation time is counted in key-time units, so a frame number is multiplied by this before
// sampling, and a length is divided by it to get frames.
constexpr uint32_t F = KEY_TIME_PER_FRAME;

// Collects the report text and counts the breaches. It writes through a reference into the
// caller's string, which must outlive it.
class Report {
public:
    explicit Report(std::string& out) : out_(out) {}
    // The format attribute counts the hidden `this` as argument 1, so the format is 2 and its
    // values start at 3. Text beyond 511 characters is cut off by the buffer.
    void line(const char* format, ...) __attribute__((format(printf, 2, 3))) {
        char buffer[512];
        va_list args;
        va_start(args, format);
        std::vsnprintf(buffer, sizeof buffer, format, args);
        va_end(args);
        out_ += buffer;
        out_ += '\n';
    }
    // The arguments go on to a printf-style call, so they must be plain values: a std::string has
    // to be passed as c_str(). The format is put together at run time, so the compiler cannot
    // match it against the arguments.
    template <typename... Args> void breach(const char* format, Args... args) {
        ++breaches;
        std::string f = std::string("BREACH ") + format;
        line(f.c_str(), args...);
    }
    int breaches = 0;

private:
    std::string& out_;
};

struct Point {
    double x, y, z; // centimetres: across, up, forward
    // The same point before the division, in the order x, y, z. It is kept for exact comparison
    // and for conversion to field units.
    int32_t raw[3];
};

// The time is in key-time units, not frames. The raw position is fetched into p.raw first and the
// centimetres are derived from it, so the two forms always agree.
Point point_at(uint32_t slot, uint32_t time, int bone) {
    Point p{};
    get_anim_point_position(nullptr, p.raw, nullptr, slot, time, bone, 0);
    p.x = p.raw[0] / UNITS_PER_CM;
    p.y = p.raw[1] / UNITS_PER_CM;
    p.z = p.raw[2] / UNITS_PER_CM;
    return p;
}

// The field-unit form build_action_anim_tables stores: the point / 256, rounded half away from zero.
long field_units(int32_t value) {
    // A metre, raw 65536, becomes 256 field units; raw 128 is half a unit and becomes 1, raw -128
    // becomes -1.
    return std::lround(value / 256.0);
}

// Scales the default skeleton to a player size and back.
void set_size(double size) {
    orb::hwdisplay::ModelInstance& skeleton = default_skeleton();
    // The bones already carry the current scale, so the factor is relative to it: from 0.9 to 1.0
    // it is 1.11. model_scale must be updated along with the bones, or the next factor starts from
    // the wrong size.
    const double factor = size / skeleton.model_scale;
    scale_model_bones(skeleton, static_cast<float>(factor));
    skeleton.model_scale = static_cast<float>(size);
}

// A run of slots, first and last included, whose point must lie between `low` and `high`
// centimetres above the ground.
struct ContactRow {
    const char* table;
    uint32_t first;
    uint32_t last;
    double low;
    double high;
    bool release; // sampled at the release frame, not the contact frame
};

// Chooses the point that meets the ball. In 46 to 62 the right hand serves 46 to 53 and 60, the
// left hand 54 to 59, 61 and 62; slot 142 uses the left foot, and other slots the ball's own
// point.
int contact_bone(uint32_t slot) {
    if (slot >= 46 && slot <= 62)
        return (slot <= 53 || slot == 60) ? BONE_RHAND : BONE_LHAND;
    if (slot == 142)
        return BONE_LFOOT;
    return BONE_WEAPON;
}

void check_contacts(Report& r) {
    // Heights in centimetres above the ground, the same at every player size.
    const ContactRow rows[] = {
        {"mark", 40, 45, 100, 250, false},           {"pickup", 239, 241, 5, 40, false},
        {"ground kick", 142, 142, 0, 25, false},     {"hitout", 46, 62, 200, 320, false},
        {"kick release", 21, 24, 20, 70, true},      {"kick release", 237, 238, 20, 70, true},
        {"handball release", 11, 20, 70, 130, true},
    };
    // The height limits stay fixed while the man grows, but the allowed distance on the ground
    // scales with him: 90 cm at 0.9 and 110 cm at 1.1.
    for (double size : {0.9, 1.0, 1.1}) {
        set_size(size);
        for (const ContactRow& row : rows) {
            for (uint32_t slot = row.first; slot <= row.last; ++slot) {
                const AnimRecord& record = anim_table[slot];
                if (record.paf == nullptr)
                    continue;
                const uint32_t frame = row.release ? record.release_frame : record.contact_frame;
                const int bone = contact_bone(slot);
                const Point p = point_at(slot, frame * F, bone);
                r.line("%-16s size %.1f slot %3u %-34s frame %3u bone %2d  cm %7.1f %7.1f %7.1f  units %5ld "
                       "%5ld %5ld",
                       row.table, size, slot, record.name, frame, bone, p.x, p.y, p.z, field_units(p.raw[0]),
                       field_units(p.raw[1]), field_units(p.raw[2]));
                // Frame 0 means that the record has no such frame. The point is still measured
                // against the ranges, so one slot can give several breaches.
                if (frame == 0)
                    r.breach("slot %u has no %s frame", slot, row.release ? "release" : "contact");
                if (p.y < row.low || p.y > row.high)
                    r.breach("slot %u %s height %.1f outside %.0f-%.0f at size %.1f", slot, row.table, p.y,
                             row.low, row.high, size);
                // Within about a metre of where he stands, in front of him or beside him.
                if (std::hypot(p.x, p.z) > 100 * size || p.z < -10)
                    r.breach("slot %u %s point (%.1f, %.1f) not in front of or beside the man", slot,
                             row.table, p.x, p.z);
            }
        }
    }
    // The default skeleton is shared with the checks that follow, and their limits are meant for
    // size 1.0.
    set_size(1.0);
}

// The file a slot plays, through the slot it shares.
std::string file_of(uint32_t slot) {
    // Follows a single link: a sharing slot leads to the definition that names the file. An
    // unknown slot, or a link to one, gives an empty name.
    const AnimSlotDef* def = find_anim_slot_def(slot);
    if (def != nullptr && def->shares >= 0)
        def = find_anim_slot_def(static_cast<uint32_t>(def->shares));
    return def != nullptr ? anim_def_file(*def) : "";
}

// Samples every frame, the closing one included, and keeps the greatest root height. The slot must
// have a loaded animation, as its record is dereferenced at once.
void check_root_stays_down(Report& r, uint32_t slot) {
    const PafAnimation& anim = *anim_table[slot].paf;
    double highest = 0;
    for (uint32_t f = 0; f <= anim_length(anim) / F; ++f)
        highest = std::max(highest, point_at(slot, f * F, BONE_ROOT).y);
    if (highest > 102)
        r.breach("leap slot %u raises the root to %.1f cm", slot, highest);
}

void print_points(Report& r) {
    // Leap catches at frame 0 of their third parts; spoils where the fist meets the ball.
    for (uint32_t slot : {221u, 225u, 229u, 233u, 262u, 273u, 275u, 277u, 279u}) {
        const Point p = point_at(slot, 0, BONE_WEAPON);
        r.line("leap contact     slot %3u %-44s cm %7.1f %7.1f %7.1f", slot, anim_table[slot].name, p.x, p.y,
               p.z);
    }
    for (uint32_t slot : {243u, 332u, 335u, 338u, 341u, 344u, 347u, 350u, 353u}) {
        // Finds the last frame carrying event 44; a list without one leaves frame 0. The hand is
        // then chosen by slot, four of the nine using the left.
        const int8_t* events = anim_table[slot].events;
        uint32_t frame = 0;
        for (uint32_t i = 0; events[i] != EVENT_LIST_END; ++i)
            if (events[i] == 44)
                frame = i;
        const int bone = (slot == 243 || slot == 332 || slot == 338 || slot == 341) ? BONE_LHAND : BONE_RHAND;
        const Point p = point_at(slot, frame * F, bone);
        r.line("spoil            slot %3u %-44s frame %2u point %2d cm %7.1f %7.1f %7.1f", slot,
               anim_table[slot].name, frame, bone, p.x, p.y, p.z);
    }
    // The bounce drives the ball into the ground.
    {
        // Takes the frame after the last event 36, since the point is looked up one frame on from
        // the event's index.
        const int8_t* events = anim_table[193].events;
        uint32_t frame = 0;
        for (uint32_t i = 0; events[i] != EVENT_LIST_END; ++i)
            if (events[i] == 36)
                frame = i + 1;
        const Point p = point_at(193, frame * F, BONE_WEAPON);
        r.line("bounce           slot 193 ball at event 36 frame %u cm %7.1f %7.1f %7.1f", frame, p.x, p.y,
               p.z);
        if (p.y > 25)
            r.breach("the bounce's ball is %.1f cm up at event 36", p.y);
    }
    // After take-off the match lifts the man: leap and spoil parts keep the root down.
    for (uint32_t slot = 219; slot <= 234; ++slot)
        check_root_stays_down(r, slot);
    for (uint32_t slot : {242u, 243u, 244u, 260u, 261u, 262u, 263u})
        check_root_stays_down(r, slot);
    for (uint32_t slot = 273; slot <= 280; ++slot)
        check_root_stays_down(r, slot);
    for (uint32_t slot = 331; slot <= 354; ++slot)
        check_root_stays_down(r, slot);
    for (uint32_t slot : {29u, 111u, 136u, 375u}) {
        const Point p = point_at(slot, 5 * F, BONE_LHUMERUS);
        r.line("tackle reach     slot %3u %-30s point 9 cm %7.1f %7.1f %7.1f", slot, anim_table[slot].name,
               p.x, p.y, p.z);
    }
    // What the AI plans with: the charge-down's reach, the bounce's hand at its end, and the captains'
    // handshake, which stands them apart by where the right hand reaches.
    for (const uint32_t slot : {86u, 193u}) {
        // The length is limited to 0 while it is still signed; an empty animation would otherwise
        // wrap round to a huge frame number in the cast.
        const auto last = static_cast<uint32_t>(std::max(0, anim_length_frames(slot) - 1));
        const Point l = point_at(slot, last * F, BONE_LHAND);
        const Point rh = point_at(slot, last * F, BONE_RHAND);
        r.line("ai reach         slot %3u %-14s frame %2u  point 11 cm %6.1f %6.1f %6.1f  point 14 cm %6.1f "
               "%6.1f %6.1f",
               slot, anim_table[slot].name, last, l.x, l.y, l.z, rh.x, rh.y, rh.z);
    }
    {
        // The hand must be 30 to 80 cm ahead, 80 to 140 cm up and no more than 40 cm to either
        // side at frame 0.
        const Point hand = point_at(317, 0, BONE_RHAND);
        r.line("handshake        slot 317 %-14s frame  0  point 14 cm %6.1f %6.1f %6.1f",
               anim_table[317].name, hand.x, hand.y, hand.z);
        if (hand.z < 30 || hand.z > 80 || hand.y < 80 || hand.y > 140 || std::abs(hand.x) > 40)
            r.breach("the handshake's right hand is at (%.1f, %.1f, %.1f) cm, not half a metre ahead at hand "
                     "height",
                     hand.x, hand.y, hand.z);
    }
    // Each fight lands its own blow: two files with the same fists at the punch are one fight twice.
    std::map<std::string, std::string> blows;
    // The position of both fists at the blow serves as a key to the file that first used it, so a
    // second file with the same key stands out.
    for (uint32_t slot = 296; slot <= 311; ++slot) {
        const int8_t* events = anim_table[slot].events;
        uint32_t frame = 0;
        for (uint32_t i = 0; events[i] != EVENT_LIST_END; ++i)
            if (events[i] == 38)
                frame = i + 1;
        const Point l = point_at(slot, frame * F, BONE_LHAND);
        const Point rh = point_at(slot, frame * F, BONE_RHAND);
        char fists[96];
        // Raw integers make the key exact: fists that differ by a single unit count as different
        // blows.
        std::snprintf(fists, sizeof fists, "%d %d %d %d %d %d", l.raw[0], l.raw[1], l.raw[2], rh.raw[0],
                      rh.raw[1], rh.raw[2]);
        const std::string stem = file_of(slot);
        // emplace keeps the first file stored under a key. Slots that play the same file naturally
        // repeat its blow, so a repeat is a breach only when the file names differ.
        const auto [seen, fresh] = blows.emplace(fists, stem);
        if (!fresh && seen->second != stem)
            r.breach("fight slot %u (%s) lands the same blow as %s", slot, stem.c_str(),
                     seen->second.c_str());
        r.line("punch            slot %3u %-14s frame %2u  point 11 cm %6.1f %6.1f %6.1f  point 14 cm %6.1f "
               "%6.1f %6.1f",
               slot, anim_table[slot].name, frame, l.x, l.y, l.z, rh.x, rh.y, rh.z);
    }
}

// The frame after each frame whose event is `event`, where the handlers find the point.
std::vector<uint32_t> event_frames(uint32_t slot, int event) {
    // An event at index 4 gives frame 5. A slot can carry the event several times and gets one
    // entry for each; a null list gives an empty result, so the callers' loops do nothing.
    std::vector<uint32_t> frames;
    const int8_t* events = anim_table[slot].events;
    for (uint32_t i = 0; events != nullptr && events[i] != EVENT_LIST_END; ++i)
        if (events[i] == event)
            frames.push_back(i + 1);
    return frames;
}

// Where the events look for a point, a range it must lie in: the handlers meet the ball or the other
// man there, so a pose outside it would never connect.
void check_event_points(Report& r) {
    struct Range {
        double up_low, up_high; // height
        double ahead_low;       // forward of where he stands
        double reach;           // from where he stands, on the ground
    };
    // The limits are inclusive, and the reach is measured in the ground plane from x and z,
    // leaving the height out.
    const auto within = [](const Point& p, const Range& g) {
        return p.y >= g.up_low && p.y <= g.up_high && p.z >= g.ahead_low && std::hypot(p.x, p.z) <= g.reach;
    };
    // A spoil punches a ball about 2 m up, in front of him.
    const Range spoil{170, 300, 0, 100};
    for (uint32_t slot : {243u, 332u, 335u, 338u, 341u, 344u, 347u, 350u, 353u}) {
        const int bone = (slot == 243 || slot == 332 || slot == 338 || slot == 341) ? BONE_LHAND : BONE_RHAND;
        // Unlike the printout of spoils, which keeps one frame, this tests the hand at each frame
        // that the event list yields.
        for (uint32_t frame : event_frames(slot, 44)) {
            const Point p = point_at(slot, frame * F, bone);
            if (!within(p, spoil))
                r.breach("spoil slot %u hand at (%.1f, %.1f, %.1f) cm at frame %u, not about 2 m up in front",
                         slot, p.x, p.y, p.z, frame);
        }
    }
    // The tackler's arms (point 9) wrap a man in front of him, within a metre, at every tackle frame.
    const Range tackle{20, 180, 0, 100};
    for (uint32_t slot : {264u, 375u})
        for (uint32_t frame : event_frames(slot, 28)) {
            const Point p = point_at(slot, frame * F, BONE_LHUMERUS);
            if (!within(p, tackle))
                r.breach("tackle slot %u point 9 at (%.1f, %.1f, %.1f) cm at frame %u, not in front within a "
                         "metre",
                         slot, p.x, p.y, p.z, frame);
        }
    // Each blow lands with its own point (a fist, a foot, a knee or the head) within 128 units of the other
    // man on both axes. Fighters square up 256 to 288 units apart, so the point must be at least 128 units
    // (50 cm) ahead to land from the nearest of them and at most 384 (150 cm) to land from it at all,
    // within 50 cm across, and no higher than a man's head.
    for (uint32_t slot = 296; slot <= 311; ++slot) {
        // A negative point means that the slot has no striking point, so there is nothing to
        // measure.
        const int bone = orb::players::punch_point(slot);
        if (bone < 0)
            continue;
        for (uint32_t frame : event_frames(slot, 38)) {
            const Point p = point_at(slot, frame * F, bone);
            r.line("event point      slot %3u blow frame %2u point %2d cm %7.1f %7.1f %7.1f", slot, frame,
                   bone, p.x, p.y, p.z);
            if (p.z < 50 || p.z > 150 || std::fabs(p.x) > 50 || p.y < 0 || p.y > 220)
                r.breach("punch slot %u point %d at (%.1f, %.1f, %.1f) cm at frame %u cannot land from the "
                         "fighters' distance",
                         slot, bone, p.x, p.y, p.z, frame);
        }
    }
    // The bounce's ball in the umpire's hand, from shoulder height up to his overhead reach, so it is
    // driven down; the throw-in's above his head as it leaves; the standing leap's hand up at its contact
    // frame.
    struct Single {
        const char* what;
        uint32_t slot;
        uint32_t frame;
        int bone;
        Range range;
    };
    // A negative forward limit lets the point lie somewhat behind the man, as with a ball held
    // overhead: -40 accepts up to 40 cm behind. The throw-in takes its frame from the loaded
    // record, the other two have fixed frames.
    const Single singles[] = {
        {"bounce ball", 167, 43, BONE_WEAPON, {120, 230, -40, 80}},
        {"throw-in ball", 191, anim_table[191].release_frame, BONE_WEAPON, {185, 320, -60, 80}},
        {"standing leap hand", 243, 5, BONE_LHAND, {170, 300, -20, 100}},
    };
    {
        // The bounce lets go of a ball it holds.
        const Point ball = point_at(167, 43 * F, BONE_WEAPON);
        // Starts above any real distance so that the first hand replaces it; the smaller of the
        // two distances is then judged.
        double nearest = 1e9;
        for (int hand : {BONE_LHAND, BONE_RHAND}) {
            const Point h = point_at(167, 43 * F, hand);
            // The nested hypot gives the distance in three dimensions: the inner one joins x and
            // y, the outer one adds z.
            nearest = std::min(nearest, std::hypot(std::hypot(ball.x - h.x, ball.y - h.y), ball.z - h.z));
        }
        r.line("event point      slot 167 bounce ball to the nearer hand %.1f cm", nearest);
        if (nearest > 25)
            r.breach("slot 167 lets go at frame 43 of a ball %.1f cm from either hand", nearest);
    }
    for (const Single& one : singles) {
        const Point p = point_at(one.slot, one.frame * F, one.bone);
        r.line("event point      slot %3u %-20s frame %2u point %2d cm %7.1f %7.1f %7.1f", one.slot, one.what,
               one.frame, one.bone, p.x, p.y, p.z);
        if (!within(p, one.range))
            r.breach("slot %u %s at (%.1f, %.1f, %.1f) cm at frame %u, outside its range", one.slot, one.what,
                     p.x, p.y, p.z, one.frame);
    }
}

// Headings run 16384 to the full turn, so the wanted 4096, 8192 and 12288 are 90, 180 and 270
// degrees, and 2048 and 14336 are 45 and 315.
void check_turns(Report& r) {
    const std::pair<uint32_t, int32_t> turns[] = {{121, 12288}, {122, 4096},  {123, 8192}, {124, 14336},
                                                  {125, 2048},  {126, 12288}, {127, 4096}, {128, 8192}};
    for (const auto& [slot, wanted] : turns) {
        const uint32_t frames = anim_length(*anim_table[slot].paf) / F;
        // The mask brings a negative heading into 0 to 16383, for instance -4096 to 12288. The
        // heading is read one frame before the end, where the event falls, and at the end itself;
        // both must match.
        const int32_t at_event = get_anim_heading_at(slot, static_cast<int32_t>(frames - 1)) & 16383;
        const int32_t at_end = get_anim_heading_at(slot, static_cast<int32_t>(frames)) & 16383;
        int32_t biggest_step = 0;
        int32_t previous = 0;
        for (uint32_t f = 1; f < frames; ++f) {
            const int32_t yaw = get_anim_heading_at(slot, static_cast<int32_t>(f));
            // Differences are taken the short way round: from 16380 to 4 the plain difference is
            // 16376, but the step is 16384 - 16376 = 8. Without this, passing through zero would
            // look like a jump.
            int32_t step = std::abs(yaw - previous);
            step = std::min(step, 16384 - step);
            biggest_step = std::max(biggest_step, step);
            previous = yaw;
        }
        r.line(
            "turn             slot %3u %-14s yaw at event %5d at end %5d wanted %5d largest step a frame %4d",
            slot, anim_table[slot].name, at_event, at_end, wanted, biggest_step);
        for (int32_t yaw : {at_event, at_end}) {
            // Measured the short way as well, so 16380 is 4 away from 0. The tolerance of 64 is
            // about 1.4 degrees, and the limit of 1500 on a frame's step about 33 degrees.
            int32_t off = std::abs(yaw - wanted);
            off = std::min(off, 16384 - off);
            if (off > 64)
                r.breach("turn slot %u yaw %d, wanted %d", slot, yaw, wanted);
        }
        if (biggest_step > 1500)
            r.breach("turn slot %u jumps %d in a frame", slot, biggest_step);
    }
}

// The ground a gait covers in one loop, and the key time at which it must show the common phase.
// The offset may exceed the loop's length and is reduced modulo it before use.
struct GaitRow {
    uint32_t slot;
    double cycle_cm;
    uint32_t offset;
};

void check_gaits(Report& r) {
    const GaitRow gaits[] = {{1, 193.7, 349000}, {2, 326.9, 283000}, {3, 363.3, 310000}, {4, 333.0, 370000},
                             {6, 184.1, 890000}, {7, 290.6, 410000}, {8, 346.3, 340000}, {9, 386.3, 420000}};
    for (const GaitRow& g : gaits) {
        const uint32_t length = anim_length(*anim_table[g.slot].paf);
        // The animation runs on the spot, so the man's forward speed is supplied here as the
        // cycle's distance spread evenly over its length.
        const double speed = g.cycle_cm / length; // cm per key-time unit, forward
        constexpr int STEPS = 400;
        double worst_slide = 0;
        double lowest[2] = {1e9, 1e9};
        int planted_samples[2] = {0, 0};
        for (int foot = 0; foot < 2; ++foot) {
            const int bone = foot == 0 ? BONE_LFOOT : BONE_RFOOT;
            // Two cycles, so a stance that crosses the loop is seen whole.
            double first = 0, lo = 0, hi = 0;
            bool in_stance = false;
            for (int k = 0; k <= 2 * STEPS; ++k) {
                // t runs on through both cycles, because the distance walked keeps growing, while
                // the pose is sampled at t modulo the length.
                const double t = static_cast<double>(k) * length / STEPS;
                const Point p = point_at(g.slot, static_cast<uint32_t>(std::fmod(t, length)), bone);
                lowest[foot] = std::min(lowest[foot], p.y);
                // In the animation a planted foot moves backward just as fast as the man moves
                // forward. Adding the distance walked cancels that, so a foot that holds its place
                // gives a constant value and any spread is sliding.
                const double world = p.z + speed * t;
                if (p.y <= 3.0) {
                    ++planted_samples[foot];
                    // The first sample of a stance starts the spread afresh; otherwise the
                    // distance between two footsteps would be counted as a slide.
                    if (!in_stance)
                        first = lo = hi = world;
                    lo = std::min(lo, world);
                    hi = std::max(hi, world);
                    in_stance = true;
                    (void)first;
                } else if (in_stance) {
                    worst_slide = std::max(worst_slide, hi - lo);
                    in_stance = false;
                }
            }
        }
        // Phase at the stride offset: the left heel down, ahead of the right foot.
        const Point left = point_at(g.slot, g.offset % length, BONE_LFOOT);
        const Point right = point_at(g.slot, g.offset % length, BONE_RFOOT);
        const bool heel_down = left.y <= 3.0 && left.z > right.z;
        r.line("gait             slot %u %-12s cycle %6.1f cm  slide %5.2f cm (%4.1f %%)  lowest feet %4.1f "
               "%4.1f cm  "
               "at offset %6u left foot %5.1f up %6.1f ahead, right %6.1f ahead",
               g.slot, anim_table[g.slot].name, g.cycle_cm, worst_slide, 100 * worst_slide / g.cycle_cm,
               lowest[0], lowest[1], g.offset, left.y, left.z, right.z);
        // The allowance is 5 percent of the cycle, about 9.7 cm for the 193.7 cm walk.
        if (worst_slide >= 0.05 * g.cycle_cm)
            r.breach("gait slot %u slides %.1f cm", g.slot, worst_slide);
        for (int foot = 0; foot < 2; ++foot)
            if (planted_samples[foot] == 0 || lowest[foot] < -3.0)
                r.breach("gait slot %u foot %d never planted on the ground (lowest %.1f)", g.slot, foot,
                         lowest[foot]);
        if (!heel_down)
            r.breach("gait slot %u not at the common phase at its offset", g.slot);
    }
}

void check_files(Report& r, const std::string& root) {
    std::map<std::string, uint32_t> seen;
    // Visits each file once: slots that share another's animation are passed over, and so are file
    // names met before under another slot.
    for (const AnimSlotDef& def : anim_slot_defs()) {
        if (def.shares >= 0 || seen.count(anim_def_file(def)) != 0)
            continue;
        const std::string stem = anim_def_file(def);
        seen[stem] = def.slot;
        const PafAnimation& anim = *anim_table[def.slot].paf;
        const uint32_t frames = anim_length(anim) / F;
        const uint32_t listed = static_cast<uint32_t>(decode_event_list(def.events).size());
        double travel_x = 0, travel_z = 0, drift = 0;
        // With root motion the travel over the whole animation is computed; otherwise the root
        // should stay near the origin, and its greatest distance on the ground is taken as the
        // drift.
        if (anim.root_motion == 1) {
            int32_t cursor = 0;
            get_root_displacement(anim, 0, anim_length(anim), travel_x, travel_z, cursor, 0);
        } else {
            for (uint32_t f = 0; f <= frames; ++f) {
                const Point p = point_at(def.slot, f * F, BONE_ROOT);
                drift = std::max(drift, std::hypot(p.x, p.z));
            }
        }
        r.line("file %-44s frames %3u root_motion %u travel %6.1f %6.1f cm drift %4.1f cm", stem.c_str(),
               frames, anim.root_motion, travel_x, travel_z, drift);
        // The event list must hold one entry a frame. The second test catches a length that is no
        // whole number of frames, which the division above rounds down.
        if (frames != listed || anim_length(anim) != frames * F)
            r.breach("file %s has %u frames, its event list %u", stem.c_str(), frames, listed);
        if (anim.root_motion == 0 && drift > 10.5)
            r.breach("file %s leaves the root %.1f cm from where he stands", stem.c_str(), drift);
        for (int t = 0; t < anim.track_count; ++t) {
            if (anim.tracks[t].rot_count < 2)
                r.breach("file %s track %d has fewer than 2 rotation keys", stem.c_str(), t);
            for (uint32_t k = 0; k < anim.tracks[t].rot_count; ++k) {
                const float* q = anim.tracks[t].rot_keys[k].q;
                // Each rotation must have length 1 within 0.0001, the sum of its four squares
                // being 1 for a unit quaternion.
                const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
                if (std::fabs(n - 1) > 1e-4)
                    r.breach("file %s track %d key %u is not a unit quaternion", stem.c_str(), t, k);
            }
        }
        // Both copies are read in binary mode so that the comparison sees the bytes as stored.
        std::ifstream soft(host::resolve_path("3d display\\safs\\" + stem + ".saf"), std::ios::binary);
        std::ifstream hard(host::resolve_path("3d display\\pafs\\" + stem + ".paf"), std::ios::binary);
        const std::string a((std::istreambuf_iterator<char>(soft)), std::istreambuf_iterator<char>());
        const std::string b((std::istreambuf_iterator<char>(hard)), std::istreambuf_iterator<char>());
        // Two files that cannot be opened would both read as empty and compare equal, so an empty
        // one is a breach in itself.
        if (a.empty() || a != b)
            r.breach("file %s differs between the two display folders", stem.c_str());
    }
    (void)root;
    r.line("files %zu", seen.size());
}

// Where a bone is shown: a mirrored animation shows each limb bone where its twin's point lies.
Point shown_at(uint32_t slot, uint32_t time, int bone) {
    // Swaps 1 to 3 with 4 to 6 and 9 to 11 with 12 to 14; 0, 7, 8 and 15 lie on no side and stand
    // for themselves. Applying the table twice gives the bone back.
    static constexpr int twin[16] = {0, 4, 5, 6, 1, 2, 3, 7, 8, 12, 13, 14, 9, 10, 11, 15};
    return point_at(slot, time, anim_table[slot].mirrored != 0 ? twin[bone] : bone);
}

// A chained animation starts from the pose its predecessor ends on, so the man does not jump at the join.
// Gaits and idles start at a phase offset of their loop and are left aside; the ball point is the ball's.
void check_joins(Report& r) {
    constexpr double LIMIT_CM = 3.0;
    int checked = 0;
    double worst_all = 0;
    for (const AnimSlotDef& def : anim_slot_defs()) {
        // Both successors are tested, and a negative number means there is none. One slot can
        // therefore add two joins to the count.
        for (const int16_t to : {def.next, def.alt}) {
            if (to < 0 || anim_table[def.slot].paf == nullptr || anim_table[to].paf == nullptr)
                continue;
            const std::string stem = file_of(static_cast<uint32_t>(to));
            if (find_gait(stem) != nullptr || find_idle(stem) != nullptr)
                continue;
            // The predecessor is sampled at its full length, the moment of the join, and the
            // successor at time 0.
            const uint32_t end = anim_length(*anim_table[def.slot].paf);
            double worst = 0;
            int worst_bone = 0;
            for (int bone = 0; bone < BONE_WEAPON; ++bone) {
                // Each side is unmirrored or mirrored by its own record, so a join between a
                // mirrored and a plain animation compares the poses as they appear on screen.
                const Point a = shown_at(def.slot, end, bone);
                const Point b = shown_at(static_cast<uint32_t>(to), 0, bone);
                const double gap = std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) +
                                             (a.z - b.z) * (a.z - b.z));
                if (gap > worst)
                    worst = gap, worst_bone = bone;
            }
            ++checked;
            worst_all = std::max(worst_all, worst);
            r.line("join             slot %3u %-40s -> %3d %-40s gap %5.1f cm (point %2d)", def.slot,
                   file_of(def.slot).c_str(), to, stem.c_str(), worst, worst_bone);
            if (worst > LIMIT_CM)
                r.breach("slot %u ends %.1f cm (point %d) from where slot %d starts", def.slot, worst,
                         worst_bone, to);
        }
    }
    r.line("joins %d, widest gap %.1f cm", checked, worst_all);
}

// No point of the body goes below the pitch, whatever the pose.
void check_ground(Report& r) {
    // Points may sink up to 2 cm below zero before it counts as a breach.
    constexpr double FLOOR_CM = -2.0;
    std::map<std::string, uint32_t> seen;
    double lowest_all = 1e9;
    for (const AnimSlotDef& def : anim_slot_defs()) {
        const std::string stem = anim_def_file(def);
        // The insertion comes last on purpose: slots that share or have no animation are rejected
        // before it, so `seen` holds the files really measured and its size can be printed as
        // their number.
        if (def.shares >= 0 || anim_table[def.slot].paf == nullptr || !seen.emplace(stem, def.slot).second)
            continue;
        const uint32_t frames = anim_length(*anim_table[def.slot].paf) / F;
        double lowest = 1e9;
        int lowest_bone = 0;
        uint32_t lowest_frame = 0;
        for (uint32_t f = 0; f <= frames; ++f) {
            for (int bone = 0; bone < BONE_COUNT; ++bone) {
                const double y = point_at(def.slot, f * F, bone).y;
                if (y < lowest)
                    lowest = y, lowest_bone = bone, lowest_frame = f;
            }
        }
        lowest_all = std::min(lowest_all, lowest);
        if (lowest < FLOOR_CM)
            r.breach("file %s puts point %d %.1f cm below the pitch at frame %u", stem.c_str(), lowest_bone,
                     -lowest, lowest_frame);
    }
    r.line("ground: %zu files, lowest point %.1f cm", seen.size(), lowest_all);
}

void check_root_motion(Report& r) {
    // A man knocked forward at facing 0 goes toward +y; at facing 64, toward +x.
    const uint32_t slot = 148;
    for (int32_t facing : {0, 64}) {
        orb::match::AnimSlots state{};
        state.main.anim = static_cast<int32_t>(slot);
        // A facing has 256 steps to the turn and a heading 16384, hence the factor of 64: facing
        // 64 becomes -4096, a quarter turn.
        state.root_heading = -64 * facing;
        get_anim_root_motion(state, 0, anim_length(*anim_table[slot].paf));
        r.line("root motion      slot %u facing %2d moves x %7d y %7d (24.8 field units)", slot, facing,
               state.root_x, state.root_y);
        // The wanted axis must be positive and the other one smaller than a tenth of it, about 6
        // degrees off course at most.
        const bool ok = facing == 0 ? state.root_y > 0 && std::abs(state.root_x) < state.root_y / 10
                                    : state.root_x > 0 && std::abs(state.root_y) < state.root_x / 10;
        if (!ok)
            r.breach("root motion of slot %u at facing %d goes the wrong way", slot, facing);
    }
    // The walk-backs carry a man at facing 0 toward -y, the sidesteps to his left (-x) or right (+x), by
    // at least 15 cm a play.
    struct Travel {
        uint32_t slot;
        int dx;
        int dy;
    };
    const Travel travels[] = {{257, 0, -1}, {258, 0, -1}, {312, 0, -1}, {316, 0, -1},
                              {145, -1, 0}, {146, 1, 0},  {372, -1, 0}, {373, 1, 0}};
    for (const Travel& t : travels) {
        if (anim_table[t.slot].paf == nullptr || anim_table[t.slot].paf->root_motion != 1) {
            r.breach("slot %u has no root motion", t.slot);
            continue;
        }
        // A fresh zeroed state for each slot makes root_x and root_y the travel of this one play.
        orb::match::AnimSlots state{};
        state.main.anim = static_cast<int32_t>(t.slot);
        get_anim_root_motion(state, 0, anim_length(*anim_table[t.slot].paf));
        // The 24.8 form has 256 * 256 = 65536 units to the metre, the same as raw points, so the
        // same constant converts it.
        const double x_cm = state.root_x / UNITS_PER_CM;
        const double y_cm = state.root_y / UNITS_PER_CM;
        r.line("travel           slot %u %-12s moves x %6.1f y %6.1f cm", t.slot, anim_table[t.slot].name,
               x_cm, y_cm);
        // Projects the travel on the expected direction: with dy = -1, a move of y = -40 cm gives
        // 40 along. The sideways part is whichever axis is not expected to move.
        const double along = t.dx * x_cm + t.dy * y_cm;
        const double across = t.dx != 0 ? y_cm : x_cm;
        if (along < 15 || std::abs(across) > along / 10)
            r.breach("slot %u travels the wrong way", t.slot);
    }
}

// The install directory is set before the loaders run, so that they read from the given tree. Each
// call must be paired with unload_tree, since the tables it fills are global.
bool load_tree(const std::string& root) {
    host::set_install_dir(root);
    orb::base::switches.hardware_mode = 0;
    load_player_model();
    load_player_anims();
    return true;
}

void unload_tree() {
    reset_player_anims();
    free_player_model();
}

} // namespace

// Appends to `text` and returns the number of breaches, 0 meaning that the tree passed. The tree
// is unloaded at the end, so anim_table must not be relied on after the call.
int run_anim_check(const std::string& root, std::string& text) {
    Report r(text);
    load_tree(root);
    check_files(r, root);
    check_contacts(r);
    print_points(r);
    check_event_points(r);
    check_turns(r);
    check_gaits(r);
    check_root_motion(r);
    check_joins(r);
    check_ground(r);
    r.line("breaches %d", r.breaches);
    unload_tree();
    return r.breaches;
}

// Gives each slot one row of cells, in the order asked for; a slot without an animation keeps its
// row but leaves it blank. The pixels are 0xRRGGBB values, row after row.
ContactSheet draw_contact_sheet(const std::string& root, const std::vector<uint32_t>& slots,
                                uint32_t columns) {
    constexpr double SCALE = 0.9; // pixels a centimetre
    constexpr uint32_t CELL_W = 190;
    constexpr uint32_t CELL_H = 250;
    // Two columns are the least possible, because the frame step below divides by COLUMNS - 1.
    const uint32_t COLUMNS = std::max(2u, columns);
    load_tree(root);
    ContactSheet sheet;
    sheet.width = CELL_W * COLUMNS;
    sheet.height = CELL_H * static_cast<uint32_t>(slots.size());
    sheet.pixels.assign(size_t{sheet.width} * sheet.height, 0xF4F1E8);
    // Drops points outside the sheet, so the drawing below may run over its edges without a test
    // of its own. Inside the sheet a figure can still spill into a neighbouring cell.
    auto plot = [&](int x, int y, uint32_t colour) {
        if (x >= 0 && y >= 0 && x < static_cast<int>(sheet.width) && y < static_cast<int>(sheet.height))
            sheet.pixels[static_cast<size_t>(y) * sheet.width + static_cast<size_t>(x)] = colour;
    };
    auto line = [&](double x0, double y0, double x1, double y1, uint32_t colour, int thick) {
        // The longer axis decides the number of steps, which leaves no gaps, and the added 1 keeps
        // n above zero for a line of no length. A `thick` of 1 paints a 3 by 3 square at each
        // step.
        const int n = static_cast<int>(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))) + 1;
        for (int i = 0; i <= n; ++i) {
            const double u = static_cast<double>(i) / n;
            const int x = static_cast<int>(std::lround(x0 + (x1 - x0) * u));
            const int y = static_cast<int>(std::lround(y0 + (y1 - y0) * u));
            for (int dx = -thick; dx <= thick; ++dx)
                for (int dy = -thick; dy <= thick; ++dy)
                    plot(x + dx, y + dy, colour);
        }
    };
    // The point each bone hangs from. The root's -1 is no index; the loop that draws limbs starts
    // at bone 1 and so never uses it.
    static constexpr int parent[16] = {-1, 0, 1, 2, 0, 4, 5, 0, 7, 7, 9, 10, 7, 12, 13, 0};
    orb::hwdisplay::ModelInstance& figure = default_skeleton();
    for (size_t row = 0; row < slots.size(); ++row) {
        const uint32_t slot = slots[row];
        const PafAnimation* anim = anim_table[slot].paf;
        if (anim == nullptr)
            continue;
        const uint32_t frames = anim_length(*anim) / F;
        // Every few frames, the whole animation across the row.
        const uint32_t step = std::max(1u, (frames + COLUMNS - 2) / (COLUMNS - 1));
        for (uint32_t column = 0; column < COLUMNS; ++column) {
            const uint32_t frame = column * step;
            if (frame > frames)
                break;
            const double ox = column * CELL_W + CELL_W * 0.4;
            const double oy = (row + 1) * CELL_H - 12.0;
            line(column * CELL_W + 4, oy, (column + 1) * CELL_W - 4, oy, 0xB0A890, 0);
            orb::match::AnimSlot main{};
            main.anim = static_cast<int32_t>(slot);
            // The closing frame falls exactly on the animation's length, so its time is held one
            // unit below that.
            main.time = static_cast<int32_t>(std::min(frame * F, anim_length(*anim) - 1));
            double travel_x = 0, travel_z = 0;
            if (anim->root_motion == 1) {
                int32_t cursor = 0;
                // Travel up to the shown time moves the figure inside its cell, so a man who walks
                // or falls forward is seen to do so.
                get_root_displacement(*anim, 0, static_cast<uint32_t>(main.time), travel_x, travel_z, cursor,
                                      static_cast<int>(anim_table[slot].mirrored));
            }
            const float position[3] = {static_cast<float>(travel_x), 0.0f, static_cast<float>(travel_z)};
            build_player_pose(figure, main, position, 0.0f, nullptr, 0);
            // Seen from the man's front right, a little from above; 0.5 pixel a centimetre.
            auto project = [&](const float* p, double& sx, double& sy) {
                // Turns the view by 0.6 radians, about 34 degrees. Screen y grows downward, so
                // height is subtracted: a point 100 cm up is drawn 90 pixels higher. The 0.15 term
                // lowers points nearer the viewer, which gives the impression of looking from
                // above.
                const double a = 0.6;
                const double toward_viewer = p[0] * std::cos(a) + p[2] * std::sin(a);
                sx = ox + SCALE * (-p[0] * std::sin(a) + p[2] * std::cos(a));
                sy = oy - SCALE * p[1] + 0.15 * SCALE * toward_viewer;
            };
            for (int b = 1; b < 15; ++b) {
                double x0, y0, x1, y1;
                project(figure.render_records[parent[b]].position, x0, y0);
                project(figure.render_records[b].position, x1, y1);
                // Bones 1 to 3 and 9 to 11 are drawn blue, their twins 4 to 6 and 12 to 14 red,
                // and the trunk dark, so that mirrored poses can be told apart.
                const bool left = (b >= 1 && b <= 3) || (b >= 9 && b <= 11);
                const bool right = (b >= 4 && b <= 6) || (b >= 12 && b <= 14);
                line(x0, y0, x1, y1, left ? 0x2050C0 : right ? 0xC03020 : 0x202020, 1);
            }
            double hx, hy, bx, by;
            project(figure.render_records[8].position, hx, hy);
            // The head is a ring of 60 dots: 60 steps of 0.105 radians come to 6.3, just over a
            // full turn. Its centre lies 12 cm above point 8.
            for (int a = 0; a < 60; ++a)
                plot(static_cast<int>(hx + 10 * SCALE * std::cos(a * 0.105)),
                     static_cast<int>(hy - 12 * SCALE + 10 * SCALE * std::sin(a * 0.105)), 0x202020);
            project(figure.render_records[15].position, bx, by);
            // Fills an ellipse 8 pixels to each side and 6 up and down for the ball: dx² / 64 +
            // dy² / 36 <= 1, multiplied by 64 * 36 = 2304 to stay in whole numbers.
            for (int dx = -8; dx <= 8; ++dx)
                for (int dy = -6; dy <= 6; ++dy)
                    if (dx * dx * 36 + dy * dy * 64 <= 2304)
                        plot(static_cast<int>(bx) + dx, static_cast<int>(by) + dy, 0xE07810);
        }
    }
    unload_tree();
    return sheet;
}

} // namespace assetgen
