// The depth-sorted list and the men built into it: insertion order, refusals, the walk from the farthest,
// the mesh entries' failure, the bounds test, and how a posed part picks its frame, turn and mirror.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "matchdisplay/depth_list.h"
#include "matchdisplay/part_views.h"
#include "matchdisplay/x_model.h"
#include "page_fixture.h"

using namespace orb::matchdisplay;

namespace {

const void* tag(int i) {
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(0x1000 + i));
}

std::string order() {
    std::string out;
    for (int32_t i = 0; i < depth_list.count; ++i)
        out += static_cast<char>('a' + (reinterpret_cast<uintptr_t>(depth_list.entries[i].sprite) - 0x1000));
    return out;
}

class DepthListTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        reset_depth_list();
        build_frame_references();
    }
    void TearDown() override {
        reset_depth_list();
        sw_display = SoftwareDisplay{};
    }
};

TEST_F(DepthListTest, EntriesGoInByDepthWithTiesPlacedAsTheListHasThem) {
    struct Case {
        const char* name;
        std::vector<int32_t> depths; // entry i is 'a' + i
        const char* order;
    } cases[] = {
        {"an equal depth goes behind an equal last entry", {10, 20, 20}, "abc"},
        {"and in front of an equal first entry", {10, 20, 10}, "cab"},
        {"and in the middle before the first equal entry", {10, 20, 20, 30, 20}, "aebcd"},
        {"farther entries first whatever the order queued", {50, 5, 30, 40, 1}, "ebcda"},
    };
    for (const Case& c : cases) {
        reset_depth_list();
        for (size_t i = 0; i < c.depths.size(); ++i)
            insert_depth_sprite(tag(static_cast<int>(i)), 65536, 65536, 0, 0, 0, c.depths[i], 0);
        EXPECT_EQ(order(), c.order) << c.name;
    }
}

TEST_F(DepthListTest, SmallScalesAreRefusedUnlessAMeshAndAFullListRefusesAndCounts) {
    insert_depth_sprite(tag(0), 255, 65536, 0, 0, 0, 5, 0);
    insert_depth_sprite(tag(1), 65536, 255, 0, 0, 0, 5, DEPTH_MIRRORED);
    EXPECT_EQ(depth_list.count, 0);
    insert_depth_sprite(tag(2), 256, 256, 0, 0, 0, 5, 0);
    // A post's mesh entry carries its world z as a scale and may stand at depth 0.
    insert_depth_sprite(tag(3), 65536, -320, 0, 9594, 0, 0, DEPTH_MESH);
    EXPECT_EQ(order(), "dc");
    reset_depth_list();
    for (int32_t i = 0; i < DEPTH_LIST_SIZE; ++i)
        insert_depth_sprite(tag(0), 65536, 65536, 0, 0, 0, i % 7, 0);
    EXPECT_EQ(depth_list.count, DEPTH_LIST_SIZE);
    EXPECT_EQ(depth_list.refused, 0u);
    insert_depth_sprite(tag(1), 65536, 65536, 0, 0, 0, 3, 0);
    EXPECT_EQ(depth_list.count, DEPTH_LIST_SIZE);
    EXPECT_EQ(depth_list.refused, 1u);
}

// Two squares of 8 x 8 pixels, one over the other: the nearer is drawn last.
TEST_F(DepthListTest, TheListIsDrawnFromTheFarthestAndLeftEmptyWithTheMen) {
    std::vector<uint8_t> square_a = {1, 8, 4, 4, 8};
    std::vector<uint8_t> square_b = square_a;
    for (int row = 0; row < 8; ++row) {
        square_a.insert(square_a.end(), {0xFF, 11, 11, 11, 11, 11, 11, 11, 11});
        square_b.insert(square_b.end(), {0xFF, 22, 22, 22, 22, 22, 22, 22, 22});
    }
    clear(0);
    insert_depth_sprite(square_a.data(), 65536, 65536, 0, 100, 100, 50, 0);
    insert_depth_sprite(square_b.data(), 65536, 65536, 0, 102, 100, 60, 0);
    draw_depth_list(screen());
    EXPECT_EQ(at(101, 100), 11) << "the nearer square covers the farther";
    EXPECT_EQ(at(104, 100), 22);
    EXPECT_EQ(depth_list.count, 0);
    man_table.count = 3;
    insert_depth_sprite(square_a.data(), 65536, 65536, 0, 100, 100, 50, 0);
    display_3D_man(); // no page: nothing drawn, all emptied
    EXPECT_EQ(depth_list.count, 0);
    EXPECT_EQ(man_table.count, 0);
}

TEST_F(DepthListTest, AMeshEntryIsPlacedAndAFailedDrawIsFatal235) {
    // A mesh with no device to draw on (and no buffers of a load) cannot be drawn.
    x_model_data post{};
    insert_depth_sprite(&post, 65536, 320, 0, 9594, 7, 40, DEPTH_MESH);
    try {
        draw_depth_list(screen());
        FAIL() << "a failed mesh draw went on";
    } catch (const orb::base::FatalError& error) {
        EXPECT_EQ(error.code, 235);
        EXPECT_EQ(error.tag, "Error rendering posts in display_3D_man.\n");
    }
    EXPECT_EQ(post.position[0], 9594);
    EXPECT_EQ(post.position[1], 7);
    EXPECT_EQ(post.position[2], 320);
    EXPECT_EQ(depth_list.count, 0);
}

TEST_F(DepthListTest, BoundsShowWhenAnyPointMayBeOnThePageAndNeverProjectPointsBehind) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 3>> points; // camera space as the caller gives them, x and y negated
        int visible;
    } cases[] = {
        {"no points", {}, 0},
        {"one in the middle", {{0, 0, 500}}, 1},
        {"all off the left", {{2000, 0, 10}, {3000, 0, 10}}, 0},
        {"all behind the eye", {{0, 0, -10}, {0, 0, -686}, {0, 0, -5000}}, 0},
        {"behind the eye and then in view", {{0, 0, -686}, {0, 0, 300}}, 1},
        {"all above the page", {{0, -4000, 100}, {10, -5000, 100}}, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::array<double, 3>> points = c.points;
        EXPECT_EQ(project_player_bounds(static_cast<int32_t>(points.size()),
                                        reinterpret_cast<double(*)[3]>(points.data())),
                  c.visible)
            << c.name;
    }
}

// A man whose every bone stands at one place save the thighs and shins, with sprite tables whose frame f
// of set s lies at s x 4096 + f x 8, so an entry tells its set and frame.
class MenTest : public DepthListTest {
protected:
    void SetUp() override {
        DepthListTest::SetUp();
        for (int32_t f = 0; f < PART_FRAMES; ++f)
            offsets[f] = static_cast<uint32_t>(f * 8);
        for (int32_t s = 0; s < TABLE_SETS; ++s)
            sets[s] = {offsets, data.data() + s * 4096};
        sw_display.ball = {offsets, data.data() + 15 * 4096};
        sw_display.bank = data.data();
        for (auto& bone : man.bones) {
            bone.position[0] = 0;
            bone.position[1] = 100;
            bone.position[2] = 1000;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    bone.matrix[i][j] = i == j ? 1 : 0;
        }
    }

    // Turns a bone so that its sprite axes are the frame's view turned by a roll; its child joint placed
    // 44 units down the part.
    void pose(int bone, int child, int32_t set, const Matrix3& view) {
        const Matrix3 m = multiply(transpose(part_axes(set)), view);
        auto& record = man.bones[bone];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                record.matrix[i][j] = m[static_cast<size_t>(i * 3 + j)];
        const Matrix3 axes = multiply(part_axes(set), m);
        for (int i = 0; i < 3; ++i)
            man.bones[child].position[i] = record.position[i] - 44.0f * static_cast<float>(axes[3 + i]);
    }

    struct Seen {
        int32_t set = -1;
        int32_t frame = -1;
        int32_t angle = 0;
        uint8_t flags = 0;
    };
    std::vector<Seen> built(uint32_t variant) {
        store_player_render_record(man.bones, sets, 0x10000, variant);
        build_men();
        std::vector<Seen> out;
        for (int32_t i = 0; i < depth_list.count; ++i) {
            const DepthSprite& e = depth_list.entries[i];
            const auto at = static_cast<int32_t>(static_cast<const uint8_t*>(e.sprite) - data.data());
            out.push_back({at / 4096, (at % 4096) / 8, e.angle, e.flags});
        }
        reset_depth_list();
        return out;
    }
    static Seen find(const std::vector<Seen>& seen, int32_t table) {
        for (const Seen& s : seen)
            if (s.set == table)
                return s;
        return {};
    }

    uint32_t offsets[PART_FRAMES] = {};
    std::vector<uint8_t> data = std::vector<uint8_t>(16 * 4096, 0);
    PartSprites sets[TABLE_SETS] = {};
    ManRecord man{};
};

// How far apart two angles are; the perspective of the link bends a part's turn by a few degrees.
int32_t angle_off(int32_t angle, int32_t expected) {
    const int32_t d = (angle - expected) & 16383;
    return d > 8192 ? 16384 - d : d;
}

TEST_F(MenTest, APartPicksItsFrameTurnAndMirrorFromItsOrientation) {
    struct Case {
        int32_t row, column; // of the view, rows 8..15 the lower half
        int32_t stored_row, stored_column, turn;
    } cases[] = {
        {2, 5, 2, 5, 0},      {0, 0, 0, 0, 0}, {7, 12, 7, 12, 0},
        {10, 5, 2, 11, 8192}, // seen from below: the mirrored heading turned half a turn
        {13, 2, 5, 14, 8192},
    };
    for (const Case& c : cases) {
        const Matrix3 view = frame_orientation(c.row, c.column);
        pose(4, 5, SET_RIGHT_THIGH, view);
        // The left thigh is the right one seen in a mirror.
        Matrix3 mirrored = view;
        for (int i : {1, 2, 3, 6})
            mirrored[static_cast<size_t>(i)] = -mirrored[static_cast<size_t>(i)];
        pose(1, 2, SET_LEFT_THIGH, mirrored);
        const std::vector<Seen> seen = built(0);
        const Seen right = find(seen, SET_RIGHT_THIGH);
        EXPECT_EQ(right.frame, c.stored_row * 32 + c.stored_column) << c.row << "," << c.column;
        EXPECT_EQ(right.flags, 0);
        EXPECT_LT(angle_off(right.angle, c.turn), 192)
            << c.row << "," << c.column << " angle " << right.angle;
        // Its own heading is the right one's mirrored: turned back, it is the right thigh's frame.
        const Seen left = find(seen, SET_LEFT_THIGH);
        EXPECT_EQ(left.flags, DEPTH_MIRRORED);
        EXPECT_EQ(left.frame, right.frame) << c.row << "," << c.column;
    }
}

TEST_F(MenTest, OnlyARecordOfVariantOneDrawsTheHeldBall) {
    const std::vector<Seen> plain = built(0);
    EXPECT_EQ(plain.size(), 12u) << "13 parts, the root only placed";
    EXPECT_EQ(find(plain, 15).set, -1);
    const std::vector<Seen> holding = built(1);
    EXPECT_EQ(holding.size(), 13u);
    EXPECT_EQ(find(holding, 15).set, 15);
    // A man behind the eye is not built at all.
    for (auto& bone : man.bones)
        bone.position[2] = -50;
    EXPECT_TRUE(built(1).empty());
}

} // namespace
