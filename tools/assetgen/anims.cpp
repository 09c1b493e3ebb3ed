// The animation files: every file of the loading list, under both display folders with the same bytes.
#include <map>
#include <set>

#include "assetgen/assetgen.h"
#include "assetgen/figure.h"
#include "players/anim_table.h"

namespace assetgen {
namespace {

using orb::players::AnimFileData;
using orb::players::KEY_TIME_PER_FRAME;

// A standing man at rest for the whole length: two keys a track.
AnimFileData standing(uint32_t frames) {
    AnimFileData anim;
    anim.tracks.resize(orb::players::PLAYER_ANIM_TRACKS);
    const uint32_t end = frames * KEY_TIME_PER_FRAME;
    for (orb::players::AnimTrackData& track : anim.tracks)
        track.rotations = {{0, {1, 0, 0, 0}}, {end, {1, 0, 0, 0}}};
    anim.tracks[0].positions = {{0, {0, 100, 0}}, {end, {0, 100, 0}}};
    return anim;
}

} // namespace

bool write_anims(const std::string& root) {
    // A file's frame count is the length of the event list of the slots that load it.
    std::map<std::string, uint32_t> files;
    for (const orb::players::AnimSlotDef& def : orb::players::anim_slot_defs())
        if (def.shares < 0)
            files[orb::players::anim_def_file(def)] =
                static_cast<uint32_t>(orb::players::decode_event_list(def.events).size());
    for (const auto& [stem, frames] : files) {
        const std::vector<uint8_t> bytes = orb::players::write_paf(standing(frames));
        if (!write_file(root, "3d display/safs/" + stem + ".saf", bytes) ||
            !write_file(root, "3d display/pafs/" + stem + ".paf", bytes))
            return false;
    }
    return true;
}

} // namespace assetgen
