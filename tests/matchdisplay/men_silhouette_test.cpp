// The whole road from a posed skeleton to the page: a man built from the generated kit and shared bank
// through the list must cover the same pixels as the builder's part renderer drawing each posed part
// straight from its true orientation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "assetgen/figure_body.h"
#include "assetgen/kits.h"
#include "base/data_set.h"
#include "host/paths.h"
#include "match/records.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/kit_sprites.h"
#include "matchdisplay/part_views.h"
#include "matchdisplay/sprite_list.h"
#include "page_fixture.h"
#include "support/support.h"

using namespace orb::matchdisplay;
using assetgen::PartKind;

namespace {

// Each parent has a lower number than its child, so `pose_man` can place the bones in one pass
// from 0 to 15. Bone 0 is the root, marked by -1.
constexpr int PARENT[16] = {-1, 0, 1, 2, 0, 4, 5, 0, 7, 7, 9, 10, 7, 12, 13, 14};

// The rows are the turned axes, for points written as row vectors: at 90 degrees about axis 0, y
// goes to +z and z to -y. Axis 0 is x, 1 is y, and other values turn about z.
Matrix3 turn_about(int axis, double degrees) {
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    if (axis == 0)
        return {1, 0, 0, 0, c, s, 0, -s, c};
    if (axis == 1)
        return {c, 0, -s, 0, 1, 0, s, 0, c};
    return {c, s, 0, -s, c, 0, 0, 0, 1};
}

// One bone may appear several times in a pose, and its turns then combine in list order. A bone
// that isn't listed keeps its rest direction relative to its parent.
struct BoneTurn {
    int bone;
    int axis;
    double degrees;
};

// Forward kinematics over the figure's rest offsets: each bone's own turn, then its parent's.
void pose_man(const std::vector<BoneTurn>& turns, double heading, orb::players::PlayerRenderRecord* bones) {
    Matrix3 world[16];
    double position[16][3];
    for (int b = 0; b < 16; ++b) {
        Matrix3 local = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (const BoneTurn& t : turns)
            if (t.bone == b)
                local = multiply(local, turn_about(t.axis, t.degrees));
        const float* offset = assetgen::body_bones[b].offset;
        // The root has no parent to follow, so it takes the heading in place of one. Its joint is
        // fixed at height 100 over the origin, which is the point the test's cameras look towards.
        if (PARENT[b] < 0) {
            world[b] = multiply(local, turn_about(1, heading));
            position[b][0] = 0;
            position[b][1] = 100;
            position[b][2] = 0;
        } else {
            // The offset is carried by the parent's matrix, not the bone's own. Turning a bone
            // therefore leaves its own joint where it is and moves the joints below it.
            const Matrix3& up = world[PARENT[b]];
            world[b] = multiply(local, up);
            for (int i = 0; i < 3; ++i)
                position[b][i] = position[PARENT[b]][i] + offset[0] * up[static_cast<size_t>(i)] +
                                 offset[1] * up[static_cast<size_t>(3 + i)] +
                                 offset[2] * up[static_cast<size_t>(6 + i)];
        }
        for (int i = 0; i < 3; ++i) {
            bones[b].position[i] = static_cast<float>(position[b][i]);
            for (int j = 0; j < 3; ++j)
                bones[b].matrix[i][j] = world[b][static_cast<size_t>(i * 3 + j)];
        }
    }
}

// Ties a sprite set to the bone whose joint and matrix place it and to the shape the builder
// renders for it. Head and thorax share bone 7; bones 0, 8, 11, 14 and 15 carry no part.
struct DrawnPart {
    int32_t set;
    int bone;
    PartKind kind;
};
constexpr DrawnPart drawn_parts[] = {
    {SET_LEFT_FOOT, 3, PartKind::Foot},
    {SET_RIGHT_FOOT, 6, PartKind::Foot},
    {SET_LEFT_SHIN, 2, PartKind::KitShin},
    {SET_RIGHT_SHIN, 5, PartKind::KitShin},
    {SET_LEFT_FOREARM, 10, PartKind::Forearm},
    {SET_RIGHT_FOREARM, 13, PartKind::Forearm},
    {SET_HEAD, 7, PartKind::Head},
    {SET_LEFT_UPPER_ARM, 9, PartKind::UpperArm},
    {SET_RIGHT_UPPER_ARM, 12, PartKind::UpperArm},
    {SET_LEFT_THIGH, 1, PartKind::KitThigh},
    {SET_RIGHT_THIGH, 4, PartKind::KitThigh},
    {SET_THORAX, 7, PartKind::KitThorax},
};

// Sets whose part is the mirror image of the right-hand one. Both sides use the same PartKind, so
// `direct` has to flip these itself.
bool left_set(int32_t set) {
    return set == SET_LEFT_FOOT || set == SET_LEFT_SHIN || set == SET_LEFT_FOREARM ||
           set == SET_LEFT_UPPER_ARM || set == SET_LEFT_THIGH;
}

class MenSilhouette : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        // The install directory must be set before the loaders run, since they read the generated
        // bank and kit from there.
        host::set_install_dir(orbtest::bin_dir());
        orb::match::match_state.teams[0].db_team = 0; // the first club's kit
        init_sw_display(orb::data_set::kit_files::SHARED_BANK, 0, orb::data_set::shared_part_sets::BALL);
        load_team_sprites();
        reset_depth_list();
    }
    void TearDown() override {
        free_team_sprites();
        free_sw_display();
        host::set_install_dir("");
    }

    // The direct render: every part at its own orientation, its joint projected, scaled by its depth.
    std::vector<uint8_t> direct(const orb::players::PlayerRenderRecord* bones) {
        // A mask of 0 and 1, not a picture: overlapping parts write the same 1, so the order of
        // `drawn_parts` doesn't affect it.
        std::vector<uint8_t> out(640 * 480, 0);
        using namespace orb::presentation;
        // Taken from the camera globals, so `set_view` has to run before `direct`, with the same
        // view the list was drawn from.
        const Matrix3 view = view_turn(camera_yaw, camera_pitch);
        const Matrix3 mirror = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
        for (const DrawnPart& part : drawn_parts) {
            const auto& bone = bones[part.bone];
            Matrix3 m{};
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    m[static_cast<size_t>(i * 3 + j)] = bone.matrix[i][j];
            Matrix3 bone_to_camera = multiply(m, view);
            // The mirror is multiplied on the left, so it flips x in the part's own space before
            // the bone and the camera turn it. On the right it would flip the finished view
            // instead.
            if (left_set(part.set))
                bone_to_camera = multiply(mirror, bone_to_camera);
            int32_t camera[3];
            to_camera_space(static_cast<int32_t>(std::lround(bone.position[0])),
                            static_cast<int32_t>(std::lround(bone.position[1])),
                            static_cast<int32_t>(std::lround(bone.position[2])), camera);
            int32_t x = 0, y = 0;
            project_point(camera[0], camera[1], camera[2], &x, &y);
            // World units per pixel at the joint's depth: 1 at depth 0 and 2 at a depth equal to
            // FOCAL_LENGTH. The whole part uses its joint's depth.
            const double units = (FOCAL_LENGTH + camera[2]) / static_cast<double>(FOCAL_LENGTH);
            const assetgen::PartPicture picture =
                assetgen::render_part(part.kind, bone_to_camera, units, 0, 32);
            for (int32_t row = 0; row < picture.height; ++row)
                for (int32_t column = 0; column < picture.width; ++column) {
                    // Puts the picture's hot spot on the projected joint: with x = 320 and hot_x =
                    // 10, column 0 lands on 310.
                    const int32_t px = x - picture.hot_x + column, py = y - picture.hot_y + row;
                    // Parts may hang over the page's edge, so clipping is done for each pixel.
                    // Texel 0 is see-through and leaves the mask alone.
                    if (px >= 0 && py >= 0 && px < 640 && py < 480 &&
                        picture.pixels[static_cast<size_t>(row * picture.width + column)] != 0)
                        out[static_cast<size_t>(py * 640 + px)] = 1;
                }
        }
        return out;
    }
};

TEST_F(MenSilhouette, TheListsManCoversTheSamePixelsAsHisPartsDrawnDirectly) {
    const std::vector<std::vector<BoneTurn>> poses = {
        {}, // standing
        {{1, 0, -35},
         {2, 0, 40},
         {4, 0, 25},
         {5, 0, 15},
         {9, 0, 30},
         {12, 0, -30}, // running stride
         {10, 0, -50},
         {13, 0, -60}},
        {{9, 2, -150}, {12, 2, 150}, {10, 0, -20}, {13, 0, -20}, {7, 0, 10}}, // arms up for a mark
    };
    // Yaw and pitch are 16384ths of a turn: 4096 is a quarter turn, 8192 faces back along z, and
    // pitch 2048 looks down at 45 degrees. A negative pitch looks up.
    struct Camera {
        const char* name;
        int32_t x, height, z, yaw, pitch;
    } cameras[] = {
        {"from above", 0, 400, -320, 0, 2048},
        {"side on", -420, 110, 0, 4096, 0},
        {"low", 60, 20, -400, 0, -300},
        {"behind", 80, 150, 420, 8192, 200},
    };
    for (size_t p = 0; p < poses.size(); ++p)
        for (const Camera& cam : cameras) {
            set_view(cam.x, cam.height, cam.z, cam.yaw, cam.pitch);
            orb::players::PlayerRenderRecord bones[16];
            // The heading grows with the pose, 0, 20 and 40 degrees, so the men are also seen from
            // different sides.
            pose_man(poses[p], 20.0 * static_cast<double>(p), bones);
            // The background has to be 0 here, because any other value on the page counts as part
            // of the man.
            clear(0);
            // The posed bones are stored first, `build_men` then turns the record into list
            // entries, and drawing comes last.
            store_player_render_record(bones, sprite_set_tables[0], 0x10000, 0);
            build_men();
            draw_depth_list(screen());
            const std::vector<uint8_t> straight = direct(bones);
            // Counts the pixels in both masks and in at least one. Their quotient falls for
            // missing pixels and for extra ones alike: 850 shared out of 1000 gives 0.85.
            int64_t both = 0, either = 0;
            for (size_t i = 0; i < page.size(); ++i) {
                both += page[i] != 0 && straight[i] != 0 ? 1 : 0;
                either += page[i] != 0 || straight[i] != 0 ? 1 : 0;
            }
            // Without this an empty page would divide 0 by 0, and a few stray pixels could decide
            // the result.
            ASSERT_GT(either, 800) << cam.name << ": the man is on the page";
            const double overlap = static_cast<double>(both) / static_cast<double>(either);
            // Some difference is allowed because the list draws stored sprite frames, while
            // `direct` renders the exact orientation.
            EXPECT_GE(overlap, 0.8) << "pose " << p << " " << cam.name;
        }
}

} // namespace
