// The reference of the definition language, written from the directive table a parser holds:
// every directive with its arguments, their kinds and bounds, and what it does. The page
// docs/definitions.md carries it between two marker lines; the build's definitions-reference
// target rewrites it there, and a test checks that the page says what the table says.
#pragma once
#include <string>

class OBQDefinition;

// The lines that enclose the generated part of the page.
constexpr const char* kOBQReferenceBegin = "<!-- directives: generated from the directive table -->\n";
constexpr const char* kOBQReferenceEnd = "<!-- end directives -->\n";

// The generated part: an index of all directives, then the general directives and the others
// (those an engine added), each as a Markdown section.
std::string OBQDefinition_Reference(const OBQDefinition& context);

// The page with its generated part replaced by `reference`; empty when the page lacks the markers.
std::string OBQDefinition_ReplaceReference(const std::string& page, const std::string& reference);
