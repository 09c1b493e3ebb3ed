// gl_device_probe OUT: draws the reference scene with the SDL backend's OpenGL device at 565 and 32 bits
// and writes each picture's bytes to OUT_565.raw and OUT_32.raw; then draws a textured quad twice through
// a hardware 3D device on display surfaces, changing the texture in between, and prints
// "device GPU FIRST SECOND CLEARED" (whether it drew on the GPU, the quad's pixel after each scene and a
// cleared pixel, as hex). Prints "no-gl" and ends with 3 when no OpenGL 3.3 core context can be made.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/backend.h"
#include "host/display.h"
#include "host/device3d.h"
#include "host/process.h"
#include "host/reference_scene.h"
#include "host/sdl/sdl_backend.h"

namespace {

bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

host::Surface* make_surface(host::Display* display, uint32_t width, uint32_t height) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    desc.flags = host::DDSD_CAPS | host::DDSD_WIDTH | host::DDSD_HEIGHT | host::DDSD_PIXELFORMAT;
    desc.width = width;
    desc.height = height;
    desc.caps = host::DDSCAPS_OFFSCREENPLAIN | host::DDSCAPS_3DDEVICE;
    desc.pixel_format.flags = host::DDPF_RGB;
    desc.pixel_format.bit_count = 32;
    desc.pixel_format.red_mask = 0xFF0000;
    desc.pixel_format.green_mask = 0xFF00;
    desc.pixel_format.blue_mask = 0xFF;
    host::Surface* made = nullptr;
    display->create_surface(&desc, &made);
    return made;
}

// One 32-bit pixel of a surface, or fills the whole surface with one.
uint32_t surface_pixel(host::Surface* surface, int32_t x, int32_t y, const uint32_t* fill = nullptr) {
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    if (surface->lock(nullptr, &desc, host::DDLOCK_WAIT | (fill == nullptr ? host::DDLOCK_READONLY : 0)) !=
        host::DD_OK)
        return 0xDEADBEEF;
    auto* bytes = static_cast<uint8_t*>(desc.surface);
    if (fill != nullptr)
        for (uint32_t row = 0; row < desc.height; ++row)
            std::fill_n(reinterpret_cast<uint32_t*>(bytes + size_t(row) * size_t(desc.pitch)), desc.width, *fill);
    const uint32_t value = *reinterpret_cast<uint32_t*>(bytes + size_t(y) * size_t(desc.pitch) + size_t(x) * 4);
    surface->unlock(desc.surface);
    return value & 0xFFFFFF;
}

void device_check() {
    host::Display* display = nullptr;
    host::create_display(&display);
    host::Surface* target = make_surface(display, 64, 48);
    host::Surface* texture = make_surface(display, 8, 8);
    host::Device3D* device = nullptr;
    if (target == nullptr || texture == nullptr ||
        host::Device3D::create(target, nullptr, &device, true) != host::DD_OK) {
        std::printf("device failed\n");
        return;
    }
    const uint32_t red = 0xFF0000, green = 0x00FF00;
    surface_pixel(texture, 0, 0, &red);
    device->set_texture(0, texture);
    device->set_render_state(host::D3DRENDERSTATE_CULLMODE, host::D3DCULL_NONE);
    const host::TLVertex quad[] = {orbtest::scene_vertex(0, 0, 0.5f, 1, 0xFFFFFFFF, 0, 0),
                                   orbtest::scene_vertex(32, 0, 0.5f, 1, 0xFFFFFFFF, 1, 0),
                                   orbtest::scene_vertex(32, 48, 0.5f, 1, 0xFFFFFFFF, 1, 1),
                                   orbtest::scene_vertex(0, 48, 0.5f, 1, 0xFFFFFFFF, 0, 1)};
    uint32_t seen[2];
    for (uint32_t& value : seen) {
        device->begin_scene();
        device->clear(host::D3DCLEAR_TARGET, 0xFF0000FF, 1.0f);
        device->draw_primitive(host::D3DPT_TRIANGLEFAN, host::D3DFVF_TLVERTEX, quad, 4, 0);
        device->end_scene();
        value = surface_pixel(target, 16, 24);
        surface_pixel(texture, 0, 0, &green);
    }
    std::printf("device %d %06x %06x %06x\n", device->on_gpu() ? 1 : 0, seen[0], seen[1],
                surface_pixel(target, 48, 24));
    device->release();
    texture->release();
    target->release();
    display->release();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    const std::string out = argv[1];
    host::install_backend(host::make_sdl_backend());
    if (!host::backend().offers_hardware_3d()) {
        std::printf("no-gl\n");
        std::fflush(stdout);
        host::exit_process(3);
    }
    const struct {
        host::RasterFormat format;
        const char* suffix;
    } targets[] = {{host::RasterFormat::Rgb565, "_565.raw"}, {host::RasterFormat::Xrgb8888, "_32.raw"}};
    for (const auto& target : targets) {
        std::unique_ptr<host::Renderer3D> gl;
        if (!host::backend().create_renderer3d(&gl) || gl == nullptr || !gl->resize(320, 240)) {
            std::printf("no-gl\n");
            std::fflush(stdout);
            host::exit_process(3);
        }
        orbtest::reference_scene(*gl, 320, 240);
        orbtest::RasterRenderer page(target.format, 320, 240);
        gl->read(page.image);
        if (!write_bytes(out + target.suffix, page.bytes))
            host::exit_process(2);
    }
    std::printf("drawn\n");
    device_check();
    std::fflush(stdout);
    host::exit_process(0);
}
