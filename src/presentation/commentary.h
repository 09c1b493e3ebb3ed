// The spoken commentary: phrases chosen by event from the phrase groups, players' and clubs' names
// spliced behind them from the two teams' name banks, a one-slot queue while a phrase speaks, and the
// per-tick scheduler that fills silences and remarks on the state of the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/data_set.h"
#include "base/phrase_groups.h"
#include "host/sound_device.h"

namespace orb::presentation {

inline constexpr int32_t CONCAT_SECONDS = 12;
inline constexpr uint32_t CONCAT_SAMPLES = CONCAT_SECONDS * 22050;
inline constexpr int32_t SPEAKING_GRACE = 20; // ticks a phrase counts as speaking after its end
inline constexpr int32_t NAME_RECORD_LIMIT =
    data_set::NAME_BANK_PLAYERS * data_set::NAME_READINGS + data_set::NAME_BANK_CLUB_RECORDS;

// A name bank as read: where each record's compressed data lies in the file, length 0 for none.
struct NameRecord {
    uint32_t offset;
    uint32_t length;
};
struct NameBank {
    std::vector<uint8_t> bytes;
    NameRecord records[NAME_RECORD_LIMIT];
    // The bank's player (squad number) behind each team position; swaps keep names with the players.
    int32_t position_player[data_set::NAME_BANK_PLAYERS];
};
// Walks the records of a bank file; a record running past the end stops the walk, so the players after
// it have no name. Returns the number of whole records found.
int32_t read_name_bank(const uint8_t* bytes, size_t size, NameRecord (&records)[NAME_RECORD_LIMIT]);

struct CommentaryState {
    uint32_t loaded;
    uint32_t blocked;
    uint32_t interrupt;
    int32_t interrupt_delay;
    int8_t last_variant[data_set::PHRASE_GROUP_COUNT];
    uint16_t play_count[data_set::PHRASE_GROUP_COUNT];
    int32_t name_slots[data_set::CLUB_COUNT][data_set::CLUB_STAR_COUNT];
    NameBank banks[2];
    int32_t resident_slots[data_set::RESIDENT_PHRASE_COUNT];
    host::SoundBuffer concat_buffer;
    uint32_t concat_used_bytes; // what the last phrase wrote, cleared before the next
    int32_t speaking_group;     // the group of the phrase last started, -1 for an exclamation
    uint32_t phrases_started;
    int32_t clock; // ticks since the phrase started
    int32_t phrase_end;
    int32_t silence;
    int32_t last_time; // commentary ticks at the last remark
    int32_t carrier_measure;
    uint8_t filler_flags[data_set::FILLER_COUNT];
};
extern CommentaryState commentary;
extern int32_t last_spoken_event;
// Raised when an aimed kick goes astray at the top of its flight; the scheduler's long-kick flag.
extern uint32_t kick_off_target;

void reset_commentary_state();
int load_commentary();
void free_commentary();
void reload_team_names(int32_t home_club, int32_t away_club);
// Event -1 says nothing, -2 speaks the waiting event, -3 stops the phrase in progress, -4 an
// exclamation once `urgency` ticks of the phrase have passed. Event 271 speaks even when commentary is off.
void play_commentary(int32_t event, int32_t team_a, int32_t player_a, int32_t team_b, int32_t player_b,
                     int32_t urgency);
// Plays a phrase with an optional second one (a name) behind it; returns the ticks it will speak.
int32_t play_concatenated_sample(const uint8_t* first, size_t first_bytes, const uint8_t* second,
                                 size_t second_bytes);
// Speaks a random variant of the group other than the last one; 0 when none qualifies.
int say_random_variant(int32_t group, int32_t team = -1, int32_t player = -1);
void say_if_quiet(int32_t group);
void say_listed_filler();
int commentary_is_speaking();
// Ticks of the current phrase still to be spoken.
int32_t commentary_time_left();
void silence_commentary();
void allow_commentary();
void interrupt_commentary(int32_t delay);
// Stops the phrase in progress (crowd stop, idle restart).
void stop_commentary();
int32_t find_name_sample_slot(int32_t club, int32_t number);
void swap_name_sample_slots(int32_t team, int32_t position_a, int32_t position_b);
void stamp_commentary_time();
void update_commentary();
void comment_on_match_state();

// How far the carrier has run with the ball along x since he took it.
extern int32_t carry_distance_total;

} // namespace orb::presentation
