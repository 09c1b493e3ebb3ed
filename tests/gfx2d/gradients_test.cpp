/*
 * Checks colour gradients: rectangles with a colour at each corner, blended across the inside and
 * faded over time. Creating one yields a slot number; colours, rectangle and fade are then set on
 * it, it is shown or started, and updates move its current colours towards the targets by the time
 * on its stopwatch. Reading a point with slot -1 multiplies the gradients that are shown, with
 * white as the neutral colour. The fixture runs on a virtual clock, so the fades advance only by
 * the milliseconds a test adds.
 */
#include <gtest/gtest.h>

#include "gfx2d/gradients.h"
#include "host/clock.h"
#include "hwdisplay/services.h"
#include "platform/timer.h"

using namespace orb::gfx2d;

namespace {

// Channels are floats from 0 to 255.
constexpr RgbColour BLACK{0.0f, 0.0f, 0.0f};
constexpr RgbColour WHITE{255.0f, 255.0f, 255.0f};

// Clockwise from the top left, so index 0 is the top left and index 2 the bottom right.
CornerColours corners(RgbColour tl, RgbColour tr, RgbColour br, RgbColour bl) {
    return {tl, tr, br, bl};
}
CornerColours all(RgbColour c) {
    return {c, c, c, c};
}

void expect_colour(RgbColour got, RgbColour want, const char* what = "") {
    EXPECT_FLOAT_EQ(got.red, want.red) << what;
    EXPECT_FLOAT_EQ(got.green, want.green) << what;
    EXPECT_FLOAT_EQ(got.blue, want.blue) << what;
}

// A slot of -1 asks for the combined colour of the gradients that are shown.
RgbColour at(int32_t n, float x, float y) {
    RgbColour out;
    get_gradient_colour_at(n, x, y, &out);
    return out;
}

class Gradients : public testing::Test {
protected:
    void SetUp() override {
        // Simulated time in milliseconds; without it the halfway colours below would depend on how
        // fast the test runs.
        host::use_virtual_clock(5000);
        orb::hwdisplay::hw_display_size = {};
        orb::hwdisplay::hw_display_size = {640, 480};
        orb::platform::reset_timer_state();
        reset_gradient_state();
    }
    void TearDown() override {
        // The gradients are dropped before the timers, because each holds a stopwatch from the
        // timer table.
        reset_gradient_state();
        orb::platform::reset_timer_state();
        orb::hwdisplay::hw_display_size = {};
    }
};

} // namespace

TEST_F(Gradients, NewGradientIsWhiteAndCountsOnlyOnceShown) {
    const int32_t n = create_colour_gradient();
    ASSERT_EQ(n, 0);
    const ColourGradient& g = *gradient_at(n);
    // The default rectangle is centred on zero: half of 640 and half of 480 to either side.
    EXPECT_EQ(g.left, -320.0f);
    EXPECT_EQ(g.top, -240.0f);
    EXPECT_EQ(g.right, 320.0f);
    EXPECT_EQ(g.bottom, 240.0f);
    EXPECT_EQ(g.references, 1);
    // Asked directly, a gradient gives its colour even while hidden; visibility counts only in
    // get_gradient_colour_at.
    expect_colour(g.colour_at(10.0f, -20.0f), WHITE);

    set_gradient_colours(n, all({100.0f, 50.0f, 25.0f}));
    expect_colour(at(n, 0.0f, 0.0f), WHITE, "hidden");
    expect_colour(at(-1, 0.0f, 0.0f), WHITE, "hidden, all");
    show_colour_gradient(n);
    expect_colour(at(n, 0.0f, 0.0f), {100.0f, 50.0f, 25.0f});
    expect_colour(at(-1, 0.0f, 0.0f), {100.0f, 50.0f, 25.0f});
    hide_colour_gradient(n);
    expect_colour(at(-1, 0.0f, 0.0f), WHITE);
}

TEST_F(Gradients, DefaultRectangleIsTakenOnceFromTheHardwareScreen) {
    orb::hwdisplay::hw_display_size = {641, 479};
    const int32_t first = create_colour_gradient();
    orb::hwdisplay::hw_display_size = {1024, 768};
    const int32_t second = create_colour_gradient();
    for (const int32_t n : {first, second}) {
        // The halves are whole numbers: 641 / 2 gives 320 and 479 / 2 gives 239. The second
        // gradient repeats them, although the display has changed to 1024 by 768 by then.
        EXPECT_EQ(gradient_at(n)->left, -320.0f);
        EXPECT_EQ(gradient_at(n)->top, -239.0f);
        EXPECT_EQ(gradient_at(n)->right, 320.0f);
        EXPECT_EQ(gradient_at(n)->bottom, 239.0f);
    }
}

TEST_F(Gradients, EachChannelFadesOverItsOwnDuration) {
    const int32_t n = create_colour_gradient();
    set_gradient_colours(n, all(BLACK));
    const CornerColours targets = corners({200, 100, 40}, {200, 100, 40}, {100, 50, 20}, {100, 50, 20});
    // Red takes 100 ms, green 200 and blue 400. After 50 ms the top left has red 200 * 50 / 100 =
    // 100, green 100 * 50 / 200 = 25 and blue 40 * 50 / 400 = 5.
    set_gradient_fade(n, 100.0f, 200.0f, 400.0f, targets, BLACK, WHITE);
    EXPECT_EQ(update_colour_gradient(n), 0) << "not started";
    start_colour_gradient(n);
    EXPECT_EQ(gradient_at(n)->visible, 1);

    host::advance_clock(50);
    EXPECT_EQ(update_colour_gradient(n), 0);
    expect_colour(gradient_at(n)->current[0], {100.0f, 25.0f, 5.0f});
    expect_colour(gradient_at(n)->current[2], {50.0f, 12.5f, 2.5f});

    host::advance_clock(150); // 200 ms: red and green are there, blue half way
    EXPECT_EQ(update_colour_gradient(n), 0);
    expect_colour(gradient_at(n)->current[0], {200.0f, 100.0f, 20.0f});

    host::advance_clock(200);
    // Done is reported only when the slowest channel arrives, here blue at 400 ms.
    EXPECT_EQ(update_colour_gradient(n), 1);
    EXPECT_EQ(gradient_at(n)->current, targets);
    EXPECT_EQ(gradient_at(n)->start, targets) << "the next fade starts from the colours reached";
    host::advance_clock(1000);
    EXPECT_EQ(update_colour_gradient(n), 1) << "a finished fade keeps reporting done";
    EXPECT_EQ(gradient_at(n)->current, targets);

    // The blend follows the step: top edge at 200 red, bottom at 100.
    expect_colour(at(n, 0.0f, 0.0f), {150.0f, 75.0f, 30.0f});
}

TEST_F(Gradients, NewFadesStartFromTheStartSet) {
    const int32_t n = create_colour_gradient();
    set_gradient_colours(n, all(BLACK));
    set_gradient_fade(n, 100.0f, 100.0f, 100.0f, all({100.0f, 100.0f, 100.0f}), BLACK, WHITE);
    start_colour_gradient(n);
    host::advance_clock(100);
    ASSERT_EQ(update_colour_gradient(n), 1);

    // After a finished fade: from the targets reached.
    set_gradient_fade(n, 100.0f, 100.0f, 100.0f, all({200.0f, 200.0f, 200.0f}), BLACK, WHITE);
    start_colour_gradient(n);
    host::advance_clock(50);
    EXPECT_EQ(update_colour_gradient(n), 0);
    // Halfway from the 100 reached before to the new 200.
    expect_colour(gradient_at(n)->current[0], {150.0f, 150.0f, 150.0f});

    // During a fade: the old start stays, so the colours jump to the blend towards the new targets.
    set_gradient_fade(n, 100.0f, 100.0f, 100.0f, all({0.0f, 0.0f, 0.0f}), BLACK, WHITE);
    // Setting a fade does not restart the stopwatch. It still reads 50 of 100 ms, so the colour is
    // halfway from the old start of 100 to 0, which is 50, down from 150 a moment ago.
    EXPECT_EQ(update_colour_gradient(n), 0);
    expect_colour(gradient_at(n)->current[0], {50.0f, 50.0f, 50.0f});
    stop_colour_gradient(n);
    host::advance_clock(500);
    EXPECT_EQ(update_colour_gradient(n), 0) << "stopped";
    expect_colour(gradient_at(n)->current[0], {50.0f, 50.0f, 50.0f});
}

TEST_F(Gradients, ZeroDurationIsDoneAtOnce) {
    const int32_t n = create_colour_gradient();
    set_gradient_fade(n, 0.0f, 0.0f, 0.0f, all({10.0f, 20.0f, 30.0f}), BLACK, WHITE);
    start_colour_gradient(n);
    // No time has passed, yet the first update lands on the targets; a zero duration must not end
    // up as a division by zero.
    EXPECT_EQ(update_colour_gradient(n), 1);
    expect_colour(gradient_at(n)->current[1], {10.0f, 20.0f, 30.0f});
}

TEST_F(Gradients, BlendInsideTheRectangleAndWhiteOutside) {
    const int32_t n = create_colour_gradient();
    set_gradient_rect(n, 0, 0, 100, 50);
    const RgbColour tl{0, 0, 0}, tr{200, 0, 0}, br{200, 100, 0}, bl{0, 100, 40};
    // The blend follows new colours at once, before any step.
    set_gradient_colours(n, corners(tl, tr, br, bl));
    show_colour_gradient(n);
    expect_colour(at(n, 0.0f, 0.0f), tl);
    expect_colour(at(n, 100.0f, 0.0f), tr);
    expect_colour(at(n, 100.0f, 50.0f), br, "right and bottom edges are inside");
    expect_colour(at(n, 0.0f, 50.0f), bl);
    // At the centre each corner weighs a quarter: red (0 + 200 + 200 + 0) / 4 = 100, green 200 / 4
    // = 50 and blue 40 / 4 = 10.
    expect_colour(at(n, 50.0f, 25.0f), {100.0f, 50.0f, 10.0f});
    expect_colour(at(n, 100.5f, 25.0f), WHITE);
    expect_colour(at(n, 50.0f, -1.0f), WHITE);

    // Equal corners: one colour everywhere.
    set_gradient_colours(n, all({30.0f, 60.0f, 90.0f}));
    for (const float x : {0.0f, 33.0f, 100.0f})
        expect_colour(at(n, x, 49.0f), {30.0f, 60.0f, 90.0f});

    // A rectangle of no height blends along its width alone.
    set_gradient_rect(n, 0, 10, 100, 10);
    set_gradient_colours(n, corners(tl, tr, br, bl));
    // Only the top corners count: red is halfway between 0 and 200, and the green of the bottom
    // corners does not show.
    expect_colour(at(n, 50.0f, 10.0f), {100.0f, 0.0f, 0.0f});
}

TEST_F(Gradients, ClampsApplyInsideOutsideAndInTheProduct) {
    const int32_t a = create_colour_gradient();
    const int32_t b = create_colour_gradient();
    set_gradient_rect(a, 0, 0, 10, 10);
    set_gradient_colours(a, all({10.0f, 200.0f, 255.0f}));
    // The last two arguments are the lower and upper clamps. They apply even though this fade is
    // not started.
    set_gradient_fade(a, 1.0f, 1.0f, 1.0f, all({10.0f, 200.0f, 255.0f}), {40.0f, 0.0f, 0.0f},
                      {255.0f, 255.0f, 102.0f});
    show_colour_gradient(a);
    // Red is raised from 10 to 40 and blue lowered from 255 to 102, while green lies within its
    // limits.
    expect_colour(at(a, 5.0f, 5.0f), {40.0f, 200.0f, 102.0f});
    expect_colour(at(a, 50.0f, 50.0f), {255.0f, 255.0f, 102.0f}, "outside: white under the clamps");

    set_gradient_colours(b, all({127.5f, 255.0f, 255.0f}));
    show_colour_gradient(b);
    // The product is scaled by 255: red 40 * 127.5 / 255 = 20. The first gradient's clamps act
    // before the multiplication, otherwise red would stay at 40.
    const RgbColour product = at(-1, 5.0f, 5.0f);
    EXPECT_NEAR(product.red, 20.0f, 1e-3);
    EXPECT_NEAR(product.green, 200.0f, 1e-3);
    EXPECT_NEAR(product.blue, 102.0f, 1e-3);
}

TEST_F(Gradients, UpdatingAllNeedsEveryRunningOneDone) {
    EXPECT_EQ(update_colour_gradient(-1), 0) << "none";
    const int32_t quick = create_colour_gradient();
    const int32_t slow = create_colour_gradient();
    create_colour_gradient(); // never started
    set_gradient_fade(quick, 10.0f, 10.0f, 10.0f, all(BLACK), BLACK, WHITE);
    set_gradient_fade(slow, 100.0f, 100.0f, 100.0f, all(BLACK), BLACK, WHITE);
    EXPECT_EQ(update_colour_gradient(-1), 0) << "none running";
    // This starts the third gradient too, so it is stopped again by its slot number, 2. Stopped
    // gradients do not count towards the result for -1.
    start_colour_gradient(-1);
    stop_colour_gradient(2);
    host::advance_clock(50);
    EXPECT_EQ(update_colour_gradient(-1), 0);
    EXPECT_EQ(update_colour_gradient(quick), 1);
    host::advance_clock(50);
    // At 100 ms the slow one is done as well. The result needs at least one running gradient,
    // which is why the calls above gave 0 with none.
    EXPECT_EQ(update_colour_gradient(-1), 1);
}

TEST_F(Gradients, SlotsReferencesAndStopwatches) {
    for (int32_t i = 0; i < GRADIENT_SLOTS; ++i)
        EXPECT_EQ(create_colour_gradient(), i);
    EXPECT_EQ(create_colour_gradient(), NO_GRADIENT) << "the eleventh";
    EXPECT_EQ(gradient_count(), GRADIENT_SLOTS);

    // Creation gives one reference and this adds a second, so the first free only lowers the count
    // and the next one empties the slot.
    add_gradient_reference(3);
    free_colour_gradient(3);
    ASSERT_NE(gradient_at(3), nullptr) << "one reference left";
    const int32_t stopwatch = gradient_at(3)->stopwatch;
    free_colour_gradient(3);
    EXPECT_EQ(gradient_at(3), nullptr);
    EXPECT_EQ(gradient_count(), GRADIENT_SLOTS - 1);
    EXPECT_EQ(orb::platform::create_timer(), stopwatch) << "its stopwatch was freed";
    // Handed back so that a later gradient can take it; creating one needs a free stopwatch.
    orb::platform::free_timer(stopwatch);

    // Empty slots and slots past the table are left alone.
    for (const int32_t n : {3, 10, 99}) {
        set_gradient_rect(n, 0, 0, 1, 1);
        start_colour_gradient(n);
        free_colour_gradient(n);
        add_gradient_reference(n);
        EXPECT_EQ(update_colour_gradient(n), 0);
        expect_colour(at(n, 0.0f, 0.0f), WHITE);
    }
    // The emptied slot is used again, though higher ones were filled after it.
    EXPECT_EQ(create_colour_gradient(), 3);

    free_colour_gradient(-1);
    EXPECT_EQ(gradient_count(), 0);
}

TEST_F(Gradients, NoStopwatchNoGradient) {
    // Uses up the timer table, so the gradient cannot get its stopwatch. Creation must then fail
    // without leaving a slot taken.
    while (orb::platform::create_timer() != orb::platform::TIMER_TABLE_FULL) {
    }
    EXPECT_EQ(create_colour_gradient(), NO_GRADIENT);
    EXPECT_EQ(gradient_count(), 0);
}
