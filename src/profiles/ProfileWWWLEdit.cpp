/*
 * Clones the window editing part by filling a default-made object through copyFrom.
 */
#include "profiles/ProfileWWWLEdit.h"

std::unique_ptr<ProfileWWWLEdit> ProfileWWWLEdit::clone() const {
    auto copy = std::make_unique<ProfileWWWLEdit>();
    copy->copyFrom(*this);
    return copy;
}
