// hwscene_probe DATA OUT: brings the hardware display up headless on the default device, sets up the
// 3D ground of DATA (the builder's tree) for a table of grounds, weathers, times, the moon and the grand
// final, draws each from a fixed camera above the wing and writes OUT/hwscene-<case>.png, printing each
// picture's checksum. The last cases are a match in progress: both teams and the umpires in their models,
// posed from their animations round a contest, by day and floodlit at night.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/layers.h"
#include "host/device3d.h"
#include "host/device_list.h"
#include "host/paths.h"
#include "host/png.h"
#include "host/process.h"
#include "host/raster.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/gl_layer.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/model_instance.h"
#include "hwdisplay/posed_match.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/scene_lighting.h"
#include "hwdisplay/shadows.h"
#include "hwdisplay/texture_table.h"
#include "presentation/hw_scene.h"

using namespace orb::hwdisplay;

namespace {

// Each case runs through one loop body in main: reset shared scene state, choose folders, load
// sky, pitch and stadium, install hooks, draw one frame, read the render target back and free what
// was loaded. The scene, framework and texture_passes globals carry data between those calls, so
// the resets and releases around a case keep its picture independent of the ones before it. The
// random source and the camera are replaced with fixed ones, which makes runs comparable by
// checksum. Failures end the program with distinct non-zero codes.
uint32_t draws = 0;
// The first three values are 7, 40510 and 15477, the last being 81013 cut to 16 bits. main sets
// draws back to 0 for each case, so a case gets the same folders whatever ran before it.
uint32_t fixed_stream() {
    // A fixed stream: the same folders every run.
    return (draws++ * 40503u + 7u) & 0xFFFF;
}

// Global because the camera hook is a plain function without arguments; main fills it before each
// draw.
SceneCamera camera;
SceneCamera* fixed_camera() {
    return &camera;
}

struct Case {
    const char* name;
    SceneConditions c;
    uint8_t weather;
    SceneCamera view;
    // Set for a match in progress: the model table is loaded and freed around the case, the
    // figures are posed and the overlay pass is hooked in.
    bool posed = false;
};

} // namespace

int main(int argc, char** argv) {
    orb::app::connect_layers();
    if (argc < 3)
        return 2;
    // Set ahead of the display setup, so code that follows the XDG variable keeps its settings
    // under OUT instead of the user's home.
    setenv("XDG_CONFIG_HOME", argv[2], 1);
    // The device list has to be in place before setup_hw_display, which is given device numbers.
    host::device_list_host() = host::default_device_list(true);
    setup_hw_display(0, 0, 0, 1);
    host::set_install_dir(argv[1]);
    set_compressed_textures(1);
    const SceneCamera wing{1, -2000, 2200, 11000, 8192, 700};
    const SceneCamera end{1, 14500, 2600, 0, 12288, 650};
    std::vector<Case> cases;
    if (const char* v = std::getenv("PROBE_VIEW")) {
        SceneCamera view;
        // Five integers in the order x, height, z, yaw, pitch, for example "-2000 2200 11000 8192
        // 700". Values left off the end keep the defaults of SceneCamera.
        std::sscanf(v, "%d %d %d %d %d", &view.x, &view.height, &view.z, &view.yaw, &view.pitch);
        cases.push_back({"view", {0, 1, 0, 0, false, 1}, 0, view});
        if (std::getenv("PROBE_ONLY") != nullptr)
            cases.resize(1);
    }
    // Seven day pictures, then dull, night, moon, grandfinal, match and matchnight: 13 lines of
    // output, the number the test expects. PROBE_VIEW puts one more in front.
    for (int32_t ground = 0; ground < 7; ++ground)
        cases.push_back({"day", {ground, 1, 0, 0, false, 1}, 0, wing});
    cases.push_back({"dull", {2, 2, 0, 0, false, 1}, 1, end});
    cases.push_back({"night", {3, 0, 0, 0, false, 2}, 0, wing});
    cases.push_back({"moon", {0, 1, 0, 0, true, 1}, 0, wing});
    cases.push_back({"grandfinal", {4, 1, 6, 5, false, 1}, 0, end});
    const SceneCamera close{1, 300, 230, 2300, 7942, -200};
    cases.push_back({"match", {1, 1, 0, 0, false, 1}, 0, close, true});
    cases.push_back({"matchnight", {5, 0, 0, 0, false, 2}, 0, close, true});
    load_match_figures();
    int index = 0;
    for (const Case& k : cases) {
        // With PROBE_ONLY just the first case is drawn: the PROBE_VIEW one if given, otherwise day
        // on ground 0. Comparing addresses works because k refers to the element inside cases.
        if (std::getenv("PROBE_ONLY") != nullptr && &k != &cases[0])
            break;
        reset_model_instances();
        reset_shadows();
        reset_scene_lighting();
        reset_match_scene();
        draws = 0;
        // The scene's model table is loaded at start-up, before any match.
        if (k.posed)
            load_hw_models();
        scene.conditions = k.c;
        uint8_t weather = k.weather;
        // Needs the conditions and the restarted stream; the loads below depend on the folders
        // chosen here.
        choose_stadium_folders(k.c, weather, fixed_stream);
        set_default_render_states();
        load_sky_and_pitch();
        load_stadium();
        if (std::getenv("PROBE_DEBUG") != nullptr)
            std::printf("sky %zu pitch %zu stadium %zu passes %d folders %s %s %s\n",
                        scene.sky.model ? scene.sky.model->meshes.size() : 0,
                        scene.pitch.model ? scene.pitch.model->meshes.size() : 0,
                        scene.stadium.model ? scene.stadium.model->meshes.size() : 0, texture_passes.count,
                        scene.sky_folder, scene.pitch_folder, scene.stadium_folder);
        if (std::getenv("PROBE_DEBUG") != nullptr)
            for (int32_t t = 0; t < texture_passes.count; ++t) {
                // The bounds start inside out, so the first vertex replaces both ends. A pass
                // without vertices prints these start values beside a count of 0.
                float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
                int n = 0;
                // The three instances keep their vertices in batches indexed by texture pass, so
                // one t picks the same pass in each.
                for (ModelInstance* in : {&scene.sky, &scene.pitch, &scene.stadium})
                    for (const auto& v : in->batches[t].vertices) {
                        const float p[3] = {v.x, v.y, v.z};
                        for (int i = 0; i < 3; ++i) {
                            lo[i] = std::min(lo[i], p[i]);
                            hi[i] = std::max(hi[i], p[i]);
                        }
                        ++n;
                    }
                std::printf("  pass %d %s slot %d verts %d x %.0f..%.0f y %.0f..%.0f z %.0f..%.0f\n", t,
                            texture_passes.rows[t].path, int(texture_passes.rows[t].slot), n, lo[0], hi[0],
                            lo[1], hi[1], lo[2], hi[2]);
            }
        // Cleared first so that the overlay pass of a posed case cannot carry over into the next
        // one.
        scene.hooks = SceneHooks{};
        camera = k.view;
        scene.hooks.camera = fixed_camera;
        if (k.posed) {
            pose_match(k.c, 9);
            scene.hooks.overlay_pass = orb::presentation::hw_overlay_pass;
        }
        hw_begin_scene();
        gl_clear(0);
        draw_hw_scene();
        hw_end_scene();
        host::Device3D* device = get_hw_device();
        host::Surface* target = framework.frame.render_target;
        if (device == nullptr || target == nullptr)
            return 4;
        host::RasterFormat format;
        host::raster_format_of(target->pixel_format(), &format);
        host::SurfaceDesc desc;
        // DirectDraw structures carry their own size, which must be filled in before the call.
        desc.size = host::SURFACE_DESC_SIZE;
        if (target->lock(nullptr, &desc, host::DDLOCK_WAIT | host::DDLOCK_READONLY) != host::DD_OK)
            return 5;
        // A view of the locked memory, not a copy, so it may be read only until the unlock below.
        // Rows are desc.pitch bytes apart, which can be more than the width needs.
        const host::RasterImage image{format, int32_t(desc.width), int32_t(desc.height), desc.pitch,
                                      static_cast<uint8_t*>(desc.surface)};
        std::vector<uint32_t> rgb;
        // An FNV-1a style hash taken over whole 24-bit words instead of bytes. It wraps at 64 bits
        // and depends on pixel order, so moved pixels change it as well as recoloured ones.
        uint64_t sum = 0xCBF29CE484222325ull;
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                // The top byte is dropped, so alpha affects neither the checksum nor the picture.
                const uint32_t word = host::raster_read_argb(image, x, y) & 0xFFFFFF;
                rgb.push_back(word);
                sum = (sum ^ word) * 0x100000001B3ull;
            }
        target->unlock(desc.surface);
        char name[64];
        // The index keeps names unique and in drawing order: the dull case on ground 2 follows
        // seven day cases and becomes hwscene-07-dull-2.png.
        std::snprintf(name, sizeof name, "hwscene-%02d-%s-%d.png", index++, k.name, k.c.ground);
        if (!host::write_png(std::string(argv[2]) + "/" + name, uint32_t(image.width), uint32_t(image.height),
                             rgb))
            return 6;
        // The test takes the 16 characters after the first space as the checksum, so the name must
        // hold no space and the sum must keep its zero padding.
        std::printf("%s %016llx passes %d\n", name, static_cast<unsigned long long>(sum),
                    texture_passes.count);
        // Flipped only after the read-back, so the pixels saved are those just drawn.
        flip_hw_screen();
        free_match_scene();
        release_texture_passes();
        if (k.posed)
            free_hw_models();
    }
    // Flushed by hand so the printed lines are out before exit_process ends the program.
    std::fflush(stdout);
    host::exit_process(0);
}
