// Frames per second the video decoder turns out at 640x480: key frames of a picture with hard edges and
// of noise (every coefficient coded), and delta frames of a moving, brightening picture (mostly copies)
// and of a new picture over an old one (mostly intra). A movie of 15 frames a second needs 15 with time
// to spare for presenting them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "assetgen/movie_encoder.h"
#include "win/video_decoder.h"

using namespace assetgen;

namespace {

constexpr int32_t WIDTH = 640;
constexpr int32_t HEIGHT = 480;
constexpr int32_t Q = 4;

using Frame = std::vector<uint32_t>;

Frame decode(const std::vector<uint8_t>& stream, int32_t delta, const Frame* reference) {
    Frame out(WIDTH * HEIGHT / 2);
    orb::win::decode_video_frame(stream, delta, Q, reference != nullptr ? reference->data() : nullptr,
                                 out.data(), WIDTH, HEIGHT);
    return out;
}

// The picture moved by (dx, dy) and brightened by `gain`.
YuvPicture moved(const YuvPicture& p, int32_t dx, int32_t dy, int32_t gain) {
    YuvPicture out = p;
    for (int32_t y = 0; y < HEIGHT; ++y)
        for (int32_t x = 0; x < WIDTH; ++x)
            out.y[y * WIDTH + x] = static_cast<uint8_t>(std::clamp(
                p.y[std::clamp(y + dy, 0, HEIGHT - 1) * WIDTH + std::clamp(x + dx, 0, WIDTH - 1)] + gain, 0,
                127));
    for (int32_t y = 0; y < HEIGHT / 2; ++y)
        for (int32_t x = 0; x < WIDTH / 2; ++x) {
            const int32_t from = std::clamp(y + dy / 2, 0, HEIGHT / 2 - 1) * (WIDTH / 2) +
                                 std::clamp(x + dx / 2, 0, WIDTH / 2 - 1);
            out.cb[y * (WIDTH / 2) + x] = p.cb[from];
            out.cr[y * (WIDTH / 2) + x] = p.cr[from];
        }
    return out;
}

void run(benchmark::State& state, const std::vector<uint8_t>& stream, int32_t delta, const Frame* reference) {
    Frame out(WIDTH * HEIGHT / 2);
    for (auto _ : state) {
        orb::win::decode_video_frame(stream, delta, Q, reference != nullptr ? reference->data() : nullptr,
                                     out.data(), WIDTH, HEIGHT);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["bytes"] = static_cast<double>(stream.size());
}

void BM_KeyFrame(benchmark::State& state) {
    const auto kind = static_cast<SamplePicture>(state.range(0));
    run(state, encode_key_frame(sample_picture(kind, WIDTH, HEIGHT), Q), 0, nullptr);
}

void BM_DeltaFrameMoving(benchmark::State& state) {
    const YuvPicture picture = sample_picture(SamplePicture::DiscsAndBars, WIDTH, HEIGHT);
    const Frame reference = decode(encode_key_frame(picture, Q), 0, nullptr);
    const YuvPicture planes = frame_planes(reference.data(), WIDTH, HEIGHT);
    const DeltaFrame delta = encode_delta_frame(moved(planes, 3, -2, 2), planes, Q);
    run(state, delta.bitstream, 1, &reference);
}

void BM_DeltaFrameNewPicture(benchmark::State& state) {
    const Frame reference =
        decode(encode_key_frame(sample_picture(SamplePicture::Gradients, WIDTH, HEIGHT), Q), 0, nullptr);
    const YuvPicture planes = frame_planes(reference.data(), WIDTH, HEIGHT);
    const DeltaFrame delta =
        encode_delta_frame(sample_picture(SamplePicture::DiscsAndBars, WIDTH, HEIGHT), planes, Q);
    run(state, delta.bitstream, 1, &reference);
}

} // namespace

BENCHMARK(BM_KeyFrame)
    ->Arg(static_cast<int>(SamplePicture::DiscsAndBars))
    ->Arg(static_cast<int>(SamplePicture::Noise))
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaFrameMoving)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeltaFrameNewPicture)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
