/*
 * Carries out a 3D device's calls in one of three ways: on a GPU renderer, at once in the software
 * rasteriser, or as a recorded drawing that is made when the page is read. clear and
 * draw_primitive choose the way at each call. A clear of the whole page starts a recording, which
 * is handed to both the target and the depth surface; later calls add steps to it for as long as
 * both still hold it. GPU frames are copied back into the target surface when the scene ends.
 */
#include "host/device3d.h"

#include <iterator>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "host/backend.h"
#include "host/mesh.h"

namespace host {

// `out` may be null when only the test is wanted, and is written only on success, so callers set a
// fallback format beforehand. A 32-bit format whose alpha mask is not the top byte counts as one
// without alpha.
bool raster_format_of(const PixelFormat& format, RasterFormat* out) {
    if ((format.flags & DDPF_RGB) == 0)
        return false;
    const bool alpha = (format.flags & DDPF_ALPHAPIXELS) != 0;
    RasterFormat found;
    if (format.bit_count == 16 && !alpha && format.red_mask == 0xF800 && format.green_mask == 0x07E0 &&
        format.blue_mask == 0x001F)
        found = RasterFormat::Rgb565;
    else if (format.bit_count == 16 && alpha && format.alpha_mask == 0x8000 && format.red_mask == 0x7C00)
        found = RasterFormat::Argb1555;
    else if (format.bit_count == 16 && alpha && format.alpha_mask == 0xF000 && format.red_mask == 0x0F00)
        found = RasterFormat::Argb4444;
    else if (format.bit_count == 32 && format.red_mask == 0xFF0000 && format.green_mask == 0xFF00 &&
             format.blue_mask == 0xFF)
        found = alpha && format.alpha_mask == 0xFF000000u ? RasterFormat::Argb8888 : RasterFormat::Xrgb8888;
    else
        return false;
    if (out != nullptr)
        *out = found;
    return true;
}

// Only 16-bit depth is offered, which agrees with the check in create and with the 16-bit values
// that RasterDepth points at.
std::vector<PixelFormat> enumerate_z_buffer_formats() {
    PixelFormat depth;
    depth.flags = DDPF_ZBUFFER;
    depth.bit_count = 16;
    return {depth};
}

std::vector<PixelFormat> enumerate_texture_formats() {
    // An alpha mask of 0 stands for no alpha channel and leaves the alpha flag unset.
    const auto format = [](uint32_t bits, uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        PixelFormat f;
        f.flags = DDPF_RGB | (a != 0 ? DDPF_ALPHAPIXELS : 0);
        f.bit_count = bits;
        f.alpha_mask = a;
        f.red_mask = r;
        f.green_mask = g;
        f.blue_mask = b;
        return f;
    };
    // 4444 before 1555, so that a 16-bit texture with an alpha channel keeps levels of translucency.
    return {format(16, 0, 0xF800, 0x07E0, 0x001F), format(16, 0xF000, 0x0F00, 0x00F0, 0x000F),
            format(16, 0x8000, 0x7C00, 0x03E0, 0x001F), format(32, 0xFF000000, 0xFF0000, 0xFF00, 0xFF),
            format(32, 0, 0xFF0000, 0xFF00, 0xFF)};
}

namespace {

// Formats with 1 or 4 bits of alpha can be textures but not render targets.
bool is_target_format(RasterFormat format) {
    return format == RasterFormat::Rgb565 || format == RasterFormat::Argb8888 ||
           format == RasterFormat::Xrgb8888;
}

// A surface's memory for the length of one call.
class Locked {
public:
    // A null surface is allowed and simply leaves ok() false. Callers use this for a depth buffer
    // that is absent or not wanted, so they must tell that case from a lock that failed.
    explicit Locked(Surface* surface, uint32_t flags = 0) : surface(surface) {
        desc.size = SURFACE_DESC_SIZE;
        if (surface != nullptr && surface->lock(nullptr, &desc, DDLOCK_WAIT | flags) == DD_OK)
            held = true;
    }
    ~Locked() {
        if (held)
            surface->unlock(desc.surface);
    }
    // A copy would unlock the same surface a second time.
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    bool ok() const { return held; }
    RasterImage image(RasterFormat format) const {
        return {format, int32_t(desc.width), int32_t(desc.height), desc.pitch,
                static_cast<uint8_t*>(desc.surface)};
    }
    // The surface's pitch is in bytes and the depth image's in 16-bit values, hence the halving:
    // 1280 bytes are 640 values.
    RasterDepth depth() const {
        return {int32_t(desc.width), int32_t(desc.height), desc.pitch / 2,
                static_cast<uint16_t*>(desc.surface)};
    }

private:
    Surface* surface;
    SurfaceDesc desc;
    bool held = false;
};

} // namespace

// The image inside `texture` points into `pixels`, so the two must stay together: a copy of this
// struct would still point at the first one's pixels. Steps share it by pointer instead.
struct Device3D::TextureCopy {
    std::vector<uint8_t> pixels;
    RasterTexture texture; // its image in `pixels`
};

// A frame's clears and draws, with the states, vertices and textures as they were at each, made into a
// page when the page is read.
struct Device3D::Drawing : DeferredDrawing {
    // One recorded call. When `clear` is set the clear fields and the view count; otherwise the
    // state, texture and vertex range do.
    struct Step {
        bool clear = false;
        bool clear_colour = false;
        bool clear_depth = false;
        uint32_t argb = 0;
        float z = 0;
        Viewport3D view;
        RasterState state;
        std::shared_ptr<const TextureCopy> texture;
        uint32_t primitive = 0;
        // An offset and not a pointer, because the vertex array may move as it grows. After draws
        // of 3 and 6 vertices the next step has first = 9.
        size_t first = 0;
        uint32_t count = 0;
    };
    RasterFormat format = RasterFormat::Xrgb8888;
    int32_t width = 0, height = 0, pitch = 0;
    bool has_depth = false;
    int32_t depth_width = 0, depth_height = 0, depth_pitch = 0; // the pitch in values
    std::vector<Step> steps;
    std::vector<TLVertex> vertices;
    size_t texture_bytes = 0;       // of the copies made for it
    std::shared_ptr<Spares> spares; // where its storage goes when it is let go

    ~Drawing() override;

    // The size that bound_kept_drawing checks. A texture copy counts only towards the drawing
    // during which it was made, not towards later ones that reuse it.
    size_t bytes() const {
        return steps.size() * sizeof(Step) + vertices.size() * sizeof(TLVertex) + texture_bytes;
    }

    void make(uint8_t* colour, uint8_t* depth) const override {
        // Either buffer may be null when only the other is wanted. The steps still need both,
        // since depth tests decide which pixels get coloured, so a zeroed scratch buffer stands in
        // and lives until the replay is over.
        std::vector<uint8_t> scratch_colour;
        std::vector<uint16_t> scratch_depth;
        if (colour == nullptr) {
            scratch_colour.assign(size_t(pitch) * size_t(height), 0);
            colour = scratch_colour.data();
        }
        if (has_depth && depth == nullptr) {
            // The depth pitch is already in 16-bit values, so pitch times height is the element
            // count.
            scratch_depth.assign(size_t(depth_pitch) * size_t(depth_height), 0);
            depth = reinterpret_cast<uint8_t*>(scratch_depth.data());
        }
        const RasterImage image{format, width, height, pitch, colour};
        RasterDepth depth_image{depth_width, depth_height, depth_pitch, reinterpret_cast<uint16_t*>(depth)};
        // Steps are replayed in the order they were recorded; later draws depend on the colour and
        // depth that earlier ones left.
        for (const Step& step : steps) {
            if (step.clear) {
                raster_clear(step.clear_colour ? image : RasterImage{},
                             step.clear_depth ? &depth_image : nullptr, step.view.x, step.view.y,
                             step.view.width, step.view.height, step.clear_colour, step.argb,
                             step.clear_depth, step.z);
                continue;
            }
            // The recorded state has no texture pointer. It is filled in on a local copy, from the
            // texture copy that the step keeps alive.
            RasterState state = step.state;
            state.texture = step.texture != nullptr ? &step.texture->texture : nullptr;
            raster_draw(image, state.z_enable ? &depth_image : nullptr, state, step.primitive,
                        vertices.data() + step.first, step.count);
        }
    }
};

// A frame's vertices take megabytes: got anew and given back at every frame, they cost more than drawing
// them. A drawing let go leaves its storage for the next; two frames' are kept, the page on show and the
// one being drawn.
struct Device3D::Spares {
    static constexpr size_t KEPT = 2;
    std::vector<std::pair<std::vector<Drawing::Step>, std::vector<TLVertex>>> storage;
};

// Runs when the last holder lets the drawing go. Its share in the pool keeps the pool alive, even
// if the device has gone by then.
Device3D::Drawing::~Drawing() {
    if (spares == nullptr || spares->storage.size() >= Spares::KEPT)
        return;
    // Clearing lets go of the texture copies the steps held but leaves the arrays their capacity,
    // which is what makes them worth keeping.
    steps.clear();
    vertices.clear();
    spares->storage.emplace_back(std::move(steps), std::move(vertices));
}

// The drawing can take more steps only while the target, and the depth surface if there is one,
// still hold it as deferred. Once either has had it made or replaced, a step added here would be
// missing from that surface, so null is returned and callers draw at once.
Device3D::Drawing* Device3D::pending_drawing() const {
    if (drawing == nullptr || render_target->deferred() != drawing.get() ||
        (depth_surface != nullptr && depth_surface->deferred() != drawing.get()))
        return nullptr;
    return drawing.get();
}

bool Device3D::draws_unseen() const {
    return gpu == nullptr && !backend().sees_3d_drawing() && !render_target->visible() &&
           render_target->deferred() == nullptr &&
           (depth_surface == nullptr || depth_surface->deferred() == nullptr);
}

size_t Device3D::kept_bytes() const {
    const Drawing* kept = pending_drawing();
    return kept != nullptr ? kept->bytes() : 0;
}

bool Device3D::may_keep_drawing() const {
    // A page on show is presented at each unlock: only pages off the screen wait to be drawn.
    const Backend& screen = backend();
    // Recording is for software drawing that somebody will look at but not at every frame. A
    // backend that makes every picture or wants checksums needs the pixels each time, so waiting
    // would gain nothing.
    return gpu == nullptr && !screen.makes_every_picture() && !screen.wants_source_checksums() &&
           screen.sees_3d_drawing() && !render_target->visible();
}

// Copies are found by the surface's identity and reused while its revision is unchanged. When the
// revision differs a new copy takes the place in the cache, while steps recorded earlier go on
// sharing the old one and so still draw what the texture held then.
std::shared_ptr<const Device3D::TextureCopy> Device3D::copy_of_texture(const RasterTexture& texture) {
    CachedTexture& cached = texture_copies[texture.identity];
    // Notes the current drawing's number, by which start_drawing decides what to let go.
    cached.used = drawings;
    if (cached.copy != nullptr && cached.revision == texture.revision)
        return cached.copy;
    auto copy = std::make_shared<TextureCopy>();
    const size_t bytes = size_t(texture.image.pitch) * size_t(texture.image.height);
    copy->pixels.assign(texture.image.pixels, texture.image.pixels + bytes);
    copy->texture = texture;
    // The copied description still points at the locked surface memory, which is good only until
    // the unlock, so it is turned to the copy's own pixels.
    copy->texture.image.pixels = copy->pixels.data();
    cached.revision = texture.revision;
    cached.copy = copy;
    if (drawing != nullptr)
        drawing->texture_bytes += bytes;
    return copy;
}

// From the second check on, a failure leaves *out null. The new device belongs to the caller and
// holds its own references to both surfaces.
HResult Device3D::create(Surface* target, Surface* depth, Device3D** out, bool hardware) {
    if (out == nullptr || target == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = nullptr;
    HResult failure = DD_OK;
    if (take_failure(DisplayCall::CreateDevice, &failure))
        return failure;
    RasterFormat format;
    if (!raster_format_of(target->pixel_format(), &format) || !is_target_format(format))
        return DDERR_INVALIDPIXELFORMAT;
    // A depth buffer may be larger than the target but not smaller, as every target pixel needs a
    // depth value.
    if (depth != nullptr && (depth->pixel_format().bit_count != 16 || depth->width() < target->width() ||
                             depth->height() < target->height()))
        return DDERR_INVALIDPIXELFORMAT;
    std::unique_ptr<Renderer3D> gpu;
    if (hardware) {
        // Success with `gpu` still empty is valid and leaves the device on the software
        // rasteriser. A renderer that cannot be sized to the target fails the creation.
        if (!backend().create_renderer3d(&gpu) ||
            (gpu != nullptr && !gpu->resize(int32_t(target->width()), int32_t(target->height()))))
            return D3DERR_INVALID_DEVICE;
    }
    *out = new Device3D(target, depth, std::move(gpu));
    return DD_OK;
}

Device3D::Device3D(Surface* target, Surface* depth, std::unique_ptr<Renderer3D> renderer)
    : render_target(target), depth_surface(depth), gpu(std::move(renderer)) {
    // These references are given back in the destructor, along with the one set_texture takes.
    render_target->add_ref();
    if (depth_surface != nullptr)
        depth_surface->add_ref();
    // The view starts as the whole target, so a clear before any set_viewport already counts as a
    // whole-page clear.
    view.width = int32_t(target->width());
    view.height = int32_t(target->height());
    // The states a fresh device starts with.
    render_states[D3DRENDERSTATE_ZENABLE] = depth != nullptr ? 1 : 0;
    render_states[D3DRENDERSTATE_ZWRITEENABLE] = 1;
    render_states[D3DRENDERSTATE_ZFUNC] = D3DCMP_LESSEQUAL;
    render_states[D3DRENDERSTATE_CULLMODE] = D3DCULL_CCW;
    render_states[D3DRENDERSTATE_SRCBLEND] = D3DBLEND_ONE;
    render_states[D3DRENDERSTATE_DESTBLEND] = D3DBLEND_ZERO;
    stage_states[D3DTSS_COLOROP] = D3DTOP_MODULATE;
    stage_states[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    stage_states[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    stage_states[D3DTSS_ALPHAOP] = D3DTOP_SELECTARG1;
    stage_states[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    stage_states[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    stage_states[D3DTSS_MAGFILTER] = D3DTFG_POINT;
    stage_states[D3DTSS_MINFILTER] = D3DTFG_POINT;
}

Device3D::~Device3D() {
    if (texture != nullptr)
        texture->release();
    if (depth_surface != nullptr)
        depth_surface->release();
    render_target->release();
}

HResult Device3D::begin_scene() {
    if (scene_open)
        return D3DERR_SCENE_IN_SCENE;
    scene_open = true;
    return DD_OK;
}

// The scene is closed before the read-back, so it stays closed even when that fails with a lost
// surface.
HResult Device3D::end_scene() {
    if (!scene_open)
        return D3DERR_SCENE_NOT_IN_SCENE;
    scene_open = false;
    return gpu != nullptr ? read_back() : DD_OK;
}

// Copies the GPU's picture into the target surface, where the code that reads the page expects it.
HResult Device3D::read_back() {
    RasterFormat format = RasterFormat::Xrgb8888;
    raster_format_of(render_target->pixel_format(), &format);
    Locked target(render_target);
    if (!target.ok())
        return DDERR_SURFACELOST;
    gpu->read(target.image(format));
    return DD_OK;
}

// The list is emptied when recording stops as well as when it starts, so it has to be read before
// switching off.
void Device3D::record_states(bool on) {
    recording = on;
    sent.clear();
}

HResult Device3D::set_render_state(uint32_t state, uint32_t value) {
    // Each send is recorded, even one that repeats the value already in force.
    if (recording)
        sent.push_back(StateSend{false, state, value});
    render_states[state] = value;
    return DD_OK;
}

// A state that was never set reads as 0, which may differ from the fallback raster_state uses for
// it: the depth write state, for one, falls back to 1.
HResult Device3D::get_render_state(uint32_t state, uint32_t* value) const {
    if (value == nullptr)
        return DDERR_INVALIDPARAMS;
    *value = render(state, 0);
    return DD_OK;
}

// Only stage 0 exists here. A call for another stage is refused before it can be recorded.
HResult Device3D::set_texture_stage_state(uint32_t stage_index, uint32_t state, uint32_t value) {
    if (stage_index != 0)
        return DDERR_UNSUPPORTED;
    if (recording)
        sent.push_back(StateSend{true, state, value});
    stage_states[state] = value;
    return DD_OK;
}

HResult Device3D::get_texture_stage_state(uint32_t stage_index, uint32_t state, uint32_t* value) const {
    if (value == nullptr || stage_index != 0)
        return DDERR_INVALIDPARAMS;
    *value = stage(state, 0);
    return DD_OK;
}

HResult Device3D::set_texture(uint32_t stage_index, Surface* surface) {
    if (stage_index != 0)
        return DDERR_UNSUPPORTED;
    if (surface != nullptr && !raster_format_of(surface->pixel_format(), nullptr))
        return DDERR_INVALIDPIXELFORMAT;
    // The new surface gains its reference before the old one loses its own; binding the same
    // surface again could otherwise free it in between.
    if (surface != nullptr)
        surface->add_ref();
    if (texture != nullptr)
        texture->release();
    texture = surface;
    return DD_OK;
}

// The view must lie wholly inside the target and is never trimmed: on a 640-wide page, x = 600
// with width 100 is refused. The sums are made in 64 bits so that a huge x cannot wrap round and
// pass. A refused view leaves the old one in force.
HResult Device3D::set_viewport(const Viewport3D& viewport) {
    if (viewport.width <= 0 || viewport.height <= 0 || viewport.x < 0 || viewport.y < 0 ||
        int64_t(viewport.x) + viewport.width > int64_t(render_target->width()) ||
        int64_t(viewport.y) + viewport.height > int64_t(render_target->height()))
        return DDERR_INVALIDPARAMS;
    view = viewport;
    return DD_OK;
}

uint32_t Device3D::render(uint32_t state, uint32_t fallback) const {
    const auto found = render_states.find(state);
    return found == render_states.end() ? fallback : found->second;
}

uint32_t Device3D::stage(uint32_t state, uint32_t fallback) const {
    const auto found = stage_states.find(state);
    return found == stage_states.end() ? fallback : found->second;
}

// Collects the stored states into the form both renderers take. The texture is left for the caller
// to fill in, since its pixels are reachable only under a lock.
RasterState Device3D::raster_state() const {
    RasterState state;
    state.viewport_x = view.x;
    state.viewport_y = view.y;
    state.viewport_width = view.width;
    state.viewport_height = view.height;
    // Depth testing is forced off without a depth surface; draw_primitive relies on this when it
    // uses depth_surface after checking only z_enable.
    state.z_enable = render(D3DRENDERSTATE_ZENABLE, 0) != 0 && depth_surface != nullptr;
    state.z_write = render(D3DRENDERSTATE_ZWRITEENABLE, 1) != 0;
    state.z_func = render(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    state.cull = render(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW);
    state.blend = render(D3DRENDERSTATE_ALPHABLENDENABLE, 0) != 0;
    state.source_blend = render(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
    state.destination_blend = render(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO);
    state.colour_key = render(D3DRENDERSTATE_COLORKEYENABLE, 0) != 0;
    state.specular = render(D3DRENDERSTATE_SPECULARENABLE, 0) != 0;
    // The magnification filter alone decides; the minification filter is stored but has no effect
    // on the drawing.
    state.linear = stage(D3DTSS_MAGFILTER, D3DTFG_POINT) == D3DTFG_LINEAR;
    state.colour_op = stage(D3DTSS_COLOROP, D3DTOP_MODULATE);
    state.colour_arg1 = stage(D3DTSS_COLORARG1, D3DTA_TEXTURE);
    state.colour_arg2 = stage(D3DTSS_COLORARG2, D3DTA_CURRENT);
    state.alpha_op = stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    state.alpha_arg1 = stage(D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    state.alpha_arg2 = stage(D3DTSS_ALPHAARG2, D3DTA_CURRENT);
    return state;
}

HResult Device3D::clear(uint32_t flags, uint32_t argb, float z) {
    if (gpu != nullptr) {
        gpu->clear(view.x, view.y, view.width, view.height, (flags & D3DCLEAR_TARGET) != 0, argb,
                   (flags & D3DCLEAR_ZBUFFER) != 0 && depth_surface != nullptr, z);
        // Outside a scene nothing else will show the cleared page.
        return scene_open ? DD_OK : read_back();
    }
    const bool colour = (flags & D3DCLEAR_TARGET) != 0;
    const bool depth_too = (flags & D3DCLEAR_ZBUFFER) != 0 && depth_surface != nullptr;
    // A clear of the whole page and depth starts a drawing that owes nothing to what they held.
    const bool fresh = colour && (depth_surface == nullptr || depth_too) && view.x == 0 && view.y == 0 &&
                       view.width == int32_t(render_target->width()) &&
                       view.height == int32_t(render_target->height());
    // A partial clear can join a drawing that is pending but cannot begin one, because the pixels
    // outside it would depend on what the page held before.
    if (may_keep_drawing() && (fresh || pending_drawing() != nullptr)) {
        // Surfaces are touched before anything is recorded, so a lost one is reported with the
        // drawing unchanged.
        if ((colour && render_target->touch_for_drawing() != DD_OK) ||
            (depth_too && depth_surface->touch_for_drawing() != DD_OK))
            return DDERR_SURFACELOST;
        // Has to come before the step is added. The steps of the former drawing are left behind,
        // as this clear covers all they would have produced.
        if (fresh)
            start_drawing();
        Drawing::Step step;
        step.clear = true;
        step.clear_colour = colour;
        step.clear_depth = depth_too;
        step.argb = argb;
        step.z = z;
        step.view = view;
        drawing->steps.push_back(step);
        bound_kept_drawing();
        return DD_OK;
    }
    RasterFormat format = RasterFormat::Xrgb8888;
    raster_format_of(render_target->pixel_format(), &format);
    // A part that is not to be cleared gets a null surface, so further down ok() also says whether
    // to clear that part.
    Locked target((flags & D3DCLEAR_TARGET) != 0 ? render_target : nullptr);
    Locked depth((flags & D3DCLEAR_ZBUFFER) != 0 ? depth_surface : nullptr);
    if (((flags & D3DCLEAR_TARGET) != 0 && !target.ok()) ||
        ((flags & D3DCLEAR_ZBUFFER) != 0 && depth_surface != nullptr && !depth.ok()))
        return DDERR_SURFACELOST;
    // Tested after the locks so that a lost surface is reported the same way whether or not the
    // drawing is seen.
    if (!backend().sees_3d_drawing())
        return DD_OK;
    RasterDepth depth_image = depth.ok() ? depth.depth() : RasterDepth{};
    raster_clear(target.ok() ? target.image(format) : RasterImage{}, depth.ok() ? &depth_image : nullptr,
                 view.x, view.y, view.width, view.height, target.ok(), argb, depth.ok(), z);
    return DD_OK;
}

HResult Device3D::draw_primitive(uint32_t primitive, uint32_t vertex_format, const void* vertices,
                                 uint32_t count, uint32_t /*flags*/) {
    if (!scene_open)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (vertex_format != D3DFVF_TLVERTEX || vertices == nullptr ||
        (primitive != D3DPT_TRIANGLELIST && primitive != D3DPT_TRIANGLEFAN))
        return DDERR_INVALIDPARAMS;
    RasterState state = raster_state();
    if (may_keep_drawing() && pending_drawing() != nullptr) {
        // Depth is touched only when this draw uses it.
        if (render_target->touch_for_drawing() != DD_OK ||
            (state.z_enable && depth_surface->touch_for_drawing() != DD_OK))
            return DDERR_SURFACELOST;
        std::shared_ptr<const TextureCopy> copy;
        if (texture != nullptr) {
            // The lock lasts only for this block. The recorded step uses the copy, so the caller
            // may change the texture straight afterwards.
            Locked texture_lock(texture, DDLOCK_READONLY);
            if (!texture_lock.ok())
                return DDERR_SURFACELOST;
            RasterFormat texture_format = RasterFormat::Xrgb8888;
            raster_format_of(texture->pixel_format(), &texture_format);
            RasterTexture raster_texture;
            raster_texture.image = texture_lock.image(texture_format);
            raster_texture.has_colour_key = texture->has_colour_key();
            raster_texture.colour_key = texture->colour_key();
            raster_texture.identity = texture->identity();
            raster_texture.revision = texture->revision();
            copy = copy_of_texture(raster_texture);
        }
        // Locking the texture made the kept drawing if the texture is the page or depth it draws into;
        // then this draw goes at once, below.
        if (pending_drawing() != nullptr) {
            Drawing::Step step;
            step.state = state;
            step.texture = std::move(copy);
            step.primitive = primitive;
            // Taken before the vertices are appended, so it marks where this draw's own begin.
            step.first = drawing->vertices.size();
            step.count = count;
            const auto* first = static_cast<const TLVertex*>(vertices);
            drawing->vertices.insert(drawing->vertices.end(), first, first + count);
            drawing->steps.push_back(std::move(step));
            bound_kept_drawing();
            return DD_OK;
        }
    }
    RasterFormat format = RasterFormat::Xrgb8888;
    raster_format_of(render_target->pixel_format(), &format);
    // The target is locked for the GPU path too, which lets a lost surface be reported there.
    // Locking also makes a drawing the target still holds, so this draw lands on top of the
    // earlier ones.
    Locked target(render_target);
    if (!target.ok())
        return DDERR_SURFACELOST;
    Locked depth(state.z_enable ? depth_surface : nullptr);
    if (state.z_enable && !depth.ok())
        return DDERR_SURFACELOST;
    RasterDepth depth_image = depth.ok() ? depth.depth() : RasterDepth{};
    RasterTexture raster_texture;
    // Declared outside the block below so that the lock lasts through the draw, which reads the
    // texture's pixels in place.
    std::optional<Locked> texture_lock;
    if (texture != nullptr) {
        texture_lock.emplace(texture, DDLOCK_READONLY);
        if (!texture_lock->ok())
            return DDERR_SURFACELOST;
        RasterFormat texture_format = RasterFormat::Xrgb8888;
        raster_format_of(texture->pixel_format(), &texture_format);
        raster_texture.image = texture_lock->image(texture_format);
        raster_texture.has_colour_key = texture->has_colour_key();
        raster_texture.colour_key = texture->colour_key();
        raster_texture.identity = texture->identity();
        raster_texture.revision = texture->revision();
        state.texture = &raster_texture;
    }
    if (gpu != nullptr) {
        gpu->draw(state, primitive, static_cast<const TLVertex*>(vertices), count);
        return DD_OK;
    }
    if (!backend().sees_3d_drawing())
        return DD_OK;
    raster_draw(target.image(format), depth.ok() ? &depth_image : nullptr, state, primitive,
                static_cast<const TLVertex*>(vertices), count);
    return DD_OK;
}

void Device3D::bound_kept_drawing() {
    // A caller that never clears the whole page again would add to one drawing for ever: past the bound it
    // is made now, and what follows is drawn at once until the next whole clear.
    if (drawing->bytes() > KEPT_DRAWING_BYTES)
        render_target->settle();
}

void Device3D::start_drawing() {
    // Numbers the drawings so that unused copies can be dropped: when this reaches 8, a copy last
    // used by drawing 7 stays and one last used by drawing 6 goes.
    ++drawings;
    // Copies the last drawing did not use are let go: a texture drawn from frame after frame keeps its copy.
    for (auto it = texture_copies.begin(); it != texture_copies.end();)
        it = it->second.used + 1 < drawings ? texture_copies.erase(it) : std::next(it);
    // Only the device's own share in the former drawing ends here; it lives on while anything else
    // still holds it.
    drawing = std::make_shared<Drawing>();
    if (spares == nullptr)
        spares = std::make_shared<Spares>();
    drawing->spares = spares;
    // The arrays in the pool are empty but still have their capacity, so a frame of similar size
    // records without growing them again.
    if (!spares->storage.empty()) {
        drawing->steps = std::move(spares->storage.back().first);
        drawing->vertices = std::move(spares->storage.back().second);
        spares->storage.pop_back();
    }
    // Format and sizes are copied now because the drawing is made later from these values alone,
    // without asking the surfaces.
    raster_format_of(render_target->pixel_format(), &drawing->format);
    drawing->width = int32_t(render_target->width());
    drawing->height = int32_t(render_target->height());
    drawing->pitch = render_target->pitch();
    if (depth_surface != nullptr) {
        drawing->has_depth = true;
        drawing->depth_width = int32_t(depth_surface->width());
        drawing->depth_height = int32_t(depth_surface->height());
        drawing->depth_pitch = depth_surface->pitch() / 2;
        depth_surface->defer(drawing, true);
    }
    // The target and the depth surface must be given the same drawing, since pending_drawing
    // compares both with it.
    render_target->defer(drawing, false);
}

} // namespace host
