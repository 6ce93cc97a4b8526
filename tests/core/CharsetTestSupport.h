#pragma once

#include "core/i18n/CharsetSetup.h"

namespace kytest {

/// Puts the process-wide character-set state back to how the program starts (no terms, no
/// rules, default locale, Japanese regime, no conversion log) when a test ends.
class CharsetStateGuard {
public:
    CharsetStateGuard() { reset(); }
    ~CharsetStateGuard() { reset(); }
    CharsetStateGuard(const CharsetStateGuard&) = delete;
    CharsetStateGuard& operator=(const CharsetStateGuard&) = delete;

    static void reset() {
        i18n::overseas = false;
        i18n::internalCharset.parse(nullptr);
        i18n::replacementKey.clear();
        i18n::internalLocale.set("");
        i18n::replacement.clear(true);
        i18n::logWriter = nullptr;
    }
};

} // namespace kytest
