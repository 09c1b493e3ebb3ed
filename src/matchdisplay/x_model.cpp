/*
 * Loads a text mesh into an x_model_data, prepares it for drawing and frees it again. The reader
 * scans forward through the text, filling vertices, triangles, materials and texture co-ordinates,
 * and loads each named texture on the way. The loader then fits the co-ordinates to the padded
 * textures, joins triangle pairs into quads, marks repeated vertices and allocates the work
 * buffers. That order matters: fitting needs the triangles' materials, merging needs unmarked
 * vertices, and the last buffer is sized from the merged counts. Malformed input ends in a fatal
 * error, not in a failure result.
 */
#include "matchdisplay/x_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/fatal.h"
#include "base/heap.h"
#include "gfx2d/bmp.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyvalue.h"
#include "platform/mesh_device.h"

namespace orb::matchdisplay {

using platform::mesh_display;

namespace {

using platform::TextBuffer;

constexpr const char* SEPARATORS = "\n\t );,]}'\"";
constexpr const char* TERMINATORS = "";
// Below the duplicate mark, so a mark is never a real component.
constexpr int32_t MAX_VERTEX_COMPONENT = 1 << 23;

// Callers rely on this not returning: the code after each check takes the checked condition as
// true.
[[noreturn]] void refuse(XModelFault fault) {
    base::fatal_error_detail(0, fault, "", 0);
}

// A cursor over one text buffer, closed when the reader goes out of scope. Searches run only
// forward, so sections must be asked for in the order they stand in the file.
struct Reader {
    TextBuffer text;

    ~Reader() { platform::close_text_buffer(&text); }

    // The value is filled through its address according to `kind`, so `kind` and T have to agree,
    // as they do in the three wrappers below.
    template <typename T> T number(int32_t kind) {
        T value{};
        if (platform::read_text_value(&text, kind, &value, SEPARATORS, TERMINATORS) != platform::TEXT_READ)
            refuse(X_NUMBER_UNREADABLE);
        return value;
    }
    int32_t integer() { return number<int32_t>(platform::TEXT_INT); }
    double real() { return number<double>(platform::TEXT_DOUBLE); }
    float single() { return number<float>(platform::TEXT_FLOAT); }
    // A plain byte search, so the spacing inside the key must match the file exactly. Success
    // leaves the cursor just after the key, ready for the section's first value; failure leaves it
    // where it was, which lets an optional key be tried without losing the place.
    bool find(const char* key) {
        const uint32_t before = text.cursor;
        const char* at = text.data == nullptr || before >= text.size
                             ? nullptr
                             : static_cast<const char*>(
                                   memmem(text.data + before, text.size - before, key, std::strlen(key)));
        if (at == nullptr)
            return false;
        text.cursor = static_cast<uint32_t>(at - text.data) + static_cast<uint32_t>(std::strlen(key));
        return true;
    }
    void require(const char* key, XModelFault fault) {
        if (!find(key))
            refuse(fault);
    }
    // A count of entries of at least `bytes_each` characters that the rest of the file can hold.
    int32_t count(int32_t bytes_each) {
        // Checking the count against the text left bounds the allocation made from it. With 5000
        // characters left, 1000 entries of 6 are refused, since they need 6000.
        const int32_t n = integer();
        // The minimum keeps a cursor beyond the end from wrapping the unsigned subtraction to a
        // huge remainder.
        const uint32_t rest = text.size - std::min(text.cursor, text.size);
        if (n < 0 || static_cast<uint64_t>(n) * static_cast<uint64_t>(bytes_each) > rest)
            refuse(X_BAD_COUNT);
        return n;
    }
};

// Truncates towards zero, so -2.7 gives -2. The test is written as a negation so that a NaN, which
// fails both comparisons, is refused too. The lowest int32_t is itself excluded, so std::abs on a
// result cannot overflow.
int32_t to_int(double value) {
    if (!(value > -2147483648.0 && value < 2147483648.0))
        refuse(X_VALUE_OUT_OF_RANGE);
    return static_cast<int32_t>(value);
}

// Asks for at least one byte, so a count of zero still makes an ordinary request.
void* zeroed(size_t size, const char* tag) {
    return base::allocate_zeroed_memory(std::max<size_t>(size, 1), tag);
}

// Nulling the caller's pointer makes a second free of the same field do nothing.
void free_block(void*& block) {
    if (block != nullptr)
        base::free_memory(block);
    block = nullptr;
}
// A T* cannot bind to a void*&, so the free goes through a copy and the typed pointer is nulled
// separately.
template <typename T> void free_typed(T*& block) {
    void* raw = block;
    free_block(raw);
    block = nullptr;
}

// A NaN fails the first comparison and becomes 0.
float clamp_unit(float value) {
    return value > 0 ? (value < 1 ? value : 1.0f) : 0.0f;
}

// The description must be complete before this runs, texture handle included, because it is handed
// to the device material here. Without a device interface, or when creation fails, the pointer
// stays null and loading goes on; free_x_model tests for that null.
void make_device_material(MeshMaterial* material) {
    host::MeshSystem* d3d = mesh_display.d3d;
    if (d3d == nullptr || d3d->create_material(&material->d3d_material) != host::DD_OK) {
        material->d3d_material = nullptr;
        return;
    }
    material->d3d_material->set_material(material->material_desc);
    material->d3d_material->get_handle(mesh_display.device, &material->material_handle);
}

// Fills one material for each counted entry, in file order, so the indices already stored in the
// triangles select the right one.
void read_materials(x_model_data* model, Reader& reader) {
    model->texture_data = static_cast<MeshMaterial*>(zeroed(
        sizeof(MeshMaterial) * static_cast<size_t>(model->material_count), "x_model_data->texture_data"));
    // Constructs the objects in place, since a zeroed block holds none yet and the loop below
    // assigns to their members.
    for (int32_t i = 0; i < model->material_count; ++i)
        new (&model->texture_data[i]) MeshMaterial();
    for (int32_t i = 0; i < model->material_count; ++i) {
        MeshMaterial& material = model->texture_data[i];
        reader.require("Material {", X_NO_MATERIAL);
        // Values between these three channels and the next key found are skipped by the search,
        // not parsed.
        material.red = reader.single();
        material.green = reader.single();
        material.blue = reader.single();
        material.material_desc = host::MaterialDesc{};
        // The search runs on from here: a material without a texture takes the next one in the file.
        char name[platform::TEXT_TOKEN_SIZE] = {};
        if (reader.find("TextureFilename {")) {
            // A name too long for the field is no name of ours.
            if (platform::read_text_value(&reader.text, platform::TEXT_WORD, name, SEPARATORS, TERMINATORS) !=
                platform::TEXT_READ)
                refuse(X_NAME_TOO_LONG);
            // The copy takes the whole field, so TEXT_TOKEN_SIZE must not be smaller than the
            // field. The forced zero keeps it a terminated string whatever the token's length.
            std::memcpy(material.texture_name, name, sizeof material.texture_name);
            material.texture_name[X_NAME_SIZE - 1] = '\0';
            // The loader sets the handle and the two scales, so it has to run before the handle is
            // copied into the description below. With no loader the material keeps its constructed
            // values.
            if (model->texture_loader != nullptr)
                model->texture_loader(model, &material);
        } else {
            material.texture_handle = 0;
            // A channel outside 0..1 would spill into its neighbour of the packed colour.
            const host::ColourValue colour{clamp_unit(material.red), clamp_unit(material.green),
                                           clamp_unit(material.blue), 0};
            material.material_desc.diffuse = colour;
            material.material_desc.ambient = colour;
            material.material_desc.specular = colour;
            material.material_desc.power = 0;
            material.material_desc.ramp_size = 1;
            material.texture_name[0] = '\0';
        }
        // Both branches have settled the handle by now; the device material made next takes it
        // from the description.
        material.material_desc.texture = material.texture_handle;
        make_device_material(&material);
    }
}

} // namespace

// Truncates towards zero: 1.5 becomes 98304. There is no range check, so the value must lie within
// -32768 to just under 32768.
int32_t float_to_fixed(float value) {
    return static_cast<int32_t>(value * 65536.0f);
}

// The factor is 1/65536, a power of two, so the result is exact: 98304 gives 1.5.
double fixed_to_double(int32_t value) {
    return value * 1.52587890625e-05;
}

// Returns the pair as 16.16 values. load_x_model pairs co-ordinates with vertices by index, so a
// vertex index is a valid argument here; an index outside the list is fatal.
void get_texture_coord(const x_model_data* model, int32_t index, int32_t out[2]) {
    if (index < 0 || index >= model->texture_coord_count)
        base::fatal_error_detail(0, X_TOO_FEW_TEXTURE_COORDS, "", 0);
    out[0] = model->texture_coord_data[index].u;
    out[1] = model->texture_coord_data[index].v;
}

// Reads the sections in the order the searches below ask for them. The model must arrive freshly
// reset: the maxima grow from the values already in it, and the block pointers are overwritten
// without being freed. The result is 1 whenever it returns.
int read_x_model(x_model_data* model, const char* path, const double scale[3], int integer_vertices) {
    const size_t length = std::strlen(path);
    if (length >= X_NAME_SIZE)
        refuse(X_NAME_TOO_LONG);
    // Cutting at the last backslash leaves the folder the texture loader puts before each name:
    // data\kits\shirt.x becomes data\kits.
    std::memcpy(model->directory, path, length + 1);
    if (char* cut = std::strrchr(model->directory, '\\'))
        *cut = '\0';
    model->integer_vertices = integer_vertices != 0 ? 1 : 0;

    Reader reader;
    platform::open_text_buffer(&reader.text, path);
    reader.require("Mesh {", X_NO_MESH);
    // The shortest vertex is three digits with a separator each, as in 0;0;0; which makes six
    // characters. The other counts below are bounded in the same way.
    model->vertex_count = reader.count(6);
    // ints() and doubles() look at one block, so the element size chosen here has to match the
    // flag stored in the model.
    const size_t component = integer_vertices != 0 ? sizeof(int32_t) : sizeof(double);
    model->vertex_data = zeroed(component * 3 * static_cast<size_t>(model->vertex_count), "vertex_data");
    for (int32_t i = 0; i < model->vertex_count; ++i) {
        const double x = reader.real();
        const double y = reader.real();
        const double z = reader.real();
        // The first and third axes change places while each scale stays with its own file axis.
        // With scales 1, 2, 3 the file's vertex 4, 5, 6 is stored as 18, 10, 4.
        const double stored[3] = {z * scale[2], y * scale[1], x * scale[0]};
        int32_t whole[3];
        for (int axis = 0; axis < 3; ++axis) {
            // The whole value is needed for floating models too, because the maxima are integers.
            whole[axis] = to_int(stored[axis]);
            // Far beyond any ground: the camera-space sums would no longer fit.
            if (integer_vertices != 0 && std::abs(whole[axis]) > MAX_VERTEX_COMPONENT)
                refuse(X_VALUE_OUT_OF_RANGE);
            if (integer_vertices != 0)
                model->ints()[i * 3 + axis] = whole[axis];
            else
                model->doubles()[i * 3 + axis] = stored[axis];
        }
        model->max_x = std::max(model->max_x, whole[0]);
        model->max_y = std::max(model->max_y, whole[1]);
        model->max_z = std::max(model->max_z, whole[2]);
    }

    model->triangle_count = reader.count(8);
    model->triangle_data = static_cast<MeshTriangle*>(
        zeroed(sizeof(MeshTriangle) * static_cast<size_t>(model->triangle_count), "triangle_data"));
    for (int32_t i = 0; i < model->triangle_count; ++i) {
        // Each face starts with its own corner count; anything but 3 would put the following
        // indices out of step.
        if (reader.integer() != 3)
            refuse(X_FACE_NOT_TRIANGLE);
        for (int32_t& index : model->triangle_data[i].vertex) {
            index = reader.integer();
            // Later steps index the vertex block with these values without testing them again.
            if (index < 0 || index >= model->vertex_count)
                refuse(X_VERTEX_INDEX);
        }
    }

    reader.require("MeshMaterialList {", X_NO_MATERIAL_LIST);
    model->material_count = reader.count(10);
    // The list may be shorter than the number of triangles, but it can be empty only when there
    // are no triangles.
    const int32_t listed = reader.integer();
    if (listed < 0 || listed > model->triangle_count || (listed == 0 && model->triangle_count > 0))
        refuse(X_FACE_MATERIAL_COUNT);
    for (int32_t i = 0; i < listed; ++i) {
        const int32_t material = reader.integer();
        // Refusing negatives also leaves -1 free for the merge, which uses it to mark a triangle
        // absorbed into a quad.
        if (material < 0 || material >= model->material_count)
            refuse(X_MATERIAL_INDEX);
        model->triangle_data[i].material = material;
    }
    // Triangles beyond the list take the last listed material: with 5 triangles and 2 entries,
    // triangles 2, 3 and 4 copy triangle 1. Starting from at least 1 keeps listed - 1 from going
    // negative.
    for (int32_t i = std::max(listed, 1); i < model->triangle_count; ++i)
        model->triangle_data[i].material = model->triangle_data[listed - 1].material;

    read_materials(model, reader);

    reader.require("MeshNormals {", X_NO_NORMALS);
    // Normals are parsed and dropped; a damaged one is still refused. The count is at most a sixth
    // of the text size, so three times it fits an int32_t.
    const int32_t normals = reader.count(6);
    for (int32_t i = 0; i < normals * 3; ++i)
        reader.single();

    reader.require("MeshTextureCoords {", X_NO_TEXTURE_COORDS);
    model->texture_coord_count = reader.count(4);
    model->texture_coord_data = static_cast<TextureCoord*>(
        zeroed(sizeof(TextureCoord) * static_cast<size_t>(model->texture_coord_count),
               "x_model_data->texture_coord_data"));
    for (int32_t i = 0; i < model->texture_coord_count; ++i) {
        TextureCoord& coord = model->texture_coord_data[i];
        // Stored as 16.16, so 0.25 becomes 16384; a co-ordinate too large for that format is
        // refused by to_int.
        coord.u = to_int(reader.single() * 65536.0);
        coord.v = to_int(reader.single() * 65536.0);
        // Zero means not yet fitted to a padded texture; load_x_model sets it once that is done.
        coord.scaled = 0;
    }
    return 1;
}

// Decodes the picture, works out the padding scales and, when there is a device, builds a texture
// from it. The material ends up owning the texture and its surface, which free_x_model releases.
// The decoded picture belongs to this function and is freed at its end.
int load_bmp_texture(x_model_data* model, MeshMaterial* material) {
    // Room for two names of at most X_NAME_SIZE - 1 characters, the backslash and the closing
    // zero.
    char path[X_NAME_SIZE * 2 + 2];
    std::snprintf(path, sizeof path, "%s\\%s", model->directory, material->texture_name);
    uint32_t size = 0;
    void* file = platform::load_file(platform::resolve_data_path(path), &size);
    int32_t width = 0;
    int32_t height = 0;
    uint8_t* picture = gfx2d::decode_loaded_bmp(file, size, &width, &height, 0);

    // Both sides double together, so the texture is a square whose side is a power of two: a 100
    // by 60 picture gets 128 by 128.
    int32_t side_w = 1;
    int32_t side_h = 1;
    while (side_w < width || side_h < height) {
        side_w *= 2;
        side_h *= 2;
    }
    const int32_t side = side_w;
    // How many times the side exceeds the picture. These are set even without a device, so the
    // texture co-ordinates are fitted the same way in both cases.
    material->u_scale = static_cast<float>(side) / static_cast<float>(width);
    material->v_scale = static_cast<float>(side) / static_cast<float>(height);

    host::Display* dd = platform::display_state.direct_draw;
    if (dd != nullptr && mesh_display.device != nullptr) {
        // Starts from the device's chosen texture format to keep its pixel format, then replaces
        // the size, flags and memory type.
        host::SurfaceDesc desc = mesh_display.texture_format.desc;
        desc.size = host::SURFACE_DESC_SIZE;
        desc.flags = host::DDSD_CAPS | host::DDSD_HEIGHT | host::DDSD_WIDTH | host::DDSD_PIXELFORMAT;
        desc.width = static_cast<uint32_t>(side);
        desc.height = static_cast<uint32_t>(side);
        desc.caps = host::DDSCAPS_TEXTURE | host::DDSCAPS_SYSTEMMEMORY;
        // The picture is written to a surface in system memory first, then loaded from there into
        // the texture that is kept.
        host::Surface* staging = nullptr;
        if (dd->create_surface(&desc, &staging) == host::DD_OK) {
            host::Palette* palette = platform::display_state.palette_object;
            if (palette != nullptr)
                staging->set_palette(palette);
            host::SurfaceDesc locked;
            locked.size = host::SURFACE_DESC_SIZE;
            if (staging->lock(nullptr, &locked, 0) == host::DD_OK) {
                auto* texels = static_cast<uint8_t*>(locked.surface);
                // Rows are stepped by the pitch, which may be larger than the width. Clearing
                // first leaves zeros in the padding.
                for (uint32_t row = 0; row < locked.height; ++row)
                    std::memset(texels + static_cast<ptrdiff_t>(row) * locked.pitch, 0, locked.width);
                // The texture is the picture mirrored left to right.
                for (int32_t row = 0; row < height; ++row) {
                    uint8_t* out = texels + static_cast<ptrdiff_t>(row) * locked.pitch;
                    const uint8_t* in = picture + static_cast<size_t>(row) * width;
                    // For a width of 4, columns 0 to 3 take picture columns 3, 2, 1, 0. The
                    // picture stays against the left edge, with the padding to its right and
                    // below.
                    for (int32_t column = 0; column < width; ++column)
                        out[column] = in[width - 1 - column];
                }
                staging->unlock(locked.surface);
            }
            host::MeshTexture* first = nullptr;
            staging->query_texture(&first);
            // With this flag DirectDraw puts off allocating the surface's memory until the texture
            // is loaded, so the memory type is asked for only after the load.
            desc.caps |= host::DDSCAPS_ALLOCONLOAD;
            host::Surface* kept = nullptr;
            if (dd->create_surface(&desc, &kept) == host::DD_OK) {
                if (palette != nullptr)
                    kept->set_palette(palette);
                host::MeshTexture* texture = nullptr;
                if (kept->query_texture(&texture) == host::DD_OK) {
                    if (first != nullptr)
                        texture->load(first);
                    texture->get_handle(mesh_display.device, &material->texture_handle);
                    material->texture = texture;
                }
                host::SurfaceDesc made;
                made.size = host::SURFACE_DESC_SIZE;
                kept->get_surface_desc(&made);
                material->in_video_memory = (made.caps & host::DDSCAPS_VIDEOMEMORY) != 0 ? 1 : 0;
                // Kept even when the texture query failed, so that free_x_model still releases the
                // surface.
                material->texture_surface = kept;
            }
            // The load has copied the picture by now, so the staging pair is no longer needed.
            if (first != nullptr)
                first->release();
            staging->release();
        }
    }
    base::free_memory(picture);
    return 0;
}

// Joins pairs of triangles that share an edge and have equal normals, then rebuilds the triangle
// list from those left. It needs integer vertices with no duplicate marks, since it computes
// normals from them. Fewer than two triangles gives 0 and changes nothing; otherwise the result is
// 1, even if no pair was found.
int merge_triangles_into_quads(x_model_data* model) {
    const int32_t count = model->triangle_count;
    if (count < 2)
        return 0;
    MeshTriangle* triangles = model->triangle_data;
    const int32_t* v = model->ints();
    std::vector<MeshQuad> quads;
    // Set once a triangle, on its own turn, has met a neighbour across an edge. Later triangles
    // then skip it, so a pair whose normals differed is not compared a second time from the other
    // side.
    std::vector<uint8_t> started(static_cast<size_t>(count), 0);
    // The cross product of two edges, divided by its length. A triangle without area divides zero
    // by zero, and the resulting NaNs compare unequal to everything, so it does not merge.
    const auto unit_normal = [&](const MeshTriangle& t, double out[3]) {
        const int32_t* a = v + t.vertex[0] * 3;
        const int32_t* b = v + t.vertex[1] * 3;
        const int32_t* c = v + t.vertex[2] * 3;
        // Differences can reach 2^24, and their products would overflow int32_t, hence the
        // doubles.
        const double e1[3] = {double(b[0]) - a[0], double(b[1]) - a[1], double(b[2]) - a[2]};
        const double e2[3] = {double(c[0]) - a[0], double(c[1]) - a[1], double(c[2]) - a[2]};
        out[0] = e1[1] * e2[2] - e1[2] * e2[1];
        out[1] = e1[2] * e2[0] - e1[0] * e2[2];
        out[2] = e1[0] * e2[1] - e1[1] * e2[0];
        const double length = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
        for (int k = 0; k < 3; ++k)
            out[k] /= length;
    };
    // Triangles sharing an edge are found through the edges' end points; the pairing itself keeps
    // the order of a walk over every later and earlier triangle.
    // The triangles of vertex n are touching[first[n] .. first[n + 1]), in file order (the reader has
    // held every index to the vertices).
    const auto vertices = static_cast<size_t>(model->vertex_count);
    // Counts go in one place late so the running sum turns them into start positions. Triangles 0,
    // 1, 2 and 2, 1, 3 count as 0, 1, 2, 2, 1 and sum to 0, 1, 3, 5, 6, so vertex 1 owns entries 1
    // and 2.
    std::vector<int32_t> first(vertices + 1, 0);
    for (int32_t j = 0; j < count; ++j)
        for (const int32_t index : triangles[j].vertex)
            ++first[static_cast<size_t>(index) + 1];
    for (size_t n = 0; n < vertices; ++n)
        first[n + 1] += first[n];
    std::vector<int32_t> touching(static_cast<size_t>(first[vertices]));
    // The next free place for each vertex, advanced while filling, so that `first` keeps the
    // starts.
    std::vector<int32_t> filled(first.begin(), first.end() - 1);
    for (int32_t j = 0; j < count; ++j)
        for (const int32_t index : triangles[j].vertex)
            touching[static_cast<size_t>(filled[static_cast<size_t>(index)]++)] = j;
    std::vector<int32_t> partners;
    for (int32_t i = 0; i < count; ++i) {
        if (triangles[i].material == -1)
            continue;
        partners.clear();
        for (const int32_t index : triangles[i].vertex)
            partners.insert(partners.end(), touching.begin() + first[static_cast<size_t>(index)],
                            touching.begin() + first[static_cast<size_t>(index) + 1]);
        // A neighbour across an edge is listed under both shared vertices. Sorting restores file
        // order and lets unique drop the repeats.
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
        const MeshTriangle& a = triangles[i];
        // Every quad of this triangle takes the material it had when its turn came.
        const int32_t material = a.material;
        for (const int32_t j : partners) {
            if (j == i || started[static_cast<size_t>(j)] != 0)
                continue;
            const MeshTriangle& b = triangles[j];
            int shared = 0;
            for (const int32_t p : a.vertex)
                for (const int32_t q : b.vertex)
                    shared += p == q ? 1 : 0;
            // Two common corners make an edge; one is only a touching point, and three would be
            // the same corners again.
            if (shared != 2)
                continue;
            started[static_cast<size_t>(i)] = 1;
            double na[3];
            double nb[3];
            unit_normal(a, na);
            unit_normal(b, nb);
            // The comparison is exact, so triangles merge only when their unit normals agree to
            // the last bit. A neighbour wound the other way has the opposite normal and stays
            // apart.
            if (na[0] != nb[0] || na[1] != nb[1] || na[2] != nb[2])
                continue;
            // Finds the position of the corner of `t` that `other` lacks, the tip opposite the
            // shared edge.
            const auto unshared = [](const MeshTriangle& t, const MeshTriangle& other) {
                for (int k = 0; k < 3; ++k)
                    if (t.vertex[k] != other.vertex[0] && t.vertex[k] != other.vertex[1] &&
                        t.vertex[k] != other.vertex[2])
                        return k;
                return 0;
            };
            const int k = unshared(a, b);
            const int m = unshared(b, a);
            // Walking from one tip, over the shared edge, to the other tip keeps the corners in
            // order around the outline. Triangles 0, 1, 2 and 2, 1, 3 have tips at positions 0 and
            // 2, giving the quad 0, 1, 3, 2.
            quads.push_back(
                {material, {a.vertex[k], a.vertex[(k + 1) % 3], b.vertex[m], b.vertex[(m + 1) % 3]}});
            // `a` refers to this same entry, so the mark shows through it; later quads of this
            // triangle use the copied material. The partner loop goes on after a match.
            triangles[i].material = -1;
            triangles[j].material = -1;
        }
    }
    model->quad_count = static_cast<int32_t>(quads.size());
    model->quad_data = static_cast<MeshQuad*>(
        zeroed(sizeof(MeshQuad) * std::max<size_t>(quads.size(), 1), "x_model_data->quad_data"));
    std::copy(quads.begin(), quads.end(), model->quad_data);

    // Survivors keep their file order. The old block is freed only after they are copied out, and
    // `triangles` must not be used from then on.
    std::vector<MeshTriangle> kept;
    for (int32_t i = 0; i < count; ++i)
        if (triangles[i].material != -1)
            kept.push_back(triangles[i]);
    free_typed(model->triangle_data);
    model->triangle_count = static_cast<int32_t>(kept.size());
    // With no triangles left, the pointer stays null and the count is 0.
    if (kept.empty())
        return 1;
    model->triangle_data =
        static_cast<MeshTriangle*>(zeroed(sizeof(MeshTriangle) * kept.size(), "x_model_data->triangle_data"));
    std::copy(kept.begin(), kept.end(), model->triangle_data);
    return 1;
}

// Resets the model without freeing it, so a model that already holds data must go through
// free_x_model first. Returns 1 when the model is ready to draw, and 0 when it has fewer than two
// triangles, in which case no work buffers are allocated.
int load_x_model(x_model_data* model, const char* path, const int32_t view_rect[5], const double scale[3],
                 int integer_vertices) {
    *model = x_model_data{};
    model->texture_loader = load_bmp_texture;
    // Copies the whole field, so the caller's array must hold that many values.
    std::memcpy(model->view_rect, view_rect, sizeof model->view_rect);
    // The clipper and the quad merge work on whole camera units.
    if (integer_vertices == 0)
        refuse(X_FLOATING_FOR_DRAWING);
    read_x_model(model, path, scale, integer_vertices);

    // Texture co-ordinates are taken by vertex index: there must be one for every vertex before any is
    // fitted.
    if (model->texture_coord_count < model->vertex_count)
        refuse(X_TOO_FEW_TEXTURE_COORDS);
    // Dividing by the scale shrinks a co-ordinate to the part of the texture the picture covers:
    // for a picture 64 wide in a side of 128 the scale is 2, and 65536 becomes 32768. This runs
    // before the merge, while every triangle still has its material.
    for (int32_t t = 0; t < model->triangle_count; ++t) {
        const MeshTriangle& triangle = model->triangle_data[t];
        const MeshMaterial& material = model->texture_data[triangle.material];
        // An untextured material has no texture to fit to.
        if (material.u_scale <= 0 || material.v_scale <= 0)
            continue;
        for (const int32_t index : triangle.vertex) {
            TextureCoord& coord = model->texture_coord_data[index];
            // A vertex shared by several triangles is fitted once, by the first textured one; a
            // second division would shrink it again.
            if (coord.scaled != 0)
                continue;
            coord.u = static_cast<int32_t>(coord.u / 65536.0 / material.u_scale * 65536.0);
            coord.v = static_cast<int32_t>(coord.v / 65536.0 / material.v_scale * 65536.0);
            coord.scaled = 1;
        }
    }

    if (merge_triangles_into_quads(model) == 0)
        return 0;

    // Marks each vertex equal to an earlier one with the first such vertex, as a walk over all earlier
    // vertices in order would; a marked vertex then compares with its marked components.
    struct Key {
        int32_t x, y, z;
        bool operator==(const Key&) const = default;
    };
    // Going through uint32_t stops a negative component from spreading its sign over the upper
    // bits. Collisions cost time but not correctness, since the map compares whole keys.
    struct KeyHash {
        size_t operator()(const Key& k) const {
            return std::hash<uint64_t>()((uint64_t(uint32_t(k.x)) * 0x9E3779B1u) ^
                                         (uint64_t(uint32_t(k.y)) << 21) ^ (uint64_t(uint32_t(k.z)) << 42) ^
                                         uint32_t(k.z));
        }
    };
    std::unordered_map<Key, int32_t, KeyHash> first_of;
    first_of.reserve(static_cast<size_t>(model->vertex_count));
    int32_t* v = model->ints();
    // If vertices 0, 2 and 5 are equal, 2 and 5 both become the mark followed by 0, with the third
    // component left as it was. Code reading the vertices must test for the mark before using them
    // as co-ordinates. The merge has to be over by now, because its normals need the real values.
    for (int32_t i = 0; i < model->vertex_count; ++i) {
        const Key key{v[i * 3], v[i * 3 + 1], v[i * 3 + 2]};
        const auto found = first_of.find(key);
        if (found != first_of.end()) {
            v[i * 3] = DUPLICATE_MARK;
            v[i * 3 + 1] = found->second;
            first_of.emplace(Key{v[i * 3], v[i * 3 + 1], v[i * 3 + 2]}, i);
        } else {
            first_of.emplace(key, i);
        }
    }

    // A failure here is fatal, unlike one for a single material, which just leaves that material
    // without a device object.
    if (mesh_display.mesh_ready == 1) {
        if (mesh_display.d3d == nullptr ||
            mesh_display.d3d->create_material(&model->mesh_material) != host::DD_OK)
            refuse(X_NO_MESH_MATERIAL);
    }
    const auto vertices = static_cast<size_t>(model->vertex_count);
    model->vertex_work =
        static_cast<MeshVertex*>(zeroed(sizeof(MeshVertex) * vertices, "clipped_vertex_data"));
    // Work vertices share the index of the model's vertices, which is why the co-ordinate count
    // was checked earlier and the fitting must be finished.
    for (size_t i = 0; i < vertices; ++i) {
        model->vertex_work[i].u = model->texture_coord_data[i].u;
        model->vertex_work[i].v = model->texture_coord_data[i].v;
    }
    // One capacity sizes both the clipped vertices and the device vertices.
    model->clipped_vertex_capacity = CLIPPED_VERTICES_PER_VERTEX * model->vertex_count;
    const auto clipped = static_cast<size_t>(model->clipped_vertex_capacity);
    model->clipped_vertex_data =
        static_cast<MeshVertex*>(zeroed(sizeof(MeshVertex) * clipped, "clipped_vertex_data"));
    if (mesh_display.mesh_ready == 1) {
        model->tl_vertices =
            static_cast<host::TLVertex*>(zeroed(sizeof(host::TLVertex) * clipped, "clipped_vertex_data"));
        // The block arrives zeroed, so the non-zero defaults are put into every entry here.
        for (size_t i = 0; i < clipped; ++i) {
            model->tl_vertices[i].rhw = 1.0f;
            model->tl_vertices[i].colour = 0xFFFFFFFF;
            model->tl_vertices[i].specular = 0x00010101;
        }
    }
    // One clipped polygon for each triangle and each quad.
    model->clipped_triangle_capacity = model->triangle_count + model->quad_count;
    model->clipped_triangle_data = static_cast<MeshTriangle*>(
        zeroed(sizeof(MeshTriangle) * static_cast<size_t>(model->clipped_triangle_capacity),
               "clipped_triangle_data"));
    return 1;
}

// Works on a partly filled model too, since each pointer is tested before use and nulled
// afterwards, so a second call finds nothing to do. The counts are left as they were, so the
// pointers, not the counts, tell whether data is present.
void free_x_model(x_model_data* model) {
    free_typed(model->vertex_work);
    free_typed(model->clipped_vertex_data);
    free_typed(model->tl_vertices);
    free_typed(model->clipped_triangle_data);
    free_block(model->vertex_data);
    free_typed(model->triangle_data);
    free_typed(model->quad_data);
    // The device objects are reached through the material array, so they must be released before
    // that array is freed.
    if (model->texture_data != nullptr) {
        for (int32_t i = 0; i < model->material_count; ++i) {
            MeshMaterial& material = model->texture_data[i];
            if (material.d3d_material != nullptr)
                material.d3d_material->release();
            if (material.texture != nullptr)
                material.texture->release();
            if (material.texture_surface != nullptr)
                material.texture_surface->release();
            material = MeshMaterial{};
        }
    }
    free_typed(model->texture_data);
    free_typed(model->texture_coord_data);
    if (model->mesh_material != nullptr)
        model->mesh_material->release();
    model->mesh_material = nullptr;
}

} // namespace orb::matchdisplay
