/*
 * Draws screen-space triangles with OpenGL and copies the finished pixels back into a caller's
 * image. make_gl_renderer runs start, which makes the context, loads the function pointers and
 * links the one shader program; resize must then succeed before clear, draw or read has an effect.
 * A draw turns its vertices into a checked triangle list, sets the pipeline from the RasterState,
 * binds a cached texture and issues one GL call. The program, vertex array, vertex buffer and
 * framebuffer stay bound between calls, so the methods rely on nothing else rebinding them in this
 * context.
 */
#include "host/sdl/gl_renderer.h"

#include <SDL.h>
#include <SDL_opengl.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace host {
namespace {

// Everything is loaded through SDL, so the program does not link the GL library itself.
struct GlFunctions {
// These have prototypes in the GL header, so each pointer's type is taken from the function with
// decltype. One list drives both the members and their loading, so a function added here gets
// both.
#define GL_FUNCTIONS(X)                                                                                      \
    X(glGetError, Error)                                                                                     \
    X(glViewport, Viewport)                                                                                  \
    X(glScissor, Scissor)                                                                                    \
    X(glEnable, Enable)                                                                                      \
    X(glDisable, Disable)                                                                                    \
    X(glClearColor, ClearColor)                                                                              \
    X(glClearDepth, ClearDepth)                                                                              \
    X(glClear, Clear)                                                                                        \
    X(glColorMask, ColorMask)                                                                                \
    X(glDepthMask, DepthMask)                                                                                \
    X(glDepthFunc, DepthFunc)                                                                                \
    X(glBlendFunc, BlendFunc)                                                                                \
    X(glCullFace, CullFace)                                                                                  \
    X(glFrontFace, FrontFace)                                                                                \
    X(glPixelStorei, PixelStorei)                                                                            \
    X(glReadPixels, ReadPixels)                                                                              \
    X(glGenTextures, GenTextures)                                                                            \
    X(glDeleteTextures, DeleteTextures)                                                                      \
    X(glBindTexture, BindTexture)                                                                            \
    X(glTexImage2D, TexImage2D)                                                                              \
    X(glTexParameteri, TexParameteri)                                                                        \
    X(glDrawArrays, DrawArrays)                                                                              \
    X(glFinish, Finish)
// For these the pointer type is named explicitly through the PFN...PROC typedefs, as the first
// argument of each entry.
#define GL_LATER_FUNCTIONS(X)                                                                                \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers, GenFramebuffers)                                          \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers, DeleteFramebuffers)                                 \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer, BindFramebuffer)                                          \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer, FramebufferRenderbuffer)                  \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus, CheckFramebufferStatus)                     \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers, GenRenderbuffers)                                       \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers, DeleteRenderbuffers)                              \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer, BindRenderbuffer)                                       \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage, RenderbufferStorage)                              \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays, GenVertexArrays)                                          \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays, DeleteVertexArrays)                                 \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray, BindVertexArray)                                          \
    X(PFNGLGENBUFFERSPROC, glGenBuffers, GenBuffers)                                                         \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers, DeleteBuffers)                                                \
    X(PFNGLBINDBUFFERPROC, glBindBuffer, BindBuffer)                                                         \
    X(PFNGLBUFFERDATAPROC, glBufferData, BufferData)                                                         \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray, EnableVertexAttribArray)                  \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer, VertexAttribPointer)                              \
    X(PFNGLCREATESHADERPROC, glCreateShader, CreateShader)                                                   \
    X(PFNGLSHADERSOURCEPROC, glShaderSource, ShaderSource)                                                   \
    X(PFNGLCOMPILESHADERPROC, glCompileShader, CompileShader)                                                \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv, GetShaderiv)                                                      \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog, GetShaderInfoLog)                                       \
    X(PFNGLDELETESHADERPROC, glDeleteShader, DeleteShader)                                                   \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram, CreateProgram)                                                \
    X(PFNGLATTACHSHADERPROC, glAttachShader, AttachShader)                                                   \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation, BindAttribLocation)                                 \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram, LinkProgram)                                                      \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv, GetProgramiv)                                                   \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram, DeleteProgram)                                                \
    X(PFNGLUSEPROGRAMPROC, glUseProgram, UseProgram)                                                         \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation, GetUniformLocation)                                 \
    X(PFNGLUNIFORM1IPROC, glUniform1i, Uniform1i)                                                            \
    X(PFNGLUNIFORM2FPROC, glUniform2f, Uniform2f)
#define DECLARE(function, member) decltype(&::function) member = nullptr;
#define DECLARE_EXTENSION(type, function, member) type member = nullptr;
    GL_FUNCTIONS(DECLARE)
    GL_LATER_FUNCTIONS(DECLARE_EXTENSION)
#undef DECLARE
#undef DECLARE_EXTENSION

    bool load() {
        // A missing function clears the flag but the loop of lookups carries on, so each member
        // ends up holding what the lookup gave. The caller must have a context current, because
        // addresses may depend on it.
        bool complete = true;
        auto get = [&](auto& pointer, const char* name) {
            pointer =
                reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(SDL_GL_GetProcAddress(name));
            complete = complete && pointer != nullptr;
        };
#define LOAD(function, member) get(member, #function);
#define LOAD_EXTENSION(type, function, member) get(member, #function);
        GL_FUNCTIONS(LOAD)
        GL_LATER_FUNCTIONS(LOAD_EXTENSION)
#undef LOAD
#undef LOAD_EXTENSION
        return complete;
    }
};

// Screen co-ordinates put pixel centres on whole numbers, GL on halves: the half pixel moves them to the
// same places. Rows are kept top-down, so the framebuffer reads back in screen order.
const char* const VERTEX_SHADER = R"(#version 330 core
uniform vec2 size;
in vec4 position;
in vec4 diffuse_bgra;
in vec4 specular_bgra;
in vec2 texcoord;
out vec4 diffuse;
out vec4 specular;
out vec2 uv;
void main() {
    float w = 1.0 / position.w;
    vec2 ndc = (position.xy + 0.5) / size * 2.0 - 1.0;
    gl_Position = vec4(ndc * w, (position.z * 2.0 - 1.0) * w, w);
    diffuse = diffuse_bgra.bgra;
    specular = specular_bgra.bgra;
    uv = texcoord;
}
)";

// The op numbers follow Direct3D's texture stage states: 2 takes the first argument, 3 the second,
// 4 multiplies them, and any other value falls back to the diffuse colour. An argument whose low
// four bits equal 2 means the texture, anything else the diffuse colour. Colour and alpha are
// combined separately, so a draw can modulate colour (4) while taking alpha from the texture alone
// (2). Specular is added last and capped at 1.
const char* const FRAGMENT_SHADER = R"(#version 330 core
uniform sampler2D picture;
uniform int textured;
uniform int keyed;
uniform int add_specular;
uniform int colour_op;
uniform int colour_arg1;
uniform int colour_arg2;
uniform int alpha_op;
uniform int alpha_arg1;
uniform int alpha_arg2;
in vec4 diffuse;
in vec4 specular;
in vec2 uv;
out vec4 result;
vec4 argument(int which, vec4 t, vec4 d) { return (which & 15) == 2 ? t : d; }
vec4 combine(int op, int a1, int a2, vec4 t, vec4 d) {
    if (op == 2) return argument(a1, t, d);
    if (op == 3) return argument(a2, t, d);
    if (op == 4) return argument(a1, t, d) * argument(a2, t, d);
    return d;
}
void main() {
    vec4 colour = diffuse;
    if (textured != 0) {
        vec4 t = texture(picture, uv);
        // Keyed texels were stored as transparent black; a sample wholly of them is not drawn.
        if (keyed != 0 && t.a < 0.5 / 255.0)
            discard;
        colour = vec4(combine(colour_op, colour_arg1, colour_arg2, t, diffuse).rgb,
                      combine(alpha_op, alpha_arg1, alpha_arg2, t, diffuse).a);
    }
    if (add_specular != 0)
        colour.rgb = min(vec3(1.0), colour.rgb + specular.rgb);
    result = colour;
}
)";

// Must stay in the order of the Uniform enum below: build_program looks up name i and stores its
// location in slot i. A swapped pair would still link and run, but would feed values to the wrong
// uniforms.
constexpr const char* UNIFORMS[] = {"size",         "picture",    "textured",    "keyed",
                                    "add_specular", "colour_op",  "colour_arg1", "colour_arg2",
                                    "alpha_op",     "alpha_arg1", "alpha_arg2"};
enum Uniform {
    SIZE,
    PICTURE,
    TEXTURED,
    KEYED,
    ADD_SPECULAR,
    COLOUR_OP,
    COLOUR_ARG1,
    COLOUR_ARG2,
    ALPHA_OP,
    ALPHA_ARG1,
    ALPHA_ARG2,
    UNIFORM_COUNT
};

// Translates Direct3D blend numbers, 1 to 11, into GL factors; anything else becomes GL_ZERO. The
// pair 5 and 6 gives the usual mix: source times its alpha plus destination times one minus that
// alpha. As the target's alpha is held at 1, factor 7 acts as one and factor 8 as zero.
GLenum blend_factor(uint32_t blend) {
    switch (blend) {
    case 1:
        return GL_ZERO;
    case 2:
        return GL_ONE;
    case 3:
        return GL_SRC_COLOR;
    case 4:
        return GL_ONE_MINUS_SRC_COLOR;
    case 5:
        return GL_SRC_ALPHA;
    case 6:
        return GL_ONE_MINUS_SRC_ALPHA;
    case 7:
        return GL_DST_ALPHA;
    case 8:
        return GL_ONE_MINUS_DST_ALPHA;
    case 9:
        return GL_DST_COLOR;
    case 10:
        return GL_ONE_MINUS_DST_COLOR;
    case 11:
        return GL_SRC_ALPHA_SATURATE;
    default:
        return GL_ZERO;
    }
}

// Makes a hidden window with a 3.3 core context current; false (and nothing kept) when it cannot.
bool make_context(SDL_Window** window, SDL_GLContext* context) {
    // Video may already be running for the 2D display, in which case it is left as it is.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
        return false;
    // The attributes have to be set before the window is made, since SDL picks the window's pixel
    // format from them.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    *window = SDL_CreateWindow("orb99 3D", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    *context = *window != nullptr ? SDL_GL_CreateContext(*window) : nullptr;
    // The 2D display's renderer makes its own context with SDL's defaults.
    SDL_GL_ResetAttributes();
    // Both pointers are null after a failure, which is how the destructor of GlRenderer knows
    // there is nothing to release.
    if (*context == nullptr) {
        if (*window != nullptr)
            SDL_DestroyWindow(*window);
        *window = nullptr;
        return false;
    }
    // SDL leaves a newly created context current, so the caller can load functions straight away.
    return true;
}

// Owns its window, its context and the GL objects made in it. The public drawing methods first
// make that context current, because the 2D display's renderer uses another one.
class GlRenderer : public Renderer3D {
public:
    // Also cleans up after a start that stopped part way. A null context means nothing was made,
    // and a null DeleteProgram means the functions did not load, so no GL object exists either.
    // Names still at 0 are harmless, since GL ignores them when deleting.
    ~GlRenderer() override {
        if (context == nullptr)
            return;
        // GL objects can only be deleted through their own context, so this comes before the
        // deletes and the context goes last.
        SDL_GL_MakeCurrent(window, context);
        for (auto& [identity, texture] : textures)
            forget(texture);
        if (gl.DeleteProgram != nullptr) {
            gl.DeleteProgram(program);
            gl.DeleteBuffers(1, &buffer);
            gl.DeleteVertexArrays(1, &vertex_array);
            drop_target();
        }
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
    }

    // Must return true before the renderer is used. The three steps in the condition depend on
    // each other in that order: loading needs a context, and building the program needs the loaded
    // functions.
    bool start() {
        if (!make_context(&window, &context) || !gl.load() || !build_program())
            return false;
        gl.GenVertexArrays(1, &vertex_array);
        // The core profile refuses attribute set-up without a vertex array. Each
        // VertexAttribPointer call also records the buffer bound at that moment, so the buffer is
        // bound before them.
        gl.BindVertexArray(vertex_array);
        gl.GenBuffers(1, &buffer);
        gl.BindBuffer(GL_ARRAY_BUFFER, buffer);
        // With a buffer bound, GL reads the pointer argument as a byte offset into it. A vertex is
        // laid out as position and rhw at 0, diffuse at 16, specular at 20 and texture
        // co-ordinates at 24; a change to TLVertex must be matched here.
        const auto offset = [](size_t bytes) { return reinterpret_cast<const void*>(bytes); };
        gl.EnableVertexAttribArray(0);
        gl.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(TLVertex), offset(0));
        gl.EnableVertexAttribArray(1);
        // GL_TRUE scales each byte from 0..255 to 0..1. The four bytes arrive as blue, green, red,
        // alpha, and the vertex shader swizzles them into order.
        gl.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TLVertex), offset(16));
        gl.EnableVertexAttribArray(2);
        gl.VertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(TLVertex), offset(20));
        gl.EnableVertexAttribArray(3);
        gl.VertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(TLVertex), offset(24));
        // Rows of 4-byte pixels are multiples of 4 at any width, so GL adds no padding and the
        // tightly packed vectors in read and upload match its layout.
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return gl.Error() == GL_NO_ERROR;
    }

    // A refused size leaves the old target in place. Once the old target is dropped, an incomplete
    // new one leaves framebuffer at 0, and clear, draw and read then do nothing until a later
    // resize succeeds.
    bool resize(int32_t w, int32_t h) override {
        if (w <= 0 || h <= 0 || !current())
            return false;
        drop_target();
        width = w;
        height = h;
        gl.GenFramebuffers(1, &framebuffer);
        // GL_FRAMEBUFFER binds for drawing and reading alike, so read needs no binding of its own.
        gl.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        gl.GenRenderbuffers(2, renderbuffers);
        gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        gl.BindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            drop_target();
            return false;
        }
        // The viewport covers the whole target and is not changed again; the state's viewport is
        // applied as a scissor rectangle, since the vertices are already in screen co-ordinates.
        gl.Viewport(0, 0, w, h);
        gl.Enable(GL_SCISSOR_TEST);
        // New storage has undefined contents, so the target starts as opaque black with depth at
        // 1, the far end.
        clear(0, 0, w, h, true, 0xFF000000u, true, 1.0f);
        return gl.Error() == GL_NO_ERROR;
    }

    void clear(int32_t x, int32_t y, int32_t w, int32_t h, bool colour, uint32_t argb, bool depth,
               float z) override {
        if (framebuffer == 0 || (!colour && !depth) || !current())
            return;
        // The scissor confines glClear to the rectangle. Negative sizes would be a GL error that
        // leaves the previous rectangle in force, so they become empty ones. No flip of y is
        // needed as row 0 is the top.
        gl.Scissor(x, y, std::max(0, w), std::max(0, h));
        // The targets have no alpha of their own: it always reads back opaque.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // glClear obeys the write masks, and an earlier draw may have switched depth writes off.
        gl.DepthMask(GL_TRUE);
        // For example 0x00FF8000 gives red 1, green 128/255 and blue 0; the alpha byte of argb is
        // ignored.
        gl.ClearColor(float((argb >> 16) & 0xFF) / 255.0f, float((argb >> 8) & 0xFF) / 255.0f,
                      float(argb & 0xFF) / 255.0f, 1.0f);
        // An infinite or non-number depth clears to the far value; others are held to 0..1.
        gl.ClearDepth(std::isfinite(z) ? std::clamp(double(z), 0.0, 1.0) : 1.0);
        gl.Clear((colour ? GL_COLOR_BUFFER_BIT : 0) | (depth ? GL_DEPTH_BUFFER_BIT : 0));
    }

    void draw(const RasterState& state, uint32_t primitive, const TLVertex* vertices,
              uint32_t count) override {
        if (framebuffer == 0 || vertices == nullptr || count < 3 || !current())
            return;
        // Both primitives become a list, without the triangles the rasteriser would skip.
        batch.clear();
        // Works on copies, so clamping does not alter the caller's vertices. One refused corner
        // drops the whole triangle.
        auto triangle = [&](uint32_t i, uint32_t j, uint32_t k) {
            TLVertex corners[3] = {vertices[i], vertices[j], vertices[k]};
            for (TLVertex& v : corners)
                if (!clamped(v))
                    return;
            batch.insert(batch.end(), corners, corners + 3);
        };
        // Primitive 4 is a triangle list. With 7 vertices it gives (0,1,2) and (3,4,5), and the
        // seventh is ignored.
        if (primitive == 4) {
            for (uint32_t i = 0; i + 2 < count; i += 3)
                triangle(i, i + 1, i + 2);
        } else {
            // Other primitive numbers are treated as a fan around vertex 0: 5 vertices give
            // (0,1,2), (0,2,3) and (0,3,4).
            for (uint32_t i = 1; i + 1 < count; ++i)
                triangle(0, i, i + 1);
        }
        // Leaving before apply also avoids uploading a texture that nothing would use.
        if (batch.empty())
            return;
        apply(state);
        // Replaces the buffer's whole storage, so an earlier draw still reading the old data is
        // not disturbed.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(batch.size() * sizeof(TLVertex)), batch.data(),
                      GL_STREAM_DRAW);
        gl.DrawArrays(GL_TRIANGLES, 0, GLsizei(batch.size()));
    }

    void read(const RasterImage& out) override {
        if (framebuffer == 0 || out.pixels == nullptr || !current())
            return;
        // Only the overlap is copied when the sizes differ; image pixels beyond it keep their
        // contents.
        const int32_t w = std::min(out.width, width), h = std::min(out.height, height);
        pixels.resize(size_t(width) * size_t(height));
        // Waits until the drawing issued so far has finished, as the pixels go straight to client
        // memory. The whole target is read even if the image is smaller.
        gl.ReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_BYTE, pixels.data());
        const uint32_t bytes = raster_bytes_per_pixel(out.format);
        for (int32_t y = 0; y < h; ++y) {
            // Pitch counts bytes and may exceed the visible row. The 64-bit product keeps large
            // images from overflowing.
            uint8_t* row = out.pixels + int64_t(y) * out.pitch;
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t pixel =
                    raster_encode(out.format, pixels[size_t(y) * size_t(width) + size_t(x)]);
                // Stores the lowest byte first: a two-byte pixel 0xF81F is written as 1F, then F8.
                for (uint32_t i = 0; i < bytes; ++i)
                    row[size_t(x) * bytes + i] = uint8_t(pixel >> (8 * i));
            }
        }
    }

private:
    // The GL copies of one source texture. The keyed copy has its colour-key texels blanked, so
    // the same source can be drawn with and without keying; its name stays 0 until a texture with
    // a key is uploaded. The revision is the one last uploaded, and last_use orders pictures for
    // evict.
    struct Picture {
        GLuint plain = 0;
        GLuint keyed = 0;
        uint32_t revision = 0;
        uint64_t last_use = 0;
    };

    bool current() { return context != nullptr && SDL_GL_MakeCurrent(window, context) == 0; }

    // What the rasteriser does with the same vertex: out-of-range values clamped, non-numbers refused.
    static bool clamped(TLVertex& v) {
        // Must run before the clamps, since std::clamp passes a non-number through unchanged.
        for (float f : {v.sx, v.sy, v.sz, v.rhw, v.tu, v.tv})
            if (!std::isfinite(f))
                return false;
        v.sx = std::clamp(v.sx, -32768.0f, 32768.0f);
        v.sy = std::clamp(v.sy, -32768.0f, 32768.0f);
        v.sz = std::clamp(v.sz, 0.0f, 1.0f);
        // The shader divides by rhw, so the lower bound rules out zero and negative values: w
        // stays between 1/256 and 65536.
        v.rhw = std::clamp(v.rhw, 1.0f / 65536.0f, 256.0f);
        return true;
    }

    bool build_program() {
        auto compile = [&](GLenum kind, const char* source) {
            const GLuint shader = gl.CreateShader(kind);
            gl.ShaderSource(shader, 1, &source, nullptr);
            gl.CompileShader(shader);
            GLint ok = 0;
            gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
            // Only reports the compiler's message. The shader is returned all the same, and the
            // link check below turns the failure into a false result.
            if (!ok) {
                char log[1024] = {};
                gl.GetShaderInfoLog(shader, sizeof log, nullptr, log);
                std::fprintf(stderr, "OpenGL shader: %s\n", log);
            }
            return shader;
        };
        const GLuint vertex = compile(GL_VERTEX_SHADER, VERTEX_SHADER);
        const GLuint fragment = compile(GL_FRAGMENT_SHADER, FRAGMENT_SHADER);
        program = gl.CreateProgram();
        gl.AttachShader(program, vertex);
        gl.AttachShader(program, fragment);
        const char* inputs[] = {"position", "diffuse_bgra", "specular_bgra", "texcoord"};
        // Locations take effect at the next link, so they are bound first. They must agree with
        // the attribute numbers 0 to 3 that start sets up.
        for (GLuint i = 0; i < 4; ++i)
            gl.BindAttribLocation(program, i, inputs[i]);
        gl.LinkProgram(program);
        // GL keeps an attached shader alive until its program goes, so the names can be given up
        // here.
        gl.DeleteShader(vertex);
        gl.DeleteShader(fragment);
        GLint linked = 0;
        gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
        if (!linked)
            return false;
        // glUniform calls act on the program in use, so this precedes the sampler setting. The
        // program stays in use for later draws.
        gl.UseProgram(program);
        for (int i = 0; i < UNIFORM_COUNT; ++i)
            uniforms[i] = gl.GetUniformLocation(program, UNIFORMS[i]);
        // Texture unit 0 is GL's default active unit, and bind uses it without selecting one.
        gl.Uniform1i(uniforms[PICTURE], 0);
        return true;
    }

    // Resets the names to 0 so that it may be called again, and so that the other methods see
    // there is no target.
    void drop_target() {
        if (framebuffer != 0) {
            gl.DeleteFramebuffers(1, &framebuffer);
            gl.DeleteRenderbuffers(2, renderbuffers);
        }
        framebuffer = 0;
        renderbuffers[0] = renderbuffers[1] = 0;
    }

    // The plain texture comes first in the array, so a count of 1 leaves out the unused keyed
    // name. The entry still holds the old names afterwards and must not be bound again.
    void forget(Picture& picture) {
        const GLuint names[] = {picture.plain, picture.keyed};
        gl.DeleteTextures(picture.keyed != 0 ? 2 : 1, names);
    }

    void upload(GLuint name, const RasterTexture& texture, bool keyed) {
        const RasterImage& image = texture.image;
        texels.resize(size_t(image.width) * size_t(image.height));
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                // The key is compared with the raw pixel in the image's own format, before
                // decoding, so the match is exact. A match becomes 0, transparent black, which the
                // fragment shader tests for.
                const uint32_t pixel = raster_pixel(image, x, y);
                texels[size_t(y) * size_t(image.width) + size_t(x)] =
                    keyed && pixel == texture.colour_key ? 0 : raster_decode(image.format, pixel);
            }
        gl.BindTexture(GL_TEXTURE_2D, name);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                      texels.data());
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    }

    // The texture's GL name for this draw, uploaded when new or changed.
    GLuint bind(const RasterTexture& texture, bool keyed, bool linear) {
        ++uses;
        // A texture without an identity is filed under the address of its pixels. Its contents may
        // change without notice, so the stale test below uploads it on each use.
        const uint64_t identity =
            texture.identity != 0 ? texture.identity : uint64_t(uintptr_t(texture.image.pixels));
        auto found = textures.find(identity);
        const bool stale =
            found == textures.end() || found->second.revision != texture.revision || texture.identity == 0;
        if (found == textures.end()) {
            // Room is made before the new entry goes in, so evict cannot drop the texture being
            // bound.
            if (textures.size() >= 1024)
                evict();
            found = textures.emplace(identity, Picture{}).first;
        }
        Picture& picture = found->second;
        if (stale) {
            if (picture.plain == 0)
                gl.GenTextures(1, &picture.plain);
            upload(picture.plain, texture, false);
            // A texture with a key gets both copies refreshed together, since one revision number
            // covers them both.
            if (texture.has_colour_key) {
                if (picture.keyed == 0)
                    gl.GenTextures(1, &picture.keyed);
                upload(picture.keyed, texture, true);
            }
            picture.revision = texture.revision;
        }
        picture.last_use = uses;
        const GLuint name = keyed && picture.keyed != 0 ? picture.keyed : picture.plain;
        gl.BindTexture(GL_TEXTURE_2D, name);
        // Filters belong to the texture object, so they are set per draw. GL's default minifying
        // filter expects mipmaps, which upload does not make; without this the texture would be
        // incomplete.
        const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        return name;
    }

    // Drops the half of the textures used longest ago.
    void evict() {
        std::vector<uint64_t> ages;
        for (const auto& [identity, picture] : textures)
            ages.push_back(picture.last_use);
        // Finds the median without a full sort. Ages 5, 9, 2 and 7 give a cut of 7, and the
        // pictures with 2 and 5 go. Each bind has its own use number, so ages do not tie and a
        // full cache of 1024 loses 512.
        std::nth_element(ages.begin(), ages.begin() + long(ages.size() / 2), ages.end());
        const uint64_t cut = ages[ages.size() / 2];
        for (auto it = textures.begin(); it != textures.end();) {
            if (it->second.last_use < cut) {
                forget(it->second);
                it = textures.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Sets the state a draw depends on afresh, so nothing leaks from the previous draw or from
    // clear. draw calls it before DrawArrays.
    void apply(const RasterState& state) {
        gl.Scissor(state.viewport_x, state.viewport_y, std::max(0, state.viewport_width),
                   std::max(0, state.viewport_height));
        // Alpha writes are off so the target keeps the opaque alpha that clear gave it, whatever
        // the blending does.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        if (state.z_enable) {
            gl.Enable(GL_DEPTH_TEST);
            // Direct3D's comparisons 1 to 8 run in the same order as GL's from GL_NEVER, so 4
            // becomes GL_LEQUAL. Values outside that range pass always.
            gl.DepthFunc(state.z_func >= 1 && state.z_func <= 8 ? GL_NEVER + (state.z_func - 1) : GL_ALWAYS);
            gl.DepthMask(state.z_write ? GL_TRUE : GL_FALSE);
        } else {
            // GL writes no depth while the test is off, so the depth mask need not be touched.
            gl.Disable(GL_DEPTH_TEST);
        }
        // Rows run top-down here, so a clockwise triangle on the screen is counter-clockwise to GL.
        if (state.cull == 2 || state.cull == 3) {
            gl.Enable(GL_CULL_FACE);
            gl.FrontFace(GL_CCW);
            // Cull 2 removes triangles that are clockwise on the screen, which are GL's front
            // faces here; 3 removes the others.
            gl.CullFace(state.cull == 2 ? GL_FRONT : GL_BACK);
        } else {
            gl.Disable(GL_CULL_FACE);
        }
        if (state.blend) {
            gl.Enable(GL_BLEND);
            gl.BlendFunc(blend_factor(state.source_blend), blend_factor(state.destination_blend));
        } else {
            gl.Disable(GL_BLEND);
        }
        const RasterTexture* texture = state.texture;
        // Without usable pixels the draw goes on untextured, in the diffuse colour.
        const bool textured = texture != nullptr && texture->image.pixels != nullptr &&
                              texture->image.width > 0 && texture->image.height > 0;
        const bool keyed = textured && state.colour_key && texture->has_colour_key;
        if (textured)
            bind(*texture, keyed, state.linear);
        // The shader divides positions by this size, so it must be the target's and not the
        // viewport's.
        gl.Uniform2f(uniforms[SIZE], float(width), float(height));
        gl.Uniform1i(uniforms[TEXTURED], textured ? 1 : 0);
        gl.Uniform1i(uniforms[KEYED], keyed ? 1 : 0);
        gl.Uniform1i(uniforms[ADD_SPECULAR], state.specular ? 1 : 0);
        gl.Uniform1i(uniforms[COLOUR_OP], GLint(state.colour_op));
        gl.Uniform1i(uniforms[COLOUR_ARG1], GLint(state.colour_arg1));
        gl.Uniform1i(uniforms[COLOUR_ARG2], GLint(state.colour_arg2));
        gl.Uniform1i(uniforms[ALPHA_OP], GLint(state.alpha_op));
        gl.Uniform1i(uniforms[ALPHA_ARG1], GLint(state.alpha_arg1));
        gl.Uniform1i(uniforms[ALPHA_ARG2], GLint(state.alpha_arg2));
    }

    GlFunctions gl;
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GLuint program = 0;
    GLuint vertex_array = 0;
    GLuint buffer = 0;
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {};
    GLint uniforms[UNIFORM_COUNT] = {};
    int32_t width = 0;
    int32_t height = 0;
    uint64_t uses = 0;
    std::unordered_map<uint64_t, Picture> textures;
    // This and the two vectors below are scratch space, kept as members so their memory is reused
    // from call to call.
    std::vector<TLVertex> batch;
    std::vector<uint32_t> pixels;
    std::vector<uint32_t> texels;
};

} // namespace

bool gl_renderer_available() {
    // The probe makes a throwaway window and context, and the static result means it runs once.
    // Loading the functions counts too: a context lacking one of them is reported as unavailable.
    static const bool available = [] {
        SDL_Window* window = nullptr;
        SDL_GLContext context = nullptr;
        if (!make_context(&window, &context))
            return false;
        GlFunctions gl;
        const bool complete = gl.load();
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        return complete;
    }();
    return available;
}

std::unique_ptr<Renderer3D> make_gl_renderer() {
    auto renderer = std::make_unique<GlRenderer>();
    // On failure the unique_ptr destroys the half-started renderer, which releases whatever start
    // had made.
    if (!renderer->start())
        return nullptr;
    return renderer;
}

} // namespace host
