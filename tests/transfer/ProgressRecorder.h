#pragma once

// What a transfer reported, recorded from its worker threads for the test to read afterwards.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "transfer/TransferProgress.h"

namespace transfertest {

class ProgressRecorder : public TransferProgress {
public:
    struct Step {
        int bar;
        int position;
        std::string text;
    };

    void step(int bar, int position, const std::string& text) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_steps.push_back({bar, position, text});
    }
    void finished(bool succeeded) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_ends.push_back(succeeded);
    }

    std::vector<Step> steps() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_steps;
    }
    /// The last position of each bar that moved.
    std::map<int, int> lastPositions() const {
        std::map<int, int> last;
        for (const Step& step : steps())
            last[step.bar] = step.position;
        return last;
    }
    /// The results the work ended with, one for each end.
    std::vector<bool> ends() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_ends;
    }

private:
    mutable std::mutex m_lock;
    std::vector<Step> m_steps;
    std::vector<bool> m_ends;
};

} // namespace transfertest
