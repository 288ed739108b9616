// Texts of return codes, function codes and program identifiers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "server/code_tables.h"
#include "server/functions.h"
#include "server/session_failure.h"

namespace {

// Each helper passes a fixed buffer of ZEPH10_CODE_TEXT_SIZE to the table call and copies the text
// it returns into a std::string.
std::string ReturnText(unsigned code) {
    char buffer[ZEPH10_CODE_TEXT_SIZE];
    return ZEPH10API_ReturnCodeText(code, buffer);
}
std::string FunctionText(unsigned code) {
    char buffer[ZEPH10_CODE_TEXT_SIZE];
    return ZEPH10API_FunctionName(code, buffer);
}
std::string ProgramText(unsigned id) {
    char buffer[ZEPH10_CODE_TEXT_SIZE];
    return ZEPH10API_ProgramName(id, buffer);
}

// Codes with a text in the table give that text, and code 62's text is empty; codes below 255 with
// no entry give the numbered "Unknown Message" text; 255 and anything above give one fixed
// "Unknown Error" text without a number.
TEST(CodeTables, ReturnCodes) {
    struct {
        unsigned code;
        const char* text;
    } cases[] = {
        {0, "Request OK"},
        {4, "Unknown Volume-ID"},
        {47, "An internal error has orrured"},
        {51, "Unknown Message. Perhaps your client needs upgrading!:51"},
        {62, ""},
        {63, "Unknown Message. Perhaps your client needs upgrading!:63"},
        {108, "Unknown Message. Perhaps your client needs upgrading!:108"},
        {109, "You can not change the Volume next move date to a date in the past when the Volume is in this Repository"},
        {134, "Value Not Set"},
        {135, "Unknown Message. Perhaps your client needs upgrading!:135"},
        {140, "Unknown Message. Perhaps your client needs upgrading!:140"},
        {254, "Unknown Message. Perhaps your client needs upgrading!:254"},
        {255, "Unknown Error. Perhaps your Client is older than the Server and needs upgrading"},
        {256, "Unknown Error. Perhaps your Client is older than the Server and needs upgrading"},
        {100000, "Unknown Error. Perhaps your Client is older than the Server and needs upgrading"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReturnText(c.code), c.text) << c.code;
}

// Unknown codes give "Unknown Function:" and the code, but codes above 255 are shown as 255: 200
// keeps its number, while 300 becomes "Unknown Function:255".
TEST(CodeTables, FunctionNames) {
    struct {
        unsigned code;
        const char* text;
    } cases[] = {
        {0, "Unknown Function:0"},
        {1, "Add-Customer"},
        {13, "List-Volume"},
        {33, "Logon"},
        {126, "Get-GenericVolume"},
        {167, "List-SSO"},
        {66, "Unknown Function:66"},
        {96, "Unknown Function:96"},
        {140, "Rename-Volome"},
        {181, "List-ZoneSlots"},
        {182, "Unknown Function:182"},
        {200, "Unknown Function:200"},
        {300, "Unknown Function:255"},
    };
    for (const auto& c : cases) EXPECT_EQ(FunctionText(c.code), c.text) << c.code;
}

// Undefined identifiers give "Undefined Program ID" with the number, and numbers above 255 are
// shown as 255, so 65535 reads "(255)"; 7, 14, 22 and 70 show undefined gaps.
TEST(CodeTables, ProgramNames) {
    struct {
        unsigned id;
        const char* text;
    } cases[] = {
        {0, "Base API, caller unknown"},
        {40, "Spoolmark Iron Mountain Interface"},
        {62, "ZEPH10IRM_Export"},
        {63, "ZEPH10IRM_Sync"},
        {7, "Undefined Program ID (7)"},
        {14, "Undefined Program ID (14)"},
        {22, "Undefined Program ID (22)"},
        {70, "Undefined Program ID (70)"},
        {255, "Undefined Program ID (255)"},
        {65535, "Undefined Program ID (255)"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProgramText(c.id), c.text) << c.id;
    // The other identifiers below 70 name other client programs, never the undefined text.
    EXPECT_EQ(ProgramText(23).find("Undefined"), std::string::npos);
}

TEST(CodeTables, SmallBufferIsCutNotOverrun) {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The size passed is 6 though the array holds 8, so the text is cut to five characters plus a
    // terminator, and the untouched byte 7 shows that nothing is written past the given size.
    ZEPH10API_ReturnCodeText(140, buffer, 6);
    EXPECT_STREQ(buffer, "Unkno");
    EXPECT_EQ(buffer[7], 'x');
}

// Every entry of the shared function table must carry the name the name table gives its code, and
// Find must return that very entry; codes are checked strictly rising, and code 2 has no entry.
TEST(FunctionTable, NamesAgreeWithTheFunctionNameTable) {
    size_t count = 0;
    const ZEPH10FunctionSpec* functions = ZEPH10Functions(&count);
    ASSERT_GT(count, 0u);
    for (size_t i = 0; i < count; ++i) {
        EXPECT_EQ(FunctionText(functions[i].code), functions[i].name);
        EXPECT_EQ(ZEPH10Function_Find(functions[i].code), &functions[i]);
        if (i) {
            EXPECT_LT(functions[i - 1].code, functions[i].code) << "ordered by code";
        }
    }
    EXPECT_EQ(ZEPH10Function_Find(2), nullptr);
}

TEST(FunctionTable, ListFunctionsCarryTheListFlagAndTheirRecordSizes) {
    // Written out by hand so a slip in the shared table cannot hide behind itself.
    struct {
        unsigned code;
        uint32_t flags;
        size_t request;
        size_t record;
    } cases[] = {
        {3, 0x4, 0, 336}, {8, 0x4, 4, 600}, {13, 0x4, 8, 312}, {20, 0x4, 8, 3164}, {56, 0x4, 4, 124},
        {108, 0, 0, 24},  {88, 0, 12, 324}, {12, 0, 18, 300},  {34, 0, 28, 72},    {126, 0, 14, 18},
        {15, 0, 320, 0},  {11, 0, 320, 0},  {18, 0, 3172, 0},  {22, 0, 3172, 0},   {85, 0, 332, 0},
        {97, 0, 4, 0},    {1, 0, 336, 0},   {5, 0, 336, 0},    {33, 0x80, 620, 0},  {36, 0, 0, 0},
        {178, 0, 16, 0},
    };
    // Flag 0x4 is set only on the list functions here, Logon alone carries 0x80 among the request
    // flags, and only code 13 has optional flags; functions that answer no records have a record
    // size of 0.
    for (const auto& c : cases) {
        const ZEPH10FunctionSpec* f = ZEPH10Function_Find(c.code);
        ASSERT_NE(f, nullptr) << c.code;
        EXPECT_EQ(f->requestFlags, c.flags) << f->name;
        EXPECT_EQ(f->requestSize, c.request) << f->name;
        EXPECT_EQ(f->replyRecordSize, c.record) << f->name;
        EXPECT_EQ(f->optionalFlags, c.code == 13 ? 0x80u : 0u) << f->name;
    }
    // Code 167's request has no fixed size and carries the ZEPH10_PAYLOAD_VARIABLE value instead.
    EXPECT_EQ(ZEPH10Function_Find(167)->requestSize, ZEPH10_PAYLOAD_VARIABLE);
}

// The readers of list replies step by the size the row gives: a fixed size for the records the
// walk and most caches read, the reply's own where the server chooses it.
TEST(FunctionTable, ListReadersTakeTheRecordSizeOfTheRow) {
    // The payload holds 2 * 999 + 10 = 2008 bytes while the reply claims 3 rows: at 336 bytes a
    // row, 2008 holds 5 whole rows, cut to the 3 returned; at the reply's own 999 bytes it holds
    // only 2.
    ZEPH10APIReply reply;
    reply.recordSize = 999;
    reply.returned = 3;
    reply.payload.assign(2 * 999 + 10, 0);
    reply.payloadSize = static_cast<uint32_t>(reply.payload.size());
    const struct {
        unsigned code;
        uint32_t size;
    } cases[] = {
        {3, 336}, {8, 600}, {13, 312}, {108, 24}, {20, 999}, {56, 999}, {88, 999},
        {12, 0},  // Get-Volume answers one record, not a list
        {2, 0},   // no row
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZEPH10Function_RecordSize(c.code, reply), c.size) << c.code;
        const ZEPH10ListRecords list = ZEPH10Function_ListRecords(c.code, reply);
        // The expected count is the smaller of the whole rows the payload holds and the three the
        // reply returned, and 0 where the code gives no row size.
        const size_t whole = c.size ? reply.payload.size() / c.size : 0;
        EXPECT_EQ(list.count(), whole < 3 ? whole : 3u) << c.code;
    }
}

// The return codes named in code are the table's: written out by hand against the texts.
TEST(CodeTables, NamedReturnCodesAreTheTablesCodes) {
    // Each named constant is tied to its text rather than its number, so a constant pointing at
    // the wrong code shows up as the wrong text.
    const struct {
        unsigned code;
        const char* text;
    } cases[] = {
        {ZEPH10API_RC_OK, "Request OK"},
        {ZEPH10API_RC_UNKNOWN_COMMAND, "Unknown Command"},
        {ZEPH10API_RC_UNKNOWN_CUSTOMER, "Unknown Customer-ID"},
        {ZEPH10API_RC_UNKNOWN_MEDIA, "Unknown Media-ID"},
        {ZEPH10API_RC_UNKNOWN_VOLUME, "Unknown Volume-ID"},
        {ZEPH10API_RC_UNKNOWN_REPOSITORY, "Unknown Repository-ID"},
        {ZEPH10API_RC_CUSTOMER_DEFINED, "Customer-ID already defined"},
        {ZEPH10API_RC_VOLUME_DEFINED, "Volume-ID already defined"},
        {ZEPH10API_RC_REPOSITORY_DEFINED, "Repository-ID already defined"},
        {ZEPH10API_RC_INVALID_LENGTH, "Invalid argument length. Perhaps your client needs upgrading!"},
        {ZEPH10API_RC_RECEIVE_FAILED, "Received failed"},
        {ZEPH10API_RC_AUTHORIZATION, "Authorization failure"},
        {ZEPH10API_RC_CONNECT_FAILED, "Connection to server failed"},
        {ZEPH10API_RC_SEND_FAILED, "Send failed or timed-out"},
        {ZEPH10API_RC_UNSUPPORTED_BARCODE, "Unsupported Barcode format"},
        {ZEPH10API_RC_NO_LOGON, "Operation was denied as no logon has been performed"},
        {ZEPH10API_RC_SECURITY, "Security does not allow this operation"},
        {ZEPH10API_RC_INVALID_DATA, "Record contained invalid data"},
        {ZEPH10API_RC_UNKNOWN_USER, "Unknown User-ID"},
        {ZEPH10API_RC_BARCODE_INVALID, "Barcode has invalid data"},
        {ZEPH10API_RC_SSO_FAILED, "Single Sign-On unsuccessful"},
    };
    for (const auto& c : cases) EXPECT_EQ(ReturnText(c.code), c.text) << c.code;
}

}  // namespace

// Which class a code is in decides whether a run goes on: a doubtful code read as an answer would
// turn a broken server into an empty list.
TEST(CodeTables, EveryReturnCodeHasItsClass) {
    using C = ZEPH10ReturnCodeClass;
    // Codes with no table entry, such as 1000 and 255, must fall into Failure, never into Answer
    // or Success.
    const struct {
        unsigned code;
        C cls;
    } cases[] = {
        {0, C::Success},   {17, C::Success},  {58, C::Success},  {2, C::Answer},    {3, C::Answer},
        {4, C::Answer},    {5, C::Answer},    {10, C::Answer},   {26, C::Answer},   {134, C::Answer},
        {16, C::Refused},  {40, C::Refused},  {83, C::Refused},  {82, C::Refused},  {113, C::Refused},
        {45, C::Refused},
        {1, C::Failure},   {14, C::Failure},  {15, C::Failure},  {18, C::Failure},  {25, C::Failure},
        {27, C::Failure},  {44, C::Failure},  {56, C::Failure},  {57, C::Failure},  {72, C::Failure},
        {75, C::Failure},  {47, C::Failure},  {51, C::Failure},  {140, C::Failure}, {255, C::Failure},
        {1000, C::Failure},
    };
    for (const auto& c : cases) EXPECT_EQ(ZEPH10API_ReturnCodeClass(c.code), c.cls) << "code " << c.code;
    // A read is never refused: what would refuse a change fails the read.
    EXPECT_EQ(ZEPH10API_ReadCodeClass(40), C::Failure);
    EXPECT_EQ(ZEPH10API_ReadCodeClass(45), C::Failure);
    EXPECT_EQ(ZEPH10API_ReadCodeClass(4), C::Answer);
    EXPECT_STREQ(ZEPH10API_ReturnCodeClassName(C::Refused), "refused change");
}

// What a reply does to the session depends on the request it answers: a failure ends the session
// whatever was asked (a failed list is no empty list), a refusal ends it only when it answers a
// read; a failed logon step is the logon's own to report.
TEST(CodeTables, WhatEndsTheSessionDependsOnTheRequest) {
    // The same code depends on the request: 83 ends the session after Get-Volume but is only a
    // refused change after Update-Volume, while 27 after Update-Volume is a failure that ends it
    // even though the request is a change.
    const struct {
        unsigned function, code;
        bool ends, refused;
    } cases[] = {
        {ZEPH10FN_LIST_MEDIA, 0, false, false},        {ZEPH10FN_LIST_MEDIA, 44, true, false},
        {ZEPH10FN_LIST_VOLUME, 75, true, false},       {ZEPH10FN_LIST_VOLUME, 3, false, false},
        {ZEPH10FN_LIST_VOLUME, 40, true, false},       {ZEPH10FN_GET_VOLUME, 4, false, false},
        {ZEPH10FN_GET_VOLUME, 83, true, false},        {ZEPH10FN_GET_ATTRIBUTE_TYPE, 57, true, false},
        {ZEPH10FN_SPLIT_BARCODE, 26, false, false},    {ZEPH10FN_GET_GENERIC_VOLUME, 140, true, false},
        {ZEPH10FN_UPDATE_VOLUME, 83, false, true},     {ZEPH10FN_UPDATE_VOLUME, 17, false, false},
        {ZEPH10FN_UPDATE_VOLUME, 27, true, false},     {ZEPH10FN_UPDATE_VOLUME, 4, false, false},
        {ZEPH10FN_ADD_VOLUME, 45, false, true},        {ZEPH10FN_PUT_ATTRIBUTE, 16, false, true},
        {ZEPH10FN_LOGON, 23, false, false},            {ZEPH10FN_ID_SERVER, 44, false, false},
        {ZEPH10FN_LIST_CUSTOMER, 15, true, false},     {ZEPH10FN_LOGON, 28, true, false},
    };
    // Both predicates are checked for each pair, so a code can never be both a refused change and
    // the end of the session.
    for (const auto& c : cases) {
        EXPECT_EQ(c.ends, ZEPH10API_EndsSession(c.function, c.code)) << c.function << ":" << c.code;
        EXPECT_EQ(c.refused, ZEPH10API_IsRefusedChange(c.function, c.code)) << c.function << ":" << c.code;
    }
}
