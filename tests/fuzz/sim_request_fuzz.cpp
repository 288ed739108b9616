// The emulator's request decoding: a request frame (header and payload) from the fuzz input,
// decoded and, when it decodes, handled by a session on a small catalogue. The first byte
// chooses whether the session is logged on first.
#include <cstdint>
#include <cstring>
#include <vector>

#include "server/api_cipher.h"
#include "server/functions.h"
#include "server/records/byte_order.h"
#include "sim_catalogue.h"
#include "sim_frame.h"
#include "sim_session.h"

namespace {

// The user and password here are the ones the optional logon below sends; the attribute, cluster
// and container all hang off the single volume A00001, so most handlers find a record.
const char kCatalogue[] = R"({
  "users": [{"user_id": "batch", "password": "spoolmark", "inherit": true}],
  "customers": [{"customer_id": "ACME"}],
  "media": [{"customer_id": "ACME", "media_id": "LTO4"}],
  "repositories": [{"customer_id": "ACME", "media_id": "LTO4", "repository_id": "LIB", "flags": 128}],
  "volumes": [{"customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001", "flags": "OD"}],
  "attributes": [{"customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001", "number": 0, "value": "x"}],
  "data_clusters": [{"customer_id": "ACME", "number": 1, "name": "c"}],
  "containers": [{"number": 1, "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001"}]
})";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Built once and kept for the whole fuzzing process, with its key from the environment; the
    // same cipher decodes requests and encodes replies.
    static ZEPH10APICipher* cipher = [] {
        auto* c = new ZEPH10APICipher;
        uint8_t key[32];
        ZEPH10APIKey_FromEnvironment(key, nullptr);
        c->SetKey(key);
        return c;
    }();
    // The header parser reads a whole header, so shorter inputs are skipped.
    if (size < 1 + sim::kRequestHeaderSize) return 0;
    // Bit 0 of the first byte chooses the logon; the bytes after it are the request frame.
    bool logOn = data[0] & 1;
    data += 1;
    size -= 1;
    sim::Request request;
    if (!sim::ParseRequestHeader(data, request)) return 0;
    // The payload handed to the decoder is the smaller of the bytes present and what the header's
    // length announces: with 50 bytes after the header and a length of header plus 10, wire is 10.
    size_t wire = size - sim::kRequestHeaderSize;
    if (request.length - sim::kRequestHeaderSize < wire) wire = request.length - sim::kRequestHeaderSize;
    // A non-empty string from the decoder is a failure; only frames that decode reach a session.
    if (!sim::DecodePayload(request, data + sim::kRequestHeaderSize, wire, cipher).empty()) return 0;

    sim::Catalogue catalogue;
    // The catalogue is fixed, so a load error is the harness's own and traps.
    if (!catalogue.LoadText(kCatalogue).empty()) __builtin_trap();
    sim::Session session(catalogue, true, "127.0.0.1");
    if (logOn) {
        sim::Request logon;
        logon.function = 33;
        // The flags come from function 33's table row, so the logon passes the same flag check as
        // any other request.
        logon.flags = ZEPH10Function_Find(33)->requestFlags;  // held to its row like any request
        logon.payload.assign(620, 0);
        std::memcpy(logon.payload.data() + 8, "batch", 5);
        std::memcpy(logon.payload.data() + 24, "spoolmark", 9);  // plain mode: the first 16 characters
        std::memcpy(logon.payload.data() + 364, "spoolmark", 9);
        logon.payload[40] = 0x20;
        // The logon request is fixed, so its failure traps.
        if (session.Handle(logon).returnCode != 0) __builtin_trap();
    }
    sim::Reply reply = session.Handle(request);
    std::vector<uint8_t> frame = sim::EncodeReply(reply, cipher);
    // The encoded frame must be at least a header long and start with its own length, big-endian.
    if (frame.size() < sim::kReplyHeaderSize || zeph10::GetBE32(frame.data()) != frame.size()) __builtin_trap();
    // With 3 records of 100 bytes returned, the payload must hold at least 300 bytes.
    if (reply.recordSize && reply.payload.size() < size_t(reply.returned) * reply.recordSize) __builtin_trap();
    return 0;
}
