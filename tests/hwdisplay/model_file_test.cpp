/*
 * Checks the model file format from both sides: what write_model_file puts out, read_model must
 * take back, and damaged or impossible files must be refused with nothing left in the model.
 * sample_model builds a small valid model that most tests write to bytes, alter in one place and
 * read again, so a refusal points at that one change. The load and copy tests also compare the
 * tracked heap before and after, as both paths must give back what they take.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/heap.h"
#include "host/paths.h"
#include "hwdisplay/model_file.h"
#include "platform/binary_io.h"
#include "support/support.h"

namespace {

using namespace orb::hwdisplay;

ModelMesh box_mesh(const char* bone) {
    ModelMesh mesh;
    mesh.texture_name = "PLAYER.TGA";
    mesh.second_name = "part";
    mesh.bone_name = bone;
    // Distinct values, so a shifted field shows: pivot() must start at element 9, which is 4.5.
    for (int i = 0; i < 15; ++i)
        mesh.vectors[i] = static_cast<float>(i) * 0.5f;
    mesh.vertices = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    mesh.vertex_count = 3;
    mesh.colours = {1, 0.5f, 0};
    mesh.colour_count = 1;
    // Three vertex indexes and a fourth word of 7, which is larger than any vertex index here and
    // so is not range-checked as one.
    mesh.faces = {0, 1, 2, 7};
    mesh.face_count = 1;
    mesh.texcoords = {0, 0, 1, 0, 0, 1};
    mesh.texcoord_count = 3;
    mesh.group = 4;
    return mesh;
}

// Fills a list only when its flag is set, because the file holds those lists only then and a round
// trip could not give them back otherwise.
ModelData sample_model(uint8_t version, bool t, bool g, bool b, bool n) {
    ModelData model;
    model.version = version;
    model.flag_a = 1;
    model.flag_t = t ? 1 : 0;
    model.flag_g = g ? 1 : 0;
    model.flag_b = b ? 1 : 0;
    model.flag_n = n ? 1 : 0;
    // Nonzero, to show that the reserved words are kept.
    model.reserved[1] = 77;
    model.further = 9;
    model.meshes = {box_mesh("VICON01"), box_mesh("WEAPON")};
    model.mesh_count = 2;
    if (g) {
        PointGroup group;
        group.points.resize(1);
        group.points[0].values[3] = 2.5f;
        group.points[0].name = "spot";
        group.point_count = 1;
        model.groups = {group};
        model.group_count = 1;
    }
    if (b) {
        // One entry for each of the two meshes. Only the second is filled, so mixing up the two
        // would show.
        model.extras.resize(2);
        model.extras[1].floats[1] = {1, 2, 3, 4};
        model.extras[1].words[1] = {99};
        model.extras[1].counts[1] = 1;
    }
    SkinPart part;
    part.texture_name = "SKIN.TGA";
    part.pass = 3;
    // Skin vertex i is vertex vertex_indices[i] of mesh mesh_indices[i]: the first is vertex 2 of
    // mesh 0, the other two are vertices 0 and 1 of mesh 1.
    part.mesh_indices = {0, 1, 1};
    part.vertex_indices = {2, 0, 1};
    part.vertex_count = 3;
    if (n)
        part.normals = {0, 1, 0, 0, 1, 0, 0, 1, 0};
    if (t)
        part.texcoords = {0.25f, 0.5f, 1, 1, 0, 0};
    part.triangles = {0, 1, 2};
    part.triangle_count = 1;
    model.parts = {part};
    model.part_count = 1;
    // The variant table picks texture coordinates, which only flag T gives.
    if (version >= 2 && t) {
        TexCoordVariant table;
        // The table replaces texture coordinate 2 of mesh 1 with one of two sets, (0.1, 0.2) or
        // (0.7, 0.8). The first word of an option is its name and the words after it are the
        // choices: short is 0 and long is 1.
        table.target_index = 1;
        table.target_kind = 0;
        table.option_names = {"hair short long"};
        table.option_count = 1;
        table.strides = {1, 2};
        table.coord_indices = {2};
        table.coord_count = 1;
        table.coord_sets = {0.1f, 0.2f, 0.7f, 0.8f};
        model.variants = {table};
        model.variant_count = 1;
        model.options = {"hair short long"};
        model.option_count = 1;
    }
    return model;
}

// Hands back the model even after a refusal; a caller that cares passes ok.
ModelData read_back(const std::vector<uint8_t>& bytes, bool* ok = nullptr) {
    ModelData model;
    const bool read = read_model(model, bytes);
    if (ok != nullptr)
        *ok = read;
    return model;
}

TEST(ModelFile, RoundTripsEveryHeaderForm) {
    // Five bits cover both versions with all flag combinations. Form 21 = 16 + 4 + 1 is version 2
    // with T and B.
    for (int form = 0; form < 32; ++form) {
        const uint8_t version = (form & 16) != 0 ? 2 : 1;
        const bool t = (form & 1) != 0, g = (form & 2) != 0, b = (form & 4) != 0, n = (form & 8) != 0;
        const ModelData model = sample_model(version, t, g, b, n);
        const std::vector<uint8_t> bytes = write_model_file(model);
        bool ok = false;
        const ModelData back = read_back(bytes, &ok);
        ASSERT_TRUE(ok) << form;
        // Writing the model again and comparing bytes covers the fields that have no check of
        // their own below.
        EXPECT_EQ(write_model_file(back), bytes) << form;
        EXPECT_EQ(back.reserved[1], 77);
        EXPECT_EQ(back.meshes[1].bone_name, "WEAPON");
        EXPECT_EQ(back.meshes[1].pivot()[0], 4.5f);
        // The mesh's group number is in the file only with flag G; without it the reader gives
        // 65535 and not the 4 set in box_mesh.
        EXPECT_EQ(back.meshes[0].group, g ? 4 : 65535) << form;
        EXPECT_EQ(back.meshes[0].texcoords.size(), t ? 6u : 0u) << form;
        EXPECT_EQ(back.parts[0].normals.size(), n ? 9u : 0u) << form;
        EXPECT_EQ(back.extras.size(), b ? 2u : 0u) << form;
        EXPECT_EQ(back.variants.size(), version >= 2 && t ? 1u : 0u) << form;
        if (b) {
            EXPECT_EQ(back.extras[1].words[1], std::vector<uint32_t>{99});
        }
    }
}

TEST(ModelFile, ReadsCountsAndNamesAsTheFileGives) {
    ModelData model = sample_model(1, true, false, false, false);
    // Version 1 has no variant or option lists after the skin parts, so with no parts the count
    // ends the file.
    model.parts.clear();
    std::vector<uint8_t> bytes = write_model_file(model);
    // The skin-part count is the last word: above 32767 it reads as an empty list.
    bytes[bytes.size() - 2] = 0x10;
    // Low byte first, the word is 0x8010 = 32784, which is -32752 as a signed 16-bit number.
    bytes[bytes.size() - 1] = 0x80;
    ModelData back = read_back(bytes);
    EXPECT_LT(back.part_count, 0);
    EXPECT_TRUE(back.parts.empty());

    // A name still open at the end of the file ends there.
    ModelData named = sample_model(2, true, false, false, false);
    // option_count still says 1, yet two options come back, so the count in the file follows the
    // list.
    named.options = {"hair short long", "tail"};
    bytes = write_model_file(named);
    // Removes the terminator of "tail", the last byte of the file.
    bytes.pop_back();
    back = read_back(bytes);
    ASSERT_EQ(back.options.size(), 2u);
    EXPECT_EQ(back.options[1], "tail");

    // Long names are cut to their fields.
    named.meshes[0].second_name = std::string(40, 's');
    named.meshes[0].bone_name = std::string(40, 'b');
    named.meshes[0].texture_name = std::string(300, 't');
    back = read_back(write_model_file(named));
    // The three fields have different limits, and 40 and 300 characters are beyond them.
    EXPECT_EQ(back.meshes[0].second_name.size(), 23u);
    EXPECT_EQ(back.meshes[0].bone_name.size(), 25u);
    EXPECT_EQ(back.meshes[0].texture_name.size(), 255u);
}

TEST(ModelFile, RefusesBadHeadersAndIndexesOutOfRange) {
    orbtest::TempDir install;
    host::set_install_dir(install.path());
    // Applies one change to a fresh valid model. The magic and version cases change the bytes
    // afterwards instead.
    auto with = [](auto change) {
        ModelData model = sample_model(2, true, false, false, false);
        change(model);
        return write_model_file(model);
    };
    std::vector<uint8_t> bad_magic = with([](ModelData&) {});
    bad_magic[0] = 'X';
    std::vector<uint8_t> version_zero = with([](ModelData&) {});
    // The version is the byte straight after the three letters of the magic.
    version_zero[3] = 0;
    // The index cases go one past the end: 3 where there are three vertices or texture
    // coordinates, 2 where there are two meshes. The last case is a list of 41 meshes.
    const std::vector<uint8_t> cases[] = {
        bad_magic,
        version_zero,
        with([](ModelData& m) { m.meshes[0].faces[1] = 3; }),
        with([](ModelData& m) { m.parts[0].mesh_indices[0] = 2; }),
        with([](ModelData& m) { m.parts[0].vertex_indices[0] = 3; }),
        with([](ModelData& m) { m.parts[0].triangles[2] = 3; }),
        with([](ModelData& m) { m.variants[0].target_index = 2; }),
        with([](ModelData& m) { m.variants[0].coord_indices[0] = 3; }),
        with([](ModelData& m) { m.meshes.resize(41, box_mesh("HEAD")); }),
    };
    // Counted after the cases are built, so a difference later comes from a load that kept a
    // block.
    const uint32_t blocks = orb::base::tracked_block_count();
    int index = 0;
    for (const auto& bytes : cases) {
        install.write("m.tfk", std::string(bytes.begin(), bytes.end()));
        ModelData model;
        EXPECT_EQ(load_model_file(model, "m.tfk"), 0) << index;
        EXPECT_TRUE(model.meshes.empty()) << index;
        ++index;
    }
    ModelData model;
    EXPECT_EQ(load_model_file(model, "missing.tfk"), 0);
    EXPECT_EQ(orb::base::tracked_block_count(), blocks);
    const auto good = with([](ModelData&) {});
    install.write("m.tfk", std::string(good.begin(), good.end()));
    // The model that failed to load just before is used again, so a failure must leave it fit for
    // another load.
    EXPECT_EQ(load_model_file(model, "m.tfk"), 1);
    free_model_file(model);
    EXPECT_TRUE(model.meshes.empty());
    // The install folder is a global setting and the temporary one goes away with this test.
    host::set_install_dir("");
}

// A header of the given version and flags (A, B, N, T, G), followed by `rest`.
std::vector<uint8_t> header_then(uint8_t version, std::initializer_list<uint16_t> flags,
                                 std::initializer_list<uint16_t> rest) {
    orb::platform::ByteWriter out;
    out.bytes("TFK", 3);
    out.u8(version);
    for (uint16_t flag : flags)
        out.u16(flag);
    // These eight bytes include the mesh count, so there are no meshes and `rest` starts at the
    // point groups with flag G, or at the skin parts without it.
    out.zeros(8);
    for (uint16_t word : rest)
        out.u16(word);
    return out.take();
}

// A model of two meshes and nothing after them, then `rest` from the skin-part count on.
std::vector<uint8_t> meshes_then(uint8_t version, std::initializer_list<uint16_t> rest) {
    ModelData model = sample_model(version, true, false, false, false);
    model.parts.clear();
    model.variants.clear();
    model.options.clear();
    std::vector<uint8_t> bytes = write_model_file(model);
    // Cuts off the counts of the empty lists, two bytes each: parts, variants and options in
    // version 2, parts alone in version 1.
    bytes.erase(bytes.end() - (version >= 2 ? 6 : 2), bytes.end());
    orb::platform::ByteWriter out;
    for (uint16_t word : rest)
        out.u16(word);
    const std::vector<uint8_t> tail = out.take();
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// The words of `rest` need not line up with the fields. In the part case the bytes after the count
// are 00, 00 00, ff 7f: an empty name, pass 0 and a vertex count of 0x7fff = 32767.
TEST(ModelFile, RefusesCountsTheFileCannotHold) {
    // Each count would make its list at full size out of a few bytes: with many of them, gigabytes.
    const std::vector<uint8_t> cases[] = {
        header_then(1, {0, 0, 0, 0, 1}, {30000}),      // point groups
        header_then(1, {0, 0, 0, 0, 1}, {1, 32767}),   // points of a group
        header_then(1, {0, 0, 0, 0, 0}, {32767}),      // skin parts
        meshes_then(1, {1, 0, 0xff00, 0x7f, 0, 0}),    // vertices of a part (empty name, pass 0)
        meshes_then(2, {0, 20000, 0}),                 // variant tables
        meshes_then(2, {0, 1, 0, 0x7f00, 0x7f, 0, 0}), // options of a variant table
    };
    int index = 0;
    for (const std::vector<uint8_t>& bytes : cases) {
        ModelData model;
        EXPECT_FALSE(read_model(model, bytes)) << index;
        // A refused file must not leave the lists read before the bad count, such as the two
        // meshes of the later cases.
        EXPECT_TRUE(model.meshes.empty() && model.parts.empty() && model.groups.empty() &&
                    model.variants.empty())
            << index;
        ++index;
    }
    // A mesh cut inside its fields, or its vertices.
    ModelData one = sample_model(1, false, false, false, false);
    one.parts.clear();
    const std::vector<uint8_t> whole = write_model_file(one);
    // The number is how much is taken off the end, so the second case keeps just the first 60
    // bytes.
    for (const size_t cut : {size_t{40}, whole.size() - 60}) {
        ModelData model;
        EXPECT_FALSE(read_model(model, std::span(whole).first(whole.size() - cut))) << cut;
    }
}

TEST(ModelFile, AFileCutShortAnywhereIsRefused) {
    // Half a model is not drawn: only the last option text may run to the file's end, as names may.
    const std::vector<uint8_t> whole = write_model_file(sample_model(2, true, true, true, true));
    // Where the text of the only option begins: 15 characters and a terminator before the end. A
    // cut exactly there leaves no text and is refused; one byte more leaves "h" and is accepted.
    const size_t last_text = whole.size() - std::string("hair short long").size() - 1;
    for (size_t size = 0; size < whole.size(); ++size) {
        ModelData model;
        EXPECT_EQ(read_model(model, std::span(whole).first(size)), size > last_text) << size;
    }
}

TEST(ModelFile, VariantCopyChoosesCoordinateSets) {
    ModelData model = sample_model(2, true, true, true, true);
    // Copies live on the tracked heap, so the total must be back at this value once they are
    // freed.
    const size_t before = orb::base::tracked_total_size();
    struct Case {
        std::vector<const char*> options;
        float u; // the copy's texture coordinate 2 of mesh 1
    };
    const Case cases[] = {
        {{"long"}, 0.7f},         // the second value: choice 1
        {{"sh"}, 0.1f},           // a word beginning with the name: choice 0
        {{"none", "long"}, 0.7f}, // the first caller name that matches
        {{"hair"}, 0.0f},         // the option's own name makes no choice: the table is skipped
        {{}, 0.0f},
    };
    for (const Case& c : cases) {
        ModelData* copy =
            copy_model_with_variants(model, c.options.data(), static_cast<int>(c.options.size()));
        // Element 4 is the u of texture coordinate 2. box_mesh sets it to 0, so 0 means that no
        // set was applied.
        EXPECT_EQ(copy->meshes[1].texcoords[4], c.u) << c.options.size();
        // Mesh 0 is not the table's target and keeps its own coordinate whatever is chosen.
        EXPECT_EQ(copy->meshes[0].texcoords[4], 0.0f);
        EXPECT_EQ(copy->version, 0);
        EXPECT_EQ(copy->flag_a, 1);
        // B is cleared along with the extras, whereas G below stays set although the copy has no
        // groups.
        EXPECT_EQ(copy->flag_b, 0);
        EXPECT_EQ(copy->flag_n, 1);
        EXPECT_EQ(copy->flag_t, 1);
        EXPECT_EQ(copy->flag_g, 1);
        EXPECT_EQ(copy->group_count, 0);
        EXPECT_TRUE(copy->groups.empty() && copy->extras.empty() && copy->variants.empty());
        EXPECT_EQ(copy->meshes[0].group, 0);
        EXPECT_EQ(copy->parts[0].normals.size(), 9u);
        free_model_copy(copy);
        // free_model_copy also clears the caller's pointer.
        EXPECT_EQ(copy, nullptr);
    }
    // A set number beyond the table's sets skips it instead of reading past the coordinates.
    model.variants[0].strides = {2, 2};
    const char* long_hair = "long";
    ModelData* copy = copy_model_with_variants(model, &long_hair, 1);
    EXPECT_EQ(copy->meshes[1].texcoords[4], 0.0f);
    free_model_copy(copy);
    EXPECT_EQ(orb::base::tracked_total_size(), before);
}

} // namespace
