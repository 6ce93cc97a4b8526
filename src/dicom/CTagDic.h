#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dicom/SOPClassInfo.h"
#include "dicom/SyntaxInfo.h"

class IniFile;
class LogWriter;
class ZubStream;

/// One dictionary entry; its tag is the key it is stored under.
struct CTagDicItem {
    /// The two VM characters, the first in the high byte ("1 " is 0x3120).
    std::uint16_t vm = 0;
    /// The two VR characters, the first in the high byte ("UI" is 0x5549); see vr::fromDictionary.
    std::uint16_t vr = 0;
    std::string name;
    /// A printf-style display format such as "%g kVp"; empty when none.
    std::string format;
    /// A display scale factor; 0 when none.
    double scale = 0.0;
};

/// The entries of one group, by element number, and the group's name when a line gave one.
struct CTagDicGroup {
    std::string name;
    std::map<std::uint16_t, std::unique_ptr<CTagDicItem>> items;
};

/// The DICOM data dictionary: VR, VM, name and display format by tag. Loaded once at start-up
/// (from "TagDic.dic" in the program folder, or the built-in copy, which is read at the first
/// lookup) and only read afterwards.
class CTagDic {
public:
    CTagDic();
    virtual ~CTagDic();
    CTagDic(const CTagDic&) = delete;
    CTagDic& operator=(const CTagDic&) = delete;

    /// Adds the lines of a dictionary text file; true when its end was reached. A file that
    /// cannot be read is logged (when a logger is given) and gives false; entries read before
    /// the failure stay.
    bool loadFile(const std::string& path, LogWriter* log = nullptr);
    /// Adds the built-in dictionary text (id 132); false for any other id.
    bool loadResource(int id);
    /// As loadResource, but the text is read at the first lookup (or load) instead of now: a
    /// program start that looks nothing up does not pay for it. False for any other id.
    bool loadResourceOnFirstUse(int id);
    /// Adds the lines of a dictionary text held in a stream; true when its end was reached.
    bool loadStream(ZubStream& stream);

    /// The entry of a tag, with the repeating curve (50xx) and overlay (60xx) groups folded onto
    /// 5000 and 6000; null when there is none.
    const CTagDicItem* findItem(std::uint16_t group, std::uint16_t element) const;
    /// The group as loaded (not folded), or null.
    const CTagDicGroup* findGroup(std::uint16_t group) const;
    /// Number of entries.
    std::size_t itemCount() const;

    static constexpr int kBuiltInId = 132;

    /// The transfer syntax record of a UID, or null; an empty table is first filled with the
    /// built-in records. Without a lock once the table is filled: every file read asks it.
    /// A record stays valid while the dictionary lives, even when settings replace it.
    const SyntaxInfo* findSyntax(std::string_view uid) const;
    /// The SOP class record of a UID, or null; an empty table is first filled with the built-in
    /// records.
    SOPClassInfo* findSOPClass(const std::string& uid) const;
    /// The kind of a SOP class; 0 (as for an image) when the UID has no record.
    int getSOPClassKind(const std::string& uid) const;
    /// Reads the "Encoding" section (transfer syntaxes), the "CLASS:" sections (SOP classes
    /// over the built-in ones) and the two display options of "OPTION".
    void loadSupportSettings(const IniFile& ini);

    /// Whether YBR colour data is decoded by the image records.
    bool decodeYBR = false;
    /// Stored windows narrower than this are passed over.
    double minimumWindowWidth = 1.0;

private:
    void addLine(const char* head, const std::string& text);
    bool parse(ZubStream& stream);
    /// Reads a text left for its first use; every reader and loader calls it first.
    void loadPending() const;
    class SyntaxIndex;
    /// Makes (under the table lock) and publishes the index of the syntax table as it is now,
    /// first filling an empty table with the built-in records.
    const SyntaxIndex* publishSyntaxIndex() const;

    std::map<std::uint16_t, std::unique_ptr<CTagDicGroup>> m_groups;
    // Flat index over the groups' entries, so that the parser's per-element lookup is one probe.
    std::unordered_map<std::uint32_t, const CTagDicItem*> m_index;
    // The built-in text left for the first use (loadResourceOnFirstUse), read once from any
    // thread.
    mutable std::atomic<bool> m_builtInPending{false};
    mutable std::mutex m_pendingLock;
    // The tables are filled on first use from any thread; the lock makes that filling safe.
    mutable std::mutex m_tableLock;
    mutable SyntaxTable m_syntaxes;
    // The syntax records by UID for the lookup without a lock, published whole: an index, and
    // a record the settings replace, is kept until the dictionary goes, as a reader may hold it.
    mutable std::atomic<const SyntaxIndex*> m_syntaxIndex{nullptr};
    mutable std::vector<std::unique_ptr<const SyntaxIndex>> m_syntaxIndexes;
    std::vector<std::unique_ptr<SyntaxInfo>> m_replacedSyntaxes;
    mutable ModuleSupportInfo m_sopClasses;
};

/// The start-up load: "TagDic.dic" of the program folder when it exists and reads, else the
/// built-in dictionary; null when the chosen loads all fail. A present file replaces the built-in
/// dictionary entirely. resourceId names the built-in text to fall back on; without a file it is
/// read at the dictionary's first lookup.
std::unique_ptr<CTagDic> loadTagDictionary(const std::string& programFolder, LogWriter* log = nullptr,
                                           int resourceId = CTagDic::kBuiltInId);
