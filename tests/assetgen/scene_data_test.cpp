// The 3D ground the builder writes: every folder a match can choose holds its textures, the models load
// through the game's reader, the pitch's textures lie on its tiles where the ground really is, and a
// second run writes the same bytes.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "assetgen/assetgen.h"
#include "assetgen/scene.h"
#include "base/data_set.h"
#include "host/paths.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/model_file.h"
#include "hwdisplay/texture_table.h"
#include "support/support.h"

using namespace orb::hwdisplay;

namespace {

// Builds the scene assets once into a temporary tree, then reads them back through the game's own
// loaders, so that writer and reader are checked against each other. The suite setup fills the
// shared tree; around each test it becomes the install directory and compressed textures are
// switched on, and both settings are put back afterwards so nothing leaks into other tests.
// Because the tree is shared, tests must only read it. One test walks the choices of folder, two
// compare decoded pixels with what should be painted there, and the last builds a second tree to
// compare with the first.
class SceneData : public testing::Test {
protected:
    static void SetUpTestSuite() {
        tree = new orbtest::TempDir;
        // The time is only reported by the first test; no limit is set on it.
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(assetgen::run(tree->path(), {"scene"}), 0);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    static void TearDownTestSuite() {
        delete tree;
        tree = nullptr;
    }
    void SetUp() override {
        host::set_install_dir(tree->path());
        set_compressed_textures(1);
    }
    void TearDown() override {
        set_compressed_textures(0);
        host::set_install_dir("");
    }
    // Models are cached for the life of the process, because the folder test asks for the same few
    // thousands of times. References handed out stay valid as the cache grows, since a std::map
    // never moves its elements. A failed load is reported once and its entry stays in the cache,
    // so callers must still check that there are meshes. EXPECT is used because ASSERT cannot
    // return from a function that yields a value.
    static const ModelData& model(const std::string& path) {
        static std::map<std::string, ModelData> loaded;
        auto found = loaded.find(path);
        if (found == loaded.end()) {
            found = loaded.emplace(path, ModelData{}).first;
            EXPECT_EQ(load_model_file(found->second, path.c_str()), 1) << path;
        }
        return found->second;
    }
    static orbtest::TempDir* tree;
    static double seconds;
};
orbtest::TempDir* SceneData::tree = nullptr;
double SceneData::seconds = 0;

uint32_t stream_value = 0;
// Stands in for the random source with a plain count, so a choice is repeatable: with stream_value
// set to 3, successive calls give 3, 4, 5.
uint32_t stream() {
    return stream_value++;
}

TEST_F(SceneData, EveryChoiceOfGroundWeatherAndTimeFindsItsModelsAndTextures) {
    std::printf("scene family written in %.2f s\n", seconds);
    std::set<std::string> missing, checked;
    std::set<std::string> folders_seen;
    // With 7 grounds this makes 7 * 3 * 5 * 2 * 2 * 10 = 4200 choices. The ten seeds start the
    // count at 0 to 9, and the folder total at the end holds only if those starts are enough to
    // reach every sky and pitch.
    for (int32_t ground = 0; ground < orb::data_set::GROUND_COUNT; ++ground)
        for (int32_t time = 0; time < 3; ++time)
            for (uint8_t weather = 0; weather < 5; ++weather)
                for (const bool grand_final : {false, true})
                    for (const bool moon : {false, true})
                        for (uint32_t seed = 0; seed < 10; ++seed) {
                            SceneConditions c;
                            c.ground = ground;
                            c.time_of_day = time;
                            c.game_type = grand_final ? 6 : 0;
                            c.round = grand_final ? 5 : 0;
                            c.moon = moon;
                            // A copy is passed, so the loop's own counter cannot be changed by the
                            // call.
                            uint8_t w = weather;
                            stream_value = seed;
                            choose_stadium_folders(c, w, stream);
                            // The same paths the scene loads, with the folders it binds textures from.
                            const std::string stadia = "3d display\\stadia\\";
                            struct Piece {
                                std::string model, folder;
                            };
                            // On the moon all three folders are fixed and the chosen ones in
                            // `scene` are ignored; otherwise they are read after
                            // choose_stadium_folders has run for this choice.
                            const Piece pieces[3] = {
                                {moon ? stadia + "stad_moon\\moonsky.tfk" : stadia + "sky\\sky.tfk",
                                 moon ? stadia + "stad_moon\\normal\\" : scene.sky_folder},
                                {stadia + "pitch\\pitch.tfk",
                                 moon ? stadia + "pitch\\moon\\" : std::string(scene.pitch_folder)},
                                {moon ? stadia + "stad_moon\\moon.tfk"
                                      : stadia + orb::data_set::stadium_folders[ground] +
                                            orb::data_set::STADIUM_MODEL,
                                 moon ? stadia + "stad_moon\\normal\\" : scene.stadium_folder}};
                            std::set<std::string> paths;
                            for (const Piece& piece : pieces) {
                                // The expected total is 28 + 1 + 10 + 13 = 52. The moon's sky and
                                // stadium share one folder and so add one, while its pitch folder
                                // is counted among the 13 pitches.
                                folders_seen.insert(piece.folder);
                                const ModelData& data = model(piece.model);
                                ASSERT_GT(data.meshes.size(), 0u) << piece.model;
                                for (const ModelMesh& mesh : data.meshes)
                                    paths.insert(piece.folder + mesh.texture_name);
                            }
                            EXPECT_LE(paths.size(), 12u) << "room is left for the players and markers";
                            for (const std::string& path : paths)
                                if (checked.insert(path).second) {
                                    // A path is decoded only the first time it turns up in the
                                    // whole test, which keeps thousands of choices cheap.
                                    int32_t w = 0, h = 0;
                                    if (read_texture_image(path.c_str(), &w, &h).empty())
                                        missing.insert(path);
                                }
                        }
    // The first missing path is read only when the check fails, so begin() is never dereferenced
    // on an empty set.
    EXPECT_TRUE(missing.empty()) << missing.size() << " missing, first " << *missing.begin();
    // 7 grounds by normal, dull, night and grand final, the moon, 10 skies and 13 pitches.
    EXPECT_EQ(folders_seen.size(), 7u * 4 + 1 + 10 + 13);
}

// The affine map from a tile's texture co-ordinates to its ground, solved from its vertices.
struct TileMap {
    // Row 0 gives x and row 1 gives z, each as m[row][0] * u + m[row][1] * v + m[row][2].
    double m[2][3] = {};
    // Uses the first three vertices that span an area in texture space, and relies on the whole
    // tile following one affine map. Returns false, with m still zero, when no such three exist.
    bool solve(const ModelMesh& mesh) {
        // Three vertices not on one line in texture space.
        const auto uv = [&](int i) {
            return std::pair<double, double>(mesh.texcoords[2 * i], mesh.texcoords[2 * i + 1]);
        };
        for (int a = 0, n = mesh.vertex_count; a < n; ++a)
            for (int b = a + 1; b < n; ++b)
                for (int c = b + 1; c < n; ++c) {
                    const auto [ua, va] = uv(a);
                    const auto [ub, vb] = uv(b);
                    const auto [uc, vc] = uv(c);
                    const double det = (ub - ua) * (vc - va) - (uc - ua) * (vb - va);
                    // The determinant is twice the triangle's area in texture space; near zero,
                    // the divisions below would blow up rounding errors.
                    if (std::fabs(det) < 1e-3)
                        continue;
                    for (int row = 0; row < 2; ++row) {
                        const int axis = row == 0 ? 0 : 2;
                        const double pa = mesh.vertices[3 * a + axis], pb = mesh.vertices[3 * b + axis],
                                     pc = mesh.vertices[3 * c + axis];
                        // Cramer's rule on the two edges from a. If x is 100 at (0,0), 300 at
                        // (1,0) and 500 at (0,1), det is 1 and the row becomes 200, 400, 100.
                        m[row][0] = ((pb - pa) * (vc - va) - (pc - pa) * (vb - va)) / det;
                        m[row][1] = ((ub - ua) * (pc - pa) - (uc - ua) * (pb - pa)) / det;
                        m[row][2] = pa - m[row][0] * ua - m[row][1] * va;
                    }
                    return true;
                }
        return false;
    }
};

TEST_F(SceneData, PitchTexturesShowTheGroundUnderTheirTiles) {
    // "lawn" is the fourth look of the builder's pitches; the tiles sharing a texture must agree on it.
    const ModelData& pitch = model("3d display\\stadia\\pitch\\pitch.tfk");
    ASSERT_EQ(pitch.meshes.size(), 6u);
    std::set<std::string> textures;
    int wrong = 0, checked = 0;
    for (const ModelMesh& tile : pitch.meshes) {
        EXPECT_EQ(tile.second_name.rfind("pitch_", 0), 0u);
        textures.insert(tile.texture_name);
        TileMap map;
        ASSERT_TRUE(map.solve(tile)) << tile.second_name;
        const std::string path = "3d display\\stadia\\pitch\\lawn\\" + tile.texture_name;
        int32_t w = 0, h = 0;
        const std::vector<uint32_t> pixels = read_texture_image(path.c_str(), &w, &h);
        ASSERT_FALSE(pixels.empty()) << path;
        // Samples every ninth pixel each way, which is enough to show a shifted, flipped or
        // swapped texture without comparing them all.
        for (int row = 3; row < h; row += 9)
            for (int column = 5; column < w; column += 9) {
                // The half moves the sample to the middle of the pixel: column 5 of 256 is u = 5.5
                // / 256.
                const double u = (column + 0.5) / w, v = (row + 0.5) / h;
                const float x = static_cast<float>(map.m[0][0] * u + map.m[0][1] * v + map.m[0][2]);
                const float z = static_cast<float>(map.m[1][0] * u + map.m[1][1] * v + map.m[1][2]);
                // Looks are numbered from 0, so the fourth is 3; it must agree with the lawn
                // folder read above.
                const uint32_t want = assetgen::field_colour(x, z, 3);
                const uint32_t got = pixels[static_cast<size_t>(row) * w + column];
                // Compares the three low bytes and leaves the top one out. Each may differ by up
                // to 6, and the break counts a pixel once however many of its channels are off.
                for (int shift = 0; shift < 24; shift += 8)
                    if (std::abs(int((want >> shift) & 0xFF) - int((got >> shift) & 0xFF)) > 6) {
                        ++wrong;
                        break;
                    }
                ++checked;
            }
    }
    EXPECT_LE(textures.size(), 3u) << "the shadows use at most three pitch textures";
    EXPECT_EQ(wrong, 0) << "of " << checked;
    // The markings are there: the centre of the ground is painted, a point inside the oval is grass.
    const uint32_t centre = assetgen::field_colour(0, 500, 3), grass = assetgen::field_colour(6000, 4000, 3);
    // Paint is told from grass by its red, in bits 16 to 23; grass must itself be clearly greener
    // than it is red.
    EXPECT_GT((centre >> 16) & 0xFF, ((grass >> 16) & 0xFF) + 100);
    EXPECT_GT((grass >> 8) & 0xFF, ((grass >> 16) & 0xFF) + 30);
}

TEST_F(SceneData, TheLightMapHasFourPools) {
    int32_t w = 0, h = 0;
    const std::vector<uint32_t> pixels =
        read_texture_image("3d display\\stadia\\lighting\\floodlit.tga", &w, &h);
    // The size is asserted before any pixel is indexed; the samples below then fall on rows 64 and
    // 192 and columns 128 and 384, against the centre at 128, 256.
    ASSERT_EQ(w, 512);
    ASSERT_EQ(h, 256);
    const auto level = [&](int row, int column) { return (pixels[size_t(row) * w + column] >> 16) & 0xFF; };
    // Bright in each quarter, darker at the centre spot and the edges.
    for (const int row : {h / 4, 3 * h / 4})
        for (const int column : {w / 4, 3 * w / 4})
            EXPECT_GT(level(row, column), level(h / 2, w / 2) + 40) << row << "," << column;
}

TEST_F(SceneData, ASecondRunWritesTheSameBytes) {
    orbtest::TempDir again;
    ASSERT_EQ(assetgen::run(again.path(), {"scene"}), 0);
    // Guards the comparison below, which two empty trees would also pass.
    EXPECT_GT(orbtest::files_under(tree->path()).size(), 100u);
    EXPECT_EQ(orbtest::differing_files(tree->path(), again.path()), std::vector<std::string>{});
}

} // namespace
