/*
 * Animates the hardware draw rectangle between the full viewport and a strip or square four pixels
 * thick, at one edge or the middle. Starting picks one of seven stored transitions and gives it a
 * timer; each step turns elapsed time into a rectangle, and the step that finds the time used up
 * sets the final one and frees the timer. One transition runs at a time, so step must be called
 * regularly while it is active. A transition that closes the view leaves it closed until the full
 * view is restored.
 */
#include "hwdisplay/view_transitions.h"

#include <cmath>

#include "hwdisplay/hw_camera.h"
#include "platform/timer.h"

namespace orb::hwdisplay {
namespace {

struct Rect {
    int32_t x, y, width, height;
};

// Holds the timer and duration of one kind; the direction is kept in the shared state.
class ViewTransition {
public:
    explicit ViewTransition(int32_t kind) : kind(kind) {}
    void start(uint32_t duration_ms, uint32_t reverse);
    void step();
    void finish();

private:
    Rect at(float t, const Rect& view) const;
    Rect end(const Rect& view) const;
    int32_t kind;
    int32_t stopwatch = -1;
    uint32_t duration = 0;
};

struct TransitionState {
    ViewTransition kinds[VIEW_TRANSITION_KINDS] = {ViewTransition(0), ViewTransition(1), ViewTransition(2),
                                                   ViewTransition(3), ViewTransition(4), ViewTransition(5),
                                                   ViewTransition(6)};
    uint32_t reverse = 0;
    ViewTransition* current = nullptr;
    // Kept after the transition ends, so the view can still be restored then.
    ViewTransition* last = nullptr;
};
TransitionState transitions;

int32_t rounded(float v) {
    return static_cast<int32_t>(std::lround(v));
}

void ViewTransition::start(uint32_t duration_ms, uint32_t reverse) {
    transitions.reverse = reverse;
    duration = duration_ms;
    // Any earlier timer must have been freed by finish(), since its number is overwritten here.
    stopwatch = platform::create_timer();
}

// Leaves the draw rectangle alone; callers that want another one set it themselves.
void ViewTransition::finish() {
    platform::free_timer(stopwatch);
    stopwatch = -1;
    transitions.current = nullptr;
}

// The closed rectangle: in a 640 x 480 view kind 0 gives 4 x 4 at (318, 238).
Rect ViewTransition::end(const Rect& v) const {
    const int32_t w = v.width, h = v.height;
    switch (kind) {
    case 0:
        return {w / 2 - 2, h / 2 - 2, 4, 4};
    case 1:
        return {w - 4, v.y, 4, h};
    case 2:
        return {v.x, v.y, 4, h};
    case 3:
        return {v.x, v.y, w, 4};
    case 4:
        return {v.x, h - 4, w, 4};
    case 5:
        return {v.x, h / 2 - 2, w, 4};
    default:
        return {w / 2 - 2, v.y, 4, h};
    }
}

// Goes from the full size at t = 0 to the closed size at t = 1. Kind 0 at t = 0.5 in 640 x 480
// gives x = 159, y = 119 and 322 x 242, still centred on (320, 240).
Rect ViewTransition::at(float t, const Rect& v) const {
    const int32_t w = v.width, h = v.height;
    const int32_t shrink_w = rounded(static_cast<float>(w - 4) * t);
    const int32_t shrink_h = rounded(static_cast<float>(h - 4) * t);
    switch (kind) {
    case 0:
        return {rounded(static_cast<float>(w / 2 - 2) * t), rounded(static_cast<float>(h / 2 - 2) * t),
                w - shrink_w, h - shrink_h};
    case 1:
        return {shrink_w, v.y, w - shrink_w, h};
    case 2:
        return {v.x, v.y, w - shrink_w, h};
    case 3:
        return {v.x, v.y, w, h - shrink_h};
    case 4:
        return {v.x, shrink_h, w, h - shrink_h};
    case 5:
        return {v.x, rounded(static_cast<float>(h / 2 - 2) * t), w, h - shrink_h};
    default:
        return {rounded(static_cast<float>(w / 2 - 2) * t), v.y, w - shrink_w, h};
    }
}

void ViewTransition::step() {
    const uint32_t elapsed = platform::get_timer_elapsed(stopwatch);
    Rect view{};
    // Read at each step, so a viewport changed midway is followed.
    get_hw_viewport(&view.x, &view.y, &view.width, &view.height);
    // A duration of zero goes straight to the final rectangle and never reaches the division.
    if (elapsed < duration) {
        float t = static_cast<float>(elapsed) / static_cast<float>(duration);
        // Reversed, the view opens: 300 ms of 1200 gives 0.75 instead of 0.25.
        if (transitions.reverse != 0)
            t = 1.0f - t;
        const Rect r = at(t, view);
        set_hw_draw_rect(r.x, r.y, r.width, r.height);
        return;
    }
    // Steps rarely land exactly on the duration, so the last rectangle is set outright.
    const Rect r = transitions.reverse != 0 ? view : end(view);
    set_hw_draw_rect(r.x, r.y, r.width, r.height);
    finish();
}

void full_view() {
    int32_t x, y, width, height;
    get_hw_viewport(&x, &y, &width, &height);
    set_hw_draw_rect(x, y, width, height);
}

} // namespace

// An unknown kind is ignored and a running transition goes on undisturbed.
void start_view_transition(int32_t kind, uint32_t duration, uint32_t reverse) {
    if (kind < 0 || kind >= VIEW_TRANSITION_KINDS)
        return;
    // A transition still running is finished first, so its stopwatch is not lost.
    if (transitions.current != nullptr)
        finish_view_transition();
    transitions.current = &transitions.kinds[kind];
    transitions.current->start(duration, reverse);
    transitions.last = transitions.current;
}

void step_view_transition() {
    if (transitions.current != nullptr)
        transitions.current->step();
}

// Ends early with the full view in either direction, unlike a forward transition that runs its
// time.
void finish_view_transition() {
    if (transitions.current == nullptr)
        return;
    full_view();
    transitions.current->finish();
}

int view_transition_active() {
    return transitions.current != nullptr ? 1 : 0;
}

void restore_transition_viewport() {
    // Does nothing until a first transition has been started.
    if (transitions.last != nullptr)
        full_view();
}

// Frees a running timer but does not touch the draw rectangle.
void reset_view_transitions() {
    if (transitions.current != nullptr)
        transitions.current->finish();
    transitions.current = nullptr;
    transitions.last = nullptr;
    transitions.reverse = 0;
}

} // namespace orb::hwdisplay
