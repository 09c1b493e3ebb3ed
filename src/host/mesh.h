// The mesh device: the immediate-mode 3D interface of a display, its devices as the enumeration lists
// them, a device made on a surface with its scene bracket and recorded render and light states,
// viewports, materials and textures. Inside a scene the device draws transformed triangle fans at once,
// in call order and without a depth buffer, into the memory of its target page. The one device offered by
// default is a software device of the ramp (mono) colour model that renders into 8-bit surfaces (and the
// desktop's depths) and offers an 8-bit palettised texture format after a 16-bit one.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "host/display.h"

namespace host {

inline constexpr HResult D3DERR_SCENE_IN_SCENE = hresult(0x88760352);
inline constexpr HResult D3DERR_SCENE_NOT_IN_SCENE = hresult(0x88760353);
inline constexpr HResult D3DERR_INVALID_DEVICE = hresult(0x88760301);
inline constexpr HResult D3DERR_VIEWPORTHASNODEVICE = hresult(0x88760347);
inline constexpr HResult E_NOINTERFACE = hresult(0x80004002);

// Primitives, vertex types and drawing flags.
inline constexpr uint32_t D3DPT_TRIANGLEFAN = 6;
inline constexpr uint32_t D3DVT_TLVERTEX = 3;
inline constexpr uint32_t D3DDP_DONOTCLIP = 0x4;

// Colour models.
inline constexpr uint32_t D3DCOLOR_MONO = 1;
inline constexpr uint32_t D3DCOLOR_RGB = 2;

// Render states and their values.
inline constexpr uint32_t D3DRENDERSTATE_TEXTUREHANDLE = 1;
inline constexpr uint32_t D3DRENDERSTATE_FILLMODE = 8;
inline constexpr uint32_t D3DRENDERSTATE_SHADEMODE = 9;
inline constexpr uint32_t D3DRENDERSTATE_ZWRITEENABLE = 14;
inline constexpr uint32_t D3DRENDERSTATE_TEXTUREMAPBLEND = 21;
inline constexpr uint32_t D3DRENDERSTATE_SPECULARENABLE = 29;
inline constexpr uint32_t D3DSHADE_FLAT = 1;
inline constexpr uint32_t D3DFILL_SOLID = 3;
inline constexpr uint32_t D3DTBLEND_MODULATE = 2;
inline constexpr uint32_t D3DTBLEND_COPY = 7;

// Light states.
inline constexpr uint32_t D3DLIGHTSTATE_MATERIAL = 1;
inline constexpr uint32_t D3DLIGHTSTATE_COLORMODEL = 3;

// Texture capabilities of the triangle caps.
inline constexpr uint32_t D3DPTEXTURECAPS_PERSPECTIVE = 0x1;

inline constexpr uint32_t DEVICE_DESC_SIZE = 252;
inline constexpr uint32_t VIEWPORT_DATA_SIZE = 44;

// The kinds of device a surface can be given, in the order a caller may try them.
enum class MeshDeviceClass : uint32_t { Ramp = 1, Rgb = 2, Hardware = 3 };

struct MeshDeviceDesc {
    uint32_t size = DEVICE_DESC_SIZE;
    uint32_t flags = 0;
    uint32_t colour_model = 0; // 0 in the hardware description of a software device
    uint32_t device_caps = 0;
    uint32_t triangle_texture_caps = 0;
    uint32_t render_bit_depth = 0; // DDBD_ mask
    uint32_t z_buffer_bit_depth = 0;
    uint32_t max_buffer_size = 0;
    uint32_t max_vertex_count = 0;
};

struct ViewportData {
    uint32_t size = VIEWPORT_DATA_SIZE;
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    float scale_x = 0;
    float scale_y = 0;
    float max_x = 0;
    float max_y = 0;
    float min_z = 0;
    float max_z = 0;
};

// A device as the enumeration offers it.
struct MeshDriverInfo {
    MeshDeviceClass device_class = MeshDeviceClass::Ramp;
    std::string description;
    std::string name;
    MeshDeviceDesc hardware;
    MeshDeviceDesc emulation;
    std::vector<SurfaceDesc> texture_formats;
};

// A vertex already on the screen: position, reciprocal w, colours 0xAARRGGBB, texture co-ordinates.
struct TLVertex {
    float sx = 0;
    float sy = 0;
    float sz = 0;
    float rhw = 1;
    uint32_t colour = 0xFFFFFFFF;
    uint32_t specular = 0;
    float tu = 0;
    float tv = 0;
};
static_assert(sizeof(TLVertex) == 32);

struct ColourValue {
    float red = 0;
    float green = 0;
    float blue = 0;
    float alpha = 0;
};

inline constexpr uint32_t MATERIAL_DESC_SIZE = 80;
struct MaterialDesc {
    uint32_t size = MATERIAL_DESC_SIZE;
    ColourValue diffuse;
    ColourValue ambient;
    ColourValue specular;
    ColourValue emissive;
    float power = 0;
    uint32_t texture = 0;
    uint32_t ramp_size = 0;
};
static_assert(sizeof(MaterialDesc) == MATERIAL_DESC_SIZE);

// Handles select materials and textures in render and light states; 0 is none.
using MeshHandle = uint32_t;

class MeshDevice;
class MeshViewport;
class MeshMaterial;

class MeshSystem : public DisplayObject {
public:
    using DeviceCallback = HResult (*)(MeshDeviceClass device_class, const char* description,
                                       const char* name, const MeshDeviceDesc& hardware,
                                       const MeshDeviceDesc& emulation, void* context);
    HResult enum_devices(DeviceCallback callback, void* context);
    HResult create_device(MeshDeviceClass device_class, Surface* target, MeshDevice** out);
    HResult create_viewport(MeshViewport** out);
    HResult create_material(MeshMaterial** out);

private:
    friend MeshSystem* make_mesh_system(Display* display);
    explicit MeshSystem(Display* display);
    ~MeshSystem() override;
    Display* display;
};

class MeshDevice : public DisplayObject {
public:
    using TextureFormatCallback = HResult (*)(const SurfaceDesc& format, void* context);
    HResult get_caps(MeshDeviceDesc* hardware, MeshDeviceDesc* emulation) const;
    HResult enum_texture_formats(TextureFormatCallback callback, void* context);
    HResult add_viewport(MeshViewport* viewport);
    HResult delete_viewport(MeshViewport* viewport);
    HResult set_current_viewport(MeshViewport* viewport);
    HResult begin_scene();
    HResult end_scene();
    HResult set_render_state(uint32_t state, uint32_t value);
    HResult get_render_state(uint32_t state, uint32_t* value) const;
    HResult set_light_state(uint32_t state, uint32_t value);
    HResult get_light_state(uint32_t state, uint32_t* value) const;
    // Triangle fans of TLVertex only. Whatever the flags say, nothing is written outside the target.
    // Textured (a texture handle set), each pixel takes the texel its interpolated (tu, tv) points at,
    // wrapped; untextured, the fan takes the palette entry nearest to its first vertex's colour.
    HResult draw_primitive(uint32_t primitive, uint32_t vertex_type, const TLVertex* vertices, uint32_t count,
                           uint32_t flags);

    MeshViewport* current_viewport() const { return current; }
    bool in_scene() const { return scene_open; }
    Surface* target() const { return render_target; }
    MeshDeviceClass device_class() const { return info.device_class; }

private:
    friend class MeshSystem;
    MeshDevice(const MeshDriverInfo& info, Surface* target);
    ~MeshDevice() override;
    MeshDriverInfo info;
    Surface* render_target;
    std::vector<MeshViewport*> viewports;
    MeshViewport* current = nullptr;
    bool scene_open = false;
    std::map<uint32_t, uint32_t> render_states;
    std::map<uint32_t, uint32_t> light_states;
};

class MeshViewport : public DisplayObject {
public:
    HResult set_viewport(const ViewportData& data);
    HResult get_viewport(ViewportData* data) const;

private:
    friend class MeshSystem;
    friend class MeshDevice;
    MeshViewport() = default;
    ViewportData data;
    MeshDevice* device = nullptr; // the device it was added to, not held
};

class MeshMaterial : public DisplayObject {
public:
    HResult set_material(const MaterialDesc& desc);
    HResult get_material(MaterialDesc* desc) const;
    HResult get_handle(MeshDevice* device, MeshHandle* out);

private:
    friend class MeshSystem;
    MeshMaterial() = default;
    ~MeshMaterial() override;
    MaterialDesc desc;
    MeshHandle handle = 0;
};

// The texture interface of a texture surface; it holds a reference to its surface.
class MeshTexture : public DisplayObject {
public:
    // Copies the pixels of a texture of the same size and depth.
    HResult load(MeshTexture* source);
    HResult get_handle(MeshDevice* device, MeshHandle* out);
    Surface* surface() const { return owner; }

private:
    friend class Surface;
    explicit MeshTexture(Surface* surface);
    ~MeshTexture() override;
    Surface* owner;
    MeshHandle handle = 0;
};

// What a handle stands for now: null once its object is gone.
MeshMaterial* resolve_material(MeshHandle handle);
MeshTexture* resolve_texture(MeshHandle handle);

MeshSystem* make_mesh_system(Display* display);

// The devices the enumeration lists; tests replace them.
std::vector<MeshDriverInfo>& mesh_drivers();
std::vector<MeshDriverInfo> default_mesh_drivers();

} // namespace host
