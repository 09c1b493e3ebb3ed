// The match's sounds on the headless sound device: effects, crowd and commentary loaded from the built
// data tree for two built-in clubs, whose players stand in their squad numbers' positions.
#pragma once

#include <cstring>
#include <vector>

#include "competition/competition.h"
#include "match/records.h"
#include "platform/sound_fixture.h"
#include "presentation/commentary.h"
#include "presentation/commentary_queue.h"
#include "presentation/crowd.h"
#include "presentation/match_loop.h"
#include "presentation/phase_fade.h"
#include "presentation/sfx.h"
#include "teams/team_database.h"

namespace orbtest {

// What the commentary's phrase buffer holds, as samples.
inline std::vector<int16_t> phrase_buffer_samples() {
    const orb::presentation::CommentaryState& c = orb::presentation::commentary;
    void* part = nullptr;
    uint32_t bytes = 0;
    // The lock starts at offset 0 and covers the used bytes, so the region does not wrap and the
    // second part can be left null.
    host::buffer_lock(c.concat_buffer, 0, c.concat_used_bytes, &part, &bytes, nullptr, nullptr, 0);
    std::vector<int16_t> samples(bytes / 2);
    // Copied out before the unlock, so the result stays valid when a later phrase overwrites the
    // buffer.
    std::memcpy(samples.data(), part, samples.size() * 2);
    host::buffer_unlock(c.concat_buffer, part, 0, nullptr, 0);
    return samples;
}

// The sound and match state are globals that outlive a test, so SetUp puts them back to known
// values. It loads no sounds: each test calls the loaders it needs, after changing any option that
// should affect them.
class MatchSoundTest : public SoundTest {
protected:
    MatchSoundTest() : SoundTest(1000) {}

    void SetUp() override {
        SoundTest::SetUp();
        using namespace orb;
        // The clear must come before the match fields are filled in below, or it would wipe them.
        match::clear_match_state_block();
        // The squads copied into the players further down come from this store, so it is reset
        // first.
        teams::reset_database_store();
        teams::game_type = 3;
        presentation::reset_sfx_state();
        presentation::reset_crowd_state();
        presentation::reset_call_log();
        presentation::reset_match_loop();
        presentation::reset_phase_fade();
        presentation::commentary = presentation::CommentaryState{};
        presentation::commentary_enabled = presentation::sfx_enabled = presentation::crowd_enabled = 1;
        presentation::commentary_volume = presentation::sfx_volume = presentation::crowd_volume = 127;
        match::match_state.globals.player_count_per_team = match::TEAM_SLOTS;
        match::match_state.clock.tick_length = 1;
        // A fixed seed makes the random choices repeat from run to run.
        match::match_state.random.main = 0x1234567;
        for (int t = 0; t < 2; ++t) {
            // db_team counts from one, so club 0 is stored as 1.
            match::match_state.teams[t].db_team = static_cast<teams::RecordRef>(CLUB[t] + 1);
            for (int p = 0; p < match::TEAM_SLOTS; ++p) {
                match::MatchPlayer& player = match::team_player(t, p);
                player.position = static_cast<uint8_t>(p);
                player.team_index = static_cast<int8_t>(t);
                // Guernsey and position start out equal; a test that needs them to differ swaps
                // them itself.
                player.guernsey = static_cast<uint8_t>(p);
                player.record = teams::database_store.teams[CLUB[t]].squad[p];
            }
        }
    }
    void TearDown() override {
        // The sounds are freed while the device set up by the base class is still there. These
        // calls also run after tests that loaded just some of the sounds, or none.
        orb::presentation::free_commentary();
        orb::presentation::free_crowd_sounds();
        orb::presentation::free_sfx();
        SoundTest::TearDown();
    }

    static constexpr int CLUB[2] = {0, 1};
};

} // namespace orbtest
