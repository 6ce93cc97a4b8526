#pragma once

// Tests of outside programs (DCMTK, Orthanc, an FTP server, ...) end early when their peer is
// not installed. On a developer's machine that is a skip; under CI (CI=true) every peer the
// install scripts list must be there, so the same test fails and a missing install step cannot
// hide behind a green run.

#include <gtest/gtest.h>

#include <string>

namespace kytest {

/// True when a missing peer fails the test instead of skipping it: the environment has CI=true.
bool peersRequired();

/// The message of a test ended for a missing peer.
std::string missingPeerMessage(const std::string& what);

} // namespace kytest

/// Ends the running test because the outside program `what` names is missing: skipped, or
/// failed under CI=true. Use it in the test body or SetUp, as GTEST_SKIP.
#define KY_SKIP_WITHOUT_PEER(what)                                                                           \
    do {                                                                                                     \
        if (::kytest::peersRequired())                                                                       \
            GTEST_FAIL() << ::kytest::missingPeerMessage(what);                                              \
        else                                                                                                 \
            GTEST_SKIP() << ::kytest::missingPeerMessage(what);                                              \
    } while (false)
