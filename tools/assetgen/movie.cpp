#include "assetgen/movie.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "assetgen/assetgen.h"
#include "assetgen/sound_chunks.h"
#include "assetgen/sound_encoders.h"
#include "win/video_decoder.h"

namespace assetgen {

namespace {

constexpr int32_t RATE = 22050;
constexpr float PI = std::numbers::pi_v<float>;
constexpr int32_t INTRO_FRAMES = 120;

// A deterministic stream of numbers in [0, 1).
struct Random {
    uint32_t state;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    }
};

float smooth(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// The shape grown by `factor` about (cx, cy).
Shape grown(Shape shape, float cx, float cy, float factor) {
    return [=](float x, float y) { return shape(cx + (x - cx) / factor, cy + (y - cy) / factor) * factor; };
}

// The title, letter by letter, from strokes; about 200 x 56 pixels centred on (160, 70).
Shape title_shape() {
    const float w = 6.5f; // stroke
    const float top = 44, bottom = 96;
    const auto bowl = [&](float left, float right, float y0, float y1) {
        return outline(rounded_box(left - 20, y0, right, y1, (y1 - y0) / 2), w / 2);
    };
    // O
    Shape s = outline(ellipse(78, 70, 17, 24), w / 2);
    // R: stem, bowl, leg
    const Shape stem_r = capsule(108, top + 2, 108, bottom - 2, w);
    s = unite(s, stem_r);
    s = unite(s, intersect(bowl(108, 134, top + 2, 72), [](float x, float) { return 108 - x; }));
    s = unite(s, capsule(108, top + 2, 118, top + 2, w));
    s = unite(s, capsule(108, 72, 118, 72, w));
    s = unite(s, capsule(120, 72, 136, bottom - 2, w));
    // B: stem, two bowls
    s = unite(s, capsule(148, top + 2, 148, bottom - 2, w));
    s = unite(s, intersect(bowl(148, 172, top + 2, 70), [](float x, float) { return 148 - x; }));
    s = unite(s, intersect(bowl(148, 176, 70, bottom - 2), [](float x, float) { return 148 - x; }));
    for (const float y : {top + 2, 70.0f, bottom - 2})
        s = unite(s, capsule(148, y, 158, y, w));
    // 9 9
    for (const float cx : {212.0f, 250.0f}) {
        s = unite(s, outline(ellipse(cx, 60, 13, 14), w / 2));
        s = unite(s, capsule(cx + 13, 60, cx + 9, 84, w));
        s = unite(s, capsule(cx + 9, 84, cx - 10, bottom - 2, w));
    }
    return s;
}

// The still scene, wider than the picture so the view can pan across it: a night sky with stars over a
// floodlit oval with its stands, light towers and goal posts.
Canvas scene() {
    const int32_t width = 400, height = 240;
    Canvas c(width, height);
    const Colour zenith{2, 3, 12}, horizon{14, 8, 22};
    c.apply([&](int32_t, int32_t y, Colour) { return mix(zenith, horizon, smooth(0, 150, float(y))); });
    Random random{99};
    for (int32_t i = 0; i < 140; ++i) {
        const float x = random.next() * width, y = random.next() * 120, r = 0.4f + random.next() * 0.9f;
        const float level = 30 + random.next() * 33;
        c.paint(circle(x, y, r), box_around(x, y, 3, 3), Colour{level, level, std::min(63.0f, level + 6)});
    }
    // Glow of the lights over the ground.
    c.paint(
        ellipse(200, 190, 260, 70), {},
        [](float x, float y) {
            const float d = std::hypot((x - 200) / 260, (y - 190) / 80);
            return mix(Colour{30, 30, 26}, Colour{14, 8, 22}, std::min(1.0f, d));
        },
        0.55f);
    // Stands: a dark ring round the oval, rows picked out.
    c.paint(ellipse(200, 205, 230, 62), {}, [](float, float y) {
        const bool row = static_cast<int32_t>(y) % 4 == 0;
        return row ? Colour{12, 11, 14} : Colour{7, 6, 10};
    });
    // The ground: mown stripes, a white boundary and a centre square.
    c.paint(ellipse(200, 208, 190, 46), {}, [](float x, float) {
        const bool stripe = static_cast<int32_t>((x + 400) / 22) % 2 == 0;
        return stripe ? Colour{10, 34, 12} : Colour{8, 28, 10};
    });
    c.paint(outline(ellipse(200, 208, 180, 42), 1.0f), {}, Colour{56, 56, 54});
    c.paint(outline(rounded_box(186, 200, 214, 216, 1), 0.8f), {}, Colour{50, 50, 46});
    for (const float x : {40.0f, 360.0f})
        for (const float dx : {-6.0f, -2.0f, 2.0f, 6.0f}) {
            const float tall = std::abs(dx) < 4 ? 26 : 16;
            c.paint(capsule(x + dx, 208 - tall, x + dx, 208, 1.4f), {}, Colour{58, 58, 56});
        }
    // Light towers with their heads and halos.
    for (const float x : {30.0f, 130.0f, 270.0f, 370.0f}) {
        c.paint(capsule(x, 150, x, 70, 3.0f), {}, Colour{16, 16, 18});
        c.paint(
            circle(x, 62, 30), box_around(x, 62, 34, 34),
            [x](float px, float py) {
                const float d = std::hypot(px - x, py - 62) / 30;
                return scale(Colour{63, 62, 52}, 1 - d);
            },
            0.6f);
        c.paint(rounded_box(x - 11, 56, x + 11, 68, 2), {}, Colour{63, 63, 58});
    }
    return c;
}

// A football: an ellipse with its seams turned by `angle`.
void paint_ball(Canvas& c, float cx, float cy, float size, float angle) {
    const Shape body = turned(ellipse(cx, cy, size, size * 0.62f), cx, cy, angle);
    c.paint(body, box_around(cx, cy, size + 2, size + 2), [=](float x, float y) {
        const float shade = 0.55f + 0.45f * smooth(size, -size, (x - cx) + (y - cy));
        return scale(Colour{46, 16, 8}, shade);
    });
    c.paint(turned(capsule(cx - size * 0.45f, cy, cx + size * 0.45f, cy, std::max(1.0f, size * 0.08f)), cx,
                   cy, angle),
            box_around(cx, cy, size, size), Colour{60, 58, 52});
    for (int32_t i = -2; i <= 2; ++i) {
        const float x = cx + i * size * 0.16f;
        c.paint(turned(capsule(x, cy - size * 0.12f, x, cy + size * 0.12f, std::max(0.8f, size * 0.05f)), cx,
                       cy, angle),
                box_around(cx, cy, size, size), Colour{60, 58, 52});
    }
}

int32_t packet_due_ms(int32_t first_frame) {
    return static_cast<int32_t>(int64_t{first_frame} * 1000 / RATE);
}

} // namespace

uint32_t movie_period(int32_t fps) {
    return static_cast<uint32_t>((uint64_t{1000} * 65536 + static_cast<uint64_t>(fps) / 2) /
                                 static_cast<uint64_t>(fps));
}

YuvPicture yuv_from_canvas(const Canvas& canvas) {
    const int32_t w = canvas.width(), h = canvas.height();
    YuvPicture p;
    p.width = w;
    p.height = h;
    p.y.resize(static_cast<size_t>(w) * h);
    p.cb.resize(static_cast<size_t>(w / 2) * (h / 2));
    p.cr.resize(p.cb.size());
    std::vector<float> cb(p.y.size()), cr(p.y.size());
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const Colour c = canvas.at(x, y);
            // The software output turns a component index i into 2i + 129 on the 8-bit scale.
            const auto index = [](float six) {
                return (std::clamp(six, 0.0f, 63.0f) * 255.0f / 63.0f - 129) / 2;
            };
            const float r = index(c.r), g = index(c.g), b = index(c.b);
            const float luma = 0.299f * r + 0.587f * g + 0.114f * b;
            const size_t at = static_cast<size_t>(y) * w + x;
            p.y[at] = static_cast<uint8_t>(std::clamp(std::lround(luma + 64), 0L, 127L));
            cb[at] = (b - luma) / 1.772f - 0.5f;
            cr[at] = (r - luma) / 1.402f - 0.5f;
        }
    for (int32_t y = 0; y < h / 2; ++y)
        for (int32_t x = 0; x < w / 2; ++x) {
            float sb = 0, sr = 0;
            for (int32_t k = 0; k < 4; ++k) {
                const size_t at = static_cast<size_t>(2 * y + k / 2) * w + 2 * x + k % 2;
                sb += cb[at];
                sr += cr[at];
            }
            const size_t at = static_cast<size_t>(y) * (w / 2) + x;
            p.cb[at] = static_cast<uint8_t>(std::clamp(std::lround(sb / 4 + 64), 0L, 127L));
            p.cr[at] = static_cast<uint8_t>(std::clamp(std::lround(sr / 4 + 64), 0L, 127L));
        }
    return p;
}

std::vector<Chunk> movie_chunks(const MovieSpec& spec) {
    const uint32_t period = movie_period(spec.fps);
    const size_t words = static_cast<size_t>(spec.width) * spec.height / 2;
    std::vector<uint32_t> reference(words), decoded(words);
    YuvPicture reference_planes;
    std::vector<Chunk> pictures;
    for (int32_t i = 0; i < spec.frames; ++i) {
        const YuvPicture picture = spec.picture(i);
        const int32_t in_group = i % spec.key_every;
        const bool key = in_group == 0;
        const bool droppable = !key && in_group % 3 == 0;
        std::vector<uint8_t> stream;
        int32_t q = 2;
        // The finest quantiser whose frame fits the budget.
        for (;; q = q < 8 ? q + 1 : q * 5 / 4) {
            stream = key ? encode_key_frame(picture, q)
                         : encode_delta_frame(picture, reference_planes, q).bitstream;
            if (stream.size() + 24 <= static_cast<size_t>(spec.frame_budget) || q >= 100)
                break;
        }
        const char* tag = key ? "MADk" : droppable ? "MADe" : "MADm";
        std::vector<uint8_t> chunk = video_chunk(tag, stream, period, spec.width, spec.height, q);
        pictures.push_back(Chunk{tag, std::vector<uint8_t>(chunk.begin() + 8, chunk.end())});
        // What the player's decoder makes of it is the next frame's reference, unless it is droppable.
        if (!droppable) {
            orb::win::decode_video_frame(stream, key ? 0 : 1, q, reference.data(), decoded.data(), spec.width,
                                         spec.height);
            reference.swap(decoded);
            reference_planes = frame_planes(reference.data(), spec.width, spec.height);
        }
    }
    if (spec.sound.empty())
        return pictures;

    // Sound packets of whole blocks, each about one frame period of sound.
    const int32_t frames = static_cast<int32_t>(spec.sound.size() / 2);
    AdpcmEncoder encoder{2};
    std::vector<Chunk> packets;
    std::vector<int32_t> starts;
    int32_t total = 0;
    for (int32_t k = 0, at = 0; at < frames; ++k) {
        int32_t end = static_cast<int32_t>(int64_t{k + 1} * RATE / spec.fps) / 28 * 28;
        end = std::clamp(end, at + 28, std::max(frames, at + 28));
        std::vector<int16_t> part(spec.sound.begin() + 2 * at,
                                  spec.sound.begin() + 2 * std::min(end, frames));
        part.resize(static_cast<size_t>(end - at) * 2, 0);
        packets.push_back(data_chunk(end - at, encoder.packet(part)));
        starts.push_back(at);
        total += end - at;
        at = end;
    }
    std::vector<Chunk> out = {header_chunk(sound_patch(RATE, 2, 16, 7, total))};
    // Each packet goes in one frame period ahead of the picture of its time.
    size_t next_packet = 0;
    for (int32_t i = 0; i < spec.frames; ++i) {
        const int64_t picture_ms = int64_t{i} * period >> 16;
        while (next_packet < packets.size() &&
               packet_due_ms(starts[next_packet]) - (int64_t{period} >> 16) <= picture_ms)
            out.push_back(packets[next_packet++]);
        out.push_back(pictures[static_cast<size_t>(i)]);
    }
    while (next_packet < packets.size())
        out.push_back(packets[next_packet++]);
    out.push_back(end_chunk());
    return out;
}

MovieSpec intro_spec() {
    MovieSpec spec;
    spec.frames = INTRO_FRAMES;
    spec.picture = [](int32_t frame) { return yuv_from_canvas(intro_picture(frame)); };
    spec.sound = intro_sound();
    return spec;
}

Canvas intro_picture(int32_t frame) {
    static const Canvas background = scene();
    // The title stands in the sky between the lamps and the stands.
    static const Shape title = [] {
        const Shape letters = title_shape();
        return Shape([letters](float x, float y) { return letters(x, y - 48); });
    }();
    const float t = static_cast<float>(frame) / 15.0f;
    Canvas c(320, 240);
    // The view pans across the ground and settles.
    const int32_t pan = static_cast<int32_t>(std::lround(80 * smooth(0.0f, 5.0f, t)));
    c.apply([&](int32_t x, int32_t y, Colour) { return background.at(x + pan, y); });
    // The ball spins in from the top left, nearer and nearer, and lands where the title will stand.
    if (t > 1.0f && t < 4.6f) {
        const float u = smooth(1.0f, 4.4f, t);
        const float x = -30 + u * 190, y = 20 + u * 98 - 40 * std::sin(u * PI);
        paint_ball(c, x, y, 6 + 22 * u, t * 7.0f);
    }
    // The title grows into place as the ball lands, then glows.
    if (t > 3.6f) {
        const float growth = 0.15f + 0.85f * smooth(3.6f, 4.5f, t);
        const Shape s = grown(title, 160, 118, growth);
        const float glow = 0.5f + 0.5f * std::sin(std::max(0.0f, t - 4.5f) * 3.0f);
        c.paint(outline(s, 3.0f * growth), {}, Colour{6, 4, 2}, 0.8f);
        c.paint(s, {}, [&](float, float y) {
            return mix(Colour{63, 56, 22}, Colour{58, 34, 6}, smooth(96, 140, 118 + (y - 118) / growth));
        });
        if (t > 4.5f)
            c.paint(outline(s, 1.5f), {}, Colour{63, 63, 50}, 0.35f * glow);
    }
    // Fades: in from black, out to black.
    const float level = smooth(0.0f, 1.0f, t) * (1 - smooth(6.4f, 7.9f, t));
    if (level < 1)
        c.apply([&](int32_t, int32_t, Colour colour) { return scale(colour, level); });
    return c;
}

std::vector<int16_t> intro_sound() {
    const int32_t frames = RATE * INTRO_FRAMES / 15;
    std::vector<int16_t> out;
    out.reserve(static_cast<size_t>(frames) * 2);
    Random random{1999};
    float band[2][2] = {}, low[2] = {};
    // A rising chord: A, E, A, C sharp, E entering one after another, the whole chord gliding up a tone.
    const double notes[5] = {110.0, 164.81, 220.0, 277.18, 329.63};
    double phase[5] = {};
    double drum_phase = 0;
    for (int32_t i = 0; i < frames; ++i) {
        const float t = static_cast<float>(i) / RATE;
        const double glide = std::pow(2.0, smooth(0.0f, 4.5f, t) * 2.0 / 12.0);
        double chord[2] = {};
        for (int32_t n = 0; n < 5; ++n) {
            const double enter = smooth(0.3f + n * 0.6f, 0.8f + n * 0.6f, t);
            phase[n] += notes[n] * glide / RATE;
            const double v = enter * (std::sin(2 * M_PI * phase[n]) + 0.3 * std::sin(4 * M_PI * phase[n]) +
                                      0.1 * std::sin(6 * M_PI * phase[n]));
            chord[0] += v * (1.0 - n * 0.15);
            chord[1] += v * (0.4 + n * 0.15);
        }
        // The crowd: noise in the band of voices (about 300 Hz to 2 kHz), different on each side, its roar
        // rising and falling slowly, swelling with the title.
        const float swell = (0.04f + 0.96f * smooth(2.0f, 4.6f, t) * (1 - 0.35f * smooth(5.0f, 6.5f, t))) *
                            (0.85f + 0.15f * std::sin(2 * PI * 0.6f * t));
        float crowd[2];
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float noise = random.next() * 2 - 1;
            band[ch][0] = 0.92f * (band[ch][0] + noise - band[ch][1]);
            band[ch][1] = noise;
            low[ch] += 0.45f * (band[ch][0] - low[ch]);
            crowd[ch] = low[ch] * swell;
        }
        // The drum as the title lands: a falling thump and a short burst of noise.
        double drum = 0;
        if (t >= 4.5f) {
            const double d = t - 4.5;
            drum_phase += (45 + 70 * std::exp(-d * 18)) / RATE;
            drum = std::exp(-d * 5.5) * std::sin(2 * M_PI * drum_phase) +
                   0.4 * std::exp(-d * 40) * (random.next() * 2 - 1);
        }
        const double fade = smooth(0.0f, 0.3f, t) * (1 - smooth(6.4f, 7.95f, t));
        for (int32_t ch = 0; ch < 2; ++ch) {
            // Mixed well below full scale; a soft knee keeps the loudest moment from clipping.
            const double v = fade * (2000 * chord[ch] + 13000 * crowd[ch] + 13000 * drum);
            out.push_back(static_cast<int16_t>(std::lround(26000 * std::tanh(v / 26000))));
        }
    }
    return out;
}

bool write_movie(const std::string& root) {
    return write_game_file(root, "fmv\\orb99.mad", write_chunks(movie_chunks(intro_spec())));
}

} // namespace assetgen
