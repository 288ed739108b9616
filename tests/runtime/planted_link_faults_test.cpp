// The files a program leaves behind (the message log in ZEPHSTDERRDIR, the crash dump) have
// names anyone can predict. A symbolic link planted under such a name is refused, not followed,
// and what the program creates itself is readable by its owner only.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "support/e2e.h"
#include "support/support.h"

using namespace testsupport;

namespace {

std::vector<std::string> FilesIn(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

unsigned Permissions(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? unsigned(info.st_mode & 07777) : 0u;
}

RunOptions DemoOptions(const std::string& workDir) {
    RunOptions options;
    options.clearEnv = true;
    options.setEnv["TZ"] = "UTC";
    options.workDir = workDir;
    return options;
}

TEST(ProgramFiles, LogFileAndCrashDumpAreForTheOwnerOnly) {
    TempDir logs, work;
    RunOptions options = DemoOptions(work.path());
    options.setEnv["ZEPHSTDERRDIR"] = logs.path();
    RunResult r = run({binPath("obq_runtime_demo")}, options);
    EXPECT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> written = FilesIn(logs.path());
    ASSERT_EQ(1u, written.size());
    EXPECT_EQ(0600u, Permissions(logs.file(written[0])));
    EXPECT_NE(std::string::npos, readFile(logs.file(written[0])).find("Program Complete"));

    r = run({binPath("obq_runtime_demo"), "-x", "crash"}, DemoOptions(work.path()));
    EXPECT_EQ(128 + SIGSEGV, r.exitCode) << r.err;
    written = FilesIn(work.path());
    ASSERT_EQ(1u, written.size());
    EXPECT_EQ(0u, written[0].rfind("OBQ10-", 0)) << written[0];
    EXPECT_EQ(0600u, Permissions(work.file(written[0])));
}

TEST(PlantedLinks, UnderTheLogFileNameAreRefusedAndTheRunGoesOnOnStandardError) {
    TempDir logs, elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeFile(victim, "keep\n");
    // The log file is named after the program and the second it starts: plant a link for every
    // second around now.
    std::vector<std::string> links;
    const time_t now = time(nullptr);
    for (time_t t = now - 2; t <= now + 30; ++t) {
        struct tm utc {};
        gmtime_r(&t, &utc);
        char stamp[32];
        strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &utc);
        links.push_back(logs.file(std::string("OBQ_RuntimeDemo-") + stamp));
        ASSERT_EQ(0, symlink(victim.c_str(), links.back().c_str()));
    }
    RunOptions options = DemoOptions(elsewhere.path());
    options.setEnv["ZEPHSTDERRDIR"] = logs.path();
    RunResult r = run({binPath("obq_runtime_demo")}, options);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("keep\n", readFile(victim));
    for (const std::string& link : links) EXPECT_TRUE(IsLink(link)) << link;
    EXPECT_TRUE(logContains(r.err, "Variable ZEPHSTDERRDIR set. Unable to open '" + logs.path() +
                                       "/OBQ_RuntimeDemo-"))
        << r.err;
    EXPECT_TRUE(logContains(r.err, "for stderr (a symbolic link is in its place; not followed)")) << r.err;
    // The log stays on standard error.
    EXPECT_TRUE(logContains(r.err, "ZBT900N Program Complete")) << r.err;
}

TEST(PlantedLinks, UnderTheCrashDumpNameAreRefused) {
    TempDir work, elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeFile(victim, "keep\n");
    const std::string program = binPath("obq_runtime_demo");
    const std::string errors = elsewhere.file("stderr");
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The dump is named after the year, the day of the year and the process: the same process
        // after exec.
        if (chdir(work.path().c_str()) != 0) _exit(126);
        time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        for (int day : {local.tm_yday, local.tm_yday + 1}) {
            std::string name = "OBQ10-" + std::to_string(local.tm_year + 1900) + "-" + std::to_string(day) + "-" +
                               std::to_string(getpid()) + ".dmp";
            if (symlink(victim.c_str(), name.c_str()) != 0) _exit(126);
        }
        if (!freopen(errors.c_str(), "w", stderr)) _exit(126);
        execl(program.c_str(), program.c_str(), "-x", "crash", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status)) << readFile(errors);
    EXPECT_EQ("keep\n", readFile(victim));
    for (const std::string& name : FilesIn(work.path())) EXPECT_TRUE(IsLink(work.file(name))) << name;
    EXPECT_NE(std::string::npos, readFile(errors).find("Unable to produce dump.")) << readFile(errors);
}

}  // namespace

namespace {

// The DocBook files are named after the program in the current directory: a link planted under
// such a name is not written through (the file is skipped, as one that cannot be created is),
// and the other files are written.
TEST(PlantedLinks, UnderADocBookFileNameAreNotWrittenThrough) {
    TempDir work, elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeFile(victim, "keep\n");
    ASSERT_EQ(0, symlink(victim.c_str(), work.file("OBQ_RuntimeDemo_options.xml").c_str()));
    RunOptions options = DemoOptions(work.path());
    options.setEnv["DOCBOOK"] = "1";
    const RunResult r = run({binPath("obq_runtime_demo")}, options);
    EXPECT_EQ(0, r.exitCode) << r.err;
    EXPECT_EQ("keep\n", readFile(victim));
    EXPECT_TRUE(IsLink(work.file("OBQ_RuntimeDemo_options.xml")));
    EXPECT_NE(std::string::npos, readFile(work.file("OBQ_RuntimeDemo_refnamediv.xml")).find("<refnamediv"));
}

}  // namespace
