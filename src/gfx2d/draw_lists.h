// Sprite draw lists: sprites and text queued during a frame and drawn by one flush just before the flip,
// in depth order. Three list sets rotate so that each software flush first erases, by restoring the
// clean background, what was drawn on the same page two frames before.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace host {
class Surface;
}

namespace orb::gfx2d {

// Flags of the queue operations: the low byte is the entry's kind (blitter bits, and these), bit 8
// puts the entry in the second layer, drawn under the main one.
inline constexpr uint32_t FLAG_SECOND_LAYER = 0x100;
inline constexpr uint8_t KIND_CALLBACK = 0x69;

inline constexpr uint16_t DEPTH_DRAWN = 0x7FFF;
inline constexpr int32_t MAIN_LAYER_SLOTS = 800;
inline constexpr int32_t SECOND_LAYER_SLOTS = 50;
inline constexpr int32_t TEXT_SPRITE_SLOTS = 1000;
inline constexpr int32_t TEXT_BLOCK_SLOTS = 120;

// Called with the entry's argument, x and y (each 16 bits, zero-extended) and its 32-bit value.
using DrawCallback = void (*)(uint32_t argument, uint32_t x, uint32_t y, uint32_t value);

struct DrawListEntry {
    const uint8_t* sprite = nullptr; // a packed sprite, or a hardware frame in hardware sprite mode
    DrawCallback callback = nullptr; // kind 0x69 only
    int16_t x = 0;
    int16_t y = 0;
    uint16_t depth = 0;
    uint8_t kind = 0;
    uint16_t scale = 0; // 256 natural; the callback's argument for kind 0x69
    uint8_t clip = 0;
    uint8_t extra = 0;  // the hardware drawer's alpha
    uint32_t angle = 0; // f32 bits of the angle in degrees; the callback's value for kind 0x69
};

struct TextSpriteEntry {
    const uint8_t* sprite = nullptr;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t scale = 0;
    uint8_t clip = 0;
};

struct TextBlockEntry {
    host::Surface* surface = nullptr;
    int16_t x = 0;
    int16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint8_t kind = 0; // 0: also stamp the block into the clean background
    uint8_t clip = 0;
};

// One rotating list: three buffers that the current, previous and oldest sets trade every frame. A
// buffer's last slot stands for the end marker, so filling it is already fatal.
template <typename Entry, int32_t Slots> struct RotatingList {
    struct Set {
        int32_t buffer = 0;
        int32_t count = 0;
    };
    std::array<std::array<Entry, Slots>, 3> buffers{};
    Set current{0, 0};
    Set previous{1, 0};
    Set oldest{2, 0};
    Entry* begin(const Set& set) { return buffers[set.buffer].data(); }
    Entry* end(const Set& set) { return buffers[set.buffer].data() + set.count; }
};

template <typename Entry, int32_t Slots> struct FixedList {
    std::array<Entry, Slots> entries{};
    int32_t count = 0;
};

// The clean background and the rest a software screen provides while it is loaded: the clean page's
// pixels (the picture with stamped text blocks), its surface, the picture surface, the alpha table.
struct ScreenBackgrounds {
    const uint8_t* clean_pixels = nullptr;
    int32_t clean_pitch = 0;
    host::Surface* clean_surface = nullptr;
    host::Surface* picture_surface = nullptr;
    const uint8_t* alpha_table = nullptr;
};

struct DrawListState {
    RotatingList<DrawListEntry, MAIN_LAYER_SLOTS> main_layer;
    RotatingList<DrawListEntry, SECOND_LAYER_SLOTS> second_layer;
    RotatingList<TextSpriteEntry, TEXT_SPRITE_SLOTS> text_sprites;
    FixedList<TextBlockEntry, TEXT_BLOCK_SLOTS> text_blocks;
    FixedList<TextBlockEntry, TEXT_BLOCK_SLOTS> text_block_restores;
    uint8_t sprites_enabled = 1;
    uint8_t text_sprites_enabled = 1;
    ScreenBackgrounds backgrounds;
};
extern DrawListState draw_lists;
// Tests: everything back to its start.
void reset_draw_list_state();

void add_sprite(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth, uint32_t scale,
                uint32_t clip);
void add_sprite_ex(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth,
                   uint32_t scale, uint32_t clip, uint32_t extra);
void add_sprite_rotated(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth,
                        uint32_t scale, uint32_t clip, float angle);
void queue_draw_callback(DrawCallback function, uint32_t argument, int32_t x, int32_t y, uint32_t flags,
                         uint32_t depth, uint32_t value);
void add_sprite_if_enabled(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth,
                           uint32_t scale, uint32_t clip);
void add_sprite_ex_if_enabled(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth,
                              uint32_t scale, uint32_t clip, uint32_t extra);
void add_sprite_rotated_if_enabled(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags,
                                   uint32_t depth, uint32_t scale, uint32_t clip, float angle);
void add_text_sprite(const uint8_t* sprite, int32_t x, int32_t y, uint32_t scale, uint32_t clip);
void add_text_sprite_if_enabled(const uint8_t* sprite, int32_t x, int32_t y, uint32_t scale, uint32_t clip);
void add_text_block(host::Surface* surface, int32_t x, int32_t y, uint32_t width, uint32_t height,
                    uint32_t kind, uint32_t clip);
void add_text_block_restore(host::Surface* surface, int32_t x, int32_t y, uint32_t width, uint32_t height,
                            uint32_t kind, uint32_t clip);

void enable_sprites();
void disable_sprites();
void enable_text_sprites();
void disable_text_sprites();

// The per-frame flush, then the rotation.
void render_draw_lists();
// Empties every set of both sprite layers (the text lists are left alone).
void init_draw_lists();
void reset_draw_lists();
void rotate_draw_lists();

// The screen loader registers its backgrounds; the unloader releases them, which also empties every
// rotating list, since their entries point at sprites and glyphs that go with the screen.
void set_screen_backgrounds(const ScreenBackgrounds& backgrounds);
void release_screen_backgrounds();
// Empties every text-sprite set: their glyphs are about to be freed.
void forget_text_sprites();
// Entries of both sprite layers and of the text sprites whose sprite lies in the `size` bytes at `first`
// draw and restore nothing from now on: those bytes are about to be freed.
void forget_sprites_in(const uint8_t* first, size_t size);

} // namespace orb::gfx2d
