// The walk when the session with the server fails at one of its requests (the connection lost, a
// malformed reply, the logon no longer known): it ends at every level, Run returns 0, and no
// further request goes out on the connection; the request that failed tells why. Each row injects
// one fault into the emulator, or into the session's send slot.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

#include "server/functions.h"
#include "server/session_failure.h"
#include "support/test_transport.h"
#include "traversal_fixture.h"
#include "server/records/volume.h"

namespace traversaltest {
namespace {

struct SessionFault {
    const char* name;
    std::vector<std::string> simArguments;
    unsigned code;                        // the session's failure code afterwards
    std::vector<std::string> requests;    // after logon, in order
    std::vector<std::string> visited;     // volumes whose sub-routine ran
    const char* message;                  // the one error line that tells the failure
    std::function<void(ZEPH10APIControl&)> inject = nullptr;  // after logon, on the session
};

void PrintTo(const SessionFault& c, std::ostream* out) { *out << c.name; }

class TraversalSessionFaults : public TraversalTest, public ::testing::WithParamInterface<SessionFault> {};

TEST_P(TraversalSessionFaults, WalkEndsAtEveryLevel) {
    const SessionFault& f = GetParam();
    Start(f.simArguments);
    if (f.inject) f.inject(api);
    std::vector<std::string> visited;
    {
        ZEPH10Traversal t;
        ZEPH10Traversal_Init(t, api);
        t.userContext = &visited;
        // Like a program: each volume's repository is looked up, A00002 is changed.
        t.VolumeSubroutine = [](ZEPH10Traversal& t) {
            t.Context<std::vector<std::string>>()->push_back(ZEPH10Traversal_VolumeIdentity(t));
            ZEPH10RepositoryCache_Find(t.repositoryCache, t.currentCustomer->Field(ZEPH10CustomerRecord::kCustomerId),
                                   t.currentMedia->Field(ZEPH10MediaRecord::kMediaId),
                                   t.currentVolume->currentRepositoryField());
            if (t.currentVolume->volumeId() == "A00002")
                ZEPH10Traversal_UpdateVolume(
                    t,
                    [](ZEPH10VolumeUpdateBuffer& b, void*, OBQProgram*) {
                        b.setFlags(b.flags() | ZEPH10VOL_REQUESTED);
                        return 1;
                    },
                    nullptr);
            return 1;
        };
        EXPECT_EQ(0, ZEPH10Traversal_Run(t)) << log.text();
        ZEPH10Traversal_Close(t);
    }
    EXPECT_EQ(f.code, api.sessionFailure);
    EXPECT_TRUE(ZEPH10API_SessionFailed(api));
    EXPECT_EQ(f.visited, visited);
    EXPECT_TRUE(log.has(f.message)) << log.text();
    EXPECT_EQ(std::string::npos, log.text().find("on request from sub-routine")) << log.text();

    // The connection is not used again: a request is answered with the session's code unsent.
    ZEPH10APIRequest request;
    request.function = ZEPH10FN_LIST_CUSTOMER;
    request.flags = ZEPH10REQ_LIST;
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    ASSERT_TRUE(reply);
    EXPECT_EQ(f.code, reply->returnCode);
    ZEPH10API_FreeReply(reply);
    EXPECT_EQ(f.requests, Functions(Requests()));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, TraversalSessionFaults,
    ::testing::Values(
        SessionFault{"connection_lost_in_media_list",
                     {"--fault-close-after", "20:List-Media"},
                     15,
                     {"List-Customer", "List-Media"},
                     {},
                     "ZBT000E Media List Failed: Received failed"},
        // Before, a failed volume list ended only this customer's media; the walk went on.
        SessionFault{"malformed_volume_list",
                     {"--fault-frame-length", "43:List-Volume"},
                     15,
                     {"List-Customer", "List-Media", "List-Volume"},
                     {},
                     "ZBT000E Volume List Failed: Received failed"},
        SessionFault{"logon_lost_at_repository_list",
                     {"--fault-return", "28:List-Repository"},
                     28,
                     {"List-Customer", "List-Media", "List-Volume", "List-Repository"},
                     {"ACME.LTO4.A00001"},
                     "ZBT000E Cache Refresh failed: Operation was denied as no logon has been performed"},
        SessionFault{"connection_lost_at_volume_read",
                     {"--fault-close-after", "10:Get-Volume"},
                     15,
                     {"List-Customer", "List-Media", "List-Volume", "List-Repository", "Get-Volume"},
                     {"ACME.LTO4.A00001", "ACME.LTO4.A00002"},
                     "ZBT000E Read of Volume failed (ACME.LTO4.A00002): Received failed"},
        // The peer is gone before the first list is sent.
        SessionFault{"send_fails_at_customer_list",
                     {},
                     25,
                     {},
                     {},
                     "ZBT000E Customer List Failed: Send failed or timed-out",
                     [](ZEPH10APIControl& api) {
                         testsupport::InstallTestTransport(api).send = [](int, const void*, size_t) -> ssize_t {
                             errno = EPIPE;
                             return -1;
                         };
                     }}),
    [](const ::testing::TestParamInfo<SessionFault>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace traversaltest
