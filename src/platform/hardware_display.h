// The hardware (3D) display stands above the foundation. What the page flip, the message pump and the 2D
// drawing (sprites, fonts, draw lists, gradients) ask of it goes through this table, which the start-up
// fills with the hardware display's routines (app::connect_layers). Each entry is called only while the
// hardware display is on, as its routine was.
#pragma once

#include <cstdint>

namespace orb::platform {

struct VECTOR_3D {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};
using TextureHandle = int32_t;

struct HardwareDisplay {
    // The page, the pump and the pointer.
    void (*flip_hw_screen)() = nullptr;
    void (*restore_hw_surfaces)() = nullptr;
    void (*restore_hw_textures)() = nullptr;
    uint32_t (*get_viewport_width)() = nullptr;
    uint32_t (*get_viewport_height)() = nullptr;
    uint32_t (*get_hw_screen_width)() = nullptr;
    uint32_t (*get_hw_screen_height)() = nullptr;
    // The display's size as the sprites are placed on it.
    int32_t (*hw_display_width)() = nullptr;
    int32_t (*hw_display_height)() = nullptr;
    // The overlay camera and the text list of the draw lists.
    void (*push_hw_camera)() = nullptr;
    void (*pop_hw_camera)() = nullptr;
    uint32_t (*get_hw_text_flag)() = nullptr;
    void (*draw_hw_text_list)() = nullptr;
    // Fonts.
    int32_t (*add_hw_font)(const char* name) = nullptr;
    void (*set_hw_font_colour)(int32_t n, uint32_t rgb) = nullptr;
    int32_t (*free_hw_font)(int32_t n) = nullptr;
    int32_t (*get_hw_font_height)(int32_t n) = nullptr;
    int32_t (*get_hw_glyph_width)(int32_t character, int32_t n) = nullptr;
    void (*draw_hw_string_at)(const char* text, float* xy, uint32_t clip, int32_t n) = nullptr;
    // Sprite textures and their triangles.
    void (*get_texture_load_options)(int32_t* first, int32_t* second) = nullptr;
    void (*set_texture_load_options)(int32_t first, int32_t second) = nullptr;
    TextureHandle (*load_texture)(const char* name) = nullptr;
    int (*release_texture)(TextureHandle slot, int32_t mode) = nullptr;
    void (*select_texture)(TextureHandle slot) = nullptr;
    int (*get_bilinear_filter)() = nullptr;
    void (*set_bilinear_filter)(int on) = nullptr;
    int (*get_z_buffer)() = nullptr;
    void (*set_z_buffer)(int on) = nullptr;
    int (*get_alpha_blend)() = nullptr;
    void (*set_alpha_blend)(int on) = nullptr;
    int (*get_hw_spare_toggle)() = nullptr;
    void (*set_hw_spare_toggle)(int on) = nullptr;
    void (*set_hw_vertex_array)(int32_t count, int32_t ignored, const VECTOR_3D* vertices) = nullptr;
    void (*set_hw_texcoord_array)(int32_t count, int32_t ignored, const float* pairs) = nullptr;
    void (*set_hw_colour_array)(int32_t count, int32_t ignored, const uint32_t* colours) = nullptr;
    int (*draw_hw_triangles)(int32_t count, const uint32_t* indices) = nullptr;
};
extern HardwareDisplay hardware_display;

} // namespace orb::platform
