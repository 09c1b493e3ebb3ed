/*
 * Builds small mesh texts, most of them with encode_x_mesh, stores them in a temporary install
 * directory and checks what the reader makes of them. One route stops after read_x_model, which
 * parses the file; the other goes through load_x_model, which also fits textures, merges
 * triangles, marks duplicate vertices and sizes the clipping buffers. Both fill the one model the
 * fixture owns, so a test that loads again frees the model first. Broken input surfaces as a
 * FatalError, and the tests tell the faults apart by sub_code or tag.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/bmp.h"
#include "host/paths.h"
#include "matchdisplay/x_model.h"
#include "matchdisplay/x_model_writer.h"
#include "platform/mesh_device.h"
#include "support/support.h"

using namespace orb::matchdisplay;
using namespace orb::platform;
using orb::base::FatalError;

namespace {

// Passed to the reader so that coordinates come out with the values written in the file.
constexpr double UNIT[3] = {1, 1, 1};
constexpr int32_t VIEW[5] = {0, 0, 480, 640, 0};

// A square of two triangles on one material, its corners numbered round.
XMeshSource square(const std::string& texture = "") {
    XMeshSource mesh;
    mesh.vertices = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}};
    mesh.triangles = {{0, 1, 2}, {0, 2, 3}};
    // One entry serves both triangles, because a triangle beyond the list's end takes the last
    // listed material.
    mesh.face_materials = {0};
    mesh.materials = {{0.5f, 0.25f, 1.0f, texture}};
    mesh.texture_coords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    return mesh;
}

// Gives each test a fresh install directory and display state. TearDown frees the model whatever
// happened, so free_x_model has to cope with a model that was never loaded, was left half loaded
// by a fault, or has already been freed.
class XModel : public testing::Test {
protected:
    void SetUp() override {
        // The display state is global, so anything an earlier test left in it would otherwise
        // reach this one.
        mesh_display = MeshDisplayState{};
        // The relative name "mesh\m.x" is looked up under this directory, where install.write puts
        // "mesh/m.x".
        host::set_install_dir(install.path());
    }
    void TearDown() override {
        free_x_model(&model);
        host::reset_paths();
    }

    // Writes the text as "mesh\m.x" and reads it in floating or integer mode.
    void read(const std::string& text, int integer = 1) {
        install.write("mesh/m.x", text);
        // Overwrites the model without freeing it, so a caller reading a second file must call
        // free_x_model first or the earlier blocks are lost.
        model = x_model_data{};
        read_x_model(&model, "mesh\\m.x", UNIT, integer);
    }
    // Returns 1 for a usable mesh and 0 for one that is refused without a fault. Unlike read, it
    // does not reset the model itself.
    int load(const std::string& text) {
        install.write("mesh/m.x", text);
        return load_x_model(&model, "mesh\\m.x", VIEW, UNIT, 1);
    }
    void bitmap(const std::string& name, int32_t width, int32_t height) {
        std::vector<uint8_t> pixels(static_cast<size_t>(width * height));
        // The values wrap at 256, so a 100 x 60 picture repeats the ramp.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>(i);
        const std::vector<uint8_t> file =
            orb::gfx2d::encode_bmp(pixels.data(), width, height, width, nullptr);
        install.write("mesh/" + name, std::string(file.begin(), file.end()));
    }
    // The fault a file's load ends with, 0 when it loads.
    uint32_t fault_of(const std::string& text) {
        try {
            // Freeing first lets calls follow one another: a fault leaves a partly filled model
            // behind, and the next call or TearDown releases it.
            free_x_model(&model);
            load(text);
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, 0);
            // A fault without a sub code becomes 0xFFFF, since a plain 0 would read as a
            // successful load.
            return error.sub_code == 0 ? 0xFFFF : error.sub_code;
        }
        // The result of load is not looked at, so a mesh refused with 0 also ends here.
        return 0;
    }

    orbtest::TempDir install;
    x_model_data model;
};

} // namespace

TEST_F(XModel, WrittenMeshesReadBackEqual) {
    XMeshSource mesh;
    mesh.vertices = {{1, 2, 3}, {-40.5, 7, 1e3}, {5, -6, 0.25}, {12, 12, 12}};
    mesh.triangles = {{0, 1, 2}, {2, 1, 3}, {3, 0, 1}};
    mesh.face_materials = {1, 0, 2};
    mesh.materials = {{0.1f, 0.2f, 0.3f, "a.bmp"}, {1, 1, 1, "bb.bmp"}, {0.75f, 0.5f, 0.125f, ""}};
    mesh.texture_coords = {{0, 0}, {0.5, 1}, {1.25, -0.5}, {0.1, 0.9}};
    // Floating mode keeps fractions such as -40.5 and 0.25, which is why the vertices can be
    // compared exactly through doubles().
    read(encode_x_mesh(mesh), 0);
    ASSERT_EQ(model.vertex_count, 4);
    for (int i = 0; i < 4; ++i)
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(model.doubles()[i * 3 + axis], mesh.vertices[i][axis]) << i << "," << axis;
    ASSERT_EQ(model.triangle_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(model.triangle_data[i].material, mesh.face_materials[i]);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(model.triangle_data[i].vertex[k], mesh.triangles[i][k]);
    }
    ASSERT_EQ(model.material_count, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(model.texture_data[i].red, mesh.materials[i].red);
        EXPECT_FLOAT_EQ(model.texture_data[i].blue, mesh.materials[i].blue);
        EXPECT_EQ(std::string(model.texture_data[i].texture_name), mesh.materials[i].texture);
    }
    EXPECT_EQ(model.texture_data[2].material_desc.ramp_size, 1u);
    ASSERT_EQ(model.texture_coord_count, 4);
    for (int i = 0; i < 4; ++i) {
        // Coordinates are held in 16.16 and cut towards zero: 1.25 becomes 81920, -0.5 becomes
        // -32768 and 0.1 becomes 6553. No texture size enters yet, as fitting belongs to
        // load_x_model.
        EXPECT_EQ(model.texture_coord_data[i].u, static_cast<int32_t>(mesh.texture_coords[i][0] * 65536));
        EXPECT_EQ(model.texture_coord_data[i].v, static_cast<int32_t>(mesh.texture_coords[i][1] * 65536));
    }
    EXPECT_EQ(model.max_x, 12);
    // The largest third coordinate is the 1e3 of the second vertex.
    EXPECT_EQ(model.max_z, 1000);
    EXPECT_STREQ(model.directory, "mesh");
    // An untextured material before a textured one would take its texture: the writer refuses it.
    std::swap(mesh.materials[0], mesh.materials[2]);
    EXPECT_EQ(encode_x_mesh(mesh), "");
}

TEST_F(XModel, ReaderEdgeCases) {
    // The file's first and third axes are exchanged: (1, 2, 3) is stored as (3, 2, 1).
    read("Mesh {\n3;\n1;2;3;,\n4;5;6;,\n7;8;9;;\n1;\n3;0,1,2;;\nMeshMaterialList {\n1;\n1;\n0;;\n"
         "Material {\n1;1;1;1;;\n}\n}\nMeshNormals {\n0;\n}\nMeshTextureCoords {\n0;\n}\n}\n");
    EXPECT_EQ((std::vector<int32_t>{model.ints(), model.ints() + 3}), (std::vector<int32_t>{3, 2, 1}));
    free_x_model(&model);

    // A short face-material list: the others take the last listed material.
    XMeshSource mesh = square();
    mesh.vertices.push_back({50, 50, 50});
    mesh.triangles = {{0, 1, 2}, {0, 2, 3}, {1, 2, 4}, {2, 3, 4}};
    mesh.materials.push_back({1, 0, 0, ""});
    // Two entries for four triangles: they take materials 1, 0, 0 and 0.
    mesh.face_materials = {1, 0};
    mesh.texture_coords.push_back({0, 0});
    read(encode_x_mesh(mesh));
    EXPECT_EQ(model.triangle_data[1].material, 0);
    EXPECT_EQ(model.triangle_data[2].material, 0);
    EXPECT_EQ(model.triangle_data[3].material, 0);
    free_x_model(&model);

    // A first material without a texture of its own takes the next one in the file, past the next
    // material's header: that material then finds no header of its own.
    try {
        // The search for the first material's texture runs on to "late.bmp", inside the second
        // material. Reading resumes after that point, so the search for the second "Material {"
        // fails.
        read("Mesh {\n3;\n0;0;0;,\n1;0;0;,\n0;0;1;;\n1;\n3;0,1,2;;\nMeshMaterialList {\n2;\n1;\n0;;\n"
             "Material {\n1;0;0;1;;\n}\nMaterial {\n0;1;0;1;;\nTextureFilename {\n\"late.bmp\";\n}\n}\n}\n"
             "MeshNormals {\n0;\n}\nMeshTextureCoords {\n3;\n0;0;,\n0;0;,\n0;0;;\n}\n}\n");
        ADD_FAILURE() << "the second material has no header left";
    } catch (const FatalError& error) {
        EXPECT_EQ(error.sub_code, X_NO_MATERIAL);
    }
    // The fault leaves what was already read in the model, so the name taken by the first material
    // can still be checked.
    EXPECT_STREQ(model.texture_data[0].texture_name, "late.bmp");
}

TEST_F(XModel, TexturesAreFittedToTheirSquareSurface) {
    bitmap("t.bmp", 100, 60);
    XMeshSource mesh = square("t.bmp");
    ASSERT_EQ(load(encode_x_mesh(mesh)), 1);
    const MeshMaterial& material = model.texture_data[0];
    // The surface is 128 texels square, so the scales are 128 / 100 and 128 / 60. Coordinates are
    // divided by them: 65536 / 1.28 = 51200.
    EXPECT_FLOAT_EQ(material.u_scale, 1.28f);
    EXPECT_FLOAT_EQ(material.v_scale, 128.0f / 60);
    // (1.0, 1.0) becomes (0.78125, 0.46875) in 16.16, once.
    EXPECT_EQ(model.texture_coord_data[2].u, 51200);
    // 128 / 60 held in a float makes it a hair under.
    EXPECT_NEAR(model.texture_coord_data[2].v, 30720, 1);
    EXPECT_EQ(model.vertex_work[2].u, 51200);
    // Corner 2 belongs to both triangles. Dividing it once for each would give 51200 / 1.28 =
    // 40000, and the mark records that it has been done.
    EXPECT_EQ(model.texture_coord_data[2].scaled, 1);
}

TEST_F(XModel, CoplanarPairsMergeIntoQuads) {
    // (a, b, c) and (b, a, d) facing the same way become (c, a, d, b).
    XMeshSource mesh;
    mesh.vertices = {{0, 0, 0}, {100, 0, 0}, {50, 0, 80}, {50, 0, -80}};
    // The shared edge runs 0 to 1 in the first triangle and 1 to 0 in the second, which is how two
    // triangles facing the same way meet.
    mesh.triangles = {{0, 1, 2}, {1, 0, 3}};
    mesh.face_materials = {0};
    mesh.materials = {{1, 1, 1, ""}};
    mesh.texture_coords.assign(4, {0, 0});
    ASSERT_EQ(load(encode_x_mesh(mesh)), 1);
    ASSERT_EQ(model.quad_count, 1);
    EXPECT_EQ(model.triangle_count, 0);
    // With a = 0, b = 1, c = 2 and d = 3, the order (c, a, d, b) gives 2, 0, 3, 1.
    EXPECT_EQ((std::vector<int32_t>(model.quad_data[0].vertex, model.quad_data[0].vertex + 4)),
              (std::vector<int32_t>{2, 0, 3, 1}));
    EXPECT_EQ(model.clipped_triangle_capacity, 1);
    free_x_model(&model);

    // Back to back on the same edge: not merged.
    mesh.triangles = {{0, 1, 2}, {0, 1, 3}};
    ASSERT_EQ(load(encode_x_mesh(mesh)), 1);
    EXPECT_EQ(model.quad_count, 0);
    EXPECT_EQ(model.triangle_count, 2);
    free_x_model(&model);

    // A fan of coplanar triangles round one corner: the first pairs with every neighbour, and the
    // buffers hold every quad and polygon that makes.
    mesh.vertices = {{0, 0, 0}, {100, 0, 0}, {100, 0, 100}, {0, 0, 100}, {-100, 0, 100}, {-100, 0, 0}};
    mesh.triangles = {{0, 2, 1}, {0, 3, 2}, {0, 4, 3}, {0, 5, 4}};
    mesh.texture_coords.assign(6, {0, 0});
    ASSERT_EQ(load(encode_x_mesh(mesh)), 1);
    EXPECT_GE(model.quad_count, 2);
    // The capacity follows the counts left after merging, one polygon for each remaining triangle
    // or quad.
    EXPECT_EQ(model.clipped_triangle_capacity, model.triangle_count + model.quad_count);
}

TEST_F(XModel, OneTriangleIsRefusedAndDuplicatesAreMarked) {
    XMeshSource mesh = square();
    // A single triangle is refused by return value, not by a fault, and before the clipping
    // buffers exist. The parsed part of the model still has to be freed.
    mesh.triangles.pop_back();
    EXPECT_EQ(load(encode_x_mesh(mesh)), 0);
    EXPECT_EQ(model.clipped_vertex_data, nullptr);
    EXPECT_EQ(model.clipped_triangle_data, nullptr);
    free_x_model(&model);

    mesh = square();
    mesh.vertices.push_back({100, 0, 0}); // as vertex 1
    mesh.vertices.push_back({100, 0, 0});
    mesh.triangles.push_back({4, 2, 3});
    // The list grows with the vertices, because load_x_model faults when there are too few texture
    // coordinates.
    mesh.texture_coords.assign(6, {0, 0});
    ASSERT_EQ(load(encode_x_mesh(mesh)), 1);
    for (const int v : {4, 5}) {
        // A duplicate's three coordinates are replaced by the mark, the index of the first equal
        // vertex and 0. Vertex 5 therefore points to 1, not to 4.
        EXPECT_EQ(model.ints()[v * 3], DUPLICATE_MARK);
        EXPECT_EQ(model.ints()[v * 3 + 1], 1);
        EXPECT_EQ(model.ints()[v * 3 + 2], 0);
    }
    EXPECT_EQ(model.ints()[3], 100);
    // Duplicates still count towards the capacity: all six vertices are included, not the four
    // distinct ones.
    EXPECT_EQ(model.clipped_vertex_capacity, 6 * CLIPPED_VERTICES_PER_VERTEX);
}

TEST_F(XModel, BadFilesFailWithCodeZero) {
    const std::string good = encode_x_mesh(square());
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        const size_t at = text.find(from);
        // Guards against a change in the writer's layout: without a match there is no edit to
        // test, and replace throws std::out_of_range for this position.
        EXPECT_NE(at, std::string::npos) << from;
        // Only the first match changes, so patterns carry enough spacing and neighbouring text to
        // hit the intended place.
        return text.replace(at, from.size(), to);
    };
    // The unedited text must load, or the faults below could not be put down to the edits.
    ASSERT_EQ(fault_of(good), 0u);
    struct Case {
        std::string text;
        uint32_t fault;
    } cases[] = {
        {replaced("Mesh {", "Mesh  {"), X_NO_MESH},
        {replaced(" 4;\n", " -4;\n"), X_BAD_COUNT},
        {replaced(" 4;\n", " 400000;\n"), X_BAD_COUNT},
        {replaced(" 3;0,1,2;", " 4;0,1,2;"), X_FACE_NOT_TRIANGLE},
        {replaced(" 3;0,1,2;", " 3;0,1,4;"), X_VERTEX_INDEX},
        {replaced(" 3;0,1,2;", " 3;0,-1,2;"), X_VERTEX_INDEX},
        {replaced("  1;\n  1;\n  0;\n", "  1;\n  3;\n  0,0,0;\n"), X_FACE_MATERIAL_COUNT},
        // A zero-length list would read triangle -1.
        {replaced("  1;\n  1;\n  0;\n", "  1;\n  0;\n"), X_FACE_MATERIAL_COUNT},
        {replaced("  1;\n  1;\n  0;\n", "  1;\n  1;\n  1;\n"), X_MATERIAL_INDEX},
        {replaced("MeshMaterialList", "MeshMaterialLst"), X_NO_MATERIAL_LIST},
        {replaced("Material {", "Materal {"), X_NO_MATERIAL},
        {replaced("MeshNormals", "MeshNormal"), X_NO_NORMALS},
        {replaced("MeshTextureCoords", "MeshTextureCoord"), X_NO_TEXTURE_COORDS},
        {replaced("  4;\n  0;0;", "  3;\n  0;0;"), X_TOO_FEW_TEXTURE_COORDS},
        {replaced("0;0;0;,", "1e40;0;0;,"), X_VALUE_OUT_OF_RANGE},
        {replaced("0;0;0;,", "0;0;12345678;,"), X_VALUE_OUT_OF_RANGE},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fault_of(c.text), c.fault) << c.text;
    // A path or texture name longer than its field.
    try {
        // No such file is written: the length of the path has to be rejected before the file is
        // looked for.
        load_x_model(&model, (std::string(300, 'd') + "\\m.x").c_str(), VIEW, UNIT, 1);
        ADD_FAILURE();
    } catch (const FatalError& error) {
        EXPECT_EQ(error.sub_code, X_NAME_TOO_LONG);
    }
    XMeshSource named = square(std::string(300, 'n') + ".bmp");
    EXPECT_EQ(fault_of(encode_x_mesh(named)), X_NAME_TOO_LONG);
    // Texture coordinates are counted before any is fitted to a texture.
    bitmap("t.bmp", 16, 16);
    XMeshSource few = square("t.bmp");
    // One coordinate for four vertices: fitting before counting would index past the end of the
    // list.
    few.texture_coords.resize(1);
    EXPECT_EQ(fault_of(encode_x_mesh(few)), X_TOO_FEW_TEXTURE_COORDS);
}

TEST_F(XModel, BadTexturesFailWithTheirTags) {
    XMeshSource mesh = square("t.bmp");
    const std::string text = encode_x_mesh(mesh);
    struct Case {
        // Offset into the BMP file. Byte 28 is the low byte of the bit count, 0 the first
        // signature letter, 19 the second byte of the width (16 becomes 16 + 8 * 256 = 2064) and
        // 25 the top byte of the height, where 0x80 makes it negative.
        size_t at;
        uint8_t value;
        const char* tag;
    } cases[] = {{28, 4, "colour_bit_depth > 8"},
                 {0, 'X', "bitmap_file_header.bfType != BITMAP_FILE_TYPE"},
                 {19, 8, "bitmap size"},
                 {25, 0x80, "bitmap size"}};
    for (const Case& c : cases) {
        std::vector<uint8_t> pixels(16 * 16, 3);
        std::vector<uint8_t> file = orb::gfx2d::encode_bmp(pixels.data(), 16, 16, 16, nullptr);
        file[c.at] = c.value;
        install.write("mesh/t.bmp", std::string(file.begin(), file.end()));
        free_x_model(&model);
        // Taken once the previous model is gone, so the count after the failed load and its free
        // must come back to this number.
        const uint32_t before = orb::base::tracked_block_count();
        try {
            load(text);
            ADD_FAILURE() << c.tag;
        } catch (const FatalError& error) {
            EXPECT_EQ(error.code, 0);
            EXPECT_EQ(error.tag, c.tag);
        }
        // The refused texture's file goes back with the rest of the model.
        free_x_model(&model);
        EXPECT_EQ(orb::base::tracked_block_count(), before) << c.tag;
    }
}

TEST_F(XModel, MaterialColoursAreHeldToOne) {
    XMeshSource mesh = square();
    // One value above the range, one below and one inside it: they become 1, 0 and 0.5.
    mesh.materials[0] = {2.0f, -1.0f, 0.5f, ""};
    ASSERT_EQ(load(encode_x_mesh(mesh)), 1);
    const host::ColourValue& diffuse = model.texture_data[0].material_desc.diffuse;
    EXPECT_EQ(diffuse.red, 1.0f);
    EXPECT_EQ(diffuse.green, 0.0f);
    EXPECT_EQ(diffuse.blue, 0.5f);
}

TEST_F(XModel, FreeingGivesEveryBlockBack) {
    bitmap("t.bmp", 16, 16);
    const uint32_t blocks = orb::base::tracked_block_count();
    // Repeating the cycle shows that a freed model can be loaded again without being reset, and
    // that no round leaves a block behind.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(load(encode_x_mesh(square("t.bmp"))), 1);
        free_x_model(&model);
        EXPECT_EQ(orb::base::tracked_block_count(), blocks);
        // The pointer is cleared as well as freed, which matters because TearDown frees the same
        // model again.
        EXPECT_EQ(model.vertex_work, nullptr);
    }
}
