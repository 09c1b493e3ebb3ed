// Sprites drawn per second by the masked blitter into a 640x480 page, for typical sprite sizes, wholly on
// the page and cut by its edges.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "gfx2d/blitter.h"
#include "gfx2d/packed_sprite.h"

using namespace orb::gfx2d;

namespace {

constexpr int32_t PAGE_WIDTH = 640;
constexpr int32_t PAGE_HEIGHT = 480;

// A picture with a solid body and a ragged, partly transparent edge, as icons and glyphs have.
std::vector<uint8_t> make_sprite(int32_t width, int32_t height) {
    // Seeding from the size gives the same picture on each run, so timings of one size compare
    // like with like; 32 by 32 seeds with 32032.
    std::mt19937 random(static_cast<unsigned>(width * 1000 + height));
    std::vector<uint8_t> picture(static_cast<size_t>(width * height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            // The ragged border is three pixels deep on each side. An 8 by 12 sprite therefore has
            // a solid body of just 2 by 6 pixels, while a 64 by 64 one is mostly solid.
            const bool edge = x < 3 || y < 3 || x >= width - 3 || y >= height - 3;
            // About half of the border pixels become 0, the transparent value; the rest, and the
            // whole body, take 1 to 200, so the body has no holes.
            picture[y * width + x] = edge && random() % 2 == 0 ? 0 : static_cast<uint8_t>(1 + random() % 200);
        }
    return encode_packed_sprite(picture.data(), width, height, width, 0, 0, 0);
}

struct Page {
    // The draw calls take no page argument and work on the buffers set here, so a Page must
    // outlive the drawing done with it. The background is filled with 7 and the page with 0, which
    // makes restored pixels differ from untouched ones.
    Page() : pixels(PAGE_WIDTH * PAGE_HEIGHT, 0), background(PAGE_WIDTH * PAGE_HEIGHT, 7) {
        reset_blitter();
        set_blit_destination(pixels.data(), PAGE_WIDTH, PAGE_WIDTH, PAGE_HEIGHT);
        set_blit_background(background.data(), PAGE_WIDTH, PAGE_WIDTH, PAGE_HEIGHT);
        set_blit_clip(0, PAGE_WIDTH, 0, PAGE_HEIGHT);
    }
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> background;
};

enum Placement { OnPage, CutByEdges };

// Positions that walk over the page; cut sprites straddle a corner of it.
void draw(benchmark::State& state, uint8_t kind, bool restore) {
    const int32_t width = static_cast<int32_t>(state.range(0));
    const int32_t height = static_cast<int32_t>(state.range(1));
    // The three ranges come in the order `sizes` passes them: width, height, placement.
    const auto placement = static_cast<Placement>(state.range(2));
    const std::vector<uint8_t> sprite = make_sprite(width, height);
    Page page;
    int32_t step = 0;
    for (auto _ : state) {
        int32_t x = 0, y = 0;
        if (placement == OnPage) {
            // The remainder keeps the sprite's left edge between 0 and 639 - width. For the 288 by
            // 50 sprite, step 10 gives x = 370 % 352 = 18 and y = 530 % 430 = 100. A mirrored
            // sprite is placed by its other side, so its x moves right by the width to cover the
            // same area.
            x = (step * 37) % (PAGE_WIDTH - width) + ((kind & KIND_MIRROR) != 0 ? width : 0);
            y = (step * 53) % (PAGE_HEIGHT - height);
        } else {
            // The two low bits of the step pick the corner: 0 is bottom right, 1 bottom left, 2
            // top right, 3 top left. A 32 by 32 sprite gets x of 624 or -16 and y of 464 or -16,
            // leaving a quarter of it on the page.
            x = ((step & 1) != 0 ? -width / 2 : PAGE_WIDTH - width / 2) +
                ((kind & KIND_MIRROR) != 0 ? width : 0);
            y = (step & 2) != 0 ? -height / 2 : PAGE_HEIGHT - height / 2;
        }
        if (restore)
            restore_sprite_background(sprite.data(), x, y);
        else
            draw_sprite_now(sprite.data(), x, y, kind);
        ++step;
    }
    benchmark::DoNotOptimize(page.pixels.data());
    state.SetItemsProcessed(state.iterations());
    // The rate counts the sprite's full rectangle, transparent and clipped pixels included: a 32
    // by 32 sprite adds 1024 even when a corner leaves 256 of them on the page.
    state.counters["pixels/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * width * height,
                                                    benchmark::Counter::kIsRate);
}

void sizes(benchmark::internal::Benchmark* b) {
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{8, 12}, {32, 32}, {64, 64}, {288, 50}})
        for (int placement : {OnPage, CutByEdges})
            b->Args({w, h, placement});
    b->ArgNames({"w", "h", "cut"});
}

void BM_Draw(benchmark::State& state) {
    draw(state, 0, false);
}
void BM_DrawMirrored(benchmark::State& state) {
    draw(state, KIND_MIRROR, false);
}
void BM_DrawColourOffset(benchmark::State& state) {
    draw(state, KIND_COLOUR_OFFSET, false);
}
void BM_Restore(benchmark::State& state) {
    // The kind of 0 matters here just for the position, as restoring takes no kind.
    draw(state, 0, true);
}

BENCHMARK(BM_Draw)->Apply(sizes);
BENCHMARK(BM_DrawMirrored)->Apply(sizes);
BENCHMARK(BM_DrawColourOffset)->Apply(sizes);
BENCHMARK(BM_Restore)->Apply(sizes);

} // namespace

BENCHMARK_MAIN();
