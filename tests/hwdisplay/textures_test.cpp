// Named textures over card textures on the headless device, the TGA image class, and the card picture
// readers with their search.
#include "hwdisplay/texture_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/lzss.h"
#include "host/paths.h"
#include "host/registry.h"
#include "hw_fixture.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/d3d_frame.h"
#include "hwdisplay/tga_image.h"

namespace {

using namespace orb::hwdisplay;
using Bytes = std::vector<uint8_t>;

// The string is built from a byte range, not from a C string, so zero bytes inside a TGA header
// survive the trip to the temporary directory's writer.
std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// The picture is fully determined by its size and seed. Pixel i is the seed times 0x10305 plus i
// times 0x0A0B0C: with seed 1, pixel 0 is 0xFF010305 and pixel 1 is 0xFF0B0E11. The final OR keeps
// alpha at 0xFF even when the sum carries past 24 bits, so a picture from here is opaque
// throughout.
TgaImage picture(int32_t width, int32_t height, uint32_t seed) {
    TgaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = 0xFF000000u | (seed * 0x10305u + uint32_t(i) * 0x0A0B0Cu);
    return image;
}

// The first texel of a 565 or 32-bit texture surface as 0xAARRGGBB-ish words, for comparing pictures.
std::vector<uint8_t> surface_bytes(host::Surface* surface) {
    // Copies pitch times height bytes, so any padding at the row ends is compared too. The result
    // is a copy of its own and can be held against a surface built later. The surface must not be
    // null, as it is dereferenced at once.
    return std::vector<uint8_t>(surface->pixels(),
                                surface->pixels() + size_t(surface->pitch()) * surface->height());
}

// Gives each test its own install directory, so a relative name such as "a.tga" resolves to a file
// the test itself wrote. The texture table, the load settings and the host paths live outside the
// fixture, which is why set-up and tear-down have to bring them back to a known state.
class Textures : public orbtest::HeadlessHwDisplay {
protected:
    void SetUp() override {
        HeadlessHwDisplay::SetUp();
        host::set_install_dir(install.path());
    }
    void TearDown() override {
        // The compressed setting is global and one test leaves it on. Without this reset, a later
        // test would look for .tfz files and fail to load its .tga pictures.
        set_compressed_textures(0);
        HeadlessHwDisplay::TearDown();
        host::reset_paths();
    }
    // Saves at 32 bits so that the alpha byte reaches the file along with the colour. The name is
    // relative to the install directory.
    void write_tga(const std::string& relative, const TgaImage& image) {
        install.write(relative, text(image.save(32)));
    }
    orbtest::TempDir install;
};

TEST_F(Textures, TableCountsReferencesAndKeepsInvalidatedRows) {
    // The first letter of the name is the seed, so the four files hold four different pictures.
    for (const char* name : {"a.tga", "b.tga", "c.tga", "d.tga"})
        write_tga(name, picture(4, 4, name[0]));
    const TextureHandle a = load_texture("a.tga");
    ASSERT_EQ(a, 0);
    EXPECT_EQ(load_texture("a.tga"), a);
    EXPECT_EQ(get_texture_reference_count(a), 2u);
    ASSERT_NE(get_card_texture_surface("a.tga"), nullptr);
    // Mode 0 takes one reference off per call. The second call brings the count from 2 to 0, which
    // drops the card surface but leaves the name in its row, so the next load finds the same
    // handle again.
    release_texture(a, 0);
    release_texture(a, 0);
    EXPECT_EQ(get_texture_reference_count(a), 0u);
    EXPECT_STREQ(texture_name(a), "a.tga") << "the row stays live";
    EXPECT_EQ(get_card_texture_surface("a.tga"), nullptr) << "its card copy is gone";
    EXPECT_EQ(load_texture("a.tga"), a);
    EXPECT_NE(get_card_texture_surface("a.tga"), nullptr) << "and back on the next load";

    // A freed row 0 is taken by the next new name, while row 2 is still found.
    ASSERT_EQ(load_texture("b.tga"), 1);
    ASSERT_EQ(load_texture("c.tga"), 2);
    // The reload above left row 0 with one reference, so this mode 1 release brings it to zero and
    // frees the row itself. Only rows 1 and 2 remain live.
    release_texture(a, 1);
    EXPECT_EQ(texture_name(a), nullptr);
    EXPECT_EQ(live_texture_count(), 2);
    EXPECT_EQ(load_texture("d.tga"), 0);
    // The name has to be looked for in the whole table before a free row is taken. Stopping at the
    // first gap would give "c.tga" a second row instead of a second reference on row 2.
    EXPECT_EQ(load_texture("c.tga"), 2);
    EXPECT_EQ(get_texture_reference_count(2), 2u);
    EXPECT_EQ(load_texture("e.tga"), -1) << "no such file";
    EXPECT_EQ(live_texture_count(), 3) << "an unreadable picture keeps no row";

    // The live rows at this point are 0, 1 and 2, and this range touches none of them.
    release_texture_range(5, 3, 1);
    EXPECT_EQ(live_texture_count(), 3);
    // Row 1 had a single reference from its one load, so it is freed. Row 2 goes from two
    // references to one and stays.
    release_texture_range(1, 2, 1);
    EXPECT_EQ(live_texture_count(), 2) << "row 2 held two references: mode 1 only drops one";
    EXPECT_EQ(get_texture_reference_count(2), 1u);
    // Releasing or referencing no texture or a free row does nothing.
    EXPECT_EQ(add_texture_reference(-1), 0);
    EXPECT_EQ(add_texture_reference(1), 0);
    release_texture(-1, 1);
    release_texture(1, 1);
    EXPECT_EQ(live_texture_count(), 2);
}

// The load option picks the card flags: 1 asks for the colour key, the larger values tried here
// ask for an alpha channel, and 0 or a negative value asks for neither. The second half checks
// that the compressed setting changes which file is opened while the texture keeps the name it was
// asked for by.
TEST_F(Textures, OptionsChooseTheCreationFlagsAndCompressedTexturesReadOnlyTfz) {
    const struct {
        int32_t option;
        uint8_t flags;
    } cases[] = {{0, 0}, {1, CARD_ALPHA_KEY}, {2, CARD_ALPHA_CHANNEL}, {7, CARD_ALPHA_CHANNEL}, {-1, 0}};
    for (const auto& c : cases) {
        // Adding 1 keeps the file name free of a minus sign, so option -1 uses "o0.tga". Each case
        // needs a new name, because a name already in the table is handed back as it was first
        // loaded and would not show the new option.
        const std::string name = "o" + std::to_string(c.option + 1) + ".tga";
        write_tga(name, picture(2, 2, 1));
        set_texture_load_options(16, c.option);
        ASSERT_GE(load_texture(name.c_str()), 0);
        EXPECT_EQ(find_card_texture(name.c_str())->flags, c.flags) << c.option;
    }
    // The load options stay in force until they are set again, so the loop's last value must not
    // leak into the loads below.
    set_texture_load_options(16, 0);

    // Compressed on: "pitch\grass.tga" is read from "pitch\grass.tfz" only.
    write_tga("pitch/grass.tga", picture(4, 2, 5));
    set_compressed_textures(1);
    // The .tga is on disk, yet the load fails: there is no falling back from a missing .tfz. The
    // file was written with a forward slash and is asked for with a backslash, so the load also
    // covers the separator conversion.
    EXPECT_EQ(load_texture("pitch\\grass.tga"), -1);
    // Seed 9 against the .tga's seed 5 makes the pixels tell which of the two files was read.
    const TgaImage packed = picture(4, 2, 9);
    const Bytes caz = orb::base::encode_caz_image(
        4, 2, std::span(reinterpret_cast<const uint8_t*>(packed.pixels.data()), packed.pixels.size() * 4));
    install.write("pitch/grass.tfz", text(caz));
    install.write("pitch/lines.tfz", text(caz));
    const TextureHandle grass = load_texture("pitch\\grass.tga");
    ASSERT_GE(grass, 0);
    const CardTexture* card = find_card_texture("pitch\\grass.tga");
    ASSERT_NE(card, nullptr);
    // The 32 bytes are the whole picture: 4 x 2 pixels of 4 bytes.
    EXPECT_EQ(0, std::memcmp(card->bitmap.memory.data(), packed.pixels.data(), 32)) << "the .tfz's pixels";
    EXPECT_GE(load_texture("pitch\\lines"), 0) << "a name without a '.' gets .tfz";
}

TEST_F(Textures, TheTableIsBoundedAndSelectionFollowsTheRows) {
    const uint32_t white = 0xFFFFFFFF;
    // On an empty table new names take the rows in order, so the i-th texture must get handle i.
    // ASSERT stops at the first wrong row, since the checks that follow depend on a table that is
    // exactly full.
    for (int i = 0; i < TEXTURE_ROWS; ++i)
        ASSERT_EQ(load_texture_from_image(("t" + std::to_string(i)).c_str(), &white, 1, 1), i);
    EXPECT_EQ(load_texture_from_image("one more", &white, 1, 1), -1) << "a 201st texture has no row";
    EXPECT_EQ(live_texture_count(), TEXTURE_ROWS);
    // Empties the full table, as the rest of the test needs free rows.
    reset_texture_table();

    // A selected row that is freed and reused binds its new texture, not the old one.
    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    const TextureHandle first = load_texture_from_image("red", &red, 1, 1);
    select_texture(first);
    EXPECT_EQ(get_hw_device()->current_texture(), get_card_texture_surface("red"));
    release_texture(first, 1);
    EXPECT_EQ(get_hw_device()->current_texture(), nullptr) << "a freed texture is no longer drawn with";
    EXPECT_EQ(load_texture_from_image("blue", &blue, 1, 1), first);
    // The handle is the same number as in the first selection, but the row now holds another
    // texture. A shortcut that skipped the work because the number had not changed would leave the
    // device with nothing bound.
    select_texture(first);
    ASSERT_NE(get_card_texture_surface("blue"), nullptr);
    EXPECT_EQ(get_hw_device()->current_texture(), get_card_texture_surface("blue"));
    select_texture(-1);
    EXPECT_EQ(get_hw_device()->current_texture(), nullptr);

    // Colour textures: one a call, even for the same colour in the same millisecond.
    const TextureHandle c1 = make_colour_texture(0x80FF0000);
    const TextureHandle c2 = make_colour_texture(0x80FF0000);
    const TextureHandle c3 = make_colour_texture(0x8000FF00);
    EXPECT_NE(c1, c2);
    EXPECT_NE(c2, c3);
    // The prefix is 8 letters, 8 hex digits of the colour and an underscore, 17 characters in all.
    // What follows the underscore has to differ between calls, or the second request for the same
    // colour would find the first one's row.
    EXPECT_EQ(std::string(texture_name(c1)).substr(0, 17), "alphatex80ff0000_");
    EXPECT_EQ(find_card_texture(texture_name(c3))->flags, CARD_ALPHA_CHANNEL) << "a colour keeps its alpha";
    // The colour texture above got the alpha channel flag although the load option in force is 0.
    // Reading the options back shows that making it did not leave a changed option behind for the
    // next file load.
    int32_t options[2];
    get_texture_load_options(&options[0], &options[1]);
    EXPECT_EQ(options[1], 0) << "the options come back";
}

// Follows a card texture from its kept bitmap to a surface. The bitmap stays in memory and
// restore_card_texture builds the surface from it, so the same texture can be rebuilt for other
// device caps, after a lost surface or after an invalidation.
TEST_F(Textures, CardTexturesSizesFormatsAndKeys) {
    std::vector<uint32_t> wide(100 * 30, 0xFF808080);
    ASSERT_EQ(create_card_texture_from_image("Wide", 0, 0, wide.data(), 100, 30), CARD_OK);
    const uint32_t other = 0xFF000000;
    // Creating under a name already present succeeds but changes nothing: the 1 x 1 image is
    // ignored and the width read below is still 100.
    EXPECT_EQ(create_card_texture_from_image("WIDE", 0, 0, &other, 1, 1), CARD_OK);
    EXPECT_EQ(card_texture_list().size(), 1u) << "names are kept once whatever their case";
    EXPECT_EQ(get_card_texture_bitmap_info("wide").width, 100);
    EXPECT_EQ(get_card_texture_bitmap_info("none").type, -1);

    // This is a reference into the live framework, so writing the caps changes what the next
    // restore sees. The old value is saved here and put back after the loop, as the later textures
    // are restored under the device's own caps.
    host::Device3DDesc& caps = framework.frame.device_desc;
    const uint32_t saved_caps = caps.texture_caps;
    const struct {
        uint32_t caps;
        uint32_t width, height;
    } sizes[] = {{0, 100, 30},
                 {host::D3DPTEXTURECAPS_POW2, 128, 32},
                 {host::D3DPTEXTURECAPS_POW2 | host::D3DPTEXTURECAPS_SQUAREONLY, 128, 128}};
    for (const auto& s : sizes) {
        caps.texture_caps = s.caps;
        ASSERT_EQ(restore_card_texture("wide"), CARD_OK);
        host::Surface* surface = get_card_texture_surface("wide");
        EXPECT_EQ(surface->width(), s.width) << s.caps;
        EXPECT_EQ(surface->height(), s.height) << s.caps;
        EXPECT_EQ(surface->pixel_format().bit_count, 16u);
    }
    caps.texture_caps = saved_caps;

    // Flag 16 on a format without alpha: alpha 128 is transparent (0), 129 opaque; black stays visible.
    const uint32_t keyed[3] = {0x80FFFFFF, 0x81FFFFFF, 0xFF000000};
    ASSERT_EQ(create_card_texture_from_image("keyed", 0, CARD_ALPHA_KEY, keyed, 3, 1), CARD_OK);
    ASSERT_EQ(restore_card_texture("keyed"), CARD_OK);
    host::Surface* surface = get_card_texture_surface("keyed");
    const auto texel = [&](int x) {
        // Reads a 16-bit texel low byte first. The shift binds tighter than the OR, so it is the
        // second byte alone that moves up by 8.
        return uint32_t(surface->pixels()[2 * x]) | surface->pixels()[2 * x + 1] << 8;
    };
    EXPECT_EQ(texel(0), 0u);
    EXPECT_EQ(texel(1), 0xFFFFu);
    EXPECT_EQ(texel(2), 1u) << "opaque black gets blue 1, away from the key";
    // Starts at a value that is not the expected key, so a call that reported success without
    // writing the key would be noticed.
    uint32_t key = 99;
    EXPECT_EQ(surface->get_colour_key(host::DDCKEY_SRCBLT, &key), host::DD_OK);
    EXPECT_EQ(key, 0u);
    // With an alpha channel and 32 bits the alpha is kept.
    ASSERT_EQ(create_card_texture_from_image("alpha", 0, CARD_ALPHA_CHANNEL | CARD_WANT_32_BITS, keyed, 3, 1),
              CARD_OK);
    ASSERT_EQ(restore_card_texture("alpha"), CARD_OK);
    EXPECT_EQ(get_card_texture_surface("alpha")->pixel_format().bit_count, 32u);
    // A 32-bit texel lies in memory as blue, green, red, alpha, so byte 3 is the first pixel's
    // alpha, still 0x80 and not reduced to a key decision.
    EXPECT_EQ(get_card_texture_surface("alpha")->pixels()[3], 0x80);

    // Lost surfaces come back from the bitmaps; invalidated ones too.
    const std::vector<uint8_t> before = surface_bytes(surface);
    // From here on the surface is fetched again by name after each restore, because a restore may
    // put a new surface in place of the one this pointer names.
    surface->make_lost();
    restore_all_card_textures();
    ASSERT_NE(get_card_texture_surface("keyed"), nullptr);
    EXPECT_EQ(surface_bytes(get_card_texture_surface("keyed")), before);
    invalidate_all_card_textures();
    EXPECT_EQ(get_card_texture_surface("keyed"), nullptr);
    restore_all_card_textures();
    EXPECT_EQ(surface_bytes(get_card_texture_surface("keyed")), before);

    // The head is the newest; destroying it makes the next the head.
    ASSERT_EQ(card_texture_list().front()->name, "alpha");
    EXPECT_EQ(destroy_card_texture("ALPHA"), CARD_OK);
    EXPECT_EQ(card_texture_list().front()->name, "keyed");
    EXPECT_EQ(destroy_card_texture("alpha"), CARD_NOT_FOUND);
}

TEST(TgaImageTest, LoadsRowsBottomFirstAndBothAlphas) {
    // 2 x 2 uncompressed 32-bit: file pixels P0 P1 P2 P3 give rows (P2, P3) then (P0, P1).
    Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 0};
    for (uint8_t p = 0; p < 4; ++p)
        file.insert(file.end(), {uint8_t(p + 1), 0, 0, 0xFF});
    TgaImage image;
    ASSERT_TRUE(image.load(file.data(), file.size()));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF000003, 0xFF000004, 0xFF000001, 0xFF000002}));

    // RLE 24-bit: header 0x81 and B G R 10 20 30 give two pixels 0xFF302010.
    const Bytes rle = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 24, 0, 0x81, 0x10, 0x20, 0x30};
    ASSERT_TRUE(image.load(rle.data(), rle.size()));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF302010, 0xFF302010}));
    // Uncompressed 24-bit pixels are opaque too.
    const Bytes plain = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 24, 0, 0x10, 0x20, 0x30};
    ASSERT_TRUE(image.load(plain.data(), plain.size()));
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF302010}));

    // Refused: 16 bits, types 1 and 3, no size, an absurd size, a file that ends early, and an RLE packet
    // that runs past the picture is cut at its end.
    const auto header = [](uint8_t type, uint8_t bits, uint16_t w, uint16_t h) {
        return Bytes{0,          0,
                     type,       0,
                     0,          0,
                     0,          0,
                     0,          0,
                     0,          0,
                     uint8_t(w), uint8_t(w >> 8),
                     uint8_t(h), uint8_t(h >> 8),
                     bits,       0};
    };
    for (const Bytes& bad : {header(2, 16, 1, 1), header(1, 24, 1, 1), header(3, 24, 1, 1),
                             header(2, 24, 0, 1), header(2, 32, 5000, 1)}) {
        // The 64 spare bytes are more than a 1 x 1 picture needs, so those headers are refused for
        // what they declare and not because the data ran out.
        Bytes padded = bad;
        for (int i = 0; i < 64; ++i)
            padded.push_back(0);
        EXPECT_FALSE(image.load(padded.data(), padded.size())) << int(bad[2]) << " " << int(bad[16]);
    }
    const Bytes no_packets = header(10, 32, 2, 2);
    EXPECT_FALSE(image.load(no_packets.data(), no_packets.size()));
    Bytes short_file = header(2, 32, 2, 2);
    // A 2 x 2 picture at 32 bits needs 16 bytes of pixels, and this one has 15. One missing byte
    // is enough for a refusal, in contrast to decode_tga_card_bitmap, which fills in zeros.
    short_file.resize(short_file.size() + 15, 0x55);
    EXPECT_FALSE(image.load(short_file.data(), short_file.size()));
    Bytes overrun = header(10, 24, 2, 1);
    overrun.insert(overrun.end(), {0x83, 1, 2, 3}); // a run of 4 into a picture of 2
    ASSERT_TRUE(image.load(overrun.data(), overrun.size()));
    EXPECT_EQ(image.pixels.size(), 2u);
}

TEST(TgaImageTest, ConvertsSavesAndSearches) {
    TgaImage one;
    one.width = one.height = 1;
    const struct {
        uint32_t pixel, format;
        Bytes want;
    } cases[] = {{0x80FF0000, 16, {0xFC, 0x00}},
                 {0x00FF0000, 555, {0xFC, 0x00}},
                 {0x00FF0000, 16, {0x7C, 0x00}},
                 {0x00FF8040, 565, {0xFC, 0x08}},
                 {0x11223344, 24, {0x22, 0x33, 0x44}},
                 {0x11223344, 32, {0x44, 0x33, 0x22, 0x11}},
                 {0x11223344, 99, {}}};
    for (const auto& c : cases) {
        one.pixels = {c.pixel};
        EXPECT_EQ(one.get_pixels(c.format), c.want) << c.format;
    }
    one.pixels = {0xAABBCCDD};
    EXPECT_EQ(one.save(32),
              (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0x20, 0, 0xDD, 0xCC, 0xBB, 0xAA}));
    // The set of formats that can be saved is narrower than the set get_pixels converts: 565 works
    // above and yields an empty file here.
    EXPECT_TRUE(one.save(565).empty());

    // Save and load give the same picture back.
    const TgaImage image = picture(7, 5, 3);
    TgaImage again;
    const Bytes saved = image.save(32);
    ASSERT_TRUE(again.load(saved.data(), saved.size()));
    EXPECT_EQ(again.pixels, image.pixels);

    int32_t x = -1, y = -1;
    EXPECT_TRUE(image.find_sub_image(image, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    TgaImage part = image;
    // The crop corners are inclusive: columns 3 to 5 and rows 2 to 3 make a 3 x 2 part. The 35
    // pixels of the source all differ, so the part can be found at (3, 2) and nowhere else.
    ASSERT_TRUE(part.crop(3, 2, 5, 3));
    EXPECT_EQ(part.width, 3);
    EXPECT_TRUE(image.find_sub_image(part, &x, &y));
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 2);
    EXPECT_FALSE(part.crop(10, 10, 20, 20));

    TgaImage sparse;
    sparse.width = 10;
    sparse.height = 9;
    // White with alpha 0 does not count as opaque, and black with alpha 1 does: the bounds go by
    // alpha alone. They are inclusive, so a single pixel gives left equal to right and top equal
    // to bottom.
    sparse.pixels.assign(90, 0x00FFFFFF);
    int32_t l, t, r, b;
    EXPECT_FALSE(sparse.find_opaque_bounds(&l, &t, &r, &b));
    sparse.pixel(5, 7) = 0x01000000;
    ASSERT_TRUE(sparse.find_opaque_bounds(&l, &t, &r, &b));
    EXPECT_EQ((std::vector<int32_t>{l, t, r, b}), (std::vector<int32_t>{5, 7, 5, 7}));
    // Source columns 0 to 2 are three pixels wide. From column 8 they would need columns 8 to 10
    // of a picture whose last is 9; from column 7 they end exactly on it.
    EXPECT_FALSE(sparse.copy_rect_from(8, 0, image, 0, 0, 2, 0)) << "would run past the right edge";
    EXPECT_TRUE(sparse.copy_rect_from(7, 0, image, 0, 0, 2, 0));
    EXPECT_EQ(sparse.pixel(9, 0), image.pixel(2, 0));
}

// The card reader is stricter about packets than TgaImage: a packet with more pixels than the
// picture has left raises a fatal error instead of being cut. The code tells the cases apart by
// raw or run packet and by 24 or 32 bits. Missing data, on the other hand, is no error here.
TEST(CardPictures, BadRunLengthFilesEndWithTheirPacketsCode) {
    const auto file = [](uint8_t type, uint8_t bits, Bytes body) {
        Bytes out = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, bits, 0};
        for (const uint8_t byte : body)
            out.push_back(byte);
        return out;
    };
    const struct {
        Bytes data;
        int code; // 0: loads
    } cases[] = {
        {file(10, 24, {0x01, 1, 2, 3, 4, 5, 6}), 0}, // a raw packet ending at the last pixel
        {file(10, 24, {0x81, 1, 2, 3}), 0},          // a run ending there
        {file(10, 24, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 113},
        {file(10, 24, {0x82, 1, 2, 3}), 115},
        {file(10, 32, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), 116},
        {file(10, 32, {0x82, 1, 2, 3, 4}), 117},
        {file(3, 24, {}), 112},
    };
    for (const auto& c : cases) {
        CardBitmap bitmap;
        try {
            EXPECT_EQ(decode_tga_card_bitmap(c.data.data(), c.data.size(), &bitmap), CARD_OK);
            // Reached when nothing was thrown, so a case that should have failed but loaded is
            // caught here.
            EXPECT_EQ(c.code, 0);
        } catch (const orb::base::FatalError& error) {
            EXPECT_EQ(error.code, c.code);
        }
    }
    // Stored B, G, R, A with alpha added, the file's last row at the top; bytes past the end read as 0.
    const Bytes two_rows = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 2, 0, 24, 0, 0x10, 0x20, 0x30, 0x40};
    CardBitmap bitmap;
    ASSERT_EQ(decode_tga_card_bitmap(two_rows.data(), two_rows.size(), &bitmap), CARD_OK);
    EXPECT_EQ(Bytes(bitmap.memory.begin(), bitmap.memory.begin() + 4), (Bytes{0x40, 0, 0, 0xFF}));
    EXPECT_EQ(Bytes(bitmap.memory.begin() + 4, bitmap.memory.end()), (Bytes{0x10, 0x20, 0x30, 0xFF}));
    // So too in a run-length file cut short, and in one declaring the largest picture with no pixels at all.
    const Bytes cut = file(10, 24, {0x00, 1, 2, 3});
    ASSERT_EQ(decode_tga_card_bitmap(cut.data(), cut.size(), &bitmap), CARD_OK);
    EXPECT_EQ(bitmap.memory, (Bytes{1, 2, 3, 0xFF, 0, 0, 0, 0xFF}));
    for (const uint8_t type : {2, 10}) {
        Bytes largest = file(type, 24, {});
        // Clearing the low bytes and writing 0x10 to the high ones makes both sides 0x1000, which
        // is 4096.
        largest[12] = largest[14] = 0;
        largest[13] = largest[15] = 0x10; // 4096 x 4096
        ASSERT_EQ(decode_tga_card_bitmap(largest.data(), largest.size(), &bitmap), CARD_OK);
        ASSERT_EQ(bitmap.memory.size(), size_t(4096) * 4096 * 4);
        // Wrong pixels are counted and checked once, as an expectation for each of some 16.7
        // million pixels would be slow and could flood the output.
        size_t other = 0;
        for (size_t at = 0; at < bitmap.memory.size(); at += 4)
            other += (bitmap.memory[at] | bitmap.memory[at + 1] | bitmap.memory[at + 2]) != 0 ||
                     bitmap.memory[at + 3] != 0xFF;
        EXPECT_EQ(other, 0u) << int(type);
    }
}

TEST(CardPictures, PpmAndBmpReadUpright) {
    // A comment between the numbers, and a first pixel byte of 10 (a line feed) kept as a pixel.
    const std::string ppm = std::string("P6\n# made here\n2 # width\n1\n255\n") + "\x0a\x14\x1e\x28\x32\x3c";
    CardBitmap bitmap;
    ASSERT_EQ(load_ppm_from_memory(reinterpret_cast<const uint8_t*>(ppm.data()), ppm.size(), &bitmap),
              CARD_OK);
    EXPECT_EQ(bitmap.width, 2);
    // The file's samples 10, 20, 30 are red, green, blue and are stored as blue, green, red and a
    // zero. Exactly one white-space byte after the maximum belongs to the header: skipping more
    // would swallow the 10 and shift all the samples.
    EXPECT_EQ(Bytes(bitmap.memory.begin(), bitmap.memory.begin() + 8), (Bytes{30, 20, 10, 0, 60, 50, 40, 0}));
    // Not the binary form, and two bytes a sample, are refused; any maximum up to 255 reads its bytes.
    const struct {
        std::string file;
        uint32_t result;
    } headers[] = {
        {"P3\n1 1\n255\n", CARD_FAIL},
        {std::string("P6\n1 1\n65535\n") + std::string(6, '\x7f'), CARD_FAIL},
        {std::string("P6\n1 1\n256\n") + std::string(6, '\x7f'), CARD_FAIL},
        {std::string("P6\n1 1\n15\n") + std::string(3, '\x07'), CARD_OK},
    };
    for (const auto& h : headers) {
        bitmap = CardBitmap{};
        EXPECT_EQ(
            load_ppm_from_memory(reinterpret_cast<const uint8_t*>(h.file.data()), h.file.size(), &bitmap),
            h.result)
            << h.file.substr(0, 12);
        if (h.result == CARD_OK) {
            EXPECT_EQ(Bytes(bitmap.memory.begin(), bitmap.memory.begin() + 4), (Bytes{7, 7, 7, 0}));
        }
    }

    // 3 pixels wide at 24 bits: 9 bytes and 3 of padding a row; the top row comes first.
    const uint32_t argb[6] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0xFF101010, 0xFF202020, 0xFF303030};
    const Bytes bmp = encode_card_bmp(argb, 3, 2, 24);
    ASSERT_EQ(decode_bmp_card_bitmap(bmp.data(), bmp.size(), &bitmap), CARD_OK);
    ASSERT_EQ(bitmap.stride, 12);
    EXPECT_EQ(Bytes(bitmap.memory.begin(), bitmap.memory.begin() + 9),
              (Bytes{0xFF, 0, 0, 0, 0xFF, 0, 0, 0, 0xFF}));
    EXPECT_EQ(bitmap.memory[12], 0x10);
    // Offset 20 is the stride of 12 plus 8, the last byte of the second row's third pixel. A
    // reader that took the rows as 9 bytes apart would get another value here.
    EXPECT_EQ(bitmap.memory[20], 0x30) << "the second row read at its stride";
    ASSERT_GT(bmp.size(), 54u);
    // A file just one byte short of its declared pixels is refused. The check for more than 54
    // bytes, the two BMP headers, makes sure there are pixels to cut.
    const Bytes cut(bmp.begin(), bmp.begin() + std::ptrdiff_t(bmp.size() - 1));
    EXPECT_EQ(decode_bmp_card_bitmap(cut.data(), cut.size(), &bitmap), CARD_NOT_FOUND);
}

// Covers the search order's three places, then how the extension chooses the reader. Each of the
// first four files exists in one place only, so a successful load shows that this place was
// searched.
TEST_F(Textures, FilesAreFoundByNameUsr1AndTheRegistryAndReadByExtension) {
    orbtest::TempDir usr1, samples;
    const TgaImage image = picture(3, 2, 4);
    install.write("here.tga", text(image.save(32)));
    usr1.write("there.tga", text(image.save(32)));
    samples.write("d3dim/media/far.tga", text(image.save(32)));
    samples.write("media/farther.tga", text(image.save(32)));
    setenv("USR1", usr1.path().c_str(), 1);
    // Starts from a fresh registry so that the samples path written below is the one the search
    // reads.
    host::reset_registry();
    host::RegistryKey key = 0;
    ASSERT_EQ(host::reg_create_key(host::HKEY_LOCAL_MACHINE, "Software\\Microsoft\\DirectX", 0,
                                   host::KEY_ALL_ACCESS, &key, nullptr),
              0);
    const std::string folder = samples.path();
    // The size of a REG_SZ value includes the terminating zero, hence the added 1.
    ASSERT_EQ(host::reg_set_value(key, "DX6SDK Samples Path", host::REG_SZ, folder.c_str(),
                                  uint32_t(folder.size() + 1)),
              0);
    host::reg_close_key(key);
    for (const char* name : {"here.tga", "there.tga", "far.tga", "farther.tga"}) {
        EXPECT_EQ(create_card_texture_from_file(name, 0, 0), CARD_OK) << name;
        ASSERT_NE(find_card_texture(name), nullptr) << name;
        EXPECT_EQ(find_card_texture(name)->bitmap.width, 3) << name;
        EXPECT_EQ(find_card_texture(name)->source_kind, CARD_FROM_TGA) << name;
    }
    EXPECT_EQ(create_card_texture_from_file("nowhere.tga", 0, 0), CARD_FAIL);
    EXPECT_EQ(create_card_texture_from_file("noextension", 0, 0), CARD_FAIL);
    // A name of another extension must itself be found; then the ".tga" at the found path cut at its first
    // '.' is read, with kind 0.
    EXPECT_EQ(create_card_texture_from_file("here.png", 0, 0), CARD_FAIL) << "only here.tga exists";
    EXPECT_EQ(find_card_texture("here.png"), nullptr);
    install.write("here.png", "not read");
    // For "here.b.png" the cut at the first '.' leads to "here.tga". A cut at the last one would
    // look for "here.b.tga", which does not exist.
    install.write("here.b.png", "not read");
    install.write("lone.png", "not read");
    for (const char* name : {"here.png", "here.b.png"}) {
        EXPECT_EQ(create_card_texture_from_file(name, 0, 0), CARD_OK) << name;
        ASSERT_NE(find_card_texture(name), nullptr) << name;
        EXPECT_EQ(find_card_texture(name)->source_kind, CARD_FROM_BMP) << name;
        EXPECT_EQ(find_card_texture(name)->bitmap.height, 2) << name;
    }
    EXPECT_EQ(create_card_texture_from_file("lone.png", 0, 0), CARD_FAIL) << "found, but no lone.tga";
    const uint32_t argb[2] = {0xFF112233, 0xFF445566};
    install.write("pic.ppm", text(encode_ppm(argb, 2, 1)));
    install.write("pic.bmp", text(encode_card_bmp(argb, 2, 1, 32)));
    EXPECT_EQ(create_card_texture_from_file("pic.ppm", 0, 0), CARD_OK);
    EXPECT_EQ(find_card_texture("pic.ppm")->source_kind, CARD_FROM_PPM);
    EXPECT_EQ(create_card_texture_from_file("pic.bmp", 0, 0), CARD_OK);
    EXPECT_EQ(find_card_texture("pic.bmp")->bitmap.bits, 32u);
    // PPM pixels convert as the others do.
    ASSERT_EQ(restore_card_texture("pic.ppm"), CARD_OK);
    // The first pixel 0x112233 becomes 2 << 11, 8 << 5 and 6, together 0x1106, read low byte
    // first.
    const uint8_t* texel = get_card_texture_surface("pic.ppm")->pixels();
    EXPECT_EQ(uint32_t(texel[0] | texel[1] << 8),
              uint32_t((0x11 >> 3) << 11 | (0x22 >> 2) << 5 | (0x33 >> 3)));
    // The environment and the registry outlive the test, so both are cleared to keep the temporary
    // folders out of later searches.
    unsetenv("USR1");
    host::reset_registry();
}

} // namespace

namespace {

// Bit 0x2 is the Direct3D cap for a blend factor of one, and it must be set for source and
// destination alike. 0xFFD has its neighbours set but not that bit, so a test for any cap at all
// would wrongly accept it.
TEST(CardTextureDevices, AdditiveBlendNeedsFactorOneAtBothEnds) {
    const struct {
        uint32_t source, destination, result;
    } cases[] = {
        {0x2, 0x2, CARD_OK},   {0xFFF, 0x2, CARD_OK}, {0x2, 0x0, CARD_FAIL},
        {0x0, 0x2, CARD_FAIL}, {0x1, 0x1, CARD_FAIL}, {0xFFD, 0xFFD, CARD_FAIL},
    };
    for (const auto& c : cases) {
        host::Device3DDesc desc;
        desc.source_blend_caps = c.source;
        desc.destination_blend_caps = c.destination;
        EXPECT_EQ(confirm_additive_blend_device(desc), c.result) << c.source << " " << c.destination;
    }
}

} // namespace
