// A small scene drawn through the whole hardware stack (camera, render layer, named textures, GL-style
// layer) on whatever device the hardware display set up: a lit wooden crate on a mown pitch that runs under
// the camera, a translucent glass screen, a score banner through the overlay camera and a HUD label in
// hardware text over the crate.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_fonts.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_table.h"
#include "hwdisplay/tga_image.h"

namespace orbtest {

inline uint32_t scene_noise(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return (h ^ (h >> 16)) & 0xFF;
}

inline uint32_t scene_rgb(int32_t r, int32_t g, int32_t b, uint32_t alpha = 0xFF) {
    const auto c = [](int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); };
    return alpha << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

// Planks of pale timber with grain, dark gaps between them and a frame round the face.
inline std::vector<uint32_t> crate_texture(int32_t size) {
    std::vector<uint32_t> out(size_t(size) * size_t(size));
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const int32_t plank = y / (size / 4);
            const int32_t grain = int32_t(12 * std::sin(x * 0.35 + plank * 1.7 + std::sin(y * 0.9) * 0.8));
            const int32_t speck = int32_t(scene_noise(uint32_t(x), uint32_t(y), 1) % 14);
            int32_t r = 178 + grain + speck + plank * 4, g = 128 + grain + speck, b = 72 + grain / 2;
            const bool gap = y % (size / 4) == 0;
            const bool frame =
                x < size / 10 || x >= size - size / 10 || y < size / 10 || y >= size - size / 10;
            if (frame) {
                r -= 40, g -= 34, b -= 24;
            }
            if (gap) {
                r /= 3, g /= 3, b /= 3;
            }
            out[size_t(y) * size_t(size) + size_t(x)] = scene_rgb(r, g, b);
        }
    return out;
}

// Grass in mown stripes with a chalk line across it.
inline std::vector<uint32_t> grass_texture(int32_t size) {
    std::vector<uint32_t> out(size_t(size) * size_t(size));
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const int32_t blade = int32_t(scene_noise(uint32_t(x), uint32_t(y), 2) % 36) - 18;
            const bool light = (y / (size / 2)) % 2 == 0;
            int32_t r = 52 + blade / 2, g = (light ? 142 : 118) + blade, b = 48 + blade / 3;
            if (x >= size / 2 - 1 && x <= size / 2) {
                r = 226, g = 230, b = 222;
            }
            out[size_t(y) * size_t(size) + size_t(x)] = scene_rgb(r, g, b);
        }
    return out;
}

// Tinted glass: clear in the middle, frosted towards a solid edge.
inline std::vector<uint32_t> glass_texture(int32_t size) {
    std::vector<uint32_t> out(size_t(size) * size_t(size));
    const double half = size / 2.0;
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x) {
            const double edge = std::max(std::fabs(x + 0.5 - half), std::fabs(y + 0.5 - half)) / half;
            const uint32_t alpha = edge > 0.88 ? 240 : uint32_t(60 + 120 * edge * edge);
            out[size_t(y) * size_t(size) + size_t(x)] = scene_rgb(120, 190, 235, alpha);
        }
    return out;
}

// The label's font: every glyph a hollow box, a 3-pixel white frame round a clear (keyed) middle, so the
// scene shows through each letter as it does through a real one.
inline constexpr int32_t LABEL_GLYPH = 12;
inline constexpr int32_t LABEL_STROKE = 3;
inline constexpr uint32_t LABEL_COLOUR = 0xFFFFE000;
// Where the label's first glyph starts on the screen: over the crate's front.
inline constexpr int32_t LABEL_X = 290;
inline constexpr int32_t LABEL_Y = 250;
inline constexpr int32_t LABEL_GLYPHS = 4;

inline std::string write_label_font(const std::string& dir) {
    orb::hwdisplay::HwFontDescription d;
    d.page_count = 1;
    d.line_height = LABEL_GLYPH;
    d.space_width = LABEL_GLYPH;
    d.first = 'A';
    orb::hwdisplay::HwGlyph g;
    g.u_left = 0.0f;
    g.u_right = float(LABEL_GLYPH) / 16.0f;
    g.v_top = 0.0f;
    g.v_bottom = float(LABEL_GLYPH) / 16.0f;
    g.width = g.height = uint8_t(LABEL_GLYPH);
    g.advance = uint8_t(LABEL_GLYPH + 2);
    d.glyphs.push_back(g);
    const std::vector<uint8_t> description = orb::hwdisplay::encode_hw_font_description(d);
    orb::hwdisplay::TgaImage page;
    page.width = page.height = 16;
    page.bits_per_pixel = 32;
    page.image_type = 2;
    page.descriptor = 0x28;
    page.pixels.assign(256, 0x00000000u);
    for (int32_t y = 0; y < LABEL_GLYPH; ++y)
        for (int32_t x = 0; x < LABEL_GLYPH; ++x)
            if (x < LABEL_STROKE || y < LABEL_STROKE || x >= LABEL_GLYPH - LABEL_STROKE ||
                y >= LABEL_GLYPH - LABEL_STROKE)
                page.pixels[size_t(y) * 16 + size_t(x)] = 0xFFFFFFFFu;
    const std::vector<uint8_t> bytes = page.save(32);
    std::ofstream(dir + "/label.tff", std::ios::binary)
        .write(reinterpret_cast<const char*>(description.data()), std::streamsize(description.size()));
    std::ofstream(dir + "/label_0.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return dir + "/label.tff";
}

// Draws one frame of the scene between hw_begin_scene and hw_end_scene; the display is set up and its
// camera's viewport is the screen. A HUD label lies over the crate, drawn last as the match draws its
// text, with its font written to `scratch` first.
inline void draw_gl_test_scene(const std::string& scratch) {
    using namespace orb::hwdisplay;
    const std::vector<uint32_t> crate = crate_texture(64), grass = grass_texture(64),
                                glass = glass_texture(32);
    const TextureHandle crate_texture_handle =
        load_texture_from_image("scene\\crate.tga", crate.data(), 64, 64);
    const TextureHandle grass_texture_handle =
        load_texture_from_image("scene\\grass.tga", grass.data(), 64, 64);
    int32_t saved[2];
    get_texture_load_options(&saved[0], &saved[1]);
    set_texture_load_options(16, 2);
    const TextureHandle glass_texture_handle =
        load_texture_from_image("scene\\glass.tga", glass.data(), 32, 32);
    set_texture_load_options(saved[0], saved[1]);
    const TextureHandle banner_texture_handle = make_colour_texture(0xD0FFFFFF);

    // Above the ground is -y in the scene's co-ordinates.
    set_hw_projection(55.0f, 0.5f, 2000.0f);
    const float eye[3] = {-3.0f, -3.2f, -7.5f}, target[3] = {0.6f, -0.9f, 0.0f};
    set_hw_camera(eye, target, 0.0f);
    set_bilinear_filter(1);
    set_z_buffer(1);
    set_alpha_blend(0);

    hw_begin_scene();
    gl_clear(0); // colour and depth, as the page flip leaves them

    // The sky behind everything: untextured, deep blue overhead to a pale haze at the horizon.
    push_hw_camera();
    set_z_buffer(0);
    set_hw_colour_mode(2, 0);
    const VECTOR_3D sky_quad[4] = {{-320, -240, 0}, {320, -240, 0}, {320, 0, 0}, {-320, 0, 0}};
    const uint32_t sky_colours[4] = {0xFF1E4D8C, 0xFF1E4D8C, 0xFFB8D4EA, 0xFFB8D4EA};
    const uint32_t sky_indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    select_texture(-1);
    set_hw_vertex_array(4, 1, sky_quad);
    set_hw_colour_array(4, 1, sky_colours);
    draw_hw_triangles(12, sky_indices);
    pop_hw_camera();
    set_z_buffer(1);

    // The crate: lit by a low sun from the left and a warm lamp in front of it.
    set_hw_colour_mode(0, 0);
    const float sun[4] = {-0.6f, -0.7f, -0.4f, 0.0f}, sun_colour[4] = {0.95f, 0.9f, 0.8f, 1.0f};
    const float lamp[4] = {1.5f, -2.5f, -3.0f, 1.0f}, lamp_colour[4] = {0.55f, 0.35f, 0.2f, 1.0f};
    const float fall_off = 0.08f, sky[4] = {0.3f, 0.32f, 0.38f, 1.0f};
    gl_light(GL_LIGHT0, GL_POSITION, sun);
    gl_light(GL_LIGHT0, GL_DIFFUSE, sun_colour);
    gl_light(GL_LIGHT0 + 1, GL_POSITION, lamp);
    gl_light(GL_LIGHT0 + 1, GL_DIFFUSE, lamp_colour);
    gl_light(GL_LIGHT0 + 1, GL_LINEAR_ATTENUATION, &fall_off);
    gl_light_model(GL_LIGHT_MODEL_AMBIENT, sky);
    const float white[4] = {1, 1, 1, 1};
    gl_material(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
    gl_enable(GL_LIGHT0);
    gl_enable(GL_LIGHT0 + 1);
    gl_enable(GL_LIGHTING);
    // The scene's start reset the colour mode, which turns lighting off: the lights are linked here.
    gl_setup_lighting();

    // Six faces of a 2-unit cube standing on the ground at the origin, four corners each.
    struct Face {
        float normal[3];
        float corners[4][3];
    };
    const Face faces[6] = {
        {{0, 0, -1}, {{-1, 0, -1}, {1, 0, -1}, {1, -2, -1}, {-1, -2, -1}}},
        {{0, 0, 1}, {{1, 0, 1}, {-1, 0, 1}, {-1, -2, 1}, {1, -2, 1}}},
        {{-1, 0, 0}, {{-1, 0, 1}, {-1, 0, -1}, {-1, -2, -1}, {-1, -2, 1}}},
        {{1, 0, 0}, {{1, 0, -1}, {1, 0, 1}, {1, -2, 1}, {1, -2, -1}}},
        {{0, -1, 0}, {{-1, -2, -1}, {1, -2, -1}, {1, -2, 1}, {-1, -2, 1}}},
        {{0, 1, 0}, {{-1, 0, 1}, {1, 0, 1}, {1, 0, -1}, {-1, 0, -1}}},
    };
    std::vector<VECTOR_3D> box;
    std::vector<float> box_normals, box_uv;
    std::vector<uint32_t> box_indices;
    for (const Face& face : faces) {
        const uint32_t base = uint32_t(box.size());
        const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (int k = 0; k < 4; ++k) {
            box.push_back({face.corners[k][0], face.corners[k][1], face.corners[k][2]});
            box_normals.insert(box_normals.end(), face.normal, face.normal + 3);
            box_uv.insert(box_uv.end(), uv[k], uv[k] + 2);
        }
        // Both windings, so each face shows whichever way the cull sees it.
        for (const uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u, 0u, 2u, 1u, 0u, 3u, 2u})
            box_indices.push_back(base + i);
    }
    select_texture(crate_texture_handle);
    set_hw_vertex_array(int32_t(box.size()), 1, box.data());
    gl_normal_array(int32_t(box.size()), 1, box_normals.data());
    set_hw_texcoord_array(int32_t(box.size()), 1, box_uv.data());
    draw_hw_triangles(int32_t(box_indices.size()), box_indices.data());

    // The pitch: a grid reaching behind the camera, so its near rows are cut at the near plane.
    set_hw_colour_mode(0, 0);
    std::vector<VECTOR_3D> ground;
    std::vector<float> ground_uv;
    std::vector<uint32_t> ground_indices;
    const int32_t cells = 6;
    for (int32_t j = 0; j <= cells; ++j)
        for (int32_t i = 0; i <= cells; ++i) {
            const float x = -30.0f + 60.0f * float(i) / cells, z = -30.0f + 60.0f * float(j) / cells;
            ground.push_back({x, 0.0f, z});
            ground_uv.push_back(float(i) * 2.0f);
            ground_uv.push_back(float(j) * 2.0f);
        }
    for (int32_t j = 0; j < cells; ++j)
        for (int32_t i = 0; i < cells; ++i) {
            const uint32_t a = uint32_t(j * (cells + 1) + i), b = a + 1, c = a + uint32_t(cells + 1),
                           d = c + 1;
            for (const uint32_t k : {a, b, d, a, d, c, a, d, b, a, c, d})
                ground_indices.push_back(k);
        }
    select_texture(grass_texture_handle);
    set_hw_vertex_array(int32_t(ground.size()), 1, ground.data());
    set_hw_texcoord_array(int32_t(ground.size()), 1, ground_uv.data());
    draw_hw_triangles(int32_t(ground_indices.size()), ground_indices.data());

    // The glass screen beside the crate, blended over what is behind it.
    set_alpha_blend(1);
    set_hw_colour_mode(2, 0);
    const VECTOR_3D pane[4] = {
        {1.3f, 0.0f, -2.2f}, {3.8f, 0.0f, -1.4f}, {3.8f, -2.6f, -1.4f}, {1.3f, -2.6f, -2.2f}};
    const float pane_uv[8] = {0, 1, 1, 1, 1, 0, 0, 0};
    const uint32_t pane_colours[4] = {0xFFFFFFFF, 0xFFE8F4FF, 0xFFFFFFFF, 0xFFD0E8FF};
    const uint32_t pane_indices[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    select_texture(glass_texture_handle);
    set_hw_vertex_array(4, 1, pane);
    set_hw_texcoord_array(4, 1, pane_uv);
    set_hw_colour_array(4, 1, pane_colours);
    draw_hw_triangles(12, pane_indices);

    // The banner in screen space: one unit a pixel from the centre of the screen.
    push_hw_camera();
    set_z_buffer(0);
    const VECTOR_3D banner[4] = {{-300, -220, 0}, {-60, -220, 0}, {-60, -186, 0}, {-300, -186, 0}};
    const uint32_t banner_colours[4] = {0xFF0B2A6B, 0xFF1D5FBF, 0xFF1D5FBF, 0xFF0B2A6B};
    const VECTOR_3D stripe[4] = {{-300, -186, 0}, {-60, -186, 0}, {-60, -182, 0}, {-300, -182, 0}};
    const uint32_t stripe_colours[4] = {0xFFF2C230, 0xFFF2C230, 0xFFB88A10, 0xFFB88A10};
    const float flat_uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const uint32_t quad[12] = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    select_texture(banner_texture_handle);
    set_hw_texcoord_array(4, 1, flat_uv);
    set_hw_vertex_array(4, 1, banner);
    set_hw_colour_array(4, 1, banner_colours);
    draw_hw_triangles(12, quad);
    set_hw_vertex_array(4, 1, stripe);
    set_hw_colour_array(4, 1, stripe_colours);
    draw_hw_triangles(12, quad);

    // The label, with the text's own states (blended, filtered, no depth), as the HUD's strings are.
    const int32_t font = add_hw_font(write_label_font(scratch).c_str());
    set_hw_font_colour(font, LABEL_COLOUR);
    float at[2] = {LABEL_X, LABEL_Y};
    draw_hw_string_at(std::string(size_t(LABEL_GLYPHS), 'A').c_str(), at, font);
    draw_hw_fonts();
    pop_hw_camera();
    hw_end_scene();
    // A freed texture still selected on the device would be drawn by the next untextured draw.
    select_texture(-1);
    free_hw_font(font);

    set_z_buffer(1);
    set_alpha_blend(0);
    set_hw_colour_mode(0, 0);
    for (const TextureHandle handle :
         {crate_texture_handle, grass_texture_handle, glass_texture_handle, banner_texture_handle})
        release_texture(handle, 1);
}

} // namespace orbtest
