// A match in progress for the hardware scene's probe and benchmark: the men's models and animations
// loaded as the 3D display loads them, and both teams and the umpires posed round a contest.
#pragma once

#include <cmath>
#include <cstdio>

#include "app/startup.h"
#include "hwdisplay/match_scene.h"
#include "match/records.h"
#include "match/setup.h"
#include "players/anim_table.h"
#include "players/skeleton.h"
#include "teams/team_database.h"

namespace orb::hwdisplay {

// After the install directory is set: the figure's skeleton and animations. The scene's model table
// (load_hw_models) comes after them, as at start-up.
inline void load_match_figures() {
    base::switches.hardware_mode = 1;
    players::load_player_model();
    players::load_player_anims();
}

// Both teams and the umpires round a ball-up near the centre: each man a model of his own (head style,
// hair, skin, facial hair and number from his place in the list), on an animation and frame of his own.
inline void create_match_models(const SceneConditions& c, int32_t per_team) {
    static const char* const hair[] = {"BROWN", "BLACK", "BLONDE", "GINGER"};
    static const char* const skin[] = {"FAIR", "FAIR", "DARK"};
    static const char* const facial[] = {"NONE", "NONE", "GOTEE", "MOUSTACHE", "BEARD"};
    static const char* const officials[] = {"STUBBLE", "CREWCUT", "YELLOW"};
    const int32_t clubs[2] = {3, 9};
    for (int32_t record = 0; record < 5 + 2 * per_team; ++record) {
        int32_t body = 1, head = 0;
        if (record < 5) {
            for (int level = 0; level < 3; ++level)
                create_record_model(record, level, 0, 0, "", officials, c.time_of_day == 0 ? 3 : 2);
        } else {
            const int32_t team = (record - 5) / per_team, slot = (record - 5) % per_team;
            char folder[160];
            match::hw_team_texture_folder(team, teams::club_folder(clubs[team]), 0, folder, sizeof folder);
            char number[2][8];
            const int32_t guernsey = 1 + (slot * 7 + team * 3) % 44;
            const char* names[7] = {hair[(slot + team) % 4], skin[(slot * 5 + team) % 3],
                                    facial[(slot * 3) % 5]};
            int count = 3;
            if (guernsey < 10) {
                std::snprintf(number[0], sizeof number[0], "%d", guernsey);
                names[count++] = number[0];
            } else {
                std::snprintf(number[0], sizeof number[0], "L%d", guernsey / 10);
                std::snprintf(number[1], sizeof number[1], "R%d", guernsey % 10);
                names[count++] = number[0];
                names[count++] = number[1];
            }
            if (c.time_of_day == 0)
                names[count++] = "YELLOW";
            body = slot % 3;
            head = slot % 4;
            for (int level = 0; level < 3; ++level)
                create_record_model(SCENE_OFFICIALS + team * 24 + slot, level, body, head, folder, names,
                                    count);
        }
    }
}

// Poses the men create_match_models made, each on his own animation at a time of his own from `tick`.
inline void pose_match_men(int32_t per_team, uint32_t tick) {
    static constexpr int32_t anims[] = {1, 2, 3, 4, 6, 7, 8, 9, 0, 21, 40, 46};
    for (int32_t record = 0; record < 5 + 2 * per_team; ++record) {
        const int32_t r =
            record < 5 ? record : SCENE_OFFICIALS + (record - 5) / per_team * 24 + (record - 5) % per_team;
        ModelInstance& man = record_model(r, 0);
        if (man.model == nullptr)
            continue;
        scene.levels[r] = 0;
        match::AnimSlot slot{};
        slot.anim = anims[record % 12];
        const players::PafAnimation* paf = players::anim_table[slot.anim].paf;
        if (paf == nullptr)
            continue;
        const uint32_t length = players::anim_length(*paf);
        slot.time =
            length > 0 ? static_cast<int32_t>((static_cast<uint32_t>(record) * 2731u + tick * 1024u) % length)
                       : 0;
        // A spiral of men round the centre, the umpires further out.
        const float angle = static_cast<float>(record) * 2.39996f;
        const float radius = record < 5 ? 500.0f + 250.0f * static_cast<float>(record)
                                        : 300.0f + 90.0f * static_cast<float>(record);
        const float position[3] = {radius * std::sin(angle), 0.0f, radius * std::cos(angle)};
        players::set_model_variant(man, record == 9 ? 0 : 1);
        players::build_player_pose(man, slot, position, angle * 1.7f, nullptr, record == 9 ? 1 : 0);
        man.active = 1;
    }
}

inline void pose_match(const SceneConditions& c, int32_t per_team) {
    create_match_models(c, per_team);
    pose_match_men(per_team, 0);
}

} // namespace orb::hwdisplay
