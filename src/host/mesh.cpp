/*
 * Lists mesh drivers, creates devices, viewports, materials and textures, and draws triangle fans
 * in software into 8-bit surfaces. A device is made for one target surface; between begin_scene
 * and end_scene, draw_primitive resolves the texture handle kept as a render state, describes the
 * fill in a FanPaint and hands the fan to draw_triangle one triangle at a time. Objects hold
 * counted references to what they use, whereas handles are plain numbers looked up in tables. The
 * driver list, handle tables and flat-colour memo are process-wide and have no lock, so calls must
 * not overlap between threads.
 */
#include "host/mesh.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace host {
namespace {

std::vector<MeshDriverInfo>& driver_list() {
    // Allocated once and never destroyed, so the reference stays valid even for code that runs
    // during program exit.
    static auto* drivers = new std::vector<MeshDriverInfo>(default_mesh_drivers());
    return *drivers;
}

// An unlisted depth gives 0, which matches no bit of a driver's render depths, so create_device
// refuses such a target.
uint32_t depth_flag(uint32_t bits) {
    switch (bits) {
    case 8:
        return DDBD_8;
    case 16:
        return DDBD_16;
    case 24:
        return DDBD_24;
    case 32:
        return DDBD_32;
    default:
        return 0;
    }
}

// Handles are positions in these tables, plus one; a slot empties when its object goes.
template <typename Object> std::vector<Object*>& handle_table() {
    // One table per object type: a material and a texture may carry the same number. The table is
    // never destroyed, so an object that goes late in program exit can still retire its handle.
    static auto* table = new std::vector<Object*>();
    return *table;
}

// The first object gets 1, the next 2, which leaves 0 free to mean no handle. Emptied slots are
// not filled again, so an old number never comes to name a newer object.
template <typename Object> MeshHandle issue_handle(Object* object) {
    auto& table = handle_table<Object>();
    table.push_back(object);
    return static_cast<MeshHandle>(table.size());
}

template <typename Object> void retire_handle(MeshHandle handle) {
    auto& table = handle_table<Object>();
    // An object that was never asked for a handle passes 0 here from its destructor, and nothing
    // happens.
    if (handle != 0 && handle <= table.size())
        table[handle - 1] = nullptr;
}

template <typename Object> Object* resolve(MeshHandle handle) {
    const auto& table = handle_table<Object>();
    return handle != 0 && handle <= table.size() ? table[handle - 1] : nullptr;
}

// A render or light state: 0 until it is set.
HResult get_state(const std::map<uint32_t, uint32_t>& states, uint32_t state, uint32_t* value) {
    if (value == nullptr)
        return DDERR_INVALIDPARAMS;
    // Looked up with find rather than the index operator, which would add an entry for every state
    // merely asked about.
    const auto found = states.find(state);
    *value = found != states.end() ? found->second : 0;
    return DD_OK;
}

} // namespace

std::vector<MeshDriverInfo> default_mesh_drivers() {
    MeshDriverInfo ramp;
    ramp.device_class = MeshDeviceClass::Ramp;
    ramp.description = "Software mesh device, mono lighting";
    ramp.name = "Ramp Emulation";
    // Only the emulation half is filled in here. create_device uses that half when the hardware
    // half has colour model 0.
    ramp.emulation.colour_model = D3DCOLOR_MONO;
    ramp.emulation.triangle_texture_caps = D3DPTEXTURECAPS_PERSPECTIVE;
    ramp.emulation.render_bit_depth = DDBD_8 | DDBD_16 | DDBD_24 | DDBD_32;
    ramp.emulation.z_buffer_bit_depth = DDBD_16;
    ramp.emulation.max_vertex_count = 65535;
    SurfaceDesc rgb565;
    rgb565.size = SURFACE_DESC_SIZE;
    rgb565.flags = DDSD_CAPS | DDSD_PIXELFORMAT;
    rgb565.caps = DDSCAPS_TEXTURE;
    rgb565.pixel_format.flags = DDPF_RGB;
    rgb565.pixel_format.bit_count = 16;
    rgb565.pixel_format.red_mask = 0xF800;
    rgb565.pixel_format.green_mask = 0x7E0;
    rgb565.pixel_format.blue_mask = 0x1F;
    // Copied for its size, flags and caps; the pixel format is then replaced whole so that the 565
    // masks do not carry over to the palette format.
    SurfaceDesc indexed8 = rgb565;
    indexed8.pixel_format = PixelFormat{};
    indexed8.pixel_format.flags = DDPF_RGB | DDPF_PALETTEINDEXED8;
    indexed8.pixel_format.bit_count = 8;
    ramp.texture_formats = {rgb565, indexed8};
    return {ramp};
}

// Hands out the live list: a change made through this reference shows in later enum_devices and
// create_device calls.
std::vector<MeshDriverInfo>& mesh_drivers() {
    return driver_list();
}

MeshSystem* make_mesh_system(Display* display) {
    return new MeshSystem(display);
}

// The counted reference keeps the display alive for as long as this system exists; the destructor
// gives it back.
MeshSystem::MeshSystem(Display* display) : display(display) {
    display->add_ref();
}

MeshSystem::~MeshSystem() {
    display->release();
}

HResult MeshSystem::enum_devices(DeviceCallback callback, void* context) {
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    // Walks a copy, so a callback that changes the list through mesh_drivers cannot invalidate the
    // loop. A cancelled enumeration still counts as success.
    const std::vector<MeshDriverInfo> drivers = driver_list();
    for (const MeshDriverInfo& driver : drivers)
        if (callback(driver.device_class, driver.description.c_str(), driver.name.c_str(), driver.hardware,
                     driver.emulation, context) == DDENUMRET_CANCEL)
            break;
    return DD_OK;
}

HResult MeshSystem::create_device(MeshDeviceClass device_class, Surface* target, MeshDevice** out) {
    HResult failure;
    // A failure handed over by take_failure is returned before the arguments are looked at, so it
    // wins over an invalid parameter.
    if (take_failure(DisplayCall::CreateDevice, &failure))
        return failure;
    if (target == nullptr || out == nullptr)
        return DDERR_INVALIDPARAMS;
    const auto& drivers = driver_list();
    const auto driver = std::find_if(drivers.begin(), drivers.end(), [&](const MeshDriverInfo& info) {
        return info.device_class == device_class;
    });
    if (driver == drivers.end())
        return D3DERR_INVALID_DEVICE;
    const MeshDeviceDesc& desc = driver->hardware.colour_model != 0 ? driver->hardware : driver->emulation;
    // The target must carry the 3D capability and have a depth the driver renders to. With the
    // default driver a 16-bit target passes through DDBD_16, while a 15-bit one gets 0 from
    // depth_flag and is refused.
    if ((target->caps() & DDSCAPS_3DDEVICE) == 0 ||
        (desc.render_bit_depth & depth_flag(target->pixel_format().bit_count)) == 0)
        return D3DERR_INVALID_DEVICE;
    *out = new MeshDevice(*driver, target);
    return DD_OK;
}

HResult MeshSystem::create_viewport(MeshViewport** out) {
    HResult failure;
    if (take_failure(DisplayCall::CreateViewport, &failure))
        return failure;
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = new MeshViewport();
    return DD_OK;
}

HResult MeshSystem::create_material(MeshMaterial** out) {
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    *out = new MeshMaterial();
    return DD_OK;
}

MeshDevice::MeshDevice(const MeshDriverInfo& info, Surface* target) : info(info), render_target(target) {
    render_target->add_ref();
}

// Each viewport's back pointer is cleared before its reference is released, because the release
// may be the last one. A viewport that someone else still holds lives on without a device and can
// be added to another.
MeshDevice::~MeshDevice() {
    for (MeshViewport* viewport : viewports) {
        viewport->device = nullptr;
        viewport->release();
    }
    render_target->release();
}

HResult MeshDevice::get_caps(MeshDeviceDesc* hardware, MeshDeviceDesc* emulation) const {
    // Both records are output, yet their size fields are read first: the caller must fill them in
    // before the call.
    if (hardware == nullptr || emulation == nullptr || hardware->size != DEVICE_DESC_SIZE ||
        emulation->size != DEVICE_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    *hardware = info.hardware;
    *emulation = info.emulation;
    return DD_OK;
}

HResult MeshDevice::enum_texture_formats(TextureFormatCallback callback, void* context) {
    if (callback == nullptr)
        return DDERR_INVALIDPARAMS;
    for (const SurfaceDesc& format : info.texture_formats)
        if (callback(format, context) == DDENUMRET_CANCEL)
            break;
    return DD_OK;
}

HResult MeshDevice::add_viewport(MeshViewport* viewport) {
    HResult failure;
    if (take_failure(DisplayCall::AddViewport, &failure))
        return failure;
    // A viewport belongs to at most one device, so adding it a second time fails, even to the same
    // device.
    if (viewport == nullptr || viewport->device != nullptr)
        return DDERR_INVALIDPARAMS;
    // The list owns this reference; delete_viewport or the device's destructor returns it.
    viewport->add_ref();
    viewport->device = this;
    viewports.push_back(viewport);
    return DD_OK;
}

HResult MeshDevice::delete_viewport(MeshViewport* viewport) {
    // Searching the list also rejects null and viewports of other devices, since neither is ever
    // in it.
    const auto found = std::find(viewports.begin(), viewports.end(), viewport);
    if (found == viewports.end())
        return DDERR_INVALIDPARAMS;
    viewports.erase(found);
    // current has no reference of its own, so it must be cleared before the release below, which
    // may destroy the viewport.
    if (current == viewport)
        current = nullptr;
    viewport->device = nullptr;
    viewport->release();
    return DD_OK;
}

HResult MeshDevice::set_current_viewport(MeshViewport* viewport) {
    if (viewport == nullptr || viewport->device != this)
        return D3DERR_VIEWPORTHASNODEVICE;
    // No reference is added: the one held by the viewport list is enough, because a viewport
    // cannot leave the list without being cleared here.
    current = viewport;
    return DD_OK;
}

HResult MeshDevice::begin_scene() {
    if (scene_open)
        return D3DERR_SCENE_IN_SCENE;
    // A lost target keeps the scene closed, so after this failure end_scene must not be called; it
    // would answer that no scene is open.
    if (render_target->is_lost() != DD_OK)
        return DDERR_SURFACELOST;
    scene_open = true;
    return DD_OK;
}

HResult MeshDevice::end_scene() {
    if (!scene_open)
        return D3DERR_SCENE_NOT_IN_SCENE;
    scene_open = false;
    return DD_OK;
}

HResult MeshDevice::set_render_state(uint32_t state, uint32_t value) {
    // Any state number is accepted and stored unchecked. Drawing reads back just the texture
    // handle and the texture blend mode.
    render_states[state] = value;
    return DD_OK;
}

HResult MeshDevice::get_render_state(uint32_t state, uint32_t* value) const {
    return get_state(render_states, state, value);
}

HResult MeshDevice::set_light_state(uint32_t state, uint32_t value) {
    light_states[state] = value;
    return DD_OK;
}

HResult MeshDevice::get_light_state(uint32_t state, uint32_t* value) const {
    return get_state(light_states, state, value);
}

HResult MeshViewport::set_viewport(const ViewportData& viewport) {
    HResult failure;
    if (take_failure(DisplayCall::SetViewport, &failure))
        return failure;
    if (viewport.size != VIEWPORT_DATA_SIZE)
        return DDERR_INVALIDPARAMS;
    // Data can be set only while the viewport is attached to a device, but get_viewport also works
    // on a detached one and returns what was last stored.
    if (device == nullptr)
        return D3DERR_VIEWPORTHASNODEVICE;
    data = viewport;
    return DD_OK;
}

HResult MeshViewport::get_viewport(ViewportData* out) const {
    if (out == nullptr || out->size != VIEWPORT_DATA_SIZE)
        return DDERR_INVALIDPARAMS;
    *out = data;
    return DD_OK;
}

// ---- materials and textures ----

MeshMaterial::~MeshMaterial() {
    // From here on the number resolves to null instead of to a destroyed object.
    retire_handle<MeshMaterial>(handle);
}

HResult MeshMaterial::set_material(const MaterialDesc& material) {
    if (material.size != MATERIAL_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    desc = material;
    return DD_OK;
}

HResult MeshMaterial::get_material(MaterialDesc* out) const {
    if (out == nullptr || out->size != MATERIAL_DESC_SIZE)
        return DDERR_INVALIDPARAMS;
    *out = desc;
    return DD_OK;
}

HResult MeshMaterial::get_handle(MeshDevice* device, MeshHandle* out) {
    if (device == nullptr || out == nullptr)
        return DDERR_INVALIDPARAMS;
    // The number is issued on the first request and stays the same afterwards. The device is only
    // checked for null: the handle is not tied to it.
    if (handle == 0)
        handle = issue_handle(this);
    *out = handle;
    return DD_OK;
}

// Every successful call makes a separate texture object over the same surface, each with a handle
// of its own. The surface must have been made with the texture capability.
HResult Surface::query_texture(MeshTexture** out) {
    if (out == nullptr)
        return DDERR_INVALIDPARAMS;
    if ((desc.caps & DDSCAPS_TEXTURE) == 0)
        return E_NOINTERFACE;
    *out = new MeshTexture(this);
    return DD_OK;
}

// The reference keeps the surface, and so the pixels that drawing reads, alive as long as the
// texture object.
MeshTexture::MeshTexture(Surface* surface) : owner(surface) {
    owner->add_ref();
}

MeshTexture::~MeshTexture() {
    retire_handle<MeshTexture>(handle);
    owner->release();
}

HResult MeshTexture::load(MeshTexture* source) {
    if (source == nullptr)
        return DDERR_INVALIDPARAMS;
    Surface& from = *source->owner;
    Surface& to = *owner;
    // Pixels are copied as they are, with no scaling or conversion, so size and depth must agree.
    // Only the bit count is compared, not the colour masks, and palettes are not copied.
    if (from.width() != to.width() || from.height() != to.height() ||
        from.pixel_format().bit_count != to.pixel_format().bit_count)
        return DDERR_INVALIDPARAMS;
    if (from.lost || to.lost)
        return DDERR_SURFACELOST;
    from.settle();
    to.settle();
    ++to.changes;
    // A 64-pixel row takes 128 bytes at 16 bits. Below 8 bits the division gives 0, and the
    // minimum of 1 counts a whole byte for each pixel.
    const size_t row_bytes =
        static_cast<size_t>(to.width()) * std::max<uint32_t>(1, to.pixel_format().bit_count / 8);
    // Copied row by row because the two pitches may differ; padding at the end of a row is left
    // alone.
    for (uint32_t y = 0; y < to.height(); ++y)
        std::memcpy(to.memory.data() + static_cast<size_t>(y) * to.pitch(),
                    from.memory.data() + static_cast<size_t>(y) * from.pitch(), row_bytes);
    return DD_OK;
}

HResult MeshTexture::get_handle(MeshDevice* device, MeshHandle* out) {
    if (device == nullptr || out == nullptr)
        return DDERR_INVALIDPARAMS;
    if (handle == 0)
        handle = issue_handle(this);
    *out = handle;
    return DD_OK;
}

MeshMaterial* resolve_material(MeshHandle handle) {
    return resolve<MeshMaterial>(handle);
}

MeshTexture* resolve_texture(MeshHandle handle) {
    return resolve<MeshTexture>(handle);
}

// ---- drawing ----

namespace {

// Texel co-ordinates step in 16.16 along a row; far beyond any texture they are held back, which only
// matters where a fan is degenerate anyway.
constexpr double TEXEL_LIMIT = 0x1p40;
// Sub-pixel steps of the rasteriser's vertex positions.
constexpr int64_t SUBPIXEL = 256;
// Vertices further off the target than this are held there; fans reaching so far are drawn clipped anyway.
constexpr double POSITION_LIMIT = 1 << 20;

struct FixedPoint {
    int64_t x;
    int64_t y;
};

// Nearest whole number, halves away from zero (as lround), for a finite value held within the limit:
// the part after the point of such a value is exact, so no library call is needed.
int64_t round_half_away(double value) {
    // The cast cuts towards zero, so the part has the sign of the value: -2.5 gives -2 and -0.5,
    // and ends as -3.
    auto whole = static_cast<int64_t>(value);
    const double part = value - static_cast<double>(whole);
    if (part >= 0.5)
        ++whole;
    else if (part <= -0.5)
        --whole;
    return whole;
}

FixedPoint snap(const TLVertex& vertex) {
    // Clamped before scaling, to keep within the range round_half_away needs. The co-ordinates
    // must already be finite; draw_triangle checks that. For example 10.5 becomes 2688.
    return {round_half_away(std::clamp<double>(vertex.sx, -POSITION_LIMIT, POSITION_LIMIT) * SUBPIXEL),
            round_half_away(std::clamp<double>(vertex.sy, -POSITION_LIMIT, POSITION_LIMIT) * SUBPIXEL)};
}

// Flat fans' palette look-ups, remembered with the colours of the palette they were made from: a mesh
// draws thousands of flat fans a frame in a handful of colours.
struct NearestColours {
    static constexpr int SIZE = 16;
    PaletteEntry palette[256] = {};
    bool known = false;
    uint32_t rgb[SIZE] = {};
    uint8_t index[SIZE] = {};
    int count = 0;
    int next = 0; // the slot a new colour takes once all are used
};
NearestColours nearest_colours;

uint8_t nearest_colour(const Palette* palette, uint32_t rgb) {
    if (palette == nullptr)
        return nearest_palette_entry(palette, rgb);
    NearestColours& memo = nearest_colours;
    // Compares the 256 entries, not the pointer, so a palette edited in place drops the old
    // answers, and two palettes with equal entries share them.
    if (!memo.known || std::memcmp(memo.palette, palette->entries(), sizeof memo.palette) != 0) {
        std::memcpy(memo.palette, palette->entries(), sizeof memo.palette);
        memo.known = true;
        memo.count = 0;
        memo.next = 0;
    }
    for (int i = 0; i < memo.count; ++i)
        if (memo.rgb[i] == rgb)
            return memo.index[i];
    const uint8_t found = nearest_palette_entry(palette, rgb);
    // The memo fills slots 0 to 15 first, then replaces in turn: the 17th colour takes slot 0, the
    // 18th slot 1.
    int slot = memo.count;
    if (memo.count < NearestColours::SIZE) {
        ++memo.count;
    } else {
        slot = memo.next;
        memo.next = (memo.next + 1) % NearestColours::SIZE;
    }
    memo.rgb[slot] = rgb;
    memo.index[slot] = found;
    return found;
}

// What a fan writes: either one palette index or texels through a remap of the palette.
struct FanPaint {
    const uint8_t* texels = nullptr; // null: flat
    int32_t texture_width = 0;
    int32_t texture_height = 0;
    int32_t texture_pitch = 0;
    uint8_t flat = 0;
    bool remapped = false; // false: remap is the identity
    uint8_t remap[256] = {};
};

int64_t wrap(int64_t value, int64_t size) {
    // For a power of two the mask also wraps negative values: -1 with size 64 gives 63. Otherwise
    // the remainder keeps the sign of the value, so -1 with size 48 gives -1 and is lifted to 47.
    if ((size & (size - 1)) == 0)
        return value & (size - 1);
    value %= size;
    return value < 0 ? value + size : value;
}

// floor(numerator / divisor) for a divisor above 0, kept as the numerator moves by the same step each
// row: whole steps and a remainder carried, as a line is drawn without dividing. Where the numerator is
// not negative it is the quotient integer division gives.
class RowQuotient {
public:
    RowQuotient() = default;
    // The divisor must be above 0, and it is set in the initialiser list because both splits
    // divide by it. Numerator 7, divisor 3 and step -2 start as quotient 2, remainder 1, and the
    // step as -1 and 1; the next rows give 1 (from 5) and 1 (from 3).
    RowQuotient(int64_t numerator, int64_t divisor, int64_t step) : divisor(divisor) {
        split(numerator, &quotient, &remainder);
        split(step, &step_quotient, &step_remainder);
    }
    void next_row() {
        quotient += step_quotient;
        remainder += step_remainder;
        // Both remainders are below the divisor, so their sum is below twice the divisor and one
        // correction is enough.
        if (remainder >= divisor) {
            remainder -= divisor;
            ++quotient;
        }
    }
    int64_t quotient = 0;

private:
    void split(int64_t value, int64_t* whole, int64_t* rest) const {
        *whole = value / divisor;
        *rest = value % divisor;
        // Integer division cuts towards zero; this turns it into a floor. For -2 by 3, 0 and -2
        // become -1 and 1.
        if (*rest < 0) {
            --*whole;
            *rest += divisor;
        }
    }
    int64_t divisor = 1;
    int64_t remainder = 0;
    int64_t step_quotient = 0;
    int64_t step_remainder = 0;
};

// One triangle, pixel centres at whole co-ordinates, with the top-left rule so that triangles sharing
// an edge cover each pixel once.
void draw_triangle(uint8_t* target, int32_t pitch, int32_t width, int32_t height, const TLVertex& va,
                   const TLVertex& vb, const TLVertex& vc, const FanPaint& paint) {
    // One corner that is infinite or not a number drops the whole triangle, since snap cannot turn
    // it into a whole number.
    for (const TLVertex* corner : {&va, &vb, &vc})
        if (!std::isfinite(corner->sx) || !std::isfinite(corner->sy))
            return;
    FixedPoint p[3] = {snap(va), snap(vb), snap(vc)};
    const TLVertex* v[3] = {&va, &vb, &vc};
    int64_t area = (p[1].x - p[0].x) * (p[2].y - p[0].y) - (p[1].y - p[0].y) * (p[2].x - p[0].x);
    if (area == 0)
        return;
    // Gives every triangle the same winding, so fans facing either way are drawn and one inside
    // test serves both. Positions and vertices are swapped together to keep each corner's texture
    // co-ordinates with it.
    if (area < 0) {
        std::swap(p[1], p[2]);
        std::swap(v[1], v[2]);
        area = -area;
    }
    // Edge i runs from vertex i to vertex i + 1; the inside is where every edge function is positive.
    int64_t step_x[3];
    int64_t step_y[3];
    int64_t bias[3];
    for (int i = 0; i < 3; ++i) {
        const FixedPoint& a = p[i];
        const FixedPoint& b = p[(i + 1) % 3];
        // The change of the edge function over one whole pixel, hence the factor SUBPIXEL: step_x
        // for a column to the right, step_y for a row down.
        step_x[i] = -(b.y - a.y) * SUBPIXEL;
        step_y[i] = (b.x - a.x) * SUBPIXEL;
        // With y running down and the winding fixed above, a top edge runs level to the right and
        // a left edge runs upwards.
        const bool top = b.y == a.y && b.x > a.x;
        const bool left = b.y < a.y;
        // A pixel centre exactly on an edge has the value 0. The -1 pushes it outside for right
        // and bottom edges, so the neighbour that has the same edge as its left or top one draws
        // it instead.
        bias[i] = top || left ? 0 : -1;
    }
    const auto floor_div = [](int64_t value) {
        return value >= 0 ? value / SUBPIXEL : -((-value + SUBPIXEL - 1) / SUBPIXEL);
    };
    // Negating twice turns the floor into a ceiling: corners from x 2.5 to 6.25 cover the columns
    // 3 to 6. The box is also cut to the target, which is what keeps the writes below inside it.
    const int64_t min_x = std::max<int64_t>(-floor_div(-std::min({p[0].x, p[1].x, p[2].x})), 0);
    const int64_t max_x = std::min<int64_t>(floor_div(std::max({p[0].x, p[1].x, p[2].x})), width - 1);
    const int64_t min_y = std::max<int64_t>(-floor_div(-std::min({p[0].y, p[1].y, p[2].y})), 0);
    const int64_t max_y = std::min<int64_t>(floor_div(std::max({p[0].y, p[1].y, p[2].y})), height - 1);
    if (min_x > max_x || min_y > max_y)
        return;

    // Texture co-ordinates in texels are planes over the screen.
    double u_at_origin = 0;
    double u_dx = 0;
    double u_dy = 0;
    double v_at_origin = 0;
    double v_dx = 0;
    double v_dy = 0;
    if (paint.texels != nullptr) {
        // The snapped positions are used, not the originals, so the texture planes match the
        // triangle that is actually filled.
        const double x0 = static_cast<double>(p[0].x) / SUBPIXEL;
        const double y0 = static_cast<double>(p[0].y) / SUBPIXEL;
        const double x1 = static_cast<double>(p[1].x) / SUBPIXEL - x0;
        const double y1 = static_cast<double>(p[1].y) / SUBPIXEL - y0;
        const double x2 = static_cast<double>(p[2].x) / SUBPIXEL - x0;
        const double y2 = static_cast<double>(p[2].y) / SUBPIXEL - y0;
        const double det = x1 * y2 - x2 * y1;
        // Solves for the plane through the three corner values. With corners (0,0), (64,0), (0,64)
        // and values 0, 64, 0, the determinant is 4096, dx is 64 * 64 / 4096 = 1 texel a column,
        // and dy is 0.
        const auto plane = [&](double a0, double a1, double a2, double* at_origin, double* dx, double* dy) {
            const double d1 = a1 - a0;
            const double d2 = a2 - a0;
            *dx = (d1 * y2 - d2 * y1) / det;
            *dy = (d2 * x1 - d1 * x2) / det;
            *at_origin = a0 - *dx * x0 - *dy * y0;
        };
        plane(static_cast<double>(v[0]->tu) * paint.texture_width,
              static_cast<double>(v[1]->tu) * paint.texture_width,
              static_cast<double>(v[2]->tu) * paint.texture_width, &u_at_origin, &u_dx, &u_dy);
        plane(static_cast<double>(v[0]->tv) * paint.texture_height,
              static_cast<double>(v[1]->tv) * paint.texture_height,
              static_cast<double>(v[2]->tv) * paint.texture_height, &v_at_origin, &v_dx, &v_dy);
        // An infinity or NaN in any of the six terms makes the sum non-finite, so one test covers
        // them all.
        if (!std::isfinite(u_at_origin + u_dx + u_dy + v_at_origin + v_dx + v_dy))
            return;
    }

    int64_t row_edge[3];
    for (int i = 0; i < 3; ++i) {
        const FixedPoint& a = p[i];
        const FixedPoint& b = p[(i + 1) % 3];
        // The edge function at the box's first pixel, bias included; adding step_y each row
        // carries the bias along.
        row_edge[i] =
            (b.x - a.x) * (min_y * SUBPIXEL - a.y) - (b.y - a.y) * (min_x * SUBPIXEL - a.x) + bias[i];
    }
    const auto fixed = [](double value) {
        // Floor, not truncation, keeps texels left of 0 apart from the first one: -0.25 becomes
        // -16384, and shifted right by 16 that is -1, which wraps to the last texel.
        return static_cast<int64_t>(std::floor(std::clamp(value, -TEXEL_LIMIT, TEXEL_LIMIT) * 65536.0));
    };
    const int64_t du = fixed(u_dx);
    const int64_t dv = fixed(v_dx);
    const bool masks = std::has_single_bit(static_cast<uint32_t>(std::max(paint.texture_width, 1))) &&
                       std::has_single_bit(static_cast<uint32_t>(std::max(paint.texture_height, 1)));
    // Where an edge crosses a row, in columns from min_x: for a rising edge (step_x > 0) the first column
    // inside, (-edge + step_x - 1) / step_x while the row starts outside it; for a falling one the last,
    // edge / -step_x while the row starts inside. Both are followed down the rows without dividing.
    RowQuotient crossing[3];
    for (int i = 0; i < 3; ++i) {
        // Rising: edge -5 and step 2 give (5 + 1) / 2 = 3, the first column where the edge reaches
        // 0 or more. Falling: edge 5 and step -2 give 5 / 2 = 2, the last such column. A level
        // edge needs no crossing and keeps the default, which stays at 0.
        if (step_x[i] > 0)
            crossing[i] = RowQuotient(-row_edge[i] + step_x[i] - 1, step_x[i], -step_y[i]);
        else if (step_x[i] < 0)
            crossing[i] = RowQuotient(row_edge[i], -step_x[i], step_y[i]);
    }
    for (int64_t y = min_y; y <= max_y; ++y) {
        // The columns where every edge function is at least 0.
        int64_t first = min_x;
        int64_t last = max_x;
        // Each edge narrows the span, and the loop stops once the span is empty.
        for (int i = 0; i < 3 && first <= last; ++i) {
            const int64_t edge = row_edge[i];
            const int64_t step = step_x[i];
            if (step == 0) {
                // A level edge has one value along the whole row, so it either keeps the span or
                // empties it.
                if (edge < 0)
                    last = first - 1;
            } else if (step > 0) {
                if (edge < 0)
                    first = std::max(first, min_x + crossing[i].quotient);
            } else {
                last = edge < 0 ? first - 1 : std::min(last, min_x + crossing[i].quotient);
            }
        }
        // Must run before the empty-row test below: a skipped row still has to move the edges and
        // crossings on to the next one.
        for (int i = 0; i < 3; ++i) {
            row_edge[i] += step_y[i];
            crossing[i].next_row();
        }
        if (first > last)
            continue;
        uint8_t* out = target + y * pitch;
        if (paint.texels == nullptr) {
            std::memset(out + first, paint.flat, static_cast<size_t>(last - first + 1));
            continue;
        }
        // Worked out afresh from the planes for each row, so the rounding in du and dv builds up
        // along one row only.
        int64_t u = fixed(u_at_origin + u_dy * static_cast<double>(y) + u_dx * static_cast<double>(first));
        int64_t v = fixed(v_at_origin + v_dy * static_cast<double>(y) + v_dx * static_cast<double>(first));
        if (masks) {
            const int64_t column_mask = paint.texture_width - 1;
            const int64_t row_mask = paint.texture_height - 1;
            if (!paint.remapped) {
                for (int64_t x = first; x <= last; ++x, u += du, v += dv)
                    out[x] =
                        paint
                            .texels[((v >> 16) & row_mask) * paint.texture_pitch + ((u >> 16) & column_mask)];
                continue;
            }
            for (int64_t x = first; x <= last; ++x, u += du, v += dv)
                out[x] = paint.remap[paint.texels[((v >> 16) & row_mask) * paint.texture_pitch +
                                                  ((u >> 16) & column_mask)]];
            continue;
        }
        // This path goes through remap even when it is the identity, so the caller must fill the
        // table for every textured fan.
        for (int64_t x = first; x <= last; ++x, u += du, v += dv)
            out[x] = paint.remap[paint.texels[wrap(v >> 16, paint.texture_height) * paint.texture_pitch +
                                              wrap(u >> 16, paint.texture_width)]];
    }
}

} // namespace

// Fills a fan in one paint: a palette index or a texture, tinted at most by the first vertex's
// colour. The other vertices' colours are not read, and there is no depth test or blending with
// the target.
HResult MeshDevice::draw_primitive(uint32_t primitive, uint32_t vertex_type, const TLVertex* vertices,
                                   uint32_t count, uint32_t /*flags*/) {
    if (!scene_open)
        return D3DERR_SCENE_NOT_IN_SCENE;
    if (primitive != D3DPT_TRIANGLEFAN || vertex_type != D3DVT_TLVERTEX)
        return DDERR_UNSUPPORTED;
    if (vertices == nullptr || count < 3)
        return DDERR_INVALIDPARAMS;
    if (render_target->lost)
        return DDERR_SURFACELOST;
    if (render_target->pixel_format().bit_count != 8)
        return DDERR_UNSUPPORTED;
    // A target without its own palette uses that of the front surface of its chain. With neither,
    // palette stays null and tinting is skipped.
    const Palette* palette = render_target->attached_palette;
    if (palette == nullptr && render_target->chain_front != nullptr)
        palette = render_target->chain_front->attached_palette;

    FanPaint paint;
    uint32_t texture_handle = 0;
    // A state never set reads as 0, which resolves to no texture and leads to the flat path.
    get_render_state(D3DRENDERSTATE_TEXTUREHANDLE, &texture_handle);
    const MeshTexture* texture = resolve_texture(texture_handle);
    // A texture that is gone, lost or not 8-bit does not fail the call; the fan is drawn flat
    // instead.
    if (texture != nullptr && texture->surface()->pixel_format().bit_count == 8 &&
        !texture->surface()->lost) {
        Surface& texels = *texture->surface();
        texels.settle();
        paint.texels = texels.memory.data();
        paint.texture_width = static_cast<int32_t>(texels.width());
        paint.texture_height = static_cast<int32_t>(texels.height());
        paint.texture_pitch = texels.pitch();
        uint32_t blend = 0;
        get_render_state(D3DRENDERSTATE_TEXTUREMAPBLEND, &blend);
        const uint32_t tint = vertices[0].colour & 0xFFFFFF;
        for (int i = 0; i < 256; ++i)
            paint.remap[i] = static_cast<uint8_t>(i);
        // Modulating by white changes nothing; any other colour darkens each texel's colour.
        if (blend == D3DTBLEND_MODULATE && tint != 0xFFFFFF && palette != nullptr) {
            paint.remapped = true;
            for (int i = 0; i < 256; ++i) {
                const PaletteEntry& entry = palette->entries()[i];
                // Scales the channel by the tint: 200 with a tint of 128 gives 25600 / 255 = 100.
                const uint32_t red = entry.red * ((tint >> 16) & 0xFF) / 255;
                const uint32_t green = entry.green * ((tint >> 8) & 0xFF) / 255;
                const uint32_t blue = entry.blue * (tint & 0xFF) / 255;
                // Bypasses the flat-colour memo, whose 16 slots would be overrun by up to 256
                // tinted colours.
                paint.remap[i] = nearest_palette_entry(palette, (red << 16) | (green << 8) | blue);
            }
        }
    } else {
        paint.flat = nearest_colour(palette, vertices[0].colour & 0xFFFFFF);
    }
    render_target->settle();
    ++render_target->changes;
    uint8_t* target = render_target->memory.data();
    const auto width = static_cast<int32_t>(render_target->width());
    const auto height = static_cast<int32_t>(render_target->height());
    // Every triangle shares vertex 0: five vertices give 0-1-2, 0-2-3 and 0-3-4.
    for (uint32_t i = 1; i + 1 < count; ++i)
        draw_triangle(target, render_target->pitch(), width, height, vertices[0], vertices[i],
                      vertices[i + 1], paint);
    return DD_OK;
}

} // namespace host
