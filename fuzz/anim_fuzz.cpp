// Animations: one animation file of the loading list, in the hardware or the software folder, loaded by
// the whole table with the generated files for the others (or, quicker, alone into its slots). The slot that
// loads it and its mirrored twin are then sampled as the match does: bone points and headings for the AI,
// root motion, and posed figures with an overlay.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/startup.h"
#include "assetgen/figure.h"
#include "fuzz_support.h"
#include "match/records.h"
#include "players/anim_table.h"
#include "players/skeleton.h"

using namespace orb::players;

namespace {

// Slot 12 loads this file; slot 13 shares it mirrored.
constexpr const char* FUZZED_STEM = "L_handball4";
constexpr uint32_t PLAIN_SLOT = 12;
constexpr uint32_t MIRRORED_SLOT = 13;

orb::match::AnimSlot channel(uint32_t slot, uint32_t time) {
    orb::match::AnimSlot channel{};
    channel.anim = static_cast<int32_t>(slot);
    channel.time = static_cast<int32_t>(time);
    return channel;
}

void sample(uint32_t slot, uint32_t other) {
    const PafAnimation& anim = *anim_table[slot].paf;
    const uint32_t length = anim_length(anim);
    const uint32_t times[] = {0, length / 3, length / 2, length - 1, length, length + KEY_TIME_PER_FRAME};
    int32_t point[3];
    int32_t angles[3];
    for (const uint32_t time : times)
        for (int bone = 0; bone < BONE_COUNT; ++bone)
            get_anim_point_position(&default_skeleton(), point, angles, slot, time, bone, 4096);
    for (int32_t frame = 0; frame <= static_cast<int32_t>(length / KEY_TIME_PER_FRAME) + 1; ++frame)
        get_anim_heading_at(slot, frame);
    anim_has_contact_data(slot);

    orb::match::AnimSlots state{};
    state.main = channel(slot, 0);
    state.root_heading = 1000;
    for (size_t i = 0; i + 1 < std::size(times); ++i)
        get_anim_root_motion(state, times[i], times[i + 1]);
    get_anim_root_motion(state, 0, length);

    const float position[3] = {10.0f, 0.0f, -20.0f};
    for (const int hardware : {0, 1}) {
        orb::base::switches.hardware_mode = hardware;
        for (const uint32_t time : times) {
            orb::match::AnimSlot main = channel(slot, time);
            orb::match::AnimSlot overlay = channel(other, length - time / 2);
            orb::players::ModelInstance& figure = default_skeleton();
            build_player_pose(figure, main, position, 0.5f, &overlay, 0);
            build_player_pose(figure, overlay, position, -2.0f, nullptr, 0);
        }
    }
}

} // namespace

// The data is written once before the first input: writing every model's textures takes longer than one
// input may.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string& dir = orbfuzz::set_up();
    if (!assetgen::write_anims(dir) || !assetgen::write_models(dir))
        std::abort();
    orb::base::switches.hardware_mode = 0;
    load_player_model();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const int hardware = data[0] & 1;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::string folder = hardware != 0 ? "3d display/pafs/" : "3d display/safs/";
    const std::string extension = hardware != 0 ? ".paf" : ".saf";
    orbfuzz::write_file(folder + FUZZED_STEM + extension, file);

    orb::base::switches.hardware_mode = hardware;
    orbfuzz::refused_or_done([&] {
        if ((data[0] & 2) != 0) {
            load_player_anims();
        } else {
            // Quicker: only the two slots of the file, under the table's rule on the length.
            PafAnimation* anim = load_paf(anim_file_path(FUZZED_STEM).c_str());
            if (anim_length(*anim) < KEY_TIME_PER_FRAME) {
                free_paf(anim);
                return;
            }
            anim_table[PLAIN_SLOT].paf = anim;
            anim_table[PLAIN_SLOT].owns_paf = 1;
            anim_table[MIRRORED_SLOT].paf = anim;
            anim_table[MIRRORED_SLOT].mirrored = 1;
        }
        sample(PLAIN_SLOT, MIRRORED_SLOT);
        sample(MIRRORED_SLOT, PLAIN_SLOT);
    });
    reset_player_anims();
    orb::base::switches.hardware_mode = 0;
    return 0;
}
