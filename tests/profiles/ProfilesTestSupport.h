#pragma once

#include <memory>
#include <sstream>
#include <string>

#include "core/settings/IniFileManager.h"

namespace kytest {

/// A settings store read from INI text.
inline std::unique_ptr<IniFileManager> settingsFrom(const std::string& text) {
    auto settings = std::make_unique<IniFileManager>();
    std::istringstream in(text);
    settings->parse(in);
    return settings;
}

} // namespace kytest
