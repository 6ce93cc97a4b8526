#pragma once

#include "core/db/SqlEscape.h"
#include "platform/db/DBVariant.h"

#include <string>

/// The text form of a fetched column value: "" for NULL and binary data, "TRUE"/"FALSE",
/// decimal integers, "%.9g" and "%.17g" for single and double, "%04d%02d%02d" for dates (the
/// time of day dropped), text unchanged.
std::string formatDBValue(const platform::db::DBVariant& value);
