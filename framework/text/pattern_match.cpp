#include "text/pattern_match.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "text/format.h"
#include "text/fuzzy.h"
#include "text/glob_match.h"
#include "text/pattern_lists.h"
#include "text/read_failure.h"

namespace {

// How many list entries are being evaluated right now. While it is not 0, "*LIST:" and "*REG:"
// are plain globs, so a list can never expand another list (or itself). Per thread: the sessions
// of a run (-j) match side by side, and one's list must not turn another's into a glob.
thread_local int listDepth = 0;

class ListDepthGuard {
public:
    ListDepthGuard() { ++listDepth; }
    ~ListDepthGuard() { --listDepth; }
    ListDepthGuard(const ListDepthGuard&) = delete;
    ListDepthGuard& operator=(const ListDepthGuard&) = delete;
};

bool StartsWith(const std::string& s, const char* prefix) { return s.compare(0, strlen(prefix), prefix) == 0; }

// "FUZZY:text[:threshold]". Colons are taken the way strtok takes separators: leading ones are
// skipped, the text ends at the next one, and everything after that is the threshold.
int FuzzyMatch(const std::string& pattern, const char* subject, size_t subjectLength) {
    size_t begin = pattern.find_first_not_of(':', 6);
    if (begin == std::string::npos) return 0;  // no comparison text
    size_t end = pattern.find(':', begin);
    std::string text = pattern.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    long threshold = 101;
    if (end != std::string::npos && end + 1 < pattern.size()) {
        threshold = strtol(pattern.c_str() + end + 1, nullptr, 10);
        if (threshold > INT_MAX) threshold = INT_MAX;
        if (threshold < INT_MIN + 1L) threshold = INT_MIN + 1L;
    }
    if (threshold == 0) return 0;
    const std::string printableText = OBQFormat_Printable(text.c_str(), text.size());
    const std::string printableSubject = OBQFormat_Printable(subject, subjectLength);
    const int score = OBQFuzzy_Score(printableText.c_str(), printableSubject.c_str());
    return score != OBQFUZZY_NO_MATCH && score >= threshold;
}

int RegistryListMatch(const std::string& name, const char* subject, size_t subjectLength) {
    std::string value;
    if (!ZEPH10PatternLists_Lookup(name, &value)) return 0;
    size_t pos = 0;
    while (pos <= value.size()) {
        size_t end = value.find(';', pos);
        if (end == std::string::npos) end = value.size();
        if (end > pos) {
            ListDepthGuard guard;
            if (ZEPH10Pattern_Match(value.c_str() + pos, subject, end - pos, subjectLength)) return 1;
        }
        pos = end + 1;
    }
    return 0;
}

struct FileCloser {
    void operator()(FILE* f) const { fclose(f); }
};

int FileListMatch(const std::string& path, const char* subject, size_t subjectLength) {
    std::unique_ptr<FILE, FileCloser> file(fopen(path.c_str(), "r"));
    if (!file) return 0;
    char piece[1024];  // a longer line is read, and matched, in pieces of 1023 characters
    errno = 0;
    while (fgets(piece, sizeof piece, file.get())) {
        for (char* p = piece; *p; ++p)
            if (*p == '\r' || *p == '\n') *p = '\0';
        ListDepthGuard guard;
        if (ZEPH10Pattern_Match(piece, subject, strlen(piece), subjectLength)) return 1;
        errno = 0;
    }
    // A list that could not be read to its end is not a list without a match: the run is told.
    if (ferror(file.get())) OBQReadFailure_Record("pattern list file", path, errno != 0 ? errno : EIO);
    return 0;
}

}  // namespace

int ZEPH10Pattern_Match(const char* pattern, const char* subject, size_t patternLength, size_t subjectLength) {
    patternLength = pattern ? strnlen(pattern, patternLength) : 0;
    subjectLength = subject ? strnlen(subject, subjectLength) : 0;
    if (patternLength == 0 && subjectLength == 0) return 1;
    if (!subject) subject = "";
    const std::string p(pattern ? pattern : "", patternLength);

    if (patternLength > 6 && StartsWith(p, "FUZZY:")) return FuzzyMatch(p, subject, subjectLength);
    if (listDepth == 0) {
        if (patternLength > 5 && StartsWith(p, "*REG:")) return RegistryListMatch(p.substr(5), subject, subjectLength);
        if (patternLength > 6 && StartsWith(p, "*LIST:")) return FileListMatch(p.substr(6), subject, subjectLength);
    }

    const std::string globPattern = OBQFormat_Printable(p.c_str(), p.size());
    const std::string globSubject = OBQFormat_Printable(subject, subjectLength);
    // fnmatch(FNM_EXTMATCH) semantics in polynomial time (fnmatch itself backtracks exponentially
    // on extended groups). In the C locale fnmatch reports no malformed pattern as an error: it
    // takes unclosed brackets and groups literally or as no match, and so does the glob matcher.
    return OBQGlob_Match(globPattern.data(), globPattern.size(), globSubject.data(), globSubject.size());
}
