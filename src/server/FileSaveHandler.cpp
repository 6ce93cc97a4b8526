#include "server/FileSaveHandler.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t kPiece = 4096;

} // namespace

FileSaveHandler::~FileSaveHandler() {
    discard();
}

void FileSaveHandler::parse(ZubStream& stream) {
    open();
    try {
        if (m_raw) {
            writeRest(stream);
            m_hasBytes = true;
        } else {
            ZubHandler::parse(stream);
        }
        if (m_hasBytes)
            commit();
    } catch (...) {
        discard();
        throw;
    }
    discard();
}

void FileSaveHandler::onField(ZubStream& stream, std::int32_t length) {
    if (length <= 0)
        return;
    write(stream, static_cast<std::uint64_t>(length));
    m_hasBytes = true;
}

void FileSaveHandler::open() {
    m_tempPath = m_path + ".XXXXXX";
    std::vector<char> name(m_tempPath.begin(), m_tempPath.end());
    name.push_back('\0');
    const int descriptor = ::mkstemp(name.data());
    if (descriptor < 0)
        fail(m_path);
    m_tempPath = name.data();
    m_file = ::fdopen(descriptor, "wb");
    if (m_file == nullptr) {
        ::close(descriptor);
        fail(m_path);
    }
}

void FileSaveHandler::write(ZubStream& stream, std::uint64_t length) {
    std::uint8_t buffer[kPiece];
    while (length > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length));
        if (stream.read(buffer, piece) != piece)
            throw ZubReadException("the answer ended early");
        if (std::fwrite(buffer, 1, piece, m_file) != piece)
            fail(m_path);
        length -= piece;
    }
}

void FileSaveHandler::writeRest(ZubStream& stream) {
    std::uint8_t buffer[kPiece];
    for (std::size_t got = stream.read(buffer, kPiece); got > 0; got = stream.read(buffer, kPiece))
        if (std::fwrite(buffer, 1, got, m_file) != got)
            fail(m_path);
}

void FileSaveHandler::commit() {
    std::FILE* file = m_file;
    m_file = nullptr;
    if (std::fclose(file) != 0)
        fail(m_path);
    if (std::rename(m_tempPath.c_str(), m_path.c_str()) != 0)
        fail(m_path);
    m_tempPath.clear();
    m_written = true;
}

void FileSaveHandler::discard() {
    if (m_file != nullptr) {
        std::fclose(m_file);
        m_file = nullptr;
    }
    if (!m_tempPath.empty()) {
        std::remove(m_tempPath.c_str());
        m_tempPath.clear();
    }
}

void FileSaveHandler::fail(const std::string& what) {
    const std::string text = std::strerror(errno);
    discard();
    throw ZubReadException(what + ": " + text);
}
