// A small program of the framework: it declares an option table, starts, writes its banner,
// reads an optional configuration file and map file, logs one message of every severity,
// feeds a progress record and ends through the control record. It shows an operator what every
// program of the suite does before and after its own work.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/logon_string.h"
#include "runtime/map_file.h"
#include "runtime/options.h"
#include "runtime/program.h"

namespace {
std::string logonValue, configPath, volumeFilter, mapPath, waitSeconds, failWith;
int dumpMode = 0, askPassword = 0;
OBQLogonString logon;
}  // namespace

int main(int argc, char** argv) {
    OBQOption options[] = {
        {'S', "Server", &logonValue, OBQOPT_LOGON, nullptr, nullptr, nullptr, &logon},
        {'c', "Configuration File", &configPath, OBQOPT_COMMAND_LINE_ONLY},
        {'V', "Volume Filter", &volumeFilter},
        {'m', "Customer Mapping File", &mapPath, OBQOPT_COMMAND_LINE_ONLY},
        {'M', "Dump Mode", nullptr, 0, nullptr, &dumpMode},
        {'w', "Seconds to wait before ending", &waitSeconds},
        {'x', "Return code to end with, or 'crash'", &failWith},
        {'P', "Ask for the password of the logon", nullptr, 0, nullptr, &askPassword},
        {0, nullptr},
    };
    OBQProgram* program = OBQProgram_Init();
    program->options = options;
    program->argc = argc;
    program->argv = argv;
    program->Start(__DATE__, __TIME__, "(c) Spoolmark framework demonstration", "OBQ_RuntimeDemo", "ZBT",
                   "Framework demonstration program");
    program->Banner(&configPath);
    if (program->argumentErrors) program->End(1);

    if (!mapPath.empty()) {
        OBQMap map;
        if (!OBQMap_Load(mapPath.c_str(), &map)) program->End(1);
    }
    if (askPassword) {
        char buffer[1024];
        const char* password = program->GetPassword(logon.user.c_str(), logon.password.c_str(), "zeph", buffer);
        if (!password) program->End(1);
        program->Message(OBQ_NORMAL, 15, "Password of %zu characters obtained", strlen(password));
    }
    program->Message(OBQ_DETAIL, 10, "A detail line");
    program->Message(OBQ_NORMAL, 11, "An ordinary line");
    program->Message(OBQ_EVENT, 12, "A notable event");
    program->Message(OBQ_WARNING, 13, "A warning");
    if (!waitSeconds.empty()) {
        int seconds = atoi(waitSeconds.c_str());
        for (int i = 0; i < seconds * 10; ++i) {
            usleep(100000);
            program->progress.Add(1);
        }
    }
    if (failWith == "crash") raise(SIGSEGV);
    unsigned rc = failWith.empty() ? 0 : unsigned(atoi(failWith.c_str()));
    if (rc) program->Message(OBQ_ERROR, 14, "Ending with return code %u as asked", rc);
    program->End(rc);
}
