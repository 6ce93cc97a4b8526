// The study record's link to its image server. Defined with the server client, which the
// records library does not link: only code that already holds requesters calls these.
#include "records/study/StudyInfo.h"
#include "server/ZubRequester.h"

ZubRequester* StudyInfo::getRequester(bool thinSlice) const {
    if (thinSlice && m_requester)
        return m_requester->getThinSlice();
    return m_requester;
}
