/*
 * Reads WAV files through a buffered reader that walks their chunks, and builds such files in
 * memory. Opening checks the outer RIFF chunk and the format, and hands over the reader only when
 * both are good. Seeking then goes back to the first inner chunk and looks for the data, and each
 * read takes its bytes off the data chunk's size, so that record must be passed on from call to
 * call. The reader keeps its own position, which all these steps share; load_wav_file runs them in
 * order for a whole file.
 */
#include "platform/wavfile.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "host/paths.h"
#include "platform/binary_io.h"

namespace orb::platform {
namespace {

constexpr uint32_t READ_BUFFER_BYTES = 8192;
constexpr uint32_t RIFF_ID = four_cc("RIFF");
constexpr uint32_t LIST_ID = four_cc("LIST");

} // namespace

RiffFile::~RiffFile() {
    if (file != nullptr)
        std::fclose(file);
}

std::unique_ptr<RiffFile> RiffFile::open(const std::string& path) {
    std::FILE* opened = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
    if (opened == nullptr)
        return nullptr;
    // Stays -1 when the seek fails, so both failures end in the one check below.
    long length = -1;
    if (std::fseek(opened, 0, SEEK_END) == 0)
        length = std::ftell(opened);
    // Offsets inside a RIFF file are 32-bit.
    if (length < 0 || static_cast<unsigned long>(length) > 0xFFFFFFFFul) {
        std::fclose(opened);
        return nullptr;
    }
    std::unique_ptr<RiffFile> riff(new RiffFile);
    // Handed over before the buffer is allocated, so if that throws, the destructor still closes
    // the file.
    riff->file = opened;
    riff->file_length = static_cast<uint32_t>(length);
    riff->buffer.resize(READ_BUFFER_BYTES);
    return riff;
}

int RiffFile::seek(uint32_t offset) {
    // The end of the file itself is a valid position; a read there returns 0. The buffer is kept,
    // so moving about inside it costs no file access.
    if (offset > file_length)
        return RIFF_ERR_CANNOT_SEEK;
    file_position = offset;
    return 0;
}

uint32_t RiffFile::read(uint8_t* destination, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        // The buffer mirrors the file from `buffer_start` for `buffer_fill` bytes. With a full
        // buffer from 0, reading 8 bytes at 8188 takes 4 from it, refills at 8192 and takes the
        // other 4.
        if (file_position < buffer_start || file_position >= buffer_start + buffer_fill) {
            buffer_start = file_position;
            // Emptied first, so a failed seek or read cannot leave old bytes standing for the new
            // position.
            buffer_fill = 0;
            if (std::fseek(file, static_cast<long>(file_position), SEEK_SET) != 0)
                break;
            buffer_fill = static_cast<uint32_t>(std::fread(buffer.data(), 1, buffer.size(), file));
            if (buffer_fill == 0)
                break;
        }
        const uint32_t available = buffer_start + buffer_fill - file_position;
        const uint32_t take = std::min(count - done, available);
        std::memcpy(destination + done, buffer.data() + (file_position - buffer_start), take);
        done += take;
        file_position += take;
    }
    return done;
}

int RiffFile::descend(ChunkInfo& chunk, const ChunkInfo* parent, uint32_t flags) {
    // Chunks must end within both the file and the parent. The sums are made in 64 bits because a
    // size field near the 32-bit limit would wrap.
    uint64_t limit = file_length;
    if (parent != nullptr)
        limit = std::min<uint64_t>(limit, uint64_t{parent->data_offset} + parent->size);
    // `chunk` is both the request and the result; it is overwritten only on success.
    const uint32_t wanted = chunk.id;
    for (;;) {
        if (uint64_t{file_position} + 8 > limit)
            return RIFF_ERR_CHUNK_NOT_FOUND;
        uint8_t header[8];
        if (read(header, 8) != 8)
            return RIFF_ERR_CHUNK_NOT_FOUND;
        ByteReader fields(header, sizeof header);
        ChunkInfo found;
        found.id = fields.u32();
        found.size = fields.u32();
        // Taken before the form type is read, because a RIFF or LIST size counts those four bytes
        // too.
        found.data_offset = file_position;
        if (found.id == RIFF_ID || found.id == LIST_ID) {
            uint8_t form[4];
            if (read(form, 4) != 4)
                return RIFF_ERR_CHUNK_NOT_FOUND;
            found.form_type = ByteReader(form, sizeof form).u32();
        }
        if (!(flags & RIFF_FIND_CHUNK) || found.id == wanted) {
            chunk = found;
            return 0;
        }
        // Chunks start at even offsets: data at 36 with size 5 ends at 41, and the next header is
        // at 42. Counting from the data offset also skips a LIST whole, form type included. Each
        // pass moves on by at least the 8-byte header, so the search ends.
        const uint64_t next = uint64_t{found.data_offset} + found.size + (found.size & 1);
        if (next > limit)
            return RIFF_ERR_CHUNK_NOT_FOUND;
        file_position = static_cast<uint32_t>(next);
    }
}

int RiffFile::ascend(const ChunkInfo& chunk) {
    const uint64_t end = uint64_t{chunk.data_offset} + chunk.size + (chunk.size & 1);
    // A chunk whose pad byte is missing at the end of the file is still whole.
    if (end > file_length + uint64_t{1})
        return RIFF_ERR_CANNOT_SEEK;
    // Clamped so that a missing pad byte does not put the position past the end of the file.
    file_position = static_cast<uint32_t>(std::min<uint64_t>(end, file_length));
    return 0;
}

int open_wav_file(const std::string& name, std::unique_ptr<RiffFile>& file,
                  std::unique_ptr<WaveFormatBlock>& format, ChunkInfo& riff) {
    // Both results are emptied first and filled only at the very end, so any failure returns them
    // null.
    file.reset();
    format.reset();
    std::unique_ptr<RiffFile> opened = RiffFile::open(host::resolve_path(name));
    if (!opened)
        return WAV_ERR_CANNOT_OPEN;
    riff = ChunkInfo{};
    // Without the find flag the first chunk is taken whatever it is, and its id is checked
    // afterwards.
    if (const int result = opened->descend(riff, nullptr, 0); result != 0)
        return result;
    if (riff.id != RIFF_ID || riff.form_type != four_cc("WAVE"))
        return WAV_ERR_NOT_WAVE;
    ChunkInfo fmt;
    fmt.id = four_cc("fmt ");
    if (const int result = opened->descend(fmt, &riff, RIFF_FIND_CHUNK); result != 0)
        return result;
    // 16 bytes are the fields common to all formats; a shorter chunk would have the next chunk's
    // bytes read as format fields.
    if (fmt.size < 16)
        return WAV_ERR_NOT_WAVE;
    uint8_t head[16];
    if (opened->read(head, 16) != 16)
        return WAV_ERR_FORMAT_SHORT;
    ByteReader fields(head, sizeof head);
    const uint16_t tag = fields.u16();
    uint16_t extra_count = 0;
    // A PCM format has no count of extra bytes; for any other tag the count follows the 16 bytes
    // directly.
    if (tag != host::WAVE_FORMAT_PCM) {
        uint8_t count[2];
        if (opened->read(count, 2) != 2)
            return WAV_ERR_FORMAT_SHORT;
        extra_count = ByteReader(count, sizeof count).u16();
    }
    std::unique_ptr<WaveFormatBlock> block;
    try {
        block = std::make_unique<WaveFormatBlock>();
        block->extra.resize(extra_count);
    } catch (const std::bad_alloc&) {
        return WAV_ERR_OUT_OF_MEMORY;
    }
    host::WaveFormat& wave = block->format;
    wave.format_tag = tag;
    // The fields must be taken in file order, since the reader goes on from just after the tag.
    wave.channels = fields.u16();
    wave.samples_per_sec = fields.u32();
    wave.avg_bytes_per_sec = fields.u32();
    wave.block_align = fields.u16();
    wave.bits_per_sample = fields.u16();
    wave.extra_size = extra_count;
    if (opened->read(block->extra.data(), extra_count) != extra_count)
        return WAV_ERR_NOT_WAVE;
    // Skips whatever is left of the format chunk, and fails if the chunk claims to end beyond the
    // file.
    if (const int result = opened->ascend(fmt); result != 0)
        return result;
    file = std::move(opened);
    format = std::move(block);
    return 0;
}

int seek_wav_data(RiffFile& file, ChunkInfo& data, const ChunkInfo& riff, uint32_t block_align) {
    // Four bytes on is just past the form type. Starting there finds the data chunk wherever it
    // stands, and calling again rewinds to the start of the data.
    if (const int result = file.seek(riff.data_offset + 4); result != 0)
        return result;
    data = ChunkInfo{};
    data.id = four_cc("data");
    if (const int result = file.descend(data, &riff, RIFF_FIND_CHUNK); result != 0)
        return result;
    const uint32_t present = file.length() - file.position();
    // With 1003 bytes present and a block of 4, the size becomes 1000, so no partial frame is
    // played.
    if (data.size > present)
        data.size = block_align > 1 ? present - present % block_align : present;
    return 0;
}

int read_wav_data(RiffFile& file, uint32_t count, uint8_t* destination, ChunkInfo& data,
                  uint32_t& bytes_read) {
    // Once the data is used up this is 0, and the call succeeds with no bytes read; callers see
    // the end by `bytes_read`.
    const uint32_t wanted = std::min(count, data.size);
    bytes_read = file.read(destination, wanted);
    // Reduced by what was really read, so the next call goes on where this one stopped.
    data.size -= bytes_read;
    return bytes_read < wanted ? WAV_ERR_DATA_SHORT : 0;
}

void close_wav_file(std::unique_ptr<RiffFile>& file, std::unique_ptr<WaveFormatBlock>& format) {
    format.reset();
    file.reset();
}

int load_wav_file(const std::string& name, uint32_t& size, std::unique_ptr<WaveFormatBlock>& format,
                  std::vector<uint8_t>& data) {
    size = 0;
    data.clear();
    std::unique_ptr<RiffFile> file;
    ChunkInfo riff;
    if (const int result = open_wav_file(name, file, format, riff); result != 0)
        return result;
    ChunkInfo chunk;
    int result = seek_wav_data(*file, chunk, riff, format->format.block_align);
    if (result == 0) {
        try {
            // The size was already cut to what the file holds, so a false size field cannot ask
            // for more memory than that.
            data.resize(chunk.size);
        } catch (const std::bad_alloc&) {
            result = WAV_ERR_OUT_OF_MEMORY;
        }
    }
    uint32_t bytes_read = 0;
    if (result == 0)
        result = read_wav_data(*file, chunk.size, data.data(), chunk, bytes_read);
    // Closed before the result is looked at, so success and failure both pass through here.
    file.reset();
    if (result != 0) {
        format.reset();
        data.clear();
        // clear() alone keeps the memory; this asks for it to be given back.
        data.shrink_to_fit();
        return result;
    }
    size = bytes_read;
    return 0;
}

std::vector<uint8_t> make_wav_file(const host::WaveFormat& format, const std::vector<uint8_t>& data,
                                   const std::vector<uint8_t>& extra) {
    const bool pcm = format.format_tag == host::WAVE_FORMAT_PCM;
    // The 18 includes the two-byte extra count, which PCM leaves out; `extra` is ignored for PCM.
    const uint32_t fmt_size = pcm ? 16 : 18 + static_cast<uint32_t>(extra.size());
    const uint32_t data_size = static_cast<uint32_t>(data.size());
    // Everything after the RIFF size field: the form type, two 8-byte chunk headers, and both
    // chunks with their padding. PCM with 5 data bytes gives 4 + 8 + 16 + 8 + 5 + 1 = 42, in a
    // file of 50 bytes.
    const uint32_t riff_size = 4 + 8 + fmt_size + (fmt_size & 1) + 8 + data_size + (data_size & 1);
    ByteWriter out;
    out.u32(RIFF_ID);
    out.u32(riff_size);
    out.u32(four_cc("WAVE"));
    out.u32(four_cc("fmt "));
    out.u32(fmt_size);
    out.u16(format.format_tag);
    out.u16(format.channels);
    out.u32(format.samples_per_sec);
    out.u32(format.avg_bytes_per_sec);
    out.u16(format.block_align);
    out.u16(format.bits_per_sample);
    if (!pcm) {
        out.u16(static_cast<uint16_t>(extra.size()));
        out.bytes(extra);
        out.zeros(fmt_size & 1);
    }
    out.u32(four_cc("data"));
    out.u32(data_size);
    out.bytes(data);
    // The pad byte counts in the RIFF size but not in the data chunk's own size, matching how the
    // reader skips it.
    out.zeros(data_size & 1);
    return out.take();
}

} // namespace orb::platform
