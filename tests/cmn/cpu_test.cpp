/*
 * Pins down exact results of the fixed-point, 64-bit arithmetic, memory and processor-clock
 * helpers. Angles run 1024 to the turn and fixed-point values have 16 fraction bits, so 65536 is
 * 1.0 and 256 is a quarter turn. The arithmetic and memory tests stand alone, each on local data.
 * The last test does change shared state, namely the virtual clock, the timer and the abort
 * filter, and undoes it by hand because there is no fixture.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "cmn/abort.h"
#include "cmn/cpu.h"
#include "host/clock.h"
#include "host/processor.h"
#include "win/timer.h"

namespace {

using namespace orb::cmn;

TEST(FixedPoint, SineAndCosineOverTheFourQuadrants) {
    struct Case {
        int32_t angle;
        int32_t sine;
    };
    // The later rows repeat first-quadrant values by symmetry: 256 + 114 = 370 mirrors to 512 -
    // 370 = 142, 512 + 105 is the negative of 105, and 1024 + 105 wraps round to 105.
    const Case cases[] = {{0, 0},
                          {256, 65536},
                          {512, 0},
                          {768, -65536},
                          {105, 39361},
                          {142, 50145},
                          {144, 50659},
                          {222, 64114},
                          {256 + 114, 50145},
                          {512 + 105, -39361},
                          {768 + 34, -64114},
                          {1024 + 105, 39361}};
    for (const Case& c : cases)
        EXPECT_EQ(fixsin(c.angle), c.sine) << c.angle;
    // Cosine is sine a quarter turn ahead: angle 512 reads the sine at 768, which is -65536.
    EXPECT_EQ(fixcos(0), 65536);
    EXPECT_EQ(fixcos(512), -65536);
    EXPECT_EQ(fixcos(256), 0);
    // Away from the four lowered entries the table is the truncated sine.
    for (int i : {1, 104, 106, 200, 255})
        EXPECT_EQ(fixsin(i), static_cast<int32_t>(65536.0 * std::sin(i * M_PI / 512))) << i;
}

TEST(FixedPoint, Atan2OnTheAxesQuadrantsAndLargeMagnitudes) {
    struct Case {
        int32_t x, y, angle;
    };
    // The angle is measured from the positive y axis towards positive x, so (0, 1) is 0 and (1, 0)
    // is 256. For (3, 4) it is 36.87 degrees, 104.9 steps, rounded to 105; (3, -4) gives 512 - 105
    // = 407. The origin yields 128, like the diagonal. INT_MIN has no positive counterpart in 32
    // bits, yet must still land on its axis.
    const Case cases[] = {
        {0, 0, 128}, {1, 0, 256},  {0, 1, 0},      {0, -1, 512},       {-1, 0, -256},
        {5, 5, 128}, {5, -5, 384}, {-5, -5, -384}, {-5, 5, -128},      {3, 4, 105},
        {4, 3, 151}, {3, -4, 407}, {-4, -3, -361}, {INT_MIN, 0, -256}, {0, INT_MIN, 512},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixatan2(c.x, c.y), c.angle) << c.x << "," << c.y;
    // Above 0x800000 the ratio comes from the 64-bit quotient, with the same rounding.
    EXPECT_EQ(fixatan2(0x1800000, 0x2000000), fixatan2(3, 4));
    // The same 4 to 3 ratio scaled by 0x800000, with the sign kept.
    EXPECT_EQ(fixatan2(-0x2000000, 0x1800000), fixatan2(-4, 3));
    EXPECT_EQ(fixatan2(0x7FFFFFFF, 0x7FFFFFFE), 128);
}

TEST(FixedPoint, DivisionsWithSignsAndZeroDivisors) {
    int32_t remainder = -1;
    EXPECT_EQ(fixdiv(3 << 16, 2 << 16, &remainder), 0x18000);
    EXPECT_EQ(remainder, 0);
    // -65536 / 3 is -21845.33, cut towards zero; the remainder -65536 + 65535 = -1 takes the
    // dividend's sign.
    EXPECT_EQ(fixdiv(-1, 3, &remainder), -21845);
    EXPECT_EQ(remainder, -1);
    // A zero divisor gives the limit on the dividend's side and a remainder of 0.
    EXPECT_EQ(fixdiv(5, 0, &remainder), INT32_MAX);
    EXPECT_EQ(remainder, 0);
    EXPECT_EQ(fixdiv(-5, 0, &remainder), INT32_MIN);
    // Set to a value the call cannot leave by chance, so the 0 below shows that it was written on
    // overflow too.
    remainder = 9;
    EXPECT_EQ(fixdiv(0x7FFFFFFF, 1, &remainder), INT32_MAX); // beyond 32 bits
    EXPECT_EQ(remainder, 0);

    EXPECT_EQ(longmul(0xFFFFFFFF, 2), 0x1FFFFFFFEull);
    EXPECT_EQ(slongmul(-3, 0x40000000), -0xC0000000ll);
    // The dividend comes as low word, then high word: 2^32 + 10 = 4294967306, which is 3 *
    // 1431655768 + 2.
    EXPECT_EQ(longdiv(10, 1, 3), 0x55555558u);
    EXPECT_EQ(longmod(10, 1, 3), 2u);
    EXPECT_EQ(longdiv(123, 0, 0), 0xFFFFFFFFu); // no trap
    // For a negative dividend the high word is the sign extension, -1. The quotient is cut towards
    // zero, so the remainder below is -2.
    EXPECT_EQ(slongdiv(static_cast<uint32_t>(-100), -1, 7), -14);
    EXPECT_EQ(slongdiv(100, 0, -7), -14);
    EXPECT_EQ(slongmod(static_cast<uint32_t>(-100), -1, 7), -2);
    EXPECT_EQ(longshl(1, 40), 1ull << 40);
    EXPECT_EQ(longshr(1ull << 40, 33), 128u);
    EXPECT_EQ(longsar(-256, 4), -16);
    EXPECT_EQ(longneg(5), -5);
    // The value is widened with its sign before the shift; otherwise the result would be positive.
    EXPECT_EQ(longfrom(-1, 32), -(1ll << 32));
    EXPECT_EQ(longadd(0xFFFFFFFFull, 1), 0x100000000ull);
}

TEST(Memory, MovememCopiesOverlapsFromTheEnd) {
    uint8_t buffer[16];
    uint8_t expected[16];
    for (int i = 0; i < 16; ++i)
        buffer[i] = expected[i] = static_cast<uint8_t>(i + 1);
    // Models the right result by copying from the top down. Going upwards would spread the first
    // byte over the whole range.
    for (int i = 9; i >= 0; --i)
        expected[1 + i] = expected[i];
    // The source comes first and the destination second, the reverse of memcpy.
    movemem(buffer, buffer + 1, 10);
    EXPECT_EQ(std::memcmp(buffer, expected, 16), 0);
}

TEST(Memory, EndianHelpersReadAndWriteExactlyNBytes) {
    // The last byte of the buffer: a read of four would pass its end (ASan sees it).
    std::vector<uint8_t> bytes = {0x12, 0x34, 0x56, 0x78};
    for (int n = 1; n <= 4; ++n) {
        // The last n bytes: for n = 2 they are 0x56 0x78, so big is 0x5678 and little is 0x7856.
        const uint8_t* at = bytes.data() + 4 - n;
        uint32_t big = 0, little = 0;
        for (int i = 0; i < n; ++i) {
            big = big << 8 | at[i];
            little |= static_cast<uint32_t>(at[i]) << (8 * i);
        }
        EXPECT_EQ(getbigendian(at, n), big) << n;
        EXPECT_EQ(getlittleendian(at, n), little) << n;
        // The extra 0xEE byte shows whether a write goes beyond n bytes.
        std::vector<uint8_t> out(n + 1, 0xEE);
        putbigendian(out.data(), big, n);
        EXPECT_EQ(std::memcmp(out.data(), at, n), 0);
        EXPECT_EQ(out[n], 0xEE);
        putlittleendian(out.data(), little, n);
        EXPECT_EQ(std::memcmp(out.data(), at, n), 0);
        EXPECT_EQ(out[n], 0xEE);
    }
    EXPECT_EQ(getbigendian(bytes.data(), 0), 0u);
}

TEST(Memory, FillsAndPages) {
    uint8_t buffer[7];
    // The pattern goes out lowest byte first, and the length need not be a multiple of it: 7 bytes
    // are one full pattern and three bytes of the next.
    fillmem(buffer, 7, 0x04030201);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 7), (std::vector<uint8_t>{1, 2, 3, 4, 1, 2, 3}));
    fillmem16(buffer, 5, 0xBBAA);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 5), (std::vector<uint8_t>{0xAA, 0xBB, 0xAA, 0xBB, 0xAA}));
    // The size goes in as a request and comes back as what was allocated, one byte becoming a
    // whole page.
    size_t size = 1;
    void* pages = allocpages(&size);
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(size, host::page_size());
    freepages(pages);
}

TEST(Processor, ClockSnapsToANominalFigure) {
    struct Case {
        uint32_t measured, nominal;
    };
    // 199 and 201 pick the 33 MHz step, 150 the 30 MHz one and 75 the 37.5 MHz one.
    const Case cases[] = {{199, 200}, {201, 200}, {150, 150}, {75, 75}, {133, 133}, {300, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(snapcpuspeed(c.measured), c.nominal) << c.measured;
}

TEST(Processor, ClockIsMeasuredOnTheHostCycleCounter) {
    host::use_virtual_clock(1000);
    // 198.7 MHz is no nominal figure, so the 200 MHz expected below shows that the measured value
    // was snapped.
    host::set_virtual_cycle_rate(198700000);
    orb::win::inittimer(100);
    ASSERT_EQ(orb::win::timerrate(), 100);
    EXPECT_EQ(getcpuspeed(), 200000000u);
    EXPECT_EQ(CpuClockHz, 200000000u);
    orb::win::resettimers();

    // Without the timer it is a failure.
    static std::string reported;
    // Returning 0 lets getcpuspeed come back with 0 instead of ending the process.
    abortfilter = [](const char* text) {
        reported = text;
        return 0;
    };
    EXPECT_EQ(getcpuspeed(), 0u);
    EXPECT_EQ(reported, "getcpuspeed - INITTIMER MUST BE INITIALIZED TO MEASURE CPU PERFORMANCE\n");
    resetabort();
    host::use_virtual_clock(0);
}

} // namespace
