/*
 * Checks how a patch, the tagged header in front of a sound, is turned into a rate, a format, play
 * options and a count. Most tests spell out the field bytes, wrap them with patch_of and compare
 * what read returns; the last one takes its patches from the assetgen writer instead. The parser
 * needs no running mixer, so the fixture only redirects abort messages into the shared report
 * list, where tests look for expected messages or for silence.
 */
#include <gtest/gtest.h>

#include <vector>

#include "assetgen/sound_chunks.h"
#include "mix/mix_support.h"
#include "mix/patch.h"

namespace {

using namespace orb::mix;
using Bytes = std::vector<uint8_t>;

// The count starts at -1, which no test expects, so an expected 0 proves that the parser stored
// it.
struct Read {
    PatchHeader header{};
    PatchOptions options{};
    int32_t count = -1;
};

Read read(const Bytes& patch) {
    Read r;
    iSNDpatchtohdr(patch.data(), static_cast<int32_t>(patch.size()), &r.header, &r.options, &r.count);
    return r;
}

// A patch with byte 3 = flags and these field bytes, ended.
Bytes patch_of(uint8_t flags, const Bytes& fields, bool end = true) {
    Bytes out;
    out.reserve(16 + fields.size());
    for (const uint8_t b : {uint8_t{'P'}, uint8_t{'T'}, uint8_t{0}, flags})
        out.push_back(b);
    // These four bytes fill offsets 4 to 7. With flag 2 the fields begin at 8, so a parser that
    // wrongly began at 4 would return 16000 instead of the default 22050.
    if (flags & 2) // a rate of 16000 where only a short start reads it
        for (const uint8_t b : {0x84, 0x02, 0x3E, 0x80})
            out.push_back(b);
    for (const uint8_t b : fields)
        out.push_back(b);
    // Without the 0xFF end marker only the size passed by read can stop the walk.
    if (end)
        out.push_back(0xFF);
    return out;
}

class Patch : public testing::Test {
protected:
    void SetUp() override {
        // The list is static and outlives each test, so messages from an earlier one must go
        // first.
        mixtest::reports().clear();
        orb::cmn::abortfilter = mixtest::keep_report;
    }
    void TearDown() override { orb::cmn::resetabort(); }
};

TEST_F(Patch, FieldsAndTheirValues) {
    struct Case {
        uint8_t flags;
        Bytes fields;
        uint16_t rate;
        // Sample representation shifted left by two, with the channel count in the low two bits: 2
        // is 16-bit stereo, 2 << 2 | 1 = 9 is 8-bit mono.
        uint16_t format;
        int32_t count;
    };
    // A field is a tag, a length byte and a big-endian value; a count is sign-extended, so 80 00
    // 01 gives -8388607. Length 0xFF means that the real length follows in four bytes: 0, 0, 0, 4
    // and then 00 01 00 00 give 65536. 0xFC, 0xFD and 0xFE stand alone; reading a length after
    // them would swallow the rate field behind them.
    const Case cases[] = {
        {0, {}, 22050, 1, 0},
        {0, {0x84, 0x02, 0x56, 0x22}, 22050, 1, 0},
        {0, {0x84, 0x02, 0x2B, 0x11}, 11025, 1, 0},
        {2, {}, 22050, 1, 0},                 // fields from 8: the rate at 4 is not read
        {0, {0x82, 0x01, 0x02}, 22050, 2, 0}, // stereo
        {0, {0x82, 0x01, 0x07}, 22050, 3, 0}, // channels keep the low two bits
        {0, {0x85, 0xFF, 0, 0, 0, 4, 0, 1, 0, 0}, 22050, 1, 65536},
        {0, {0x85, 0x01, 0x80}, 22050, 1, -128},
        {0, {0x85, 0x02, 0xFF, 0xFE}, 22050, 1, -2},
        {0, {0x85, 0x03, 0x80, 0x00, 0x01}, 22050, 1, -8388607},
        {0, {0x85, 0x04, 0xFF, 0xFF, 0xFF, 0xF0}, 22050, 1, -16},
        {0, {0x85, 0x00}, 22050, 1, 0},
        {0, {0xFC, 0xFC, 0xFD, 0xFE, 0x84, 0x02, 0x7D, 0x00}, 32000, 1, 0},
        {0, {0x81, 0x01, 0x08}, 22050, 2 << 2 | 1, 0},
        {0, {0x81, 0x01, 0x08, 0x83, 0x01, 0x07}, 22050, 3 << 2 | 1, 0}, // bits matter only for PCM
        {0, {0x83, 0x01, 0x09}, 22050, 4 << 2 | 1, 0},
        {0, {0x83, 0x01, 0x05}, 22050, 6 << 2 | 1, 0},
        {0, {0x99, 0x02, 0x12, 0x34, 0x84, 0x02, 0x3E, 0x80}, 16000, 1, 0}, // unknown tags read over
        // A known tag longer than a word is ignored.
        {0, {0x84, 0x02, 0x3E, 0x80, 0x84, 0x05, 1, 2, 3, 4, 5}, 16000, 1, 0},
    };
    for (const Case& c : cases) {
        const Read r = read(patch_of(c.flags, c.fields));
        EXPECT_EQ(r.header.rate, c.rate) << testing::PrintToString(c.fields);
        EXPECT_EQ(r.header.format, c.format) << testing::PrintToString(c.fields);
        EXPECT_EQ(r.count, c.count) << testing::PrintToString(c.fields);
    }
    // Unknown tags and overlong fields are passed over without a message.
    EXPECT_TRUE(mixtest::reports().empty());
}

TEST_F(Patch, OptionsDefaultsAndTags) {
    Read r = read(patch_of(0, {}));
    EXPECT_EQ(r.options.mask, -1);
    EXPECT_EQ(r.options.volume, 127);
    EXPECT_EQ(r.options.pan, 64);
    EXPECT_EQ(r.options.priority, 0);
    // Tag, length, value for each option; only the mask, tag 0x05, is given two bytes here, 00 0F
    // for 15.
    r = read(patch_of(0, {0x91, 1, 80, 0x13, 1, 20, 0x0A, 1, 2, 0x05, 2, 0x00, 0x0F, 0x06, 1, 90}));
    EXPECT_EQ(r.options.quality, 80);
    EXPECT_EQ(r.options.fxlevel, 20);
    EXPECT_EQ(r.options.bendrange, 2);
    EXPECT_EQ(r.options.mask, 15);
    EXPECT_EQ(r.options.priority, 90);
}

TEST_F(Patch, MessagesAndDataRates) {
    read(patch_of(0, {0x81, 0x01, 12}));
    read(patch_of(0, {0x83, 0x01, 3}));
    EXPECT_EQ(mixtest::reports(), (std::vector<std::string>{"iSNDpatchtohdr - UNKNOWN BITS PER SAMPLE.\n",
                                                            "iSNDpatchtohdr - UNKNOWN COMPRESSION TYPE.\n"}));
    const PatchHeader stereo16{22050, 2};
    const PatchHeader adpcm{22050, 3 << 2 | 1};
    const PatchHeader speech{22050, 4 << 2 | 1};
    const PatchHeader mono8{11025, 2 << 2 | 1};
    // Bytes per second: 22050 frames * 2 channels * 2 bytes = 88200.
    EXPECT_EQ(iSNDplatformcalcdatarate(&stereo16), 88200);
    EXPECT_EQ(iSNDplatformcalcdatarate(&adpcm), 11714);
    // The product is taken before the shift: 1124550 >> 8 = 4392.
    EXPECT_EQ(iSNDplatformcalcdatarate(&speech), 22050 * 51 >> 8);
    EXPECT_EQ(iSNDplatformcalcdatarate(&mono8), 11025);
    mixtest::reports().clear();
    // The parser accepts representation 6, as the field table above shows, but the data rate has
    // no figure for it: the answer is 0 with a message.
    const PatchHeader five{22050, 6 << 2 | 1};
    EXPECT_EQ(iSNDplatformcalcdatarate(&five), 0);
    EXPECT_EQ(mixtest::reports(),
              std::vector<std::string>{"iSNDplatformcalcdatarate - UNRECOGNIZED SAMPLE REPRESENTATION 6.\n"});
}

TEST_F(Patch, AFieldCutByTheChunksEndEndsTheWalkKeepingWhatWasRead) {
    // No end marker, the last field's value past the end, a long length past the end.
    const Bytes cases[] = {
        patch_of(0, {0x84, 0x02, 0x3E, 0x80, 0x82, 0x01, 0x02}, false),
        patch_of(0, {0x84, 0x02, 0x3E, 0x80, 0x82, 0x01, 0x02, 0x85, 0x04, 0x00, 0x01}, false),
        patch_of(0, {0x84, 0x02, 0x3E, 0x80, 0x82, 0x01, 0x02, 0x85, 0xFF, 0x00, 0x00}, false),
        patch_of(0, {0x84, 0x02, 0x3E, 0x80, 0x82, 0x01, 0x02, 0x85, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 1}, false),
        patch_of(0, {0x84, 0x02, 0x3E, 0x80, 0x82, 0x01, 0x02, 0x85}, false),
    };
    // Every patch opens with rate 0x3E80 = 16000 and two channels, so these must survive whatever
    // the cut count field does. The length 0x7FFFFFFF would overflow a 32-bit position if it were
    // simply added.
    for (const Bytes& patch : cases) {
        const Read r = read(patch);
        EXPECT_EQ(r.header.rate, 16000);
        EXPECT_EQ(r.header.format, 2);
        // A cut value is dropped whole: the two bytes 00 01 left of a four-byte count must not
        // come out as 1.
        EXPECT_EQ(r.count, 0);
    }
    // Shorter than its header: the defaults.
    const Bytes tiny = {'P', 'T', 0, 2, 0x84, 0x02};
    // Flag 2 puts the first field at offset 8, beyond these six bytes.
    EXPECT_EQ(read(tiny).header.rate, 22050);
}

TEST_F(Patch, TheWritersPatchesReadBack) {
    for (const bool wide : {false, true}) {
        for (const bool fillers : {false, true}) {
            // 44100 is above 32767, so the rate must come back as an unsigned 16-bit number.
            assetgen::PatchSpec spec = assetgen::sound_patch(44100, 2, 8, 0, 1 << 20);
            spec.wide_start = wide;
            spec.fillers = fillers;
            spec.fields.back().long_length = true;
            // 300 bytes are more than one length byte can tell, so the reader has to skip them by
            // the four-byte length.
            spec.fields.push_back({0x20, Bytes(300, 7), false}); // a long unknown field
            const Read r = read(assetgen::write_patch(spec));
            EXPECT_EQ(r.header.rate, 44100);
            EXPECT_EQ(r.header.format, 2 << 2 | 2);
            EXPECT_EQ(r.count, 1 << 20);
            EXPECT_EQ(r.options.quality, 50);
            EXPECT_EQ(r.options.priority, 40);
            EXPECT_EQ(r.options.mask, -1);
        }
    }
    // The writer uses the fewest bytes that keep the sign: 128 needs a leading zero, since 0x80
    // alone reads as -128.
    EXPECT_EQ(assetgen::patch_value(-128), Bytes{0x80});
    EXPECT_EQ(assetgen::patch_value(128), (Bytes{0x00, 0x80}));
    EXPECT_EQ(assetgen::patch_value(22050), (Bytes{0x56, 0x22}));
    EXPECT_EQ(iSNDreadbigendian(assetgen::patch_value(-8388608).data(), 3), -8388608);
}

} // namespace
