/*
 * Holds the table of player animations and fills it from the static loading list and the files
 * that list names. load_player_anims reads one file for each row that does not share, points the
 * sharing rows at those animations, decodes the event lists, adds empty blend animations after the
 * listed slots, and last derives the contact and release frames. When an animation starts,
 * apply_anim_slot_start carries its row's follow-ups and flags over to the man. Each animation has
 * one owning slot, which decides who frees it. Loading, freeing and resetting each call
 * forget_sampled_points before they change the table.
 */
#include "players/anim_table.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "match/records.h"
#include "platform/binary_io.h"
#include "platform/files.h"
#include "players/skeleton.h"

namespace orb::players {

// Slots below FIRST_BLEND_SLOT belong to the loading list, and the BLEND_SLOTS slots from there on
// hold the blend animations. An all-zero record is an empty slot: its paf is null, and readers
// such as anim_length_frames test for that. Slot numbers missing from the loading list stay in
// this state after a load.
AnimRecord anim_table[ANIM_SLOTS];

namespace {

// The loading list, one row per filled slot: slot, name, file (when it differs from the name), shared
// slot, mirrored, sets flag bit 0, next, next overlay, alternative next, motion fields cleared (1: the
// get-ups; 2: the standing spoil finishes, which also stop the move speed), event list.
// Slot 342 finishes the unmirrored left running spoil that 341 starts, so it is not mirrored either.
constexpr AnimSlotDef slot_defs[] = {
    {0, "L_idlesway", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*64"},
    {1, "L_walk_nb", nullptr, -1, 0, 0, 1, -1, -1, 0, "1*20"},
    {2, "L_jog_nb", nullptr, -1, 0, 0, 2, -1, -1, 0, "1*15"},
    {3, "L_run_nb", nullptr, -1, 0, 0, 3, -1, -1, 0, "1*12"},
    {4, "L_sprint_nb", nullptr, -1, 0, 0, 4, -1, -1, 0, "1*11"},
    {5, "L_idle23wb", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*112"},
    {6, "L_walk_wb", nullptr, -1, 0, 0, 1, -1, -1, 0, "1*19"},
    {7, "L_jog_wb", nullptr, -1, 0, 0, 2, -1, -1, 0, "1*16"},
    {8, "L_run_wb", nullptr, -1, 0, 0, 3, -1, -1, 0, "1*11"},
    {9, "L_sprint_wb", nullptr, -1, 0, 0, 4, -1, -1, 0, "1*11"},
    {10, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {11, "L_handball3", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*14 3 0*20 1"},
    {12, "L_handball4", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*16 3 0*18 1"},
    {13, "L_handball4", nullptr, 12, 1, 1, -1, -1, -1, 0, "0*16 3 0*18 1"},
    {14, "L_handball5", nullptr, 15, 1, 1, -1, -1, -1, 0, "0*10 3 0*16 1"},
    {15, "L_handball5", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*10 3 0*16 1"},
    {16, "L_handball1", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*11 3 0*6 1"},
    {17, "L_handball2", nullptr, 18, 1, 1, -1, -1, -1, 0, "0*9 3 0*20 1"},
    {18, "L_handball2", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*9 3 0*20 1"},
    {19, "L_handball2", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*9 3 0*20 1"},
    {20, "L_handball2", nullptr, 19, 1, 1, -1, -1, -1, 0, "0*9 3 0*20 1"},
    {21, "L_kick6", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*10 15 0*9 3 0*23"},
    {22, "L_kick1", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*7 15 0 3 0*10"},
    {23, "L_kick6", nullptr, -1, 0, 0, 2, -1, -1, 0, "0*10 15 0*10 3 0*22"},
    {24, "L_kick3", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*39 15 0*6 3 0*40"},
    {25, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {26, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {29, "L_mtackle4", nullptr, -1, 0, 0, 29, -1, -1, 0, "0*59"},
    {30, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "0"},
    {40, "L_catch1", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*21 16 0*29 1"},
    {41, "L_catch11", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*20 16 0*36 1"},
    {42, "L_catch4", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*19 16 0*24 1"},
    {43, "L_catch5", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*10 16 0*10 1"},
    {44, "L_catch12", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*13 16 0*5 1 0*2"},
    {45, "L_catch8", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*14 16 0*10 1"},
    {46, "L_hitout5", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*9 20 0*26 1"},
    {47, "L_hitout5", nullptr, 46, 1, 1, -1, -1, -1, 0, "0*9 20 0*26 1"},
    {48, "L_hitout6", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*16 20 0*26 1"},
    {49, "L_hitout4", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*9 20 0*15 1"},
    {50, "L_hitout11", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*17 20 0*20 1"},
    {51, "L_hitout11", nullptr, -1, 0, 1, -1, -1, -1, 0, "0*17 20 0*20 1"},
    {52, "L_hitout12", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*19 20 0*22 1"},
    {53, "L_hitout10", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*19 20 0*17 1"},
    {54, "L_hitout2", nullptr, 55, 1, 1, -1, -1, -1, 0, "0*10 20 0*12 1"},
    {55, "L_hitout2", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*10 20 0*12 1"},
    {56, "L_hitout3", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*5 20 0*10 1"},
    {57, "L_hitout1", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*6 20 0*10 1"},
    {58, "L_hitout8", nullptr, 59, 1, 1, -1, -1, -1, 0, "0*9 20 0*12 1"},
    {59, "L_hitout8", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*9 20 0*12 1"},
    {60, "L_hitout9", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*10 20 0*12 1"},
    {61, "L_hitout7", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*10 20 0*11 1"},
    {62, "L_hitout13", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*12 20 0*5 1"},
    {63, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {64, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {65, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {66, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {67, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {68, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {69, "temp", nullptr, 96, 0, 0, 3, -1, -1, 0, "1"},
    {70, "temp", nullptr, 96, 0, 0, 3, -1, -1, 0, "1"},
    {71, "temp", nullptr, 96, 0, 0, 3, -1, -1, 0, "1"},
    {73, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {74, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {75, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {77, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {78, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {79, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {80, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {81, "temp", nullptr, 96, 0, 0, 3, -1, -1, 0, "1"},
    {82, "goaljudge_tmp", nullptr, -1, 0, 0, 82, -1, -1, 0, "0*19"},
    {83, "temp", nullptr, 96, 0, 0, 83, -1, -1, 0, "0"},
    {84, "temp", nullptr, 96, 0, 0, 84, -1, -1, 0, "0"},
    {85, "temp", nullptr, 96, 0, 0, 85, -1, -1, 0, "0"},
    {86, "K_chgedown", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*14"},
    {87, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {88, "temp", nullptr, 96, 0, 0, 88, -1, -1, 0, "0"},
    {89, "temp", nullptr, 96, 0, 0, 89, -1, -1, 0, "0"},
    {90, "temp", nullptr, 96, 0, 0, 90, -1, -1, 0, "0"},
    {91, "temp", nullptr, 96, 0, 0, 91, -1, -1, 0, "1"},
    {92, "temp", nullptr, 96, 0, 0, 3, -1, -1, 0, "1"},
    {93, "L_run_nb", nullptr, -1, 0, 0, 93, -1, -1, 0, "1*12"},
    {94, "temp", nullptr, 96, 0, 0, 3, -1, -1, 0, "1"},
    {95, "temp", nullptr, 96, 0, 0, 3, -1, -1, 0, "1"},
    {96, "temp", nullptr, -1, 0, 0, 10, -1, -1, 0, "2"},
    {97, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {98, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {99, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "2"},
    {100, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "0"},
    {101, "temp", nullptr, 96, 0, 0, 89, -1, -1, 0, "0"},
    {102, "temp", nullptr, 96, 0, 0, 84, -1, -1, 0, "0"},
    {103, "temp", nullptr, 96, 0, 0, 83, -1, -1, 0, "0"},
    {104, "temp", nullptr, 96, 0, 0, 88, -1, -1, 0, "0"},
    {106, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "0"},
    {107, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "0"},
    {108, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "0"},
    {109, "temp", nullptr, 96, 0, 0, 109, -1, -1, 0, "0"},
    {110, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {111, "L_tackle7_make", nullptr, -1, 0, 0, 151, -1, -1, 0, "0*46 31"},
    {112, "temp", nullptr, 96, 0, 0, 10, -1, -1, 0, "1"},
    {113, "temp", nullptr, 96, 0, 0, 3, -1, -1, 0, "1"},
    {114, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "5"},
    {115, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "5"},
    {116, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "5"},
    {117, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {118, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {119, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {120, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {121, "L_turn1_left", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*24 6"},
    {122, "L_turn1_left", nullptr, 121, 1, 1, 0, -1, -1, 0, "0*24 7"},
    {123, "L_turn2", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*36 8"},
    {124, "L_turn5_right", nullptr, 125, 1, 1, 3, -1, -1, 0, "0*20 9"},
    {125, "L_turn5_right", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*20 10"},
    {126, "L_turn8_left", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*26 11"},
    {127, "L_turn8_left", nullptr, 126, 1, 1, 3, -1, -1, 0, "0*26 12"},
    {128, "L_turn3", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*48 13"},
    {131, "L_idlesway", "L_tackle_idle", -1, 0, 0, 0, -1, -1, 0, "0*2 3 1 0*34"},
    {132, "L_idlesway", "L_tackle_idle", -1, 0, 0, 0, -1, -1, 0, "0*9 23 0*28"},
    {133, "L_idlesway", "L_tackle_idle", -1, 0, 0, 0, -1, -1, 0, "0*9 23 0*28"},
    {134, "L_mtackle4", nullptr, -1, 0, 0, 10, -1, -1, 0, "0*4 3 0*54"},
    {135, "L_mtackle4", nullptr, -1, 0, 0, 10, -1, -1, 0, "0*59"},
    // The lying animations go on to the get-up that starts how they end, not to the standing hold.
    {136, "L_tackle7_make", nullptr, -1, 0, 0, 151, -1, -1, 0, "0*28 21 0*18"},
    {137, "L_idlesway", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*64"},
    {138, "L_mtackle4", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*32 1 0*25 1"},
    {139, "L_mtackle4", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*44 14 0*13 1"},
    {140, "L_run_nb", nullptr, -1, 0, 0, 3, -1, -1, 0, "0 3 0*10"},
    {142, "L_kick2", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*7 27 0*8"},
    {143, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "3"},
    {145, "stepl_nz", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*48 1"},
    {146, "stepr_nz", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*48 1"},
    {148, "L_tackle6_receive", nullptr, -1, 0, 0, 151, -1, -1, 0, "0*34 53 0*20"},
    {149, "L_tackle5_receive", nullptr, -1, 0, 0, 150, -1, -1, 0, "0*14 53 0*27"},
    {150, "L_getup4b", nullptr, -1, 0, 0, 0, -1, -1, 1, "0*93 1"},
    {151, "L_getup1a_old", nullptr, -1, 0, 0, 0, -1, -1, 1, "0*55 1"},
    {152, "goaljudge_tmp", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*19"},
    {153, "goaljudge_tmp", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*19"},
    {154, "goaljudge_tmp", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*19"},
    {155, "L_ump_idle1", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*70 22"},
    {156, "L_gump_post", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*92 22"},
    {157, "L_gump_about", nullptr, -1, 0, 0, 155, -1, -1, 0, "0"},
    {158, "L_gump_goal", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*25 37 0*45 22"},
    {159, "L_gump_point", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*88 22"},
    {160, "goaljudge_tmp", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*18 22"},
    {161, "L_gump_oob1", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*87 22"},
    {162, "L_gump_oob1", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*87 22"},
    {163, "L_gump_oob2", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*118 22"},
    {164, "L_gump_oob2", nullptr, -1, 0, 0, 155, -1, -1, 0, "0*118 22"},
    {165, "L_ump_ct", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*79 43 0*34 42 0*129 46 22"},
    {166, "L_fump_ht", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*118 26"},
    {167, "L_ballup1_5", nullptr, -1, 0, 0, 0, -1, -1, 0, "35 0*42 3 0*32"},
    {168, "L_fump_nb", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*117 26"},
    {169, "L_fump_throw", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*111 26"},
    {170, "L_fump_is", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*99 26"},
    {171, "L_fump_lt", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*107 26"},
    {172, "L_fump_po", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*19 51 0*100 26"},
    {173, "L_fump_bu2", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*95 22"},
    {174, "fump_fk1_left", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*109 26"},
    {175, "L_fump_fk1_right", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*120 26"},
    {176, "L_fump_sg", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*49 48 0*70 22"},
    {177, "L_fump_eq", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*44 48 0*74 26"},
    {178, "L_fump_too", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*105 26"},
    {179, "L_fump_acg", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*74 45 0*3 22"},
    {180, "L_fump_acb", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*39 45 0*37 26"},
    {181, "L_fump_acbt", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*39 45 0*79 26"},
    {182, "L_fump_achp", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*39 45 0*76 26"},
    {183, "L_fump_ti", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*39 47 0*66 22"},
    {184, "L_fump_pb", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*121 26"},
    {185, "L_fump_hm", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*97 26"},
    {186, "L_fump_hb", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*137 26"},
    {187, "L_bump_oob1", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*114 22"},
    {188, "L_bump_oob2", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*112 26"},
    {189, "L_bump_oob3", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*102 26"},
    {190, "L_bump_csi", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*99 26"},
    {191, "L_bump_ti", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*36 3 0*38 22"},
    {192, "Init_TestAnim", "temp", 96, 0, 0, 192, -1, -1, 0, "1"},
    {193, "L_bounce", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*3 29 0*4 36 0*3 30 0*5 1"},
    {194, "L_idlesway", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*64"},
    {195, "L_idle1", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*107"},
    {196, "L_idle2", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*102"},
    {197, "L_idle3", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*114"},
    {198, "L_idle4", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*109"},
    {199, "L_idle5", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*84"},
    {200, "L_idle6", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*82"},
    {201, "L_idle17", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*99"},
    {202, "L_idle8", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*115"},
    {203, "L_idle9", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*81"},
    {204, "L_idle11", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*90"},
    {205, "L_idle11", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*90"},
    {206, "L_idle12", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*103"},
    {207, "L_idle13", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*108"},
    {208, "L_idle14", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*87"},
    {209, "L_idle15", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*87"},
    {210, "L_idle16", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*92"},
    {211, "L_idle17", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*99"},
    {212, "L_idle18", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*102"},
    {213, "L_idle19", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*96"},
    {214, "L_idle20", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*98"},
    {215, "L_idle21", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*92"},
    {216, "L_idle22wb", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*172"},
    {217, "L_idle23wb", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*112"},
    {218, "L_idle24wb", nullptr, -1, 0, 0, 0, -1, -1, 0, "1*112"},
    {219, "L_part1_standing_outstretched_jumpcatch", nullptr, -1, 0, 0, 220, -1, -1, 0, "0*16 17"},
    {220, "L_part2_standing_outstretched_jumpcatch", nullptr, -1, 0, 0, 273, -1, 221, 0, "0*6"},
    {221, "L_part3_standing_outstretched_jumpcatch", nullptr, -1, 0, 0, 222, -1, -1, 0, "24 0*3"},
    {222, "L_part4_standing_outstretched_jumpcatch", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*15 1"},
    {223, "L_part1catch7", nullptr, -1, 0, 0, 224, -1, -1, 0, "0 17"},
    {224, "L_part2catch7", nullptr, -1, 0, 0, 225, -1, 225, 0, "0*7"},
    {225, "L_part3catch7", nullptr, -1, 0, 0, 226, -1, -1, 0, "24 0"},
    {226, "L_part4catch7", nullptr, -1, 0, 0, 8, -1, -1, 0, "0*9 1"},
    {227, "L_part1_standing_jumpcatch_to_chest", nullptr, -1, 0, 0, 228, -1, -1, 0, "0*11 17"},
    {228, "L_part2_standing_jumpcatch_to_chest", nullptr, -1, 0, 0, 277, -1, 229, 0, "0*5"},
    {229, "L_part3_standing_jumpcatch_to_chest", nullptr, -1, 0, 0, 230, -1, -1, 0, "24 0*5"},
    {230, "L_part4_standing_jumpcatch_to_chest", nullptr, -1, 0, 0, 5, -1, -1, 0, "0*25 1"},
    {231, "L_part1_running_jumpcatch_to_chest", nullptr, -1, 0, 0, 232, -1, -1, 0, "0 17"},
    {232, "L_part2_running_jumpcatch_to_chest", nullptr, -1, 0, 0, 279, -1, 233, 0, "0"},
    {233, "L_part3_running_jumpcatch_to_chest", nullptr, -1, 0, 0, 234, -1, -1, 0, "24 0*6"},
    {234, "L_part4_running_jumpcatch_to_chest", nullptr, -1, 0, 0, 8, -1, -1, 0, "0*11 1"},
    {235, "temp", nullptr, 96, 0, 0, 236, -1, -1, 0, "24"},
    {236, "L_idlesway", nullptr, -1, 0, 0, 236, -1, -1, 0, "1 0*63"},
    {237, "L_kick4", nullptr, 238, 1, 1, 3, -1, -1, 0, "0*10 15 0 3 0*19"},
    {238, "L_kick4", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*10 15 0 3 0*19"},
    {239, "L_pickup1a", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*13 25 0*15 1"},
    {240, "L_pickup1b", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*20 25 0*13 1"},
    {241, "L_pickup2", nullptr, -1, 0, 0, 2, -1, -1, 0, "0*9 25 0*14 1"},
    {242, "part1_standing_jumpspoil", nullptr, -1, 0, 0, 243, -1, -1, 0, "0*11 17"},
    {243, "part2_standing_jumpspoil", nullptr, -1, 0, 0, 244, -1, -1, 0, "0*4 44 0*5"},
    {244, "part3_standing_jumpspoil", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*14 1"},
    {245, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {246, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {247, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {248, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {249, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {250, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {251, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {252, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {253, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {254, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {255, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {256, "temp", nullptr, 96, 0, 0, 0, -1, -1, 0, "1"},
    {257, "L_walk3", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*19"},
    {258, "L_walk3b", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*19"},
    {259, "L_speccy1a", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*64"},
    {260, "part1_speccy_2b", nullptr, -1, 0, 0, 261, -1, -1, 0, "0*5 17"},
    {261, "part2_speccy_2b", nullptr, -1, 0, 0, 262, -1, 262, 0, "0*12"},
    {262, "part3_speccy_2b", nullptr, -1, 0, 0, 263, -1, -1, 0, "24 0*5"},
    {263, "part4_speccy_2b", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*15 1"},
    {264, "L_runbump_low2", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*5 28*12 0*10 1"},
    {265, "L_tackle6_receive", nullptr, -1, 0, 0, 151, -1, -1, 0, "0*22 32 0*11 53 0*19 31"},
    {266, "L_tackle6_receive", nullptr, -1, 0, 0, 151, -1, -1, 0, "0*22 32 0*11 53 0*19 31"},
    {267, "L_tackle6_receive", nullptr, 266, 1, 1, 151, -1, -1, 0, "0*22 32 0*11 53 0*19 31"},
    {268, "L_tackle5_receive", nullptr, -1, 0, 0, 150, -1, -1, 0, "0*3 32 0*10 53 0*14 21 0*11 31"},
    {269, "L_tackle7_rcve", nullptr, -1, 0, 0, 151, -1, -1, 0, "0*2 32 0*23 53 0*18 31"},
    {270, "L_bump4", nullptr, 271, 1, 1, 151, -1, -1, 0, "0*3 32 0*10 53 0*25 31"},
    {271, "L_bump4", nullptr, -1, 0, 0, 151, -1, -1, 0, "0*3 32 0*10 53 0*25 31"},
    {272, "L_bump5", nullptr, -1, 0, 0, 150, -1, -1, 0, "0*7 32 0*8 53 0*33 31"},
    {273, "L_part3_standing_outstretched_jumpcatch_fail", nullptr, -1, 0, 0, 274, -1, -1, 0, "24 0*3"},
    {274, "L_part4_standing_outstretched_jumpcatch_fail", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*15 1"},
    {275, "L_part3catch7_fail", nullptr, -1, 0, 0, 276, -1, -1, 0, "24 0"},
    {276, "L_part4catch7_fail", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*9 1"},
    {277, "L_part3_standing_jumpcatch_to_chest_fail", nullptr, -1, 0, 0, 278, -1, -1, 0, "24 0*5"},
    {278, "L_part4_standing_jumpcatch_to_chest_fail", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*24 1"},
    {279, "L_part3_running_jumpcatch_to_chest_fail", nullptr, -1, 0, 0, 280, -1, -1, 0, "24 0*6"},
    {280, "L_part4_running_jumpcatch_to_chest_fail", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*5 1"},
    {281, "L_mtackle4a", nullptr, -1, 0, 0, 282, -1, -1, 0, "33*11"},
    {282, "hold_tackle", nullptr, -1, 0, 0, 283, -1, -1, 0, "33*48 14"},
    {283, "L_mtackle4_end", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*9 1"},
    {284, "L_mtackle4a", nullptr, -1, 0, 0, 282, -1, -1, 0, "33*10 34"},
    {285, "L_injury1", nullptr, -1, 0, 0, 285, -1, -1, 0, "0*83 49"},
    {286, "L_injury2", nullptr, -1, 0, 0, 286, -1, -1, 0, "0*91 49"},
    {287, "L_injury3", nullptr, -1, 0, 0, 287, -1, -1, 0, "0*95 49"},
    {288, "L_punched1a", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*29 39 1"},
    {289, "L_punched1b", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*29 39 1"},
    {290, "L_punched2a", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*33 39 1"},
    {291, "L_punched2b", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*47 39 1"},
    {292, "L_punched4", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*37 1"},
    {293, "L_fight6a", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*32 39 1"},
    {294, "L_fight6b", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*29 39 1"},
    {295, "L_punched5", nullptr, -1, 0, 0, 313, -1, -1, 0, "0*47"},
    {296, "L_fight1", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*12 38 40*16 1"},
    {297, "L_fight2b", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*20 38 40*28 1"},
    {298, "L_fight2a", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*13 38 40*13 1"},
    {299, "L_fight3a", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*10 38 40*6 1"},
    {300, "L_fight3b", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*17 38 40*14 1"},
    {301, "L_fight4a", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*32 38 40*20 1"},
    {302, "L_fight4b", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*32 38 40*20 1"},
    {303, "L_fight5a", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*26 38 40*19 1"},
    {304, "L_fight5b", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*32 38 40*24 1"},
    {305, "L_fight7a", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*18 38 40*19 1"},
    {306, "L_fight7b", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*23 38 40*27 1"},
    {307, "L_fight8", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*28 38 40*21 1"},
    {308, "L_fight9a", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*13 38 40*9 1"},
    {309, "L_fight9a", nullptr, -1, 0, 0, 0, -1, -1, 0, "40*13 38 40*9 1"},
    {310, "L_aggro3b", nullptr, -1, 0, 0, -1, 310, -1, 0, "0*18 38 0*22 1"},
    {311, "L_aggro4b", nullptr, -1, 0, 0, -1, 311, -1, 0, "0*18 38 0*22 1"},
    {312, "L_backstep", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*6 1"},
    {313, "onground_faceup", nullptr, -1, 0, 0, 150, -1, -1, 0, "0*60"},
    {314, "tween_anim", nullptr, -1, 0, 0, -1, -1, -1, 0, "0"},
    {316, "L_walkback", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*16 1"},
    {317, "L_mceleb2", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*43 1"},
    {318, "L_ptoss", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*70 1"},
    {320, "L_goalceleb1", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*28 1"},
    {321, "L_mceleb1a", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*107 1"},
    {322, "L_mceleb1b", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*107 1"},
    {323, "L_goalceleb2", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*30 1"},
    {324, "L_goalceleb3", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*16 1"},
    {325, "L_goalceleb4", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*24 1"},
    {326, "L_goalceleb5", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*23 1"},
    {327, "L_goalceleb6", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*24 1"},
    {328, "L_mceleb3", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*60 1"},
    {329, "L_mceleb4", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*65 1"},
    {330, "L_mceleb5", nullptr, -1, 0, 0, 3, -1, -1, 0, "0*71 1"},
    {331, "L_part1_running_jumpspoil_forwards", nullptr, -1, 0, 0, 332, -1, -1, 0, "0*4 17"},
    {332, "L_part2_running_jumpspoil_forwards", nullptr, -1, 0, 0, 333, -1, -1, 0, "0*3 44 0*5"},
    {333, "L_part3_running_jumpspoil_forwards", nullptr, -1, 0, 0, 2, -1, -1, 0, "0*7"},
    {334, "L_part1_running_jumpspoil_forwards", nullptr, -1, 0, 0, 335, -1, -1, 0, "0*4 17"},
    {335, "L_part2_running_jumpspoil_overhead", nullptr, -1, 0, 0, 336, -1, -1, 0, "0*3 44 0*6"},
    {336, "L_part3_running_jumpspoil_overhead", nullptr, -1, 0, 0, 2, -1, -1, 0, "0*6"},
    {337, "L_part1_running_jumpspoil_forwards", nullptr, -1, 0, 0, 338, -1, -1, 0, "0*4 17"},
    {338, "L_part2_running_jumpspoil_left", nullptr, -1, 1, 1, 339, -1, -1, 0, "0*3 44 0*6"},
    {339, "L_part3_running_jumpspoil_left", nullptr, -1, 1, 1, 2, -1, -1, 0, "0*7"},
    {340, "L_part1_running_jumpspoil_forwards", nullptr, -1, 0, 0, 341, -1, -1, 0, "0*4 17"},
    {341, "L_part2_running_jumpspoil_left", nullptr, 338, 0, 0, 342, -1, -1, 0, "0*3 44 0*6"},
    {342, "L_part3_running_jumpspoil_left", nullptr, 339, 0, 0, 2, -1, -1, 0, "0*7"},
    {343, "L_part1_standing_jumpspoil_forwards", nullptr, -1, 0, 0, 344, -1, -1, 0, "0*11 17"},
    {344, "L_part2_standing_jumpspoil_forwards", nullptr, -1, 0, 0, 345, -1, -1, 0, "0*4 44 0*3"},
    {345, "L_part3_standing_jumpspoil_forwards", nullptr, -1, 0, 0, 0, -1, -1, 2, "0*13"},
    {346, "L_part1_standing_jumpspoil_forwards", nullptr, -1, 0, 0, 347, -1, -1, 0, "0*11 17"},
    {347, "L_part2_standing_jumpspoil_overhead", nullptr, -1, 0, 0, 348, -1, -1, 0, "0*4 44 0*3"},
    {348, "L_part3_standing_jumpspoil_overhead", nullptr, -1, 0, 0, 0, -1, -1, 2, "0*14"},
    {349, "L_part1_standing_jumpspoil_left", nullptr, -1, 0, 0, 350, -1, -1, 0, "0*8 17"},
    {350, "L_part2_standing_jumpspoil_left", nullptr, -1, 0, 0, 351, -1, -1, 0, "0*4 44 0*3"},
    {351, "L_part3_standing_jumpspoil_left", nullptr, -1, 0, 0, 0, -1, -1, 2, "0*17"},
    {352, "L_part1_standing_jumpspoil_left", nullptr, 349, 1, 1, 353, -1, -1, 0, "0*8 17"},
    {353, "L_part2_standing_jumpspoil_left", nullptr, 350, 1, 1, 354, -1, -1, 0, "0*4 44 0*3"},
    {354, "L_part3_standing_jumpspoil_left", nullptr, 351, 1, 1, 0, -1, -1, 2, "0*17"},
    {355, "L_mark_spoil_start", nullptr, -1, 0, 0, -1, 356, -1, 0, "0*30"},
    {356, "L_mark_spoil_hold", nullptr, -1, 0, 0, -1, 356, -1, 0, "0*40"},
    {357, "L_mark_spoil_finish", nullptr, -1, 0, 0, -1, -1, -1, 0, "0*29 1"},
    {360, "L_argue1", nullptr, -1, 0, 0, -1, 360, -1, 0, "0*58 1"},
    {361, "L_argue2", nullptr, -1, 0, 0, -1, 361, -1, 0, "0*65 1"},
    {362, "L_argue3", nullptr, -1, 0, 0, -1, 362, -1, 0, "0*118 1"},
    {363, "L_argue4", nullptr, -1, 0, 0, -1, 363, -1, 0, "0*78 1"},
    {364, "L_argue8", nullptr, -1, 0, 0, -1, 364, -1, 0, "0*161 1"},
    {365, "L_argue5", nullptr, -1, 0, 0, -1, 365, -1, 0, "0*119 1"},
    {366, "L_argue6", nullptr, -1, 0, 0, -1, 366, -1, 0, "0*159 1"},
    {367, "L_argue7", nullptr, -1, 0, 0, -1, 367, -1, 0, "0*114 1"},
    {368, "L_argue9", nullptr, -1, 0, 0, -1, 368, -1, 0, "0*137 1"},
    {369, "L_aggro1a", nullptr, -1, 0, 0, -1, 369, -1, 0, "0*44 1"},
    {370, "L_aggro3a", nullptr, -1, 0, 0, -1, 370, -1, 0, "0*41 31"},
    {371, "L_aggro4a", nullptr, -1, 0, 0, -1, 371, -1, 0, "0*41 31"},
    {372, "L_walk4", nullptr, -1, 0, 0, 0, -1, -1, 0, "0*32 1"},
    {373, "L_walk4", nullptr, 372, 1, 1, 0, -1, -1, 0, "0*32 1"},
    {374, "L_ump_ct", nullptr, 165, 1, 0, 0, -1, -1, 0, "0*79 43 0*34 42 0*129 46 22"},
    {375, "L_tackle7_make", nullptr, -1, 0, 0, 151, -1, -1, 0, "0*5 28*15 0*26 31"},
    {377, "kick_to_self", nullptr, -1, 0, 0, 2, -1, -1, 0, "0*29 52 0*28 1"},
};

// Compared for equality and not as a bit, so any other non-zero value in that column clears the
// velocity and the run speed but leaves the move speed alone.
constexpr uint8_t CLEARS_MOVE_SPEED = 2;

// Row of each slot number, so that a lookup does not walk the list. Entries without a row stay
// null from static initialisation: the list goes from 26 to 29, for example, so 27 and 28 are
// null.
const AnimSlotDef* slot_index[FIRST_BLEND_SLOT];
// Set once the index is filled. The rows are constant, so the index is not rebuilt when the
// animations are loaded again.
bool slot_index_built = false;

// Runs on the first lookup instead of at start-up, so find_anim_slot_def works whether or not
// load_player_anims has been called.
void build_slot_index() {
    if (slot_index_built)
        return;
    // A slot number is used as an index without a check, so each row's slot must lie below
    // FIRST_BLEND_SLOT. If two rows named the same slot, the later one would win here.
    for (const AnimSlotDef& def : slot_defs)
        slot_index[def.slot] = &def;
    slot_index_built = true;
}

// Decoded event lists of the filled slots, each ended by EVENT_LIST_END; program data, decoded once.
const std::vector<int8_t>& event_list_of(uint32_t slot) {
    // The records keep raw pointers into these vectors. They stay valid because the outer vector
    // gets its full size before anything is decoded and no list is changed after this block;
    // adding to a list later could move its data and leave a record's events dangling.
    static std::vector<std::vector<int8_t>> lists;
    if (lists.empty()) {
        lists.resize(FIRST_BLEND_SLOT);
        // Slots without a row keep an empty vector with no end mark, so the function must be asked
        // for listed slots alone, as load_player_anims does.
        for (const AnimSlotDef& def : slot_defs) {
            lists[def.slot] = decode_event_list(def.events);
            // Readers such as set_frames walk a list with no length at hand and stop at this mark.
            // Without it they would run past the vector, and an event equal to the mark would cut
            // its list short.
            lists[def.slot].push_back(EVENT_LIST_END);
        }
    }
    return lists[slot];
}

// Ends the program with a fatal code, the file error as its detail and the path in the tag.
// Because it does not return, load_paf can go on after its checks without a branch for a failed
// load.
[[noreturn]] void fail_file(base::FatalCode code, int error, const char* path) {
    char tag[512];
    // A path too long for the tag is cut off, still terminated, and does not overrun the buffer.
    std::snprintf(tag, sizeof tag, "load_paf: %s", path);
    base::fatal_error_detail(code, static_cast<uint32_t>(error), tag, 0);
}

// Makes an animation with its track table in the same block, directly behind the header, so that a
// single free releases both. The keys are a separate block, which the caller allocates and stores
// in anim->keys. The track count is kept in a byte, so `tracks` must not exceed 255.
PafAnimation* allocate_anim(uint32_t tracks, const char* tag) {
    const size_t size = sizeof(PafAnimation) + size_t{tracks} * sizeof(PafTrack);
    auto* block = static_cast<uint8_t*>(base::allocate_memory(size, tag));
    // Zeroing leaves the key pointer null and the track counts at zero, so free_paf can take the
    // animation before its keys exist.
    std::memset(block, 0, size);
    auto* anim = reinterpret_cast<PafAnimation*>(block);
    anim->track_count = static_cast<uint8_t>(tracks);
    anim->tracks = reinterpret_cast<PafTrack*>(block + sizeof(PafAnimation));
    return anim;
}

// Derives a slot's contact and release frames from its event list. A frame is stored as the
// entry's position counted from 1, which leaves 0 to mean that the list has no such event. Slot 40
// has 21 zeros and then 16, so the event is at index 21 and contact_frame becomes 22. It needs the
// animation and the events in place, and leaves both frames at 0 when either is missing.
void set_frames(AnimRecord& record) {
    record.contact_frame = 0;
    record.release_frame = 0;
    if (record.paf == nullptr || record.events == nullptr)
        return;
    // The whole list is walked without a break, so the last matching event wins. Slot 268 has 32
    // at index 3 and 21 at index 29: release_frame is first 4 and ends as 30.
    for (uint32_t i = 0; record.events[i] != EVENT_LIST_END; ++i) {
        switch (record.events[i]) {
        case 16:
        case 20:
        case 25:
        case 27:
            // The frame is kept in a byte, so a matching event must come within the first 255
            // entries. The longest lists in the table, those of slots 165 and 374, have 246.
            record.contact_frame = static_cast<uint8_t>(i + 1);
            break;
        case 3:
        case 21:
        case 32:
        case 41:
            record.release_frame = static_cast<uint8_t>(i + 1);
            break;
        default:
            break;
        }
    }
}

// The software display reads the same names from "safs" with the extension ".saf".
std::string display_anim_path(const char* path) {
    // With hardware_mode 0 the two edits below turn "3d display\pafs\L_catch1.paf" into "3d
    // display\safs\L_catch1.saf"; any other mode keeps the path as it is. Each edit changes one
    // letter in place, so the length stays the same.
    std::string name = path;
    if (base::switches.hardware_mode == 0) {
        // The backslash is part of the search, so the match is the folder and not the extension,
        // which also contains "paf".
        const size_t folder = name.find("pafs\\");
        if (folder != std::string::npos)
            name[folder] = 's';
        // The match begins at the dot, which is why the letter to change is one further on.
        const size_t extension = name.find(".paf");
        if (extension != std::string::npos)
            name[extension + 1] = 's';
    }
    return name;
}

} // namespace

// Length in whole frames, with a part frame at the end dropped by the integer division. An empty
// slot or a number beyond the table gives 0, so a caller that divides or wraps by the length must
// test for it.
int32_t anim_length_frames(uint32_t anim) {
    if (anim >= ANIM_SLOTS || anim_table[anim].paf == nullptr)
        return 0;
    return static_cast<int32_t>(anim_length(*anim_table[anim].paf) / KEY_TIME_PER_FRAME);
}

// The span views a constant array with static storage, so it can be kept for the life of the
// program. Its rows are in list order and skip unused slots: an index into the span is not a slot
// number, and find_anim_slot_def is the lookup by slot.
std::span<const AnimSlotDef> anim_slot_defs() {
    return slot_defs;
}

// Gives null both for a slot without a row and for a blend slot or anything beyond. The result
// points into the constant list and is not to be freed.
const AnimSlotDef* find_anim_slot_def(uint32_t slot) {
    build_slot_index();
    return slot < FIRST_BLEND_SLOT ? slot_index[slot] : nullptr;
}

// The file column is filled where a slot's name and file differ: slot 131 is named L_idlesway but
// reads L_tackle_idle. Rows with a null there use the name for both.
const char* anim_def_file(const AnimSlotDef& def) {
    return def.file != nullptr ? def.file : def.name;
}

// Expands the run-length text of a row into one entry per frame. "0*10 15 0*9 3 0*23", the list of
// slot 21, becomes 10 zeros, 15, 9 zeros, 3 and 23 zeros: 44 entries, with 15 at index 10 and 3 at
// index 20. An empty text gives an empty list, and the end mark is added by event_list_of, not
// here.
std::vector<int8_t> decode_event_list(const char* text) {
    std::vector<int8_t> events;
    const char* p = text;
    while (*p != '\0') {
        char* end = nullptr;
        // Each entry must begin with a number. strtol moves `end` past the digits it has read, and
        // that is the sole way the loop advances; on other text `end` would stay at the start of
        // the entry.
        const long value = std::strtol(p, &end, 10);
        // A value with no star stands for a single frame.
        long count = 1;
        if (*end == '*')
            count = std::strtol(end + 1, &end, 10);
        // Values are narrowed to a signed byte and so have to stay within -128 to 127. The count
        // is converted to an unsigned size, so it must not be negative.
        events.insert(events.end(), static_cast<size_t>(count), static_cast<int8_t>(value));
        p = end;
        // Skipping the blanks here lets the loop condition see the end of the text even when
        // spaces trail the last entry.
        while (*p == ' ')
            ++p;
    }
    return events;
}

// Start hook that load_player_anims puts in the record of every listed slot. One function serves
// them all, because it finds the row again from the slot number. It writes just the fields its row
// speaks about, so what the man held before stays in the others; a slot with no row changes
// nothing.
void apply_anim_slot_start(match::MatchPlayer& player, uint32_t slot) {
    const AnimSlotDef* def = find_anim_slot_def(slot);
    if (def == nullptr)
        return;
    // A negative number means that the row has no say, and 0 is a real target, the idle in slot 0.
    // So slot 11, with -1, keeps the man's next_anim, while slot 21 sets it to 0.
    if (def->next >= 0)
        player.next_anim = static_cast<uint32_t>(def->next);
    if (def->next2 >= 0)
        player.next_overlay_anim = static_cast<uint32_t>(def->next2);
    // A second way on, beside next_anim. Slot 220 sets next_anim to 273, the failed catch, and
    // alt_next_anim to 221, the completed one.
    if (def->alt >= 0)
        player.alt_next_anim = static_cast<uint32_t>(def->alt);
    // The bit is set here and not cleared for rows without the mark, so clearing it is left to the
    // caller. It is a column of its own because it does not always go with mirroring: slot 51 sets
    // it unmirrored, and slot 374 is mirrored without it.
    if (def->sets_flag != 0)
        player.anim_flags |= 1;
    // The man's own speed is taken away as the animation starts. Slots 150 and 151 have 1 here and
    // keep move_speed; slots 345, 348, 351 and 354 have 2 and lose it as well.
    if (def->clears != 0) {
        player.vel_x = 0;
        player.vel_y = 0;
        player.run_speed = 0;
        if (def->clears == CLEARS_MOVE_SPEED)
            player.move_speed = 0;
    }
}

// Builds a path relative to the working directory: "L_run_nb" gives "3d
// display\pafs\L_run_nb.paf". display_anim_path looks for this folder and this extension, so the
// two must change together.
std::string anim_file_path(const char* stem) {
    return std::string("3d display\\pafs\\") + stem + ".paf";
}

// The header and the track table: the animation with its tracks (key counts in `counts`, rotations then
// positions for each track) and the bytes its keys take; null when the header is short or the keys
// cannot fit in what follows.
PafAnimation* read_paf_header(platform::ByteReader& in, std::vector<uint32_t>& counts, size_t& key_bytes) {
    // The file opens with five bytes in this order: track count, a 16-bit word, the root motion
    // byte and one more byte. Then come 16 bytes for each track: the rotation count, the position
    // count and eight bytes that are skipped. The reads must keep the order write_paf uses.
    const uint8_t track_count = in.u8();
    const uint16_t header_word = in.u16();
    const uint8_t root_motion = in.u8();
    const uint8_t header_byte = in.u8();
    // The sampler reads 16 tracks.
    if (!in.ok() || track_count < PLAYER_ANIM_TRACKS)
        return nullptr;
    // Summed in 64 bits. The counts come straight from the file as 32-bit numbers, and with up to
    // 255 tracks a 32-bit sum or product could wrap round to a small value and pass the size check
    // below.
    uint64_t rotations = 0;
    uint64_t positions = 0;
    // Two entries for each track: rotations at t * 2, positions at t * 2 + 1.
    counts.assign(size_t{track_count} * 2, 0);
    for (uint32_t t = 0; t < track_count; ++t) {
        counts[t * 2] = in.u32();
        counts[t * 2 + 1] = in.u32();
        // These eight bytes of the track entry are not used, but they must be stepped over to
        // reach the next track's counts. write_paf fills them with zeros.
        in.skip(8);
        rotations += counts[t * 2];
        positions += counts[t * 2 + 1];
    }
    // In the file a rotation key takes 20 bytes, a 32-bit time and four floats, and a position key
    // 16, a time and three floats. With 16 tracks of two rotations and one position each, that is
    // 32 * 20 + 16 * 16 = 896 bytes. Bytes left over after the keys are accepted. Checking before
    // allocating keeps a huge count from asking for a huge block.
    if (!in.ok() || rotations * 20 + positions * 16 > in.remaining())
        return nullptr;
    // Allocated after the last check that can fail, so a null return leaves nothing to free. From
    // here on the caller owns the animation.
    PafAnimation* anim = allocate_anim(track_count, "anim");
    anim->header_word = header_word;
    anim->root_motion = root_motion;
    anim->header_byte = header_byte;
    // The size in the file is also the size read_paf allocates for the key structs, so RotationKey
    // must stay 20 bytes and PositionKey 16. A larger struct would need a separate sum for memory.
    key_bytes = static_cast<size_t>(rotations * 20 + positions * 16);
    return anim;
}

// Builds an animation from the bytes of a file, or gives null when they do not hold a valid one.
// The file stores the rotations of all tracks first and then the positions of all tracks, hence
// two passes over the tracks. The keys go into a single block in that same order, and each track
// points at its own stretch of it. The caller owns the result and releases it with free_paf.
PafAnimation* read_paf(std::span<const uint8_t> bytes) {
    platform::ByteReader in(bytes);
    std::vector<uint32_t> counts;
    size_t key_bytes = 0;
    PafAnimation* anim = read_paf_header(in, counts, key_bytes);
    if (anim == nullptr)
        return nullptr;
    const uint32_t track_count = anim->track_count;
    // An animation without a single key gets no block: its key pointer stays null and the loops
    // below have nothing to read.
    auto* keys =
        key_bytes > 0 ? static_cast<uint8_t*>(base::allocate_memory(key_bytes, "anim keys")) : nullptr;
    // Stored before any key is read, so that free_paf finds the block if the keys are refused
    // below.
    anim->keys = keys;
    // This cursor runs on from track to track and is not reset between them.
    auto* rot = reinterpret_cast<RotationKey*>(keys);
    // Key times rise within each track, and every value is a number.
    bool ordered = true;
    // The header check has already established that all the keys fit in the remaining bytes, so
    // the reader's state is not asked again in these loops.
    for (uint32_t t = 0; t < track_count; ++t) {
        PafTrack& track = anim->tracks[t];
        track.rot_count = counts[t * 2];
        // Null for a track without rotations; otherwise the pointer would show the first key of
        // the next track that has some.
        track.rot_keys = track.rot_count > 0 ? rot : nullptr;
        for (uint32_t k = 0; k < track.rot_count; ++k, ++rot) {
            rot->time = in.u32();
            for (float& value : rot->q) {
                value = in.f32();
                // An infinity or a NaN marks the animation as bad, but reading goes on to the end
                // and the refusal is made once, after both passes.
                ordered = ordered && std::isfinite(value);
            }
            // Strictly rising: two keys at the same time are refused, so the gap between
            // neighbouring keys is never zero in a loaded animation. The first key of a track is
            // exempt, since the key before it belongs to another track or lies outside the block.
            ordered = ordered && (k == 0 || rot->time > rot[-1].time);
        }
    }
    // The rotation cursor now stands just past the last rotation, which is where the positions
    // begin.
    auto* pos = reinterpret_cast<PositionKey*>(rot);
    for (uint32_t t = 0; t < track_count; ++t) {
        PafTrack& track = anim->tracks[t];
        track.pos_count = counts[t * 2 + 1];
        track.pos_keys = track.pos_count > 0 ? pos : nullptr;
        for (uint32_t k = 0; k < track.pos_count; ++k, ++pos) {
            pos->time = in.u32();
            for (float& value : pos->p) {
                value = in.f32();
                ordered = ordered && std::isfinite(value);
            }
            // The same rule as for rotations, with times compared inside one track and not between
            // a track's rotations and its positions.
            ordered = ordered && (k == 0 || pos->time > pos[-1].time);
        }
    }
    // Both blocks are released here, so the caller has just the null to deal with.
    if (!ordered) {
        free_paf(anim);
        return nullptr;
    }
    return anim;
}

// Reads an animation from a file and does not return null: a file that cannot be read ends in
// fatal code 196 with the error from the read, and one whose content is refused in 202 with
// EINVAL. The name reported is the one actually opened, after display_anim_path.
PafAnimation* load_paf(const char* path) {
    const std::string name = display_anim_path(path);
    std::vector<uint8_t> bytes;
    const int error = platform::read_whole_file(name.c_str(), bytes);
    if (error != 0)
        fail_file(196, error, name.c_str());
    PafAnimation* anim = read_paf(bytes);
    if (anim == nullptr)
        fail_file(202, EINVAL, name.c_str());
    return anim;
}

// Makes an animation to be filled in later: each track has room for two rotation and two position
// keys, all zero. Unlike in read_paf, the keys lie track by track, so a track's positions directly
// follow its own rotations. All key times are 0 too, so the rising order that read_paf demands
// does not hold until the keys are written.
PafAnimation* make_blend_anim() {
    PafAnimation* anim = allocate_anim(PLAYER_ANIM_TRACKS, "blend anim");
    // With keys of 20 and 16 bytes this is 2 * 20 + 2 * 16 = 72 bytes, so track 3 starts at byte
    // 216 and its positions at 256.
    const size_t per_track = 2 * sizeof(RotationKey) + 2 * sizeof(PositionKey);
    auto* keys =
        static_cast<uint8_t*>(base::allocate_memory(PLAYER_ANIM_TRACKS * per_track, "blend anim keys"));
    std::memset(keys, 0, PLAYER_ANIM_TRACKS * per_track);
    anim->keys = keys;
    for (int t = 0; t < PLAYER_ANIM_TRACKS; ++t) {
        PafTrack& track = anim->tracks[t];
        // The counts are fixed at two from the start, so whoever fills the keys has to write both
        // of them for a track.
        track.rot_count = 2;
        track.pos_count = 2;
        track.rot_keys = reinterpret_cast<RotationKey*>(keys + t * per_track);
        track.pos_keys = reinterpret_cast<PositionKey*>(keys + t * per_track + 2 * sizeof(RotationKey));
    }
    return anim;
}

// Takes null, and also an animation whose keys were not allocated. It knows nothing of sharing: an
// animation used by several slots must come here once, through its owner, and the other slots'
// pointers must then be dropped.
void free_paf(PafAnimation* anim) {
    if (anim == nullptr)
        return;
    // The keys go first because their pointer lives in the block freed next. The track table sits
    // in that block as well and needs no call of its own.
    if (anim->keys != nullptr)
        base::free_memory(anim->keys);
    base::free_memory(anim);
}

// Fills the whole table in passes whose order matters: the files of the owning slots, then the
// links and per-slot data, then the blend animations, and last the frames taken from the events. A
// file that fails ends the program, so on return each listed slot has an animation.
void load_player_anims() {
    forget_sampled_points();
    // This drops the old pointers without freeing what they point at, so a table that has been
    // loaded before must go through reset_player_anims first.
    std::memset(static_cast<void*>(anim_table), 0, sizeof anim_table);
    // Owners are loaded in a pass of their own because a sharing row may stand before its owner:
    // slot 10 uses the animation of slot 96, and slot 14 that of 15.
    for (const AnimSlotDef& def : slot_defs) {
        if (def.shares >= 0)
            continue;
        AnimRecord& record = anim_table[def.slot];
        const std::string path = anim_file_path(anim_def_file(def));
        record.paf = load_paf(path.c_str());
        // Marks the one slot that free_player_anims releases this animation through. Sharing slots
        // and blend slots keep 0.
        record.owns_paf = 1;
        // The root's position keys give the length, which must cover one frame at least.
        if (anim_length(*record.paf) < KEY_TIME_PER_FRAME) {
            // The record is emptied before the fatal error is raised, so the table does not hold a
            // pointer to freed memory while the program ends.
            free_paf(record.paf);
            record.paf = nullptr;
            fail_file(202, EINVAL, display_anim_path(path.c_str()).c_str());
        }
    }
    for (const AnimSlotDef& def : slot_defs) {
        AnimRecord& record = anim_table[def.slot];
        // The pointer is copied from the slot named, so that slot must own its animation. A row
        // that shared from another sharing row would get null or the right pointer depending on
        // their order in the list.
        if (def.shares >= 0)
            record.paf = anim_table[def.shares].paf;
        // Mirroring belongs to the slot and not to the animation, so one loaded file can serve
        // both sides: slot 12 plays L_handball4 as it is and slot 13 plays the same data mirrored.
        record.mirrored = def.mirrored;
        // The name is cut to the size of the field and always terminated. It is the name column,
        // not the file that was read.
        std::snprintf(record.name, sizeof record.name, "%s", def.name);
        record.on_start = apply_anim_slot_start;
        // A pointer into the lists kept by event_list_of, which outlive the table. The record does
        // not own it, and nothing here frees it.
        record.events = event_list_of(def.slot).data();
    }
    // Blend slots get an animation of their own but no start hook, no events and no mark of
    // ownership. Because owns_paf stays 0, free_player_anims passes over them and
    // reset_player_anims has to free them.
    for (uint32_t i = 0; i < BLEND_SLOTS; ++i) {
        AnimRecord& record = anim_table[FIRST_BLEND_SLOT + i];
        record.paf = make_blend_anim();
        std::snprintf(record.name, sizeof record.name, "blend anim for player /d");
    }
    // Comes last because set_frames needs both the animation and the events of a slot. Slots
    // without a row are visited too and simply keep 0 for both frames.
    for (uint32_t slot = 0; slot < FIRST_BLEND_SLOT; ++slot)
        set_frames(anim_table[slot]);
}

// Releases the animations read from files and keeps the blend animations. Names, events and frames
// stay in the records, so a null paf is what marks a slot as empty afterwards. A second call finds
// no pointers and frees nothing.
void free_player_anims() {
    forget_sampled_points();
    for (AnimRecord& record : anim_table) {
        // The ownership test is what keeps a shared animation from being freed more than once: a
        // great many slots point at the one loaded for slot 96.
        if (record.owns_paf != 0 && record.paf != nullptr) {
            free_paf(record.paf);
            record.paf = nullptr;
            record.owns_paf = 0;
        }
    }
    // The slots that share another's animation would still point at it, freed: they lose it too, and
    // read as empty until the next load.
    for (uint32_t slot = 0; slot < FIRST_BLEND_SLOT; ++slot)
        anim_table[slot].paf = nullptr;
}

// Takes the table back to its all-zero state, blend animations included. The slot index and the
// decoded event lists are left alone, as they depend on the constant list and serve the next load.
void reset_player_anims() {
    forget_sampled_points();
    free_player_anims();
    // Blend animations carry no mark of ownership and are freed by their place in the table.
    // free_paf accepts null, so this also works on a table that was never loaded.
    for (uint32_t i = 0; i < BLEND_SLOTS; ++i)
        free_paf(anim_table[FIRST_BLEND_SLOT + i].paf);
    // Has to follow both releases, since it wipes the pointers they need.
    std::memset(static_cast<void*>(anim_table), 0, sizeof anim_table);
}

// Writes the format that read_paf reads: five header bytes, 16 bytes for each track, then all
// rotations and after them all positions. With 16 tracks of two rotations and one position each,
// that is 5 + 256 + 896 = 1157 bytes. Nothing is checked here: read_paf will refuse the result if
// it has fewer than PLAYER_ANIM_TRACKS tracks, key times that do not rise or a value that is not
// finite.
std::vector<uint8_t> write_paf(const AnimFileData& anim) {
    platform::ByteWriter out;
    // The count is a single byte, so an animation may have at most 255 tracks; above that the
    // number written would no longer match the entries that follow.
    out.u8(static_cast<uint8_t>(anim.tracks.size()));
    out.u16(anim.header_word);
    out.u8(anim.root_motion);
    out.u8(anim.header_byte);
    for (const AnimTrackData& track : anim.tracks) {
        out.u32(static_cast<uint32_t>(track.rotations.size()));
        out.u32(static_cast<uint32_t>(track.positions.size()));
        // Fills the eight bytes of a track entry that read_paf_header skips; without them each
        // later entry would be read from the wrong place.
        out.zeros(8);
    }
    for (const AnimTrackData& track : anim.tracks)
        for (const RotationKey& key : track.rotations) {
            out.u32(key.time);
            for (float value : key.q)
                out.f32(value);
        }
    // A loop of its own, not joined with the rotations above, because the reader expects the first
    // position after the last rotation of the last track.
    for (const AnimTrackData& track : anim.tracks)
        for (const PositionKey& key : track.positions) {
            out.u32(key.time);
            for (float value : key.p)
                out.f32(value);
        }
    return out.take();
}

} // namespace orb::players
