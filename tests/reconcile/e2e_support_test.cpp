// The end-to-end helpers themselves: the emulator comes up on a fixture, requests reach its log
// in order, and the saved catalogue is read back.
#include <gtest/gtest.h>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/api_logon.h"
#include "support/e2e.h"

using namespace testsupport;

namespace {

// Logs on as "batch" with the first 9 characters of the server's password file, then sends one
// request with function 3 and flags 0x4. It stops the emulator and returns every request the
// emulator logged, in order.
std::vector<LoggedRequest> LogOnAndListCustomers(E2EServer& server) {
    OBQProgram program;
    program.output = tmpfile();
    // Client log lines go to a temporary file, so they stay out of the test output; the output is
    // set back to stderr once that file is closed.
    program.flags |= OBQPROG_NOTCONSOLE | OBQPROG_NOCOLOR;
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    api.log = &program;
    EXPECT_EQ(ZEPH10API_Connect(api, server.host().c_str(), server.port().c_str()), 0);
    EXPECT_EQ(ZEPH10API_Logon(api, "batch", readFile(server.passwordFile()).substr(0, 9).c_str(), 40, nullptr), 0);
    ZEPH10APIRequest request;
    request.function = 3;
    request.flags = 0x4;
    ZEPH10APIReplyPtr reply = api.Request(api, request);
    EXPECT_EQ(reply->returnCode, 0);
    ZEPH10API_Close(api);
    fclose(program.output);
    program.output = stderr;
    server.Stop();
    return server.requests();
}

}  // namespace

TEST(E2ESupport, PlainAndEncryptedSessionsAreLoggedInOrder) {
    // Each pass starts its own emulator, once plain and once encrypting, and both passes must log
    // the same three requests.
    for (bool encrypt : {false, true}) {
        E2EServer server(sourcePath("sim/examples/demo.json"), encrypt);
        ASSERT_TRUE(server.ok()) << server.errors();
        std::vector<LoggedRequest> requests = LogOnAndListCustomers(server);
        std::vector<std::string> names;
        for (const LoggedRequest& r : requests) names.push_back(r.function);
        EXPECT_EQ(names, (std::vector<std::string>{"Logon", "ID-Server", "List-Customer"}));
        // The size check stops the pass before requests[0] is indexed.
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[0].payload.size(), 620u);
        EXPECT_EQ(fieldText(requests[0].payload, 8, 16), "batch");
        EXPECT_FALSE(requests[0].encrypted);
        Json saved = server.savedCatalogue();
        ASSERT_TRUE(saved);
        const cJSON* volume = findVolume(saved.get(), "ACME", "LTO4", "A00001");
        ASSERT_NE(volume, nullptr);
        EXPECT_EQ(jsonString(volume, "current_repository"), "IRM");
    }
}

TEST(E2ESupport, LogLinesLoseTheirTimeStamp) {
    // The "-hh:mm:ss" after the message code is dropped, and a line without one is kept as it is.
    EXPECT_EQ(logLines("ZBT003N-12:34:56 Hello there\nplain\n"),
              (std::vector<std::string>{"ZBT003N Hello there", "plain"}));
}
