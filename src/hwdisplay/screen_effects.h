// Software screen transitions: when a menu screen gives way on the 8-bit display, one of six effects
// takes the picture on screen to the next one. Each builds its frames in a work buffer from the two
// pictures (screen-size buffers, rows one screen wide), shows each frame and advances by the 1/60 s
// steps that passed (the spiral by one block a frame). The frame builders are public for their tests.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace orb::hwdisplay {

inline constexpr int32_t SCREEN_EFFECT_COUNT = 6;
inline constexpr int32_t SQUASH_BANDS = 8;
inline constexpr int32_t SQUASH_HEIGHTS = 27;
inline constexpr int32_t ROLL_ENTRIES = 120;
inline constexpr int32_t ROLL_RISING = 40;
inline constexpr int32_t CURL_ENTRIES = 560;
inline constexpr int32_t CURL_RISING = 20;
inline constexpr int32_t CURL_GUARD = 20;
inline constexpr int32_t SPIRAL_BLOCKS = 64;

// Effect n (1 to 6) from `current` to `next`; 0 and numbers outside the table do nothing.
void run_screen_effect(int32_t effect, const uint8_t* current, const uint8_t* next);

// The screen-size tables: the mode index of a screen size (-1 for none of the six), its squash band
// height and heights list, and its spiral block size.
int32_t screen_mode_index(uint32_t width, uint32_t height);
const std::array<uint16_t, SQUASH_HEIGHTS>& squash_heights(int32_t mode);
int32_t squash_band(int32_t mode);
struct BlockSize {
    int32_t width = 0;
    int32_t height = 0;
};
BlockSize spiral_block(int32_t mode);
// Byte offsets of the 64 blocks in spiral order; empty for mode 0.
std::vector<uint32_t> spiral_block_offsets(int32_t mode, uint32_t width);

struct RollEntry {
    int32_t step;
    int32_t rate;
};
struct CurlEntry {
    int16_t step;
    uint16_t rate;
};
const std::array<RollEntry, ROLL_ENTRIES>& roll_table();
const std::array<CurlEntry, CURL_ENTRIES>& curl_table();

// Frame builders: `work` receives the frame (width x height bytes).
void build_squash_frame(const uint8_t* current, const uint8_t* next, uint8_t* work, uint32_t width,
                        uint32_t height, int32_t band, int32_t strip);
void build_comb_frame(const uint8_t* current, const uint8_t* next, uint8_t* work, uint32_t width,
                      uint32_t height, int32_t rows);

// Tests: called with every frame an effect presents.
using EffectFrameHook = void (*)(const uint8_t* frame, int32_t index);
void set_effect_frame_hook(EffectFrameHook hook);

} // namespace orb::hwdisplay
