// A reader for text files held whole in memory: search a key from a moving cursor and read the value
// behind it as a number or a word, with caller-given separator and terminator character sets (each a
// zero-terminated string of its characters). Also a line reader and a few cursor helpers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orb::platform {

struct TextBuffer {
    char* data = nullptr; // tracked block, a zero byte after the text
    uint32_t size = 0;
    uint32_t cursor = 0; // offset of the next read
    uint32_t reserved = 0;
};

// Value kinds and what `out` must hold for each.
inline constexpr int32_t TEXT_DOUBLE = 0; // double
inline constexpr int32_t TEXT_FLOAT = 1;  // float
inline constexpr int32_t TEXT_INT = 2;    // int32_t
inline constexpr int32_t TEXT_WORD = 3;   // char[TEXT_TOKEN_SIZE]
// A value holds at most 255 characters; a longer one is not read.
inline constexpr size_t TEXT_TOKEN_SIZE = 256;

// Results of the value readers.
inline constexpr int TEXT_NOT_READ = 0;
inline constexpr int TEXT_READ = 1;
inline constexpr int TEXT_TERMINATOR = 2; // a terminator stood before any value

// Loads the file through the data path; a missing file is fatal.
void open_text_buffer(TextBuffer* buffer, const char* name);
// Frees the text; the buffer then reads as empty.
void close_text_buffer(TextBuffer* buffer);
// Finds the key from the cursor on and reads the value behind it.
int find_text_value(TextBuffer* buffer, const char* key, int32_t kind, void* out, const char* separators,
                    const char* terminators);
int read_text_value(TextBuffer* buffer, int32_t kind, void* out, const char* separators,
                    const char* terminators);

// Copies one line (a carriage return dropped, the line feed kept) of at most `maximum` characters;
// the destination holds maximum + 2 bytes. Returns the destination while text remains, else null.
char* read_text_line(char* destination, int32_t maximum, const char* text, uint32_t size, uint32_t* cursor);
// Writes the string into a buffer of `limit` bytes, each line feed or carriage return as the pair LF CR;
// nothing is written at or past the limit. True while the cursor is below the limit.
bool write_text_line(const char* string, char* buffer, uint32_t limit, uint32_t* cursor);
int32_t put_text_bytes(char* buffer, const char* source, int32_t n, uint32_t* cursor);
int32_t get_text_bytes(char* destination, const char* text, int32_t n, uint32_t* cursor);
bool is_newline(char c);
bool is_blank(char c);
// 1 when the cursor stops on a line end (respectively after the run of line ends or blanks) before the
// limit; 0 when the text up to the limit ran out.
int skip_to_line_end(const char* text, uint32_t* cursor, uint32_t limit);
int skip_newlines(const char* text, uint32_t* cursor, uint32_t limit);
int skip_blanks(const char* text, uint32_t* cursor, uint32_t limit);
// Makes the directory the process's current directory; false for an empty path or on failure.
bool enter_directory(const char* path);

} // namespace orb::platform
