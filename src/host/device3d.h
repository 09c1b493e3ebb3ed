// The 3D device of the hardware display: made on a 565 or 32-bit render target with an optional 16-bit
// depth surface, it keeps the render states and stage-0 texture-stage states the game sends, one texture
// surface, the viewport, and draws lists and fans of transformed vertices (format 0x1C4) inside a scene.
// The software device draws with the rasteriser; the hardware device with the backend's GPU when it has
// one (OpenGL under SDL), else with the rasteriser too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "host/display.h"
#include "host/raster.h"
#include "host/renderer3d.h"

namespace host {

inline constexpr uint32_t D3DCLEAR_TARGET = 0x1;
inline constexpr uint32_t D3DCLEAR_ZBUFFER = 0x2;
inline constexpr uint32_t DDPF_ZBUFFER = 0x400;
inline constexpr uint32_t DDPF_STENCILBUFFER = 0x4000;

// The depth-buffer formats a 3D device can draw with, in the order it offers them (bit_count is the depth's
// bits). Our devices take 16-bit depth alone, without stencil.
std::vector<PixelFormat> enumerate_z_buffer_formats();
// The texture formats a 3D device draws from, in the order it offers them: RGB only, no palettes.
std::vector<PixelFormat> enumerate_texture_formats();

// The rasteriser's format for a surface's pixel format; false for one it cannot draw with.
bool raster_format_of(const PixelFormat& format, RasterFormat* out);

struct Viewport3D {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    float min_z = 0;
    float max_z = 1;
};

// One render or texture-stage state as it was sent, for tests.
struct StateSend {
    bool stage = false;
    uint32_t state = 0;
    uint32_t value = 0;
    bool operator==(const StateSend&) const = default;
};

class Device3D : public DisplayObject {
public:
    // The target must be a 565 or 32-bit surface; a depth surface, when given, 16 bits deep and at least as
    // large. Holds a reference to both. A hardware device draws through the backend's GPU, when it has one.
    static HResult create(Surface* target, Surface* depth, Device3D** out, bool hardware = false);

    HResult begin_scene();
    HResult end_scene();
    HResult set_render_state(uint32_t state, uint32_t value);
    HResult get_render_state(uint32_t state, uint32_t* value) const;
    HResult set_texture_stage_state(uint32_t stage, uint32_t state, uint32_t value);
    HResult get_texture_stage_state(uint32_t stage, uint32_t state, uint32_t* value) const;
    // Stage 0 only; null removes the texture. Holds a reference.
    HResult set_texture(uint32_t stage, Surface* texture);
    HResult set_viewport(const Viewport3D& viewport);
    const Viewport3D& viewport() const { return view; }
    // Clears the viewport's part of the target and depth surface.
    HResult clear(uint32_t flags, uint32_t argb, float z);
    HResult draw_primitive(uint32_t primitive, uint32_t vertex_format, const void* vertices, uint32_t count,
                           uint32_t flags);

    Surface* target() const { return render_target; }
    Surface* depth() const { return depth_surface; }
    bool in_scene() const { return scene_open; }
    bool on_gpu() const { return gpu != nullptr; }
    // Whether a draw now would change nothing anyone sees: the software device with its drawing unseen,
    // into a page off the screen (whose unlock presents nothing), with no kept drawing for a lock to make.
    bool draws_unseen() const;
    // The render and stage states as the rasteriser takes them.
    RasterState raster_state() const;
    // Tests: every state sent from now on is kept in order, until recording is switched off.
    void record_states(bool on);
    const std::vector<StateSend>& sent_states() const { return sent; }
    Surface* current_texture() const { return texture; }
    // What the drawing being kept holds, in bytes: its steps, vertices and the texture copies it made.
    // Past the bound it is made into the page, and the device draws at once until the next whole clear.
    static constexpr size_t KEPT_DRAWING_BYTES = size_t(4) << 20;
    size_t kept_bytes() const;

private:
    struct Drawing;
    struct Spares;
    struct TextureCopy;
    Device3D(Surface* target, Surface* depth, std::unique_ptr<Renderer3D> gpu);
    HResult read_back();
    // The drawing being kept, while the target (and depth surface) still wait for it; else null.
    Drawing* pending_drawing() const;
    // Whether a picture may go unread: then the software device keeps its drawing instead of making it.
    bool may_keep_drawing() const;
    std::shared_ptr<const TextureCopy> copy_of_texture(const RasterTexture& texture);
    // A new kept drawing, which the target and depth surface now wait for (their older one is dropped).
    void start_drawing();
    // Makes the kept drawing once it holds more than KEPT_DRAWING_BYTES.
    void bound_kept_drawing();
    ~Device3D() override;
    uint32_t render(uint32_t state, uint32_t fallback) const;
    uint32_t stage(uint32_t state, uint32_t fallback) const;

    Surface* render_target;
    Surface* depth_surface;
    Surface* texture = nullptr;
    std::unique_ptr<Renderer3D> gpu;
    Viewport3D view;
    bool scene_open = false;
    std::map<uint32_t, uint32_t> render_states;
    std::map<uint32_t, uint32_t> stage_states;
    bool recording = false;
    std::vector<StateSend> sent;
    std::shared_ptr<Drawing> drawing;
    // The storage of kept drawings let go, for the next ones.
    std::shared_ptr<Spares> spares;
    // The textures' pixels as the kept drawings draw from them, by identity; an entry is used while its
    // revision stands.
    struct CachedTexture {
        uint32_t revision = 0;
        uint64_t used = 0; // the drawing that last used it
        std::shared_ptr<const TextureCopy> copy;
    };
    std::map<uint64_t, CachedTexture> texture_copies;
    uint64_t drawings = 0;
};

} // namespace host
