/*
 * Keeps sound samples in numbered slots and plays each through several voices, which are device
 * buffers. Plain samples become a buffer when loaded, and further voices are duplicates of voice
 * 0. Compressed samples keep their record in memory and are decoded on demand into a small shared
 * pool of decompression buffers, from which their voices are duplicated. Slot and pool record
 * point at each other, so freeing or evicting one must update the other. Initialisation comes
 * first; while sound_available is not 1, loading and playing do nothing. A codec and record
 * builders complete the code.
 */
#include "platform/sound.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/fatal.h"
#include "base/heap.h"
#include "base/program.h"
#include "host/clock.h"
#include "platform/binary_io.h"
#include "platform/wavfile.h"
#include "platform/wavstream.h"

namespace orb::platform {

uint32_t sound_available = 0;
int32_t volume_table[128] = {};

namespace {

constexpr int FATAL_WAV = 215;
constexpr int FATAL_BUFFER = 216;
constexpr int FATAL_SLOTS_FULL = 217;
constexpr int FATAL_NO_SAMPLE = 218;
constexpr int FATAL_LOCK = 229;
constexpr int FATAL_UNLOCK = 230;
constexpr uint32_t BUSY = host::STATUS_PLAYING | host::STATUS_LOOPING;

// Indexed by the whole four-bit code. The two halves are equal because the sign bit does not
// affect the step size: magnitudes 0 to 3 shrink the step by one place, 4 to 7 enlarge it by two
// to eight.
constexpr int8_t ima_index_table[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
constexpr int32_t ima_step_table[] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Decoder and encoder clamp their index to 0..88, so the table must have exactly 89 entries.
static_assert(sizeof(ima_step_table) / sizeof(ima_step_table[0]) == 89);

// The device and everything made from it. Buffers have to be released before the device, so they
// are kept together here.
struct SoundState {
    host::SoundDevice device = 0;
    host::SoundBuffer primary = 0;
    SampleSlot slots[SAMPLE_SLOT_COUNT];
    DecompressionBuffer decompression[DECOMPRESSION_BUFFER_COUNT];
};
SoundState sound;

struct RecordHeader {
    uint32_t length;
    uint16_t rate;
    uint8_t flags;
};

// Puts the little-endian fields together byte by byte, so the record needs no alignment: bytes
// 0x10 0x27 0 0 give a length of 10000. The caller must have made sure that the header is there.
RecordHeader read_header(const uint8_t* record) {
    return {uint32_t{record[0]} | uint32_t{record[1]} << 8 | uint32_t{record[2]} << 16 |
                uint32_t{record[3]} << 24,
            static_cast<uint16_t>(record[4] | record[5] << 8), record[6]};
}

host::WaveFormat record_format(const RecordHeader& header, bool decoded) {
    // Decoded samples are 16-bit whatever the record's flags say.
    const uint16_t bits = (decoded || (header.flags & SAMPLE_16BIT)) ? 16 : 8;
    return host::pcm_format(header.rate, (header.flags & SAMPLE_STEREO) ? 2 : 1, bits);
}

// A status that cannot be read counts as busy, so play_sample does not pick such a voice as idle.
bool is_busy(host::SoundBuffer buffer) {
    uint32_t status = 0;
    return host::buffer_get_status(buffer, &status) != host::SOUND_OK || (status & BUSY) != 0;
}

// Stops a voice that sounds; a status that cannot be read is fatal 215 with the operation's name.
bool status_or_fatal(host::SoundBuffer buffer, const char* tag) {
    uint32_t status = 0;
    const int32_t result = host::buffer_get_status(buffer, &status);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_WAV, static_cast<uint32_t>(result), tag, 0);
    return (status & BUSY) != 0;
}

// Makes a buffer of `bytes` bytes and copies `fill` into it, with the loaders' fatal codes.
host::SoundBuffer make_filled_buffer(uint32_t flags, const host::WaveFormat& format, uint32_t bytes,
                                     const uint8_t* fill, const char* tag) {
    host::SoundBufferDesc desc{host::SOUND_BUFFER_DESC_SIZE, flags, bytes, &format};
    host::SoundBuffer buffer = 0;
    int32_t result = host::sound_create_buffer(sound.device, desc, &buffer);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_BUFFER, static_cast<uint32_t>(result), tag, 0);
    // Locking the whole buffer from offset 0 cannot wrap round its end, so no second part is asked
    // for.
    void* part = nullptr;
    uint32_t part_bytes = 0;
    result = host::buffer_lock(buffer, 0, bytes, &part, &part_bytes, nullptr, nullptr, 0);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_LOCK, static_cast<uint32_t>(result), tag, 0);
    std::memcpy(part, fill, part_bytes);
    result = host::buffer_unlock(buffer, part, part_bytes, nullptr, 0);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_UNLOCK, static_cast<uint32_t>(result), tag, 0);
    return buffer;
}

// A negative slot asks for any free one, a slot past the end is fatal, and a valid one is emptied
// first, so whatever it held is gone before the new sample is stored.
int choose_slot(int slot, uint32_t group) {
    if (slot < 0)
        slot = find_free_sample_slot();
    else if (slot >= SAMPLE_SLOT_COUNT)
        base::fatal_error(FATAL_SLOTS_FULL);
    else
        free_sample(sound.slots[slot]);
    sound.slots[slot].group = group;
    return slot;
}

// Releases only the record's own buffer. Voices duplicated from it belong to the owning slot, and
// the callers deal with those first.
void release_decompression_buffer(DecompressionBuffer& record) {
    if (record.buffer != 0)
        host::buffer_release(record.buffer);
    record = DecompressionBuffer{};
}

// Finds a decompression buffer for a compressed slot: the first record whose owner's voices are all idle
// is taken from its owner (its idle voices released on the way); failing that, the first empty record.
int find_decompression_buffer() {
    for (int index = 0; index < DECOMPRESSION_BUFFER_COUNT; ++index) {
        DecompressionBuffer& record = sound.decompression[index];
        if (record.buffer == 0)
            continue;
        bool busy = false;
        if (record.owner >= 0) {
            SampleSlot& owner = sound.slots[record.owner];
            for (int voice = 0; voice < SAMPLE_VOICES; ++voice) {
                if (record.flags[voice] == 0 || owner.voices[voice] == 0)
                    continue;
                if (status_or_fatal(owner.voices[voice], "play_sample")) {
                    busy = true;
                } else {
                    // An idle voice is released even if another voice of the same owner turns out
                    // to be busy. The owner then keeps its record and gets the missing voice
                    // duplicated again when it next needs it.
                    host::buffer_release(owner.voices[voice]);
                    owner.voices[voice] = 0;
                    record.flags[voice] = 0;
                }
            }
            // The owner must forget the record, or its next play would look at a buffer decoded
            // for another slot.
            if (!busy && owner.decompression_index == index)
                owner.decompression_index = -1;
        }
        if (!busy) {
            release_decompression_buffer(record);
            return index;
        }
    }
    for (int index = 0; index < DECOMPRESSION_BUFFER_COUNT; ++index)
        if (sound.decompression[index].buffer == 0)
            return index;
    return -1;
}

// Decodes the slot's record into a decompression buffer it then owns; -1 when all 32 are busy.
int decode_into_buffer(int slot_index) {
    SampleSlot& slot = sound.slots[slot_index];
    const RecordHeader header = read_header(slot.compressed);
    // Each compressed byte holds two codes and each code becomes a 16-bit sample, so 100 bytes
    // decode to 400. The product is taken in 64 bits so that a huge length cannot wrap round and
    // pass the limit.
    if (header.length == 0 || uint64_t{header.length} * 4 > host::BUFFER_BYTES_MAX)
        base::fatal_error_detail(FATAL_BUFFER, 0, "play_sample", 0);
    // This may evict another slot's decoded copy, so it comes after the length check.
    const int index = find_decompression_buffer();
    if (index < 0)
        return -1;
    DecompressionBuffer& record = sound.decompression[index];
    const uint32_t bytes = header.length * 4;
    auto* decoded = static_cast<int16_t*>(base::allocate_memory(bytes, "adpcm decompression buffer"));
    decode_adpcm(slot.compressed + SAMPLE_RECORD_HEADER_BYTES, decoded,
                 static_cast<int32_t>(header.length * 2));
    const host::WaveFormat format = record_format(header, true);
    host::SoundBufferDesc desc{host::SOUND_BUFFER_DESC_SIZE, SAMPLE_BUFFER_FLAGS, bytes, &format};
    int32_t result = host::sound_create_buffer(sound.device, desc, &record.buffer);
    if (result != host::SOUND_OK) {
        base::free_memory(decoded);
        base::fatal_error_detail(FATAL_BUFFER, static_cast<uint32_t>(result), "play_sample", 0);
    }
    void* part = nullptr;
    uint32_t part_bytes = 0;
    result = host::buffer_lock(record.buffer, 0, bytes, &part, &part_bytes, nullptr, nullptr, 0);
    if (result != host::SOUND_OK) {
        base::free_memory(decoded);
        base::fatal_error_detail(FATAL_LOCK, static_cast<uint32_t>(result), "play_sample", 0);
    }
    auto* out = static_cast<uint8_t*>(part);
    // Writes each sample low byte first, the order of PCM data, whatever the byte order of the
    // host.
    for (uint32_t i = 0; i < part_bytes / 2; ++i) {
        const auto value = static_cast<uint16_t>(decoded[i]);
        out[2 * i] = static_cast<uint8_t>(value & 0xFF);
        out[2 * i + 1] = static_cast<uint8_t>(value >> 8);
    }
    base::free_memory(decoded);
    // Both links are set together: eviction and free_slot go by the record's owner, play_sample by
    // the slot's index.
    record.owner = slot_index;
    slot.decompression_index = index;
    result = host::buffer_unlock(record.buffer, part, part_bytes, nullptr, 0);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_UNLOCK, static_cast<uint32_t>(result), "play_sample", 0);
    host::buffer_stop(record.buffer);
    return index;
}

// Makes voice `voice` of the slot as a duplicate of its source; false when the duplicate cannot be made.
bool make_voice(SampleSlot& slot, int voice, int record_index) {
    // A compressed slot is duplicated from its decoded buffer, a plain one from voice 0.
    // Duplicates share the sample data but have their own position, volume and pan. The voice
    // entry must be empty, as its old handle would be overwritten.
    const host::SoundBuffer source =
        record_index >= 0 ? sound.decompression[record_index].buffer : slot.voices[0];
    host::SoundBuffer duplicate = 0;
    if (host::sound_duplicate_buffer(sound.device, source, &duplicate) != host::SOUND_OK || duplicate == 0)
        return false;
    slot.voices[voice] = duplicate;
    if (record_index >= 0)
        sound.decompression[record_index].flags[voice] = 1;
    return true;
}

int32_t pan_value(uint32_t pan) {
    pan = std::min<uint32_t>(pan, 127);
    return pan < 64 ? volume_table[2 * pan] : -volume_table[2 * (pan - 64)];
}

// Stops and releases the voices first, then the compressed record, then any decoded buffer. An
// empty slot passes through without harm. The argument must be an element of sound.slots, because
// its index is worked out from its address.
void free_slot(SampleSlot& slot) {
    for (int voice = 0; voice < SAMPLE_VOICES; ++voice) {
        if (slot.voices[voice] == 0)
            continue;
        if (status_or_fatal(slot.voices[voice], "free_sample"))
            host::buffer_stop(slot.voices[voice]);
        host::buffer_release(slot.voices[voice]);
        slot.voices[voice] = 0;
    }
    std::fill(std::begin(slot.start_times), std::end(slot.start_times), 0u);
    if (slot.compressed != nullptr) {
        base::free_memory(slot.compressed);
        slot.compressed = nullptr;
    }
    // Every decompression buffer this slot owns goes with it, so no record keeps a freed owner.
    const int32_t index = static_cast<int32_t>(&slot - sound.slots);
    for (DecompressionBuffer& record : sound.decompression)
        if (record.owner == index)
            release_decompression_buffer(record);
    slot.decompression_index = -1;
}

// Looks the address up among the tracked blocks without reading through it, so a pointer to a
// block already freed can be asked about.
bool heap_holds(const void* block) {
    for (uint32_t index = 0; index < base::tracked_block_count(); ++index)
        if (base::tracked_block_at(index) == block)
            return true;
    return false;
}

SampleSlot* slot_at(int index) {
    return (index >= 0 && index < SAMPLE_SLOT_COUNT) ? &sound.slots[index] : nullptr;
}

// The setters' common checks: the slot must hold voice 0; returns the voice to change, or 0 for none.
host::SoundBuffer setter_voice(int slot_index, int voice) {
    SampleSlot* slot = slot_at(slot_index);
    if (sound_available != 1 || slot == nullptr)
        return 0;
    // A compressed slot has no voice 0 until one has been played, so calling a setter before that
    // ends here.
    if (slot->voices[0] == 0)
        base::fatal_error(FATAL_NO_SAMPLE);
    if (voice < 0 || voice >= SAMPLE_VOICES)
        return 0;
    return slot->voices[voice];
}

// Overwrites handles and pointers without releasing them, so nothing may be held any more when it
// runs; initialise_directsound calls release_directsound beforehand if a device exists.
void clear_tables() {
    for (SampleSlot& slot : sound.slots) {
        std::fill(std::begin(slot.voices), std::end(slot.voices), 0u);
        std::fill(std::begin(slot.start_times), std::end(slot.start_times), 0u);
        slot.compressed = nullptr;
        slot.decompression_index = -1;
    }
    for (DecompressionBuffer& record : sound.decompression)
        record = DecompressionBuffer{};
}

} // namespace

// Returns 0 when sound is ready, 1 when no device could be created and 2 when the cooperative
// level was refused. In both failures the device is 0 and sound stays unavailable; a failure with
// the primary buffer is fatal.
int initialise_directsound() {
    // A restart without a release would leave the old object holding the device.
    if (sound.device != 0)
        release_directsound();
    sound_available = 0;
    if (host::sound_create(&sound.device) != host::SOUND_OK) {
        sound.device = 0;
        return 1;
    }
    sound_available = 1;
    if (host::sound_set_cooperative_level(sound.device, base::app_description.window,
                                          host::SOUND_LEVEL_EXCLUSIVE) != host::SOUND_OK) {
        // Nothing is set up, so sound is not available.
        host::sound_release(sound.device);
        sound.device = 0;
        sound_available = 0;
        return 2;
    }
    // DirectSound takes a primary buffer only with size 0 and no format, so the format is set in a
    // separate call below.
    host::SoundBufferDesc desc{host::SOUND_BUFFER_DESC_SIZE, host::BUFFER_PRIMARY, 0, nullptr};
    int32_t result = host::sound_create_buffer(sound.device, desc, &sound.primary);
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_BUFFER, static_cast<uint32_t>(result), "Primary Buffer", 0);
    result = host::buffer_set_format(sound.primary, host::pcm_format(22050, 1, 16));
    if (result != host::SOUND_OK)
        base::fatal_error_detail(FATAL_BUFFER, static_cast<uint32_t>(result), "Primary Buffer setformat", 0);
    clear_tables();
    // Maps levels 0..127 to attenuation in hundredths of a decibel, in equal steps. Level 127
    // gives 5000 - 5000 = 0, full volume; level 64 gives 2539 - 5000 = -2461; level 0 gives 39 -
    // 5000 = -4961, quiet but above DirectSound's minimum of -10000.
    for (int level = 0; level < 128; ++level)
        volume_table[level] = (5000 * (level + 1)) / 128 - 5000;
    return 0;
}

// Goes from the dependants to the device: stream, voices, decoded buffers, primary buffer, device.
// A second call finds no device and returns after closing the stream.
void release_directsound() {
    // The stream's timer must not refill a buffer of a released object.
    close_wav_stream();
    if (sound.device == 0)
        return;
    for (SampleSlot& slot : sound.slots)
        free_slot(slot);
    for (DecompressionBuffer& record : sound.decompression)
        release_decompression_buffer(record);
    if (sound.primary != 0)
        host::buffer_release(sound.primary);
    host::sound_release(sound.device);
    sound.primary = 0;
    sound.device = 0;
    // Calls on a released object would fail: the layer is unavailable until started again.
    sound_available = 0;
}

host::SoundDevice sound_object() {
    return sound.device;
}

// Returns the slot used, which the caller needs when it passed a negative one. Without sound the
// argument comes back unchanged, so it may still be negative. An unreadable file is fatal.
int load_sample(const std::string& file_name, int slot, uint32_t group) {
    if (sound_available != 1)
        return slot;
    slot = choose_slot(slot, group);
    uint32_t size = 0;
    std::unique_ptr<WaveFormatBlock> format;
    std::vector<uint8_t> data;
    if (load_wav_file(file_name, size, format, data) != 0)
        base::fatal_error_detail(FATAL_WAV, 0, file_name.c_str(), 0);
    SampleSlot& target = sound.slots[slot];
    target.voices[0] =
        make_filled_buffer(LOADED_SAMPLE_FLAGS, format->format, size, data.data(), "load_sample");
    target.compressed = nullptr;
    target.decompression_index = -1;
    return slot;
}

// Entries are loaded in order, so if a slot is named twice the later entry replaces the earlier
// one. Slots picked for negative entries are not reported back.
void load_sample_list(const SampleListEntry* entries, int count) {
    for (int index = 0; index < count; ++index)
        load_sample(entries[index].file_name, entries[index].slot, entries[index].group);
}

// A plain record becomes voice 0 at once; a compressed one is only copied, and the slot has no
// voices until play_sample decodes it. The input is copied either way, so the caller may drop it
// afterwards.
int install_sample(const uint8_t* record, size_t record_bytes, int slot, uint32_t group) {
    if (sound_available != 1)
        return slot;
    // The order of the tests matters: the header is read only once it is known to be there, and
    // the subtraction cannot go below zero by then. All of this happens before choose_slot empties
    // the slot.
    if (record == nullptr || record_bytes < SAMPLE_RECORD_HEADER_BYTES ||
        read_header(record).length > record_bytes - SAMPLE_RECORD_HEADER_BYTES)
        base::fatal_error_detail(FATAL_BUFFER, 0, "install_sample", 0);
    const RecordHeader header = read_header(record);
    slot = choose_slot(slot, group);
    SampleSlot& target = sound.slots[slot];
    if (header.flags & SAMPLE_ADPCM) {
        // Decoded only when first played: a format the device would refuse is caught here, as the
        // plain records' is.
        if (const int32_t bad = host::sound_check_format(record_format(header, true)); bad != host::SOUND_OK)
            base::fatal_error_detail(FATAL_BUFFER, static_cast<uint32_t>(bad), "install_sample", 0);
        const size_t bytes = size_t{header.length} + SAMPLE_RECORD_HEADER_BYTES;
        target.compressed = static_cast<uint8_t*>(base::allocate_memory(bytes, "adpcm buffer"));
        std::memcpy(target.compressed, record, bytes);
        return slot;
    }
    target.compressed = nullptr;
    target.voices[0] = make_filled_buffer(SAMPLE_BUFFER_FLAGS, record_format(header, false), header.length,
                                          record + SAMPLE_RECORD_HEADER_BYTES, "install_sample");
    host::buffer_stop(target.voices[0]);
    return slot;
}

// Starts a voice and returns its number, or -1 if sound is off, an argument is out of range, no
// decompression buffer is free or a duplicate fails. Voice -1 lets the code choose. A slot without
// any sample is fatal.
int play_sample(int slot_index, int voice, uint32_t frequency, uint32_t level, uint32_t pan, int loop) {
    SampleSlot* slot = slot_at(slot_index);
    if (sound_available != 1 || slot == nullptr)
        return -1;
    const bool compressed = slot->compressed != nullptr;
    if (!compressed && slot->voices[0] == 0)
        base::fatal_error(FATAL_NO_SAMPLE);
    if (voice < -1 || voice >= SAMPLE_VOICES)
        return -1;

    int record_index = -1;
    if (compressed) {
        const int32_t held = slot->decompression_index;
        // Reuse the decoded copy only while this slot still owns it: eviction hands records to others.
        if (held >= 0 && held < DECOMPRESSION_BUFFER_COUNT && sound.decompression[held].buffer != 0 &&
            sound.decompression[held].owner == slot_index)
            record_index = held;
        else
            record_index = decode_into_buffer(slot_index);
        if (record_index < 0)
            return -1;
    }

    int chosen = -1;
    if (voice >= 0) {
        // A voice asked for by number is taken even while it sounds: it is cut off and started
        // again.
        if (slot->voices[voice] != 0)
            host::buffer_stop(slot->voices[voice]);
        else if (!make_voice(*slot, voice, record_index))
            return -1;
        chosen = voice;
    } else {
        // Choice in order of cost: an existing idle voice, then a new duplicate in an empty entry,
        // then the voice that was started longest ago.
        for (int j = 0; j < SAMPLE_VOICES && chosen < 0; ++j)
            if (slot->voices[j] != 0 && !is_busy(slot->voices[j]))
                chosen = j;
        // In a plain slot voice 0 is the source of the duplicates and always exists, so the search
        // for an empty entry starts at 1. A compressed slot may lack voice 0 as well.
        for (int j = compressed ? 0 : 1; j < SAMPLE_VOICES && chosen < 0; ++j) {
            if (slot->voices[j] != 0)
                continue;
            if (!make_voice(*slot, j, record_index))
                return -1;
            chosen = j;
        }
        if (chosen < 0) {
            // Here all voices exist and are busy. With start times 500, 200 and 900, voice 1 is
            // cut off.
            chosen = 0;
            for (int j = 1; j < SAMPLE_VOICES; ++j)
                if (slot->start_times[j] < slot->start_times[chosen])
                    chosen = j;
            host::buffer_stop(slot->voices[chosen]);
        }
    }

    const host::SoundBuffer buffer = slot->voices[chosen];
    slot->start_times[chosen] = host::clock_ms();
    // Zero leaves the buffer's frequency alone, which for a reused voice is the one last set. Pan
    // 0 below works the same way.
    if (frequency != 0)
        host::buffer_set_frequency(buffer,
                                   std::clamp<uint32_t>(frequency, host::FREQUENCY_MIN, host::FREQUENCY_MAX));
    // Zero means full volume here, unlike in set_sample_volume, where it selects the quietest
    // level.
    if (level == 0 || level > 127)
        level = 127;
    host::buffer_set_volume(buffer, volume_table[level]);
    if (pan != 0)
        host::buffer_set_pan(buffer, pan_value(pan));
    // Stopping a buffer does not rewind it, so the position is set back; otherwise a reused voice
    // would go on from where it was cut off.
    host::buffer_stop(buffer);
    host::buffer_set_current_position(buffer, 0);
    host::buffer_play(buffer, 0, 0, loop != 0 ? host::PLAY_LOOPING : 0);
    return chosen;
}

// Silences the voices but keeps their buffers, so the next play can reuse them.
void stop_sample(int slot_index) {
    SampleSlot* slot = slot_at(slot_index);
    if (sound_available != 1 || slot == nullptr)
        return;
    for (host::SoundBuffer voice : slot->voices)
        if (voice != 0 && status_or_fatal(voice, "stop_sample"))
            host::buffer_stop(voice);
}

void free_sample(SampleSlot& slot) {
    if (sound_available != 1)
        return;
    free_slot(slot);
}

int find_free_sample_slot() {
    for (int index = 0; index < SAMPLE_SLOT_COUNT; ++index) {
        const SampleSlot& slot = sound.slots[index];
        // A compressed sample that has not been played has no voices, so the record pointer must
        // be tested too, or its slot would be given away.
        if (slot.voices[0] == 0 && slot.voices[1] == 0 && slot.voices[2] == 0 && slot.compressed == nullptr)
            return index;
    }
    // With no free slot there is no value to return, so this call must not come back.
    base::fatal_error(FATAL_SLOTS_FULL);
}

void set_sample_volume(int slot, int voice, uint32_t level) {
    if (const host::SoundBuffer buffer = setter_voice(slot, voice); buffer != 0)
        host::buffer_set_volume(buffer, volume_table[std::min<uint32_t>(level, 127)]);
}

void set_sample_frequency(int slot, int voice, uint32_t frequency) {
    if (const host::SoundBuffer buffer = setter_voice(slot, voice); buffer != 0)
        host::buffer_set_frequency(buffer,
                                   std::clamp<uint32_t>(frequency, host::FREQUENCY_MIN, host::FREQUENCY_MAX));
}

void set_sample_pan(int slot, int voice, uint32_t pan) {
    if (const host::SoundBuffer buffer = setter_voice(slot, voice); buffer != 0)
        host::buffer_set_pan(buffer, pan_value(pan));
}

// An index out of range is clamped, not refused: -1 gives slot 0.
SampleSlot& sample_slot(int index) {
    return sound.slots[std::clamp(index, 0, SAMPLE_SLOT_COUNT - 1)];
}

const DecompressionBuffer& decompression_buffer(int index) {
    return sound.decompression[std::clamp(index, 0, DECOMPRESSION_BUFFER_COUNT - 1)];
}

// Decodes `count` four-bit codes, high half of each byte first. Predictor and step start afresh on
// every call, so decoding has to begin at the first byte of the data.
void decode_adpcm(const uint8_t* compressed, int16_t* output, int32_t count) {
    int32_t predictor = 0;
    int32_t index = 0;
    int32_t step = ima_step_table[0];
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t byte = compressed[i / 2];
        const int code = (i % 2 == 0) ? byte >> 4 : byte & 0x0F;
        // The index moves on already, but `step` keeps its old value until the end of the round,
        // as the difference must use the step the code was made with. Code 7 at the start: 0 + 7 +
        // 3 + 1 = 11, then the index is 8 and the next step 16.
        index = std::clamp(index + ima_index_table[code], 0, 88);
        int32_t difference = step >> 3;
        if (code & 4)
            difference += step;
        if (code & 2)
            difference += step >> 1;
        if (code & 1)
            difference += step >> 2;
        predictor = std::clamp((code & 8) ? predictor - difference : predictor + difference, -32768, 32767);
        output[i] = static_cast<int16_t>(predictor);
        step = ima_step_table[index];
    }
}

// Picks for each sample the code that brings the predictor towards it, taking off the step, its
// half and its quarter in turn. First sample 20 with step 7: all three fit, so the code is 7 and
// the predictor moves to 11; the remaining 9 is left for the next samples.
void encode_adpcm(uint8_t* output, const int16_t* samples, int32_t count) {
    int32_t predictor = 0;
    int32_t index = 0;
    int32_t step = ima_step_table[0];
    for (int32_t i = 0; i < count; ++i) {
        int32_t difference = samples[i] - predictor;
        int code = 0;
        if (difference < 0) {
            code = 8;
            difference = -difference;
        }
        if (difference >= step) {
            code |= 4;
            difference -= step;
        }
        if (difference >= step >> 1) {
            code |= 2;
            difference -= step >> 1;
        }
        if (difference >= step >> 2)
            code |= 1;
        // Move the predictor by exactly what the decoder will reconstruct.
        int32_t moved = step >> 3;
        if (code & 4)
            moved += step;
        if (code & 2)
            moved += step >> 1;
        if (code & 1)
            moved += step >> 2;
        predictor = (code & 8) ? predictor - moved : predictor + moved;
        if (predictor > 32767) {
            std::printf("over+ %d\n", predictor);
            predictor = 32767;
        } else if (predictor < -32768) {
            std::printf("over- %d\n", predictor);
            predictor = -32768;
        }
        index = std::clamp(index + ima_index_table[code], 0, 88);
        step = ima_step_table[index];
        // The even sample writes the whole byte and clears the low half, so the output needs no
        // clearing beforehand; an odd count leaves the last low half zero.
        if (i % 2 == 0)
            output[i / 2] = static_cast<uint8_t>(code << 4);
        else
            output[i / 2] = static_cast<uint8_t>(output[i / 2] | code);
    }
}

// Writes the layout read_header expects: length, rate, flags and a final zero byte that it does
// not read. The length counts the data bytes alone, not the header.
std::vector<uint8_t> make_sample_record(uint16_t rate, uint8_t flags, const std::vector<uint8_t>& data) {
    ByteWriter record;
    record.u32(static_cast<uint32_t>(data.size()));
    record.u16(rate);
    record.u8(flags);
    record.u8(0);
    record.bytes(data);
    return record.take();
}

std::vector<uint8_t> make_adpcm_sample_record(uint16_t rate, const std::vector<int16_t>& samples) {
    // Rounds up so that an odd last sample gets a byte of its own. Three samples take two bytes,
    // which play back as four samples, the last from a zero code.
    std::vector<uint8_t> codes((samples.size() + 1) / 2);
    encode_adpcm(codes.data(), samples.data(), static_cast<int32_t>(samples.size()));
    return make_sample_record(rate, SAMPLE_ADPCM | SAMPLE_16BIT, codes);
}

// Puts everything back to the state before initialisation. Unlike release_directsound, it asks no
// buffer for its status and releases only the device.
void reset_sound_state() {
    reset_wav_stream();
    for (SampleSlot& slot : sound.slots) {
        // A test may have emptied the tracked heap since; free only what it still holds.
        if (slot.compressed != nullptr && heap_holds(slot.compressed))
            base::free_memory(slot.compressed);
        slot = SampleSlot{};
    }
    for (DecompressionBuffer& record : sound.decompression)
        record = DecompressionBuffer{};
    if (sound.device != 0)
        host::sound_release(sound.device);
    sound.device = 0;
    sound.primary = 0;
    sound_available = 0;
}

} // namespace orb::platform
