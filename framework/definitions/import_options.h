// The option rows the programs that read an inventory through an import definition share: the
// definition file, dump mode, the repositories of the vault and the library, and the attribute
// that receives serials longer than a volume-id.
#pragma once
#include <string>

#include "runtime/options.h"

// Highest attribute number a server attribute record takes.
constexpr unsigned long kZEPH10MaxAttributeIndex = 200;

OBQOption OBQImport_DefinitionRow(std::string* path);
OBQOption OBQImport_DumpModeRow(int* dumpMode);
OBQOption OBQImport_OffsiteRepositoryRow(std::string* repository);
OBQOption OBQImport_LibraryRepositoryRow(std::string* repository);
OBQOption OBQImport_LongBarcodeAttributeRow(unsigned long* attribute);
