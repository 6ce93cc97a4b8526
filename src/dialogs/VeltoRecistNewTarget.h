#pragma once

#include "annot/AntDistance.h"
#include "dialogs/VeltoTarget.h"

namespace dialogs {

/// The new lesion of a RECIST judgement: the length of its distance line ("RESULT").
class VeltoRecistNewTarget : public VeltoAnnotatedTarget<AntDistance> {
public:
    double result = 0;

protected:
    std::unique_ptr<AntDistance> makeAnnotation() const override;
    void clearValues() override;
    void loadValues(IniFile& file, const std::string& section) override;
    void saveValues(IniFile& file, const std::string& section) const override;
    void measure(const AntDistance& annotation, const ImageInfo& image) override;
};

} // namespace dialogs
