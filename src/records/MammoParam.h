#pragma once

#include <string>

/// The mammography parameters of an image: its view (kind and name), the abbreviations of its
/// view modifiers, laterality, image kind and the mirror options of the matched view rule. The
/// image record owns them and copies them with itself; the site rules make them
/// (ImageClassRules::createMammoParam).
class MammoParam {
public:
    MammoParam() = default;
    MammoParam(const MammoParam&) = default;
    MammoParam& operator=(const MammoParam&) = default;
    virtual ~MammoParam() = default;

    /// The view name.
    const std::string& getViewPosition() const { return viewName; }
    /// "R" for laterality 0, "L" for 1, else empty.
    std::string getLaterality() const { return laterality == 0 ? "R" : laterality == 1 ? "L" : ""; }
    bool isFlipHorizontal() const { return flipHorizontal; }
    bool isFlipVertical() const { return flipVertical; }
    void setImageKind(int kind) { imageKind = kind; }

    /// 0 ML, 1 MLO, 2 CC, 3 LM, 4 LMO, 5 FB, 6 SIO, 7 ISO, 8 XCC, 9 XCCL, 10 XCCM,
    /// 11 SPECIMEN, 12 XTABLE, 13 ECC; -1 none.
    int viewKind = -1;
    std::string viewName;
    std::string modifierText;
    /// 0 right, 1 left.
    int laterality = -1;
    /// 0 2-D, 1 tomosynthesis, 2 maximum, 3 synthesized 2-D, 4 and 5 vendor forms,
    /// 6 unclassified (the value on creation).
    int imageKind = 6;
    bool flipHorizontal = false;
    bool flipVertical = false;
};
