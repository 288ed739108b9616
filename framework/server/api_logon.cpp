/*
 * Logs a user on to the server and sets up what the session keeps from it. ZEPH10API_Logon first
 * runs Kerberos single sign-on when asked. It then fills the fixed Logon payload (user or
 * principal, password digest or plain password, program, protocol version, time-zone byte) and
 * sends it through the record's Request slot. It keeps the reply's user record in the control
 * record and, when the record has a server identity buffer, fills that from ID-Server; a send or
 * receive failure there undoes the logon. With a log attached it reports the previous logon and
 * may inherit another user's access named by ZEPHUSERINHERIT.
 */
#include "server/api_logon.h"
#include "server/tcp_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "runtime/program.h"
#include "server/api_control.h"
#include "server/code_tables.h"
#include "server/functions.h"
#include "server/kerberos_sso.h"
#include "server/records/byte_order.h"
#include "text/clock.h"
#include "text/format.h"

namespace {

using L = ZEPH10LogonLayout;
using U = ZEPH10UserRecordLayout;
using S = ZEPH10ServerIdentityLayout;

// A null text is written as an empty one, so callers may pass null fields unchanged.
void PutText(uint8_t* field, size_t width, const char* text) {
    zeph10::PutText(field, width, text ? std::string_view(text) : std::string_view());
}

// "%s (%s)" with the dotted address and the name a reverse lookup finds, or the address alone.
std::string DescribeAddress(const uint8_t* networkOrder) {
    struct sockaddr_in address = {};
    address.sin_family = AF_INET;
    std::memcpy(&address.sin_addr, networkOrder, 4);
    char dotted[INET_ADDRSTRLEN] = "0.0.0.0";
    inet_ntop(AF_INET, &address.sin_addr, dotted, sizeof dotted);
    char host[NI_MAXHOST];
    if (getnameinfo(reinterpret_cast<struct sockaddr*>(&address), sizeof address, host, sizeof host, nullptr, 0,
                    NI_NAMEREQD) == 0)
        return std::string(dotted) + " (" + host + ")";
    return dotted;
}

}  // namespace

// A zone "without daylight-saving rules" is one whose clocks do not change this year: the C
// library's `daylight` also counts changes long past, so both halves of the year are asked.
int8_t ZEPH10API_TimeZoneByte() {
    tzset();
    time_t now = OBQClock_Now();
    struct tm today {};
    // A clock that gmtime_r cannot convert gives 0.
    if (!gmtime_r(&now, &today)) return 0;
    struct tm probe[2] {};
    long standardEast = 0;
    bool changes = false, found = false;
    for (int half = 0; half < 2; ++half) {
        struct tm when {};
        when.tm_year = today.tm_year;
        // Noon UTC on 1 January and 1 July, so that one probe falls in each half of the year.
        when.tm_mon = half ? 6 : 0;
        when.tm_mday = 1;
        when.tm_hour = 12;
        time_t t = timegm(&when);
        if (!localtime_r(&t, &probe[half])) return 0;
        if (probe[half].tm_isdst > 0) changes = true;
        else if (!found) {
            standardEast = probe[half].tm_gmtoff;
            found = true;
        }
    }
    // The result is 0 unless one probe is in daylight time and the other is not. With the standard
    // offset in seconds divided by 600, an offset of +3600 gives 6 and −18000 gives −30.
    if (!changes || !found) return 0;
    return static_cast<int8_t>(standardEast / 600);
}

const uint8_t* ZEPH10API_HashPassword(const char* text) {
    // One buffer per thread: sessions that log on side by side each get their own digest.
    thread_local uint8_t digest[16];
    std::memset(digest, 0, sizeof digest);
    if (!text) text = "";
    size_t length = std::strlen(text);
    // Exactly 32 upper-case hex digits are taken as a digest already made and decoded pair by pair
    // ("0A…" gives a first byte of 0x0A). Lower-case hex, or any other length, is hashed like an
    // ordinary password.
    if (length == 32 && std::strspn(text, "0123456789ABCDEF") == 32) {
        auto value = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        for (size_t i = 0; i < 16; ++i) digest[i] = static_cast<uint8_t>(value(text[2 * i]) << 4 | value(text[2 * i + 1]));
        return digest;
    }
    unsigned int size = 0;
    // Any other text, the empty text included, becomes its MD5 digest.
    EVP_Digest(text, length, digest, &size, EVP_md5(), nullptr);
    return digest;
}

int ZEPH10API_KerberosSSO(ZEPH10APIControl& control, const char* target) {
    return ZEPH10Kerberos_SingleSignOn(control, target);
}

int ZEPH10API_Logon(ZEPH10APIControl& control, const char* user, const char* password, uint16_t program,
                    uint8_t* userRecord) {
    char text[ZEPH10_CODE_TEXT_SIZE];
    control.Trace("Program(%s)", ZEPH10API_ProgramName(program, text));
    if (control.log) {
        control.log->Message(OBQ_NORMAL, 0, "Logging on to Spoolmark Server");
        // The plain-password flag set here stays in control.flags for later logons on the same
        // record.
        if (!(control.flags & ZEPH10API_PLAIN_PASSWORD) && std::getenv("ZEPHNOMD5"))
            control.flags |= ZEPH10API_PLAIN_PASSWORD;
    }

    // Single sign-on: ZEPHKERBEROS names the target ("." for the default one), or flag 0x4 asks
    // for the default target.
    bool singleSignOn = false;
    if (const char* kerberos = std::getenv("ZEPHKERBEROS")) {
        singleSignOn = true;
        // A zero result from single sign-on ends the logon with the SSO failure code before
        // anything is sent; a target of "." is passed on as the empty default target.
        if (!ZEPH10API_KerberosSSO(control, std::strcmp(kerberos, ".") == 0 ? "" : kerberos))
            return ZEPH10API_RC_SSO_FAILED;
    } else if (control.flags & ZEPH10API_KERBEROS) {
        singleSignOn = true;
        if (!ZEPH10API_KerberosSSO(control, "")) return ZEPH10API_RC_SSO_FAILED;
    }

    uint8_t payload[L::kSize] = {};
    if (!user) user = "";
    if (!password) password = "";
    // Under single sign-on the user and password fields stay all zero.
    if (!singleSignOn) {
        // A user name containing '@' goes into the principal field, and any other name goes into
        // the user-id field.
        if (std::strchr(user, '@'))
            PutText(payload + L::kPrincipal, L::kPrincipalWidth, user);
        else
            PutText(payload + L::kUserId, L::kUserIdWidth, user);
        // Plain mode writes the password into both password fields and sets the plain-password
        // logon flag, stored little-endian like the other multi-byte payload fields.
        if (control.flags & ZEPH10API_PLAIN_PASSWORD) {
            PutText(payload + L::kPassword, L::kPasswordWidth, password);
            PutText(payload + L::kPlainPassword, L::kPlainPasswordWidth, password);
            zeph10::PutLE32(payload + L::kLogonFlags, L::kPlainPasswordFlag);
        } else {
            std::memcpy(payload + L::kPassword, ZEPH10API_HashPassword(password), L::kPasswordWidth);
        }
    }
    zeph10::PutLE16(payload + L::kProgram, program);
    payload[L::kProtocolVersion] = ZEPH10API_PROTOCOL_VERSION;
    payload[L::kTimeZone] = static_cast<uint8_t>(ZEPH10API_TimeZoneByte());

    ZEPH10APIRequest request =
        ZEPH10Function_Request(ZEPH10FN_LOGON, payload, L::kSize, 0, control.logonOptionArgument);
    ZEPH10APIReplyPtr reply = control.Request(control, request);
    // The password has done its work: it does not stay in memory longer than needed.
    OPENSSL_cleanse(payload, sizeof payload);

    // On a refused logon the connection is shut down, and the result is what FreeReply returns for
    // the reply.
    if (reply->returnCode != 0) {
        if (control.log)
            control.log->Message(OBQ_WARNING, 0, "Logon failed: %s", ZEPH10API_ReturnCodeText(reply->returnCode, text));
        OBQTCPClient_Shutdown(control);
        return ZEPH10API_FreeReply(reply);
    }

    control.userRecord.fill(0);
    // A shorter reply leaves the rest of the 64-byte record zero, and a longer one is cut to 64
    // bytes. A caller's buffer must hold 64 bytes.
    size_t kept = reply->payload.size() < ZEPH10API_USER_RECORD_SIZE ? reply->payload.size() : ZEPH10API_USER_RECORD_SIZE;
    if (kept) std::memcpy(control.userRecord.data(), reply->payload.data(), kept);
    if (userRecord) std::memcpy(userRecord, control.userRecord.data(), ZEPH10API_USER_RECORD_SIZE);
    ZEPH10API_FreeReply(reply);

    // The server's identity is asked for before the user record is shown: when that reply does
    // not even arrive whole (or does not decipher), the Logon reply cannot be trusted either, and
    // the session is over.
    uint8_t identityCode = 0;
    // An empty identity vector means there is no buffer, and ID-Server is not asked. A failing
    // code other than send or receive failure leaves the buffer as it was and the logon still
    // succeeds.
    if (!control.serverIdentity.empty()) {
        ZEPH10APIRequest identify = ZEPH10Function_Request(ZEPH10FN_ID_SERVER);
        ZEPH10APIReplyPtr identity = control.Request(control, identify);
        identityCode = identity->returnCode;
        if (identityCode == 0) {
            std::fill(control.serverIdentity.begin(), control.serverIdentity.end(), 0);
            size_t n = identity->payload.size() < control.serverIdentity.size() ? identity->payload.size()
                                                                                 : control.serverIdentity.size();
            if (n) std::memcpy(control.serverIdentity.data(), identity->payload.data(), n);
        }
        ZEPH10API_FreeReply(identity);
    }
    // Both copies of the user record are cleared, so nothing from the doubted Logon reply stays
    // behind.
    if (identityCode == ZEPH10API_RC_RECEIVE_FAILED || identityCode == ZEPH10API_RC_SEND_FAILED) {
        control.userRecord.fill(0);
        if (userRecord) std::memset(userRecord, 0, ZEPH10API_USER_RECORD_SIZE);
        if (control.log)
            control.log->Message(OBQ_WARNING, 0, "Logon failed: %s", ZEPH10API_ReturnCodeText(identityCode, text));
        OBQTCPClient_Shutdown(control);
        return identityCode;
    }
    if (control.log) {
        // The previous logon time is read as 32-bit little-endian seconds, and the previous
        // address as four bytes in network order.
        time_t previous = static_cast<time_t>(zeph10::GetLE32(control.userRecord.data() + U::kPreviousLogonTime));
        std::string when = OBQFormat_Time(previous, "%A, %B %d, %Y - %H:%M:%S");
        std::string where = DescribeAddress(control.userRecord.data() + U::kPreviousLogonAddress);
        control.log->Message(OBQ_NORMAL, 0, "Last Logon was at %s from %s", when.c_str(), where.c_str());
    }

    // Without a log the logon ends here with 0, so no access inheritance is ever attempted.
    if (!control.log) return 0;
    if (!control.serverIdentity.empty())
        control.log->Message(OBQ_NORMAL, 0, "Welcome to Server: %.*s", static_cast<int>(S::kNameWidth),
                             reinterpret_cast<const char*>(control.serverIdentity.data() + S::kName));
    else
        control.log->Message(OBQ_WARNING, 0, "Failed to get mempry to ID server so connected, but Server-ID is unknown");

    const char* inherit = std::getenv("ZEPHUSERINHERIT");
    if (!inherit) return 0;
    // When the user record's inherit bit is clear the request is not sent, and the logon still
    // returns 0.
    if (!(control.userRecord[U::kInheritByte] & U::kInheritBit)) {
        control.log->Message(OBQ_ERROR, 0, "This user does not allow access inheretence");
        return 0;
    }
    using I = ZEPH10InheritAccessLayout;
    uint8_t other[I::kSize] = {};
    PutText(other + I::kUserId, I::kUserIdWidth, inherit);
    ZEPH10APIRequest inheritRequest = ZEPH10Function_Request(ZEPH10FN_INHERIT_ACCESS, other, sizeof other);
    ZEPH10APIReplyPtr inherited = control.Request(control, inheritRequest);
    // The inherit request's result becomes the result of the whole logon.
    int code = ZEPH10API_FreeReply(inherited);
    if (code == 0)
        control.log->Message(OBQ_EVENT, 0, "This User has now inheritted the access of User-ID: %s", inherit);
    else
        control.log->Message(OBQ_ERROR, 0, "Failed to inherit the access of User-ID: %s", inherit);
    return code;
}
