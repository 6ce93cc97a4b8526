#pragma once

#include <stdexcept>
#include <string>
#include <typeinfo>

class QWidget;

/// A form's control as the kind its caller expects: null when the form has no such control,
/// and a logic error (not a wrong cast) when the control is of another kind.
template <typename T> T* controlOfKind(QWidget* widget, int id) {
    if (widget == nullptr) {
        return nullptr;
    }
    T* typed = dynamic_cast<T*>(widget);
    if (typed == nullptr) {
        throw std::logic_error("control " + std::to_string(id) + " is not a " + typeid(T).name());
    }
    return typed;
}
