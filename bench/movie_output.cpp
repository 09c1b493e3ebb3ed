// Time a frame takes to reach a 640x480 16-bit window in software: a 320x240 intro frame doubled in
// modes 1 (scan lines), 2 (averaged rows) and 3 (interpolated), and a 640x480 frame at its own size in
// mode 0; and the YUY2 conversion of a 640x480 frame for a card surface. At 15 frames a second each
// should take at most 2 ms. Last, the whole intro decoded and shown doubled, timed per frame.
#include <benchmark/benchmark.h>

#include <span>
#include <vector>

#include "assetgen/movie.h"
#include "assetgen/movie_encoder.h"
#include "cmn/mem.h"
#include "win/movie_output.h"
#include "win/video_decoder.h"
#include "win/window.h"

namespace {

using Frame = std::vector<uint32_t>;

Frame intro_frame(int32_t index, int32_t width, int32_t height) {
    assetgen::Canvas canvas = assetgen::intro_picture(index);
    assetgen::YuvPicture picture = assetgen::yuv_from_canvas(canvas);
    if (width != picture.width) // the full-size frame: a drawn test card of that size
        picture = assetgen::sample_picture(assetgen::SamplePicture::DiscsAndBars, width, height);
    const auto stream = assetgen::encode_key_frame(picture, 4);
    Frame out(static_cast<size_t>(width * height / 2));
    orb::win::decode_video_frame(stream, 0, 4, nullptr, out.data(), width, height);
    return out;
}

struct Window {
    Window() {
        orb::cmn::initmem(8 << 20);
        orb::win::initrow(nullptr, 0);
        desc = orb::win::createwindow(640, 480, 16, 0);
        orb::win::activatewindow(desc);
    }
    orb::win::WindowDesc* desc;
};

void BM_SoftwareBlit(benchmark::State& state) {
    static Window window;
    const int32_t mode = static_cast<int32_t>(state.range(0));
    const int32_t width = mode == 0 ? 640 : 320;
    const int32_t height = mode == 0 ? 480 : 240;
    const Frame frame = intro_frame(60, width, height);
    for (auto _ : state) {
        orb::win::movie_software_blit(0, 0, frame.data(), width, height, mode);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SoftwareBlit)->Arg(1)->Arg(2)->Arg(3)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_Yuy2Frame(benchmark::State& state) {
    const Frame frame = intro_frame(60, 640, 480);
    Frame surface(frame.size());
    for (auto _ : state) {
        for (int32_t row = 0; row < 480; ++row)
            orb::win::yuv_row_to_yuy2(frame.data() + row * 320, surface.data() + row * 320, 320);
        benchmark::DoNotOptimize(surface.data());
    }
}
BENCHMARK(BM_Yuy2Frame)->Unit(benchmark::kMillisecond);

// Every picture of the intro decoded against its reference and shown in mode 3, as the player does
// (the droppable frames too): the time per frame.
void BM_WholeIntro(benchmark::State& state) {
    static Window window;
    static const std::vector<assetgen::Chunk> chunks = assetgen::movie_chunks(assetgen::intro_spec());
    Frame buffers[2] = {Frame(320 * 240 / 2), Frame(320 * 240 / 2)};
    Frame scratch(320 * 240 / 2);
    int64_t frames = 0;
    for (auto _ : state) {
        int32_t current = 0;
        for (const assetgen::Chunk& chunk : chunks) {
            if (chunk.tag.rfind("MAD", 0) != 0)
                continue;
            const bool key = chunk.tag == "MADk";
            const bool droppable = chunk.tag == "MADe";
            const std::span<const uint8_t> bitstream(chunk.data.data() + 16, chunk.data.size() - 16);
            Frame& out = droppable ? scratch : buffers[1 - current];
            orb::win::decode_video_frame(bitstream, key ? 0 : 1, static_cast<int8_t>(chunk.data[13]),
                                         key ? nullptr : buffers[current].data(), out.data(), 320, 240);
            orb::win::movie_software_blit(0, 0, out.data(), 320, 240, 3);
            if (!droppable)
                current = 1 - current;
            ++frames;
        }
        benchmark::ClobberMemory();
    }
    // Pictures per pass: the time per frame is the pass's time over this.
    state.counters["frames"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholeIntro)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
