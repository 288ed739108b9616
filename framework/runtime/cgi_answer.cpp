#include "runtime/cgi_answer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

// Error lines kept for a failure answer, and the length of each: the answer stays short and
// the full log is the web server's error log.
constexpr size_t kMaxErrorLines = 20;
constexpr size_t kMaxErrorLine = 400;

enum class State {
    kOpen,          // nothing answered yet
    kStreaming,     // a streamed body is being written
    kStreamEnded,   // the streamed body is complete
    kDocument,      // a document report holds the answer and has not sent it
    kAnswered,      // the answer is complete
};

struct Answer {
    State state = State::kOpen;
    const void* owner = nullptr;
    std::string contentType;   // of the streamed body
    std::vector<const void*> open;  // streamed reports in the body that have not ended
    std::mutex errorLock;      // error lines may come from any thread that logs
    std::vector<std::string> errors;
    size_t moreErrors = 0;
};

Answer& TheAnswer() {
    static Answer answer;
    return answer;
}

// Standard output leads nowhere from now on: a report or library that still writes cannot
// add to an answer that is complete.
void CloseStandardOutput() {
    fflush(stdout);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    dup2(nowhere, STDOUT_FILENO);
    close(nowhere);
}

// A plain-text answer of `body` with its exact length, after the status line when one is given.
std::string PlainAnswer(const char* status, const std::string& body) {
    std::string text = status ? std::string("Status: ") + status + "\r\n" : std::string();
    text += "Content-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    return text + body;
}

void Send(const std::string& text) {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

}  // namespace

bool OBQCgiAnswer_Active() { return getenv("REQUEST_URI") != nullptr; }

OBQCgiPart OBQCgiAnswer_BeginStream(const void* part, std::string_view contentType) {
    Answer& answer = TheAnswer();
    switch (answer.state) {
        case State::kOpen:
            answer.state = State::kStreaming;
            answer.owner = part;
            answer.contentType.assign(contentType);
            answer.open.assign(1, part);
            return OBQCgiPart::kOwner;
        case State::kStreaming:
            if (answer.contentType != contentType) return OBQCgiPart::kLeftOut;
            answer.open.push_back(part);
            return OBQCgiPart::kJoined;
        default:
            return OBQCgiPart::kLeftOut;
    }
}

bool OBQCgiAnswer_EndStream(const void* part) {
    Answer& answer = TheAnswer();
    if (answer.state != State::kStreaming) return false;
    for (auto it = answer.open.begin(); it != answer.open.end(); ++it) {
        if (*it != part) continue;
        answer.open.erase(it);
        if (!answer.open.empty()) return false;
        answer.state = State::kStreamEnded;
        return true;
    }
    return false;
}

OBQCgiPart OBQCgiAnswer_ClaimDocument(const void* part) {
    Answer& answer = TheAnswer();
    if (answer.state == State::kOpen) {
        answer.state = State::kDocument;
        answer.owner = part;
        return OBQCgiPart::kOwner;
    }
    if (answer.state == State::kDocument && answer.owner == part) return OBQCgiPart::kOwner;
    return OBQCgiPart::kLeftOut;
}

bool OBQCgiAnswer_MaySendDocument(const void* part) {
    const Answer& answer = TheAnswer();
    return answer.state == State::kDocument && answer.owner == part;
}

void OBQCgiAnswer_DocumentSent(const void* part) {
    Answer& answer = TheAnswer();
    if (answer.state != State::kDocument || answer.owner != part) return;
    answer.state = State::kAnswered;
}

std::string OBQCgiAnswer_DocumentHeaders(std::string_view contentType, std::string_view path, size_t size) {
    const size_t slash = path.find_last_of('/');
    if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
    // A quoted-string cannot hold a quote, a backslash or a line break as they are.
    std::string name;
    for (char c : path) name += (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 32) ? '_' : c;
    std::string headers = "Content-type: ";
    headers.append(contentType.data(), contentType.size());
    headers += "\r\nContent-disposition: attachment; filename=\"" + name + "\"\r\n";
    headers += "Content-Length: " + std::to_string(size) + "\n\r\n";
    return headers;
}

void OBQCgiAnswer_NoteError(std::string_view line) {
    if (!OBQCgiAnswer_Active()) return;
    Answer& answer = TheAnswer();
    std::lock_guard<std::mutex> hold(answer.errorLock);
    if (answer.errors.size() >= kMaxErrorLines) {
        ++answer.moreErrors;
        return;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    answer.errors.emplace_back(line.substr(0, kMaxErrorLine));
}

void OBQCgiAnswer_Finish(const char* programName, unsigned returnCode) {
    if (!OBQCgiAnswer_Active()) return;
    Answer& answer = TheAnswer();
    // A streamed body has its headers out: its status cannot change any more.
    if (answer.state == State::kStreaming || answer.state == State::kStreamEnded || answer.state == State::kAnswered)
        return;
    const std::string name = programName && *programName ? programName : "The program";
    std::string text;
    if (returnCode != 0) {
        std::string lines = name + " ended with RC=" + std::to_string(returnCode) + " (Failure).\n";
        {
            std::lock_guard<std::mutex> hold(answer.errorLock);
            for (const std::string& line : answer.errors) lines += line + "\n";
            if (answer.moreErrors)
                lines += "(" + std::to_string(answer.moreErrors) + " more error lines are in the log)\n";
        }
        text = PlainAnswer("500 Internal Server Error", lines);
    } else {
        text = PlainAnswer(nullptr, name + " ended with RC=0 (Success) and sent no report.\n");
    }
    answer.state = State::kAnswered;
    Send(text);
    CloseStandardOutput();
}

void OBQCgiAnswer_Reset() {
    Answer& answer = TheAnswer();
    answer.state = State::kOpen;
    answer.owner = nullptr;
    answer.contentType.clear();
    answer.open.clear();
    std::lock_guard<std::mutex> hold(answer.errorLock);
    answer.errors.clear();
    answer.moreErrors = 0;
}
