#include "presentation/radar.h"

#include <cmath>
#include <cstdlib>

#include "gfx2d/palette_map.h"
#include "gfx2d/trig.h"
#include "match/field.h"
#include "match/records.h"
#include "match/setup.h"
#include "matchdisplay/ground_shapes.h"
#include "presentation/cameras.h"
#include "presentation/match_loop.h"
#include "presentation/stubs.h"

namespace orb::presentation {
namespace {

namespace pm = gfx2d::palette_map;

constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 480;
constexpr int32_t ORBIT_QUARTER = 4096;
constexpr int32_t RADAR_PICTURE_SIZE = 64;
constexpr int32_t POST_COUNT = 8;
// The goal and behind posts of both ends, in camera units.
constexpr int32_t POSTS[POST_COUNT][2] = {{9594, -320}, {9594, 320},  {-9594, -320}, {-9594, 320},
                                          {9552, 960},  {9552, -960}, {-9552, 960},  {-9552, -960}};
constexpr uint8_t TEAM_DOTS[2] = {pm::RADAR_HOME_DOT, pm::RADAR_AWAY_DOT};
constexpr uint8_t TEAM_BLOCKS[2] = {pm::RADAR_HOME_BLOCK, pm::RADAR_AWAY_BLOCK};

struct Page {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
    void put(int32_t x, int32_t y, uint8_t colour) const {
        if (x >= 0 && x < width && y >= 0 && y < height)
            pixels[static_cast<ptrdiff_t>(y) * pitch + x] = colour;
    }
    void fill(int32_t left, int32_t top, int32_t columns, int32_t rows, uint8_t colour) const {
        for (int32_t r = 0; r < rows; ++r)
            for (int32_t c = 0; c < columns; ++c)
                put(left + c, top + r, colour);
    }
};

void rotated(const RadarPlacement& radar, int32_t x, int32_t z, int32_t* column, int32_t* row) {
    int32_t rx = 0;
    int32_t ry = 0;
    int32_t rz = 0;
    gfx2d::rotate_point_xz(-x, 0, z, &rx, &ry, &rz, radar.angle);
    *column = radar.centre_x - rx;
    *row = radar.centre_y - rz;
}

} // namespace

RadarPlacement radar_placement(int32_t page_width, int32_t angle) {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    gfx2d::rotate_point_xz(RADAR_HALF_WIDTH, 0, RADAR_HALF_HEIGHT, &x, &y, &z, angle);
    RadarPlacement radar{};
    radar.half_width = std::abs(x);
    radar.half_height = std::abs(z);
    radar.centre_x = page_width - radar.half_width - RADAR_MARGIN;
    radar.centre_y = radar.half_height + RADAR_MARGIN;
    radar.angle = angle;
    return radar;
}

void radar_pixel(const RadarPlacement& radar, int32_t x, int32_t y, int32_t* column, int32_t* row) {
    // The field's half length 24576 becomes 100 pixels, its half width 16384 66.5.
    const auto X = static_cast<int32_t>(std::lround(x * 0.390625 * 200 * 0.00005208333333333334));
    const auto Z = static_cast<int32_t>(std::lround(y * 0.390625 * 133 * 0.000078125));
    rotated(radar, X, Z, column, row);
}

void draw_radar() {
    int32_t pitch = 0;
    if (uint8_t* page = lock_back_page(&pitch)) {
        draw_radar_into(page, pitch, PAGE_WIDTH, PAGE_HEIGHT);
        unlock_back_page(page);
    }
}

void draw_radar_into(uint8_t* screen, int32_t pitch, int32_t width, int32_t height) {
    const match::MatchState& state = match::match_state;
    const RadarPlacement radar =
        radar_placement(width, camera_type == 8 ? orbit_direction * ORBIT_QUARTER : 0);
    const Page page{screen, pitch, width, height};
    if (match::radar_texture != nullptr && match::radar_blend_table != nullptr)
        matchdisplay::scan_circle_spans(radar.centre_x, radar.centre_y, radar.half_width, radar.half_height,
                                        screen, static_cast<const uint8_t*>(match::radar_texture),
                                        RADAR_PICTURE_SIZE, RADAR_PICTURE_SIZE,
                                        static_cast<const uint8_t*>(match::radar_blend_table));
    const int32_t per_team = match::used_team_slots();
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int slot = 0; slot < per_team; ++slot) {
            const match::MatchPlayer& player = state.teams[t].players[slot].player;
            if (match::inside_field(player.x, player.y) == 0)
                continue;
            int32_t column = 0;
            int32_t row = 0;
            radar_pixel(radar, player.x, player.y, &column, &row);
            if (replay_viewing == 0 && player.controller != 0)
                page.fill(column - 1, row - 2, 4, 4, TEAM_BLOCKS[t]);
            page.fill(column, row - 1, 2, 2, TEAM_DOTS[t]);
        }
    const match::MatchPlayer* holder = match::player_at(state.roles.ball_carrier);
    if (holder == nullptr)
        holder = match::player_at(state.roles.set_kicker);
    int32_t column = 0;
    int32_t row = 0;
    if (holder == nullptr) {
        const auto bx = static_cast<int16_t>(state.ball.x >> 16);
        const auto by = static_cast<int16_t>(state.ball.y >> 16);
        if (match::inside_field(bx, by) != 0) {
            radar_pixel(radar, bx, by, &column, &row);
            page.fill(column, row - 1, 2, 2, pm::RADAR_BALL);
        }
    } else if (match::inside_field(holder->x, holder->y) != 0) {
        radar_pixel(radar, holder->x, holder->y, &column, &row);
        // A hollow square round the man with the ball.
        for (int32_t i = -1; i <= 2; ++i) {
            page.put(column + i, row - 2, pm::RADAR_BALL);
            page.put(column + i, row + 1, pm::RADAR_BALL);
            page.put(column - 1, row + i - 1, pm::RADAR_BALL);
            page.put(column + 2, row + i - 1, pm::RADAR_BALL);
        }
    }
    for (const auto& post : POSTS) {
        rotated(radar, post[0] * 200 / 19200, post[1] * 133 / 12800, &column, &row);
        page.fill(column - 1, row - 2, 4, 4, post[0] > 0 ? pm::RADAR_AWAY_DOT : pm::RADAR_HOME_DOT);
    }
}

void draw_ground_markers(uint8_t*) {}
void draw_carrier_arrows(uint8_t*) {}

} // namespace orb::presentation
