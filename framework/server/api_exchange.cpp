// One request frame out, one reply frame back: compression above 64 bytes, encryption while the
// server's last reply asked for it, and the checks that keep a damaged or hostile reply from
// being taken for a good one.
#include <cerrno>
#include <cstring>
#include <new>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/code_tables.h"
#include "server/frame_header.h"
#include "server/functions.h"
#include "server/payload_codec.h"
#include "server/socket_deadline.h"
#include "server/tcp_client.h"
#include "text/clock.h"

namespace {

// The request header as it travels: the frame length covers header, payload and pad bytes.
void PutRequestHeader(const ZEPH10APIRequest& request, uint8_t* out) {
    ZEPH10RequestFrameHeader h = request;
    h.length = static_cast<uint32_t>(ZEPH10API_REQUEST_HEADER_SIZE) + request.size + request.padCount;
    ZEPH10FrameHeader_PutRequest(h, out);
}

// The reply header's fields into the reply record (host order); the payload is untouched.
void GetReplyHeader(const uint8_t* in, ZEPH10APIReply& reply) {
    static_cast<ZEPH10ReplyFrameHeader&>(reply) = ZEPH10FrameHeader_GetReply(in);
}

// How a receive ended.
enum class Received { All, Closed, TimedOut };

// A send or receive that failed because the socket's time-out ran out.
bool TimedOut(ssize_t n) { return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); }

// One receive that waits no longer than the deadline leaves; a passed deadline is a time-out.
ssize_t ReceiveBy(ZEPH10APIControl& control, const OBQDeadline& deadline, uint8_t* buffer, size_t size) {
    if (!deadline.LimitNextWait(control.socket, SO_RCVTIMEO)) {
        errno = EAGAIN;
        return -1;
    }
    return control.transport->Receive(control.socket, buffer, size);
}

// Receives exactly `size` bytes by the deadline. `got` counts what arrived.
Received ReceiveExact(ZEPH10APIControl& control, const OBQDeadline& deadline, uint8_t* buffer, size_t size,
                      size_t& got) {
    got = 0;
    while (got < size) {
        ssize_t n = ReceiveBy(control, deadline, buffer + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (TimedOut(n)) return Received::TimedOut;
        if (n <= 0) return Received::Closed;
        got += static_cast<size_t>(n);
    }
    return Received::All;
}

// Sends the whole frame within the time-out. `timedOut` tells whether the peer stopped taking data.
bool SendAll(ZEPH10APIControl& control, const uint8_t* frame, size_t size, bool& timedOut) {
    const size_t sent = OBQTCPClient_SendAll(control, OBQDeadline(control.timeoutSeconds), frame, size, timedOut);
    control.bytesSent += static_cast<uint32_t>(sent);
    return sent == size;
}

ZEPH10APIReplyPtr Failure(uint8_t code) { return ZEPH10API_FailureReply(code); }

// The client compresses every request payload above 64 bytes that shrinks.
const ZEPH10CompressionPolicy kRequestCompression{ZEPH10API_COMPRESS_THRESHOLD, 0};
// A reply is accepted up to the client's bound; one that inflates to less than announced is
// taken as it inflates.
const ZEPH10PayloadLimits kReplyLimits{ZEPH10API_MAX_PAYLOAD, false};

// A server that stopped answering: the request fails with 25, and the log says after how long.
ZEPH10APIReplyPtr NoReplyInTime(ZEPH10APIControl& control) {
    if (control.log)
        control.log->Message(OBQ_ERROR, 0, "No reply from the server within %u seconds", control.timeoutSeconds);
    return Failure(ZEPH10API_RC_SEND_FAILED);
}

// A reply larger than its function can return is refused before memory is set aside for it: a
// damaged header, or a few kilobytes of deflated zeros that would inflate to a gigabyte.
ZEPH10APIReplyPtr TooLong(ZEPH10APIControl& control, uint8_t function, uint64_t size, uint64_t limit) {
    if (control.log) {
        char name[ZEPH10_CODE_TEXT_SIZE];
        control.log->Message(OBQ_ERROR, 0, "The reply to %s holds %llu bytes, more than it can (%llu)",
                             ZEPH10API_FunctionName(function, name), static_cast<unsigned long long>(size),
                             static_cast<unsigned long long>(limit));
    }
    return Failure(ZEPH10API_RC_RECEIVE_FAILED);
}

// A reply the client cannot decipher is never passed on as if it were plain data.
ZEPH10APIReplyPtr Undecipherable(ZEPH10APIControl& control, const char* reason) {
    if (control.log)
        control.log->Message(OBQ_ERROR, 0, "The server's reply could not be deciphered (%s); is ZEPHAPIKEY the server's key?",
                             reason);
    return Failure(ZEPH10API_RC_RECEIVE_FAILED);
}

// Sends the request; returns 0 or the failing return code (25).
uint8_t SendRequest(ZEPH10APIControl& control, ZEPH10APIRequest& request) {
    const ZEPH10APIRequest callers = request;
    request.flags |= ZEPH10API_REQFLAG_ALWAYS1 | ZEPH10API_REQFLAG_ALWAYS2;
    request.protocolVersion = control.protocolVersion;
    request.saved = 0;
    request.padCount = 0;

    try {
        if (!control.compressor) control.compressor = std::make_shared<ZEPH10PayloadCompressor>();
        const bool encrypting = (control.connectionFlags & ZEPH10API_CONN_ENCRYPTED) && control.encrypt;
        const ZEPH10EncodedPayload encoded =
            ZEPH10Payload_Encode(request.size ? request.payload : nullptr, request.size, *control.compressor,
                                 kRequestCompression, encrypting ? control.encrypt : ZEPH10PayloadCipher());
        const bool wasCompressed = encoded.saved != 0;
        request.size = encoded.size;
        request.saved = encoded.saved;
        request.padCount = encoded.padCount;
        if (encoded.enciphered) request.flags |= ZEPH10API_REQFLAG_ENCRYPTED;
        const uint8_t* payload = encoded.data();
        std::vector<uint8_t> frame(ZEPH10API_REQUEST_HEADER_SIZE + request.size + request.padCount);
        PutRequestHeader(request, frame.data());
        if (request.size) std::memcpy(frame.data() + ZEPH10API_REQUEST_HEADER_SIZE, payload,
                                      request.size + request.padCount);
        bool timedOut = false;
        bool sent = SendAll(control, frame.data(), frame.size(), timedOut);
        if (sent && wasCompressed) control.savedOnSend += request.saved;
        request = callers;
        if (timedOut && control.log)
            control.log->Message(OBQ_ERROR, 0, "The server did not take the request within %u seconds", control.timeoutSeconds);
        return sent ? 0 : ZEPH10API_RC_SEND_FAILED;
    } catch (const std::bad_alloc&) {
        request = callers;
        return ZEPH10API_RC_SEND_FAILED;
    }
}

}  // namespace

ZEPH10APIReplyPtr ZEPH10API_Exchange(ZEPH10APIControl& control, ZEPH10APIRequest& request) {
    if (uint8_t code = SendRequest(control, request)) return Failure(code);

    // The whole reply, header and payload, arrives within the time-out: a server that trickles
    // its bytes runs out of time as surely as a silent one.
    const OBQDeadline deadline(control.timeoutSeconds);
    uint8_t header[ZEPH10API_REPLY_HEADER_SIZE];
    size_t got = 0;
    // The frame length and the rest of the header are asked for together: one receive call
    // where the network delivers them at once, and the same outcome when it does not.
    Received headerReceived = ReceiveExact(control, deadline, header, ZEPH10API_REPLY_HEADER_SIZE, got);
    control.bytesReceived += static_cast<uint32_t>(got);
    if (headerReceived == Received::TimedOut) return NoReplyInTime(control);
    if (headerReceived != Received::All) return Failure(ZEPH10API_RC_RECEIVE_FAILED);

    uint32_t frameLength = ZEPH10FrameHeader_GetLength(header);
    if (frameLength < ZEPH10API_REPLY_HEADER_SIZE) return Failure(ZEPH10API_RC_RECEIVE_FAILED);
    uint64_t wireBytes = frameLength - ZEPH10API_REPLY_HEADER_SIZE;
    if (wireBytes > ZEPH10API_MAX_PAYLOAD) return Failure(ZEPH10API_RC_RECEIVE_FAILED);

    // What the function can return bounds the payload on the wire (plus the cipher's pad bytes)
    // and the plain payload the header announces, before any of it is read or inflated.
    const ZEPH10ReplyFrameHeader announcedHeader = ZEPH10FrameHeader_GetReply(header);
    const uint64_t limit =
        ZEPH10Function_ReplyLimit(request.function, announcedHeader.recordSize, announcedHeader.returned);
    const uint64_t plainAnnounced = uint64_t(announcedHeader.payloadSize) + announcedHeader.saved;
    if (plainAnnounced > limit) return TooLong(control, request.function, plainAnnounced, limit);
    if (wireBytes > limit + ZEPH10API_CIPHER_UNIT - 1) return TooLong(control, request.function, wireBytes, limit);

    ZEPH10APIReplyPtr reply(new (std::nothrow) ZEPH10APIReply);
    if (!reply) return Failure(ZEPH10API_RC_RECEIVE_FAILED);
    try {
        if (wireBytes > 0) {
            control.reads = 0;
            control.payloadBytesRead = 0;
            control.receiveStarted = control.receiveEnded = 0;
            control.decryptTime = control.decompressTime = 0;
            control.expectedPayload = wireBytes;
            control.receiveStarted = OBQClock_Now();
            // The buffer grows with what arrives, so a header that announces more than the peer
            // sends costs no more memory than the bytes that came.
            const size_t total = static_cast<size_t>(wireBytes);
            got = 0;
            Received payloadReceived = Received::All;
            while (got < total) {
                if (reply->payload.size() == got) {
                    size_t grown = got < (size_t(64) << 10) ? (size_t(64) << 10) : got * 2;
                    reply->payload.resize(grown < total ? grown : total);
                }
                ssize_t n = ReceiveBy(control, deadline, reply->payload.data() + got, reply->payload.size() - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    payloadReceived = TimedOut(n) ? Received::TimedOut : Received::Closed;
                    break;
                }
                got += static_cast<size_t>(n);
                control.reads += 1;
                control.payloadBytesRead += static_cast<uint64_t>(n);
            }
            control.receiveEnded = OBQClock_Now();
            control.bytesReceived += static_cast<uint32_t>(got);
            if (payloadReceived == Received::TimedOut) return NoReplyInTime(control);
            if (payloadReceived != Received::All) return Failure(ZEPH10API_RC_RECEIVE_FAILED);
        }
    } catch (const std::bad_alloc&) {
        return Failure(ZEPH10API_RC_RECEIVE_FAILED);
    }

    GetReplyHeader(header, *reply);

    if (reply->level > ZEPH10API_REQUEST_LEVEL)
        control.connectionFlags |= ZEPH10API_CONN_ENCRYPTED;
    else
        control.connectionFlags &= ~ZEPH10API_CONN_ENCRYPTED;
    const bool encrypted = (control.connectionFlags & ZEPH10API_CONN_ENCRYPTED) != 0;

    // The header's sizes must describe bytes that actually arrived; anything else is a damaged
    // frame, and handing it on would let callers read past the payload.
    ZEPH10PayloadArrival arrival;
    arrival.size = reply->payloadSize;
    arrival.saved = reply->saved;
    arrival.padCount = reply->padCount;
    arrival.enciphered = encrypted;
    if (arrival.wireSize() > wireBytes) return Failure(ZEPH10API_RC_RECEIVE_FAILED);

    try {
        std::vector<uint8_t> plain;
        ZEPH10PayloadTimes times;
        const ZEPH10PayloadRefusal refusal = ZEPH10Payload_Decode(
            arrival, reply->payload.data(), control.decrypt, kReplyLimits, plain, &times);
        if (refusal.step == ZEPH10PayloadStep::Decipher) return Undecipherable(control, refusal.reason.c_str());
        // A payload that does not decompress is damaged: it must not pass for a good reply.
        if (!refusal.ok()) return Failure(ZEPH10API_RC_RECEIVE_FAILED);
        if (wireBytes > 0) {
            control.decryptTime = times.decipherSeconds;
            control.decompressTime = times.inflateSeconds;
        }
        control.savedOnReceive += reply->saved;
        reply->payload = std::move(plain);
        reply->payloadSize = static_cast<uint32_t>(reply->payload.size());
    } catch (const std::bad_alloc&) {
        return Failure(ZEPH10API_RC_RECEIVE_FAILED);
    }

    control.requestsCompleted += 1;
    control.lastActivity = OBQClock_Now();
    ZEPH10API_CountReply(control, *reply);
    return reply;
}
