// spoolmark-sim: a Spoolmark Server of our own for the demo, the tests of the programs and the
// benchmarks. See README.md.
#include <cstdio>

#include "sim_catalogue.h"
#include "sim_server.h"

int main(int argc, char** argv) {
    sim::Options options;
    std::string error = sim::ParseOptions(argc, argv, options);
    if (!error.empty()) {
        bool help = error == sim::Usage();
        std::fprintf(help ? stdout : stderr, "%s%s", help ? "" : "spoolmark-sim: ", error.c_str());
        if (!help && error.back() != '\n') std::fputc('\n', stderr);
        return help ? 0 : 2;
    }
    sim::Catalogue catalogue;
    error = options.generate.empty() ? catalogue.Load(options.cataloguePath) : catalogue.Generate(options.generate);
    if (!error.empty()) {
        std::fprintf(stderr, "spoolmark-sim: %s\n", error.c_str());
        return 2;
    }
    return sim::Run(options, catalogue);
}
