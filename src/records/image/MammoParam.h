#pragma once

#include <string>

class ViewPosManufacture;
class ViewPosDef;

/// The mammography parameters of an image: its view (group and name), the abbreviations of its
/// view modifiers, laterality, image kind, and the manufacturer entry and view definition of the
/// site rules it matched (observed, never owned: the rules live for the whole run). The image
/// record owns them and copies them with itself; the site rules make them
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
    /// The mirror flags of the matched view definition; false without one.
    bool isFlipHorizontal() const { return definition && flipHorizontal; }
    bool isFlipVertical() const { return definition && flipVertical; }
    void setImageKind(int kind) { imageKind = kind; }

    /// 0 ML and MLO, 2 CC, 3 LM and LMO, 5 FB, 6 SIO, 7 ISO, 8 XCC, XCCL and XCCM, 11 SPECIMEN,
    /// 12 XTABLE, 13 ECC; -1 none.
    int viewGroup = -1;
    std::string viewName;
    std::string modifierText;
    /// 0 right, 1 left.
    int laterality = -1;
    const ViewPosManufacture* manufacturer = nullptr;
    const ViewPosDef* definition = nullptr;
    /// The definition's flags, kept here because the records sit below the site rules.
    bool flipHorizontal = false;
    bool flipVertical = false;
    /// 0 2-D, 1 tomosynthesis, 2 maximum, 3 synthesized 2-D, 4 and 5 vendor forms,
    /// 6 unclassified (the value on creation).
    int imageKind = 6;
};
