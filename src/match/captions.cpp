/*
 * Turns lists of language words into text for the caption banner. Both show functions ask
 * start_caption for the banner first, and a refusal returns 0 before any text is built; otherwise
 * the finished text goes to show_message.
 */
#include "match/captions.h"

#include <cstring>

#include "base/string_ids.h"
#include "presentation/hud.h"
#include "teams/team_database.h"

namespace orb::match {

int show_word_caption(int32_t duration, const uint16_t* words) {
    if (presentation::start_caption(duration) == 0)
        return 0;
    char text[presentation::CAPTION_TEXT_CHARS + 1];
    presentation::build_caption_text(words, text);
    presentation::show_message(text);
    return 1;
}

int show_named_caption(int32_t duration, const uint16_t* words, const MatchPlayer* player, bool name_first) {
    if (presentation::start_caption(duration) == 0)
        return 0;
    // Zeroed and one byte longer than the stored name, so a name filling its field is still
    // terminated; it stays empty without a player or record.
    char name[teams::PLAYER_NAME_BYTES + 1] = {};
    if (player != nullptr)
        if (const teams::PlayerRecord* record = teams::player_record(player->record))
            std::memcpy(name, record->bytes, teams::PLAYER_NAME_BYTES);
    char text[presentation::CAPTION_TEXT_CHARS + 1] = {};
    if (name_first) {
        char rest[presentation::CAPTION_TEXT_CHARS + 1];
        presentation::build_caption_text(words, rest);
        // The terminator is copied too, which marks where the words are to be appended.
        std::memcpy(text, name, sizeof name);
        if (rest[0] != '\0')
            presentation::append_caption_word(text, rest);
    } else {
        presentation::build_caption_text(words, text);
        if (name[0] != '\0')
            presentation::append_caption_word(text, name);
    }
    presentation::show_message(text);
    return 1;
}

void show_interchange_caption() {
    static constexpr uint16_t words[] = {base::WORD_INTERCHANGE, base::WORD_LIST_END};
    show_word_caption(6, words);
}

bool caption_showing() {
    return presentation::hud_state.caption.kind != 0;
}

uint16_t team_name_word(int team) {
    const teams::TeamRecord* club = teams::team_record(match_state.teams[team].db_team);
    return club != nullptr ? club->index : 0;
}

} // namespace orb::match
