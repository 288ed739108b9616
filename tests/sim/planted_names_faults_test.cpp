// The emulator's saved catalogue (--save, which holds the users' passwords) and its request log
// (--request-log, which shows who logged on) are created by name: whatever is planted under the
// name (a symbolic link to a file or to a FIFO, a directory) is refused and left as it is, a
// regular file there is replaced by a new file (its other names keep their contents), and what
// the emulator writes is readable by its owner only.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/sim_process.h"
#include "support/support.h"

using testsupport::readFile;
using testsupport::SimProcess;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

enum class Plant { None, LinkToFile, LinkToFifo, Directory, HardLink };

struct PlantCase {
    const char* name;
    Plant plant;
};

unsigned Mode(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? unsigned(info.st_mode) : 0u;
}

void PlantAt(const std::string& path, Plant plant, const std::string& victim, const std::string& fifo) {
    switch (plant) {
        case Plant::None: break;
        case Plant::LinkToFile: ASSERT_EQ(0, symlink(victim.c_str(), path.c_str())); break;
        case Plant::LinkToFifo: ASSERT_EQ(0, symlink(fifo.c_str(), path.c_str())); break;
        case Plant::Directory: ASSERT_EQ(0, mkdir(path.c_str(), 0755)); break;
        case Plant::HardLink: ASSERT_EQ(0, link(victim.c_str(), path.c_str())); break;
    }
}

class SimPlantedNames : public ::testing::TestWithParam<PlantCase> {
protected:
    void SetUp() override {
        writeFile(victim, "keep\n");
        ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    }
    bool Refused() const { return GetParam().plant != Plant::None && GetParam().plant != Plant::HardLink; }
    std::string Reason() const {
        return GetParam().plant == Plant::Directory ? ": Is a directory" : ": a symbolic link is in its place; not followed";
    }

    TempDir dir, elsewhere;
    const std::string victim = elsewhere.file("victim"), fifo = elsewhere.file("fifo");
};

TEST_P(SimPlantedNames, RequestLogIsNeverWrittenThrough) {
    const std::string log = dir.file("requests.jsonl");
    PlantAt(log, GetParam().plant, victim, fifo);
    SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--request-log", log});
    EXPECT_EQ("keep\n", readFile(victim));
    if (Refused()) {
        EXPECT_FALSE(sim.ok());
        sim.Stop();
        EXPECT_NE(std::string::npos, sim.errors().find(Reason())) << sim.errors();
        return;
    }
    ASSERT_TRUE(sim.ok()) << sim.errors();
    EXPECT_EQ(0, sim.Stop());
    EXPECT_TRUE(S_ISREG(Mode(log)));
    EXPECT_EQ(0600u, Mode(log) & 07777);
    EXPECT_EQ("keep\n", readFile(victim));
}

TEST_P(SimPlantedNames, SavedCatalogueIsNeverWrittenThrough) {
    const std::string saved = dir.file("saved.json");
    PlantAt(saved, GetParam().plant, victim, fifo);
    SimProcess sim({"--catalogue", testsupport::sourcePath("sim/examples/demo.json"), "--save", saved});
    ASSERT_TRUE(sim.ok()) << sim.errors();
    const int status = sim.Stop();
    EXPECT_EQ("keep\n", readFile(victim));
    if (Refused()) {
        EXPECT_EQ(1, status);
        EXPECT_NE(std::string::npos, sim.errors().find(Reason())) << sim.errors();
        EXPECT_FALSE(S_ISREG(Mode(saved)));
        return;
    }
    EXPECT_EQ(0, status) << sim.errors();
    EXPECT_NE(std::string::npos, readFile(saved).find("\"users\"")) << readFile(saved);
    EXPECT_EQ(0600u, Mode(saved) & 07777);
}

INSTANTIATE_TEST_SUITE_P(Plants, SimPlantedNames,
                         ::testing::Values(PlantCase{"nothing", Plant::None}, PlantCase{"link_to_file", Plant::LinkToFile},
                                           PlantCase{"link_to_fifo", Plant::LinkToFifo},
                                           PlantCase{"directory", Plant::Directory},
                                           PlantCase{"hard_link", Plant::HardLink}),
                         [](const ::testing::TestParamInfo<PlantCase>& info) { return std::string(info.param.name); });

}  // namespace
