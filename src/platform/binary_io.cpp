/*
 * Turns integers, floats, text and raw blocks into bytes and back by shifting, over memory, stdio
 * streams and file handles. In the memory reader most reads go through take, which checks the
 * length, moves the position and sets the lasting failure mark; the writer appends, and only
 * patch_u32 goes back over earlier bytes. Stream and handle words and dwords are put together from
 * single-byte transfers, so a missing byte leaves a gap of zero bits inside the value. Blocks go
 * over in one call and return the number of bytes moved.
 */
#include "platform/binary_io.h"

#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace orb::platform {
namespace {

// A read or write, made again for as long as a signal interrupts it.
template <typename Call> ssize_t uninterrupted(Call call) {
    ssize_t moved;
    do {
        // A signal that arrives before any byte has moved gives -1 with EINTR and the call is made
        // again. Other errors and short counts go straight back to the caller.
        moved = call();
    } while (moved < 0 && errno == EINTR);
    return moved;
}

// One byte per system call; a byte that cannot be read is 0.
uint8_t read_one(FileHandle handle) {
    // Set beforehand because at end of file read returns 0 and stores nothing.
    uint8_t byte = 0;
    if (const int fd = file_descriptor(handle); fd >= 0)
        uninterrupted([&] { return ::read(fd, &byte, 1); });
    return byte;
}

void write_one(FileHandle handle, uint8_t byte) {
    if (const int fd = file_descriptor(handle); fd >= 0)
        uninterrupted([&] { return ::write(fd, &byte, 1); });
}

// Arrays go value by value, each in the file's byte order.
template <auto read_value, typename Value> void read_values(FileHandle handle, Value* values, int32_t count) {
    // A count of zero or less transfers nothing.
    for (int32_t index = 0; index < count; ++index)
        values[index] = read_value(handle);
}

template <auto write_value, typename Value>
void write_values(FileHandle handle, const Value* values, int32_t count) {
    for (int32_t index = 0; index < count; ++index)
        write_value(handle, values[index]);
}

uint8_t stream_byte(std::FILE* stream) {
    // Kept as an int until the test, so that a real byte of 255 is not mistaken for EOF.
    const int value = std::fgetc(stream);
    return value == EOF ? 0 : static_cast<uint8_t>(value);
}

} // namespace

// ByteReader

const uint8_t* ByteReader::take(size_t count) {
    // The length is tested before anything moves. With 3 bytes left, take(4) returns null, the
    // position stays where it was and ok_ turns false, which makes has refuse even the 3 bytes
    // that remain.
    if (!has(count)) {
        ok_ = false;
        return nullptr;
    }
    const uint8_t* at = data_.data() + position_;
    position_ += count;
    return at;
}

uint8_t ByteReader::u8() {
    const uint8_t* at = take(1);
    return at != nullptr ? at[0] : 0;
}

uint16_t ByteReader::u16() {
    const uint8_t* at = take(2);
    // The bytes 34 12 give 0x1234. The shift works on an int, hence the cast back.
    return at != nullptr ? static_cast<uint16_t>(at[0] | at[1] << 8) : 0;
}

uint32_t ByteReader::u32() {
    const uint8_t* at = take(4);
    if (at == nullptr)
        return 0;
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t{at[0]} | uint32_t{at[1]} << 8 | uint32_t{at[2]} << 16 | uint32_t{at[3]} << 24;
}

float ByteReader::f32() {
    return std::bit_cast<float>(u32());
}

bool ByteReader::bytes(void* out, size_t count) {
    const uint8_t* at = take(count);
    if (at == nullptr)
        return false;
    // A zero count skips the copy, so out may be null in that case.
    if (count > 0)
        std::memcpy(out, at, count);
    return true;
}

// The span points into the reader's own data and is valid only as long as that data lives.
std::span<const uint8_t> ByteReader::view(size_t count) {
    const uint8_t* at = take(count);
    return at != nullptr ? std::span<const uint8_t>(at, count) : std::span<const uint8_t>();
}

std::string ByteReader::string_z() {
    if (!ok_)
        return {};
    const uint8_t* start = data_.data() + position_;
    const void* zero = std::memchr(start, 0, remaining());
    // Without a terminator the reader fails but the position stays at the start of the text.
    if (zero == nullptr) {
        ok_ = false;
        return {};
    }
    const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(zero) - start);
    // For the bytes 'A' 'B' 0 the length is 2 and the position moves by 3, past the terminator
    // that the returned string leaves out.
    position_ += length + 1;
    return std::string(reinterpret_cast<const char*>(start), length);
}

std::string ByteReader::fixed_text(size_t field_size) {
    const uint8_t* at = take(field_size);
    if (at == nullptr)
        return {};
    // The position is already past the whole field, so the next read is aligned whatever the text
    // length. An 8-byte field holding "AB" and zeros gives 2 characters and still uses up 8 bytes.
    const void* zero = std::memchr(at, 0, field_size);
    const size_t length =
        zero != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(zero) - at) : field_size;
    return std::string(reinterpret_cast<const char*>(at), length);
}

bool ByteReader::skip(size_t count) {
    return take(count) != nullptr;
}

bool ByteReader::seek(size_t position) {
    // A failed reader cannot be revived by seeking. A position equal to the size is accepted and
    // leaves nothing to read.
    if (!ok_ || position > data_.size()) {
        ok_ = false;
        return false;
    }
    position_ = position;
    return true;
}

// ByteWriter

void ByteWriter::u16(uint16_t value) {
    u8(static_cast<uint8_t>(value));
    u8(static_cast<uint8_t>(value >> 8));
}

void ByteWriter::u32(uint32_t value) {
    // Lowest byte first: 0x11223344 is appended as 44 33 22 11.
    for (int shift = 0; shift < 32; shift += 8)
        u8(static_cast<uint8_t>(value >> shift));
}

void ByteWriter::f32(float value) {
    u32(std::bit_cast<uint32_t>(value));
}

void ByteWriter::bytes(const void* data, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The source must not lie inside this writer's own buffer, since the insertion may move it.
    if (count > 0)
        data_.insert(data_.end(), bytes, bytes + count);
}

void ByteWriter::string_z(std::string_view text) {
    bytes(text.data(), text.size());
    u8(0);
}

void ByteWriter::fixed_text(std::string_view text, size_t field_size) {
    // A field of no bytes has no room for a terminator, and field_size - 1 below would wrap to a
    // huge number.
    if (field_size == 0)
        return;
    // In a field of 8, a text of 10 characters is cut to 7 and gets one zero, while "AB" is
    // followed by 6 zeros.
    const size_t length = std::min(text.size(), field_size - 1);
    bytes(text.data(), length);
    zeros(field_size - length);
}

bool ByteWriter::patch_u32(size_t position, uint32_t value) {
    // The position is compared first because the subtraction is unsigned and would wrap. In a
    // buffer of 10 bytes, 6 is the last position that fits.
    if (position > data_.size() || data_.size() - position < 4)
        return false;
    for (int index = 0; index < 4; ++index)
        data_[position + static_cast<size_t>(index)] = static_cast<uint8_t>(value >> (8 * index));
    return true;
}

// Stream family

uint8_t fread_byte(std::FILE* stream) {
    return stream_byte(stream);
}

size_t fwrite_byte(std::FILE* stream, uint8_t value) {
    return std::fwrite(&value, 1, 1, stream);
}

uint16_t fread_word(std::FILE* stream) {
    // Read in a statement of its own: the operands of | have no fixed order, so two reads in one
    // expression could swap the bytes.
    const uint16_t low = stream_byte(stream);
    return static_cast<uint16_t>(low | stream_byte(stream) << 8);
}

void fwrite_word(std::FILE* stream, uint16_t value) {
    fwrite_byte(stream, static_cast<uint8_t>(value));
    fwrite_byte(stream, static_cast<uint8_t>(value >> 8));
}

uint32_t fread_dword(std::FILE* stream) {
    uint32_t value = 0;
    for (int shift = 0; shift < 32; shift += 8)
        value |= uint32_t{stream_byte(stream)} << shift;
    return value;
}

void fwrite_dword(std::FILE* stream, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        fwrite_byte(stream, static_cast<uint8_t>(value >> shift));
}

float fread_float(std::FILE* stream) {
    return std::bit_cast<float>(fread_dword(stream));
}

size_t fread_block(std::FILE* stream, void* buffer, size_t count) {
    return std::fread(buffer, 1, count, stream);
}

size_t fwrite_block(std::FILE* stream, const void* buffer, size_t count) {
    return std::fwrite(buffer, 1, count, stream);
}

std::unique_ptr<uint8_t[]> fread_new_block(std::FILE* stream, size_t count) {
    auto block = std::make_unique<uint8_t[]>(count); // zero-filled
    std::fread(block.get(), 1, count, stream);
    return block;
}

size_t fwrite_string(std::FILE* stream, const char* text) {
    // The text must be non-null and end in a zero byte, as strlen finds its length.
    return std::fwrite(text, 1, std::strlen(text) + 1, stream);
}

// File-handle family

uint8_t read_file_byte(FileHandle handle) {
    return read_one(handle);
}

void write_file_byte(FileHandle handle, uint8_t value) {
    write_one(handle, value);
}

uint16_t read_file_word(FileHandle handle) {
    // The low byte needs its own statement here too, to keep the two reads in file order.
    const uint16_t low = read_one(handle);
    return static_cast<uint16_t>(low | read_one(handle) << 8);
}

void write_file_word(FileHandle handle, uint16_t value) {
    write_one(handle, static_cast<uint8_t>(value));
    write_one(handle, static_cast<uint8_t>(value >> 8));
}

uint32_t read_file_dword(FileHandle handle) {
    uint32_t value = 0;
    // Four system calls. If one fails, its eight bits stay 0 and the following bytes are still
    // tried.
    for (int shift = 0; shift < 32; shift += 8)
        value |= uint32_t{read_one(handle)} << shift;
    return value;
}

void write_file_dword(FileHandle handle, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        write_one(handle, static_cast<uint8_t>(value >> shift));
}

float read_file_float(FileHandle handle) {
    return std::bit_cast<float>(read_file_dword(handle));
}

// The range is tested before the cast because C++ leaves the conversion of an out-of-range float
// undefined. The lower bound is the next float below -2^31, so -2^31 itself still converts, and
// the negated test also catches NaN. For example, -1.75 gives -1 and 3e9 gives INT32_MIN.
int32_t truncate_to_int32(float value) {
    // 2^31 is exact as a float; anything from it up, or NaN, is out of range.
    if (!(value > -2147483904.0f && value < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void write_file_float(FileHandle handle, float value) {
    // -1.75 becomes -1 and goes out as FF FF FF FF. Whoever reads it back needs a signed dword,
    // since read_file_float would take those bytes as a float's bits.
    write_file_dword(handle, static_cast<uint32_t>(truncate_to_int32(value)));
}

int32_t read_file_block(FileHandle handle, void* buffer, int32_t count) {
    const int fd = file_descriptor(handle);
    if (fd < 0 || count < 1)
        return 0;
    const ssize_t got = uninterrupted([&] { return ::read(fd, buffer, static_cast<size_t>(count)); });
    // End of file and an error both come back as 0. A short read is not continued, so compare the
    // result with count.
    return got > 0 ? static_cast<int32_t>(got) : 0;
}

int32_t write_file_block(FileHandle handle, const void* buffer, int32_t count) {
    const int fd = file_descriptor(handle);
    if (fd < 0 || count < 1)
        return 0;
    // A partial write is not resumed either; the caller sees it only in the returned count.
    const ssize_t put = uninterrupted([&] { return ::write(fd, buffer, static_cast<size_t>(count)); });
    return put > 0 ? static_cast<int32_t>(put) : 0;
}

void read_file_words(FileHandle handle, uint16_t* values, int32_t count) {
    read_values<read_file_word>(handle, values, count);
}

void write_file_words(FileHandle handle, const uint16_t* values, int32_t count) {
    write_values<write_file_word>(handle, values, count);
}

void read_file_dwords(FileHandle handle, uint32_t* values, int32_t count) {
    read_values<read_file_dword>(handle, values, count);
}

void write_file_dwords(FileHandle handle, const uint32_t* values, int32_t count) {
    write_values<write_file_dword>(handle, values, count);
}

void read_file_floats(FileHandle handle, float* values, int32_t count) {
    read_values<read_file_float>(handle, values, count);
}

void write_file_floats(FileHandle handle, const float* values, int32_t count) {
    write_values<write_file_float>(handle, values, count);
}

} // namespace orb::platform
