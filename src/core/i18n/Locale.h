#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace i18n {

/// A code page that the character conversions read, write or scan: its Windows number, the
/// name the system conversion knows it by, and how its characters are stepped over.
class Locale {
public:
    /// The locale of a runtime locale name: "" is the system's ANSI code page (UTF-8 here),
    /// ".utf8" UTF-8, and a name ending in "." and a number ("Japanese_Japan.932") that code
    /// page. Null when the name names no code page or the system cannot convert it.
    static std::unique_ptr<Locale> create(const std::string& name);

    unsigned codePage() const { return m_codePage; }
    /// The system conversion's name of the code page ("CP932", "UTF-8").
    const std::string& encoding() const { return m_encoding; }

    /// Bytes of the character that starts at pos: 2 for a lead byte of a double-byte code page
    /// with its trail byte present, 1 to 4 for UTF-8, otherwise 1; 0 at or beyond the end.
    std::size_t charLength(std::string_view text, std::size_t pos) const;

    /// The first position at or after from where needle starts on a character boundary, or
    /// npos. A trail byte never starts a match.
    std::size_t find(std::string_view text, std::string_view needle, std::size_t from = 0) const;

private:
    friend class _Manager;
    Locale(unsigned codePage, std::string encoding);

    unsigned m_codePage;
    std::string m_encoding;
};

/// The code-page locales that every character conversion uses: the system default and UTF-8,
/// made at program start, and Japanese (932) and Thai (874), made when first asked for (each
/// probe loads the system's conversion module for its code page, which a run that never meets
/// that code page need not pay). A locale the system cannot make is absent, and the default
/// takes its place.
class _Manager {
public:
    _Manager();
    virtual ~_Manager();

    /// The system default locale; never null.
    const Locale& defaultLocale() const { return *m_default; }
    /// UTF-8, Japanese and Thai; each falls back to the default when absent.
    const Locale& utf8() const { return m_utf8 ? *m_utf8 : *m_default; }
    const Locale& japanese() const { return made(m_japanese); }
    const Locale& thai() const { return made(m_thai); }

    /// The shared locale of a runtime locale name (".utf8", "Japanese_Japan.932",
    /// "Thai_Thailand.874"), or null for any other name.
    const Locale* shared(const std::string& name) const;

private:
    /// A locale made on its first use.
    struct OnFirstUse {
        explicit OnFirstUse(const char* localeName) : name(localeName) {}
        const char* name;
        std::once_flag once;
        std::unique_ptr<Locale> locale;
    };
    const Locale& made(OnFirstUse& locale) const;

    std::unique_ptr<Locale> m_default;
    std::unique_ptr<Locale> m_utf8;
    mutable OnFirstUse m_japanese{"Japanese_Japan.932"};
    mutable OnFirstUse m_thai{"Thai_Thailand.874"};
};

/// The process-wide holder of the shared locales.
const _Manager& locales();

/// The internal locale: the code page that the interface language gave the program's text in
/// memory on its original platform. Text in memory is UTF-8 here; the internal locale names
/// the code page in which bytes that no declared character set explains are read and written
/// (a DICOM value without a usable Specific Character Set).
class _ExManager {
public:
    _ExManager();
    virtual ~_ExManager();

    /// Sets the locale from a runtime locale name: a shared locale for ".utf8",
    /// "Japanese_Japan.932" and "Thai_Thailand.874", a locale of its own for another name
    /// (the default when the system cannot make it), the default for an empty name.
    void set(const std::string& name);

    const Locale& locale() const { return *m_locale; }
    /// The name a locale of its own was made from; empty otherwise.
    const std::string& ownName() const { return m_ownName; }

private:
    const Locale* m_locale;
    std::unique_ptr<Locale> m_own;
    std::string m_ownName;
};

} // namespace i18n
