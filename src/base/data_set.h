// The data set's own choices, shared by the game code and the asset builder: string ids of the language
// file, the club table, the file names the game leaves to its data, and the frame orders of the sprite
// sets. Palette indices live in gfx2d/palette_map.h. Add to this header; never renumber what is here,
// since written data and other modules depend on the numbers.
#pragma once

#include <array>
#include <cstdint>

namespace orb::data_set {

// ---------------------------------------------------------------------------------------------------
// String ids of "front_en\lang\english.dat".

using StringId = uint16_t;

// Team names: the team's database index is its name word; the toss caption's form is that id + 20.
inline constexpr StringId TEAM_NAME_FIRST = 0;
inline constexpr StringId TEAM_TOSS_NAME_FIRST = 20;

// Caption words of the match. Captions concatenate their words as they stand, so a word carries its
// own blanks where the caption needs them; WORD_BLANK joins most of them.
inline constexpr StringId WORD_TOSS_WON = 164;         // "won the toss"
inline constexpr StringId WORD_TOSS_KICKS = 166;       // "and will kick"
inline constexpr StringId WORD_BLANK = 169;            // " "
inline constexpr StringId WORD_FULL_STOP = 170;        // "."
inline constexpr StringId WORD_DECISION = 173;         // "Umpire's decision:"
inline constexpr StringId WORD_FREE_KICK_STOP = 175;   // "."
inline constexpr StringId WORD_GOAL_KIND = 176;        // "Scored"
inline constexpr StringId WORD_FREE_KICK_TO = 179;     // "Free kick to"
inline constexpr StringId WORD_GOAL = 182;             // "GOAL!"
inline constexpr StringId WORD_SCORED_BY = 199;        // "by"
inline constexpr StringId WORD_TIME_WASTING = 201;     // after the man on the mark's team
inline constexpr StringId WORD_SIREN = 202;            // "The siren sounds"
inline constexpr StringId WORD_PLAY_STOPS = 203;       // period end, match run stops
inline constexpr StringId WORD_HALF_TIME = 207;        // second period ends
inline constexpr StringId WORD_HELD_BALL = 285;        // decision 2
inline constexpr StringId WORD_KICK_IN = 316;          // "Kick in:" then the awarded team
inline constexpr StringId WORD_OUT_ON_THE_FULL = 329;  // free kick, first form
inline constexpr StringId WORD_ILLEGAL_DISPOSAL = 330; // decision 3
inline constexpr StringId WORD_BEHIND = 332;           // behind caption
inline constexpr StringId WORD_RUNNING_TOO_FAR = 333;  // free kick, second form
inline constexpr StringId WORD_BALL_UP_FAULT = 334;    // after the offender's team
inline constexpr StringId WORD_BALL_UP = 335;
inline constexpr StringId WORD_HOLDING_THE_BALL = 336; // free kick, third form
inline constexpr StringId WORD_OUT_OF_BOUNDS_BY = 337; // then the offender's team
inline constexpr StringId WORD_THREE_QUARTER_TIME = 339;
inline constexpr StringId WORD_HIGH_TACKLE_ON = 340;  // then a name
inline constexpr StringId WORD_PUSH_IN_BACK_ON = 341; // then a name
inline constexpr StringId WORD_FIFTY_METRES_TO = 342; // then a name
inline constexpr StringId WORD_PROTECTED_ZONE = 343;
inline constexpr StringId WORD_CENTRE_CIRCLE = 344;
inline constexpr StringId WORD_EXTRA_TIME_CHANGE = 345;
inline constexpr StringId WORD_SUDDEN_DEATH = 346;
inline constexpr StringId WORD_EXTRA_TIME = 347;
inline constexpr StringId WORD_TOSS_TOWARDS = 348; // " towards the"
inline constexpr StringId WORD_TOSS_END_ONE = 349; // side 1
inline constexpr StringId WORD_TOSS_END_TWO = 350; // side 2
inline constexpr StringId WORD_BEFORE_TOSS = 351;
inline constexpr StringId WORD_BEFORE_TOSS_MORE = 352;
// As the toss begins, to a human side that is to call it.
inline constexpr StringId WORD_TOSS = 353;
inline constexpr StringId WORD_TOSS_MORE = 354;
inline constexpr StringId WORD_COMING_OFF = 355; // after a player's name
inline constexpr StringId WORD_INTERCHANGE = 356;
// While a human side that won the toss has still to call an end.
inline constexpr StringId WORD_TOSS_CALL_PROMPT = 358;
// While the captains wait at the centre for a human side's button.
inline constexpr StringId WORD_TOSS_PRESS_PROMPT = 359;

// Words of the front end, after the match's.
inline constexpr StringId WORD_OFF = 400;
inline constexpr StringId WORD_ON = 401;
// In-game menu entries; the team's name replaces the placeholder when shown.
inline constexpr StringId WORD_TEAM_ONE_INTERCHANGE = 402; // "<team 1 team name> Interchange"
inline constexpr StringId WORD_TEAM_TWO_INTERCHANGE = 403; // "<team 2 team name> Interchange"
inline constexpr StringId WORD_TEAM_ONE_STATISTICS = 404;  // "<team 1 team name> Statistics"
inline constexpr StringId WORD_TEAM_TWO_STATISTICS = 405;  // "<team 2 team name> Statistics"
inline constexpr StringId WORD_RESUME_GAME = 406;
inline constexpr StringId WORD_SAVE_REPLAY = 407;
inline constexpr StringId WORD_MATCH_SETTINGS = 408;
inline constexpr StringId WORD_MATCH_STATISTICS = 409;
inline constexpr StringId WORD_CONFIGURATION = 410;
inline constexpr StringId WORD_EXIT_GAME = 411;
inline constexpr StringId WORD_CONTINUE = 412;
inline constexpr StringId WORD_SAVE_GAME = 413;
inline constexpr StringId WORD_NEXT_GAME = 414;
// The kinds of injury the medical findings name, one word per kind from this id on.
inline constexpr StringId WORD_INJURY_FIRST = 415;
inline constexpr int32_t INJURY_WORD_COUNT = 8;
inline constexpr std::array<const char*, INJURY_WORD_COUNT> injury_words = {
    {"Hamstring", "Knee", "Ankle", "Corked Thigh", "Concussion", "Shoulder", "Collarbone", "Groin"}};

// The highest id the file holds; every id up to it holds a string (empty in gaps).
inline constexpr StringId LAST_STRING_ID = 422;

// ---------------------------------------------------------------------------------------------------
// Clubs. The database index is the club's position in this table.

inline constexpr int32_t CLUB_COUNT = 16;
inline constexpr int32_t CLUB_FIELD_BYTES = 20; // folder name and abbreviation tables, per club

// A colour on the palette's 6-bit scale.
struct KitColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

struct Club {
    StringId name_id;         // team name word; + 20 for the toss form
    const char* name;         // text of the team name word
    const char* nickname;     // the toss form is "The " + nickname
    const char* folder;       // "sw team gfx\<folder>" and the portrait set's name
    const char* abbreviation; // score panel: fits in the 20-byte field and before x 80
    KitColour first;          // main kit colour
    KitColour second;         // trim colour
};

inline constexpr std::array<Club, CLUB_COUNT> clubs = {{
    {0, "Harbour Gulls", "Gulls", "gulls", "HBR", {8, 22, 52}, {62, 62, 62}},
    {1, "Ironbark Brolgas", "Brolgas", "brolgas", "IRB", {40, 40, 42}, {52, 10, 12}},
    {2, "Southcliff Comets", "Comets", "comets", "STH", {10, 40, 60}, {60, 50, 8}},
    {3, "Redgum Lorikeets", "Lorikeets", "lorikeets", "RDG", {50, 14, 10}, {14, 44, 20}},
    {4, "Lakeside Pelicans", "Pelicans", "pelicans", "LAK", {58, 58, 60}, {12, 26, 46}},
    {5, "Bluestone Echidnas", "Echidnas", "echidnas", "BLU", {16, 18, 30}, {46, 36, 20}},
    {6, "Westwind Kestrels", "Kestrels", "kestrels", "WST", {54, 32, 8}, {10, 10, 12}},
    {7, "Copperhead Foxes", "Foxes", "foxes", "COP", {44, 20, 8}, {60, 58, 50}},
    {8, "Northgate Wombats", "Wombats", "wombats", "NTH", {30, 20, 12}, {56, 48, 16}},
    {9, "Saltmarsh Herons", "Herons", "herons", "SLT", {8, 44, 44}, {58, 58, 58}},
    {10, "Eastbank Numbats", "Numbats", "numbats", "EST", {36, 12, 34}, {60, 54, 20}},
    {11, "Granite Valley Rams", "Rams", "rams", "GRV", {30, 32, 34}, {12, 40, 14}},
    {12, "Sunridge Quolls", "Quolls", "quolls", "SUN", {62, 46, 6}, {36, 10, 10}},
    {13, "Riverton Possums", "Possums", "possums", "RIV", {12, 34, 18}, {62, 62, 62}},
    {14, "Ashford Ospreys", "Ospreys", "ospreys", "ASH", {54, 54, 56}, {44, 12, 40}},
    {15, "Stormhaven Owls", "Owls", "owls", "STM", {14, 14, 20}, {26, 48, 62}},
}};

// Grounds of the match settings' location option; index 7 is "Random".
inline constexpr int32_t GROUND_COUNT = 7;
inline constexpr std::array<const char*, GROUND_COUNT> grounds = {{
    "Harbour Oval",
    "Ironbark Park",
    "Southcliff Stadium",
    "Redgum Reserve",
    "Lakeside Fields",
    "Stormhaven Dome",
    "Orb Sports Ground",
}};
// Each ground's stadium folder under "3d display\stadia\" on the 3D display, and its model's name there.
inline constexpr std::array<const char*, GROUND_COUNT> stadium_folders = {{
    "harbour\\",
    "ironbark\\",
    "southcliff\\",
    "redgum\\",
    "lakeside\\",
    "dome\\",
    "orb\\",
}};
inline constexpr const char* STADIUM_MODEL = "stadium.tfk";

// ---------------------------------------------------------------------------------------------------
// File names.

inline constexpr const char* LANGUAGE_FILE = "front_en\\lang\\english.dat";
inline constexpr const char* HINTS_FILE = "front_en\\lang\\hints.txt";
inline constexpr const char* LOADING_SCREEN = "front_en\\front_end_gfx\\loading screens\\ORB Loading Screen";

// Backgrounds of screens that the code names only by their screen.
#define ORB_MENU_SCREEN(name) "front_en\\front_end_gfx\\menu_screens\\sw\\" name ".lbm"
inline constexpr const char* BACKGROUND_KEY_CONFIGURATION = ORB_MENU_SCREEN("key configuration");
inline constexpr const char* BACKGROUND_DEMO_SPLASH = ORB_MENU_SCREEN("demosplash");
inline constexpr const char* BACKGROUND_WELCOME = ORB_MENU_SCREEN("welcome");
inline constexpr const char* BACKGROUND_GAME_TYPE = ORB_MENU_SCREEN("game_type");
inline constexpr const char* BACKGROUND_MAIN_MENU = ORB_MENU_SCREEN("main menu");
inline constexpr const char* BACKGROUND_MATCH_SETTINGS = ORB_MENU_SCREEN("match settings");
inline constexpr const char* BACKGROUND_TEAM_SELECTION = ORB_MENU_SCREEN("friendly team selection");
inline constexpr const char* BACKGROUND_TEAM_FORMATION = ORB_MENU_SCREEN("team formation");
inline constexpr const char* BACKGROUND_FORMATION_ROLES = ORB_MENU_SCREEN("formation2");
inline constexpr const char* BACKGROUND_SQUAD_EDITOR = ORB_MENU_SCREEN("squad editor");
inline constexpr const char* BACKGROUND_CONFIGURATION = ORB_MENU_SCREEN("configuration");
inline constexpr const char* BACKGROUND_SOUND_CONFIGURATION = ORB_MENU_SCREEN("sound configuration");
inline constexpr const char* BACKGROUND_HINTS = ORB_MENU_SCREEN("hints");
inline constexpr const char* BACKGROUND_INFORMATION = ORB_MENU_SCREEN("information");
inline constexpr const char* BACKGROUND_DIFFICULTY = ORB_MENU_SCREEN("difficulty");
inline constexpr const char* BACKGROUND_OPTIONS = ORB_MENU_SCREEN("options");
inline constexpr const char* BACKGROUND_REPLAY_MEMORY = ORB_MENU_SCREEN("replay memory");
inline constexpr const char* BACKGROUND_MATCH_STATISTICS = ORB_MENU_SCREEN("match statistics");
inline constexpr const char* BACKGROUND_MEDICAL_REPORT = ORB_MENU_SCREEN("medical report");
inline constexpr const char* BACKGROUND_TRIBUNAL = ORB_MENU_SCREEN("tribunal findings");
inline constexpr const char* BACKGROUND_LADDER = ORB_MENU_SCREEN("ladder");
// The joystick screen's picture sits beside the folders of the two displays.
inline constexpr const char* BACKGROUND_JOYSTICK_CONFIGURATION =
    "front_en\\front_end_gfx\\menu_screens\\joystick config.lbm";
// File browser modes 7 to 12.
inline constexpr std::array<const char*, 6> browser_backgrounds = {{
    ORB_MENU_SCREEN("load formation"),
    ORB_MENU_SCREEN("save formation"),
    ORB_MENU_SCREEN("load team"),
    ORB_MENU_SCREEN("save team"),
    ORB_MENU_SCREEN("load badge"),
    ORB_MENU_SCREEN("load strip"),
}};
#undef ORB_MENU_SCREEN
// Their pictures on the hardware display.
#define ORB_MENU_SCREEN_HW(name) "front_en\\front_end_gfx\\menu_screens\\hw\\" name ".tga"
inline constexpr std::array<const char*, 6> browser_hw_backgrounds = {{
    ORB_MENU_SCREEN_HW("load formation"),
    ORB_MENU_SCREEN_HW("save formation"),
    ORB_MENU_SCREEN_HW("load team"),
    ORB_MENU_SCREEN_HW("save team"),
    ORB_MENU_SCREEN_HW("load badge"),
    ORB_MENU_SCREEN_HW("load strip"),
}};
#undef ORB_MENU_SCREEN_HW
// The loading picture of the hardware display (the clubs' names are written over it).
inline constexpr const char* HW_LOADING_SCREEN =
    "front_en\\front_end_gfx\\loading screens\\ORB Loading Screen.tga";
// The clubs' names on it: home on the left, away on the right, centred on these columns.
inline constexpr const char* LOADING_NAMES_FONT = "front_en\\font\\hw\\newlarge2.tff";
inline constexpr uint32_t LOADING_NAMES_COLOUR = 0xffffffff;
inline constexpr int32_t LOADING_NAMES_X[2] = {160, 480};
inline constexpr int32_t LOADING_NAMES_Y = 400;

// The green bar of the menus' green rating styles on the hardware display, beside the scene's four bars.
inline constexpr const char* HW_GREEN_BAR = "3d display\\tcas\\bargreen.tfk";

// How a menu background comes in and goes on the hardware display: the cell grid, the fade-in (a kind
// after which the whole picture shows) and the exit fade (0 for none: the next screen simply follows).
// The first 18 are drawn from while the previous screen's effect is still going; the finer 32-pixel grid
// comes last.
struct ScreenFade {
    int8_t grid;
    int8_t fade_in;
    int8_t exit;
};
inline constexpr int32_t SCREEN_FADES = 21;
inline constexpr int32_t SCREEN_FADES_WHILE_STOPPING = 18;
inline constexpr std::array<ScreenFade, SCREEN_FADES> screen_fades = {{
    {0, 1, 23}, {0, 2, 24}, {0, 3, 25}, {2, 1, 23}, {2, 2, 0},  {2, 3, 25}, {3, 1, 0},
    {3, 2, 24}, {3, 3, 25}, {4, 1, 23}, {4, 2, 24}, {4, 3, 0},  {5, 1, 23}, {5, 2, 24},
    {5, 3, 25}, {6, 1, 0},  {6, 2, 24}, {6, 3, 25}, {1, 1, 23}, {1, 2, 24}, {1, 3, 25},
}};

// Sprite sets: the name passed to load_sprite_set.
inline constexpr const char* COMMON_SET = "front_en\\front_end_gfx\\animation_files\\common\\common.sph";
inline constexpr const char* CARIC_SET = "front_en\\front_end_gfx\\animation_files\\caric\\caric.sph";
inline constexpr const char* CONTROLLERS_SET =
    "front_en\\front_end_gfx\\animation_files\\controllers\\controllers.sph";
inline constexpr const char* FORMATION_SET =
    "front_en\\front_end_gfx\\animation_files\\formation\\frmation.sph";
inline constexpr const char* TOURNAMENT_SET =
    "front_en\\front_end_gfx\\animation_files\\tournament\\tournament.sph";
// Portraits: this folder + the club's folder name + PORTRAIT_SUFFIX.
inline constexpr const char* PORTRAIT_FOLDER = "front_en\\front_end_gfx\\animation_files\\portraits\\";
inline constexpr const char* PORTRAIT_SUFFIX = ".sph";
inline constexpr const char* PANELS_SET = "game_gfx\\software\\panels.spr";
inline constexpr const char* PANELS_HW_SET = "game_gfx\\hardware\\panels.sph";

// ---------------------------------------------------------------------------------------------------
// Frame orders of the sprite sets.

namespace common_frames {
// Club badges: frame = the club's database index.
inline constexpr int32_t BADGE_FIRST = 0;
inline constexpr int32_t OK = 16;
inline constexpr int32_t OK_LIT = 17;
inline constexpr int32_t BACK = 18;
inline constexpr int32_t BACK_LIT = 19;
inline constexpr int32_t ARROW_LEFT = 20;
inline constexpr int32_t ARROW_LEFT_LIT = 21;
inline constexpr int32_t ARROW_RIGHT = 22;
inline constexpr int32_t ARROW_RIGHT_LIT = 23;
inline constexpr int32_t SCROLL_UP = 24;
inline constexpr int32_t SCROLL_UP_LIT = 25;
inline constexpr int32_t SCROLL_DOWN = 26;
inline constexpr int32_t SCROLL_DOWN_LIT = 27;
inline constexpr int32_t CURSOR = 28;    // hot spot at the tip
inline constexpr int32_t HIGHLIGHT = 29; // blended (flag 0x2000): levels 0..15, a glow behind a focused item
// The GUI controls: slider and scroll-bar tracks and thumbs, and the small step arrows; each frame is
// followed by its lit look.
inline constexpr int32_t SLIDER_TRACK = 30; // horizontal, 200 x 16
inline constexpr int32_t SLIDER_TRACK_LIT = 31;
inline constexpr int32_t SLIDER_THUMB = 32; // 14 x 22
inline constexpr int32_t SLIDER_THUMB_LIT = 33;
inline constexpr int32_t SCROLL_TRACK = 34; // vertical, 14 x 200
inline constexpr int32_t SCROLL_TRACK_LIT = 35;
inline constexpr int32_t SCROLL_THUMB = 36; // 14 x 24
inline constexpr int32_t SCROLL_THUMB_LIT = 37;
inline constexpr int32_t SMALL_LEFT = 38; // 16 x 16 each
inline constexpr int32_t SMALL_LEFT_LIT = 39;
inline constexpr int32_t SMALL_RIGHT = 40;
inline constexpr int32_t SMALL_RIGHT_LIT = 41;
inline constexpr int32_t SMALL_UP = 42;
inline constexpr int32_t SMALL_UP_LIT = 43;
inline constexpr int32_t SMALL_DOWN = 44;
inline constexpr int32_t SMALL_DOWN_LIT = 45;
inline constexpr int32_t COUNT = 46;
} // namespace common_frames

namespace controller_frames {
// Controller picture kinds 1 to 4 (joystick, game pad, the multi-port device, keyboard): frame
// (kind - 1) x 2 is the picture, the next its lit look. Middle and side templates use the same frames.
inline constexpr int32_t KIND_FIRST_FRAME = 0;
inline constexpr int32_t FRAMES_PER_KIND = 2;
inline constexpr int32_t COUNT = 8;
inline constexpr int32_t frame(int32_t kind, bool lit) {
    return (kind - 1) * FRAMES_PER_KIND + (lit ? 1 : 0);
}
} // namespace controller_frames

namespace caric_frames {
// A small figure running with the ball, looped frame by frame.
inline constexpr int32_t RUN_FIRST = 0;
inline constexpr int32_t RUN_COUNT = 8;
inline constexpr int32_t COUNT = 8;
} // namespace caric_frames

namespace formation_frames {
inline constexpr int32_t FIELD_PLAYER = 0;
inline constexpr int32_t FIELD_PLAYER_LIT = 1;
inline constexpr int32_t BENCH_PLAYER = 2;
inline constexpr int32_t RESERVE_PLAYER = 3;
inline constexpr int32_t LATERAL_HANDLE = 4;      // on the zone lines across the pitch
inline constexpr int32_t LONGITUDINAL_HANDLE = 5; // on the zone lines along the pitch
inline constexpr int32_t LOAD = 6;
inline constexpr int32_t SAVE = 7;
inline constexpr int32_t PREVIOUS_SLOT = 8;
inline constexpr int32_t NEXT_SLOT = 9;
inline constexpr int32_t USE_FORMATION = 10;
inline constexpr int32_t HOVER = 11;        // highlight round a field icon under the cursor
inline constexpr int32_t MENU_BACKING = 12; // behind a pop-up menu entry
// Pop-up menu entries: menu code A (2..8) at MENU_A_FIRST + code - 2, B (9..12) at MENU_B_FIRST + code - 9.
inline constexpr int32_t MENU_A_FIRST = 13;
inline constexpr int32_t MENU_A_COUNT = 7;
inline constexpr int32_t MENU_B_FIRST = 20;
inline constexpr int32_t MENU_B_COUNT = 4;
inline constexpr int32_t COUNT = 24;
inline constexpr std::array<const char*, MENU_A_COUNT> menu_a_words = {
    {"Hold Position", "Push Forward", "Drop Back", "Follow Ball", "Man On Man", "Lead Up", "Free Role"}};
inline constexpr std::array<const char*, MENU_B_COUNT> menu_b_words = {
    {"Kick Long", "Kick Short", "Handball", "Run And Bounce"}};
} // namespace formation_frames

namespace tournament_frames {
inline constexpr int32_t RESULT_ROW = 0; // panel behind one match of the round
inline constexpr int32_t WIN = 1;
inline constexpr int32_t LOSS = 2;
inline constexpr int32_t DRAW = 3;
inline constexpr int32_t SCORE_PLATE = 4;
inline constexpr int32_t ROUND_BANNER = 5;
inline constexpr int32_t CONTINUE = 6;
inline constexpr int32_t CONTINUE_LIT = 7;
inline constexpr int32_t COUNT = 8;
} // namespace tournament_frames

namespace portrait_frames {
inline constexpr int32_t MEDIUM = 0;
inline constexpr int32_t COUNT = 1;
} // namespace portrait_frames

// "game_gfx\software\panels.spr", indexed by panel piece; the hardware bank keeps the same order.
namespace panel_pieces {
inline constexpr int32_t GAUGE_ONE_LEFT = 0;  // first kick-aim record, drawn at x 169
inline constexpr int32_t GAUGE_ONE_RIGHT = 1; // x 329
inline constexpr int32_t GAUGE_TWO_LEFT = 2;  // second record, x 202
inline constexpr int32_t GAUGE_TWO_RIGHT = 3; // x 362
inline constexpr int32_t NEEDLE_LEFT = 4;
inline constexpr int32_t NEEDLE_RIGHT = 5;
inline constexpr int32_t SLIDER = 6;
inline constexpr int32_t FRAME_LEFT = 7;   // x 160
inline constexpr int32_t FRAME_RIGHT = 8;  // x 320
inline constexpr int32_t PAUSE = 9;        // drawn at (320, 240), scale 128: hot spot in its middle
inline constexpr int32_t SCORE_PANEL = 10; // 288 x 50
inline constexpr int32_t DECISION_SIGN = 11;
inline constexpr int32_t RADAR_BACKGROUND = 12;
inline constexpr int32_t RADAR_HOME_DOT = 13;
inline constexpr int32_t RADAR_AWAY_DOT = 14;
inline constexpr int32_t RADAR_CARRIER_DOT = 15;
inline constexpr int32_t RADAR_OFFICIAL_DOT = 16;
inline constexpr int32_t RADAR_OFFICIAL_BALL_DOT = 17;
inline constexpr int32_t RADAR_BALL = 18;
inline constexpr int32_t COUNT = 19;
} // namespace panel_pieces

// ---------------------------------------------------------------------------------------------------
// "game_gfx\software\replaysp.spr": the replay viewer's video-recorder panel, in the HUD entries of the
// match palette. Every button has an off look and, one piece later, a lit look; the digits run 0..9.
inline constexpr const char* REPLAY_PANEL_SET = "game_gfx\\software\\replaysp.spr";
inline constexpr const char* REPLAY_PANEL_HW_SET = "game_gfx\\hardware\\replaysp.sph";
namespace replay_pieces {
inline constexpr int32_t BACKGROUND = 0; // 188 x 58; pressed where no button lies, it drags the panel
// Buttons in panel order: eject, play, fast, step, slow, reverse, fast reverse, step back, slow reverse,
// mark start, mark end, cut between, keep between, apply edit.
inline constexpr int32_t BUTTON_FIRST = 1;
inline constexpr int32_t BUTTON_COUNT = 14;
inline constexpr int32_t DIGIT_FIRST = BUTTON_FIRST + 2 * BUTTON_COUNT; // 29
inline constexpr int32_t MARKER = DIGIT_FIRST + 10;                     // 39
inline constexpr int32_t CURSOR = MARKER + 1;
inline constexpr int32_t BLINK = CURSOR + 1;
inline constexpr int32_t COUNT = BLINK + 1;
// Sizes the panel's layout relies on.
inline constexpr int32_t BACKGROUND_WIDTH = 188;
inline constexpr int32_t BACKGROUND_HEIGHT = 58;
inline constexpr int32_t EJECT_WIDTH = 40;
inline constexpr int32_t EJECT_HEIGHT = 12;
inline constexpr int32_t TRANSPORT_WIDTH = 29; // play .. slow reverse
inline constexpr int32_t TRANSPORT_HEIGHT = 11;
inline constexpr int32_t EDIT_WIDTH = 44; // mark start .. apply edit
inline constexpr int32_t EDIT_HEIGHT = 9;
inline constexpr int32_t DIGIT_WIDTH = 9;
inline constexpr int32_t DIGIT_HEIGHT = 14;
} // namespace replay_pieces

// ---------------------------------------------------------------------------------------------------
// "game_gfx\software\gen_spr.wth": the general sprite bank, loaded whole at start-up and drawn from by
// nothing. Layout: u32 little-endian entry count, then count bytes of sprite widths. The data set
// writes count 0.
inline constexpr const char* GEN_SPRITES_FILE = "game_gfx\\software\\gen_spr.wth";
inline constexpr uint32_t GEN_SPRITES_HEADER_BYTES = 4;

// ---------------------------------------------------------------------------------------------------
// Body-part sprites. "sw team gfx\orb.spr" is the shared bank: SHARED_SETS tables of PART_FRAMES u32
// offsets (from the file's start, set-major), then packed sprites with the short header. Each club has a
// home and an away folder "sw team gfx\<folder>\spr\QCup\home\" holding "Team.spr" (sprites),
// "Team.dwd" (three tables of PART_FRAMES u32 offsets into Team.spr: thorax, thigh, shin) and "Team.pal"
// (KIT_PALETTE_ENTRIES entries of 6-bit red, green, blue).
namespace kit_files {
inline constexpr const char* SHARED_BANK = "sw team gfx\\orb.spr";
inline constexpr const char* TEAM_ROOT = "sw team gfx\\";
inline constexpr const char* HOME_FOLDER = "\\spr\\QCup\\home\\";
inline constexpr const char* AWAY_FOLDER = "\\spr\\QCup\\away\\";
inline constexpr const char* SPRITES = "Team.spr";
inline constexpr const char* OFFSETS = "Team.dwd";
inline constexpr const char* PALETTE = "Team.pal";
inline constexpr const char* SHADOW = "game_gfx\\software\\shadow2.lbm";
inline constexpr int32_t PART_FRAMES = 256;
inline constexpr int32_t KIT_TABLES = 3; // thorax, thigh, shin
inline constexpr int32_t KIT_PALETTE_ENTRIES = 40;
inline constexpr int32_t KIT_PALETTE_BYTES = KIT_PALETTE_ENTRIES * 3;
// Team.pal holds four ramps of ten shades, darkest first.
inline constexpr int32_t KIT_RAMP = 10;
inline constexpr int32_t KIT_GUERNSEY = 0;
inline constexpr int32_t KIT_TRIM = 10;
inline constexpr int32_t KIT_SHORTS = 20;
inline constexpr int32_t KIT_SOCKS = 30;
inline constexpr int32_t SHADOW_SIZE = 64;
} // namespace kit_files

// The sets of the shared bank.
namespace shared_part_sets {
inline constexpr int32_t UPPER_ARM = 0;
inline constexpr int32_t FOREARM = 1; // with the hand
inline constexpr int32_t HEAD = 2;
inline constexpr int32_t FOOT = 3;
inline constexpr int32_t UMPIRE_THORAX = 4; // field and boundary umpires
inline constexpr int32_t UMPIRE_THIGH = 5;
inline constexpr int32_t UMPIRE_SHIN = 6;
inline constexpr int32_t GOAL_UMPIRE_THORAX = 7; // long coat
inline constexpr int32_t GOAL_UMPIRE_THIGH = 8;
inline constexpr int32_t GOAL_UMPIRE_SHIN = 9;
inline constexpr int32_t GOAL_UMPIRE_HEAD = 10; // with the hat
inline constexpr int32_t GOAL_UMPIRE_UPPER_ARM = 11;
inline constexpr int32_t GOAL_UMPIRE_FOREARM = 12;
inline constexpr int32_t BALL = 13;
inline constexpr int32_t COUNT = 14;
} // namespace shared_part_sets

// Each club's guernsey pattern, worn in both kits.
enum class KitPattern : uint8_t { Plain, Hoops, Stripes, Yoke, Sash, Panels };
inline constexpr int32_t KIT_PATTERNS = 6;
inline constexpr std::array<KitPattern, CLUB_COUNT> club_patterns = {{
    KitPattern::Hoops,
    KitPattern::Sash,
    KitPattern::Yoke,
    KitPattern::Stripes,
    KitPattern::Panels,
    KitPattern::Plain,
    KitPattern::Hoops,
    KitPattern::Yoke,
    KitPattern::Stripes,
    KitPattern::Sash,
    KitPattern::Panels,
    KitPattern::Plain,
    KitPattern::Stripes,
    KitPattern::Hoops,
    KitPattern::Sash,
    KitPattern::Yoke,
}};

} // namespace orb::data_set
