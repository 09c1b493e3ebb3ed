// The headless backend: nothing is shown. Message boxes are recorded and answered from a script.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "host/backend.h"

namespace host {

struct RecordedMessageBox {
    std::string title;
    std::string text;
    unsigned flags = 0;
    int answer = 0;
};

class HeadlessBackend : public Backend {
public:
    const char* name() const override { return "headless"; }
    int message_box(const std::string& title, const std::string& text, unsigned flags) override;

    // Answers for the next message boxes, in order; without one a box takes its first button.
    void script_message_box_answers(std::vector<int> answers);
    const std::vector<RecordedMessageBox>& message_boxes() const { return recorded_boxes; }
    void clear_message_boxes() { recorded_boxes.clear(); }

private:
    std::deque<int> scripted_answers;
    std::vector<RecordedMessageBox> recorded_boxes;
};

// The installed backend as the headless one, or null when another backend is installed.
HeadlessBackend* headless_backend();

} // namespace host
