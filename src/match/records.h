// The match as records: two teams of 24 player slots, five officials, the ball, the clock and the
// match-wide values, all in one block that is zeroed whole before a match.
//
// References between records are handles, not pointers, so that a record keeps its documented size and
// a copy of it stays valid: 0 is always "none", so a zeroed block holds no references.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "match/maths.h"
#include "platform/timer.h"

namespace orb::match {

inline constexpr int TEAM_COUNT = 2;
inline constexpr int TEAM_SLOTS = 24;
inline constexpr int FIELD_POSITIONS = 18;
inline constexpr int OFFICIAL_COUNT = 5;
inline constexpr int MAX_ACTIVE_PLAYERS = TEAM_COUNT * TEAM_SLOTS;
// Officials' positions are 64 + their index: bit 6 marks an official.
inline constexpr uint8_t OFFICIAL_POSITION_BASE = 64;
inline constexpr int ORDER_QUEUE_LENGTH = 12;

// Handles. PlayerRef (maths.h): 1 + team × 24 + slot for players, 49 + index for officials.
using TeamRef = uint32_t;       // 1 + team index
using ControllerRef = uint32_t; // 1 + controller record index
using DbRecordRef = uint32_t;   // a database record of the competition code
using DataRef = uint32_t;       // a table or animation owned by another module
inline constexpr PlayerRef NO_PLAYER = 0;
inline constexpr TeamRef NO_TEAM = 0;

// Match flags word bits.
inline constexpr uint32_t MATCH_FLAG_LEAVE_ABANDON = 0x40;
inline constexpr uint32_t MATCH_FLAG_LEAVE_MENU = 0x80;
inline constexpr uint32_t MATCH_FLAG_CLOCK_STOPPED = 0x10;
inline constexpr uint32_t MATCH_FLAG_FORCE_COUNT_DOWN = 0x800;
inline constexpr uint32_t MATCH_FLAG_COUNT_UP = 0x1000;
inline constexpr uint32_t MATCH_FLAG_END_LOOP = 0x4000;
inline constexpr uint32_t MATCH_FLAG_CLOCK_HELD = 0x8000;

// Bytes of a player record and of the ball that a replay saves and restores.
inline constexpr size_t MATCH_PLAYER_BYTES = 928;
inline constexpr size_t MATCH_BALL_BYTES = 4080;

// Every record here is checksummed and copied as bytes: no implicit padding may hide in it.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wpadded"

struct PlayerOrder {
    uint16_t code;
    uint16_t pad_02;
    uint32_t argument; // a PlayerRef when the order names a player
    uint16_t extra;
    int16_t x;
    int16_t y;
    int16_t priority;
};
static_assert(sizeof(PlayerOrder) == 16);

struct MatchPlayer {
    uint8_t position;
    int8_t team_index;
    uint8_t guernsey;
    uint8_t pad_003;
    TeamRef team;
    uint8_t side;
    uint8_t pad_009[3];
    uint32_t turn_word; // 1 while a turn animation plays
    uint32_t off_field;
    uint32_t arrived;
    int32_t cannot_take_ball;
    int32_t ball_claim;
    uint32_t paired;
    uint32_t kick_to_space;
    uint32_t word_028;
    uint32_t leaving;
    ControllerRef controller;
    DbRecordRef record;
    int16_t word_038;
    int16_t to_target_x;
    int16_t to_target_y;
    int16_t move_speed;
    int16_t desired_vel_x;
    int16_t desired_vel_y;
    uint16_t steering_words[2];
    uint16_t flags;
    uint16_t flags2;
    int16_t x;
    int16_t y;
    int16_t z;
    uint16_t x_frac;
    uint16_t y_frac;
    uint16_t z_frac;
    int16_t vel_x;
    int16_t vel_y;
    int16_t vel_z;
    uint16_t vel_x_frac;
    uint16_t vel_y_frac;
    uint16_t vel_z_frac;
    int16_t grid_column;
    int16_t grid_row;
    uint16_t facing;
    uint16_t pad_06a;
    int32_t run_speed; // 16.16; its integer half is the player's speed
    uint16_t ai_state;
    uint16_t previous_ai_state;
    uint32_t target_player; // the order's argument
    uint16_t target_facing;
    int16_t target_x;
    int16_t target_y;
    int16_t order_priority;
    uint32_t anim_index;
    uint32_t overlay_anim;
    uint32_t word_088;
    uint32_t next_anim;
    uint32_t next_overlay_anim;
    uint32_t alt_next_anim;
    uint32_t word_098;
    uint32_t anim_scratch;
    uint8_t official_state;
    uint8_t official_step;
    uint16_t pad_0a2;
    PlayerOrder orders[ORDER_QUEUE_LENGTH];
    int32_t anim_frame;
    DataRef overlay_paf;
    int32_t overlay_frame;
    int32_t anim_rate;
    int32_t overlay_rate;
    double anim_speed;
    uint16_t leap_flags;
    uint8_t anim_flags;
    uint8_t overlay_flags;
    int32_t morale;
    int32_t arrival_radius;
    uint16_t steer_facing;
    uint16_t top_speed;
    uint16_t speed_percent;
    uint8_t rating_byte;
    uint8_t pad_193;
    uint16_t run_flag;
    uint16_t word_196;
    uint8_t kick_action;
    uint8_t pad_199;
    uint16_t state9_countdown;
    uint16_t ball_distance;
    uint16_t aim_distance;
    int8_t order_count;
    uint8_t pad_1a1;
    int16_t kick_target_x;
    int16_t kick_target_y;
    int16_t kick_kind;
    uint16_t ai_timer;
    int16_t word_1aa;
    PlayerRef kick_receiver;
    int16_t aim_x;
    int16_t aim_y;
    uint32_t move_mode;
    uint32_t leap_planned;
    PlayerRef leap_partner;
    int32_t leap_vel_x;
    int32_t leap_vel_z;
    int32_t leap_vel_y;
    int16_t leap_contact_dx;
    int16_t leap_contact_z;
    int16_t leap_contact_dy;
    int16_t leap_kind;
    uint8_t leap_heading;
    uint8_t leap_stage;
    uint8_t pad_1d6[2];
    int32_t leap_ticks[2];
    int32_t spoil_timer;
    int32_t leap_target_x;
    int32_t leap_target_y;
    // Match statistics.
    uint8_t goals;
    uint8_t behinds;
    uint8_t marks;
    uint8_t uncontested_possessions;
    uint8_t contested_possessions;
    uint8_t stat_counts_a[2];
    uint8_t tackles_made;
    uint8_t stat_counts_b[3];
    uint8_t free_kicks;
    int32_t hold_state;
    PlayerRef hold_partner;
    int16_t hold_anim;
    uint8_t injury_loops;
    uint8_t pad_203;
    uint32_t steering_wait;
    int32_t detouring;
    uint32_t word_20c;
    int16_t saved_target_x;
    int16_t saved_target_y;
    int32_t detour_x;
    int32_t detour_y;
    uint32_t busy;
    uint8_t byte_220; // cleared with `busy`
    uint8_t pad_221;
    uint16_t fight_action;
    int16_t fight_words[4]; // cleared with `fight_action`; `stamina` is one of them
    PlayerRef fight_opponent;
    uint16_t aggression_count;
    uint16_t word_232;
    uint32_t marking_word;
    PlayerRef marking;
    uint32_t injured;
    int16_t mark_x;
    int16_t mark_y;
    uint16_t mark_distance;
    uint8_t lineup_byte;
    uint8_t position_role;
    uint8_t restart_role;
    uint8_t restart_index;
    uint16_t pad_24a;
    int32_t possession_ticks;
    uint16_t ball_bearing;
    int16_t tail_word;
    int32_t tail_long;
    // What the tribunal and the medical report read after the match.
    uint8_t injury_kind; // 0..7
    uint8_t reports;
    uint8_t serious_reports;
    uint8_t pad_tribunal;
    // Movement: the sprint, the tiredness and what the steering asked for.
    int16_t sprint_ticks;
    int16_t sprint_cooldown;
    int16_t fatigue; // 0..8160
    int16_t desired_speed;
    uint8_t sprint_stamina;
    uint8_t body_type;
    // How worn each part of him is, 0 (fresh) to 255; read unsigned.
    uint8_t condition[8];
    uint16_t pad_condition;
    int32_t side_step; // -3, 0 or 3: the side he passes a man he runs into
    uint32_t waypoint; // a waypoint waits behind the target
    uint32_t react;    // the ball's new flight may reach him: the AI plans him again
    int16_t waypoint_x;
    int16_t waypoint_y;
    // What human control reads back after a disposal or a hit-out: two reaction words.
    int16_t reaction_words[2];
    uint32_t option_block; // keeps the ball options from starting
    uint8_t tap_state;     // 2 while a ruckman waits for a tap target, 1 once chosen
    uint8_t pad_tap[3];
    // The player AI's own: the order a kick or handball saved for its flight, the kick's turn correction,
    // the open-play repeat counter, the scuffle and the leap.
    int16_t saved_x;
    int16_t saved_y;
    uint16_t saved_heading;
    int16_t saved_priority;
    PlayerRef saved_argument;
    int16_t turn_correction; // 256ths of a turn a tackle turned the kick
    int16_t repeat_count;
    uint16_t reserved_ai_state;
    uint16_t contest_heading;
    int16_t aggro_anim;
    int16_t queued_fight_anim;
    uint16_t scuffle_count;
    uint16_t blend_mode;
    uint8_t scuffle_step;
    uint8_t landing_counter;
    uint8_t lead_flag;
    uint8_t frozen;       // a frozen man's AI does nothing
    PlayerRef aim_target; // the team-mate a set kick is aimed at, none for the goal
    // Room for the fields the owning modules settle, so the record keeps its documented size.
    uint8_t spare[224];
    uint32_t marker_flag;    // the human control marks him on the ground
    uint32_t gathered;       // gathered into his team's ruck list for a ball-up
    uint32_t announced_mark; // the commentary has named him as the interchange candidate
    uint32_t melee_word;     // cleared when a melee returns to the saved phase
};
static_assert(sizeof(MatchPlayer) == MATCH_PLAYER_BYTES);
static_assert(offsetof(MatchPlayer, orders) == 0xa4);
static_assert(offsetof(MatchPlayer, anim_speed) % 8 == 0);

// One channel of the skeletal sampling state.
struct AnimSlot {
    int32_t anim; // -1 = empty
    int32_t time;
    uint32_t flags;
    int32_t rotation_cursors[16];
    int32_t position_cursors[16];
};

struct AnimSlots {
    int32_t blend_index;
    int32_t root_x;
    int32_t root_height;
    int32_t root_y;
    int32_t root_heading;
    AnimSlot main;
    AnimSlot overlay;
};

// A team's player slot, and an official's: the record followed by its animation state.
struct PlayerSlot {
    MatchPlayer player;
    AnimSlots anim;
    uint32_t pad_tail;
};

// One entry of a set-play row or circle: where it stands on the screen and the calls it waits before
// moving (-1 once it has arrived). `u` is 16.16 in the sliding rows, whole elsewhere.
struct PlanEntry {
    int32_t anchor;
    int32_t u;
    int32_t v;
    int32_t delay;
};
inline constexpr int PLAN_ENTRIES = 8;

struct SetPlayPlan {
    int8_t number;
    uint8_t pad_01[3];
    uint32_t ready;
    int32_t turn;
    int32_t turn_time;
    int8_t pattern;
    uint8_t pad_11[3];
    uint32_t launched;
    PlanEntry entries[PLAN_ENTRIES];
    int32_t toggle_x;
    int32_t toggle_y;
    uint32_t toggle; // 0, 1 or 2
    int32_t wheel_x;
    int32_t wheel_y;
    int32_t wheel_index;
    int32_t wheel_target;
    int32_t wheel_mode; // 1 spin forward, -1 back, 2 hold at 0, 0 still
};
static_assert(sizeof(SetPlayPlan) == 184);

struct MatchTeam {
    uint8_t index;
    uint8_t controller_count;
    uint16_t pad_002;
    TeamRef opponent;
    DbRecordRef db_team;
    DbRecordRef db_team_captains; // the same record; captain numbers go back into it
    PlayerSlot players[TEAM_SLOTS];
    uint8_t swap_count;
    uint8_t swap_pairs[4][8];
    // relation[i][j]: this team's player i against the opposing player j.
    uint8_t relation[TEAM_SLOTS][TEAM_SLOTS];
    uint8_t team_side;
    uint16_t pad_side;
    int16_t score;
    int16_t goals;
    int16_t behinds;
    int16_t free_kicks;
    uint8_t ball_up_count;
    uint8_t sheet_bytes[2];
    uint8_t decision_count;
    uint8_t time_wasting_count;
    uint8_t injury_replacements; // injured men who have gone to be replaced
    uint8_t pad_count[2];
    int32_t kick_deadline;
    int32_t team_possession_ticks;
    int32_t team_territory_ticks;
    int8_t order_quotas[8];
    // What the team did with the ball.
    uint16_t kicks;
    uint16_t passes;
    uint16_t handballs;
    uint16_t handball_targets;
    uint16_t tackles;
    uint16_t pad_records[3];
    uint8_t injured_count;
    uint8_t sheet_loaded;
    uint8_t team_auto_byte;
    uint8_t sheet_options[2];
    uint8_t pad_options[3];
    uint32_t sheet_value_a;
    PlayerRef captain;
    PlayerRef second_captain;
    SetPlayPlan plan;
    uint8_t toss_side_choice;
    uint8_t toss_call;
    // A human kicker's set shot: whether its aim is open, and the kick type it was opened with.
    uint8_t set_shot_aim_open;
    uint8_t set_shot_kick_type;
    int32_t set_play_points[6];
    DataRef formation_points;
    uint8_t role_numbers[5];
    int8_t contest_spot_counts[2]; // how many forward and how many back spots a contest fills
    uint8_t pad_roles;
    uint32_t team_pickup_flag;
    uint32_t sheet_value_b;
    uint32_t plan_anim;
    uint32_t sheet_value_c;
    uint32_t pad_tail;
};

struct MatchBall {
    uint16_t flags;
    uint16_t pad_02;
    int32_t x;
    int32_t y;
    int32_t z;
    int32_t vx;
    int32_t vy;
    int32_t vz;
    int32_t gravity;
    int16_t heading;
    int8_t spin_frame;
    int8_t spin_period;
    int8_t spin_countdown;
    int8_t spin_step;
    uint16_t pad_26;
    int32_t rot_rate[3];
    int32_t rot_angle[3];
    int8_t bounce_count;
    int8_t bounce_frame;
    uint16_t state;
    int16_t landing_x;
    int16_t landing_y;
    int16_t origin_x;
    int16_t origin_y;
    int16_t kick_type;
    int16_t prev_x;
    int16_t prev_y;
    int16_t prev_z;
    // The presentation's model instance and render transform; copied with the ball, never read by it.
    uint8_t display_block[3996];
};
static_assert(sizeof(MatchBall) == MATCH_BALL_BYTES);

struct BallRoles {
    PlayerRef ball_carrier;
    PlayerRef set_kicker;
    PlayerRef man_on_mark;
    PlayerRef ball_designated_player;
    PlayerRef previous_carrier;
    PlayerRef last_kicker;
    PlayerRef goal_scorer;
    PlayerRef ball_official;
    PlayerRef melee_pair[2];
    PlayerRef decision_subject;
    TeamRef ball_team;
    int16_t take_x; // where the carrier took the ball
    int16_t take_y;
};

struct MatchClock {
    uint32_t flags;
    int32_t clock; // ticks of the quarter
    int32_t clock_limit;
    // Ticks the frame timer ran for the last display frame (1 to 15); the simulation steps by 1 regardless.
    uint16_t tick_length;
    uint16_t pad_0e;
};

// The per-tick sorted player lists with their keys, nearest to the ball first in `player_array`.
struct PlayerLists {
    PlayerRef player_array[MAX_ACTIVE_PLAYERS];
    int32_t ball_keys[MAX_ACTIVE_PLAYERS];
    PlayerRef by_aim[MAX_ACTIVE_PLAYERS];
    int32_t aim_keys[MAX_ACTIVE_PLAYERS];
    PlayerRef by_x[MAX_ACTIVE_PLAYERS];
    int16_t x_keys[MAX_ACTIVE_PLAYERS];
    PlayerRef by_y[MAX_ACTIVE_PLAYERS];
    int16_t y_keys[MAX_ACTIVE_PLAYERS];
    int8_t player_array_count;
    uint8_t pad_count[3];
};

// The live match options the settings write.
struct MatchOptions {
    uint32_t quarter_length;
    uint8_t weather_selection;
    uint8_t push_in_back_infringements;
    uint16_t pad_06;
    uint32_t turbo_mode;
};

// Match-wide values of the tick.
struct MatchGlobals {
    uint32_t ball_up_released;
    uint32_t time_on;
    int32_t quarter_ticks;
    int32_t crowd_ticks;
    int32_t commentary_ticks;
    int32_t total_time_ticks;
    uint32_t leave_pending;
    uint32_t score_caption_requested;
    uint8_t match_exit_code;
    uint8_t pad_21[3];
    // The hardware path's exit code and its second word.
    int32_t hw_exit_code[2];
    uint32_t scuffle_count;
    PlayerRef fighters[2];
    int32_t player_count_per_team;
    int32_t player_count_total;
    uint32_t time_up;
    int32_t stoppage_countdown;
    // The player the umpire's attention is on (the cameras frame no other), and the point of the
    // stoppage being shown.
    PlayerRef focus_player;
    int32_t stoppage_point_x;
    int32_t stoppage_point_y;
    uint32_t pad_stoppage;
};

// A team's offset for one field position, which the team AI adds to some target spots; refilled at
// random when its countdown runs out.
struct JitterRecord {
    int32_t dx;
    int32_t dy;
    int32_t countdown;
};

// What the AI tick keeps beside the sorted lists.
struct AiBookkeeping {
    JitterRecord jitter[TEAM_COUNT][FIELD_POSITIONS];
    int32_t jitter_radius;
    // Where the carrier was when last seen outside open play.
    int16_t carrier_spot_x;
    int16_t carrier_spot_y;
    uint32_t pad_restart;
    // Each team's two set-shot choice words.
    uint32_t set_shot_choice[TEAM_COUNT][2];
};

// The mark point of the current set kick.
struct MarkPoint {
    int16_t x;
    int16_t y;
    uint32_t extra;
    uint8_t side_awarded;
    uint8_t side_penalised;
    uint8_t award_kind;
    uint8_t pending_decision;
    PlayerRef offender;
};

// Each side's clean pick-ups and fumbles, indexed by side - 1.
struct PickupCounts {
    int32_t clean[2];
    int32_t fumbles[2];
};

// A team's 24 formation spots, (x, y) for the side it attacks.
struct FormationTable {
    int32_t points[TEAM_SLOTS][2];
};

// What the set-up chose and fixed for the match.
struct MatchConditions {
    uint8_t ground_choice;      // 0..6
    uint8_t time_of_day_choice; // 0..2
    uint8_t weather_choice;     // 0..3, the state of the ground
    uint8_t marker_byte;
    // Where the players come onto the ground, and the point the out-of-bounds check measures from.
    int32_t race_point_x;
    int32_t race_point_y;
    int32_t boundary_point_x;
    int32_t boundary_point_y;
    // The ball's constants for the ground's state.
    float ball_restitution;
    int32_t ball_rest_threshold;
    float ground_friction;
    int32_t ball_constant_4;
    // A steady push on the ball: heading and strength survive a new match, the components follow them.
    int32_t wind_heading;
    int32_t wind_strength;
    int32_t wind_x;
    int32_t wind_y;
    uint32_t finals_flag;
    uint32_t period_start;
    int32_t quarter_display_ticks;
    // Settings copied for the players and human control.
    uint32_t human_control;
    uint32_t match_mode;
    uint8_t condition_bytes[2];
    uint16_t pad_4a;
    int32_t control_value;
    int32_t player_ai_percentage;
    int32_t replay_control;
    uint32_t display_flags[2];
    uint32_t random_table[192];
    FormationTable formations[TEAM_COUNT];
};

// A kick-out kind's chosen players by slot index: its fixed groups, then the open one.
inline constexpr int KICKOUT_KINDS = 8;
inline constexpr int KICKOUT_GROUPS = 4;
inline constexpr int KICKOUT_GROUP_SLOTS = 16;
inline constexpr uint8_t NO_SLOT = 255;
struct KickoutGroups {
    uint8_t slots[KICKOUT_GROUPS][KICKOUT_GROUP_SLOTS];
    uint8_t counts[KICKOUT_GROUPS];
    uint8_t alone; // kind 4 keeps its first group's last player on his own too
    uint8_t pad_alone[3];
};

// What the AI tick works out for the team AI each tick, the restart rotation, the kick-out groups and
// the interchange's globals.
struct OrderState {
    PlayerRef ai_ball_target;
    uint8_t team_counters[TEAM_COUNT]; // cleared every AI tick
    uint16_t carrier_pattern_a;
    uint16_t carrier_pattern_b;
    uint16_t pad_patterns;
    uint32_t crowding_ring;
    uint32_t crowding_forward;
    int32_t restart_rotation; // 0..3
    int32_t restart_rotation_copy;
    PlayerRef interchange_candidate;
    PlayerRef injured_replacement;
    uint32_t interchange_hold; // non-zero suspends every swap
    uint8_t interchange_candidate_position;
    uint8_t pad_candidate[3];
    KickoutGroups kickout_groups[KICKOUT_KINDS];
};

// The umpire's machine: what the phases' entry actions and the awards keep beside the phase.
inline constexpr int MATCH_CONTROLLER_LIMIT = 30;
struct PhaseState {
    uint32_t saved_phase_word; // its low byte is the phase a melee returns to
    uint32_t set_piece;
    uint32_t restart;
    uint32_t kickin_set_play;
    uint32_t bounces_before_open_play;
    uint32_t stoppage_word; // the ball may be picked up at a stoppage
    uint32_t lineup_latch;
    // Each team's human controllers in a shuffled order, one entry per controller.
    uint32_t controller_order[TEAM_COUNT][MATCH_CONTROLLER_LIMIT];
    int32_t kickin_pace;
    uint32_t kickin_ready;
    int32_t kickin_counters[2];
    int32_t close_game_state; // as the last goal left it
    uint32_t award_words[2];
    uint32_t play_on;
    uint32_t play_on_wait;
    uint32_t kicker_fetches;
    int32_t award_clock_stamp;
    uint32_t end_request;
    uint32_t official_holds_ball;
    uint32_t deadline_warning;
    uint32_t possession_words[2];
    uint32_t mark_paid; // read by the human control
    int32_t mark_approach_pace;
    uint32_t run_bounce;
    uint8_t scoring_end; // 1: the goal at -x, 2: the goal at +x
    uint8_t pad_end[3];
    int32_t tossing_team;
    PlayerRef role_lists[TEAM_COUNT][4];
    PlayerRef ruck_lists[TEAM_COUNT][3];
    int32_t free_kick_wait; // ticks the free kick has waited for its two men
    int32_t restart_wait;   // ticks this restart has waited for the men to reach their places
};

// The umpire's own state: his suspension, the time-on signal, the deadline warning, the toss and the
// kick-in after a behind with its lead timing.
struct UmpireState {
    uint32_t rules_suspended;
    uint32_t time_on_latch; // the field umpire has signalled time on this period
    uint32_t deadline_warned;
    uint32_t prematch_said;
    uint32_t match_stopped;
    uint32_t melee_pairs;
    int32_t toss_winner;     // a team index, as the field umpire's toss leaves it
    int32_t throw_direction; // the boundary throw-in's, into the field, 256ths of a turn; kept a tick
    uint32_t human_kicker;
    int32_t lead_delay;
    int32_t kick_time;
    int32_t kick_delay;
    int32_t kickin_target_x;
    int32_t kickin_target_y;
    int16_t aim_x;
    int16_t aim_y;
    int16_t aim_height;
    uint16_t pad_aim;
    int32_t kickin_deadline;
};

// What the animation and movement code keeps for the whole match.
struct MotionGlobals {
    int32_t last_turn_angle;     // 16384ths of a turn: the turn the last ended turn animation implied
    uint32_t root_frame_counter; // root-motion steps taken from frame 0
    int32_t back_walk_counter;
    int32_t back_walk_limit;
    uint32_t disposal_pending; // a kick or handball has started and not yet let the ball go
    uint32_t pad_motion;
};

// Match-wide values of the player AI and the team AI.
struct AiGlobals {
    PlayerRef bearers[2];
    PlayerRef last_handballer;
    PlayerRef kick_pending;
    PlayerRef set_shot_target;
    PlayerRef pair[2];    // the scuffle pair of phases 44 and 3
    PlayerRef kick_guard; // the man guarding where a kick-in comes down
    uint8_t pad_injury;
    uint8_t last_action;
    uint16_t bump_cooldown;
    uint16_t set_shot_kind;
    int16_t set_shot_x;
    int16_t set_shot_y;
    uint16_t pad_guard;
    int32_t aim_angle;
    int32_t aim_distance;
    uint32_t toss_started;
    uint8_t first_guard[TEAM_COUNT];
    uint8_t second_guard[TEAM_COUNT];
    uint8_t tackle_retry[MATCH_CONTROLLER_LIMIT];
    uint8_t pad_taken;
    uint8_t clean_kick;
    // What the options screens will set; both off until they do.
    uint8_t tackle_setting;
    uint8_t bump_setting;
    uint16_t pad_ai[5];
};

// What the frame events leave for the umpire, the officials and human control, and the disposals the
// kick and handball starters ask of them.
struct EventState {
    PlayerRef handball_receiver; // none: a handball to a point
    uint16_t handball_kind;
    int16_t handball_dx;
    int16_t handball_dy;
    uint16_t kick_kind;
    PlayerRef kick_receiver;
    int16_t kick_x;
    int16_t kick_y;
    int16_t kick_direction_error; // 256ths of a turn
    uint16_t button_action;       // the human's current action code
    uint32_t kick_taken;
    uint32_t official_throw_pending;
    int32_t kick_time;
    PlayerRef pickup_claimant;
    PlayerRef last_pickup_player;
    PlayerRef ground_ball_claim;
    PlayerRef last_ground_kicker;
    PlayerRef injured_player;
    uint8_t injury_kind; // 0..7, while an injured player is set
    uint8_t pad_injury[3];
    uint32_t pad_events;
};

// A human ball carrier's options, which the human control fills: kicks {target, heading} with target -1
// for the chosen kick, and passes {kind, heading}; a target or kind of 0 ends a table.
inline constexpr int CARRIER_OPTION_SLOTS = 16;
struct CarrierOption {
    int32_t key;
    int32_t heading; // 256ths of a turn
};
struct CarrierOptions {
    CarrierOption kick_options[CARRIER_OPTION_SLOTS];
    CarrierOption pass_options[CARRIER_OPTION_SLOTS];
};

// The set-play formation patterns the set pieces fill: offset pairs (lateral, back) from the base point,
// ended by (0, 0); a team shows its pattern count + 1 of them.
inline constexpr int SET_PLAY_PATTERNS = 8;
inline constexpr int SET_PLAY_PATTERN_SPOTS = 12;
struct SetPlayPattern {
    int16_t offsets[SET_PLAY_PATTERN_SPOTS][2];
};

// The kicker's aim zone drawn on the ground for one team.
struct ZoneMarker {
    int32_t x;
    int32_t y;
    int32_t radius_a;
    int32_t radius_b;
    uint8_t alpha;
    uint8_t pad[3];
};

// What the set-play rows, the aim zones and the menus show across both teams.
struct SetPlayDisplay {
    int32_t menu_shown_low;  // the kicking side's row is in place
    int32_t menu_shown_high; // the defending side's row is in place
    uint8_t aim_bearing;     // 256-step bearing of the kick from the mark
    uint8_t pad_bearing[3];
    ZoneMarker markers[TEAM_COUNT];
    uint32_t menu_up; // the presentation's set-play menu is up after a phase-change fade
};

// Each official's last move order and timed signal.
struct OfficialMove {
    uint16_t arrival_action; // 0 none, 2 turn to the heading, 3 turn to the ball on arrival
    uint16_t order_phase;    // the phase the last move was ordered in; 666 at the start
    uint16_t arrival_heading;
    uint16_t signal_busy;
    uint16_t busy_timer;
};
static_assert(sizeof(OfficialMove) == 10);

struct OfficialsState {
    OfficialMove moves[OFFICIAL_COUNT];
    uint16_t pad_moves;
    int32_t coin_call;      // -1 or 1, as the toss fell
    uint32_t whistle_phase; // the phase the last entry whistle blew in
};

// What the team AI's set-piece handlers keep between ticks.
struct SetPieceState {
    uint8_t kicker_stage; // the kick-in kicker's fetch, walk back and stand
    uint8_t line_up_done[TEAM_COUNT];
    uint8_t face_stage;        // the free kick's turn to the umpire
    uint32_t set_play_applied; // the set plays were offered after the last fade
    uint32_t pad_applied;
    PlayerRef chosen[TEAM_COUNT][8];
    uint8_t chosen_count[TEAM_COUNT];
    uint16_t pad_chosen;
};

struct MatchState {
    MatchTeam teams[TEAM_COUNT];
    PlayerSlot officials[OFFICIAL_COUNT];
    MatchBall ball;
    BallRoles roles;
    MatchClock clock;
    PlayerLists lists;
    MatchGlobals globals;
    MatchOptions options;
    MatchRandom random;
    MarkPoint mark;
    AiBookkeeping bookkeeping;
    PickupCounts pickups;
    MatchConditions conditions;
    uint8_t phase;
    uint8_t previous_phase;
    uint16_t pad_phase;
    OrderState orders;
    PhaseState phases;
    UmpireState umpire;
    uint32_t pad_umpire;
    MotionGlobals motion;
    AiGlobals ai;
    EventState events;
    CarrierOptions carrier_options;
    SetPlayPattern set_play_patterns[SET_PLAY_PATTERNS];
    // The bounces a kicked ball makes before its landing cross is shown.
    int32_t expected_bounce_count;
    uint32_t pad_options;
    OfficialsState officials_state;
    uint32_t pad_officials;
    SetPieceState set_pieces;
    SetPlayDisplay set_play;
    // Last: it holds a code address, which is no part of the match's state.
    platform::FrameTimer frame_timer;
};

#pragma GCC diagnostic pop

// The block. Zeroed whole at start-up; tests and tools may fill it directly.
extern MatchState match_state;

void clear_match_state_block();
// The slots of each team in use: 18 and the bench.
inline int used_team_slots() {
    const int used = match_state.globals.player_count_per_team;
    return used < 0 ? 0 : used > TEAM_SLOTS ? TEAM_SLOTS : used;
}
platform::FrameTimer& match_frame_timer();

// Handles.
PlayerRef player_ref(int team, int slot);
PlayerRef official_ref(int index);
// Every handle's record, by handle (0 names nobody). The block never moves, so the table is fixed when
// the program is built.
inline constexpr uint32_t PLAYER_HANDLES = 1 + MAX_ACTIVE_PLAYERS + OFFICIAL_COUNT;
consteval std::array<MatchPlayer*, PLAYER_HANDLES> make_player_handle_table() {
    std::array<MatchPlayer*, PLAYER_HANDLES> table{};
    for (uint32_t index = 0; index < MAX_ACTIVE_PLAYERS; ++index)
        table[1 + index] = &match_state.teams[index / TEAM_SLOTS].players[index % TEAM_SLOTS].player;
    for (uint32_t index = 0; index < OFFICIAL_COUNT; ++index)
        table[1 + MAX_ACTIVE_PLAYERS + index] = &match_state.officials[index].player;
    return table;
}
inline constexpr std::array<MatchPlayer*, PLAYER_HANDLES> player_handle_table = make_player_handle_table();
// The record a handle names, or null for none or a handle out of range. Inline: the AI asks it all the
// time.
inline MatchPlayer* player_at(PlayerRef ref) {
    return ref < PLAYER_HANDLES ? player_handle_table[ref] : nullptr;
}
// The handle of a record of the block (0 for any other address). Inline: the motion and the AI ask it
// for every man every tick.
inline PlayerRef ref_of(const MatchPlayer& player) {
    constexpr uintptr_t slot_bytes = sizeof(PlayerSlot);
    const auto at = reinterpret_cast<uintptr_t>(&player);
    for (int team = 0; team < TEAM_COUNT; ++team) {
        const uintptr_t offset = at - reinterpret_cast<uintptr_t>(&match_state.teams[team].players[0].player);
        if (offset < TEAM_SLOTS * slot_bytes)
            return offset % slot_bytes == 0
                       ? static_cast<PlayerRef>(1 + team * TEAM_SLOTS + offset / slot_bytes)
                       : NO_PLAYER;
    }
    const uintptr_t offset = at - reinterpret_cast<uintptr_t>(&match_state.officials[0].player);
    if (offset < OFFICIAL_COUNT * slot_bytes && offset % slot_bytes == 0)
        return static_cast<PlayerRef>(1 + MAX_ACTIVE_PLAYERS + offset / slot_bytes);
    return NO_PLAYER;
}
TeamRef team_ref(int team);
inline MatchTeam* team_at(TeamRef ref) {
    return ref >= 1 && ref <= static_cast<TeamRef>(TEAM_COUNT) ? &match_state.teams[ref - 1] : nullptr;
}
// Inline: the AI and the motion ask for men by team and slot many times a tick.
inline MatchPlayer& team_player(int team, int slot) {
    return match_state.teams[team].players[slot].player;
}
inline MatchPlayer& official(int index) {
    return match_state.officials[index].player;
}
inline bool is_official(const MatchPlayer& player) {
    return (player.position & OFFICIAL_POSITION_BASE) != 0;
}
// Speed in whole units per tick: the integer half of `run_speed`.
inline uint16_t player_speed(const MatchPlayer& player) {
    return static_cast<uint16_t>(static_cast<uint32_t>(player.run_speed) >> 16);
}
inline void set_player_speed(MatchPlayer& player, uint16_t speed) {
    player.run_speed = static_cast<int32_t>((static_cast<uint32_t>(speed) << 16) |
                                            (static_cast<uint32_t>(player.run_speed) & 0xFFFFu));
}

// Copies each team's side into its used slots, then reloads the formation positions.
void refresh_player_sides();
// Drops the field players' set tasks and fights, and the match's scuffle.
void clear_player_links();

} // namespace orb::match
