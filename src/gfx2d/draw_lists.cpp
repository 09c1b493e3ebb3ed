/*
 * Collects the sprites, callbacks and text of a frame in lists and draws them in one go, through
 * the software blitter or the hardware display. Callers queue entries first; render_draw_lists
 * then draws the current sets and rotates the lists, which opens empty sets for the next frame.
 * The sprite lists keep three sets each, because the software path must first put the background
 * back under the sprites queued two renders earlier. Sprite pointers are therefore still read
 * after their own frame, and memory that goes away has to be reported through forget_sprites_in.
 */
#include "gfx2d/draw_lists.h"

#include <algorithm>
#include <bit>

#include "base/fatal.h"
#include "base/program.h"
#include "gfx2d/blitter.h"
#include "gfx2d/scaler.h"
#include "gfx2d/screen.h"
#include "gfx2d/sprite_sets.h"
#include "platform/display.h"
#include "platform/hardware_display.h"

namespace orb::gfx2d {

DrawListState draw_lists;

namespace {

constexpr base::FatalCode TOO_MANY_SPRITES = 209;
constexpr base::FatalCode TOO_MANY_TEXT_SPRITES = 210;
constexpr base::FatalCode TOO_MANY_TEXT_BLOCKS = 211;
// At this scale a sprite is drawn as it is stored, without a copy.
constexpr int32_t NATURAL_SCALE_VALUE = 256;

bool hardware_sprites() {
    return base::switches.hardware_sprite_mode != 0;
}

// Only the counts go to 0; each set keeps its buffer, so the three sets still use three different
// ones.
template <typename List> void empty_all_sets(List& list) {
    list.current.count = 0;
    list.previous.count = 0;
    list.oldest.count = 0;
}

// Moves buffer numbers, not entries. If current, previous and oldest use buffers 0, 1 and 2, they
// use 2, 0 and 1 afterwards. The oldest buffer's number must be saved first, as the next line
// overwrites it. Old entries stay in the reused buffer until an add writes over them.
template <typename List> void rotate(List& list) {
    const auto emptied = list.oldest.buffer;
    list.oldest = list.previous;
    list.previous = list.current;
    list.current = {emptied, 0};
}

// The slot at the cursor. A buffer's last slot stands for its end marker: the add that would fill it is
// fatal, and is caught before anything is written.
template <typename List> auto& append(List& list, int32_t slots, base::FatalCode overflow) {
    // With 4 slots three adds succeed, and the fourth finds 3 + 1 >= 4. The slot handed out still
    // holds an old entry, so the caller has to fill it.
    if (list.current.count + 1 >= slots)
        base::fatal_error(overflow);
    return list.buffers[list.current.buffer][list.current.count++];
}

// The layer is chosen here from the full flags, before they are cut to the entry's eight kind
// bits. Both layers report an overflow with the same code.
DrawListEntry& append_sprite(uint32_t flags) {
    if ((flags & FLAG_SECOND_LAYER) != 0)
        return append(draw_lists.second_layer, SECOND_LAYER_SLOTS, TOO_MANY_SPRITES);
    return append(draw_lists.main_layer, MAIN_LAYER_SLOTS, TOO_MANY_SPRITES);
}

// A depth of 0x7fff would read as drawn already.
uint16_t queued_depth(uint32_t depth) {
    // Only the low 16 bits count: 0x12345 is queued as 0x2345, and 0x7fff becomes 0x7ffe.
    const auto value = static_cast<uint16_t>(depth);
    return value == DEPTH_DRAWN ? DEPTH_DRAWN - 1 : value;
}

// Sets every field that the drawing and restoring code reads, because the slot may hold an old
// sprite or callback. Coordinates are cut to signed 16 bits, scale to 16 bits, and kind, clip and
// extra to 8.
void fill_sprite(DrawListEntry& entry, const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags,
                 uint32_t depth, uint32_t scale, uint32_t clip, uint32_t extra, uint32_t angle) {
    entry.sprite = sprite;
    entry.callback = nullptr;
    entry.x = static_cast<int16_t>(x);
    entry.y = static_cast<int16_t>(y);
    entry.depth = queued_depth(depth);
    entry.kind = static_cast<uint8_t>(flags);
    entry.scale = static_cast<uint16_t>(scale);
    entry.clip = static_cast<uint8_t>(clip);
    entry.extra = static_cast<uint8_t>(extra);
    entry.angle = angle;
}

// The sprite an entry draws at its scale: the sprite itself, a copy in the scaling buffer, or none.
const uint8_t* sprite_at_scale(const uint8_t* sprite, uint16_t scale) {
    if (scale == NATURAL_SCALE_VALUE)
        return sprite;
    // Callers use the copy at once, before they scale another sprite. A null result means that
    // there is nothing to draw.
    return scale_into_scaling_buffer(sprite, scale);
}

void draw_entry_hardware(const DrawListEntry& entry) {
    // In a callback entry `scale` carries the argument and `angle` the value given to
    // queue_draw_callback. The position is handed over as unsigned 16 bits, so an x of -1 arrives
    // as 65535.
    if (entry.kind == KIND_CALLBACK) {
        if (entry.callback != nullptr)
            entry.callback(entry.scale, static_cast<uint16_t>(entry.x), static_cast<uint16_t>(entry.y),
                           entry.angle);
        return;
    }
    draw_hw_sprite(entry.sprite, entry.x, entry.y, entry.scale, entry.kind, entry.clip,
                   std::bit_cast<float>(entry.angle), entry.extra);
}

// Entries in ascending depth, equal depths in queue order; each is marked drawn as it goes, and depths
// of 0x7fff and above are never drawn.
template <typename Draw> void draw_sprite_list(DrawListEntry* begin, DrawListEntry* end, Draw draw) {
    // Sized for the main layer but used for both, so the second layer must not have more slots.
    // Sorting pointers leaves the entries in queue order, which the later restore pass follows.
    std::array<DrawListEntry*, MAIN_LAYER_SLOTS> order;
    size_t count = 0;
    for (DrawListEntry* entry = begin; entry != end; ++entry)
        if (entry->depth < DEPTH_DRAWN)
            order[count++] = entry;
    std::stable_sort(order.begin(), order.begin() + count,
                     [](const DrawListEntry* a, const DrawListEntry* b) { return a->depth < b->depth; });
    for (size_t i = 0; i < count; ++i) {
        // Drawing the same set again would draw nothing. The mark does not disturb the restore
        // pass two renders later, which does not look at the depth.
        order[i]->depth = DEPTH_DRAWN;
        draw(*order[i]);
    }
}

template <typename List> void draw_in_depth_order(List& list, void (*draw)(const DrawListEntry&)) {
    draw_sprite_list(list.begin(list.current), list.end(list.current), draw);
}

// The locked back page, the clean background and the alpha table, for the blitter.
void bind_page(uint8_t* page) {
    const ScreenBackgrounds& backgrounds = draw_lists.backgrounds;
    const auto width = static_cast<int32_t>(screen_info.width);
    const auto height = static_cast<int32_t>(screen_info.height);
    set_blit_destination(page, static_cast<int32_t>(screen_info.row_pitch), width, height);
    set_blit_background(backgrounds.clean_pixels, backgrounds.clean_pitch, width, height);
    set_blit_alpha_table(backgrounds.alpha_table);
}

const ClipRect& clip_rect(uint8_t index) {
    // The remainder keeps any index inside the table: an index equal to CLIP_RECT_COUNT selects
    // rectangle 0.
    return screen_info.clip_rects[index % CLIP_RECT_COUNT];
}

void load_clip(uint8_t index) {
    const ClipRect& rect = clip_rect(index);
    set_blit_clip(rect.left, rect.right, rect.top, rect.bottom);
}

void draw_entry_software(const DrawListEntry& entry) {
    // Callback entries belong to the hardware display.
    if (entry.sprite == nullptr)
        return;
    // The clip bounds and span tables are shared blitter state and still hold the previous entry's
    // choice, so both are loaded before each draw.
    load_clip(entry.clip);
    select_span_tables(entry.kind);
    if (const uint8_t* sprite = sprite_at_scale(entry.sprite, entry.scale))
        draw_packed_sprite(sprite, entry.x, entry.y, entry.kind);
}

// Uses the entry's own clip and scale again, so that the shape matches the one drawn. The sprite
// is null for callback entries and for sprites forgotten since they were queued.
void restore_sprite(const uint8_t* sprite, int32_t x, int32_t y, uint16_t scale, uint8_t clip) {
    if (sprite == nullptr)
        return;
    load_clip(clip);
    if (const uint8_t* shape = sprite_at_scale(sprite, scale))
        restore_sprite_background(shape, x, y);
}

// In queue order, skipping entries that asked for no restore.
template <typename List> void restore_sprite_list_backgrounds(List& list) {
    for (DrawListEntry* entry = list.begin(list.oldest); entry != list.end(list.oldest); ++entry)
        if ((entry->kind & KIND_NO_RESTORE) == 0)
            restore_sprite(entry->sprite, entry->x, entry->y, entry->scale, entry->clip);
}

// Text sprites have no kind bits, so none of them can opt out of the restore.
void restore_text_sprite_backgrounds() {
    auto& list = draw_lists.text_sprites;
    for (TextSpriteEntry* entry = list.begin(list.oldest); entry != list.end(list.oldest); ++entry)
        restore_sprite(entry->sprite, entry->x, entry->y, entry->scale, entry->clip);
}

// Text sprites have no depth either: they are drawn in queue order, so a later one covers an
// earlier one.
void draw_text_sprite_list() {
    auto& list = draw_lists.text_sprites;
    for (TextSpriteEntry* entry = list.begin(list.current); entry != list.end(list.current); ++entry) {
        if (entry->sprite == nullptr)
            continue;
        load_clip(entry->clip);
        // Kind 0 selects the plain tables; without this the tables of the last colour-offset
        // sprite would still apply.
        select_span_tables(0);
        if (const uint8_t* sprite = sprite_at_scale(entry->sprite, entry->scale))
            draw_packed_sprite(sprite, entry->x, entry->y, 0);
    }
}

// The block's rectangle on the screen and the part of its surface that lands there, both cut by the
// clip rectangle; false when nothing is left.
bool cut_text_block(const TextBlockEntry& entry, host::Rect* destination, host::Rect* source) {
    // Each cut moves the same edge of both rectangles by the same amount, so their sizes stay
    // equal and nothing is stretched. A block at x -10, 100 wide, against a clip of 0 to 50 ends
    // as screen columns 0 to 50 and surface columns 10 to 60.
    const ClipRect& clip = clip_rect(entry.clip);
    *destination = host::Rect{entry.x, entry.y, entry.x + entry.width, entry.y + entry.height};
    *source = host::Rect{0, 0, entry.width, entry.height};
    if (destination->left < clip.left) {
        source->left += clip.left - destination->left;
        destination->left = clip.left;
    }
    if (destination->top < clip.top) {
        source->top += clip.top - destination->top;
        destination->top = clip.top;
    }
    if (destination->right > clip.right) {
        source->right -= destination->right - clip.right;
        destination->right = clip.right;
    }
    if (destination->bottom > clip.bottom) {
        source->bottom -= destination->bottom - clip.bottom;
        destination->bottom = clip.bottom;
    }
    // A block wholly outside ends with crossed edges: columns -100 to -50 against a left bound of
    // 0 give left 0 and right -50.
    return destination->right > destination->left && destination->bottom > destination->top;
}

// The areas of text blocks no longer drawn go back to the background picture.
void restore_text_block_areas() {
    // Without a background picture there is nothing to copy from, and the areas stay as they are.
    host::Surface* picture = draw_lists.backgrounds.picture_surface;
    if (picture == nullptr)
        return;
    const auto& list = draw_lists.text_block_restores;
    for (int32_t i = 0; i < list.count; ++i) {
        // The picture lines up with the screen, so one rectangle serves as source and destination.
        // The entry's own surface is not used; only its position, size and clip matter.
        host::Rect area, unused;
        if (cut_text_block(list.entries[i], &area, &unused))
            platform::blit(picture, platform::display_state.back_surface, &area, &area);
    }
}

void draw_text_blocks() {
    host::Surface* target = platform::display_state.target_surface;
    host::Surface* clean = draw_lists.backgrounds.clean_surface;
    const auto& list = draw_lists.text_blocks;
    for (int32_t i = 0; i < list.count; ++i) {
        const TextBlockEntry& entry = list.entries[i];
        host::Rect destination, source;
        if (entry.surface == nullptr || !cut_text_block(entry, &destination, &source))
            continue;
        // A block of kind 0 is also copied into the clean surface, while other kinds reach only
        // the target surface.
        if (entry.kind == 0 && clean != nullptr)
            platform::blit(entry.surface, clean, &source, &destination);
        platform::blit(entry.surface, target, &source, &destination);
    }
}

// All restores come before the first draw, or they would wipe out fresh pixels. The drawing order
// then sets what covers what: second layer, text blocks, text sprites, and the main layer on top.
void render_software() {
    uint8_t* page = platform::lock_surface(0);
    bind_page(page);
    restore_sprite_list_backgrounds(draw_lists.main_layer);
    restore_text_sprite_backgrounds();
    // The page is unlocked around the surface blits and locked again afterwards, each time with a
    // fresh bind_page.
    platform::unlock_surface(0, page);

    restore_text_block_areas();

    page = platform::lock_surface(0);
    bind_page(page);
    // This is the last restore, and the first drawing follows it directly.
    restore_sprite_list_backgrounds(draw_lists.second_layer);
    draw_in_depth_order(draw_lists.second_layer, draw_entry_software);
    platform::unlock_surface(0, page);

    draw_text_blocks();

    page = platform::lock_surface(0);
    bind_page(page);
    draw_text_sprite_list();
    draw_in_depth_order(draw_lists.main_layer, draw_entry_software);
    platform::unlock_surface(0, page);
    // The page is no longer locked, so the blitter must not keep a pointer to it.
    set_blit_destination(nullptr, 0, 0, 0);
}

// The text lists are not drawn here (hardware text has its own drawer), but they still rotate.
void render_hardware() {
    // Nothing is restored on this path; the older sets are only rotated along. The sprite option
    // decides the camera step before each sprite layer, and the text flag the one before the text,
    // which lies between the two layers.
    if (get_sprite_option() != 0)
        platform::hardware_display.push_hw_camera();
    draw_in_depth_order(draw_lists.second_layer, draw_entry_hardware);
    if (platform::hardware_display.get_hw_text_flag() != 0)
        platform::hardware_display.push_hw_camera();
    else
        platform::hardware_display.pop_hw_camera();
    platform::hardware_display.draw_hw_text_list();
    if (get_sprite_option() != 0)
        platform::hardware_display.push_hw_camera();
    else
        platform::hardware_display.pop_hw_camera();
    draw_in_depth_order(draw_lists.main_layer, draw_entry_hardware);
}

} // namespace

// Goes further than reset_draw_lists: the backgrounds, the text lists and the enable flags return
// to their initial values too.
void reset_draw_list_state() {
    draw_lists = DrawListState{};
}

// Uses an extra byte of 255 and an angle of 0, whose bits also read as 0.0f.
void add_sprite(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth, uint32_t scale,
                uint32_t clip) {
    fill_sprite(append_sprite(flags), sprite, x, y, flags, depth, scale, clip, 255, 0);
}

void add_sprite_ex(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth,
                   uint32_t scale, uint32_t clip, uint32_t extra) {
    fill_sprite(append_sprite(flags), sprite, x, y, flags, depth, scale, clip, extra, 0);
}

// The angle travels as its bit pattern, 1.0f as 0x3F800000, and draw_entry_hardware turns it back.
// The software path does not read it.
void add_sprite_rotated(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth,
                        uint32_t scale, uint32_t clip, float angle) {
    fill_sprite(append_sprite(flags), sprite, x, y, flags, depth, scale, clip, 255,
                std::bit_cast<uint32_t>(angle));
}

// Reuses a sprite slot for a function call. The flags only choose the layer, as the kind is fixed
// to KIND_CALLBACK, and the null sprite makes the software draw and restore passes skip the entry.
void queue_draw_callback(DrawCallback function, uint32_t argument, int32_t x, int32_t y, uint32_t flags,
                         uint32_t depth, uint32_t value) {
    DrawListEntry& entry = append_sprite(flags);
    // The clip index and the extra byte keep what the slot held.
    entry.sprite = nullptr;
    entry.callback = function;
    entry.x = static_cast<int16_t>(x);
    entry.y = static_cast<int16_t>(y);
    entry.depth = queued_depth(depth);
    entry.kind = KIND_CALLBACK;
    // Only the low 16 bits of the argument survive: 0x12345 reaches the callback as 0x2345.
    entry.scale = static_cast<uint16_t>(argument);
    entry.angle = value;
}

// The flag is tested when the sprite is queued, so switching it later leaves entries already in
// the list alone.
void add_sprite_if_enabled(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth,
                           uint32_t scale, uint32_t clip) {
    if (draw_lists.sprites_enabled != 0)
        add_sprite(sprite, x, y, flags, depth, scale, clip);
}

void add_sprite_ex_if_enabled(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags, uint32_t depth,
                              uint32_t scale, uint32_t clip, uint32_t extra) {
    if (draw_lists.sprites_enabled != 0)
        add_sprite_ex(sprite, x, y, flags, depth, scale, clip, extra);
}

void add_sprite_rotated_if_enabled(const uint8_t* sprite, int32_t x, int32_t y, uint32_t flags,
                                   uint32_t depth, uint32_t scale, uint32_t clip, float angle) {
    if (draw_lists.sprites_enabled != 0)
        add_sprite_rotated(sprite, x, y, flags, depth, scale, clip, angle);
}

// Text sprites have their own slots and overflow code, and do not use up room in the two sprite
// layers.
void add_text_sprite(const uint8_t* sprite, int32_t x, int32_t y, uint32_t scale, uint32_t clip) {
    TextSpriteEntry& entry = append(draw_lists.text_sprites, TEXT_SPRITE_SLOTS, TOO_MANY_TEXT_SPRITES);
    entry = TextSpriteEntry{sprite, static_cast<int16_t>(x), static_cast<int16_t>(y),
                            static_cast<uint16_t>(scale), static_cast<uint8_t>(clip)};
}

void add_text_sprite_if_enabled(const uint8_t* sprite, int32_t x, int32_t y, uint32_t scale, uint32_t clip) {
    if (draw_lists.text_sprites_enabled != 0)
        add_text_sprite(sprite, x, y, scale, clip);
}

namespace {

// Block lists have a single set that is emptied at every rotation. As in append, the last slot
// stays free and the add that would fill it is fatal.
void append_text_block(FixedList<TextBlockEntry, TEXT_BLOCK_SLOTS>& list, host::Surface* surface, int32_t x,
                       int32_t y, uint32_t width, uint32_t height, uint32_t kind, uint32_t clip) {
    if (list.count + 1 >= TEXT_BLOCK_SLOTS)
        base::fatal_error(TOO_MANY_TEXT_BLOCKS);
    list.entries[list.count++] = TextBlockEntry{surface,
                                                static_cast<int16_t>(x),
                                                static_cast<int16_t>(y),
                                                static_cast<uint16_t>(width),
                                                static_cast<uint16_t>(height),
                                                static_cast<uint8_t>(kind),
                                                static_cast<uint8_t>(clip)};
}

} // namespace

void add_text_block(host::Surface* surface, int32_t x, int32_t y, uint32_t width, uint32_t height,
                    uint32_t kind, uint32_t clip) {
    append_text_block(draw_lists.text_blocks, surface, x, y, width, height, kind, clip);
}

// Queues an area to be put back from the background picture, not a block to draw. The restores run
// before the blocks are drawn, so an area may be listed here and covered by a new block in the
// same frame.
void add_text_block_restore(host::Surface* surface, int32_t x, int32_t y, uint32_t width, uint32_t height,
                            uint32_t kind, uint32_t clip) {
    append_text_block(draw_lists.text_block_restores, surface, x, y, width, height, kind, clip);
}

// These switches act only on the adds ending in _if_enabled; the plain adds queue regardless.
void enable_sprites() {
    draw_lists.sprites_enabled = 1;
}
void disable_sprites() {
    draw_lists.sprites_enabled = 0;
}
void enable_text_sprites() {
    draw_lists.text_sprites_enabled = 1;
}
void disable_text_sprites() {
    draw_lists.text_sprites_enabled = 0;
}

void render_draw_lists() {
    if (hardware_sprites()) {
        render_hardware();
        // The lists rotate on every path, even when nothing was drawn. Otherwise the current sets
        // would keep growing from frame to frame until an add became fatal.
        rotate_draw_lists();
        end_hw_sprites();
        platform::hardware_display.pop_hw_camera();
        return;
    }
    // The hardware display has no software page to draw into: until its sprite sets are in use the
    // lists are passed over there rather than locking a page that is not there.
    if (base::switches.hardware_mode == 0)
        render_software();
    rotate_draw_lists();
}

void init_draw_lists() {
    reset_draw_lists();
}

// Empties the two sprite layers in all three sets and leaves the text lists alone. Sprites already
// on the page lose their pending restore with this.
void reset_draw_lists() {
    empty_all_sets(draw_lists.main_layer);
    empty_all_sets(draw_lists.second_layer);
}

void rotate_draw_lists() {
    rotate(draw_lists.main_layer);
    rotate(draw_lists.second_layer);
    rotate(draw_lists.text_sprites);
    // Text blocks keep no older sets: areas to clean later must be queued through
    // add_text_block_restore.
    draw_lists.text_blocks.count = 0;
    draw_lists.text_block_restores.count = 0;
}

// Stores a copy of the structure, but the pixels, surfaces and table it points to are used at each
// software render and must stay valid until they are replaced or released.
void set_screen_backgrounds(const ScreenBackgrounds& backgrounds) {
    draw_lists.backgrounds = backgrounds;
}

// Clears the pointers and every list together, so that no queued entry or pending restore outlives
// the backgrounds it belongs to.
void release_screen_backgrounds() {
    draw_lists.backgrounds = ScreenBackgrounds{};
    reset_draw_lists();
    forget_text_sprites();
    draw_lists.text_blocks.count = 0;
    draw_lists.text_block_restores.count = 0;
}

void forget_text_sprites() {
    empty_all_sets(draw_lists.text_sprites);
}

// To be called before sprite memory is reused or freed. Entries keep their slots and lose only the
// sprite pointer, so the counts and the order of the rest do not change.
void forget_sprites_in(const uint8_t* first, size_t size) {
    const auto start = reinterpret_cast<uintptr_t>(first);
    const auto forget = [&](auto& list) {
        // The older sets matter as well, since the restore pass still reads the shapes in them.
        for (const auto* set : {&list.current, &list.previous, &list.oldest})
            for (auto* entry = list.begin(*set); entry != list.end(*set); ++entry)
                if (reinterpret_cast<uintptr_t>(entry->sprite) - start < size)
                    entry->sprite = nullptr;
    };
    forget(draw_lists.main_layer);
    forget(draw_lists.second_layer);
    forget(draw_lists.text_sprites);
}

} // namespace orb::gfx2d
