#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "assetgen/sound_chunks.h"
#include "cmn/keyboard.h"
#include "cmn/mem.h"
#include "host/png.h"
#include "support/support.h"
#include "win/movie_support.h"
#include "win/threads.h"
#include "win/window.h"

using namespace orb::win;

namespace {

// What the presenter was given: each frame's first luma, in order.
std::vector<int32_t> shown;
void record(const uint32_t* frame) {
    shown.push_back(static_cast<int32_t>(frame[0] >> 24));
}

// The play loop on a started library, frames recorded instead of shown.
class MoviePlay : public movietest::Movie {
protected:
    void SetUp() override {
        Movie::SetUp();
        start_library();
        moviestate().present = record;
        shown.clear();
    }
};

// The names of the default class's blocks while a frame is shown, those of the first frame kept.
std::vector<std::string> names_while_playing;
int32_t note_name(orb::cmn::MemBlock* block, void*) {
    const char* name = orb::cmn::memblockname(reinterpret_cast<uint8_t*>(block) + 16);
    names_while_playing.emplace_back(name != nullptr ? name : "");
    return 1;
}
void record_names(const uint32_t* frame) {
    record(frame);
    if (shown.size() == 1)
        orb::cmn::walkmemclass(orb::cmn::getdefaultmemclass(), note_name, nullptr);
}

std::vector<std::string> tags_of(const std::vector<assetgen::Chunk>& chunks) {
    std::vector<std::string> tags;
    for (const auto& c : chunks)
        if (c.tag.rfind("MAD", 0) == 0)
            tags.push_back(c.tag);
    return tags;
}

} // namespace

TEST_F(MoviePlay, SoftwareOutputShowsEveryKeptFrameInOrderAndReleasesDroppableOnes) {
    for (const bool sound : {false, true}) {
        SCOPED_TRACE(sound);
        shown.clear();
        const auto chunks = assetgen::movie_chunks(movietest::flat_movie(18, sound));
        write("m.mad", chunks);
        movie_play_file("M.MAD", 1, 1);
        // Software output drops every droppable frame; the others come in order, never twice.
        const auto tags = tags_of(chunks);
        ASSERT_EQ(tags.size(), 18u);
        std::vector<int32_t> expected;
        for (int32_t k = 0; k < 18; ++k)
            if (tags[static_cast<size_t>(k)] != "MADe")
                expected.push_back(20 + 3 * k);
        ASSERT_FALSE(shown.empty());
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
        EXPECT_EQ(std::adjacent_find(shown.begin(), shown.end()), shown.end());
        for (const int32_t luma : shown)
            EXPECT_NE(std::find(expected.begin(), expected.end(), luma), expected.end()) << luma;
        EXPECT_EQ(shown.back(), expected.back());
        EXPECT_GE(moviestate().time, 18 * 66);
        // With sound the clock follows the sound's request; without, the ticks.
        EXPECT_EQ(moviestate().soundid >= 0, sound);
    }
}

// The memory map names what the movie holds: its stream buffer, six frame buffers and the sound's
// overhead.
TEST_F(MoviePlay, TheMoviesBlocksAreNamed) {
    write("m.mad", assetgen::movie_chunks(movietest::flat_movie(6, true)));
    names_while_playing.clear();
    moviestate().present = record_names;
    movie_play_file("M.MAD", 1, 1);
    ASSERT_FALSE(shown.empty());
    const auto count = [](const char* name) {
        return std::count(names_while_playing.begin(), names_while_playing.end(), std::string(name));
    };
    EXPECT_EQ(count("Stream Buffer"), 1);
    EXPECT_EQ(count("YUVBUF"), 6);
    EXPECT_EQ(count("Audio Overhead"), 1);
}

TEST_F(MoviePlay, UnplayableFilesEndAtOnceShowingNothing) {
    const auto good = assetgen::movie_chunks(movietest::flat_movie(4, false));
    // No picture at all.
    write("none.mad", {assetgen::Chunk{"SCEl", std::vector<uint8_t>(8, 0)}});
    // A width that is no multiple of 16, and one wider than the screen.
    auto sized = [&](int32_t width, int32_t height) {
        auto chunks = good;
        for (auto& c : chunks)
            if (c.tag.rfind("MAD", 0) == 0) {
                c.data[8] = static_cast<uint8_t>(width);
                c.data[9] = static_cast<uint8_t>(width >> 8);
                c.data[10] = static_cast<uint8_t>(height);
                c.data[11] = static_cast<uint8_t>(height >> 8);
            }
        return chunks;
    };
    write("odd.mad", sized(24, 32));
    write("wide.mad", sized(656, 32));
    write("zero.mad", sized(32, 0));
    const uint32_t before = host::clock_ms();
    for (const char* name : {"NONE.MAD", "ODD.MAD", "WIDE.MAD", "ZERO.MAD", "MISSING.MAD"}) {
        shown.clear();
        movie_play_file(name, 1, 1);
        EXPECT_TRUE(shown.empty()) << name;
    }
    EXPECT_LT(host::clock_ms() - before, 1000u);
}

// Without its key frame the first delta frame builds on mid grey: the movie still plays.
TEST_F(MoviePlay, ADeltaFrameFirstPlaysAgainstGrey) {
    auto chunks = assetgen::movie_chunks(movietest::flat_movie(6, false));
    const auto key =
        std::find_if(chunks.begin(), chunks.end(), [](const auto& c) { return c.tag == "MADk"; });
    ASSERT_NE(key, chunks.end());
    chunks.erase(key);
    write("nokey.mad", chunks);
    movie_play_file("NOKEY.MAD", 1, 1);
    EXPECT_FALSE(shown.empty());
    EXPECT_GE(moviestate().time, 5 * 66);
}

// A header that promises more sound than the packets carry: the movie ends once what came has played.
TEST_F(MoviePlay, SoundShorterThanItsHeaderSaysDoesNotHoldTheMovie) {
    auto chunks = assetgen::movie_chunks(movietest::flat_movie(18, true));
    bool patched = false;
    for (auto& c : chunks)
        for (size_t i = 0; c.tag == "SCHl" && !patched && i + 2 < c.data.size(); ++i)
            if (c.data[i] == 0x85 && c.data[i + 1] <= 4 && i + 2 + c.data[i + 1] <= c.data.size()) {
                int32_t frames = 0;
                for (size_t b = 0; b < c.data[i + 1]; ++b)
                    frames = frames << 8 | c.data[i + 2 + b];
                // 131,072 frames more than the packets carry: about 6 s at 22050 Hz.
                c = assetgen::header_chunk(assetgen::sound_patch(22050, 2, 16, 7, frames + 131072));
                patched = true;
            }
    ASSERT_TRUE(patched);
    write("short.mad", chunks);
    const uint32_t before = host::clock_ms();
    movie_play_file("SHORT.MAD", 1, 1);
    EXPECT_GE(moviestate().soundid, 0);
    EXPECT_LT(host::clock_ms() - before, 3000u);
}

TEST_F(MoviePlay, EscEndsTheMovieEarly) {
    write("long.mad", assetgen::movie_chunks(movietest::flat_movie(60, false)));
    setkeyringsize(16);
    pushkeyring(27, 1, 0, 1);
    orb::cmn::setkeyreader(orb::cmn::readkey);
    const uint32_t before = host::clock_ms();
    movie_play_file("LONG.MAD", 1, 1);
    EXPECT_LT(host::clock_ms() - before, 1000u);
    EXPECT_EQ(moviestate().stop, 1);
    orb::cmn::setkeyreader(nullptr);
}

// The intro as the software output shows it, doubled and interpolated: a few frames for a look.
TEST_F(MoviePlay, TheIntroPlaysThroughInSoftwareAndItsFramesAreWritten) {
    host::set_install_dir(orbtest::bin_dir());
    initrow(nullptr, 0);
    // Made afresh each run: the window is given back at the end.
    static WindowDesc* screen = nullptr;
    screen = createwindow(640, 480, 16, 0);
    static std::vector<std::vector<uint32_t>> pictures;
    static int32_t count = 0;
    pictures.clear();
    count = 0;
    moviestate().present = [](const uint32_t* frame) {
        activatewindow(screen);
        movie_software_blit(0, 0, frame, 320, 240, 3);
        if (++count % 12 == 0) {
            std::vector<uint32_t> rgb(640 * 480);
            for (int32_t y = 0; y < 480; ++y)
                for (int32_t x = 0; x < 640; ++x) {
                    const uint16_t p = reinterpret_cast<const uint16_t*>(screen->base + y * screen->pitch)[x];
                    rgb[size_t(y) * 640 + x] = uint32_t((p >> 11) * 255 / 31) << 16 |
                                               uint32_t(((p >> 5) & 63) * 255 / 63) << 8 |
                                               uint32_t((p & 31) * 255 / 31);
                }
            pictures.push_back(std::move(rgb));
        }
        deactivatewindow();
    };
    const uint32_t before = host::clock_ms();
    movie_play_file("fmv\\orb99.mad", 3, 1);
    const uint32_t took = host::clock_ms() - before;
    // About eight seconds of pictures, most of them shown (software drops the droppable third).
    EXPECT_GE(took, 7500u);
    EXPECT_LT(took, 10000u);
    EXPECT_GE(count, 60);
    std::filesystem::create_directories(orbtest::bin_dir() + "/screenshots");
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_TRUE(
            host::write_png(orbtest::bin_dir() + "/screenshots/intro_software_" + std::to_string(i) + ".png",
                            640, 480, pictures[i]));
    disposewindow(screen);
}

// The card path on the tick clock: on time every frame is shown once, in order. After a stall (the
// presenter holds the clock 600 ms at frame 3, 200 ms), the frames queued meanwhile fell due together and
// only the latest of each poll is shown; frame 10 is due within a frame period, so the movie goes on to
// key frame 12, and 13, again too late, to key frame 18, after which it plays on. Each frame shows the
// picture decoded for it.
TEST_F(MoviePlay, TheCardPathShowsEveryFrameAndALateMovieSkipsToItsNextKeyFrame) {
    static int32_t stall_at = -1;
    moviestate().present = [](const uint32_t* frame) {
        record(frame);
        if (static_cast<int32_t>(frame[0] >> 24) == stall_at)
            sleepthread(600);
    };
    const auto chunks = assetgen::movie_chunks(movietest::flat_movie(24, false));
    ASSERT_EQ(tags_of(chunks)[12], "MADk");
    ASSERT_EQ(tags_of(chunks)[18], "MADk");
    write("m.mad", chunks);
    auto lumas = [](std::vector<int32_t> frames) {
        for (int32_t& k : frames)
            k = 20 + 3 * k;
        return frames;
    };
    std::vector<int32_t> every(24);
    std::iota(every.begin(), every.end(), 0);
    const struct {
        int32_t stall;
        std::vector<int32_t> frames;
    } cases[] = {
        {-1, every},
        {3, {0, 1, 2, 3, 8, 9, 12, 18, 19, 20, 21, 22, 23}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stall);
        shown.clear();
        stall_at = c.stall < 0 ? -1 : 20 + 3 * c.stall;
        movie_play_file("M.MAD", 1, 0);
        EXPECT_EQ(shown, lumas(c.frames));
    }
    stall_at = -1;
}
