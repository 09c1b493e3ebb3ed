/*
 * Keeps a fixed table of named, counted textures and mirrors each row into a card texture of the
 * same name. A load first looks the name up and adds a reference; a new name has its picture read,
 * its card texture created and only then its row filled. Handles are plain row indices, checked at
 * entry, so a handle to a free row acts as no texture. Whatever frees or invalidates a row must
 * also drop it from the remembered selection, which is what lets repeated selects skip the device.
 * Everything lives in one file-level state without locking.
 */
#include "hwdisplay/texture_table.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "base/heap.h"
#include "base/lzss.h"
#include "host/paths.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/tga_image.h"

namespace orb::hwdisplay {
namespace {

// A row is in use while id is not negative, and id then equals the row's own index. A row with
// zero references can still be in use: it keeps its name and can be revived by a later load.
struct TextureSlot {
    uint32_t references = 0;
    int32_t id = -1;
    std::string name;
};

struct TextureTableState {
    TextureSlot rows[TEXTURE_ROWS];
    int32_t live = 0;
    // The row bound on the device as far as this table knows; -1 stands for nothing bound.
    TextureHandle selected = -1;
    // Only the second value affects how textures are created; the first is just stored and handed
    // back.
    int32_t options[2] = {16, 0};
    int compressed = 0;
    uint32_t colour_counter = 0;
};
TextureTableState table;

// Null for an index outside the table or a free row. A handle is good only until its row is freed,
// since the same index is then given to a later texture.
TextureSlot* row(TextureHandle slot) {
    if (slot < 0 || slot >= TEXTURE_ROWS || table.rows[slot].id < 0)
        return nullptr;
    return &table.rows[slot];
}

// Compares names exactly, case included, and also matches rows whose count has dropped to zero.
TextureHandle find(const char* name) {
    for (TextureHandle i = 0; i < TEXTURE_ROWS; ++i)
        if (table.rows[i].id >= 0 && table.rows[i].name == name)
            return i;
    return -1;
}

TextureHandle free_row() {
    for (TextureHandle i = 0; i < TEXTURE_ROWS; ++i)
        if (table.rows[i].id < 0)
            return i;
    return -1;
}

// A second option of 1 gives the alpha key, 2 or more the alpha channel, and 0 or less no flag. So
// options (16, 2) load with CARD_ALPHA_CHANNEL.
uint32_t creation_flags() {
    const int32_t second = table.options[1];
    return second == 1 ? CARD_ALPHA_KEY : second >= 2 ? CARD_ALPHA_CHANNEL : 0;
}

// The device must not keep a texture that is gone or belongs to another row now: the device lets go of it
// too, or the next "select nothing" would be skipped and an untextured draw would use the freed texture.
void forget_selection(TextureHandle slot) {
    if (table.selected != slot)
        return;
    gl_bind_texture(0, nullptr);
    table.selected = -1;
}

// Looks the name up; a found row gains a reference (and its card copy back when it had none).
TextureHandle add_existing(const char* name) {
    const TextureHandle found = find(name);
    // The count reaches 1 here only from 0, after a mode 0 release; going from 2 to 3 leaves the
    // card alone.
    if (found >= 0 && ++table.rows[found].references == 1)
        gl_restore_texture(name);
    return found;
}

// The row is written only after the card texture was created, so either failure leaves the table
// as it was.
TextureHandle fill(const char* name, uint32_t flags, const uint32_t* pixels, int32_t width, int32_t height) {
    const TextureHandle slot = free_row();
    if (slot < 0)
        return -1;
    if (gl_create_texture(name, 0, flags, pixels, width, height) != CARD_OK)
        return -1;
    forget_selection(slot);
    TextureSlot& r = table.rows[slot];
    r.id = slot;
    r.name = name;
    r.references = 1;
    ++table.live;
    gl_restore_texture(name);
    return slot;
}

} // namespace

TextureHandle load_texture(const char* name) {
    if (name == nullptr)
        return -1;
    if (const TextureHandle found = add_existing(name); found >= 0)
        return found;
    // A full table is detected before the file is opened, so no picture is read and decoded for
    // nothing.
    if (free_row() < 0)
        return -1;
    int32_t width = 0, height = 0;
    const std::vector<uint32_t> pixels = read_texture_image(name, &width, &height);
    if (pixels.empty())
        return -1;
    return fill(name, creation_flags(), pixels.data(), width, height);
}

// When the name is already in the table the caller's pixels are ignored and the existing texture
// is shared.
TextureHandle load_texture_from_image(const char* name, const uint32_t* pixels, int32_t width,
                                      int32_t height) {
    if (name == nullptr || pixels == nullptr)
        return -1;
    if (const TextureHandle found = add_existing(name); found >= 0)
        return found;
    // The options choose the flags as for a file, so a colour texture made under (16, 2) keeps its alpha.
    return fill(name, creation_flags(), pixels, width, height);
}

TextureHandle make_colour_texture(uint32_t colour) {
    int32_t saved[2];
    get_texture_load_options(&saved[0], &saved[1]);
    // Creation flags come from the shared options, so they are switched for this one texture and
    // put back whether or not it was made.
    set_texture_load_options(16, 2);
    // The colour and a counter: two colours made in the same millisecond must not share a texture.
    char name[40];
    // Colour 0x80FF0000 with the counter at 3 gives "alphatex80ff0000_3".
    std::snprintf(name, sizeof name, "alphatex%08x_%u", colour, table.colour_counter++);
    const TextureHandle handle = load_texture_from_image(name, &colour, 1, 1);
    set_texture_load_options(saved[0], saved[1]);
    return handle;
}

int add_texture_reference(TextureHandle slot) {
    TextureSlot* r = row(slot);
    if (r == nullptr)
        return 0;
    if (++r->references == 1)
        gl_restore_texture(r->name.c_str());
    return 1;
}

// Reports 1 even for a handle that names no row. A mode other than 0 or 1 only lowers the count.
int release_texture(TextureHandle slot, int32_t mode) {
    TextureSlot* r = row(slot);
    if (r == nullptr)
        return 1;
    if (r->references <= 1) {
        // Needs a count of exactly 1, so a row already at zero is not invalidated twice. Control
        // then falls through to the decrement, leaving the row in use with no references.
        if (mode == 0 && r->references == 1) {
            gl_invalidate_texture(r->name.c_str());
            forget_selection(slot);
        } else if (mode == 1) {
            // Reached with a count of 1 or 0, so a row earlier released with mode 0 can still be
            // freed. The card texture goes first because its name is lost when the row is cleared.
            gl_destroy_texture(r->name.c_str());
            forget_selection(slot);
            *r = TextureSlot{};
            --table.live;
            return 1;
        }
    }
    // The count is unsigned and would wrap below zero.
    if (r->references != 0)
        --r->references;
    return 1;
}

// Both ends are included; a last below first does nothing.
int release_texture_range(TextureHandle first, TextureHandle last, int32_t mode) {
    for (TextureHandle slot = last; slot >= first; --slot)
        release_texture(slot, mode);
    return 1;
}

void select_texture(TextureHandle slot) {
    if (slot == table.selected)
        return;
    const TextureSlot* r = row(slot);
    gl_bind_texture(0, r != nullptr ? r->name.c_str() : nullptr);
    // A handle to a free row is remembered as -1, so a following select of -1 is skipped.
    table.selected = r != nullptr ? slot : -1;
}

uint32_t get_texture_reference_count(TextureHandle slot) {
    const TextureSlot* r = row(slot);
    return r != nullptr ? r->references : 0;
}

void set_texture_load_options(int32_t first, int32_t second) {
    table.options[0] = first;
    table.options[1] = second;
}

void get_texture_load_options(int32_t* first, int32_t* second) {
    *first = table.options[0];
    *second = table.options[1];
}

void set_compressed_textures(int on) {
    table.compressed = on;
}

int compressed_textures() {
    return table.compressed;
}

std::vector<uint32_t> read_texture_image(const char* name, int32_t* width, int32_t* height) {
    std::vector<uint32_t> out;
    if (name == nullptr)
        return out;
    if (table.compressed != 0) {
        std::string packed = name;
        // The name is cut at its first dot: "wall.tga" becomes "wall.tfz", and a name without a
        // dot just gains the ending.
        const size_t dot = packed.find('.');
        packed = (dot == std::string::npos ? packed : packed.substr(0, dot)) + ".tfz";
        std::FILE* file = std::fopen(host::resolve_path(packed).c_str(), "rb");
        if (file == nullptr)
            return out;
        uint32_t w = 0, h = 0;
        // The reader closes the file on every path.
        uint8_t* pixels = base::read_caz_image(file, &w, &h);
        if (pixels == nullptr)
            return out;
        // The sides are checked before they are multiplied; a refused picture leaves the result
        // empty and the caller's width and height untouched.
        if (w > 0 && h > 0 && w <= TGA_MAX_SIDE && h <= TGA_MAX_SIDE) {
            out.resize(size_t(w) * h);
            std::memcpy(out.data(), pixels, out.size() * 4);
            *width = int32_t(w);
            *height = int32_t(h);
        }
        base::free_memory(pixels);
        return out;
    }
    std::FILE* file = std::fopen(host::resolve_path(name).c_str(), "rb");
    if (file == nullptr)
        return out;
    // The constructor reads the whole stream, so the file can be closed before the result is
    // looked at.
    TgaImage image(file);
    std::fclose(file);
    if (!image.loaded())
        return out;
    *width = image.width;
    *height = image.height;
    // Returning a member would copy it without the move.
    return std::move(image.pixels);
}

int32_t live_texture_count() {
    return table.live;
}

// The pointer belongs to the row and stays good only until the row is freed.
const char* texture_name(TextureHandle slot) {
    const TextureSlot* r = row(slot);
    return r != nullptr ? r->name.c_str() : nullptr;
}

TextureHandle selected_texture() {
    return table.selected;
}

void reset_texture_table() {
    // Rows with no references are destroyed too, and while their names still exist; the state is
    // replaced afterwards.
    for (TextureSlot& r : table.rows)
        if (r.id >= 0)
            gl_destroy_texture(r.name.c_str());
    table = TextureTableState{};
}

} // namespace orb::hwdisplay
