// Colour gradients: timed screen-space colour fields that tint the hardware display's quads. Each is a
// rectangle with a colour at every corner, blended bilinearly inside, that can fade each channel from a
// start set of corners to a target set over its own duration. Ten live at a time, addressed by slot.
// Colours are floats on the 0-255 scale; time comes from a stopwatch of the gradient's own.
#pragma once

#include <array>
#include <cstdint>

namespace orb::gfx2d {

struct RgbColour {
    float red = 0.0f;
    float green = 0.0f;
    float blue = 0.0f;
};
inline RgbColour operator+(RgbColour a, RgbColour b) {
    return {a.red + b.red, a.green + b.green, a.blue + b.blue};
}
inline RgbColour operator-(RgbColour a, RgbColour b) {
    return {a.red - b.red, a.green - b.green, a.blue - b.blue};
}
inline RgbColour operator*(RgbColour a, float f) {
    return {a.red * f, a.green * f, a.blue * f};
}
inline bool operator==(RgbColour a, RgbColour b) {
    return a.red == b.red && a.green == b.green && a.blue == b.blue;
}
// Each channel below the minimum's becomes the minimum's.
inline RgbColour clamp_below(RgbColour c, RgbColour minimum) {
    return {c.red < minimum.red ? minimum.red : c.red, c.green < minimum.green ? minimum.green : c.green,
            c.blue < minimum.blue ? minimum.blue : c.blue};
}
// Each channel above the maximum's becomes the maximum's.
inline RgbColour clamp_above(RgbColour c, RgbColour maximum) {
    return {c.red > maximum.red ? maximum.red : c.red, c.green > maximum.green ? maximum.green : c.green,
            c.blue > maximum.blue ? maximum.blue : c.blue};
}

inline constexpr RgbColour GRADIENT_WHITE{255.0f, 255.0f, 255.0f};
inline constexpr int32_t GRADIENT_SLOTS = 10;
// What create_colour_gradient returns when every slot (or every stopwatch) is taken.
inline constexpr int32_t NO_GRADIENT = -1;

// Corners in the order top-left, top-right, bottom-right, bottom-left.
using CornerColours = std::array<RgbColour, 4>;

struct ColourGradient {
    CornerColours current;
    int32_t references = 1;
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
    float inverse_width = 0.0f;
    float inverse_height = 0.0f;
    CornerColours start;
    CornerColours target;
    // Right minus left of the current top and bottom corners, kept for the blend.
    RgbColour top_difference;
    RgbColour bottom_difference;
    RgbColour lower_clamp;
    RgbColour upper_clamp = GRADIENT_WHITE;
    float durations[3] = {0.0f, 0.0f, 0.0f}; // ms for red, green, blue
    uint8_t visible = 0;
    uint8_t running = 0;
    int32_t stopwatch = 0;
    // Set while every corner has the same colour: a query then needs no blend.
    uint8_t uniform = 0;

    void set_rect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // Start, target and current sets alike.
    void set_colours(const CornerColours& corners);
    // The start set stays as it is: a fade set while another runs goes on from the old start.
    void set_fade(float red_ms, float green_ms, float blue_ms, const CornerColours& targets, RgbColour lower,
                  RgbColour upper);
    // Sets the running and visible flags and restarts the stopwatch.
    void start_fade();
    void stop() { running = 0; }
    void show() { visible = 1; }
    void hide() { visible = 0; }
    // Moves the current colours to the stopwatch's time; 1 once every channel has reached its target,
    // and from then on the start set is the target set.
    int32_t step_colour_gradient();
    // The colour at a point, white outside the rectangle, clamped by the gradient's clamps.
    RgbColour colour_at(float x, float y) const;

private:
    void derive_blend();
};

// Operations by slot: n from 0 to 9 acts on that gradient (an empty slot is left alone), a negative n on
// every live gradient in slot order.
int32_t create_colour_gradient();
void free_colour_gradient(int32_t n);
void add_gradient_reference(int32_t n);
void set_gradient_rect(int32_t n, int32_t left, int32_t top, int32_t right, int32_t bottom);
void set_gradient_colours(int32_t n, const CornerColours& corners);
void set_gradient_fade(int32_t n, float red_ms, float green_ms, float blue_ms, const CornerColours& targets,
                       RgbColour lower, RgbColour upper);
void start_colour_gradient(int32_t n);
void stop_colour_gradient(int32_t n);
void show_colour_gradient(int32_t n);
void hide_colour_gradient(int32_t n);
// One gradient: 0 when it is not running, else its step's result. All: 1 only when at least one was
// running and every running one returned 1.
int32_t update_colour_gradient(int32_t n);
// One gradient: white unless visible, else its colour at the point. All: the product of the visible
// gradients' colours on the 0-255 scale, each first limited to 255; white when none is visible.
void get_gradient_colour_at(int32_t n, float x, float y, RgbColour* out);

// The gradient in slot n, or null.
ColourGradient* gradient_at(int32_t n);
int32_t gradient_count();

// Tests: frees every gradient with its stopwatch and forgets the default rectangle.
void reset_gradient_state();

} // namespace orb::gfx2d
