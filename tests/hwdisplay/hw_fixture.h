// The hardware display brought up headless in a 640 x 480 window on the default device lists, its
// device recording the states it is sent; everything of the display forgotten afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/program.h"
#include "frontend/flow.h"
#include "host/device3d.h"
#include "host/device_list.h"
#include "host/raster.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_table.h"
#include "support/png.h"
#include "support/support.h"

namespace orbtest {

// The framework's render target as 0x00RRGGBB words, row by row.
inline std::vector<uint32_t> render_target_words(int32_t* width, int32_t* height) {
    host::Surface* target = orb::hwdisplay::framework.frame.render_target;
    host::RasterFormat format;
    EXPECT_TRUE(host::raster_format_of(target->pixel_format(), &format));
    host::SurfaceDesc desc;
    desc.size = host::SURFACE_DESC_SIZE;
    EXPECT_EQ(target->lock(nullptr, &desc, host::DDLOCK_WAIT | host::DDLOCK_READONLY), host::DD_OK);
    const host::RasterImage image{format, int32_t(desc.width), int32_t(desc.height), desc.pitch,
                                  static_cast<uint8_t*>(desc.surface)};
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            words.push_back(host::raster_read_argb(image, x, y) & 0xFFFFFF);
    target->unlock(desc.surface);
    *width = image.width;
    *height = image.height;
    return words;
}

// A picture's checksum (FNV-1a over its words' bytes), kept by the tests as a regression guard.
inline uint64_t picture_checksum(const std::vector<uint32_t>& words) {
    uint64_t hash = 1469598103934665603ull;
    for (const uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8) {
            hash ^= (word >> shift) & 0xFF;
            hash *= 1099511628211ull;
        }
    return hash;
}

// Writes the picture to the build's screenshots folder as NAME.png, to be looked at.
inline void save_screenshot(const std::vector<uint32_t>& words, int32_t width, int32_t height,
                            const std::string& name) {
    const std::string dir = orbtest::bin_dir() + "/screenshots";
    std::filesystem::create_directories(dir);
    EXPECT_TRUE(write_png(dir + "/" + name + ".png", uint32_t(width), uint32_t(height), words));
}

class HeadlessHwDisplay : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        host::reset_windows();
        host::reset_display_host();
        saved = host::device_list_host();
        host::device_list_host() = host::default_device_list(true);
        orb::hwdisplay::reset_device_choice();
        orb::base::reset_quit_request();
        orb::hwdisplay::reset_texture_table();
        orb::hwdisplay::setup_hw_display(0, 0, 0, 1);
        ASSERT_NE(orb::hwdisplay::get_hw_device(), nullptr);
        orb::hwdisplay::reset_hw_render_layer();
        orb::hwdisplay::get_hw_device()->record_states(true);
    }
    void TearDown() override {
        orb::hwdisplay::reset_hw_render_layer();
        orb::hwdisplay::reset_texture_table();
        orb::hwdisplay::release_card_texture_list();
        orb::hwdisplay::reset_hw_camera();
        orb::hwdisplay::reset_hw_display();
        orb::hwdisplay::reset_device_choice();
        host::device_list_host() = saved;
        EXPECT_EQ(host::live_display_objects(), 0u);
        host::reset_windows();
        host::reset_display_host();
        unsetenv("XDG_CONFIG_HOME");
    }
    // The states sent since the last call.
    std::vector<host::StateSend> sent() {
        std::vector<host::StateSend> out = orb::hwdisplay::get_hw_device()->sent_states();
        orb::hwdisplay::get_hw_device()->record_states(true);
        return out;
    }
    TempDir config;
    host::DeviceListHost saved;
};

} // namespace orbtest
