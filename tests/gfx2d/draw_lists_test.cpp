/*
 * Checks the draw lists' bookkeeping without looking at drawn pixels: which list an entry joins,
 * in which order a flush visits it, how the buffers rotate and when a list is full. Tests queue
 * through the add functions, then read the global draw_lists directly; those that flush first turn
 * on hardware_sprite_mode, so that render_draw_lists takes the hardware path. Queued callbacks
 * report into callbacks_seen. Lists, record and switch outlive a test, so the fixture resets them.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/fatal.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/scaler.h"
#include "hwdisplay/services.h"

using namespace orb::gfx2d;
using orb::base::FatalError;

namespace {

// Gives the code of the FatalError the action raises, or -1 if it returns normally; other
// exceptions pass through.
int fatal_code_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const FatalError& error) {
        return error.code;
    }
    return -1;
}

struct CallbackRecord {
    uint32_t argument, x, y, value;
};
std::vector<CallbackRecord> callbacks_seen;
void record_callback(uint32_t argument, uint32_t x, uint32_t y, uint32_t value) {
    callbacks_seen.push_back({argument, x, y, value});
}

class DrawListQueue : public testing::Test {
protected:
    void SetUp() override {
        reset_draw_list_state();
        callbacks_seen.clear();
    }
    void TearDown() override {
        orb::base::switches.hardware_sprite_mode = 0;
        reset_draw_list_state();
    }
};

// The hardware flush calls callback entries, so the order they run in is the drawing order.
TEST_F(DrawListQueue, DepthOrderThenQueueOrderSecondLayerFirst) {
    orb::base::switches.hardware_sprite_mode = 1;
    // Flag 0x100 sends tags 7 and 9 to the second layer. The others fill the main layer in queue
    // order, so main[3] is tag 4 and main[7] is tag 10, whose depth 0x17FFF is cut to 0x7FFF and
    // then lowered to 0x7FFE.
    const struct {
        uint32_t tag, depth, flags;
    } queued[] = {{1, 5, 0},      {2, 5, 0},      {3, 3, 0},      {4, 0x7FFF, 0}, {5, 0x8000, 0},
                  {6, 0xFFFF, 0}, {7, 40, 0x100}, {8, 0x7FFE, 0}, {9, 2, 0x100},  {10, 0x17FFF, 0}};
    for (const auto& q : queued)
        queue_draw_callback(record_callback, q.tag, -1, 7, q.flags, q.depth, 0xDEADBEEF);
    // 0x7fff would read as drawn, so it is kept as 0x7ffe; only the low 16 bits of a depth count.
    const DrawListEntry* main = draw_lists.main_layer.begin(draw_lists.main_layer.current);
    EXPECT_EQ(main[3].depth, 0x7FFE);
    EXPECT_EQ(main[7].depth, 0x7FFE);

    render_draw_lists();
    std::vector<uint32_t> order;
    for (const CallbackRecord& record : callbacks_seen)
        order.push_back(record.argument);
    // Depths 2 and 40 in the second layer give 9, 7. In the main layer, 3 comes before the tied 1
    // and 2, while 4, 8 and 10 share 0x7FFE and keep their queue order. Tags 5 and 6, at 0x8000
    // and 0xFFFF, are not called.
    EXPECT_EQ(order, (std::vector<uint32_t>{9, 7, 3, 1, 2, 4, 8, 10}));
    // Argument, x and y arrive zero-extended from 16 bits; the value as it was queued.
    EXPECT_EQ(callbacks_seen[0].x, 0xFFFFu);
    EXPECT_EQ(callbacks_seen[0].y, 7u);
    EXPECT_EQ(callbacks_seen[0].value, 0xDEADBEEFu);
    // Drawn entries are marked; those at 0x8000 and above stay as they were.
    EXPECT_EQ(main[0].depth, DEPTH_DRAWN);
    EXPECT_EQ(main[4].depth, 0x8000);
}

TEST_F(DrawListQueue, SetsRotateThroughTheThreeBuffers) {
    orb::base::switches.hardware_sprite_mode = 1;
    uint8_t glyph[5] = {1, 1, 0, 0, 8};
    add_sprite(glyph, 1, 2, 0x24, 10, 256, 3);
    add_sprite_rotated(glyph, 1, 2, 0x124, 10, 128, 3, 90.0f);
    add_text_sprite(glyph, 4, 5, 256, 0);
    auto& main = draw_lists.main_layer;
    EXPECT_EQ(main.current.buffer, 0);
    EXPECT_EQ(main.begin(main.current)[0].extra, 255);
    EXPECT_EQ(draw_lists.second_layer.begin(draw_lists.second_layer.current)[0].angle,
              std::bit_cast<uint32_t>(90.0f));
    const int depth_before = orb::hwdisplay::hw_camera_depth();
    render_draw_lists();
    // Three pushes and one pop per hardware flush.
    EXPECT_EQ(orb::hwdisplay::hw_camera_depth(), depth_before + 2);
    // A flush makes the current set previous and the previous one oldest, and reuses the buffer of
    // the former oldest for new entries. Buffer 0 therefore goes from current to previous to
    // oldest, while the current buffer runs 0, 2, 1.
    EXPECT_EQ(main.current.buffer, 2);
    EXPECT_EQ(main.current.count, 0);
    EXPECT_EQ(main.previous.buffer, 0);
    EXPECT_EQ(main.previous.count, 1);
    // The text sprites rotate too, though the hardware flush does not draw them.
    EXPECT_EQ(draw_lists.text_sprites.previous.count, 1);
    render_draw_lists();
    EXPECT_EQ(main.oldest.buffer, 0);
    EXPECT_EQ(main.oldest.count, 1);
    EXPECT_EQ(main.current.buffer, 1);
    render_draw_lists();
    // The oldest set is now buffer 2, which was current before the second flush with nothing
    // queued.
    EXPECT_EQ(main.oldest.count, 0);
}

TEST_F(DrawListQueue, FillingTheLastSlotOfAListIsFatal) {
    uint8_t glyph[6] = {1, 1, 0, 0, 8, 0};
    const struct {
        const char* list;
        int32_t slots;
        int code;
        std::function<void()> add;
    } lists[] = {
        {"main layer", MAIN_LAYER_SLOTS, 209, [&] { add_sprite(glyph, 0, 0, 0x20, 1, 256, 0); }},
        {"second layer", SECOND_LAYER_SLOTS, 209, [&] { add_sprite_ex(glyph, 0, 0, 0x120, 1, 256, 0, 9); }},
        {"callbacks", MAIN_LAYER_SLOTS, 209, [&] { queue_draw_callback(record_callback, 0, 0, 0, 0, 1, 0); }},
        {"text sprites", TEXT_SPRITE_SLOTS, 210, [&] { add_text_sprite(glyph, 0, 0, 256, 0); }},
        {"text blocks", TEXT_BLOCK_SLOTS, 211, [&] { add_text_block(nullptr, 0, 0, 1, 1, 0, 0); }},
        {"text block restores", TEXT_BLOCK_SLOTS, 211,
         [&] { add_text_block_restore(nullptr, 0, 0, 1, 1, 1, 0); }},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.list);
        // The main layer and callback cases fill the same list, so without this reset the later
        // one would start with no room left.
        reset_draw_list_state();
        for (int32_t i = 1; i < list.slots; ++i)
            ASSERT_EQ(fatal_code_of(list.add), -1) << "add " << i;
        EXPECT_EQ(fatal_code_of(list.add), list.code);
    }
}

TEST_F(DrawListQueue, DisabledSpritesAreNotQueuedByTheIfEnabledForms) {
    uint8_t glyph[6] = {1, 1, 0, 0, 8, 0};
    disable_sprites();
    disable_text_sprites();
    add_sprite_if_enabled(glyph, 0, 0, 0, 1, 256, 0);
    add_sprite_ex_if_enabled(glyph, 0, 0, 0, 1, 256, 0, 1);
    add_sprite_rotated_if_enabled(glyph, 0, 0, 0, 1, 256, 0, 1.0f);
    add_text_sprite_if_enabled(glyph, 0, 0, 256, 0);
    EXPECT_EQ(draw_lists.main_layer.current.count, 0);
    EXPECT_EQ(draw_lists.text_sprites.current.count, 0);
    // The plain form ignores the disabled state, so this entry is queued and the later count of 2
    // includes it.
    add_sprite(glyph, 0, 0, 0, 1, 256, 0);
    EXPECT_EQ(draw_lists.main_layer.current.count, 1);
    enable_sprites();
    enable_text_sprites();
    add_sprite_if_enabled(glyph, 0, 0, 0, 1, 256, 0);
    add_text_sprite_if_enabled(glyph, 0, 0, 256, 0);
    EXPECT_EQ(draw_lists.main_layer.current.count, 2);
    EXPECT_EQ(draw_lists.text_sprites.current.count, 1);
}

} // namespace
