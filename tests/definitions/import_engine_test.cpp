// The import engine on small inputs: which records reach the program, what each field holds.
#include <ctime>
#include <map>

#include "definitions/import.h"
#include "definitions_fixture.h"
#include "text/pattern_match.h"

using deftest::MessageLog;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

using Record = std::map<std::string, std::string>;

class ImportTest : public ::testing::Test {
protected:
    ImportTest() : tz_("TZ", std::string("UTC")), raw_("ZEPHPRINTRAWINPUT", std::nullopt), vars_("ZEPHVARFILE", std::nullopt) {
        tzset();
        Reset();
    }
    ~ImportTest() override { tzset(); }

    // A fresh engine with the fields the programs declare and a callback that keeps every record.
    void Reset() {
        records.clear();
        seconds.clear();
        engine.Init(&log.program);
        for (const char* name : {"CUSTOMER", "MEDIA", "VOLUME", "INDATE", "OUTDATE", "DESCRIPTION", "MOVEDATE", "USER1"})
            engine.AddField(name);
        engine.recordCallback = [this](OBQImport& e) {
            Record r;
            r["#"] = std::to_string(e.recordIndex);
            Record numbers;
            for (const auto& field : e.fields) {
                if (field->value) r[field->name] = *field->value;
                long long seconds = 0;
                if (e.SecondsOf(field.get(), seconds)) numbers[field->name] = std::to_string(seconds);
            }
            records.push_back(r);
            seconds.push_back(numbers);
            return stopAfter == 0 || records.size() < stopAfter ? 1 : 0;
        };
    }

    // Loads a definition that reads `input` (written to a file) and runs it.
    int LoadAndRun(const std::string& definition, const std::string& input, int* loadResult = nullptr) {
        writeFile(dir.file("input.txt"), input);
        writeFile(dir.file("def.qxidef"), "SETFILE(\"" + dir.file("input.txt") + "\");\n" + definition);
        const int loaded = engine.Load(dir.file("def.qxidef").c_str());
        if (loadResult) *loadResult = loaded;
        if (!loaded) return -1;
        return engine.Run();
    }
    std::vector<std::string> Column(const std::string& field, const std::vector<Record>* from = nullptr) {
        std::vector<std::string> values;
        for (const Record& r : from ? *from : records) values.push_back(r.count(field) ? r.at(field) : "<none>");
        return values;
    }
    // A field's SecondsOf for every record, "<none>" where it has none.
    std::vector<std::string> SecondsColumn(const std::string& field) { return Column(field, &seconds); }

    ScopedEnv tz_, raw_, vars_;
    TempDir dir;
    MessageLog log;
    OBQImport engine;
    std::vector<Record> records;
    std::vector<Record> seconds;
    size_t stopAfter = 0;
};

using Values = std::vector<std::string>;

TEST_F(ImportTest, FixedColumnsAndFirstLineHeader) {
    ASSERT_EQ(0, LoadAndRun("SETHEADERCOUNT(1);\nEXTRACT(VOLUME,2,6,0);\nREMOVESPACES(VOLUME);\n",
                            "HEADER LINE\nx VOL001 rest\nx  V2\nshort\n"));
    EXPECT_EQ((Values{"VOL001", "V2", "ort"}), Column("VOLUME"));
    EXPECT_EQ((Values{"2", "3", "4"}), Column("#"));
    EXPECT_EQ(3u, engine.processedCount);
}

TEST_F(ImportTest, HeadersAndPages) {
    // Every page: a PAGE line and the line after it are headers; CUSTOMER comes from the second.
    const std::string input =
        "PAGE 1\n"
        "CUSTOMER  AAAA\n"
        "body-1\n"
        "body-2\n"
        "PAGE 2\n"
        "CUSTOMER  BBBB\n"
        "body-3\n";
    ASSERT_EQ(0, LoadAndRun("SETHEADERCOUNT(2);\nADDSTRING(HEADER,0,PAGE*);\nEXTRACT(CUSTOMER,10,4,2);\n"
                            "EXTRACT(VOLUME,0,6,0);\n",
                            input));
    EXPECT_EQ((Values{"body-1", "body-2", "body-3"}), Column("VOLUME"));
    EXPECT_EQ((Values{"AAAA", "AAAA", "BBBB"}), Column("CUSTOMER"));
}

TEST_F(ImportTest, UnquotedPatternsAreUpperCased) {
    ASSERT_EQ(0, LoadAndRun("SETHEADERCOUNT(1);\nADDSTRING(HEADER,0,Page*);\nEXTRACT(VOLUME,0,8,0);\n",
                            "PAGE one\nPage two\nbody\n"));
    // "Page two" is no header: it is the first body record of the page that PAGE started.
    EXPECT_EQ((Values{"Page two", "body    "}), Column("VOLUME"));
}

TEST_F(ImportTest, StartAndEndStrings) {
    const std::string input = "before\nBEGIN a\ninside 1\nEND a\noutside\nBEGIN b\ninside 2\n";
    ASSERT_EQ(0, LoadAndRun("ADDSTRING(START,0,BEGIN*);\nADDSTRING(END,0,END*);\nEXTRACT(VOLUME,0,8,0);\n"
                            "REMOVESPACES(VOLUME);\n",
                            input));
    EXPECT_EQ((Values{"BEGIN a", "inside 1", "BEGIN b", "inside 2"}), Column("VOLUME"));
}

TEST_F(ImportTest, EndWithoutStartSkipsEverythingAfter) {
    ASSERT_EQ(0, LoadAndRun("ADDSTRING(END,0,END*);\nEXTRACT(VOLUME,0,3,0);\n", "one\ntwo\nEND\nsix\nBEGIN\n"));
    EXPECT_EQ((Values{"one", "two"}), Column("VOLUME"));
}

TEST_F(ImportTest, InclusionOverridesExclusion) {
    const std::string definition =
        "ADDSTRING(EXCLUSION,0,\"#*\");\nADDSTRING(INCLUSION,0,\"#KEEP*\");\nEXTRACT(VOLUME,0,6,0);\n";
    ASSERT_EQ(0, LoadAndRun(definition, "#note\n#KEEP1\nplain\n"));
    EXPECT_EQ((Values{"#KEEP1", "plain "}), Column("VOLUME"));

    // Inclusion strings alone exclude nothing.
    Reset();
    ASSERT_EQ(0, LoadAndRun("ADDSTRING(INCLUSION,0,\"#KEEP*\");\nEXTRACT(VOLUME,0,6,0);\n", "#note\n#KEEP1\nplain\n"));
    EXPECT_EQ(3u, records.size());
}

TEST_F(ImportTest, TerminateEndsTheInputUncounted) {
    ASSERT_EQ(0, LoadAndRun("ADDSTRING(TERMINATE,2,STOP*);\nEXTRACT(VOLUME,0,3,0);\n", "aaa\nbbb\n  STOP\nccc\n"));
    EXPECT_EQ((Values{"aaa", "bbb"}), Column("VOLUME"));
    EXPECT_EQ(2u, engine.recordIndex);
}

TEST_F(ImportTest, CsvFieldsAndQuoting) {
    const std::string definition =
        "SETCSVDELIMITER(\",\");\n"
        "EXTRACT(CUSTOMER,1,10,0);\n"
        "EXTRACT(VOLUME,2,10,0);\n"
        "EXTRACT(MEDIA,3,10,0);\nREMOVESPACES(MEDIA);\n"
        "EXTRACT(DESCRIPTION,0,5,0);\n"
        "EXTRACT(USER1,9,5,0);\n";
    const std::string input =
        "a,\"b,c\",d\n"
        "=\"007\",\"say \"\"hi\"\"\",last\n"
        "\"\",\"x\"\"y,z\",\"quoted last\"\n";
    ASSERT_EQ(0, LoadAndRun(definition, input));
    EXPECT_EQ((Values{"a", "007", ""}), Column("CUSTOMER"));
    EXPECT_EQ((Values{"b,c", "say \"hi\"", "x\"y,z"}), Column("VOLUME"));
    // The last field carries the record's filling spaces, so its closing quote stays.
    EXPECT_EQ((Values{"d", "last", "quoted las"}), Column("MEDIA"));
    EXPECT_EQ((Values{"a,\"b,", "=\"007", "\"\",\"x"}), Column("DESCRIPTION"));  // offset 0: the raw line
    EXPECT_EQ((Values{"", "", ""}), Column("USER1"));  // beyond the last field
}

TEST_F(ImportTest, CleaningSteps) {
    const std::string definition =
        "EXTRACT(VOLUME,0,7,0);\nSETTRUNCATIONCHARS(VOLUME,\"/-\");\n"
        "EXTRACT(MEDIA,8,6,0);\nSETREMOVECHARS(MEDIA,\"-.\");\nCHANGECASE(MEDIA,3);\n"
        "EXTRACT(CUSTOMER,15,4,0);\nCHANGECASE(CUSTOMER,INVERTED);\nREMOVESPACES(CUSTOMER);\n";
    ASSERT_EQ(0, LoadAndRun(definition, "12-34/5 lt-o.4 aBc\nA.B-C   x      \n"));
    EXPECT_EQ((Values{"12-34", "A.B"}), Column("VOLUME"));
    EXPECT_EQ((Values{"Lto4", "X     "}), Column("MEDIA"));
    EXPECT_EQ((Values{"AbC", ""}), Column("CUSTOMER"));
}

// A byte that is not printable is dropped wherever it stands in the line; the record is
// checked many bytes at a time, so the positions cover each part of that check.
TEST_F(ImportTest, UnprintableBytesAreDroppedAtAnyPosition) {
    const std::string clean = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";  // 46 characters
    std::string input;
    Values expected;
    for (size_t at : {0, 7, 8, 15, 16, 17, 31, 32, 39, 40, 45})
        for (char bad : {'\x01', '\x7f', '\xe9'}) {
            std::string line = clean;
            line.insert(at, 1, bad);
            input += line + "\n";
            expected.push_back(clean);
        }
    ASSERT_EQ(0, LoadAndRun("EXTRACT(USER1,0,60,0);\nREMOVESPACES(USER1);\n", input));
    EXPECT_EQ(expected, Column("USER1"));
}

// Spaces around a value go, however long the run; spaces inside it stay. Each field below ends
// in a run of another length (the rest of the line is blank).
TEST_F(ImportTest, RemoveSpacesTrimsRunsOfAnyLength) {
    std::string definition;
    struct Field {
        const char* name;
        int length;
        const char* indented;  // the value of the line "         A B" (9 spaces first)
    };
    const Field fields[] = {{"USER1", 4, ""},         {"MEDIA", 10, "A"},        {"CUSTOMER", 11, "A"},
                            {"VOLUME", 12, "A B"},    {"DESCRIPTION", 20, "A B"}, {"MOVEDATE", 28, "A B"}};
    for (const Field& field : fields)
        definition += "EXTRACT(" + std::string(field.name) + ",0," + std::to_string(field.length) +
                      ",0);\nREMOVESPACES(" + field.name + ");\n";
    ASSERT_EQ(0, LoadAndRun(definition, "A B\n         A B\n" + std::string(30, ' ') + "\n"));
    for (const Field& field : fields) EXPECT_EQ((Values{"A B", field.indented, ""}), Column(field.name)) << field.name;
}

TEST_F(ImportTest, TimeFormat) {
    // 2024-03-01 00:00:00 UTC is 1709251200. "%%" writes a "%" in a definition statement.
    const std::string definition =
        "EXTRACT(INDATE,0,10,0);\nSETTIMEFORMAT(INDATE,\"%%Y-%%m-%%d\");\n"
        "EXTRACT(MOVEDATE,11,8,0);\nREMOVESPACES(MOVEDATE);\nSETTIMEFORMAT(MOVEDATE,\"%%d%%m%%Y\");\n";
    ASSERT_EQ(0, LoadAndRun(definition, "2024-03-01 01032024\n2024-03-01         \nnot a date\n"));
    EXPECT_EQ((Values{"1709251200", "1709251200", "0"}), Column("INDATE"));
    // The ten-digit result is cut to the EXTRACT length of 8; an empty value is 0.
    EXPECT_EQ((Values{"17092512", "0", "0"}), Column("MOVEDATE"));
    // The number behind the text, where the text shows it whole; none for a cut date or a field
    // without a time format.
    EXPECT_EQ((Values{"1709251200", "1709251200", "0"}), SecondsColumn("INDATE"));
    EXPECT_EQ((Values{"<none>", "0", "0"}), SecondsColumn("MOVEDATE"));
    EXPECT_EQ((Values{"<none>", "<none>", "<none>"}), SecondsColumn("VOLUME"));
}

TEST_F(ImportTest, DatesBeforeAndAfter1970AsDecimalSeconds) {
    const std::string definition = "EXTRACT(INDATE,0,12,0);\nREMOVESPACES(INDATE);\nSETTIMEFORMAT(INDATE,\"%%d%%m%%Y\");\n";
    ASSERT_EQ(0, LoadAndRun(definition, "01011970\n02011970\n31121969\n01011900\n01011971\n"));
    EXPECT_EQ((Values{"0", "86400", "-86400", "-2208988800", "31536000"}), Column("INDATE"));
    EXPECT_EQ((Values{"0", "86400", "-86400", "-2208988800", "31536000"}), SecondsColumn("INDATE"));
}

// A date seen before is answered from the engine's cache: its text and seconds must be those of
// the first conversion, whether the date text can be held (up to 15 characters) or not, and
// whether the value is cleaned first (case change) or not.
TEST_F(ImportTest, RepeatedDatesGiveWhatTheFirstConversionGave) {
    const std::string definition =
        "EXTRACT(INDATE,0,10,0);\nREMOVESPACES(INDATE);\nSETTIMEFORMAT(INDATE,\"%%d%%m%%Y\");\n"
        "EXTRACT(OUTDATE,10,19,0);\nSETTIMEFORMAT(OUTDATE,\"%%Y-%%m-%%d %%H:%%M:%%S\");\n"
        "EXTRACT(MOVEDATE,30,10,0);\nREMOVESPACES(MOVEDATE);\nCHANGECASE(MOVEDATE,UPPER);\n"
        "SETTIMEFORMAT(MOVEDATE,\"%%d%%m%%Y\");\n";
    const std::string line = "01032024  2024-03-01 00:00:05 31121969\n";
    ASSERT_EQ(0, LoadAndRun(definition, line + "02032024  2024-03-02 00:00:00 01011970\n" + line + line));
    EXPECT_EQ((Values{"1709251200", "1709337600", "1709251200", "1709251200"}), Column("INDATE"));
    EXPECT_EQ((Values{"1709251205", "1709337600", "1709251205", "1709251205"}), Column("OUTDATE"));
    EXPECT_EQ((Values{"-86400", "0", "-86400", "-86400"}), Column("MOVEDATE"));
    EXPECT_EQ(Column("INDATE"), SecondsColumn("INDATE"));
    EXPECT_EQ(Column("OUTDATE"), SecondsColumn("OUTDATE"));
    EXPECT_EQ(Column("MOVEDATE"), SecondsColumn("MOVEDATE"));
}

// Values are read where the input holds them while it is read. A header field taken from the
// first line, and the last body values, must stay right however often the input buffer is
// refilled and after the run has ended and the input is gone.
TEST_F(ImportTest, ValuesOutliveTheInputTheyWereReadFrom) {
    const std::string definition =
        "SETHEADERCOUNT(1);\nADDSTRING(TERMINATE,0,\"TOTAL*\");\n"
        "EXTRACT(CUSTOMER,0,6,1);\nREMOVESPACES(CUSTOMER);\n"
        "EXTRACT(VOLUME,0,12,0);\nREMOVESPACES(VOLUME);\nEXTRACT(MEDIA,13,6,0);\n"
        "EXTRACT(DESCRIPTION,0,5,65000);\n";  // a record of the page the input never reaches
    std::string input = "HDR001   header line\n";
    const int lines = 30000;  // a megabyte: the input buffer is refilled several times
    char line[64];
    for (int i = 0; i < lines; ++i) {
        snprintf(line, sizeof line, "  V%07d   LTO%d  %s\n", i, i % 10, std::string(20, 'x').c_str());
        input += line;
    }
    input += "TOTAL VOLUMES " + std::to_string(lines) + "\n";
    ASSERT_EQ(0, LoadAndRun(definition, input));
    ASSERT_EQ(size_t(lines), records.size());
    size_t wrong = 0;
    for (int i = 0; i < lines; ++i) {
        snprintf(line, sizeof line, "V%07d", i);
        const Record& r = records[size_t(i)];
        if (r.at("CUSTOMER") != "HDR001" || r.at("VOLUME") != line || r.at("MEDIA") != "LTO" + std::to_string(i % 10) + "  ")
            ++wrong;
    }
    EXPECT_EQ(0u, wrong);
    snprintf(line, sizeof line, "V%07d", lines - 1);
    EXPECT_EQ("HDR001", OBQImport::ValueOf(engine.FindField("CUSTOMER")));
    EXPECT_EQ(line, OBQImport::ValueOf(engine.FindField("VOLUME")));
    EXPECT_EQ("LTO9  ", OBQImport::ValueOf(engine.FindField("MEDIA")));
    // A value never extracted is empty text, still pointing at characters (callers copy from it).
    const std::string_view never = OBQImport::ValueOf(engine.FindField("DESCRIPTION"));
    EXPECT_TRUE(never.empty());
    EXPECT_NE(nullptr, never.data());
}

// Trimming takes every byte up to the space (control characters too) from both ends, and keeps
// bytes above the tilde, whatever the lengths of the runs around the value.
TEST(ImportTrim, ControlCharactersAreSpacesHighBytesAreNot) {
    OBQImport engine;
    engine.Init(nullptr);
    OBQImportItem item;
    item.type = OBQITEM_FIELD;
    item.flags = OBQITEMF_TRIM;
    item.length = 1000;
    const std::string blanks = std::string("\t\x01 \x1f\r", 5);
    for (size_t before = 0; before <= 17; ++before)
        for (size_t after = 0; after <= 17; ++after)
            for (const std::string& kept : {std::string("A"), std::string("\xff"), std::string("A \x01\xa0" "B"),
                                            std::string("\x80") + std::string(9, ' ') + "\x7f"}) {
                std::string value;
                for (size_t i = 0; i < before; ++i) value += blanks[i % blanks.size()];
                value += kept;
                for (size_t i = 0; i < after; ++i) value += blanks[(i + 2) % blanks.size()];
                std::string cleaned = value;
                engine.CleanValue(item, cleaned);
                EXPECT_EQ(kept, cleaned) << before << " " << after;
                engine.SetCleanValue(item, value);
                EXPECT_EQ(kept, item.value) << before << " " << after;
            }
}

TEST_F(ImportTest, TranslatedDateHasNoSeconds) {
    const std::string definition =
        "EXTRACT(INDATE,0,10,0);\nSETTIMEFORMAT(INDATE,\"%%d%%m%%Y\");\nADDTRANSLATION(INDATE,\"0\",\"1\");\n";
    ASSERT_EQ(0, LoadAndRun(definition, "01032024\n        \n"));
    EXPECT_EQ((Values{"1709251200", "1"}), Column("INDATE"));
    EXPECT_EQ((Values{"1709251200", "<none>"}), SecondsColumn("INDATE"));
}

TEST_F(ImportTest, LiteralsAndTranslationsInBothPasses) {
    const std::string definition =
        "SETLITERAL(CUSTOMER,\"acme\");\n"
        "ADDTRANSLATION(CUSTOMER,acme,\"never\");\n"   // the unquoted pattern became ACME: no match
        "ADDTRANSLATION(CUSTOMER,\"ac*\",\"AC-*\");\n"
        "EXTRACT(MEDIA,0,4,0);\n"
        "ADDTRANSLATION(MEDIA,LTO*,L4);\n"
        "ADDTRANSLATION(MEDIA,L*,LT);\n"
        "EXTRACT(VOLUME,5,6,0);\n"
        "ADDTRANSLATION2(VOLUME,MEDIA,L4,\"V*\");\n"   // pass 2 sees MEDIA after pass 1
        "EXTRACT(USER1,5,6,0);\n"
        "ADDTRANSLATION(USER1,\"*\",\"#\");\n"
        "EXTRACT(DESCRIPTION,5,6,0);\n"                 // pass 2 edits what pass 1 made
        "ADDTRANSLATION(DESCRIPTION,\"*1\",\"^^~~~~\");\n"
        "ADDTRANSLATION2(DESCRIPTION,MEDIA,L*,\"<*>*\");\n";
    ASSERT_EQ(0, LoadAndRun(definition, "LTO4 000001\nLX12 000002\nDLT1 000003\n"));
    EXPECT_EQ((Values{"AC-acme", "AC-acme", "AC-acme"}), Column("CUSTOMER"));
    EXPECT_EQ((Values{"L4", "LT", "DLT1"}), Column("MEDIA"));
    EXPECT_EQ((Values{"V000001", "000002", "000003"}), Column("VOLUME"));
    EXPECT_EQ((Values{"<0001>0001", "<000002>000002", "000003"}), Column("DESCRIPTION"));
    EXPECT_EQ("X-", Column("USER1")[0].substr(0, 2));
    EXPECT_EQ(10u, Column("USER1")[0].size());

    OBQImportField* media = engine.FindField("MEDIA");
    ASSERT_NE(nullptr, media);
    EXPECT_EQ(0u, media->matchedTranslation);  // the last record matched none
}

TEST_F(ImportTest, TranslationsFromFile) {
    writeFile(dir.file("pairs.txt"), "A*\r\nB1\n\n");
    const std::string definition = "EXTRACT(VOLUME,0,3,0);\nREMOVESPACES(VOLUME);\nADDTRANSLATIONFROMFILE(VOLUME,\"" +
                                   dir.file("pairs.txt") + "\",\"K*\");\n";
    ASSERT_EQ(0, LoadAndRun(definition, "A12\nB1\nB2\n\n"));
    EXPECT_EQ((Values{"KA12", "KB1", "B2", "K"}), Column("VOLUME"));
}

TEST_F(ImportTest, ValueExclusionsAndRecordNumberFilter) {
    const std::string definition =
        "EXTRACT(VOLUME,0,4,0);\nADDEXCLUSIONONVALUE(VOLUME,\"SKIP\");\n"
        "SETRECORDNUMBEREXCLUSIONS(\"[24]\");\n";
    ASSERT_EQ(0, LoadAndRun(definition, "r000\nSKIP\nr002\nr003\nr004\nr005\n"));
    EXPECT_EQ((Values{"r000", "r003", "r005"}), Column("VOLUME"));
    EXPECT_TRUE(log.Has("N Excluding record index 2 as it matches value set in SetRecordNumberExclusions"));
    EXPECT_EQ(6u, engine.processedCount);  // excluded records were still processed
}

TEST_F(ImportTest, CallbackStopsTheReading) {
    stopAfter = 2;
    ASSERT_EQ(0, LoadAndRun("EXTRACT(VOLUME,0,1,0);\n", "1\n2\n3\n4\n"));
    EXPECT_EQ(2u, records.size());
}

TEST_F(ImportTest, Utf16LittleEndianInput) {
    std::string input = "\xFF\xFE";
    for (const char* line : {"VOL001 x\r\n", "VOL002 y\r\n"})
        for (const char* p = line; *p; ++p) {
            input += *p;
            input += '\0';
        }
    ASSERT_EQ(0, LoadAndRun("EXTRACT(VOLUME,0,6,0);\nEXTRACT(MEDIA,7,3,0);\n", input));
    EXPECT_TRUE(log.Has("I Input file detected as UNICODE. Records will be converted to ASCII"));
    EXPECT_EQ((Values{"VOL001", "VOL002"}), Column("VOLUME"));
    EXPECT_EQ((Values{"x  ", "y  "}), Column("MEDIA"));
}

// UTF-16 text in either byte order, with a byte order mark; `units` are 16-bit code units.
std::string Utf16(const std::u16string& units, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        out += littleEndian ? low : high;
        out += littleEndian ? high : low;
    }
    return out;
}

struct Utf16Case {
    const char* name;
    bool littleEndian;
    char16_t unit;            // a character in the first line's description
    const char* description;  // what the record keeps of it: the low byte when printable
};

void PrintTo(const Utf16Case& c, std::ostream* out) { *out << c.name; }

class Utf16Lines : public ImportTest, public ::testing::WithParamInterface<Utf16Case> {};

// Lines end at the 16-bit line feed only: a character one of whose bytes is 0x0A belongs to its
// line and neither cuts the record nor starts a new one.
TEST_P(Utf16Lines, EndOnlyAtTheLineFeedCharacter) {
    const Utf16Case& c = GetParam();
    std::u16string text = u"VOL001,A";
    text += c.unit;
    text += u"B\r\nVOL002,C\r\nVOL003,D\n";
    ASSERT_EQ(0, LoadAndRun("SETCSVDELIMITER(\",\");\nEXTRACT(VOLUME,1,6,0);\nEXTRACT(DESCRIPTION,2,10,0);\n"
                            "REMOVESPACES(DESCRIPTION);\n",
                            Utf16(text, c.littleEndian)));
    EXPECT_EQ((Values{"VOL001", "VOL002", "VOL003"}), Column("VOLUME"));
    EXPECT_EQ((Values{c.description, "C", "D"}), Column("DESCRIPTION"));
    EXPECT_EQ((Values{"1", "2", "3"}), Column("#"));
}

INSTANTIATE_TEST_SUITE_P(
    ByteOrders, Utf16Lines,
    ::testing::Values(Utf16Case{"little_endian_low_byte_0A", true, u'\u4E0A', "AB"},
                      Utf16Case{"little_endian_high_byte_0A", true, u'\u0A41', "AAB"},
                      Utf16Case{"big_endian_low_byte_0A", false, u'\u4E0A', "AB"},
                      Utf16Case{"big_endian_high_byte_0A", false, u'\u0A41', "AAB"}),
    [](const ::testing::TestParamInfo<Utf16Case>& info) { return std::string(info.param.name); });

TEST_F(ImportTest, Utf16WithoutFinalLineFeedKeepsItsLastLine) {
    for (bool littleEndian : {true, false}) {
        Reset();
        ASSERT_EQ(0, LoadAndRun("EXTRACT(VOLUME,0,6,0);\n", Utf16(u"VOL001\r\nVOL002", littleEndian)));
        EXPECT_EQ((Values{"VOL001", "VOL002"}), Column("VOLUME")) << littleEndian;
    }
}

TEST_F(ImportTest, RawInputTrace) {
    ScopedEnv raw("ZEPHPRINTRAWINPUT", std::string("1"));
    engine.Init(&log.program);
    engine.AddField("VOLUME");
    ASSERT_EQ(0, LoadAndRun("EXTRACT(VOLUME,0,2,0);\n", "ab\tc\n"));
    EXPECT_TRUE(log.Has("D RAWINPUT[000003][abc]")) << log.All();
}

TEST_F(ImportTest, UnreferencedFieldsFailTheLoad) {
    int loaded = 1;
    LoadAndRun("EXTRACT(VOLUME,0,2,0);\nADDTRANSLATION(MEDIA,A,B);\nADDTRANSLATION(MEDIA,C,D);\n"
               "ADDTRANSLATION2(VOLUME,CUSTOMER,A,B);\n",
               "x\n", &loaded);
    EXPECT_EQ(0, loaded);
    EXPECT_TRUE(log.Has("E Field MEDIA is unreferenced, but has 2 translations (use Extract or SetLiteral)"));
    EXPECT_TRUE(log.Has("E Field VOLUME uses translation against unreferenced field CUSTOMER (use Extract or SetLiteral)"));
}

TEST_F(ImportTest, DirectiveRefusals) {
    struct Case {
        const char* statement;
        const char* message;
    } cases[] = {
        {"EXTRACT(NOSUCH,0,1,0);", "E Illegal Field Value(NOSUCH). Valid Fields follow..."},
        {"EXTRACT(VOLUME,-1,1,0);", "E Invalid argument: value is -1 and must be greater than 0"},
        {"EXTRACT(VOLUME,2047,1,0);", "E Invalid argument: value is 2047 and must be less than 2046"},
        {"EXTRACT(VOLUME,0,-5,0);", "E Invalid argument: value is -5 and must be greater than 0"},
        {"ADDSTRING(HEADER,-2,X);", "E Invalid argument: value is -2 and must be greater than 0"},
        {"ADDSTRING(FOOTER,0,X);", "E AddString argument 1 can only be EXCLUSION|INCLUSION|HEADER|START|END|TERMINATE"},
        {"CHANGECASE(VOLUME,TITLE);", "E ChangeCase argument 2 can only be LOWER|UPPER|CAPITALIZED|INVERTED"},
        {"ADDTRANSLATIONFROMSQL(VOLUME,\"select a,b from t\");",
         "E You must first call SetODBC to set the ODBC driver details"},
        {"SETODBC(\"DSN=x\");", "E You have already used the SetFile directive. You can not read from a file and an ODBC connection"},
    };
    for (const Case& c : cases) {
        int loaded = 1;
        LoadAndRun(std::string(c.statement) + "\n", "x\n", &loaded);
        EXPECT_EQ(0, loaded) << c.statement;
        EXPECT_TRUE(log.Has(c.message)) << c.statement << "\n" << log.All();
    }
    EXPECT_NE(std::string::npos, log.All().find("E Config File Error: Mutually Exclusing Arguments (Line "));
    EXPECT_NE(std::string::npos, log.All().find("E Config File Error: Invalid Argument (Line "));
}

TEST_F(ImportTest, OdbcThenFileIsRefused) {
    writeFile(dir.file("odbc.qxidef"), "SETODBC(\"DSN=x\");\nSETCSVDELIMITER(\",\");\n");
    EXPECT_EQ(0, engine.Load(dir.file("odbc.qxidef").c_str()));
    EXPECT_TRUE(log.Has("E You can not process a CSV record when processing an ODBC field"));
}

TEST_F(ImportTest, TheHundredAndTwentyNinthItemIsRefused) {
    std::string definition;
    for (int i = 0; i < 128; ++i) definition += "EXTRACT(VOLUME,0,1,0);\n";
    int loaded = 0;
    ASSERT_EQ(0, LoadAndRun(definition, "x\n", &loaded));
    EXPECT_EQ(1, loaded);
    engine.Init(&log.program);
    engine.AddField("VOLUME");
    LoadAndRun(definition + "ADDSTRING(HEADER,0,X);\n", "x\n", &loaded);
    EXPECT_EQ(0, loaded);
    EXPECT_TRUE(log.Has("E Config File Error: Invalid Argument (Line 130)")) << log.All();
}

TEST_F(ImportTest, FieldDeclarationLimit) {
    OBQImport fresh;
    fresh.Init(nullptr);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(unsigned(i + 1), fresh.AddField(("F" + std::to_string(i)).c_str()));
    EXPECT_EQ(0u, fresh.AddField("ONEMORE"));
    EXPECT_EQ(100u, fresh.fields.size());
}

TEST_F(ImportTest, GetValueHasValueAndBypass) {
    ASSERT_EQ(0, LoadAndRun("SETLITERAL(DESCRIPTION,\"!Bypass!\");\nEXTRACT(VOLUME,0,6,0);\n", "ABCDEF\n"));
    char buffer[4];
    engine.GetValue("VOLUME", buffer, sizeof buffer);
    EXPECT_EQ(0, memcmp(buffer, "ABCD", 4));  // not terminated when the value fills it
    EXPECT_EQ(1, engine.HasValue("VOLUME"));
    EXPECT_EQ(0, engine.HasValue("MEDIA"));
    EXPECT_EQ(1, engine.IsBypass("DESCRIPTION"));
    EXPECT_TRUE(log.Has("N Skipping update of field DESCRIPTION because value is '!Bypass!"));
    char other[8] = "garbage";
    engine.GetValue("UNKNOWN", other, sizeof other);
    EXPECT_EQ(std::string(), std::string(other));
    EXPECT_TRUE(log.Has("E \t---Field(VOLUME)"));
}

TEST_F(ImportTest, UnreadableInputFailsTheRun) {
    writeFile(dir.file("def.qxidef"), "SETFILE(\"" + dir.file("absent.txt") + "\");\nEXTRACT(VOLUME,0,1,0);\n");
    ASSERT_EQ(1, engine.Load(dir.file("def.qxidef").c_str()));
    EXPECT_EQ(1, engine.Run());
    EXPECT_TRUE(log.Has("E Error opening file: No such file or directory"));
}

TEST_F(ImportTest, PreAndPostCommands) {
    const std::string marker = dir.file("marker");
    // The pre-command runs first, the post-command after the input was read.
    ASSERT_EQ(0, LoadAndRun("SETPRESCRIPT(\"echo pre >> " + marker + "\");\nSETPOSTSCRIPT(\"echo post >> " + marker +
                                "\");\nEXTRACT(VOLUME,0,1,0);\n",
                            "a\n"));
    EXPECT_EQ("pre\npost\n", testsupport::readFile(marker));
    EXPECT_TRUE(log.Has("N Executing Pre-Synchronization Command: echo pre >> " + marker));

    Reset();
    EXPECT_EQ(2, LoadAndRun("SETPRESCRIPT(\"exit 7\");\nEXTRACT(VOLUME,0,1,0);\n", "a\n"));
    EXPECT_TRUE(log.Has("E Command did not return success: 7"));
    EXPECT_TRUE(records.empty());  // the input is not read after a failed pre-command

    Reset();
    EXPECT_EQ(3, LoadAndRun("SETPOSTSCRIPT(\"false\");\nEXTRACT(VOLUME,0,1,0);\n", "a\n"));
    EXPECT_EQ(1u, records.size());
}

TEST_F(ImportTest, DumpRunShowsFieldsRulerAndRecord) {
    writeFile(dir.file("input.txt"), "HEAD\nABcdeVOL001 tail\n");
    writeFile(dir.file("def.qxidef"), "SETFILE(\"" + dir.file("input.txt") +
                                          "\");\nSETHEADERCOUNT(1);\nEXTRACT(VOLUME,5,6,0);\n"
                                          "EXTRACT(MEDIA,0,2,0);\nADDTRANSLATION(MEDIA,AB,\"Z|Z\");\n");
    ASSERT_EQ(1, engine.Load(dir.file("def.qxidef").c_str()));
    FILE* out = tmpfile();
    FILE* saved = stdout;
    stdout = out;  // the ruler lines go to standard output
    engine.report.output = out;
    const int result = engine.DumpRun();
    stdout = saved;
    const std::string text = testsupport::streamText(out);
    fclose(out);
    EXPECT_EQ(0, result);
    EXPECT_NE(std::string::npos, text.find("Report Description: Import Dump Report")) << text;
    EXPECT_NE(std::string::npos, text.find("\n 0.........1.....\n ABcdeVOL001 tail\n\n")) << text;
    EXPECT_NE(std::string::npos, text.find("     2 VOLUME                    6      0 VOL001")) << text;
    EXPECT_NE(std::string::npos, text.find("     2 MEDIA                     3      1 Z|Z")) << text;
    EXPECT_EQ(std::string::npos, text.find(" HEAD\n")) << text;  // headers do not reach the dump
}

TEST_F(ImportTest, DumpRunOfCsvNumbersTheFieldsAsExtractCountsThem) {
    // A ruler of characters would put VOLUME's "offset 2" at the line's third character; for CSV
    // the dump shows the fields by number, unquoted, the way EXTRACT takes them.
    writeFile(dir.file("input.csv"), "104711,\"A1,B\",LTO7\n");
    writeFile(dir.file("def.qxidef"), "SETFILE(\"" + dir.file("input.csv") +
                                          "\");\nSETCSVDELIMITER(\",\");\nEXTRACT(VOLUME,2,10,0);\n");
    ASSERT_EQ(1, engine.Load(dir.file("def.qxidef").c_str()));
    FILE* out = tmpfile();
    FILE* saved = stdout;
    stdout = out;
    engine.report.output = out;
    EXPECT_EQ(0, engine.DumpRun());
    stdout = saved;
    const std::string text = testsupport::streamText(out);
    fclose(out);
    EXPECT_NE(std::string::npos, text.find("     1 VOLUME                    4      0 A1,B")) << text;
    EXPECT_NE(std::string::npos, text.find("\n 104711,\"A1,B\",LTO7\n    1: 104711\n    2: A1,B\n    3: LTO7\n\n"))
        << text;
    EXPECT_EQ(std::string::npos, text.find("0.........1")) << text;
}

}  // namespace

namespace {

// The engine's quick answers must never differ from the matcher's.
TEST(ImportMatch, AgreesWithThePatternMatcher) {
    const char* patterns[] = {"TOTAL VOLUMES*", "104711", "*", "A*", "AB", "A?C", "A[BC]D", "AB\\*", "@(AB|CD)*",
                              "AB+(C)", "!(X*)", "FUZZY:ABC", "", "ABC ", "A\tB", "PAGE*",
                              "XB\x01", "AB\x7f*", "A\x01B", "A\t*", "3592*", "A**", "A*\\"};
    const char* subjects[] = {"TOTAL VOLUMES 12", "104711", "1047111", "10471", "", "A", "AB", "ABC", "ABD",
                              "A\tB", "CD", "ABCC", "X1", "PAGE ", "TOTAL", "ABC ", "3592E", "3592", "359",
                              "A\x01\xff", "A*\\"};
    for (const char* pattern : patterns)
        for (const char* subject : subjects)
            EXPECT_EQ(ZEPH10Pattern_Match(pattern, subject, strlen(pattern), strlen(subject)),
                      OBQImport_Match(pattern, subject, strlen(subject)))
                << "pattern [" << pattern << "] subject [" << subject << "]";
}

// Patterns decided once before a run (literal texts, literal starts with a closing star, a lone
// star) answer as the matcher does, also where the subject ends, holds a NUL or an unprintable
// byte at or after the point where it leaves the literal.
TEST(ImportMatch, PlannedPatternsAgreeWithThePatternMatcher) {
    const std::string patterns[] = {"TOTAL VOLUMES*", "104711", "*", "3592*", "A*", "AB", "A", "AB+", "A!B*",
                                    "FUZZY:AB", "*LIST:X", "A?*", "AB*C", "A\x01*", ""};
    const std::string subjects[] = {"TOTAL VOLUMES 12", "TOTAL", "104711", "1047111", "104711  ", std::string("104711\0x", 8),
                                    std::string("10\0", 3), "10\x01" "4711", "10\x7f", "3592E", "359", "3592",
                                    "", "A", "AB", "AB+", "A!B", "A!BC", "ABC", "A\x01", "\x01", "\xff"};
    for (const std::string& pattern : patterns) {
        const OBQPatternPlan plan = OBQImport_PlanPattern(pattern);
        for (const std::string& subject : subjects)
            EXPECT_EQ(ZEPH10Pattern_Match(pattern.c_str(), subject.data(), pattern.size(), subject.size()),
                      OBQImport_Match(pattern, plan, subject.data(), subject.size()))
                << "pattern [" << pattern << "] subject [" << subject << "]";
    }
    // The forms that are decided without the matcher.
    EXPECT_EQ(OBQPatternPlan::kPrefix, OBQImport_PlanPattern("TOTAL VOLUMES*").form);
    EXPECT_EQ(OBQPatternPlan::kExact, OBQImport_PlanPattern("104711").form);
    EXPECT_EQ(OBQPatternPlan::kAny, OBQImport_PlanPattern("*").form);
    EXPECT_EQ(OBQPatternPlan::kMatcher, OBQImport_PlanPattern("A?*").form);
}

}  // namespace
