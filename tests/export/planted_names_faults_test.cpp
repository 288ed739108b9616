// Every file ZEPH10IRM_Export creates by name (the export file, with -f or under its generated
// name, and the report files of the PDF and spreadsheet forms) may find something planted under
// that name by another user of the directory. A symbolic link (to a file or to a FIFO) or a
// directory there is refused with return code 1 and a message, and what it leads to is left as
// it is; a regular file there (a hard link to someone's file) is replaced by a new file, so the
// other names of the old one keep their contents.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "support/support.h"

using namespace testsupport;
using exporttest::ExportRunOptions;

namespace {

// Fixed "today" of the runs, so that the report files' names are known.
const char* const kNow = "1700000000";
const char* const kStamp = "2023-11-14-22-13-20";

enum class Plant { LinkToFile, LinkToFifo, Directory, HardLink };

struct PlantedCase {
    const char* name;
    const char* reportFormat;             // ZEPHREPORTFORMAT, "" for text
    std::string target;                   // the file's name ("*" for the generated export name)
    std::vector<std::string> arguments;   // after -d
};

std::string KindName(Plant plant) {
    switch (plant) {
        case Plant::LinkToFile: return "link_to_file";
        case Plant::LinkToFifo: return "link_to_fifo";
        case Plant::Directory: return "directory";
        case Plant::HardLink: return "hard_link";
    }
    return "";
}

// The names the export file may get: the start time of the run, a second either side.
std::vector<std::string> GeneratedNames() {
    std::vector<std::string> names;
    const time_t now = time(nullptr);
    for (time_t t = now - 1; t <= now + 20; ++t) {
        struct tm utc {};
        gmtime_r(&t, &utc);
        char name[64];
        strftime(name, sizeof name, "Spoolmark-Export-%Y-%m-%d-%H-%M-%S.qxexport", &utc);
        names.push_back(name);
    }
    return names;
}

bool IsKind(const std::string& path, Plant plant) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return false;
    if (plant == Plant::Directory) return S_ISDIR(info.st_mode);
    if (plant == Plant::HardLink) return S_ISREG(info.st_mode);
    return S_ISLNK(info.st_mode);
}

class PlantedNames : public ::testing::TestWithParam<std::tuple<PlantedCase, Plant>> {};

TEST_P(PlantedNames, AreNeverWrittenThrough) {
    const PlantedCase& c = std::get<0>(GetParam());
    const Plant plant = std::get<1>(GetParam());
    TempDir work, elsewhere;
    const std::string victim = elsewhere.file("victim");
    writeFile(victim, "keep\n");
    const std::string fifo = elsewhere.file("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    const std::vector<std::string> names = c.target == "*" ? GeneratedNames() : std::vector<std::string>{c.target};
    for (const std::string& name : names) {
        const std::string path = work.file(name);
        switch (plant) {
            case Plant::LinkToFile: ASSERT_EQ(0, symlink(victim.c_str(), path.c_str())); break;
            case Plant::LinkToFifo: ASSERT_EQ(0, symlink(fifo.c_str(), path.c_str())); break;
            case Plant::Directory: ASSERT_EQ(0, mkdir(path.c_str(), 0755)); break;
            case Plant::HardLink: ASSERT_EQ(0, link(victim.c_str(), path.c_str())); break;
        }
    }
    RunOptions options = ExportRunOptions(work.path());
    options.setEnv["ZEPHTESTNOW"] = kNow;
    if (*c.reportFormat) options.setEnv["ZEPHREPORTFORMAT"] = c.reportFormat;
    options.stdinText = readFile(sourcePath("examples/inventory.txt"));
    options.timeoutSeconds = 30;  // a FIFO written into would block the run
    std::vector<std::string> argv = {binPath("ZEPH10IRM_Export"), "-d", sourcePath("examples/default.qxidef")};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const RunResult r = run(argv, options);

    EXPECT_EQ("keep\n", readFile(victim));
    if (plant == Plant::HardLink) {
        EXPECT_EQ(0, r.exitCode) << r.err;
        // The name holds the new file; the victim, its other name, is untouched.
        bool replaced = false;
        for (const std::string& name : names) replaced = replaced || readFile(work.file(name)) != "keep\n";
        EXPECT_TRUE(replaced) << r.err;
    } else {
        EXPECT_EQ(1, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(plant == Plant::Directory ? ": Is a directory"
                                                                          : ": a symbolic link is in its place; not followed"))
            << r.err;
        for (const std::string& name : names) EXPECT_TRUE(IsKind(work.file(name), plant)) << name;
    }
    // No temporary file is left beside the name.
    for (const std::string& name : exporttest::Files(work.path()))
        EXPECT_EQ(std::string::npos, name.find(".tmp-")) << name;
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<PlantedCase, Plant>>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + KindName(std::get<1>(info.param));
}

INSTANTIATE_TEST_SUITE_P(
    ExportFiles, PlantedNames,
    ::testing::Combine(
        ::testing::Values(PlantedCase{"export_f", "", "out.qxexport", {"-f", "out.qxexport"}},
                          PlantedCase{"export_generated", "", "*", {}},
                          PlantedCase{"pdf_report", "pdf", std::string("Report-") + kStamp + ".pdf", {"-f", "/dev/null"}},
                          PlantedCase{"xlsx_report", "xlsx", std::string("Sheet-") + kStamp + ".xlsx", {"-f", "/dev/null"}},
                          PlantedCase{"xls_report", "excel", std::string("Sheet-") + kStamp + ".xls", {"-f", "/dev/null"}}),
        ::testing::Values(Plant::LinkToFile, Plant::LinkToFifo, Plant::Directory, Plant::HardLink)),
    CaseName);

}  // namespace
