#include "match/captions.h"

#include "frontend/string_ids.h"
#include "presentation/hud.h"

namespace orb::match {

int show_word_caption(int32_t duration, const uint16_t* words) {
    if (presentation::start_caption(duration) == 0)
        return 0;
    char text[presentation::CAPTION_TEXT_CHARS + 1];
    presentation::build_caption_text(words, text);
    presentation::show_message(text);
    return 1;
}

void show_interchange_caption() {
    static constexpr uint16_t words[] = {frontend::WORD_INTERCHANGE, frontend::WORD_LIST_END};
    show_word_caption(6, words);
}

} // namespace orb::match
