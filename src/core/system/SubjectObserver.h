#pragma once

#include <cstdint>

class Subject;

/// An object that watches Subjects. The meaning of parameter and code belongs to the subject
/// class that notifies, except for the notice a subject sends when it is destroyed: parameter 1
/// and code 0.
class SubjectObserver {
public:
    virtual ~SubjectObserver() = default;
    virtual void update(Subject* source, std::intptr_t parameter, int code) = 0;
};
