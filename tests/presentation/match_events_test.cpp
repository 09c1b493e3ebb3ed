// The presentation answers every call the match's rules and the players' figures make: an entry left
// empty would do nothing in the program, silently.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "match/match_events.h"
#include "players/figure_events.h"
#include "presentation/match_events.h"

namespace {

using Entry = void (*)();

// The places of the table's entries that still hold what an empty table holds.
template <typename Table> std::vector<size_t> unanswered(const Table& table) {
    static_assert(sizeof(Table) % sizeof(Entry) == 0, "a table holds function pointers only");
    const Table empty{};
    std::vector<size_t> places;
    for (size_t i = 0; i < sizeof(Table) / sizeof(Entry); ++i) {
        Entry filled = nullptr;
        Entry nothing = nullptr;
        std::memcpy(&filled, reinterpret_cast<const std::byte*>(&table) + i * sizeof(Entry), sizeof(Entry));
        std::memcpy(&nothing, reinterpret_cast<const std::byte*>(&empty) + i * sizeof(Entry), sizeof(Entry));
        if (filled == nothing || filled == nullptr)
            places.push_back(i);
    }
    return places;
}

TEST(MatchEvents, ThePresentationAnswersEveryEntry) {
    orb::match::reset_match_events();
    EXPECT_FALSE(unanswered(orb::match::commentary_events).empty());
    orb::presentation::install_match_events();
    EXPECT_EQ(unanswered(orb::match::commentary_events), std::vector<size_t>{});
    EXPECT_EQ(unanswered(orb::match::sound_events), std::vector<size_t>{});
    EXPECT_EQ(unanswered(orb::match::hud_events), std::vector<size_t>{});
    EXPECT_EQ(unanswered(orb::match::camera_events), std::vector<size_t>{});
    EXPECT_EQ(unanswered(orb::match::loop_events), std::vector<size_t>{});
    EXPECT_EQ(unanswered(orb::match::display_events), std::vector<size_t>{});
    EXPECT_EQ(unanswered(orb::players::figure_events), std::vector<size_t>{});
}

} // namespace
