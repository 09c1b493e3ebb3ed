#include "host/headless/headless_backend.h"

namespace host {

int HeadlessBackend::message_box(const std::string& title, const std::string& text, unsigned flags) {
    int answer = 0;
    if (!scripted_answers.empty()) {
        answer = scripted_answers.front();
        scripted_answers.pop_front();
    } else {
        switch (flags & MB_BUTTON_MASK) {
        case MB_YESNO:
            answer = IDYES;
            break;
        default:
            answer = IDOK;
            break;
        }
    }
    recorded_boxes.push_back({title, text, flags, answer});
    return answer;
}

void HeadlessBackend::script_message_box_answers(std::vector<int> answers) {
    scripted_answers.assign(answers.begin(), answers.end());
}

HeadlessBackend* headless_backend() {
    return dynamic_cast<HeadlessBackend*>(&backend());
}

} // namespace host
