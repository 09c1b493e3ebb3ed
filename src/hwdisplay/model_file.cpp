/*
 * Turns the bytes of a model file into a ModelData and back, and makes copies of a model with
 * chosen texture coordinates. read_model passes one reader down through its helpers, so each
 * helper must consume exactly its own fields for the next to start in the right place. The flags
 * and version read first decide which fields follow. Counts such as those of vertices, parts and
 * tables are weighed against the bytes left before their lists are made, and indexes are checked
 * once at the end, when the lists they point into are complete. write_model_file keeps the same
 * field order, so a change to one side needs the same change to the other.
 */
#include "hwdisplay/model_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "base/heap.h"
#include "platform/binary_io.h"
#include "platform/files.h"
#include "players/skeleton.h"

namespace orb::hwdisplay {
namespace {

using platform::ByteReader;
using platform::ByteWriter;

// A name runs to its zero byte or the end of the file, and is kept up to its field's length. A name
// with no byte at all is missing: the reader fails.
std::string read_name(ByteReader& in, size_t limit) {
    std::string name;
    if (in.remaining() == 0)
        in.skip(1);
    // Bytes past the limit are still consumed, only not kept, so the reader stands just after the
    // zero byte and the next field starts in the right place.
    while (in.remaining() > 0) {
        const char c = static_cast<char>(in.u8());
        if (c == '\0')
            break;
        if (name.size() < limit)
            name.push_back(c);
    }
    return name;
}

// Cuts the name at the same limit read_name keeps, so a name that is too long is shortened rather
// than refused.
void write_name(ByteWriter& out, const std::string& name, size_t limit) {
    out.string_z(std::string_view(name).substr(0, limit));
}

// A count read as a signed 16-bit field: above 32767 it is negative and its list is empty.
size_t list_size(int16_t count) {
    return count > 0 ? static_cast<size_t>(count) : 0;
}

// Whether the rest of the file can hold `count` entries of at least `entry_bytes` each. A count beyond
// that marks a bad file, whose lists would otherwise be made at full size out of a few bytes.
bool room_for(const ByteReader& in, size_t count, size_t entry_bytes) {
    // Dividing the bytes left avoids a product that could overflow: with 10 bytes left and entries
    // of 4, two fit and a count of 3 is refused. entry_bytes must not be zero. Callers with lists
    // of mixed widths pass their total in bytes as the count and 1 as the width.
    return in.ok() && count <= in.remaining() / entry_bytes;
}

// The list gets its full size before reading, so it keeps the length its count promises even if
// the reader fails halfway, with zeros for the rest. Call room_for first, as the size is taken on
// trust here.
void read_floats(ByteReader& in, std::vector<float>& values, size_t count) {
    values.assign(count, 0.0f);
    for (size_t i = 0; i < count && in.ok(); ++i)
        values[i] = in.f32();
}

void read_words(ByteReader& in, std::vector<uint16_t>& values, size_t count) {
    values.assign(count, 0);
    for (size_t i = 0; i < count && in.ok(); ++i)
        values[i] = in.u16();
}

// Gives false only when a list cannot fit in the bytes left. A reader that fails on a later field,
// such as the group word, is caught by the last check in read_model.
bool read_mesh(ByteReader& in, const ModelData& model, ModelMesh& mesh, MeshExtras* extras) {
    mesh.texture_name = read_name(in, MODEL_NAME_MAX);
    mesh.second_name = read_name(in, MESH_SECOND_NAME_MAX);
    mesh.bone_name = read_name(in, MESH_BONE_NAME_MAX);
    for (float& value : mesh.vectors)
        value = in.f32();
    mesh.vertex_count = in.i16();
    mesh.colour_count = in.i16();
    mesh.face_count = in.i16();
    // One sum covers all three lists before any is made: three floats for a vertex or a colour and
    // four words for a face. 100 vertices, 100 colours and 50 faces need 1200 + 1200 + 400 = 2800
    // bytes.
    if (!room_for(in,
                  list_size(mesh.vertex_count) * 12 + list_size(mesh.colour_count) * 12 +
                      list_size(mesh.face_count) * 8,
                  1))
        return false;
    read_floats(in, mesh.vertices, list_size(mesh.vertex_count) * 3);
    read_floats(in, mesh.colours, list_size(mesh.colour_count) * 3);
    read_words(in, mesh.faces, list_size(mesh.face_count) * 4);
    if (model.flag_t != 0) {
        mesh.texcoord_count = in.i16();
        if (!room_for(in, list_size(mesh.texcoord_count), 8))
            return false;
        read_floats(in, mesh.texcoords, list_size(mesh.texcoord_count) * 2);
    }
    // read_model passes extras exactly when flag_b is set. With the flag set and a null pointer
    // these bytes would stay unread and be taken for the group word and the next mesh.
    if (model.flag_b != 0 && extras != nullptr) {
        for (int16_t& count : extras->counts)
            count = in.i16();
        static constexpr size_t widths[3] = {3, 4, 3};
        // An entry is its floats and one 32-bit word: 16 bytes with three floats, 20 with four.
        if (!room_for(in,
                      list_size(extras->counts[0]) * 16 + list_size(extras->counts[1]) * 20 +
                          list_size(extras->counts[2]) * 16,
                      1))
            return false;
        for (int k = 0; k < 3; ++k) {
            const size_t n = list_size(extras->counts[k]);
            extras->floats[k].assign(n * widths[k], 0.0f);
            extras->words[k].assign(n, 0);
            for (size_t i = 0; i < n && in.ok(); ++i) {
                // The floats and the word of an entry lie together in the file but are kept in
                // separate lists. Entry 2 of the middle list, four floats wide, fills floats 8 to
                // 11 and word 2.
                for (size_t j = 0; j < widths[k]; ++j)
                    extras->floats[k][i * widths[k] + j] = in.f32();
                extras->words[k][i] = in.u32();
            }
        }
    }
    // Without flag_g the file has no group word here, so nothing is read and the mesh gets 65535.
    mesh.group = model.flag_g != 0 ? in.u16() : 65535;
    return true;
}

bool read_part(ByteReader& in, const ModelData& model, SkinPart& part) {
    part.texture_name = read_name(in, MODEL_NAME_MAX);
    part.pass = in.u16();
    part.vertex_count = in.i16();
    const size_t k = list_size(part.vertex_count);
    // An entry takes two words, then 12 bytes if normals follow and 8 if texture coordinates do,
    // so 24 with both. The lists are stored one after another, but checking their sum here covers
    // them all.
    if (!room_for(in, k, 4 + (model.flag_n != 0 ? 12 : 0) + (model.flag_t != 0 ? 8 : 0)))
        return false;
    part.mesh_indices.assign(k, 0);
    part.vertex_indices.assign(k, 0);
    for (size_t i = 0; i < k && in.ok(); ++i) {
        part.mesh_indices[i] = in.u16();
        part.vertex_indices[i] = in.u16();
    }
    // Positions are not in the file: the list is only sized here, three floats a vertex, and
    // write_model_file leaves it out.
    part.positions.assign(k * 3, 0.0f);
    if (model.flag_n != 0)
        read_floats(in, part.normals, k * 3);
    if (model.flag_t != 0)
        read_floats(in, part.texcoords, k * 2);
    part.triangle_count = in.i16();
    // The count is of triangles and the list is of their corners: 20 triangles give 60 indexes, or
    // 120 bytes.
    const size_t m = list_size(part.triangle_count) * 3;
    if (!room_for(in, m, 2))
        return false;
    part.triangles.assign(m, 0);
    for (size_t i = 0; i < m && in.ok(); ++i)
        part.triangles[i] = in.u16();
    return true;
}

bool read_variant(ByteReader& in, TexCoordVariant& table) {
    table.target_index = in.u16();
    table.target_kind = in.u8();
    table.option_count = in.i16();
    const size_t options = list_size(table.option_count);
    // An option needs at least 3 bytes: a two-byte stride and a name of one byte or more. The one
    // extra stride is not counted, but if it is missing the reader fails and the next room_for
    // refuses the table.
    if (!room_for(in, options, 3))
        return false;
    // There is one stride more than there are options, and the last is the number of coordinate
    // sets. It is present even with no options, so strides.back() below has something to return.
    read_words(in, table.strides, options + 1);
    table.coord_count = in.i16();
    const size_t w = list_size(table.coord_count);
    if (!room_for(in, options + w * 2, 1))
        return false;
    table.option_names.assign(options, {});
    for (size_t i = 0; i < options && in.ok(); ++i)
        table.option_names[i] = read_name(in, MODEL_NAME_MAX);
    read_words(in, table.coord_indices, w);
    // Each set holds a pair of floats for each of the w coordinates: 6 sets of 10 coordinates want
    // 120 floats, or 480 bytes. The largest product, 65535 * 32767 * 2, still fits in 32 bits.
    const size_t wanted = size_t{table.strides.back()} * w * 2;
    if (!room_for(in, wanted, 4))
        return false;
    read_floats(in, table.coord_sets, wanted);
    return in.ok();
}

// Every index the batches and the variant copy follow must land inside its list.
bool indexes_in_range(const ModelData& model) {
    for (const ModelMesh& mesh : model.meshes) {
        // A face is four words, of which only the first three are held to the vertex count; the
        // fourth is passed over. A negative count is taken as zero, so no index could pass against
        // it.
        for (size_t f = 0; f < mesh.faces.size(); f += 4)
            for (size_t j = 0; j < 3; ++j)
                if (mesh.faces[f + j] >= list_size(mesh.vertex_count))
                    return false;
    }
    for (const SkinPart& part : model.parts) {
        for (size_t i = 0; i < part.mesh_indices.size(); ++i) {
            if (part.mesh_indices[i] >= model.meshes.size() ||
                part.vertex_indices[i] >= list_size(model.meshes[part.mesh_indices[i]].vertex_count))
                return false;
        }
        for (uint32_t index : part.triangles)
            if (index >= list_size(part.vertex_count))
                return false;
    }
    for (const TexCoordVariant& table : model.variants) {
        size_t pairs = 0;
        // Kind 0 aims the table at a mesh, any other value at a skin part. Coordinates are counted
        // in pairs, so a target read without flag_t has none and a table with any index into it is
        // refused.
        if (table.target_kind == 0) {
            if (table.target_index >= model.meshes.size())
                return false;
            pairs = model.meshes[table.target_index].texcoords.size() / 2;
        } else {
            if (table.target_index >= model.parts.size())
                return false;
            pairs = model.parts[table.target_index].texcoords.size() / 2;
        }
        for (uint16_t index : table.coord_indices)
            if (index >= pairs)
                return false;
    }
    return true;
}

// The words of a blank-separated text, in order.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        const size_t start = i;
        while (i < text.size() && text[i] != ' ')
            ++i;
        // Trailing blanks leave start at the end of the text, and this test keeps them from adding
        // an empty word. Runs of blanks between words add none either.
        if (i > start)
            words.push_back(text.substr(start, i - start));
    }
    return words;
}

// The set number a variant table picks for the caller's options; -1 when the table is to be skipped.
int32_t choose_set(const ModelData& model, const TexCoordVariant& table, const char* const* option_names,
                   int option_count) {
    // The set number is the sum of each option's choice times its stride. With strides 1, 3 and 6,
    // choices 2 and 1 give 2 * 1 + 1 * 3 = 5, the last of 6 sets. A table with no options picks
    // set 0.
    int64_t set = 0;
    for (size_t k = 0; k < table.option_names.size(); ++k) {
        // A table names an option by its whole text, choices included, so the two must match
        // exactly. An option the model does not list skips the table.
        const auto text = std::find(model.options.begin(), model.options.end(), table.option_names[k]);
        if (text == model.options.end())
            return -1;
        const std::vector<std::string> words = words_of(*text);
        int32_t choice = -1;
        // The caller's order decides: the first of its names that fits any word wins, even if a
        // later name fits an earlier word.
        for (int n = 0; n < option_count && choice < 0; ++n) {
            const std::string_view wanted = option_names[n] != nullptr ? option_names[n] : "";
            for (size_t p = 1; p < words.size(); ++p) {
                // The caller's name need only begin the word, and word 0 is not a choice. For the
                // text "size small large", the name "lar" matches word 2 and gives choice 1. An
                // empty or null name is passed over, since an empty text would begin every word.
                if (!wanted.empty() && words[p].starts_with(wanted)) {
                    choice = static_cast<int32_t>(p) - 1;
                    break;
                }
            }
        }
        if (choice < 0)
            return -1;
        set += int64_t{table.strides[k]} * choice;
    }
    // A set beyond the table's sets would read past its coordinates.
    if (set >= table.strides.back())
        return -1;
    return static_cast<int32_t>(set);
}

} // namespace

// Gives true only for a file accepted whole. The model is cleared first, so its former contents
// are lost even when the bytes are refused, and a refused model is left empty.
bool read_model(ModelData& model, std::span<const uint8_t> bytes) {
    model = ModelData{};
    ByteReader in(bytes);
    char magic[3] = {};
    if (!in.bytes(magic, 3) || std::memcmp(magic, "TFK", 3) != 0)
        return false;
    const uint8_t version = in.u8();
    if (!in.ok() || version == 0)
        return false;
    model.version = version;
    model.flag_a = in.u16();
    model.flag_b = in.u16();
    model.flag_n = in.u16();
    model.flag_t = in.u16();
    model.flag_g = in.u16();
    // These words and the one after them are not interpreted here, only kept so that
    // write_model_file can put them back.
    for (uint16_t& word : model.reserved)
        word = in.u16();
    model.further = in.u16();
    const auto refuse = [&] {
        model = ModelData{};
        return false;
    };
    if (model.flag_g != 0) {
        model.group_count = in.i16();
        if (!room_for(in, list_size(model.group_count), 2))
            return refuse();
        model.groups.assign(list_size(model.group_count), {});
        for (PointGroup& group : model.groups) {
            group.point_count = in.i16();
            // Only the floats of a point are weighed, as its name varies in length. A file that
            // runs out among the names makes the reader fail, which ends the loop below and has
            // the model refused at the end.
            if (!room_for(in, list_size(group.point_count), sizeof ModelPoint::values))
                return refuse();
            group.points.assign(list_size(group.point_count), {});
            for (ModelPoint& point : group.points) {
                if (!in.ok())
                    break;
                for (float& value : point.values)
                    value = in.f32();
                point.name = read_name(in, MODEL_NAME_MAX);
            }
        }
    }
    if (model.flag_a != 0) {
        model.mesh_count = in.i16();
        // The fixed limit bounds this list in place of a check against the bytes left. A negative
        // count passes and gives no meshes.
        if (model.mesh_count > MAX_MODEL_MESHES)
            return refuse();
        model.meshes.assign(list_size(model.mesh_count), {});
        // extras runs parallel to meshes, entry m belonging to mesh m, and stays empty without
        // flag_b.
        if (model.flag_b != 0)
            model.extras.assign(model.meshes.size(), {});
        for (size_t m = 0; m < model.meshes.size(); ++m)
            if (!read_mesh(in, model, model.meshes[m], model.flag_b != 0 ? &model.extras[m] : nullptr))
                return refuse();
    }
    model.part_count = in.i16();
    // A part holds at least its pass and its two counts; a variant table its target and two counts.
    if (!room_for(in, list_size(model.part_count), 6))
        return refuse();
    model.parts.assign(list_size(model.part_count), {});
    for (SkinPart& part : model.parts)
        if (!read_part(in, model, part))
            return refuse();
    // A version 1 file ends after its parts, so its variants and options stay empty.
    if (model.version >= 2) {
        model.variant_count = in.i16();
        if (!room_for(in, list_size(model.variant_count), 7))
            return refuse();
        model.variants.assign(list_size(model.variant_count), {});
        for (TexCoordVariant& table : model.variants)
            if (!read_variant(in, table))
                return refuse();
        model.option_count = in.i16();
        // The 16-bit count keeps this list to 32767 texts at most. A text missing from the end of
        // the file makes the reader fail, and the check below then refuses the model.
        model.options.assign(list_size(model.option_count), {});
        for (std::string& text : model.options)
            text = read_name(in, MODEL_NAME_MAX);
    }
    // A file that ends before its last field is refused whole rather than drawn in part; only the last
    // name may run to the end of the file, as any name may.
    if (!in.ok() || !indexes_in_range(model))
        return refuse();
    return true;
}

// Gives 1 for a model that was read and 0 both for a file that cannot be read and for one that is
// refused. In either failing case the model is left empty.
int load_model_file(ModelData& model, const char* path) {
    std::vector<uint8_t> bytes;
    if (platform::read_whole_file(path, bytes) != 0) {
        model = ModelData{};
        return 0;
    }
    return read_model(model, bytes) ? 1 : 0;
}

// Counts are taken from the lists, not from the count fields, so a changed list needs no count
// kept in step. A list must stay within 32767 entries, because the reader takes a larger count as
// negative and the list as empty.
std::vector<uint8_t> write_model_file(const ModelData& model) {
    ByteWriter out;
    out.bytes("TFK", 3);
    out.u8(model.version);
    out.u16(model.flag_a);
    out.u16(model.flag_b);
    out.u16(model.flag_n);
    out.u16(model.flag_t);
    out.u16(model.flag_g);
    for (uint16_t word : model.reserved)
        out.u16(word);
    out.u16(model.further);
    if (model.flag_g != 0) {
        out.u16(static_cast<uint16_t>(model.groups.size()));
        for (const PointGroup& group : model.groups) {
            out.u16(static_cast<uint16_t>(group.points.size()));
            for (const ModelPoint& point : group.points) {
                for (float value : point.values)
                    out.f32(value);
                write_name(out, point.name, MODEL_NAME_MAX);
            }
        }
    }
    if (model.flag_a != 0) {
        out.u16(static_cast<uint16_t>(model.meshes.size()));
        for (size_t m = 0; m < model.meshes.size(); ++m) {
            const ModelMesh& mesh = model.meshes[m];
            write_name(out, mesh.texture_name, MODEL_NAME_MAX);
            write_name(out, mesh.second_name, MESH_SECOND_NAME_MAX);
            write_name(out, mesh.bone_name, MESH_BONE_NAME_MAX);
            for (float value : mesh.vectors)
                out.f32(value);
            out.u16(static_cast<uint16_t>(mesh.vertices.size() / 3));
            out.u16(static_cast<uint16_t>(mesh.colours.size() / 3));
            out.u16(static_cast<uint16_t>(mesh.faces.size() / 4));
            for (float value : mesh.vertices)
                out.f32(value);
            for (float value : mesh.colours)
                out.f32(value);
            for (uint16_t word : mesh.faces)
                out.u16(word);
            if (model.flag_t != 0) {
                out.u16(static_cast<uint16_t>(mesh.texcoords.size() / 2));
                for (float value : mesh.texcoords)
                    out.f32(value);
            }
            if (model.flag_b != 0) {
                // With flag_b set the reader expects three counts for each mesh, so a mesh without
                // extras writes three zeros rather than nothing.
                static const MeshExtras none;
                const MeshExtras& extras = m < model.extras.size() ? model.extras[m] : none;
                for (int k = 0; k < 3; ++k)
                    out.u16(static_cast<uint16_t>(extras.words[k].size()));
                for (int k = 0; k < 3; ++k) {
                    const size_t n = extras.words[k].size();
                    // The width comes from the lists themselves: 5 words and 20 floats make
                    // entries of 4 floats. It must come out as the 3, 4 and 3 that read_mesh
                    // expects. An empty list is kept from dividing by zero.
                    const size_t width = n > 0 ? extras.floats[k].size() / n : 0;
                    for (size_t i = 0; i < n; ++i) {
                        for (size_t j = 0; j < width; ++j)
                            out.f32(extras.floats[k][i * width + j]);
                        out.u32(extras.words[k][i]);
                    }
                }
            }
            if (model.flag_g != 0)
                out.u16(mesh.group);
        }
    }
    out.u16(static_cast<uint16_t>(model.parts.size()));
    for (const SkinPart& part : model.parts) {
        write_name(out, part.texture_name, MODEL_NAME_MAX);
        out.u16(part.pass);
        out.u16(static_cast<uint16_t>(part.mesh_indices.size()));
        for (size_t i = 0; i < part.mesh_indices.size(); ++i) {
            out.u16(part.mesh_indices[i]);
            out.u16(i < part.vertex_indices.size() ? part.vertex_indices[i] : 0);
        }
        // Normals and texture coordinates have no count of their own in the file. They must hold
        // three and two floats for each mesh index written above, or the fields after them are
        // read from the wrong place.
        if (model.flag_n != 0)
            for (float value : part.normals)
                out.f32(value);
        if (model.flag_t != 0)
            for (float value : part.texcoords)
                out.f32(value);
        out.u16(static_cast<uint16_t>(part.triangles.size() / 3));
        for (uint32_t index : part.triangles)
            out.u16(static_cast<uint16_t>(index));
    }
    if (model.version >= 2) {
        out.u16(static_cast<uint16_t>(model.variants.size()));
        for (const TexCoordVariant& table : model.variants) {
            out.u16(table.target_index);
            out.u8(table.target_kind);
            out.u16(static_cast<uint16_t>(table.option_names.size()));
            // The strides and, further down, the coordinate sets are written without a count. The
            // reader works their sizes out, as one more than the options and as the last stride
            // times the indexes times two, so the lists must agree with that.
            for (uint16_t stride : table.strides)
                out.u16(stride);
            out.u16(static_cast<uint16_t>(table.coord_indices.size()));
            for (const std::string& name : table.option_names)
                write_name(out, name, MODEL_NAME_MAX);
            for (uint16_t index : table.coord_indices)
                out.u16(index);
            for (float value : table.coord_sets)
                out.f32(value);
        }
        out.u16(static_cast<uint16_t>(model.options.size()));
        for (const std::string& text : model.options)
            write_name(out, text, MODEL_NAME_MAX);
    }
    return out.take();
}

// Only the contents go: the object stays the caller's and can be loaded again.
void free_model_file(ModelData& model) {
    model = ModelData{};
}

// The copy belongs to the caller and must go back through free_model_copy, not delete, because it
// is built in place in memory from the base heap. It takes the meshes and parts only; groups,
// extras, variants and options stay empty.
ModelData* copy_model_with_variants(const ModelData& model, const char* const* option_names,
                                    int option_count) {
    auto* copy = new (base::allocate_memory(sizeof(ModelData), "model copy")) ModelData{};
    // read_model refuses version 0, so a copy written out by write_model_file could not be read
    // back.
    copy->version = 0;
    copy->flag_a = 1;
    copy->flag_b = 0;
    copy->flag_n = model.flag_n;
    copy->flag_t = 1;
    copy->flag_g = 1;
    copy->mesh_count = static_cast<int16_t>(model.meshes.size());
    copy->meshes = model.meshes;
    for (ModelMesh& mesh : copy->meshes)
        mesh.group = 0;
    copy->part_count = static_cast<int16_t>(model.parts.size());
    copy->parts = model.parts;
    for (SkinPart& part : copy->parts) {
        // Normals that came from the file are replaced by zeros, and second_work gets the same
        // size, three floats a vertex.
        part.normals.assign(list_size(part.vertex_count) * 3, 0.0f);
        part.second_work.assign(list_size(part.vertex_count) * 3, 0.0f);
    }
    for (const TexCoordVariant& table : model.variants) {
        const int32_t set = choose_set(model, table, option_names, option_count);
        // A table with no fitting set is passed over and leaves the coordinates the file gave.
        // Tables apply in order, so where two touch the same pair the later one stays.
        if (set < 0)
            continue;
        std::vector<float>& target = table.target_kind == 0 ? copy->meshes[table.target_index].texcoords
                                                            : copy->parts[table.target_index].texcoords;
        const size_t w = table.coord_indices.size();
        for (size_t i = 0; i < w; ++i) {
            // Sets lie one after another, w pairs each. For set 5 with w = 10 and i = 3 the pair
            // is 53, so floats 106 and 107 are copied; a coordinate index of 7 puts them in floats
            // 14 and 15 of the target.
            const size_t from = (static_cast<size_t>(set) * w + i) * 2;
            const size_t to = size_t{table.coord_indices[i]} * 2;
            if (from + 1 < table.coord_sets.size() && to + 1 < target.size()) {
                target[to] = table.coord_sets[from];
                target[to + 1] = table.coord_sets[from + 1];
            }
        }
    }
    return copy;
}

void free_model_copy(ModelData*& copy) {
    if (copy == nullptr)
        return;
    // The destructor is called by hand because the memory did not come from plain new. It must run
    // before the block is given back, while the lists can still release their own storage.
    copy->~ModelData();
    base::free_memory(copy);
    // Clearing the caller's pointer makes a second call do nothing. Other pointers to the same
    // copy are not cleared.
    copy = nullptr;
}

// The indexes hold for the model the instance has now, so call this again after changing
// instance.model. With no model each bone gets -1, and so does the root, which is taken from bone
// 0.
void bind_model_bones(ModelInstance& instance) {
    for (int b = 0; b < SKELETON_BONES; ++b)
        instance.bone_index[b] =
            instance.model != nullptr ? players::find_bone_index(*instance.model, b) : -1;
    instance.root_bone = instance.bone_index[0];
}

} // namespace orb::hwdisplay
