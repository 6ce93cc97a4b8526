/*
 * Only CI set to exactly "true" turns a missing program into a failure, and the message then says
 * why.
 */
#include "support/PeerSkip.h"

#include <cstdlib>
#include <cstring>

namespace kytest {

bool peersRequired() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::strcmp(ci, "true") == 0;
}

std::string missingPeerMessage(const std::string& what) {
    return peersRequired() ? what + " (CI=true: every test peer must be installed)" : what;
}

} // namespace kytest
