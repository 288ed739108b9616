// Writes the reference of the definition language from the import engine's directive table (the
// general directives and the engine's own): on standard output, or, with --update PAGE, into the
// page between its marker lines.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "definitions/definition_reference.h"
#include "definitions/import.h"

int main(int argc, char** argv) {
    OBQImport engine;
    engine.Init(nullptr);
    const std::string reference = OBQDefinition_Reference(engine.parser);
    if (argc == 1) {
        fputs(reference.c_str(), stdout);
        return 0;
    }
    if (argc != 3 || strcmp(argv[1], "--update") != 0) {
        fprintf(stderr, "usage: %s [--update PAGE]\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream page;
    page << in.rdbuf();
    if (!in) {
        fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[2]);
        return 1;
    }
    const std::string updated = OBQDefinition_ReplaceReference(page.str(), reference);
    if (updated.empty()) {
        fprintf(stderr, "%s: %s has no line %s", argv[0], argv[2], kOBQReferenceBegin);
        return 1;
    }
    if (updated == page.str()) return 0;
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << updated;
    out.close();
    if (!out) {
        fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
        return 1;
    }
    return 0;
}
