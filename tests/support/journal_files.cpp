/*
 * Finds and reads the journals a program run leaves, compares the catalogue the emulator started
 * from with the one it saved, and changes a volume over a session of its own. Journal paths come
 * either from listing a directory or from the "Journal written to" line of a run's log, and
 * readJournal parses each file through python3. catalogueDifferences keys volumes and attributes
 * by their customer, media and volume identifiers, so order in the documents does not matter.
 */
#include "support/journal_files.h"

#include <dirent.h>

#include <algorithm>
#include <map>

#include "server/api_control.h"
#include "server/api_logon.h"
#include "server/records/volume.h"
#include "volumes/volume_read_update.h"

namespace testsupport {

// Only names longer than the suffix count, so an entry named exactly "-journal.jsonl" is skipped.
// A directory that cannot be opened yields an empty list, not an error.
std::vector<std::string> journalFiles(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            const std::string suffix = "-journal.jsonl";
            if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
                out.push_back(dir + "/" + name);
        }
        closedir(d);
    }
    // Sorting full paths with one shared directory prefix orders them by file name.
    std::sort(out.begin(), out.end());
    return out;
}

// Takes the rest of the first log line that holds the marker, so any text after the path on that
// line becomes part of the returned path.
std::string journalOfRun(const RunResult& run) {
    const std::string marker = "Journal written to ";
    for (const std::string& line : logLines(run.err)) {
        const size_t at = line.find(marker);
        if (at != std::string::npos) return line.substr(at + marker.size());
    }
    return std::string();
}

std::vector<Json> readJournal(const std::string& path, std::string* error) {
    static const char* const kRead = R"(
import json, sys
with open(sys.argv[1], encoding='ascii') as f:
    for line in f:
        print(json.dumps(json.loads(line), sort_keys=True))
)";
    // Any line python cannot parse, or a file that is not ASCII, makes the interpreter exit
    // nonzero, and then nothing at all is returned.
    const RunResult r = run({"python3", "-c", kRead, path});
    std::vector<Json> out;
    if (r.exitCode != 0) {
        if (error) *error = r.err;
        return out;
    }
    // Each printed line is one journal line re-serialised with sorted keys; parseJson gives null
    // for any it cannot read.
    for (const std::string& line : lines(r.out)) out.push_back(parseJson(line));
    return out;
}

namespace {

std::string VolumeKey(const cJSON* v) {
    // E.g. customer "C1", media "M1", volume "V7" gives "C1.M1.V7"; missing members give empty
    // parts such as "..V7".
    return jsonString(v, "customer_id") + "." + jsonString(v, "media_id") + "." + jsonString(v, "volume_id");
}

std::map<std::string, const cJSON*> Volumes(const cJSON* catalogue) {
    std::map<std::string, const cJSON*> out;
    const cJSON* v = nullptr;
    // Two volumes with the same key keep only the later one in the map.
    cJSON_ArrayForEach(v, cJSON_GetObjectItemCaseSensitive(catalogue, "volumes")) out[VolumeKey(v)] = v;
    return out;
}

// Attributes with a value (an empty one reads as none).
std::map<std::string, std::string> Attributes(const cJSON* catalogue) {
    std::map<std::string, std::string> out;
    const cJSON* a = nullptr;
    cJSON_ArrayForEach(a, cJSON_GetObjectItemCaseSensitive(catalogue, "attributes")) {
        const std::string value = jsonString(a, "value");
        const cJSON* number = cJSON_GetObjectItemCaseSensitive(a, "number");
        if (!value.empty())
            out[VolumeKey(a) + "#" + std::to_string(number ? number->valueint : -1)] = value;
    }
    return out;
}

}  // namespace

std::vector<std::string> catalogueDifferences(const cJSON* original, const cJSON* saved,
                                              std::vector<std::string>* added) {
    std::vector<std::string> out;
    if (!original || !saved) return {"no catalogue to compare"};
    const auto before = Volumes(original), after = Volumes(saved);
    for (const auto& [key, volume] : before) {
        const auto found = after.find(key);
        if (found == after.end()) {
            out.push_back("volume " + key + " is gone");
        } else if (!cJSON_Compare(volume, found->second, true)) {
            char* was = cJSON_PrintUnformatted(volume);
            char* is = cJSON_PrintUnformatted(found->second);
            out.push_back("volume " + key + " was " + was + ", is " + is);
            cJSON_free(was);
            cJSON_free(is);
        }
    }
    for (const auto& [key, volume] : after)
        if (!before.count(key) && added) added->push_back(key);
    const auto attributesBefore = Attributes(original), attributesAfter = Attributes(saved);
    for (const auto& [key, value] : attributesBefore) {
        const auto found = attributesAfter.find(key);
        if (found == attributesAfter.end() || found->second != value)
            out.push_back("attribute " + key + " was \"" + value + "\", is \"" +
                          (found == attributesAfter.end() ? std::string() : found->second) + "\"");
    }
    for (const auto& [key, value] : attributesAfter)
        if (!attributesBefore.count(key)) out.push_back("attribute " + key + " is new: \"" + value + "\"");
    return out;
}

bool setTargetByHand(const E2EServer& server, const std::string& customer, const std::string& media,
                     const std::string& volume, const std::string& repository) {
    ZEPH10APIControl api;
    ZEPH10API_Init(&api);
    // Logs on with the same user and password that E2EServer uses by default; if connecting fails,
    // the logon is not tried.
    bool ok = ZEPH10API_Connect(api, server.host().c_str(), server.port().c_str()) == 0 &&
              ZEPH10API_Logon(api, "batch", "spoolmark", 63, nullptr) == 0;
    ZEPH10VolumeBody body;
    ok = ok && ZEPH10Volume_Read(api, customer.c_str(), media.c_str(), volume.c_str(), body) == 0;
    if (ok) {
        ZEPH10VolumeUpdateBuffer buffer = ZEPH10VolumeUpdateBuffer::FromBody(customer, media, volume, body);
        buffer.setTargetRepository(repository);
        ok = ZEPH10Volume_Update(api, buffer) == 0;
    }
    // Close is called even when connecting, logging on, reading or updating failed.
    ZEPH10API_Close(api);
    return ok;
}

}  // namespace testsupport
