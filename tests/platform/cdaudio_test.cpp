#include "display_fixture.h"

#include <gtest/gtest.h>

#include "app/startup.h"
#include "base/fatal.h"
#include "host/drives.h"
#include "host/mci.h"
#include "host/paths.h"
#include "platform/cdaudio.h"
#include "presentation/match_loop.h"

using namespace orb::platform;

namespace {

class CdAudio : public testing::Test {
protected:
    void SetUp() override {
        host::reset_mci();
        host::record_mci_commands(true);
        reset_cd_audio();
    }
    void TearDown() override {
        host::reset_mci();
        reset_cd_audio();
    }
    static const std::vector<host::MciCommand>& log() { return host::mci_command_log(); }
};

TEST_F(CdAudio, WithNoDeviceOpenPauseAndResumeMeetDeviceZero) {
    pause_cd_audio();
    set_cd_playing();
    resume_cd_audio();
    ASSERT_EQ(log().size(), 3u);
    EXPECT_EQ(log()[0].message, host::MCI_PAUSE);
    EXPECT_EQ(log()[0].flags, 0u);
    // Resume: the time format is refused, so the device is closed and nothing plays.
    EXPECT_EQ(log()[1].message, host::MCI_SET);
    EXPECT_EQ(log()[1].flags, host::MCI_SET_TIME_FORMAT);
    EXPECT_EQ(log()[1].params.time_format, host::MCI_FORMAT_TMSF);
    EXPECT_EQ(log()[2].message, host::MCI_CLOSE);
    for (const host::MciCommand& command : log())
        EXPECT_EQ(command.device, 0u);
    EXPECT_EQ(cd_audio.cd_device, 0u);

    // The openers find no device: identifier 0, no tracks; status queries answer 0.
    EXPECT_EQ(open_cd_audio_on('D'), 0u);
    EXPECT_EQ(cd_audio.cd_device, 0u);
    EXPECT_EQ(open_cd_device(), 0u);
    EXPECT_EQ(cd_track_count(), 0u);
    EXPECT_EQ(cd_media_present(), 0u);
    EXPECT_EQ(cd_status_error(), 1);
    EXPECT_FALSE(host::mci_error_text(host::MCIERR_DEVICE_NOT_INSTALLED, 128).empty());
    // No CD-ROM drive at all: the searching opener is fatal 194.
    EXPECT_THROW(
        {
            try {
                open_cd_audio();
            } catch (const orb::base::FatalError& error) {
                EXPECT_EQ(error.code, 194);
                throw;
            }
        },
        orb::base::FatalError);

    clear_cd_playing();
    EXPECT_EQ(cd_audio.cd_playing, 0);
    set_cd_playing();
    orb::presentation::stop_cd_music();
    EXPECT_EQ(cd_audio.cd_playing, 0);
}

TEST_F(CdAudio, PlayingAsksForTheRightRange) {
    // A device that answers: 10 tracks.
    host::set_mci_answer([](uint32_t, uint32_t message, uint32_t, host::MciParams& params) -> uint32_t {
        if (message == host::MCI_OPEN)
            params.device_id = 7;
        if (message == host::MCI_STATUS && params.item == host::MCI_STATUS_NUMBER_OF_TRACKS)
            params.return_value = 10;
        return 0;
    });
    orb::base::app_description.window = 3;
    EXPECT_EQ(open_cd_audio_on('E'), 10u);
    EXPECT_EQ(cd_audio.cd_device, 7u);
    EXPECT_EQ(log()[0].flags, host::MCI_OPEN_TYPE | host::MCI_OPEN_SHAREABLE);
    EXPECT_EQ(log()[0].params.device_type, "cdaudio");

    const struct {
        uint8_t track;
        uint32_t flags;
        uint32_t to;
    } cases[] = {
        {3, host::MCI_NOTIFY | host::MCI_FROM | host::MCI_TO, 4},
        {10, host::MCI_NOTIFY | host::MCI_FROM, 0}, // the last track plays to the end of the disc
        {255, host::MCI_NOTIFY | host::MCI_FROM | host::MCI_TO, 0},
    };
    for (const auto& c : cases) {
        play_cd_track(c.track);
        const host::MciCommand& play = log().back();
        EXPECT_EQ(play.message, host::MCI_PLAY);
        EXPECT_EQ(play.device, 7u);
        EXPECT_EQ(play.flags, c.flags) << int(c.track);
        EXPECT_EQ(play.params.from, c.track);
        EXPECT_EQ(play.params.to, c.to) << int(c.track);
        EXPECT_EQ(play.params.callback, 3u);
        EXPECT_EQ(cd_audio.cd_current_track, c.track);
    }

    // A play that fails closes the device but keeps its identifier; a later resume goes to it.
    host::set_mci_answer([](uint32_t, uint32_t message, uint32_t, host::MciParams&) -> uint32_t {
        return message == host::MCI_PLAY ? host::MCIERR_INVALID_DEVICE_ID : 0;
    });
    play_cd_track(5);
    EXPECT_EQ(log().back().message, host::MCI_CLOSE);
    EXPECT_EQ(cd_audio.cd_device, 7u);
    EXPECT_EQ(cd_audio.cd_current_track, 255);
    resume_cd_audio();
    EXPECT_EQ(log()[log().size() - 2].params.from, 255u);
    EXPECT_EQ(log()[log().size() - 2].device, 7u);

    stop_cd_audio();
    EXPECT_EQ(log().back().message, host::MCI_STOP);
    EXPECT_EQ(log().back().flags, host::MCI_WAIT);
    close_cd_audio();
    EXPECT_EQ(log().back().message, host::MCI_CLOSE);
    EXPECT_EQ(cd_audio.cd_device, 0u);
    const size_t commands = log().size();
    close_cd_audio(); // closed already: nothing is sent
    EXPECT_EQ(log().size(), commands);
    orb::base::app_description.window = 0;
}

// The pump pauses the music whenever the game stops and resumes it only while CD audio is in use.
TEST_F(DisplayTest, ThePumpPausesAndResumesCdAudio) {
    ASSERT_EQ(bring_up("/nm /ne"), 1);
    host::reset_mci();
    reset_cd_audio();
    host::record_mci_commands(true);
    std::vector<uint32_t> messages;
    const auto sent = [&] {
        messages.clear();
        for (const host::MciCommand& command : host::mci_command_log()) {
            EXPECT_EQ(command.device, 0u);
            messages.push_back(command.message);
        }
        return messages;
    };

    orb::platform::process_messages(); // an active frame sends nothing
    EXPECT_TRUE(sent().empty());

    host::inject_activation(false);
    headless().script_event(20, [] { host::inject_activation(true); });
    orb::platform::process_messages();
    EXPECT_EQ(sent(), std::vector<uint32_t>{host::MCI_PAUSE});

    set_cd_playing();
    host::inject_activation(false);
    headless().script_event(20, [] { host::inject_activation(true); });
    orb::platform::process_messages();
    // Paused again, then resumed: the time format is refused by the missing device, which is closed.
    EXPECT_EQ(sent(),
              (std::vector<uint32_t>{host::MCI_PAUSE, host::MCI_PAUSE, host::MCI_SET, host::MCI_CLOSE}));
    host::reset_mci();
    reset_cd_audio();
}

} // namespace
