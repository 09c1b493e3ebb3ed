// Players, umpires and the ball on the software match display: each actor's render record refreshed from
// the match, posed from its animation frames and queued as a man of body-part sprites; the ball placed in
// a hand or queued free; the match palette with both teams' kit colours.
#pragma once

#include <cstdint>

#include "match/records.h"
#include "matchdisplay/kit_sprites.h"

namespace orb::presentation {

// The match palette: 256 entries of 6-bit red, green and blue.
using matchdisplay::match_palette;

inline constexpr int32_t ACTOR_COUNT = match::TEAM_COUNT * match::TEAM_SLOTS + match::OFFICIAL_COUNT;
inline constexpr int32_t LEVELS_OF_DETAIL = 3;

// What the display draws an actor from, refreshed once a frame.
struct ActorRender {
    int32_t position[3]; // x, height, y in 24.8 field units
    int32_t facing;      // 16384ths of a turn
    int32_t anim;
    int32_t frame;      // key time
    int32_t blend_anim; // -1 for none
    int32_t blend_frame;
    uint8_t mirrored; // the man's own mirror flag of each channel
    uint8_t blend_mirrored;
    int32_t level; // 0 full detail .. 2 least
    uint8_t drawn[LEVELS_OF_DETAIL];
};

struct BallDrawing {
    uint32_t held;       // drawn as part of its holder this frame
    uint8_t visible;     // drawn on its own
    int32_t position[3]; // display units: x, height, y
    int32_t spin[3];
    int32_t previous[2];
    uint32_t queued; // free-ball sprites queued this frame
};

struct PlayerDrawing {
    ActorRender actors[ACTOR_COUNT];
    BallDrawing ball;
    uint8_t team_palettes[2][120];
    int32_t detail_setting; // 2 keeps full detail further away
};
extern PlayerDrawing player_drawing;
void reset_player_drawing();

// The render record of a player or official, by its handle's order: officials 0..4, then each team's slots.
ActorRender& actor_render(const match::MatchPlayer& actor);

void setup_match_display(const char* palette_name);
void free_player_draw_buffers();
void refresh_actor_render_state();
void refresh_actor_render_record(match::MatchPlayer& actor);
// The actor's page point; false when it lies behind the eye (nothing is projected then).
bool project_actor_point(const match::MatchPlayer& actor, int32_t* x, int32_t* y);
// Every actor into the man table and the loose ball into the list; draw_players then draws the list.
void queue_players();
void draw_players();
// One actor into the man table with the render set's sprite tables (0, 1 the teams, 2 umpires, 3 goal
// umpires).
void draw_actor(match::MatchPlayer& actor, int32_t render_set);

} // namespace orb::presentation
