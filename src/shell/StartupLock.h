#pragma once

#include <memory>

#include "platform/os/NamedSemaphore.h"

/// The lock that makes the start-ups of client processes strictly sequential: taken by the
/// serialisation and held until the start-up returns.
struct StartupLock {
    std::unique_ptr<platform::NamedSemaphore> semaphore;
    ~StartupLock() {
        if (semaphore && semaphore->isHeld()) {
            semaphore->release();
        }
    }
};
