#include <cstdio>
#include <string>

#include "runtime/options.h"

// Reference documentation of a program's options in DocBook 5.0, written in the declared order.
namespace {
const char* kDocBookNs = "http://docbook.org/ns/docbook";
const char* kXIncludeNs = "http://www.w3.org/2001/XInclude";

struct File {
    FILE* f;
    explicit File(const std::string& name) : f(fopen(name.c_str(), "w")) {}
    ~File() { if (f) fclose(f); }
};

const char* replaceableName(char letter, char* buffer) {
    switch (letter) {
        case 'S': return "logonstring";
        case 'V': return "volumefilter";
        case 'c': return "configfile";
        default: snprintf(buffer, 16, "option-%c", letter); return buffer;
    }
}
}  // namespace

void OBQOption_WriteDocBook(const char* programName, const char* description, const OBQOption* options) {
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
            if (options) {
                fprintf(out.f, "<refsynopsisdiv xmlns=\"%s\" version=\"5.0\">\n", kDocBookNs);
                fprintf(out.f, "   <cmdsynopsis>\n      <command>%s</command>\n", name.c_str());
                for (const OBQOption* o = options; o->letter; ++o) {
                    char buffer[16];
                    if (o->value)
                        fprintf(out.f, "      <arg>-%c <replaceable>%s</replaceable></arg>\n", o->letter,
                                replaceableName(o->letter, buffer));
                    else
                        fprintf(out.f, "      <arg>-%c</arg>\n", o->letter);
                }
                fprintf(out.f, "</cmdsynopsis>\n</refsynopsisdiv>\n");
            } else {
                fprintf(out.f, "<refsynopsisdiv>\n   <para>This program expects no arguments</para>\n</refsynopsisdiv>\n");
            }
        }
    }
    File out(name + "_options.xml");
    if (!out.f) return;
    if (!options) {
        fprintf(out.f, "<refsect1>\n   <title>Options</title>\n   <para>This program has no options.</para>\n</refsect1>\n");
        return;
    }
    fprintf(out.f, "<refsect1 xmlns=\"%s\" version=\"5.0\">\n", kDocBookNs);
    fprintf(out.f, "   <title>Options</title>\n");
    fprintf(out.f, "   <para>The options which apply to the %s command are:</para>\n", name.c_str());
    fprintf(out.f, "   <variablelist>\n");
    for (const OBQOption* o = options; o->letter; ++o) {
        const char* include = o->letter == 'S' ? "../common/reference_option_server.xml"
                            : o->letter == 'V' ? "../common/reference_option_volumefilter.xml"
                            : o->letter == 'c' ? "../common/reference_option_config.xml"
                                               : nullptr;
        if (include)
            fprintf(out.f, "<xi:include xmlns:xi=\"%s\" href=\"%s\"/>\n", kXIncludeNs, include);
        else
            fprintf(out.f,
                    "      <varlistentry>\n         <term><option>-%c</option></term>\n         "
                    "<listitem><para>%s.</para></listitem>\n      </varlistentry>\n",
                    o->letter, o->description);
    }
    fprintf(out.f, "</variablelist>\n</refsect1>\n");
}
