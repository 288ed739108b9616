// A writer of the compound file container (version 3, 512-byte sectors) holding one stream, the
// container of binary spreadsheet workbooks.
#pragma once
#include <string>

// The whole container with one stream named streamName (at most 31 characters). Streams shorter
// than the 4096-byte small-stream cutoff are padded with zero bytes up to it, so that every stream
// lives in regular sectors.
std::string OBQCompoundFile_Build(const std::string& streamName, std::string data);
