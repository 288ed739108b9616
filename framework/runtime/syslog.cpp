/*
 * Sends single lines to a syslog collector over UDP through one process-wide client.
 * OBQSyslog_Open picks the port (ZEPHSYSLOGPORT, then the syslog service entry, then 514) and the
 * host (ZEPHSYSLOGHOST, then the name sysloghost, then loopback), binds a datagram socket and
 * fixes the longest line. OBQSyslog_Send opens the client itself when needed, puts a header with
 * priority, local time, host name, tag and thread id before the text, and sends one datagram per
 * line. OBQSyslog_Close drops the socket, so the next Send opens afresh.
 */
#include "runtime/syslog.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "text/clock.h"

namespace {

struct SyslogClient {
    bool open = false;
    int socket = -1;
    sockaddr_in destination{};
    // Longest datagram sent, header included; set at open to at most 1024 bytes.
    size_t maximum = 0;
    std::string localName;
    std::string tag;
    unsigned facility = 8;
    // First number in the brackets after the tag; reset to 0 on every open.
    uint32_t processField = 0;
};

SyslogClient& client() {
    static SyslogClient c;
    return c;
}

bool resolve(const char* host, in_addr* out) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &result) != 0 || !result) return false;
    *out = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

void giveUp(SyslogClient& c) {
    if (c.socket >= 0) close(c.socket);
    c.socket = -1;
    c.open = false;
}

}  // namespace

void OBQSyslog_Open(const char* tag, unsigned facility) {
    SyslogClient& c = client();
    // A failed open returns with open still false, so the next Send tries the whole setup again.
    if (c.open) return;
    c.processField = 0;
    c.facility = facility ? facility : 8;

    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return;
    // The host name in each header is cut to its first 15 characters.
    c.localName.assign(name, strnlen(name, 15));

    unsigned port = 514;
    if (const char* p = getenv("ZEPHSYSLOGPORT")) {
        port = unsigned(strtoul(p, nullptr, 10));
    } else if (servent* s = getservbyname("syslog", "udp")) {
        port = ntohs(uint16_t(s->s_port));
    }

    in_addr address{};
    const char* host = getenv("ZEPHSYSLOGHOST");
    if (!(host && resolve(host, &address)) && !resolve("sysloghost", &address)) {
        address.s_addr = htonl(INADDR_LOOPBACK);
    }
    c.destination = {};
    c.destination.sin_family = AF_INET;
    c.destination.sin_port = htons(uint16_t(port));
    c.destination.sin_addr = address;

    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    // Up to 101 tries; binding to port 0 on any address lets the system choose the local port, and
    // the thread yields between tries.
    for (int attempt = 0; attempt <= 100; ++attempt) {
        c.socket = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (c.socket < 0) return giveUp(c);
        if (bind(c.socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) break;
        close(c.socket);
        c.socket = -1;
        if (attempt == 100) return giveUp(c);
        sched_yield();
    }

    // The largest UDP datagram; it must leave room for the header after tag and name.
    size_t maximum = 65507;
    c.tag = tag ? tag : "";
    // Gives up when tag and name leave fewer than 64 bytes of the datagram for the rest of the
    // header.
    if (maximum < c.tag.size() + c.localName.size() + 64) return giveUp(c);
    c.maximum = maximum > 1024 ? 1024 : maximum;
    c.open = true;
}

void OBQSyslog_Send(int priority, const char* text) {
    SyslogClient& c = client();
    if (!c.open) {
        // The facility bits of the priority choose the facility for an implicit open: priority 27
        // gives 27 & 0x3F8 = 24, and priority 3 has none, so 8 is used.
        unsigned facility = unsigned(priority) & 0x3F8;
        OBQSyslog_Open(nullptr, facility ? facility : 8);
    }
    if (!c.open) return;
    // A priority without facility bits gets the client's: severity 3 with facility 8 is sent as
    // <11>.
    if ((priority & 0x3F8) == 0) priority |= int(c.facility);

    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    time_t now = OBQClock_Now();
    tm local{};
    localtime_r(&now, &local);
    char header[512];
    snprintf(header, sizeof header, "<%d>%s %2d %02d:%02d:%02d %s %s[%lu-%lu]: ", priority, months[local.tm_mon],
             local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, c.localName.c_str(), c.tag.c_str(),
             static_cast<unsigned long>(c.processField), static_cast<unsigned long>(syscall(SYS_gettid)));
    std::string line = header;
    line += text ? text : "";
    // Cut to the limit first, then at the first newline or carriage return, so each datagram
    // carries exactly one line; find returning npos keeps the whole string.
    if (line.size() > c.maximum) line.resize(c.maximum);
    line = line.substr(0, line.find('\n'));
    line = line.substr(0, line.find('\r'));
    sendto(c.socket, line.data(), line.size(), 0, reinterpret_cast<sockaddr*>(&c.destination), sizeof c.destination);
}

void OBQSyslog_Close() { giveUp(client()); }
