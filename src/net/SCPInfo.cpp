#include "net/SCPInfo.h"

#include "dicom/SFDicomFile.h"
#include "net/CFindSCUImage.h"
#include "net/CFindSCUSeries.h"
#include "net/CFindSCUStudy.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudySourceNames.h"

namespace {

struct Key {
    std::uint16_t group;
    std::uint16_t element;
    const char* vr;
};

// The study-level return keys after (0008,0005) and the two modality keys.
constexpr Key kStudyKeys[] = {
    {0x0008, 0x0020, "DA"}, {0x0008, 0x0030, "TM"}, {0x0008, 0x0050, "SH"}, {0x0008, 0x0054, "AE"},
    {0x0008, 0x0070, "LO"}, {0x0008, 0x0080, "LO"}, {0x0008, 0x0090, "PN"}, {0x0008, 0x1010, "SH"},
    {0x0008, 0x1030, "LO"}, {0x0008, 0x1040, "LO"}, {0x0008, 0x1050, "PN"}, {0x0008, 0x1060, "PN"},
    {0x0008, 0x1070, "PN"}, {0x0008, 0x1090, "LO"}, {0x0010, 0x0010, "PN"}, {0x0010, 0x0020, "LO"},
    {0x0010, 0x0030, "DA"}, {0x0010, 0x0040, "CS"}, {0x0010, 0x1000, "LO"}, {0x0010, 0x1010, "AS"},
    {0x0010, 0x1020, "DS"}, {0x0010, 0x1030, "DS"}, {0x0010, 0x4000, "LT"}, {0x0018, 0x0015, "CS"},
    {0x0018, 0x1020, "LO"}, {0x0020, 0x000D, "UI"}, {0x0020, 0x0010, "SH"}, {0x0020, 0x1206, "IS"},
    {0x0020, 0x1208, "IS"}, {0x0032, 0x1032, "PN"}, {0x0032, 0x1033, "LO"},
};

// The keys of a series or image query of one study, all empty but modality and study UID.
constexpr Key kSeriesKeys[] = {
    {0x0008, 0x0054, "AE"}, {0x0008, 0x0061, "CS"}, {0x0008, 0x103E, "LO"}, {0x0010, 0x0010, "PN"},
    {0x0010, 0x0020, "LO"}, {0x0010, 0x0030, "DA"}, {0x0010, 0x0040, "CS"}, {0x0010, 0x1010, "AS"},
    {0x0010, 0x4000, "LT"}, {0x0018, 0x0015, "CS"}, {0x0018, 0x1030, "LO"}, {0x0020, 0x000E, "UI"},
    {0x0020, 0x0010, "SH"}, {0x0020, 0x0011, "IS"}, {0x0020, 0x1206, "IS"}, {0x0020, 0x1208, "IS"},
};

constexpr Key kSeriesLevelKeys[] = {{0x0018, 0x0050, "DS"}, {0x0020, 0x1209, "IS"}};

constexpr Key kImageKeys[] = {
    {0x0008, 0x0016, "UI"}, {0x0008, 0x0018, "UI"}, {0x0008, 0x0033, "TM"}, {0x0018, 0x0020, "CS"},
    {0x0018, 0x0022, "CS"}, {0x0018, 0x0050, "DS"}, {0x0018, 0x0080, "DS"}, {0x0018, 0x0081, "DS"},
    {0x0018, 0x1314, "DS"}, {0x0018, 0x1400, "LO"}, {0x0018, 0x5101, "CS"}, {0x0020, 0x0013, "IS"},
    {0x0020, 0x0020, "CS"}, {0x0020, 0x0032, "DS"}, {0x0020, 0x0035, "DS"}, {0x0020, 0x0037, "DS"},
    {0x0020, 0x0060, "CS"}, {0x0020, 0x0062, "CS"}, {0x0020, 0x1041, "DS"}, {0x0020, 0x4000, "LT"},
};

template <std::size_t N> void setEmpty(SFDicomFile& identifier, const Key (&keys)[N]) {
    for (const Key& key : keys)
        identifier.setString(key.group, key.element, key.vr, std::string());
}

/// Runs one C-FIND user with the peer's time-outs; true when it ended with 0xF000.
bool runFind(CFindSCU& find, const SCPInfo& peer, std::uint32_t maxPduLength, bool dump) {
    return find.run(0, maxPduLength, peer.connectTimeout, peer.findTimeout, dump, false) &&
           find.getStatus() == kDimseCompleted;
}

} // namespace

void SCPInfo::installSourceName() {
    StudySourceNames::instance().peerName = [](const SCPInfo& peer) { return peer.name; };
}

void SCPInfo::setStudyReturnKeys(SFDicomFile& identifier) const {
    identifier.setString(0x0008, 0x0005, "CS", characterSet);
    if (modalityKeyMode != 1)
        identifier.setString(0x0008, 0x0060, "CS", std::string());
    if (modalityKeyMode != 0)
        identifier.setString(0x0008, 0x0061, "CS", std::string());
    setEmpty(identifier, kStudyKeys);
}

bool SCPInfo::findStudy(StudyInfoList* results, SFDicomFile* identifier, LogWriter* logger,
                        const CTagDic* dictionary, const std::string& callingAE, std::uint32_t maxPduLength,
                        bool dump) {
    if (aeTitle.empty())
        return false;
    installSourceName();
    CFindSCUStudy find(logger, dictionary, identifier, callingAE, aeTitle, host, port, results, this);
    return runFind(find, *this, maxPduLength, dump);
}

bool SCPInfo::findSeries(StudyInfo* study, LogWriter* logger, const CTagDic* dictionary,
                         const std::string& callingAE, std::uint32_t maxPduLength, bool dump) {
    if (queryLevel != 1 && queryLevel != 2)
        return true;
    if (!study || aeTitle.empty())
        return false;
    SFDicomFile identifier(dictionary);
    setEmpty(identifier, kSeriesKeys);
    identifier.setString(0x0008, 0x0060, "CS", study->getValue(StudyColumn::ModalityReceived));
    identifier.setString(0x0020, 0x000D, "UI", study->getValue(StudyColumn::StudyIuid));
    if (queryLevel == 1) {
        setEmpty(identifier, kSeriesLevelKeys);
        CFindSCUSeries find(logger, dictionary, &identifier, callingAE, aeTitle, host, port, study);
        return runFind(find, *this, maxPduLength, dump);
    }
    setEmpty(identifier, kImageKeys);
    CFindSCUImage find(logger, dictionary, &identifier, callingAE, aeTitle, host, port, study);
    return runFind(find, *this, maxPduLength, dump);
}
