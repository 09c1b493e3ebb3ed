// The intro movie the builder writes, read back with the game's chunk and video readers: its structure,
// the timing of its sound against its pictures, the same bytes on a second run, and a contact sheet of
// its frames (converted as the software output does) for people to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "assetgen/movie.h"
#include "mix/patch.h"
#include "support/png.h"
#include "support/support.h"
#include "win/video_decoder.h"

namespace {

struct Read {
    std::string tag;
    const uint8_t* data;
    uint32_t size; // with the head
};

std::vector<Read> chunks_of(const std::vector<uint8_t>& file) {
    std::vector<Read> out;
    for (size_t at = 0; at + 8 <= file.size();) {
        uint32_t size;
        std::memcpy(&size, &file[at + 4], 4);
        EXPECT_GE(size, 8u);
        EXPECT_LE(at + size, file.size());
        if (size < 8 || at + size > file.size())
            break;
        out.push_back({std::string(reinterpret_cast<const char*>(&file[at]), 4), &file[at], size});
        at += size;
    }
    return out;
}

template <class T> T field(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The software output's rounded pixel of a packed word's left luma, as 8-bit RGB.
uint32_t rgb_of(uint32_t word, bool left) {
    const int32_t y = static_cast<int32_t>((word >> (left ? 24 : 16)) & 0xFF) - 64;
    const int32_t cb = static_cast<int32_t>((word >> 8) & 0xFF) - 64,
                  cr = static_cast<int32_t>(word & 0xFF) - 64;
    const auto v = [](double i) {
        return static_cast<uint32_t>(std::clamp(2 * std::lround(i) + 129, 0L, 255L));
    };
    const double r = y + std::lround(1.402 * (cr + 0.5));
    const double g = y + std::lround(-0.3441 * (cb + 0.5)) + std::lround(-0.7141 * (cr + 0.5));
    const double b = y + std::lround(1.772 * (cb + 0.5));
    return v(r) << 16 | v(g) << 8 | v(b);
}

TEST(IntroMovie, PicturesAndSoundInterleavedAsThePlayerReadsThem) {
    const std::vector<assetgen::Chunk> written = assetgen::movie_chunks(assetgen::intro_spec());
    const std::vector<uint8_t> file = assetgen::write_chunks(written);
    // The second run is the build's, which wrote the game's movie in a process of its own.
    const std::string built = orbtest::read_file(orbtest::bin_dir() + "/fmv/orb99.mad");
    EXPECT_TRUE(std::vector<uint8_t>(built.begin(), built.end()) == file)
        << "the build's movie differs: " << built.size() << " bytes against " << file.size();
    const std::vector<Read> chunks = chunks_of(file);
    ASSERT_GT(chunks.size(), 200u);

    const uint32_t period = 0x0042AAAB;
    std::vector<Read> pictures;
    int32_t headers = 0, declared = 0, packed = 0, keys = 0, droppable = 0;
    std::vector<std::pair<int64_t, int64_t>> packet_times; // start of its sound, time of the next picture
    int64_t sound_ms = 0;
    std::vector<int64_t> pending;
    for (const Read& c : chunks) {
        if (c.tag == "SCHl") {
            ++headers;
            orb::mix::PatchHeader header{};
            orb::mix::PatchOptions options{};
            orb::mix::iSNDpatchtohdr(c.data + 8, static_cast<int32_t>(c.size - 8), &header, &options,
                                     &declared);
            EXPECT_EQ(header.rate, 22050);
            EXPECT_EQ(header.format, orb::mix::REP_ADPCM << 2 | 2);
        } else if (c.tag == "SCDl") {
            const int32_t frames = field<int32_t>(c.data + 8);
            EXPECT_EQ(frames % 28, 0);
            // The history words, then exactly the packet's blocks.
            EXPECT_EQ(c.size - 12, 8u + frames / 28 * 30);
            pending.push_back(sound_ms);
            packed += frames;
            sound_ms = int64_t{packed} * 1000 / 22050;
        } else if (c.tag.rfind("MAD", 0) == 0) {
            const int64_t time = int64_t{static_cast<int32_t>(pictures.size())} * period >> 16;
            for (const int64_t start : pending)
                packet_times.emplace_back(start, time);
            pending.clear();
            EXPECT_EQ(field<uint32_t>(c.data + 12), period);
            EXPECT_EQ(field<int16_t>(c.data + 16), 320);
            EXPECT_EQ(field<int16_t>(c.data + 18), 240);
            keys += c.tag == "MADk" ? 1 : 0;
            droppable += c.tag == "MADe" ? 1 : 0;
            pictures.push_back(c);
        } else {
            EXPECT_EQ(c.tag, "SCEl");
        }
    }
    EXPECT_EQ(chunks.front().tag, "SCHl");
    EXPECT_EQ(chunks.back().tag, "SCEl");
    EXPECT_EQ(headers, 1);
    EXPECT_EQ(declared, packed);
    ASSERT_EQ(pictures.size(), 120u);
    EXPECT_EQ(pictures.front().tag, "MADk");
    EXPECT_EQ(keys, 4); // one every two seconds
    EXPECT_GE(droppable, 30);
    EXPECT_GE(packed, 22050 * 8 - 28);
    // The sound comes ahead of the pictures it goes with, by about a frame, never by more than two.
    for (const auto& [start, picture] : packet_times) {
        EXPECT_GE(picture + 2 * 67, start) << start;
        EXPECT_LE(picture - 2 * 67, start) << start;
    }
    for (const Read& p : pictures)
        EXPECT_LE(p.size, 6000u + 8) << p.tag;

    // Decode as the player does and lay every fifth frame out on a sheet, the frame's own size.
    std::vector<uint32_t> reference(320 * 240 / 2), frame(reference.size());
    constexpr int32_t columns = 6;
    std::vector<uint32_t> sheet(size_t(320 * columns) * 240 * 4, 0);
    double mean_first = 0, mean_title = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Read& p = pictures[i];
        const bool key = p.tag == "MADk", drop = p.tag == "MADe";
        ASSERT_TRUE(orb::win::decode_video_frame({p.data + 24, p.size - 24}, key ? 0 : 1,
                                                 static_cast<int8_t>(p.data[21]), reference.data(),
                                                 frame.data(), 320, 240));
        double luma = 0;
        for (const uint32_t w : frame)
            luma += ((w >> 24) & 0xFF) + ((w >> 16) & 0xFF);
        luma /= 320.0 * 240;
        if (i == 0)
            mean_first = luma;
        if (i == 75)
            mean_title = luma;
        if (i % 5 == 0) {
            const size_t cell = i / 5, cx = cell % columns, cy = cell / columns;
            for (int32_t y = 0; y < 240; ++y)
                for (int32_t x = 0; x < 320; ++x)
                    sheet[(cy * 240 + y) * (320 * columns) + cx * 320 + x] =
                        rgb_of(frame[size_t(y) * 160 + x / 2], x % 2 == 0);
        }
        if (!drop)
            reference.swap(frame);
    }
    // It opens from black and is lit by the time the title stands.
    EXPECT_LT(mean_first, 8.0);
    EXPECT_GT(mean_title, 30.0);
    std::filesystem::create_directories(orbtest::bin_dir() + "/screenshots");
    EXPECT_TRUE(orbtest::write_png(orbtest::bin_dir() + "/screenshots/intro_sheet.png", 320 * columns,
                                   240 * 4, sheet));
}

} // namespace
