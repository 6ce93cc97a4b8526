#pragma once

#include <cstdint>
#include <vector>

#include "core/system/SubjectObserver.h"

/// Base of objects that others watch (the image records). The owner's code fills and empties
/// the observer list; an observer must leave it before it is destroyed.
class Subject {
public:
    Subject() = default;
    /// Tells every listed observer (this subject, parameter 1, code 0) unless notifications are
    /// suspended; the observers themselves are not deleted.
    virtual ~Subject();
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

    /// Calls update (source, parameter, code) on every observer in list order unless
    /// notifications are suspended; a null source stands for this subject.
    virtual void notify(std::intptr_t parameter, int code, Subject* source = nullptr);

    /// Not owned, in the order of registration.
    std::vector<SubjectObserver*> observers;
    /// While not 0, neither notify nor the destruction notice calls anybody.
    std::int32_t notificationsSuspended = 0;

private:
    void tellObservers(Subject* source, std::intptr_t parameter, int code);
};
