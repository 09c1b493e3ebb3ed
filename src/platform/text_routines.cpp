/*
 * Scans, copies and tidies text with no state kept between calls. Most routines walk the text once
 * and return a pointer into it, a count or an index. The word routines split at the blank alone,
 * so two blanks in a row enclose an empty word, while the white-space routines also take the
 * control characters 9 to 13.
 */
#include "platform/text_routines.h"

#include <cstring>

namespace orb::platform {

std::unique_ptr<char[]> duplicate_string(const char* text) {
    if (text == nullptr)
        return nullptr;
    const size_t size = std::strlen(text) + 1;
    auto copy = std::make_unique<char[]>(size);
    std::memcpy(copy.get(), text, size);
    return copy;
}

bool is_white_space(char c) {
    return c == ' ' || (c >= 9 && c <= 13);
}

bool is_word_char(char c) {
    return c != '\0' && !is_white_space(c);
}

bool begins_with(const char* text, const char* prefix) {
    while (*prefix != '\0' && *text == *prefix) {
        ++text;
        ++prefix;
    }
    return *prefix == '\0';
}

char* collapse_whitespace(char* text, char separator) {
    // Writing in place works because `write` never passes `read`: each character read stores at
    // most one. With separator '_', "  a  b " becomes "a_b_" and then loses its last '_'.
    char* write = text;
    bool after_space = true; // so leading white space is dropped
    for (const char* read = text; *read != '\0'; ++read) {
        if (!is_white_space(*read)) {
            *write++ = *read;
            after_space = false;
        } else {
            if (!after_space)
                *write++ = separator;
            after_space = true;
        }
    }
    // Text of nothing but white space leaves `write` at the start, where there is no separator to
    // take back.
    if (after_space && write != text)
        --write; // the separator written for the trailing run
    *write = '\0';
    return text;
}

const char* file_name_part(const char* path) {
    const char* slash = std::strrchr(path, '\\');
    return slash != nullptr ? slash + 1 : path;
}

const char* file_extension(const char* name) {
    const char* dot = std::strrchr(name, '.');
    return dot != nullptr ? dot + 1 : name;
}

int32_t count_words(const char* text) {
    // Starts at 1, so empty text counts as one word and "a  b" as three.
    int32_t words = 1;
    for (; *text != '\0'; ++text)
        if (*text == ' ')
            ++words;
    return words;
}

const char* skip_words(const char* text, int32_t n) {
    for (; n > 0; --n) {
        const char* blank = std::strchr(text, ' ');
        if (blank == nullptr)
            return text + std::strlen(text);
        text = blank + 1;
    }
    return text;
}

const char* last_word(const char* text) {
    const char* blank = std::strrchr(text, ' ');
    return blank != nullptr ? blank + 1 : text;
}

const char* last_blank_before(const char* start, const char* end) {
    // Fewer than two characters leave nothing to scan, and `end - 2` would fall before `start`.
    if (end - start < 2)
        return start;
    // The character just before `end` is skipped, so a blank there is not the one found.
    for (const char* at = end - 2;; --at) {
        if (*at == ' ')
            return at + 1;
        if (at == start)
            return start;
    }
}

int32_t find_word(const char* text, const char* prefix) {
    const size_t length = std::strlen(prefix);
    for (int32_t index = 0;; ++index) {
        if (std::strncmp(text, prefix, length) == 0)
            return index;
        const char* blank = std::strchr(text, ' ');
        if (blank == nullptr)
            return -1;
        text = blank + 1;
    }
}

} // namespace orb::platform
