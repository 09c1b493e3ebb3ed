// Font objects: text laid out as textured quads (four vertices a glyph) from an "FNTx" file, drawn by
// a font driver. The PC driver of the library draws each quad's glyph, unscaled, into the active window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "win/text.h"

namespace orb::win {

struct FontVertex {
    float x, y, z, rhw;
    uint32_t colour, specular;
    float u, v; // pixels of the glyph sheet
};
static_assert(sizeof(FontVertex) == 32);
inline constexpr uint32_t FONT_RHW_BITS = 0x3F7FFF58;

struct FontDriver {
    void* (*createtexture)(int32_t width, int32_t height);
    void (*loadtexture)(void* texture, const FontFile& sheet, const uint32_t* colours);
    void (*freetexture)(void* texture);
    void (*selecttexture)(void* texture);
    void (*drawquads)(int32_t quads, const FontVertex* vertices, const uint16_t* indices);
    // Zeroed memory for font objects and meshes, or null.
    void* (*allocate)(size_t bytes);
    void (*release)(void* memory);
};
// The PC driver's table: a line of text to the standard output ahead of the drawing operations.
struct PcFontDriver {
    void (*print)(const char* text);
    FontDriver operations;
};

struct FontObject {
    int32_t penoffsetx, penoffsety;
    int32_t sheetbits;
    int32_t top, bottom;
    int32_t lineheight;
    int32_t version;
    FontFile file;
    std::vector<uint8_t> kerning; // 8-byte pairs sorted by right code, then left code
    int32_t tabcount;
    std::vector<float> tabs; // a copy: the caller's array may not outlive the font
    void* texture;
    uint32_t corners[4]; // top-left, top-right, bottom-right, bottom-left
    uint32_t colours[4]; // text, background, outline, second ramp
    uint32_t levels[16]; // ARGB of each 4-bit glyph level
    uint32_t dirty;
    float shear, xscale, yscale;
    uint32_t flags; // bit 0 missing-glyph boxes, bit 1 clipping, bit 2 kerning
    float clip[4];  // left, right, top, bottom
    bool clipset;
};
inline constexpr uint32_t FONT_BOXES = 1, FONT_CLIPPING = 2, FONT_KERNING = 4;

struct TextMesh {
    FontObject* font;
    std::vector<FontVertex> vertices;
    float x, y, z;
    float penx;
};

// A font object of a file (the size from its library block), or null after a report.
FontObject* FONT_setfont(const uint8_t* file);
void FONT_free(FontObject* font);
void FONT_setattribute(FontObject* font, int32_t id, int32_t value);
int32_t FONT_getattribute(const FontObject* font, int32_t id);
void FONT_settabs(FontObject* font, int32_t count, const float* stops);
// The tab stops in force: their count, the stops through `stops` when it is not null.
int32_t FONT_gettabs(const FontObject* font, const float** stops);
void FONT_setkerning(FontObject* font, const uint8_t* pairs, int32_t count);
// The kerning table as sorted: its pair count, the 8-byte pairs through `pairs` when it is not null.
int32_t FONT_getkerning(const FontObject* font, const uint8_t** pairs);
// Clips laid-out quads to the rectangle; while none is set the active window's clip is used.
void FONT_setcliprect(FontObject* font, float left, float right, float top, float bottom);
// The texture levels from the colours and the file's colouring flags.
void FONT_texturelevels(const FontObject* font, uint32_t* levels);

// Lays a string out; the pen x after the last glyph comes back in `penx`.
std::vector<FontVertex> FONT_layout(FontObject* font, float x, float y, float z, const char* text,
                                    float* penx);
void FONTdrawtext(FontObject* font, float x, float y, float z, const char* text);
void FONT_drawtextf(FontObject* font, float x, float y, float z, const char* format, ...);
TextMesh* FONTallocmesh(FontObject* font, float x, float y, float z, const char* text);
void FONT_movemesh(TextMesh* mesh, float x, float y, float z);
void FONT_drawmesh(TextMesh* mesh);
void FONT_freemesh(TextMesh* mesh);
void FONT_beginblock();
void FONT_endblock();
// Left, top, width and height of a string's quads.
void FONT_textextent(FontObject* font, const char* text, float* out);

// The default font object of the built-in font, made on the first call and freed by the library's exit.
FontObject* initdefaultfont();
FontObject* defaultfont();
void freedefaultfont();

void FONT_setdriver(const FontDriver* driver);
const FontDriver& pcfontdriver();
const PcFontDriver& pcfontdrivertable();
// Formatted text through the PC driver's print operation.
[[gnu::format(printf, 1, 2)]] void fontprintf(const char* format, ...);
// Tests: the selects the driver was asked for.
int32_t fontselects();

} // namespace orb::win
