#pragma once

#include <string>

class ZubStream;

/// An XML element that lives as long as the scope writing its children: the opening line
/// "<name attributes>" is written on creation and "</name>" on destruction, so the closing tag
/// follows the last child even when the scope is left early. A null stream or an empty name
/// writes nothing.
class XMLGroup {
public:
    /// attributes is put directly behind the name: give it with its leading blank, or empty.
    XMLGroup(ZubStream* stream, const std::string& name, const std::string& attributes = std::string());
    /// A failed write of the closing line reaches the caller as the stream's exception, unless
    /// the scope is being left by another exception.
    virtual ~XMLGroup() noexcept(false);
    XMLGroup(const XMLGroup&) = delete;
    XMLGroup& operator=(const XMLGroup&) = delete;

private:
    bool writes() const { return m_stream != nullptr && !m_name.empty(); }

    void writeClosingLine();

    ZubStream* m_stream;
    std::string m_name;
    int m_uncaughtAtStart;
};
