/*
 * Owns the table of live gradients, drives their fades and answers colour queries. Calls naming a
 * slot reach its ColourGradient through gradient_at or for_gradients, and a negative number
 * reaches the whole table. A timed fade is set up by set_gradient_fade and begun by
 * start_colour_gradient; repeated update_colour_gradient calls then turn stopwatch time into
 * current corner colours, which get_gradient_colour_at reads without advancing them. A gradient
 * holds its platform timer from creation until its last reference is freed.
 */
#include "gfx2d/gradients.h"

#include <memory>

#include "platform/hardware_display.h"
#include "platform/timer.h"

namespace orb::gfx2d {
namespace {

struct GradientState {
    // A null entry is a free slot. The count beside it equals the number of non-null entries, so
    // filling or emptying a slot must change both together.
    std::array<std::unique_ptr<ColourGradient>, GRADIENT_SLOTS> slots;
    int32_t count = 0;
    // Taken from the hardware display's size at the first creation and kept.
    bool default_rect_known = false;
    int32_t default_rect[4] = {0, 0, 0, 0};
};
GradientState gradient_state;

constexpr float ONE_255TH = 0.003921569f;

// A degenerate extent blends nothing across it rather than dividing by zero.
float inverse_extent(float extent) {
    return extent != 0.0f ? 1.0f / extent : 0.0f;
}

// The share of a channel's fade that `elapsed` covers; a duration of 0 (or less) is done at once.
float fade_fraction(float elapsed, float duration) {
    return duration > 0.0f ? elapsed / duration : 1.0f;
}

float blend(float start, float target, float t) {
    return start + (target - start) * t;
}

float at_most_255(float value) {
    return value > 255.0f ? 255.0f : value;
}

// A number past the last slot does nothing, because gradient_at answers null for it. The action
// may empty the slot it was called for, as free_colour_gradient does: the array never shrinks, and
// the loop does not touch that gradient again.
template <typename Action> void for_gradients(int32_t n, Action action) {
    if (n < 0) {
        for (auto& gradient : gradient_state.slots) {
            if (gradient != nullptr)
                action(*gradient);
        }
    } else if (ColourGradient* gradient = gradient_at(n)) {
        action(*gradient);
    }
}

} // namespace

void ColourGradient::set_rect(int32_t new_left, int32_t new_top, int32_t new_right, int32_t new_bottom) {
    left = static_cast<float>(new_left);
    top = static_cast<float>(new_top);
    right = static_cast<float>(new_right);
    bottom = static_cast<float>(new_bottom);
    // The reciprocals are kept so that a query multiplies instead of dividing. They must be
    // renewed with each change of the edges, or colour_at would scale by the old size.
    inverse_width = inverse_extent(right - left);
    inverse_height = inverse_extent(bottom - top);
}

void ColourGradient::set_colours(const CornerColours& corners) {
    start = corners;
    target = corners;
    current = corners;
    // The blend follows the new corners at once, not only after the next step.
    derive_blend();
}

void ColourGradient::set_fade(float red_ms, float green_ms, float blue_ms, const CornerColours& targets,
                              RgbColour lower, RgbColour upper) {
    // Neither the stopwatch nor the running flag is touched. On a running gradient the next step
    // therefore measures the new durations against time already elapsed, until start_fade restarts
    // the clock.
    durations[0] = red_ms;
    durations[1] = green_ms;
    durations[2] = blue_ms;
    target = targets;
    lower_clamp = lower;
    upper_clamp = upper;
}

void ColourGradient::start_fade() {
    running = 1;
    platform::lap_timer(stopwatch);
    visible = 1;
}

// Colours are computed afresh from the start set and total elapsed time, not added up step by
// step, so uneven frame times cause no drift. With durations 1000, 0 and 250 ms, 500 ms gives
// shares 0.5, 1 and 1: red is halfway, and the result is 0. Finishing leaves the running flag set,
// so later steps return 1 again until stop.
int32_t ColourGradient::step_colour_gradient() {
    const float elapsed = static_cast<float>(platform::get_timer_elapsed(stopwatch));
    float t[3];
    bool done = true;
    for (int c = 0; c < 3; ++c) {
        t[c] = fade_fraction(elapsed, durations[c]);
        done = done && t[c] >= 1.0f;
        if (t[c] > 1.0f)
            t[c] = 1.0f;
    }
    // Done before the blend, so that the difference below is zero and the corners land exactly on
    // the target without rounding error. A later fade then begins from these colours.
    if (done)
        start = target;
    for (size_t corner = 0; corner < current.size(); ++corner) {
        current[corner].red = blend(start[corner].red, target[corner].red, t[0]);
        current[corner].green = blend(start[corner].green, target[corner].green, t[1]);
        current[corner].blue = blend(start[corner].blue, target[corner].blue, t[2]);
    }
    derive_blend();
    return done ? 1 : 0;
}

void ColourGradient::derive_blend() {
    // Must run after each change of the current corners, since colour_at relies on these values.
    // Corners run clockwise from top-left, so the bottom edge's right minus left is 2 minus 3.
    top_difference = current[1] - current[0];
    bottom_difference = current[2] - current[3];
    uniform = current[0] == current[1] && current[0] == current[2] && current[0] == current[3] ? 1 : 0;
}

RgbColour ColourGradient::colour_at(float x, float y) const {
    RgbColour colour;
    // Points on all four edges count as inside. With left greater than right, or top greater than
    // bottom, no point passes.
    if (x < left || x > right || y < top || y > bottom) {
        colour = GRADIENT_WHITE;
    } else if (uniform != 0) {
        colour = current[0];
    } else {
        // Blends along the top and bottom edges first, then between them. In a rectangle from 0 to
        // 100 both ways, the point (25, 50) has u 0.25 and v 0.5: a quarter of the way along each
        // edge, then the mean of the two.
        const float u = (x - left) * inverse_width;
        const float v = (y - top) * inverse_height;
        const RgbColour upper = current[0] + top_difference * u;
        const RgbColour lower = current[3] + bottom_difference * u;
        colour = upper + (lower - upper) * v;
    }
    // The white of an outside point is clamped too. The upper clamp comes last, so it wins on a
    // channel where the two clamps cross.
    return clamp_above(clamp_below(colour, lower_clamp), upper_clamp);
}

int32_t create_colour_gradient() {
    int32_t slot = 0;
    while (slot < GRADIENT_SLOTS && gradient_state.slots[static_cast<size_t>(slot)] != nullptr)
        ++slot;
    // Checked before a timer is asked for, so a full table does not cost a stopwatch that nobody
    // would free.
    if (slot == GRADIENT_SLOTS)
        return NO_GRADIENT;
    const int32_t stopwatch = platform::create_timer();
    if (stopwatch == platform::TIMER_TABLE_FULL)
        return NO_GRADIENT; // a gradient without a stopwatch could never fade

    if (!gradient_state.default_rect_known) {
        const auto width = static_cast<int32_t>(platform::hardware_display.get_hw_screen_width());
        const auto height = static_cast<int32_t>(platform::hardware_display.get_hw_screen_height());
        // The rectangle is centred on the origin: a 640 by 480 display gives -320, -240, 320, 240.
        // Halving drops the remainder, so an odd size loses one unit.
        gradient_state.default_rect[0] = -(width / 2);
        gradient_state.default_rect[1] = -(height / 2);
        gradient_state.default_rect[2] = width / 2;
        gradient_state.default_rect[3] = height / 2;
        gradient_state.default_rect_known = true;
    }
    auto gradient = std::make_unique<ColourGradient>();
    gradient->current.fill(GRADIENT_WHITE);
    gradient->start.fill(GRADIENT_WHITE);
    gradient->target.fill(GRADIENT_WHITE);
    gradient->stopwatch = stopwatch;
    const int32_t* rect = gradient_state.default_rect;
    gradient->set_rect(rect[0], rect[1], rect[2], rect[3]);
    gradient_state.slots[static_cast<size_t>(slot)] = std::move(gradient);
    ++gradient_state.count;
    return slot;
}

void free_colour_gradient(int32_t n) {
    for_gradients(n, [](ColourGradient& gradient) {
        // Only the last reference frees the gradient. A negative number takes one reference from
        // each live gradient, so those with more stay.
        if (--gradient.references > 0)
            return;
        // The timer number lives in the gradient, so it is released before the slot is reset.
        // After the reset the reference dangles, hence the immediate return.
        platform::free_timer(gradient.stopwatch);
        for (auto& slot : gradient_state.slots) {
            if (slot.get() == &gradient) {
                slot.reset();
                --gradient_state.count;
                return;
            }
        }
    });
}

void add_gradient_reference(int32_t n) {
    if (ColourGradient* gradient = gradient_at(n))
        ++gradient->references;
}

void set_gradient_rect(int32_t n, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    for_gradients(n, [&](ColourGradient& gradient) { gradient.set_rect(left, top, right, bottom); });
}

void set_gradient_colours(int32_t n, const CornerColours& corners) {
    for_gradients(n, [&](ColourGradient& gradient) { gradient.set_colours(corners); });
}

void set_gradient_fade(int32_t n, float red_ms, float green_ms, float blue_ms, const CornerColours& targets,
                       RgbColour lower, RgbColour upper) {
    for_gradients(n, [&](ColourGradient& gradient) {
        gradient.set_fade(red_ms, green_ms, blue_ms, targets, lower, upper);
    });
}

void start_colour_gradient(int32_t n) {
    for_gradients(n, [](ColourGradient& gradient) { gradient.start_fade(); });
}
void stop_colour_gradient(int32_t n) {
    for_gradients(n, [](ColourGradient& gradient) { gradient.stop(); });
}
void show_colour_gradient(int32_t n) {
    for_gradients(n, [](ColourGradient& gradient) { gradient.show(); });
}
void hide_colour_gradient(int32_t n) {
    for_gradients(n, [](ColourGradient& gradient) { gradient.hide(); });
}

int32_t update_colour_gradient(int32_t n) {
    if (n >= 0) {
        ColourGradient* gradient = gradient_at(n);
        return gradient != nullptr && gradient->running != 0 ? gradient->step_colour_gradient() : 0;
    }
    bool any_running = false;
    bool all_done = true;
    for_gradients(n, [&](ColourGradient& gradient) {
        if (gradient.running == 0)
            return;
        any_running = true;
        // The step stands on the left of the && on purpose: with all_done first, one unfinished
        // gradient would keep the later ones from being stepped.
        all_done = gradient.step_colour_gradient() == 1 && all_done;
    });
    return any_running && all_done ? 1 : 0;
}

void get_gradient_colour_at(int32_t n, float x, float y, RgbColour* out) {
    if (n >= 0) {
        const ColourGradient* gradient = gradient_at(n);
        *out = gradient != nullptr && gradient->visible != 0 ? gradient->colour_at(x, y) : GRADIENT_WHITE;
        return;
    }
    // The product is built on a 0 to 1 scale and brought back to 255 at the end. Two visible
    // gradients of 128 give about 0.502 times 0.502, or 64; a channel at 255 leaves the product
    // practically unchanged.
    RgbColour product{1.0f, 1.0f, 1.0f};
    for_gradients(n, [&](ColourGradient& gradient) {
        if (gradient.visible == 0)
            return;
        const RgbColour colour = gradient.colour_at(x, y);
        product.red = product.red * (at_most_255(colour.red) * ONE_255TH);
        product.green = product.green * (at_most_255(colour.green) * ONE_255TH);
        product.blue = product.blue * (at_most_255(colour.blue) * ONE_255TH);
    });
    *out = product * 255.0f;
}

ColourGradient* gradient_at(int32_t n) {
    return n >= 0 && n < GRADIENT_SLOTS ? gradient_state.slots[static_cast<size_t>(n)].get() : nullptr;
}

int32_t gradient_count() {
    return gradient_state.count;
}

void reset_gradient_state() {
    // Timers are released by hand because destroying a gradient does not do it. Reference counts
    // are ignored here.
    for (auto& gradient : gradient_state.slots) {
        if (gradient != nullptr)
            platform::free_timer(gradient->stopwatch);
    }
    gradient_state = GradientState{};
}

} // namespace orb::gfx2d
