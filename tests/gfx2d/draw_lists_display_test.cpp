// The draw lists' flush on the headless display: what each page and the screen hold frame after frame.
#include "platform/display_fixture.h"

#include "gfx2d/draw_lists.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/scaler.h"
#include "gfx2d/sprite_sets.h"
#include "host/paths.h"
#include "sprite_fixture.h"

using namespace orb;
using namespace orb::gfx2d;
using orbtest::sprite_from;

namespace {

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;

uint8_t clean_value(int32_t x, int32_t y) {
    return static_cast<uint8_t>(1 + (x + 3 * y) % 50);
}

class DrawListsOnDisplay : public DisplayTest {
protected:
    void SetUp() override {
        DisplayTest::SetUp();
        reset_draw_list_state();
        reset_scaler();
        ASSERT_EQ(bring_up("/nm"), 1);
        // The screen loader's two surfaces: the clean background and the picture.
        clean_pixels = platform::create_surface(&clean, WIDTH, HEIGHT, 0);
        picture_pixels = platform::create_surface(&picture, WIDTH, HEIGHT, 0);
        for (int32_t y = 0; y < HEIGHT; ++y)
            for (int32_t x = 0; x < WIDTH; ++x)
                clean_pixels[y * WIDTH + x] = picture_pixels[y * WIDTH + x] = clean_value(x, y);
        // Both pages start with the background, as after a screen's full redraw.
        for (int page = 0; page < 2; ++page) {
            platform::blit(clean, display().back_surface, nullptr, nullptr);
            platform::flip_screen();
        }
        set_screen_backgrounds({clean_pixels, WIDTH, clean, picture, nullptr});
    }

    void TearDown() override {
        release_screen_backgrounds();
        free_sprite_scaling_buffer();
        platform::release_dd_object(clean);
        platform::release_dd_object(picture);
        reset_draw_list_state();
        DisplayTest::TearDown();
    }

    static void end_frame() {
        render_draw_lists();
        platform::flip_screen();
    }
    static uint8_t back_at(int32_t x, int32_t y) {
        uint8_t* page = platform::lock_surface(0);
        const uint8_t value = page[screen_info.pitch_row_table[y] + x];
        platform::unlock_surface(0, page);
        return value;
    }
    static uint8_t shown_at(int32_t x, int32_t y) { return headless().capture().indices.at(y * WIDTH + x); }

    host::Surface* clean = nullptr;
    host::Surface* picture = nullptr;
    uint8_t* clean_pixels = nullptr;
    uint8_t* picture_pixels = nullptr;
};

TEST_F(DrawListsOnDisplay, SpritesWithoutBitFiveVanishTwoFramesAfterTheirLastQueueing) {
    const auto dot = sprite_from({"XX", "XX"});
    struct Seen {
        bool erased, kept, moving_now, moving_before;
    };
    std::vector<Seen> seen;
    for (int frame = 1; frame <= 4; ++frame) {
        if (frame <= 2) {
            add_sprite(dot.data(), 100, 100, 0x00, 10, 256, 0);
            add_sprite(dot.data(), 200, 100, 0x20, 10, 256, 0);
        }
        add_sprite(dot.data(), 300 + 10 * frame, 100, 0x00, 10, 256, 0);
        end_frame();
        seen.push_back({shown_at(100, 100) == 'X', shown_at(200, 100) == 'X',
                        shown_at(300 + 10 * frame, 100) == 'X',
                        frame > 1 && shown_at(290 + 10 * frame, 101) == 'X'});
        // The page just shown was drawn this frame; the other one two frames ago.
    }
    // The restored one is gone from the screen once it is no longer queued; bit 5 keeps it on both pages.
    const bool expected_erased[] = {true, true, false, false};
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        EXPECT_EQ(seen[i].erased, expected_erased[i]);
        EXPECT_TRUE(seen[i].kept);
        EXPECT_TRUE(seen[i].moving_now);
        EXPECT_FALSE(seen[i].moving_before);
    }
    // Both pages keep the bit-5 sprite; the other is restored to the clean background on both.
    for (int page = 0; page < 2; ++page) {
        EXPECT_EQ(back_at(200, 101), 'X');
        EXPECT_EQ(back_at(101, 101), clean_value(101, 101));
        end_frame();
    }
}

TEST_F(DrawListsOnDisplay, LayersClipRectanglesScalesAndTextSprites) {
    const auto square = sprite_from({"AAAA", "AAAA", "AAAA", "AAAA"});
    const auto under = sprite_from({"BBBBBB", "BBBBBB"});
    set_clip_rect(1, 50, 0, 52, 640); // rows 50 and 51 only
    add_sprite(square.data(), 10, 49, 0x00, 5, 256, 1);
    add_sprite(under.data(), 20, 20, FLAG_SECOND_LAYER, 1, 256, 0);
    add_sprite(square.data(), 20, 20, 0x00, 900, 256, 0); // the main layer is drawn over the second
    add_sprite(square.data(), 100, 20, 0x00, 5, 128, 0);  // no scaling buffer: nothing
    add_text_sprite(square.data(), 200, 20, 256, 0);
    end_frame();
    EXPECT_EQ(shown_at(10, 49), clean_value(10, 49));
    EXPECT_EQ(shown_at(10, 50), 'A');
    EXPECT_EQ(shown_at(10, 51), 'A');
    EXPECT_EQ(shown_at(10, 52), clean_value(10, 52));
    EXPECT_EQ(shown_at(20, 20), 'A');
    EXPECT_EQ(shown_at(24, 21), 'B');
    EXPECT_EQ(shown_at(100, 20), clean_value(100, 20));
    EXPECT_EQ(shown_at(203, 23), 'A');

    allocate_sprite_scaling_buffer(FRONT_END_SCALING_BUFFER_SIZE);
    add_sprite(square.data(), 100, 20, 0x00, 5, 128, 0);
    end_frame();
    EXPECT_EQ(shown_at(107, 27), 'A');
    EXPECT_EQ(shown_at(108, 20), clean_value(108, 20));
    // Two frames on, everything restorable is gone again: text sprites and scaled copies too.
    end_frame();
    EXPECT_EQ(back_at(203, 23), clean_value(203, 23));
    EXPECT_EQ(back_at(24, 21), clean_value(24, 21));
    EXPECT_EQ(back_at(10, 50), clean_value(10, 50));
    end_frame();
    EXPECT_EQ(back_at(107, 27), clean_value(107, 27));
}

TEST_F(DrawListsOnDisplay, TextBlocksOfKindZeroStayInTheCleanBackground) {
    host::Surface* block = nullptr;
    uint8_t* block_pixels = platform::create_surface(&block, 16, 8, 0);
    const int32_t block_pitch = platform::get_surface_width(block);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 16; ++x)
            block_pixels[y * block_pitch + x] = static_cast<uint8_t>('a' + x);
    set_clip_rect(2, 0, 104, 480, 640); // cuts the second block's first four columns
    add_text_block(block, 50, 60, 16, 8, 0, 0);
    add_text_block(block, 100, 60, 16, 8, 1, 2);
    end_frame();
    EXPECT_EQ(shown_at(50, 60), 'a');
    EXPECT_EQ(shown_at(65, 67), 'p');
    EXPECT_EQ(shown_at(103, 60), clean_value(103, 60));
    EXPECT_EQ(shown_at(104, 60), 'e');
    EXPECT_EQ(clean_pixels[60 * WIDTH + 50], 'a');
    EXPECT_EQ(clean_pixels[60 * WIDTH + 104], clean_value(104, 60));

    // Restoring the other block's area brings the picture back.
    add_text_block_restore(block, 100, 60, 16, 8, 1, 0);
    end_frame();
    end_frame();
    add_text_block_restore(block, 100, 60, 16, 8, 1, 0);
    end_frame();
    EXPECT_EQ(shown_at(104, 60), clean_value(104, 60));
    // The kind 0 block lives on in the clean background, where a sprite's restore finds it.
    const auto dot = sprite_from({"X"});
    add_sprite(dot.data(), 50, 60, 0, 1, 256, 0);
    end_frame();
    EXPECT_EQ(shown_at(50, 60), 'X');
    end_frame();
    end_frame();
    EXPECT_EQ(shown_at(50, 60), 'a');
    platform::release_dd_object(block);
}

TEST_F(DrawListsOnDisplay, ReleasedBackgroundsEndTheRestores) {
    const auto dot = sprite_from({"X"});
    add_sprite(dot.data(), 10, 10, 0, 1, 256, 0);
    add_text_sprite(dot.data(), 20, 10, 256, 0);
    end_frame();
    add_text_sprite(dot.data(), 30, 10, 256, 0);
    release_screen_backgrounds();
    EXPECT_EQ(draw_lists.main_layer.previous.count, 0);
    EXPECT_EQ(draw_lists.text_sprites.previous.count, 0);
    EXPECT_EQ(draw_lists.text_sprites.current.count, 0);
    // Nothing is restored from a background that is gone, and nothing queued before is drawn.
    end_frame();
    end_frame();
    EXPECT_EQ(shown_at(10, 10), 'X');
    EXPECT_EQ(shown_at(30, 10), clean_value(30, 10));
    add_text_sprite(dot.data(), 40, 10, 256, 0);
    end_frame();
    end_frame();
    end_frame();
    EXPECT_EQ(shown_at(40, 10), 'X');
}

TEST_F(DrawListsOnDisplay, AFreedSpriteSetLeavesNoEntryPointingIntoIt) {
    orbtest::TempDir install;
    host::set_install_dir(install.path());
    std::vector<uint8_t> table_file;
    const std::vector<uint8_t> bank = build_sprite_bank({sprite_from({"XX", "XX"})}, &table_file);
    install.write("gfx/dots.spr", std::string(bank.begin(), bank.end()));
    install.write("gfx/dots.dwd", std::string(table_file.begin(), table_file.end()));
    std::array<SpriteHandle, 1> table{};
    const int32_t slot = load_sprite_set("Gfx\\Dots.spr", table.data(), table.size());
    ASSERT_EQ(slot, 0);
    const auto* dot = reinterpret_cast<const uint8_t*>(table[0]);
    add_sprite(dot, 100, 100, 0, 10, 256, 0);
    add_sprite(dot, 120, 100, FLAG_SECOND_LAYER, 10, 256, 0);
    end_frame();
    add_sprite(dot, 140, 100, 0, 10, 256, 0);
    free_sprite_set(slot);
    // The restores two frames on would read the freed bank.
    const auto points_into_bank = [&](auto& list) {
        int32_t found = 0;
        for (const auto* set : {&list.current, &list.previous, &list.oldest})
            for (const DrawListEntry* entry = list.begin(*set); entry != list.end(*set); ++entry)
                found += entry->sprite == dot ? 1 : 0;
        return found;
    };
    EXPECT_EQ(points_into_bank(draw_lists.main_layer), 0);
    EXPECT_EQ(points_into_bank(draw_lists.second_layer), 0);
    end_frame();
    end_frame();
    end_frame();
    reset_sprite_set_state();
    host::reset_paths();
}

} // namespace
