#pragma once

#include <functional>
#include <utility>

/// Keeps the studies of the list alive while a command works on them. A command that asks in a
/// box or shows a progress dialog runs a nested event loop, in which a timer (the automatic
/// re-search) or another program's request may clear the list or search anew; the studies the
/// command was given must outlive that until it ends. Ending the hold gives them up.
class StudyListHold {
public:
    StudyListHold() = default;
    explicit StudyListHold(std::function<void()> release) : m_release(std::move(release)) {}
    StudyListHold(StudyListHold&& other) noexcept : m_release(std::exchange(other.m_release, nullptr)) {}
    StudyListHold& operator=(StudyListHold&&) = delete;
    StudyListHold(const StudyListHold&) = delete;
    StudyListHold& operator=(const StudyListHold&) = delete;
    ~StudyListHold() {
        if (m_release)
            m_release();
    }

private:
    std::function<void()> m_release;
};
