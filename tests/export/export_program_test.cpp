// ZEPH10IRM_Export run as an operator runs it. The export file is read back by a small reader
// written from the file layout alone (read_export.py), which also checks every reserved byte.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "export_fixture.h"
#include "support/support.h"

using exporttest::ExportRunOptions;
using exporttest::Files;
using testsupport::binPath;
using testsupport::readFile;
using testsupport::RunOptions;
using testsupport::RunResult;
using testsupport::sourcePath;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// One inventory line in the fixed columns of the Iron Mountain layout.
std::string Line(const std::string& account, const std::string& serial, const std::string& media,
                 const std::string& description, const std::string& inDate, const std::string& outDate,
                 const std::string& status = "") {
    // Fields go into a line of 230 blanks at fixed columns; each replace overwrites exactly the
    // text's length, so a text too long for its gap would run into the next column and be cut by
    // the later put. The longest serial used, 19 characters from column 7, ends before media at
    // column 28.
    std::string line(230, ' ');
    auto put = [&](size_t column, const std::string& text) { line.replace(column, text.size(), text); };
    put(0, account);
    put(7, serial);
    put(28, media);
    put(37, description);
    put(163, inDate);
    // The status column stays blank unless given; the move-date test puts a DDMMYYYY date here,
    // which its definition extracts as MOVEDATE.
    put(180, status);
    put(209, outDate);
    put(220, "DETAIL");
    return line + "\n";
}

std::string Inventory(const std::vector<std::string>& lines) {
    std::string text = "ACCT   VOLUME SERIAL        MEDIA    DESCRIPTION\n";
    for (const std::string& line : lines) text += line;
    return text + "TOTAL VOLUMES " + std::to_string(lines.size()) + "\n";
}

// timegm reads the fields as UTC whatever TZ says, and the runs are made with TZ=UTC, so these
// seconds match what the program converts; Utc(2025, 2, 3) gives 1738540800, the INDATE the dump
// test expects.
time_t Utc(int year, int month, int day) {
    struct tm parts {};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    return timegm(&parts);
}

// "X-" plus eight uppercase hex digits of zlib's CRC-32 of the serial: 10 characters and the NUL
// fit in 16. The program's export is expected to show this form for serials longer than 10
// characters.
std::string Crc(const std::string& text) {
    char id[16];
    snprintf(id, sizeof id, "X-%08X",
             unsigned(crc32(0L, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()))));
    return id;
}

// A fresh TempDir per test is the working directory of every run, so Files(work.path()) sees only
// what that test and the program left.
class ExportProgram : public ::testing::Test {
protected:
    RunResult Export(const std::vector<std::string>& arguments, const std::string& input = "") {
        std::vector<std::string> argv = {binPath("ZEPH10IRM_Export")};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        RunOptions options = ExportRunOptions(work.path());
        // Without an input argument the program gets an empty standard input, as in the test whose
        // definition names its inventory by SETFILE.
        options.stdinText = input;
        return testsupport::run(argv, options);
    }
    // The export file as the independent reader sees it, one line per record.
    std::vector<std::string> Read(const std::string& path) {
        // The reader exits non-zero on a layout it does not accept; EXPECT_EQ records that but
        // still returns the lines it printed.
        RunResult r = testsupport::run({"python3", sourcePath("tests/export/read_export.py"), path});
        EXPECT_EQ(0, r.exitCode) << r.err;
        std::vector<std::string> lines = testsupport::lines(r.out);
        // The reader's last line "CREATED n" is the header's creation time; it is moved into
        // `created` so the expected lists need no clock value. If absent, `created` stays 0.
        if (!lines.empty() && lines.back().rfind("CREATED ", 0) == 0) {
            created = std::stoll(lines.back().substr(8));
            lines.pop_back();
        }
        return lines;
    }
    std::string definition() const { return sourcePath("examples/default.qxidef"); }

    TempDir work;
    long long created = 0;
};

TEST_F(ExportProgram, WritesEveryRecordFieldByField) {
    const std::string inventory = Inventory({
        Line("104711", "A00001L7", "LTO7", "WEEKLY FULL BACKUP", "03022025", ""),          // in the vault
        Line("104711", "A00002L7", "LTO7", "DAILY INCREMENTAL", "10022025", "24022025"),   // back in the library
        Line("310505", "D30001", "DLT4", "", "", ""),                                     // no in-date, no text
        Line("220031", "NORTHSITE-ARCH-0042", "3592JC", "YEAR END", "02012025", ""),        // long barcode
    });
    // Taken before the run so that `created` must lie between this and the time after the run.
    const time_t before = time(nullptr);
    // "-I 2001-02-03" is the in-date used for the third volume, whose in-date column is blank.
    RunResult r = Export({"-d", definition(), "-f", "out.qxexport", "-I", "2001-02-03"}, inventory);
    ASSERT_EQ(0, r.exitCode) << r.err;
    const long long in1 = Utc(2025, 2, 3), in2 = Utc(2025, 2, 10), out2 = Utc(2025, 2, 24);
    const long long defaultIn = Utc(2001, 2, 3), in4 = Utc(2025, 1, 2);
    // The expected customer is ACME for account 104711 and the last four digits for the others;
    // media is cut to four characters (3592JC gives 3592). Flags differ by case: 0x101080 offsite
    // with a description, 0x1080 back in the library, 0x100080 offsite without description.
    const std::vector<std::string> expected = {
        "HEADER Spoolmark Export format=2",
        // In the vault: out (0) < in; offsite everywhere, no move back.
        "CUSTOMER ACME", "MEDIA LTO7", "VOLUME A00001L7",
        "BODY time=" + std::to_string(in1) + " flags=0x101080 repos=OFFS,OFFS,OFFS next=0x00000000",
        "ATTRIBUTE time=" + std::to_string(in1) + " text=WEEKLY FULL BACKUP",
        "MOVE code=16 LIBR>LIBR time=" + std::to_string(in1) + " word=0",
        "MOVE code=6 LIBR>OFFS time=" + std::to_string(in1) + " word=1",
        // Returned: in the library, stamped with the out-date, three moves.
        "CUSTOMER ACME", "MEDIA LTO7", "VOLUME A00002L7",
        "BODY time=" + std::to_string(out2) + " flags=0x1080 repos=LIBR,LIBR,LIBR next=0x00000000",
        "ATTRIBUTE time=" + std::to_string(out2) + " text=DAILY INCREMENTAL",
        "MOVE code=16 LIBR>LIBR time=" + std::to_string(in2) + " word=0",
        "MOVE code=6 LIBR>OFFS time=" + std::to_string(in2) + " word=1",
        "MOVE code=6 OFFS>LIBR time=" + std::to_string(out2) + " word=0",
        // No in-date: the default in-date; no description, so no attribute and no N flag.
        "CUSTOMER 0505", "MEDIA DLT4", "VOLUME D30001",
        "BODY time=" + std::to_string(defaultIn) + " flags=0x100080 repos=OFFS,OFFS,OFFS next=0x00000000",
        "MOVE code=16 LIBR>LIBR time=" + std::to_string(defaultIn) + " word=0",
        "MOVE code=6 LIBR>OFFS time=" + std::to_string(defaultIn) + " word=1",
        // A serial longer than 10 characters with -A 0: the CRC form, the serial after the text.
        "CUSTOMER 0031", "MEDIA 3592", "VOLUME " + Crc("NORTHSITE-ARCH-0042"),
        "BODY time=" + std::to_string(in4) + " flags=0x101080 repos=OFFS,OFFS,OFFS next=0x00000000",
        "ATTRIBUTE time=" + std::to_string(in4) + " text=YEAR END [NORTHSITE-ARCH-0042]",
        "MOVE code=16 LIBR>LIBR time=" + std::to_string(in4) + " word=0",
        "MOVE code=6 LIBR>OFFS time=" + std::to_string(in4) + " word=1",
    };
    EXPECT_EQ(expected, Read(work.file("out.qxexport")));
    EXPECT_GE(created, before);
    EXPECT_LE(created, time(nullptr));

    // The report lists every volume with its identity.
    EXPECT_NE(std::string::npos, r.out.find("Report Description: Iron Mountain Inventory Import Report"));
    // Each row is the inventory line number right-aligned, then the identity padded to 20
    // characters and a space: "ACME.LTO7.A00001L7" is 18 and takes three blanks,
    // "0505.DLT4.D30001" is 16 and takes five, the CRC form is 20 and takes one.
    EXPECT_NE(std::string::npos, r.out.find("      2 ACME.LTO7.A00001L7   WEEKLY FULL BACKUP"));
    EXPECT_NE(std::string::npos, r.out.find("      4 0505.DLT4.D30001     ")) << r.out;
    EXPECT_NE(std::string::npos,
              r.out.find("      5 0031.3592." + Crc("NORTHSITE-ARCH-0042") + " YEAR END [NORTHSITE-ARCH-0042]"));
    EXPECT_NE(std::string::npos, r.err.find("Default in-date set to: 2001-02-03"));
    // Only the export itself remains, so the temporary name it was written under was renamed away.
    EXPECT_EQ((std::vector<std::string>{"out.qxexport"}), Files(work.path()));  // no temporary file left
}

TEST_F(ExportProgram, LongBarcodeGoesToItsAttributeAndMoveDateIsPacked) {
    // The shipped definition plus a next-move date taken from the status column.
    writeFile(work.file("move.qxidef"), "EMBED(\"" + definition() +
                                            "\");\nEXTRACT(MOVEDATE,180,10,0);\nREMOVESPACES(MOVEDATE);\n"
                                            "SETTIMEFORMAT(MOVEDATE,\"%%d%%m%%Y\");\n");
    const std::string inventory = Inventory({
        Line("220031", "NORTHSITE-ARCH-0042", "LTO9", "YEAR END", "02012025", "", "17032025"),
        Line("220031", "LONGBARCODE-77", "LTO9", "", "02012025", "05022025", "17032025"),
    });
    // With "-A 5" the long barcode goes to attribute number 5 instead of the description; "-O
    // VLT1" and "-L LB" name the offsite and library locations that appear in repos and in every
    // move.
    RunResult r = Export({"-d", "move.qxidef", "-f", "out.qxexport", "-A", "5", "-O", "VLT1", "-L", "LB"}, inventory);
    ASSERT_EQ(0, r.exitCode) << r.err;
    const long long in = Utc(2025, 1, 2), out = Utc(2025, 2, 5);
    // The returned volume keeps next=0 and flag 0x80 although its status column carries a move
    // date; its barcode attribute does not bring the 0x1000 that the first test's descriptions
    // bring.
    const std::vector<std::string> expected = {
        "HEADER Spoolmark Export format=2",
        // In the vault with a move date: flag D and the packed date of 17 March 2025.
        "CUSTOMER 0031", "MEDIA LTO9", "VOLUME " + Crc("NORTHSITE-ARCH-0042"),
        "BODY time=" + std::to_string(in) + " flags=0x101090 repos=VLT1,VLT1,VLT1 next=0xd10307e9",
        "ATTRIBUTE time=" + std::to_string(in) + " text=YEAR END",
        "ATTRIBUTE-NUMBER 5",
        "ATTRIBUTE time=" + std::to_string(in) + " text=NORTHSITE-ARCH-0042",
        "MOVE code=16 LB>LB time=" + std::to_string(in) + " word=0",
        "MOVE code=6 LB>VLT1 time=" + std::to_string(in) + " word=1",
        // Back in the library: the move date is not kept; no description but the barcode attribute.
        "CUSTOMER 0031", "MEDIA LTO9", "VOLUME " + Crc("LONGBARCODE-77"),
        "BODY time=" + std::to_string(out) + " flags=0x80 repos=LB,LB,LB next=0x00000000",
        "ATTRIBUTE-NUMBER 5",
        "ATTRIBUTE time=" + std::to_string(out) + " text=LONGBARCODE-77",
        "MOVE code=16 LB>LB time=" + std::to_string(in) + " word=0",
        "MOVE code=6 LB>VLT1 time=" + std::to_string(in) + " word=1",
        "MOVE code=6 VLT1>LB time=" + std::to_string(out) + " word=0",
    };
    EXPECT_EQ(expected, Read(work.file("out.qxexport")));
}

TEST_F(ExportProgram, OptionErrorsEndWithOne) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    } cases[] = {
        {{"-A", "201"}, "Argument -A must be a whole number from 0 to 200"},
        {{"-A", "-1"}, "Argument -A must be a whole number from 0 to 200"},
        {{"-I", "yesterday"}, "Failed to parse default in-date"},
        {{"-d", "missing.qxidef"}, "Error opening file: No such file or directory"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = c.arguments;
        // Cases that test -d bring their own; the others get the shipped definition so only the
        // option under test is wrong.
        if (arguments[0] != "-d") arguments.insert(arguments.end(), {"-d", definition()});
        arguments.insert(arguments.end(), {"-f", "out.qxexport"});
        RunResult r = Export(arguments, Inventory({}));
        EXPECT_EQ(1, r.exitCode) << c.message;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << r.err;
        // A failed option check leaves no file at all, not even an empty export.
        EXPECT_TRUE(Files(work.path()).empty()) << c.message;
    }
    // 200 is the largest index allowed.
    EXPECT_EQ(0, Export({"-A", "200", "-d", definition(), "-f", "out.qxexport"}, Inventory({})).exitCode);
}

// SETFILE names a file that does not exist, so the run fails at opening the inventory, before any
// export file is made.
TEST_F(ExportProgram, UnreadableInventoryFailsAndLeavesNoFile) {
    writeFile(work.file("missing-input.qxidef"),
              "SETFILE(\"" + work.file("no-such-inventory.txt") + "\");\nEMBED(\"" + definition() + "\");\n");
    RunResult r = Export({"-d", "missing-input.qxidef", "-f", "out.qxexport"});
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Error opening file: No such file or directory"));
    EXPECT_EQ((std::vector<std::string>{"missing-input.qxidef"}), Files(work.path()));
}

TEST_F(ExportProgram, FullDiskIsAnErrorWithTheSystemsText) {
    const std::string inventory = Inventory({Line("104711", "A00001L7", "LTO7", "WEEKLY", "03022025", "")});
    RunResult r = Export({"-d", definition(), "-f", "/dev/full"}, inventory);
    EXPECT_EQ(1, r.exitCode) << r.err;
    // The tail checked below is the one every failure message of the export file ends with; the
    // operation named before it is not checked here.
    EXPECT_NE(std::string::npos, r.err.find("E-")) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("export file /dev/full failed: No space left on device")) << r.err;
}

TEST_F(ExportProgram, FailedWriteKeepsThePreviousFileAndLeavesNoPartialOne) {
    writeFile(work.file("out.qxexport"), "previous export");
    std::string big;
    for (int i = 0; i < 2000; ++i)
        big += Line("104711", "V" + std::to_string(100000 + i), "LTO7", "BULK", "03022025", "");
    // Inventory({}).substr(0, 0) is empty, so the file holds the 2000 volume lines without header
    // or trailer, each 231 bytes, 462000 in all.
    writeFile(work.file("inventory.txt"), Inventory({}).substr(0, 0) + big);
    // A file size limit of 64 KiB makes the writes fail part way (the signal is ignored, so the
    // write reports EFBIG as a full disk would report ENOSPC).
    const RunOptions options = ExportRunOptions(work.path());
    // The shell sets the file size limit, ignores SIGXFSZ so the write returns an error instead of
    // killing the process, and execs so the exit code is the program's own. The inventory comes
    // from a redirect, which the limit does not touch.
    const std::string command = "ulimit -f 64; trap '' XFSZ; exec " + binPath("ZEPH10IRM_Export") + " -d " +
                                definition() + " -f out.qxexport < inventory.txt > /dev/null";
    RunResult r = testsupport::run({"/bin/sh", "-c", command}, options);
    EXPECT_EQ(1, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.err.find("Writing to export file out.qxexport failed: File too large")) << r.err;
    EXPECT_EQ("previous export", readFile(work.file("out.qxexport")));
    // The failed run removed its temporary file and did not replace the previous export.
    EXPECT_EQ((std::vector<std::string>{"inventory.txt", "out.qxexport"}), Files(work.path()));
}

TEST_F(ExportProgram, DefaultFileNameCarriesTheStartTime) {
    RunResult r = Export({"-d", definition()}, Inventory({Line("104711", "A1", "LTO7", "X", "03022025", "")}));
    ASSERT_EQ(0, r.exitCode) << r.err;
    const auto files = Files(work.path());
    ASSERT_EQ(1u, files.size());
    // Spoolmark-Export-2025-03-17-11-23-21.qxexport
    EXPECT_EQ(45u, files[0].size()) << files[0];
    EXPECT_EQ(0u, files[0].rfind("Spoolmark-Export-20", 0)) << files[0];
    EXPECT_EQ(".qxexport", files[0].substr(36)) << files[0];
}

TEST_F(ExportProgram, DumpModeShowsTheDefinitionAtWorkAndWritesNoFile) {
    const std::string inventory = readFile(sourcePath("examples/inventory.txt"));
    RunResult r = Export({"-d", definition(), "-M"}, inventory);
    ASSERT_EQ(0, r.exitCode) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("Report Description: Import Dump Report"));
    EXPECT_NE(std::string::npos, r.out.find("\n 0.........1.........2"));
    EXPECT_NE(std::string::npos, r.out.find("     2 CUSTOMER                  4      1 ACME")) << r.out;
    // The dump shows the converted in-date, 1738540800, not the DDMMYYYY text of the column.
    EXPECT_NE(std::string::npos, r.out.find("     2 INDATE                   10      0 1738540800")) << r.out;
    EXPECT_EQ(std::string::npos, r.out.find("TOTAL VOLUMES"));  // the trailer ends the input
    EXPECT_TRUE(Files(work.path()).empty());
}

}  // namespace

TEST_F(ExportProgram, BarInASerialStaysInTheBarcodeColumnOfTheReport) {
    // A bar in the volume serial is part of the barcode: the description keeps its own column.
    const std::string inventory = Inventory({Line("104711", "A|B", "LTO7", "WEEKLY", "03022025", "")});
    // /dev/null as export file lets the test look at the report alone.
    RunResult r = Export({"-d", definition(), "-f", "/dev/null"}, inventory);
    ASSERT_EQ(0, r.exitCode) << r.err;
    // The barcode "A|B" is padded to 20 like any other, so WEEKLY starts where every description
    // does.
    EXPECT_NE(std::string::npos, r.out.find("\n       2 ACME.LTO7.A|B        WEEKLY")) << r.out;
}

TEST_F(ExportProgram, LongInventoryKeepsEveryVolumeInOrderInFileAndReport) {
    // Several thousand volumes: the records and report rows are written while the inventory is
    // still being read, and must come out complete and in the inventory's order.
    std::vector<std::string> lines;
    const int count = 9000;
    for (int i = 0; i < count; ++i)
        lines.push_back(Line("104711", "V" + std::to_string(100000 + i), "LTO7", "D" + std::to_string(i),
                             i % 3 == 0 ? "03022025" : "10022025", i % 2 == 0 ? "" : "24022025"));
    RunResult r = Export({"-d", definition(), "-f", "out.qxexport"}, Inventory(lines));
    ASSERT_EQ(0, r.exitCode) << r.err;
    std::vector<std::string> volumes;
    for (const std::string& record : Read(work.file("out.qxexport")))
        if (record.rfind("VOLUME ", 0) == 0) volumes.push_back(record.substr(7));
    ASSERT_EQ(size_t(count), volumes.size());
    // Each search starts where the previous row was found, so finding every row proves the report
    // keeps inventory order, not just that each row is present.
    size_t at = 0;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ("V" + std::to_string(100000 + i), volumes[i]);
        char row[64];
        snprintf(row, sizeof row, "\n%8d ACME.LTO7.V%d", i + 2, 100000 + i);
        at = r.out.find(row, at);
        ASSERT_NE(std::string::npos, at) << row;
    }
}
