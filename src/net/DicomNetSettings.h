#pragma once

#include <cstdint>
#include <string>

class IniFile;
class LogWriter;

/// The client's own side of every association: its AE title, the maximum PDU length it
/// proposes and the PDU dump switch, from section "DICOM" of the local settings.
struct DicomNetSettings {
    std::string aeTitle;
    std::uint32_t maxPduLength = kDefaultMaxPdu;
    bool dumpPdu = false;

    static constexpr std::uint32_t kDefaultMaxPdu = 16384;

    /// "AE_TITLE" (default empty), "MAX_PDU" (0 unlimited; other values below 4096 or above
    /// 1 MiB take the default with a warning) and "DUMP_PDU" (false).
    static DicomNetSettings load(const IniFile& local, LogWriter* logger);
};
