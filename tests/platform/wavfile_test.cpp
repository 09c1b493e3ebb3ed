/*
 * Assembles small RIFF files in memory, writes them to a temporary directory and reads them back
 * through the platform's WAV reader. Helpers build chunks with correct sizes and padding, and
 * single tests then damage or overstate parts of them. The writer under test also supplies the
 * format bytes for the handmade files, so a fault there can show up in several tests. Loading is
 * checked both as one call and as the separate steps of open, seek, read and close, which depend
 * on that order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/wavfile.h"
#include "support/support.h"

using namespace orb::platform;

namespace {

// The string is built from the byte range, so zero bytes among the samples do not cut it short.
std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// RIFF stores sizes with the lowest byte first, so 0x7ffff000 is written as 00 F0 FF 7F whatever
// the byte order of the host.
void put_u32(std::string& out, uint32_t value) {
    for (int byte = 0; byte < 4; ++byte)
        out.push_back(static_cast<char>((value >> (8 * byte)) & 0xFF));
}

// The size field counts the body without its header or pad byte. The body "abc" is stored with
// size 3 but takes 4 + 4 + 3 + 1 = 12 bytes, since the next chunk has to start at an even offset.
// The id must have four characters, which is why "fmt " carries a blank.
std::string chunk(const char* id, const std::string& body) {
    std::string out(id, 4);
    put_u32(out, static_cast<uint32_t>(body.size()));
    out += body;
    if (body.size() & 1)
        out.push_back('\0');
    return out;
}

std::string riff(const std::string& form, const std::string& chunks) {
    std::string out = "RIFF";
    // The outer size covers the four-letter form name and the chunks, but not the eight bytes of
    // "RIFF" and the size itself.
    put_u32(out, static_cast<uint32_t>(4 + chunks.size()));
    return out + form + chunks;
}

// The 16 bytes of a PCM format chunk.
std::string pcm_fmt(uint32_t rate, uint16_t channels, uint16_t bits) {
    // 12 bytes of RIFF header and 8 of chunk header come before the format, so it lies at offsets
    // 20 to 35.
    const std::vector<uint8_t> wav = make_wav_file(host::pcm_format(rate, channels, bits), {});
    return std::string(wav.begin() + 20, wav.begin() + 36);
}

TEST(WavFile, WriterAndReaderRoundTrip) {
    orbtest::TempDir dir;
    struct Case {
        uint32_t rate;
        uint16_t channels;
        uint16_t bits;
        size_t bytes;
    };
    // The 1001-byte case has an odd size: the pad byte in the file must not be counted or returned
    // as data.
    for (const Case c : {Case{22050, 1, 16, 4410}, Case{11025, 1, 8, 1001}, Case{44100, 2, 16, 8}}) {
        std::vector<uint8_t> data(c.bytes);
        // The step of 31 is odd, so the byte values repeat only after 256 bytes, and data that is
        // shifted by a few bytes does not compare equal.
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<uint8_t>(i * 31 + 7);
        const std::string path =
            dir.write("Sound.WAV", text(make_wav_file(host::pcm_format(c.rate, c.channels, c.bits), data)));
        uint32_t size = 0;
        std::unique_ptr<WaveFormatBlock> format;
        std::vector<uint8_t> loaded;
        ASSERT_EQ(load_wav_file(dir.path() + "/sound.wav", size, format, loaded), 0)
            << "names match in any case";
        EXPECT_EQ(size, c.bytes);
        EXPECT_EQ(loaded, data);
        EXPECT_EQ(format->format.samples_per_sec, c.rate);
        EXPECT_EQ(format->format.channels, c.channels);
        EXPECT_EQ(format->format.bits_per_sample, c.bits);
        EXPECT_EQ(format->format.block_align, c.channels * c.bits / 8);
    }
}

TEST(WavFile, ChunksAreFoundPastOthersAndDataIsReadInPieces) {
    orbtest::TempDir dir;
    // An odd-sized chunk (with its pad byte) before the format, a list between format and data, and a
    // chunk after the data that must not be read as data.
    const std::string path =
        dir.write("a.wav", riff("WAVE", chunk("junk", "abc") + chunk("fmt ", pcm_fmt(8000, 1, 8)) +
                                            chunk("LIST", "INFOxxxx") + chunk("data", "0123456789") +
                                            chunk("cue ", "zzzz")));
    std::unique_ptr<RiffFile> file;
    std::unique_ptr<WaveFormatBlock> format;
    ChunkInfo riff_chunk;
    ASSERT_EQ(open_wav_file(path, file, format, riff_chunk), 0);
    EXPECT_EQ(format->format.samples_per_sec, 8000u);
    ChunkInfo data;
    ASSERT_EQ(seek_wav_data(*file, data, riff_chunk, 1), 0);
    EXPECT_EQ(data.size, 10u);
    // Two more bytes than the data holds: the dots left at the end prove that the reader did not
    // write past its ten bytes.
    std::string got(12, '.');
    uint32_t bytes_read = 0;
    EXPECT_EQ(read_wav_data(*file, 4, reinterpret_cast<uint8_t*>(got.data()), data, bytes_read), 0);
    EXPECT_EQ(bytes_read, 4u);
    // Reading counts the chunk's size down, so it holds what is left: 10 - 4 = 6. The next request
    // for 8 is cut to those 6 and does not run on into the chunk that follows.
    EXPECT_EQ(data.size, 6u);
    EXPECT_EQ(read_wav_data(*file, 8, reinterpret_cast<uint8_t*>(got.data() + 4), data, bytes_read), 0);
    EXPECT_EQ(bytes_read, 6u) << "fewer at the end of the data";
    EXPECT_EQ(got, "0123456789..");
    close_wav_file(file, format);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(format, nullptr);

    // A format other than PCM keeps its extra bytes.
    const std::string extra_fmt =
        pcm_fmt(22050, 1, 4).replace(0, 2, std::string("\x11\0", 2)) + std::string("\x02\0\xAB\xCD", 4);
    // The format's first two bytes become the tag 0x11, and a count of 2 with that many extra
    // bytes is appended. The string lengths are given explicitly because the literals contain zero
    // bytes.
    const std::string adpcm =
        dir.write("b.wav", riff("WAVE", chunk("fmt ", extra_fmt) + chunk("data", "xx")));
    ASSERT_EQ(open_wav_file(adpcm, file, format, riff_chunk), 0);
    EXPECT_EQ(format->format.format_tag, 0x11);
    EXPECT_EQ(format->extra, (std::vector<uint8_t>{0xAB, 0xCD}));
}

TEST(WavFile, AFileWrittenToAPipeKeepsTheWholeFramesThatArePresent) {
    orbtest::TempDir dir;
    // Writers that cannot seek back leave 0x7ffff000 in both sizes.
    const auto piped = [](uint16_t channels, const std::string& samples) {
        // The header is written by hand, since riff() and chunk() would fill in the true sizes.
        std::string out = "RIFF";
        put_u32(out, 0x7ffff000);
        out += "WAVE" + chunk("fmt ", pcm_fmt(22050, channels, 16)) + "data";
        put_u32(out, 0x7ffff000);
        return out + samples;
    };
    const struct {
        uint16_t channels;
        std::string samples;
        std::string kept;
    } cases[] = {{1, "abcde", "abcd"}, {2, "abcdefg", "abcd"}, {2, "abc", ""}};
    // A frame takes 2 bytes in mono and 4 in stereo at 16 bits. Five mono bytes are cut to 4 and
    // seven stereo bytes to 4, and three stereo bytes hold no whole frame, which still loads
    // successfully with size 0.
    for (const auto& c : cases) {
        const std::string path = dir.write("piped.wav", piped(c.channels, c.samples));
        uint32_t size = 7;
        std::unique_ptr<WaveFormatBlock> format;
        std::vector<uint8_t> data;
        ASSERT_EQ(load_wav_file(path, size, format, data), 0) << c.samples;
        EXPECT_EQ(size, c.kept.size());
        EXPECT_EQ(text(data), c.kept);
    }
}

TEST(WavFile, BrokenFilesGiveTheirCodes) {
    orbtest::TempDir dir;
    const std::string fmt = chunk("fmt ", pcm_fmt(22050, 1, 16));
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    };
    // The two damaged formats differ in kind: one chunk is complete but declares 14 bytes, too few
    // for a format, while the other declares 16 and the file ends after 6.
    const Case cases[] = {
        {"empty", "", RIFF_ERR_CHUNK_NOT_FOUND},
        {"not riff", "RIFX" + riff("WAVE", fmt).substr(4), WAV_ERR_NOT_WAVE},
        {"not wave", riff("AVI ", fmt), WAV_ERR_NOT_WAVE},
        {"no format", riff("WAVE", chunk("data", "ab")), RIFF_ERR_CHUNK_NOT_FOUND},
        {"format too small", riff("WAVE", chunk("fmt ", pcm_fmt(22050, 1, 16).substr(0, 14))),
         WAV_ERR_NOT_WAVE},
        {"format cut off", riff("WAVE", "fmt " + fmt.substr(4, 4) + fmt.substr(8, 6)), WAV_ERR_FORMAT_SHORT},
        {"no data", riff("WAVE", fmt), RIFF_ERR_CHUNK_NOT_FOUND},
    };
    for (const Case& c : cases) {
        const std::string path = dir.write(std::string(c.name) + ".wav", c.bytes);
        // The size starts at 7, so the zero checked below must have been written by the failing
        // load.
        uint32_t size = 7;
        std::unique_ptr<WaveFormatBlock> format;
        std::vector<uint8_t> data;
        EXPECT_EQ(load_wav_file(path, size, format, data), c.result) << c.name;
        EXPECT_EQ(size, 0u) << c.name;
        EXPECT_EQ(format, nullptr) << c.name;
        EXPECT_TRUE(data.empty()) << c.name;
    }
    uint32_t size = 0;
    std::unique_ptr<WaveFormatBlock> format;
    std::vector<uint8_t> data;
    // A missing file has its own code, while an empty one opens and fails at the search for its
    // first chunk.
    EXPECT_EQ(load_wav_file(dir.path() + "/none.wav", size, format, data), WAV_ERR_CANNOT_OPEN);
}

} // namespace
