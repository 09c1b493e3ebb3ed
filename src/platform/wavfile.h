// WAV files: RIFF "WAVE" with a "fmt " chunk and a "data" chunk, read through a buffered chunk reader
// (open, find the format, seek to the data, read it in pieces), and the writer that makes them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "host/sound_device.h"

namespace orb::platform {

// Results of the WAV routines: 0, a chunk reader error passed on, or one of these.
inline constexpr int WAV_ERR_OUT_OF_MEMORY = 57344;
inline constexpr int WAV_ERR_CANNOT_OPEN = 57600;
inline constexpr int WAV_ERR_NOT_WAVE = 57601;
inline constexpr int WAV_ERR_FORMAT_SHORT = 57602;
inline constexpr int WAV_ERR_DATA_SHORT = 57603;

// Chunk reader errors.
inline constexpr int RIFF_ERR_CANNOT_SEEK = 263;
inline constexpr int RIFF_ERR_CHUNK_NOT_FOUND = 265;

constexpr uint32_t four_cc(const char (&text)[5]) {
    return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
           uint32_t(uint8_t(text[3])) << 24;
}

// A chunk as the reader found it: `size` counts the data bytes (for the data chunk, those still to be
// read); `data_offset` is the file offset of its data (for RIFF, of the form type).
struct ChunkInfo {
    uint32_t id = 0;
    uint32_t size = 0;
    uint32_t form_type = 0;
    uint32_t data_offset = 0;
};

inline constexpr uint32_t RIFF_FIND_CHUNK = 0x10;

// A file read through an 8 KB buffer, chunk by chunk.
class RiffFile {
public:
    ~RiffFile();
    // Null when the file cannot be opened.
    static std::unique_ptr<RiffFile> open(const std::string& path);

    // Reads the chunk header at the current position; with RIFF_FIND_CHUNK, skips chunks until one with
    // `chunk.id` (within `parent` when given). Leaves the position at the chunk's data (past a RIFF
    // chunk's form type).
    int descend(ChunkInfo& chunk, const ChunkInfo* parent, uint32_t flags);
    // Moves past the end of the chunk (and its pad byte).
    int ascend(const ChunkInfo& chunk);
    int seek(uint32_t offset);
    // Bytes read, fewer at the end of the file.
    uint32_t read(uint8_t* destination, uint32_t count);
    uint32_t position() const { return file_position; }
    uint32_t length() const { return file_length; }

private:
    RiffFile() = default;
    std::FILE* file = nullptr;
    uint32_t file_length = 0;
    uint32_t file_position = 0;
    std::vector<uint8_t> buffer;
    uint32_t buffer_start = 0;
    uint32_t buffer_fill = 0;
};

// The format block: the wave format and the bytes that follow it in the file.
struct WaveFormatBlock {
    host::WaveFormat format;
    std::vector<uint8_t> extra;
};

// Opens a WAV file and reads its format; on failure nothing is left open.
int open_wav_file(const std::string& name, std::unique_ptr<RiffFile>& file,
                  std::unique_ptr<WaveFormatBlock>& format, ChunkInfo& riff);
// Finds the data chunk; its record then counts the bytes still to be read. A chunk that claims more than
// the file holds (a WAV written to a pipe cannot know its size) counts the whole frames of
// `block_align` bytes that are there.
int seek_wav_data(RiffFile& file, ChunkInfo& data, const ChunkInfo& riff, uint32_t block_align);
// Reads up to `count` bytes of the data left; fewer at its end. WAV_ERR_DATA_SHORT when the file ends
// before the data chunk does (with what could be read).
int read_wav_data(RiffFile& file, uint32_t count, uint8_t* destination, ChunkInfo& data,
                  uint32_t& bytes_read);
void close_wav_file(std::unique_ptr<RiffFile>& file, std::unique_ptr<WaveFormatBlock>& format);
// Reads a whole WAV file; the file is always closed, and on failure nothing is returned.
int load_wav_file(const std::string& name, uint32_t& size, std::unique_ptr<WaveFormatBlock>& format,
                  std::vector<uint8_t>& data);

// The bytes of a WAV file: "RIFF", "WAVE", a "fmt " chunk (18 bytes and the extra bytes when the format
// is not PCM) and the "data" chunk.
std::vector<uint8_t> make_wav_file(const host::WaveFormat& format, const std::vector<uint8_t>& data,
                                   const std::vector<uint8_t>& extra = {});

} // namespace orb::platform
