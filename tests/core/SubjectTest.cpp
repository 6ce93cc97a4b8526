/*
 * Checks how a subject tells its observers of changes and of its own destruction. Recorders append
 * each update to a log owned by the test, so the order across observers and subjects can be read
 * afterwards. Since the destructor also notifies whoever is still listed, the recorders and the
 * log are declared before the subject and outlive it. Tests that do not want that last notice
 * empty the list first.
 */
#include "core/system/Subject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

struct Call {
    Subject* source;
    std::intptr_t parameter;
    int code;
    int observer;
    // Compares all four fields, which lets a test compare a whole log with an expected one.
    bool operator==(const Call&) const = default;
};

// Records every update in one shared log, so that the order across observers shows.
class Recorder : public SubjectObserver {
public:
    Recorder(std::vector<Call>& log, int id) : m_log(log), m_id(id) {}
    void update(Subject* source, std::intptr_t parameter, int code) override {
        m_log.push_back({source, parameter, code, m_id});
        // Runs after the entry is logged, so an observer that takes itself off the list here has
        // still left its record.
        if (onUpdate) {
            onUpdate();
        }
    }
    std::function<void()> onUpdate;

private:
    std::vector<Call>& m_log;
    int m_id;
};

TEST(SubjectTest, NotifiesObserversInListOrder) {
    std::vector<Call> log;
    Recorder first(log, 1), second(log, 2);
    Subject subject, other;
    subject.observers = {&first, &second};
    subject.notify(7, 3);
    // The third argument replaces the source that observers see: they are told of other, although
    // subject's list is the one walked.
    subject.notify(8, 4, &other);
    const std::vector<Call> expected = {
        {&subject, 7, 3, 1}, {&subject, 7, 3, 2}, {&other, 8, 4, 1}, {&other, 8, 4, 2}};
    EXPECT_EQ(log, expected);
    subject.observers.clear();
}

TEST(SubjectTest, TellsObserversWhenDestroyed) {
    std::vector<Call> log;
    Recorder first(log, 1), second(log, 2);
    std::uintptr_t address = 0;
    {
        Subject subject;
        // Kept as a number because the subject is gone by the time the log is checked.
        address = reinterpret_cast<std::uintptr_t>(&subject);
        subject.observers = {&second, &first};
    }
    ASSERT_EQ(log.size(), 2u);
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(log[i].source), address);
        // The destruction notice carries parameter 1 and code 0, and follows list order: second is
        // listed first here, so id 2 comes before id 1.
        EXPECT_EQ(log[i].parameter, 1);
        EXPECT_EQ(log[i].code, 0);
        EXPECT_EQ(log[i].observer, i == 0 ? 2 : 1);
    }
}

TEST(SubjectTest, SuspendedOrEmptySubjectCallsNobody) {
    std::vector<Call> log;
    Recorder observer(log, 1);
    {
        Subject subject;
        subject.observers = {&observer};
        // Still set when the subject is destroyed, so the destruction notice is held back too; the
        // log is checked only after both scopes end.
        subject.notificationsSuspended = 1;
        subject.notify(1, 1);
    }
    {
        Subject empty;
        empty.notify(1, 1);
    }
    EXPECT_TRUE(log.empty());
}

// A subclass's destructor runs first; the notice follows when the base part goes.
TEST(SubjectTest, NoticeFollowsSubclassDestructor) {
    std::vector<Call> log;
    Recorder observer(log, 1);
    struct Image : Subject {
        std::vector<Call>* log = nullptr;
        // Code -1 marks the moment the subclass destructor runs, to tell it from the notice that
        // follows.
        ~Image() override { log->push_back({nullptr, 0, -1, 0}); }
    };
    {
        Image image;
        image.log = &log;
        image.observers = {&observer};
    }
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].code, -1);
    EXPECT_EQ(log[1].parameter, 1);
}

TEST(SubjectTest, ObserverMayLeaveWhileBeingTold) {
    std::vector<Call> log;
    Recorder first(log, 1), second(log, 2), third(log, 3);
    Subject subject;
    subject.observers = {&first, &second, &third};
    const auto leave = [&](SubjectObserver* who) {
        subject.observers.erase(std::find(subject.observers.begin(), subject.observers.end(), who));
    };
    first.onUpdate = [&] { leave(&first); };  // leaves itself
    second.onUpdate = [&] { leave(&third); }; // takes a later one off the list
    // The list goes from {1, 2, 3} to {2, 3} while first is told. Second must not be skipped by
    // that shift, and it then removes third before its turn, leaving two calls.
    subject.notify(5, 5);
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].observer, 1);
    EXPECT_EQ(log[1].observer, 2);
    EXPECT_EQ(subject.observers, std::vector<SubjectObserver*>{&second});
    // Second is still listed. Without this, the subject's destructor would run its onUpdate again,
    // after leave is gone and with third no longer there to erase.
    subject.observers.clear();
}

} // namespace
