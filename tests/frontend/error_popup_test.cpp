#include "frontend/error_popup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "competition/stubs.h"

using namespace orb::frontend;

TEST(ErrorMessages, ExtraTextIsCutToTheBuffer) {
    std::vector<char> buffer(MESSAGE_BUFFER_SIZE + 16, '#');
    const std::string extra(5000, 'x');
    EXPECT_EQ(write_error_message(buffer.data(), MESSAGE_BUFFER_SIZE, 25, extra.c_str()), BUTTONS_OK);
    const std::string written(buffer.data());
    EXPECT_EQ(written.size(), MESSAGE_BUFFER_SIZE - 1);
    EXPECT_EQ(written.substr(0, 26), "Game Saved Successfully : ");
    for (size_t index = MESSAGE_BUFFER_SIZE; index < buffer.size(); ++index)
        EXPECT_EQ(buffer[index], '#');
    // A buffer too small even for the message.
    char small[8];
    write_error_message(small, sizeof small, 45, "more");
    EXPECT_STREQ(small, "All Ava");
}

TEST(ErrorMessages, ExitQuestionFollowsTheGameType) {
    const std::vector<std::pair<uint8_t, ErrorCode>> cases = {{0, 10}, {1, 11}, {2, 12}, {3, 3}, {4, 4},
                                                              {5, 5},  {6, 6},  {7, 34}, {8, 3}, {200, 3}};
    const uint8_t saved = orb::competition::game_type;
    for (const auto& [type, code] : cases) {
        orb::competition::game_type = type;
        EXPECT_EQ(get_exit_query_code(), code) << "game type " << int{type};
    }
    orb::competition::game_type = saved;
}
