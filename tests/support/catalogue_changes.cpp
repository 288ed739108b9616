/*
 * Compares the catalogue the emulator saved after a run with the one it started from, against
 * expectation files. Volumes and attributes are each indexed by a "customer.media.volume" key
 * (attributes add "#number"), and the expected files are folded over the original to build what
 * the saved catalogue must hold. Every mismatch becomes one line of text, and an empty result
 * means the changes matched. WaitUntilServing and CanonicalCatalogue produce the baseline: an
 * emulator started with no requests, stopped only after it is known to be serving, so that its
 * saved file shows every field written out.
 */
#include "support/catalogue_changes.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

namespace {

bool Exists(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

// Example: customer ACME, media LTO4, volume A00001 gives "ACME.LTO4.A00001"; with withNumber and
// number 3 it gives "ACME.LTO4.A00001#3", and "#-1" when number is absent or not numeric.
std::string Key(const cJSON* o, bool withNumber) {
    std::string key = jsonString(o, "customer_id") + "." + jsonString(o, "media_id") + "." + jsonString(o, "volume_id");
    if (withNumber) {
        const cJSON* n = cJSON_GetObjectItemCaseSensitive(o, "number");
        key += "#" + std::to_string(cJSON_IsNumber(n) ? static_cast<long long>(n->valuedouble) : -1);
    }
    return key;
}

// A JSON value as text, so that expectations can be written without types.
std::string Text(const cJSON* item) {
    // Missing fields read "<missing>", strings read as they are, numbers read as integers (the
    // fraction is dropped), and anything else is printed as compact JSON.
    if (!item) return "<missing>";
    if (cJSON_IsString(item)) return item->valuestring;
    if (cJSON_IsNumber(item)) {
        std::ostringstream s;
        s << static_cast<long long>(item->valuedouble);
        return s.str();
    }
    char* printed = cJSON_PrintUnformatted(item);
    std::string out = printed ? printed : "";
    cJSON_free(printed);
    return out;
}

// Lets "flags" compare without regard to order: "SR" and "RS" both become "RS".
std::string Sorted(std::string letters) {
    std::sort(letters.begin(), letters.end());
    return letters;
}

// Keyed map of one catalogue list; if two entries share a key, the later one replaces the earlier.
std::map<std::string, const cJSON*> Index(const cJSON* catalogue, const char* list, bool withNumber) {
    std::map<std::string, const cJSON*> out;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(catalogue, list)) out[Key(item, withNumber)] = item;
    return out;
}

}  // namespace

// Connects, half-closes the write side, then polls up to 50 times at 100 ms each (about 5 s) until
// a read returns end of file or an error, which means the emulator closed the connection. Data
// that arrives instead is consumed and the wait goes on.
bool WaitUntilServing(const E2EServer& server) {
    if (!server.ok()) return false;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(std::stoi(server.port())));
    inet_pton(AF_INET, server.host().c_str(), &address.sin_addr);
    bool served = false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        ::shutdown(fd, SHUT_WR);
        // The emulator closes its side only after serving the connection from its accept loop.
        for (int waited = 0; waited < 50 && !served; ++waited) {
            pollfd p = {fd, POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char byte;
            served = ::read(fd, &byte, 1) <= 0;
        }
    }
    ::close(fd);
    return served;
}

// Results are cached in a function-static map keyed by path; only successes are stored, so a
// failed attempt starts a new emulator on the next call.
const cJSON* CanonicalCatalogue(const std::string& path) {
    static std::map<std::string, Json> known;
    auto it = known.find(path);
    if (it != known.end()) return it->second.get();
    E2EServer server(path);
    // savedCatalogue stops the emulator before reading the file, so waiting for the accept loop
    // first is what makes the stop save.
    Json saved = WaitUntilServing(server) ? server.savedCatalogue() : Json();
    if (!saved) return nullptr;  // tried again by the next caller
    return (known[path] = std::move(saved)).get();
}

// Returns early with a single message when either catalogue is null.
std::vector<std::string> CatalogueChanges(const cJSON* original, const cJSON* saved,
                                          const std::string& expectedVolumesPath,
                                          const std::string& expectedAttributesPath) {
    std::vector<std::string> failures;
    if (!original) return {"the original catalogue could not be read back from the emulator"};
    if (!saved) return {"the emulator saved no catalogue after the run"};

    // Volumes: the original with the expected values put in, key by key.
    std::map<std::string, std::map<std::string, std::string>> expected;
    // Example line "ACME LTO4 A00001 flags=RS loc=" gives {flags: "RS", loc: ""}; a pair without
    // '=' uses the whole word as the key and an empty value. Lines that are blank or begin with
    // '#' are skipped.
    if (Exists(expectedVolumesPath))
        for (const std::string& line : lines(readFile(expectedVolumesPath))) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            std::string customer, media, volume, pair;
            in >> customer >> media >> volume;
            auto& values = expected[customer + "." + media + "." + volume];
            while (in >> pair) {
                size_t eq = pair.find('=');
                values[pair.substr(0, eq)] = eq == std::string::npos ? "" : pair.substr(eq + 1);
            }
        }
    const auto before = Index(original, "volumes", false);
    const auto after = Index(saved, "volumes", false);
    // Only volumes in the saved catalogue are walked here; those that vanished, and expected ones
    // never saved, are reported by the two loops after it.
    for (const auto& [key, volume] : after) {
        auto want = expected.find(key);
        auto old = before.find(key);
        if (old == before.end() && want == expected.end()) {
            failures.push_back("volume " + key + " was added");
            continue;
        }
        const cJSON* field = nullptr;
        // The loop covers the saved volume's fields: a listed expected value wins, otherwise the
        // original's value is used (reading "<missing>" if the original lacks the field).
        cJSON_ArrayForEach(field, volume) {
            std::string name = field->string;
            std::string got = Text(field);
            std::string wanted;
            if (want != expected.end() && want->second.count(name)) {
                wanted = want->second.at(name);
            } else if (old != before.end()) {
                wanted = Text(cJSON_GetObjectItemCaseSensitive(old->second, name.c_str()));
            } else {
                continue;  // a new volume: only the listed values are checked
            }
            if (name == "flags" ? Sorted(got) != Sorted(wanted) : got != wanted)
                failures.push_back("volume " + key + " " + name + " is " + got + ", expected " + wanted);
        }
    }
    for (const auto& [key, volume] : before)
        if (!after.count(key)) failures.push_back("volume " + key + " disappeared");
    for (const auto& [key, values] : expected)
        if (!after.count(key)) failures.push_back("expected volume " + key + " is not in the saved catalogue");

    // Attributes: the original values with the expected ones added or replaced.
    std::map<std::string, std::string> attributes;
    // The baseline is the original's attributes; the expected file then adds to it or overrides it
    // key by key.
    for (const auto& [key, a] : Index(original, "attributes", true)) attributes[key] = jsonString(a, "value");
    if (Exists(expectedAttributesPath))
        for (const std::string& line : lines(readFile(expectedAttributesPath))) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            std::string customer, media, volume, number;
            in >> customer >> media >> volume >> number;
            std::string value;
            std::getline(in, value);
            if (!value.empty() && value[0] == ' ') value.erase(0, 1);
            attributes[customer + "." + media + "." + volume + "#" + number] = value;
        }
    std::map<std::string, std::string> got;
    for (const auto& [key, a] : Index(saved, "attributes", true)) got[key] = jsonString(a, "value");
    for (const auto& [key, value] : attributes) {
        auto g = got.find(key);
        if (g == got.end())
            failures.push_back("attribute " + key + " missing, expected \"" + value + "\"");
        else if (g->second != value)
            failures.push_back("attribute " + key + " is \"" + g->second + "\", expected \"" + value + "\"");
    }
    // Any saved attribute that is neither original nor expected counts as added.
    for (const auto& [key, value] : got)
        if (!attributes.count(key)) failures.push_back("attribute " + key + " was added: \"" + value + "\"");
    return failures;
}

}  // namespace testsupport
