// Replay files: the reader takes whatever bytes a replay file holds, and what it took plays back.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "match/records.h"
#include "presentation/replay.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    namespace p = orb::presentation;
    if (p::replay_buffer.node_count == 0)
        p::resize_replay_buffer(6 * p::REPLAY_FRAME_COST);
    orb::match::match_state.globals.player_count_per_team = orb::match::TEAM_SLOTS;
    orbfuzz::refused_or_done([&] {
        if (p::load_replay_bytes({data, size}) == 1)
            for (auto* at = p::replay_buffer.list->head; at != nullptr; at = at->next)
                p::apply_replay_frame(p::replay_frame_of(at));
        // The recorder goes on over what was loaded.
        p::record_replay_frame(1);
    });
    return 0;
}
