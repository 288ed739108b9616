/*
 * Builds the command-line option rows shared by the programs that import through a definition.
 * Each function binds one option letter to the caller's variable and adds its default, argument
 * name, limits and help text.
 */
#include "definitions/import_options.h"

OBQOption OBQImport_DefinitionRow(std::string* path) {
    return OBQOption::File('d', "Import Definition File", path)
        .Default("default.qxidef")
        .Meaning("import definition (fields CUSTOMER, MEDIA, VOLUME, DESCRIPTION, MOVEDATE, INDATE, OUTDATE)");
}

OBQOption OBQImport_DumpModeRow(int* dumpMode) {
    return OBQOption::Switch('M', "Dump Mode", dumpMode)
        .Meaning("dump mode: show how the definition reads each record, and stop");
}

// The four-character limit matches the default repository-id.
OBQOption OBQImport_OffsiteRepositoryRow(std::string* repository) {
    return OBQOption::Text('O', "Offsite Repository-ID", repository)
        .Default("OFFS")
        .Argument("id")
        .MaxLength(4)
        .Meaning("repository-id of the vault");
}

OBQOption OBQImport_LibraryRepositoryRow(std::string* repository) {
    return OBQOption::Text('L', "Library Repository-ID", repository)
        .Default("LIBR")
        .Argument("id")
        .MaxLength(4)
        .Meaning("repository-id of the library");
}

OBQOption OBQImport_LongBarcodeAttributeRow(unsigned long* attribute) {
    // The accepted index is bounded by 0 and kZEPH10MaxAttributeIndex, which is 200.
    return OBQOption::WholeNumber('A', "Long barcode attribute index", attribute, 0, kZEPH10MaxAttributeIndex)
        .Meaning("attribute that receives serials longer than 10 characters");
}
