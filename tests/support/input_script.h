// A person's input for the headless host's script, on the virtual clock: a key held 150 ms, the pointer
// moved before a button is pressed, a button held 150 ms. Events go at the times given, or at a running
// time that each step moves on by its wait.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orbtest {

class InputScript {
public:
    // Where the running time starts, and how long a click or a key waits by default before the next step.
    struct Pace {
        int64_t start = 0;
        int64_t click_wait = 2500;
        int64_t key_wait = 2500;
    };
    using Point = std::pair<int, int>;

    InputScript() = default;
    explicit InputScript(Pace pace) : pace(pace), time(pace.start) {}

    // At the time given.
    void event_at(int64_t at, const std::string& event) { events.emplace_back(at, event); }
    void key_at(int64_t at, int code) {
        event_at(at, "key " + std::to_string(code) + " down");
        event_at(at + 150, "key " + std::to_string(code) + " up");
    }
    void pointer_at(int64_t at, int x, int y) {
        event_at(at, "pointer " + std::to_string(x) + " " + std::to_string(y));
    }
    // The pointer moved to (x, y), the button pressed `after` ms later and held `hold` ms.
    void click_at(int64_t at, int x, int y, int64_t after = 300, int button = 0, int64_t hold = 150) {
        pointer_at(at, x, y);
        event_at(at + after, "button " + std::to_string(button) + " down");
        event_at(at + after + hold, "button " + std::to_string(button) + " up");
    }
    // Pressed 200 ms after the pointer came to `from`, moved through `path` a step of `step` ms apart,
    // released 200 ms after the last point; answers the time of the release.
    int64_t drag_at(int64_t at, Point from, const std::vector<Point>& path, int64_t step) {
        pointer_at(at, from.first, from.second);
        event_at(at + 200, "button 0 down");
        int64_t moved = at + 200;
        for (const auto& [x, y] : path) {
            moved += step;
            pointer_at(moved, x, y);
        }
        event_at(moved + 200, "button 0 up");
        return moved + 200;
    }
    // `steps` points along the line from one point to the other, the last of them the end.
    static std::vector<Point> line(int x1, int y1, int x2, int y2, int steps) {
        std::vector<Point> points;
        for (int i = 1; i <= steps; ++i)
            points.emplace_back(x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps);
        return points;
    }

    // At the running time, which then moves on.
    int64_t now() const { return time; }
    void wait(int64_t ms) { time += ms; }
    void key(int code) { key(code, pace.key_wait); }
    void key(int code, int64_t wait) {
        key_at(time, code);
        time += wait;
    }
    void click(int x, int y) { click(x, y, pace.click_wait); }
    void click(int x, int y, int64_t wait, int button = 0) {
        click_at(time, x, y, 300, button);
        time += wait;
    }
    // The pointer moved and left there.
    void rest(int x, int y, int64_t wait) {
        pointer_at(time, x, y);
        time += wait;
    }
    void close() { event_at(time, "close"); }

    // One line an event, "<ms> <event>", in the order written.
    std::string text() const { return lines_of(events); }
    // The same, in the order of their times (events at one time as written).
    std::string text_by_time() const {
        std::vector<std::pair<int64_t, std::string>> sorted = events;
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        return lines_of(sorted);
    }

private:
    static std::string lines_of(const std::vector<std::pair<int64_t, std::string>>& list) {
        std::string out;
        for (const auto& [at, event] : list)
            out += std::to_string(at) + " " + event + "\n";
        return out;
    }
    Pace pace;
    int64_t time = 0;
    std::vector<std::pair<int64_t, std::string>> events;
};

} // namespace orbtest
