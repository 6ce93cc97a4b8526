#pragma once

#include <string>

/// One view definition of a manufacturer entry: the view code or view text an image token must
/// equal, the view type it stands for (0..13, -1 for a name that is none of the 14), an optional
/// laterality (0 right, 1 left, -1 none) and the mirror flags to apply.
class ViewPosDef {
public:
    ViewPosDef(std::string code, int viewType, int laterality, bool flipHorizontal, bool flipVertical)
        : code(std::move(code)), viewType(viewType), laterality(laterality), flipHorizontal(flipHorizontal),
          flipVertical(flipVertical) {}
    virtual ~ViewPosDef() = default;

    std::string code;
    int viewType = -1;
    int laterality = -1;
    bool flipHorizontal = false;
    bool flipVertical = false;
};

/// The name of a view type ("ML" .. "ECC"); empty outside 0..13.
std::string viewTypeName(int viewType);
/// The view group of a view type; -1 outside 0..13.
int viewTypeGroup(int viewType);
/// The view type of an exact view name; -1 for any other text.
int viewTypeOf(const std::string& name);
/// "R" for 0, "L" for 1, else empty.
std::string lateralityName(int laterality);
