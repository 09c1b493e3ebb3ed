#include "frontend/text_format.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/heap.h"
#include "frontend/icons.h"
#include "gfx2d/fonts.h"
#include "gfx2d/screen.h"

namespace orb::frontend {
namespace {

// Every array formatted and not yet freed, the newest last: a pop-up may format its message while the
// screen beneath (or a pop-up beneath) still holds its own lines.
struct FormattedArray {
    char** lines = nullptr;
    int32_t count = 0;
};
struct FormatState {
    std::vector<FormattedArray> arrays;
};
FormatState state;

void free_lines(const FormattedArray& array) {
    for (int32_t index = 0; index < array.count; ++index) {
        if (array.lines[index] != nullptr)
            base::free_memory(array.lines[index]);
        array.lines[index] = nullptr;
    }
}

using Measure = std::function<int32_t(const std::string&)>;

// The text's words: each ends after a space, which stays with it unless nothing follows.
std::vector<std::string> split_words(const char* text) {
    std::vector<std::string> words;
    gfx2d::TextWalker walker(text);
    const char* start = text;
    for (;;) {
        const char* before = walker.position();
        const gfx2d::TextToken token = walker.next();
        if (token.kind == gfx2d::TextToken::End) {
            if (before != start)
                words.emplace_back(start, before);
            break;
        }
        if (token.kind == gfx2d::TextToken::Character && token.value == ' ') {
            const char* after = walker.position();
            // A space at the very end is dropped with nothing after it.
            words.emplace_back(start, gfx2d::text_length(after) == 0 ? before : after);
            start = after;
        }
    }
    while (!words.empty() && words.back().empty())
        words.pop_back();
    return words;
}

std::vector<std::string> break_lines(const char* text, int32_t max_width, const Measure& measure) {
    std::vector<std::string> lines;
    if (gfx2d::text_length(text) == 0)
        return lines;
    // The widest line allowed is the whole width shared out over the fewest lines that fit.
    const int32_t whole = measure(std::string(text, gfx2d::text_length(text)));
    int32_t target = whole;
    for (int32_t parts = 2; target > max_width && parts <= whole + 1; ++parts)
        target = whole / parts;

    lines.emplace_back();
    const auto can_start_line = [&] { return lines.size() < static_cast<size_t>(FORMAT_MAX_LINES); };
    for (const std::string& word : split_words(text)) {
        std::string& line = lines.back();
        if (!line.empty() && can_start_line()) {
            const int32_t line_width = measure(line);
            if (line_width + measure(word) > max_width || line_width > target)
                lines.emplace_back();
        }
        // Each line break inside the word starts a line; once the lines run out, the rest (breaks and
        // all) goes on the last one.
        gfx2d::TextWalker walker(word.c_str());
        const char* segment = word.c_str();
        for (;;) {
            const char* before = walker.position();
            const gfx2d::TextToken token = walker.next();
            if (token.kind == gfx2d::TextToken::End) {
                lines.back().append(segment, before);
                break;
            }
            if (token.kind == gfx2d::TextToken::LineBreak && can_start_line()) {
                lines.back().append(segment, before);
                lines.emplace_back();
                segment = walker.position();
            }
        }
    }
    return lines;
}

int32_t store_lines(char** lines, int32_t* count, const std::vector<std::string>& formatted) {
    // An array formatted again gives back the lines it held.
    const auto held = std::find_if(state.arrays.begin(), state.arrays.end(),
                                   [lines](const FormattedArray& array) { return array.lines == lines; });
    if (held != state.arrays.end()) {
        free_lines(*held);
        state.arrays.erase(held);
    }
    std::fill(lines, lines + FORMAT_MAX_LINES, nullptr);
    *count = 0;
    for (size_t index = 0; index < formatted.size(); ++index) {
        const std::string& text = formatted[index];
        char* line = static_cast<char*>(base::allocate_memory(
            text.size() + 1, index == 0 ? "format_array[0]" : "format_array[*lines_formatted]"));
        std::memcpy(line, text.c_str(), text.size() + 1);
        lines[index] = line;
    }
    *count = static_cast<int32_t>(formatted.size());
    state.arrays.push_back(FormattedArray{lines, *count});
    int32_t height = 0;
    int32_t line_advance = 0;
    gfx2d::get_font_metrics(-1, &height, &line_advance);
    return line_advance * *count;
}

// Width of a text in the font of the icon's current state.
int32_t icon_font_width(const Icon* icon, const char* text) {
    use_icon_font(icon);
    return gfx2d::get_string_width(text);
}

void move_icon_to(Icon* icon, int32_t x) {
    icon->x = static_cast<int16_t>(x);
    calc_icon_extent(icon);
}

} // namespace

char* copy_string(char* destination, const char* source) {
    return std::strcpy(destination, source);
}

size_t string_length(const char* text) {
    return std::strlen(text);
}

char* append_string(char* destination, const char* source) {
    return std::strcat(destination, source);
}

size_t coded_text_length(const char* text) {
    return gfx2d::text_length(text);
}

void centre_icon_text(Icon* icon, int32_t x) {
    move_icon_to(icon, x - icon_font_width(icon, icon->text) / 2);
}

void right_align_icon_text(Icon* icon, int32_t x) {
    move_icon_to(icon, x - icon_font_width(icon, icon->text));
}

void centre_icon_text_on_screen(Icon* icon) {
    move_icon_to(icon,
                 (static_cast<int32_t>(gfx2d::screen_info.width) - icon_font_width(icon, icon->text)) / 2);
}

void align_icon_text_on_substring(Icon* icon, int32_t x, const char* substring) {
    // Only a match that starts on a character counts: one inside a code's operand bytes is no text,
    // and the text before it would end in a code cut short.
    const char* found = nullptr;
    const size_t length = std::strlen(substring);
    gfx2d::TextWalker walker(icon->text);
    for (const char* at = walker.position(); found == nullptr; at = walker.position()) {
        if (std::strncmp(at, substring, length) == 0)
            found = at;
        else if (walker.next().kind == gfx2d::TextToken::End)
            break;
    }
    if (found == nullptr)
        return;
    const int32_t before = icon_font_width(icon, std::string(icon->text, found).c_str());
    move_icon_to(icon, x - before - icon_font_width(icon, substring) / 2);
}

std::string fit_text(const char* text, int32_t max_width, int32_t font) {
    gfx2d::select_font(font);
    std::string fitted(text != nullptr ? text : "");
    if (gfx2d::get_string_width(fitted.c_str()) <= max_width)
        return fitted;
    // A name cut inside a word still reads as the name; the dots say that it goes on.
    while (!fitted.empty() && gfx2d::get_string_width((fitted + "...").c_str()) > max_width)
        fitted.pop_back();
    while (!fitted.empty() && fitted.back() == ' ')
        fitted.pop_back();
    return fitted + "...";
}

int32_t format_text_block(char** lines, int32_t* count, const char* text, int32_t max_width, int32_t font) {
    gfx2d::select_font(font);
    const auto measure = [](const std::string& segment) { return gfx2d::get_string_width(segment.c_str()); };
    return store_lines(lines, count, break_lines(text, max_width, measure));
}

int32_t format_text_block_widths(const uint8_t* widths, char** lines, int32_t* count, const char* text,
                                 int32_t max_width) {
    const auto measure = [widths](const std::string& segment) {
        int32_t widest = 0;
        int32_t width = 0;
        gfx2d::TextWalker walker(segment.c_str());
        for (gfx2d::TextToken token = walker.next(); token.kind != gfx2d::TextToken::End;
             token = walker.next()) {
            if (token.kind == gfx2d::TextToken::LineBreak) {
                widest = std::max(widest, width);
                width = 0;
            } else if (token.kind == gfx2d::TextToken::Character ||
                       (token.kind == gfx2d::TextToken::Ignored && token.value >= 32)) {
                width += widths[token.value];
            }
        }
        return std::max(widest, width);
    };
    return store_lines(lines, count, break_lines(text, max_width, measure));
}

void free_formatted_lines() {
    if (state.arrays.empty())
        return;
    free_lines(state.arrays.back());
    state.arrays.pop_back();
}

void reset_text_format_state() {
    state = FormatState{};
}

} // namespace orb::frontend
