// The transfer syntax and SOP class tables of the dictionary, and their settings.
#include <algorithm>

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "dicom/CTagDic.h"

/// The syntax table's records by UID, ordered by length and then bytes: a lookup compares a
/// few lengths and one or two texts. Never changed once published; its keys are the table's.
class CTagDic::SyntaxIndex {
public:
    explicit SyntaxIndex(const SyntaxTable& table) {
        m_entries.reserve(table.size());
        for (const auto& [uid, record] : table) {
            m_entries.push_back({uid, record.get()});
        }
        std::sort(m_entries.begin(), m_entries.end(), before);
    }

    const SyntaxInfo* find(std::string_view uid) const {
        const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), Entry{uid, nullptr}, before);
        return it != m_entries.end() && it->uid == uid ? it->record : nullptr;
    }

private:
    struct Entry {
        std::string_view uid;
        const SyntaxInfo* record;
    };
    static bool before(const Entry& a, const Entry& b) {
        return a.uid.size() != b.uid.size() ? a.uid.size() < b.uid.size() : a.uid < b.uid;
    }
    std::vector<Entry> m_entries;
};

const CTagDic::SyntaxIndex* CTagDic::publishSyntaxIndex() const {
    std::lock_guard<std::mutex> lock(m_tableLock);
    if (const SyntaxIndex* published = m_syntaxIndex.load(std::memory_order_acquire)) {
        return published; // another thread was first
    }
    if (m_syntaxes.empty()) {
        fillBuiltInSyntaxes(m_syntaxes);
    }
    const SyntaxIndex* index = m_syntaxIndexes.emplace_back(std::make_unique<SyntaxIndex>(m_syntaxes)).get();
    m_syntaxIndex.store(index, std::memory_order_release);
    return index;
}

const SyntaxInfo* CTagDic::findSyntax(std::string_view uid) const {
    const SyntaxIndex* index = m_syntaxIndex.load(std::memory_order_acquire);
    return (index ? index : publishSyntaxIndex())->find(uid);
}

SOPClassInfo* CTagDic::findSOPClass(const std::string& uid) const {
    std::lock_guard<std::mutex> lock(m_tableLock);
    if (m_sopClasses.empty()) {
        fillBuiltInSOPClasses(m_sopClasses);
    }
    auto it = m_sopClasses.find(uid);
    return it == m_sopClasses.end() ? nullptr : it->second.get();
}

int CTagDic::getSOPClassKind(const std::string& uid) const {
    const SOPClassInfo* info = findSOPClass(uid);
    return info ? info->kind : 0;
}

void CTagDic::loadSupportSettings(const IniFile& ini) {
    std::lock_guard<std::mutex> lock(m_tableLock);
    std::vector<std::string> keys;
    ini.getKeyNames(keys, "Encoding", "");
    for (const auto& key : keys) {
        std::string uid = key.substr(std::min(key.find_first_not_of(' '), key.size()));
        if (uid.empty()) {
            continue;
        }
        auto info = std::make_unique<SyntaxInfo>();
        if (info->parse(ini.getString("Encoding", key, ""))) {
            auto& slot = m_syntaxes[uid];
            if (slot) {
                m_replacedSyntaxes.push_back(std::move(slot));
            }
            slot = std::move(info);
        }
    }
    // Lookups that found the table in use go on to find it with the settings; before the first
    // lookup the settings' records form the whole table (or the built-in ones fill it then).
    if (m_syntaxIndex.load(std::memory_order_relaxed) != nullptr) {
        m_syntaxIndex.store(m_syntaxIndexes.emplace_back(std::make_unique<SyntaxIndex>(m_syntaxes)).get(),
                            std::memory_order_release);
    }
    m_sopClasses.clear();
    std::vector<std::string> sections;
    ini.getSectionNames(sections, "CLASS:");
    // Settings of a class change its built-in record; without any, the built-in records are
    // filled at the first lookup (a start that reads no image looks none up).
    if (!sections.empty()) {
        fillBuiltInSOPClasses(m_sopClasses);
    }
    for (const auto& section : sections) {
        std::string uid = section.substr(6);
        if (uid.empty()) {
            continue;
        }
        auto& slot = m_sopClasses[uid];
        if (!slot) {
            slot = std::make_unique<SOPClassInfo>();
        }
        slot->loadIni(ini, section);
    }
    decodeYBR = ini.getBool("OPTION", "DecodeYBR", false);
    minimumWindowWidth = ini.getDouble("OPTION", "MinimumWindowWidth", 1.0, 0, 0);
}
