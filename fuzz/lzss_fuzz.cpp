// The LZSS streams and the files made of them: one stream decoded from memory into an output of a
// capacity the input chooses and from a file, the same bytes read as a compressed image and expanded as a
// compressed text; and any bytes compressed must expand to themselves.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/heap.h"
#include "base/lzss.h"
#include "fuzz_support.h"

using namespace orb::base;

namespace {

std::vector<uint8_t> read_back(const std::string& path) {
    std::vector<uint8_t> bytes;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file))
            bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(file);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orbfuzz::set_up();
    const std::span<const uint8_t> all(data, size);
    // The output capacity comes from the first two bytes; an exact heap block shows any write beyond it.
    const size_t capacity = size < 2 ? 0 : static_cast<size_t>(data[0] | (data[1] & 0x3F) << 8);
    const std::span<const uint8_t> stream = all.subspan(size < 2 ? size : 2);
    const auto out = std::make_unique<uint8_t[]>(capacity);
    const LzssResult decoded = lzss_decode(stream, out.get(), capacity);
    if (decoded.length > capacity)
        std::abort();

    const std::string view(reinterpret_cast<const char*>(stream.data()), stream.size());
    const std::string packed = orbfuzz::write_file("packed.caz", view);
    if (std::FILE* file = std::fopen(packed.c_str(), "rb")) {
        const LzssResult from_file = lzss_decode(out.get(), capacity, file);
        std::fclose(file);
        if (from_file.status != decoded.status || from_file.length != decoded.length)
            std::abort();
    }

    orbfuzz::refused_or_done([&] {
        const std::string image =
            orbfuzz::write_file("image.caz", std::string_view(reinterpret_cast<const char*>(data), size));
        uint32_t width = 0;
        uint32_t height = 0;
        if (uint8_t* pixels = read_caz_image(std::fopen(image.c_str(), "rb"), &width, &height)) {
            // Every pixel was written; reading them all shows the block is as large as claimed.
            uint32_t sum = 0;
            for (uint64_t i = 0; i < uint64_t{width} * height * 4; ++i)
                sum += pixels[i];
            (void)sum;
            orb::base::free_memory(pixels);
        }
        expand_caz_file("image.caz", "expanded.txt");

        // Compressing and expanding again gives the bytes back. The encoder searches the whole window
        // for every byte, so only one input in eight takes this way.
        if (size < 1 || (data[0] & 7) != 0)
            return;
        orbfuzz::write_file("plain.txt", view);
        if (compress_text_file("plain.txt", "plain.caz") != 1 ||
            expand_caz_file("plain.caz", "again.txt") != 1)
            std::abort();
        const std::vector<uint8_t> again = read_back(orbfuzz::set_up() + "/again.txt");
        if (again != std::vector<uint8_t>(stream.begin(), stream.end()))
            std::abort();
    });
    return 0;
}
