/*
 * Passes arrays and indexed triangles on to the GL-style layer and keeps a cache of the render
 * states it sends to the 3D device. Callers set the vertex array first and then draw; the pointer
 * is remembered, so the overlay path can scale the points at draw time. The on/off states share
 * one rule that compares what is asked and allowed with what was last applied. Scene begin and end
 * calls may nest, and just the outermost pair opens and closes the scene. The state reset sends
 * the cached states again whatever was applied before.
 */
#include "hwdisplay/render_layer.h"

#include <algorithm>
#include <cmath>

#include "host/device3d.h"
#include "host/window.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/render_window.h"
#include "hwdisplay/texture_table.h"

namespace orb::hwdisplay {
namespace {

// A state is on only while requested and allowed are both non-zero; applied remembers what was
// last sent. Keeping the three apart lets a state be forbidden for a time without losing the
// caller's request.
struct Toggle {
    uint32_t requested;
    uint32_t allowed;
    uint32_t applied;
};

struct RenderLayerState {
    Toggle alpha_blend{1, 1, 0};
    Toggle z_buffer{1, 1, 0};
    Toggle filter{0, 1, 0};
    Toggle spare{1, 1, 0};
    uint32_t source_blend = 4;
    uint32_t destination_blend = 5;
    uint32_t colour_mode = 0;
    uint32_t colour = 0x00FFFFFF;
    int32_t vertex_count = 0;
    // Borrowed from the caller and read again at draw time, so the array must stay alive until the
    // last draw that uses it.
    const VECTOR_3D* vertices = nullptr;
    int32_t nesting = 0;
    // The overlay camera's x scaling works on a copy, so the caller's array is never changed.
    VECTOR_3D scaled[GL_MAX_VERTICES];
};
RenderLayerState layer;

// Without a device the state is dropped, yet update has already marked its toggle as applied;
// reset_hw_render_states brings a later device in line with the cache.
void render_state(uint32_t state, uint32_t value) {
    if (host::Device3D* device = get_hw_device())
        device->set_render_state(state, value);
}
void stage_state(uint32_t state, uint32_t value) {
    if (host::Device3D* device = get_hw_device())
        device->set_texture_stage_state(0, state, value);
}

// Applies the rule every toggle shares; true when the toggle is to be switched on/off now.
enum class Change { None, On, Off };
// Records the request even when it is not allowed, then compares the wanted state with the applied
// one. Requested 1, allowed 0, applied 1 gives Off; the same call again finds applied 0 and gives
// None. The caller must act on On or Off, since applied has already changed.
Change update(Toggle& toggle, uint32_t value) {
    toggle.requested = value;
    if (value != 0 && toggle.allowed != 0) {
        if (toggle.applied != 0)
            return Change::None;
        toggle.applied = 1;
        return Change::On;
    }
    if (toggle.applied == 0)
        return Change::None;
    toggle.applied = 0;
    return Change::Off;
}

void send_colour_mode() {
    switch (layer.colour_mode) {
    case 0:
        gl_color_white();
        break;
    case 1: {
        const uint32_t c = layer.colour;
        // Each byte is divided by 256, not 255, so a full channel 0xFF becomes 0.99609375 and not
        // 1.
        gl_color(float((c >> 16) & 0xFF) * 0.00390625f, float((c >> 8) & 0xFF) * 0.00390625f,
                 float(c & 0xFF) * 0.00390625f, float(c >> 24) * 0.00390625f);
        break;
    }
    case 2:
        gl_enable(GL_COLOR_MATERIAL);
        break;
    default:
        break;
    }
}

// The debug shapes: untextured, with filtering, blending and depth off for the call.
void draw_debug(const float* positions, int32_t vertex_count, const uint32_t* indices, int32_t index_count,
                uint32_t colour) {
    // The getters return the requests, not the applied states, so putting them back at the end
    // restores what callers asked for even where a state is forbidden. The selected texture is not
    // put back: the next textured draw must select its own.
    const int filter = get_bilinear_filter(), blend = get_alpha_blend(), depth = get_z_buffer();
    select_texture(-1);
    set_bilinear_filter(0);
    set_alpha_blend(0);
    set_z_buffer(0);
    // Four rows, so a shape may have at most four vertices. Red is the low byte here: 0x000000FF
    // is red, unlike the 0xAARRGGBB words of the other colour calls.
    uint8_t colours[4][4];
    for (auto& c : colours) {
        c[0] = uint8_t(colour);
        c[1] = uint8_t(colour >> 8);
        c[2] = uint8_t(colour >> 16);
        c[3] = 0;
    }
    gl_vertex_array(vertex_count, 1, positions);
    gl_color_array(vertex_count, 1, &colours[0][0]);
    gl_draw_elements(index_count, indices);
    set_bilinear_filter(filter);
    set_alpha_blend(blend);
    set_z_buffer(depth);
}

} // namespace

void set_hw_vertex_array(int32_t count, int32_t, const VECTOR_3D* vertices) {
    layer.vertex_count = count;
    layer.vertices = vertices;
    gl_vertex_array(count, 1, reinterpret_cast<const float*>(vertices));
}

void set_hw_texcoord_array(int32_t count, int32_t, const float* pairs) {
    gl_texcoord_array(2 * count, 1, pairs);
}

// Writes straight into the current context's colour input, so a context must be current first.
// Without one, or with a null array, the earlier colours stay; a count beyond GL_MAX_VERTICES is
// cut. The word 0x80102030 is stored as the bytes 10, 20, 30, 80 in hexadecimal.
void set_hw_colour_array(int32_t count, int32_t, const uint32_t* colours) {
    GlContext* c = gl_current_context();
    if (c == nullptr || colours == nullptr)
        return;
    // The GL-style layer takes bytes R, G, B, A.
    c->colour_count = std::clamp(count, 0, GL_MAX_VERTICES);
    for (int32_t i = 0; i < c->colour_count; ++i) {
        uint8_t* out = c->work->colour_in[i];
        out[0] = uint8_t(colours[i] >> 16);
        out[1] = uint8_t(colours[i] >> 8);
        out[2] = uint8_t(colours[i]);
        out[3] = uint8_t(colours[i] >> 24);
    }
}

// With the overlay flag on, x of every remembered vertex is multiplied by the aspect correction in
// a copy before drawing. With no vertices, or more than the copy holds, the draw goes through
// unscaled.
int draw_hw_triangles(int32_t count, const uint32_t* indices) {
    if (get_hw_overlay_flag() != 0 && layer.vertices != nullptr && layer.vertex_count > 0 &&
        layer.vertex_count <= GL_MAX_VERTICES) {
        const float correction = get_hw_aspect_correction();
        for (int32_t i = 0; i < layer.vertex_count; ++i) {
            layer.scaled[i] = layer.vertices[i];
            layer.scaled[i].x *= correction;
        }
        gl_vertex_array(layer.vertex_count, 1, &layer.scaled[0].x);
        const int result = gl_draw_elements(count, indices);
        // The caller's own points go back into the GL-style layer, so a later draw with the
        // overlay flag off does not use the scaled copy.
        gl_vertex_array(layer.vertex_count, 1, &layer.vertices[0].x);
        return result;
    }
    return gl_draw_elements(count, indices);
}

int hw_points_visible(int32_t count, const double (*points)[3]) {
    if (count <= 0 || count > GL_MAX_VERTICES || points == nullptr)
        return 0;
    float positions[3 * 64];
    // Callers test a man's 8 corners; larger sets go in runs that share one answer.
    uint16_t all = 0xFFFF;
    // 100 points go as runs of 64 and 36. One run that passes the test makes the whole answer 1,
    // whatever the other runs give.
    for (int32_t first = 0; first < count; first += 64) {
        const int32_t n = std::min<int32_t>(64, count - first);
        for (int32_t i = 0; i < n; ++i)
            for (int k = 0; k < 3; ++k)
                positions[3 * i + k] = static_cast<float>(points[first + i][k]);
        if (gl_points_visible(n, positions) != 0)
            all = 0;
    }
    return all == 0 ? 1 : 0;
}

void hw_begin_scene() {
    if (get_hw_reset_flag() != 0)
        reset_hw_render_states();
    if (++layer.nesting == 1)
        gl_begin_scene();
}

void hw_end_scene() {
    // An unbalanced end keeps the count at 0, so the next begin still opens a scene.
    if (layer.nesting <= 0) {
        layer.nesting = 0;
        return;
    }
    if (--layer.nesting == 0)
        gl_end_scene();
}

int32_t get_hw_render_nesting() {
    return layer.nesting;
}

int get_alpha_blend() {
    return static_cast<int>(layer.alpha_blend.requested);
}

// Only a change of state reaches the device. Switching on also sends the SRCALPHA and INVSRCALPHA
// factors without touching the stored pair, so other factors must be set after blending is
// switched on.
void set_alpha_blend(int on) {
    switch (update(layer.alpha_blend, static_cast<uint32_t>(on))) {
    case Change::On:
        stage_state(host::D3DTSS_TEXCOORDINDEX, 0);
        stage_state(host::D3DTSS_COLOROP, host::D3DTOP_MODULATE);
        stage_state(host::D3DTSS_COLORARG1, host::D3DTA_TEXTURE);
        stage_state(host::D3DTSS_COLORARG2, host::D3DTA_CURRENT);
        stage_state(host::D3DTSS_ALPHAOP, host::D3DTOP_MODULATE);
        stage_state(host::D3DTSS_ALPHAARG1, host::D3DTA_TEXTURE);
        stage_state(host::D3DTSS_ALPHAARG2, host::D3DTA_CURRENT);
        render_state(host::D3DRENDERSTATE_ALPHABLENDENABLE, 1);
        render_state(host::D3DRENDERSTATE_SRCBLEND, host::D3DBLEND_SRCALPHA);
        render_state(host::D3DRENDERSTATE_DESTBLEND, host::D3DBLEND_INVSRCALPHA);
        // Replaces the MODULATE sent above: the last value wins, so alpha comes from the texture
        // alone while colour is still multiplied with the current colour.
        stage_state(host::D3DTSS_ALPHAOP, host::D3DTOP_SELECTARG1);
        render_state(host::D3DRENDERSTATE_COLORKEYENABLE, 1);
        break;
    case Change::Off:
        stage_state(host::D3DTSS_TEXCOORDINDEX, 0);
        stage_state(host::D3DTSS_COLORARG1, host::D3DTA_TEXTURE);
        stage_state(host::D3DTSS_COLORARG2, host::D3DTA_CURRENT);
        stage_state(host::D3DTSS_COLOROP, host::D3DTOP_MODULATE);
        render_state(host::D3DRENDERSTATE_ALPHATESTENABLE, 0);
        render_state(host::D3DRENDERSTATE_ALPHABLENDENABLE, 0);
        render_state(host::D3DRENDERSTATE_COLORKEYENABLE, 0);
        break;
    case Change::None:
        break;
    }
}

// Runs the setter again with the stored request: forbidding switches an active blend off, and
// allowing it later brings it back without the caller asking again.
void allow_alpha_blend(int allowed) {
    layer.alpha_blend.allowed = static_cast<uint32_t>(allowed);
    set_alpha_blend(static_cast<int>(layer.alpha_blend.requested));
}

int get_alpha_blend_allowed() {
    return static_cast<int>(layer.alpha_blend.allowed);
}

int get_z_buffer() {
    return static_cast<int>(layer.z_buffer.requested);
}

void set_z_buffer(int on) {
    const Change change = update(layer.z_buffer, static_cast<uint32_t>(on));
    if (change == Change::None)
        return;
    const uint32_t value = change == Change::On ? 1 : 0;
    render_state(host::D3DRENDERSTATE_ZENABLE, value);
    render_state(host::D3DRENDERSTATE_ZWRITEENABLE, value);
}

int get_bilinear_filter() {
    return static_cast<int>(layer.filter.requested);
}

void set_bilinear_filter(int on) {
    const Change change = update(layer.filter, static_cast<uint32_t>(on));
    if (change == Change::None)
        return;
    const uint32_t value = change == Change::On ? host::D3DTFG_LINEAR : host::D3DTFG_POINT;
    stage_state(host::D3DTSS_MINFILTER, value);
    stage_state(host::D3DTSS_MAGFILTER, value);
}

void allow_bilinear_filter(int allowed) {
    layer.filter.allowed = static_cast<uint32_t>(allowed);
    set_bilinear_filter(static_cast<int>(layer.filter.requested));
}

int get_hw_spare_toggle() {
    return static_cast<int>(layer.spare.requested);
}

// No device state belongs to this toggle, so the change that update reports is ignored.
void set_hw_spare_toggle(int on) {
    update(layer.spare, static_cast<uint32_t>(on));
}

void allow_hw_spare_toggle(int allowed) {
    layer.spare.allowed = static_cast<uint32_t>(allowed);
    set_hw_spare_toggle(static_cast<int>(layer.spare.requested));
}

int get_hw_spare_toggle_allowed() {
    return static_cast<int>(layer.spare.allowed);
}

void set_hw_reserved_toggle(int) {}

int get_hw_reserved_toggle() {
    return 1;
}

// The factors are stored even when an index is above 10 and nothing is sent, so get_blend_factors
// returns what was asked. Index 0 is sent as 1 (ZERO) and index 10 as 11 (SRCALPHASAT).
void set_blend_factors(uint32_t source, uint32_t destination) {
    if (source <= 10)
        render_state(host::D3DRENDERSTATE_SRCBLEND, source + 1);
    if (destination <= 10)
        render_state(host::D3DRENDERSTATE_DESTBLEND, destination + 1);
    layer.source_blend = source;
    layer.destination_blend = destination;
}

void get_blend_factors(uint32_t* source, uint32_t* destination) {
    *source = layer.source_blend;
    *destination = layer.destination_blend;
}

void set_hw_colour_mode(uint32_t mode, uint32_t colour) {
    if (mode > 2)
        return;
    layer.colour_mode = mode;
    if (mode == 1)
        layer.colour = colour;
    send_colour_mode();
}

uint32_t get_hw_colour_mode(uint32_t* colour) {
    if (colour != nullptr)
        *colour = layer.colour;
    return layer.colour_mode;
}

void set_hw_depth_test(int on) {
    if (on != 0)
        gl_enable(GL_DEPTH_TEST);
    else
        gl_disable(GL_DEPTH_TEST);
}

void reset_hw_render_states() {
    render_state(host::D3DRENDERSTATE_SHADEMODE, host::D3DSHADE_GOURAUD);
    render_state(host::D3DRENDERSTATE_CULLMODE, host::D3DCULL_NONE);
    render_state(host::D3DRENDERSTATE_ZFUNC, host::D3DCMP_LESSEQUAL);
    render_state(host::D3DRENDERSTATE_TEXTUREPERSPECTIVE, 1);
    render_state(host::D3DRENDERSTATE_SPECULARENABLE, 0);
    render_state(host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_MODULATE);
    set_blend_factors(layer.source_blend, layer.destination_blend);
    send_colour_mode();
    // Each toggle's applied state is forced to the opposite of its request, so the setter sends.
    for (Toggle* toggle : {&layer.filter, &layer.alpha_blend, &layer.z_buffer}) {
        toggle->applied = (toggle->requested != 0 && toggle->allowed != 0) ? 0 : 1;
        if (toggle == &layer.filter)
            set_bilinear_filter(static_cast<int>(toggle->requested));
        else if (toggle == &layer.alpha_blend)
            set_alpha_blend(static_cast<int>(toggle->requested));
        else
            set_z_buffer(static_cast<int>(toggle->requested));
    }
    layer.spare.applied = (layer.spare.requested != 0 && layer.spare.allowed != 0) ? 1 : 0;
}

void draw_hw_debug_line(const float a[3], const float b[3], uint32_t colour) {
    const float d[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (length == 0.0f)
        return;
    // A thin triangle stands in for the line: a, b and a third corner 0.2 away from b. From (0, 0,
    // 0) to (10, 0, 0) the third corner is (10, 0.2, 0).
    const float positions[9] = {a[0],
                                a[1],
                                a[2],
                                b[0],
                                b[1],
                                b[2],
                                b[0] + 0.2f * -d[1] / length,
                                b[1] + 0.2f * d[0] / length,
                                b[2] + 0.2f * d[2] / length};
    const uint32_t indices[3] = {0, 1, 2};
    draw_debug(positions, 3, indices, 3, colour);
}

void draw_hw_debug_band(const float a[3], const float b[3], uint32_t colour, float width) {
    const float dx = b[0] - a[0], dy = b[1] - a[1];
    // Length is measured in x and y only, because the band is widened in that plane; two points
    // that differ only in z draw nothing.
    const float length = std::sqrt(dx * dx + dy * dy);
    if (length == 0.0f)
        return;
    const float h = width / 2.0f;
    const float nx = -dy / length * h, ny = dx / length * h;
    // With a at (0, 0), b at (10, 0) and width 2, h is 1 and n is (0, 1), giving the corners (0,
    // -1), (10, -1), (10, 1), (0, 1). The two triangles share the diagonal from corner 1 to corner
    // 3.
    const float positions[12] = {a[0] - nx, a[1] - ny, a[2], b[0] - nx, b[1] - ny, b[2],
                                 b[0] + nx, b[1] + ny, b[2], a[0] + nx, a[1] + ny, a[2]};
    const uint32_t indices[6] = {0, 1, 3, 1, 2, 3};
    draw_debug(positions, 4, indices, 6, colour);
}

void change_hw_driver() {
    host::show_cursor(true);
    choose_new_driver();
    host::show_cursor(false);
}

// Changes the cache only and sends nothing: the device keeps its states until the setters or
// reset_hw_render_states run. The applied fields return to 0, so the next permitted request to
// switch on is sent.
void reset_hw_render_layer() {
    layer.alpha_blend = {1, 1, 0};
    layer.z_buffer = {1, 1, 0};
    layer.filter = {0, 1, 0};
    layer.spare = {1, 1, 0};
    layer.source_blend = 4;
    layer.destination_blend = 5;
    layer.colour_mode = 0;
    layer.colour = 0x00FFFFFF;
    layer.vertex_count = 0;
    layer.vertices = nullptr;
    layer.nesting = 0;
}

} // namespace orb::hwdisplay
