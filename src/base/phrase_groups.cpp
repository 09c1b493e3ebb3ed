/*
 * Builds, on first use, a table of commentary phrase groups indexed by id, and makes the names
 * that go with phrase variants, resident phrases and club banks. table() fills it in three passes:
 * texts chosen by the id's range, then the event phrases of WRITTEN, then one remark per club, a
 * later pass replacing whatever an earlier one put in the same group. phrase_group hands out
 * references into that one static table, and phrase_variant_name asks it how many variants a group
 * has before naming one. The id ranges stand in both table() and phrase_variant_name, so a
 * boundary must be moved in both.
 */
#include "base/phrase_groups.h"

#include <array>
#include <cstdio>

#include "base/data_set.h"

namespace orb::data_set {
namespace {

using R = NameReading;

struct Written {
    // Used unchecked as an index into the table's groups, so it must lie from 0 to
    // PHRASE_GROUP_COUNT - 1. Were an id listed twice, the later entry would replace the earlier
    // one whole.
    int32_t id;
    // One reading serves all texts of the entry, so they must all break off at the same kind of
    // gap: those read as R::club end in "the", ready for a club, while those with R::none are
    // complete remarks.
    NameReading reading;
    // Slots without a text are null and do not count: the entry for id 40 gives two texts, so its
    // group ends with two variants.
    std::array<const char*, PHRASE_VARIANT_LIMIT> texts;
};

// The events the match speaks about, in the commentator's words. A phrase with a reading ends where the
// name is spliced on.
constexpr Written WRITTEN[] = {
    {0, R::none, {"And play goes on.", "They move it on quickly.", "Still in motion here."}},
    {11, R::plain, {"Easy mark for", "Uncontested mark taken by", "Simple chest mark to"}},
    {12,
     R::rising,
     {"Up in the air, contested by", "It hangs in the breeze, and there's", "A pack forms, and up goes"}},
    {22,
     R::none,
     {"That's a huge kick.", "What a boot, that went a mile.", "Long and high, right down the ground."}},
    {29, R::rising, {"A long bomb forward from", "He goes long, it's", "Big kick down the line from"}},
    {31,
     R::plain,
     {"First hands at the centre bounce to", "Clean tap from the ruck, and it's",
      "Out of the middle it comes, with"}},
    {32,
     R::plain,
     {"Picked up cleanly by", "A lovely gather from", "Off the deck, it's", "Good hands below the knees,"}},
    {33, R::plain, {"Free kick paid against", "The umpire penalises", "Pinged there, it's"}},
    {34, R::none, {"Ball up.", "The umpire calls for a ball up.", "Nobody can get it out, ball up."}},
    {39, R::none, {"Out of bounds.", "Over the line it goes.", "That's gone out on the wing."}},
    {40,
     R::none,
     {"Out of bounds, right near the point post.", "Trickles over, just beside the point post."}},
    {41, R::none, {"The boundary umpire throws it back in.", "Throw in from the boundary."}},
    {42, R::none, {"Throw in, right on the point post.", "A throw in, deep in the pocket."}},
    {43, R::none, {"The captains meet for the toss.", "Here's the coin toss.", "Up goes the coin."}},
    {46,
     R::none,
     {"Fifty metre penalty!", "That's fifty metres, and it puts him right in range.",
      "The umpire marches it fifty."}},
    {47, R::plain, {"Kicking in from the goal square,", "Back into play from the kick in,"}},
    {48, R::plain, {"Quick kick in, taken by", "Play on from the kick in, it's"}},
    {49,
     R::excited,
     {"Goal! Kicked by", "It's a goal, and it's", "Straight through the middle, a goal to",
      "Six points! That's"}},
    {53, R::plain, {"Just a behind for", "Pushed it wide, a point to", "Only the one point for"}},
    {54, R::plain, {"Rushed through for a point, off", "Scrambled over the line, last touched by"}},
    {55, R::plain, {"Oh, it hits the post! Unlucky", "Off the woodwork, just a point for"}},
    {56, R::excited, {"Goal! A beauty from", "He kicks the goal, it's", "Right between the big sticks,"}},
    {57, R::excited, {"The skipper leads from the front, goal to", "A captain's goal, from"}},
    {58, R::none, {"And we are under way.", "Off we go again.", "The siren goes, and play begins."}},
    {59,
     R::none,
     {"There's the siren, and that's the break.", "The siren sounds to end the quarter.",
      "And that is the quarter."}},
    {61,
     R::none,
     {"The siren, and we're all square. Extra time!", "Level at the siren, we'll have to play on."}},
    {63, R::none, {"Three quarter time, and one quarter to play.", "The siren for three quarter time."}},
    {65,
     R::none,
     {"There's the final siren!", "That's full time, the game is over.",
      "The siren sounds, and it's all over."}},
    {66, R::none, {"The umpire bounces it, and we're off.", "Here we go, the ball is bounced."}},
    {68, R::plain, {"Strong mark to", "Lovely hands, a mark to", "Holds the mark, well done"}},
    {69, R::plain, {"Marked, out in front, by", "Reads it well, mark to", "Safe hands from"}},
    {71, R::rising, {"Spilled! It's loose, it came from", "Can't hold it, bad luck for"}},
    {73,
     R::excited,
     {"Oh, what a speccy! Flying high,", "Mark of the year contender, from",
      "Up on the shoulders! Sensational,"}},
    {75, R::plain, {"Big tackle on", "Wrapped up, brought down,", "Crunching tackle, and it's"}},
    {76, R::plain, {"Lining up for the free kick,", "He takes the free kick, it's"}},
    {77, R::plain, {"Cut off! Intercept mark to", "Read the play perfectly, it's", "Intercepted by"}},
    {78, R::rising, {"It comes down to", "Who's under it? It's", "Dropping into the arms of"}},
    {85, R::plain, {"A change of personnel, coming on is", "Fresh legs from the bench,"}},
    {86,
     R::none,
     {"Oh dear, a bit of push and shove.", "Tempers flaring out there.",
      "The players square off, the umpires step in."}},
    {94, R::none, {"The umpire has a word.", "The umpire steps in there."}},
    {126, R::plain, {"And that goal puts them in front, well done", "They hit the front, thanks to"}},
    {127, R::plain, {"That levels the scores, great work from", "All square again, courtesy of"}},
    {129, R::plain, {"That stretches the lead, another for", "Extending the margin there,"}},
    {140,
     R::none,
     {"The scores are dead level.", "Nothing between these two sides.", "It's all square, what a contest."}},
    {141, R::club, {"Only a kick in it, with the lead to the", "Just in front at the moment are the"}},
    {142, R::club, {"A handy lead now for the", "Comfortably in front, the"}},
    {143,
     R::club,
     {"A big lead to the", "This one is getting away, it's all the", "They're running riot, the"}},
    {144, R::none, {"Not long to go, and it's tight.", "The clock is ticking down, and every kick counts."}},
    {145, R::none, {"Still early days in this one.", "Plenty of time left yet."}},
    {146, R::none, {"Nobody has troubled the scorers yet.", "Still waiting for the first score."}},
    {214, R::none, {"What a goal that was.", "The crowd loved that one.", "That's a superb finish."}},
    {217, R::none, {"He just doesn't miss from there.", "He's in great form today."}},
    {218, R::none, {"They needed that.", "That's a big goal at this stage."}},
    {231,
     R::none,
     {"Welcome to the opening round of the finals.", "Finals football, there's nothing like it."}},
    {232,
     R::none,
     {"Good afternoon and welcome to the football.", "Hello everyone, and welcome to today's match.",
      "Welcome along, we're all set for a cracking game."}},
    {233,
     R::none,
     {"Welcome to the semi final, win or go home.", "It's semi final day, and the tension is enormous."}},
    {234,
     R::none,
     {"Welcome to the preliminary final.", "One step from the big day, the preliminary final."}},
    {235, R::none, {"It's grand final day!", "Welcome to the grand final, the biggest day of the year."}},
    {236,
     R::none,
     {"Welcome to this pre season cup match.", "The pre season cup, a chance to try new things."}},
    {237, R::none, {"Under the lights at Lakeside Fields tonight.", "A cool evening at Lakeside Fields."}},
    {238, R::none, {"A night game at Redgum Reserve.", "The lights are on at Redgum Reserve."}},
    {239,
     R::none,
     {"Southcliff Stadium is glowing under lights tonight.", "Night football at Southcliff Stadium."}},
    {240, R::none, {"A big night crowd here at Harbour Oval.", "Under lights at Harbour Oval tonight."}},
    {241, R::none, {"Ironbark Park under lights, what a sight.", "Night football at Ironbark Park."}},
    {242, R::none, {"A sunny day at Lakeside Fields.", "Beautiful afternoon at Lakeside Fields."}},
    {243, R::none, {"Southcliff Stadium, in glorious sunshine.", "A perfect day at Southcliff Stadium."}},
    {244,
     R::none,
     {"Welcome to Redgum Reserve, on a lovely afternoon.", "Redgum Reserve looks a picture today."}},
    {245,
     R::none,
     {"Welcome to Harbour Oval, on a fine afternoon.", "Harbour Oval is packed to the rafters today."}},
    {246, R::none, {"Good afternoon from Ironbark Park.", "Ironbark Park, and the sun is shining."}},
    {257,
     R::none,
     {"Under lights tonight, and the crowd is buzzing.", "A night match, and the atmosphere is electric."}},
    {258, R::none, {"A fine day for football, and the crowd is in.", "The ground looks magnificent today."}},
    {270,
     R::none,
     {"And that's it, the season is over for them.", "The season ends here, what a journey it's been."}},
    {275,
     R::none,
     {"A close finish, and they'll be glad to be through.",
      "They hung on, and they live to fight another week."}},
    {277, R::none, {"A convincing win, and they march on.", "They were far too good today."}},
    {279, R::none, {"A real thriller, decided by a kick.", "What a finish, the crowd is exhausted."}},
    {280, R::none, {"A solid win, well deserved.", "They got the job done today."}},
    {281,
     R::none,
     {"A thrashing, that's one to forget for the losers.",
      "A big win, and a statement to the rest of the league."}},
    {291, R::none, {"The umpires are sorting this out.", "Let's get on with the game, please."}},
    {314,
     R::none,
     {"Working it around the ground.", "Patient football, looking for a target.",
      "They keep possession here."}},
    {315, R::none, {"A quiet patch of play.", "Both sides regrouping."}},
};

// Remarks for the groups no event above names, a few each, dealt round the family.
constexpr const char* PLAY_POOL[] = {
    "Handball, and another.",
    "He looks inside.",
    "Quick hands out of the pack.",
    "Running hard down the wing.",
    "Switching the play now.",
    "He steadies, and kicks.",
    "Short pass to a leading player.",
    "Through the middle they go.",
    "Chipped kick across half back.",
    "Nice bit of play there.",
    "Punched away.",
    "Knocked on, into space.",
    "Tries to break the lines.",
    "Good pressure from the defence.",
    "Back to the pocket.",
    "Loose ball on the half forward flank.",
    "Bouncing along the ground.",
    "He gets a hand to it.",
    "Spreading from the contest.",
    "Booted clear from defence.",
    "Looking for a forward target.",
    "A neat little kick.",
    "It's scrubbed along the ground.",
    "Good shepherd there.",
    "Over the top of the pack.",
    "Long ball to the goal square.",
    "Danger here for the defenders.",
    "He takes on his opponent.",
    "Holds it up, waits for support.",
    "Turnover!",
};
// Dealt to the ids below 232 that follow the club groups, 122 excepted, and to those from
// CLUB_NAME_PHRASES_FIRST to 313. Id 150, for example, gets two variants, entries 18 and 21 of
// these 24. Adding or removing a line changes the modulus in deal and so reshuffles the groups
// dealt from this pool.
constexpr const char* COMMENT_POOL[] = {
    "They've been the better side in that patch.",
    "The wind is making it hard to kick straight.",
    "Both coaches will be pleased with the effort.",
    "The midfield battle is fierce today.",
    "You have to admire the attack on the ball.",
    "The crowd is well into this one.",
    "The ruckmen are having a great duel.",
    "Fitness will tell late in this game.",
    "A few tired legs out there now.",
    "Discipline will be important.",
    "They need to lift their work rate.",
    "Great pressure all over the ground.",
    "The forwards are leading hard.",
    "The defence is holding firm.",
    "It's a real arm wrestle.",
    "The ball is moving end to end.",
    "Fantastic skills under pressure.",
    "The tackling has been ferocious.",
    "They are winning the contested ball.",
    "This is finals type football.",
    "They've kicked a few wayward shots.",
    "The spare man in defence is causing problems.",
    "You can feel the momentum shifting.",
    "The bench will be busy.",
};
// Dealt in the range from 232 to 267. WRITTEN replaces 232 to 246, 257 and 258, so these lines
// last only in the other groups there. With 8 lines, id 247 starts at 247 * 7 % 8 = 1 and takes
// entries 1, 4 and 7.
constexpr const char* INTRO_POOL[] = {
    "Both teams are out on the ground.",
    "The players are warming up now.",
    "It should be a great game today.",
    "Conditions are perfect for football.",
    "There's a big crowd in, and they're making plenty of noise.",
    "The form guide says this will be close.",
    "Both sides have named strong line ups.",
    "The umpires are making their way to the centre.",
};
// Dealt from 268 up to the club remarks. As 7 % 6 is 1, the first variant moves on by one line
// from each id to the next.
constexpr const char* CLOSE_POOL[] = {
    "Thanks for joining us, see you next week.",
    "That's all from us today.",
    "What a game we've seen.",
    "The players shake hands in the middle.",
    "The coaches will have plenty to think about.",
    "A great day for the winners.",
};

// Fills a group with `count` lines of the pool, whose length N is deduced from the array. The
// start moves 7 entries per id and the variants lie 3 apart, wrapping at N: id 1 with three
// variants takes entries 7, 10 and 13 of a pool of 30. Since 7 shares no factor with the pool
// lengths in use, successive ids start on every line before a start repeats. `count` must not
// exceed the group's text slots; slots past it are left as they were.
template <size_t N> void deal(PhraseGroup& group, const char* const (&pool)[N], int32_t id, int32_t count) {
    group.variants = static_cast<uint8_t>(count);
    group.reading = NameReading::none;
    for (int32_t v = 0; v < count; ++v)
        group.texts[v] = pool[(static_cast<size_t>(id) * 7 + static_cast<size_t>(v) * 3) % N];
}

// Keeps the composed club remarks beside the groups that point into them, so both live equally
// long. A copy of a Table would still point at the strings of the original, which is why table()
// returns a reference.
struct Table {
    // The index is the group id.
    std::array<PhraseGroup, PHRASE_GROUP_COUNT> groups{};
    std::array<std::string, CLUB_COUNT> club_texts;
};

// The table is built by the first call and shared by later ones; C++ makes the initialisation of a
// local static happen once even when threads race for it. Club nicknames are read at that moment,
// so a later change to them would not reach the remarks.
const Table& table() {
    static const Table built = [] {
        Table t;
        for (int32_t id = 0; id < PHRASE_GROUP_COUNT; ++id) {
            PhraseGroup& group = t.groups[static_cast<size_t>(id)];
            // Two to four variants by id: 150 gives 2, 151 gives 3 and 152 gives 4. The tests
            // below depend on their order: 122 has to be caught before the range under 232 that
            // contains it, and the last two ranges rely on the club remarks having been taken out
            // already. The club star groups ignore this count and take the six forms in order, so
            // there the variant number is also the index into STAR_FORMS.
            const int32_t count = 2 + id % 3;
            if (id < CLUB_PHRASES_FIRST || id >= 314)
                deal(group, PLAY_POOL, id, count);
            else if (id < CLUB_PHRASES_FIRST + CLUB_COUNT)
                group = PhraseGroup{CLUB_STAR_COUNT,
                                    NameReading::none,
                                    {STAR_FORMS[0], STAR_FORMS[1], STAR_FORMS[2], STAR_FORMS[3],
                                     STAR_FORMS[4], STAR_FORMS[5]}};
            else if (id == 122)
                group =
                    PhraseGroup{2,
                                NameReading::none,
                                {"Oh dear, that was a bit embarrassing.", "He'll want to forget that one."}};
            else if (id < 232 || (id >= CLUB_NAME_PHRASES_FIRST && id < 314))
                deal(group, COMMENT_POOL, id, count);
            else if (id < 268)
                deal(group, INTRO_POOL, id, count);
            else
                deal(group, CLOSE_POOL, id, count);
        }
        // Runs after the dealing, because it replaces whole groups that already hold pool lines.
        for (const Written& w : WRITTEN) {
            PhraseGroup& group = t.groups[static_cast<size_t>(w.id)];
            // Starts again from zero variants and null texts. Otherwise the loop would append
            // behind the dealt lines, and a group with fewer texts than before would keep some of
            // the old ones.
            group = PhraseGroup{0, w.reading, {}};
            // Skipping nulls keeps the texts packed from slot 0, so that variants ends as both
            // their number and the bound for a valid variant.
            for (const char* text : w.texts)
                if (text != nullptr)
                    group.texts[group.variants++] = text;
        }
        // Comes last, so a club's remark wins over a dealt line or an event phrase with the same
        // id.
        for (int32_t club = 0; club < CLUB_COUNT; ++club) {
            const Club& c = clubs[static_cast<size_t>(club)];
            // The group stores only a pointer into this string, so the string must not be changed
            // once the pointer is taken. The fixed words alone come to 27 characters, more than
            // common libraries keep inside the string object; a short text held there would leave
            // the pointer behind if t were moved on return.
            t.club_texts[static_cast<size_t>(club)] =
                std::string("The ") + c.nickname + " are really flying now.";
            PhraseGroup& remark = t.groups[static_cast<size_t>(CLUB_NAME_PHRASES_FIRST + club)];
            remark = PhraseGroup{1, NameReading::none, {t.club_texts[static_cast<size_t>(club)].c_str()}};
        }
        return t;
    }();
    return built;
}

} // namespace

// Each form takes two strings, the player first and the club second, and a new one must keep that
// order. phrase_group returns the forms with their %s still in place, so the caller has to fill
// them in before the text is shown or spoken.
const char* const STAR_FORMS[CLUB_STAR_COUNT] = {
    "%s, the star of the %s, has it.",  "It's %s again, the %s need him.", "%s, what a player for the %s.",
    "Here's %s, a key man for the %s.", "%s drives the %s forward.",       "%s, the danger man for the %s.",
};

// The range is tested before the cast, so a negative id never becomes a huge index. An id outside
// the table gets a shared empty group instead of an error, and either reference stays good until
// the program ends.
const PhraseGroup& phrase_group(int32_t id) {
    static const PhraseGroup none{};
    return id >= 0 && id < PHRASE_GROUP_COUNT ? table().groups[static_cast<size_t>(id)] : none;
}

// Names one variant by the family its group belongs to, or gives "" when the group or the variant
// does not exist. The family follows from the id alone: a group refilled from WRITTEN or with a
// club remark keeps the name of its range.
std::string phrase_variant_name(int32_t group, int32_t variant) {
    // The variant is checked against the finished table, so the first call here may build it. An
    // id that WRITTEN gives two texts has names for variants 0 and 1 only, however many lines were
    // dealt to it before.
    if (group < 0 || group >= PHRASE_GROUP_COUNT || variant < 0 || variant >= phrase_group(group).variants)
        return "";
    // Variant 0 is A, 1 is B and so on.
    const char letter = static_cast<char>('A' + variant);
    // Ids from 314 up are settled by the first test below, so the C_ test needs no upper bound of
    // its own. Group 314 gives P_314A for its first variant. A club star name carries the club
    // counted from 1, then the variant both as a number from 0 and as a letter: the first club's
    // variant 1 is T_01_01B_H. snprintf cuts off a name longer than PHRASE_NAME_LIMIT.
    char name[PHRASE_NAME_LIMIT + 1];
    if (group < CLUB_PHRASES_FIRST || group >= 314)
        std::snprintf(name, sizeof name, "P_%03d%c", group, letter);
    else if (group < CLUB_PHRASES_FIRST + CLUB_COUNT)
        std::snprintf(name, sizeof name, "T_%02d_%02d%c_H", group - CLUB_PHRASES_FIRST + 1, variant, letter);
    else if (group == 122)
        std::snprintf(name, sizeof name, "BLOOPERS1%c", letter);
    else if (group < 232 || group >= CLUB_NAME_PHRASES_FIRST)
        std::snprintf(name, sizeof name, "C_%03d%c", group, letter);
    else if (group < 268)
        std::snprintf(name, sizeof name, "INTRO_%03d%c", group, letter);
    else
        std::snprintf(name, sizeof name, "J_%03d%c", group, letter);
    return name;
}

// Index 0 gives P_01_01; an index outside the resident phrases gives "".
std::string resident_phrase_name(int32_t index) {
    char name[24];
    // Formatting comes before the range test, so the buffer has to take any int: five characters
    // of prefix, at most eleven of number and the terminator make 17 of the 24.
    std::snprintf(name, sizeof name, "P_01_%02d", index + 1);
    return index >= 0 && index < RESIDENT_PHRASE_COUNT ? name : "";
}

// Indexed from 0 like resident_phrase_name, whose numbers run one higher: entry 1 here goes with
// P_01_02.
const char* const RESIDENT_PHRASE_TEXTS[RESIDENT_PHRASE_COUNT] = {
    "Oh!",         "Hang on!",     "Wait a moment!", "Whoa!",  "Look at this!",  "Oh, hello!",
    "Here we go!", "Oh dear!",     "Yes!",           "Oh no!", "Just a second!", "Hold on!",
    "Well, well!", "Goodness me!",
};

// The ids 150 to 165 and 175 to 181, 23 in all; 166 to 174 are left out. WRITTEN has no entry for
// them, so they keep the lines dealt by range.
const int32_t FILLER_GROUPS[FILLER_COUNT] = {150, 151, 152, 153, 154, 155, 156, 157, 158, 159, 160, 161,
                                             162, 163, 164, 165, 175, 176, 177, 178, 179, 180, 181};

// Clubs count from 0 here and from 1 in the file name, so index 0 ends in TEAM01.DAT. The index is
// used as given, and keeping it within the clubs is up to the caller.
std::string name_bank_file(int32_t club_index) {
    char name[48];
    // Nothing is put between folder and file name, so SOUND_FOLDER has to bring its own separator.
    std::snprintf(name, sizeof name, "%sTEAM%02d.DAT", SOUND_FOLDER, club_index + 1);
    return name;
}

} // namespace orb::data_set
