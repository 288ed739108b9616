// A small program of the framework: its descriptor declares the options, the shared opening
// starts, writes the banner and reads an optional configuration file; the work reads an optional
// map file, logs one message of every severity, feeds a progress record and ends through the
// control record. It shows an operator what every program of the suite does before and after its
// own work.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/logon_string.h"
#include "runtime/map_file.h"
#include "runtime/program_descriptor.h"
#include "server/program_session.h"

namespace {

struct Settings {
    std::string configPath, volumeFilter, mapPath, failWith;
    unsigned long waitSeconds = 0;
    int dumpMode = 0, askPassword = 0;
    OBQLogonString logon;
};

OBQProgramDescriptor Descriptor(Settings& s) {
    OBQProgramDescriptor d;
    d.name = "OBQ_RuntimeDemo";
    d.description = "Framework demonstration program";
    d.notice = "(c) Spoolmark framework demonstration";
    d.buildDate = __DATE__;
    d.buildTime = __TIME__;
    d.configurationOption = 'c';
    d.options = {
        OBQOption_ServerRow(&s.logon).Default(""),
        OBQOption_ConfigurationRow(&s.configPath),
        OBQOption_VolumeFilterRow(&s.volumeFilter).Default(""),
        OBQOption::File('m', "Customer Mapping File", &s.mapPath).Meaning("a map file to load"),
        OBQOption::Switch('M', "Dump Mode", &s.dumpMode).Meaning("a switch that does nothing"),
        OBQOption::WholeNumber('w', "Seconds to wait before ending", &s.waitSeconds, 0, 3600)
            .Default("").Argument("seconds").Meaning("seconds to wait, feeding the progress record"),
        OBQOption::Text('x', "Return code to end with, or 'crash'", &s.failWith).Argument("code")
            .Meaning("return code to end with, or crash to end by a crash"),
        OBQOption::Switch('P', "Ask for the password of the logon", &s.askPassword)
            .Meaning("obtain the password of the logon string"),
    };
    d.about = {"Shows what every program of the suite does before and after its own work: the banner, the "
               "options, the configuration file, the message severities and the end-of-run lines."};
    d.exitStatus = {{"0", "The run ended as asked."}, {"1", "Option errors or an unreadable map file."}};
    return d;
}

OBQRunEnd Work(ZEPH10ProgramSession& session, Settings& s) {
    OBQProgram* program = &session.program;
    if (!s.mapPath.empty()) {
        OBQMap map;
        if (!OBQMap_Load(s.mapPath.c_str(), &map)) return OBQRunEnd::End(1);
    }
    if (s.askPassword) {
        if (!session.ObtainPassword()) return OBQRunEnd::End(1);
        program->Message(OBQ_NORMAL, 15, "Password of %zu characters obtained", session.PasswordLength());
    }
    program->Message(OBQ_DETAIL, 10, "A detail line");
    program->Message(OBQ_NORMAL, 11, "An ordinary line");
    program->Message(OBQ_EVENT, 12, "A notable event");
    program->Message(OBQ_WARNING, 13, "A warning");
    for (unsigned long i = 0; i < s.waitSeconds * 10; ++i) {
        usleep(100000);
        program->progress.Add(1);
    }
    if (s.failWith == "crash") raise(SIGSEGV);
    unsigned rc = s.failWith.empty() ? 0 : unsigned(atoi(s.failWith.c_str()));
    if (rc) program->Message(OBQ_ERROR, 14, "Ending with return code %u as asked", rc);
    return OBQRunEnd::End(rc);
}

}  // namespace

int main(int argc, char** argv) {
    return ZEPH10Program_Main(argc, argv, Descriptor, Work);
}
