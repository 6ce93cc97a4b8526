#include <gtest/gtest.h>

#include "core/messages/Messages.h"

namespace {

/// The suite checks the English texts of the results (axis products, fracture grades).
class EnglishMessages : public ::testing::Environment {
public:
    void SetUp() override { util::loadMessageTable("en"); }
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new EnglishMessages);

} // namespace
