// The movie family: the intro, "fmv\orb99.mad", drawn, encoded and interleaved with its sound. Any movie
// is pictures (MAD video chunks: a key frame every so often, delta frames between, every third of those
// droppable) and a sound track in 4-bit ADPCM packets of whole blocks, each packet about one frame
// period ahead of its picture.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "assetgen/canvas.h"
#include "assetgen/chunk_writer.h"
#include "assetgen/movie_encoder.h"

namespace assetgen {

struct MovieSpec {
    int32_t width = 320;
    int32_t height = 240;
    int32_t fps = 15;
    int32_t frames = 0;
    int32_t key_every = 30;      // frames from one key frame to the next
    int32_t frame_budget = 6000; // bytes a frame may take; the quantiser rises until it fits
    std::function<YuvPicture(int32_t frame)> picture;
    std::vector<int16_t> sound; // 22050 Hz stereo, interleaved; none: a silent movie
};

// 16.16 milliseconds a frame.
uint32_t movie_period(int32_t fps);
// The decoder's 7-bit Y, Cb and Cr of a picture, by inverting the software output's conversion.
YuvPicture yuv_from_canvas(const Canvas& canvas);
std::vector<Chunk> movie_chunks(const MovieSpec& spec);

// The intro: 320x240 at 15 frames a second, about eight seconds.
MovieSpec intro_spec();
Canvas intro_picture(int32_t frame);
std::vector<int16_t> intro_sound();

bool write_movie(const std::string& root);

} // namespace assetgen
