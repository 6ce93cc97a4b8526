/*
 * Shows cursors through the desktop's cursor service and stacks the ones they replace, so nested
 * pushes unwind in reverse order. ScopedCursor ties one pop to one successful push.
 */
#include "core/desktop/CursorStack.h"

#include "platform/desktop/Desktop.h"

CursorStack& CursorStack::instance() {
    static CursorStack stack;
    return stack;
}

bool CursorStack::push(int cursorId) {
    platform::desktop::Cursors* cursors = platform::desktop::cursors();
    if (cursors == nullptr) {
        return false;
    }
    const auto cursor = cursors->load(cursorId);
    if (!cursor) {
        return false;
    }
    // Without a previous cursor nothing is stacked, though the push still succeeds.
    if (const auto previous = cursors->show(*cursor)) {
        m_cursors.push_back(*previous);
    }
    return true;
}

bool CursorStack::pop() {
    platform::desktop::Cursors* cursors = platform::desktop::cursors();
    if (m_cursors.empty()) {
        if (cursors != nullptr) {
            if (const auto arrow = cursors->load(kArrow)) {
                cursors->show(*arrow);
            }
        }
        return false;
    }
    const int top = m_cursors.back();
    m_cursors.pop_back();
    // The entry is already off the stack here, so the depth goes down even when there is no cursor
    // service.
    if (cursors != nullptr) {
        cursors->show(top);
    }
    return true;
}

ScopedCursor::ScopedCursor(int cursorId) : m_pushed(CursorStack::instance().push(cursorId)) {}

ScopedCursor::~ScopedCursor() {
    if (m_pushed) {
        CursorStack::instance().pop();
    }
}
