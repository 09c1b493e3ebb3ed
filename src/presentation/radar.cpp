/*
 * Lays the match aids over the picture: a radar, markers on the grass and a carrier's option
 * arrows. The software radar maps world points to pixels, turns them with the orbit camera and
 * writes palette indices into a locked page; the hardware radar queues sprites on the draw lists
 * and fades them through a counter kept in match_loop. Markers and arrows are worked out afresh
 * from the match state on each call, and pictures that are not loaded are skipped. Later drawing
 * covers earlier drawing, so the order of calls decides what stays visible.
 */
#include "presentation/radar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/data_set.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/palette_map.h"
#include "gfx2d/trig.h"
#include "match/ball.h"
#include "match/field.h"
#include "match/grids.h"
#include "match/maths.h"
#include "match/records.h"
#include "match/setup.h"
#include "matchdisplay/ground_shapes.h"
#include "platform/controllers.h"
#include "players/contact_planning.h"
#include "players/human_control.h"
#include "presentation/cameras.h"
#include "presentation/hud.h"
#include "presentation/match_loop.h"
#include "presentation/panels.h"
#include "presentation/replay.h"

namespace orb::presentation {
namespace {

namespace pm = gfx2d::palette_map;

// draw_radar hands these to draw_radar_into as the clipping bounds, so the locked page must be at
// least this large.
constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 480;
// A quarter turn in 16384ths. orbit_direction counts quarters, so direction 3 becomes an angle of
// 12288.
constexpr int32_t ORBIT_QUARTER = 4096;
constexpr int32_t RADAR_PICTURE_SIZE = 64;
constexpr int32_t POST_COUNT = 8;
// The goal and behind posts of both ends, in camera units.
constexpr int32_t POSTS[POST_COUNT][2] = {{9594, -320}, {9594, 320},  {-9594, -320}, {-9594, 320},
                                          {9552, 960},  {9552, -960}, {-9552, 960},  {-9552, -960}};
// Both colour tables are indexed by team, home first. The block colour goes under the dot of a man
// who has a controller.
constexpr uint8_t TEAM_DOTS[2] = {pm::RADAR_HOME_DOT, pm::RADAR_AWAY_DOT};
constexpr uint8_t TEAM_BLOCKS[2] = {pm::RADAR_HOME_BLOCK, pm::RADAR_AWAY_BLOCK};

// A borrowed view of the locked page: it neither locks nor frees. pitch is the distance in bytes
// from one row to the next and may be larger than width.
struct Page {
    uint8_t* pixels;
    int32_t pitch;
    int32_t width;
    int32_t height;
    // Clipping sits here, so callers may place shapes partly or wholly off the page. The row is
    // widened before the multiplication, so the offset is computed at pointer width.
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

// Turns a radar offset about the radar's centre. x is negated going in and the result is
// subtracted coming out, so with no turn the column is centre_x + x and the row is centre_y - z:
// positive z goes up the page.
void rotated(const RadarPlacement& radar, int32_t x, int32_t z, int32_t* column, int32_t* row) {
    int32_t rx = 0;
    int32_t ry = 0;
    int32_t rz = 0;
    gfx2d::rotate_point_xz(-x, 0, z, &rx, &ry, &rz, radar.angle);
    *column = radar.centre_x - rx;
    *row = radar.centre_y - rz;
}

} // namespace

// Turns one corner of the unturned map and takes its distances from the centre as the new half
// sizes, which holds for whole quarter turns. On a 640 page angle 0 gives half sizes 100 and 66
// with the centre at 520, 86; a quarter turn swaps them and moves the centre to 554, 120.
RadarPlacement radar_placement(int32_t page_width, int32_t angle) {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    gfx2d::rotate_point_xz(RADAR_HALF_WIDTH, 0, RADAR_HALF_HEIGHT, &x, &y, &z, angle);
    RadarPlacement radar{};
    // The turned corner can land in any quadrant, so its signs are dropped to leave plain sizes.
    radar.half_width = std::abs(x);
    radar.half_height = std::abs(z);
    radar.centre_x = page_width - radar.half_width - RADAR_MARGIN;
    radar.centre_y = radar.half_height + RADAR_MARGIN;
    radar.angle = angle;
    return radar;
}

// Scales in unturned radar pixels first and turns afterwards. Halfway along the field, x 12288 and
// y 0, scales to 50, which on an unturned 640 page is column 570, row 86.
void radar_pixel(const RadarPlacement& radar, int32_t x, int32_t y, int32_t* column, int32_t* row) {
    // The field's half length 24576 becomes 100 pixels, its half width 16384 66.5.
    const auto X = static_cast<int32_t>(std::lround(x * 0.390625 * 200 * 0.00005208333333333334));
    // lround takes halves away from zero, so the two sides stay symmetrical: 66.5 becomes 67 and
    // -66.5 becomes -67.
    const auto Z = static_cast<int32_t>(std::lround(y * 0.390625 * 133 * 0.000078125));
    rotated(radar, X, Z, column, row);
}

// When the page cannot be locked the radar is left out of this frame. The unlock needs the same
// pointer the lock returned.
void draw_radar() {
    int32_t pitch = 0;
    if (uint8_t* page = lock_back_page(&pitch)) {
        draw_radar_into(page, pitch, PAGE_WIDTH, PAGE_HEIGHT);
        unlock_back_page(page);
    }
}

// The caller holds the page lock. The picture goes down first, then the men, the ball mark and the
// posts, each over what came before.
void draw_radar_into(uint8_t* screen, int32_t pitch, int32_t width, int32_t height) {
    const match::MatchState& state = match::match_state;
    // The placement is recomputed on each call, so the map follows orbit_direction at once. Camera
    // types other than 8 leave it unturned.
    const RadarPlacement radar =
        radar_placement(width, camera_type == 8 ? orbit_direction * ORBIT_QUARTER : 0);
    const Page page{screen, pitch, width, height};
    // The oval needs both its picture and its blend table; without either the dots are still
    // drawn, straight over the match.
    if (match::radar_texture != nullptr && match::radar_blend_table != nullptr)
        matchdisplay::scan_circle_spans(radar.centre_x, radar.centre_y, radar.half_width, radar.half_height,
                                        screen, static_cast<const uint8_t*>(match::radar_texture),
                                        RADAR_PICTURE_SIZE, RADAR_PICTURE_SIZE,
                                        static_cast<const uint8_t*>(match::radar_blend_table));
    const int32_t per_team = match::used_team_slots();
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int slot = 0; slot < per_team; ++slot) {
            const match::MatchPlayer& player = state.teams[t].players[slot].player;
            // A man outside the field would get a dot outside the oval, so he is left off.
            if (match::inside_field(player.x, player.y) == 0)
                continue;
            int32_t column = 0;
            int32_t row = 0;
            radar_pixel(radar, player.x, player.y, &column, &row);
            // The 4 by 4 block is centred on the 2 by 2 dot drawn next and leaves a one-pixel rim
            // round it. It is held back in a replay because recorded frames do not carry who
            // controlled whom.
            if (replay_viewing == 0 && player.controller != 0)
                page.fill(column - 1, row - 2, 4, 4, TEAM_BLOCKS[t]);
            page.fill(column, row - 1, 2, 2, TEAM_DOTS[t]);
        }
    // A set kicker stands in as the man with the ball when there is no carrier. The ball gets its
    // own dot only when neither exists.
    const match::MatchPlayer* holder = match::player_at(state.roles.ball_carrier);
    if (holder == nullptr)
        holder = match::player_at(state.roles.set_kicker);
    int32_t column = 0;
    int32_t row = 0;
    if (holder == nullptr) {
        // The ball is in 16.16 fixed point; dropping the low 16 bits gives the whole world units
        // that the players' coordinates use.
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
            // With i from -1 to 2 the four lines cover columns column-1 to column+2 and rows row-2
            // to row+1. That is the rim of the controlled man's block, so his team dot stays
            // visible inside.
            page.put(column + i, row - 2, pm::RADAR_BALL);
            page.put(column + i, row + 1, pm::RADAR_BALL);
            page.put(column - 1, row + i - 1, pm::RADAR_BALL);
            page.put(column + 2, row + i - 1, pm::RADAR_BALL);
        }
    }
    for (const auto& post : POSTS) {
        // The posts are already in camera units, so the 0.390625 step of radar_pixel is skipped.
        // Integer division drops fractions towards zero, which keeps both ends alike: 9594 becomes
        // 99 and -9594 becomes -99.
        rotated(radar, post[0] * 200 / 19200, post[1] * 133 / 12800, &column, &row);
        page.fill(column - 1, row - 2, 4, 4, post[0] > 0 ? pm::RADAR_AWAY_DOT : pm::RADAR_HOME_DOT);
    }
}

namespace {

// In these phases the hardware radar fades out; in the others it fades in. The software radar does
// not ask.
bool radar_hidden_phase(uint8_t phase) {
    return phase == 10 || phase == 11 || phase == 19 || phase == 20 || phase == 52 || phase == 57;
}

// A piece that is not loaded has handle 0 and is skipped, so a missing sprite costs only its own
// mark.
void queue_radar_piece(int32_t piece, int32_t x, int32_t y, uint32_t alpha) {
    if (const gfx2d::SpriteHandle sprite = panel_sprite(piece); sprite != 0)
        gfx2d::add_sprite_ex_if_enabled(reinterpret_cast<const uint8_t*>(sprite), x, y, gfx2d::PRINT_KIND,
                                        RADAR_HW_DEPTH, 256, 0, alpha);
}

} // namespace

// Takes no angle, so this map keeps its heading under the orbit camera. The far left of the field
// lands at 528 - 96 = 432 and the top at 74 - 64 = 10, which are RADAR_HW_LEFT and RADAR_HW_TOP.
void radar_hw_point(int32_t x, int32_t y, int32_t* column, int32_t* row) {
    // A 192 x 128 map: the field's half length 96 pixels, its half width 64.
    *column =
        static_cast<int32_t>(std::lround(x * 0.390625 * 192 * 0.00005208333333333334)) + RADAR_HW_CENTRE_X;
    *row = RADAR_HW_CENTRE_Y - static_cast<int32_t>(std::lround(y * 0.390625 * 128 * 0.000078125));
}

void draw_radar_hw() {
    namespace pieces = data_set::panel_pieces;
    // The replay view has let go of the HUD set's textures; its sprites would show as bare blocks.
    if (hud_sprite_textures_let_go())
        return;
    const match::MatchState& state = match::match_state;
    // A reference, because the fade has to last from frame to frame. It moves by 4 a call, so a
    // full fade takes 32 calls and the function should run once per drawn frame.
    uint32_t& fade = match_loop.radar_fade;
    // The test against 4 comes before the subtraction because the counter is unsigned: 3 - 4 would
    // wrap to a huge value.
    if (radar_hidden_phase(state.phase))
        fade = fade > 4 ? fade - 4 : 0;
    else
        fade = std::min<uint32_t>(fade + 4, 128);
    if (fade == 0)
        return;
    // The dots get twice the background's alpha, held to 255: a fade of 64 gives 128, and the full
    // 128 would give 256.
    const uint32_t dots = std::min<uint32_t>(2 * fade, 255);
    queue_radar_piece(pieces::RADAR_BACKGROUND, RADAR_HW_LEFT, RADAR_HW_TOP, fade);
    const auto place = [&](const match::MatchPlayer& man, int32_t piece) {
        if (match::inside_field(man.x, man.y) == 0)
            return;
        int32_t column = 0, row = 0;
        radar_hw_point(man.x, man.y, &column, &row);
        queue_radar_piece(piece, column, row, dots);
    };
    // Carrier and ball-holding official are recognised by address, so the loops below must walk
    // the live records by reference; a copied man would never match.
    const match::MatchPlayer* carrier = match::player_at(state.roles.ball_carrier);
    const int32_t per_team = match::used_team_slots();
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int slot = 0; slot < per_team; ++slot) {
            const match::MatchPlayer& man = state.teams[t].players[slot].player;
            // The carrier test comes first, so his dot replaces his team's dot and is not queued
            // on top of it.
            place(man, &man == carrier ? pieces::RADAR_CARRIER_DOT
                       : t == 0        ? pieces::RADAR_HOME_DOT
                                       : pieces::RADAR_AWAY_DOT);
        }
    const match::MatchPlayer* holding = match::player_at(state.roles.ball_official);
    for (const match::PlayerSlot& official : state.officials)
        place(official.player,
              &official.player == holding ? pieces::RADAR_OFFICIAL_BALL_DOT : pieces::RADAR_OFFICIAL_DOT);
    // The ball itself only while nobody holds it.
    if (carrier == nullptr && holding == nullptr) {
        const auto bx = static_cast<int16_t>(state.ball.x >> 16);
        const auto by = static_cast<int16_t>(state.ball.y >> 16);
        if (match::inside_field(bx, by) != 0) {
            int32_t column = 0, row = 0;
            radar_hw_point(bx, by, &column, &row);
            queue_radar_piece(pieces::RADAR_BALL, column, row, dots);
        }
    }
}

namespace {

constexpr int32_t MARKER_SIZE = 64;
constexpr int32_t ARROW_RADIUS = 237;
// arrow_textures holds the kick arrows at 0 to 7, the pass arrows at 8 to 15, and at 16 the
// scratch picture in which draw_carrier_arrows combines them.
constexpr int32_t ARROW_WORK = 16;
// The values index match::circle_textures, so their order must match the order of the pictures
// there.
enum Circle { RED_CROSS, YELLOW, YELLOW_CROSS, BLUE, SILVER, ORANGE, BLACK };
constexpr int CONTROLLER_COLOURS[4] = {BLUE, SILVER, ORANGE, BLACK};

// 256 world units make 100 display units.
int32_t display_units(int32_t world) {
    return static_cast<int32_t>(std::lround(world * 0.390625));
}

// A marker picture flat on the grass at a world point; texel 0 leaves the grass.
void lay_picture(uint8_t* screen, const void* picture, int32_t x, int32_t y, int32_t radius) {
    // A marker whose picture is not loaded is simply not drawn.
    if (picture == nullptr)
        return;
    matchdisplay::draw_world_shape_b(display_units(x), 0, display_units(y), radius, screen,
                                     static_cast<const uint8_t*>(picture), MARKER_SIZE, MARKER_SIZE, nullptr);
}

void lay_circle(uint8_t* screen, int circle, int32_t x, int32_t y, int32_t radius) {
    lay_picture(screen, match::circle_textures[circle], x, y, radius);
}

// The buffer has the full SET_PLAY_SPOTS_MAX, so no spot is cut off. A team without a controller
// yields none.
void lay_set_play_spots(uint8_t* screen) {
    for (int t = 0; t < match::TEAM_COUNT; ++t) {
        int32_t spots[SET_PLAY_SPOTS_MAX][2];
        const int32_t n = set_play_spots(t, spots, SET_PLAY_SPOTS_MAX);
        for (int32_t i = 0; i < n; ++i)
            lay_circle(screen, t == 0 ? BLACK : ORANGE, spots[i][0], spots[i][1], 74);
    }
}

void landing_cross(uint8_t* screen) {
    const match::MatchBall& ball = match::match_state.ball;
    if (landing_marked())
        lay_circle(screen, YELLOW_CROSS, ball.landing_x, ball.landing_y, landing_marker_radius());
}

void controlled_markers(uint8_t* screen) {
    for (int c = 0; c < platform::CONTROLLER_COUNT; ++c) {
        const platform::ControllerState& record = platform::controllers.records[c];
        // The first reference is the controller's active man. When it names nobody, the
        // controller's other references are skipped as well.
        match::MatchPlayer* active = match::player_at(record.players[0]);
        if (active == nullptr)
            continue;
        if (contest_planned(*active) || active->marker_flag != 0)
            lay_circle(screen, RED_CROSS, active->x, active->y, 62);
        for (const uint32_t ref : record.players) {
            match::MatchPlayer* player = match::player_at(ref);
            if (player == nullptr)
                continue;
            // The mask keeps the colour index within the four entries. The smaller yellow circle
            // for a flagged man goes on top of this one.
            lay_circle(screen, CONTROLLER_COLOURS[c & 3], player->x, player->y, 74);
            if (player->marker_flag != 0)
                lay_circle(screen, YELLOW, player->x, player->y, 62);
        }
    }
}

} // namespace

// Guarantees that a caller with a full-sized table gets every spot of every pattern.
static_assert(SET_PLAY_SPOTS_MAX >= match::SET_PLAY_PATTERNS * match::SET_PLAY_PATTERN_SPOTS);

// Finds a base point 2048 units from the mark along heading h, then offsets each spot sideways by
// its first number and back towards the mark by its second. The return value is the number of
// entries written.
int32_t set_play_spots(int team_index, int32_t spots[][2], int32_t room) {
    const match::MatchState& state = match::match_state;
    const match::MatchTeam& team = state.teams[team_index];
    if (team.controller_count == 0)
        return 0;
    const auto h = static_cast<uint8_t>(team.set_play_points[4]);
    // A quarter turn below h in 256ths. The byte wraps, so h 16 gives 208.
    const auto side = static_cast<uint8_t>(h - 64);
    const int32_t base_x = state.mark.x + match::sin_mul(h, 2048);
    const int32_t base_y = state.mark.y + match::cos_mul(h, 2048);
    // Flips the sideways offset for the second team, so both teams share one set of patterns.
    const int32_t mirror = team_index == 0 ? 1 : -1;
    int32_t n = 0;
    // The team's pattern count comes from its plan; the table holds no more than it has.
    const int patterns = std::min<int>(std::max<int>(team.plan.pattern, 0) + 1, match::SET_PLAY_PATTERNS);
    // Patterns add up: pattern 2 lays out patterns 0, 1 and 2. A negative pattern counts as 0 and
    // lays out the first.
    for (int p = 0; p < patterns; ++p)
        for (const auto& spot : state.set_play_patterns[p].offsets) {
            // A 0, 0 pair ends its pattern early; the loop then goes on with the next pattern.
            if (spot[0] == 0 && spot[1] == 0)
                break;
            // Tested before the write, so a short table is filled and never overrun.
            if (n == room)
                return n;
            spots[n][0] = base_x + mirror * match::sin_mul(side, spot[0]) - match::sin_mul(h, spot[1]);
            spots[n][1] = base_y + mirror * match::cos_mul(side, spot[0]) - match::cos_mul(h, spot[1]);
            ++n;
        }
    return n;
}

bool set_shot_aim_phase(uint8_t phase) {
    return phase == 8 || phase == 42 || phase == 56 || (phase >= 61 && phase <= 72);
}

// An aimed kick is marked until its first bounce. A handball or an umpire's bounce is marked while
// the bounce count equals the expected one. Both also need the ball to be active.
bool landing_marked() {
    const match::MatchBall& ball = match::match_state.ball;
    const bool aimed = (ball.state & match::BALL_AIMED_KICK) != 0 && ball.bounce_count == 0;
    const bool bouncing = (ball.state & (match::BALL_HANDBALL | match::BALL_BOUNCED_BY_UMPIRE)) != 0 &&
                          ball.bounce_count == match::match_state.expected_bounce_count;
    return (aimed || bouncing) && (ball.flags & match::BALL_FLAG_ACTIVE) != 0;
}

// The height's whole units are scaled by 10/256 and added to a smallest radius of 25, so the
// marker shrinks as the ball falls: height 512 gives 45, height 0 gives 25.
int32_t landing_marker_radius() {
    return static_cast<int32_t>(std::lround((match::match_state.ball.z >> 16) * 0.0390625)) + 25;
}

// The last question asked counts. Asked without side effects: a frame drawn more or less often must not
// change the match.
bool contest_planned(match::MatchPlayer& player) {
    // The range check comes before team_index is used on team_options.
    const int team = player.team_index;
    if (team < 0 || team >= match::TEAM_COUNT || match::ball_free_in_air() == 0 ||
        match::team_options[team].can_intercept_circle == 0)
        return false;
    bool plan = false;
    if (match::MatchPlayer* ahead = match::player_at(match::player_ahead(player)))
        plan = players::contest_leap_possible(player, 71, ahead) != 0;
    // Each later answer overwrites the earlier one. In ai_state 1 to 12 both of these questions
    // are asked and the last decides; from 13 up this one stands.
    if (player.ai_state != 0)
        plan = players::contest_leap_possible(player, 60, nullptr) != 0;
    if (player.ai_state < 13)
        plan = players::contest_leap_possible(player, 59, nullptr) != 0;
    return plan;
}

// Adding half an eighth rounds to the nearest direction, and the mask closes the circle: 15 gives
// 0, 16 gives 1, and 250 gives 8, which wraps to 0.
int32_t arrow_direction(int32_t heading) {
    return ((heading + 16) >> 5) & 7;
}

namespace {

// The software arrows turn with the orbit view.
int32_t view_arrow_direction(int32_t heading) {
    int32_t direction = arrow_direction(heading);
    // A quarter turn of the orbit is two eighths: direction 7 with one quarter becomes 9 and wraps
    // to 1.
    if (camera_type == 8)
        direction = (direction + 2 * orbit_direction) & 7;
    return direction;
}

} // namespace

// The carrier's circle is drawn last and so lies over the others. It is also the one marker a
// replay shows.
void draw_ground_markers(uint8_t* screen) {
    match::MatchState& state = match::match_state;
    if (replay_viewing == 0) {
        if (state.phase == 39)
            lay_set_play_spots(screen);
        landing_cross(screen);
        controlled_markers(screen);
        const match::MatchPlayer* kicker = match::player_at(state.roles.set_kicker);
        // The aim is shown for a kicker with a controller, in the aiming phases, and while his
        // kick_action differs from the ball's kick_type.
        if (set_shot_aim_phase(state.phase) && kicker != nullptr && kicker->controller != 0 &&
            kicker->kick_action != static_cast<uint8_t>(state.ball.kick_type))
            lay_picture(screen, match::target_texture, kicker->aim_x, kicker->aim_y, 100);
    }
    if (const match::MatchPlayer* carrier = match::player_at(state.roles.ball_carrier))
        lay_circle(screen, YELLOW, carrier->x, carrier->y, 62);
}

// The options' arrows are merged into one scratch picture and blended onto the grass in a single
// pass. The chosen kick's arrow then goes on top, unblended.
void draw_carrier_arrows(uint8_t* screen) {
    const match::MatchState& state = match::match_state;
    const match::MatchPlayer* carrier = match::player_at(state.roles.ball_carrier);
    auto* work = static_cast<uint8_t*>(match::arrow_textures[ARROW_WORK]);
    if (replay_viewing != 0 || carrier == nullptr || carrier->controller == 0 || work == nullptr)
        return;
    // The scratch picture still holds the arrows of the previous call.
    std::memset(work, 0, MARKER_SIZE * MARKER_SIZE);
    // One arrow per direction: headings 0 and 10 both round to direction 0, and adding that
    // picture twice would make it look like an overlap.
    bool shown[8] = {};
    bool combined = false;
    int chosen = -1;
    const match::CarrierOptions& options = state.carrier_options;
    // Key 0 ends the list, so entries after it are not read.
    for (int i = 0; i < match::CARRIER_OPTION_SLOTS && options.kick_options[i].key != 0; ++i) {
        const int32_t direction = view_arrow_direction(options.kick_options[i].heading);
        // Key -1 marks the chosen kick. It is kept out of the blend and out of shown, so another
        // option in the same direction still gets its blended arrow beneath.
        if (options.kick_options[i].key == -1) {
            chosen = direction;
            continue;
        }
        const auto* arrow = static_cast<const uint8_t*>(match::arrow_textures[direction]);
        if (shown[direction] || arrow == nullptr)
            continue;
        shown[direction] = true;
        combined = true;
        // The blend has four rows: overlapping arrows stay on its last one.
        for (int t = 0; t < MARKER_SIZE * MARKER_SIZE; ++t)
            work[t] = static_cast<uint8_t>(std::min(3, work[t] + std::min<int>(arrow[t], 3)));
    }
    // Cleared between the lists, so a pass may point the same way as a kick. Its texels then
    // replace the kick's where the two overlap.
    std::fill(std::begin(shown), std::end(shown), false);
    for (int i = 0; i < match::CARRIER_OPTION_SLOTS && options.pass_options[i].key != 0; ++i) {
        const int32_t direction = view_arrow_direction(options.pass_options[i].heading);
        const auto* arrow = static_cast<const uint8_t*>(match::arrow_textures[8 + direction]);
        if (shown[direction] || arrow == nullptr)
            continue;
        shown[direction] = true;
        combined = true;
        // Pass arrows take the blue row of the blend, whatever colours their pictures hold.
        for (int t = 0; t < MARKER_SIZE * MARKER_SIZE; ++t)
            if (arrow[t] != 0)
                work[t] = 2;
    }
    const int32_t x = display_units(carrier->x);
    const int32_t y = display_units(carrier->y);
    // Without the blend table the merged arrows are left out, but the chosen arrow below is still
    // drawn.
    if (combined && match::arrow_alpha_table != nullptr)
        matchdisplay::draw_world_shape_c(x, 0, y, ARROW_RADIUS, screen, work, MARKER_SIZE, MARKER_SIZE,
                                         static_cast<const uint8_t*>(match::arrow_alpha_table));
    if (chosen >= 0 && match::arrow_textures[chosen] != nullptr)
        matchdisplay::draw_world_shape_b(x, 0, y, ARROW_RADIUS, screen,
                                         static_cast<const uint8_t*>(match::arrow_textures[chosen]),
                                         MARKER_SIZE, MARKER_SIZE, nullptr);
}

} // namespace orb::presentation
