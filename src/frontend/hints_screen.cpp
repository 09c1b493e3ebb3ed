#include "frontend/hints_screen.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/data_set.h"
#include "base/heap.h"
#include "base/lists.h"
#include "base/program.h"
#include "frontend/control_styles.h"
#include "frontend/flow.h"
#include "frontend/screens.h"
#include "frontend/text_format.h"
#include "gfx2d/fonts.h"
#include "platform/controllers.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/window.h"

namespace orb::frontend {

using base::A_LLIST;
using base::create_list;

using base::quit_flag;

namespace {

constexpr int32_t LIST_LEFT = 130;
constexpr int32_t LIST_TOP = 130;
constexpr int32_t LIST_RIGHT = 530;
constexpr int32_t LIST_BOTTOM = 380;
constexpr int32_t LIST_CLIP = 1;
constexpr uint8_t KEY_PAGE_UP = 0xC9;
constexpr uint8_t KEY_PAGE_DOWN = 0xD1;

// One line of the list: an item and the gap after it.
int32_t line_step(const A_LIST_CONTROL* list) {
    const A_LLIST* items = list->fields.items;
    if (items == nullptr || items->head == nullptr)
        return 1;
    return std::max(control_height(static_cast<const A_CONTROL*>(items->head->data)) + list->fields.gap, 1);
}

void build_list() {
    HintsState& s = hints_state;
    const std::string text = [] {
        if (platform::file_exists(data_set::HINTS_FILE) == 0)
            return std::string(NO_HINTS_TEXT);
        uint32_t size = 0;
        void* file = platform::load_file(data_set::HINTS_FILE, &size);
        std::string joined = build_hints_text(static_cast<const uint8_t*>(file), size);
        base::free_memory(file);
        return joined;
    }();
    s.count = 0;
    format_text_block(s.lines, &s.count, text.c_str(), HINTS_WIDTH, TEXT_FONT);
    fill_hints_list(s.lines, s.count);
    free_formatted_lines();
}

void enter(ScreenDef*) {
    HintsState& s = hints_state;
    s.~HintsState();
    new (&s) HintsState();
    platform::clear_input();
    build_list();
}

Icon ok_template = ok_button();
const char* const HINTS_BACKGROUND[] = {data_set::BACKGROUND_HINTS,
                                        "front_en\\front_end_gfx\\menu_screens\\hw\\hints.tga"};
ScreenItem hints_items[] = {{1, &ok_template, 110, 450, nullptr}};
ScreenItem ingame_items[] = {{1, &ok_template, 110, 450, nullptr}};

ScreenDef hints_def(const char* name, ScreenItem* items, ScreenCallback on_enter) {
    ScreenDef def;
    def.name = name;
    def.flags = SCREEN_POINTER | SCREEN_DETAIL_A | SCREEN_DETAIL_B | SCREEN_TITLE | SCREEN_BACKGROUND;
    def.background_names = HINTS_BACKGROUND;
    def.items = items;
    def.item_count = 1;
    def.focus_item = &items[0];
    def.on_enter = on_enter;
    def.on_frame = hints_key;
    def.on_leave = leave_hints_screen;
    def.title_text = "HINTS AND TIPS";
    def.title_x = 20;
    def.title_y = 20;
    return def;
}

} // namespace

HintsState hints_state;
ScreenDef hints_tips_screen = hints_def("hints", hints_items, enter_hints_screen);
ScreenDef ingame_hints_screen = hints_def("in-game hints", ingame_items, enter_ingame_hints_screen);

std::string build_hints_text(const uint8_t* data, size_t size) {
    std::string text;
    text.reserve(size + HINT_LINE_LIMIT);
    size_t at = 0;
    while (at < size) {
        size_t end = at;
        while (end < size && data[end] != '\n')
            ++end;
        // A long line comes through in pieces; only its last piece meets the break.
        size_t piece = at;
        while (end - piece > HINT_LINE_LIMIT) {
            text.append(reinterpret_cast<const char*>(data + piece), HINT_LINE_LIMIT);
            piece += HINT_LINE_LIMIT;
        }
        size_t last = end - piece;
        const bool whole_line_long = end - at > HINT_FLOW_LENGTH;
        text.append(reinterpret_cast<const char*>(data + piece), last);
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        if (end < size)
            text.push_back(whole_line_long ? ' ' : '\n');
        at = end + 1;
    }
    // The file is plain text, and anyone may edit it: a zero would end the text early, and a text code
    // (a font, a pen position, a line) would take the next bytes as its operands, wherever it stands, and
    // could place the pen far off any picture the list can make. Each shows as a blank.
    std::replace_if(
        text.begin(), text.end(),
        [](char c) {
            const uint8_t code = static_cast<uint8_t>(c);
            return code == gfx2d::TEXT_END || code == gfx2d::TEXT_FONT || code == gfx2d::TEXT_PEN_X ||
                   code == gfx2d::TEXT_LINE_Y;
        },
        ' ');
    return text;
}

void fill_hints_list(char* const* strings, int32_t count) {
    HintsState& s = hints_state;
    free_control_list(&s.panel);
    create_list(&s.panel);
    A_CONTROL* list_tmpl =
        list_template(LIST_LEFT, LIST_TOP, LIST_RIGHT - LIST_LEFT, LIST_BOTTOM - LIST_TOP, LIST_CLIP);
    add_control(s.panel, 0, CONTROL_LIST, list_tmpl, &s.list);
    free_control(&list_tmpl);
    for (int32_t i = 0; i < count; ++i) {
        A_CONTROL* item =
            add_string_item(s.list, strings[i] != nullptr ? strings[i] : "", TEXT_FONT, TEXT_FONT);
        // The lines are read, not chosen.
        control_data<A_STRING_CONTROL>(item)->icons.value_flags = ICON_PLAIN;
    }
    draw_control_list(s.panel);
}

void enter_hints_screen(ScreenDef* def) {
    enter(def);
}

void enter_ingame_hints_screen(ScreenDef* def) {
    enter(def);
}

void leave_hints_screen(ScreenDef*) {
    free_control_list(&hints_state.panel);
    hints_state.list = nullptr;
    runner.escape_handler = nullptr;
}

void hints_key(ScreenDef*) {
    HintsState& s = hints_state;
    update_control_list(s.panel);
    if (s.list == nullptr)
        return;
    auto* list = control_data<A_LIST_CONTROL>(s.list);
    const int32_t step = line_step(list);
    // The bar's arrows step a line, as the arrow keys do, not a pixel; the bar is made again whenever
    // the text outgrows the box, so its steps are set on every frame.
    if (list->fields.v_bar != nullptr) {
        auto* bar = control_data<A_SLIDER_CONTROL>(list->fields.v_bar);
        bar->fields.increment = bar->fields.decrement = step;
    }
    const uint32_t keys = icon_table.new_menu_bits;
    if ((keys & platform::DIR_UP) != 0)
        scroll_list(list, -1);
    if ((keys & platform::DIR_DOWN) != 0)
        scroll_list(list, 1);
    // A page is the lines that fill the box, so the last line of one page heads the next.
    const int32_t page = std::max((list->fields.box_bottom - list->fields.box_top) / step - 1, 1);
    uint8_t* table = platform::key_state_table;
    if ((table[KEY_PAGE_UP] & 0x80) != 0) {
        table[KEY_PAGE_UP] = 0;
        scroll_list(list, -page);
    }
    if ((table[KEY_PAGE_DOWN] & 0x80) != 0) {
        table[KEY_PAGE_DOWN] = 0;
        scroll_list(list, page);
    }
}

void hints_screen() {
    do {
        run_screen(&hints_tips_screen);
    } while (runner.screen_result != RESULT_OK && runner.screen_result != RESULT_BACK && quit_flag == 0);
}

} // namespace orb::frontend
