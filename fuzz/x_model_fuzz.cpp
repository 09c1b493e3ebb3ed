// Text-format meshes: the first part is the mesh file, the second the texture its materials name
// ("t.bmp"). The mesh is loaded for drawing, clipped from one view and freed, loaded or refused, with
// nothing left behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/heap.h"
#include "fuzz_support.h"
#include "gfx2d/trig.h"
#include "matchdisplay/mesh_draw.h"
#include "matchdisplay/x_model.h"
#include "platform/mesh_device.h"
#include "presentation/cameras.h"

using namespace orb::matchdisplay;
using namespace orb::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    static const bool tables = [] {
        orb::gfx2d::build_sin_cos_tables();
        return true;
    }();
    (void)tables;
    const auto [mesh, texture] = orbfuzz::split(data, size);
    orbfuzz::write_file("fz/m.x", mesh);
    orbfuzz::write_file("fz/t.bmp", texture);
    mesh_display.mesh_ready = 0;
    static x_model_data model;
    const double scale[3] = {1, 1, 1};
    const int32_t view[5] = {0, 0, 480, 640, 0};
    const uint32_t before = orb::base::tracked_block_count();
    orbfuzz::refused_or_done([&] {
        if (load_x_model(&model, "fz\\m.x", view, scale, 1) != 0) {
            orb::presentation::camera_z = -3000;
            orb::presentation::camera_height = 300;
            transform_x_model_vertices(&model);
            clip_x_model(&model, 1);
        }
    });
    free_x_model(&model);
    if (orb::base::tracked_block_count() != before)
        std::abort();
    return 0;
}
