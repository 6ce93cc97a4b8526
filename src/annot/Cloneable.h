#pragma once

#include <memory>

class AntObject;

/// Gives an annotation kind its clone: a new object of the kind made by its default
/// constructor, then filled by the kind's own copy from this one (no factor, no offset). The
/// kind derives from Cloneable<Kind, Base> in place of Base; Base's constructors are inherited.
template <typename Self, typename Base> class Cloneable : public Base {
public:
    using Base::Base;

    std::unique_ptr<AntObject> clone() const override {
        auto copied = std::make_unique<Self>();
        copied->copy(static_cast<const Self&>(*this), 0, 0, 0);
        return copied;
    }
};
