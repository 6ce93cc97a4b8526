/*
 * Builds the name=value pieces of an image request's query from study and image records. Record
 * values pass through checked, which reports a refused value and throws, so one bad value ends the
 * request before its piece is returned. The caller joins the pieces: language starts with "&",
 * while the other builders start with a bare name and need a separator in front.
 */
#include "server/ImageRequest.h"

#include "core/messages/Language.h"
#include "core/streams/ZubStream.h"
#include "core/text/TextUtil.h"
#include "records/study/ImageInfo.h"
#include "records/study/StudyInfo.h"
#include "server/ServerQuery.h"
#include "server/ZubRequester.h"

namespace imagerequest {

namespace {

// Returns the value argument itself, not a copy, so the result lives no longer than the caller's
// string. The callers here use it within the same expression.
const std::string& checked(const ZubRequester& requester, const std::string& what, const std::string& value,
                           bool valid) {
    if (!valid) {
        serverquery::refuseValue(requester, what, value);
        throw ZubReadException("invalid " + what + " [" + value + "]");
    }
    return value;
}

const std::string& uid(const ZubRequester& requester, const std::string& what, const std::string& value) {
    return checked(requester, what, value, serverquery::isUid(value));
}

const std::string& raw(const ZubRequester& requester, const std::string& what, const std::string& value) {
    return checked(requester, what, value, serverquery::isRawValue(value));
}

} // namespace

char typeLetter(int type) {
    static const char kLetters[] = "SNDGLPMA";
    // The bound also keeps the terminating null of the array out of reach: 2 gives 'D', while -1
    // and 8 both give 'S'.
    return type >= 0 && type < 8 ? kLetters[type] : 'S';
}

std::string identityBlock(const ZubRequester& requester, const StudyInfo& study, const ImageInfo& image) {
    const bool server = study.getSourceKind() == 1;
    // Source kind 1 takes the UIDs from the study column and image attributes 42 and 0; other
    // kinds take them from the records' UID getters. createDate comes from the study column either
    // way.
    const std::string studyUid =
        server ? study.getValue(StudyColumn::StudyIuid).str() : study.getServerStudyUID(false);
    const std::string seriesUid = server ? image.getAttribute(42) : image.getSeriesInstanceUID();
    const std::string sopUid = server ? image.getAttribute(0) : image.getSopInstanceUID();
    return "createDate=" + raw(requester, "createDate", study.getValue(StudyColumn::CreateDate).str()) +
           "&studyIUID=" + uid(requester, "studyIUID", studyUid) +
           "&seriesIUID=" + uid(requester, "seriesIUID", seriesUid) +
           "&sopIUID=" + uid(requester, "sopIUID", sopUid);
}

std::string position(const ZubRequester& requester, const ImageInfo& image, bool zeroWhenEmpty) {
    const std::string& value = image.getAttribute(4);
    checked(requester, "position", value, serverquery::isDigitsOrEmpty(value));
    // An empty value passes the digit check, so it becomes "position=0" with zeroWhenEmpty and a
    // bare "position=" without it.
    return "position=" + (value.empty() && zeroWhenEmpty ? std::string("0") : value);
}

std::string disc(const ZubRequester& requester, const ImageInfo& image) {
    return "discNo=" + raw(requester, "discNo", image.getAttribute(5)) +
           "&discSide=" + raw(requester, "discSide", image.getAttribute(6));
}

std::string language() {
    return "&LANG=" + util::getLanguageCode();
}

std::string anyPath(const ZubRequester& requester, const ImageInfo& image) {
    return "anyPath=" + raw(requester, "anyPath", image.getAttribute(33));
}

bool isOldServer(ZubRequester& requester) {
    return util::compareVersion(requester.getServerVersion(), "1.9.1.0", ".") < 0;
}

} // namespace imagerequest
