/*
 * Turns loaded models into triangle lists grouped by texture and draws them one texture pass at a
 * time, for static objects, posed players and screen bars. Creation follows a fixed order of
 * model, texture passes, list sizes and list contents, because each step reads what the one before
 * it stored. A player takes its pose by copying bone points into the rigid batches and from there
 * into the skinned ones. Model instances hold row numbers into one shared texture table, so
 * clearing or releasing it makes those numbers stale. Screen bars keep a texture of their own
 * outside that table.
 */
#include "hwdisplay/model_instance.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "hwdisplay/render_layer.h"
#include "players/skeleton.h"

namespace orb::hwdisplay {

// Rows below count are in use. New rows go only at the end, so a pass number stays valid until the
// table is cleared or released.
TexturePassTable texture_passes;

namespace {

constexpr uint32_t WHITE = 0xFFFFFFFFu;

// Clamps each channel to 0..1, scales it to 0..255 with the fraction cut off, and packs it as
// opaque alpha, red, green, blue from the top byte down. For example {1, 0.5, 0} gives 0xFFFF7F00,
// since 127.5 becomes 127.
uint32_t colour_word(const float* rgb) {
    auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f) & 0xFF; };
    return 0xFF000000u | byte(rgb[0]) << 16 | byte(rgb[1]) << 8 | byte(rgb[2]);
}

void upper_case(std::string& text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

// The pass of a texture path: an equal row, else a new one; NO_PASS when the table is full.
uint32_t bind_path(const std::string& path, const char* model_path) {
    // Sharing a row between equal paths puts all meshes with the same texture into one batch, and
    // the texture is loaded once. The comparison is case sensitive, which is why callers
    // upper-case the texture name first.
    for (int32_t t = 0; t < texture_passes.count; ++t)
        if (path == texture_passes.rows[t].path)
            return static_cast<uint32_t>(t);
    if (texture_passes.count >= TEXTURE_PASSES) {
        std::fprintf(stderr,
                     "orb99: %s: texture \"%s\" needs a 17th texture pass; its meshes are not drawn\n",
                     model_path != nullptr ? model_path : "model", path.c_str());
        return NO_PASS;
    }
    TexturePass& row = texture_passes.rows[texture_passes.count];
    std::snprintf(row.path, sizeof row.path, "%s", path.c_str());
    row.slot = load_named_texture(row.path);
    return static_cast<uint32_t>(texture_passes.count++);
}

// Fills instance.passes for the meshes and part.pass for the skin parts. It also changes the model
// itself, upper-casing names and storing pass numbers, so a shared model passed in directly is
// modified. Folder and name are joined as they are, so the folder has to end with its own
// separator.
void bind_textures(ModelInstance& instance, bool player, const char* folder, const char* model_path) {
    ModelData& model = *instance.model;
    const std::string base = folder != nullptr && folder[0] != '\0' ? folder : DEFAULT_TEXTURE_FOLDER;
    std::fill(std::begin(instance.passes), std::end(instance.passes), NO_PASS);
    for (size_t m = 0; m < model.meshes.size() && m < static_cast<size_t>(MAX_MODEL_MESHES); ++m) {
        ModelMesh& mesh = model.meshes[m];
        upper_case(mesh.texture_name);
        // For players this one name is taken from the default folder whatever folder the caller
        // gave; other names follow the caller's folder.
        const bool shared_skin = player && mesh.texture_name == "PLAYER.TGA";
        const std::string path =
            (shared_skin ? std::string(DEFAULT_TEXTURE_FOLDER) : base) + mesh.texture_name;
        instance.passes[m] = bind_path(path, model_path);
    }
    for (SkinPart& part : model.parts) {
        upper_case(part.texture_name);
        const bool shared_skin = player && part.texture_name == "PLAYER.TGA";
        const std::string path =
            (shared_skin ? std::string(DEFAULT_TEXTURE_FOLDER) : base) + part.texture_name;
        const uint32_t pass = bind_path(path, model_path);
        // part.pass has only 16 bits, so NO_PASS is stored as 0xFFFF and part_pass turns it back.
        part.pass = static_cast<uint16_t>(pass == NO_PASS ? 0xFFFF : pass);
    }
}

// One unsigned comparison covers both ends of the range. It relies on NO_PASS lying outside the
// table, which is how meshes without a row are skipped.
bool valid_pass(uint32_t pass) {
    return pass < static_cast<uint32_t>(TEXTURE_PASSES);
}

uint32_t part_pass(const SkinPart& part) {
    return part.pass == 0xFFFF ? NO_PASS : part.pass;
}

void reset_batch(RenderBatch& batch) {
    batch = RenderBatch{};
}

// Sums the sizes of everything that shares a pass, then allocates each list once at that size. The
// batch counts stay at zero here, and the build functions raise them as they append. Negative
// counts in the model add nothing.
void allocate_render_lists(ModelInstance& instance) {
    const ModelData& model = *instance.model;
    BatchSizes sizes[TEXTURE_PASSES] = {};
    BatchSizes skin[TEXTURE_PASSES] = {};
    for (size_t m = 0; m < model.meshes.size() && m < static_cast<size_t>(MAX_MODEL_MESHES); ++m) {
        if (!valid_pass(instance.passes[m]))
            continue;
        BatchSizes& s = sizes[instance.passes[m]];
        const ModelMesh& mesh = model.meshes[m];
        s.triangles += std::max<int32_t>(mesh.face_count, 0);
        s.vertices += std::max<int32_t>(mesh.vertex_count, 0);
        s.texcoords += std::max<int32_t>(mesh.texcoord_count, 0);
    }
    for (const SkinPart& part : model.parts) {
        const uint32_t pass = part_pass(part);
        if (!valid_pass(pass))
            continue;
        skin[pass].triangles += std::max<int32_t>(part.triangle_count, 0);
        skin[pass].vertices += std::max<int32_t>(part.vertex_count, 0);
    }
    for (int t = 0; t < TEXTURE_PASSES; ++t) {
        RenderBatch& b = instance.batches[t];
        reset_batch(b);
        // Two meshes of 10 and 20 triangles in one pass give 3 * 30 = 90 indices.
        b.indices.assign(3 * static_cast<size_t>(sizes[t].triangles), 0);
        b.vertices.assign(static_cast<size_t>(sizes[t].vertices), VECTOR_3D{});
        b.texcoords.assign(2 * static_cast<size_t>(sizes[t].texcoords), 0.0f);
        b.colours.assign(static_cast<size_t>(sizes[t].vertices), WHITE);
        RenderBatch& k = instance.skinned[t];
        reset_batch(k);
        k.indices.assign(3 * static_cast<size_t>(skin[t].triangles), 0);
        k.vertices.assign(static_cast<size_t>(skin[t].vertices), VECTOR_3D{});
        // A skin part has one texture pair per vertex, so the vertex count sizes this list too.
        k.texcoords.assign(2 * static_cast<size_t>(skin[t].vertices), 0.0f);
        k.colours.assign(static_cast<size_t>(skin[t].vertices), WHITE);
        k.source_pass.assign(static_cast<size_t>(skin[t].vertices), NO_PASS);
        k.rigid_indices.assign(static_cast<size_t>(skin[t].vertices), 0);
    }
}

// Appends a mesh's faces, texture pairs and colours at the batch's current counts; the vertices are
// reserved (filled by the caller or each frame by the pose).
void add_mesh(ModelInstance& instance, size_t m, bool copy_vertices) {
    // Needs passes bound and lists allocated, as it writes into existing storage and does not grow
    // it. A mesh without a valid pass is left out.
    const ModelMesh& mesh = instance.model->meshes[m];
    const uint32_t pass = instance.passes[m];
    if (!valid_pass(pass))
        return;
    RenderBatch& b = instance.batches[pass];
    const uint32_t base = static_cast<uint32_t>(b.vertex_count);
    // Remembered so that posing and the skin parts can later find this mesh's vertices inside the
    // batch.
    instance.first_vertex[m] = base;
    const int32_t vertices = std::max<int32_t>(mesh.vertex_count, 0);
    for (int32_t v = 0; v < vertices; ++v) {
        VECTOR_3D& out = b.vertices[base + static_cast<uint32_t>(v)];
        // x and y change sign on the way into the batch, and copy_pose_to_batches applies the same
        // flip to posed points; the two must stay alike.
        if (copy_vertices && 3 * static_cast<size_t>(v) + 2 < mesh.vertices.size())
            out = {-mesh.vertices[3 * v], -mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]};
        // Colours past the mesh's own stay white.
        b.colours[base + static_cast<uint32_t>(v)] =
            v < mesh.colour_count && 3 * static_cast<size_t>(v) + 2 < mesh.colours.size()
                ? colour_word(&mesh.colours[3 * static_cast<size_t>(v)])
                : WHITE;
    }
    b.vertex_count += vertices;
    b.colour_count = b.vertex_count;
    for (int32_t f = 0; f < mesh.face_count && 4 * static_cast<size_t>(f) + 2 < mesh.faces.size(); ++f) {
        // A face takes four entries, of which the first three are corners. They are written in
        // reverse order and shifted by the mesh's base, so corners 0, 1, 2 at base 10 become 12,
        // 11, 10.
        uint32_t* out = &b.indices[3 * static_cast<size_t>(b.triangle_count)];
        out[0] = base + mesh.faces[4 * f + 2];
        out[1] = base + mesh.faces[4 * f + 1];
        out[2] = base + mesh.faces[4 * f];
        ++b.triangle_count;
    }
    const int32_t pairs = std::max<int32_t>(mesh.texcoord_count, 0);
    for (int32_t i = 0; i < 2 * pairs && static_cast<size_t>(i) < mesh.texcoords.size(); ++i)
        b.texcoords[2 * static_cast<size_t>(b.texcoord_count) + static_cast<size_t>(i)] = mesh.texcoords[i];
    // The draw call gets a single index list for positions, colours and texture pairs. Pairs
    // therefore line up with vertices only while the earlier meshes of the pass have as many pairs
    // as vertices.
    b.texcoord_count += pairs;
}

void build_static_batches(ModelInstance& instance) {
    for (size_t m = 0; m < instance.model->meshes.size() && m < static_cast<size_t>(MAX_MODEL_MESHES); ++m)
        add_mesh(instance, m, true);
}

// Appends the bone's mesh, then its children depth first. This walk fixes the order of meshes
// within each batch, and the variant picks which child table is followed. A negative entry ends a
// child list.
void add_bone_tree(ModelInstance& instance, int bone, int variant) {
    // A bone without a mesh adds nothing of its own; its children still hang from the tree.
    const int32_t mesh = instance.bone_index[bone];
    if (mesh >= 0)
        add_mesh(instance, static_cast<size_t>(mesh), false);
    for (const int8_t* child = players::bone_children[variant][bone]; *child >= 0; ++child)
        add_bone_tree(instance, *child, variant);
}

// Rebuilds the rigid and skinned lists for the current variant and records the rigid counts in
// batch_cache. Only the counts are reset, so a second call overwrites the same storage from the
// start.
void build_skinned_lists(ModelInstance& instance) {
    const int variant = static_cast<int>(instance.variant & 1);
    for (int t = 0; t < TEXTURE_PASSES; ++t) {
        RenderBatch& b = instance.batches[t];
        b.triangle_count = b.vertex_count = b.texcoord_count = b.colour_count = 0;
        RenderBatch& k = instance.skinned[t];
        k.triangle_count = k.vertex_count = k.texcoord_count = k.colour_count = 0;
    }
    // The rigid meshes go first because the skin parts below read first_vertex, which add_mesh
    // sets.
    add_bone_tree(instance, players::BONE_ROOT, variant);
    const ModelData& model = *instance.model;
    instance.part_first_vertex.assign(model.parts.size(), 0);
    for (size_t p = 0; p < model.parts.size(); ++p) {
        const SkinPart& part = model.parts[p];
        const uint32_t pass = part_pass(part);
        if (!valid_pass(pass))
            continue;
        RenderBatch& k = instance.skinned[pass];
        const uint32_t base = static_cast<uint32_t>(k.vertex_count);
        instance.part_first_vertex[p] = base;
        for (int32_t v = 0; v < part.vertex_count; ++v) {
            const size_t at = base + static_cast<size_t>(v);
            const uint16_t mesh =
                static_cast<size_t>(v) < part.mesh_indices.size() ? part.mesh_indices[v] : 0xFFFF;
            const uint16_t index =
                static_cast<size_t>(v) < part.vertex_indices.size() ? part.vertex_indices[v] : 0;
            if (mesh < model.meshes.size() && mesh < MAX_MODEL_MESHES &&
                index < model.meshes[mesh].vertex_count) {
                // Each skin vertex stores where its rigid twin lives, as a pass and an index in
                // that batch. Vertex 5 of a mesh whose first vertex is 40 gets index 45.
                // Out-of-range references get NO_PASS and are passed over when posing.
                k.source_pass[at] = instance.passes[mesh];
                k.rigid_indices[at] = instance.first_vertex[mesh] + index;
            } else {
                k.source_pass[at] = NO_PASS;
            }
            if (2 * static_cast<size_t>(v) + 1 < part.texcoords.size()) {
                k.texcoords[2 * at] = part.texcoords[2 * v];
                k.texcoords[2 * at + 1] = part.texcoords[2 * v + 1];
            }
            k.colours[at] = WHITE;
        }
        k.vertex_count += part.vertex_count;
        k.texcoord_count = k.colour_count = k.vertex_count;
        for (int32_t f = 0; f < part.triangle_count && 3 * static_cast<size_t>(f) + 2 < part.triangles.size();
             ++f) {
            uint32_t* out = &k.indices[3 * static_cast<size_t>(k.triangle_count)];
            out[0] = base + part.triangles[3 * f + 2];
            out[1] = base + part.triangles[3 * f + 1];
            out[2] = base + part.triangles[3 * f];
            ++k.triangle_count;
        }
    }
    for (int t = 0; t < TEXTURE_PASSES; ++t) {
        const RenderBatch& b = instance.batches[t];
        instance.batch_cache[variant][t] = {b.triangle_count, b.vertex_count, b.texcoord_count,
                                            b.colour_count};
    }
}

} // namespace

// Forgets the rows without releasing their textures; release_texture_passes is the one that gives
// them back.
void clear_texture_passes() {
    for (TexturePass& row : texture_passes.rows) {
        row.path[0] = '\0';
        row.slot = -1;
    }
    texture_passes.count = 0;
}

void release_texture_passes() {
    for (int32_t t = 0; t < texture_passes.count; ++t) {
        TexturePass& row = texture_passes.rows[t];
        if (row.slot >= 0)
            release_texture(row.slot, 1);
        row.path[0] = '\0';
        row.slot = -1;
    }
    texture_passes.count = 0;
}

TextureHandle load_named_texture(const char* path) {
    return load_texture(path);
}

// Returns a model even when reading fails, so callers can go on with an empty one. The caller owns
// it and frees it with free_shared_model.
ModelData* load_shared_model(const char* path) {
    auto* model = new ModelData{};
    if (load_model_file(*model, path) == 0)
        std::fprintf(stderr, "orb99: cannot read the model \"%s\"; it draws nothing\n", path);
    return model;
}

void free_shared_model(ModelData*& model) {
    delete model;
    model = nullptr;
}

// With a shared model the instance only borrows the pointer, and the model must outlive it.
// Otherwise the model is loaded here and owned by the instance.
void create_static_instance(ModelInstance& instance, const char* path, const char* folder,
                            ModelData* shared) {
    // Frees an owned model and leaves a borrowed one alone before the instance is overwritten.
    free_instance(instance, !instance.owns_model);
    instance = ModelInstance{};
    if (shared != nullptr) {
        instance.model = shared;
    } else {
        instance.model = load_shared_model(path);
        instance.owns_model = true;
    }
    bind_textures(instance, false, folder, path);
    allocate_render_lists(instance);
    build_static_batches(instance);
    instance.active = 0;
}

// Builds the lists of both variants in the same storage, using a temporary copy of a shared model
// so that the chosen options and pass numbers do not alter the original.
void create_player_model_instance(ModelInstance& instance, const char* path, float scale, ModelData* shared,
                                  const char* folder, const char* const* option_names, int option_count) {
    free_instance(instance, !instance.owns_model);
    instance = ModelInstance{};
    ModelData* copy = nullptr;
    if (shared != nullptr) {
        copy = copy_model_with_variants(*shared, option_names, option_count);
        instance.model = copy;
    } else {
        instance.model = load_shared_model(path);
        instance.owns_model = true;
    }
    bind_model_bones(instance);
    instance.model_scale = scale;
    bind_textures(instance, true, folder, path);
    allocate_render_lists(instance);
    // Variant 1 is built first, so a model with the full set of bone meshes ends with variant 0's
    // layout in the arrays. Switching variant later changes only the counts, which works as long
    // as variant 1's lists are the leading part of variant 0's.
    instance.variant = 1;
    build_skinned_lists(instance);
    if (instance.model->meshes.size() == static_cast<size_t>(players::BONE_COUNT)) {
        instance.variant = 0;
        build_skinned_lists(instance);
    } else {
        // Without the weapon mesh both variants draw the same lists.
        for (int t = 0; t < TEXTURE_PASSES; ++t)
            instance.batch_cache[0][t] = instance.batch_cache[1][t];
    }
    players::reset_model_bone_batches(instance);
    if (copy != nullptr) {
        // The copy's texture coordinates now live in the batches; the shared model keeps the rest.
        free_model_copy(copy);
        instance.model = shared;
    }
}

// An owned model is deleted only when keep_model is false. Keeping one that was owned still clears
// the ownership flag, so the caller then has to free it. A borrowed model is never deleted here.
void free_instance(ModelInstance& instance, bool keep_model) {
    for (int t = 0; t < TEXTURE_PASSES; ++t) {
        reset_batch(instance.batches[t]);
        reset_batch(instance.skinned[t]);
    }
    if (!keep_model && instance.owns_model)
        free_shared_model(instance.model);
    instance.model = keep_model ? instance.model : nullptr;
    instance.owns_model = false;
    instance.active = 0;
}

// To be called after instance.variant changes, as the draw functions read the batch counts and not
// the variant. The skinned batches keep their counts in both variants.
void apply_variant_counts(ModelInstance& instance) {
    const uint32_t variant = instance.variant & 1;
    for (int t = 0; t < TEXTURE_PASSES; ++t) {
        const BatchSizes& s = instance.batch_cache[variant][t];
        RenderBatch& b = instance.batches[t];
        if (b.vertices.empty() && s.vertices == 0)
            continue;
        b.triangle_count = s.triangles;
        b.vertex_count = s.vertices;
        b.texcoord_count = s.texcoords;
        b.colour_count = s.colours;
    }
}

// Moves the posed bone points into the rigid batches, flipped so that (1, 2, 3) becomes (-1, -2,
// 3), then refreshes the skin from them.
void copy_pose_to_batches(ModelInstance& instance) {
    if (instance.model == nullptr)
        return;
    for (int bone = 0; bone < SKELETON_BONES; ++bone) {
        const int32_t mesh = instance.bone_index[bone];
        if (mesh < 0 || mesh >= MAX_MODEL_MESHES || !valid_pass(instance.passes[mesh]))
            continue;
        // In the other variant the weapon is not posed, and its slots keep the positions they last
        // held.
        if (bone == players::BONE_WEAPON && instance.variant != 0)
            continue;
        RenderBatch& b = instance.batches[instance.passes[mesh]];
        const BoneBatch& posed = instance.bone_batches[bone];
        const size_t first = instance.first_vertex[mesh];
        // Takes the smaller of the stated count and the points really present; a negative count
        // copies nothing.
        const size_t count =
            std::min<size_t>(static_cast<size_t>(std::max(posed.count, 0)), posed.points.size() / 3);
        for (size_t v = 0; v < count && first + v < b.vertices.size(); ++v)
            b.vertices[first + v] = {-posed.points[3 * v], -posed.points[3 * v + 1], posed.points[3 * v + 2]};
    }
    // Has to follow the bone loop, since skin vertices are copied from the rigid positions just
    // written. Vertices without a valid source keep their old position.
    for (RenderBatch& k : instance.skinned)
        for (int32_t v = 0; v < k.vertex_count; ++v) {
            const uint32_t pass = k.source_pass[v];
            if (!valid_pass(pass) || k.rigid_indices[v] >= instance.batches[pass].vertices.size())
                continue;
            k.vertices[v] = instance.batches[pass].vertices[k.rigid_indices[v]];
        }
}

void transform_instance(ModelInstance& instance) {
    players::transform_model_vertices(instance, instance.position, instance.rotation, instance.scale);
}

// Rigid and skinned triangles together; 0 for a pass outside the table.
int32_t pass_triangles(const ModelInstance& instance, int pass) {
    if (pass < 0 || pass >= TEXTURE_PASSES)
        return 0;
    return instance.batches[pass].triangle_count + instance.skinned[pass].triangle_count;
}

namespace {
void draw_batch(const RenderBatch& b, int32_t texcoords) {
    if (b.triangle_count < 1 || b.vertex_count < 1)
        return;
    set_hw_vertex_array(b.vertex_count, 0, b.vertices.data());
    set_hw_texcoord_array(texcoords, 0, b.texcoords.data());
    set_hw_colour_array(b.vertex_count, 0, b.colours.data());
    draw_hw_triangles(3 * b.triangle_count, b.indices.data());
}
} // namespace

void draw_object_pass(const ModelInstance& instance, int pass) {
    if (pass < 0 || pass >= TEXTURE_PASSES)
        return;
    draw_batch(instance.batches[pass], instance.batches[pass].texcoord_count);
}

// Draws only the skinned batch; draw_object_pass draws the rigid one. The vertex count stands in
// for the pair count because the skin has one pair per vertex.
void draw_player_object_pass(const ModelInstance& instance, int pass) {
    if (pass < 0 || pass >= TEXTURE_PASSES)
        return;
    draw_batch(instance.skinned[pass], instance.skinned[pass].vertex_count);
}

// Prepares a four-corner quad in batch 0. If the model has no meshes it stops early with that
// batch empty, and set_bar_object then does nothing.
void create_screen_object(ScreenObject& object, const char* path, int32_t kind) {
    free_screen_object(object);
    ModelInstance& instance = object.instance;
    instance.model = load_shared_model(path);
    instance.owns_model = true;
    std::fill(std::begin(instance.passes), std::end(instance.passes), NO_PASS);
    object.kind = kind;
    ModelData& model = *instance.model;
    if (model.meshes.empty())
        return;
    ModelMesh& mesh = model.meshes[0];
    upper_case(mesh.texture_name);
    object.texture = load_named_texture((std::string(DEFAULT_TEXTURE_FOLDER) + mesh.texture_name).c_str());
    // Here pass 0 only selects the batch. The texture is held in object.texture and has no row in
    // the shared table.
    instance.passes[0] = 0;
    RenderBatch& b = instance.batches[0];
    b.vertices.assign(4, VECTOR_3D{});
    b.colours.assign(4, WHITE);
    b.texcoords.assign(8, 0.0f);
    b.indices.assign(6, 0);
    for (int f = 0; f < 2 && 4 * static_cast<size_t>(f) + 2 < mesh.faces.size() && f < mesh.face_count; ++f)
        for (int i = 0; i < 3; ++i)
            b.indices[3 * f + i] = std::min<uint32_t>(mesh.faces[4 * f + 2 - i], 3);
    b.triangle_count = 2;
    b.vertex_count = b.colour_count = b.texcoord_count = 4;
    instance.scale[0] = instance.scale[1] = instance.scale[2] = 1.0f;
    // Unit quads that start at x = 0 and reach to -1 or to 1. The outer edge is corners 1 and 3 on
    // the left and corners 0 and 2 on the right, which decides what set_bar_object scales.
    static constexpr float left[4][3] = {{0, -1, 0}, {-1, -1, 0}, {0, 0, 0}, {-1, 0, 0}};
    static constexpr float right[4][3] = {{1, -1, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 0}};
    if (kind == 0 || kind == 4 || kind == 1 || kind == 5)
        std::memcpy(object.corners, kind == 0 || kind == 4 ? left : right, sizeof object.corners);
    // The quad's own mesh holds exactly four corners from here on.
    mesh.vertices.resize(12, 0.0f);
    mesh.vertex_count = 4;
    mesh.texcoords.resize(8, 0.0f);
}

void free_screen_object(ScreenObject& object) {
    free_instance(object.instance, false);
    if (object.texture >= 0)
        release_texture(object.texture, 1);
    object = ScreenObject{};
}

// Rebuilds the quad from the stored unit corners and the mesh's own texture pairs on each call, so
// repeated calls do not shrink it further.
void set_bar_object(ScreenObject& object, const float position[2], float y_factor, float x_factor,
                    float fill) {
    ModelInstance& instance = object.instance;
    if (instance.model == nullptr || instance.model->meshes.empty() ||
        instance.batches[0].vertices.size() < 4)
        return;
    instance.active = 1;
    instance.position[0] = position[0];
    instance.position[1] = position[1];
    instance.position[2] = 0.0f;
    ModelMesh& mesh = instance.model->meshes[0];
    for (int v = 0; v < 4; ++v) {
        mesh.vertices[3 * v] = object.corners[v][0] * x_factor;
        mesh.vertices[3 * v + 1] = object.corners[v][1] * y_factor;
        mesh.vertices[3 * v + 2] = object.corners[v][2];
    }
    float* uv = instance.batches[0].texcoords.data();
    std::copy_n(mesh.texcoords.data(), 8, uv);
    // fill is a percentage and is not clamped here. With kind 0, x_factor 80 and fill 25, the
    // outer corners move from x = -80 to -20.
    const float f = fill * 0.01f;
    switch (object.kind) {
    case 0:
        mesh.vertices[3] *= f;
        mesh.vertices[9] *= f;
        break;
    case 1:
        mesh.vertices[0] *= f;
        mesh.vertices[6] *= f;
        break;
    case 4:
        // Kinds 4 and 5 cut the texture off along with the bar, while kinds 0 and 1 squeeze the
        // whole texture into it. With u from 0 to 1 and fill 25, the outer edge gets u = 0.25.
        uv[2] = uv[0] + (uv[2] - uv[0]) * f;
        uv[6] = uv[4] + (uv[6] - uv[4]) * f;
        mesh.vertices[3] *= f;
        mesh.vertices[9] *= f;
        break;
    case 5:
        uv[0] = uv[2] + (uv[0] - uv[2]) * f;
        uv[4] = uv[6] + (uv[4] - uv[6]) * f;
        mesh.vertices[0] *= f;
        mesh.vertices[6] *= f;
        break;
    default:
        break;
    }
    // Runs last, once the position and the scaled corners are in place.
    transform_instance(instance);
}

void reset_model_instances() {
    clear_texture_passes();
}

} // namespace orb::hwdisplay
