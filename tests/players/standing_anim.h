// A standing man as an animation file: every track two rest keys, the root 100 cm up, over `frames`.
#pragma once

#include <cstdint>

#include "players/anim_table.h"

namespace orbtest {

inline orb::players::AnimFileData standing_anim(uint32_t frames,
                                                int tracks = orb::players::PLAYER_ANIM_TRACKS) {
    using namespace orb::players;
    AnimFileData anim;
    anim.tracks.resize(static_cast<size_t>(tracks));
    for (AnimTrackData& track : anim.tracks)
        track.rotations = {{0, {1, 0, 0, 0}}, {frames * KEY_TIME_PER_FRAME, {1, 0, 0, 0}}};
    anim.tracks[0].positions = {{0, {0, 100, 0}}, {frames * KEY_TIME_PER_FRAME, {0, 100, 0}}};
    return anim;
}

} // namespace orbtest
