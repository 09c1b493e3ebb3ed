/*
 * Works on text held whole in memory, with a cursor that the reading and writing calls move
 * forward. open_text_buffer loads a file, find_text_value looks for a key from the cursor on and
 * hands over to read_text_value, which cuts out one token and converts it to the kind asked for.
 * Because a search does not go back, keys have to be asked for in the order they stand in the
 * file. The line, byte and skip helpers work on a plain buffer and a cursor owned by the caller.
 */
#include "platform/keyvalue.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unistd.h>

#include "base/heap.h"
#include "host/paths.h"
#include "platform/files.h"

namespace orb::platform {
namespace {

// Every search stays inside [0, size): the text is not relied on to end in a zero byte.
bool in_set(const char* set, char c) {
    // strchr also finds the zero that ends the set, so a zero byte in the text must be ruled out
    // first or it would belong to every set. A null set counts as empty.
    return c != '\0' && set != nullptr && std::strchr(set, c) != nullptr;
}

bool starts_number(char c) {
    return c != '\0' && std::strchr("+-0123456789.", c) != nullptr;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool skips_like_space(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

// Past the blanks and the one sign a number may start with.
size_t number_start(std::string_view token, bool* negative) {
    // Only one sign is taken: "--5" stops at the second minus, finds no digit there and converts
    // to 0. The flag is written only when a sign is present, so callers start it at false.
    size_t at = 0;
    while (at < token.size() && skips_like_space(token[at]))
        ++at;
    if (at < token.size() && (token[at] == '+' || token[at] == '-'))
        *negative = token[at++] == '-';
    return at;
}

// The decimal conversion of the token's longest leading number: blanks, sign, digits, point, digits,
// exponent. Hexadecimal and the names of infinities are not numbers here.
double parse_double(std::string_view token) {
    bool negative = false;
    size_t at = number_start(token, &negative);
    // The number proper starts behind the sign, since from_chars refuses a leading plus. The sign
    // is put back at the end.
    const size_t start = at;
    size_t digits = 0;
    while (at < token.size() && is_digit(token[at]))
        ++at, ++digits;
    if (at < token.size() && token[at] == '.') {
        ++at;
        while (at < token.size() && is_digit(token[at]))
            ++at, ++digits;
    }
    if (digits == 0)
        return 0.0;
    // An exponent counts only with a digit in it: "2e+" is read as 2, "2e+3" as 2000.
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        size_t exponent = at + 1;
        if (exponent < token.size() && (token[exponent] == '+' || token[exponent] == '-'))
            ++exponent;
        if (exponent < token.size() && is_digit(token[exponent])) {
            at = exponent;
            while (at < token.size() && is_digit(token[at]))
                ++at;
        }
    }
    double value = 0.0;
    // The token is a view with no zero byte behind it, so the conversion gets an explicit end. On
    // a range error from_chars leaves the value unchanged, hence the second conversion below.
    const auto [end, error] = std::from_chars(token.data() + start, token.data() + at, value);
    if (error == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as the runtime's conversion does.
        const std::string number(token.substr(start, at - start));
        value = std::strtod(number.c_str(), nullptr);
    }
    return negative ? -value : value;
}

// Sign and digits, saturating at the ends of the 32-bit range.
int32_t parse_int(std::string_view token) {
    bool negative = false;
    size_t at = number_start(token, &negative);
    int64_t value = 0;
    for (; at < token.size() && is_digit(token[at]); ++at) {
        value = value * 10 + (token[at] - '0');
        // Clamping after each digit keeps the 64-bit value from overflowing however long the
        // number is. The cap is one above INT32_MAX so that "-2147483648" comes out exactly, while
        // "2147483648" is cut to 2147483647 below.
        if (value > int64_t{INT32_MAX} + 1)
            value = int64_t{INT32_MAX} + 1;
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        value = INT32_MAX;
    return static_cast<int32_t>(value);
}

} // namespace

// The old pointer is overwritten, not freed, so a buffer that is open must be closed before it is
// opened again.
void open_text_buffer(TextBuffer* buffer, const char* name) {
    // The size is the one of the block read, so the reader never looks past what was loaded.
    uint32_t size = 0;
    buffer->data = static_cast<char*>(load_file(resolve_data_path(name), &size));
    buffer->size = size;
    buffer->cursor = 0;
    buffer->reserved = 0;
}

void close_text_buffer(TextBuffer* buffer) {
    if (buffer->data != nullptr)
        base::free_memory(buffer->data);
    // A second close or a read after the close must not touch the freed block.
    buffer->data = nullptr;
    buffer->size = 0;
}

int find_text_value(TextBuffer* buffer, const char* key, int32_t kind, void* out, const char* separators,
                    const char* terminators) {
    if (buffer->data == nullptr || buffer->cursor >= buffer->size)
        return TEXT_NOT_READ;
    const std::string_view rest(buffer->data + buffer->cursor, buffer->size - buffer->cursor);
    // This is a plain substring search: the key "size" is also found inside "oversize". A key that
    // is not found leaves the cursor where it was, so another can be tried.
    const size_t found = rest.find(key);
    if (found == std::string_view::npos)
        return TEXT_NOT_READ;
    // The cursor stays behind the key even if reading the value then fails.
    buffer->cursor += static_cast<uint32_t>(found + std::strlen(key));
    if (buffer->cursor >= buffer->size)
        return TEXT_NOT_READ;
    return read_text_value(buffer, kind, out, separators, terminators);
}

int read_text_value(TextBuffer* buffer, int32_t kind, void* out, const char* separators,
                    const char* terminators) {
    if (kind < TEXT_DOUBLE || kind > TEXT_WORD || buffer->data == nullptr)
        return TEXT_NOT_READ;
    const char* text = buffer->data;
    const uint32_t size = buffer->size;
    uint32_t cursor = buffer->cursor;
    if (cursor >= size)
        return TEXT_NOT_READ;
    // Terminators are tested before separators, so a character in both sets ends the read. The
    // cursor stays on the terminator, and the same call repeated gives the same result until the
    // caller moves it.
    for (; cursor < size; ++cursor) {
        if (in_set(terminators, text[cursor])) {
            buffer->cursor = cursor;
            return TEXT_TERMINATOR;
        }
        if (!in_set(separators, text[cursor]))
            break;
    }
    buffer->cursor = cursor;

    // Whatever stands before the value (letters, terminators) is passed over.
    uint32_t start = cursor;
    // With separators " =" and a line feed, the text " = 640" plus a line feed read as TEXT_INT
    // starts at the 6, ends at the line feed and gives 640.
    for (; start < size; ++start) {
        const auto c = static_cast<unsigned char>(text[start]);
        const bool begins = kind == TEXT_WORD ? c >= 33 && c <= 126 && !in_set(separators, text[start])
                                              : starts_number(text[start]);
        if (begins)
            break;
    }
    if (start >= size)
        return TEXT_NOT_READ;
    buffer->cursor = start;
    // Only separators end the token; a terminator inside it becomes part of the value.
    uint32_t end = start + 1;
    while (end < size && !in_set(separators, text[end]))
        ++end;
    if (end >= size)
        return TEXT_NOT_READ; // a value must be followed by a separator
    // The cursor moves before the length check, so an overlong value is passed over and the next
    // read starts behind it.
    buffer->cursor = end;
    const std::string_view token(text + start, end - start);
    if (token.size() >= TEXT_TOKEN_SIZE)
        return TEXT_NOT_READ;

    switch (kind) {
    case TEXT_DOUBLE: {
        const double value = parse_double(token);
        // Copying bytes puts no alignment demand on the caller's memory.
        std::memcpy(out, &value, sizeof value);
        break;
    }
    case TEXT_FLOAT: {
        const auto value = static_cast<float>(parse_double(token));
        std::memcpy(out, &value, sizeof value);
        break;
    }
    case TEXT_INT: {
        const int32_t value = parse_int(token);
        std::memcpy(out, &value, sizeof value);
        break;
    }
    default: {
        auto* word = static_cast<char*>(out);
        std::memcpy(word, token.data(), token.size());
        word[token.size()] = '\0';
        break;
    }
    }
    return TEXT_READ;
}

// A line longer than the maximum is handed out in pieces over several calls. The two extra bytes
// hold the line feed and the closing zero. The last line is in the destination even though null is
// returned, so the caller must use it before stopping.
char* read_text_line(char* destination, int32_t maximum, const char* text, uint32_t size, uint32_t* cursor) {
    int32_t copied = 0;
    while (*cursor < size && copied < maximum) {
        const char c = text[*cursor];
        if (c == '\n')
            break;
        ++*cursor;
        if (c != '\r')
            destination[copied++] = c;
    }
    if (*cursor < size && text[*cursor] == '\n') {
        destination[copied++] = '\n';
        ++*cursor;
    }
    destination[copied] = '\0';
    return *cursor < size ? destination : nullptr;
}

// No closing zero is written. Text that exactly fills the buffer also returns false, as the cursor
// then equals the limit.
bool write_text_line(const char* string, char* buffer, uint32_t limit, uint32_t* cursor) {
    if (*cursor >= limit)
        return false;
    for (; *string != '\0' && *cursor < limit; ++string) {
        if (*string == '\n' || *string == '\r') {
            buffer[(*cursor)++] = '\n';
            if (*cursor < limit)
                buffer[(*cursor)++] = '\r';
        } else {
            buffer[(*cursor)++] = *string;
        }
    }
    return *cursor < limit;
}

// The caller makes sure that n bytes fit behind the cursor; a count below 1 copies nothing and
// leaves the cursor alone.
int32_t put_text_bytes(char* buffer, const char* source, int32_t n, uint32_t* cursor) {
    if (n < 1)
        return 0;
    std::memcpy(buffer + *cursor, source, static_cast<size_t>(n));
    *cursor += static_cast<uint32_t>(n);
    return n;
}

int32_t get_text_bytes(char* destination, const char* text, int32_t n, uint32_t* cursor) {
    if (n < 1)
        return 0;
    std::memcpy(destination, text + *cursor, static_cast<size_t>(n));
    *cursor += static_cast<uint32_t>(n);
    return n;
}

bool is_newline(char c) {
    return c == '\n' || c == '\r';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// Stops on the line end, not behind it; skip_newlines then leads to the next line that is not
// empty.
int skip_to_line_end(const char* text, uint32_t* cursor, uint32_t limit) {
    for (; *cursor < limit; ++*cursor)
        if (is_newline(text[*cursor]))
            return 1;
    return 0;
}

int skip_newlines(const char* text, uint32_t* cursor, uint32_t limit) {
    while (*cursor < limit && is_newline(text[*cursor]))
        ++*cursor;
    return *cursor < limit ? 1 : 0;
}

int skip_blanks(const char* text, uint32_t* cursor, uint32_t limit) {
    while (*cursor < limit && is_blank(text[*cursor]))
        ++*cursor;
    return *cursor < limit ? 1 : 0;
}

bool enter_directory(const char* path) {
    if (path == nullptr || path[0] == '\0')
        return false;
    const std::string resolved = host::resolve_path(path);
    // The change holds for the whole process, so relative paths used later start from the new
    // directory.
    return !resolved.empty() && ::chdir(resolved.c_str()) == 0;
}

} // namespace orb::platform
