// The team AI's fixed places: the centre-bounce set-ups and role tables, the marking offsets, the places
// beside the ruckman at ball-ups, the kick-in defenders' spots and the contest spots. All for side 2
// (attacking the goal at +x); side 1 takes them negated.
#pragma once

#include <cstdint>

namespace orb::players {

struct Spot {
    int16_t x;
    int16_t y;
};

// Centre-bounce set-ups: where role players 1 to 4 stand round the centre, one set-up per plan 0..3.
inline constexpr Spot CENTRE_SETUPS[4][4] = {
    {{-512, 0}, {-1280, -1024}, {-1280, 1024}, {-2048, 0}},
    {{-512, 0}, {-768, -1536}, {-768, 1536}, {-2560, 512}},
    {{-512, 0}, {-1792, -768}, {-1024, 1792}, {-2304, -1280}},
    {{-512, 0}, {-1024, -2048}, {-2048, 1024}, {-1536, 2560}},
};
// The role tables of the bounces: the default one, the first bounce's, and plans 1 to 3.
inline constexpr Spot DEFAULT_ROLE_TABLE[4] = {{-512, 0}, {-1280, -1024}, {-1280, 1024}, {-2048, 0}};
inline constexpr Spot FIRST_ROLE_TABLE[4] = {{-512, 0}, {-1536, -768}, {-1536, 768}, {-2560, 0}};

// Where a marker stands off the man he marks, by his number: goal-side of him (toward -x on side 2),
// a little to one side so two markers never stand on one spot.
inline constexpr Spot MARKING_OFFSETS[18] = {
    {-384, 0},   {-384, 128},  {-384, -128}, {-320, 192}, {-320, -192}, {-448, 64},
    {-448, -64}, {-256, 256},  {-256, -256}, {-384, 192}, {-384, -192}, {-320, 0},
    {-448, 128}, {-448, -128}, {-256, 0},    {-320, 128}, {-320, -128}, {-384, 64},
};

// The chosen ball-up players' places beside the ruckman, by plan 0..3 and chosen player 1..3.
inline constexpr Spot RUCK_SIDE_PLACES[4][3] = {
    {{-256, -384}, {-256, 384}, {-512, 0}},
    {{-128, -512}, {-128, 512}, {-384, 0}},
    {{-384, -256}, {-384, 256}, {-512, 128}},
    {{0, -512}, {-256, 448}, {-512, -128}},
};

// The spots of a ball-up's chosen players off the mark by plan 1..3 (apply_team_plan_position) and the
// default table: three places each.
inline constexpr Spot BALL_UP_PLAN_SPOTS[4][3] = {
    {{-1024, -768}, {-1024, 768}, {-1792, 0}},
    {{-768, -1280}, {-768, 1280}, {-2048, 512}},
    {{-1280, -512}, {-1536, 1024}, {-2304, -768}},
    {{-512, -1536}, {-1792, 768}, {-1280, 1792}},
};

// Where the players without a role stand by number once a centre bounce has come down, by the team's
// plan 0..3: 0 holds the lines, 1 pushes up on the ball, 2 floods back behind it, 3 spreads wide.
inline constexpr Spot CENTRE_BALL_UP_SPOTS[4][18] = {
    {{-19456, 0},
     {-18944, 4608},
     {-18944, -4608},
     {-14336, 0},
     {-10752, 8960},
     {-10752, -8960},
     {-9984, 0},
     {-1024, 10240},
     {-1024, -10240},
     {-4608, 2560},
     {10752, 8960},
     {10752, -8960},
     {18944, 4096},
     {10240, 0},
     {18944, -4096},
     {-2304, -1536},
     {2304, 1536},
     {-2304, 1536}},
    {{-17920, 0},
     {-16896, 5120},
     {-16896, -5120},
     {-12800, 0},
     {-8192, 7680},
     {-8192, -7680},
     {-7168, 0},
     {1536, 8192},
     {1536, -8192},
     {-3072, -2560},
     {8192, 7680},
     {8192, -7680},
     {16640, 3328},
     {7168, 0},
     {16640, -3328},
     {-1536, -2304},
     {2560, 0},
     {-1536, 2304}},
    {{-20480, 0},
     {-19712, 3840},
     {-19712, -3840},
     {-16896, 1792},
     {-13312, 7168},
     {-13312, -7168},
     {-12288, -1536},
     {-5120, 9216},
     {-5120, -9216},
     {-7680, 1024},
     {6400, 8704},
     {6400, -8704},
     {16384, 2560},
     {3840, 0},
     {14848, -4352},
     {-3072, -1024},
     {1024, 2048},
     {-3072, 1536}},
    {{-19200, 0},
     {-18432, 7168},
     {-18432, -7168},
     {-15104, -1024},
     {-11264, 12288},
     {-11264, -12288},
     {-10240, 1280},
     {-512, 13824},
     {-512, -13824},
     {-5120, -1792},
     {11264, 12288},
     {11264, -12288},
     {19456, 5632},
     {10752, 1024},
     {19456, -5632},
     {-2048, -2304},
     {2048, 2304},
     {-2560, 768}},
};

// The kick-in defenders' spots by number, team 0 and team 1: the kick comes from the goal at +x.
inline constexpr Spot KICKIN_DEFENDER_SPOTS[2][18] = {
    {{18432, 0},
     {17408, 5120},
     {17408, -5120},
     {12800, 0},
     {11520, 6400},
     {11520, -6400},
     {6400, 0},
     {5120, 7680},
     {5120, -7680},
     {0, 0},
     {-1280, 7680},
     {-1280, -7680},
     {-6400, 0},
     {-7680, 6400},
     {-7680, -6400},
     {14336, 2560},
     {14336, -2560},
     {8960, 3840}},
    {{18944, 512},
     {16896, 5632},
     {16896, -4608},
     {13312, -512},
     {11008, 6912},
     {11008, -5888},
     {6912, 512},
     {4608, 8192},
     {4608, -7168},
     {512, -512},
     {-1792, 8192},
     {-1792, -7168},
     {-5888, 512},
     {-8192, 6912},
     {-8192, -5888},
     {14848, 3072},
     {13824, -2048},
     {9472, 4352}},
};

// Contest spots by rotation set: forward spots round the centre, forward spots near goal, back spots.
inline constexpr Spot FORWARD_SPOTS[4][4] = {
    {{6400, 0}, {2560, 3840}, {2560, -3840}, {10240, 2560}},
    {{5120, 0}, {3840, 1280}, {3840, -1280}, {7680, -1280}},
    {{3840, 0}, {6400, 2560}, {6400, -2560}, {6656, -2560}},
    {{5632, 1280}, {5120, 2560}, {3840, 2560}, {6656, -2560}},
};
inline constexpr Spot FORWARD_GOAL_SPOTS[4][4] = {
    {{17920, 0}, {19200, 3840}, {20480, -3840}, {15360, 2560}},
    {{20480, 0}, {17920, 1280}, {17920, -1280}, {20480, -1280}},
    {{17920, 1792}, {15360, 5120}, {20480, -5120}, {15360, -2560}},
    {{17920, 1280}, {15360, 2560}, {17920, -2560}, {14336, -2560}},
};
inline constexpr Spot BACK_SPOTS[4][4] = {
    {{1024, 1280}, {1024, -1280}, {-1536, 1024}, {1792, 512}},
    {{1536, 1536}, {1536, -512}, {-1024, -1024}, {1280, 768}},
    {{1280, 1536}, {1280, -1280}, {-1536, -1024}, {1536, 768}},
    {{1536, 768}, {1280, -1024}, {-1024, 1024}, {1536, 768}},
};
inline constexpr int FORWARD_SPOT_COUNT = 3;
inline constexpr int BACK_SPOT_COUNT = 2;

} // namespace orb::players
