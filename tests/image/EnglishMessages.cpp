#include <gtest/gtest.h>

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

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EnglishMessages);

} // namespace
