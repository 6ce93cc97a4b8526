#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "server/ZubHandler.h"

/// Copies the raw "getProfile" answer line by line into an open file (not owned), each line
/// ended by CR LF as the server's text-mode copy writes it; a line's own CR before its line feed
/// is dropped. Succeeds unless the answer is empty or its last line is the server's
/// "file not found : <name>". The answer is taken piece by piece as it comes, so a line of any
/// length costs no more memory than a piece.
class FileResultHandler : public ZubHandler {
public:
    FileResultHandler(std::FILE* file, const std::string& name);

    void onRawResponse(platform::net::HttpResponse& response) override;
    /// The next piece of the answer; throws std::runtime_error when the file cannot be written.
    void take(const char* bytes, std::size_t count);
    /// The answer has ended: ends its last line and decides success.
    void finish();

    bool succeeded() const { return m_success; }

private:
    void write(const char* bytes, std::size_t count);
    void endLine();
    /// Keeps the start of the line being read, as far as the comparison with the not-found line
    /// needs it.
    void keep(const char* bytes, std::size_t count);

    std::FILE* m_file;
    bool m_success = false;
    std::string m_notFound;
    /// Some byte has come: an answer without one is a failure.
    bool m_any = false;
    /// A line has bytes after the last line feed.
    bool m_lineOpen = false;
    /// A CR ended the last piece: it is dropped if a line feed follows.
    bool m_heldReturn = false;
    /// The line being read, cut at kKeptBytes, and the last whole line.
    std::string m_line;
    std::string m_lastLine;
    bool m_lineCut = false;
    bool m_lastLineCut = false;
};
