// The animation table: 426 slots filled at start-up from the animation files, each binding a loaded
// animation to its name, its on-start callback and its per-frame event list. Also the animation file's
// reader and writer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace orb::match {
struct MatchPlayer;
}

namespace orb::players {

inline constexpr uint32_t KEY_TIME_PER_FRAME = 50000;
inline constexpr int PLAYER_ANIM_TRACKS = 16;

struct RotationKey {
    uint32_t time;
    float q[4]; // w, x, y, z
};
static_assert(sizeof(RotationKey) == 20);
struct PositionKey {
    uint32_t time;
    float p[3];
};
static_assert(sizeof(PositionKey) == 16);

struct PafTrack {
    uint32_t rot_count;
    uint32_t pos_count;
    RotationKey* rot_keys;
    PositionKey* pos_keys;
};

// A loaded animation: the header and its tracks are one tracked block ("anim"), all keys another
// ("anim keys").
struct PafAnimation {
    uint16_t header_word;
    uint8_t root_motion;
    uint8_t header_byte;
    uint8_t track_count;
    void* keys;
    PafTrack* tracks; // track_count of them, inside the header's block
};

// Length in key time: the last position key of the root track (0 without one). Inline: every man's
// clock asks it every tick.
inline uint32_t anim_length(const PafAnimation& anim) {
    if (anim.track_count == 0 || anim.tracks[0].pos_count == 0)
        return 0;
    return anim.tracks[0].pos_keys[anim.tracks[0].pos_count - 1].time;
}
// A slot's length in whole frames; 0 for an empty slot.
int32_t anim_length_frames(uint32_t anim);

using AnimStartCallback = void (*)(match::MatchPlayer& player, uint32_t slot);

inline constexpr uint32_t ANIM_SLOTS = 426;
inline constexpr uint32_t FIRST_BLEND_SLOT = 378;
inline constexpr uint32_t BLEND_SLOTS = 48;
inline constexpr int8_t EVENT_LIST_END = 50;

struct AnimRecord {
    PafAnimation* paf;
    uint32_t mirrored;
    char name[100];
    AnimStartCallback on_start;
    uint8_t contact_frame;
    uint8_t release_frame;
    const int8_t* events; // ended by EVENT_LIST_END
    uint32_t owns_paf;
};
extern AnimRecord anim_table[ANIM_SLOTS];

// One row of the loading list: what a slot loads or shares, and what its on-start callback does.
struct AnimSlotDef {
    uint16_t slot;
    const char* name;
    const char* file; // null: the file is named as the slot
    int16_t shares;   // the slot whose animation this one copies; -1 when it loads its file
    uint8_t mirrored;
    uint8_t sets_flag;  // sets bit 0 of anim_flags
    int16_t next;       // next_anim, -1 to leave it
    int16_t next2;      // next_overlay_anim, -1 to leave it
    int16_t alt;        // alt_next_anim, -1 to leave it
    uint8_t clears;     // clears the motion fields (get-ups and standing spoil finishes)
    const char* events; // run-length form: "v*n" is n frames of v, a lone value one frame
};
std::span<const AnimSlotDef> anim_slot_defs();
// The row of a slot; null for an empty one.
const AnimSlotDef* find_anim_slot_def(uint32_t slot);
// The file a row loads, without folder or extension.
const char* anim_def_file(const AnimSlotDef& def);
// The event list of a row, without its end byte.
std::vector<int8_t> decode_event_list(const char* text);

// The on-start callback every filled slot uses: applies the slot's row to the player.
void apply_anim_slot_start(match::MatchPlayer& player, uint32_t slot);

// "3d display\pafs\<stem>.paf", the name the table loads a stem from.
std::string anim_file_path(const char* stem);

// Reads an animation file; fatal (196 missing, 202 bad, naming the file) on failure. In software mode
// the name is patched to read "safs\...saf".
PafAnimation* load_paf(const char* path);
// Parses an animation from a file's bytes; null when they are short or inconsistent, or a key value is
// not a finite number.
PafAnimation* read_paf(std::span<const uint8_t> bytes);
PafAnimation* make_blend_anim();
void free_paf(PafAnimation* anim);

void load_player_anims();
void free_player_anims();
// Tests: frees what the table holds, blend slots included, and empties it.
void reset_player_anims();

// The file form of an animation, for the writer.
struct AnimTrackData {
    std::vector<RotationKey> rotations;
    std::vector<PositionKey> positions;
};
struct AnimFileData {
    uint16_t header_word = 0;
    uint8_t root_motion = 0;
    uint8_t header_byte = 0;
    std::vector<AnimTrackData> tracks;
};
std::vector<uint8_t> write_paf(const AnimFileData& anim);

} // namespace orb::players
