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
    /// The longest a C-FIND or C-MOVE may take for its whole answer, in milliseconds.
    int answerTimeoutMs = kDefaultAnswerTimeoutMs;
    /// The longest the sending of one image with C-STORE may take to its answer, in milliseconds.
    int imageTimeoutMs = kDefaultImageTimeoutMs;

    static constexpr std::uint32_t kDefaultMaxPdu = 16384;
    /// Two hours: past any real answer, but a peer that sends a byte now and then cannot hold
    /// an association open for good.
    static constexpr int kDefaultAnswerTimeoutMs = 2 * 3600 * 1000;
    /// Ten minutes: one image of a few hundred megabytes over a slow line, yet a destination
    /// that answers a byte at a time ends with its image, not hours later.
    static constexpr int kDefaultImageTimeoutMs = 600 * 1000;

    /// "AE_TITLE" (default empty), "MAX_PDU" (0 unlimited; other values below 4096 or above
    /// 1 MiB take the default with a warning), "DUMP_PDU" (false), "ANSWER_TIMEOUT" and
    /// "IMAGE_TIMEOUT".
    static DicomNetSettings load(const IniFile& local, LogWriter* logger);
    /// "ANSWER_TIMEOUT" in seconds (default 7200; 0, negative or beyond 24 days take the default).
    static int readAnswerTimeoutMs(const IniFile& local);
    /// "IMAGE_TIMEOUT" in seconds (default 600; 0, negative or beyond 24 days take the default).
    static int readImageTimeoutMs(const IniFile& local);
};
