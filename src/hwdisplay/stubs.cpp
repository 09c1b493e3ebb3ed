#include "hwdisplay/stubs.h"

#include "host/process.h"

namespace orb::hwdisplay {
namespace {
struct HwStubState {
    int compressed = 0;
    RenderContext* gl_current = nullptr;
    int camera_depth = 0;
};
HwStubState hw_state;
} // namespace

void set_compressed_textures(int on) {
    hw_state.compressed = on;
}
int compressed_textures() {
    return hw_state.compressed;
}

namespace {
struct HwTexture {
    std::string name;
    int32_t references = 0;
};
struct HwRecordingState {
    HwRecording recording;
    std::vector<HwTexture> textures; // handle - 1
    int32_t options[2] = {0, 0};
    TextureHandle current = 0;
    int toggles[4] = {0, 0, 0, 0}; // filter, depth buffer, alpha blend, spare
    std::vector<VECTOR_3D> vertices;
    std::vector<float> texcoords;
    std::vector<uint32_t> colours;
};
HwRecordingState hw_recording_state;

void record(const std::string& call) {
    hw_recording_state.recording.calls.push_back(call);
}
} // namespace

TextureHandle load_texture(const char* name) {
    auto& textures = hw_recording_state.textures;
    record(std::string("load_texture ") + name);
    for (size_t i = 0; i < textures.size(); ++i) {
        if (textures[i].references > 0 && textures[i].name == name) {
            ++textures[i].references;
            return static_cast<TextureHandle>(i + 1);
        }
    }
    textures.push_back(HwTexture{name, 1});
    return static_cast<TextureHandle>(textures.size());
}

void release_texture(TextureHandle handle, int32_t mode) {
    record("release_texture " + std::to_string(handle) + " " + std::to_string(mode));
    auto& textures = hw_recording_state.textures;
    if (handle < 1 || static_cast<size_t>(handle) > textures.size())
        return;
    HwTexture& texture = textures[static_cast<size_t>(handle) - 1];
    if (mode == 1)
        texture.references = 0;
    else if (texture.references > 0)
        --texture.references;
}

void get_texture_load_options(int32_t* first, int32_t* second) {
    *first = hw_recording_state.options[0];
    *second = hw_recording_state.options[1];
}
void set_texture_load_options(int32_t first, int32_t second) {
    record("set_texture_load_options " + std::to_string(first) + " " + std::to_string(second));
    hw_recording_state.options[0] = first;
    hw_recording_state.options[1] = second;
}
void select_texture(TextureHandle handle) {
    hw_recording_state.current = handle;
}
void set_hw_vertex_array(int32_t count, int32_t, const VECTOR_3D* vertices) {
    hw_recording_state.vertices.assign(vertices, vertices + count);
}
void set_hw_texcoord_array(int32_t count, int32_t, const float* pairs) {
    hw_recording_state.texcoords.assign(pairs, pairs + 2 * count);
}
void set_hw_colour_array(int32_t count, int32_t, const uint32_t* colours) {
    hw_recording_state.colours.assign(colours, colours + count);
}
void draw_hw_triangles(int32_t count, const uint32_t* indices) {
    const HwRecordingState& s = hw_recording_state;
    hw_recording_state.recording.draws.push_back(
        HwTriangleDraw{s.current, s.toggles[0], s.toggles[1], s.toggles[2], s.toggles[3], s.vertices,
                       s.texcoords, s.colours, std::vector<uint32_t>(indices, indices + count)});
}
int get_bilinear_filter() {
    return hw_recording_state.toggles[0];
}
void set_bilinear_filter(int on) {
    hw_recording_state.toggles[0] = on;
}
int get_z_buffer() {
    return hw_recording_state.toggles[1];
}
void set_z_buffer(int on) {
    hw_recording_state.toggles[1] = on;
}
int get_alpha_blend() {
    return hw_recording_state.toggles[2];
}
void set_alpha_blend(int on) {
    hw_recording_state.toggles[2] = on;
}
int get_hw_spare_toggle() {
    return hw_recording_state.toggles[3];
}
void set_hw_spare_toggle(int on) {
    hw_recording_state.toggles[3] = on;
}

const HwRecording& hw_recording() {
    return hw_recording_state.recording;
}
int32_t live_texture_count() {
    int32_t count = 0;
    for (const HwTexture& texture : hw_recording_state.textures)
        count += texture.references > 0 ? 1 : 0;
    return count;
}
void reset_hw_recording() {
    hw_recording_state = HwRecordingState{};
    hw_display_size = HwDisplaySize{};
}
void load_hw_models() {}
void free_hw_models() {}
void free_match_scene() {}
void destroy_all_texture_anims() {}
void free_texture_anim_textures() {}
void allow_bilinear_filter(int) {}
void setup_hw_camera_view(float) {}
int view_transition_active() {
    return 0;
}

TextureHandle current_ground_texture = 0;
void choose_stadium_textures() {}
void load_sky_and_pitch() {}
void load_stadium() {}
void set_default_render_states() {}

void push_hw_camera() {
    ++hw_state.camera_depth;
}
void pop_hw_camera() {
    if (hw_state.camera_depth > 0)
        --hw_state.camera_depth;
}
uint32_t get_hw_text_flag() {
    return 1;
}
void draw_hw_text_list() {}
int hw_camera_depth() {
    return hw_state.camera_depth;
}
void add_texture_reference(uint32_t) {}
void create_player_model_instance(uint32_t, int, int, const char*, const char* const*, int) {}
void restart_texture_anim(int, int, int, int) {}
void draw_texture_anims() {}
int get_texture_anim_flag() {
    return 1;
}
void destroy_texture_anim(int, int) {}
void hw_begin_scene() {}
void hw_end_scene() {}
void prime_match_frame() {}
void reset_phase_object() {}
void drop_last_texture_pass() {}
void restore_hw_textures() {}
uint32_t get_viewport_width() {
    return 0;
}
uint32_t get_viewport_height() {
    return 0;
}

int32_t add_hw_font(const char*, int32_t) {
    return 0;
}
void set_hw_font_colour(int32_t, uint32_t) {}
void free_hw_font(int32_t) {}
void draw_hw_string_at(const char*, float*, uint32_t, int32_t) {}
int32_t get_hw_glyph_width(int32_t, int32_t) {
    return 0;
}
int32_t get_hw_font_height(int32_t) {
    return 0;
}

void cast_object_shadow(ModelInstance&, int32_t, int32_t) {}

void gl_create_context(RenderContext*) {}
void gl_make_current(RenderContext* context) {
    hw_state.gl_current = context;
}
void gl_viewport(int32_t, int32_t, int32_t, int32_t) {}
void gl_clear(uint32_t mask) {
    RenderContext* context = hw_state.gl_current;
    if (context == nullptr || context->device == nullptr)
        return;
    const uint32_t flags = ((mask & GL_COLOR_BUFFER_BIT) ? host::D3DCLEAR_TARGET : 0) |
                           ((mask & GL_DEPTH_BUFFER_BIT) ? host::D3DCLEAR_ZBUFFER : 0);
    if (flags != 0)
        context->device->clear(flags, 0xFF000000u, 1.0f);
}
void gl_begin_scene() {
    if (hw_state.gl_current != nullptr && hw_state.gl_current->device != nullptr)
        hw_state.gl_current->device->begin_scene();
}
void gl_end_scene() {
    if (hw_state.gl_current != nullptr && hw_state.gl_current->device != nullptr)
        hw_state.gl_current->device->end_scene();
}
void hw_reshape(int32_t, int32_t) {}
void refresh_hw_camera() {}
void reset_hw_render_states() {}
void restore_all_card_textures() {}
void invalidate_all_card_textures() {}

int project_hw_point(const double*, double*, double*) {
    return 0;
}

int hw_points_clipped(int32_t, const double (*)[3]) {
    return 0;
}

} // namespace orb::hwdisplay
