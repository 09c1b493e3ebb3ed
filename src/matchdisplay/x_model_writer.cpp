/*
 * Turns a mesh held in memory into the text of a .x file. encode_x_mesh first has valid check the
 * material order and the indices, then builds the whole text in one string, with number formatting
 * the coordinates and colours. write_x_mesh passes that string on to the file writer and takes an
 * empty one as a refusal.
 */
#include "matchdisplay/x_model_writer.h"

#include <cstdio>

#include "platform/files.h"

namespace orb::matchdisplay {
namespace {

// Shortest text that reads back as the same double.
std::string number(double value) {
    char text[40];
    // Seventeen significant digits bring back any finite double, so the last round is sure to
    // match. 0.5 stops at 6 digits, while the float 0.1 widened to double needs all 17 and gives
    // 0.10000000149011612.
    for (int digits = 6; digits <= 17; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, value);
        if (std::strtod(text, nullptr) == value)
            break;
    }
    return text;
}

bool valid(const XMeshSource& mesh) {
    bool untextured_seen = false;
    for (const XMeshMaterialSource& material : mesh.materials) {
        if (material.texture.empty())
            untextured_seen = true;
        else if (untextured_seen)
            return false;
    }
    const auto vertices = static_cast<int32_t>(mesh.vertices.size());
    for (const auto& triangle : mesh.triangles)
        for (const int32_t index : triangle)
            if (index < 0 || index >= vertices)
                return false;
    for (const int32_t material : mesh.face_materials)
        if (material < 0 || material >= static_cast<int32_t>(mesh.materials.size()))
            return false;
    // The face list may be shorter than the triangle list, but not empty while there are
    // triangles: with 4 triangles, 1 to 4 entries pass and 0 or 5 fail. Without triangles it must
    // be empty.
    return mesh.face_materials.size() <= mesh.triangles.size() &&
           (mesh.triangles.empty() || !mesh.face_materials.empty());
}

} // namespace

std::string encode_x_mesh(const XMeshSource& mesh) {
    // An accepted mesh yields at least the header line, so an empty result can only mean a
    // refusal.
    if (!valid(mesh))
        return {};
    std::string out = "xof 0302txt 0032\n\nMesh {\n";
    out += " " + std::to_string(mesh.vertices.size()) + ";\n";
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        const auto& v = mesh.vertices[i];
        out += " " + number(v[2]) + ";" + number(v[1]) + ";" + number(v[0]) + ";";
        // A comma parts the entries; a second semicolon closes the last one and with it the list.
        out += i + 1 < mesh.vertices.size() ? ",\n" : ";\n";
    }
    out += " " + std::to_string(mesh.triangles.size()) + ";\n";
    for (size_t i = 0; i < mesh.triangles.size(); ++i) {
        const auto& t = mesh.triangles[i];
        out += " 3;" + std::to_string(t[0]) + "," + std::to_string(t[1]) + "," + std::to_string(t[2]) + ";";
        out += i + 1 < mesh.triangles.size() ? ",\n" : ";\n";
    }
    out += "\n MeshMaterialList {\n";
    out += "  " + std::to_string(mesh.materials.size()) + ";\n";
    out += "  " + std::to_string(mesh.face_materials.size()) + ";\n";
    for (size_t i = 0; i < mesh.face_materials.size(); ++i)
        out += "  " + std::to_string(mesh.face_materials[i]) +
               (i + 1 < mesh.face_materials.size() ? ",\n" : ";\n");
    for (const XMeshMaterialSource& material : mesh.materials) {
        out += "  Material {\n";
        out += "   " + number(material.red) + ";" + number(material.green) + ";" + number(material.blue) +
               ";1.0;;\n   0.0;\n   0.0;0.0;0.0;;\n   0.0;0.0;0.0;;\n";
        if (!material.texture.empty())
            out += "   TextureFilename {\n    \"" + material.texture + "\";\n   }\n";
        out += "  }\n";
    }
    // One normal and no faces: the reader skips normals but has a fault for a mesh without them.
    out += " }\n\n MeshNormals {\n  1;\n  0.0;1.0;0.0;;\n  0;\n }\n\n MeshTextureCoords {\n";
    out += "  " + std::to_string(mesh.texture_coords.size()) + ";\n";
    for (size_t i = 0; i < mesh.texture_coords.size(); ++i) {
        out += "  " + number(mesh.texture_coords[i][0]) + ";" + number(mesh.texture_coords[i][1]) + ";";
        out += i + 1 < mesh.texture_coords.size() ? ",\n" : ";\n";
    }
    out += " }\n}\n";
    return out;
}

int write_x_mesh(const char* name, const XMeshSource& mesh) {
    const std::string text = encode_x_mesh(mesh);
    if (text.empty())
        return 0;
    return platform::write_file(name, text.data(), text.size());
}

} // namespace orb::matchdisplay
