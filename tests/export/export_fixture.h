// Helpers of the Export tests: the files a run leaves in a directory, and the settings every run
// of ZEPH10IRM_Export is made with.
#pragma once
#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/support.h"

namespace exporttest {

// The names of the files in `directory` (hidden ones left out), sorted.
inline std::vector<std::string> Files(const std::string& directory) {
    std::vector<std::string> names;
    if (DIR* d = opendir(directory.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Options for a run of ZEPH10IRM_Export in `workDir`: times in UTC, and none of the caller's
// variables that choose the report, the log or the values.
inline testsupport::RunOptions ExportRunOptions(const std::string& workDir) {
    testsupport::RunOptions options;
    options.workDir = workDir;
    options.setEnv["TZ"] = "UTC";
    options.unsetEnv = {"ZEPHREPORTFORMAT",  "ZEPHSTDERRDIR",     "ZEPHVARFILE",        "ZEPHSLACKURL",
                        "ZEPHPRINTRAWINPUT", "ZEPHPDFOUTPUTPATH", "ZEPHEXCELOUTPUTPATH"};
    return options;
}

}  // namespace exporttest
