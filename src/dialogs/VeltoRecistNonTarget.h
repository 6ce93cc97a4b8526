#pragma once

#include "annot/AntArrow.h"
#include "dialogs/VeltoTarget.h"

namespace dialogs {

/// A RECIST non-target lesion, marked with an arrow and judged ("JUDGE": 2 CR, 3 NonCR-NonPD,
/// 4 PD); nothing of it is measured.
class VeltoRecistNonTarget : public VeltoAnnotatedTarget<AntArrow> {
public:
    int judgement = 0;

    /// A judgement is the user's: recalculation leaves it.
    void recalculate(const ImageInfo*) override {}

protected:
    std::unique_ptr<AntArrow> makeAnnotation() const override;
    void clearValues() override;
    void loadValues(IniFile& file, const std::string& section) override;
    void saveValues(IniFile& file, const std::string& section) const override;
    void measure(const AntArrow&, const ImageInfo&) override {}
};

} // namespace dialogs
