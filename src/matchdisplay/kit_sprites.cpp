/*
 * Loads the two teams' kit sprites and palettes, checks them, and builds the sprite-set tables
 * that map each body part to frame offsets and a sprite bank. load_team_sprites drops the old kits
 * first, then finds each team's folder, reads its files and fills a table per team, followed by
 * two umpire tables drawn wholly from the shared bank. The tables hold pointers into team_kits and
 * sw_display.bank, not copies, so they must be refilled whenever either is reloaded. The shadow
 * part is separate: load_shadow_texture builds a texture and tint tables that draw_shadow_shape
 * later blends onto the page.
 */
#include "matchdisplay/kit_sprites.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/data_set.h"
#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/palette.h"
#include "match/records.h"
#include "matchdisplay/ground_shapes.h"
#include "platform/files.h"
#include "teams/team_database.h"

namespace orb::matchdisplay {

uint8_t match_palette[768] = {};
void* shadow_texture = nullptr;
void* shadow_alpha_table = nullptr;
namespace {

namespace kf = data_set::kit_files;
namespace sets = data_set::shared_part_sets;

constexpr int32_t FILE_ERROR = 202;
constexpr int32_t SHADOW_BYTES = kf::SHADOW_SIZE * kf::SHADOW_SIZE;
constexpr int32_t SHADOW_TINTS = 4;
// The order matches the texel values: texel 0 uses the first tint and texel 3 the last.
constexpr uint32_t SHADOW_TINT_WORDS[SHADOW_TINTS] = {8, 32, 64, 96}; // black at these alphas

uint32_t read_u32(const uint8_t* b) {
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
}

// The joined path stays in name after the load, so the caller can still name the file in an error
// message.
void* load_named(const char* folder, const char* file, uint32_t* size, char* name, size_t name_size) {
    std::snprintf(name, name_size, "%s%s", folder, file);
    return platform::load_file(name, size);
}

// Falls back to club 0 when the team has no record or its index lies beyond the clubs that have a
// folder.
int32_t club_of_team(int32_t team) {
    const teams::TeamRecord* club = teams::team_record(match::match_state.teams[team].db_team);
    if (club == nullptr || club->index >= data_set::CLUB_COUNT)
        return 0;
    return club->index;
}

void fill_shared(PartSprites* table, int32_t set, int32_t shared_set) {
    table[set] = {shared_set_offsets(shared_set), sw_display.bank};
}

// Arms, head and feet from the shared bank; the body from the given sets.
void fill_table(PartSprites* table, PartSprites thorax, PartSprites thigh, PartSprites shin,
                int32_t upper_arm, int32_t forearm, int32_t head) {
    table[SET_ROOT] = thorax;
    table[SET_THORAX] = thorax;
    table[SET_LEFT_THIGH] = table[SET_RIGHT_THIGH] = thigh;
    table[SET_LEFT_SHIN] = table[SET_RIGHT_SHIN] = shin;
    fill_shared(table, SET_LEFT_UPPER_ARM, upper_arm);
    fill_shared(table, SET_RIGHT_UPPER_ARM, upper_arm);
    fill_shared(table, SET_LEFT_FOREARM, forearm);
    fill_shared(table, SET_RIGHT_FOREARM, forearm);
    // The spare set stays empty, with neither offsets nor bank.
    table[SET_SPARE] = {};
    fill_shared(table, SET_HEAD, head);
    fill_shared(table, SET_LEFT_FOOT, sets::FOOT);
    fill_shared(table, SET_RIGHT_FOOT, sets::FOOT);
}

PartSprites shared(int32_t set) {
    return {shared_set_offsets(set), sw_display.bank};
}

} // namespace

PartSprites sprite_set_tables[SPRITE_SET_TABLES][TABLE_SETS] = {};
TeamKit team_kits[2] = {};

void kit_folder(int32_t club, int32_t kit, char* out, size_t size) {
    const int32_t index = club >= 0 && club < data_set::CLUB_COUNT ? club : 0;
    std::snprintf(out, size, "%s%s%s", kf::TEAM_ROOT, data_set::clubs[static_cast<size_t>(index)].folder,
                  kit == 0 ? kf::HOME_FOLDER : kf::AWAY_FOLDER);
}

// The offset table is little-endian 32-bit words, one part after another: word PART_FRAMES + 2 is
// frame 2 of the second part. Offsets are written as they pass, so a false return can leave
// kit.offsets partly filled.
bool read_team_kit(const uint8_t* spr, uint32_t spr_size, const uint8_t* dwd, uint32_t dwd_size,
                   TeamKit& kit) {
    constexpr uint32_t table_bytes = kf::KIT_TABLES * kf::PART_FRAMES * 4;
    if (dwd_size < table_bytes)
        return false;
    for (int32_t i = 0; i < kf::KIT_TABLES * kf::PART_FRAMES; ++i) {
        const uint32_t offset = read_u32(dwd + static_cast<size_t>(i) * 4);
        // The range test must come first, because the header byte is read at that offset. The size
        // check gets only the bytes left after the offset, so a sprite has to end within the file.
        if (offset >= spr_size || (spr[offset] & gfx2d::LONG_HEADER_FLAG) != 0 ||
            gfx2d::packed_sprite_size(spr + offset, spr_size - offset) == 0)
            return false;
        kit.offsets[i] = offset;
    }
    return true;
}

void free_team_sprites() {
    for (TeamKit& kit : team_kits) {
        if (kit.sprites != nullptr)
            base::free_memory(kit.sprites);
        // Resetting the kit nulls its pointer, so a second call frees nothing twice. The tables
        // are cleared as well, since they would otherwise point at freed sprites.
        kit = TeamKit{};
    }
    std::memset(sprite_set_tables, 0, sizeof sprite_set_tables);
}

void load_team_sprites() {
    free_team_sprites();
    char folder[128];
    char name[160];
    for (int32_t team = 0; team < 2; ++team) {
        TeamKit& kit = team_kits[team];
        kit_folder(club_of_team(team), team, folder, sizeof folder);
        uint32_t spr_size = 0;
        // Stored in the kit before it is checked, so that free_team_sprites releases it on the
        // failure paths below.
        kit.sprites = static_cast<uint8_t*>(load_named(folder, kf::SPRITES, &spr_size, name, sizeof name));
        kit.sprites_size = spr_size;
        uint32_t dwd_size = 0;
        void* dwd = load_named(folder, kf::OFFSETS, &dwd_size, name, sizeof name);
        const bool sound =
            read_team_kit(kit.sprites, spr_size, static_cast<const uint8_t*>(dwd), dwd_size, kit);
        base::free_memory(dwd);
        if (!sound) {
            free_team_sprites();
            base::fatal_error_detail(FILE_ERROR, EINVAL, name, 0);
        }
        uint32_t pal_size = 0;
        void* pal = load_named(folder, kf::PALETTE, &pal_size, name, sizeof name);
        // The size is checked before the copy below reads that many bytes. All buffers are
        // released before the error is raised, and name now holds the palette's path.
        if (pal_size < kf::KIT_PALETTE_BYTES) {
            base::free_memory(pal);
            free_team_sprites();
            base::fatal_error_detail(FILE_ERROR, EINVAL, name, 0);
        }
        // Only the low six bits are kept: 63 stays 63, 64 becomes 0.
        for (int32_t i = 0; i < kf::KIT_PALETTE_BYTES; ++i)
            kit.palette[i] = static_cast<uint8_t>(static_cast<const uint8_t*>(pal)[i] & 63);
        base::free_memory(pal);
        auto body = [&](int32_t table) {
            return PartSprites{kit.offsets + static_cast<size_t>(table) * kf::PART_FRAMES, kit.sprites};
        };
        fill_table(sprite_set_tables[team], body(0), body(1), body(2), sets::UPPER_ARM, sets::FOREARM,
                   sets::HEAD);
    }
    fill_table(sprite_set_tables[2], shared(sets::UMPIRE_THORAX), shared(sets::UMPIRE_THIGH),
               shared(sets::UMPIRE_SHIN), sets::UPPER_ARM, sets::FOREARM, sets::HEAD);
    fill_table(sprite_set_tables[3], shared(sets::GOAL_UMPIRE_THORAX), shared(sets::GOAL_UMPIRE_THIGH),
               shared(sets::GOAL_UMPIRE_SHIN), sets::GOAL_UMPIRE_UPPER_ARM, sets::GOAL_UMPIRE_FOREARM,
               sets::GOAL_UMPIRE_HEAD);
}

// Both pointers must be null or hold an earlier result on entry, since old buffers are freed here.
// match_palette must already be filled: the tints are computed from it once and do not follow
// later changes.
void load_shadow_texture(const char* name, void** texture, void** alpha_table) {
    uint32_t size = 0;
    void* file = platform::load_file(name, &size);
    gfx2d::LbmSize picture;
    uint8_t* pixels = gfx2d::decode_lbm(file, size, nullptr, name, &picture);
    base::free_memory(file);
    if (*texture != nullptr)
        base::free_memory(*texture);
    auto* out = static_cast<uint8_t*>(base::allocate_memory(SHADOW_BYTES, "Shadow texture"));
    std::memset(out, 0, SHADOW_BYTES);
    const int32_t rows = std::min(picture.height, kf::SHADOW_SIZE);
    const int32_t columns = std::min(picture.width, kf::SHADOW_SIZE);
    // Decoded rows may be wider than the picture, so rows are stepped by this width and not by
    // picture.width.
    const auto row_width = static_cast<size_t>(gfx2d::lbm_row_width(picture.width));
    for (int32_t y = 0; y < rows; ++y)
        for (int32_t x = 0; x < columns; ++x)
            out[y * kf::SHADOW_SIZE + x] =
                std::min<uint8_t>(pixels[static_cast<size_t>(y) * row_width + x], 3);
    base::free_memory(pixels);
    *texture = out;
    if (*alpha_table != nullptr)
        base::free_memory(*alpha_table);
    auto* tints = static_cast<uint8_t*>(base::allocate_memory(SHADOW_TINTS * 256, "Shadow alpha table"));
    for (int32_t i = 0; i < SHADOW_TINTS; ++i)
        gfx2d::make_tint_table(match_palette, tints + i * 256, SHADOW_TINT_WORDS[i]);
    *alpha_table = tints;
}

// Draws nothing until both resources are loaded. Texel 0 blends too, through the weakest tint, so
// the whole ellipse darkens a little and not just its middle.
void draw_shadow_shape(uint8_t* screen, int32_t x, int32_t z, int32_t radius) {
    if (shadow_texture == nullptr || shadow_alpha_table == nullptr)
        return;
    draw_world_shape_a(x, 0, z, radius, screen, static_cast<const uint8_t*>(shadow_texture), kf::SHADOW_SIZE,
                       kf::SHADOW_SIZE, static_cast<const uint8_t*>(shadow_alpha_table));
}

} // namespace orb::matchdisplay
