// spoolmark-sim: a Spoolmark Server of our own for the demo, the tests of the programs and the
// benchmarks. See README.md.
#include <cstdio>

#include "sim_catalogue.h"
#include "sim_server.h"

int main(int argc, char** argv) {
    sim::Options options;
    std::string error = sim::ParseOptions(argc, argv, options);
    if (!options.answer.empty()) {
        std::fputs(options.answer.c_str(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "spoolmark-sim: %s", error.c_str());
        if (error.back() != '\n') std::fputc('\n', stderr);
        return 2;
    }
    sim::Catalogue catalogue;
    error = options.generate.empty() ? catalogue.Load(options.cataloguePath) : catalogue.Generate(options.generate);
    if (!error.empty()) {
        std::fprintf(stderr, "spoolmark-sim: %s\n", error.c_str());
        return 2;
    }
    return sim::Run(options, catalogue);
}
