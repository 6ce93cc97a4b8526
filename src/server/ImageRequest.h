#pragma once

// The image identification parameters every image request carries, and the server version
// switch. Values are placed as they are (the server reads them unencoded); each is checked
// against its grammar first, and a value that fails is never sent: the request fails with
// ZubReadException after a logged error.

#include <string>

class ImageInfo;
class StudyInfo;
class ZubRequester;

namespace imagerequest {

/// The image types by index: S thumbnail, N full size, D DICOM file, G header, L, P annotations,
/// M, A.
char typeLetter(int type);
/// "createDate=...&studyIUID=...&seriesIUID=...&sopIUID=..." for the image of the study.
std::string identityBlock(const ZubRequester& requester, const StudyInfo& study, const ImageInfo& image);
/// "position=" + attribute 4; "0" for an empty one when zeroWhenEmpty.
std::string position(const ZubRequester& requester, const ImageInfo& image, bool zeroWhenEmpty);
/// "discNo=" + attribute 5 + "&discSide=" + attribute 6.
std::string disc(const ZubRequester& requester, const ImageInfo& image);
/// "&LANG=" + the language code.
std::string language();
/// "anyPath=" + attribute 33.
std::string anyPath(const ZubRequester& requester, const ImageInfo& image);
/// A server below 1.9.1.0 (one that cannot be asked counts as 0.0.0.0).
bool isOldServer(ZubRequester& requester);

} // namespace imagerequest
