// The transfer syntax and SOP class tables of the dictionary, and their settings.
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "dicom/CTagDic.h"

const SyntaxInfo* CTagDic::findSyntax(const std::string& uid) const {
    std::lock_guard<std::mutex> lock(m_tableLock);
    if (m_syntaxes.empty()) {
        fillBuiltInSyntaxes(m_syntaxes);
    }
    auto it = m_syntaxes.find(uid);
    return it == m_syntaxes.end() ? nullptr : it->second.get();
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
            m_syntaxes[uid] = std::move(info);
        }
    }
    m_sopClasses.clear();
    fillBuiltInSOPClasses(m_sopClasses);
    std::vector<std::string> sections;
    ini.getSectionNames(sections, "CLASS:");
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
