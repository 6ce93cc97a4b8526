/*
 * Loads the English message table and the codec and reading texts before any test of the program
 * runs, then checks that image texts follow a change of language at run time.
 */
#include <gtest/gtest.h>

#include "core/messages/Language.h"
#include "core/messages/Messages.h"
#include "image/ImageMessages.h"

namespace {

/// The suite checks the English texts of the loaders and the decoder front end.
class EnglishMessages : public ::testing::Environment {
public:
    void SetUp() override {
        util::loadMessageTable("en");
        loadCodecMessages();
        loadReadingMessages();
    }
};

// Registered during static initialisation, so it is in place before the tests start; googletest
// owns the object and deletes it.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EnglishMessages);

TEST(ImageMessagesTest, FolderClearTextsFollowTheLanguageSwitch) {
    util::setLanguage("ja");
    EXPECT_EQ(imageText(2980), "\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB\xE3\x81\xAE\xE5\x89\x8A"
                               "\xE9\x99\xA4\xE3\x81\xAB\xE5\xA4\xB1\xE6\x95\x97\xE3\x81\x97\xE3\x81\xBE"
                               "\xE3\x81\x97\xE3\x81\x9F\xE3\x80\x82");
    // Also puts back the language that tests comparing English texts rely on.
    util::setLanguage("en");
    EXPECT_EQ(imageText(2980), "Failed to delete the file.");
    EXPECT_EQ(imageText(2981), "Failed to move to the Recycle Bin.");
}

} // namespace
