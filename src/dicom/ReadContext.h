#pragma once

#include <cstdint>
#include <string>

#include "dicom/SFElementBase.h"
#include "dicom/SFError.h"

class CTagDic;
class LogWriter;
namespace dicom_internal {
class ElementRegion;
}

/// The fault lines one parse may still write to the log. A parse of outside bytes meets a fault per
/// element at worst (a large file of zeros reads as one duplicate element every eight bytes): past
/// the budget the faults are still recorded in the error list, but the log gets one line saying so
/// instead of a line each, so that one file cannot fill the disk.
struct FaultLogBudget {
    static constexpr int kLines = 100;
    int left = kLines;
};

/// The bytes that one parse may still throw away by reading a sequence item again in another
/// encoding. A stream whose items fail every way would otherwise be read again and again in
/// overlapping pieces; a file that needs a retry per item throws each item away once, far
/// within the budget: a few times the stream's size.
struct ItemRetryBudget {
    static constexpr std::uint64_t kStreamTimes = 4;
    static constexpr std::uint64_t kSlackBytes = 64 * 1024;
    /// What a retry costs at the least: an item's header, so that no stream gets them for free.
    static constexpr std::uint64_t kLeastBytes = 8;
    bool set = false;
    std::uint64_t bytesLeft = 0;

    /// Sets the budget for a stream of that many bytes, unless it is set already.
    void setFor(std::uint64_t streamBytes) {
        if (!set) {
            set = true;
            bytesLeft = kStreamTimes * streamBytes + kSlackBytes;
        }
    }
};

/// What every step of one DICOM parse needs besides the stream: the dictionary (for implicit VRs),
/// the encoding, whether pixel data stays in the stream, where faults go, and how deep in nested
/// sequences the parse is. Logger and error list may be null; then nothing is logged or recorded.
struct ReadContext {
    const CTagDic* dictionary = nullptr;
    int encoding = kImplicitLittle; ///< a DicomEncoding
    bool deferPixels = false;
    LogWriter* log = nullptr;
    SFErrorList* errors = nullptr;
    int depth = 0; ///< sequence items entered above this data set
    /// Inside the retry of a sequence item in another encoding: the items within it get no
    /// retry of their own, as each level retrying what the levels below it retried would parse
    /// a stream of nested items that fail both ways twice per level, 2^64 times at the depth bound.
    bool retrying = false;
    /// The budget of a context made for a parse; its copies (inEncoding, forItem: the parse's
    /// items and retries in another encoding) share the budget of the context they come from,
    /// and live within its lifetime, as the calls of one parse do. No heap block per parse.
    mutable FaultLogBudget ownBudget{};
    FaultLogBudget* logBudget = &ownBudget;
    /// The retry budget of a context made for a parse, shared by its copies as the fault lines are.
    mutable ItemRetryBudget ownRetries{};
    ItemRetryBudget* retryBudget = &ownRetries;
    /// The region of the top-level data set being parsed (its own, given by its parse): the
    /// in-place runs of its sequence items lay their elements there too, as the items live no
    /// longer than the set that holds them. Null outside such a parse.
    dicom_internal::ElementRegion* region = nullptr;

    /// The same parse in another encoding (a retry, or a meta header).
    ReadContext inEncoding(int otherEncoding) const;
    /// The context of a sequence item's data set: one level deeper, in the given encoding, with
    /// its pixel data read (deferring applies to the top-level data set only).
    ReadContext forItem(int itemEncoding) const;
    /// Logs logText at the level (when a logger is given, the text is not empty and the parse's
    /// budget of fault lines lasts) and records the fault with recordText (when an error list is
    /// given).
    void report(SFFault fault, int level, const SFFaultSite& site, const std::string& recordText,
                const std::string& logText = {}) const;
    /// Spends the bytes an item's failed read went through on its retry; false, nothing spent,
    /// when the parse's budget cannot pay. The top-level data set's parse sets the budget from
    /// the bytes it may read; a parse that starts below it, from the stream at the first retry.
    bool spendRetry(std::uint64_t wastedBytes, std::uint64_t streamBytes) const;
    /// True when a fault's log line would still be written.
    bool logsFaults() const { return log != nullptr && logBudget->left > 0; }
    /// report for the faults that can come once per element: the texts are made only when they
    /// are recorded or logged, as a large file of such faults would otherwise spend its time
    /// formatting lines nobody reads.
    template <class RecordText, class LogText>
    void reportEach(SFFault fault, int level, const SFFaultSite& site, RecordText recordText,
                    LogText logText) const {
        if (errors != nullptr || logsFaults()) {
            report(fault, level, site, errors != nullptr ? recordText() : std::string(),
                   logsFaults() ? logText() : std::string());
        }
    }
};
