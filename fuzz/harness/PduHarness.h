#pragma once

// The checks a peer's byte stream goes through: after our A-ASSOCIATE-RQ, the input is what the
// peer sends, through a socketpair into the real receive loop of a C-FIND and of a C-MOVE user.
// Each run must end with a final status (0xF000 and above) and close its socket.

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "dicom/Tags.h"
#include "net/CFindSCUStudy.h"
#include "net/CMoveSCU.h"
#include "records/study/StudyInfoList.h"

namespace fuzzharness {

inline const CTagDic* pduDictionary() {
    static const CTagDic* dictionary = [] {
        auto* d = new CTagDic();
        d->loadResource(CTagDic::kBuiltInId);
        return d;
    }();
    return dictionary;
}

/// Plays the input as the peer's bytes on one end of a socketpair while the user runs on the
/// other; returns the user's final status, or -1 when the pair cannot be made.
template <typename User> int playPeerBytes(User& user, const std::uint8_t* data, std::size_t size) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return -1;
    const int peer = pair[1];
    std::thread player([peer, data, size] {
        std::size_t sent = 0;
        while (sent < size) {
            const ssize_t n = ::send(peer, data + sent, size - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(peer, SHUT_WR);
        char sink[4096];
        while (::recv(peer, sink, sizeof sink, 0) > 0) {
        }
    });
    user.runOn(pair[0], 16384, 2000);
    player.join();
    ::close(peer);
    return user.getStatus();
}

/// 0 when both users ended with a final status; 1 otherwise.
inline int runPduInput(const std::uint8_t* data, std::size_t size) {
    const CTagDic* dictionary = pduDictionary();
    SFDicomFile identifier(dictionary);
    identifier.setString(tags::kPatientID, "PID*");
    StudyInfoList results(true);
    CFindSCUStudy find(nullptr, dictionary, &identifier, "KYCLIENT", "PEER", "127.0.0.1", 0, &results,
                       nullptr);
    const int findStatus = playPeerBytes(find, data, size);
    CMoveSCU move(nullptr, dictionary, "1.2.3", "KYCLIENT", "STORESCP", "PEER", "127.0.0.1", 0);
    const int moveStatus = playPeerBytes(move, data, size);
    return findStatus >= 0xF000 && moveStatus >= 0xF000 ? 0 : 1;
}

} // namespace fuzzharness
