// Movies for the player's tests: small movies made by the writers, and the library as a play takes it
// (display, sound, files), given back after each test.
#pragma once

#include <string>
#include <vector>

#include "assetgen/chunk_writer.h"
#include "assetgen/movie.h"
#include "cmn/library_support.h"
#include "host/paths.h"
#include "host/sound_device.h"
#include "mix/sndinit.h"
#include "win/movie.h"
#include "win/movie_output.h"
#include "win/movie_play.h"

namespace movietest {

// Frame k is flat with luma 20 + 3k, so the order shown can be read back; `sound` adds silence as long
// as the pictures.
inline assetgen::MovieSpec flat_movie(int32_t frames, bool sound) {
    assetgen::MovieSpec spec;
    spec.width = 32;
    spec.height = 32;
    spec.frames = frames;
    spec.key_every = 6;
    spec.picture = [](int32_t k) {
        return assetgen::flat_picture(32, 32, static_cast<uint8_t>(20 + 3 * k), 64, 64);
    };
    if (sound)
        spec.sound.assign(static_cast<size_t>(22050 * 2 * frames / 15), 0);
    return spec;
}

// Movie files go to the scratch folder, which is the install directory.
class Movie : public libtest::Library {
protected:
    void SetUp() override {
        Library::SetUp();
        host::reset_sound_device();
        orb::mix::resetaudio();
        orb::win::resetmovie();
        orb::win::resetmovieplayer();
        orb::win::resetmovieoutput();
        host::set_install_dir(scratch.path());
    }
    void TearDown() override {
        orb::mix::SNDrestore();
        orb::mix::resetaudio();
        host::reset_sound_device();
        orb::win::resetmovie();
        orb::win::resetmovieplayer();
        orb::win::resetmovieoutput();
        host::reset_paths();
        Library::TearDown();
    }
    // The library and its sound started as the first play starts them, for the play loop on its own.
    void start_library() {
        start();
        ASSERT_EQ(orb::mix::SNDinit(-1, -1), 0);
    }
    void write(const char* name, const std::vector<assetgen::Chunk>& chunks) {
        const auto bytes = assetgen::write_chunks(chunks);
        scratch.write(name, std::string(bytes.begin(), bytes.end()));
    }
    void write(const char* name, const assetgen::MovieSpec& spec) {
        write(name, assetgen::movie_chunks(spec));
    }
};

} // namespace movietest
