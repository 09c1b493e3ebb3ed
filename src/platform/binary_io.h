// Little-endian values in files, one byte at a time so that any position and any host byte order work.
// Every file format of the game is read and written field by field through these: ByteReader over a
// loaded file and ByteWriter into a buffer that write_file saves are the checked forms; the stream and
// file-handle families are the raw forms, which report nothing and read missing bytes as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace orb::platform {

// Reads values from a byte span. A read that would run past the end reads nothing, returns 0 (or an
// empty result) and marks the reader failed; once failed, every later read fails too, so a loader may
// read a whole record and check ok() once.
class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}
    ByteReader(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data), size) {}

    uint8_t u8();
    int8_t i8() { return static_cast<int8_t>(u8()); }
    uint16_t u16();
    int16_t i16() { return static_cast<int16_t>(u16()); }
    uint32_t u32();
    int32_t i32() { return static_cast<int32_t>(u32()); }
    // The four bytes as a float's bits.
    float f32();
    // Copies `count` bytes; false (the output untouched) when fewer remain.
    bool bytes(void* out, size_t count);
    // The next `count` bytes in place; empty when fewer remain.
    std::span<const uint8_t> view(size_t count);
    // Text ended by a zero byte, which is consumed; fails when no zero byte follows.
    std::string string_z();
    // A field of `field_size` bytes holding text up to its first zero byte (or the whole field).
    std::string fixed_text(size_t field_size);
    bool skip(size_t count);
    // Moves to an absolute position; a position beyond the end fails.
    bool seek(size_t position);

    size_t position() const { return position_; }
    size_t size() const { return data_.size(); }
    size_t remaining() const { return data_.size() - position_; }
    // True while no read ran past the end.
    bool ok() const { return ok_; }
    // True when `count` more bytes can be read.
    bool has(size_t count) const { return ok_ && remaining() >= count; }

private:
    const uint8_t* take(size_t count);

    std::span<const uint8_t> data_;
    size_t position_ = 0;
    bool ok_ = true;
};

// Appends values to a growing byte buffer.
class ByteWriter {
public:
    void u8(uint8_t value) { data_.push_back(value); }
    void i8(int8_t value) { u8(static_cast<uint8_t>(value)); }
    void u16(uint16_t value);
    void i16(int16_t value) { u16(static_cast<uint16_t>(value)); }
    void u32(uint32_t value);
    void i32(int32_t value) { u32(static_cast<uint32_t>(value)); }
    // The float's bits.
    void f32(float value);
    void bytes(const void* data, size_t count);
    void bytes(std::span<const uint8_t> data) { bytes(data.data(), data.size()); }
    void zeros(size_t count) { data_.resize(data_.size() + count, 0); }
    // The text and a zero byte.
    void string_z(std::string_view text);
    // A field of `field_size` bytes: the text cut to leave room for its zero byte, then zeros.
    void fixed_text(std::string_view text, size_t field_size);
    // Overwrites a value written earlier (a size or offset known only later); false when it does not fit.
    bool patch_u32(size_t position, uint32_t value);

    size_t size() const { return data_.size(); }
    const std::vector<uint8_t>& data() const { return data_; }
    std::vector<uint8_t> take() { return std::move(data_); }

private:
    std::vector<uint8_t> data_;
};

// Stream family, over the runtime's buffered streams.
uint8_t fread_byte(std::FILE* stream);
size_t fwrite_byte(std::FILE* stream, uint8_t value);
uint16_t fread_word(std::FILE* stream);
void fwrite_word(std::FILE* stream, uint16_t value);
uint32_t fread_dword(std::FILE* stream);
void fwrite_dword(std::FILE* stream, uint32_t value);
float fread_float(std::FILE* stream);
size_t fread_block(std::FILE* stream, void* buffer, size_t count);
size_t fwrite_block(std::FILE* stream, const void* buffer, size_t count);
// A new block of `count` bytes filled from the stream (bytes the stream lacks are 0).
std::unique_ptr<uint8_t[]> fread_new_block(std::FILE* stream, size_t count);
// The text and its zero byte; returns the bytes written.
size_t fwrite_string(std::FILE* stream, const char* text);

// File-handle family: every byte is its own read or write of the file.
uint8_t read_file_byte(FileHandle handle);
void write_file_byte(FileHandle handle, uint8_t value);
uint16_t read_file_word(FileHandle handle);
void write_file_word(FileHandle handle, uint16_t value);
uint32_t read_file_dword(FileHandle handle);
void write_file_dword(FileHandle handle, uint32_t value);
float read_file_float(FileHandle handle);
// Not the float's bits: the value truncated toward zero to a 32-bit integer (1.75 is written as 1).
void write_file_float(FileHandle handle, float value);
int32_t read_file_block(FileHandle handle, void* buffer, int32_t count);
int32_t write_file_block(FileHandle handle, const void* buffer, int32_t count);
void read_file_words(FileHandle handle, uint16_t* values, int32_t count);
void write_file_words(FileHandle handle, const uint16_t* values, int32_t count);
void read_file_dwords(FileHandle handle, uint32_t* values, int32_t count);
void write_file_dwords(FileHandle handle, const uint32_t* values, int32_t count);
void read_file_floats(FileHandle handle, float* values, int32_t count);
void write_file_floats(FileHandle handle, const float* values, int32_t count);

// The float truncated toward zero as the processor's conversion does: out of range or NaN gives
// -2147483648.
int32_t truncate_to_int32(float value);

} // namespace orb::platform
