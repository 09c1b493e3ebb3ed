/*
 * Checks the software drawing of triangle fans on an 8-bit surface, and the handles through which
 * textures and materials are found. The fixture builds a target, a palette, a ramp device and a
 * small texture, all counted by reference. A test sets render states, begins a scene, draws and
 * then reads palette indices straight from the target's memory. Teardown gives the references back
 * and expects no live object, so a test must release what it creates itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "host/display.h"
#include "host/mesh.h"

namespace {

constexpr uint32_t WIDTH = 64;
constexpr uint32_t HEIGHT = 48;

// A 64x48 8-bit target whose palette entry i is (i, 0, 0), an 8x8 texture whose texel (x, y) is
// 1 + x + 8y, and a ramp device on the target.
class MeshDraw : public testing::Test {
protected:
    // The display comes first because the other objects are made from it, directly or through the
    // mesh system. The ramp device is created on the target once that has its palette, whose
    // entries it matches colours against.
    void SetUp() override {
        host::reset_display_host();
        ASSERT_EQ(host::create_display(&display), host::DD_OK);
        target = make_surface(WIDTH, HEIGHT, host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_3DDEVICE);
        host::PaletteEntry entries[256];
        // With red equal to the index and no green or blue, the red byte of a flat colour reads
        // back as the pixel value.
        for (int i = 0; i < 256; ++i)
            entries[i] = {static_cast<uint8_t>(i), 0, 0, 0};
        ASSERT_EQ(display->create_palette(host::DDPCAPS_8BIT | host::DDPCAPS_ALLOW256, entries, &palette),
                  host::DD_OK);
        ASSERT_EQ(target->set_palette(palette), host::DD_OK);
        ASSERT_EQ(display->query_mesh_system(&mesh), host::DD_OK);
        ASSERT_EQ(mesh->create_device(host::MeshDeviceClass::Ramp, target, &device), host::DD_OK);
        texture_surface = make_surface(8, 8, host::DDSCAPS_TEXTURE);
        // Texels run from 1 to 64 and are never 0, so a textured pixel can't be mistaken for a
        // cleared one.
        fill_surface(texture_surface,
                     [](uint32_t x, uint32_t y) { return static_cast<uint8_t>(1 + x + 8 * y); });
        ASSERT_EQ(texture_surface->query_texture(&texture), host::DD_OK);
        ASSERT_EQ(texture->get_handle(device, &texture_handle), host::DD_OK);
    }

    // Releases in the reverse order of creation. It also runs after a SetUp that stopped halfway,
    // when the later pointers are still null, hence the check.
    void TearDown() override {
        for (host::DisplayObject* object : std::vector<host::DisplayObject*>{texture, texture_surface, device,
                                                                             mesh, palette, target, display})
            if (object != nullptr)
                object->release();
        EXPECT_EQ(host::live_display_objects(), 0u);
    }

    // The caller owns the reference returned and has to release it, or the count in TearDown is
    // off. It is null if creation failed. The flags tell which fields of the description are
    // filled in, so a new field needs its flag too.
    host::Surface* make_surface(uint32_t width, uint32_t height, uint32_t caps) {
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
        desc.width = width;
        desc.height = height;
        desc.caps = caps;
        desc.pixel_format.bit_count = 8;
        desc.pixel_format.flags = host::DDPF_RGB | host::DDPF_PALETTEINDEXED8;
        host::Surface* made = nullptr;
        EXPECT_EQ(display->create_surface(&desc, &made), host::DD_OK);
        return made;
    }

    // Calls texel(x, y) for each pixel while the surface is locked. Rows are desc.pitch bytes
    // apart, which need not equal the width. A failed lock returns before anything is written.
    template <typename Texel> static void fill_surface(host::Surface* surface, Texel texel) {
        host::SurfaceDesc desc;
        desc.size = host::SURFACE_DESC_SIZE;
        ASSERT_EQ(surface->lock(nullptr, &desc, host::DDLOCK_WAIT), host::DD_OK);
        auto* bytes = static_cast<uint8_t*>(desc.surface);
        for (uint32_t y = 0; y < desc.height; ++y)
            for (uint32_t x = 0; x < desc.width; ++x)
                bytes[y * desc.pitch + x] = texel(x, y);
        surface->unlock(nullptr);
    }

    uint8_t at(uint32_t x, uint32_t y) const { return target->pixels()[y * target->pitch() + x]; }
    void clear(uint8_t value) {
        fill_surface(target, [value](uint32_t, uint32_t) { return value; });
    }
    // Copies whole rows, pitch included, so a pixel sits at y * pitch + x in the copy as it does
    // in the target.
    std::vector<uint8_t> snapshot() const {
        return {target->pixels(), target->pixels() + static_cast<size_t>(target->pitch()) * HEIGHT};
    }

    // Hands back the result unchecked, since some tests expect a refusal. The fan's triangles all
    // share the first vertex: 0 1 2, then 0 2 3.
    host::HResult draw(const std::vector<host::TLVertex>& fan) {
        return device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DVT_TLVERTEX, fan.data(),
                                      static_cast<uint32_t>(fan.size()), host::D3DDP_DONOTCLIP);
    }

    // Coordinates are target pixels. The default colour is opaque white, which a modulating blend
    // must leave without effect.
    static host::TLVertex vertex(float x, float y, float u = 0, float v = 0, uint32_t colour = 0xFFFFFFFF) {
        host::TLVertex made;
        made.sx = x;
        made.sy = y;
        made.tu = u;
        made.tv = v;
        made.colour = colour;
        return made;
    }

    // These start out null so that TearDown can tell what SetUp managed to create.
    host::Display* display = nullptr;
    host::Surface* target = nullptr;
    host::Palette* palette = nullptr;
    host::MeshSystem* mesh = nullptr;
    host::MeshDevice* device = nullptr;
    host::Surface* texture_surface = nullptr;
    host::MeshTexture* texture = nullptr;
    // As a render state, 0 means that no texture is used.
    host::MeshHandle texture_handle = 0;
};

TEST_F(MeshDraw, TexturedSquareCoversItsPixelsOnceWithInterpolatedTexels) {
    // 32 pixels square at (8, 8); u runs to 2.0 across it, so the texture repeats once.
    const std::vector<host::TLVertex> square = {vertex(8, 8, 0, 0), vertex(40, 8, 2, 0), vertex(40, 40, 2, 1),
                                                vertex(8, 40, 0, 1)};
    clear(0);
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREHANDLE, texture_handle);
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_COPY);
    // Drawing outside a scene is refused, so it has to begin first.
    ASSERT_EQ(device->begin_scene(), host::DD_OK);
    ASSERT_EQ(draw(square), host::DD_OK);
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x) {
            // The left and top edges belong to the square, the right and bottom ones do not: 8 to
            // 39 each way.
            const bool inside = x >= 8 && x < 40 && y >= 8 && y < 40;
            // Across, 16 texels on 32 pixels make two pixels a texel, and % 8 starts the texture
            // again; down, it is four pixels a texel. At (25, 13) that is 1 + 8 % 8 + 8 * 1 = 9.
            const int expected = inside ? 1 + ((x - 8) / 2) % 8 + 8 * ((y - 8) / 4) : 0;
            ASSERT_EQ(at(x, y), expected) << x << "," << y;
        }

    // Its two triangles, drawn apart, share no pixel and leave none out.
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREHANDLE, 0);
    clear(0);
    // The flat colours give index 10 here and 20 for the other triangle. Both differ from the
    // cleared 0, so any non-zero byte counts as drawn.
    draw({vertex(8, 8, 0, 0, 0x000A0000), square[1], square[2]});
    const std::vector<uint8_t> first = snapshot();
    clear(0);
    draw({vertex(8, 8, 0, 0, 0x00140000), square[2], square[3]});
    const std::vector<uint8_t> second = snapshot();
    for (uint32_t y = 0; y < HEIGHT; ++y)
        for (uint32_t x = 0; x < WIDTH; ++x) {
            const bool inside = x >= 8 && x < 40 && y >= 8 && y < 40;
            const size_t i = y * target->pitch() + x;
            // A sum of 2 would be a pixel on the shared diagonal drawn twice, a sum of 0 inside
            // the square a gap.
            EXPECT_EQ((first[i] != 0) + (second[i] != 0), inside ? 1 : 0) << x << "," << y;
        }
    EXPECT_EQ(device->end_scene(), host::DD_OK);
}

TEST_F(MeshDraw, FlatFansTakeTheNearestEntryAndWhiteModulateEqualsCopy) {
    ASSERT_EQ(device->begin_scene(), host::DD_OK);
    clear(0);
    // Only the first vertex's colour counts, its alpha byte does not.
    draw({vertex(0, 0, 0, 0, 0xFF65FF00), vertex(20, 0, 0, 0, 0x000000FF), vertex(0, 20, 0, 0, 0x00FFFFFF)});
    EXPECT_EQ(at(2, 2), 0x65); // green is equally far from every entry: red decides
    // The same colour again after that entry changed: the new nearest, never the one found before.
    const host::PaletteEntry black{0, 0, 0, 0};
    // Entry 0x65 now has no red at all, which leaves 0x64 and 0x66 equally near; the lower index
    // wins.
    ASSERT_EQ(palette->set_entries(0, 0x65, 1, &black), host::DD_OK);
    clear(0);
    draw({vertex(0, 0, 0, 0, 0xFF65FF00), vertex(20, 0, 0, 0, 0x000000FF), vertex(0, 20, 0, 0, 0x00FFFFFF)});
    EXPECT_EQ(at(2, 2), 0x64); // the first of the two entries one step of red away

    device->set_render_state(host::D3DRENDERSTATE_TEXTUREHANDLE, texture_handle);
    // Fractional corners and texture coordinates outside 0 to 1, one of them negative, bring in
    // rounding and repeating. All vertices are white, so modulating must change nothing.
    const std::vector<host::TLVertex> fan = {vertex(3.5f, 2.25f, 0.1f, 0.2f), vertex(60.7f, 5, 3.3f, 0.4f),
                                             vertex(50, 44.5f, 2.9f, 4.1f), vertex(1, 30, -0.6f, 2.2f)};
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_COPY);
    clear(0);
    draw(fan);
    const std::vector<uint8_t> copied = snapshot();
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREMAPBLEND, host::D3DTBLEND_MODULATE);
    clear(0);
    draw(fan);
    EXPECT_EQ(snapshot(), copied);
    // Without this, two pages left empty would also compare equal.
    EXPECT_GT(std::count_if(copied.begin(), copied.end(), [](uint8_t b) { return b != 0; }), 1000);
    device->end_scene();
}

TEST_F(MeshDraw, FansOffThePageAndOutsideAScene) {
    const std::vector<host::TLVertex> huge = {vertex(-100, -100), vertex(500, -100), vertex(500, 500),
                                              vertex(-100, 500)};
    // Comes before begin_scene on purpose.
    EXPECT_EQ(draw(huge), host::D3DERR_SCENE_NOT_IN_SCENE);
    ASSERT_EQ(device->begin_scene(), host::DD_OK);
    clear(0);
    device->set_render_state(host::D3DRENDERSTATE_TEXTUREHANDLE, 0);
    std::vector<host::TLVertex> coloured = huge;
    // The first vertex colours the whole fan, so each byte of the page should become 0x33.
    coloured[0].colour = 0x00330000;
    ASSERT_EQ(draw(coloured), host::DD_OK);
    const std::vector<uint8_t> filled = snapshot();
    EXPECT_EQ(std::count(filled.begin(), filled.end(), 0x33), static_cast<long>(filled.size()));
    // Wildly far and non-finite vertices draw nothing beyond the page and do not fail.
    coloured[1].sx = 1e30f;
    coloured[2].sy = NAN;
    EXPECT_EQ(draw(coloured), host::DD_OK);
    // Two vertices don't make a triangle, and the call says so instead of drawing nothing.
    EXPECT_EQ(draw({vertex(0, 0), vertex(1, 1)}), host::DDERR_INVALIDPARAMS);
    device->end_scene();
}

TEST_F(MeshDraw, MaterialAndTextureHandlesResolveAndLoadCopiesPixels) {
    host::MeshMaterial* material = nullptr;
    ASSERT_EQ(mesh->create_material(&material), host::DD_OK);
    host::MaterialDesc desc;
    desc.diffuse = {1.0f, 0.5f, 0, 0};
    desc.ramp_size = 1;
    desc.texture = texture_handle;
    ASSERT_EQ(material->set_material(desc), host::DD_OK);
    host::MeshHandle material_handle = 0;
    ASSERT_EQ(material->get_handle(device, &material_handle), host::DD_OK);
    EXPECT_NE(material_handle, 0u);
    EXPECT_EQ(host::resolve_material(material_handle), material);
    host::MaterialDesc read;
    ASSERT_EQ(material->get_material(&read), host::DD_OK);
    EXPECT_EQ(read.texture, texture_handle);
    EXPECT_FLOAT_EQ(read.diffuse.green, 0.5f);
    // The device is left with the handle in its state. Releasing the material must still make the
    // handle resolve to null, without touching the texture's handle.
    device->set_light_state(host::D3DLIGHTSTATE_MATERIAL, material_handle);
    material->release();
    EXPECT_EQ(host::resolve_material(material_handle), nullptr);
    EXPECT_EQ(host::resolve_texture(texture_handle), texture);

    // A second texture, asked for in video memory and allocated on load, takes the first one's pixels.
    host::Surface* copy_surface =
        make_surface(8, 8, host::DDSCAPS_TEXTURE | host::DDSCAPS_VIDEOMEMORY | host::DDSCAPS_ALLOCONLOAD);
    // Video memory is a wish: creation succeeds, but the surface doesn't claim to be there.
    EXPECT_EQ(copy_surface->caps() & host::DDSCAPS_VIDEOMEMORY, 0u);
    host::MeshTexture* copy = nullptr;
    ASSERT_EQ(copy_surface->query_texture(&copy), host::DD_OK);
    ASSERT_EQ(copy->load(texture), host::DD_OK);
    // 64 bytes are the 8 rows of 8 texels.
    EXPECT_EQ(std::memcmp(copy_surface->pixels(), texture_surface->pixels(), 64), 0);
    host::Surface* other_size = make_surface(16, 8, host::DDSCAPS_TEXTURE);
    host::MeshTexture* other = nullptr;
    ASSERT_EQ(other_size->query_texture(&other), host::DD_OK);
    // Loading copies pixels and doesn't scale, so a 16x8 surface refuses an 8x8 source.
    EXPECT_EQ(other->load(texture), host::DDERR_INVALIDPARAMS);
    host::MeshTexture* none = nullptr;
    // The target was made without DDSCAPS_TEXTURE. No reference is handed out, so there is none to
    // release.
    EXPECT_EQ(target->query_texture(&none), host::E_NOINTERFACE);

    host::MeshHandle copy_handle = 0;
    copy->get_handle(device, &copy_handle);
    EXPECT_NE(copy_handle, texture_handle);
    EXPECT_EQ(host::resolve_texture(copy_handle), copy);
    // The interface keeps its surface alive; a released texture draws as no texture.
    copy_surface->release();
    copy->release();
    EXPECT_EQ(host::resolve_texture(copy_handle), nullptr);
    other->release();
    other_size->release();
}

} // namespace
