#include "core/streams/XMLGroup.h"

#include <exception>

#include "core/streams/ZubStream.h"

XMLGroup::XMLGroup(ZubStream* stream, const std::string& name, const std::string& attributes)
    : m_stream(stream), m_name(name), m_uncaughtAtStart(std::uncaught_exceptions()) {
    if (writes()) {
        const std::string line = "<" + m_name + attributes + ">\n";
        m_stream->write(line.data(), line.size());
    }
}

XMLGroup::~XMLGroup() noexcept(false) {
    if (!writes()) {
        return;
    }
    if (std::uncaught_exceptions() > m_uncaughtAtStart) {
        // The scope is left by an exception that already reports the failure; a second one from
        // the stream would end the program.
        try {
            writeClosingLine();
        } catch (...) {
        }
        return;
    }
    writeClosingLine();
}

void XMLGroup::writeClosingLine() {
    const std::string line = "</" + m_name + ">\n";
    m_stream->write(line.data(), line.size());
}
