// The hardware display brought up headless in a 640 x 480 window on the default device lists, its
// device recording the states it is sent; everything of the display forgotten afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "frontend/flow.h"
#include "host/device3d.h"
#include "host/device_list.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/hw_display.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/texture_table.h"
#include "support/support.h"

namespace orbtest {

class HeadlessHwDisplay : public testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        host::reset_windows();
        host::reset_display_host();
        saved = host::device_list_host();
        host::device_list_host() = host::default_device_list(true);
        orb::hwdisplay::reset_device_choice();
        orb::frontend::reset_quit_request();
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
