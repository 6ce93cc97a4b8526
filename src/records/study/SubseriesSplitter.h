#pragma once

#include <string>
#include <vector>

class LogWriter;
class SeriesInfo;
class StudyInfo;
class SubseriesRules;

/// Divides the series of a study into sub-series by SOP instance, by image, or videos apart
/// from still images.
class SubseriesSplitter {
public:
    enum Flag : int {
        kRunsOfInstances = 1, ///< runs of images with the same SOP Instance UID, always applied
        kStillsApart = 2,     ///< still images in one sub-series first, then each video instance
        kEachImage = 4,       ///< one sub-series per image
        kMammography = 8,     ///< the mammography grouping
    };

    SubseriesSplitter(StudyInfo* study, LogWriter* log) : m_study(study), m_log(log) {}

    /// Splits every series the flags concern; true when a video split happened (never for the
    /// flags 1 and 8).
    bool split(int flags);

private:
    /// The sub-series of one series; true when the routine found what it splits for.
    bool buildSubseries(SeriesInfo& series, int flags, std::vector<SeriesInfo*>& parts) const;

    StudyInfo* m_study;
    LogWriter* m_log;
};

/// One trace line of the sub-series decisions: "%-14s : %-53s : %s" of the category, the
/// message and the study UID (without a study "%-14s : %s"), at DEBUG level; without a log
/// writer to the standard error stream.
void writeSubseriesTrace(const StudyInfo* study, LogWriter* log, const std::string& category,
                         const std::string& message);
/// The same through the settings' log writer; nothing when the settings are null.
void writeSubseriesTrace(const StudyInfo* study, const SubseriesRules* settings, const std::string& category,
                         const std::string& message);
/// The format with its one "%s" filled by the value (the value is never read as a format).
std::string fillTraceFormat(const std::string& format, const std::string& value);
