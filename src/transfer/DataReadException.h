#pragma once

#include <string>

#include "core/system/TAppException.h"

/// A failure to read or move data whose message is the complete text for the user.
class DataReadException : public TAppException {
public:
    explicit DataReadException(std::string text) : TAppException(std::move(text)) {}
    DataReadException(const DataReadException&) = default;
};
