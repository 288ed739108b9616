#include <cstdio>
#include <string>

#include "runtime/options.h"
#include "runtime/replace_file.h"

// Reference documentation of a program's options in DocBook 5.0, written in the declared order.
namespace {
const char* kDocBookNs = "http://docbook.org/ns/docbook";
const char* kXIncludeNs = "http://www.w3.org/2001/XInclude";

// A file of the current directory, replaced whole (never written through a link planted under its
// predictable name); a file that cannot be made is skipped silently.
struct File {
    OBQReplaceFile replaced;
    FILE* f;
    explicit File(const std::string& name) : f(replaced.Open(name) ? replaced.stream() : nullptr) {}
    ~File() {
        if (f) replaced.Commit();
    }
};

// An option the programs share is documented on a page of its own and named as there; any
// other option's value is named after its letter.
std::string replaceableName(const OBQOption& row) {
    if (row.reference) return row.argument;
    return "option-" + (row.longName ? std::string(row.longName) : std::string(1, row.letter));
}
}  // namespace

void OBQOption_WriteDocBook(const char* programName, const char* description, const std::vector<OBQOption>* options) {
    std::string name = programName ? programName : "";
    {
        File out(name + "_refnamediv.xml");
        if (out.f) {
            fprintf(out.f, "<refnamediv xmlns=\"%s\" version=\"5.0\">\n", kDocBookNs);
            fprintf(out.f, "   <refname id=\"%s.title\">%s</refname>\n", name.c_str(), name.c_str());
            fprintf(out.f, "   <refpurpose>%s.</refpurpose>\n", description ? description : "");
            fprintf(out.f, "</refnamediv>\n");
        }
    }
    {
        File out(name + "_refsynopsisdiv.xml");
        if (out.f) {
            if (options && !options->empty()) {
                fprintf(out.f, "<refsynopsisdiv xmlns=\"%s\" version=\"5.0\">\n", kDocBookNs);
                fprintf(out.f, "   <cmdsynopsis>\n      <command>%s</command>\n", name.c_str());
                for (const OBQOption& o : *options) {
                    if (o.TakesValue())
                        fprintf(out.f, "      <arg>%s <replaceable>%s</replaceable></arg>\n", o.Name().c_str(),
                                replaceableName(o).c_str());
                    else
                        fprintf(out.f, "      <arg>%s</arg>\n", o.Name().c_str());
                }
                fprintf(out.f, "</cmdsynopsis>\n</refsynopsisdiv>\n");
            } else {
                fprintf(out.f, "<refsynopsisdiv>\n   <para>This program expects no arguments</para>\n</refsynopsisdiv>\n");
            }
        }
    }
    File out(name + "_options.xml");
    if (!out.f) return;
    if (!options || options->empty()) {
        fprintf(out.f, "<refsect1>\n   <title>Options</title>\n   <para>This program has no options.</para>\n</refsect1>\n");
        return;
    }
    fprintf(out.f, "<refsect1 xmlns=\"%s\" version=\"5.0\">\n", kDocBookNs);
    fprintf(out.f, "   <title>Options</title>\n");
    fprintf(out.f, "   <para>The options which apply to the %s command are:</para>\n", name.c_str());
    fprintf(out.f, "   <variablelist>\n");
    for (const OBQOption& o : *options) {
        if (o.reference)
            fprintf(out.f, "<xi:include xmlns:xi=\"%s\" href=\"%s\"/>\n", kXIncludeNs, o.reference);
        else
            fprintf(out.f,
                    "      <varlistentry>\n         <term><option>%s</option></term>\n         "
                    "<listitem><para>%s.</para></listitem>\n      </varlistentry>\n",
                    o.Name().c_str(), o.description);
    }
    fprintf(out.f, "</variablelist>\n</refsect1>\n");
}
