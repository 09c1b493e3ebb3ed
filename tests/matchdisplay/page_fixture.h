// A 640x480 8-bit page in memory with the screen's row table, the trigonometry tables and a view.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gfx2d/screen.h"
#include "gfx2d/trig.h"
#include "matchdisplay/spans.h"
#include "presentation/cameras.h"

class PageTest : public testing::Test {
protected:
    void SetUp() override {
        orb::gfx2d::build_sin_cos_tables();
        orb::gfx2d::set_screen_format(0, 0);
        set_view(0, 0, 0, 0, 0);
        // Each test starts from empty tables, whatever the one before left in them.
        orb::matchdisplay::span_table = {};
        orb::matchdisplay::outer_spans = {};
        orb::matchdisplay::boundary_spans = {};
    }

    // Camera position (camera units), heading and pitch (16384ths of a turn).
    static void set_view(int32_t x, int32_t height, int32_t z, int32_t yaw, int32_t pitch) {
        using namespace orb::presentation;
        camera_x = x;
        camera_height = height;
        camera_z = z;
        camera_yaw = yaw;
        camera_pitch = pitch;
    }

    uint8_t* screen() { return page.data(); }
    uint8_t at(int32_t x, int32_t y) const { return page[static_cast<size_t>(y) * 640 + x]; }
    void clear(uint8_t value) { std::fill(page.begin(), page.end(), value); }
    // Columns of a row holding `value`, as [first, last]; {-1, -1} when none.
    std::pair<int32_t, int32_t> run(int32_t y, uint8_t value) const {
        int32_t first = -1;
        int32_t last = -1;
        for (int32_t x = 0; x < 640; ++x)
            if (at(x, y) == value) {
                if (first < 0)
                    first = x;
                last = x;
            }
        return {first, last};
    }
    size_t count(uint8_t value) const {
        return static_cast<size_t>(std::count(page.begin(), page.end(), value));
    }

    // Exactly the page: a write beyond it is a heap overflow that the sanitiser reports.
    std::vector<uint8_t> page = std::vector<uint8_t>(640 * 480, 0);
};
