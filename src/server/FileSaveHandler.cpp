#include "server/FileSaveHandler.h"

#include <algorithm>

#include "platform/os/SafeFile.h"

namespace {

constexpr std::size_t kPiece = 4096;

} // namespace

FileSaveHandler::FileSaveHandler(std::string path, bool raw) : m_raw(raw), m_path(std::move(path)) {}

FileSaveHandler::~FileSaveHandler() = default; // an unfinished temporary file removes itself

void FileSaveHandler::parse(ZubStream& stream) {
    try {
        // Images are written many at a time and fetched again when lost, so the rename need not
        // wait for the disk: a crash of the program still leaves the old file or the new one.
        m_file = std::make_unique<platform::SafeFileWriter>(m_path, platform::kPrivateFileMode,
                                                            platform::SaveFlush::ToFileSystem);
        if (m_raw) {
            writeRest(stream);
            m_hasBytes = true;
        } else {
            ZubHandler::parse(stream);
        }
        if (m_hasBytes) {
            m_file->commit();
            m_written = true;
        }
    } catch (const platform::FileError& error) {
        m_file.reset();
        throw ZubReadException(error.what());
    } catch (...) {
        m_file.reset();
        throw;
    }
    m_file.reset();
}

void FileSaveHandler::onField(ZubStream& stream, std::int32_t length) {
    if (length <= 0)
        return;
    write(stream, static_cast<std::uint64_t>(length));
    m_hasBytes = true;
}

void FileSaveHandler::write(ZubStream& stream, std::uint64_t length) {
    std::uint8_t buffer[kPiece];
    while (length > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, length));
        if (stream.read(buffer, piece) != piece)
            throw ZubReadException("the answer ended early");
        m_file->write(buffer, piece);
        length -= piece;
    }
}

void FileSaveHandler::writeRest(ZubStream& stream) {
    std::uint8_t buffer[kPiece];
    for (std::size_t got = stream.read(buffer, kPiece); got > 0; got = stream.read(buffer, kPiece))
        m_file->write(buffer, got);
}
