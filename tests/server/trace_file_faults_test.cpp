// What the trace directory (ZEPHAPILOGDIR) may hold under the trace file's predictable name: a
// symbolic link planted there is refused with a message and never followed, an older trace of
// this user is replaced, and every trace is readable by its owner only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/api_control.h"
#include "server_test_util.h"

using namespace servertest;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

std::string TraceName() {
    char name[64];
    std::snprintf(name, sizeof name, "ZEPHAPILOG-%6.6u.txt", static_cast<unsigned>(getpid()));
    return name;
}

mode_t Permissions(const std::string& path) {
    struct stat s {};
    lstat(path.c_str(), &s);
    return s.st_mode & 07777;
}

}  // namespace

TEST(TraceFileFaults, WhatTheNameAlreadyHolds) {
    struct Case {
        const char* name;
        std::function<void(const TempDir&, const std::string& path)> plant;
        bool traced;          // the session writes a trace
        const char* message;  // logged at initialisation, or "" for none
    };
    const Case cases[] = {
        {"nothing", [](const TempDir&, const std::string&) {}, true, ""},
        {"an older trace of this user",
         [](const TempDir&, const std::string& path) { testsupport::writeFile(path, "older run\n"); }, true, ""},
        {"a symbolic link to another file",
         [](const TempDir& dir, const std::string& path) {
             testsupport::writeFile(dir.file("precious"), "keep me\n");
             (void)!symlink(dir.file("precious").c_str(), path.c_str());
         },
         false, "is a symbolic link; no trace is written"},
        {"a dangling symbolic link",
         [](const TempDir& dir, const std::string& path) { (void)!symlink(dir.file("created").c_str(), path.c_str()); },
         false, "is a symbolic link; no trace is written"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir.file(TraceName());
        c.plant(dir, path);
        ScopedEnv traceDir("ZEPHAPILOGDIR", dir.path());
        LogCapture log;  // the control record of the process while the session is set up
        ZEPH10APIControl api;
        ZEPH10API_Init(&api);
        api.log = &log.program;
        EXPECT_EQ(bool(api.trace), c.traced);
        ZEPH10API_Close(api);
        if (c.traced) {
            std::string text = testsupport::readFile(path);
            EXPECT_NE(text.find("End of session"), std::string::npos) << text;
            EXPECT_EQ(text.find("older run"), std::string::npos);
            EXPECT_EQ(Permissions(path), 0600u);
        } else {
            EXPECT_NE(log.text().find(c.message), std::string::npos) << log.text();
            struct stat s {};
            EXPECT_EQ(lstat(path.c_str(), &s), 0);
            EXPECT_TRUE(S_ISLNK(s.st_mode));
            EXPECT_NE(access(dir.file("created").c_str(), F_OK), 0);  // the dangling target was not created
            if (access(dir.file("precious").c_str(), F_OK) == 0) {
                EXPECT_EQ(testsupport::readFile(dir.file("precious")), "keep me\n");
            }
        }
    }
}
