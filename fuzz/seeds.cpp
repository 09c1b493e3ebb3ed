// Writes the seed inputs of every fuzz target, made by the project's own writers, into
// DIR/<target>/: `fuzz_seeds DIR`.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "assetgen/anim_design.h"
#include "assetgen/chunk_writer.h"
#include "assetgen/figure_body.h"
#include "assetgen/font_designs.h"
#include "assetgen/font_writer.h"
#include "assetgen/ground.h"
#include "assetgen/hw_fonts.h"
#include "assetgen/kits.h"
#include "assetgen/movie.h"
#include "assetgen/movie_encoder.h"
#include "assetgen/packers.h"
#include "assetgen/scene.h"
#include "assetgen/sound_chunks.h"
#include "assetgen/sound_encoders.h"
#include "assetgen/sounds.h"
#include "assetgen/text.h"
#include "assetgen/viv_writer.h"
#include "base/data_set.h"
#include "base/language.h"
#include "base/lzss.h"
#include "base/settings.h"
#include "cmn/mem.h"
#include "competition/competition.h"
#include "competition/lineup.h"
#include "competition/squad_sliders.h"
#include "frontend/saved_game.h"
#include "fuzz_support.h"
#include "gfx2d/bmp.h"
#include "gfx2d/fonts.h"
#include "gfx2d/ilbm.h"
#include "gfx2d/packed_sprite.h"
#include "gfx2d/sprite_sets.h"
#include "host/registry.h"
#include "hwdisplay/card_textures.h"
#include "hwdisplay/device_choice.h"
#include "hwdisplay/model_file.h"
#include "hwdisplay/tga_image.h"
#include "match/field.h"
#include "match/officials.h"
#include "match/records.h"
#include "matchdisplay/part_views.h"
#include "matchdisplay/x_model_writer.h"
#include "platform/binary_io.h"
#include "platform/controllers.h"
#include "platform/input_record.h"
#include "platform/sound.h"
#include "platform/wavfile.h"
#include "players/anim_table.h"
#include "presentation/replay.h"
#include "win/font_writer.h"
#include "win/shape.h"
#include "win/shape_writer.h"
#include "win/text.h"

using Bytes = std::vector<uint8_t>;

namespace {

// The folder the seeds go under. main sets it from its argument before any writer runs, since
// seed() builds its paths from it and fonts() puts a scratch folder inside it.
std::string root;
// Raised once for each call of seed(), and printed by main at the end.
int written = 0;

// Files one input as root/target/name. The folders are made first because an ofstream does not
// create them. Opening truncates, so a second seed with the same target and name would replace the
// first while still being counted: names must differ within a target.
void seed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = std::filesystem::path(root) / target / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ++written;
}

// The two-part form the targets split: the first part's length as u16, then both parts.
Bytes joined(const Bytes& first, const Bytes& second) {
    // The length goes low byte first, so a first part of 300 bytes starts the output with 0x2C,
    // 0x01. Sixteen bits hold lengths up to 65535; a longer first part would not be described by
    // them. The second part has no length of its own and runs to the end.
    Bytes out = {static_cast<uint8_t>(first.size()), static_cast<uint8_t>(first.size() >> 8)};
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
    return out;
}

// Reads in binary, so line ends and zero bytes come back as stored. A file that does not open
// gives an empty vector, not an error.
Bytes read_all(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A small picture: rings of colour with a diagonal stripe.
Bytes picture(int32_t width, int32_t height, int32_t colours) {
    // One byte a pixel, rows packed with no padding, so callers pass the width as the stride. At
    // (0, 0) of a 20 by 9 picture in 16 colours, the squared distance from the middle is 100 + 16
    // = 116, 116 / 9 is 12, and the stripe adds 1 to give 13. The last remainder keeps the stripe
    // from lifting a value up to the colour count itself, which would be no colour of the picture.
    Bytes pixels(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            pixels[static_cast<size_t>(y * width + x)] =
                static_cast<uint8_t>(
                    ((x - width / 2) * (x - width / 2) + (y - height / 2) * (y - height / 2)) / 9 % colours +
                    ((x + y) % 7 == 0 ? 1 : 0)) %
                colours;
    return pixels;
}

// Seeds both picture readers. The ILBM files share one palette of 256 colours at three bytes each,
// of which an encoding is told to use as many as its planes can index.
void pictures() {
    Bytes palette(768);
    // The remainder keeps the palette bytes within 0 to 63.
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = static_cast<uint8_t>(i * 7 % 64);
    // The colour count follows the depth: 2, 16 and 256 colours for 1, 4 and 8 planes, so no pixel
    // needs a bit that its planes lack.
    for (const int32_t planes : {1, 4, 8}) {
        const Bytes pixels = picture(20, 9, 1 << planes);
        seed("ilbm_fuzz", "planes" + std::to_string(planes),
             orb::gfx2d::encode_lbm(pixels.data(), 20, 9, 20, planes, palette.data(), 1 << planes));
    }
    // An odd width, so the rows carry padding, and a square texture.
    const Bytes odd = picture(13, 5, 256);
    // BMP rows are rounded up to a multiple of four bytes, which a width of 13 is not.
    seed("bmp_fuzz", "odd", orb::gfx2d::encode_bmp(odd.data(), 13, 5, 13, nullptr));
    const Bytes square = picture(16, 16, 200);
    seed("bmp_fuzz", "square", orb::gfx2d::encode_bmp(square.data(), 16, 16, 16, nullptr));
    // A refused picture: 24 bits a pixel (the file's block must still go back).
    Bytes deep = orb::gfx2d::encode_bmp(square.data(), 16, 16, 16, nullptr);
    // Byte 28 is the low byte of the BMP bit count: 14 bytes of file header, then 14 into the info
    // header. Only the header changes; the pixel data stays as it was encoded.
    deep[28] = 24;
    seed("bmp_fuzz", "refused_24_bits", deep);
}

// The ground's pictures as the builder makes them, and a grass picture too small for its texture.
void ground_pictures() {
    // The texture is encoded once at 128 by 128 and reused below, as the first part of the emblem
    // seeds and as the second part of the undersized one.
    const Bytes grass = assetgen::grass_texture(false);
    const Bytes grass_file = orb::gfx2d::encode_lbm(grass.data(), 128, 128, 128, 8, nullptr, 0);
    for (int32_t which : {0, 2}) {
        int32_t width = 0;
        int32_t height = 0;
        // Fills in the width and height, so it must run before the encoding that reads them.
        const Bytes logo = assetgen::pitch_emblem(which, &width, &height);
        seed("pitch_pictures_fuzz", "emblem" + std::to_string(which),
             joined(grass_file, orb::gfx2d::encode_lbm(logo.data(), width, height, width, 8, nullptr, 0)));
    }
    // Has the texture's width of 128 but 40 rows in place of 128. It goes first, where the target
    // reads the grass; the full-sized grass goes second and is read as the logos.
    const Bytes small = picture(128, 40, 16);
    seed("pitch_pictures_fuzz", "small_grass",
         joined(orb::gfx2d::encode_lbm(small.data(), 128, 40, 128, 4, nullptr, 0), grass_file));
}

// Three packed sprites used by both sprite_sets() and kits(). The first has small signed values
// and a short header. The second has -300 and 200, which a signed byte cannot hold, and a long
// header. The third cuts 5 by 3 pixels out of the 12-wide picture, so its stride differs from its
// width, and leaves the header form to the default.
std::vector<Bytes> sprites() {
    const Bytes pixels = picture(12, 6, 5);
    return {
        orb::gfx2d::encode_packed_sprite(pixels.data(), 12, 6, 12, 0, 3, -2, orb::gfx2d::HeaderForm::Short),
        orb::gfx2d::encode_packed_sprite(pixels.data(), 12, 6, 12, 0, -300, 200,
                                         orb::gfx2d::HeaderForm::Long),
        orb::gfx2d::encode_packed_sprite(pixels.data(), 5, 3, 12, 0, 0, 0)};
}

// A textured square and an untextured fan, with the texture they name.
void meshes() {
    using orb::matchdisplay::XMeshSource;
    // The vertex and texture coordinate lists run in parallel, five of each, and there is one
    // material number per triangle. The fifth vertex repeats the position of the first with a
    // coordinate of its own, and the third triangle uses it with the second material, which names
    // no texture.
    XMeshSource square;
    square.vertices = {{0, 0, 0}, {400, 0, 0}, {400, 300, 0}, {0, 300, 0}, {0, 0, 0}};
    square.triangles = {{0, 1, 2}, {0, 2, 3}, {4, 2, 1}};
    square.face_materials = {0, 0, 1};
    square.materials = {{1, 1, 1, "t.bmp"}, {0.5f, 0.2f, 0.1f, ""}};
    square.texture_coords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5, 0.5}};
    // Kept as text because it is used twice: with a texture that loads here and with a refused one
    // at the end.
    const std::string text = orb::matchdisplay::encode_x_mesh(square);
    const Bytes texels = picture(16, 16, 200);
    seed("x_model_fuzz", "square",
         joined(Bytes(text.begin(), text.end()), orb::gfx2d::encode_bmp(texels.data(), 16, 16, 16, nullptr)));
    // Its three triangles share vertex 0. The material has no texture name, so the second part of
    // the seed is empty, but the coordinate list still gets one pair for each of the five
    // vertices.
    XMeshSource fan;
    fan.vertices = {{0, 0, 2000}, {300, 0, 2000}, {300, 200, 2500}, {-100, 400, 2000}, {-300, 0, 1500}};
    fan.triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}};
    fan.face_materials = {0, 0, 0};
    fan.materials = {{0.9f, 0.9f, 0.9f, ""}};
    fan.texture_coords.assign(5, {0, 0});
    const std::string fan_text = orb::matchdisplay::encode_x_mesh(fan);
    seed("x_model_fuzz", "fan", joined(Bytes(fan_text.begin(), fan_text.end()), Bytes{}));
    // The square with a texture the reader refuses (4 bits a pixel).
    Bytes refused = orb::gfx2d::encode_bmp(texels.data(), 16, 16, 16, nullptr);
    // The low byte of the bit count again, as in pictures(). The model text is unchanged, so this
    // seed differs from the first one only in the texture.
    refused[28] = 4;
    seed("x_model_fuzz", "refused_texture", joined(Bytes(text.begin(), text.end()), refused));
}

// Seeds the single sprites, then the two kinds of sprite set. A set's first byte picks the kind, 0
// for software and 1 for hardware, and a joined pair of data and offsets follows it.
void sprite_sets() {
    const std::vector<Bytes> all = sprites();
    for (size_t i = 0; i < all.size(); ++i)
        seed("packed_sprite_fuzz", "sprite" + std::to_string(i), all[i]);
    Bytes table;
    // Fills the table as it builds the bank, so the two must be joined after this call.
    const Bytes bank = orb::gfx2d::build_sprite_bank(all, &table);
    Bytes software = {0};
    const Bytes both = joined(bank, table);
    software.insert(software.end(), both.begin(), both.end());
    seed("sprite_set_fuzz", "software", software);

    orb::platform::ByteWriter records;
    // The count comes first and takes four bytes, which is why the offsets below start at 4 and
    // not at 0.
    records.u32(2);
    orb::platform::ByteWriter offsets;
    // The two frames differ in one float, 0 and 0.25. Their offsets are 4 and 4 + HW_FRAME_SIZE,
    // counted from the start of the records part.
    for (uint32_t i = 0; i < 2; ++i) {
        uint8_t record[orb::gfx2d::HW_FRAME_SIZE];
        orb::gfx2d::write_hw_frame(record,
                                   {0.0f, 0.5f, 0.25f * static_cast<float>(i), 0.5f, 0, 32, 16, 16, 8});
        records.bytes(record, sizeof record);
        offsets.u32(4 + i * static_cast<uint32_t>(orb::gfx2d::HW_FRAME_SIZE));
    }
    Bytes hardware = {1};
    const Bytes parts = joined(records.take(), offsets.take());
    hardware.insert(hardware.end(), parts.begin(), parts.end());
    seed("sprite_set_fuzz", "hardware", hardware);
}

// Font files are written to a scratch folder by the builder and read back, because the seed needs
// three of them in one input.
void fonts() {
    const std::string dir = root + "/.fonts";
    assetgen::write_fonts(dir);
    const orb::gfx2d::SoftwareFontRow& row = orb::gfx2d::software_font_row(0);
    // The font row names its files with backslashes, as the game does. They are turned into
    // forward slashes so that the name works as a path below the scratch folder.
    const auto file = [&](const char* game_name) {
        std::string name = game_name;
        for (char& c : name)
            if (c == '\\')
                c = '/';
        return read_all(std::filesystem::path(dir) / name);
    };
    // Two nested pairs: the glyphs' length and bytes, then the offsets' length and bytes, then the
    // metrics up to the end.
    seed("font_fuzz", "font0", joined(file(row.glyphs), joined(file(row.offsets), file(row.metrics))));
    // Removed once read, so that the seed folder keeps no folder that is not a target's.
    std::filesystem::remove_all(dir);
}

void sounds() {
    // A square wave around 128: twenty bytes of 188, then twenty of 68, repeated.
    Bytes tone(400);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<uint8_t>(128 + 60 * ((i / 20) % 2 == 0 ? 1 : -1));
    // The same 400 bytes are labelled with four formats. The largest frame, 16-bit stereo, takes 4
    // bytes, so the data is whole frames in all of them: 400, 200, 200 and 100.
    for (const uint16_t channels : {uint16_t{1}, uint16_t{2}})
        for (const uint16_t bits : {uint16_t{8}, uint16_t{16}})
            seed("wav_fuzz", "pcm" + std::to_string(channels) + "x" + std::to_string(bits),
                 orb::platform::make_wav_file(host::pcm_format(11025, channels, bits), tone));
    // A rising ramp repeated every 40 samples, from -20 * 900 = -18000 to 19 * 900 = 17100, inside
    // the 16-bit range.
    std::vector<int16_t> samples(300);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = static_cast<int16_t>((static_cast<int>(i) % 40 - 20) * 900);
    seed("sample_fuzz", "adpcm", orb::platform::make_adpcm_sample_record(22050, samples));
    seed("sample_fuzz", "pcm8", orb::platform::make_sample_record(11025, 0, tone));
    // A name bank of a few players' readings, one nobody speaks, and the club's names.
    std::vector<std::vector<int16_t>> readings;
    // The readings grow by 30 samples each, from 30 to 240, so that their lengths tell them apart;
    // the 300 samples above are enough for the longest. The fifth is left empty.
    for (int r = 0; r < 8; ++r)
        readings.emplace_back(r == 4 ? std::vector<int16_t>{}
                                     : std::vector<int16_t>(samples.begin(), samples.begin() + 30 * (r + 1)));
    seed("name_bank_fuzz", "bank", assetgen::make_name_bank(readings));
}

void texts() {
    // Mixes a decimal, a negative number with an exponent, a quoted word, a comma list, two
    // statements on one line, both kinds of line end and a last line with none.
    const std::string text = "; match tuning\nspeed = 12.5;\nx = -3e2\nname = \"Harbour\"\n"
                             "list 1, 2, 3; words here and there\r\nlast line without end";
    seed("keyvalue_fuzz", "values", Bytes(text.begin(), text.end()));
}

// Seeds the settings as a pair: the stored registry file first, the settings bytes second.
void settings() {
    orb::base::SettingsBlock block;
    orb::base::default_settings(block);
    // Must come before the registry file is read below, as it is the saving that puts these
    // settings in the store.
    orb::base::save_settings(block);
    const orb::base::SettingsBytes bytes = orb::base::settings_to_bytes(block);
    seed("settings_fuzz", "store_and_file",
         joined(read_all(host::registry_file_path()), Bytes(bytes.begin(), bytes.end())));
    // The empty first part leaves just its two zero length bytes in front of the settings.
    seed("settings_fuzz", "file_only", joined({}, Bytes(bytes.begin(), bytes.end())));
}

// Two records: one with both names filled in, and one with empty names and the two flags the other
// way round.
void device_config() {
    const orb::hwdisplay::DeviceConfig full{"Primary Display Driver", "800 x 600 x 32", 0, 1};
    const auto bytes = orb::hwdisplay::device_config_bytes(full);
    seed("devconfig_fuzz", "full_screen", Bytes(bytes.begin(), bytes.end()));
    const orb::hwdisplay::DeviceConfig unset{"", "", 1, 0};
    const auto empty = orb::hwdisplay::device_config_bytes(unset);
    seed("devconfig_fuzz", "not_valid", Bytes(empty.begin(), empty.end()));
}

void hw_pictures() {
    // Pictures of the hardware display: the image class's own files, and the card readers' three kinds
    // (the first byte picks the reader).
    orb::hwdisplay::TgaImage tga;
    // The 6 by 4 size must agree with the 24 pixels pushed below, which the card picture seeds
    // reuse as well.
    tga.width = 6;
    tga.height = 4;
    // The top byte is 0 for every third pixel and 0xFF for the others; the low 24 bits step
    // through a multiple of one constant. Pixel 1 is 0xFF0A1B2C and pixel 3 is 0x001E5184.
    for (uint32_t i = 0; i < 24; ++i)
        tga.pixels.push_back((i % 3 == 0 ? 0x00u : 0xFFu) << 24 | (i * 0x0A1B2Cu & 0xFFFFFF));
    const Bytes tga32 = tga.save(32), tga24 = tga.save(24);
    seed("tga_fuzz", "rgba", tga32);
    seed("tga_fuzz", "rgb", tga24);
    // A run-length file: a run of 4, then 20 raw pixels.
    Bytes rle(tga24.begin(), tga24.begin() + 18);
    // Byte 2 of the header is the image type; 10 is run-length coded true colour.
    rle[2] = 10;
    // A packet byte with its high bit set is a run and its low seven bits are the length less one:
    // 0x83 repeats the three bytes after it 4 times. 0x13 has the bit clear and announces 19 + 1 =
    // 20 raw pixels. Together they make 24, the whole 6 by 4 picture.
    rle.insert(rle.end(), {0x83, 0x10, 0x20, 0x30, 0x13});
    // Three bytes for each of the 20 raw pixels.
    for (uint32_t i = 0; i < 20 * 3; ++i)
        rle.push_back(uint8_t(i * 7));
    seed("tga_fuzz", "rle", rle);
    // Puts the reader's number in front of the file: 0 for TGA, 1 for PPM, 2 for BMP.
    const auto picked = [](uint8_t reader, const Bytes& file) {
        Bytes out{reader};
        out.insert(out.end(), file.begin(), file.end());
        return out;
    };
    seed("card_picture_fuzz", "tga", picked(0, tga32));
    seed("card_picture_fuzz", "tga_rle", picked(0, rle));
    seed("card_picture_fuzz", "ppm", picked(1, orb::hwdisplay::encode_ppm(tga.pixels.data(), 6, 4)));
    // A largest value above 255 makes PPM samples two bytes wide, so 2 by 1 pixels of three
    // samples need 12 bytes. The string is built with an explicit count to match that.
    const std::string wide = "P6\n2 1\n65535\n" + std::string(12, '\x40');
    seed("card_picture_fuzz", "ppm_two_bytes_a_sample", picked(1, Bytes(wide.begin(), wide.end())));
    // The same 24 pixels taken as 3 by 8. At 24 bits a row is 9 bytes and is padded to 12; the
    // 32-bit file after it has rows that need no padding.
    seed("card_picture_fuzz", "bmp24",
         picked(2, orb::hwdisplay::encode_card_bmp(tga.pixels.data(), 3, 8, 24)));
    seed("card_picture_fuzz", "bmp32",
         picked(2, orb::hwdisplay::encode_card_bmp(tga.pixels.data(), 6, 4, 32)));
}

void controllers() {
    // The records are reset and built first, because both seeds below write out the shared
    // controller records.
    orb::platform::reset_controllers();
    orb::platform::build_controller_records();
    orb::platform::ByteWriter one;
    orb::platform::write_controller_record(orb::platform::controllers.records[1], one);
    seed("controller_record_fuzz", "keyboard", one.take());

    orb::platform::ByteWriter header;
    // Writes the header records one after another with nothing between them, the same layout as
    // the single record above.
    for (int n = 0; n < orb::platform::INPUT_RECORD_HEADER_RECORDS; ++n)
        orb::platform::write_controller_record(orb::platform::controllers.records[n], header);
    // Three bytes a frame for 24 frames. The remainders 16, 9 and 3 make the bytes cycle at
    // different rates: frame 17 is 1, 8, 2.
    Bytes frames;
    for (uint8_t i = 0; i < 24; ++i)
        frames.insert(frames.end(), {static_cast<uint8_t>(i % 16), static_cast<uint8_t>(i % 9),
                                     static_cast<uint8_t>(i % 3)});
    // The length in front tells the target where the header records end and the frames begin.
    seed("input_record_fuzz", "recording", joined(header.take(), frames));
}

// Works on the shared competition state: it is set up once, written as a season, then changed a
// little and written again. The state is left changed afterwards.
void competitions() {
    using namespace orb::competition;
    using namespace orb::teams;
    game_type = GAME_PREMIERSHIP;
    competition_state = CompetitionState{};
    // The reset comes before the round, fixtures and controls are set, so that it cannot undo
    // them.
    reset_competition();
    competition_state.round = 3;
    copy_fixture_round(3);
    // Everyone is given to the computer first and then entry 5 to a human, so the seed holds both
    // kinds of control.
    for (uint32_t& control : competition_state.team_control)
        control = TEAM_COMPUTER;
    competition_state.team_control[5] = TEAM_HUMAN;
    Bytes season;
    write_competition_state(competition_state, season);
    season.push_back(24); // premiership, 8 matches
    seed("competition_state_fuzz", "season", season);
    // The round is the only thing changed between the two seeds; the fixtures and controls set up
    // above carry over. The byte added at the end is what selects the other kind of game.
    competition_state.round = 2;
    Bytes finals;
    write_competition_state(competition_state, finals);
    finals.push_back(2); // final eight
    seed("competition_state_fuzz", "final_eight", finals);
}

// The built-in line-up and one saved under a typed name with a player moved.
void formation() {
    using namespace orb::competition;
    using namespace orb::teams;
    seed("formation_fuzz", "template", write_formation(lineup_template()));
    TeamLineup moved = lineup_template();
    // Copies at most one byte less than the field, and strncpy fills what is left of that span
    // with zeros, so nothing of the template's name remains behind the shorter word.
    std::strncpy(moved.name, "attack", sizeof moved.name - 1);
    moved.slots[4].x = 195;
    seed("formation_fuzz", "moved", write_formation(moved));
}

// A fresh single match's save and one of a season under way with a final eight's table.
void saved_games() {
    using namespace orb::frontend;
    SavedGame game;
    // Written before the fields are changed, so it holds the values a new SavedGame starts with.
    seed("saved_game_fuzz", "fresh", write_saved_game(game));
    game.quarter_length = 10;
    game.weather_selection = 2;
    game.turbo_mode = 1;
    game.name_state[0] = 3;
    game.game_type = orb::teams::GAME_FINAL_EIGHT;
    game.difficulty = 80;
    // Descending and stepped values, so entries read from the wrong place show: the finalists are
    // 15 down to 8 and the bytes 0, 7, 14 up to 49.
    for (int8_t n = 0; n < 8; ++n) {
        game.finalists[n] = static_cast<int8_t>(15 - n);
        game.final_eight_bytes[n] = static_cast<uint8_t>(n * 7);
    }
    game.controller_sides[0] = -1;
    game.controller_sides[1] = 1;
    game.competition.round = 3;
    game.competition.chosen_count = 8;
    // Entry n pairs n with 15 - n, so every pairing appears twice with its sides swapped: entry 0
    // is 0 and 15, entry 15 is 15 and 0. Slot 4 alone gets control value 1.
    for (int n = 0; n < 16; ++n) {
        game.competition.fixtures[n] = {static_cast<int8_t>(n), static_cast<int8_t>(15 - n)};
        game.competition.slot_team[n] = static_cast<int8_t>(n);
        game.competition.team_control[n] = n == 4 ? 1 : 2;
    }
    seed("saved_game_fuzz", "final_eight", write_saved_game(game));
}

// Both slider records, one filled, and a mask of edited names.
void squad_files() {
    using namespace orb::competition;
    using namespace orb::teams;
    SliderRecord records[2];
    // Consecutive values, so that an entry written out of place shows. They stay set for the
    // out-of-range file too, which adds to these records and does not start afresh.
    for (int i = 0; i < SLIDER_TEAM_VALUES; ++i)
        records[0].team[i] = 40 + i;
    records[1].players[3][5] = 0x12345;
    seed("squad_files_fuzz", "sliders", write_slider_records(records));
    // An attribute no 16-bit field holds.
    records[0].players[0][3] = 0x7FFFFFFF;
    seed("squad_files_fuzz", "sliders_out_of_range", write_slider_records(records));
    uint16_t masks[COMPETITION_CLUBS] = {};
    // Sets bits 0 and 15, the two ends of the 16-bit mask, for one club; the others stay zero.
    masks[2] = 0x8001;
    seed("squad_files_fuzz", "names", write_name_change_masks(masks));
}

// The general sprite bank as the data set writes it, and one with three widths.
void gen_sprites() {
    // Four little-endian bytes of count come first. With a count of 0 nothing follows; the next
    // seed has a count of 3 and then one byte for each width.
    seed("gen_sprites_fuzz", "empty", Bytes{0, 0, 0, 0});
    seed("gen_sprites_fuzz", "three", Bytes{3, 0, 0, 0, 16, 32, 8});
}

// Video bitstreams from the encoder, behind the target's size-and-flags byte and quantiser scale.
void videos() {
    using namespace assetgen;
    // The scale placed in the second byte has to be the one the stream was encoded with, so each
    // call below passes the same number to both.
    const auto framed = [](uint8_t flags, int32_t q, const Bytes& stream) {
        Bytes out = {flags, static_cast<uint8_t>(q)};
        out.insert(out.end(), stream.begin(), stream.end());
        return out;
    };
    const YuvPicture discs = sample_picture(SamplePicture::DiscsAndBars, 48, 32);
    // The low flag values go with the picture size: 1 with 48 by 32, 2 with 96 by 64 and 0 with 16
    // by 16.
    seed("video_decoder_fuzz", "key_discs", framed(1, 4, encode_key_frame(discs, 4)));
    seed("video_decoder_fuzz", "key_gradients",
         framed(2, 8, encode_key_frame(sample_picture(SamplePicture::Gradients, 96, 64), 8)));
    seed("video_decoder_fuzz", "key_noise",
         framed(0, 1, encode_key_frame(sample_picture(SamplePicture::Noise, 16, 16), 1)));
    // A delta frame of the discs moved against the discs: copies with motion and offsets, some intra.
    YuvPicture moved = discs;
    // Each pixel takes the value three to its right plus 4, capped at 127, so the picture moves
    // left and brightens. The last columns have nothing three to their right and repeat column 47.
    for (int32_t y = 0; y < 32; ++y)
        for (int32_t x = 0; x < 48; ++x)
            moved.y[static_cast<size_t>(y * 48 + x)] = static_cast<uint8_t>(
                std::min(127, discs.y[static_cast<size_t>(y * 48 + std::min(47, x + 3))] + 4));
    // Bit 4 is added to the size value 1 to mark a frame that builds on another one. The picture
    // given as the reference is the unmoved discs.
    seed("video_decoder_fuzz", "delta_discs",
         framed(1 | 4, 4, encode_delta_frame(moved, discs, 4).bitstream));
}

// The generated file the animation target replaces and a root-motion one, in either display's folder and
// through the whole table; and a file of few keys.
void animations() {
    // Goes through all the generated files but keeps two by their stems. Both are seeded under
    // three mode bytes, and the mode is added to the seed's name to keep the names apart.
    for (const assetgen::AnimFile& file : assetgen::design_anim_files()) {
        if (file.stem != "L_handball4" && file.stem != "L_run_nb")
            continue;
        for (const uint8_t mode : {uint8_t{0}, uint8_t{1}, uint8_t{3}}) {
            Bytes bytes = {mode};
            bytes.insert(bytes.end(), file.bytes.begin(), file.bytes.end());
            seed("anim_fuzz", file.stem + std::to_string(mode), bytes);
        }
    }
    // Has two rotation keys on every track and positions on the first track alone. The rotations
    // end at frame 9 and the positions at frame 40, so the tracks do not end together.
    orb::players::AnimFileData still;
    still.tracks.resize(orb::players::PLAYER_ANIM_TRACKS);
    for (orb::players::AnimTrackData& track : still.tracks)
        track.rotations = {{0, {1, 0, 0, 0}}, {9 * orb::players::KEY_TIME_PER_FRAME, {0, 1, 0, 0}}};
    still.tracks[0].positions = {{0, {0, 100, 0}}, {40 * orb::players::KEY_TIME_PER_FRAME, {5, 90, 1}}};
    // The mode byte in front, as for the generated files above.
    Bytes bytes = {1};
    const Bytes file = orb::players::write_paf(still);
    bytes.insert(bytes.end(), file.begin(), file.end());
    seed("anim_fuzz", "still", bytes);
}

// The generated player model, and the same with every optional section: point groups, mesh extras,
// normals, a skin part and a variant table.
void models() {
    using namespace orb::hwdisplay;
    ModelData model = assetgen::player_model();
    // Must be written before the sections are added below, since the same model object is then
    // changed into the full one.
    const Bytes plain = write_model_file(model);
    model.version = 2;
    model.flag_b = 1;
    model.flag_n = 1;
    model.flag_g = 1;
    PointGroup group;
    // Two points, of which the first keeps an empty name.
    group.points.resize(2);
    group.points[1].name = "spot";
    model.groups = {group};
    // One entry per mesh. Entry 3 is then filled in and the others stay as they are made, so the
    // model must have at least four meshes.
    model.extras.resize(model.meshes.size());
    model.extras[3].floats[1] = {1, 2, 3, 4};
    model.extras[3].words[1] = {7};
    // One triangle's worth of skin: three vertices, each with a mesh index, a vertex index, three
    // normal floats and two texture floats, hence the counts 9 and 6.
    SkinPart part;
    part.texture_name = "SKIN.TGA";
    part.mesh_indices = {0, 8, 15};
    part.vertex_indices = {1, 2, 7};
    part.normals.assign(9, 0.5f);
    part.texcoords.assign(6, 0.25f);
    part.triangles = {0, 1, 2};
    model.parts = {part};
    TexCoordVariant table;
    table.target_index = 8;
    table.option_names = {"hair short long"};
    table.strides = {1, 2};
    table.coord_indices = {2, 5};
    table.coord_sets = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
    // A copy that keeps the option names, strides and coordinate sets, but has the other target
    // kind, index 0 and a single coordinate index.
    TexCoordVariant skin = table;
    skin.target_kind = 1;
    skin.target_index = 0;
    skin.coord_indices = {1};
    model.variants = {table, skin};
    model.options = {"hair short long"};
    const Bytes full = write_model_file(model);
    // Both files are seeded under both values of the leading byte, so the same model goes through
    // the target either way.
    for (const uint8_t hardware : {uint8_t{0}, uint8_t{1}}) {
        Bytes a = {hardware};
        a.insert(a.end(), plain.begin(), plain.end());
        seed("model_fuzz", "plain" + std::to_string(hardware), a);
        Bytes b = {hardware};
        b.insert(b.end(), full.begin(), full.end());
        seed("model_fuzz", "full" + std::to_string(hardware), b);
    }
    // The ground's models: the sky dome, the pitch's tiles and the stadium; and the ball.
    const std::pair<const char*, ModelData> ground[] = {{"sky", assetgen::sky_model()},
                                                        {"pitch", assetgen::pitch_model()},
                                                        {"stadium", assetgen::stadium_model()},
                                                        {"ball", assetgen::match_ball_model()}};
    // These are seeded with the leading byte 1 alone, as are the men below.
    for (const auto& [name, data] : ground) {
        Bytes bytes = {1};
        const Bytes file = write_model_file(data);
        bytes.insert(bytes.end(), file.begin(), file.end());
        seed("model_fuzz", name, bytes);
    }
    // The 3D display's men (skin bands and option tables) and an umpire, at high and low detail.
    const std::pair<const char*, ModelData> men[] = {
        {"player_high", assetgen::hardware_player_model(false, 0, 0)},
        {"player_low", assetgen::hardware_player_model(false, 3, 2)},
        {"umpire_high", assetgen::hardware_player_model(true, 0, 0)}};
    for (const auto& [name, data] : men) {
        Bytes bytes = {1};
        const Bytes file = write_model_file(data);
        bytes.insert(bytes.end(), file.begin(), file.end());
        seed("model_fuzz", name, bytes);
    }
}

// Texts with every inline code, some ending in one, as the language table, the layout and the
// compressed files hold them.
void coded_texts() {
    using namespace std::string_literals;
    // The third text holds a zero byte among its codes. Without the s suffix the string would be
    // built from a plain char pointer and end there, losing the "!" after it.
    const std::vector<std::string> strings = {
        "Exit Match?",
        "",
        "Kick \x01\x02it\r\nlong way \x02\x40\x01to go and more words here\x03\x10\x00!"s,
        "two\nlines\n\rand a break",
        "ends in a pen code\x02",
        "ends in a font code\x01"};
    seed("language_fuzz", "strings", orb::base::encode_language_file(strings));
    // The literal is split before the b because a hex escape takes every hex digit that follows:
    // "\x00b" would be the one character 0x0B. The suffix on the joined literal keeps the zero
    // byte.
    seed("language_fuzz", "font_id_zero",
         orb::base::encode_language_file({"a\x01\x00"
                                          "b"s,
                                          "c\x03"}));

    for (size_t i = 0; i < strings.size(); ++i) {
        const Bytes text(strings[i].begin(), strings[i].end());
        // Four bytes of parameters that vary with the text: for the last one, i = 5, they are 65,
        // 2, 5 and 0. The joined text and a single 'o' follow.
        Bytes input = {static_cast<uint8_t>(20 + i * 9), static_cast<uint8_t>(i % 3), static_cast<uint8_t>(i),
                       0};
        const Bytes parts = joined(text, Bytes{'o'});
        input.insert(input.end(), parts.begin(), parts.end());
        seed("text_format_fuzz", "text" + std::to_string(i), input);
    }

    // Fifty bytes with repeated words, which give the coder matches to refer back to, and short
    // enough for the 64 bytes of room declared below.
    const std::string prose = "the ball the ball the ball goes long, long, long\r\n";
    const Bytes plain(prose.begin(), prose.end());
    Bytes stream = {64, 0}; // room for the text, and a first byte that takes the round trip
    const Bytes packed = orb::base::lzss_encode(plain);
    stream.insert(stream.end(), packed.begin(), packed.end());
    seed("lzss_fuzz", "text", stream);
    const Bytes pixels = picture(6, 5, 4);
    Bytes rgba;
    // Four bytes a pixel, 120 for the 6 by 5 picture, the amount the image encoder is given to go
    // with that size.
    for (const uint8_t p : pixels)
        rgba.insert(rgba.end(), {p, static_cast<uint8_t>(p * 3), 0, 255});
    seed("lzss_fuzz", "image", orb::base::encode_caz_image(6, 5, rgba));
}

void library() {
    // One text feeds all the byte packers: 279 bytes of repeating phrases with runs of the same
    // letter, then 64 bytes without repeats.
    Bytes text;
    for (int i = 0; i < 40; ++i)
        for (const char c : std::string(i % 3 == 0 ? "goal, " : i % 3 == 1 ? "behind " : "aaaaaaa\n"))
            text.push_back(static_cast<uint8_t>(c));
    // 77 is odd, so its multiples modulo 256 do not repeat within 64 steps. This tail gives a
    // packer no match or run to use, and it must store the bytes as they are.
    for (int i = 0; i < 64; ++i)
        text.push_back(static_cast<uint8_t>(i * 77));
    seed("unpack_fuzz", "lz", assetgen::pack_lz(text));
    seed("unpack_fuzz", "lz_extra", assetgen::pack_lz(text, true));
    seed("unpack_fuzz", "huffman", assetgen::pack_huffman(text));
    seed("unpack_fuzz", "huffman_sums", assetgen::pack_huffman(text, 1, true));
    seed("unpack_fuzz", "huffman_double_sums", assetgen::pack_huffman(text, 2));
    seed("unpack_fuzz", "pairs", assetgen::pack_pairs(text));
    seed("unpack_fuzz", "runs", assetgen::pack_runs(text));
    seed("unpack_fuzz", "runs_short", assetgen::pack_runs(text, true));
    std::vector<uint16_t> pixels(12 * 6);
    // Every fifth pixel is 0. The others share one colour for 16 pixels at a time: pixel 33 is
    // 0x8000 + 2 * 999 = 34766. The last pixel is 71, so the values stay well inside 16 bits.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint16_t>(i % 5 == 0 ? 0 : 0x8000 + i / 16 * 999);
    seed("unpack_fuzz", "blocks", assetgen::pack_blocks(pixels, 12));

    // Covers a tiny entry, a larger one with an extension and one with no bytes. The same list is
    // written in both header forms.
    const std::vector<assetgen::VivEntry> entries = {
        {"a", {1, 2, 3}}, {"B.dat", Bytes(text.begin(), text.begin() + 40)}, {"empty", {}}};
    seed("bigfile_fuzz", "short", assetgen::write_viv(entries, false));
    seed("bigfile_fuzz", "long", assetgen::write_viv(entries, true));
    seed("loadfile_fuzz", "viv", assetgen::write_viv(entries, false));

    std::vector<assetgen::Chunk> chunks;
    // Sizes run from 0 to 7700 in steps of 700, so the first chunk is empty. A chunk's bytes all
    // hold its number, which tells the chunks apart in a dump.
    for (uint32_t i = 0; i < 12; ++i)
        chunks.push_back({i % 3 == 0 ? "VIDf" : "SNDa", Bytes(i * 700 % 9000, static_cast<uint8_t>(i))});
    chunks.push_back({"STOP", {}});
    seed("stream_fuzz", "chunks", assetgen::write_chunks(chunks));

    // A file with a good trailer: the CRC of the bytes before it, little-endian.
    Bytes trailed = text;
    // Taken over the text alone, before the trailer is added. The trailer is 12 bytes: the tag,
    // four zeros and the sum, so a sum of 0x1234 is stored as 0x34, 0x12, 0, 0.
    const uint16_t crc = orb::cmn::memcrc(text.data(), text.size());
    trailed.insert(trailed.end(), {'C', 'R', 'C', 'F', 0, 0, 0, 0, static_cast<uint8_t>(crc),
                                   static_cast<uint8_t>(crc >> 8), 0, 0});
    seed("loadfile_fuzz", "trailer", trailed);
}

// A headless run's script, one line of each kind.
void input_scripts() {
    const std::string text = "# title\n0 pointer 320 240\n40 key 28 down\n60 key 28 up\n"
                             "80 button 0 down\n90 button 0 up\n0 joystick attach 4 Pad Two\n"
                             "100 joystick 0 button 3 down\n120 joystick 0 axis 1 -32768\n"
                             "300 dialog ok 1001:1 1002:0\n400 dialog cancel\n450 shot\n500 close\n";
    seed("input_script_fuzz", "every_kind", Bytes(text.begin(), text.end()));
    // Times at the clock's reach and past it, out of order.
    const std::string far = "2147483647 key 1 down\n10 key 1 up\n2147483648 key 1 down\n3000000000 close\n";
    seed("input_script_fuzz", "far_times", Bytes(far.begin(), far.end()));
}

// The kits: a small pair and a small bank whose offsets share a few sprites, and one drawn kit pair.
void kits() {
    namespace md = orb::matchdisplay;
    const std::vector<Bytes> all = sprites();
    // Builds a bank of two sprites and a table of 32-bit offsets into it. The bank starts with
    // table_at zero bytes; the offsets count from the start of the bank, that space included, so
    // they stay right when the caller puts the table there.
    auto bank_of = [&](int32_t tables, size_t table_at, Bytes& table_bytes) {
        Bytes bank(table_at, 0);
        std::vector<uint32_t> offsets;
        for (const size_t i : {size_t{0}, size_t{2}}) {
            // Noted before the sprite is appended, while the bank's size is still the place where
            // the sprite will start.
            offsets.push_back(static_cast<uint32_t>(bank.size()));
            bank.insert(bank.end(), all[i].begin(), all[i].end());
        }
        table_bytes.assign(static_cast<size_t>(tables) * md::PART_FRAMES * 4, 0);
        // Entries alternate between the two offsets, low byte first: an offset of 0x0123 becomes
        // 0x23, 0x01, 0, 0.
        for (size_t f = 0; f < table_bytes.size() / 4; ++f)
            for (int b = 0; b < 4; ++b)
                table_bytes[f * 4 + static_cast<size_t>(b)] = static_cast<uint8_t>(offsets[f % 2] >> (8 * b));
        return bank;
    };
    Bytes dwd;
    // Three tables and no space in front, because here the table is a part of its own. The call
    // fills dwd, so the joining has to come after it.
    const Bytes spr = bank_of(3, 0, dwd);
    seed("kit_pair_fuzz", "small", joined(dwd, spr));
    Bytes drawn_spr, drawn_dwd;
    assetgen::kit_files(1, 72, drawn_spr, drawn_dwd);
    seed("kit_pair_fuzz", "drawn", joined(drawn_dwd, drawn_spr));
    const int32_t sets = orb::data_set::shared_part_sets::COUNT;
    Bytes table;
    // In this bank the table sits in front of the sprites in the same file. The space asked for is
    // sets * PART_FRAMES * 4 bytes, exactly the table's size, so the copy below fills it without
    // touching the first sprite.
    Bytes bank = bank_of(sets, static_cast<size_t>(sets) * md::PART_FRAMES * 4, table);
    std::copy(table.begin(), table.end(), bank.begin());
    seed("part_bank_fuzz", "small", bank);
}

// The hints file as the asset builder writes it.
void hints() {
    const std::string text = assetgen::hints_text();
    seed("hints_fuzz", "hints", Bytes(text.begin(), text.end()));
    // Lines ending in a text code, whose operands would lie past the line.
    for (const auto& [name, line] : {std::pair{"code_pen", "Kick it long\x02\r\n"},
                                     std::pair{"code_font", "A\x01"}, std::pair{"code_line", "A\x03"}}) {
        // The first text has a line end after its code. The other two have none, so their code is
        // the last byte of the file.
        const std::string file = line;
        seed("hints_fuzz", name, Bytes(file.begin(), file.end()));
    }
}

} // namespace

// Replay files as the viewer saves them: a few recorded ticks of players, a posed official and a carrier.
void replays() {
    namespace p = orb::presentation;
    namespace m = orb::match;
    // Room must be made before anything is recorded. It is sized for four frames, enough for the
    // three ticks here and the four of the bounce, as the buffer is cleared between them.
    p::resize_replay_buffer(4 * p::REPLAY_FRAME_COST);
    m::match_state.globals.player_count_per_team = 18;
    for (int32_t tick = 0; tick < 3; ++tick) {
        // Even slots go to team 0 and odd ones to team 1, so the 18 players cover both teams.
        for (int slot = 0; slot < 18; ++slot) {
            m::MatchPlayer& player = m::team_player(slot % 2, slot);
            player.position = static_cast<uint8_t>(slot);
            player.team_index = static_cast<int8_t>(slot % 2);
            // Depends on slot and tick, so a frame shows whose it is: slot 7 at tick 2 stands at
            // 702.
            player.x = static_cast<int16_t>(slot * 100 + tick);
            player.anim_index = 194 + static_cast<uint32_t>(slot % 4);
            player.anim_frame = tick << 16;
            // Slot 3 alone has an overlay; the others carry the overlay animation number with a
            // file number of 0.
            player.overlay_paf = slot == 3 ? 381 : 0;
            player.overlay_anim = 380;
        }
        m::official(1).anim_flags = 2;
        m::match_state.roles.ball_carrier = m::player_ref(1, 5);
        m::match_state.ball.x = tick << 16;
        m::match_state.phase = static_cast<uint8_t>(19 + tick);
        p::record_replay_frame(100 + tick);
    }
    seed("replay_fuzz", "three_ticks", p::replay_file_bytes(true));
    // A whole file followed by the same frames in the form asked for with false, as when more is
    // saved onto an existing file.
    Bytes appended = p::replay_file_bytes(true);
    const Bytes frames = p::replay_file_bytes(false);
    appended.insert(appended.end(), frames.begin(), frames.end());
    seed("replay_fuzz", "appended", appended);

    // A bounce as a match records it: the officials numbered by the match's own set-up, the field umpire
    // holding the ball over the first ticks, then nobody.
    m::build_field_tables();
    // Runs after the field tables are built, and before the official is given a pose and referred
    // to below.
    m::init_officials();
    // Drops the three ticks recorded above, so the bounce seed holds its own four frames alone.
    p::clear_replay_buffer();
    for (int32_t tick = 0; tick < 4; ++tick) {
        m::match_state.roles.ball_carrier = m::NO_PLAYER;
        // Official 0 holds the ball in ticks 0 and 1 and nobody does in ticks 2 and 3, so the
        // recording includes the change. No player carries it at any point.
        m::match_state.roles.ball_official = tick < 2 ? m::official_ref(0) : m::NO_PLAYER;
        m::match_state.phase = 12;
        m::official(0).anim_index = 193;
        m::official(0).anim_frame = tick << 16;
        p::record_replay_frame(200 + tick);
    }
    seed("replay_fuzz", "bounce", p::replay_file_bytes(true));
    p::free_replay_buffer();
}

// Patches of each sample format, with the writer's fillers, markers, wide start and long lengths.
void patches() {
    struct Format {
        const char* name;
        int32_t rate, channels, bits, compression;
    };
    const Format formats[] = {{"pcm16_stereo", 22050, 2, 16, 0},
                              {"pcm8_mono", 11025, 1, 8, 0},
                              {"adpcm_stereo", 22050, 2, 16, 7},
                              {"speech", 22050, 1, 16, 9}};
    // Each format is written twice from one spec: plain first, then with the extras switched on.
    // The order matters because the spec is changed in place.
    for (const Format& f : formats) {
        assetgen::PatchSpec spec = assetgen::sound_patch(f.rate, f.channels, f.bits, f.compression, 88200);
        seed("patch_fuzz", f.name, assetgen::write_patch(spec));
        spec.wide_start = true;
        spec.fillers = true;
        // Only the last field gets the long length form, and the spec must have at least one field
        // for this.
        spec.fields.back().long_length = true;
        seed("patch_fuzz", std::string(f.name) + "_wide", assetgen::write_patch(spec));
    }
}

// Decoder inputs: each in-memory member over the encoders' coding of a chord, in both sets.
void sound_decoder_inputs() {
    // A chord of 220 and 330 Hz, 600 frames at 22050 a second. The peaks add up to at most 10000,
    // so the values fit 16 bits. The second stereo channel is the first halved and inverted, which
    // makes swapped channels show.
    std::vector<int16_t> mono, stereo;
    for (int32_t i = 0; i < 600; ++i) {
        const double t = i / 22050.0;
        const double v =
            6000 * std::sin(2 * 3.14159265 * 220 * t) + 4000 * std::sin(2 * 3.14159265 * 330 * t);
        mono.push_back(static_cast<int16_t>(v));
        stereo.push_back(static_cast<int16_t>(v));
        stereo.push_back(static_cast<int16_t>(-v / 2));
    }
    for (int32_t index : {0, 1, 5, 8, 9, 13, 16, 17, 20, 21, 24}) {
        // Members come in groups of four that alternate between mono and stereo: 1 / 4 is 0, mono;
        // 5 / 4 is 1, stereo; 13 / 4 is 3, stereo; 16 / 4 is 4, mono.
        const int32_t channels = (index / 4) % 2 == 1 ? 2 : 1;
        const std::vector<int16_t>& samples = channels == 2 ? stereo : mono;
        std::vector<uint8_t> body;
        if (index >= 16) {
            assetgen::AdpcmEncoder encoder{channels};
            body = encoder.blocks(samples);
        } else if (index >= 24) {
            assetgen::SpeechEncoder encoder;
            encoder.choose_setup(mono);
            body = encoder.sound(mono);
        } else {
            // Plain samples: members below 8 are coded with 8 bits and those from 8 to 15 with 16.
            body = assetgen::encode_pcm(samples, index >= 8 ? 16 : 8);
        }
        for (const uint8_t set : {0, 1}) {
            // The member's number, the set and two fixed bytes go in front of the coded sound.
            std::vector<uint8_t> input = {static_cast<uint8_t>(index), set, 64, 200};
            input.insert(input.end(), body.begin(), body.end());
            seed("sound_decoders_fuzz", "codec" + std::to_string(index) + "_set" + std::to_string(set),
                 input);
        }
    }
}

// Sound-chunk files of every format, and the same chunks in a damaging order: data before the header,
// a header of rate 0.
void sound_chunk_files() {
    struct Format {
        const char* name;
        int32_t channels, bits, compression;
    };
    const Format formats[] = {
        {"pcm16_mono", 1, 16, 0}, {"pcm8_stereo", 2, 8, 0}, {"adpcm_stereo", 2, 16, 7}, {"speech", 1, 16, 9}};
    for (const Format& f : formats) {
        assetgen::SoundTrack track;
        track.channels = f.channels;
        track.bits = f.bits;
        track.compression = f.compression;
        // The track's 1800 frames are no multiple of 500: three full packets leave 300 frames for
        // a shorter last one.
        track.packet_frames = 500;
        // Samples are interleaved, so the count is multiplied by the channels. The i % channels
        // term shifts the second sine for the second channel, so the two differ; in mono it is 0.
        for (int32_t i = 0; i < 1800 * f.channels; ++i)
            track.samples.push_back(static_cast<int16_t>(7000 * std::sin(i * 0.05) +
                                                         2000 * std::sin(i * 0.31 + (i % f.channels))));
        std::vector<assetgen::Chunk> chunks = assetgen::sound_chunks(track);
        seed("sound_chunks_fuzz", f.name, assetgen::write_chunks(chunks));
        // Done after the well-ordered file is written. The header is the first chunk, so swapping
        // it with the second puts data in front of it.
        std::swap(chunks[0], chunks[1]);
        seed("sound_chunks_fuzz", std::string(f.name) + "_data_first", assetgen::write_chunks(chunks));
    }
    assetgen::SoundTrack silent;
    silent.samples.assign(600, 0);
    std::vector<assetgen::Chunk> chunks = assetgen::sound_chunks(silent);
    // The chunks are made from a silent track and the header alone is then replaced, so the data
    // that follows the rate of 0 is still well formed.
    chunks[0] = assetgen::header_chunk(assetgen::sound_patch(0, 1, 16, 0, 600));
    seed("sound_chunks_fuzz", "rate_zero", assetgen::write_chunks(chunks));
}

// Shape files: every pixel type, packed rows and every kind of colour table.
void shape_files() {
    using orb::win::ShapeSpec;
    std::vector<ShapeSpec> shapes;
    const uint8_t types[] = {0x79, 0x7A, 0x7B, 0x7E, 0x78, 0x6D, 0x7F, 0x7D, 0x44, 0x40, 0x41, 0x42, 0x43};
    const uint8_t tables[] = {0x22, 0x23, 0x24, 0x29, 0x2A, 0x2C, 0x2D, 0x2E};
    for (size_t i = 0; i < std::size(types); ++i) {
        ShapeSpec s;
        s.name = "S" + std::to_string(i);
        s.type = types[i];
        s.width = 5;
        s.height = 3;
        s.centrex = 2;
        s.centrey = 1;
        // A header just complete enough to ask for the data size: the type in byte 0, the width 5
        // at byte 4 and the height 3 at byte 6. The size depends on the type, so it is computed
        // for each one.
        uint8_t header[16] = {types[i], 0, 0, 0, 5, 0, 3};
        s.data.resize(static_cast<size_t>(orb::win::shapedatasize(header)));
        for (size_t b = 0; b < s.data.size(); ++b)
            s.data[b] = static_cast<uint8_t>(b * 29 + i);
        // Even-numbered shapes get a colour table, and the kind advances with each of them: shape
        // 4 takes tables[2], 0x24. It has 16 entries with four bytes set aside for each.
        if (i % 2 == 0) {
            const uint8_t table = tables[i / 2 % std::size(tables)];
            s.cluttype = table;
            s.clutentries = 16;
            s.clut.assign(16 * 4, static_cast<uint8_t>(0x35 + i));
        }
        // Every third shape is packed, after its data has been filled in at full size. Shapes 0, 6
        // and 12 thus have both packed data and a colour table.
        if (i % 3 == 0) {
            s.data = assetgen::pack_lz(s.data);
            s.packed = true;
        }
        shapes.push_back(s);
    }
    seed("shape_file_fuzz", "every_type", orb::win::writeshapefile(shapes));
    // Shape 2 is neither odd nor a multiple of three, so this file has one unpacked shape with a
    // colour table.
    seed("shape_file_fuzz", "one", orb::win::writeshapefile({shapes[2]}));
    // The viewer's blocks: an image file ("SHPI"), a raw shape whose size matches its header, other bytes.
    std::vector<uint8_t> image_file = orb::win::writeshapefile(shapes);
    // Only the fourth byte of the tag is changed; the shapes behind it stay as written.
    image_file[3] = 'I';
    seed("memmap_view_fuzz", "shape_file", image_file);
    // Shape 4 is one that was not packed, so its data still has the size its header implies.
    seed("memmap_view_fuzz", "raw_shape", orb::win::writeshape(shapes[4]));
    seed("memmap_view_fuzz", "text",
         std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 's', 'h', 'a', 'p', 'e'});
}

// Font files of the library: 1- and 4-bit sheets, single- and two-byte codes.
void library_fonts() {
    orb::win::FontSpec font;
    font.ascent = 7;
    font.descent = 2;
    font.sheetwidth = 40;
    font.sheetheight = 8;
    // Five cells of 8 pixels side by side fill the 40-pixel sheet exactly: code 32 starts at 0 and
    // code 36 at 32.
    for (uint16_t code = 32; code < 37; ++code)
        font.glyphs.push_back({code, 7, 8, static_cast<uint16_t>((code - 32) * 8), 0, 8, 0, 0});
    // Gives 0 or 1, as a one-bit sheet can hold no more. The four-bit sheet below gets values up
    // to 15.
    font.pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>((x * 3 + y) % 5 == 0); };
    seed("lib_font_fuzz", "one_bit", orb::win::writefontfile(font));
    font.sheettype = 0x7A;
    font.pixel = [](int32_t x, int32_t y) { return static_cast<uint32_t>((x + y) % 16); };
    seed("lib_font_fuzz", "four_bit", orb::win::writefontfile(font));
    // Both codes are above 255 and need the two-byte form. The four-bit sheet set above stays in
    // use, with its first two cells as glyphs.
    font.flags = orb::win::FONT_TWO_BYTE_CODES;
    font.glyphs = {{0x8140, 7, 8, 0, 0, 8, 0, 0}, {0x8260, 7, 8, 8, 0, 8, 1, -1}};
    seed("lib_font_fuzz", "two_byte", orb::win::writefontfile(font));
}

// Small movies as the movie family writes them: silent and with sound, and the intro's first second.
void movies() {
    using namespace assetgen;
    const auto small = [](int32_t frames, bool sound) {
        MovieSpec spec;
        spec.width = 48;
        spec.height = 32;
        spec.frames = frames;
        spec.key_every = 4;
        // Even and odd frames show quite different pictures, so the frames between the keys have
        // large changes to code.
        spec.picture = [](int32_t k) {
            return sample_picture(k % 2 == 0 ? SamplePicture::DiscsAndBars : SamplePicture::Gradients, 48,
                                  32);
        };
        // Silence in two interleaved channels at 22050, for frames shown 15 a second: 9 frames
        // need 22050 * 2 * 9 / 15 = 26460 samples.
        if (sound)
            spec.sound.assign(static_cast<size_t>(22050 * 2 * frames / 15), 0);
        return write_chunks(movie_chunks(spec));
    };
    seed("movie_fuzz", "silent", small(6, false));
    seed("movie_fuzz", "sound", small(9, true));
    MovieSpec intro = intro_spec();
    // Frames and sound are cut together: 15 frames last one second, and 22050 * 2 samples are one
    // second in stereo.
    intro.frames = 15;
    intro.sound.resize(static_cast<size_t>(22050 * 2));
    seed("movie_fuzz", "intro_second", write_chunks(movie_chunks(intro)));
}

// The builder's hardware font descriptions.
void hw_fonts() {
    for (const assetgen::HwFontFace& face : assetgen::hw_font_faces()) {
        std::string name = face.name;
        // Keeps what follows the last backslash, so that the seed's name has no folder in it.
        // Without a backslash rfind gives npos, npos + 1 wraps to 0 and the whole name is kept.
        name = name.substr(name.rfind('\\') + 1);
        seed("hw_font_fuzz", name,
             orb::hwdisplay::encode_hw_font_description(assetgen::build_hw_font(face).description));
    }
}

// Takes the output folder as its one argument and returns 2 without writing anything if the count
// is wrong. The writers run one after another in one process and share the project's global state,
// so one that needs a certain state sets it up itself.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    root = argv[1];
    // Comes after the root is set and before the first writer, as the writers call into the
    // project's own code.
    orbfuzz::set_up();
    pictures();
    ground_pictures();
    meshes();
    replays();
    sprite_sets();
    fonts();
    hw_fonts();
    sounds();
    texts();
    settings();
    device_config();
    hw_pictures();
    controllers();
    competitions();
    gen_sprites();
    formation();
    saved_games();
    squad_files();
    videos();
    animations();
    models();
    coded_texts();
    library();
    input_scripts();
    kits();
    hints();
    patches();
    sound_decoder_inputs();
    sound_chunk_files();
    shape_files();
    library_fonts();
    movies();
    std::printf("fuzz_seeds: %d seeds in %s\n", written, root.c_str());
    return 0;
}
