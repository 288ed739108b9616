// The HTTP answer of a run in CGI mode (REQUEST_URI set). A web server takes one answer from a
// CGI program: header lines, a blank line and one body. The reports of the run and the end of
// the run give it through here, so that every request gets exactly one complete answer:
//
//  - The first report that writes its first header takes the answer. A form written as it comes
//    (text, CSV, HTML, JSON) sends its headers at once; the reports that begin while it is still
//    open go on in the same body without headers of their own. A report that begins after the
//    body has ended, and any further document (PDF, workbook: documents cannot be joined), is
//    left out of the answer and told in the log.
//  - A document form sends its headers only together with its bytes, at its Close, so that a
//    run that fails before then still answers with its failure.
//  - A run that reaches End without having answered answers there: "Status: 500" with its error
//    lines as plain text when it failed, a short plain text when it succeeded without a report.
//    After that answer nothing more reaches the web server.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// How a report takes part in the answer.
enum class OBQCgiPart {
    kOwner,    // it gives the answer: its headers, then its body
    kJoined,   // its output goes on in the owner's body, without headers
    kLeftOut,  // it has no place in the answer and writes nothing there
};

// True when the process runs as a CGI program.
bool OBQCgiAnswer_Active();

// A report written as it comes begins with the content type given. `part` identifies the report.
OBQCgiPart OBQCgiAnswer_BeginStream(const void* part, std::string_view contentType);
// A streamed report ends; true when it was the last one open, which then ends the body (the
// closing tags of an HTML document).
bool OBQCgiAnswer_EndStream(const void* part);

// A document report (PDF, workbook) asks for the answer at its first header.
OBQCgiPart OBQCgiAnswer_ClaimDocument(const void* part);
// True while `part` holds the answer and its document has not been sent: then it may send it.
bool OBQCgiAnswer_MaySendDocument(const void* part);
// The document has been sent (or could not be made: then End answers with the failure).
void OBQCgiAnswer_DocumentSent(const void* part);

// The header lines of a document of `size` bytes: its content type, its file name (the last
// part of `path`, so that no directory of the server shows) and its length, then the blank line.
std::string OBQCgiAnswer_DocumentHeaders(std::string_view contentType, std::string_view path, size_t size);

// Keeps an error line of the run's log for a failure answer (a bounded number of them).
void OBQCgiAnswer_NoteError(std::string_view line);

// The answer of a run that reaches its end without having answered: written to standard output
// and flushed; from then on standard output leads nowhere. Nothing happens outside CGI mode or
// when a report has answered.
void OBQCgiAnswer_Finish(const char* programName, unsigned returnCode);

// Forgets the answer of this process (for tests that run several in one process).
void OBQCgiAnswer_Reset();
