#include "platform/stubs.h"

namespace orb::platform {

uint8_t cd_playing = 0;

void clear_cd_playing() {
    cd_playing = 0;
}
void pause_cd_audio() {}
void resume_cd_audio() {}

} // namespace orb::platform
