/*
 * Clones the fusion part by filling a default-made object through copyFrom.
 */
#include "profiles/ProfileFusion.h"

std::unique_ptr<ProfileFusion> ProfileFusion::clone() const {
    auto copy = std::make_unique<ProfileFusion>();
    copy->copyFrom(*this);
    return copy;
}
