#pragma once

#include <memory>
#include <string>

#include "core/files/LogWriter.h"
#include "core/settings/IniFileMap.h"
#include "support/TestSupport.h"

namespace nettest {

/// Settings from INI text.
std::unique_ptr<IniFileMap> settings(const std::string& text);

/// A main log with its QIDO and WADO companions (or without), in a private folder.
struct TrafficLogs {
    explicit TrafficLogs(bool companions);
    kytest::TempDir dir;
    std::unique_ptr<LogWriter> log;
    /// The folders of the companions' files.
    std::string qidoFolder() const { return dir.file("qido/"); }
    std::string wadoFolder() const { return dir.file("wado/"); }
    /// The text of every log file of a folder, joined.
    std::string text(const std::string& folder) const;
    std::string mainText() const { return text(dir.file("main/")); }
};

/// Bytes of a small 8-bit grey JPEG made by cjpeg from a PGM: width x height, pixel (x, y) is
/// (x * 7 + y * 3) & 0xFF.
std::string makeJpeg(const kytest::TempDir& dir, int width, int height);

/// Base64 of the bytes, as Python's base64 module writes it.
std::string toBase64(const std::string& bytes);

} // namespace nettest
