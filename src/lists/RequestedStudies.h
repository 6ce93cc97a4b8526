#pragma once

#include <string>

class IniFile;
class RequestOption;
class StudyInfo;

/// What opening the studies of another program's request does to the study list and the main
/// window. The study view implements it over its list control.
class RequestedStudyList {
public:
    virtual ~RequestedStudyList() = default;

    virtual int rowCount() const = 0;
    virtual const StudyInfo& rowStudy(int row) const = 0;
    /// Selects or deselects a row; a focused row takes the focus and is scrolled into view.
    virtual void setRowState(int row, bool selected, bool focused) = 0;
    /// Hands the study to the viewer: following for every study after the first, last set.
    virtual void showImage(const StudyInfo& study, bool following, const RequestOption& request) = 0;
    /// Rewrites the row's texts.
    virtual void updateRow(int row) = 0;
    /// Selects the row, makes it current and asks the viewer to show it.
    virtual void selectStudyAt(int row) = 0;
    /// Brings the main window to the front, unless the application keeps it in the background.
    virtual void bringMainWindowToFront() = 0;
    /// Asks the main window to activate itself (WM_USER+18).
    virtual void requestActivation() = 0;
    /// The local [RECV_REQUEST] "EXCEPTION_MODALITY": modalities joined by ",", "*" for any.
    virtual std::string exceptionModalities() const = 0;
};

/// Which found studies answer another program's search request, opened in the viewer or
/// warned about; the answers are the reply codes passed back to that program.
namespace requested {

constexpr int kReplyHandled = 100;
constexpr int kReplyNoStudy = 111;

/// The local [RECV_REQUEST] limits of opening several hits.
struct OpenLimits {
    int maxOpen = 0; ///< "MULTISTUDYMAX": 0 opens nothing, below 0 no limit
    int mode = 1; ///< "MULTISTUDYDONTERROR": "true" 2, "first" 3, "last" 4, "new" 5, else 1; 0 without limit
    static OpenLimits read(const IniFile* local);
};

int openRequestedStudies(RequestedStudyList& list, const RequestOption& request, int maxOpen, int mode);
/// The newest study of the one patient the list holds; two patients ask for activation.
int openLatestStudy(RequestedStudyList& list);
/// One line per known key of the request text, for the warnings.
std::string describeRequest(const RequestOption& request);

} // namespace requested
