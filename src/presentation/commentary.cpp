/*
 * Turns match events into spoken commentary: an event number names a phrase group, one variant is
 * loaded from disk, decoded with a player's or club's name behind it, and played from a single
 * sound buffer. play_commentary speaks a request at once, leaves it waiting or drops it, while
 * update_commentary advances the clock, lets the waiting event out and fills long pauses. Whether
 * a phrase is running is worked out from tick counters in the shared state, not asked of the sound
 * device. load_commentary must come after the teams are set in the match state, because it takes
 * their clubs and players from there.
 */
#include "presentation/commentary.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/data_set.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "match/commentary_queue.h"
#include "match/maths.h"
#include "match/phase_ids.h"
#include "match/records.h"
#include "match/restart_roles.h"
#include "platform/files.h"
#include "platform/sound.h"
#include "presentation/match_loop.h"
#include "presentation/sfx.h"
#include "teams/team_database.h"

namespace orb::presentation {

// Starting a phrase sets clock and silence to 0 and phrase_end to the phrase's length, so both
// counters run from the start of the last phrase, not from its end. Code that starts speech by
// another route must set all three.
CommentaryState commentary{};

namespace {

namespace ds = data_set;

constexpr int FATAL_SOUND = 215;
constexpr uint32_t PHRASE_GROUP = 1;
constexpr uint32_t CONCAT_BYTES = CONCAT_SAMPLES * 2;
// The tick limits below follow from this rate: 1860 ticks are 30 seconds, 249 about 4 and 373
// about 6. The 124 in the speaking time formulas is twice this number, so a change here has to
// reach them too.
constexpr int32_t TICKS_PER_SECOND = 62;
constexpr int32_t IDLE_TICKS = 1860;
constexpr int32_t QUIET_TICKS = 249;
constexpr int32_t MELEE_QUIET_TICKS = 373;
constexpr int32_t LONG_KICK_MEASURE = 3841;
constexpr int32_t EVENT_LONG_KICK = 29;
constexpr int32_t EVENT_MELEE = 86;
constexpr int32_t EVENT_MELEE_SORTED = 291;
constexpr int32_t EVENT_OPEN_PLAY_FILLER = 314;
constexpr int32_t EVENT_ALWAYS = 271;
constexpr int32_t EVENT_SAY_EVEN_WHEN_SPEAKING = 295;
// Fourteen bands of 4096 units cover x from -28672 to 28671, with x = 0 at the lower edge of band
// 7.
constexpr int32_t ZONE_COUNT = 14;
constexpr int32_t ZONE_WIDTH = 4096;

// Decoded phrases: the pair is assembled here before it goes into the sound buffer.
int16_t concat_samples[CONCAT_SAMPLES];

// Reads a little-endian value byte by byte, so p needs no alignment: 10 27 00 00 gives 0x2710, or
// 10000. Each byte is widened before its shift, since a high last byte shifted by 24 as an int
// would reach the sign bit.
uint32_t read_u32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool sound_on() {
    return platform::sound_available == 1 && commentary.loaded != 0;
}

// Events that play_commentary drops when the same one was the last accepted and is still waiting
// in the queue.
bool no_repeat_event(int32_t event) {
    return (event >= 58 && event <= 65) || event == 67 || event == 94 || (event >= 166 && event <= 174);
}

// Goes from a side of the match to its index in the team database. The -1 for an unknown team can
// be passed on: find_name_sample_slot finds nothing for it and load_bank leaves the bank empty.
int32_t club_of_team(int32_t team) {
    if (team < 0 || team >= match::TEAM_COUNT)
        return -1;
    const teams::TeamRecord* club = teams::team_record(match::match_state.teams[team].db_team);
    return club != nullptr ? club->index : -1;
}

// The compressed data of a name record; null when the player or club has none.
const uint8_t* name_data(int32_t team, int32_t player, ds::NameReading reading, size_t* bytes) {
    *bytes = 0;
    if (team < 0 || team > 1 || reading == ds::NameReading::none)
        return nullptr;
    const NameBank& bank = commentary.banks[team];
    int32_t record = 0;
    // The club's own name sits behind all the players' records, at index NAME_BANK_PLAYERS *
    // NAME_READINGS.
    if (reading == ds::NameReading::club) {
        record = ds::NAME_BANK_PLAYERS * ds::NAME_READINGS;
    } else {
        if (player < 0)
            return nullptr;
        // player is the number worn. It is turned into a position, and the position into a bank
        // index through position_player; when no position within the bank is found, the number
        // itself serves as the index.
        int32_t squad = player;
        const uint8_t position = match::player_position_by_number(team, static_cast<uint8_t>(player));
        if (position < ds::NAME_BANK_PLAYERS)
            squad = bank.position_player[position];
        if (squad < 0 || squad >= ds::NAME_BANK_PLAYERS)
            return nullptr;
        // Each player has NAME_READINGS records in a row. The reading values used here start at 1,
        // because none has already returned, hence the -1.
        record = squad * ds::NAME_READINGS + static_cast<int32_t>(reading) - 1;
    }
    const NameRecord& found = bank.records[record];
    // Length 0 marks a record that is absent or not compressed; the phrase is then spoken without
    // a name.
    if (found.length == 0)
        return nullptr;
    *bytes = found.length;
    return bank.bytes.data() + found.offset;
}

// Draws variants until one differs from the last said; -1 when none does.
int32_t pick_variant(int32_t group) {
    const int32_t count = ds::phrase_group(group).variants;
    int32_t candidates[ds::PHRASE_VARIANT_LIMIT];
    int32_t left = count;
    for (int32_t v = 0; v < count; ++v)
        candidates[v] = v;
    // A rejected candidate is replaced by the last one and the range shrinks, so no variant is
    // drawn twice. With 3 variants and 1 said last, drawing 1 leaves {0, 2}, and the next draw
    // succeeds. A group with a single variant yields -1 once it has been said, until
    // reset_commentary_state clears last_variant.
    for (int32_t draw = 0; draw < count && left > 0; ++draw) {
        const int32_t r = static_cast<int32_t>((match::lfsr_random() & 0xFFFF) % static_cast<uint32_t>(left));
        if (candidates[r] != commentary.last_variant[group])
            return candidates[r];
        candidates[r] = candidates[--left];
    }
    return -1;
}

// Says one variant of a group with the name behind it; false when its file is missing or bad.
bool say_variant(int32_t group, int32_t variant, int32_t team, int32_t player) {
    const std::string name = std::string(ds::SOUND_FOLDER) + ds::phrase_variant_name(group, variant) + ".CAA";
    const char* path = platform::resolve_data_path(name.c_str());
    if (platform::file_exists(path) == 0)
        return false;
    uint32_t size = 0;
    auto* file = static_cast<uint8_t*>(platform::load_file(path, &size));
    // The header starts with the byte count of the compressed data, and byte 6 holds the flags.
    // The size test must come first: without it a short file would be read past its end, and the
    // unsigned subtraction below would wrap to a huge limit.
    const uint32_t length = size >= platform::SAMPLE_RECORD_HEADER_BYTES ? read_u32(file) : 0;
    const bool good = size >= platform::SAMPLE_RECORD_HEADER_BYTES &&
                      length <= size - platform::SAMPLE_RECORD_HEADER_BYTES &&
                      (file[6] & platform::SAMPLE_ADPCM) != 0;
    if (good) {
        size_t name_bytes = 0;
        const uint8_t* spoken_name = name_data(team, player, ds::phrase_group(group).reading, &name_bytes);
        // The data is decoded into concat_samples during this call, which is why the file can be
        // freed straight afterwards.
        play_concatenated_sample(file + platform::SAMPLE_RECORD_HEADER_BYTES, length, spoken_name,
                                 name_bytes);
        // The bookkeeping is done only for a phrase that was really started, so a missing or bad
        // file does not count as the last variant said.
        commentary.last_variant[group] = static_cast<int8_t>(variant);
        commentary.speaking_group = group;
        ++commentary.play_count[group];
    }
    base::free_memory(file);
    return good;
}

// Tries a star's own phrase first, about one time in four, and falls back to the general group
// when there is none or its file fails. The slot found for the star is also the variant number in
// his club's group. The -1 arguments keep a second name from being added behind it.
bool say_event(int32_t event, int32_t team, int32_t player) {
    const ds::NameReading reading = ds::phrase_group(event).reading;
    // Now and then a star is named by a phrase of his own.
    if ((reading == ds::NameReading::plain || reading == ds::NameReading::excited) && player >= 0) {
        const int32_t club = club_of_team(team);
        const int32_t star = find_name_sample_slot(club, player);
        if (star >= 0 && (match::lfsr_random() & 3) == 0 &&
            say_variant(ds::CLUB_PHRASES_FIRST + club, star, -1, -1))
            return true;
    }
    return say_random_variant(event, team, player) != 0;
}

// Plays one of the phrases held in memory through its own sample slot, not through the joined
// buffer. It sets the same counters as play_concatenated_sample, so commentary_is_speaking covers
// it, but it leaves last_time alone: an exclamation does not put off the idle remark.
void play_exclamation() {
    const int32_t pick = static_cast<int32_t>((match::lfsr_random() & 0xFFFF) % ds::RESIDENT_PHRASE_COUNT);
    const int32_t slot = commentary.resident_slots[pick];
    if (slot < 0)
        return;
    const platform::SampleSlot& sample = platform::sample_slot(slot);
    if (sample.compressed == nullptr)
        return;
    platform::play_sample(slot, -1, 0, std::clamp<uint32_t>(commentary_volume, 1, 127), 0, 0);
    // No group is speaking now, so the number left by the previous phrase must not stay behind.
    commentary.speaking_group = -1;
    ++commentary.phrases_started;
    commentary.clock = 0;
    // Each compressed byte holds two samples, so bytes * 2 * 62 / 22050 gives ticks: 11025 bytes
    // are one second, or 62 ticks. The 64-bit product keeps long samples from overflowing.
    commentary.phrase_end = static_cast<int32_t>(int64_t{read_u32(sample.compressed)} * 124 / 22050);
    commentary.silence = 0;
}

// Whether play here deserves a word: by the band of the ground the ball is in.
bool worth_a_remark() {
    const match::MatchState& m = match::match_state;
    const uint8_t phase = m.phase;
    if (phase == 10 || phase == 36 || phase == 37 || phase == 41 || phase == 47 || phase == 49)
        return true;
    int32_t x = 0;
    if (const match::MatchPlayer* carrier = match::player_at(m.roles.ball_carrier)) {
        x = carrier->x;
    } else if (m.roles.previous_carrier != match::NO_PLAYER) {
        x = match::whole(m.ball.x);
    } else {
        // With neither a carrier nor a previous one there is no place to judge by, so phase 24 or
        // 3720 commentary ticks, a minute at 62 a second, decide.
        return phase == 24 || m.globals.commentary_ticks >= 3720;
    }
    if (phase != match::PHASE_OPEN_PLAY)
        return true;
    // In open play the two lowest bands and the highest one are passed over. x = -20481 gives 8191
    // / 4096 = 1 and stays quiet, x = -20480 gives 2 and counts, and from x = 24576 on the band is
    // 13. The clamp takes in positions beyond the bands.
    const int32_t zone = std::clamp((x + ZONE_COUNT * ZONE_WIDTH / 2) / ZONE_WIDTH, 0, ZONE_COUNT - 1);
    return zone != 0 && zone != 1 && zone != 13;
}

// At least 1, so that the commentary clock moves on even when the match reports no tick length.
int32_t ticks_this_frame() {
    const int32_t ticks = match::match_state.clock.tick_length;
    return ticks > 0 ? ticks : 1;
}

// Empties the bank before looking for a file, so names of the previous club cannot linger. The
// records hold offsets into bytes, so the two must be filled together. The match's players must
// already be in place for the position table below.
void load_bank(int32_t bank_index, int32_t club) {
    NameBank& bank = commentary.banks[bank_index];
    bank.bytes.clear();
    for (NameRecord& record : bank.records)
        record = NameRecord{0, 0};
    // A club without a bank file goes unnamed.
    if (club >= 0) {
        const std::string name = ds::name_bank_file(club);
        const char* path = platform::resolve_data_path(name.c_str());
        if (platform::file_exists(path) != 0) {
            uint32_t size = 0;
            auto* file = static_cast<uint8_t*>(platform::load_file(path, &size));
            bank.bytes.assign(file, file + size);
            base::free_memory(file);
            read_name_bank(bank.bytes.data(), bank.bytes.size(), bank.records);
        }
    }
    // By default a position maps to the same index; a position held by a player with a record maps
    // to his guernsey number instead. swap_name_sample_slots later exchanges these entries.
    for (int32_t p = 0; p < ds::NAME_BANK_PLAYERS; ++p) {
        bank.position_player[p] = p;
        if (p < match::TEAM_SLOTS && p < match::used_team_slots()) {
            const match::MatchPlayer& player = match::team_player(bank_index, p);
            if (player.record != 0)
                bank.position_player[p] = player.guernsey;
        }
    }
}

} // namespace

// Walks records stored back to back, each a header followed by its data, and notes where each
// one's data lies. Returns how many were passed, including those left unnamed. A null pointer
// gives 0, and a record running past the end stops the walk with the earlier ones kept.
int32_t read_name_bank(const uint8_t* bytes, size_t size, NameRecord (&records)[NAME_RECORD_LIMIT]) {
    for (NameRecord& record : records)
        record = NameRecord{0, 0};
    size_t offset = 0;
    int32_t count = 0;
    // offset never passes size, because the length test below runs before each advance; the
    // unsigned difference therefore cannot wrap.
    while (count < NAME_RECORD_LIMIT && bytes != nullptr &&
           size - offset >= platform::SAMPLE_RECORD_HEADER_BYTES) {
        const uint32_t length = read_u32(bytes + offset);
        if (length > size - offset - platform::SAMPLE_RECORD_HEADER_BYTES)
            break;
        // Only compressed speech is spliced; anything else leaves the name out.
        if ((bytes[offset + 6] & platform::SAMPLE_ADPCM) != 0)
            records[count] =
                NameRecord{static_cast<uint32_t>(offset + platform::SAMPLE_RECORD_HEADER_BYTES), length};
        // A skipped record still takes its index. name_data computes positions from the player and
        // reading, so closing the gap would give every later player a wrong name.
        ++count;
        offset += platform::SAMPLE_RECORD_HEADER_BYTES + length;
    }
    return count;
}

void reset_commentary_state() {
    std::fill(std::begin(commentary.last_variant), std::end(commentary.last_variant), int8_t{-1});
    std::fill(std::begin(commentary.play_count), std::end(commentary.play_count), uint16_t{0});
    std::fill(std::begin(commentary.filler_flags), std::end(commentary.filler_flags), uint8_t{1});
    commentary.interrupt = 0;
    commentary.interrupt_delay = 0;
    commentary.clock = 0;
    // With the clock at 0 this makes clock < phrase_end + SPEAKING_GRACE read 0 < 0, so nothing
    // counts as being spoken.
    commentary.phrase_end = -SPEAKING_GRACE;
    commentary.silence = 0;
    commentary.last_time = 0;
    commentary.carrier_measure = 0;
    last_spoken_event = -1;
    match::clear_pending_commentary();
}

// Returns 1 when commentary is ready and 0 when sound or commentary is off. What an earlier load
// held is released first, so it can be called again for a new match.
int load_commentary() {
    if (platform::sound_available != 1 || commentary_enabled == 0)
        return 0;
    free_commentary();
    for (auto& row : commentary.name_slots)
        std::fill(std::begin(row), std::end(row), -1);
    for (int32_t club = 0; club < ds::CLUB_COUNT; ++club) {
        const int32_t group = ds::CLUB_PHRASES_FIRST + club;
        for (int32_t v = 0; v < ds::phrase_group(group).variants && v < ds::CLUB_STAR_COUNT; ++v) {
            const std::string name = ds::phrase_variant_name(group, v);
            // "T_cc_pp...": the player's number follows the club's.
            if (name.size() >= 7 && std::isdigit(static_cast<unsigned char>(name[5])) &&
                std::isdigit(static_cast<unsigned char>(name[6])))
                commentary.name_slots[club][v] = (name[5] - '0') * 10 + (name[6] - '0');
        }
    }
    reset_commentary_state();
    load_bank(0, club_of_team(0));
    load_bank(1, club_of_team(1));
    for (int32_t r = 0; r < ds::RESIDENT_PHRASE_COUNT; ++r) {
        // A phrase whose file is missing keeps -1, and play_exclamation then stays silent when it
        // draws that one.
        commentary.resident_slots[r] = -1;
        const std::string name = std::string(ds::SOUND_FOLDER) + ds::resident_phrase_name(r) + ".CAA";
        const char* path = platform::resolve_data_path(name.c_str());
        if (platform::file_exists(path) == 0)
            continue;
        uint32_t size = 0;
        void* file = platform::load_file(path, &size);
        commentary.resident_slots[r] =
            platform::install_sample(static_cast<const uint8_t*>(file), size, -1, PHRASE_GROUP);
        base::free_memory(file);
    }
    const host::WaveFormat format = host::pcm_format(22050, 1, 16);
    const host::SoundBufferDesc desc{host::SOUND_BUFFER_DESC_SIZE, platform::SAMPLE_BUFFER_FLAGS,
                                     CONCAT_BYTES, &format};
    const int32_t result =
        host::sound_create_buffer(platform::sound_object(), desc, &commentary.concat_buffer);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_SOUND, static_cast<uint32_t>(result), "load_commentary 1", 0);
    // Treats the new buffer as full, so the first phrase overwrites everything behind its own end
    // with silence.
    commentary.concat_used_bytes = CONCAT_BYTES;
    // Set last, because sound_on relies on it to mean that banks, slots and buffer are ready.
    commentary.loaded = 1;
    return 1;
}

// Does nothing unless loaded, so repeated calls are harmless. Slots and buffer are set back to
// their empty values after release, so that no later call uses or releases them again.
void free_commentary() {
    if (commentary.loaded == 0)
        return;
    if (platform::sound_available == 1) {
        for (int32_t& slot : commentary.resident_slots) {
            if (slot >= 0)
                platform::free_sample(platform::sample_slot(slot));
            slot = -1;
        }
        if (commentary.concat_buffer != 0)
            host::buffer_release(commentary.concat_buffer);
    }
    commentary.concat_buffer = 0;
    for (NameBank& bank : commentary.banks)
        bank.bytes = {};
    commentary.loaded = 0;
}

// Changes the banks without touching the phrase files. A phrase already running is not affected,
// since its name was decoded before playback began.
void reload_team_names(int32_t home_club, int32_t away_club) {
    if (!sound_on())
        return;
    load_bank(0, home_club);
    load_bank(1, away_club);
}

// Decodes both parts one after the other, copies them into the sound buffer and starts it. Either
// part may be null, which counts as no samples. Returns the speaking time in ticks, and the
// counters are set even when there is no buffer.
int32_t play_concatenated_sample(const uint8_t* first, size_t first_bytes, const uint8_t* second,
                                 size_t second_bytes) {
    // A pair longer than the buffer is cut at its end; the speaking time is what was kept.
    const size_t first_samples = std::min<size_t>(first != nullptr ? first_bytes * 2 : 0, CONCAT_SAMPLES);
    const size_t second_samples =
        std::min<size_t>(second != nullptr ? second_bytes * 2 : 0, CONCAT_SAMPLES - first_samples);
    if (first_samples > 0)
        platform::decode_adpcm(first, concat_samples, static_cast<int32_t>(first_samples));
    if (second_samples > 0)
        platform::decode_adpcm(second, concat_samples + first_samples, static_cast<int32_t>(second_samples));
    const size_t samples = first_samples + second_samples;
    ++commentary.phrases_started;
    commentary.clock = 0;
    // samples / 2 is the number of compressed bytes kept, so 22050 samples give 11025 * 124 /
    // 22050 = 62 ticks.
    commentary.phrase_end = static_cast<int32_t>(int64_t(samples / 2) * 124 / 22050);
    commentary.silence = 0;
    commentary.last_time = match::match_state.globals.commentary_ticks;
    const host::SoundBuffer buffer = commentary.concat_buffer;
    if (buffer == 0)
        return commentary.phrase_end;
    host::buffer_stop(buffer);
    const uint32_t bytes = static_cast<uint32_t>(samples * 2);
    // Covers the previous phrase as well as the new one. After 40000 bytes, a phrase of 30000
    // locks 40000 and clears the last 10000; otherwise the end of the old phrase would be heard
    // after the new one.
    const uint32_t touched = std::max(bytes, commentary.concat_used_bytes);
    void* part = nullptr;
    uint32_t part_bytes = 0;
    int32_t result = host::buffer_lock(buffer, 0, touched, &part, &part_bytes, nullptr, nullptr, 0);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_SOUND, static_cast<uint32_t>(result), "play_concatenated_sample 1", 0);
    auto* out = static_cast<uint8_t*>(part);
    // Writes the low byte first, as 16-bit PCM expects, and stops at the size of the locked part.
    for (uint32_t i = 0; i < bytes / 2 && 2 * i + 1 < part_bytes; ++i) {
        const auto value = static_cast<uint16_t>(concat_samples[i]);
        out[2 * i] = static_cast<uint8_t>(value & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    if (part_bytes > bytes)
        std::memset(out + bytes, 0, part_bytes - bytes);
    result = host::buffer_unlock(buffer, part, part_bytes, nullptr, 0);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_SOUND, static_cast<uint32_t>(result), " play_concatenated_sample 2",
                                 0);
    commentary.concat_used_bytes = bytes;
    host::buffer_set_volume(buffer, platform::volume_table[std::min<uint32_t>(commentary_volume, 127)]);
    host::buffer_set_current_position(buffer, 0);
    result = host::buffer_play(buffer, 0, 0, 0);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_SOUND, static_cast<uint32_t>(result), "play_concatenated_sample 3", 0);
    return commentary.phrase_end;
}

// Returns 1 when a phrase was started, and 0 for a group out of range, no fresh variant or an
// unusable file.
int say_random_variant(int32_t group, int32_t team, int32_t player) {
    if (group < 0 || group >= ds::PHRASE_GROUP_COUNT)
        return 0;
    const int32_t variant = pick_variant(group);
    if (variant < 0)
        return 0;
    return say_variant(group, variant, team, player) ? 1 : 0;
}

// Events from 0 up are phrase groups, while -1 to -4 are commands. The call is logged before any
// test, so the log also shows requests that were turned down. Commands are held back too while
// commentary is disabled or blocked; only EVENT_ALWAYS gets past that test, and it still needs
// sound.
void play_commentary(int32_t event, int32_t team_a, int32_t player_a, int32_t team_b, int32_t player_b,
                     int32_t urgency) {
    call_log.recent_events[call_log.commentary_calls % 16] = event;
    ++call_log.commentary_calls;
    const int32_t call[6] = {event, team_a, player_a, team_b, player_b, urgency};
    std::copy(std::begin(call), std::end(call), std::begin(call_log.last_commentary));
    const bool on = commentary_enabled != 0 && commentary.blocked == 0;
    if (event != EVENT_ALWAYS && !on) {
        return;
    }
    if (no_repeat_event(event) && event == last_spoken_event &&
        match::commentary_queue.pending.event == event)
        return;
    // Noted before the sound test and before the queue, so it means the last event accepted, not
    // necessarily one that was heard.
    if (event >= 0)
        last_spoken_event = event;
    if (!sound_on())
        return;
    switch (event) {
    case -1:
        return;
    case -2:
        if (!commentary_is_speaking())
            match::flush_pending_commentary();
        return;
    case -3:
        stop_commentary();
        return;
    case -4:
        // For this command urgency is a time: a running phrase is talked over only once it has
        // lasted that many ticks.
        if (!commentary_is_speaking() || commentary.clock >= urgency)
            play_exclamation();
        return;
    default:
        break;
    }
    if (event < 0 || event >= ds::PHRASE_GROUP_COUNT)
        return;
    if (commentary_is_speaking()) {
        const match::CommentaryEvent& waiting = match::commentary_queue.pending;
        // One event waits at a time, and on equal urgency the newer wins: with 2 waiting, another
        // 2 replaces it and a 1 is dropped.
        if (waiting.event == match::NO_COMMENTARY || urgency >= waiting.urgency)
            match::queue_commentary(event, team_a, player_a, team_b, player_b, urgency);
        return;
    }
    say_event(event, team_a, player_a);
}

// The excepted group gets through during speech, but with urgency 0 it only joins the queue, and
// does not displace a waiting event of higher urgency.
void say_if_quiet(int32_t group) {
    if (!sound_on() || (commentary_is_speaking() && group != EVENT_SAY_EVEN_WHEN_SPEAKING))
        return;
    play_commentary(group, -1, -1, -1, -1, 0);
}

// Offers the first filler in list order whose flag is still set. The flag is cleared before the
// call, so each filler is offered once until reset_commentary_state sets the flags again.
void say_listed_filler() {
    if (!sound_on() || commentary_is_speaking())
        return;
    for (int32_t i = 0; i < ds::FILLER_COUNT; ++i) {
        if (commentary.filler_flags[i] == 0)
            continue;
        commentary.filler_flags[i] = 0;
        play_commentary(ds::FILLER_GROUPS[i], -1, -1, -1, -1, 0);
        return;
    }
}

// Counts SPEAKING_GRACE ticks after the phrase as speech, which keeps a gap before the next one.
// commentary_time_left leaves that gap out.
int commentary_is_speaking() {
    return sound_on() && commentary.clock < commentary.phrase_end + SPEAKING_GRACE ? 1 : 0;
}

int32_t commentary_time_left() {
    return sound_on() ? std::max(0, commentary.phrase_end - commentary.clock) : 0;
}

void stop_commentary() {
    if (commentary.concat_buffer != 0 && platform::sound_available == 1)
        host::buffer_stop(commentary.concat_buffer);
    // Moves the end back so that the grace period is over as well; a phrase requested straight
    // afterwards starts at once instead of being queued.
    commentary.phrase_end = commentary.clock - SPEAKING_GRACE;
}

// Calls stop_commentary directly, because command -3 would be ignored by play_commentary once
// blocked is set. The block lasts until allow_commentary; reset_commentary_state does not lift it.
void silence_commentary() {
    commentary.blocked = 1;
    match::clear_pending_commentary();
    stop_commentary();
}

void allow_commentary() {
    commentary.blocked = 0;
}

void interrupt_commentary(int32_t delay) {
    commentary.interrupt = 1;
    commentary.interrupt_delay = delay;
    commentary.clock = 0;
}

int32_t find_name_sample_slot(int32_t club, int32_t number) {
    if (club < 0 || club >= ds::CLUB_COUNT)
        return -1;
    for (int32_t slot = 0; slot < ds::CLUB_STAR_COUNT; ++slot)
        if (commentary.name_slots[club][slot] == number && number >= 0)
            return slot;
    return -1;
}

// Exchanges the bank indices of two positions, so each player keeps his own name after changing
// places. Calls with a bad team or position are logged but change nothing.
void swap_name_sample_slots(int32_t team, int32_t position_a, int32_t position_b) {
    ++call_log.name_swap_calls;
    call_log.last_name_swap[0] = team;
    call_log.last_name_swap[1] = position_a;
    call_log.last_name_swap[2] = position_b;
    const int32_t players = std::min(match::used_team_slots(), ds::NAME_BANK_PLAYERS);
    if (team < 0 || team > 1 || position_a < 0 || position_b < 0 || position_a >= players ||
        position_b >= players)
        return;
    std::swap(commentary.banks[team].position_player[position_a],
              commentary.banks[team].position_player[position_b]);
}

// Restarts the wait for an idle remark without anything being said.
void stamp_commentary_time() {
    commentary.last_time = match::match_state.globals.commentary_ticks;
}

// Advances the counters, then takes the first case that applies: a waiting event, a remark on the
// score, the melee, the open play filler. The order matters, since a waiting event returns early
// and so is not pushed aside by filler talk.
void update_commentary() {
    if (!sound_on() || match_loop.ending_transition != 0 || match_loop.quit_pending != 0 ||
        match::match_state.globals.leave_pending != 0)
        return;
    const int32_t ticks = ticks_this_frame();
    commentary.clock += ticks;
    commentary.silence += ticks;
    const match::MatchState& m = match::match_state;
    if (const match::MatchPlayer* carrier = match::player_at(m.roles.ball_carrier)) {
        // Mirrors x for side 1, so that the same limit serves both sides: a side 1 carrier at x =
        // -4000 measures 4000, which is past 3841.
        commentary.carrier_measure = carrier->side == 1 ? -carrier->x : carrier->x;
        if (m.phase == match::PHASE_OPEN_PLAY && commentary.carrier_measure >= LONG_KICK_MEASURE &&
            kick_off_target != 0) {
            play_commentary(EVENT_LONG_KICK, carrier->team_index, carrier->guernsey, carrier->team_index,
                            carrier->guernsey, 2);
            // Cleared after the first call, so the remark is requested once for each time the
            // target is set.
            kick_off_target = 0;
        }
    }
    if (match::commentary_queue.pending.event != match::NO_COMMENTARY) {
        play_commentary(-2, -1, -1, -1, -1, 0);
        return;
    }
    if (worth_a_remark() && commentary.silence >= QUIET_TICKS &&
        m.globals.commentary_ticks - commentary.last_time > IDLE_TICKS) {
        match::clear_pending_commentary();
        // silence runs from the start of a phrase, so a long one may still be playing here.
        // Stopping it first lets the remark be spoken now instead of being queued.
        play_commentary(-3, -1, -1, -1, -1, 0);
        comment_on_match_state();
        return;
    }
    if (m.phase == match::PHASE_MELEE && commentary.silence >= MELEE_QUIET_TICKS) {
        // Of the five results 0 and 1 ask for one phrase, 3 for the other, and 2 and 4 for none. A
        // draw without speech leaves silence as it is, so the next update draws again.
        const uint32_t r = (match::lfsr_random() & 0xFFFF) % 5;
        if (r < 2)
            play_commentary(EVENT_MELEE, -1, -1, -1, -1, 150);
        else if (r == 3)
            play_commentary(EVENT_MELEE_SORTED, -1, -1, -1, -1, 100);
        return;
    }
    if (m.phase == match::PHASE_OPEN_PLAY && commentary.silence >= QUIET_TICKS && !commentary_is_speaking())
        play_commentary(EVENT_OPEN_PLAY_FILLER, -1, -1, -1, -1, 0);
}

// Picks a phrase group from score and time, and passes the leading team so that its name can be
// spoken; level scores pass team 0.
void comment_on_match_state() {
    if (!sound_on())
        return;
    const match::MatchState& m = match::match_state;
    const int32_t home = m.teams[0].score, away = m.teams[1].score;
    const int32_t margin = std::abs(home - away);
    const int32_t leader = home >= away ? 0 : 1;
    const uint32_t period = m.clock.flags & match::CLOCK_PERIOD_BITS;
    // Counting down, the clock shows what is left and the time on owed comes after it; counting up, the
    // time on runs out at its limit.
    const bool up = (m.clock.flags & match::CLOCK_TIME_ON_PERIOD) != 0;
    // In ticks. Counting down with 3000 on the clock and a limit of 1000 leaves 4000; counting up
    // at 400 of 1000 leaves 600.
    const int32_t left = up ? m.clock.clock_limit - m.clock.clock : m.clock.clock + m.clock.clock_limit;
    int32_t group = ds::STATE_BIG_LEAD;
    // The first match wins, so the order is part of the rule. No score comes before everything,
    // and a level score late in period 8 counts as late and close, not as level. A margin of 9 in
    // period 1 is early, in period 2 a handy lead, and above 24 the big lead set beforehand stays.
    if (home == 0 && away == 0)
        group = ds::STATE_NO_SCORE;
    else if (period == 8 && left < 120 * TICKS_PER_SECOND && margin <= 12)
        group = ds::STATE_LATE_CLOSE;
    else if (margin == 0)
        group = ds::STATE_SCORES_LEVEL;
    else if (period == 1 && margin <= 12)
        group = ds::STATE_EARLY;
    else if (margin <= 6)
        group = ds::STATE_CLOSE_LEAD;
    else if (margin <= 24)
        group = ds::STATE_HANDY_LEAD;
    play_commentary(group, leader, -1, -1, -1, 1);
}

} // namespace orb::presentation
