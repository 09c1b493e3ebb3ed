/*
 * Loads, places, draws and frees the objects of the 3D match: stadium, sky, pitch, players, ball
 * and markers, all held in the global scene. Shared models come first, then the choice of folders,
 * then sky and pitch, then the stadium, because each step reads what the one before left in scene.
 * Objects bind texture passes as they load, so load order decides draw order. In a frame the place
 * functions fill pool entries and mark them active, and draw_hw_scene walks the passes, drawing
 * from every object the triangles that use the selected texture.
 */
#include "hwdisplay/match_scene.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "base/data_set.h"
#include "base/settings.h"
#include "host/clock.h"
#include "hwdisplay/hw_camera.h"
#include "hwdisplay/render_layer.h"
#include "hwdisplay/scene_lighting.h"
#include "hwdisplay/shadows.h"
#include "match/maths.h"
#include "match/records.h"
#include "players/skeleton.h"
#include "teams/competition_state.h"
#include "teams/match_settings.h"

namespace orb::hwdisplay {

MatchScene scene;

#define PGF "3d display\\pgfs\\"
// The order is an index that create_record_model computes. Each hair style has nine rows, three
// scales of three detail levels, so the four styles fill rows 0 to 35. Field umpires follow at 36
// to 38 and goal umpires at 39 to 41. Moving a row gives records the wrong model.
const ModelRow model_table[MODEL_TABLE_ROWS] = {
#define STYLE(name)                                                                                          \
    {PGF "highplayer_" name ".pgf", 0.9f, -1}, {PGF "midplayer_" name ".pgf", 0.9f, -1},                     \
        {PGF "lowplayer_" name ".pgf", 0.9f, -2}, {PGF "highplayer_" name ".pgf", 1.0f, -1},                 \
        {PGF "midplayer_" name ".pgf", 1.0f, -1}, {PGF "lowplayer_" name ".pgf", 1.0f, -2},                  \
        {PGF "highplayer_" name ".pgf", 1.1f, -1}, {PGF "midplayer_" name ".pgf", 1.1f, -1}, {               \
        PGF "lowplayer_" name ".pgf", 1.1f, -2                                                               \
    }
    STYLE("shorthair"),
    STYLE("longhair"),
    STYLE("curlyhair"),
    STYLE("baldhead"),
#undef STYLE
    {PGF "field_ump_high.pgf", 1.0f, -1},
    {PGF "field_ump_med.pgf", 1.0f, -1},
    {PGF "field_ump_low.pgf", 1.0f, -2},
    {PGF "goal_ump_high.pgf", 1.0f, -1},
    {PGF "goal_ump_med.pgf", 1.0f, -1},
    {PGF "goal_ump_low.pgf", 1.0f, -2},
};
#undef PGF

namespace {

#define TCAS "3d display\\tcas\\"
// The position here is the model number used by scene.marker_models and by the first column of
// MARKER_ORDER_COUNTS, so the three must change together.
constexpr const char* MARKER_PATHS[MARKER_MODELS] = {
    TCAS "airball.tfk",  TCAS "pip.tfk",     TCAS "catch.tfk",     TCAS "cir_green.tfk", TCAS "cir_blue.tfk",
    TCAS "cir_purp.tfk", TCAS "cir_red.tfk", TCAS "feet_blue.tfk", TCAS "feet_red.tfk"};
constexpr const char* COLOURED_ARROWS[4] = {TCAS "ar_blue.tfk", TCAS "ar_purp.tfk", TCAS "ar_red.tfk",
                                            TCAS "ar_green.tfk"};
constexpr const char* BAR_PATHS[4] = {TCAS "barred.tfk", TCAS "barmulti.tfk", TCAS "barblack.tfk",
                                      TCAS "barwhite.tfk"};
constexpr const char* INSTALL_PATHS[2] = {TCAS "install1.tfk", TCAS "install2.tfk"};
constexpr const char* MARK_RING = TCAS "markring.tfk";
constexpr const char* ARROW1 = TCAS "arrow1.tfk";
constexpr const char* ARROW2 = TCAS "arrow2.tfk";
constexpr const char* BOUNDARY[2] = {TCAS "boundry.tfk", TCAS "boundry2.tfk"};
constexpr const char* COIN = TCAS "coin.tfk";
constexpr const char* RED_BALL = TCAS "REDBALLHIGH.tfk";
constexpr const char* YELLOW_BALL = TCAS "YELLOWBALLHIGH.tfk";
constexpr const char* ARROW_O = TCAS "arrow_o.tfk";
constexpr const char* BOUNDARY_ARROWS[2] = {TCAS "L2R1.tfk", TCAS "R2L1.tfk"};
constexpr const char* TEST_OBJECT = TCAS "plumetest.tfk";
#undef TCAS

constexpr const char* STADIA = "3d display\\stadia\\";
constexpr const char* MOON_TEXTURES = "3d display\\stadia\\stad_moon\\normal\\";
constexpr const char* DAY_SKIES[5] = {"sunny\\", "sunny2\\", "sunny3\\", "eve\\", "morning\\"};
constexpr const char* DULL_SKIES[4] = {"cloud\\", "dull\\", "gloom\\", "storm\\"};
constexpr const char* PITCHES[5] = {"circle\\", "dirty_lawn\\", "field\\", "lawn\\", "muddy\\"};
constexpr const char* DULL_PITCHES[5] = {"circle_dull\\", "dirty_lawn_dull\\", "field_dull\\", "lawn_dull\\",
                                         "muddy_dull\\"};
// Marker pool: airball, pip, catch, then the circles and feet.
constexpr int MARKER_ORDER_COUNTS[][2] = {{0, 1}, {1, 1}, {2, 1},  {4, 4}, {5, 4},
                                          {6, 4}, {3, 4}, {7, 12}, {8, 12}};
// This is 100 / 65536: a match coordinate of 65536 becomes 100 scene units.
constexpr float TO_SCENE = 0.0015258789f;

// The limit is fixed at 256, so the buffer passed in must be at least that long. Text that does
// not fit is cut.
void append(char* folder, const char* text) {
    const size_t used = std::strlen(folder);
    std::snprintf(folder + used, 256 - used, "%s", text);
}

// Gives 0 to 4, an index for the tables of five folders. Only the low 16 bits of the random number
// count.
uint32_t five(uint32_t (*random)()) {
    return (random() & 0xFFFF) % 5;
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything. Player
// instances are not visited; free_players handles them.
void each_instance(void (*action)(ModelInstance&)) {
    action(scene.stadium);
    action(scene.sky);
    action(scene.pitch);
    action(scene.ball);
    action(scene.arrow_o);
    action(scene.coin);
    for (ModelInstance& i : scene.markers)
        action(i);
    for (ModelInstance& i : scene.arrow1)
        action(i);
    for (ModelInstance& i : scene.arrow2)
        action(i);
    for (ModelInstance& i : scene.boundary)
        action(i);
    for (ModelInstance& i : scene.screen_markers)
        action(i);
}

// Texture options (16, 1) while a block of objects is built.
struct PoolTextureOptions {
    int32_t first = 0, second = 0;
    PoolTextureOptions() {
        get_texture_load_options(&first, &second);
        set_texture_load_options(16, 1);
    }
    // Restoring in the destructor ties the options to a scope, so callers open a block around just
    // the objects that need them.
    ~PoolTextureOptions() { set_texture_load_options(first, second); }
};

// Every entry borrows the same loaded model. The scale is set to 1 on all axes because several
// place functions later write only x and z and rely on y staying 1.
void build_pool(ModelInstance* pool, int32_t count, ModelData* model, const char* path) {
    for (int32_t i = 0; i < count; ++i) {
        create_static_instance(pool[i], path, nullptr, model);
        pool[i].scale[0] = pool[i].scale[1] = pool[i].scale[2] = 1.0f;
    }
}

// Fills the pool in the order of the counts table, which fixes what each index shows: 0 airball, 1
// pip, 2 catch, 3 to 6 blue circles, 7 to 10 purple, 11 to 14 red, 15 to 18 green, 19 to 30 blue
// feet, 31 to 42 red feet. Callers of place_fading_marker choose a marker by this index.
void build_marker_pool() {
    int32_t at = 0;
    for (const auto& [model, count] : MARKER_ORDER_COUNTS)
        for (int i = 0; i < count && at < MARKER_POOL; ++i)
            build_pool(&scene.markers[at++], 1, scene.marker_models[model], MARKER_PATHS[model]);
    build_pool(scene.mark_rings, MARK_RINGS, scene.mark_ring_model, MARK_RING);
}

// Repacks red, green, blue, alpha bytes as 0xAARRGGBB: 10 20 30 FF in hex becomes 0xFF102030.
uint32_t colour_of(const uint8_t rgba[4]) {
    return uint32_t{rgba[3]} << 24 | uint32_t{rgba[0]} << 16 | uint32_t{rgba[1]} << 8 | rgba[2];
}

// Colours the batch of the instance's first pass, or batch 0 when that pass is out of range. Four
// vertices at most are written, enough for a marker made of one quad.
void set_batch_colours(ModelInstance& instance, uint32_t colour) {
    RenderBatch& b = instance.batches[instance.passes[0] < TEXTURE_PASSES ? instance.passes[0] : 0];
    for (size_t i = 0; i < 4 && i < b.colours.size(); ++i)
        b.colours[i] = colour;
}

// A pass outside the table is ignored and the texture selected before stays in use.
void select_pass(int32_t pass) {
    if (pass >= 0 && pass < texture_passes.count)
        select_texture(texture_passes.rows[pass].slot);
}

bool lit() {
    return scene.conditions.detail >= 2 && floodlight_flag != 0;
}

// Alpha on and filtering off for the markers, put back afterwards.
struct MarkerStates {
    // Member initialisers run before the constructor body, so these hold the caller's states, not
    // the ones set below.
    int alpha = get_alpha_blend(), filter = get_bilinear_filter();
    MarkerStates() {
        set_alpha_blend(1);
        set_bilinear_filter(0);
    }
    ~MarkerStates() {
        set_alpha_blend(alpha);
        set_bilinear_filter(filter);
    }
};

void free_players() {
    for (auto& record : scene.players)
        for (ModelInstance& instance : record)
            free_instance(instance, true);
}

} // namespace

SceneConditions current_scene_conditions() {
    SceneConditions c;
    const match::MatchConditions& m = match::match_state.conditions;
    // The remainder keeps the choice a valid index into the stadium folder table.
    c.ground = m.ground_choice % data_set::GROUND_COUNT;
    c.time_of_day = m.time_of_day_choice;
    c.game_type = teams::game_type;
    c.round = teams::competition_state.round;
    c.moon = base::live_settings.word(base::settings_offset::MOON_PITCH_AVAILABLE) != 0;
    c.detail = base::live_settings.word(base::settings_offset::MATCH_OPTION_1440);
    return c;
}

void load_hw_models() {
    // The pass table starts empty because objects add to it as they load, and their pass numbers
    // are positions in it.
    clear_texture_passes();
    for (int32_t r = 0; r < MODEL_TABLE_ROWS; ++r) {
        ModelData*& model = scene.table_models[r];
        // Rows share a file at three scales: each row keeps its own copy, scaled once.
        model = load_shared_model(model_table[r].path);
        // The temporary instance only carries the model pointer to the bone functions; the scaling
        // lands in the loaded model that the row keeps.
        ModelInstance bones;
        bones.model = model;
        bind_model_bones(bones);
        players::scale_model_bones(bones, model_table[r].scale);
    }
    for (int32_t m = 0; m < MARKER_MODELS; ++m)
        scene.marker_models[m] = load_shared_model(MARKER_PATHS[m]);
    scene.mark_ring_model = load_shared_model(MARK_RING);
    scene.arrow1_model = load_shared_model(ARROW1);
    scene.arrow2_model = load_shared_model(ARROW2);
    scene.boundary_models[0] = load_shared_model(BOUNDARY[0]);
    scene.boundary_models[1] = load_shared_model(BOUNDARY[1]);
    scene.coin_model = load_shared_model(COIN);
    for (int32_t a = 0; a < 4; ++a)
        scene.coloured_arrows[a] = load_shared_model(COLOURED_ARROWS[a]);
    for (int32_t b = 0; b < 4; ++b)
        create_screen_object(scene.bars[b], BAR_PATHS[b], 4);
    scene.models_loaded = true;
}

void free_table_models() {
    for (ModelData*& model : scene.table_models)
        free_shared_model(model);
}

// Rows are loaded afresh instead of being scaled again, since a second scaling would be applied on
// top of the first: 1.1 twice would give 1.21.
void reload_table_models() {
    free_table_models();
    for (int32_t r = 0; r < MODEL_TABLE_ROWS; ++r) {
        scene.table_models[r] = load_shared_model(model_table[r].path);
        ModelInstance bones;
        bones.model = scene.table_models[r];
        bind_model_bones(bones);
        players::scale_model_bones(bones, model_table[r].scale);
    }
}

// Also frees the install bars, although load_install_bars loads them separately from
// load_hw_models.
void free_hw_models() {
    free_table_models();
    for (ModelData*& model : scene.marker_models)
        free_shared_model(model);
    free_shared_model(scene.mark_ring_model);
    free_shared_model(scene.arrow1_model);
    free_shared_model(scene.arrow2_model);
    free_shared_model(scene.boundary_models[0]);
    free_shared_model(scene.boundary_models[1]);
    free_shared_model(scene.coin_model);
    for (ModelData*& model : scene.coloured_arrows)
        free_shared_model(model);
    for (ScreenObject& bar : scene.bars)
        free_screen_object(bar);
    free_install_bars();
    scene.models_loaded = false;
}

void load_install_bars() {
    // The install screen's bars may sit on the disc rather than beside the program.
    for (int i = 0; i < 2; ++i)
        create_screen_object(scene.install_bars[i], INSTALL_PATHS[i], 4);
}

void free_install_bars() {
    for (ScreenObject& bar : scene.install_bars)
        free_screen_object(bar);
}

// Builds the three texture folders and sets the light for the match. The number of random draws
// differs by branch, and they come from the caller's generator, so adding or removing a draw
// changes every later number taken from it. The weather is written back only when it was 4.
void choose_stadium_folders(const SceneConditions& c, uint8_t& weather, uint32_t (*random)()) {
    std::snprintf(scene.stadium_folder, sizeof scene.stadium_folder, "%s%s", STADIA,
                  data_set::stadium_folders[c.ground % data_set::GROUND_COUNT]);
    std::snprintf(scene.pitch_folder, sizeof scene.pitch_folder, "%s", "3d display\\stadia\\pitch\\");
    std::snprintf(scene.sky_folder, sizeof scene.sky_folder, "%s", "3d display\\stadia\\sky\\");
    // Tested first, so this round has its own stadium and pitch whatever the time of day or
    // weather. Its one random draw picks a day sky.
    if (c.game_type == 6 && c.round == 5) {
        append(scene.stadium_folder, "GrandFinal\\");
        append(scene.pitch_folder, "Grand_Final\\");
        append(scene.sky_folder, DAY_SKIES[five(random)]);
        return;
    }
    // Night has fixed folders, yet one number is still drawn and thrown away, which moves the
    // generator on by one step.
    if (c.time_of_day == 0) {
        append(scene.stadium_folder, "night\\");
        append(scene.sky_folder, "night_1\\");
        (void)random();
        append(scene.pitch_folder, "muddy_night\\");
        floodlight_flag = 1;
        scene.sun_flag = 0;
        return;
    }
    // Weather 4 stands for a random one and becomes 0 to 3. It must be settled before the folders
    // below are picked, as 1 and 2 select the dull sets.
    if (weather == 4)
        weather = static_cast<uint8_t>(random() & 3);
    append(scene.stadium_folder, weather == 1 || weather == 2 ? "dull\\" : "normal\\");
    if (weather == 1 || weather == 2) {
        append(scene.pitch_folder, DULL_PITCHES[five(random)]);
        append(scene.sky_folder, DULL_SKIES[random() & 3]);
    } else {
        append(scene.pitch_folder, PITCHES[five(random)]);
        append(scene.sky_folder, DAY_SKIES[five(random)]);
    }
    floodlight_flag = 0;
    float x = -1.0f, z = 1.0f;
    if (c.time_of_day == 1 || c.time_of_day == 2) {
        // Scales 0 to 65535 to about 0 to 1.008; the factor for b below is half of this, giving
        // about 0 to 0.504.
        const float a = static_cast<float>(random() & 0xFFFF) * 1.5384616e-05f;
        const float b = static_cast<float>(random() & 0xFFFF) * 7.692308e-06f;
        const float split = c.time_of_day == 2 ? 0.5f : 0.25f;
        const float up = c.time_of_day == 2 ? 0.75f : 0.25f;
        const float down = c.time_of_day == 2 ? -1.25f : -0.75f;
        // The split throws the sun to one side or the other and keeps it away from the centre.
        // With a = 0.2, time 1 gives -0.75 - 0.2 = -0.95 and time 2 gives -1.45; with a = 0.6 they
        // give 0.85 and 1.35. The height stays 1.5, so the larger offsets of time 2 mean a lower
        // sun.
        x = a > split ? a + up : down - a;
        z = b > split ? b + up : down - b;
    }
    scene.sun[0] = x;
    scene.sun[1] = 1.5f;
    scene.sun[2] = z;
    scene.sun_flag = 1;
}

void choose_stadium_textures() {
    // Stored in scene because load_stadium and the lighting test read this copy later, so a
    // setting changed in between does not split the scene between two choices.
    scene.conditions = current_scene_conditions();
    // The coming match's weather, as its rules play it; a random one is drawn for this match alone, and
    // the player's stored Random stays for the matches after it.
    uint8_t weather = teams::match_settings.weather;
    choose_stadium_folders(scene.conditions, weather, match::lfsr_random);
}

// The base states for drawing. MarkerStates puts back whatever it found, so blending off and
// filtering on, as set here, return after each marker pool.
void set_default_render_states() {
    set_blend_factors(4, 5);
    set_hw_colour_mode(2, 0xFFFFFFFFu);
    set_hw_depth_test(1);
    set_bilinear_filter(1);
    set_alpha_blend(0);
    set_hw_spare_toggle(0);
    set_hw_projection(45.0f, 100.0f, 40000.0f);
}

// Must run after choose_stadium_textures, whose folders it uses, and after load_hw_models, whose
// shared models fill the pools. The order of the calls here is the order in which the depth-free
// passes are drawn.
void load_sky_and_pitch() {
    scene.hooks = match_scene_hooks();
    const bool moon = scene.conditions.moon;
    if (moon)
        create_static_instance(scene.sky, "3d display\\stadia\\stad_moon\\moonsky.tfk", MOON_TEXTURES,
                               nullptr);
    else
        create_static_instance(scene.sky, "3d display\\stadia\\sky\\sky.tfk", scene.sky_folder, nullptr);
    create_static_instance(scene.pitch, "3d display\\stadia\\pitch\\pitch.tfk",
                           moon ? "3d display\\stadia\\pitch\\moon\\" : scene.pitch_folder, nullptr);
    for (ModelInstance* fixed : {&scene.sky, &scene.pitch}) {
        transform_instance(*fixed);
        fixed->active = 1;
    }
    const uint32_t floodlit = floodlight_flag;
    load_light_map("3d display\\stadia\\lighting\\floodlit.tga");
    // The flag is combined with its value from before the load, so loading the light map can clear
    // it but cannot turn floodlights on for a day match.
    floodlight_flag &= floodlit;
    remap_light_map(120, 3);
    remap_light_map(130, 1);
    {
        PoolTextureOptions options;
        build_marker_pool();
    }
    build_pool(scene.arrow1, ARROW_POOL, scene.arrow1_model, ARROW1);
    build_pool(scene.arrow2, ARROW_POOL, scene.arrow2_model, ARROW2);
    // The pool is split between two models; draw_circle_marker picks the half, so two circles can
    // stand at the same time.
    build_pool(scene.boundary, BOUNDARY_POOL / 2, scene.boundary_models[0], BOUNDARY[0]);
    build_pool(scene.boundary + BOUNDARY_POOL / 2, BOUNDARY_POOL / 2, scene.boundary_models[1], BOUNDARY[1]);
    // Passes bound up to this point are drawn without depth testing. Objects loaded later get
    // depth, unless they reuse a texture already in the table.
    scene.depth_off_passes = texture_passes.count;
    scene.loaded = true;
}

// Runs after load_sky_and_pitch: it reads the corners from the loaded pitch, and its new passes
// must come after the depth-free count taken there.
void load_stadium() {
    const SceneConditions& c = scene.conditions;
    if (c.moon) {
        create_static_instance(scene.stadium, "3d display\\stadia\\stad_moon\\moon.tfk", MOON_TEXTURES,
                               nullptr);
    } else {
        char path[256];
        std::snprintf(path, sizeof path, "%s%s%s", STADIA,
                      data_set::stadium_folders[c.ground % data_set::GROUND_COUNT], data_set::STADIUM_MODEL);
        create_static_instance(scene.stadium, path, scene.stadium_folder, nullptr);
    }
    transform_instance(scene.stadium);
    scene.stadium.active = 1;
    // Time of day, detail and sun come from the choices made earlier, so the shadows agree with
    // the folders and the light.
    ShadowSetup setup;
    setup.time_of_day = c.time_of_day;
    setup.detail = c.detail;
    setup.sun_flag = scene.sun_flag;
    std::memcpy(setup.sun, scene.sun, sizeof setup.sun);
    create_shadow_lists(setup);
    read_pitch_corners(scene.pitch);
    {
        PoolTextureOptions options;
        create_screen_object(scene.boundary_arrows[0], BOUNDARY_ARROWS[0], 4);
        create_screen_object(scene.boundary_arrows[1], BOUNDARY_ARROWS[1], 5);
    }
    create_static_instance(scene.ball, c.time_of_day == 0 ? YELLOW_BALL : RED_BALL, nullptr, nullptr);
    create_static_instance(scene.arrow_o, ARROW_O, nullptr, nullptr);
    {
        PoolTextureOptions options;
        // Four markers per colour: 0 to 3 blue, 4 to 7 purple, 8 to 11 red, 12 to 15 green. With
        // four arrow models, more than 16 markers would read past the table.
        for (int32_t i = 0; i < SCREEN_MARKERS; ++i)
            build_pool(&scene.screen_markers[i], 1, scene.coloured_arrows[i / 4], COLOURED_ARROWS[i / 4]);
    }
    scene.start_time = host::clock_ms();
}

// Out-of-range numbers are clamped, so a caller gets a neighbouring record's instance and not an
// error; create_record_model ignores such numbers instead.
ModelInstance& record_model(int32_t record, int32_t level) {
    return scene.players[std::clamp(record, 0, SCENE_RECORDS - 1)][std::clamp(level, 0, 2)];
}

void create_record_model(int32_t record, int32_t level, int32_t body, int32_t head, const char* folder,
                         const char* const* option_names, int32_t option_count) {
    if (record < 0 || record >= SCENE_RECORDS || level < 0 || level > 2)
        return;
    int32_t row;
    // The first three officials are field umpires and the rest goal umpires. For players, head 2,
    // body 1, level 0 gives 18 + 3 + 0 = 21, the detailed curly-haired model at scale 1.0. The
    // head wraps at four while the body is clamped.
    if (record < SCENE_OFFICIALS)
        row = (record < 3 ? 36 : 39) + level;
    else
        row = (head & 3) * 9 + std::clamp(body, 0, 2) * 3 + level;
    ModelInstance& instance = scene.players[record][level];
    create_player_model_instance(instance, model_table[row].path, model_table[row].scale,
                                 scene.table_models[row], folder, option_names, option_count);
    instance.shadow_code = register_shadow_caster(model_table[row].shadow_code);
    instance.active = 1;
}

// Undoes the sky, pitch and stadium loads and frees the player instances. The shared models stay
// loaded for the next match until free_hw_models. Texture passes are released after the instances
// that refer to them by number.
void free_match_scene() {
    free_light_map();
    free_shadow_lists();
    // The flag is true for an instance that only borrows its model, which keeps the shared model
    // alive for others.
    each_instance([](ModelInstance& i) { free_instance(i, !i.owns_model); });
    for (ScreenObject& arrow : scene.boundary_arrows)
        free_screen_object(arrow);
    release_texture_passes();
    free_players();
    scene.loaded = false;
    scene.depth_off_passes = 0;
}

// Releases the first arrow's texture and creates the coin. The path stays in the pass row, which
// is what lets drop_last_texture_pass load that texture again.
void reset_phase_object() {
    const int32_t pass = static_cast<int32_t>(scene.arrow1[0].passes[0]);
    if (pass >= 0 && pass < texture_passes.count && texture_passes.rows[pass].slot >= 0)
        release_texture(texture_passes.rows[pass].slot, 0);
    // Taken before the coin is created, so a higher count afterwards shows that the coin added a
    // pass of its own.
    scene.passes_before_coin = texture_passes.count;
    create_static_instance(scene.coin, COIN, nullptr, scene.coin_model);
}

// Ends what reset_phase_object began, and depends on the pass count recorded there.
void drop_last_texture_pass() {
    // The last pass goes only when the coin added it: a coin whose texture another object already
    // binds adds none, and the last pass is then a team's guernsey or another object's, still in use.
    if (scene.passes_before_coin >= 0 && texture_passes.count > scene.passes_before_coin) {
        TexturePass& last = texture_passes.rows[--texture_passes.count];
        if (last.slot >= 0)
            release_texture(last.slot, 1);
        last.path[0] = '\0';
        last.slot = -1;
    }
    // The arrow's texture is loaded again by path. It may land in another slot, so the row is
    // updated while the pass number held by the arrows stays valid.
    const int32_t pass = static_cast<int32_t>(scene.arrow1[0].passes[0]);
    if (pass >= 0 && pass < texture_passes.count)
        texture_passes.rows[pass].slot = load_named_texture(texture_passes.rows[pass].path);
}

void place_fading_marker(const int32_t point[2], int32_t index, float width, float age) {
    if (index < 0 || index >= MARKER_POOL)
        return;
    ModelInstance& m = scene.markers[index];
    m.position[0] = static_cast<float>(point[0]) * TO_SCENE;
    m.position[1] = 2.0f;
    m.position[2] = static_cast<float>(point[1]) * TO_SCENE;
    m.scale[0] = m.scale[2] = width;
    transform_instance(m);
    // An old marker fades to black, not round to white.
    const int32_t c = std::max(static_cast<int32_t>(255.0f - 60.0f * age), 0);
    // Multiplying by 0x010101 copies one grey level into all three channels: age 0 gives
    // 0xC0FFFFFF, age 1 gives 195 and so 0xC0C3C3C3, and from 4.25 on it is black. Alpha stays at
    // C0. A negative age would push the level past 255 and spill into the next channel.
    set_batch_colours(m, 0xC0000000u | static_cast<uint32_t>(c) * 0x010101u);
    m.active = 1;
}

void place_mark_ring(const int32_t point[2], int32_t index) {
    if (index < 0 || index >= MARK_RINGS)
        return;
    ModelInstance& m = scene.mark_rings[index];
    m.position[0] = static_cast<float>(point[0]) * TO_SCENE;
    m.position[1] = 2.0f;
    m.position[2] = static_cast<float>(point[1]) * TO_SCENE;
    m.scale[0] = m.scale[2] = 1.0f;
    transform_instance(m);
    set_batch_colours(m, 0xC0FFFFFFu);
    m.active = 1;
}

// Eight arrows stand around the point, an eighth of a turn apart. Index 2 has a = pi / 2, so it
// sits 135.7 to the side in x and level in z, and is turned by -a to match its place on the ring.
void place_arrow1_marker(const int32_t point[2], int32_t index, int32_t shade) {
    if (index < 0 || index >= ARROW_POOL)
        return;
    ModelInstance& m = scene.arrow1[index];
    const float a = static_cast<float>(index) * std::numbers::pi_v<float> / 4;
    m.position[0] = static_cast<float>(point[0]) * TO_SCENE + 135.7f * std::sin(a);
    m.position[1] = 2.0f;
    m.position[2] = static_cast<float>(point[1]) * TO_SCENE + 135.7f * std::cos(a);
    m.rotation[1] = -a;
    m.scale[0] = 0.8f;
    m.scale[2] = 0.7f;
    transform_instance(m);
    m.active = 1;
    // Shade 0 is white and 255 or more is black; the clamp keeps the level inside one byte before
    // it is spread over the channels.
    const uint32_t c = static_cast<uint32_t>(std::clamp(255 - shade, 0, 255));
    set_batch_colours(m, 0xFF000000u | c * 0x010101u);
}

// The same ring as arrow1 but closer in, at 100, so both sets fit around one point. The caller
// varies the width, and the colours are left alone.
void place_arrow2_marker(const int32_t point[2], int32_t index, float x_scale) {
    if (index < 0 || index >= ARROW_POOL)
        return;
    ModelInstance& m = scene.arrow2[index];
    const float a = static_cast<float>(index) * std::numbers::pi_v<float> / 4;
    m.position[0] = static_cast<float>(point[0]) * TO_SCENE + 100.0f * std::sin(a);
    m.position[1] = 2.0f;
    m.position[2] = static_cast<float>(point[1]) * TO_SCENE + 100.0f * std::cos(a);
    m.rotation[1] = -a;
    m.scale[0] = x_scale;
    m.scale[2] = 0.7f;
    transform_instance(m);
    m.active = 1;
}

// Only places the markers; draw_boundary_pool draws them later in the frame. Each half of the pool
// must hold at least 32 entries, and a second call for the same half moves the first circle.
void draw_circle_marker(float centre_x, float centre_z, float radius_x, float radius_z, float heading,
                        int32_t half) {
    ModelInstance* pool = scene.boundary + (half != 0 ? BOUNDARY_POOL / 2 : 0);
    for (int k = 0; k < 32; ++k) {
        const float angle = static_cast<float>(k) * std::numbers::pi_v<float> / 16;
        const float x = radius_x * std::cos(angle), z = radius_z * std::sin(angle);
        const float c = std::cos(heading), s = std::sin(heading);
        ModelInstance& m = pool[k];
        // A point of the ellipse is turned by the heading and then moved to the centre. With
        // heading 0, k = 8 is a quarter turn and lands at the centre plus radius_z in z.
        m.position[0] = x * c - z * s + centre_x;
        m.position[1] = 0.0f;
        m.position[2] = x * s + z * c + centre_z;
        m.scale[0] = m.scale[2] = 0.3f;
        transform_instance(m);
        m.active = 1;
    }
}

void place_arrow_o_marker(int32_t side, int32_t arrow_counter) {
    ModelInstance& m = scene.arrow_o;
    m.active = 1;
    m.position[0] = 0.0f;
    m.position[1] = 400.0f;
    m.position[2] = 0.0f;
    m.scale[0] = m.scale[1] = m.scale[2] = 0.1f;
    // The counter sweeps the arrow through half a turn: 0 gives -pi / 2, 35 gives 0 and 70 gives
    // pi / 2. Side 2 sweeps the other way.
    const float s = side == 2 ? -1.0f : 1.0f;
    m.rotation[1] =
        (static_cast<float>(arrow_counter) * std::numbers::pi_v<float> / 70 - std::numbers::pi_v<float> / 2) *
        s;
    transform_instance(m);
}

void place_screen_marker(const float point[2], int32_t index, uint32_t colour) {
    if (index < 0 || index >= SCREEN_MARKERS)
        return;
    ModelInstance& m = scene.screen_markers[index];
    // Screen pixels of a 640 by 480 picture become offsets from its centre with both axes
    // reversed: (0, 0) becomes (320, 240) and (320, 240) becomes (0, 0).
    m.position[0] = 320.0f - point[0];
    m.position[1] = 240.0f - point[1];
    m.position[2] = 0.0f;
    m.scale[0] = m.scale[1] = m.scale[2] = 0.2f;
    m.rotation[0] = std::numbers::pi_v<float> / 2;
    // The angle depends only on the direction from the screen centre: 0 for a marker straight
    // below it and pi for one straight above.
    m.rotation[2] = std::atan2(m.position[0], -m.position[1]);
    set_batch_colours(m, colour);
    transform_instance(m);
    m.active = 1;
}

void draw_boundary_arrows() {
    for (ScreenObject& arrow : scene.boundary_arrows) {
        if (arrow.instance.active == 0)
            continue;
        const int depth = get_z_buffer();
        set_z_buffer(0);
        select_texture(arrow.texture);
        push_hw_camera();
        draw_object_pass(arrow.instance, 0);
        pop_hw_camera();
        set_z_buffer(depth);
        // Cleared after drawing, so an arrow shows for one draw per activation.
        arrow.instance.active = 0;
    }
}

void animate_boundary_arrows() {
    // Runs from 0 to 100 and starts again, so a full sweep takes 101 calls whatever their timing.
    if (++scene.fill_counter > 100)
        scene.fill_counter = 0;
    const float at[2][2] = {{0, 0}, {0, 20}};
    for (int i = 0; i < 2; ++i)
        set_bar_object(scene.boundary_arrows[i], at[i], 50.0f, 200.0f,
                       static_cast<float>(scene.fill_counter));
}

// Finds the texture through the first mesh alone, looking up its name in capitals in the default
// folder. An object without a model or mesh keeps its texture number.
void load_screen_object(ScreenObject& object) {
    if (object.instance.model == nullptr || object.instance.model->meshes.empty())
        return;
    std::string name = object.instance.model->meshes[0].texture_name;
    // The cast matters because toupper is undefined for a negative char.
    for (char& ch : name)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    object.texture = load_named_texture((std::string(DEFAULT_TEXTURE_FOLDER) + name).c_str());
}

void release_screen_object_texture(ScreenObject& object) {
    if (object.texture >= 0)
        release_texture(object.texture, 0);
}

// Draws at once, unlike the place functions. The position is in 640 by 480 pixels and is turned
// into centre offsets the same way as for screen markers. Depth and camera are put back
// afterwards.
void draw_screen_object(ScreenObject& object, float x, float y, float x_factor, float y_factor, float fill) {
    const float at[2] = {320.0f - x, 240.0f - y};
    // The two factors are handed on in reverse order, y before x.
    set_bar_object(object, at, y_factor, x_factor, fill);
    const int depth = get_z_buffer();
    set_z_buffer(0);
    select_texture(object.texture);
    push_hw_camera();
    draw_object_pass(object.instance, 0);
    pop_hw_camera();
    set_z_buffer(depth);
}

// One sixtieth of a second, 1000000 / 60 rounded, whatever the frame really took.
uint32_t get_frame_microseconds() {
    return 16667;
}

// The old instances are freed first, then built again from the shared marker models, which freeing
// the pool leaves loaded.
void rebuild_marker_pool() {
    free_marker_pool();
    PoolTextureOptions options;
    build_marker_pool();
}

void free_marker_pool() {
    for (ModelInstance& m : scene.markers)
        free_instance(m, true);
    for (ModelInstance& m : scene.mark_rings)
        free_instance(m, true);
}

void free_arrow_pools() {
    for (ModelInstance& m : scene.arrow1)
        free_instance(m, true);
    for (ModelInstance& m : scene.arrow2)
        free_instance(m, true);
}

void free_screen_marker_pool() {
    for (ModelInstance& m : scene.screen_markers)
        free_instance(m, true);
}

// The first marker answers for the whole pool: if it has no triangles in this pass, nothing is
// drawn, so the pool relies on a common texture. Markers and rings stay active after drawing,
// unlike the arrows and boundary markers.
void draw_marker_pool(int32_t pass) {
    if (pass_triangles(scene.markers[0], pass) == 0)
        return;
    MarkerStates states;
    for (const ModelInstance& m : scene.markers)
        if (m.active != 0)
            draw_object_pass(m, pass);
    for (const ModelInstance& m : scene.mark_rings)
        if (m.active != 0)
            draw_object_pass(m, pass);
}

void draw_boundary_pool(int32_t pass) {
    if (pass_triangles(scene.boundary[0], pass) == 0)
        return;
    MarkerStates states;
    for (ModelInstance& m : scene.boundary)
        if (m.active != 0) {
            draw_object_pass(m, pass);
            // Used up by being drawn, so a circle has to be placed again for each frame that shows
            // it.
            m.active = 0;
        }
}

void draw_ball(int32_t pass) {
    if (scene.ball.active == 0)
        return;
    if (!lit()) {
        draw_object_pass(scene.ball, pass);
        return;
    }
    // The light colour tints the ball alone, so the earlier mode and colour are saved and put back
    // for the rest of the pass. The colour comes from light_match_models, which draw_hw_scene
    // calls before the depth-tested passes.
    uint32_t colour = 0;
    const uint32_t mode = get_hw_colour_mode(&colour);
    set_hw_colour_mode(1, colour_of(scene.ball.light_colour));
    draw_object_pass(scene.ball, pass);
    set_hw_colour_mode(mode, colour);
}

void draw_ball_arrow(int32_t pass) {
    ModelInstance& arrow = scene.arrow_o;
    if (arrow.active != 1 || pass_triangles(arrow, pass) == 0)
        return;
    const int depth = get_z_buffer();
    // The arrow is depth tested even in a pass that runs without depth; the earlier state is put
    // back after it.
    set_z_buffer(1);
    draw_object_pass(arrow, pass);
    set_z_buffer(depth);
    arrow.active = 0;
}

void draw_coin() {
    ModelInstance& coin = scene.coin;
    const int32_t pass = static_cast<int32_t>(coin.passes[0]);
    if (coin.active == 0 || pass_triangles(coin, pass) == 0)
        return;
    // The coin is drawn outside the pass loop, so it has to select its own texture.
    select_pass(pass);
    const int depth = get_z_buffer();
    set_z_buffer(0);
    push_hw_camera();
    draw_object_pass(coin, pass);
    pop_hw_camera();
    coin.active = 0;
    set_z_buffer(depth);
}

void load_test_object(ModelInstance& object) {
    create_static_instance(object, TEST_OBJECT, nullptr, nullptr);
    object.scale[0] = object.scale[1] = object.scale[2] = 10.0f;
    transform_instance(object);
}

// Takes clock readings, not durations, and returns 100000 divided by the span between the oldest
// and newest kept. That is frames per second when the span covers 100 frames: 1600 ms gives 62. A
// single reading, or no time passed, gives 0.
uint32_t note_frame_time(uint32_t milliseconds) {
    const int32_t slots = static_cast<int32_t>(std::size(scene.frame_times));
    // Once the table is full the oldest reading is shifted out. The ranges overlap, which memmove
    // allows and memcpy does not.
    if (scene.frame_count == slots) {
        std::memmove(scene.frame_times, scene.frame_times + 1,
                     sizeof scene.frame_times - sizeof scene.frame_times[0]);
        --scene.frame_count;
    }
    scene.frame_times[scene.frame_count++] = milliseconds;
    // Unsigned subtraction stays right when the millisecond clock wraps past its top.
    const uint32_t span = scene.frame_times[scene.frame_count - 1] - scene.frame_times[0];
    return span == 0 ? 0 : 100000 / span;
}

void light_match_models() {
    for (int32_t r = 0; r < SCENE_RECORDS; ++r) {
        // Only the detail level now in use is lit, sampled at the root bone, so the whole player
        // takes one colour.
        ModelInstance& m = scene.players[r][std::clamp(scene.levels[r], 0, 2)];
        if (m.active == 0)
            continue;
        sample_light_map(m.positions[players::BONE_ROOT], m.light_colour);
    }
    if (scene.ball.active != 0)
        sample_light_map(scene.ball.position, scene.ball.light_colour);
}

void set_scene_camera() {
    SceneCamera fallback;
    // A reference to the hook's own record, so the limits below are written back into the match's
    // camera and not just into a copy. Without a hook a default camera is used.
    SceneCamera& cam = scene.hooks.camera != nullptr ? *scene.hooks.camera() : fallback;
    if (cam.type == 3 && cam.override_flag == 0)
        cam.x = std::clamp(cam.x, -9200, 9200);
    if (cam.replay_view != 0 && cam.type == 9) {
        cam.x = std::clamp(cam.x, -10000, 10000);
        cam.z = std::clamp(cam.z, -6800, 6800);
    }
    // The match camera's point is the look-at target; the eye sits 100 back along the view. Pitch tilts
    // the view (positive looks down) and yaw turns it about the vertical, as the software display reads
    // the same record; the half turn on the heading is the scene's negated x and height.
    const double a = cam.pitch * std::numbers::pi / 8192, b = (cam.yaw + 8192) * std::numbers::pi / 8192;
    const float target[3] = {static_cast<float>(-cam.x), static_cast<float>(-cam.height),
                             static_cast<float>(cam.z)};
    // An angle of 8192 is half a turn. With pitch 0 and yaw 0, b is pi and the eye sits 100 below
    // the target in z. Pitch 4096 puts it 100 lower in y, which is above the target because
    // heights are negated.
    const float eye[3] = {static_cast<float>(target[0] - 100 * std::cos(a) * std::sin(b)),
                          static_cast<float>(target[1] - 100 * std::sin(a)),
                          static_cast<float>(target[2] + 100 * std::cos(a) * std::cos(b))};
    set_hw_camera(eye, target, 0.0f);
    set_hw_fov(50.0f);
}

// The hooks run in this fixed order, channels cleared before the players and markers that follow,
// and a null hook is skipped.
void update_hw_scene() {
    for (auto hook : {scene.hooks.clear_channels, scene.hooks.player_pass, scene.hooks.marker_pass,
                      scene.hooks.draw_players, scene.hooks.ball_setup})
        if (hook != nullptr)
            hook();
    if (scene.coin.active != 0) {
        scene.coin.scale[0] = scene.coin.scale[1] = scene.coin.scale[2] = 0.01f;
        transform_instance(scene.coin);
    }
}

// Draws every object's triangles for one pass. The caller must already have selected that pass's
// texture, and the order here decides what lies on top while depth testing is off.
void draw_scene_pass(int32_t pass) {
    draw_object_pass(scene.pitch, pass);
    draw_object_pass(scene.sky, pass);
    draw_object_pass(scene.stadium, pass);
    if (scene.markers_flag != 0) {
        draw_marker_pool(pass);
        // The first arrow1 entry answers for both arrow pools, so arrow2 is drawn only in passes
        // where arrow1 has triangles.
        if (pass_triangles(scene.arrow1[0], pass) != 0) {
            MarkerStates states;
            for (ModelInstance* pool : {scene.arrow1, scene.arrow2})
                for (int32_t i = 0; i < ARROW_POOL; ++i)
                    if (pool[i].active != 0) {
                        draw_object_pass(pool[i], pass);
                        pool[i].active = 0;
                    }
        }
    }
    if (scene.hooks.overlay_pass != nullptr)
        scene.hooks.overlay_pass(pass);
    draw_ball(pass);
    if (scene.markers_flag != 0) {
        draw_ball_arrow(pass);
        draw_boundary_pool(pass);
    }
}

void draw_screen_overlays() {
    if (scene.markers_flag == 0)
        return;
    draw_coin();
    const int depth = get_z_buffer();
    // Depth testing is off so that the scene cannot hide the markers. The inner block ends before
    // depth is put back, which restores blending and filtering first.
    set_z_buffer(0);
    {
        MarkerStates states;
        const int32_t pass = static_cast<int32_t>(scene.screen_markers[0].passes[0]);
        select_pass(pass);
        push_hw_camera();
        for (ModelInstance& m : scene.screen_markers)
            if (m.active != 0) {
                draw_object_pass(m, pass);
                m.active = 0;
            }
        pop_hw_camera();
    }
    set_z_buffer(depth);
}

// Draws a whole frame. Camera and hooks come first, because they place what the passes then draw.
// Depth-free passes follow with the shadows slipped in before the last of them, then the
// depth-tested passes, and the screen overlays on top.
void draw_hw_scene() {
    set_scene_camera();
    if (scene.hooks.player_markers != nullptr)
        scene.hooks.player_markers();
    if (scene.hooks.camera_keys != nullptr)
        scene.hooks.camera_keys();
    update_hw_scene();
    set_z_buffer(0);
    const int32_t depth_off = scene.depth_off_passes;
    // With a depth-free count of 10, passes 0 to 8 are drawn here, then the shadows, then pass 9,
    // and 10 onwards with depth. A count of 0 or 1 skips this loop and k is 0.
    for (int32_t t = 0; t <= depth_off - 2; ++t) {
        select_pass(t);
        draw_scene_pass(t);
    }
    draw_shadow_batches();
    const int32_t k = depth_off <= 1 ? 0 : depth_off - 1;
    select_pass(k);
    draw_scene_pass(k);
    set_z_buffer(1);
    // Sampled after the hooks have placed players and ball, and before the depth-tested passes
    // that use the colours.
    if (lit())
        light_match_models();
    for (int32_t t = k + 1; t < texture_passes.count; ++t) {
        select_pass(t);
        draw_scene_pass(t);
    }
    if (scene.hooks.draw_lists != nullptr)
        scene.hooks.draw_lists();
    draw_screen_overlays();
}

void prime_match_frame() {
    draw_hw_scene();
}

// Rebuilds the scene in place, so its address stays the same and every field returns to its
// default. The hooks are copied out and back, since they are the one thing meant to survive.
void reset_match_scene() {
    const SceneHooks hooks = scene.hooks;
    scene.~MatchScene();
    new (&scene) MatchScene{};
    scene.hooks = hooks;
}

} // namespace orb::hwdisplay
