// The heads-up display: the clock and quarter labels, the score panel's slide and its stages, the message
// lines, the decision sign, the kick-power gauge and the latch words; and what the frame's HUD layer
// queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/heap.h"
#include "base/language.h"
#include "base/string_ids.h"
#include "gfx2d/bmp.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "host/paths.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/model_instance.h"
#include "match/captions.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "match/setup.h"
#include "match/squad_fixture.h"
#include "platform/display_fixture.h"
#include "presentation/hud.h"
#include "presentation/panels.h"
#include "presentation/replay.h"
#include "support/hw_layer_probe.h"
#include "support/support.h"
#include "teams/team_database.h"

using namespace orb;
using presentation::hud_state;

namespace {

class Hud : public testing::Test {
protected:
    void SetUp() override {
        match::clear_match_state_block();
        presentation::reset_hud_state();
        presentation::replay_playing = 0;
    }
};

// Wraps the buffer-filling formatter so that expectations compare as strings. Arguments are in
// clock ticks, and the quarter length is passed along because the reading is scaled by it.
std::string clock_text(int32_t clock, int32_t quarter) {
    char text[16];
    presentation::format_quarter_clock(clock, quarter, text, sizeof text);
    return text;
}

} // namespace

// The shown time is the share of the quarter scaled to twenty minutes, where 3720 ticks are one
// real minute (62 a second). A five-minute quarter has 18600 ticks, so 9300 left reads 10:00. Only
// in a twenty-minute quarter do shown and real seconds agree: 5 * 3720 + 62 ticks read 5:01.
TEST_F(Hud, AQuarterAlwaysReadsAsTwentyMinutes) {
    for (const int32_t minutes : {1, 5, 12, 20, 25}) {
        const int32_t quarter = minutes * 3720;
        EXPECT_EQ(clock_text(quarter / 2, quarter), "10:00") << minutes;
        EXPECT_EQ(clock_text(quarter, quarter), "20:00") << minutes;
        EXPECT_EQ(clock_text(0, quarter), "0:00") << minutes;
    }
    // Five minutes of a twenty-minute quarter, and a second of it.
    EXPECT_EQ(clock_text(5 * 3720 + 62, 20 * 3720), "5:01");
    // A quarter of no ticks shows an empty clock instead of dividing by zero.
    EXPECT_EQ(clock_text(500, 0), "0:00");
    // A clock that has run below zero is held at 0:00, so no minus sign reaches the label.
    EXPECT_EQ(clock_text(-40, 3720), "0:00");
}

// The formatter has no notion of direction; the same scaling serves a clock that counts up. In a
// ten-minute quarter of 37200 ticks a shown minute lasts 1860 ticks, so a twentieth of the quarter
// reads 1:00 and a tenth 2:00.
TEST_F(Hud, TimeOnCountsUpFromNothing) {
    // The time-keeping sets the clock to 0 when time on starts and counts it up.
    const int32_t quarter = 10 * 3720;
    EXPECT_EQ(clock_text(0, quarter), "0:00");
    EXPECT_EQ(clock_text(quarter / 20, quarter), "1:00");
    EXPECT_EQ(clock_text(quarter / 10, quarter), "2:00");
}

// Pins the precedence among the flag bits. 0x800 wins over 0x400, and both win over the quarter
// bits, but 0x8000 set beside 0x800 brings the plain quarter label back. With no quarter bit at
// all the label falls through to 4TH.
TEST_F(Hud, QuarterLabelsByFlags) {
    const struct {
        uint32_t flags;
        const char* label;
    } cases[] = {
        {0x1, "1ST"},
        {0x2, "2ND"},
        {0x4, "3RD"},
        {0x8, "4TH"},
        {0x0, "4TH"},
        {0x400 | 0x8, "EXT"},
        {0x800 | 0x8, "SUDDEN DEATH"},
        {0x800 | 0x8000 | 0x8, "4TH"},
        {0x800 | 0x400, "SUDDEN DEATH"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(presentation::quarter_label(c.flags), c.label) << std::hex << c.flags;
}

// The panel starts at offset -80 and moves 2 pixels for each tick of the frame, or 4 with time on.
// At three ticks a frame that is 6 pixels, so the 80 pixels take 14 frames, the last step being
// cut short at 0. A negative frames_to_shown marks the case in which the panel must never arrive.
TEST_F(Hud, TheScorePanelSlidesByTickLengthAndFasterInTimeOn) {
    const struct {
        const char* name;
        uint32_t flags;
        uint16_t tick_length;
        int16_t offset_after_one;
        int frames_to_shown;
    } cases[] = {
        {"one tick a frame", 0, 1, -78, 40},
        {"three ticks a frame", 0, 3, -74, 14},
        {"time on: twice as fast", match::CLOCK_TIME_ON_PERIOD, 1, -76, 20},
        {"sudden death holds it", match::CLOCK_NEXT_SCORE_ENDS, 4, -80, -1},
    };
    for (const auto& c : cases) {
        // Each case needs the panel back at its starting offset, since the previous case left it
        // fully in or held.
        presentation::reset_hud_state();
        match::match_state.clock.flags = c.flags;
        match::match_state.clock.tick_length = c.tick_length;
        presentation::show_score_panel();
        presentation::update_hud_frame();
        EXPECT_EQ(hud_state.score_panel.offset, c.offset_after_one) << c.name;
        int frames = 1;
        // The cap of 200 frames ends the loop for the sudden-death case, whose stage stays at 1.
        while (hud_state.score_panel.stage == 1 && frames < 200) {
            presentation::update_hud_frame();
            ++frames;
        }
        if (c.frames_to_shown < 0) {
            EXPECT_EQ(hud_state.score_panel.stage, 1) << c.name;
        } else {
            EXPECT_EQ(frames, c.frames_to_shown) << c.name;
            EXPECT_EQ(hud_state.score_panel.stage, 2) << c.name;
            EXPECT_EQ(hud_state.score_panel.offset, 0) << c.name;
        }
    }
}

// Stage 3 is the slide out, 0 is out, 1 is the slide in and 2 is fully in. The first two values of
// the score_panel initialiser are the stage and the offset.
TEST_F(Hud, ThePeriodWordSlidesThePanelOutAndTimeOnBringsItBack) {
    match::match_state.clock.tick_length = 2;
    hud_state.score_panel = {2, 0, 0, 1};
    // The time-keeping's word for the panel's stage.
    presentation::period_word = 3;
    // Writing period_word shows up in the panel's stage at once, with no update in between: the
    // two names give access to the same value.
    EXPECT_EQ(hud_state.score_panel.stage, 3);
    // Two ticks a frame move the panel 4 pixels, so 19 updates reach -76 and the twentieth reaches
    // -80. The stage must drop to 0 in that same update, not one frame later.
    for (int i = 0; i < 19; ++i)
        presentation::update_hud_frame();
    EXPECT_EQ(hud_state.score_panel.offset, -76);
    presentation::update_hud_frame();
    EXPECT_EQ(hud_state.score_panel.offset, -80);
    EXPECT_EQ(hud_state.score_panel.stage, 0) << "out it stays";

    // With time on running the panel comes straight back in.
    hud_state.score_panel = {2, 0, 0, 1};
    match::match_state.clock.flags = match::CLOCK_TIME_ON_PERIOD;
    presentation::period_word = 3;
    // Twenty updates are just enough to take the panel out and turn the stage to 1. Many more
    // would carry it through the slide in and on to stage 2, so the count is part of the check.
    for (int i = 0; i < 20; ++i)
        presentation::update_hud_frame();
    EXPECT_EQ(hud_state.score_panel.stage, 1);
    // ... unless the clock is stopped.
    hud_state.score_panel = {3, -78, 0, 1};
    // The panel stands 2 pixels short of out and a frame moves more than that, so one update
    // finishes the slide. CLOCK_STOPPED then overrides the time-on return and leaves the stage at
    // 0.
    match::match_state.clock.flags = match::CLOCK_TIME_ON_PERIOD | match::CLOCK_STOPPED;
    presentation::update_hud_frame();
    EXPECT_EQ(hud_state.score_panel.stage, 0);
}

// A caption starts 80 pixels off and closes in at 2 pixels a tick, so one frame of 5 ticks leaves
// 70. The refused second start must also leave the running caption alone, which the unchanged
// duration of 1 shows.
TEST_F(Hud, TheHudUpdateSlidesTheCaptionByTheFramesTicks) {
    match::match_state.clock.tick_length = 5;
    ASSERT_EQ(presentation::start_caption(1), 1);
    presentation::update_hud_frame();
    EXPECT_EQ(hud_state.caption.offset, 70) << "2 pixels for each of the frame's 5 ticks";
    EXPECT_EQ(presentation::start_caption(3), 0) << "a second caption is refused";
    EXPECT_EQ(hud_state.caption.duration, 1);
    // In and out take the same time at any frame rate: 40 ticks each way.
    for (const uint16_t ticks : {1, 3, 15}) {
        presentation::reset_hud_state();
        match::match_state.clock.tick_length = ticks;
        ASSERT_EQ(presentation::start_caption(1), 1);
        int32_t ticks_run = 0;
        while (hud_state.caption.stage == 1 && ticks_run < 1000) {
            presentation::update_hud_frame();
            ticks_run += ticks;
        }
        EXPECT_EQ(hud_state.caption.offset, 0) << ticks;
        // Rounds 40 ticks up to whole frames, as a slide can only end on a frame. One tick a frame
        // gives 40, three give 42 (14 frames) and fifteen give 45 (3 frames).
        EXPECT_EQ(ticks_run, (40 + ticks - 1) / ticks * ticks) << ticks;
    }
}

// The first showing lasts the ticks passed in, while a repeat lasts twice the frame's tick length,
// here 4. At 2 ticks a frame that makes three frames on, two off, two on and then off for good.
TEST_F(Hud, TheDecisionSignBlinksItsRepeats) {
    match::match_state.clock.tick_length = 2;
    presentation::show_decision_sign(6, 2);
    std::vector<int> shown;
    for (int frame = 0; frame < 12; ++frame) {
        // Sampled before the update, so the first entry is the sign just as show_decision_sign
        // left it. It counts as shown only while both the timer and the repeats are above zero.
        shown.push_back(hud_state.decision_sign.timer > 0 && hud_state.decision_sign.repeats > 0 ? 1 : 0);
        presentation::update_hud_frame();
    }
    // Six ticks shown, four off, four on (twice the tick length), four off, then gone.
    EXPECT_EQ(shown, (std::vector<int>{1, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(hud_state.decision_sign.repeats, 0);
}

// The range runs from 7680 at rating 0 to 12800 at 255, in proportion, and a non-zero controller
// adds a flat 1280. A rating of 128 gives 7680 + 5120 * 128 / 255 = 10250, or 11530 with
// controller 3.
TEST_F(Hud, KickPowerRangesFromTheKickersRating) {
    teams::reset_database_store();
    teams::PlayerRecord* record = teams::player_record(1);
    ASSERT_NE(record, nullptr);
    const struct {
        int32_t kicking;
        uint32_t controller;
        int32_t range;
    } cases[] = {{0, 0, 7680}, {255, 0, 12800}, {128, 0, 10250}, {128, 3, 11530}, {255, 1, 14080}};
    for (const auto& c : cases) {
        // Without this reset the gauge would still be up from the previous case and would keep
        // that case's range.
        presentation::reset_hud_state();
        // Attribute 4 is the one the range is worked out from. The kicker holds only a record
        // number, so the rating has to be written into the database record it refers to.
        teams::set_player_attribute(*record, 4, c.kicking);
        match::MatchPlayer kicker{};
        kicker.record = 1;
        kicker.controller = c.controller;
        presentation::start_kick_power(kicker);
        EXPECT_EQ(hud_state.kick_meter.on, 1u);
        EXPECT_EQ(hud_state.kick_meter.maximum, c.range) << c.kicking << " " << c.controller;
        // A gauge already up keeps its range.
        kicker.controller = 0;
        // Both inputs change to values that would give 7680, so an unchanged maximum proves the
        // second start did not work the range out again.
        teams::set_player_attribute(*record, 4, 0);
        presentation::start_kick_power(kicker);
        EXPECT_EQ(hud_state.kick_meter.maximum, c.range);
    }
    teams::reset_database_store();
}

// The fill grows evenly and reaches 470 after twice the argument in ticks. With an argument of
// 100, 50 ticks give 470 * 50 / 200 = 117.5, shown as 118. Elapsed ticks are start minus now on a
// falling clock and now minus start with time on. The full flag comes only past the end: at 200
// ticks the fill is 470 and full is still 0, at 201 it is 1.
TEST_F(Hud, TheSecondStageFillsWithTheTicksSinceItStartedWhicheverWayTheClockRuns) {
    const struct {
        const char* name;
        uint32_t flags;
        int32_t start;
        int32_t now;
        int32_t argument;
        int32_t fill;
        uint32_t full;
    } cases[] = {
        {"counting down", 0, 1000, 950, 100, 118, 0},
        {"time on counts up", match::CLOCK_TIME_ON_PERIOD, 10, 60, 100, 118, 0},
        {"not started yet", 0, 1000, 1000, 100, 0, 0},
        {"full at 470", 0, 1000, 800, 100, 470, 0},
        {"past 470 it holds and aims", 0, 1000, 799, 100, 470, 1},
        {"time on past the end", match::CLOCK_TIME_ON_PERIOD, 0, 400, 100, 470, 1},
        {"an argument of 0 counts as 1", 0, 1000, 997, 0, 470, 1},
    };
    for (const auto& c : cases) {
        presentation::reset_hud_state();
        match::match_state.clock.flags = c.flags;
        // The clock must hold the start value before the second stage begins, because the elapsed
        // ticks are measured from the reading at that moment.
        match::match_state.clock.clock = c.start;
        hud_state.kick_meter.on = 1;
        presentation::start_kick_power_stage2(c.argument);
        EXPECT_EQ(hud_state.kick_meter.anchor_x, 160) << c.name;
        EXPECT_EQ(hud_state.kick_meter.anchor_y, 420) << c.name;
        match::match_state.clock.clock = c.now;
        presentation::update_hud_frame();
        EXPECT_EQ(hud_state.kick_meter.fill, c.fill) << c.name;
        EXPECT_EQ(hud_state.kick_meter.full, c.full) << c.name;
    }
    // A second start while it runs changes nothing; stopping closes both stages.
    match::match_state.clock.clock = 5;
    presentation::start_kick_power_stage2(7);
    // The last case passed 0, which was stored as 1; the call with 7 must not replace it while the
    // stage is running.
    EXPECT_EQ(hud_state.kick_meter.stage_two_argument, 1);
    presentation::stop_kick_power();
    EXPECT_EQ(hud_state.kick_meter.on, 0u);
    EXPECT_EQ(hud_state.kick_meter.second_stage, 0u);
}

// Latching turns 0x20 off and 0x10 on, and releasing does the reverse; other bits such as 0x2 pass
// through untouched. hud_latch_word remembers that a latch took place, so a repeated latch or
// release has no effect.
TEST_F(Hud, TheLatchSwapsTheLiveBitForTheHeldBitAndBack) {
    uint32_t& flags = match::match_state.clock.flags;
    flags = 0x20 | 0x2;
    presentation::latch_hud_flag();
    EXPECT_EQ(flags, 0x10u | 0x2u);
    EXPECT_EQ(presentation::hud_latch_word, 1u);
    presentation::latch_hud_flag();
    EXPECT_EQ(flags, 0x10u | 0x2u);
    presentation::release_hud_flag();
    EXPECT_EQ(flags, 0x20u | 0x2u);
    EXPECT_EQ(presentation::hud_latch_word, 0u);
    presentation::release_hud_flag();
    EXPECT_EQ(flags, 0x20u | 0x2u);
    // A clock that is not live is not latched.
    flags = 0x10;
    presentation::latch_hud_flag();
    EXPECT_EQ(presentation::hud_latch_word, 0u);
    // 0x10 was set by hand and not by a latch, so hud_latch_word is 0 and the release must leave
    // the bit where it is.
    presentation::release_hud_flag();
    EXPECT_EQ(flags, 0x10u);
}

// Blanking fills a line with 64 characters instead of emptying it, so the terminator has to sit
// right behind them for strlen to return 64. It also puts the line's position back to 0, which the
// x of 9 written beforehand brings to light.
TEST_F(Hud, BlankLinesKeepTheirEnd) {
    presentation::blank_message_lines();
    EXPECT_EQ(hud_state.message_lines[0].text[0], '\0') << "nothing without a caption";
    ASSERT_EQ(presentation::start_caption(1), 1);
    hud_state.message_lines[0].x = 9;
    presentation::blank_message_lines();
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(std::strlen(hud_state.message_lines[n].text), 64u);
        EXPECT_EQ(hud_state.message_lines[n].x, 0);
        EXPECT_EQ(hud_state.message_lines[n].y, 0);
    }
}

// With the match's fonts and panels loaded: the message lines and what the HUD layer queues.
class HudOnDisplay : public DisplayTest {
protected:
    // The order matters: the display comes up first, then the world the match starts in, then the
    // match. The HUD and draw lists are cleared last, so nothing left by the match start is
    // counted in a test.
    void SetUp() override {
        DisplayTest::SetUp();
        ASSERT_EQ(bring_up("/nm"), 1);
        world = std::make_unique<orbtest::SetupWorld>();
        match::start_match(0);
        presentation::reset_hud_state();
        presentation::replay_playing = 0;
        gfx2d::reset_draw_list_state();
    }
    // The world is dropped before the display beneath it is torn down. This also copes with a
    // SetUp that stopped early, as resetting an empty pointer does nothing.
    void TearDown() override {
        presentation::replay_playing = 0;
        world.reset();
        DisplayTest::TearDown();
    }
    static int32_t queued() { return gfx2d::draw_lists.main_layer.current.count; }
    std::unique_ptr<orbtest::SetupWorld> world;
};

TEST_F(HudOnDisplay, MessageLinesAreCentredInTheBox) {
    ASSERT_EQ(presentation::start_caption(2), 1);
    gfx2d::select_font(presentation::MATCH_FONT_FIRST_ID + 1);
    const int32_t h = gfx2d::get_string_height("Very silly indeed");
    ASSERT_GT(h, 0);
    const int32_t w = gfx2d::get_string_width("Free kick");
    // Selects a different font from the one just measured, so the expected positions hold only if
    // show_message_lines picks the caption font itself.
    gfx2d::select_font(presentation::MATCH_FONT_FIRST_ID);
    presentation::show_message_lines("Free kick", 1);
    presentation::show_message_lines("Free kick", 2);
    EXPECT_STREQ(hud_state.message_lines[1].text, "Free kick");
    EXPECT_EQ(hud_state.message_lines[1].x, (463 - w) / 2 + 100);
    EXPECT_EQ(hud_state.message_lines[1].y, 413);
    EXPECT_EQ(hud_state.message_lines[2].y, 413 + h);
    presentation::show_message_lines("Free kick", 69);
    EXPECT_EQ(hud_state.message_lines[0].y, 413 + h / 2) << "line 69 is one line centred";
    EXPECT_EQ(hud_state.message_lines[0].x, (463 - w) / 2 + 100);
}

// A caption that names a player joins his name to the words with one blank, whichever side of them it
// stands and though the words carry their own blank there.
TEST_F(HudOnDisplay, ANamedCaptionJoinsTheNameWithOneBlank) {
    // The built data set's words.
    const std::filesystem::path language = std::filesystem::path(host::install_dir()) / "front_en/lang";
    std::filesystem::create_directories(language);
    std::filesystem::copy_file(std::filesystem::path(orbtest::bin_dir()) / "front_en/lang/english.dat",
                               language / "english.dat", std::filesystem::copy_options::overwrite_existing);
    base::load_language_file();
    base::set_language(0);
    match::MatchPlayer& player = match::team_player(0, 3);
    teams::PlayerRecord* record = teams::player_record(player.record);
    ASSERT_NE(record, nullptr);
    // Clearing the whole name field removes the rest of the old name, since the copy that follows
    // brings 17 characters and no terminator.
    std::memset(record->bytes, 0, teams::PLAYER_NAME_BYTES);
    std::memcpy(record->bytes, "Farrel Cindermoor", 17);
    const struct {
        std::vector<uint16_t> words;
        bool name_first;
        const char* text;
    } cases[] = {
        {{332, 169, 176, 169, 199, 169}, false, "Behind. Scored by Farrel Cindermoor"},
        {{182, 169, 176, 169, 199, 169}, false, "GOAL! Scored by Farrel Cindermoor"},
        {{169, 355}, true, "Farrel Cindermoor comes off for a rest."},
    };
    // The word lists carry their own blanks: id 169 stands between the words and also at the end
    // that meets the name. A plain join that added another blank would leave two there, and the
    // exact text comparison would catch it.
    for (const auto& c : cases) {
        presentation::reset_hud_state();
        std::vector<uint16_t> words = c.words;
        // The list is read up to this end mark, not by a length, so it has to be added before the
        // pointer is handed over.
        words.push_back(base::WORD_LIST_END);
        ASSERT_EQ(match::show_named_caption(2, words.data(), &player, c.name_first), 1);
        EXPECT_STREQ(hud_state.message_lines[0].text, c.text);
    }
    base::reset_language_state();
}

// The hidden phases run from 58 to 72 inclusive, so 73 is tested as the first one that shows the
// panel again. A running replay hides it whatever the phase.
TEST_F(HudOnDisplay, ThePanelAndLabelsAreHiddenInSetShotsAndReplays) {
    hud_state.score_panel = {2, 0, 0, 1};
    match::match_state.clock.flags = 0x2;
    match::match_state.clock.clock = 3720;
    const struct {
        const char* name;
        uint8_t phase;
        uint32_t replay;
        bool shown;
    } cases[] = {
        {"open play", 1, 0, true},  {"set shot starts", 58, 0, false},
        {"set shot", 66, 0, false}, {"last set-shot phase", 72, 0, false},
        {"after it", 73, 0, true},  {"replay playback", 1, 1, false},
    };
    for (const auto& c : cases) {
        gfx2d::reset_draw_list_state();
        hud_state.overlay_sprite_count = 0;
        match::match_state.phase = c.phase;
        presentation::replay_playing = c.replay;
        presentation::draw_hud();
        EXPECT_EQ(hud_state.overlay_sprite_count, c.shown ? 1u : 0u) << c.name;
        // The panel, then the glyphs of the scores, names, clock and label.
        EXPECT_EQ(queued() > 10, c.shown) << c.name;
        // Together with the check above this rules out a partial result: a hidden HUD must queue
        // nothing at all, not merely fewer entries.
        EXPECT_EQ(queued() == 0, !c.shown) << c.name;
        if (c.shown) {
            const gfx2d::DrawListEntry& panel = gfx2d::draw_lists.main_layer.buffers[0][0];
            EXPECT_EQ(panel.x, 80) << c.name;
            EXPECT_EQ(panel.y, 4) << c.name;
        }
    }
}

// The raised position does not follow the range that hides the panel. Phases 59 and 60 keep the
// sign at 420 although the panel is hidden there, and 73 raises it to 380 although the panel is
// back.
TEST_F(HudOnDisplay, TheDecisionSignStandsHigherInSetShots) {
    const struct {
        uint8_t phase;
        int16_t y;
    } cases[] = {{1, 420}, {58, 380}, {59, 420}, {60, 420}, {66, 380}, {73, 380}, {74, 420}};
    // A running replay keeps the panel and labels out of the list but not the sign, so the sign is
    // the single entry and can be read at index 0.
    presentation::replay_playing = 1; // the panel out of the way
    for (const auto& c : cases) {
        gfx2d::reset_draw_list_state();
        match::match_state.phase = c.phase;
        presentation::show_decision_sign(10, 1);
        presentation::draw_hud();
        ASSERT_EQ(gfx2d::draw_lists.main_layer.current.count, 1) << int(c.phase);
        const gfx2d::DrawListEntry& sign = gfx2d::draw_lists.main_layer.buffers[0][0];
        EXPECT_EQ(sign.x, 580);
        EXPECT_EQ(sign.y, c.y) << int(c.phase);
    }
}

// The gauge's five pictures as the data tree holds them.
TEST(PowerBars, TheTreeHoldsTheFiveBarPictures) {
    // A width of 0 means the size is not fixed; such a picture is only held to the limits in the
    // else branch.
    const struct {
        const char* name;
        int32_t width;
        int32_t height;
    } bars[] = {{"powerbar_yellow.bmp", 470, 10},
                {"powerbar_orange.bmp", 470, 10},
                {"powerbar_yellow_vert_ends.bmp", 0, 0},
                {"powerbar_orange_vert_ends.bmp", 0, 0},
                {"powerbar_marker.bmp", 0, 0}};
    host::set_install_dir(orbtest::bin_dir());
    for (const auto& bar : bars) {
        uint8_t* pixels = nullptr;
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_EQ(gfx2d::load_bmp_sprite((std::string("game_gfx\\software\\") + bar.name).c_str(), &pixels,
                                         &width, &height),
                  1);
        if (bar.width != 0) {
            EXPECT_EQ(width, bar.width) << bar.name;
            EXPECT_EQ(height, bar.height) << bar.name;
        } else {
            // Caps and marker stand beside and over the 10-pixel bar.
            EXPECT_GE(height, 10) << bar.name;
            EXPECT_LE(width, 16) << bar.name;
        }
        bool transparent = false;
        bool drawn = false;
        int32_t outside_hud_colours = 0;
        for (int32_t i = 0; i < width * height; ++i) {
            transparent |= pixels[i] == 0;
            drawn |= pixels[i] != 0;
            // Pixels are one byte each, with 0 as the see-through value. Anything drawn must use
            // palette entries 208 to 222.
            outside_hud_colours += pixels[i] != 0 && (pixels[i] < 208 || pixels[i] > 222) ? 1 : 0;
        }
        EXPECT_TRUE(drawn) << bar.name;
        EXPECT_EQ(outside_hud_colours, 0) << bar.name;
        if (std::string(bar.name) == "powerbar_marker.bmp") {
            EXPECT_TRUE(transparent) << "the marker's corners show the gauge through";
        }
        // The loader hands over a buffer that the caller has to release through the game's own
        // heap.
        base::free_memory(pixels);
    }
    host::reset_paths();
}

// On the hardware display the gauge is the scene's bar objects, laid where the software bars lie: the
// track, the power chosen in stage one, and the second stage's fill running in from the right end.
TEST(HardwareGauge, BarObjectsDrawTheTrackThePowerAndTheSecondStage) {
    using presentation::HwGaugeBar;
    match::clear_match_state_block();
    presentation::reset_hud_state();
    // A reference into hud_state, so the values set for each case are what hw_kick_power_bars
    // reads.
    auto& gauge = hud_state.kick_meter;
    struct Case {
        const char* name;
        uint32_t on, second_stage;
        int32_t mode;
        double value, stored;
        int32_t fill;
        std::vector<HwGaugeBar> bars;
    };
    // The track is expected first whenever the gauge is on, at full length and independent of the
    // power.
    const HwGaugeBar track{presentation::HW_BAR_BLACK, 183, 429, 470, 10, 100.0f};
    const Case cases[] = {
        {"off", 0, 0, 0, 5000, 0, 0, {}},
        {"no power yet", 1, 0, 0, 0, 0, 0, {track}},
        {"half power", 1, 0, 0, 5000, 0, 0, {track, {presentation::HW_BAR_MULTI, 183, 429, 470, 10, 50.0f}}},
        {"stored power while falling",
         1,
         0,
         -2,
         9000,
         2500,
         0,
         {track, {presentation::HW_BAR_MULTI, 183, 429, 470, 10, 25.0f}}},
        {"second stage",
         1,
         1,
         0,
         10000,
         0,
         100,
         {track,
          {presentation::HW_BAR_MULTI, 183, 429, 470, 10, 100.0f},
          {presentation::HW_BAR_RED, 553, 439, 100, 10, 100.0f}}},
        {"second stage not begun",
         1,
         1,
         0,
         10000,
         0,
         0,
         {track, {presentation::HW_BAR_MULTI, 183, 429, 470, 10, 100.0f}}},
    };
    // The power bar keeps the full 470-pixel box and shows its share through the fill percentage:
    // 5000 of 10000 gives 50. In mode -2 the stored power counts instead of the value, so 2500
    // gives 25 and the 9000 is ignored. The second-stage bar works the other way round: its width
    // is the fill itself, and its left edge is 183 + 470 - 100 = 553, keeping the right end fixed.
    for (const Case& c : cases) {
        gauge.on = c.on;
        gauge.second_stage = c.second_stage;
        gauge.mode = c.mode;
        gauge.value = c.value;
        gauge.stored_power = c.stored;
        gauge.maximum = 10000;
        gauge.fill = c.fill;
        HwGaugeBar bars[3];
        const int32_t count = presentation::hw_kick_power_bars(bars);
        // Has to be fatal, since the loop below uses the count to index the expected bars.
        ASSERT_EQ(count, static_cast<int32_t>(c.bars.size())) << c.name;
        for (int32_t i = 0; i < count; ++i) {
            EXPECT_EQ(bars[i].object, c.bars[i].object) << c.name << " " << i;
            EXPECT_EQ(bars[i].x, c.bars[i].x) << c.name << " " << i;
            EXPECT_EQ(bars[i].y, c.bars[i].y) << c.name << " " << i;
            EXPECT_EQ(bars[i].width, c.bars[i].width) << c.name << " " << i;
            EXPECT_EQ(bars[i].height, c.bars[i].height) << c.name << " " << i;
            EXPECT_NEAR(bars[i].fill, c.bars[i].fill, 1e-3) << c.name << " " << i;
        }
    }

    // Drawn through the frame's lists: the built bar objects land on the screen where the layout says.
    host::set_install_dir(orbtest::bin_dir());
    hwdisplay::reset_texture_table();
    {
        orbtest::HwLayerProbe probe;
        hwdisplay::set_hw_projection(45.0f, 1.0f, 5000.0f);
        // The array order is the object number used in the shown table below: 0 is red, 1 multi
        // and 2 black.
        static constexpr const char* BARS[3] = {"3d display\\tcas\\barred.tfk",
                                                "3d display\\tcas\\barmulti.tfk",
                                                "3d display\\tcas\\barblack.tfk"};
        hwdisplay::set_compressed_textures(1);
        for (int b = 0; b < 3; ++b) {
            hwdisplay::create_screen_object(hwdisplay::scene.bars[b], BARS[b], 4);
            ASSERT_GE(hwdisplay::scene.bars[b].texture, 0) << BARS[b];
        }
        base::switches.hardware_mode = 1;
        base::switches.hardware_sprite_mode = 1;
        gauge = {};
        gauge.on = 1;
        gauge.second_stage = 1;
        gauge.maximum = 10000;
        gauge.value = 5000;
        gauge.fill = 100;
        gfx2d::reset_draw_list_state();
        presentation::queue_hw_kick_power_bar();
        gfx2d::render_draw_lists();
        // Both switches go back before the next fatal check, so a failed count cannot leave later
        // tests in hardware mode.
        base::switches.hardware_mode = 0;
        base::switches.hardware_sprite_mode = 0;
        ASSERT_EQ(probe.draws.size(), 3u);
        const struct {
            int32_t object;
            // Edges in screen pixels. Half power ends at 183 + 235 = 418, so the fill percentage
            // has become real width here; the other two bars would end at 653 and are cut at 640.
            float left, right, top, bottom;
        } shown[3] = {{2, 183, 640, 429, 439}, {1, 183, 418, 429, 439}, {0, 553, 640, 439, 449}};
        // The track and the second stage reach x 653, as the software bars do: the screen's edge cuts them.
        for (int i = 0; i < 3; ++i) {
            const orbtest::HwLayerDraw& d = probe.draws[i];
            EXPECT_EQ(d.texture, hwdisplay::scene.bars[shown[i].object].texture) << i;
            EXPECT_EQ(d.z_buffer, 0) << i;
            // With no vertices the bounds below would keep their starting extremes, so an empty
            // draw stops the test here.
            ASSERT_FALSE(d.screen.empty());
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
            for (const host::TLVertex& v : d.screen) {
                left = std::min(left, v.sx), right = std::max(right, v.sx);
                top = std::min(top, v.sy), bottom = std::max(bottom, v.sy);
            }
            EXPECT_NEAR(left, shown[i].left, 1.0f) << i;
            EXPECT_NEAR(right, shown[i].right, 1.0f) << i;
            EXPECT_NEAR(top, shown[i].top, 1.0f) << i;
            EXPECT_NEAR(bottom, shown[i].bottom, 1.0f) << i;
        }
        // The bar objects are released while the probe still exists; the texture table is reset
        // only after the probe has gone.
        for (hwdisplay::ScreenObject& bar : hwdisplay::scene.bars)
            hwdisplay::free_screen_object(bar);
        gfx2d::reset_draw_list_state();
    }
    hwdisplay::set_compressed_textures(0);
    hwdisplay::reset_texture_table();
    host::reset_paths();
    presentation::reset_hud_state();
}
