// The two database-change files: the slider records and the name-change masks; what reads goes out
// again and must read back the same, a player's values read go through the editor's overall value, and
// both sides' values go into a club's players and through the friendly screen's bars of that club.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "competition/squad_sliders.h"
#include "frontend/friendly.h"
#include "fuzz_support.h"

using namespace orb::competition;
using namespace orb::teams;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    const std::span<const uint8_t> bytes(data, size);
    SliderRecord records[2];
    if (read_slider_records(bytes, records)) {
        for (const SliderRecord& record : records)
            for (const auto& group : record.players)
                (void)orb::frontend::overall_value(group);
        const std::vector<uint8_t> again = write_slider_records(records);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            std::abort();
        // The club's players are put back afterwards: every input starts from the built-in squad.
        constexpr int CLUB = 0;
        const TeamRecord* club = database_club(CLUB);
        if (club == nullptr)
            std::abort();
        PlayerRecord kept[SLIDER_GROUPS] = {};
        for (int slot = 0; slot < SLIDER_GROUPS; ++slot)
            if (const PlayerRecord* player = player_record(club->squad[slot]))
                kept[slot] = *player;
        squad_sliders.records[0] = records[0];
        squad_sliders.records[1] = records[1];
        for (int side = 0; side < 2; ++side) {
            apply_squad_sliders(side, CLUB);
            int32_t targets[orb::frontend::RATING_BARS];
            orb::frontend::club_rating_targets(CLUB, targets);
            (void)weighted_team_rating(*club);
        }
        for (int slot = 0; slot < SLIDER_GROUPS; ++slot)
            if (PlayerRecord* player = player_record(club->squad[slot]))
                *player = kept[slot];
    }
    uint16_t masks[COMPETITION_CLUBS] = {};
    if (read_name_change_masks(bytes, masks)) {
        const std::vector<uint8_t> again = write_name_change_masks(masks);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            std::abort();
    }
    return 0;
}
