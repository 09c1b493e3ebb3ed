// The library's drawer: a full-screen 8-bit shape into a 16-bit window through its colour table, a
// full-screen 16-bit copy, and 2,000 glyphs of each built-in font.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "cmn/mem.h"
#include "win/builtin_fonts.h"
#include "win/palette.h"
#include "win/shape.h"
#include "win/shape_writer.h"
#include "win/text.h"
#include "win/window.h"

using namespace orb::win;

namespace {

constexpr int32_t W = 640, H = 480;

// Google Benchmark calls a benchmark function several times while it settles the iteration count,
// so each call builds a Library and takes it down again outside the timed loop. The memory pool
// comes first, because the shape's block is reserved from it, and goes last.
struct Library {
    Library() {
        orb::cmn::initmem(16 << 20);
        initrow(nullptr, 0);
        resetlibpalette();
        window = createwindowadr(W, H, 16, 0, 1);
        activatewindow(window);
    }
    ~Library() {
        releasetextstate();
        resetwindows();
        orb::cmn::freemempool();
    }
    // A shape in a library block, as a loaded file holds it.
    const uint8_t* shape(uint8_t type, int32_t bytes_per_pixel, bool clut) {
        ShapeSpec s;
        s.name = "FULL";
        s.type = type;
        s.width = W;
        s.height = H;
        // One byte a pixel gives 307,200 bytes for the 8-bit shape and two give 614,400 for the
        // 16-bit one.
        s.data.resize(static_cast<size_t>(W) * H * bytes_per_pixel);
        for (size_t i = 0; i < s.data.size(); ++i)
            s.data[i] = static_cast<uint8_t>(i * 7 + i / W);
        if (clut) {
            s.cluttype = 0x24;
            s.clutentries = 256;
            // Entry i holds the bytes i, 255 - i and 90, so entry 10 is 10, 245, 90; the whole
            // table is 768 bytes.
            for (int i = 0; i < 256; ++i)
                s.clut.insert(s.clut.end(), {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 90});
        }
        const std::vector<uint8_t> bytes = writeshapefile({s});
        file = static_cast<uint8_t*>(orb::cmn::reservememadr("bench", static_cast<int32_t>(bytes.size()), 0));
        std::memcpy(file, bytes.data(), bytes.size());
        // The pointer leads into the pool block, so it is good only while this Library lives.
        return shapepointer(file, 0);
    }
    WindowDesc* window = nullptr;
    uint8_t* file = nullptr;
};

void EightBitThroughItsTable(benchmark::State& state) {
    Library library;
    const uint8_t* shape = library.shape(0x7B, 1, true);
    for (auto _ : state) {
        blitshape(shape, 0, 0);
        // The pixels are never read back, so the clobber makes the compiler treat them as used on
        // every pass.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(EightBitThroughItsTable)->Unit(benchmark::kMillisecond);

void SixteenBitCopy(benchmark::State& state) {
    Library library;
    const uint8_t* shape = library.shape(0x78, 2, false);
    for (auto _ : state) {
        blitshape(shape, 0, 0);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SixteenBitCopy)->Unit(benchmark::kMillisecond);

// 2,000 glyphs: 25 lines of 80 characters.
void Glyphs(benchmark::State& state) {
    Library library;
    const std::vector<uint8_t>& font = state.range(0) == 0 ? builtintextfont() : builtinobjectfont();
    setfontsized(font.data(), static_cast<int32_t>(font.size()));
    textcolour(0xFFE0, 0);
    std::string line;
    // With 80 characters the codes run from 33 to 112, so no space is among them.
    for (int i = 0; i < 80; ++i)
        line.push_back(static_cast<char>(33 + i % 90));
    for (auto _ : state) {
        // Rows start 10 pixels apart, the last at 240, well inside the 480-line window.
        for (int row = 0; row < 25; ++row)
            fortextat(line.c_str(), 0, row * 10);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(Glyphs)->Arg(0)->Arg(1)->ArgName("font")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
