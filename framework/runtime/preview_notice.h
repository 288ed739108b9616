// The message log's first and last word on a preview run (-N): the run reads, decides, logs and
// reports as a real run does but changes nothing on the Spoolmark Server, and an operator reading
// either end of the log must not take it for a run that did.
#pragma once
#include "runtime/program.h"

class OBQPreviewNotice {
public:
    OBQPreviewNotice(OBQProgram& program, bool preview) : program_(program), preview_(preview) {
        if (preview_) program_.Message(OBQ_EVENT, 0, "Preview run: nothing is changed on the Spoolmark Server");
    }
    ~OBQPreviewNotice() {
        if (preview_) program_.Message(OBQ_EVENT, 0, "Preview run ended: nothing was changed on the Spoolmark Server");
    }
    OBQPreviewNotice(const OBQPreviewNotice&) = delete;
    OBQPreviewNotice& operator=(const OBQPreviewNotice&) = delete;

private:
    OBQProgram& program_;
    bool preview_;
};

// Under a web server a request changes nothing: a program that changes the server runs as a
// preview whatever the form or the command line says, and the log says why.
inline void OBQPreview_ForWebRequest(OBQProgram& program, int& preview) {
    if (!(program.flags & OBQPROG_CGI)) return;
    preview = 1;
    program.Message(OBQ_EVENT, 0, "Web request: this run is a preview (-N) whatever the form or the command line says");
}
