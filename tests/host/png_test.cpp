// Screenshots are PNG files that other programs open: what the writer stores reads back pixel for pixel,
// with our own reader and with ImageMagick, and a flat picture is stored compressed.
#include <gtest/gtest.h>

#include "support/child_process.h"
#include "support/png.h"
#include "support/support.h"

namespace {

std::vector<uint32_t> test_picture(uint32_t width, uint32_t height) {
    std::vector<uint32_t> rgb(static_cast<size_t>(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            rgb[static_cast<size_t>(y) * width + x] =
                (x * 7 & 0xFF) << 16 | (y * 13 & 0xFF) << 8 | ((x ^ y) & 0xFF);
    return rgb;
}

TEST(Png, WhatIsWrittenReadsBackPixelForPixel) {
    orbtest::TempDir scratch;
    // Wider than one deflate window's worth of a row, and odd in both directions.
    const uint32_t width = 401;
    const uint32_t height = 77;
    const std::vector<uint32_t> rgb = test_picture(width, height);
    const std::string path = scratch.path() + "/picture.png";
    ASSERT_TRUE(host::write_png(path, width, height, rgb));

    const orbtest::Picture back = orbtest::read_png(orbtest::read_file(path));
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    EXPECT_EQ(back.rgb, rgb);

    const std::string convert = orbtest::find_program("convert");
    if (convert.empty())
        GTEST_SKIP() << "ImageMagick is not installed";
    const std::string raw = scratch.path() + "/picture.rgb";
    const orbtest::ProcessResult result = orbtest::run_process(convert, {path, "-depth", "8", "rgb:" + raw});
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const std::string bytes = orbtest::read_file(raw);
    ASSERT_EQ(bytes.size(), rgb.size() * 3);
    for (size_t i = 0; i < rgb.size(); ++i) {
        const uint32_t pixel = static_cast<uint32_t>(static_cast<uint8_t>(bytes[3 * i])) << 16 |
                               static_cast<uint32_t>(static_cast<uint8_t>(bytes[3 * i + 1])) << 8 |
                               static_cast<uint8_t>(bytes[3 * i + 2]);
        ASSERT_EQ(pixel, rgb[i]) << "pixel " << i;
    }
}

TEST(Png, AFlatScreenIsStoredCompressed) {
    orbtest::TempDir scratch;
    std::vector<uint32_t> rgb(640 * 480, 0x204080);
    for (size_t i = 0; i < 640 * 40; ++i)
        rgb[i] = 0xFFFFFF;
    const std::string path = scratch.path() + "/screen.png";
    ASSERT_TRUE(host::write_png(path, 640, 480, rgb));
    // Uncompressed it would be 640 * 480 * 3 bytes and more.
    EXPECT_LT(orbtest::read_file(path).size(), 640u * 480 * 3 / 50);
    EXPECT_EQ(orbtest::read_png(orbtest::read_file(path)).rgb, rgb);
}

TEST(Png, TooFewPixelsWriteNothing) {
    orbtest::TempDir scratch;
    const std::string path = scratch.path() + "/short.png";
    EXPECT_FALSE(host::write_png(path, 10, 10, std::vector<uint32_t>(99)));
    EXPECT_TRUE(orbtest::read_file(path).empty());
}

} // namespace
