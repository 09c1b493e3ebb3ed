/*
 * Builds the game's caption and name strings and its hints page from tables held in the program,
 * and writes both as game files under a given root. The strings are gathered into one vector whose
 * index is the string id, filled from the club table, the caption words above and the injury
 * words, and then encoded as a whole. The hints page is plain text joined from its lines. Nothing
 * is kept between calls, so the output depends only on the tables. The language file is written
 * first, and the hints file follows only if that succeeded.
 */
#include "assetgen/text.h"

#include <cstdio>

#include "assetgen/assetgen.h"
#include "base/data_set.h"
#include "base/language.h"
#include "base/string_ids.h"

namespace assetgen {
namespace ds = orb::data_set;

namespace {

// Words of the match captions. Captions join words as they stand: a word that follows another without
// WORD_BLANK carries its own leading blank.
const std::pair<ds::StringId, const char*> caption_words[] = {
    {ds::WORD_TOSS_WON, "won the toss"},
    {ds::WORD_TOSS_KICKS, "and will kick"},
    {ds::WORD_BLANK, " "},
    {ds::WORD_FULL_STOP, "."},
    {ds::WORD_DECISION, "Umpire's decision:"},
    {ds::WORD_FREE_KICK_STOP, "."},
    {ds::WORD_GOAL_KIND, "Scored"},
    {ds::WORD_FREE_KICK_TO, "Free kick to"},
    {ds::WORD_GOAL, "GOAL!"},
    {ds::WORD_SCORED_BY, "by"},
    {ds::WORD_TIME_WASTING, "get the ball: the kick took too long."},
    {ds::WORD_SIREN, "The siren sounds"},
    {ds::WORD_PLAY_STOPS, "and play stops."},
    {ds::WORD_HALF_TIME, "for half time."},
    {orb::base::WORD_QUARTER_TIME, "for quarter time."},
    {ds::WORD_HELD_BALL, "Held without the ball"},
    {ds::WORD_KICK_IN, "Kick in to"},
    {ds::WORD_OUT_ON_THE_FULL, "Out on the full"},
    {ds::WORD_ILLEGAL_DISPOSAL, "Illegal disposal"},
    {ds::WORD_BEHIND, "Behind."},
    {ds::WORD_RUNNING_TOO_FAR, "Running too far without a bounce"},
    {ds::WORD_HOLDING_THE_BALL, "Holding the ball"},
    {ds::WORD_BALL_UP_FAULT, "could not clear it."},
    {ds::WORD_BALL_UP, " Ball up."},
    {ds::WORD_OUT_OF_BOUNDS_BY, "Out of bounds, last touched by "},
    {ds::WORD_THREE_QUARTER_TIME, "for three quarter time."},
    {ds::WORD_HIGH_TACKLE_ON, "Free kick: high tackle on"},
    {ds::WORD_PUSH_IN_BACK_ON, "Free kick: push in the back on"},
    {ds::WORD_FIFTY_METRES_TO, " 50 metre penalty to"},
    {ds::WORD_PROTECTED_ZONE, "Into the protected zone!"},
    {ds::WORD_CENTRE_CIRCLE, "Free kick: into the centre circle before the bounce."},
    {ds::WORD_EXTRA_TIME_CHANGE, "Extra time: change ends and play on."},
    {ds::WORD_SUDDEN_DEATH, "Scores level! The next score wins."},
    {ds::WORD_EXTRA_TIME, "Scores level: we go to extra time."},
    {ds::WORD_TOSS_TOWARDS, " towards the"},
    {ds::WORD_TOSS_END_ONE, " river end."},
    {ds::WORD_TOSS_END_TWO, " city end."},
    {ds::WORD_BEFORE_TOSS, "Captains, to the centre"},
    {ds::WORD_BEFORE_TOSS_MORE, " for the toss."},
    {ds::WORD_TOSS, "Left or right chooses the end to kick to,"},
    {ds::WORD_TOSS_MORE, " then press a button."},
    {ds::WORD_COMING_OFF, "comes off for a rest."},
    {ds::WORD_INTERCHANGE, "Interchange"},
    {ds::WORD_TOSS_CALL_PROMPT, "Left or right chooses the end to kick to, then press a button."},
    {ds::WORD_TOSS_PRESS_PROMPT, "Press a button to toss the coin."},
    {ds::WORD_OFF, "Off"},
    {ds::WORD_ON, "On"},
    {ds::WORD_TEAM_ONE_INTERCHANGE, "<team 1 team name> Interchange"},
    {ds::WORD_TEAM_TWO_INTERCHANGE, "<team 2 team name> Interchange"},
    {ds::WORD_TEAM_ONE_STATISTICS, "<team 1 team name> Statistics"},
    {ds::WORD_TEAM_TWO_STATISTICS, "<team 2 team name> Statistics"},
    {ds::WORD_RESUME_GAME, "Resume Game"},
    {ds::WORD_SAVE_REPLAY, "Save Replay"},
    {ds::WORD_MATCH_SETTINGS, "Match Settings"},
    {ds::WORD_MATCH_STATISTICS, "Match Statistics"},
    {ds::WORD_CONFIGURATION, "Configuration"},
    {ds::WORD_EXIT_GAME, "Exit Game"},
    {ds::WORD_CONTINUE, "Continue"},
    {ds::WORD_SAVE_GAME, "Save Game"},
    {ds::WORD_NEXT_GAME, "Next Game"},
};

// Each paragraph is one long line, which the hints screen flows into the next: the first empty line
// after it ends the paragraph and the second leaves a gap. Lines of at most 53 characters keep their
// breaks.
const char* const hints_lines[] = {
    "HINTS AND TIPS",
    "",
    "Kicking",
    "In open play a press of the kick button kicks at once: at goal when you are in range and facing it, "
    "else to the team mate you point at. A short kick to a team mate on the lead is safer than a long "
    "bomb into a pack.",
    "",
    "",
    "Handballs",
    "A quick tap on the pass button sends a handball to the nearest team mate. Handballs are safer in "
    "traffic; kicks gain more ground.",
    "",
    "",
    "Bouncing",
    "Run too far without a bounce and the umpire gives a free kick to the other side. Bounce the ball "
    "every fifteen metres or so, or hand it on before you are caught.",
    "",
    "",
    "Marking",
    "Take a clean mark and you earn a free kick from where you caught it. Nobody may run over the mark, "
    "and a player who does gives away fifty metres.",
    "",
    "",
    "Tackling",
    "Tackle the player with the ball to force it loose. A tackle above the shoulders or a push in the back "
    "gives away a free kick.",
    "",
    "",
    "Set shots",
    "At a set shot the kick meter decides: aim with the arrows, then press once to start the gauge, again "
    "to take the power and a third time, as it falls close to empty, to keep the kick straight. Through "
    "the middle posts is six points; beside them, one.",
    "",
    "",
    "Interchange",
    "Tired players slow down and drop their marks. Use the interchange from the in-game menu: fresh legs "
    "win the last quarter.",
    "",
    "",
    "Keys and joysticks:",
    "Configuration, Keys",
    "Configuration, Joystick",
};

} // namespace

// The vector's position is the id, so it is sized once to LAST_STRING_ID + 1 and the tables may
// fill it in any order. Slots that no table fills stay empty strings, which keeps every later id
// in its place. Indexing is unchecked: an id added to a table must not exceed LAST_STRING_ID.
std::vector<std::string> language_strings() {
    std::vector<std::string> strings(ds::LAST_STRING_ID + 1);
    for (const ds::Club& club : ds::clubs) {
        // A club's name_id, not its position in the table, picks the slot in both ranges, so
        // reordering the clubs leaves the ids unchanged.
        strings[ds::TEAM_NAME_FIRST + club.name_id] = club.name;
        strings[ds::TEAM_TOSS_NAME_FIRST + club.name_id] = std::string("The ") + club.nickname;
    }
    // Each row carries its own id, so the order of rows doesn't matter unless an id appears twice,
    // when the later row wins. This pass runs after the clubs and would likewise replace a club
    // string that shared an id.
    for (const auto& [id, text] : caption_words)
        strings[id] = text;
    // Injury words take consecutive ids by their position in the table: kind 0 goes to
    // WORD_INJURY_FIRST, kind 1 to the id after it. Moving a word in that table therefore changes
    // its id.
    for (int32_t kind = 0; kind < ds::INJURY_WORD_COUNT; ++kind)
        strings[ds::WORD_INJURY_FIRST + kind] = ds::injury_words[static_cast<size_t>(kind)];
    return strings;
}

std::string hints_text() {
    std::string text;
    // Every line gets its own line end, the last included, and an empty table line becomes a bare
    // one: the title and the empty line after it give "HINTS AND TIPS\n\n". The conversion to
    // std::string is needed because two character pointers can't be added.
    for (const char* line : hints_lines)
        text += std::string(line) + "\n";
    return text;
}

bool write_text(const std::string& root) {
    const std::vector<uint8_t> language = orb::base::encode_language_file(language_strings());
    // An empty result is how the encoder's failure is recognised. Returning here happens before
    // either file is written.
    if (language.empty()) {
        std::fprintf(stderr, "assetgen: the language file does not fit its offsets\n");
        return false;
    }
    const std::string hints = hints_text();
    // The && stops at the first failure, so the hints are not attempted when the language file
    // fails. If only the hints fail, the result is false although the language file has already
    // been written.
    return write_game_file(root, ds::LANGUAGE_FILE, language) &&
           write_game_file(root, ds::HINTS_FILE, std::vector<uint8_t>(hints.begin(), hints.end()));
}

} // namespace assetgen
