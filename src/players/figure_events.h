// What the players' figures ask of the display that draws them: a posed man's bones copied into his
// drawing batches and his shadow cast, a model's batch sizes set for its variant, and the models of the
// three body sizes the hardware display loaded. The display fills the table in at start-up (with the rest
// of the match's events); a table nobody filled does nothing and answers null.
#pragma once

#include <cstdint>

#include "match/match_events.h"
#include "players/model_file.h"

namespace orb::players {

struct FigureEvents {
    void (*copy_pose_to_batches)(ModelInstance& instance) = match::nothing;
    void (*cast_object_shadow)(ModelInstance& instance, int32_t entry, int32_t ball) = match::nothing;
    void (*apply_variant_counts)(ModelInstance& instance) = match::nothing;
    // The model of a row of the scene's model table (three rows a body size) and its scale; null when the
    // display loaded none.
    ModelData* (*sized_player_model)(int32_t row, float* scale) = match::nothing;
    // Non-zero when no picture of the run is ever read: a posed model's mesh is then left unplaced, as
    // only drawing reads it.
    int (*meshes_unseen)() = match::nothing;
};
extern FigureEvents figure_events;

} // namespace orb::players
