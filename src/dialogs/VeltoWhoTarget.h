#pragma once

#include "annot/AntMultiAxis.h"
#include "dialogs/VeltoTarget.h"

namespace dialogs {

/// A WHO target lesion: the sum of long times short axis of its axis pairs ("TOTAL"), its
/// longest single axis ("AXIS") and the products as a formula ("FORMULA").
class VeltoWhoTarget : public VeltoAnnotatedTarget<AntMultiAxis> {
public:
    double total = 0;
    double axis = 0;
    std::string formula;

protected:
    std::unique_ptr<AntMultiAxis> makeAnnotation() const override;
    void clearValues() override;
    void loadValues(IniFile& file, const std::string& section) override;
    void saveValues(IniFile& file, const std::string& section) const override;
    void measure(const AntMultiAxis& annotation, const ImageInfo& image) override;
};

} // namespace dialogs
