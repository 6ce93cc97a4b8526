#pragma once

#include "annot/AntMultiLine.h"
#include "dialogs/VeltoTarget.h"

namespace dialogs {

/// A RECIST target lesion: the summed length of its distance lines ("RESULT") and their
/// lengths as a formula ("FORMULA").
class VeltoRecistTarget : public VeltoAnnotatedTarget<AntMultiDistance> {
public:
    double result = 0;
    std::string formula;

protected:
    std::unique_ptr<AntMultiDistance> makeAnnotation() const override;
    void clearValues() override;
    void loadValues(IniFile& file, const std::string& section) override;
    void saveValues(IniFile& file, const std::string& section) const override;
    void measure(const AntMultiDistance& annotation, const ImageInfo& image) override;
};

} // namespace dialogs
