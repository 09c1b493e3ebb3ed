// gl_scene_probe OUT CONFIG: brings the hardware display up on the SDL backend (the OpenGL device when a
// 3.3 core context can be made), draws the test scene through the hardware stack and writes the render
// target's picture as 0x00RRGGBB words to OUT. Prints "drawn GPU" (1 when it drew on the GPU), or "no-gl"
// and ends with 3 when there is no OpenGL device.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/layers.h"
#include "host/backend.h"
#include "host/device3d.h"
#include "host/device_list.h"
#include "host/process.h"
#include "host/sdl/sdl_backend.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/gl_scene.h"
#include "hwdisplay/hw_display.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    setenv("XDG_CONFIG_HOME", argv[2], 1);
    host::install_backend(host::make_sdl_backend());
    orb::app::connect_layers();
    if (!host::backend().offers_hardware_3d()) {
        std::printf("no-gl\n");
        std::fflush(stdout);
        host::exit_process(3);
    }
    host::device_list_host() = host::default_device_list(true);
    orb::hwdisplay::setup_hw_display(0, 0, 0, 1);
    orbtest::draw_gl_test_scene(argv[2]);
    host::Device3D* device = orb::hwdisplay::get_hw_device();
    host::Surface* target = orb::hwdisplay::framework.frame.render_target;
    if (device == nullptr || target == nullptr)
        host::exit_process(4);
    host::RasterFormat format;
    host::raster_format_of(target->pixel_format(), &format);
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    if (target->lock(nullptr, &desc, host::DDLOCK_WAIT | host::DDLOCK_READONLY) != host::DD_OK)
        host::exit_process(5);
    const host::RasterImage image{format, int32_t(desc.width), int32_t(desc.height), desc.pitch,
                                  static_cast<uint8_t*>(desc.surface)};
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            words.push_back(host::raster_read_argb(image, x, y) & 0xFFFFFF);
    target->unlock(desc.surface);
    std::ofstream out(argv[1], std::ios::binary);
    out.write(reinterpret_cast<const char*>(words.data()), std::streamsize(words.size() * 4));
    std::printf("drawn %d %dx%d\n", device->on_gpu() ? 1 : 0, image.width, image.height);
    std::fflush(stdout);
    host::exit_process(out ? 0 : 2);
}
