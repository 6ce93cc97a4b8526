#include "core/system/Subject.h"

#include <algorithm>

Subject::~Subject() {
    tellObservers(this, 1, 0);
}

void Subject::notify(std::intptr_t parameter, int code, Subject* source) {
    tellObservers(source != nullptr ? source : this, parameter, code);
}

void Subject::tellObservers(Subject* source, std::intptr_t parameter, int code) {
    if (notificationsSuspended != 0) {
        return;
    }
    // An observer may leave the list, or make another leave it, while it is being told: walk a
    // copy and skip those no longer listed, so that nobody who left is called.
    const std::vector<SubjectObserver*> listed = observers;
    for (SubjectObserver* observer : listed) {
        if (std::find(observers.begin(), observers.end(), observer) != observers.end()) {
            observer->update(source, parameter, code);
        }
    }
}
