#pragma once

#include <string>

/// Which studies the unify operations of a study list may fold, by the AE title they came
/// from; the unify settings of the DICOM network clients implement it.
class StudyUnifyFilter {
public:
    virtual ~StudyUnifyFilter() = default;
    virtual bool isTargetAE(const std::string& aeTitle) const = 0;
};
