// The emulator's functions over real loopback TCP, through the framework's client: lists with
// their counts, whole-record volume updates (and the filler that catches partial ones), adds,
// attributes, barcode splitting, generic volume lookups, unknown ids, --save and --generate.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/functions.h"
#include "server/records/attribute.h"
#include "server/records/customer.h"
#include "server/records/list_reply.h"
#include "server/records/request_payloads.h"
#include "server/records/volume.h"
#include "server/records/volume_key.h"
#include "support/sim_process.h"
#include "support/support.h"

using testsupport::ScopedEnv;
using testsupport::SimProcess;
using testsupport::TempDir;
using Bytes = std::vector<uint8_t>;

namespace {

// Wraps one connection to the emulator. The constructor connects and logs on as the batch user,
// and connected is true only if both return 0. The destructor closes the connection. Tests check
// connected before making calls.
class Client {
public:
    explicit Client(const SimProcess& sim) {
        ZEPH10API_Init(&api);
        connected = ZEPH10API_Connect(api, sim.host().c_str(), sim.port().c_str()) == 0 &&
                    ZEPH10API_Logon(api, "batch", "spoolmark", 40, nullptr) == 0;
    }
    ~Client() { ZEPH10API_Close(api); }
    // Sends a raw request with the given function, flags and payload and returns the reply. The
    // request only points at data, so data must stay valid for the duration of the call.
    ZEPH10APIReplyPtr Call(uint8_t function, const uint8_t* data, size_t size, uint32_t flags = 0) {
        ZEPH10APIRequest request;
        request.function = function;
        request.flags = flags;
        request.size = uint32_t(size);
        request.payload = data;
        ZEPH10APIReplyPtr reply = api.Request(api, request);
        // Each call is judged on its own: a program's session ends at a code of the failure class
        // (server/session_failure.h), which some of these calls provoke on purpose.
        api.sessionFailure = 0;
        return reply;
    }
    // Forwards a nullptr payload as an empty request, forcing the size to 0 whatever was passed.
    ZEPH10APIReplyPtr Call(uint8_t function, std::nullptr_t, size_t, uint32_t flags = 0) {
        return Call(function, static_cast<const uint8_t*>(nullptr), 0, flags);
    }
    // Sends the bytes of any record type that has data() and size(), such as the key and buffer
    // classes used below.
    template <class Record>
    ZEPH10APIReplyPtr Call(uint8_t function, const Record& r, uint32_t flags = 0) {
        return Call(function, r.data(), r.size(), flags);
    }
    ZEPH10APIControl api;
    bool connected = false;
};

// Builds the customer, media and volume key that Get-Volume takes as its payload.
ZEPH10VolumeKey Key(const char* c, const char* m, const char* v) {
    ZEPH10VolumeKey k;
    k.setCustomerId(c);
    k.setMediaId(m);
    k.setVolumeId(v);
    return k;
}

// Starts the emulator on the demo catalogue with --save pointed at a temporary file, then logs one
// client on. Members are destroyed in reverse order: client first, then sim, then the temporary
// directory, then the environment settings.
class SimFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        sim = std::make_unique<SimProcess>(std::vector<std::string>{
            "--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--save", dir.file("saved.json")});
        ASSERT_TRUE(sim->ok()) << sim->errors();
        client = std::make_unique<Client>(*sim);
        ASSERT_TRUE(client->connected);
    }
    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    ScopedEnv inherit{"ZEPHUSERINHERIT", std::nullopt};
    TempDir dir;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<Client> client;
};

}  // namespace

TEST_F(SimFunctions, ListsCarryRecordSizeAndCounts) {
    // Customer lists take no payload. 0x4 is the flag value every list call in this test passes.
    ZEPH10APIReplyPtr customers = client->Call(ZEPH10FN_LIST_CUSTOMER, nullptr, 0, 0x4);
    ASSERT_EQ(customers->returnCode, 0);
    EXPECT_EQ(customers->recordSize, 336u);
    // HIDE is marked not listed yet is still returned, and it is not counted as excluded.
    EXPECT_EQ(customers->returned, 3u);
    EXPECT_EQ(customers->excluded, 0u);
    // Views the payload as the returned records, each recordSize bytes long; the test requires
    // complete() before decoding by index.
    ZEPH10ListRecords list(customers->data(), customers->payload.size(), customers->recordSize, customers->returned);
    ASSERT_TRUE(list.complete());
    auto acme = list.decode<ZEPH10CustomerRecord>(0);
    EXPECT_EQ(acme.customerId(), "ACME");
    EXPECT_EQ(acme.ironMountainAccount(), 70000u);
    EXPECT_EQ(list.decode<ZEPH10CustomerRecord>(2).customerId(), "HIDE");
    EXPECT_TRUE(list.decode<ZEPH10CustomerRecord>(2).notListed());
    // Fields the programs do not read are filled, never zero.
    EXPECT_NE(acme.bytes[100], 0);

    ZEPH10CustomerMediaKey acmeLto4("ACME", "LTO4");
    ZEPH10APIReplyPtr volumes = client->Call(ZEPH10FN_LIST_VOLUME, acmeLto4, 0x4);
    ASSERT_EQ(volumes->returnCode, 0);
    EXPECT_EQ(volumes->recordSize, 312u);
    // ASSERT rather than EXPECT, because the decodes below index records 0 to 2.
    ASSERT_EQ(volumes->returned, 3u);
    ZEPH10ListRecords vl(volumes->data(), volumes->payload.size(), volumes->recordSize, volumes->returned);
    // Ascending volume-id compared as 10 characters; a ten-character id fills its field with no
    // NUL, a six-character one is followed by four.
    EXPECT_EQ(vl.decode<ZEPH10VolumeRecord>(0).volumeId(), "A000000010");
    EXPECT_EQ(vl.decode<ZEPH10VolumeRecord>(1).volumeId(), "A00001");
    EXPECT_EQ(vl.decode<ZEPH10VolumeRecord>(2).volumeId(), "A00002");
    EXPECT_EQ(std::string(vl.decode<ZEPH10VolumeRecord>(0).volumeIdField(), 10), "A000000010");
    EXPECT_EQ(std::string(vl.decode<ZEPH10VolumeRecord>(1).volumeIdField(), 10), std::string("A00001\0\0\0\0", 10));

    ZEPH10APIReplyPtr repositories = client->Call(ZEPH10FN_LIST_REPOSITORY, acmeLto4, 0x4);
    EXPECT_EQ(repositories->recordSize, 3164u);
    EXPECT_EQ(repositories->returned, 2u);
    ZEPH10CustomerKey acmeKey("ACME");
    EXPECT_EQ(client->Call(ZEPH10FN_LIST_MEDIA, acmeKey, 0x4)->returned, 2u);
    EXPECT_EQ(client->Call(ZEPH10FN_LIST_CLUSTER, acmeKey, 0x4)->returned, 1u);
    // The container list takes no payload and no flags.
    EXPECT_EQ(client->Call(ZEPH10FN_LIST_CONTAINER, nullptr, 0)->returned, 1u);
    ZEPH10AttributeListRequest attributes("ACME", "LTO4", 0);
    ZEPH10APIReplyPtr attr = client->Call(ZEPH10FN_LIST_ATTRIBUTES, attributes);
    ASSERT_EQ(attr->returned, 2u);
    ZEPH10ListRecords al(attr->data(), attr->payload.size(), attr->recordSize, attr->returned);
    EXPECT_EQ(al.decode<ZEPH10AttributeRecord>(0).value(), "Monthly full backup");
    ZEPH10APIReplyPtr types = client->Call(ZEPH10FN_GET_ATTRIBUTE_TYPE, acmeKey);
    // Get-Attribute-Type answers with one 88-byte payload rather than a list.
    EXPECT_EQ(types->payloadSize, 88u);
}

TEST_F(SimFunctions, UnknownIdsAnswerTheirCodes) {
    struct Case {
        const char* name;
        uint8_t function;
        Bytes payload;
        uint8_t code;
    };
    auto bytes = [](const auto& r) { return Bytes(r.data(), r.data() + r.size()); };
    // The code tells which id was unknown: 2 for the customer, 3 for the media, 4 for the volume.
    // A bad payload size gives 14, and a function with no row gives 1. An unknown customer with a
    // known volume id gives 2, so the customer is judged first.
    std::vector<Case> cases = {
        {"media of unknown customer", ZEPH10FN_LIST_MEDIA, bytes(ZEPH10CustomerKey("NONE")), 2},
        {"volumes of unknown media", ZEPH10FN_LIST_VOLUME, bytes(ZEPH10CustomerMediaKey("ACME", "DLT")), 3},
        {"unknown volume", ZEPH10FN_GET_VOLUME, bytes(Key("ACME", "LTO4", "ZZZZZZ")), 4},
        {"unknown customer volume", ZEPH10FN_GET_VOLUME, bytes(Key("NONE", "LTO4", "A00001")), 2},
        {"short Get-Volume payload", ZEPH10FN_GET_VOLUME, Bytes(17, 'A'), 14},
        {"generic volume not there", ZEPH10FN_GET_GENERIC_VOLUME, bytes(ZEPH10GenericVolumeRequest("BETA", "A00002")), 4},
        {"function the programs never issue", 40, {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The flags of the function's row: the emulator holds every request to them.
        const ZEPH10FunctionSpec* row = ZEPH10Function_Find(c.function);
        // Function 40 has no row, so it is sent with flags 0.
        EXPECT_EQ(client->Call(c.function, c.payload.data(), c.payload.size(), row ? row->requestFlags : 0)->returnCode,
                  c.code);
    }
}

TEST_F(SimFunctions, VolumeUpdatesTakeWholeRecordsAndAreSaved) {
    ZEPH10APIReplyPtr got = client->Call(ZEPH10FN_GET_VOLUME, Key("ACME", "LTO4", "A00002"));
    ASSERT_EQ(got->returnCode, 0);
    ASSERT_EQ(got->payloadSize, 300u);
    ZEPH10VolumeBody body;
    body.Decode(got->payload.data(), got->payload.size());
    EXPECT_EQ(body.moveUser(), "batch");
    EXPECT_EQ(body.targetRepository(), "IRM");

    // A body sent back unchanged except for the caller's field is taken.
    ZEPH10VolumeUpdateBuffer update = ZEPH10VolumeUpdateBuffer::FromBody("ACME", "LTO4", "A00002", body);
    update.setRequestedTime(1736000000);
    EXPECT_EQ(client->Call(ZEPH10FN_UPDATE_VOLUME, update)->returnCode, 0);
    ZEPH10APIReplyPtr again = client->Call(ZEPH10FN_GET_VOLUME, Key("ACME", "LTO4", "A00002"));
    ZEPH10VolumeBody after;
    after.Decode(again->payload.data(), again->payload.size());
    EXPECT_EQ(after.requestedTime(), 1736000000u);

    // A record built from zeros loses the server's fields: refused as invalid data.
    ZEPH10VolumeUpdateBuffer partial;
    partial.setCustomerId("ACME");
    partial.setMediaId("LTO4");
    partial.setVolumeId("A00002");
    partial.setRequestedTime(1);
    EXPECT_EQ(client->Call(ZEPH10FN_UPDATE_VOLUME, partial)->returnCode, 45);

    // Add-Volume with only the key and the repositories; a second add of the same id is refused.
    ZEPH10VolumeUpdateBuffer added;
    added.setCustomerId("ACME");
    added.setMediaId("LTO4");
    added.setVolumeId("N00001");
    added.setTargetRepository("LIB");
    added.setCurrentRepository("LIB");
    added.setThirdRepository("LIB");
    EXPECT_EQ(client->Call(ZEPH10FN_ADD_VOLUME, added)->returnCode, 0);
    // A second add of an existing volume id answers 10.
    EXPECT_EQ(client->Call(ZEPH10FN_ADD_VOLUME, added)->returnCode, 10);
    EXPECT_EQ(client->Call(ZEPH10FN_GET_VOLUME, Key("ACME", "LTO4", "N00001"))->returnCode, 0);

    ZEPH10AttributeWriteBuffer attribute;
    attribute.setCustomerId("ACME");
    attribute.setMediaId("LTO4");
    attribute.setVolumeId("N00001");
    attribute.setNumber(0);
    attribute.setValue("New from the vault");
    ZEPH10APIReplyPtr put = client->Call(ZEPH10FN_PUT_ATTRIBUTE, attribute);
    EXPECT_EQ(put->returnCode, 0);
    // Feedback is 1 on the first write of this value and 0 when the same value is put again.
    EXPECT_EQ(put->feedback, 1);
    EXPECT_EQ(client->Call(ZEPH10FN_PUT_ATTRIBUTE, attribute)->feedback, 0);

    // The client is closed first so the session ends before Stop. Stop's 0 is required before
    // reading the file that --save wrote.
    client.reset();
    ASSERT_EQ(sim->Stop(), 0);
    cJSON* saved = cJSON_Parse(testsupport::readFile(dir.file("saved.json")).c_str());
    ASSERT_TRUE(saved);
    bool foundAdded = false, foundRequested = false, foundAttribute = false;
    cJSON* v;
    cJSON_ArrayForEach(v, cJSON_GetObjectItem(saved, "volumes")) {
        std::string id = cJSON_GetObjectItem(v, "volume_id")->valuestring;
        if (id == "N00001") foundAdded = std::string(cJSON_GetObjectItem(v, "current_repository")->valuestring) == "LIB";
        // The exact comparison is sound because 1736000000 is exactly representable in a double.
        if (id == "A00002") foundRequested = cJSON_GetObjectItem(v, "requested_time")->valuedouble == 1736000000;
        // A00001 also exists under BETA (see the barcode cases), so the customer check picks
        // ACME's record.
        if (id == "A00001" && std::string(cJSON_GetObjectItem(v, "customer_id")->valuestring) == "ACME") {
            EXPECT_STREQ(cJSON_GetObjectItem(v, "flags")->valuestring, "DO");
            // Flags and next move date are saved as text, unchanged by the updates above.
            EXPECT_STREQ(cJSON_GetObjectItem(v, "next_move_date")->valuestring, "2025-03-17");
        }
    }
    cJSON_ArrayForEach(v, cJSON_GetObjectItem(saved, "attributes"))
        foundAttribute = foundAttribute || std::string(cJSON_GetObjectItem(v, "value")->valuestring) == "New from the vault";
    cJSON_Delete(saved);
    EXPECT_TRUE(foundAdded);
    EXPECT_TRUE(foundRequested);
    EXPECT_TRUE(foundAttribute);
}

// Flag N of a volume follows its attribute data, as a server keeping the flag does: a value sets
// it, emptying one attribute while another still holds a value keeps it, emptying the last clears it.
TEST_F(SimFunctions, PutAttributeKeepsTheAttributeDataFlag) {
    // Bit 0x1000 of the volume flags is the bit this test reads as flag N.
    auto flagN = [&]() {
        ZEPH10APIReplyPtr got = client->Call(ZEPH10FN_GET_VOLUME, Key("ACME", "LTO4", "A00002"));
        ZEPH10VolumeBody body;
        body.Decode(got->payload.data(), got->payload.size());
        return (body.flags() & 0x1000u) != 0;
    };
    auto put = [&](uint32_t number, const char* value) {
        ZEPH10AttributeWriteBuffer attribute;
        attribute.setCustomerId("ACME");
        attribute.setMediaId("LTO4");
        attribute.setVolumeId("A00002");
        attribute.setNumber(number);
        attribute.setValue(value);
        return client->Call(ZEPH10FN_PUT_ATTRIBUTE, attribute)->returnCode;
    };
    // The demo catalogue's A00002 starts with no attribute data, so the flag starts clear.
    ASSERT_FALSE(flagN());
    struct Step {
        uint32_t number;
        const char* value;
        bool expected;
    };
    // Trace: attribute 0 set sets N; attribute 5 set keeps it; emptying 0 while 5 holds a value
    // keeps it; emptying 5 clears it; emptying 5 again leaves it clear; setting 7 sets it again.
    for (const Step& step : {Step{0, "Weekly", true}, Step{5, "LONG-BARCODE-TEXT", true}, Step{0, "", true},
                             Step{5, "", false}, Step{5, "", false}, Step{7, "Again", true}}) {
        ASSERT_EQ(put(step.number, step.value), 0);
        EXPECT_EQ(flagN(), step.expected) << "after attribute " << step.number << " = '" << step.value << "'";
    }
}

TEST_F(SimFunctions, SplitBarcodeAndGenericVolume) {
    struct Case {
        const char* barcode;
        const char* customer;
        const char* media;
        uint8_t code;
        const char* outCustomer;
        const char* outMedia;
        const char* outVolume;
    };
    // Per case: a catalogue barcode resolves alone; A00001L4 with BETA resolves to BETA LTO4;
    // padding spaces are dropped; an unknown id echoes the given customer and media, or blanks
    // without them; 16 characters give 26, empty gives 67, unknown customer NONE gives 2.
    std::vector<Case> cases = {
        {"A00002", "", "", 0, "ACME", "LTO4", "A00002"},
        {"A00001L4", "BETA", "", 0, "BETA", "LTO4", "A00001"},
        {"  B00001 ", "", "", 0, "ACME", "LTO6", "B00001"},
        {"NEW123", "ACME", "LTO4", 0, "ACME", "LTO4", "NEW123"},
        {"NEW999", "", "", 0, "", "", "NEW999"},
        {"ABCDEFGHIJKLMNOP", "", "", 26, "", "", ""},
        {"", "", "", 67, "", "", ""},
        {"A00001", "NONE", "", 2, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barcode);
        ZEPH10SplitBarcodeRequest request(c.barcode, c.customer, c.media);
        ZEPH10APIReplyPtr reply = client->Call(ZEPH10FN_SPLIT_BARCODE, request);
        ASSERT_EQ(reply->returnCode, c.code);
        if (c.code) continue;
        // The 72-byte reply holds a 4-byte customer at 0, 4-byte media at 4, 10-byte volume at 8,
        // and a little-endian word at 28 that must be zero.
        ASSERT_EQ(reply->payloadSize, 72u);
        const uint8_t* p = reply->payload.data();
        EXPECT_EQ(zeph10::GetText(p, 4), c.outCustomer);
        EXPECT_EQ(zeph10::GetText(p + 4, 4), c.outMedia);
        EXPECT_EQ(zeph10::GetText(p + 8, 10), c.outVolume);
        EXPECT_EQ(zeph10::GetLE32(p + 28), 0u);
    }

    // Given only the customer and volume id, the generic lookup fills in the media, here LTO6.
    ZEPH10APIReplyPtr generic = client->Call(ZEPH10FN_GET_GENERIC_VOLUME, ZEPH10GenericVolumeRequest("ACME", "B00001"));
    ASSERT_EQ(generic->returnCode, 0);
    ZEPH10VolumeKey key;
    key.Decode(generic->payload.data(), generic->payload.size());
    EXPECT_EQ(key.customerId(), "ACME");
    EXPECT_EQ(key.mediaId(), "LTO6");
    EXPECT_EQ(key.volumeId(), "B00001");
}

TEST(SimCatalogue, GeneratedCatalogueServesItsVolumes) {
    ScopedEnv noMd5{"ZEPHNOMD5", std::nullopt};
    // 60 volumes spread over 3 customers times 2 media gives 10 per customer and media pair, as
    // the list below expects.
    SimProcess sim({"--generate", "customers=3,media=2,volumes=60,seed=7"});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    Client client(sim);
    ASSERT_TRUE(client.connected);
    EXPECT_EQ(client.Call(ZEPH10FN_LIST_CUSTOMER, nullptr, 0, 0x4)->returned, 3u);
    ZEPH10APIReplyPtr volumes = client.Call(ZEPH10FN_LIST_VOLUME, ZEPH10CustomerMediaKey("C001", "M001"), 0x4);
    EXPECT_EQ(volumes->returned, 10u);
    // Generated ids are numbered from zero, so C000, M000 and V0000000 must exist.
    EXPECT_EQ(client.Call(ZEPH10FN_GET_VOLUME, Key("C000", "M000", "V0000000"))->returnCode, 0);
}

TEST(SimCatalogue, UnusableCataloguesAndOptionsAreRefusedWithAReason) {
    TempDir dir;
    struct Case {
        const char* name;
        std::string json;
        std::vector<std::string> args;
        std::string message;
    };
    // The option cases pass an empty catalogue object, so only the option can be the reason for
    // refusal.
    std::vector<Case> cases = {
        {"not JSON", "{", {}, "catalogue is not a JSON object"},
        {"flag letter", R"({"customers":[{"customer_id":"A"}],"media":[{"customer_id":"A","media_id":"M"}],
           "volumes":[{"customer_id":"A","media_id":"M","volume_id":"V1","flags":"OY"}]})",
         {}, "volumes[0]: \"flags\" holds a letter that is not a volume flag"},
        {"unknown media", R"({"volumes":[{"customer_id":"A","media_id":"M","volume_id":"V1"}]})", {}, "unknown media A.M"},
        {"long id", R"({"customers":[{"customer_id":"TOOLONG"}]})", {}, "\"customer_id\" is longer than 4"},
        {"bad fault", "{}", {"--fault-return", "15"}, "missing \":FUNCTION\""},
        {"unknown function", "{}", {"--fault-return", "15:No-Such"}, "unknown function: No-Such"},
        {"request number 0", "{}", {"--fault-return", "15:Get-Volume:0"}, "not a request number (1 or more): 0"},
        {"request number text", "{}", {"--fault-return", "15:Get-Volume:x"}, "not a request number (1 or more): x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::writeFile(dir.file("c.json"), c.json);
        std::vector<std::string> argv = {testsupport::binPath("spoolmark-sim"), "--catalogue", dir.file("c.json")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        // The binary is run directly, not through SimProcess, so its exit code and stderr can be
        // checked; a 10-second timeout bounds each run.
        testsupport::RunResult r = testsupport::run(argv, {.timeoutSeconds = 10});
        // Every refusal, whether of the catalogue or of an option, exits with 2.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}
