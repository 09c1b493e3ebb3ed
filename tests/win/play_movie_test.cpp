// The movie as the game's start-up plays it: the first play starts the library, every play hands the
// display and the sound back, a person's keys reach the library's hot keys during it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "host/process.h"
#include "support/support.h"
#include "win/movie_support.h"

using namespace orb::win;
using movietest::flat_movie;

namespace {

int steps = 0;
void count_step(int32_t) {
    ++steps;
}

// The clock when the movie's own clock started: the library's start-up (which measures the processor)
// lies before it.
uint32_t movie_began = 0;
void note_start() {
    movie_began = host::clock_ms();
}
// The clock when the movie stopped playing. Giving the display and the sound back afterwards takes
// waits of its own, which a loaded machine stretches.
uint32_t movie_ended = 0;
void note_end(const char* event) {
    if (std::strncmp(event, "movie_shown", 11) == 0)
        movie_ended = host::clock_ms();
}

// The clock when the last frame went to the screen.
uint32_t last_presented = 0;
void present_noting_time(const uint32_t* frame) {
    last_presented = host::clock_ms();
    movie_present(frame);
}

class PlayMovie : public movietest::Movie {
protected:
    void SetUp() override {
        Movie::SetUp();
        steps = 0;
        movie_began = 0;
        movie_ended = 0;
        last_presented = 0;
        moviestate().clockstarted = note_start;
        host::set_trace_hook(note_end);
    }
    void TearDown() override {
        host::set_trace_hook(nullptr);
        Movie::TearDown();
    }
    // Everything the play took is given back: no library window, display or sound left.
    static void expect_given_back() {
        EXPECT_EQ(mainwindow(), 0u);
        EXPECT_NE(graphicsstate(), GRAPHICS_UP);
        EXPECT_EQ(orb::mix::sndstate().initialised.load(), 0);
    }
};

} // namespace

TEST_F(PlayMovie, TheFirstPlayStartsTheLibraryLaterOnesOnlySetItsModeAndEachGivesItBack) {
    write("m.mad", flat_movie(12, true));
    orb::cmn::setstartstephook(count_step);
    play_movie("M.MAD", nullptr, 1, 0, 0);
    EXPECT_TRUE(movie_library_started());
    EXPECT_GT(steps, 0);
    EXPECT_GT(moviestate().shown, 0);
    EXPECT_GE(moviestate().soundid, 0);
    expect_given_back();

    steps = 0;
    orb::cmn::setstartstephook(count_step);
    play_movie("M.MAD", nullptr, 1, 0, 0);
    EXPECT_EQ(steps, 0); // no second start
    EXPECT_GT(moviestate().shown, 0);
    EXPECT_GE(moviestate().soundid, 0);
    expect_given_back();
    orb::cmn::setstartstephook(nullptr);
}

TEST_F(PlayMovie, FilesThatCannotBeOpenedStartNothing) {
    write("m.mad", flat_movie(4, false));
    const struct {
        const char* file;
        const char* hires;
        int32_t allowhires;
    } cases[] = {
        {"MISSING.MAD", nullptr, 0}, {nullptr, nullptr, 0},
        {"M.MAD", nullptr, 1},    // a hi-res file asked for but not named
        {"M.MAD", "NOHI.MAD", 1}, // named but missing
        {"FMV", nullptr, 0},      // a folder is no movie
    };
    std::filesystem::create_directories(scratch.path() + "/fmv");
    orb::cmn::setstartstephook(count_step);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file != nullptr ? c.file : "(none)");
        play_movie(c.file, c.hires, 1, 0, c.allowhires);
        EXPECT_FALSE(movie_library_started());
        EXPECT_EQ(steps, 0);
        EXPECT_EQ(timerrate(), 0);
        expect_given_back();
    }
    orb::cmn::setstartstephook(nullptr);
}

TEST_F(PlayMovie, EscPressedByThePersonEndsTheMovieWithinHalfASecond) {
    write("long.mad", flat_movie(150, true)); // ten seconds
    const uint32_t pressed = host::clock_ms() + 4000;
    press(4000, libtest::ESC);
    play_movie("LONG.MAD", nullptr, 1, 0, 0);
    EXPECT_EQ(moviestate().stop, 1);
    ASSERT_NE(movie_began, 0u);
    ASSERT_LT(movie_began, pressed); // the movie was playing when Esc came
    ASSERT_NE(movie_ended, 0u);
    EXPECT_LT(movie_ended - pressed, 500u);
    expect_given_back();
}

// A machine without audio: the device refuses to open, the movie plays on the ticks and ends. Its pace
// is read from the frames put on the screen: the last of them goes up when the movie's own frame
// times say, not before and no later than the next frame would have been due. Closing the file after
// the last frame waits on the file device's thread, which a loaded machine may leave unscheduled while
// the clock moves with each poll, so the time the play takes to return says nothing about the pace.
TEST_F(PlayMovie, WithoutASoundDeviceTheMoviePlaysSilentlyOnTheTicks) {
    constexpr int32_t FRAMES = 30;
    write("m.mad", flat_movie(FRAMES, true));
    host::fail_sound_call(host::SoundCall::create, host::SOUND_ERR_NO_DRIVER, 100);
    moviestate().present = present_noting_time;
    play_movie("M.MAD", nullptr, 1, 0, 0);
    ASSERT_NE(movie_ended, 0u);
    ASSERT_NE(last_presented, 0u);
    EXPECT_LT(moviestate().soundid, 0);
    EXPECT_FALSE(moviestate().soundclock);
    EXPECT_EQ(moviestate().stop, 0);
    EXPECT_GT(moviestate().shown, 10);
    // The frame period, 16.16 ms, as the file gives it.
    const uint32_t period = moviestate().period;
    ASSERT_EQ(period, assetgen::movie_period(flat_movie(FRAMES, true).fps));
    const uint32_t last_due = static_cast<uint32_t>((uint64_t{period} * (FRAMES - 1)) >> 16);
    const uint32_t frame_ms = (period + 0xFFFF) >> 16;
    const uint32_t played = last_presented - movie_began;
    EXPECT_GE(played, last_due);
    EXPECT_LT(played, last_due + frame_ms);
    EXPECT_GE(movie_ended, last_presented);
    expect_given_back();
}

// The library's hot keys during the intro: Ctrl+V a capture of the screen, Ctrl+W to a window.
TEST_F(PlayMovie, TheLibrarysHotKeysWorkDuringTheMovie) {
    write("m.mad", flat_movie(90, false)); // six seconds
    const uint32_t first = host::clock_ms() + 3000;
    press(3000, libtest::KEY_V, {libtest::CTRL}); // of the 16-bit full screen
    press(4000, libtest::KEY_W, {libtest::CTRL});
    play_movie("M.MAD", nullptr, 1, 0, 0);
    // Playing at both presses.
    ASSERT_LT(movie_began, first);
    ASSERT_GT(host::clock_ms(), first + 1000 + 150);
    EXPECT_EQ(moviestate().stop, 0);
    EXPECT_GT(moviestate().shown, 20); // played on after both keys
    EXPECT_EQ(displayrequest().flags & DF_FULLSCREEN, 0u);
    const std::string snap = user_path("snap.tga");
    ASSERT_TRUE(std::filesystem::exists(snap));
    EXPECT_EQ(std::filesystem::file_size(snap), 614418u);
    expect_given_back();
}

// The intro's sync, measured by the probe on the headless device, true and 2 % fast or slow: after the
// first second the clock stays within 50 ms of the sound the library reports and every frame is shown
// within 100 ms of the sound heard; off true, the clock corrects its drift.
TEST(MovieProbe, TheIntroKeepsItsPicturesWithItsSound) {
    for (const int pace : {0, 20, -20}) {
        SCOPED_TRACE(pace);
        const auto run = orbtest::run_process(orbtest::built_program("movie_probe"),
                                              {"sync", "fmv\\orb99.mad", std::to_string(pace)},
                                              {{"ORB99_HOST", "headless"}}, 120000);
        ASSERT_EQ(run.exit_code, 0) << run.err;
        int frames = 0, counted = 0, clock_worst = 0, heard_worst = 0, corrections = 0;
        double clock_mean = 0, heard_mean = 0;
        const size_t summary = run.out.find("frames ");
        ASSERT_NE(summary, std::string::npos) << run.out;
        ASSERT_EQ(std::sscanf(run.out.c_str() + summary,
                              "frames %d, after the first second %d\nclock - sound: largest %d ms, mean %lf "
                              "ms\nframe - heard: largest %d ms, mean %lf ms\ndrift corrections %d",
                              &frames, &counted, &clock_worst, &clock_mean, &heard_worst, &heard_mean,
                              &corrections),
                  7)
            << run.out.substr(summary);
        EXPECT_GE(frames, 60);
        EXPECT_GE(counted, 50);
        EXPECT_LE(clock_worst, 50) << "mean " << clock_mean;
        EXPECT_LE(heard_worst, 100) << "mean " << heard_mean;
        if (pace != 0) {
            EXPECT_GT(corrections, 0);
        }
    }
}

// Frames of the intro as shown through software and through the card's overlay, for a look: the title
// lands, and it fades to black at the end.
TEST(MovieProbe, FramesOfTheIntroAreWritten) {
    const std::string dir = orbtest::bin_dir() + "/screenshots";
    const auto run =
        orbtest::run_process(orbtest::built_program("movie_probe"),
                             {"frames", "fmv\\orb99.mad", dir, "500", "2000", "3500", "5000", "7300", "7900"},
                             {{"ORB99_HOST", "headless"}}, 120000);
    ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
    for (const char* at : {"500", "2000", "3500", "5000", "7300", "7900"}) {
        EXPECT_TRUE(std::filesystem::exists(dir + "/intro_" + at + ".png")) << at;
        EXPECT_TRUE(std::filesystem::exists(dir + "/intro_card_" + at + ".png")) << at;
    }
    EXPECT_NE(run.out.find("(overlay)"), std::string::npos) << run.out;
}
