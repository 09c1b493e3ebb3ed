// Effects, crowd and commentary on the headless sound device with the built data.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/phrase_groups.h"
#include "host/paths.h"
#include "host/sound_device.h"
#include "match/maths.h"
#include "match/phase_ids.h"
#include "platform/sound.h"
#include "sound_fixture.h"

using namespace orb;
using namespace orb::presentation;

namespace {

// A slot has several voices and counts as sounding if one of them plays. Handle 0 marks an empty
// voice, and a voice whose status cannot be read counts as silent.
bool slot_sounds(int slot) {
    for (const host::SoundBuffer voice : platform::sample_slot(slot).voices) {
        uint32_t status = 0;
        if (voice != 0 && host::buffer_get_status(voice, &status) == host::SOUND_OK &&
            (status & host::STATUS_PLAYING) != 0)
            return true;
    }
    return false;
}

// The result code is not checked, so the slot must be loaded and the voice live for the answer to
// mean anything.
int32_t voice_volume(int slot, int voice) {
    int32_t volume = 1;
    host::buffer_get_volume(platform::sample_slot(slot).voices[voice], &volume);
    return volume;
}

uint32_t voice_frequency(int slot, int voice) {
    uint32_t frequency = 0;
    host::buffer_get_frequency(platform::sample_slot(slot).voices[voice], &frequency);
    return frequency;
}

using Effects = orbtest::MatchSoundTest;

TEST_F(Effects, LevelsFollowTheEffectsVolumeAndSilenceIsNotPlayed) {
    ASSERT_EQ(load_sfx(), 1);
    struct Case {
        uint8_t setting;
        int32_t volume;
        int32_t level; // 0: nothing plays
    };
    // The expected levels fit (setting + 1) x volume / 128, rounded down and held between 0 and
    // 127: 64 x 100 / 128 is 50, 32 x 127 / 128 is 31, and 256 x 64 / 128 is 128, held to 127. A
    // negative volume ends at 0.
    const Case cases[] = {{255, 128, 127}, {255, 0, 0},  {127, 127, 127}, {63, 100, 50},
                          {0, 100, 0},     {127, -5, 0}, {255, 64, 127},  {31, 127, 31}};
    for (const Case& c : cases) {
        sfx_volume = c.setting;
        EXPECT_EQ(sfx_level(c.volume), c.level) << int{c.setting} << " " << c.volume;
        // Stops what the previous case left playing; otherwise a case of level 0 would find the
        // slot still sounding.
        platform::stop_sample(sfx.slots[10]);
        play_sfx(10, 0, c.volume);
        EXPECT_EQ(slot_sounds(sfx.slots[10]), c.level != 0) << int{c.setting} << " " << c.volume;
        if (c.level != 0) {
            EXPECT_EQ(voice_volume(sfx.slots[10], 0), platform::volume_table[c.level]);
        }
    }
}

TEST_F(Effects, TheBounceRateReachesTheVoice) {
    ASSERT_EQ(load_sfx(), 1);
    // The second argument is the playing rate in hertz and must arrive unchanged, both at the
    // voice and in entry 1 of the log.
    play_sfx(26, 21922 + 200, 50);
    EXPECT_EQ(voice_frequency(sfx.slots[26], 0), 22122u);
    EXPECT_EQ(call_log.last_sfx[1], 22122);
}

TEST_F(Effects, ASecondScheduleReplacesTheFirstAndFiresOnceByTickLength) {
    ASSERT_EQ(load_sfx(), 1);
    // With four ticks an update the countdown goes 10, 6, 2, -2, stepping over zero, so an effect
    // that waited for exactly zero would not play.
    match::match_state.clock.tick_length = 4;
    schedule_sfx(12, 0, 101, 31);
    // Takes the single waiting place from effect 12, which is then dropped and not queued behind.
    schedule_sfx(25, 0, 90, 10);
    const uint32_t before = call_log.sfx_calls;
    update_delayed_sfx(); // 6 to go
    update_delayed_sfx(); // 2
    EXPECT_EQ(call_log.sfx_calls, before);
    update_delayed_sfx(); // -2: plays
    EXPECT_EQ(call_log.sfx_calls, before + 1);
    EXPECT_EQ(call_log.last_sfx[0], 25);
    EXPECT_EQ(call_log.last_sfx[2], 90);
    EXPECT_TRUE(slot_sounds(sfx.slots[25]));
    EXPECT_FALSE(slot_sounds(sfx.slots[12]));
    // Twenty updates are 80 ticks, well past the 31 the replaced effect asked for, so it would
    // have shown up by now had it survived.
    for (int i = 0; i < 20; ++i)
        update_delayed_sfx();
    EXPECT_EQ(call_log.sfx_calls, before + 1);
}

TEST_F(Effects, OffMeansEveryCallDoesNothing) {
    for (const bool sound_off : {true, false}) {
        // Run again for each round so that the call log is empty and the effect 10 found at the
        // end was logged in this round. It must come before the switch-off, since it turns the
        // options back on.
        SetUp();
        if (sound_off)
            platform::release_directsound();
        else
            sfx_enabled = 0;
        EXPECT_EQ(load_sfx(), 0);
        play_sfx(10, 0, 127);
        schedule_sfx(10, 0, 127, 0);
        update_delayed_sfx();
        // -1 means nothing is waiting: the schedule call was refused outright, not left to expire.
        EXPECT_EQ(sfx.countdown, -1);
        EXPECT_EQ(host::live_sound_buffers(), 0u);
        // The record of what the match asked is kept all the same.
        EXPECT_EQ(call_log.last_sfx[0], 10);
    }
}

// Starts each test with effects and crowd loaded and the loop running. In these tests code 3
// starts the loop, -3 is the regular update and -1 stops it.
class Crowd : public orbtest::MatchSoundTest {
protected:
    void SetUp() override {
        MatchSoundTest::SetUp();
        ASSERT_EQ(load_sfx(), 1);
        ASSERT_EQ(load_crowd_sounds(), 1);
        update_crowd_noise(3);
    }
};

TEST_F(Crowd, LevelAndPitchFollowTheBall) {
    struct Case {
        int32_t x;
        uint8_t level;
        int32_t frequency;
    };
    // Distance from the centre counts, not the side. Level is 97 plus one for each 768 units and
    // the rate is 20715 plus an eighth of the distance: 24576 gives 97 + 32 = 129 and 20715 + 3072
    // = 23787.
    const Case cases[] = {{0, 97, 20715}, {24576, 129, 23787}, {-24576, 129, 23787}, {-768, 98, 20811}};
    for (const Case& c : cases) {
        match::match_state.ball.x = match::from_whole(c.x);
        update_crowd_noise(-3);
        EXPECT_EQ(crowd.level, c.level) << c.x;
        EXPECT_EQ(crowd.frequency, c.frequency) << c.x;
        EXPECT_EQ(voice_frequency(crowd.slot, 0), static_cast<uint32_t>(c.frequency)) << c.x;
    }
}

TEST_F(Crowd, VolumeMovesTowardItsTargetByTwiceTheTicks) {
    match::match_state.clock.tick_length = 3;
    // Target at the centre: 128 x 97 x 127 >> 14 = 96.
    const uint8_t expected[] = {6, 12, 18};
    for (const uint8_t volume : expected) {
        update_crowd_noise(-3);
        EXPECT_EQ(crowd.current_volume, volume);
        EXPECT_EQ(voice_volume(crowd.slot, 0), platform::volume_table[volume]);
    }
    // Thirteen more steps cover the 78 left to the target; the rest show that the volume then
    // holds at 96 and does not swing around it.
    for (int i = 0; i < 40; ++i)
        update_crowd_noise(-3);
    EXPECT_EQ(crowd.current_volume, 96);
    crowd_volume = 20; // 21 x 97 x 127 >> 14 = 15, reached from above
    // Twice zero ticks would be no step at all, yet the volume must still fall by one, from 96 to
    // 95.
    match::match_state.clock.tick_length = 0;
    update_crowd_noise(-3);
    EXPECT_EQ(crowd.current_volume, 95);
}

TEST_F(Crowd, TrainingPlaysNoRandomEffectUntilTheTypeAllows) {
    teams::game_type = 7;
    // Due at the first update, so a random effect would play at once if the game type let it.
    crowd.timer = 1;
    const uint32_t before = call_log.sfx_calls;
    for (int i = 0; i < 5; ++i)
        update_crowd_noise(-3);
    update_crowd_noise(5);
    EXPECT_EQ(call_log.sfx_calls, before);
    EXPECT_LE(crowd.timer, 0);
    // The timer ran out during training without being set again, so the very next update plays the
    // overdue effect and then draws a new wait of 930 to 1860 ticks.
    teams::game_type = 3;
    update_crowd_noise(-3);
    EXPECT_EQ(call_log.sfx_calls, before + 1);
    EXPECT_GE(call_log.last_sfx[0], 19);
    EXPECT_LE(call_log.last_sfx[0], 24);
    EXPECT_GE(crowd.timer, 15 * 62);
    EXPECT_LE(crowd.timer, 30 * 62);
}

TEST_F(Crowd, StoppingTwiceStaysStoppedAndStopsTheCommentaryEachTime) {
    ASSERT_EQ(load_commentary(), 1);
    EXPECT_TRUE(slot_sounds(crowd.slot));
    // In the second round the crowd has already stopped. A stop that returned early for that
    // reason would leave the new phrase speaking.
    for (int round = 0; round < 2; ++round) {
        play_commentary(65, -1, -1, -1, -1, 500);
        ASSERT_EQ(commentary_is_speaking(), 1) << round;
        update_crowd_noise(-1);
        EXPECT_EQ(crowd.state, CROWD_STOPPED);
        EXPECT_EQ(crowd.previous_state, CROWD_STOPPED);
        EXPECT_EQ(crowd.current_volume, 0);
        EXPECT_EQ(commentary_is_speaking(), 0) << round;
        EXPECT_FALSE(slot_sounds(crowd.slot));
    }
    // Stopping keeps the loop loaded, so code 3 alone is enough to start it again.
    update_crowd_noise(3);
    EXPECT_TRUE(slot_sounds(crowd.slot));
}

TEST_F(Crowd, OffMakesEveryCodeANoOp) {
    // The crowd option off, or the effects option off with the crowd on: no crowd at all.
    for (const bool effects_off : {false, true}) {
        SCOPED_TRACE(effects_off ? "effects off" : "crowd off");
        // Loads everything with the options on, so the loop has to be stopped and both sets freed
        // before an option is turned off and the loaders tried again.
        SetUp();
        update_crowd_noise(-1);
        free_crowd_sounds();
        free_sfx();
        if (effects_off) {
            sfx_enabled = 0;
            EXPECT_EQ(load_sfx(), 0);
        } else {
            crowd_enabled = 0;
            // Here the effects do load, which shows that the crowd option alone keeps the crowd
            // quiet.
            ASSERT_EQ(load_sfx(), 1);
        }
        EXPECT_EQ(load_crowd_sounds(), 0);
        EXPECT_EQ(crowd.loaded, 0u);
        const uint32_t before = call_log.sfx_calls;
        // Covers start, update, stop and the reaction codes; none may log an effect or change the
        // stopped state.
        for (const int32_t code : {0, 2, 5, 3, -1, -3})
            update_crowd_noise(code);
        crowd_react(0, 1);
        EXPECT_EQ(call_log.sfx_calls, before);
        EXPECT_EQ(crowd.state, CROWD_STOPPED);
        EXPECT_EQ(crowd.slot, -1);
    }
}

TEST_F(Crowd, LoadedBeforeTheEffectsAndSilentOnceTheyAreFreed) {
    // The match set-up loads the crowd first, then the effects.
    update_crowd_noise(-1);
    free_crowd_sounds();
    free_sfx();
    // Must succeed with no effects loaded yet, which is why the loader may test the effects option
    // but not the loaded effects.
    ASSERT_EQ(load_crowd_sounds(), 1);
    ASSERT_EQ(load_sfx(), 1);
    update_crowd_noise(3);
    EXPECT_TRUE(slot_sounds(crowd.slot));
    update_crowd_noise(-1);
    // The crowd itself stays loaded here, so the silence checked below comes from the missing
    // effects.
    free_sfx();
    // The effects gone, the crowd's codes do nothing, its loop included.
    const uint32_t before = call_log.sfx_calls;
    for (const int32_t code : {3, 0, 2, 5})
        update_crowd_noise(code);
    EXPECT_EQ(call_log.sfx_calls, before);
    EXPECT_FALSE(slot_sounds(crowd.slot));
    EXPECT_EQ(crowd.state, CROWD_STOPPED);
}

TEST_F(Crowd, ReactionsByRegion) {
    // Each row gives the first and last effect number accepted, because the one picked within the
    // range may vary.
    struct Case {
        int home_club;
        int away_club;
        int32_t kind;
        int32_t flag;
        int32_t first_effect; // -1 none
        int32_t last_effect;
    };
    // Region masks: club 0 is 2, club 1 is 8, clubs 2 and 3 are 1.
    const Case cases[] = {{0, 1, 0, 1, 17, 18},
                          {0, 1, 0, 0, 14, 16},
                          {2, 3, 0, 1, 14, 16},
                          {0, 10, 0, 1, 14, 16},
                          {0, 1, 1, 1, -1, -1}};
    for (const Case& c : cases) {
        match::match_state.teams[0].db_team = static_cast<teams::RecordRef>(c.home_club + 1);
        match::match_state.teams[1].db_team = static_cast<teams::RecordRef>(c.away_club + 1);
        const uint32_t before = call_log.sfx_calls;
        crowd_react(c.kind, c.flag);
        if (c.first_effect < 0) {
            EXPECT_EQ(call_log.sfx_calls, before);
            continue;
        }
        ASSERT_EQ(call_log.sfx_calls, before + 1) << c.home_club << " " << c.away_club;
        EXPECT_GE(call_log.last_sfx[0], c.first_effect);
        EXPECT_LE(call_log.last_sfx[0], c.last_effect);
        // A reaction is played at the loop's present volume, so it fades in and out with the
        // crowd.
        EXPECT_EQ(call_log.last_sfx[2], crowd.current_volume);
    }
}

class Commentary : public orbtest::MatchSoundTest {
protected:
    void SetUp() override {
        MatchSoundTest::SetUp();
        ASSERT_EQ(load_commentary(), 1);
    }
    static std::vector<int16_t> decoded(const uint8_t* data, uint32_t bytes) {
        // Each byte holds two samples, so 100 bytes decode to 200.
        std::vector<int16_t> samples(size_t{bytes} * 2);
        platform::decode_adpcm(data, samples.data(), static_cast<int32_t>(samples.size()));
        return samples;
    }
    // Moves the clock to the first tick at which speech counts as over. The buffer and the record
    // of the last variant are left alone, so tests can still look at both.
    void finish_phrase() { commentary.clock = commentary.phrase_end + SPEAKING_GRACE; }
};

TEST_F(Commentary, AGroupOfOneVariantIsNotSaidTwiceInARow) {
    const int32_t group = data_set::CLUB_NAME_PHRASES_FIRST + 4;
    ASSERT_EQ(data_set::phrase_group(group).variants, 1);
    EXPECT_EQ(say_random_variant(group), 1);
    EXPECT_EQ(commentary_is_speaking(), 1);
    // Without this the refusal below could be put down to the first phrase still speaking and not
    // to the repeat.
    finish_phrase();
    EXPECT_EQ(say_random_variant(group), 0);
    EXPECT_EQ(commentary_is_speaking(), 0);
    // Another group in between does not free it: the rule is per group.
    EXPECT_EQ(say_random_variant(group), 0);
    for (int i = 0; i < 30; ++i) {
        // Read before the call, which overwrites it. With several variants the group must succeed
        // every time while leaving out the one just said.
        const int32_t last = commentary.last_variant[68];
        finish_phrase();
        ASSERT_EQ(say_random_variant(68), 1);
        EXPECT_NE(commentary.last_variant[68], last);
    }
}

TEST_F(Commentary, SpeakingTimeComesFromTheCompressedBytes) {
    // 22050 bytes are 44100 samples, two seconds at 22050 a second; at 62 ticks a second that is
    // 124.
    const std::vector<uint8_t> phrase(22050, 0x11);
    EXPECT_EQ(play_concatenated_sample(phrase.data(), phrase.size(), nullptr, 0), 124);
    // The phrase's 124 ticks are followed by a grace of 20, so ticks 0 to 143 count as speaking
    // and 144 does not.
    for (int tick = 0; tick < 144; ++tick) {
        ASSERT_EQ(commentary_is_speaking(), 1) << tick;
        ++commentary.clock;
    }
    EXPECT_EQ(commentary_is_speaking(), 0);
    // A pair longer than the buffer is cut at its end and timed from what was kept.
    const std::vector<uint8_t> long_phrase(CONCAT_SAMPLES / 2 - 100, 0x22);
    EXPECT_EQ(play_concatenated_sample(long_phrase.data(), long_phrase.size(), phrase.data(), phrase.size()),
              static_cast<int32_t>(CONCAT_SAMPLES / 2 * 124 / 22050));
    // A full buffer is CONCAT_SAMPLES / 2 compressed bytes, which decode to CONCAT_SAMPLES
    // samples.
    EXPECT_EQ(orbtest::phrase_buffer_samples().size(), CONCAT_SAMPLES);
}

TEST_F(Commentary, MeleeSilenceSaysEitherRemarkByTheDraw) {
    match::match_state.phase = match::PHASE_MELEE;
    int said[3] = {};
    for (int trial = 0; trial < 60; ++trial) {
        commentary.silence = 400;
        finish_phrase();
        match::match_state.globals.commentary_ticks = 100;
        // Equal to the ticks set above, so no quiet time has passed and the idle restart cannot
        // speak instead.
        commentary.last_time = 100;
        // Draws ahead to learn the outcome, then puts the state back so that update_commentary
        // draws the same number.
        const uint32_t state = match::match_state.random.main;
        const uint32_t r = (match::lfsr_random() & 0xFFFF) % 5;
        match::match_state.random.main = state;
        const uint32_t calls = call_log.commentary_calls;
        update_commentary();
        // Of the five remainders, 0 and 1 give 86, 3 gives 291, and 2 and 4 give silence.
        const int32_t expected = r < 2 ? 86 : r == 3 ? 291 : -1;
        if (expected < 0) {
            EXPECT_EQ(call_log.commentary_calls, calls);
            ++said[2];
        } else {
            EXPECT_EQ(call_log.last_commentary[0], expected);
            ++said[expected == 86 ? 0 : 1];
        }
    }
    // 86 has two chances in five against one for 291, about 24 and 12 of the 60 trials. The fixed
    // seed keeps the counts the same on each run.
    EXPECT_GT(said[0], said[1]);
    EXPECT_GT(said[1], 0);
    EXPECT_GT(said[2], 0);
}

TEST_F(Commentary, IdleRestartAfter1860QuietTicks) {
    match::match_state.phase = 10;
    match::match_state.teams[0].score = 20;
    match::match_state.teams[1].score = 7;
    // The two sides of the limit: 1860 ticks, thirty seconds at 62 a second, are not yet enough
    // and one more is.
    for (const int32_t quiet : {1860, 1861}) {
        finish_phrase();
        commentary.silence = 300;
        commentary.last_time = 1000;
        match::match_state.globals.commentary_ticks = 1000 + quiet;
        // Cleared in each pass so that the entries read below come from this update alone.
        reset_call_log();
        update_commentary();
        if (quiet == 1860) {
            EXPECT_NE(call_log.recent_events[0], -3);
            continue;
        }
        EXPECT_EQ(call_log.recent_events[0], -3);
        // 20 against 7 is a lead of 13, which must be remarked on as a handy one.
        EXPECT_EQ(call_log.recent_events[1], data_set::STATE_HANDY_LEAD);
        EXPECT_EQ(call_log.last_commentary[1], 0); // the leader, whose club name follows
        EXPECT_EQ(commentary_is_speaking(), 1);
    }
}

TEST_F(Commentary, AClosingRemarkWaitsForTheLastTwoMinutesOnEitherClock) {
    // The time left is the clock plus any time on still owed while it counts down, and what remains of
    // the time on once it counts up.
    struct Case {
        bool up;
        int32_t clock;
        int32_t time_on;
        int32_t group;
    };
    // The limit lies between 7000 and 8000 ticks left. Counting down, 7000 + 1000 still owed is
    // 8000 and too early; counting up, 3000 - 1000 leaves 2000 and is late, while 9000 - 0 is too
    // early. The lead stays at 5 throughout, so time alone decides.
    const Case cases[] = {
        {false, 14000, 0, data_set::STATE_CLOSE_LEAD},   {false, 7000, 0, data_set::STATE_LATE_CLOSE},
        {false, 7000, 1000, data_set::STATE_CLOSE_LEAD}, {true, 1000, 3000, data_set::STATE_LATE_CLOSE},
        {true, 0, 9000, data_set::STATE_CLOSE_LEAD},
    };
    match::match_state.teams[0].score = 30;
    match::match_state.teams[1].score = 25;
    for (const Case& c : cases) {
        match::match_state.clock.flags = 8 | (c.up ? match::CLOCK_TIME_ON_PERIOD : 0);
        match::match_state.clock.clock = c.clock;
        match::match_state.clock.clock_limit = c.time_on;
        finish_phrase();
        reset_call_log();
        comment_on_match_state();
        EXPECT_EQ(call_log.recent_events[0], c.group) << c.up << " " << c.clock << " " << c.time_on;
    }
}

TEST_F(Commentary, APlayerIsNamedByHisOwnBankAndTheNameFollowsHimAcrossASwap) {
    const int32_t guernsey = 9;
    // Three readings to a guernsey, so this is record 28, the middle reading of number 9.
    const NameRecord& own = commentary.banks[1].records[guernsey * 3 + 1];
    // An empty name would match the end of whatever was said and make the checks below pass for
    // nothing.
    ASSERT_GT(own.length, 0u);
    // Decoded into a copy before the swap, so it still holds number 9's own name afterwards.
    const std::vector<int16_t> name = decoded(commentary.banks[1].bytes.data() + own.offset, own.length);
    // Compares the end of the spoken samples with the name. The size test comes first because a
    // phrase shorter than the name would put the start of the comparison before the buffer.
    auto name_said_last = [&] {
        const std::vector<int16_t> heard = orbtest::phrase_buffer_samples();
        const size_t used = commentary.concat_used_bytes / 2;
        return used >= name.size() &&
               std::equal(name.begin(), name.end(), heard.begin() + static_cast<long>(used - name.size()));
    };
    play_commentary(56, 1, guernsey, -1, -1, 1);
    EXPECT_TRUE(name_said_last());
    // The interchange: positions 9 and 20 swap names, then players.
    swap_name_sample_slots(1, 9, 20);
    std::swap(match::team_player(1, 9).guernsey, match::team_player(1, 20).guernsey);
    finish_phrase();
    play_commentary(56, 1, guernsey, -1, -1, 1);
    EXPECT_TRUE(name_said_last());
    finish_phrase();
    // The other player must not match, which shows that the comparison can fail.
    play_commentary(56, 1, 20, -1, -1, 1);
    EXPECT_FALSE(name_said_last());
}

TEST_F(Commentary, StarsHaveTheirOwnPhrases) {
    const int32_t club = CLUB[0];
    for (int32_t star = 0; star < data_set::CLUB_STAR_COUNT; ++star)
        EXPECT_EQ(find_name_sample_slot(club, star), star);
    // A player who is no star of this club gives -1, and so do club numbers outside the table at
    // either end.
    EXPECT_EQ(find_name_sample_slot(club, 6), -1);
    EXPECT_EQ(find_name_sample_slot(16, 0), -1);
    EXPECT_EQ(find_name_sample_slot(-1, 0), -1);
}

TEST_F(Commentary, MissingFilesAreSkipped) {
    char pattern[] = "/tmp/orb99_nophrases_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Set after the load, so the resident sounds and name banks are still in memory; it is the
    // phrase files, read when a phrase is said, that cannot be found.
    host::set_install_dir(pattern);
    EXPECT_EQ(say_random_variant(68), 0);
    EXPECT_EQ(commentary_is_speaking(), 0);
    // Number 9's name is in the loaded bank, but a name must not be spoken alone when the phrase
    // before it is missing.
    play_commentary(49, 0, 9, -1, -1, 1);
    EXPECT_EQ(commentary_is_speaking(), 0);
    // The path is global, so later tests would look in the empty folder if it were not put back.
    host::reset_paths();
    rmdir(pattern);
}

TEST_F(Commentary, SilencedAllowedAndQuietDuringTransitions) {
    silence_commentary();
    // Dropped and not kept waiting, so the next request after allow_commentary is a new one.
    play_commentary(68, 0, 9, -1, -1, 1);
    EXPECT_EQ(commentary_is_speaking(), 0);
    allow_commentary();
    play_commentary(68, 0, 9, -1, -1, 1);
    EXPECT_EQ(commentary_is_speaking(), 1);
    // While a phrase speaks, the waiting event gives way only to one at least as urgent.
    play_commentary(75, 0, 9, -1, -1, 5);
    play_commentary(77, 0, 9, -1, -1, 4);
    EXPECT_EQ(match::commentary_queue.pending.event, 75);
    play_commentary(11, 0, 9, -1, -1, 5);
    EXPECT_EQ(match::commentary_queue.pending.event, 11);
    // The phrase has ended, so the transition alone holds the event back. It must stay waiting and
    // not be lost, and is spoken on the first update after the flag clears.
    match_loop.ending_transition = 1;
    finish_phrase();
    update_commentary();
    EXPECT_EQ(match::commentary_queue.pending.event, 11);
    match_loop.ending_transition = 0;
    update_commentary();
    EXPECT_EQ(match::commentary_queue.pending.event, match::NO_COMMENTARY);
    EXPECT_EQ(last_spoken_event, 11);
    EXPECT_EQ(commentary_is_speaking(), 1);
}

TEST_F(Commentary, NameBanksStopAtARecordRunningPastTheEnd) {
    const std::vector<uint8_t>& bank = commentary.banks[0].bytes;
    NameRecord records[NAME_RECORD_LIMIT];
    EXPECT_EQ(read_name_bank(bank.data(), bank.size(), records), NAME_RECORD_LIMIT);
    // Cut inside the third player's first reading: he and everyone after him go unnamed.
    const size_t cut = commentary.banks[0].records[6].offset + 10;
    EXPECT_EQ(read_name_bank(bank.data(), cut, records), 6);
    EXPECT_GT(records[5].length, 0u);
    // The array still held lengths from the full read above, so zeros here show that the reader
    // clears the records it could not fill.
    EXPECT_EQ(records[6].length, 0u);
    EXPECT_EQ(records[NAME_RECORD_LIMIT - 1].length, 0u);
    // Works on a copy because the bank belongs to the loaded commentary.
    std::vector<uint8_t> bad(bank.begin(), bank.end());
    // Lowest byte first this is 0x7FFFFFFF, the largest signed 32-bit value, so a bounds check
    // that added to it in that type would overflow instead of rejecting it.
    bad[0] = 0xFF, bad[1] = 0xFF, bad[2] = 0xFF, bad[3] = 0x7F;
    EXPECT_EQ(read_name_bank(bad.data(), bad.size(), records), 0);
    EXPECT_EQ(read_name_bank(nullptr, 0, records), 0);
    EXPECT_EQ(read_name_bank(bank.data(), 7, records), 0);
}

TEST_F(Commentary, OffMeansNothingIsLoadedOrSaid) {
    // SetUp has already loaded the commentary with the option on, so it is freed before the loader
    // is tried with the option off.
    free_commentary();
    commentary_enabled = 0;
    EXPECT_EQ(load_commentary(), 0);
    play_commentary(68, 0, 9, -1, -1, 1);
    update_commentary();
    EXPECT_EQ(commentary_is_speaking(), 0);
    EXPECT_EQ(commentary_time_left(), 0);
    // The request is logged before the option is considered, so the log shows what the match asked
    // for even when nothing is said.
    EXPECT_EQ(call_log.last_commentary[0], 68);
}

} // namespace
