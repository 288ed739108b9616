// What the emulator's tests send as a client over loopback TCP.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "server/api_control.h"
#include "server/functions.h"
#include "server/records/volume_key.h"
#include "support/sim_process.h"
#include "support/support.h"

namespace simtest {

inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The environment of a plain client of these tests: no setting of the machine's changes how it
// logs on or connects, and every client gives up after a few seconds instead of waiting for ever.
struct PlainClientEnvironment {
    testsupport::ScopedEnv timeout{"ZEPHSERVERTIMEOUT", "5"};
    testsupport::ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    testsupport::ScopedEnv inherit{"ZEPHUSERINHERIT", std::nullopt};
    testsupport::ScopedEnv kerberos{"ZEPHKERBEROS", std::nullopt};
    testsupport::ScopedEnv proxy{"ZEPHSERVERPROXY", std::nullopt};
};

// A connection to the emulator that sends nothing unless the test says so; -1 when it fails.
inline int RawClient(const testsupport::SimProcess& sim) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(std::stoi(sim.port())));
    inet_pton(AF_INET, sim.host().c_str(), &a.sin_addr);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Asks a logged-on session for ACME.LTO4.A00001, a volume of the demonstration catalogue.
inline ZEPH10APIReplyPtr GetDemoVolume(ZEPH10APIControl& api) {
    ZEPH10VolumeKey key;
    key.setCustomerId("ACME");
    key.setMediaId("LTO4");
    key.setVolumeId("A00001");
    ZEPH10APIRequest request;
    request.function = ZEPH10FN_GET_VOLUME;
    request.size = uint32_t(key.size());
    request.payload = key.data();
    return api.Request(api, request);
}

}  // namespace simtest
