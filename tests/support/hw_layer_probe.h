// A GL-style context of its own, made current, whose driver keeps what each draw was given (the arrays,
// indices, the render layer's toggles and texture in force) and the screen vertices it sent.
#pragma once

#include <memory>
#include <vector>

#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_table.h"

namespace orbtest {

// One record for each draw serial. The state and input arrays are copied at the draw's first
// driver call, while `screen` and `primitives` grow with every call belonging to it.
struct HwLayerDraw {
    orb::hwdisplay::TextureHandle texture = -1;
    int filter = 0;
    int z_buffer = 0;
    int alpha_blend = 0;
    int spare = 0;
    std::vector<orb::hwdisplay::VECTOR_3D> vertices;
    std::vector<float> texcoords;
    std::vector<uint32_t> colours; // 0xAARRGGBB
    std::vector<uint32_t> indices;
    std::vector<host::TLVertex> screen;
    std::vector<uint32_t> primitives;
};

// The driver holds this object's address and calls back into it, so the probe can be neither
// copied nor moved.
class HwLayerProbe {
public:
    HwLayerProbe() : context(orb::hwdisplay::gl_new_context()) {
        orb::hwdisplay::gl_make_context_current(context.get());
        context->driver.user = this;
        context->driver.draw = &HwLayerProbe::on_draw;
        orb::hwdisplay::gl_viewport(0, 0, 640, 480);
    }
    ~HwLayerProbe() {
        // Another context may have been made current since, and that one is left alone. The check
        // runs before the member `context` is destroyed.
        if (orb::hwdisplay::gl_current_context() == context.get())
            orb::hwdisplay::gl_make_context_current(nullptr);
    }
    HwLayerProbe(const HwLayerProbe&) = delete;
    HwLayerProbe& operator=(const HwLayerProbe&) = delete;

    std::unique_ptr<orb::hwdisplay::GlContext> context;
    std::vector<HwLayerDraw> draws;

private:
    static void on_draw(void* user, uint32_t primitive, const host::TLVertex* vertices, uint32_t count) {
        auto* self = static_cast<HwLayerProbe*>(user);
        orb::hwdisplay::GlContext& c = *self->context;
        // A draw may reach the driver in several calls with the same serial, and only the first
        // takes the snapshot. `serial` starts at 0, so the first draw must carry another number,
        // or `draws` would be empty at back() below.
        if (c.draw_serial != self->serial) {
            self->serial = c.draw_serial;
            HwLayerDraw d;
            d.texture = orb::hwdisplay::selected_texture();
            d.filter = orb::hwdisplay::get_bilinear_filter();
            d.z_buffer = orb::hwdisplay::get_z_buffer();
            d.alpha_blend = orb::hwdisplay::get_alpha_blend();
            d.spare = orb::hwdisplay::get_hw_spare_toggle();
            const auto* v = reinterpret_cast<const orb::hwdisplay::VECTOR_3D*>(c.positions);
            d.vertices.assign(v, v + c.vertex_count);
            // Each pair is two floats, so 3 pairs copy 6 values.
            d.texcoords.assign(&c.work->uv[0][0], &c.work->uv[0][0] + 2 * c.uv_pairs);
            for (int32_t i = 0; i < c.colour_count; ++i) {
                const uint8_t* rgba = c.work->colour_in[i];
                // The bytes 10 20 30 ff (hexadecimal) become 0xff102030.
                d.colours.push_back(uint32_t(rgba[3]) << 24 | uint32_t(rgba[0]) << 16 |
                                    uint32_t(rgba[1]) << 8 | rgba[2]);
            }
            d.indices.assign(c.draw_indices, c.draw_indices + c.draw_index_count);
            self->draws.push_back(std::move(d));
        }
        HwLayerDraw& d = self->draws.back();
        d.screen.insert(d.screen.end(), vertices, vertices + count);
        d.primitives.push_back(primitive);
    }
    uint32_t serial = 0;
};

} // namespace orbtest
