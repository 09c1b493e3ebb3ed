// Sound samples: 550 slots, each sounding up to three times at once. A slot holds a sound buffer loaded
// from a WAV file or a sample record, or a compressed (IMA ADPCM) record that is decoded into one of 32
// shared decompression buffers when it is played. Levels are 0..127 (127 full), voices 0..2 or -1 to
// let the call choose. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/sound_device.h"

namespace orb::platform {

inline constexpr int SAMPLE_SLOT_COUNT = 550;
inline constexpr int SAMPLE_VOICES = 3;
inline constexpr int DECOMPRESSION_BUFFER_COUNT = 32;

// Sample record: u32 data length, u16 samples a second, u8 flags, u8 reserved, then the data.
inline constexpr uint32_t SAMPLE_RECORD_HEADER_BYTES = 8;
inline constexpr uint8_t SAMPLE_STEREO = 0x1;
inline constexpr uint8_t SAMPLE_16BIT = 0x2;
inline constexpr uint8_t SAMPLE_ADPCM = 0x4; // 4 bits a sample, one channel stream, no block headers

// Capability flags of the slots' buffers.
inline constexpr uint32_t LOADED_SAMPLE_FLAGS = 0xe2;
inline constexpr uint32_t SAMPLE_BUFFER_FLAGS = 0xe0;

struct SampleSlot {
    host::SoundBuffer voices[SAMPLE_VOICES] = {};
    uint32_t start_times[SAMPLE_VOICES] = {};
    uint32_t group = 0;
    // Tracked-heap copy of a compressed record, header included; null for an uncompressed sample.
    uint8_t* compressed = nullptr;
    // The decompression buffer this slot's record was last decoded into, -1 when none.
    int32_t decompression_index = -1;
};

struct DecompressionBuffer {
    host::SoundBuffer buffer = 0;
    int32_t owner = -1;
    // flags[j] is 1 when voice j of the owner is a duplicate of this buffer.
    uint32_t flags[SAMPLE_VOICES] = {};
};

// 1 once the sound object exists; every slot operation does nothing otherwise.
extern uint32_t sound_available;
// Attenuations in hundredths of a decibel for levels 0..127.
extern int32_t volume_table[128];

// 0 on success, 1 when the sound object cannot be made, 2 when its cooperative level cannot be set (sound
// then stays unavailable).
int initialise_directsound();
// Stops the stream, frees every slot and releases the sound object; sound is unavailable afterwards.
void release_directsound();
// The sound object the stream makes its buffer from; 0 when there is none.
host::SoundDevice sound_object();

// `file_name` is already resolved to a path. Slot -1 takes the first free slot. Returns the slot used.
int load_sample(const std::string& file_name, int slot, uint32_t group);
struct SampleListEntry {
    const char* file_name;
    int slot;
    uint32_t group;
};
void load_sample_list(const SampleListEntry* entries, int count);
// `record` holds `record_bytes` bytes of which the record (header and data) must fit. The caller keeps it.
int install_sample(const uint8_t* record, size_t record_bytes, int slot, uint32_t group);

// Frequency 0 and pan 0 leave the voice's own. Returns the voice started, or -1 when nothing could sound.
int play_sample(int slot, int voice, uint32_t frequency, uint32_t level, uint32_t pan, int loop);
void stop_sample(int slot);
void free_sample(SampleSlot& slot);
int find_free_sample_slot();
void set_sample_volume(int slot, int voice, uint32_t level);
void set_sample_frequency(int slot, int voice, uint32_t frequency);
void set_sample_pan(int slot, int voice, uint32_t pan);

SampleSlot& sample_slot(int index);
const DecompressionBuffer& decompression_buffer(int index);

// IMA ADPCM, one channel, the state starting from zero at every call. Codes are packed two to a byte,
// the first in the high nibble.
void decode_adpcm(const uint8_t* compressed, int16_t* output, int32_t count);
void encode_adpcm(uint8_t* output, const int16_t* samples, int32_t count);

// Sample records: `data` as it stands, or 16-bit samples of one channel compressed with encode_adpcm.
std::vector<uint8_t> make_sample_record(uint16_t rate, uint8_t flags, const std::vector<uint8_t>& data);
std::vector<uint8_t> make_adpcm_sample_record(uint16_t rate, const std::vector<int16_t>& samples);

// Tests: frees what the slots hold and forgets the sound object.
void reset_sound_state();

} // namespace orb::platform
