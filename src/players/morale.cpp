/*
 * Moves two numbers for each man: his morale, and a byte of grudge against each opposing slot.
 * adjust_morale shifts or resets morale for both teams, and raise_grudge turns the holder's
 * current morale into grudge, so the first feeds the second. argue_or_fight and would_retaliate
 * read that grudge, scale it by the fight level and compare it with FIGHT_THRESHOLD. The grudges
 * live in match_state, in the holder's own team table.
 */
#include "players/morale.h"

#include <algorithm>
#include <cmath>

#include "match/player_flags.h"
#include "match/records.h"
#include "players/anim_control.h"
#include "teams/match_settings.h"
#include "teams/team_database.h"

namespace orb::players {

using match::MatchPlayer;

namespace {

constexpr int AGGRESSION_WORD = 28;
constexpr uint32_t ANIM_ARGUE = 363;
constexpr uint32_t ANIM_SQUARE_UP = 369;
constexpr uint32_t ANIM_STEP_BACK = 364;
constexpr int32_t FIGHT_THRESHOLD = 30;
constexpr uint32_t CLOCK_CLEARS_GRUDGES = 4;

int32_t aggression(const MatchPlayer& p) {
    const teams::PlayerRecord* r = teams::player_record(p.record);
    return r != nullptr ? teams::rating_word(*r, AGGRESSION_WORD) : 0;
}

// aggression × factor / 100, truncated toward zero, as a 16-bit value.
int32_t share(const MatchPlayer& p, int32_t factor) {
    // A rating of 70 with factor 3 gives 210 / 100 = 2; at that factor a rating of 33 or less
    // gives 0.
    return static_cast<int16_t>(aggression(p) * factor / 100);
}

// There is no floor: morale may go negative, and raise_grudge clamps the grudge instead.
void cap(MatchPlayer& p) {
    p.morale = std::min(p.morale, MORALE_CAP);
}

// The holder picks the row and the opponent the column, so two men's grudges against each other
// are separate cells. Null means the pair can hold none.
uint8_t* grudge_cell(const MatchPlayer& holder, const MatchPlayer& other) {
    if (match::is_official(holder) || match::is_official(other) || holder.team_index < 0 ||
        other.team_index < 0 || holder.team_index >= match::TEAM_COUNT ||
        other.team_index >= match::TEAM_COUNT || holder.team_index == other.team_index)
        return nullptr;
    // Handles count 1 + team × 24 + slot.
    const auto slot_of = [](const MatchPlayer& p) {
        // Handle 30 in team 1 gives 30 - 1 - 24 = slot 5.
        return static_cast<int>(match::ref_of(p)) - 1 - p.team_index * match::TEAM_SLOTS;
    };
    const int row = slot_of(holder);
    const int column = slot_of(other);
    if (row < 0 || row >= match::TEAM_SLOTS || column < 0 || column >= match::TEAM_SLOTS)
        return nullptr;
    return &match::match_state.teams[holder.team_index].relation[row][column];
}

template <typename F> void for_each_player(F&& f) {
    for (int t = 0; t < match::TEAM_COUNT; ++t)
        for (int slot = 0; slot < match::used_team_slots(); ++slot)
            f(match::team_player(t, slot), t, slot);
}

} // namespace

int32_t fight_level() {
    const uint32_t level = teams::match_settings.fight_level;
    // At level 0 no grudge can reach the threshold, so nobody fights.
    return level > 100 ? 0 : static_cast<int32_t>(level);
}

uint8_t grudge_of(const MatchPlayer& holder, const MatchPlayer& other) {
    const uint8_t* cell = grudge_cell(holder, other);
    return cell != nullptr ? *cell : 0;
}

void adjust_morale(int32_t mode, int32_t n) {
    if (n == 0)
        n = 1;
    switch (mode) {
    case 1:
        for_each_player([&](MatchPlayer& p, int, int) { p.morale += share(p, 2 * n); });
        break;
    case 2: {
        MatchPlayer* scorer = match::player_at(match::match_state.roles.goal_scorer);
        if (scorer != nullptr && match::is_official(*scorer))
            scorer = nullptr;
        // The scorer pays this on top of his team's loss below, and n does not scale it. Rating 70
        // with n = 2 loses 2 here and 4 there.
        if (scorer != nullptr)
            scorer->morale -= share(*scorer, 3);
        for_each_player([&](MatchPlayer& p, int t, int) {
            if (scorer != nullptr && t == scorer->team_index)
                p.morale -= share(p, 3 * n);
            else
                p.morale += share(p, 3 * n);
        });
        break;
    }
    case 4: {
        static constexpr int32_t WEATHER_MORALE[4] = {40, 75, 100, 20};
        const int32_t s = WEATHER_MORALE[match::match_state.conditions.weather_choice & 3];
        const bool clear = (match::match_state.clock.flags & CLOCK_CLEARS_GRUDGES) != 0;
        const int columns = match::used_team_slots();
        for_each_player([&](MatchPlayer& p, int t, int slot) {
            const int32_t b = t == 0 ? 40 : 60;
            // This replaces the old morale. With the weather entry at 100, team 0 gets (50 + 80) ×
            // 0.4 = 52 and team 1 gets 68.
            p.morale = static_cast<int32_t>((s * 0.5 + 2 * b) * 0.4);
            uint8_t* row = match::match_state.teams[t].relation[slot];
            for (int j = 0; j < columns; ++j)
                row[j] = clear ? 0 : static_cast<uint8_t>(row[j] / 2);
        });
        break;
    }
    default:
        break;
    }
    for_each_player([](MatchPlayer& p, int, int) { cap(p); });
}

void raise_grudge(MatchPlayer& holder, MatchPlayer& other, int32_t kind) {
    static constexpr int32_t MORALE_GAIN[4] = {4, 2, 6, 2};
    static constexpr int32_t GRUDGE_SHARE[4] = {80, 5, 80, 10};
    // The kind less 5 indexes both tables, so anything outside 5..8 must stop here.
    if (kind < 5 || kind > 8)
        return;
    uint8_t* cell = grudge_cell(holder, other);
    if (cell == nullptr)
        return;
    holder.morale += share(holder, MORALE_GAIN[kind - 5]);
    cap(holder);
    // Morale has already been raised and capped. At kind 5, morale 62 adds trunc(49.6) = 49;
    // negative morale lowers the grudge, down to 0 at most.
    const double raised = *cell + std::trunc(holder.morale * GRUDGE_SHARE[kind - 5] / 100.0);
    *cell = static_cast<uint8_t>(std::clamp(raised, 0.0, static_cast<double>(GRUDGE_CAP)));
}

int argue_or_fight(MatchPlayer& provoker, MatchPlayer& provoked) {
    const double g = grudge_of(provoked, provoker) * fight_level() / 100.0;
    // Grudge 60 at fight level 50 gives exactly 30 and he fights; at level 49 it gives 29.4 and he
    // argues.
    const bool fights = g >= FIGHT_THRESHOLD;
    set_player_anim(provoked, fights ? ANIM_SQUARE_UP : ANIM_ARGUE, 0, 1.0);
    provoked.flags |= match::PLAYER_FLAG_ONE_SHOT;
    return fights ? 1 : 0;
}

int would_retaliate(const MatchPlayer& provoker, const MatchPlayer& provoked) {
    const int32_t g = grudge_of(provoked, provoker);
    const auto t = static_cast<int16_t>(provoked.morale + aggression(provoked) * 4 / 100);
    // Only a forecast, the stored grudge stays as it is. Grudge 20 with t = 63 gives 20 + 50 = 70;
    // at level 50 that is 35, above 30, so he would hit back.
    const int32_t raised = std::min<int32_t>(g + static_cast<int32_t>(std::trunc(0.8 * t)), GRUDGE_CAP);
    return std::trunc(fight_level() * 0.01 * raised) > FIGHT_THRESHOLD ? 1 : 0;
}

void calm_down(MatchPlayer& player) {
    player.flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_HUMAN);
    // Both fighters lose the flag, but only the given man plays the step back.
    if (MatchPlayer* opponent = match::player_at(player.fight_opponent); opponent != nullptr)
        opponent->flags &= static_cast<uint16_t>(~match::PLAYER_FLAG_HUMAN);
    set_player_anim(player, ANIM_STEP_BACK, 0, 1.0);
    player.flags |= match::PLAYER_FLAG_ONE_SHOT;
    if (player.aggression_count > 0)
        --player.aggression_count;
}

} // namespace orb::players
