#include "players/stubs.h"

namespace orb::players {

void load_player_model() {}
void load_player_anims() {}
void build_action_anim_tables() {}
void free_player_model() {}
void free_player_anims() {}

} // namespace orb::players
