#include <gtest/gtest.h>

#include "core/messages/Messages.h"

namespace {

/// The records' texts (marks, titles) are checked in English.
class EnglishMessages : public ::testing::Environment {
public:
    void SetUp() override { util::loadMessageTable("en"); }
};

const auto* const g_english = ::testing::AddGlobalTestEnvironment(new EnglishMessages);

} // namespace
