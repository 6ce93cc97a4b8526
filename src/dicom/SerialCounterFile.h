#pragma once

#include <string>

#include "core/system/TAppException.h"

/// A counter that cannot be advanced: its file cannot be locked, read or saved. The counter
/// is then unchanged, so nothing numbered from it may be used.
class SerialCounterException : public TAppException {
public:
    using TAppException::TAppException;
};

/// The serial counters kept in "KySerial.ini" in the program folder, section "SERIAL", one key
/// per counter. Every program of an installation that numbers things from this file goes
/// through here: each step holds a lock file beside the counter file across its read and its
/// save, so processes and threads never hand out one value twice.
class SerialCounterFile {
public:
    /// The counter file "KySerial.ini" of the program folder.
    SerialCounterFile();
    /// Another counter file (its folder must exist).
    explicit SerialCounterFile(std::string path);

    /// Advances the key's counter and returns the new value. Values run 1 to maximum, then
    /// start at 1 again; a missing file, section or key, or a value outside 0 to maximum - 1
    /// that is stored, counts as 0. The other keys of the file are kept. Throws
    /// SerialCounterException when the file exists but cannot be read, or the new value cannot
    /// be saved.
    int next(const std::string& key, int maximum);

    const std::string& path() const { return m_path; }
    /// The lock file beside the counter file.
    std::string lockPath() const { return m_path + ".lock"; }

    static constexpr const char* kFileName = "KySerial.ini";
    static constexpr const char* kSection = "SERIAL";

private:
    std::string m_path;
};
