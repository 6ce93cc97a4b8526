/*
 * Parses dictionary text into groups of entries and answers lookups by tag. Text from a file, a
 * stream or the built-in array goes through parse, which cuts it into lines for addLine; that
 * stores each entry in its group and in a flat index to the same object. The built-in text can
 * also wait behind an atomic flag until a lookup or an immediate load calls loadPending. Only that
 * pending fill is locked here, so other loads must finish before several threads look tags up.
 */
#include "dicom/CTagDic.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "core/files/LogWriter.h"
#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "dicom/internal/DicomText.h"

extern const unsigned char kTagDicText[];
extern const unsigned long kTagDicTextSize;

namespace {

std::uint16_t twoChars(const char* p) {
    // The unsigned casts keep a character above 0x7F from sign-extending into the high byte; "DS"
    // gives 0x4453.
    return static_cast<std::uint16_t>((static_cast<std::uint8_t>(p[0]) << 8) |
                                      static_cast<std::uint8_t>(p[1]));
}

// Dictionary texts are in the Windows Japanese code page; names are kept in UTF-8. The code
// page's first 128 codes are ASCII, so a text without a higher byte (every line of the built-in
// dictionary) is its own UTF-8.
std::string fromCp932(const std::string& text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? text : util::ansiToUtf8(text, "CP932");
}

/// The whole rest of the stream, read in large pieces.
std::string readRest(ZubStream& stream) {
    constexpr std::size_t kPiece = 64 * 1024;
    std::string all;
    std::size_t got = 0;
    do {
        const std::size_t at = all.size();
        all.resize(at + kPiece);
        got = stream.read(all.data() + at, kPiece);
        all.resize(at + got);
    } while (got > 0);
    return all;
}

} // namespace

void CTagDic::addLine(const char* head, const std::string& text) {
    std::uint16_t group = dicom_internal::parseHex4(std::string_view(head, 4));
    auto& slot = m_groups[group];
    if (!slot) {
        slot = std::make_unique<CTagDicGroup>();
    }
    // Four dashes in place of the element mark a line that names the group; a later such line
    // overwrites the name.
    if (std::string(head + 5, 4) == "----") {
        slot->name = fromCp932(text);
        return;
    }
    std::uint16_t element = dicom_internal::parseHex4(std::string_view(head + 5, 4));
    if (slot->items.count(element)) {
        return; // the first line for a tag wins
    }
    auto item = std::make_unique<CTagDicItem>();
    item->vr = twoChars(head + 10);
    item->vm = twoChars(head + 13);
    std::size_t tab = text.find('\t');
    // Without a tab, npos makes substr take the whole text as the name, and format and scale keep
    // their defaults.
    item->name = fromCp932(text.substr(0, tab));
    if (tab != std::string::npos) {
        std::string rest = text.substr(tab + 1);
        std::size_t tab2 = rest.find('\t');
        item->format = fromCp932(rest.substr(0, tab2));
        if (tab2 != std::string::npos) {
            item->scale = util::readLeadingNumber<double>(rest.c_str() + tab2 + 1);
        }
    }
    // The index only borrows the entry: the group's map owns it, and moving the unique_ptr there
    // leaves its address unchanged. Tag (0010,0020) gets the key 0x00100020.
    m_index[(static_cast<std::uint32_t>(group) << 16) | element] = item.get();
    slot->items.emplace(element, std::move(item));
}

bool CTagDic::loadStream(ZubStream& stream) {
    // A pending built-in text goes in first, so its entries win over the same tags in this stream.
    loadPending();
    return parse(stream);
}

// Must not call loadPending: that calls parse with m_pendingLock held, and the mutex cannot be
// locked twice by one thread.
bool CTagDic::parse(ZubStream& stream) {
    // Each entry is a 16-byte head (tag, VR, VM) and a text up to the LF.
    const std::string text = readRest(stream);
    constexpr std::size_t kHead = 16;
    std::string line;
    std::size_t at = 0;
    // The position never passes the size, so the unsigned difference cannot wrap; a tail shorter
    // than a head is dropped.
    while (text.size() - at >= kHead) {
        const char* head = text.data() + at;
        at += kHead;
        const std::size_t feed = text.find('\n', at);
        if (feed == std::string::npos) {
            // A last line without LF has no text.
            line.clear();
            at = text.size();
        } else {
            // The byte before the LF is the CR.
            line.assign(text, at, feed - at);
            if (!line.empty()) {
                line.pop_back();
            }
            // For a head at 0 followed by "Name", CR and LF, the text starts at 16, feed is 21 and
            // the next head starts at 22.
            at = feed + 1;
        }
        addLine(head, line);
    }
    return true;
}

bool CTagDic::loadFile(const std::string& path, LogWriter* log) {
    try {
        ZubLocalFile file(path, ZubLocalFile::Mode::Read);
        FileZubStream stream(&file, true, false);
        return loadStream(stream);
    } catch (const std::exception& e) {
        if (log) {
            log->write(LOG_ERROR, std::string("dictionary not loaded: ") + e.what());
        }
        return false;
    }
}

bool CTagDic::loadResource(int id) {
    if (id != kBuiltInId) {
        return false;
    }
    loadPending();
    MemZubStream stream;
    stream.attach(kTagDicText, kTagDicTextSize);
    return parse(stream);
}

bool CTagDic::loadResourceOnFirstUse(int id) {
    if (id != kBuiltInId) {
        return false;
    }
    m_builtInPending.store(true, std::memory_order_release);
    return true;
}

void CTagDic::loadPending() const {
    if (!m_builtInPending.load(std::memory_order_acquire)) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_pendingLock);
    // Another thread may have finished the fill while this one waited for the lock.
    if (!m_builtInPending.load(std::memory_order_relaxed)) {
        return;
    }
    // The entries are filled once, before any reader is let through: a reader only ever finds
    // the dictionary whole.
    MemZubStream stream;
    stream.attach(kTagDicText, kTagDicTextSize);
    const_cast<CTagDic*>(this)->parse(stream);
    // Cleared last, with release order, so a thread that reads false without the lock also sees
    // the filled maps. If parse throws, the flag stays set and the next call tries again.
    m_builtInPending.store(false, std::memory_order_release);
}

std::size_t CTagDic::itemCount() const {
    loadPending();
    return m_index.size();
}

const CTagDicItem* CTagDic::findItem(std::uint16_t group, std::uint16_t element) const {
    loadPending();
    // Dropping the low byte makes 0x6002 look up 0x6000.
    if ((group & 0xFF00) == 0x5000 || (group & 0xFF00) == 0x6000) {
        group &= 0xFF00;
    }
    auto it = m_index.find((static_cast<std::uint32_t>(group) << 16) | element);
    return it == m_index.end() ? nullptr : it->second;
}

const CTagDicGroup* CTagDic::findGroup(std::uint16_t group) const {
    loadPending();
    auto it = m_groups.find(group);
    return it == m_groups.end() ? nullptr : it->second.get();
}

std::unique_ptr<CTagDic> loadTagDictionary(const std::string& programFolder, LogWriter* log, int resourceId) {
    auto dic = std::make_unique<CTagDic>();
    std::filesystem::path path = std::filesystem::path(programFolder) / "TagDic.dic";
    std::error_code ec;
    bool loaded;
    // With the error code, a path that cannot be checked counts as absent instead of throwing.
    if (std::filesystem::exists(path, ec)) {
        loaded = dic->loadFile(path.string(), log) || dic->loadResource(resourceId);
    } else {
        loaded = dic->loadResourceOnFirstUse(resourceId);
    }
    if (!loaded) {
        return nullptr;
    }
    return dic;
}
