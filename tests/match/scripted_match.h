// A match played by script: the match tick runs as it does in the game, and the fixture plays the parts of
// the players and officials that come later. Each tick every player on the field has arrived where he was
// sent, the bench sits at its gates, both teams have their plans ready and launched, the officials have
// stepped through their signals and face where they were turned, the celebrations are over, and the bounce
// is released once the umpire has launched it. The kicks, hand-overs and throw-ins are the script's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "match/awards.h"
#include "match/ball.h"
#include "match/ball_flight.h"
#include "match/interchange.h"
#include "match/phase_ids.h"
#include "match/phases.h"
#include "match/tick.h"
#include "match_fixture.h"
#include "presentation/hud.h"

namespace orbtest {

class ScriptedMatch {
public:
    struct Change {
        int32_t tick;
        int from;
        int to;
    };

    // One tick of the match with the fixture's part played first.
    void tick() {
        // A change the script made between ticks.
        if (seen != NOT_SEEN && orb::match::match_state.phase != seen) {
            log.push_back({ticks, seen, orb::match::match_state.phase});
            full_log.push_back(log.back());
        }
        if (plays_parts)
            play_parts();
        const uint8_t before = orb::match::match_state.phase;
        orb::match::match_update(ticks);
        orb::presentation::update_caption_stages(orb::match::match_state.phase);
        note(before);
        seen = orb::match::match_state.phase;
        ++ticks;
        if (after_tick != nullptr)
            after_tick(*this);
    }

    // Ticks until the phase is `phase` (true) or `limit` ticks have run (false).
    bool run_until(uint8_t phase, int limit = 20000) {
        for (int i = 0; i < limit; ++i) {
            if (orb::match::match_state.phase == phase)
                return true;
            tick();
        }
        return orb::match::match_state.phase == phase;
    }

    // Ticks until the phase is one of `phases`.
    bool run_until_any(std::initializer_list<uint8_t> phases, int limit = 20000) {
        for (int i = 0; i <= limit; ++i) {
            for (const uint8_t phase : phases)
                if (orb::match::match_state.phase == phase)
                    return true;
            if (i < limit)
                tick();
        }
        return false;
    }

    void run(int count) {
        for (int i = 0; i < count; ++i)
            tick();
    }

    // A kick from `kicker` to (x, y) at an elevation, as the players' kick event makes it.
    static void kick(orb::match::MatchPlayer& kicker, int32_t x, int32_t y, int16_t elevation,
                     uint16_t kind) {
        using namespace orb::match;
        if (match_state.roles.ball_carrier != ref_of(kicker))
            set_ball_carrier(&kicker);
        const int32_t dx = x - kicker.x;
        const int32_t dy = y - kicker.y;
        launch_kick(kicker, elevation, dx, dy, angle_to(dx, dy), clamp16(hypot_int(dx, dy)), 45, kind);
        match_state.roles.last_kicker = ref_of(kicker);
        phase_flags.ball_kicked = 1;
        set_ball_carrier(nullptr);
        // His kick animation holds him until the ball is away.
        kicker.flags |= PLAYER_FLAG_ONE_SHOT;
    }

    // Holds every player and official still (or lets them go): a test that scripts the play itself keeps
    // the AI out of it.
    static void freeze_players(bool on) {
        using namespace orb::match;
        for (int t = 0; t < TEAM_COUNT; ++t)
            for (int slot = 0; slot < TEAM_SLOTS; ++slot)
                team_player(t, slot).frozen = on ? 1 : 0;
    }

    // The phase changes since the last call, as "from>to" words.
    std::string changes() {
        std::string text;
        for (const Change& c : log) {
            if (!text.empty())
                text += ' ';
            text += std::to_string(c.from) + ">" + std::to_string(c.to);
        }
        log.clear();
        return text;
    }

    std::vector<Change> log;
    std::vector<Change> full_log;
    int32_t ticks = 0;
    int32_t toss_winner = 0;
    // The match is set up for the hardware display, as "/3d" plays it; a scene that starts a new match
    // keeps it so.
    bool hardware_display = false;
    // Runs after every tick: a test's clock or probe.
    void (*after_tick)(ScriptedMatch&) = nullptr;
    // Off: the fixture plays no part, and every stoppage runs on the officials', the plans' and the men's
    // own steps, as in the game.
    bool plays_parts = true;

private:
    static constexpr int NOT_SEEN = -1;
    int seen = NOT_SEEN;

    void note(uint8_t before) {
        // A change made inside the tick shows as the previous phase, which a nested change also keeps.
        const uint8_t after = orb::match::match_state.phase;
        if (after == before)
            return;
        const uint8_t via = orb::match::match_state.previous_phase;
        if (via != before && via != after) {
            log.push_back({ticks, before, via});
            full_log.push_back(log.back());
        }
        log.push_back({ticks, via == after ? before : via, after});
        full_log.push_back(log.back());
    }

    void play_parts() {
        using namespace orb::match;
        // Open play is the players' own.
        if (match_state.phase == PHASE_OPEN_PLAY || match_state.phase == 18)
            return;
        const int used = used_team_slots();
        for (int t = 0; t < TEAM_COUNT; ++t) {
            MatchTeam& team = match_state.teams[t];
            team.plan.ready = 1;
            team.plan.launched = 1;
            for (int slot = 0; slot < used; ++slot) {
                MatchPlayer& p = team_player(t, slot);
                p.flags = static_cast<uint16_t>(p.flags & ~PLAYER_FLAG_CELEBRATING);
                const MatchBall& ball = match_state.ball;
                if (octagonal_distance(whole(ball.x) - p.x, whole(ball.y) - p.y) > 1024)
                    p.flags = static_cast<uint16_t>(p.flags & ~PLAYER_FLAG_ONE_SHOT);
                p.official_step = 4;
                if (slot >= FIELD_POSITIONS && in_swap_list(p) == 0) {
                    int32_t x = 0;
                    int32_t y = 0;
                    bench_gate(p.position, p.side, x, y);
                    p.x = static_cast<int16_t>(x);
                    p.y = static_cast<int16_t>(y);
                    p.facing = p.steer_facing;
                    p.off_field = 1;
                    // The script seats the bench: their own walk to the gate stays out of it.
                    p.frozen = 1;
                }
                p.arrived = 1;
            }
        }
        for (int i = 0; i < OFFICIAL_COUNT; ++i) {
            MatchPlayer& umpire = official(i);
            umpire.official_step = 4;
            umpire.arrived = 1;
            umpire.facing = umpire.target_facing;
            umpire.flags = static_cast<uint16_t>(umpire.flags & ~PLAYER_FLAG_ONE_SHOT);
        }
        match_state.umpire.toss_winner = toss_winner;
        // The umpire's bounce or throw leaves his hand: the frame event lets the ball go.
        const uint8_t phase = match_state.phase;
        MatchBall& ball = match_state.ball;
        if ((phase == PHASE_CENTRE_BALL_UP || phase == PHASE_BALL_UP_AFTER_THROW) &&
            (ball.state & BALL_MOVING) == 0 && match_state.roles.ball_carrier == NO_PLAYER) {
            set_ball_carrier(nullptr);
            match_state.globals.ball_up_released = 1;
        }
    }
};

} // namespace orbtest
