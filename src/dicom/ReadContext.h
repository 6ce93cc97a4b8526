#pragma once

#include <string>

#include "dicom/SFElementBase.h"
#include "dicom/SFError.h"

class CTagDic;
class LogWriter;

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

    /// The same parse in another encoding (a retry, or a meta header).
    ReadContext inEncoding(int otherEncoding) const;
    /// The context of a sequence item's data set: one level deeper, in the given encoding, with
    /// its pixel data read (deferring applies to the top-level data set only).
    ReadContext forItem(int itemEncoding) const;
    /// Logs logText at the level (when a logger is given and the text is not empty) and records
    /// the fault with recordText (when an error list is given).
    void report(SFFault fault, int level, const SFFaultSite& site, const std::string& recordText,
                const std::string& logText = {}) const;
};
