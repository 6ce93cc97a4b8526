#pragma once

#include <vector>

/// The process-wide stack of mouse cursors: a push shows a cursor and keeps the one it
/// replaced; a pop shows that one again. Used on the user-interface thread only.
class CursorStack {
public:
    static CursorStack& instance();

    /// Shows the cursor of that resource id (32512 arrow and 32514 wait come from the system).
    /// False without a cursor service or when the cursor cannot be loaded.
    bool push(int cursorId);
    /// Shows the cursor under the top and answers true; on an empty stack shows the system
    /// arrow and answers false.
    bool pop();

    std::size_t depth() const { return m_cursors.size(); }

    static constexpr int kArrow = 32512;
    static constexpr int kWait = 32514;

private:
    std::vector<int> m_cursors;
};

/// Shows a cursor from construction to destruction (the wait cursor during a server request).
class ScopedCursor {
public:
    explicit ScopedCursor(int cursorId);
    ~ScopedCursor();
    ScopedCursor(const ScopedCursor&) = delete;
    ScopedCursor& operator=(const ScopedCursor&) = delete;

private:
    bool m_pushed;
};
