#pragma once

#include <string>

#include "dialogs/VeltoRecistNewTarget.h"
#include "dialogs/VeltoRecistNonTarget.h"
#include "dialogs/VeltoRecistTarget.h"
#include "dialogs/VeltoWhoTarget.h"

class CTagDic;
class LogWriter;
class StudyInfo;

namespace dialogs {

/// The tumour-response judgement of one study as the viewer's judgement tool keeps it in the
/// study's judgement file: RECIST targets, non-targets and new lesion, WHO targets, the
/// verdicts as judged and as corrected, and a comment. It reads the file, can measure every
/// lesion anew on the study's images, and writes the judgement as the CSV text of the export.
class VeltoJudgeData {
public:
    static constexpr int kTargets = 5;

    VeltoJudgeData();
    virtual ~VeltoJudgeData();
    VeltoJudgeData(const VeltoJudgeData&) = delete;
    VeltoJudgeData& operator=(const VeltoJudgeData&) = delete;

    /// Reads the judgement file; a file that cannot be read leaves the record empty.
    void load(const std::string& path);
    /// Measures every present lesion on a copy of its image of the study (found by SOP
    /// Instance UID and frame); an image that cannot be loaded is logged and its lesion keeps
    /// its values.
    void recalculate(const StudyInfo& study);
    /// Writes the CSV text in the interface's code page through a temporary file and a rename;
    /// false, leaving no file behind, when it cannot be written.
    bool writeCsv(const std::string& path, const StudyInfo& study) const;

    /// The verdict texts of the groups; the verdict in force of a group.
    static std::string verdictText(int code);
    static std::string nonTargetVerdictText(int code);
    static std::string newLesionVerdictText(int code);
    int recistInForce() const { return recistEdit >= 1 ? recistEdit : recistJudge; }
    int nonTargetInForce() const { return nonTargetEdit > 1 ? nonTargetEdit : nonTargetJudge; }
    int newLesionInForce() const { return newLesionEdit >= 1 ? newLesionEdit : newLesionJudge; }
    int whoInForce() const { return whoEdit >= 1 ? whoEdit : whoJudge; }

    std::string title;
    VeltoRecistTarget recist[kTargets];
    int recistJudge = 0;
    int recistEdit = 0;
    VeltoRecistNonTarget nonTargets[kTargets];
    bool manyNonTargets = false;
    std::string manyNonTargetsComment;
    int nonTargetJudge = 0;
    int nonTargetEdit = 0;
    VeltoRecistNewTarget newLesion;
    int newLesionJudge = 0;
    int newLesionEdit = 0;
    VeltoWhoTarget who[kTargets];
    int whoJudge = 0;
    int whoEdit = 0;
    int overallJudge1 = 0;
    int overallJudge2 = 0;
    std::string comment;

    /// Where a failed image load is reported (none: not reported), and the dictionary the
    /// images are read with.
    LogWriter* log = nullptr;
    const CTagDic* tagDictionary = nullptr;

private:
    /// The CSV text, lines ended by LF.
    std::string csvText(const StudyInfo& study) const;
};

} // namespace dialogs
