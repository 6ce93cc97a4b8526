#pragma once

#include <string>

#include "core/system/TAppException.h"

/// A failure of the decoder front end, with its message text.
class JPEGConvertException : public TAppException {
public:
    explicit JPEGConvertException(std::string message) : TAppException(std::move(message)) {}
};
