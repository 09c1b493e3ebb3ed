// The generated language file read as its format says, the match captions printed from it as the
// match builds them, and the hints page within its limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "base/data_set.h"
#include "base/heap.h"
#include "base/language.h"
#include "base/string_ids.h"
#include "platform/files.h"
#include "tree_fixture.h"

namespace ds = orb::data_set;

namespace {

// The strings of a language file image, checked as it is read: the count is the first offset / 2, every
// offset lies inside the file below 65,536, and every string ends inside the file.
std::vector<std::string> parse(const std::vector<uint8_t>& file) {
    // The checks in this function are EXPECT and not ASSERT, because an ASSERT cannot be used in a
    // function that returns a value. Reading therefore goes on after a failure, and the loops must
    // keep inside the file by themselves.
    std::vector<std::string> strings;
    if (file.size() < 2)
        return strings;
    // The first string starts right behind the table, so its offset is also the table's length in
    // bytes: a first offset of 6 means three entries of two bytes.
    const size_t count = (file[0] | (file[1] << 8)) / 2u;
    EXPECT_GE(file.size(), count * 2);
    // The second condition stops at the end of the file when the table claims more entries than
    // there are bytes for.
    for (size_t id = 0; id < count && id * 2 + 1 < file.size(); ++id) {
        const size_t offset = file[id * 2] | (file[id * 2 + 1] << 8);
        EXPECT_LT(offset, 65536u);
        EXPECT_GE(offset, count * 2) << "string " << id << " starts inside the table";
        std::string text;
        size_t at = offset;
        while (at < file.size() && file[at] != 0)
            text.push_back(static_cast<char>(file[at++]));
        // Reaching the end of the file means that no closing zero was found.
        EXPECT_LT(at, file.size()) << "string " << id << " runs off the end";
        // A string that failed its checks is still added, so that the place in the list stays
        // equal to the id.
        strings.push_back(text);
    }
    return strings;
}

// Copies the file into a vector and frees the loader's block here, so callers have nothing to
// release.
std::vector<uint8_t> load(const char* name) {
    uint32_t size = 0;
    auto* bytes = static_cast<uint8_t*>(orb::platform::load_file(name, &size));
    std::vector<uint8_t> out(bytes, bytes + size);
    orb::base::free_memory(bytes);
    return out;
}

// A caption as the match builds it: its words joined as they stand, then a name after a blank.
struct Caption {
    // A label for the printed list and the failure messages. Two tests also find a row by it,
    // "kick-in" and "centre circle", so those labels cannot be changed here alone.
    const char* when;
    // String ids index a list from 0, so negative numbers are free to stand for words that depend
    // on the team.
    std::vector<int32_t> words; // -1: the awarded team's name word, -2: the toss form of it
    // True where a player's name follows the words. The test adds a made-up one after a blank.
    bool name;
};

// The words of a row are joined with nothing between them. A gap comes either from a WORD_BLANK in
// the row or from a space inside the strings themselves, and having both would print two spaces.
const Caption captions[] = {
    {"toss won",
     {-2, ds::WORD_BLANK, ds::WORD_TOSS_WON, ds::WORD_BLANK, ds::WORD_TOSS_KICKS, ds::WORD_TOSS_TOWARDS,
      ds::WORD_TOSS_END_ONE},
     false},
    {"toss won, other end",
     {-2, ds::WORD_BLANK, ds::WORD_TOSS_WON, ds::WORD_BLANK, ds::WORD_TOSS_KICKS, ds::WORD_TOSS_TOWARDS,
      ds::WORD_TOSS_END_TWO},
     false},
    {"before the toss", {ds::WORD_BEFORE_TOSS, ds::WORD_BEFORE_TOSS_MORE}, false},
    {"toss", {ds::WORD_TOSS, ds::WORD_TOSS_MORE}, false},
    {"toss call", {ds::WORD_TOSS_CALL_PROMPT}, false},
    {"toss press", {ds::WORD_TOSS_PRESS_PROMPT}, false},
    {"interchange", {ds::WORD_INTERCHANGE}, false},
    {"player coming off", {}, true},
    {"free kick, out on the full",
     {ds::WORD_OUT_ON_THE_FULL, ds::WORD_FREE_KICK_STOP, ds::WORD_BLANK, ds::WORD_FREE_KICK_TO,
      ds::WORD_BLANK, -1, ds::WORD_FULL_STOP},
     false},
    {"free kick, running too far",
     {ds::WORD_RUNNING_TOO_FAR, ds::WORD_FREE_KICK_STOP, ds::WORD_BLANK, ds::WORD_FREE_KICK_TO,
      ds::WORD_BLANK, -1, ds::WORD_FULL_STOP},
     false},
    {"free kick, holding the ball",
     {ds::WORD_HOLDING_THE_BALL, ds::WORD_FREE_KICK_STOP, ds::WORD_BLANK, ds::WORD_FREE_KICK_TO,
      ds::WORD_BLANK, -1, ds::WORD_FULL_STOP},
     false},
    {"decision 2",
     {ds::WORD_HELD_BALL, ds::WORD_FULL_STOP, ds::WORD_BLANK, ds::WORD_DECISION, ds::WORD_BLANK,
      ds::WORD_FREE_KICK_TO, ds::WORD_BLANK, -1},
     false},
    {"decision 3",
     {ds::WORD_ILLEGAL_DISPOSAL, ds::WORD_FULL_STOP, ds::WORD_BLANK, ds::WORD_DECISION, ds::WORD_BLANK,
      ds::WORD_FREE_KICK_TO, ds::WORD_BLANK, -1},
     false},
    {"time wasting", {-1, ds::WORD_BLANK, ds::WORD_TIME_WASTING}, false},
    {"high tackle", {ds::WORD_HIGH_TACKLE_ON}, true},
    {"out of bounds", {ds::WORD_OUT_OF_BOUNDS_BY, -1}, false},
    {"protected zone", {ds::WORD_PROTECTED_ZONE, ds::WORD_FIFTY_METRES_TO}, true},
    {"push in the back", {ds::WORD_PUSH_IN_BACK_ON}, true},
    {"centre circle", {ds::WORD_CENTRE_CIRCLE, ds::WORD_BLANK}, false},
    {"ball up", {-1, ds::WORD_BLANK, ds::WORD_BALL_UP_FAULT, ds::WORD_BALL_UP}, false},
    {"siren", {ds::WORD_SIREN, ds::WORD_BLANK, ds::WORD_PLAY_STOPS}, false},
    {"quarter time", {ds::WORD_SIREN, ds::WORD_BLANK, orb::base::WORD_QUARTER_TIME}, false},
    {"half time", {ds::WORD_SIREN, ds::WORD_BLANK, ds::WORD_HALF_TIME}, false},
    {"three quarter time", {ds::WORD_SIREN, ds::WORD_BLANK, ds::WORD_THREE_QUARTER_TIME}, false},
    {"extra time, change ends", {ds::WORD_EXTRA_TIME_CHANGE}, false},
    {"sudden death", {ds::WORD_SUDDEN_DEATH}, false},
    {"extra time", {ds::WORD_EXTRA_TIME}, false},
    {"goal",
     {ds::WORD_GOAL, ds::WORD_BLANK, ds::WORD_GOAL_KIND, ds::WORD_BLANK, ds::WORD_SCORED_BY, ds::WORD_BLANK},
     true},
    {"behind",
     {ds::WORD_BEHIND, ds::WORD_BLANK, ds::WORD_GOAL_KIND, ds::WORD_BLANK, ds::WORD_SCORED_BY,
      ds::WORD_BLANK},
     true},
    {"kick-in", {ds::WORD_KICK_IN, ds::WORD_BLANK}, false},
};

// The caption's own words, before any appended name.
std::string words(const Caption& caption, const std::vector<std::string>& strings, int32_t team) {
    // Each word is looked up without a bounds check, so callers first assert that the list reaches
    // the last id. For team 11, a -1 reads the string at TEAM_NAME_FIRST + 11, and a -2 the one at
    // TEAM_TOSS_NAME_FIRST + 11.
    std::string text;
    for (int32_t word : caption.words)
        text += word == -1   ? strings[static_cast<size_t>(ds::TEAM_NAME_FIRST + team)]
                : word == -2 ? strings[static_cast<size_t>(ds::TEAM_TOSS_NAME_FIRST + team)]
                             : strings[static_cast<size_t>(word)];
    return text;
}

class LanguageFile : public GeneratedTree {};

} // namespace

TEST_F(LanguageFile, HoldsEveryIdUpToTheLastWithNoGaps) {
    const std::vector<std::string> strings = parse(load(ds::LANGUAGE_FILE));
    // Ids start at 0, hence one string more than the last id. Stopping here keeps the lookups
    // below inside the list.
    ASSERT_EQ(strings.size(), static_cast<size_t>(ds::LAST_STRING_ID) + 1);
    // The team strings are found by the club's name_id and not by its place in the club table, so
    // the two orders may differ.
    for (const ds::Club& club : ds::clubs) {
        EXPECT_EQ(strings[ds::TEAM_NAME_FIRST + club.name_id], club.name);
        EXPECT_EQ(strings[ds::TEAM_TOSS_NAME_FIRST + club.name_id], std::string("The ") + club.nickname);
    }
    // These ids must have text. The file may hold an empty string for an id outside this list,
    // because the table needs an entry for every number up to the last.
    const ds::StringId named[] = {ds::WORD_TOSS_WON,
                                  ds::WORD_TOSS_KICKS,
                                  ds::WORD_BLANK,
                                  ds::WORD_FULL_STOP,
                                  ds::WORD_DECISION,
                                  ds::WORD_FREE_KICK_STOP,
                                  ds::WORD_GOAL_KIND,
                                  ds::WORD_FREE_KICK_TO,
                                  ds::WORD_GOAL,
                                  ds::WORD_SCORED_BY,
                                  ds::WORD_TIME_WASTING,
                                  ds::WORD_SIREN,
                                  ds::WORD_PLAY_STOPS,
                                  ds::WORD_HALF_TIME,
                                  orb::base::WORD_QUARTER_TIME,
                                  ds::WORD_HELD_BALL,
                                  ds::WORD_KICK_IN,
                                  ds::WORD_OUT_ON_THE_FULL,
                                  ds::WORD_ILLEGAL_DISPOSAL,
                                  ds::WORD_BEHIND,
                                  ds::WORD_RUNNING_TOO_FAR,
                                  ds::WORD_BALL_UP_FAULT,
                                  ds::WORD_BALL_UP,
                                  ds::WORD_HOLDING_THE_BALL,
                                  ds::WORD_OUT_OF_BOUNDS_BY,
                                  ds::WORD_THREE_QUARTER_TIME,
                                  ds::WORD_HIGH_TACKLE_ON,
                                  ds::WORD_PUSH_IN_BACK_ON,
                                  ds::WORD_FIFTY_METRES_TO,
                                  ds::WORD_PROTECTED_ZONE,
                                  ds::WORD_CENTRE_CIRCLE,
                                  ds::WORD_EXTRA_TIME_CHANGE,
                                  ds::WORD_SUDDEN_DEATH,
                                  ds::WORD_EXTRA_TIME,
                                  ds::WORD_TOSS_TOWARDS,
                                  ds::WORD_TOSS_END_ONE,
                                  ds::WORD_TOSS_END_TWO,
                                  ds::WORD_BEFORE_TOSS,
                                  ds::WORD_BEFORE_TOSS_MORE,
                                  ds::WORD_TOSS,
                                  ds::WORD_TOSS_MORE,
                                  ds::WORD_COMING_OFF,
                                  ds::WORD_INTERCHANGE,
                                  ds::WORD_TOSS_CALL_PROMPT,
                                  ds::WORD_TOSS_PRESS_PROMPT,
                                  ds::WORD_OFF,
                                  ds::WORD_ON,
                                  ds::WORD_TEAM_ONE_INTERCHANGE,
                                  ds::WORD_TEAM_TWO_INTERCHANGE,
                                  ds::WORD_TEAM_ONE_STATISTICS,
                                  ds::WORD_TEAM_TWO_STATISTICS,
                                  ds::WORD_RESUME_GAME,
                                  ds::WORD_SAVE_REPLAY,
                                  ds::WORD_MATCH_SETTINGS,
                                  ds::WORD_MATCH_STATISTICS,
                                  ds::WORD_CONFIGURATION,
                                  ds::WORD_EXIT_GAME,
                                  ds::WORD_CONTINUE,
                                  ds::WORD_SAVE_GAME,
                                  ds::WORD_NEXT_GAME};
    for (ds::StringId id : named)
        EXPECT_FALSE(strings[id].empty()) << "id " << id;
    // The captions use this word as their gap, so it has to be exactly one space. An empty string
    // would run words together.
    EXPECT_EQ(strings[ds::WORD_BLANK], " ");
}

TEST_F(LanguageFile, CaptionsReadAsSentences) {
    const std::vector<std::string> strings = parse(load(ds::LANGUAGE_FILE));
    ASSERT_EQ(strings.size(), static_cast<size_t>(ds::LAST_STRING_ID) + 1);
    // The player's name comes last; the interchange caption puts it first.
    std::printf("  %-28s %s%s\n", "player coming off", "J. Citizen ", strings[ds::WORD_COMING_OFF].c_str());
    for (const Caption& caption : captions) {
        if (caption.words.empty())
            continue;
        // A caption depends on the team if it holds a negative word. The kick-in has none, but the
        // team's name is put after it below, so it is counted by its label.
        const bool has_team = std::find_if(caption.words.begin(), caption.words.end(),
                                           [](int32_t w) { return w < 0; }) != caption.words.end() ||
                              std::string(caption.when) == "kick-in";
        // Captions that name a team are tried with teams 0 and 11; the rest would read the same
        // for any team and are built once.
        for (int32_t team : has_team ? std::vector<int32_t>{0, 11} : std::vector<int32_t>{0}) {
            const std::string own = words(caption, strings, team);
            // An appended word comes after a blank of its own: the kick-in appends the team's name.
            const bool kick_in = std::string(caption.when) == "kick-in";
            // The full text with its names is used for the length limit only. The spacing checks
            // further down use the caption's own words, because a row that ends in a blank gets a
            // second one in front of the appended name.
            std::string text = own;
            if (caption.name)
                text += " J. Citizen";
            if (kick_in)
                text += " " + strings[static_cast<size_t>(ds::TEAM_NAME_FIRST + team)];
            // Printed so that a person can read the captions as sentences, which the checks below
            // cannot judge.
            std::printf("  %-28s %s\n", caption.when, text.c_str());
            // Two message lines of 64 characters.
            EXPECT_LE(text.size(), 128u) << caption.when;
            // Blanks at the end are cut off because some rows, such as the kick-in, end in one on
            // purpose. If the caption is nothing but blanks, the search returns npos, adding 1
            // wraps to 0, and the result is empty.
            const std::string inside = own.substr(0, own.find_last_not_of(' ') + 1);
            // Two spaces in a row appear when a WORD_BLANK meets a string that carries a space of
            // its own.
            EXPECT_EQ(inside.find("  "), std::string::npos) << caption.when << ": \"" << own << "\"";
            // Catches a caption whose words are all empty or blank, which the check for double
            // spaces would let through.
            EXPECT_NE(inside.find_first_not_of(' '), std::string::npos) << caption.when;
        }
    }
}

// A man in the centre circle before the bounce gives away a free kick (the award after it is a free kick,
// never a second bounce): its caption, word 344 and a blank, says so.
TEST_F(LanguageFile, TheCentreCircleCaptionTellsOfTheFreeKick) {
    const std::vector<std::string> strings = parse(load(ds::LANGUAGE_FILE));
    ASSERT_EQ(strings.size(), static_cast<size_t>(ds::LAST_STRING_ID) + 1);
    // The row is found by its label and not by its position, so rows can be added or moved freely.
    const auto caption = std::find_if(std::begin(captions), std::end(captions), [](const Caption& c) {
        return std::string(c.when) == "centre circle";
    });
    // Without the row the iterator points past the table, so the test has to stop before it is
    // dereferenced.
    ASSERT_NE(caption, std::end(captions));
    // This row has no word that depends on the team, so the team number makes no difference.
    const std::string text = words(*caption, strings, 0);
    EXPECT_NE(text.find("Free kick"), std::string::npos) << text;
    EXPECT_EQ(text.find("bounce it again"), std::string::npos) << text;
}

TEST_F(LanguageFile, HintsFlowAsParagraphsWithinTheirLimits) {
    const std::vector<uint8_t> bytes = load(ds::HINTS_FILE);
    const std::string hints(bytes.begin(), bytes.end());
    // Lines are split at the newline alone. A carriage return would stay at the end of each line,
    // and a blank line would no longer be empty.
    EXPECT_EQ(hints.find('\r'), std::string::npos);
    // Reading the last character of an empty string is undefined, so an empty file ends the test
    // here.
    ASSERT_FALSE(hints.empty());
    EXPECT_EQ(hints.back(), '\n');
    std::istringstream lines(hints);
    std::string line;
    int32_t paragraphs = 0;
    bool after_paragraph = false;
    while (std::getline(lines, line)) {
        // A paragraph is one long line that flows on; a blank line must end it, or it joins the next.
        EXPECT_LE(line.size(), 256u) << line;
        // Looks at the line after a paragraph. A paragraph of 120 characters sets the flag, the
        // next line must then be empty, and that empty line clears the flag again. A paragraph
        // that ends the file needs no blank line after it.
        if (after_paragraph) {
            EXPECT_TRUE(line.empty()) << line;
        }
        // A line longer than 53 characters counts as a paragraph. Shorter ones, such as headings
        // and blank lines, may be followed directly by text.
        after_paragraph = line.size() > 53;
        paragraphs += after_paragraph ? 1 : 0;
    }
    // A file of short lines would never set the flag and would pass the loop unchecked, so a
    // number of real paragraphs is required.
    EXPECT_GE(paragraphs, 5);
}

// The kick meter is worked by presses (start, power, direction), never by holding the button: the hints
// must teach it so.
TEST_F(LanguageFile, TheHintsTeachTheKickMeterByItsPresses) {
    const std::vector<uint8_t> bytes = load(ds::HINTS_FILE);
    const std::string hints(bytes.begin(), bytes.end());
    // These two phrases belong to a kick worked by holding the button and may not appear in the
    // hints. The search is exact, including capitals.
    EXPECT_EQ(hints.find("Hold the kick button"), std::string::npos);
    EXPECT_EQ(hints.find("let go"), std::string::npos);
    // The wording is matched byte for byte, so the sentence must stand unbroken on one line of the
    // file. If the hint is reworded, this text has to change with it.
    EXPECT_NE(hints.find("press once to start the gauge, again to take the power and a third time"),
              std::string::npos);
}

TEST(LanguageWriter, WritesTheOffsetTableAndRefusesStringsPastItsReach) {
    const std::vector<uint8_t> file = orb::base::encode_language_file({"On", "", "Off"});
    // Three strings need a table of 6 bytes, so "On" starts at 6 and takes three bytes with its
    // closing zero. The empty string is the single zero at 9, and "Off" starts at 10. Each offset
    // is stored low byte first.
    EXPECT_EQ(file, (std::vector<uint8_t>{6, 0, 9, 0, 10, 0, 'O', 'n', 0, 0, 'O', 'f', 'f', 0}));
    // Reading the bytes back shows that an empty string keeps its place and does not shift the ids
    // after it.
    EXPECT_EQ(parse(file), (std::vector<std::string>{"On", "", "Off"}));

    // Only the start of a string has to fit into its two-byte offset, not its end. Two strings of
    // this length make a file of more than 65,536 bytes, and it is still accepted.
    const std::string long_text(40000, 'x');
    // The second string starts at 40,005: it fits. The third would start at 80,006: it does not.
    EXPECT_FALSE(orb::base::encode_language_file({long_text, long_text}).empty());
    // A refusal is an empty result, so a caller has to test for that before writing the file.
    EXPECT_TRUE(orb::base::encode_language_file({long_text, long_text, "a"}).empty());
    // A list without strings is refused in the same way: it has no first offset, and the count is
    // read from that.
    EXPECT_TRUE(orb::base::encode_language_file({}).empty());
}
