// The GUI controls in process: selects, sliders, text fields, lists and panels, built over sprites of
// known sizes so that every position can be worked out by hand.
#include "frontend/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/startup.h"
#include "base/heap.h"
#include "base/settings.h"
#include "frontend/hints_screen.h"
#include "frontend/icons.h"
#include "frontend/power_bars.h"
#include "frontend/screens.h"
#include "frontend/settings_screens.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/sprite_sets.h"
#include "host/paths.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/model_instance.h"
#include "platform/input.h"
#include "platform/window.h"
#include "support/hw_layer_probe.h"
#include "support/support.h"

namespace {

using namespace orb::frontend;
using namespace orb::base;

// Owns the encoded bytes that the handles point into, so it has to outlive the icons made from it.
// A copy would duplicate the bytes but keep handles into the first object, so pass it by
// reference.
struct Sprites {
    std::vector<std::vector<uint8_t>> data;
    orb::gfx2d::SpriteHandle handles[4] = {};
    // Track 110 x 20, thumb 10 x 24, arrows 12 x 12.
    Sprites() {
        const int32_t sizes[4][2] = {{110, 20}, {10, 24}, {12, 12}, {12, 12}};
        for (const auto& size : sizes) {
            std::vector<uint8_t> pixels(static_cast<size_t>(size[0] * size[1]), 5);
            data.push_back(
                orb::gfx2d::encode_packed_sprite(pixels.data(), size[0], size[1], size[0], 0, 0, 0));
        }
        for (int i = 0; i < 4; ++i)
            handles[i] = reinterpret_cast<orb::gfx2d::SpriteHandle>(data[static_cast<size_t>(i)].data());
    }
    // Gives the same picture to every icon state, so the icon's size does not change with its
    // state. The icon borrows the handles array, and frame must be 0 to 3 to stay inside it.
    Icon icon(int frame) const {
        Icon result;
        result.flags = ICON_FOCUSABLE;
        for (IconState& state : result.states) {
            state.frames = handles;
            state.frame = static_cast<uint8_t>(frame);
        }
        return result;
    }
};

int calls = 0;
void count_call(void*, Icon*, int32_t) {
    ++calls;
}

// Starts each test with an empty icon table and one empty control list. What a test adds to panel
// is released with that list, but a template from create_control is the test's own to free; a
// missed one shows up as a block left behind.
class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        reset_icon_table();
        reset_runner_state();
        calls = 0;
        // Read before create_list, so the list's own memory is also something TearDown must give
        // back.
        blocks = orb::base::tracked_block_count();
        create_list(&panel);
    }
    void TearDown() override {
        free_control_list(&panel);
        EXPECT_EQ(icon_table.count, 0);
        EXPECT_EQ(orb::base::tracked_block_count(), blocks) << "blocks left behind";
    }

    // Builds a slider on a template, adds it to panel and returns the added control, which the
    // panel then owns. value is borrowed: the control reads and writes the caller's integer, which
    // must live as long as the slider is used.
    A_CONTROL* slider(int32_t* value, int32_t minimum, int32_t maximum) {
        A_CONTROL* tmpl = nullptr;
        create_control(CONTROL_SLIDER, &tmpl);
        auto* data = control_data<A_SLIDER_CONTROL>(tmpl);
        data->fields.x = 100;
        data->fields.y = 50;
        data->fields.minimum = minimum;
        data->fields.maximum = maximum;
        data->fields.value = value;
        data->fields.page_forward = data->fields.page_back = 10;
        data->callbacks.increment_a = data->callbacks.page_forward = data->callbacks.page_back = count_call;
        const Icon track = sprites.icon(0), thumb = sprites.icon(1), dec = sprites.icon(2),
                   inc = sprites.icon(3);
        set_control_icon_set(&data->icons, &track, &thumb, &dec, &inc);
        A_CONTROL* copy = nullptr;
        add_control(panel, 0, CONTROL_SLIDER, tmpl, &copy);
        // The template can go at once, as the panel holds a control of its own.
        free_control(&tmpl);
        draw_control(copy);
        return copy;
    }

    Sprites sprites;
    A_LLIST* panel = nullptr;
    uint32_t blocks = 0;
};

TEST_F(Controls, SliderThumbFollowsTheValueAndTheArrowsStopAtTheEnds) {
    int32_t value = 0;
    A_CONTROL* control = slider(&value, 0, 100);
    auto* data = control_data<A_SLIDER_CONTROL>(control);
    // The thumb runs over 110 - 10 = 100 pixels of track from x 100.
    const struct {
        int32_t value;
        int32_t thumb_x;
    } cases[] = {{0, 100}, {50, 150}, {100, 200}, {-20, 100}, {130, 200}};
    // The slider holds a pointer, so a new value moves the thumb when place_slider_thumb runs, not
    // on assignment. 50 gives 100 + 50 * 100 / 100 = 150, while -20 and 130 are held to the ends,
    // 100 and 200.
    for (const auto& c : cases) {
        value = c.value;
        place_slider_thumb(data);
        EXPECT_EQ(data->icons.thumb.x, c.thumb_x) << c.value;
    }
    // A step up from the maximum leaves the value alone but still runs the callback, so a callback
    // must not take a call to mean that the value changed.
    value = 100;
    slider_step(data, true);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(calls, 1) << "the increment arrow calls back at the maximum too";

    // A track click pages towards the side of the thumb it falls on, so the thumb is placed first.
    // At 50 it covers 150 to 159: 180 lies past it and adds a page of 10, 110 lies before it and
    // takes one away.
    value = 50;
    place_slider_thumb(data);
    slider_track_click(data, 180);
    EXPECT_EQ(value, 60);
    slider_track_click(data, 110);
    EXPECT_EQ(value, 50);
    value = 95;
    slider_track_click(data, 205);
    EXPECT_EQ(value, 100) << "a page past the end stops at the maximum";
}

// With minimum and maximum both 7 the range is 0 and cannot be divided by. Position, value and
// percent need fixed answers then: the track's start, the unchanged 7, and 0.
TEST_F(Controls, SliderWithNoRangeOrNoRoomPutsTheThumbAtTheStart) {
    int32_t value = 7;
    A_CONTROL* control = slider(&value, 7, 7);
    auto* data = control_data<A_SLIDER_CONTROL>(control);
    place_slider_thumb(data);
    EXPECT_EQ(data->icons.thumb.x, 100);
    slider_value_from_thumb(data);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(slider_percent(data), 0);
}

// Sets the drag fields by hand instead of clicking the thumb, and lets update_control_list read
// the mouse from the global platform state. The same update notices the released button and clears
// dragging.
TEST_F(Controls, DragFollowsTheMouseAndStaysInTheTrack) {
    int32_t value = 0;
    A_CONTROL* control = slider(&value, 0, 100);
    auto* data = control_data<A_SLIDER_CONTROL>(control);
    data->fields.dragging = 1;
    data->fields.grab_offset = 0;
    orb::platform::input_devices.mouse_current_buttons = 1;
    // Mouse 155 stands for value 50: it is half a thumb, 5 pixels, right of the 150 where the
    // thumb's left edge belongs. Left of the track gives the minimum, but far to the right gives
    // 99, one short of the maximum.
    const struct {
        uint32_t mouse;
        int32_t value;
    } cases[] = {{155, 50}, {20, 0}, {400, 99}};
    for (const auto& c : cases) {
        orb::platform::window_state.mouse_x = c.mouse;
        update_control_list(panel);
        EXPECT_EQ(value, c.value) << c.mouse;
    }
    orb::platform::input_devices.mouse_current_buttons = 0;
    update_control_list(panel);
    EXPECT_EQ(data->fields.dragging, 0);
}

TEST_F(Controls, BarModeClampsBeforeThePercent) {
    A_CONTROL* tmpl = nullptr;
    create_control(CONTROL_BAR, &tmpl);
    int32_t value = -40;
    auto* data = control_data<A_SLIDER_CONTROL>(tmpl);
    data->fields.flags = SLIDER_BAR_MODE | 1;
    data->fields.minimum = 10;
    data->fields.maximum = 60;
    data->fields.value = &value;
    // Static because bar_draw takes a plain function pointer, and a lambda that captures cannot
    // become one. It starts at -1 so that a callback that never ran fails the check for 0.
    static int32_t seen = -1;
    data->callbacks.bar_draw = [](A_CONTROL*, int32_t, int32_t, int32_t, int32_t, int32_t percent) {
        seen = percent;
    };
    add_control(panel, 0, CONTROL_BAR, tmpl, nullptr);
    free_control(&tmpl);
    // The update writes the clamped 10 back to the caller's integer before it works out the
    // percent. From the raw value that would be (-40 - 10) * 100 / 50 = -100.
    update_control_list(panel);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(seen, 0);
    // (35 - 10) * 100 / (60 - 10) = 50.
    value = 35;
    update_control_list(panel);
    EXPECT_EQ(seen, 50);
}

// Adds a string control to a select or a list and returns the added one, which parent owns. Frame
// 0 makes an item 20 pixels high, which the list test counts on.
A_CONTROL* add_item(A_CONTROL* parent, const Sprites& sprites, int32_t frame) {
    A_CONTROL* tmpl = nullptr;
    create_control(CONTROL_STRING, &tmpl);
    const Icon look = sprites.icon(frame);
    set_string_control_icons(control_data<A_STRING_CONTROL>(tmpl), &look, nullptr);
    set_string_control_flags(control_data<A_STRING_CONTROL>(tmpl), ICON_FOCUSABLE, 0);
    A_CONTROL* item = nullptr;
    add_control(parent, 1, CONTROL_STRING, tmpl, &item);
    free_control(&tmpl);
    return item;
}

TEST_F(Controls, SelectShowsOneItemAndWrapsBothWays) {
    A_CONTROL* tmpl = nullptr;
    create_control(CONTROL_SELECT, &tmpl);
    auto* t = control_data<A_SELECT_CONTROL>(tmpl);
    const Icon prev = sprites.icon(2), next = sprites.icon(3);
    set_select_control_icons(t, nullptr, &prev, &next);
    set_select_control_flags(t, 0, ICON_FOCUSABLE, ICON_FOCUSABLE);
    t->fields.box_right = 200;
    A_CONTROL* select = nullptr;
    add_control(panel, 0, CONTROL_SELECT, tmpl, &select);
    free_control(&tmpl);
    auto* data = control_data<A_SELECT_CONTROL>(select);

    add_item(select, sprites, 0);
    draw_control(select);
    EXPECT_EQ(data->icons.arrows_placed, 0) << "one item shows no arrows";
    EXPECT_EQ(icon_table.count, 1);
    hide_control(select);

    add_item(select, sprites, 1);
    add_item(select, sprites, 2);
    draw_control(select);
    EXPECT_EQ(icon_table.count, 3) << "the shown item and two arrows";
    // From item 0 previous goes round to the last, 2, and next returns to 0. The icon count of 3
    // afterwards shows that an item gives up its icon when another is chosen.
    select_previous(data);
    EXPECT_EQ(data->fields.selected, 2);
    select_next(data);
    EXPECT_EQ(data->fields.selected, 0);
    EXPECT_EQ(get_selected_item_data(data), selected_item(data));
    EXPECT_EQ(icon_table.count, 3);
}

TEST_F(Controls, ListGetsAScrollBarOnlyWhenItsItemsOverflow) {
    A_CONTROL* tmpl = nullptr;
    create_control(CONTROL_LIST, &tmpl);
    auto* t = control_data<A_LIST_CONTROL>(tmpl);
    // Items are the 20-pixel track with a 4-pixel gap: three fill 68 pixels exactly.
    t->fields.box_bottom = 68;
    t->fields.box_right = 300;
    t->fields.gap = 4;
    const Icon track = sprites.icon(0), thumb = sprites.icon(1), dec = sprites.icon(2), inc = sprites.icon(3);
    set_control_icon_set(&t->icons.v_bar_template, &track, &thumb, &dec, &inc);
    A_CONTROL* list = nullptr;
    add_control(panel, 0, CONTROL_LIST, tmpl, &list);
    free_control(&tmpl);
    auto* data = control_data<A_LIST_CONTROL>(list);
    for (int i = 0; i < 3; ++i)
        add_item(list, sprites, 0);
    // 3 * 20 + 2 * 4 = 68 equals the box, so an exact fit needs no bar.
    draw_control(list);
    EXPECT_EQ(data->fields.v_bar, nullptr);

    // Four items take 4 * 20 + 3 * 4 = 92 pixels, 24 more than the box, and that overflow becomes
    // the bar's maximum. The bar is looked for after an update, which is what makes or removes it.
    A_CONTROL* extra = add_item(list, sprites, 0);
    update_control_list(panel);
    ASSERT_NE(data->fields.v_bar, nullptr);
    auto* bar = control_data<A_SLIDER_CONTROL>(data->fields.v_bar);
    EXPECT_EQ(bar->fields.maximum, 24);
    scroll_list(data, 1);
    EXPECT_EQ(data->fields.v_position, 24);
    scroll_list(data, 1);
    EXPECT_EQ(data->fields.v_position, 24) << "scrolling stops at the bar's maximum";
    scroll_list(data, -1);
    EXPECT_EQ(data->fields.v_position, 0);
    // Scrolled again so that the deletion happens with an offset to undo; from position 0 the last
    // two checks would prove nothing.
    scroll_list(data, 1);

    // Three items fit again. Position and applied offset must return to 0 along with the bar, or
    // the items would stay shifted with nothing to scroll them back. The pointer in bar is stale
    // after the update, so the field is read anew.
    delete_control(data->fields.items, extra);
    update_control_list(panel);
    EXPECT_EQ(data->fields.v_bar, nullptr);
    EXPECT_EQ(data->fields.v_position, 0);
    EXPECT_EQ(data->fields.applied_v_offset, 0u);
}

// Feeds the field keyboard scan codes, with shift as the last argument. The steps build on each
// other: text, cursor and insert mode carry over from one key to the next.
TEST_F(Controls, TextFieldKeys) {
    A_CONTROL* tmpl = nullptr;
    create_control(CONTROL_STRING, &tmpl);
    auto* t = control_data<A_STRING_CONTROL>(tmpl);
    t->fields.text = const_cast<char*>("ab");
    t->fields.maximum = 4;
    t->fields.character_set = CHARACTERS_TEXT;
    t->fields.flags = STRING_EDITABLE;
    A_CONTROL* field = nullptr;
    add_control(panel, 0, CONTROL_STRING, tmpl, &field);
    free_control(&tmpl);
    auto* data = control_data<A_STRING_CONTROL>(field);
    const auto text = [&] { return std::string(data->fields.text); };

    data->fields.cursor = 0;
    string_control_key(data, 14, false); // backspace at 0
    EXPECT_EQ(text(), "ab");
    data->fields.cursor = 2;
    string_control_key(data, 211, false); // delete at the end
    EXPECT_EQ(text(), "ab");
    string_control_key(data, 4, true); // shifted 3: a pound sign
    EXPECT_EQ(text(), "ab\xA3");
    // 44 is Z and makes the fourth character, which reaches the maximum, so 45, X, is dropped.
    string_control_key(data, 44, false);
    string_control_key(data, 45, false); // at the maximum: nothing
    EXPECT_EQ(text(), "ab\xA3z");
    data->fields.cursor = 0;
    string_control_key(data, 210, false); // insert off: overwrite
    EXPECT_EQ(data->fields.insert_mode, 0);
    // The length check comes before the overwriting, so a full field refuses Q although replacing
    // a character would not lengthen the text.
    string_control_key(data, 16, true);
    EXPECT_EQ(text(), "ab\xA3z") << "a full field takes nothing, even over a character";
    // Three characters leave room for one, and insert mode is still off, so Q replaces the a at
    // cursor 0 and moves the cursor on.
    EXPECT_EQ(set_string_control_text(data, "abc"), 1);
    string_control_key(data, 16, true);
    EXPECT_EQ(text(), "Qbc");
    EXPECT_EQ(data->fields.cursor, 1);
    // Five characters exceed the maximum of 4: the call returns 0 and the old text stays whole
    // instead of being replaced by a cut one.
    EXPECT_EQ(set_string_control_text(data, "abcde"), 0);
    EXPECT_EQ(text(), "Qbc");
}

// A character of 0 means that the key types nothing in that set. The codes are scan codes: 48 is
// B, 16 is Q and so no hex digit, 82 is the keypad's 0, 200 the up arrow. 130 is 2 with the top
// bit set and must not be taken for the 1 key.
TEST(KeyCharacters, TablesOfEachSet) {
    const struct {
        int32_t set;
        uint8_t code;
        bool shift;
        uint8_t character;
    } cases[] = {
        {CHARACTERS_TEXT, 2, false, '1'},    {CHARACTERS_TEXT, 2, true, '!'},
        {CHARACTERS_TEXT, 41, false, '`'},   {CHARACTERS_TEXT, 41, true, '\''},
        {CHARACTERS_TEXT, 57, false, ' '},   {CHARACTERS_TEXT, 200, false, 0},
        {CHARACTERS_TEXT, 13, true, '+'},    {CHARACTERS_HEX, 48, false, 'b'},
        {CHARACTERS_HEX, 16, false, 0},      {CHARACTERS_HEX, 82, false, '0'},
        {CHARACTERS_HEX, 130, false, 0},     {CHARACTERS_SIGNED, 12, false, '-'},
        {CHARACTERS_SIGNED, 78, false, '+'}, {CHARACTERS_SIGNED, 30, false, 0},
        {CHARACTERS_NONE, 2, false, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(key_character(c.set, c.code, c.shift), c.character) << c.set << " " << int(c.code);
}

TEST(KeyConfiguration, RowsShowTheKeysStartUpBindsAndRefuseTheControlKeys) {
    char name[32];
    EXPECT_STREQ(key_name(200, name, sizeof name), "Up Arrow");
    EXPECT_STREQ(key_name(30, name, sizeof name), "A");
    EXPECT_EQ(key_row_offset(0), orb::base::settings_offset::KEY_MAPPING);
    // Escape, Return, keypad Enter, Home, F1, F10, F11 and F12 cannot be bound; the letter, arrow
    // and space bar below can.
    for (const uint8_t code : {1, 28, 156, 199, 59, 68, 87, 88})
        EXPECT_TRUE(key_refused(code)) << int(code);
    for (const uint8_t code : {30, 200, 57})
        EXPECT_FALSE(key_refused(code)) << int(code);
}

// The limit lies between 53 and 54 characters: a line of 53 keeps its newline, and one of 54 has
// it turned into a space, so the text flows on into the next line.
TEST(HintsText, LongLinesFlowShortOnesKeepTheirBreak) {
    const auto build = [](const std::string& file) {
        return build_hints_text(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    };
    const std::string line53(53, 'a');
    const std::string line54(54, 'b');
    EXPECT_EQ(build(""), "");
    EXPECT_EQ(build(line53 + "\nx\n"), line53 + "\nx\n");
    EXPECT_EQ(build(line54 + "\nx\n"), line54 + " x\n");
    std::string long_line(300, 'c');
    long_line[299] = 'd';
    EXPECT_EQ(build(long_line + "\n"), long_line + " ") << "nothing of a long line is lost";
}

// A text code takes the bytes after it as operands wherever it stands, in any edited file.
TEST(HintsText, ZerosAndTextCodesShowAsBlanks) {
    // The length 39 is given because the text holds a zero, where a C string would end. Bytes 0 to
    // 3 each become one space while 4 and the newlines stay, so input and result are equally long.
    const std::string file("HINTS\n\nKick it long\x02\nMark \x01it\x03 high\0\x04\n\x02", 39);
    EXPECT_EQ(build_hints_text(reinterpret_cast<const uint8_t*>(file.data()), file.size()),
              std::string("HINTS\n\nKick it long \nMark  it  high \x04\n ", 39));
}

} // namespace

namespace {

// Draws an 8 x 2 bar at (1, 1) into a 10 x 3 target of nines, which leaves a border above, left
// and right of it to show stray writes.
TEST(BarPictures, FillTheirWidthKeepIndexZeroAndRepeatTheLastColumn) {
    // A 4 x 2 picture: column values 1, 0 (transparent), 3, 4.
    const uint8_t rows[8] = {1, 0, 3, 4, 1, 0, 3, 4};
    BarPicture picture;
    picture.pixels = rows;
    picture.width = 4;
    picture.height = 2;
    picture.pitch = 4;
    // 50 percent of 8 is 4 columns: 1, a gap where index 0 leaves the target alone, 3 and 4; fill
    // then paints the rest in the empty colour. 75 percent is 6 columns, two more than the picture
    // has, so its last one repeats. Percents outside 0 to 100 act as the nearer end.
    const struct {
        int32_t percent;
        bool fill;
        const char* row; // the bar's 8 columns from x 1; '.' is the untouched 9
    } cases[] = {
        {0, true, "EEEEEEEE"},   {50, true, "1.34EEEE"},  {100, false, "1.344444"},
        {75, false, "1.3444.."}, {-5, false, "........"}, {250, true, "1.344444"},
    };
    for (const auto& c : cases) {
        uint8_t target[3 * 10];
        std::fill(std::begin(target), std::end(target), 9);
        draw_bar_rows(target, 10, 3, picture, 1, 1, 8, 2, c.percent, c.fill);
        std::string row;
        for (int32_t x = 1; x <= 8; ++x) {
            const uint8_t v = target[10 + x];
            row.push_back(v == 9 ? '.' : v == BAR_EMPTY_COLOUR ? 'E' : static_cast<char>('0' + v));
        }
        EXPECT_EQ(row, c.row) << c.percent;
        EXPECT_EQ(target[0], 9) << "nothing above the bar";
        EXPECT_EQ(target[29], 9) << "nothing beside it";
    }
    EXPECT_STREQ(bar_picture_file(4, 0), "front_en\\front_end_gfx\\Powerbar_gfx\\pb_green.bmp");
    EXPECT_STREQ(bar_picture_file(4, 1), "front_en\\front_end_gfx\\Powerbar_gfx\\pb_red.bmp");
    EXPECT_STREQ(bar_picture_file(5, 1), "front_en\\front_end_gfx\\Powerbar_gfx\\pb_install_filled.bmp");
    EXPECT_EQ(bar_picture_file(0, 1), nullptr);
}

// On the hardware display a bar-mode slider is a pair of the scene's bar objects, drawn with the frame's
// lists: the style's base whole across the bar, then its fill over the value's share from the left.
TEST(HardwareBars, EachStyleDrawsItsBaseWholeAndItsFillAtTheValue) {
    namespace hw = orb::hwdisplay;
    host::set_install_dir(orbtest::bin_dir());
    hw::reset_texture_table();
    orbtest::HwLayerProbe probe;
    hw::set_hw_projection(45.0f, 1.0f, 5000.0f);
    // The order counts: bars[0] is the red bar, whose references are followed at the end.
    static constexpr const char* BARS[4] = {"3d display\\tcas\\barred.tfk", "3d display\\tcas\\barmulti.tfk",
                                            "3d display\\tcas\\barblack.tfk",
                                            "3d display\\tcas\\barwhite.tfk"};
    hw::set_compressed_textures(1);
    for (int b = 0; b < 4; ++b) {
        hw::create_screen_object(hw::scene.bars[b], BARS[b], 4);
        ASSERT_GE(hw::scene.bars[b].texture, 0) << BARS[b];
    }
    orb::base::switches.hardware_mode = 1;
    orb::base::switches.hardware_sprite_mode = 1;
    struct Case {
        int32_t style;
        int32_t percent;
        const char* base;
        const char* fill; // null: no fill drawn
    };
    // Each style draws its own pair: the plain colours over the black track, green under red, and the
    // install screen's filled bar over its empty one.
    for (const Case c : {Case{0, 50, "BARBLACK", "BARWHITE"}, Case{1, 75, "BARBLACK", "BARWHITE"},
                         Case{2, 25, "BARBLACK", "BARRED"}, Case{3, 100, "BARBLACK", "BARGREEN"},
                         Case{4, 50, "BARGREEN", "BARRED"}, Case{5, 40, "INSTALL2", "INSTALL1"},
                         Case{2, 0, "BARBLACK", nullptr}}) {
        ASSERT_TRUE(load_bar_style(c.style)) << c.style;
        A_CONTROL* bar = nullptr;
        create_control(CONTROL_BAR, &bar);
        control_data<A_SLIDER_CONTROL>(bar)->fields.bar_style = c.style;
        // Emptied for each case, so that draws[0] is this bar's base and draws[1] its fill.
        probe.draws.clear();
        orb::gfx2d::reset_draw_list_state();
        draw_power_bar(bar, 100, 200, 200, 12, c.percent);
        // The control is freed before the lists are rendered, so what is queued for the frame must
        // not point back into it.
        free_control(&bar);
        EXPECT_TRUE(probe.draws.empty()) << "nothing is drawn before the frame's lists";
        orb::gfx2d::render_draw_lists();
        ASSERT_EQ(probe.draws.size(), c.fill == nullptr ? 1u : 2u) << c.style << " " << c.percent;
        for (size_t d = 0; d < probe.draws.size(); ++d) {
            const orbtest::HwLayerDraw& draw = probe.draws[d];
            const char* name = hw::texture_name(draw.texture);
            ASSERT_NE(name, nullptr) << c.style << " " << d;
            EXPECT_EQ(std::string(name),
                      std::string("3d display\\textures\\") + (d == 0 ? c.base : c.fill) + ".TGA")
                << c.style << " " << d;
            // Starts from an inside-out box, so the first vertex sets all four edges.
            float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
            for (const host::TLVertex& v : draw.screen) {
                left = std::min(left, v.sx), right = std::max(right, v.sx);
                top = std::min(top, v.sy), bottom = std::max(bottom, v.sy);
            }
            // The fill covers percent of 200 pixels, 2 for each percent: 75 gives 150, with the
            // right edge at 250.
            const float width = d == 0 ? 200.0f : 2.0f * c.percent;
            EXPECT_NEAR(left, 100, 1.0f) << c.style << " " << d;
            EXPECT_NEAR(right, 100 + width, 1.0f) << c.style << " " << d;
            EXPECT_NEAR(top, 200, 1.0f) << c.style << " " << d;
            EXPECT_NEAR(bottom, 212, 1.0f) << c.style << " " << d;
        }
    }
    // Freeing the styles lets go of everything they made: the green bar and the install bars go.
    free_bar_styles();
    // Looks for the textures that only the styles brought in. The red, black and white bars also
    // belong to scene.bars, so they may stay until those objects are freed.
    for (const char* gone : {"BARGREEN", "INSTALL1", "INSTALL2"})
        for (int32_t row = 0; row < hw::TEXTURE_ROWS; ++row) {
            const char* name = hw::texture_name(row);
            EXPECT_TRUE(name == nullptr || std::string(name).find(gone) == std::string::npos) << gone;
        }
    // The style's textures are held while it is loaded and let go when the styles are freed.
    free_bar_styles();
    // Counted with no style loaded. Style 2 fills with the red texture of bars[0], so loading adds
    // one reference and freeing takes back that one alone, leaving the scene's own hold on it.
    const uint32_t held = hw::get_texture_reference_count(hw::scene.bars[0].texture);
    ASSERT_TRUE(load_bar_style(2));
    EXPECT_EQ(hw::get_texture_reference_count(hw::scene.bars[0].texture), held + 1);
    free_bar_styles();
    EXPECT_EQ(hw::get_texture_reference_count(hw::scene.bars[0].texture), held);
    orb::base::switches.hardware_mode = 0;
    orb::base::switches.hardware_sprite_mode = 0;
    orb::gfx2d::reset_draw_list_state();
    for (hw::ScreenObject& object : hw::scene.bars)
        hw::free_screen_object(object);
    hw::set_compressed_textures(0);
    hw::reset_texture_table();
    host::reset_paths();
}

} // namespace
