#include "appbase/FileResultHandler.h"

#include <algorithm>
#include <stdexcept>

#include "platform/net/HttpConnection.h"
#include "server/ServerText.h"

namespace {

/// How much of a line is kept for the comparison with the not-found line, which is a few dozen
/// bytes: a longer line is not that line in any code page.
constexpr std::size_t kKeptBytes = 65536;
constexpr std::size_t kPiece = 4096;
constexpr char kLineEnd[] = "\r\n";

} // namespace

FileResultHandler::FileResultHandler(std::FILE* file, const std::string& name)
    : m_file(file), m_notFound("file not found : " + name) {}

void FileResultHandler::onRawResponse(platform::net::HttpResponse& response) {
    char buffer[kPiece];
    for (std::size_t got = response.read(buffer, sizeof buffer); got > 0;
         got = response.read(buffer, sizeof buffer))
        take(buffer, got);
    finish();
}

void FileResultHandler::take(const char* bytes, std::size_t count) {
    const char* const end = bytes + count;
    m_any = m_any || count > 0;
    if (count > 0 && m_heldReturn) {
        m_heldReturn = false;
        // The CR held back from the last piece is the line's own unless a line feed follows.
        if (*bytes == '\n') {
            endLine();
            ++bytes;
        } else {
            write("\r", 1);
        }
    }
    while (bytes != end) {
        const char* const special = std::find_if(bytes, end, [](char c) { return c == '\r' || c == '\n'; });
        write(bytes, static_cast<std::size_t>(special - bytes));
        if (special == end)
            return;
        if (*special == '\n') {
            endLine();
            bytes = special + 1;
        } else if (special + 1 == end) {
            m_heldReturn = true;
            m_lineOpen = true;
            return;
        } else if (special[1] == '\n') {
            endLine();
            bytes = special + 2;
        } else {
            write(special, 1);
            bytes = special + 1;
        }
    }
}

void FileResultHandler::finish() {
    // A last line without its line feed is a line; a CR that ends the answer is its own.
    m_heldReturn = false;
    if (m_lineOpen)
        endLine();
    m_success = m_any && (m_lastLineCut || textFromServer(m_lastLine, getServerCodePage()) != m_notFound);
}

void FileResultHandler::write(const char* bytes, std::size_t count) {
    if (count == 0)
        return;
    m_lineOpen = true;
    keep(bytes, count);
    if (std::fwrite(bytes, 1, count, m_file) != count)
        throw std::runtime_error("cannot write the local copy");
}

void FileResultHandler::endLine() {
    if (std::fwrite(kLineEnd, 1, sizeof kLineEnd - 1, m_file) != sizeof kLineEnd - 1)
        throw std::runtime_error("cannot write the local copy");
    m_lastLine.swap(m_line);
    m_lastLineCut = m_lineCut;
    m_line.clear();
    m_lineCut = false;
    m_lineOpen = false;
}

void FileResultHandler::keep(const char* bytes, std::size_t count) {
    const std::size_t room = kKeptBytes - m_line.size();
    m_line.append(bytes, std::min(room, count));
    m_lineCut = m_lineCut || count > room;
}
