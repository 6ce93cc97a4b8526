#pragma once

#include <string>

/// What a transfer tells the one who watches it (a progress dialog). The calls come on the
/// transfer's worker threads: they must queue and never wait for the user interface, which may
/// be joining those workers. A cancel goes the other way, through the work's own call, because
/// it must also stop a connection that waits.
class TransferProgress {
public:
    virtual ~TransferProgress() = default;

    /// A bar moved: the work's bar (0 when it has one), its new position and the status text
    /// (empty when the work shows none).
    virtual void step(int bar, int position, const std::string& text) = 0;
    /// The work ended, once; succeeded when every item arrived.
    virtual void finished(bool succeeded) = 0;
};
