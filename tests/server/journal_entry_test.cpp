// A journal line reads back as it was written, whatever bytes the catalogue's texts hold (quotes,
// backslashes, control characters, Latin-1 and UTF-8 bytes), and is plain ASCII that python's
// json module reads; a line that is not a journal line is refused with a reason.
#include <gtest/gtest.h>

#include <climits>

#include "server/journal_entry.h"
#include "support/journal_files.h"
#include "support/support.h"

using namespace testsupport;

namespace {

TEST(JournalEntry, TextsOfAnyBytesAndExtremeNumbersReadBackAsWritten) {
    // The value holds a quote, a backslash, a newline, a tab, byte 0x01, a Latin-1 é, a UTF-8 é
    // and byte 0xff; the three ids add a quote, a backslash, a Latin-1 byte and a control byte.
    const std::string value = std::string("say \"hi\" \\ there\n\t\x01 caf\xe9 \xc3\xa9 \xff end");
    ZEPH10AttributeWriteBuffer attribute;
    attribute.setCustomerId("AC\"E");
    attribute.setMediaId("L\\4");
    attribute.setVolumeId("V\xe9\x01");
    attribute.setNumber(200);
    attribute.setValue(value);
    const std::string before = "old";
    // The attribute line records a before value of "old" and an answer that was sent with code 58;
    // the last argument false makes it no preview.
    const std::string attributeLine =
        ZEPH10Journal_AttributeLine("ZEPH10IRM_Sync", attribute, &before, "", ZEPH10JournalAnswer{true, 58}, false);

    ZEPH10VolumeBody was;
    // The flags are all ones and the slot is the lowest int32, so extreme numbers must survive the
    // round trip; the move user adds a Latin-1 byte and DEL.
    was.setFlags(0xFFFFFFFFu);
    was.setTargetSlot(INT32_MIN);
    was.setMoveUser("us\xe9r\x7f");
    ZEPH10VolumeUpdateBuffer now = ZEPH10VolumeUpdateBuffer::FromBody("ACME", "LTO4", "A00001", was);
    now.setTargetRepository("OF\"S");
    now.setNextMoveDate(0);
    const std::string volumeLine =
        ZEPH10Journal_VolumeLine("ZEPH10IRM_Sync", "Update-Volume", now, &was, "", ZEPH10JournalAnswer{}, true);

    // Every byte must be printable ASCII, so every quote, control and high byte in the texts has
    // to be escaped in the line.
    for (const std::string& line : {attributeLine, volumeLine})
        for (unsigned char c : line) ASSERT_TRUE(c >= 0x20 && c < 0x7F) << line;

    ZEPH10JournalEntry e;
    std::string error;
    ASSERT_TRUE(ZEPH10Journal_ParseLine(attributeLine, e, error)) << error;
    EXPECT_TRUE(e.isAttribute);
    EXPECT_EQ("AC\"E", e.customer);
    EXPECT_EQ("L\\4", e.media);
    EXPECT_EQ("V\xe9\x01", e.volume);
    EXPECT_EQ(200u, e.attribute);
    EXPECT_EQ(value, e.afterValue);
    EXPECT_EQ("old", e.beforeValue);
    EXPECT_TRUE(e.sent);
    EXPECT_EQ(58, e.code);

    ASSERT_TRUE(ZEPH10Journal_ParseLine(volumeLine, e, error)) << error;
    EXPECT_TRUE(e.preview);
    EXPECT_FALSE(e.sent);
    EXPECT_EQ(0xFFFFFFFFu, e.before.flags());
    EXPECT_EQ(INT32_MIN, e.before.targetSlot());
    EXPECT_EQ("us\xe9r\x7f", e.before.moveUser());
    EXPECT_EQ("OF\"S", e.after.targetRepository());
    // The parsed after-image must match the body that was written, field for field.
    EXPECT_FALSE(ZEPH10Journal_VolumeFieldsDiffer(e.after, now.body()));

    // python reads both lines, and the texts are the bytes as Latin-1 code points.
    TempDir dir;
    writeFile(dir.file("j.jsonl"), attributeLine + "\n" + volumeLine + "\n");
    const std::vector<Json> read = readJournal(dir.file("j.jsonl"), &error);
    ASSERT_EQ(2u, read.size()) << error;
    EXPECT_EQ("AC\"E", jsonString(read[0].get(), "customer"));
}

TEST(JournalEntry, ALineThatIsNoJournalLineIsRefusedWithItsReason) {
    ZEPH10VolumeBody body;
    // The good line is built from an empty body, so fields such as target_slot 0 and an empty
    // move_user appear literally, and the cases below edit those texts.
    const std::string good = ZEPH10Journal_VolumeLine("ZEPH10IRM_Send", "Update-Volume",
                                                      ZEPH10VolumeUpdateBuffer::FromBody("A", "B", "C", body), &body,
                                                      "", ZEPH10JournalAnswer{true, 0}, false);
    struct Case {
        std::string line;
        const char* reason;
    };
    const auto replaced = [&](const std::string& what, const std::string& with) {
        std::string s = good;
        s.replace(s.find(what), what.size(), with);
        return s;
    };
    for (const Case& c : std::vector<Case>{
             {"", "not a JSON object"},
             {good.substr(0, good.size() / 2), "not a JSON object"},
             {"[1,2]", "not a JSON object"},
             {replaced("\"request\":\"Update-Volume\"", "\"request\":\"Delete-Volume\""), "a request that no journal holds"},
             {replaced("\"target_slot\":0", "\"target_slot\":2147483648"), "the field target_slot"},
             {replaced("\"move_user\":\"\"", "\"move_user\":\"\\u0100\""), "the field move_user"},
             {replaced("\"customer\":\"A\",", ""), "program, request, customer, media or volume is missing"},
         }) {
        ZEPH10JournalEntry e;
        std::string error;
        EXPECT_FALSE(ZEPH10Journal_ParseLine(c.line, e, error)) << c.line;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error << " / " << c.line;
    }
    // The unedited line must parse, so each refusal above comes from its edit alone.
    ZEPH10JournalEntry e;
    std::string error;
    EXPECT_TRUE(ZEPH10Journal_ParseLine(good, e, error)) << error;
}

}  // namespace
