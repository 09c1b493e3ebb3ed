// The configuration screens in process over the generated data tree: keys, joysticks (scripted), sound,
// the option screens and hints, each run through the screen runner with actions between its frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/startup.h"
#include "assetgen/pictures.h"
#include "base/data_set.h"
#include "base/heap.h"
#include "base/language.h"
#include "base/settings.h"
#include "competition/competition.h"
#include "competition/team_selection.h"
#include "frontend/competition_screens.h"
#include "frontend/control_styles.h"
#include "frontend/controller_screen.h"
#include "frontend/controls.h"
#include "frontend/flow.h"
#include "frontend/formation.h"
#include "frontend/friendly.h"
#include "frontend/hints_screen.h"
#include "frontend/icons.h"
#include "frontend/option_screens.h"
#include "frontend/power_bars.h"
#include "frontend/screens.h"
#include "frontend/settings_screens.h"
#include "gfx2d/draw_lists.h"
#include "gfx2d/fonts.h"
#include "gfx2d/palette.h"
#include "gfx2d/text_blocks.h"
#include "host/input.h"
#include "host/paths.h"
#include "host/sound_device.h"
#include "hwdisplay/match_scene.h"
#include "hwdisplay/texture_table.h"
#include "match/records.h"
#include "match/setup.h"
#include "matchdisplay/pitch_textures.h"
#include "platform/controllers.h"
#include "platform/display_fixture.h"
#include "platform/input.h"
#include "platform/sound.h"
#include "platform/wavfile.h"
#include "platform/window.h"
#include "presentation/crowd.h"
#include "presentation/hud.h"
#include "presentation/replay.h"
#include "presentation/sfx.h"
#include "support/support.h"

namespace {

using namespace orb::frontend;
using namespace orb::base;
namespace so = orb::base::settings_offset;
namespace teams = orb::teams;

// A stick as a test plugs it in: the number of buttons it reports, and one name that
// attach_joysticks uses for both the product and the instance.
struct Joystick {
    uint32_t buttons;
    const char* name;
};

// Fixture for the screens below. SetUp brings the program up but leaves the front end alone; a
// test calls start() when it is ready, so it can first write files or set the hardware switches
// that the loading of the graphics depends on.
class ConfigScreens : public DisplayTest {
protected:
    // The order matters: the base fixture comes first, then the links are made, then the install
    // directory is pointed at them, and bring_up runs last, when the tree it is to work from is in
    // place.
    void SetUp() override {
        DisplayTest::SetUp();
        link_data_tree();
        host::set_install_dir(data.path());
        ASSERT_EQ(bring_up("/nm"), 1);
    }

    // The generated tree by links, beside files of the test's own.
    void link_data_tree() {
        namespace fs = std::filesystem;
        // Only directories are linked; plain files at the top of the generated tree are left out.
        // Because these are links, a test can replace one of them in its own directory without
        // changing the tree that other tests share.
        for (const auto& entry : fs::directory_iterator(orbtest::bin_dir()))
            if (entry.is_directory())
                fs::create_directory_symlink(entry.path(), fs::path(data.path()) / entry.path().filename());
    }

    // Puts the front end into a known state: input devices, then the drawing, icon, runner and
    // flow state, then the default settings and what is derived from them, then the language table
    // and the graphics. A test that needs joysticks names them here, and their order in the list
    // is the index joystick_button takes later.
    void start(const std::vector<Joystick>& joysticks = {}) {
        attach_joysticks(joysticks);
        headless().set_flip_pacing(true);
        orb::gfx2d::reset_palette_state();
        orb::gfx2d::reset_draw_list_state();
        orb::gfx2d::reset_text_block_state();
        reset_icon_table();
        reset_runner_state();
        reset_flow_state();
        orb::base::default_settings(orb::base::live_settings);
        orb::base::apply_settings(orb::base::live_settings);
        orb::base::apply_key_mapping(orb::base::live_settings);
        // The copy the screens edit starts out equal to the live settings, so a difference between
        // the two after a screen comes from the test itself.
        orb::base::edit_settings = orb::base::live_settings;
        load_language_file();
        init_front_end_graphics();
        // Counted after the language table and the graphics are loaded, so those blocks belong to
        // the baseline. TearDown must therefore compare before it releases them.
        blocks_at_start = orb::base::tracked_block_count();
        started = true;
    }

    // The input devices afresh, with these joysticks plugged in.
    void attach_joysticks(const std::vector<Joystick>& joysticks) {
        // The host side is emptied before the new sticks are attached, and the ids of the old ones
        // go with it; a stale id would send a button event to a device that is no longer there.
        host::reset_input();
        joystick_ids.clear();
        for (const Joystick& stick : joysticks) {
            host::AttachedInputDevice device;
            device.product_name = device.instance_name = stick.name;
            device.buttons = stick.buttons;
            joystick_ids.push_back(host::attach_input_device(device));
        }
        // The platform side is reset and initialised after the host has its devices, so that
        // initialise_input finds the new sticks and not the earlier set.
        orb::platform::reset_input_devices();
        orb::platform::reset_controllers();
        orb::platform::initialise_input(1, window());
    }

    void TearDown() override {
        if (started) {
            // Compared while the front-end graphics are still loaded, as they were when the
            // baseline was taken. After the release the count would no longer match even for a
            // screen that freed everything it took.
            EXPECT_EQ(orb::base::tracked_block_count(), blocks_at_start) << "blocks left behind";
            release_front_end_graphics();
            if (orb::base::switches.hardware_sprite_mode != 0) {
                // The graphics went back in the form they were loaded in; the next test starts in software.
                orb::base::switches.hardware_mode = 0;
                // This block is entered only when the sprite switch is set. A test that sets
                // hardware_mode alone has to clear it itself, or the next test inherits it.
                orb::base::switches.hardware_sprite_mode = 0;
                orb::hwdisplay::set_compressed_textures(0);
                orb::hwdisplay::reset_texture_table();
            }
            free_language_table();
            orb::gfx2d::reset_text_block_state();
            orb::gfx2d::reset_draw_list_state();
            orb::platform::reset_input_devices();
            headless().set_flip_pacing(false);
        }
        DisplayTest::TearDown();
    }

    // Runs `def` with action n before the screen's own frame n; the screen ends with result 99
    // once they are used up.
    struct Script {
        // One entry for each frame after the fade-in. An empty function is an idle frame, which
        // gives the screen time to act on what an earlier entry did.
        std::vector<std::function<void()>> actions;
        // The screen's own frame callback, kept so that scripted can pass each call on and run can
        // put it back.
        ScreenCallback original = nullptr;
        // Counts every call of the hook, the fade-in included, whereas frame below counts just the
        // frames offered to the actions.
        int32_t calls = 0;
        size_t frame = 0;
    };
    // The hook receives nothing but the screen definition, so the script has to sit where a static
    // function can reach it. As there is one script, two scripted runs cannot be nested.
    static Script& script() {
        static Script s;
        return s;
    }
    static void scripted(ScreenDef* def) {
        Script& s = script();
        // Actions wait until more than FADE_IN_LEVELS calls have passed, and stop once the screen
        // has a result. The frames of a screen on its way out therefore neither consume actions
        // nor overwrite the result the test chose.
        if (++s.calls > FADE_IN_LEVELS && runner.screen_result == 0) {
            if (s.frame < s.actions.size()) {
                if (s.actions[s.frame])
                    s.actions[s.frame]();
            } else {
                // Ends a screen whose script did not end it. With two actions, frames 0 and 1 run
                // them and frame 2 arrives here; the value 99 then shows that no action and no key
                // set a result.
                runner.screen_result = 99;
            }
            ++s.frame;
        }
        // The screen's own frame comes after the action, so a key latched by action n can be
        // handled in that same frame, and action n + 1 is the first that can check the effect.
        if (s.original != nullptr)
            s.original(def);
    }
    // Runs a screen under a script. Without call the screen is run directly; with it, the given
    // function is expected to run the same definition itself, which brings the flow code around
    // the screen into the test. The definition is changed in place for the length of the run.
    static void run(ScreenDef& def, std::vector<std::function<void()>> actions,
                    const std::function<void()>& call = {}) {
        script() = Script{};
        script().actions = std::move(actions);
        script().original = def.on_frame;
        def.on_frame = scripted;
        if (call)
            call();
        else
            run_screen(&def);
        // The definitions outlive the test, so the hook must come off again. If it stayed, the
        // next run would save scripted as the original, and scripted would then call itself
        // without end.
        def.on_frame = script().original;
    }

    // Marks a key as pressed straight in the platform's key table, by scan code, without passing
    // through the host's events as the joystick and mouse helpers do.
    static void latch(uint8_t code) { orb::platform::key_state_table[code] = 0x80; }
    // Feeds a press or release through the host, as a real device would. The joystick is an index
    // into the list given to start or attach_joysticks, and the button counts from zero.
    void joystick_button(size_t joystick, int32_t button, bool down) {
        host::InputEvent event;
        event.kind = host::InputEvent::Kind::joystick_button;
        event.device = joystick_ids[joystick];
        event.code = button;
        event.value = down ? 1 : 0;
        host::feed_input(event);
    }
    // The text a row shows is that of the item selected in the row's select control, so this
    // follows what a player would see and not the stored masks.
    static const char* row_text(int32_t row) {
        A_CONTROL* item = selected_item(control_data<A_SELECT_CONTROL>(joystick_config.rows[row]));
        return control_data<A_STRING_CONTROL>(item)->fields.text;
    }

    // Serves as the install directory: links to the generated directories, plus whatever a test
    // writes or replaces.
    orbtest::TempDir data;
    std::vector<uint32_t> joystick_ids;
    uint32_t blocks_at_start = 0;
    // Set at the end of start(). TearDown releases the front end only when it is set, so a test
    // that stopped before that point does not free things it never loaded.
    bool started = false;
};

TEST_F(ConfigScreens, KeysRefuseDuplicatesAndBindTheDirectionsStartUpReads) {
    start();
    char name[32];
    const char* defaults[4] = {"Up Arrow", "Down Arrow", "Left Arrow", "Right Arrow"};
    for (int32_t row = 0; row < 4; ++row)
        EXPECT_STREQ(key_name(static_cast<uint8_t>(orb::base::live_settings.word(key_row_offset(row))), name,
                              sizeof name),
                     defaults[row]);

    std::vector<std::function<void()>> actions;
    // Each refused key takes two actions, since the screen handles the key after the action that
    // latches it; the message can be checked one frame later. The prompt must stay at 0, so a
    // refused key does not use up a row.
    for (const uint8_t refused : {28, 199, 59, 88}) {
        actions.push_back([refused] { latch(refused); });
        actions.push_back([] {
            EXPECT_STREQ(key_config.message_text, "That key cannot be used");
            EXPECT_EQ(key_config.prompt, 0);
        });
    }
    actions.push_back([] { latch(17); }); // W for up
    // The prompt has moved on to row 1 by now, and the same key is refused there because row 0
    // holds it. The prompt stays at 1 until a free key arrives.
    actions.push_back([] { latch(17); }); // and again for down
    actions.push_back([] {
        EXPECT_STREQ(key_config.message_text, "That key is already used");
        EXPECT_EQ(key_config.prompt, 1) << "down stays unanswered";
        EXPECT_STREQ(key_config.right_text[0], "W");
    });
    // One key for each row still open, beginning with down: 31, 30 and 32 complete the directions
    // and 36 is button 1. Together with W that makes eight answers, after which the prompt stands
    // at KEY_ROWS.
    for (const uint8_t code : {31, 30, 32, 36, 37, 38, 23})
        actions.push_back([code] { latch(code); });
    actions.push_back([] {
        EXPECT_EQ(key_config.prompt, KEY_ROWS);
        for (int32_t row = 0; row < KEY_ROWS; ++row)
            EXPECT_EQ(key_config.left[row].y, 184 + 30 * row);
        runner.screen_result = RESULT_OK;
    });
    run(key_configuration_screen, actions);

    // Looks at the mapping the platform reads rather than at the screen's own texts or the
    // settings, so it holds only if the choice got all the way through.
    const auto expect_bound = [](const char* when) {
        const uint8_t* mapping = orb::platform::controllers.key_mapping;
        EXPECT_EQ(mapping[orb::platform::KEY_MAP_UP], 17) << when;
        EXPECT_EQ(mapping[orb::platform::KEY_MAP_DOWN], 31) << when;
        EXPECT_EQ(mapping[orb::platform::KEY_MAP_LEFT], 30) << when;
        EXPECT_EQ(mapping[orb::platform::KEY_MAP_RIGHT], 32) << when;
        EXPECT_EQ(mapping[orb::platform::KEY_MAP_BUTTON_1], 36) << when;
    };
    expect_bound("after OK");
    // Written and read back, as the next start-up reads them.
    const orb::base::SettingsBlock stored =
        orb::base::settings_from_bytes(orb::base::settings_to_bytes(orb::base::live_settings));
    // The defaults are applied first to wipe the keys just bound. Without this step the last check
    // would pass on the old mapping even if the stored block carried nothing.
    orb::base::default_settings(orb::base::live_settings);
    orb::base::apply_key_mapping(orb::base::live_settings);
    orb::base::apply_key_mapping(stored);
    expect_bound("after a restart");

    // Escape part way keeps the settings as they were.
    orb::base::live_settings = stored;
    // One key is accepted for the first row and then Escape leaves. The word for that row must
    // still be 17 and not 44, so answers are held by the screen until it is confirmed.
    run(key_configuration_screen, {[] { latch(44); }, [] { latch(1); }});
    EXPECT_EQ(runner.screen_result, RESULT_BACK);
    EXPECT_EQ(orb::base::live_settings.word(key_row_offset(0)), 17u);
}

TEST_F(ConfigScreens, JoystickButtonsAreCapturedOnceEachAndChecked) {
    start({{2, "Stick Two"}, {4, "Pad Four"}});
    // Starts on the first stick, which has two buttons, so the screen asks for two functions; the
    // second stick has four and matters for the unset check near the end.
    flow_state.chosen_joystick = 0;
    std::vector<std::function<void()>> actions = {
        [] {
            EXPECT_STREQ(joystick_config.name_text, "Joystick 1");
            EXPECT_STREQ(joystick_config.caption_text, "Controller: Joystick");
            EXPECT_STREQ(row_text(0), "Fire 1");
            EXPECT_STREQ(row_text(1), "Fire 2");
            EXPECT_STREQ(row_text(2), "Button A+B");
            EXPECT_STREQ(row_text(3), "Not Configured");
        },
        [this] { joystick_button(0, 1, true); },
        {},
        [] {
            // Button 1 was the default of row 1. Captured for row 0, it moves there and leaves row
            // 1 empty, and the current row goes on to 1.
            EXPECT_STREQ(row_text(0), "Fire 2");
            EXPECT_STREQ(row_text(1), "Not Configured") << "the duplicate is cleared";
            EXPECT_EQ(joystick_config.current, 1);
        },
        {},
        {},
        [this] {
            // The button has been down for several frames, yet row 1 is still empty: a new capture
            // needs a release first. The release here is what lets the next press count.
            EXPECT_STREQ(row_text(1), "Not Configured") << "a held button captures once";
            joystick_button(0, 1, false);
        },
        [this] {
            // Row 0 holds the button: a notice, answered by Escape, and nothing stored.
            headless().script_event(300, [] { latch(1); });
            // The Escape is scheduled before the press because the notice waits for an answer, and
            // no further action of this script would come to give one.
            joystick_button(0, 1, true);
        },
        {},
        [this] {
            // After the refusal the current row has not moved and its mask is still empty, so the
            // player is asked for the same function again.
            EXPECT_EQ(joystick_config.current, 1);
            EXPECT_EQ(joystick_config.masks[0][1], 0u);
            joystick_button(0, 1, false);
        },
        [this] { joystick_button(0, 0, true); },
        {},
        [this] {
            EXPECT_STREQ(row_text(1), "Fire 1");
            EXPECT_EQ(joystick_config.current, 0) << "two functions: the rows wrap after the second";
            joystick_button(0, 0, false);
        },
        [this] { joystick_button(0, 1, true); },
        {},
        [this] {
            // Pressing the button a row already holds empties that row. The stick is then
            // incomplete, which the next check reports as player 1.
            EXPECT_STREQ(row_text(0), "Not Configured") << "the row's own button clears it";
            EXPECT_EQ(joystick_unset_player(), 1);
            joystick_button(0, 1, false);
            // The masks are set by hand to walk through the answers: the first player with a
            // function unset, counted from 1, or 0 when nobody has one. With player 1 complete and
            // the fourth function of player 2 at 0 the answer is 2; with 8 there it is 0.
            joystick_config.masks[0][0] = 2;
            joystick_config.masks[1][3] = 0;
            EXPECT_EQ(joystick_unset_player(), 2);
            joystick_config.masks[1][3] = 8;
            EXPECT_EQ(joystick_unset_player(), 0);
            runner.screen_result = RESULT_OK;
        },
    };
    run(joystick_configuration_screen, actions, [] { run_joystick_configuration(); });
    // A mask has the bit of its button set: button 1 gives 1 << 1 = 2 for the first function and
    // button 0 gives 1 << 0 = 1 for the second.
    EXPECT_EQ(orb::platform::controllers.records[0].joystick_masks[0], 2);
    EXPECT_EQ(orb::platform::controllers.records[0].joystick_masks[1], 1);
    EXPECT_EQ(orb::base::live_settings.word(so::JOY_KICK_SELECT), 1u);
}

TEST_F(ConfigScreens, WithoutAJoystickTheNoJoystickScreenShows) {
    start();
    bool shown = false;
    // The script hangs on the no-joystick screen while run_joystick_configuration picks the
    // screen. The flag proves that this one ran; without it, a flow that showed nothing would pass
    // as well.
    run(no_joystick_screen, {[&] {
            shown = true;
            runner.screen_result = RESULT_OK;
        }},
        [] { run_joystick_configuration(); });
    EXPECT_TRUE(shown);
}

// The joystick picture on the controller screen leads to the joystick screen of the chosen stick, brought
// within the sticks there are; with no stick at all the set-up is left at once, with no screen after it.
TEST_F(ConfigScreens, TheJoystickPictureWithNoJoystickLeavesTheControllerSetUp) {
    // Each screen answers once its fade-in is over: the controller screen with the joystick picture the
    // first time and Back after that, the joystick screens with Back.
    struct Answers {
        // The controller set-up can run several screens, and one of them twice, which the single
        // Script cannot follow. Each hooked screen therefore has its own record of its original
        // callback and its runs.
        ScreenDef* def;
        ScreenCallback original;
        int32_t runs = 0, frames = 0;
        // True from the first frame of a run until its answer is given. It tells a new run of the
        // screen from the closing frames of the last one.
        bool waiting = false;
    };
    static std::vector<Answers> screens;
    static constexpr uint8_t JOYSTICK_PICTURE = 6;
    const auto answer = [](ScreenDef* def) {
        for (Answers& s : screens) {
            if (s.def != def)
                continue;
            // A new run is recognised by a cleared result on a screen that is not waiting. The
            // frames after an answer still carry a result, so they are not counted as another run.
            if (runner.screen_result == 0 && !s.waiting) {
                s.waiting = true;
                s.frames = 0;
                ++s.runs;
            }
            if (s.waiting && ++s.frames > FADE_IN_LEVELS) {
                s.waiting = false;
                // The joystick picture is chosen on the first run alone. Choosing it each time
                // would send the flow round between the two screens without end.
                runner.screen_result =
                    def == &controller_screen && s.runs == 1 ? JOYSTICK_PICTURE : RESULT_BACK;
            }
            if (s.original != nullptr)
                s.original(def);
        }
    };
    struct Case {
        std::vector<Joystick> sticks;
        int32_t chosen_after;
        int32_t controller_runs, joystick_runs, no_joystick_runs;
    };
    // With no stick the chosen number stays at 3 and the controller screen runs once. With one
    // stick 3 is brought down to 0, the joystick screen runs once, and the controller screen comes
    // back for its second run.
    for (const Case& c : {Case{{}, 3, 1, 0, 0}, Case{{{2, "Stick Two"}}, 0, 2, 1, 0}}) {
        SCOPED_TRACE(testing::Message() << c.sticks.size() << " joysticks");
        if (!started) {
            start(c.sticks);
            // The set-up keeps the caricatures loaded for the screens after it.
            load_caricature_anim();
            // The baseline is taken again with the caricatures loaded; otherwise TearDown would
            // report their blocks as left behind.
            blocks_at_start = orb::base::tracked_block_count();
        } else {
            attach_joysticks(c.sticks);
        }
        flow_state.chosen_joystick = 3;
        screens.clear();
        for (ScreenDef* def : {&controller_screen, &joystick_configuration_screen, &no_joystick_screen}) {
            // The original callback is saved before the hook goes in. The order of this loop also
            // fixes the indices used below: 0 controller, 1 joystick, 2 no joystick.
            screens.push_back(Answers{def, def->on_frame});
            def->on_frame = answer;
        }
        run_controller_setup(0);
        for (const Answers& s : screens)
            s.def->on_frame = s.original;
        EXPECT_EQ(screens[0].runs, c.controller_runs);
        EXPECT_EQ(screens[1].runs, c.joystick_runs);
        EXPECT_EQ(screens[2].runs, c.no_joystick_runs);
        EXPECT_EQ(flow_state.chosen_joystick, c.chosen_after);
        // The set-up has to end by being left, not because the program was told to quit.
        EXPECT_EQ(quit_flag, 0);
    }
}

TEST_F(ConfigScreens, SoundSlidersSetTheTestVolumesAndOkHandsThemOn) {
    host::WaveFormat format;
    const std::vector<uint8_t> silence(4410 * 2, 0);
    const std::vector<uint8_t> wav = orb::platform::make_wav_file(format, silence);
    for (const char* name : {"commtest.wav", "sfxtest.wav", "crowd.wav"})
        data.write(std::string("orb99_sfx/") + name, std::string(wav.begin(), wav.end()));
    start();
    ASSERT_EQ(orb::platform::initialise_directsound(), 0);
    // Set before the screen opens, so that its effects slider starts from a known level, which the
    // first action compares with.
    orb::base::live_settings.word(so::SFX_VOLUME) = 100;
    // Reads the volume from the host buffer behind the voice that plays the test sample, so the
    // checks cover what is heard and not just the slider's number.
    const auto volume_of = [](int32_t i) {
        int32_t volume = 0;
        host::buffer_get_volume(
            orb::platform::sample_slot(sound_config.samples[i]).voices[sound_config.voices[i]], &volume);
        return volume;
    };
    // Finds the buffer volume that belongs to a level by setting it on the same voice and reading
    // it back, so the test need not know how levels are converted. The screen's own volume is read
    // first and put back last, which leaves the voice as the screen had it.
    const auto level_volume = [&](int32_t i, uint32_t level) {
        const int32_t shown = volume_of(i);
        orb::platform::set_sample_volume(sound_config.samples[i], sound_config.voices[i], level);
        const int32_t expected = volume_of(i);
        orb::platform::set_sample_volume(sound_config.samples[i], sound_config.voices[i],
                                         static_cast<uint32_t>(sound_config.shown_volumes[i]));
        return std::make_pair(shown, expected);
    };
    run(sound_configuration_screen,
        {[&] {
             ASSERT_GE(sound_config.voices[1], 0);
             const auto [shown, expected] = level_volume(1, 100);
             EXPECT_EQ(shown, expected);
             // The master level scales every test volume.
             orb::base::edit_settings.word(so::SOUND_SCREEN_VALUES + 4) = 128;
             // Changed after the master level in the same action; the screen's frame that follows
             // works both into shown_volumes, where the next action finds them.
             sound_config.volumes[1] = 90;
         },
         [&] {
             // The product is cut down to a whole number: 90 * 128 / 255 = 11520 / 255 = 45. The
             // screen keeps the slider's 90 in volumes and the scaled level in shown_volumes.
             EXPECT_EQ(sound_config.shown_volumes[1], 90 * 128 / 255);
             const auto [shown, expected] = level_volume(1, 90 * 128 / 255);
             EXPECT_EQ(shown, expected);
             // The crowd switch off: its sample stops.
             sound_config.switches[2].states[ICON_SELECTED].on_action(ICON_SELECTED,
                                                                      &sound_config.switches[2], nullptr);
             // The action of the switch was called directly, without a click, and a voice of -1
             // means that no voice is held for the sample any more.
             EXPECT_EQ(sound_config.voices[2], -1);
             runner.screen_result = RESULT_OK;
         }},
        [] { run_sound_configuration(); });
    // OK hands on the slider's own 90, not the 45 the test sample was played at. The master level
    // scales what is heard on the screen and does not alter the stored effects volume.
    EXPECT_EQ(orb::presentation::sfx_volume, 90);
    EXPECT_EQ(orb::presentation::crowd_enabled, 0u);
    EXPECT_EQ(orb::base::live_settings.word(so::SFX_VOLUME), 90u);
    EXPECT_EQ(orb::base::live_settings.word(so::CROWD), 0u);

    // Back keeps both.
    run(sound_configuration_screen, {[] { sound_config.volumes[0] = 3; }, [] { latch(1); }},
        [] { run_sound_configuration(); });
    EXPECT_EQ(orb::base::live_settings.word(so::COMMENTARY_VOLUME), 127u);
    orb::platform::release_directsound();
}

TEST_F(ConfigScreens, DisplayRowsShowAndStoreTheLiveVariables) {
    start();
    // The live variables are set here and not the settings, so the texts checked below show that
    // the rows are filled from the variables.
    orb::presentation::is_alpha_radar_visible = 0;
    orb::match::team_options[1].displayed_player_name_state = 3;
    orb::matchdisplay::do_pitch_logos = 1;
    run(display_options_screen, {[] {
            EXPECT_STREQ(selected_text(option_screens.selects[6]), "Off");
            EXPECT_STREQ(selected_text(option_screens.selects[4]), "Player in Possession");
            EXPECT_STREQ(selected_text(option_screens.selects[5]), "On");
            EXPECT_NE(std::string(option_screens.titles[1]).find("Auto-Offload"), std::string::npos);
            // The option is stepped by calling the row's action with the select's data. Row 6 goes
            // from Off to On, and row 4 from state 3 to 4.
            next_display_option(option_screens.selects[6]->data, nullptr, 0);
            next_display_option(option_screens.selects[4]->data, nullptr, 0);
            store_display_options(0, nullptr, nullptr);
            runner.screen_result = RESULT_OK;
        }});
    EXPECT_EQ(orb::presentation::is_alpha_radar_visible, 1u);
    EXPECT_EQ(orb::base::live_settings.word(so::ALPHA_RADAR_VISIBLE), 1u);
    EXPECT_EQ(orb::match::team_options[1].displayed_player_name_state, 4u);
    // The name state is kept per team, TEAM_STRIDE apart; team 1 was changed, so its word lies one
    // stride after the first.
    EXPECT_EQ(orb::base::live_settings.word(so::TEAM_NAME_STATE + so::TEAM_STRIDE), 4u);
    const char* const items[] = {"Off", "On", nullptr};
    // A text that is not in the list gives index 0, the first option, and not an error value.
    EXPECT_EQ(option_index(items, "Sideways"), 0);
}

// On the hardware display there is no pitch-detail row, and row 5 is the detail level the match scene
// reads when it is set up; the pitch logos are left alone.
TEST_F(ConfigScreens, OnTheHardwareDisplayRowFiveIsTheDetailTheMatchSceneReads) {
    start();
    // Detail 1 is the level shown as Normal. The logo word is given a value of its own, so that
    // the end of the test can tell whether row 5 wrote to it as it does on the software display.
    orb::base::live_settings.word(so::MATCH_OPTION_1440) = 1;
    orb::base::live_settings.word(so::PITCH_LOGOS) = 1;
    orb::base::switches.hardware_mode = 1;
    // Enter and leave are called directly, without the screen runner, so no frame of the screen is
    // run while the hardware switch is on.
    display_options_screen.on_enter(&display_options_screen);
    EXPECT_EQ(option_screens.selects[0], nullptr);
    EXPECT_STREQ(selected_text(option_screens.selects[5]), "Normal");
    next_display_option(option_screens.selects[5]->data, nullptr, 0);
    EXPECT_STREQ(selected_text(option_screens.selects[5]), "High");
    store_display_options(0, nullptr, nullptr);
    display_options_screen.on_leave(&display_options_screen);
    // Put back here because TearDown clears this switch only when the hardware sprite mode is set
    // as well, and this test leaves that one alone.
    orb::base::switches.hardware_mode = 0;
    EXPECT_EQ(orb::base::live_settings.word(so::MATCH_OPTION_1440), 2u);
    EXPECT_EQ(orb::base::live_settings.word(so::PITCH_LOGOS), 1u);
    EXPECT_EQ(orb::hwdisplay::current_scene_conditions().detail, 2u);
}

// On the hardware display the controller screen holds its badges' pages while it shows them and gives
// them back when it ends: entering and leaving it, however often, leaves every texture's count as it was.
TEST_F(ConfigScreens, OnTheHardwareDisplayTheControllerScreenGivesBackItsBadgePages) {
    namespace hw = orb::hwdisplay;
    hw::reset_texture_table();
    // Both switches and the compressed form are set before start(), because the front-end graphics
    // are loaded there and have to be loaded for this display. TearDown takes the sprite switch as
    // its sign to undo all of this.
    orb::base::switches.hardware_mode = 1;
    orb::base::switches.hardware_sprite_mode = 1;
    hw::set_compressed_textures(1);
    start();
    teams::match_settings.home_team = 3;
    teams::match_settings.away_team = 12;
    // Copies the reference counts of the whole table, so that a page left held is noticed wherever
    // it lies and not just on the two badge pages.
    const auto counts = [] {
        std::vector<uint32_t> all(hw::TEXTURE_ROWS);
        for (int32_t row = 0; row < hw::TEXTURE_ROWS; ++row)
            all[static_cast<size_t>(row)] = hw::get_texture_reference_count(row);
        return all;
    };
    const std::vector<uint32_t> before = counts();
    for (int32_t visit = 0; visit < 3; ++visit) {
        reset_controller_screen();
        controller_screen.on_enter(&controller_screen);
        const int32_t* held = controller_state.badge_textures;
        ASSERT_GE(held[0], 0) << visit;
        ASSERT_GE(held[1], 0) << visit;
        // Both badges may lie on one page, which then carries two references. If held is {7, 7},
        // page 7 must stand 2 above its old count; if it is {7, 8}, each stands 1 above.
        const uint32_t taken = held[0] == held[1] ? 2u : 1u;
        for (const int32_t page : {held[0], held[1]})
            EXPECT_EQ(hw::get_texture_reference_count(page), before[static_cast<size_t>(page)] + taken)
                << visit;
        controller_screen.on_leave(&controller_screen);
        EXPECT_EQ(counts(), before) << "after visit " << visit;
    }
}

TEST_F(ConfigScreens, MatchOptionsKeepTheQuarterLengthChosen) {
    start();
    // The screen shows what is kept: a length that is none of its own shows as four minutes.
    orb::base::live_settings.word(so::QUARTER_LENGTH) = 12;
    // Starts the weather from a known choice, so that one step on gives 1 at the end of the test.
    orb::base::live_settings.word(so::WEATHER_SELECTION) = 0;
    run(match_options_screen, {[] {
            EXPECT_STREQ(selected_text(option_screens.selects[0]), "4 Minutes");
            // One step from the four minutes shown leads to six, so the 12 in the settings has no
            // part in the result. The checks below look for the 6 in the match settings, the match
            // options and the stored settings alike.
            select_next(control_data<A_SELECT_CONTROL>(option_screens.selects[0]));
            select_next(control_data<A_SELECT_CONTROL>(option_screens.selects[1]));
            runner.screen_result = RESULT_OK;
        }});
    EXPECT_EQ(teams::match_settings.quarter_length, 6u);
    EXPECT_EQ(orb::match::match_state.options.quarter_length, 6u);
    EXPECT_EQ(orb::base::live_settings.word(so::QUARTER_LENGTH), 6u);
    EXPECT_EQ(configured_quarter_length(), 6u);
    // What is kept in the settings and is none of the screen's lengths gives four minutes.
    orb::base::live_settings.word(so::QUARTER_LENGTH) = 12;
    // The reading function applies the same rule as the screen without changing the stored word,
    // so an unusable length cannot reach a match even if the screen was not opened.
    EXPECT_EQ(configured_quarter_length(), 4u);
    EXPECT_EQ(orb::base::live_settings.word(so::WEATHER_SELECTION), 1u);
    EXPECT_EQ(orb::match::match_state.options.weather_selection, 1);
}

// In a running match the screen shows what is kept for the matches to come, and OK keeps the choice
// for them: the match plays on as launched, and the next one has it.
TEST_F(ConfigScreens, MatchOptionsChosenInARunningMatchAreTheNextMatchs) {
    start();
    // The kept settings and the running match are given different values, apart from the turbo
    // mode: 6 against 2 minutes, weather 2 against 4, push in the back 1 against 0. The texts on
    // the screen then show which of the two it reads.
    orb::base::live_settings.word(so::QUARTER_LENGTH) = 6;
    orb::base::live_settings.word(so::WEATHER_SELECTION) = 2;
    orb::base::live_settings.word(so::PUSH_IN_BACK) = 1;
    orb::base::live_settings.word(so::TURBO_MODE) = 0;
    teams::match_settings.quarter_length = 2;
    teams::match_settings.weather = 4;
    orb::match::match_state.options.push_in_back_infringements = 0;
    orb::match::match_state.options.turbo_mode = 0;
    formation_screen_state.match_running = true;
    run(match_options_screen, {[] {
            EXPECT_STREQ(selected_text(option_screens.selects[0]), "6 Minutes");
            EXPECT_STREQ(selected_text(option_screens.selects[1]), "Wet");
            EXPECT_STREQ(selected_text(option_screens.selects[2]), "On");
            EXPECT_STREQ(selected_text(option_screens.selects[3]), "Normal");
            select_next(control_data<A_SELECT_CONTROL>(option_screens.selects[0]));
            select_next(control_data<A_SELECT_CONTROL>(option_screens.selects[3]));
            runner.screen_result = RESULT_OK;
        }});
    // While the match runs, its own values stay as launched. The two changed rows are already in
    // the settings: 6 minutes became 8, and turbo 0 became 1.
    EXPECT_EQ(teams::match_settings.quarter_length, 2u);
    EXPECT_EQ(teams::match_settings.weather, 4);
    EXPECT_EQ(orb::match::match_state.options.push_in_back_infringements, 0);
    EXPECT_EQ(orb::match::match_state.options.turbo_mode, 0u);
    EXPECT_EQ(orb::base::live_settings.word(so::QUARTER_LENGTH), 8u);
    EXPECT_EQ(orb::base::live_settings.word(so::TURBO_MODE), 1u);
    // The end of the match passes on the whole set and not just the changed rows; weather 2 and
    // push in the back 1 arrive too, although those rows were not touched.
    running_match_over();
    EXPECT_FALSE(formation_screen_state.match_running);
    EXPECT_EQ(teams::match_settings.quarter_length, 8u);
    EXPECT_EQ(orb::match::match_state.options.quarter_length, 8u);
    EXPECT_EQ(teams::match_settings.weather, 2);
    EXPECT_EQ(orb::match::match_state.options.push_in_back_infringements, 1);
    EXPECT_EQ(orb::match::match_state.options.turbo_mode, 1u);
    // What waited is taken up once.
    teams::match_settings.quarter_length = 10;
    // The 10 is a marker. If the waiting choice were still held, this second call would put 8 back
    // over it.
    running_match_over();
    EXPECT_EQ(teams::match_settings.quarter_length, 10u);
}

// With less memory free than the stored size, the slider shows what can be had; the stored size is kept
// unless OK stores what the slider shows.
TEST_F(ConfigScreens, ReplayMemoryLeftByBackKeepsTheStoredSize) {
    start();
    for (const uint8_t leaving : {RESULT_BACK, RESULT_OK}) {
        // The stored size is 8 MB, which is 8192 in the slider's kilobytes, and the limit below
        // leaves 3 MB. It is set again for each way of leaving, so the second pass does not depend
        // on the first.
        orb::base::live_settings.word(so::REPLAY_BUFFER_SIZE) = 0x800000;
        orb::base::limit_system_allocations(size_t{3} << 20);
        int32_t shown = 0;
        run(replay_memory_screen, {[&] {
                shown = option_screens.replay_kb;
                // The limit must be lifted before the store, which makes the buffer for real. The
                // slider's value was read beforehand, so it still reflects the tight memory.
                orb::base::limit_system_allocations(0);
                if (leaving == RESULT_OK)
                    store_replay_memory(0, nullptr, nullptr);
                runner.screen_result = leaving;
            }});
        orb::base::limit_system_allocations(0);
        EXPECT_LT(shown, 8192) << int{leaving};
        // Back leaves the 0x800000 untouched, though the slider showed less. After the store the
        // word is the shown value turned from kilobytes into bytes.
        EXPECT_EQ(orb::base::live_settings.word(so::REPLAY_BUFFER_SIZE),
                  leaving == RESULT_OK ? static_cast<uint32_t>(shown) * 1024 : 0x800000u)
            << int{leaving};
    }
    orb::presentation::free_replay_buffer(); // the program's, freed at shutdown
}

TEST_F(ConfigScreens, ReplayMemoryFollowsWhatTheHeapCanGive) {
    start();
    const struct {
        size_t limit;
        int32_t minimum;
        int32_t maximum;
    } cases[] = {{900 * 1024, 0, 899}, {size_t{64} << 20, 1024, 8192}};
    for (const auto& c : cases) {
        // The limit has to be in force before the screen opens, because the first action already
        // checks the range the screen offers.
        orb::base::limit_system_allocations(c.limit);
        run(replay_memory_screen, {[&] {
                EXPECT_EQ(option_screens.replay_minimum, c.minimum) << c.limit;
                EXPECT_NEAR(option_screens.replay_maximum, c.maximum, 1) << c.limit;
                option_screens.replay_kb = option_screens.replay_minimum;
                // The store makes the buffer (at least 1 MB) for real: the heap is given back first.
                orb::base::limit_system_allocations(0);
                // The smallest offered size is stored: 0 in the first case and 1024 KB in the
                // second. Both have to end as a buffer of at least 1 MB, which is why the same
                // node count is expected twice.
                store_replay_memory(0, nullptr, nullptr);
                runner.screen_result = RESULT_OK;
            }});
        orb::base::limit_system_allocations(0);
        EXPECT_GE(orb::base::live_settings.word(so::REPLAY_BUFFER_SIZE), 0x100000u) << "never below 1 MB";
        EXPECT_EQ(orb::presentation::replay_buffer.node_count, 594u) << c.limit;
    }
    orb::presentation::free_replay_buffer(); // the program's, freed at shutdown
}

TEST_F(ConfigScreens, ATextFieldInASelectScrollsItsCursorIntoTheBox) {
    start();
    A_LLIST* panel = nullptr;
    create_list(&panel);
    A_CONTROL* select = nullptr;
    A_CONTROL* select_tmpl = select_template("", 100, 100, 80);
    add_control(panel, 0, CONTROL_SELECT, select_tmpl, &select);
    // The templates are freed as soon as the controls are added; from then on the test works
    // through the pointers that add_control filled in.
    free_control(&select_tmpl);
    A_CONTROL* item_tmpl = string_template("");
    auto* item_data = control_data<A_STRING_CONTROL>(item_tmpl);
    item_data->fields.flags = STRING_EDITABLE;
    item_data->fields.character_set = CHARACTERS_TEXT;
    item_data->fields.maximum = 40;
    A_CONTROL* item = nullptr;
    add_control(select, 1, CONTROL_STRING, item_tmpl, &item);
    free_control(&item_tmpl);
    // Drawn once before the field gets the focus and the first key, so that its icon and the
    // select's box have been laid out.
    draw_control_list(panel);
    auto* field = control_data<A_STRING_CONTROL>(item);
    set_focus_icon(&field->icons.value);
    auto* data = control_data<A_SELECT_CONTROL>(select);
    // The key is latched anew for each update, one letter a time. Twenty letters stay below the
    // maximum of 40, so what is tested is the width of the box and not the length limit.
    for (int i = 0; i < 20; ++i) {
        latch(50); // m
        update_control_list(panel);
    }
    EXPECT_EQ(std::string(field->fields.text), std::string(20, 'm'));
    EXPECT_GT(data->fields.h_position, 0) << "the cursor ran past the box";
    // The box moves its contents by the opposite of the scroll position: scrolled 30 to the right,
    // they are laid out 30 to the left.
    EXPECT_EQ(data->fields.h_offset, -data->fields.h_position);
    latch(199); // Home
    update_control_list(panel);
    EXPECT_EQ(data->fields.h_position, 0);
    free_control_list(&panel);
}

TEST_F(ConfigScreens, HintsFromTheFileOrThePlaceholder) {
    start();
    run(hints_tips_screen, {[] {
            ASSERT_NE(hints_state.list, nullptr);
            EXPECT_GT(control_data<A_LIST_CONTROL>(hints_state.list)->fields.items->count, 10);
            EXPECT_NE(control_data<A_LIST_CONTROL>(hints_state.list)->fields.v_bar, nullptr);
            runner.screen_result = RESULT_OK;
        }});
    // The data tree without its hints file.
    std::filesystem::remove(data.path() + "/front_en");
    // The remove before this takes away the link and not the directory it points to. A real
    // directory takes its place and is filled with links to everything but lang, so the hints file
    // cannot be found.
    std::filesystem::create_directories(data.path() + "/front_en");
    for (const auto& entry : std::filesystem::directory_iterator(orbtest::bin_dir() + "/front_en"))
        if (entry.path().filename() != "lang")
            std::filesystem::create_directory_symlink(entry.path(), data.path() + "/front_en/" +
                                                                        entry.path().filename().string());
    run(hints_tips_screen, {[] {
            auto* list = control_data<A_LIST_CONTROL>(hints_state.list);
            // The placeholder is an ordinary list item, so a missing file gives a list of one line
            // and not an empty list.
            ASSERT_EQ(list->fields.items->count, 1);
            A_CONTROL* item = static_cast<A_CONTROL*>(list->fields.items->head->data);
            EXPECT_STREQ(control_data<A_STRING_CONTROL>(item)->fields.text, NO_HINTS_TEXT);
            runner.screen_result = RESULT_OK;
        }});
}

// The list of hints as a reader scrolls it: a click on the bar's down arrow moves it a line, Page Down a
// boxful less one line, Page Up back; the offset is the one the lines are laid out with.
TEST_F(ConfigScreens, HintsScrollByLinesAndPages) {
    start();
    struct Seen {
        int32_t line = 0;
        int32_t page = 0;
        std::vector<int32_t> offsets;
    };
    static Seen seen;
    // The record is static so that the lambdas can use it without a capture; it is cleared because
    // it would otherwise keep its offsets if the test ran twice in one process.
    seen = Seen{};
    const auto list = [] { return control_data<A_LIST_CONTROL>(hints_state.list); };
    // Notes the offset last applied to the lines. An idle frame comes before each note, so that
    // the scroll it is to show has been laid out.
    const auto note = [list] {
        seen.offsets.push_back(static_cast<int32_t>(list()->fields.applied_v_offset));
    };
    const auto button = [](bool down) {
        host::InputEvent event;
        event.kind = host::InputEvent::Kind::mouse_button;
        event.value = down ? 1 : 0;
        host::feed_input(event);
    };
    std::vector<std::function<void()>> actions;
    actions.push_back([list] {
        ASSERT_NE(list()->fields.v_bar, nullptr);
        const A_LLIST* items = list()->fields.items;
        // One step is a line with the gap after it. The values are measured from the list itself,
        // so the test does not depend on the font's height.
        seen.line = control_height(static_cast<const A_CONTROL*>(items->head->data)) + list()->fields.gap;
        // The lines that fit in the box, less one that stays in view. With a box 200 high and
        // steps of 20 this is 200 / 20 - 1 = 9.
        seen.page = (list()->fields.box_bottom - list()->fields.box_top) / seen.line - 1;
        const Icon& down = control_data<A_SLIDER_CONTROL>(list()->fields.v_bar)->icons.increment;
        host::set_cursor_pos((down.x1 + down.x2) / 2, (down.y1 + down.y2) / 2);
    });
    actions.push_back([button] { button(true); });
    actions.push_back({});
    actions.push_back([button] { button(false); });
    actions.push_back({});
    actions.push_back([note] {
        note();
        latch(0xD1);
    });
    actions.push_back({});
    actions.push_back([note] {
        note();
        latch(0xC9);
    });
    actions.push_back({});
    actions.push_back([note] {
        note();
        runner.screen_result = RESULT_OK;
    });
    run(hints_tips_screen, actions);
    // A failed check inside an action ends just that action. These two stop the test if the
    // measurements were not taken, before they are used to work out the expected offsets.
    ASSERT_GT(seen.line, 1);
    ASSERT_GT(seen.page, 1);
    // With a line of 20 and a page of 9 the offsets are 20 after the click, 20 + 9 * 20 = 200
    // after Page Down, and 20 again after Page Up.
    EXPECT_EQ(seen.offsets, (std::vector<int32_t>{seen.line, seen.line + seen.page * seen.line, seen.line}));
}

// What a screen places between its title and its foot (texts, arrows, badges), by their hit boxes.
struct Placed {
    int32_t left, top, right, bottom;
    std::string text;
};
// Reads the icon table as the last frame left it, so it has to be called while the screen is
// running. Inactive icons and those without a width are passed over, as are those that end at or
// above 60 or begin at or below 445.
std::vector<Placed> placed_between_title_and_foot() {
    std::vector<Placed> out;
    for (const IconSlot& slot : icon_table.slots) {
        const Icon* icon = slot.icon;
        if (icon == nullptr || (icon->flags & ICON_INACTIVE) != 0 || icon->x2 <= icon->x1 || icon->y2 <= 60 ||
            icon->y1 >= 445)
            continue;
        // An icon without a text gets the mark "(sprite)", which expect_inside_panels compares
        // with to tell words from pictures.
        out.push_back(
            {icon->x1, icon->y1, icon->x2, icon->y2, icon->text != nullptr ? icon->text : "(sprite)"});
    }
    return out;
}

// Nothing placed straddles a panel's edge (each thing lies inside a panel of the screen's picture or
// clear of it), no word touches another thing, and two words on a line stand a letter's width apart at
// least, so that two entries never read as one phrase.
void expect_inside_panels(const char* picture) {
    // The panels come from the same designs the background pictures are drawn from, so the test
    // follows a change of the picture without any coordinates of its own.
    const std::vector<assetgen::BackgroundDesign>& designs = assetgen::background_designs();
    const auto design =
        std::find_if(designs.begin(), designs.end(),
                     [&](const assetgen::BackgroundDesign& d) { return d.file == std::string(picture); });
    ASSERT_NE(design, designs.end()) << picture;
    const std::vector<Placed> placed = placed_between_title_and_foot();
    // An empty list would make both loops below pass without having checked anything.
    ASSERT_FALSE(placed.empty());
    const auto where = [](const Placed& p) {
        return "\"" + p.text + "\" at " + std::to_string(p.left) + "," + std::to_string(p.top) + " to " +
               std::to_string(p.right) + "," + std::to_string(p.bottom);
    };
    for (const Placed& p : placed)
        for (const assetgen::Quiet& q : design->quiet) {
            const bool inside =
                p.left >= q.left && p.right <= q.right && p.top >= q.top && p.bottom <= q.bottom;
            // Edges that meet count as clear: with a panel that starts at 100, a text ending at
            // 100 passes, while one from 90 to 110 is neither inside nor clear and fails.
            const bool clear =
                p.right <= q.left || p.left >= q.right || p.bottom <= q.top || p.top >= q.bottom;
            EXPECT_TRUE(inside || clear) << where(p) << " crosses the panel " << q.left << "," << q.top
                                         << " to " << q.right << "," << q.bottom << " of " << picture;
        }
    constexpr int32_t WORD_GAP = 10;
    for (size_t i = 0; i < placed.size(); ++i)
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const Placed& a = placed[i];
            const Placed& b = placed[j];
            const int32_t words = (a.text != "(sprite)" ? 1 : 0) + (b.text != "(sprite)" ? 1 : 0);
            if (words == 0)
                continue; // a slider's thumb lies on its track
            // Two words need 10 pixels between them, while a word and a picture may touch. If one
            // word ends at 200, the next on its line may begin at 210 but not at 209. Things that
            // stand wholly above one another need no gap.
            const int32_t gap = words == 2 ? WORD_GAP : 0;
            const bool apart =
                a.right + gap <= b.left || b.right + gap <= a.left || a.bottom <= b.top || b.bottom <= a.top;
            EXPECT_TRUE(apart) << where(a) << " and " << where(b) << " on " << picture;
        }
}

// The screens whose texts depend on the clubs' names and the grounds', shown with the widest names.
TEST_F(ConfigScreens, TextsStayInsideTheirPanels) {
    start();
    namespace teams = orb::teams;
    // The two clubs whose names are widest.
    orb::gfx2d::select_font(TEXT_FONT);
    // Filled after the text font is selected, since the widths compared in the sort are measured
    // in the font in use.
    std::vector<int8_t> clubs;
    for (int8_t club = 0; club < orb::data_set::CLUB_COUNT; ++club)
        clubs.push_back(club);
    // Widest name first, so the first two entries serve as home and away team. The club's number
    // is also the number of its name in the language table.
    std::sort(clubs.begin(), clubs.end(), [](int8_t a, int8_t b) {
        return orb::gfx2d::get_string_width(get_language_string(static_cast<uint32_t>(a))) >
               orb::gfx2d::get_string_width(get_language_string(static_cast<uint32_t>(b)));
    });
    teams::match_settings.home_team = clubs[0];
    teams::match_settings.away_team = clubs[1];
    // The game type is changed for each case and outlives the test, so it is kept here and put
    // back after the loop.
    const uint8_t game_type = teams::game_type;
    struct Case {
        ScreenDef* screen;
        uint8_t type;
        const char* picture;
    } cases[] = {
        {&display_options_screen, teams::GAME_SINGLE, orb::data_set::BACKGROUND_OPTIONS},
        {&match_settings_screen, teams::GAME_SINGLE, orb::data_set::BACKGROUND_MATCH_SETTINGS},
        {&difficulty_screen, teams::GAME_SINGLE, orb::data_set::BACKGROUND_DIFFICULTY},
        {&friendly_screen, teams::GAME_TRAINING, orb::data_set::BACKGROUND_TEAM_SELECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen->name);
        teams::game_type = c.type;
        friendly_state.clubs[0] = clubs[0];
        friendly_state.clubs[1] = clubs[1];
        const char* picture = c.picture;
        // The idle first action lets the screen run a frame of its own after the fade-in before
        // the placing is checked; with the actions used up, the script ends the screen.
        run(*c.screen, {{}, [picture] { expect_inside_panels(picture); }});
    }
    teams::game_type = game_type;
    free_bar_styles(); // the team selection's bars keep their pictures
}

// A hints line may end in a byte that is a text code (a font, a pen position, a line): the list shows the
// line without reading past its copy for the code's operands.
TEST_F(ConfigScreens, HintsLinesEndingInATextCodeStayInsideTheirText) {
    namespace fs = std::filesystem;
    const std::string front = data.path() + "/front_en";
    fs::remove(front);
    // Here lang is made a real directory too and filled with links file by file, leaving out the
    // hints. The test can then write its own hints.txt without writing through a link into the
    // shared tree.
    fs::create_directories(front + "/lang");
    for (const auto& entry : fs::directory_iterator(orbtest::bin_dir() + "/front_en"))
        if (entry.path().filename() != "lang")
            fs::create_directory_symlink(entry.path(), front + "/" + entry.path().filename().string());
    for (const auto& entry : fs::directory_iterator(orbtest::bin_dir() + "/front_en/lang"))
        if (entry.path().filename() != "hints.txt")
            fs::create_symlink(entry.path(), front + "/lang/" + entry.path().filename().string());
    const std::vector<std::string> lines = {"Kick it long\x02", "A\x01", "A\x03", "\x02"};
    start();
    // Each file alone, so that its line is the list's last: nothing follows the code in the list's copy.
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the screen reads it. Truncating leaves nothing of the line before.
        std::ofstream(front + "/lang/hints.txt", std::ios::binary | std::ios::trunc) << line << "\r\n";
        run(hints_tips_screen, {[&line] {
                auto* list = control_data<A_LIST_CONTROL>(hints_state.list);
                ASSERT_NE(list, nullptr);
                ASSERT_GE(list->fields.items->count, 1);
                A_CONTROL* item = static_cast<A_CONTROL*>(list->fields.items->head->data);
                const std::string shown = control_data<A_STRING_CONTROL>(item)->fields.text;
                // Compares the text up to the final code byte and leaves that byte out. For the
                // last line nothing remains to compare, and the test is that the list can be built
                // and shown.
                EXPECT_EQ(shown.substr(0, line.size() - 1), line.substr(0, line.size() - 1));
                runner.screen_result = RESULT_OK;
            }});
    }
}

// Clicks on the club words of the Human/CPU list: a few frames pressed, a few released.
void click_list_word(std::vector<std::function<void()>>& actions, int club) {
    // The rows are 19 high from 112 on, and the click goes 5 below a row's top: club 2 is clicked
    // at 112 + 38 + 5 = 155.
    actions.push_back([club] { host::set_cursor_pos(550, 112 + 19 * club + 5); });
    actions.push_back([] {
        host::InputEvent event;
        event.kind = host::InputEvent::Kind::mouse_button;
        event.value = 1;
        host::feed_input(event);
    });
    // The idle frame keeps the button down for a frame of the screen before the release; the two
    // at the end let the release take effect before the next click moves the cursor.
    actions.push_back({});
    actions.push_back([] {
        host::InputEvent event;
        event.kind = host::InputEvent::Kind::mouse_button;
        event.value = 0;
        host::feed_input(event);
    });
    actions.push_back({});
    actions.push_back({});
}

TEST_F(ConfigScreens, TheTeamListFlipsClubsAndWritesThemOnlyOnOK) {
    namespace competition = orb::competition;
    namespace teams = orb::teams;
    start();
    teams::game_type = teams::GAME_FINAL_EIGHT;
    // A reference to the program's own words, so the checks after each run see what run_team_list
    // wrote and not a copy.
    auto& control = teams::competition_state.team_control;
    // Sets up one club of each kind: 3 and 5 hold words that are neither out nor human and have to
    // show as CPU, and 9 is human already. It runs before each part, so the OK part does not rest
    // on what the Back part left.
    const auto reset_words = [&] {
        std::fill(std::begin(control), std::end(control), teams::TEAM_OUT);
        control[3] = 2;          // drawn earlier
        control[5] = 0x40000000; // left as a computer club
        control[9] = teams::TEAM_HUMAN;
    };
    reset_words();
    // Back: club 2 flipped to human and club 9 to computer, then nothing of it kept.
    std::vector<std::function<void()>> actions;
    actions.push_back([] {
        EXPECT_STREQ(competition::team_list_word(3), "CPU");
        EXPECT_STREQ(competition::team_list_word(5), "CPU");
        EXPECT_STREQ(competition::team_list_word(9), "Human");
        EXPECT_STREQ(competition::team_list_word(0), "CPU") << "a human club is already listed";
    });
    click_list_word(actions, 2);
    click_list_word(actions, 9);
    actions.push_back([] {
        EXPECT_STREQ(competition::team_list_word(2), "Human");
        EXPECT_STREQ(competition::team_list_word(9), "CPU");
        runner.screen_result = RESULT_BACK;
    });
    uint8_t result = 0;
    run(team_list_screen, actions, [&result] { result = run_team_list(); });
    EXPECT_EQ(result, RESULT_BACK);
    // Each word must be exactly as it was set up, the 2 and the 0x40000000 included; showing those
    // clubs as CPU must not turn their words into something simpler.
    EXPECT_EQ(control[2], teams::TEAM_OUT);
    EXPECT_EQ(control[3], 2u);
    EXPECT_EQ(control[5], 0x40000000u);
    EXPECT_EQ(control[9], teams::TEAM_HUMAN);

    // OK: eight humans fill the final eight, a ninth is refused, and the words are written.
    reset_words();
    actions.clear();
    // Seven clubs are clicked and club 9 is human from the start, which makes the eight the
    // competition takes. The attempt on club 10 is made through the toggle itself, so that its
    // answer can be checked.
    for (int club : {0, 1, 2, 4, 6, 7, 8})
        click_list_word(actions, club);
    actions.push_back([] {
        for (int club : {0, 1, 2, 4, 6, 7, 8, 9})
            EXPECT_STREQ(competition::team_list_word(club), "Human") << club;
        EXPECT_EQ(competition::toggle_team_list(10), competition::NO_MORE_TEAMS);
        runner.screen_result = RESULT_OK;
    });
    run(team_list_screen, actions, [&result] { result = run_team_list(); });
    EXPECT_EQ(result, RESULT_OK);
    int humans = 0;
    // Counted over every club of the competition, so a ninth human anywhere would be found, not
    // just among the clubs that were clicked.
    for (int club = 0; club < teams::COMPETITION_CLUBS; ++club)
        humans += control[club] == teams::TEAM_HUMAN ? 1 : 0;
    EXPECT_EQ(humans, 8);
    EXPECT_EQ(control[3], teams::TEAM_OUT) << "the full list leaves nobody to draw";
    EXPECT_EQ(teams::competition_state.chosen_count, 8u);
    free_bar_styles();
}

} // namespace
