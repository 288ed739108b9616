// The barcode parser against the emulator's Split-BarCode: what is sent for each kind of text
// (read back from the request log), the defaults lines, translation and clean-up rules from the
// configuration file, and refused barcodes.
#include <gtest/gtest.h>

#include "cache_fixture.h"
#include "server/code_tables.h"
#include "volumes/barcode.h"

using cachetest::SimSession;
using testsupport::ScopedEnv;

namespace {

// Each test's emulator starts from this catalogue, and the user is the one SimSession::Start logs
// on with. A00001 exists only under ACME.LTO4 and B00001 only under BETA.LTO4. That is how a bare
// barcode below comes back with both ids.
const char* kCatalogue = R"({
  "users": [ { "user_id": "batch", "password": "spoolmark" } ],
  "customers": [
    { "customer_id": "ACME", "description": "Acme Corporation" },
    { "customer_id": "BETA", "description": "Beta Industries" },
    { "customer_id": "OTHR", "description": "Other" }
  ],
  "media": [
    { "customer_id": "ACME", "media_id": "LTO4", "description": "LTO-4" },
    { "customer_id": "ACME", "media_id": "LTO6", "description": "LTO-6" },
    { "customer_id": "BETA", "media_id": "LTO4", "description": "LTO-4" }
  ],
  "volumes": [
    { "customer_id": "ACME", "media_id": "LTO4", "volume_id": "A00001" },
    { "customer_id": "BETA", "media_id": "LTO4", "volume_id": "B00001" }
  ]
})";

class BarcodeTest : public SimSession {
protected:
    void SetUp() override { Start(kCatalogue); }

    // Loads a configuration file into the control record.
    void Configure(const std::string& text) {
        testsupport::writeFile(dir.file("zeph.cfg"), text);
        // ReadConfiguration must return 1. The configuration test calls ZEPH10Barcode_Init only
        // after this, and then finds the file's settings in Init's log lines.
        ASSERT_EQ(log.program.ReadConfiguration(dir.file("zeph.cfg")), 1) << log.text();
    }

    // The last Split-BarCode request: barcode, customer-id, media-id.
    std::vector<std::string> LastSplit() {
        // Walks the log newest first, so only the latest parse answers. The payload holds the
        // barcode in bytes 0-19, the customer-id in 20-23 and the media-id in 24-27. With no
        // Split-BarCode request the result is empty and compares unequal to any expected triple.
        std::vector<cachetest::Request> all = Requests();
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->function == "Split-BarCode") return {it->text(0, 20), it->text(20, 4), it->text(24, 4)};
        return {};
    }
};

}  // namespace

TEST_F(BarcodeTest, TextFormsAndWhatIsSent) {
    // With the variable unset, a space ends the barcode, so " # comment" is never sent.
    ScopedEnv spaces("ZEPHBARCODEPARSESPACEOK", std::nullopt);
    ZEPH10Barcode barcode;
    ZEPH10Barcode_Init(&barcode, &api);
    ZEPH10ParsedBarcode key;

    // The identity comes from the server's answer, not from the text. "  \tB00001\r" loses its
    // blanks, tab and carriage return and sends blank ids, yet the key comes back as
    // BETA.LTO4.B00001. "A00001L4" is sent whole and the key names volume A00001. "A00001" with
    // BETA and LTO4 is taken as given, though the catalogue has no such volume.
    struct Case {
        const char* text;
        const char* customerArgument;
        const char* mediaArgument;
        std::vector<std::string> sent;  // barcode, customer, media
        const char* identity;           // of the parsed key
    } cases[] = {
        {"A00001 # comment", nullptr, nullptr, {"A00001", "", ""}, "ACME.LTO4.A00001"},
        {"  \tB00001\r", nullptr, nullptr, {"B00001", "", ""}, "BETA.LTO4.B00001"},
        {"ACME,LTO6,A00001", nullptr, nullptr, {"A00001", "ACME", "LTO6"}, "ACME.LTO6.A00001"},
        {"ACME,A00001", nullptr, "LTO6", {"A00001", "ACME", "LTO6"}, "ACME.LTO6.A00001"},
        {"A00001", "BETA", "LTO4", {"A00001", "BETA", "LTO4"}, "BETA.LTO4.A00001"},
        {",,A00001", nullptr, nullptr, {"A00001", "", ""}, "ACME.LTO4.A00001"},
        {"A00001L4", nullptr, nullptr, {"A00001L4", "", ""}, "ACME.LTO4.A00001"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ZEPH10Barcode_Parse(barcode, c.text, key, c.customerArgument, c.mediaArgument), 0) << c.text << log.text();
        EXPECT_EQ(LastSplit(), c.sent) << c.text;
        EXPECT_EQ(key.customerId() + "." + key.mediaId() + "." + key.volumeId(), c.identity) << c.text;
        EXPECT_EQ(key.flags(), 0u) << c.text;
    }
}

TEST_F(BarcodeTest, CommentsEmptyTextsAndDefaultsLinesSendNothing) {
    ZEPH10Barcode barcode;
    ZEPH10Barcode_Init(&barcode, &api);
    ZEPH10ParsedBarcode key;
    // A comment, an empty or blank text and control characters each give only the comment flag and
    // no volume.
    for (const char* text : {"# A00001", "", "   ", "\x01\x02"}) {
        ASSERT_EQ(ZEPH10Barcode_Parse(barcode, text, key, nullptr, nullptr), 0);
        EXPECT_EQ(key.flags(), uint32_t(ZEPH10BARCODE_COMMENT)) << text;
        EXPECT_TRUE(key.notAVolume());
    }
    // A text starting with '.' is a defaults line, and its ids are stored in the parser. Neither
    // it nor the four texts before it sends anything to the server.
    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, ".ACME.LTO4", key, nullptr, nullptr), 0);
    EXPECT_EQ(key.flags(), uint32_t(ZEPH10BARCODE_DEFAULTS));
    EXPECT_STREQ(barcode.defaultCustomerId, "ACME");
    EXPECT_STREQ(barcode.defaultMediaId, "LTO4");
    EXPECT_EQ(Requests().size(), 0u);

    // The defaults replace what the text and the arguments say.
    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, "OTHR,A00001", key, nullptr, nullptr), 0);
    EXPECT_EQ(LastSplit(), (std::vector<std::string>{"A00001", "ACME", "LTO4"}));
    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, "B00001", key, "BETA", "LTO6"), 0);
    EXPECT_EQ(LastSplit(), (std::vector<std::string>{"B00001", "ACME", "LTO4"}));

    // "@CUSTOMER-ID" keeps the customer default; only the media default changes.
    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, ".@CUSTOMER-ID.LTO6", key, nullptr, nullptr), 0);
    EXPECT_STREQ(barcode.defaultCustomerId, "ACME");
    EXPECT_STREQ(barcode.defaultMediaId, "LTO6");
    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, "A00001", key, nullptr, nullptr), 0);
    EXPECT_EQ(LastSplit(), (std::vector<std::string>{"A00001", "ACME", "LTO6"}));
}

TEST_F(BarcodeTest, RefusedBarcodesReturnTheServerCode) {
    ScopedEnv spaces("ZEPHBARCODEPARSESPACEOK", "1");
    ZEPH10Barcode barcode;
    ZEPH10Barcode_Init(&barcode, &api);
    EXPECT_TRUE(log.has("ZBT000N Varialbe ZEPHBARCODEPARSESPACEOK was defined. Spaces will will be allowed within the barcode"))
        << log.text();
    ZEPH10ParsedBarcode key;
    // With spaces allowed the comment stays part of the barcode, which the server refuses.
    EXPECT_EQ(ZEPH10Barcode_Parse(barcode, "A00001 # comment", key, nullptr, nullptr), 26);
    // Parse returns the server's 26 as it is, and the whole text, comment included, filled the
    // barcode field.
    EXPECT_EQ(LastSplit(), (std::vector<std::string>{"A00001 # comment", "", ""}));
    char text[ZEPH10_CODE_TEXT_SIZE];
    EXPECT_TRUE(log.has(std::string("ZBT000N Failed to Parse barcode(A00001 # comment): ") +
                        ZEPH10API_ReturnCodeText(26, text)))
        << log.text();
    // An unknown customer in the text gives 2, the code the cache test sees for the unknown
    // Customer-ID NOPE.
    EXPECT_EQ(ZEPH10Barcode_Parse(barcode, "NOPE,A00001", key, nullptr, nullptr), 2);
}

TEST_F(BarcodeTest, ConfigurationDefaultsTranslationsAndCleanup) {
    // ACMEX is logged cut to its first four characters, ACME. In a value each '^' drops a
    // character and each '~' keeps one: "^^~~~~~~" turns L4A00001 into A00001, and "^~~~~~~~~~"
    // turns XA00001234 into A00001234. The cleanup pattern "~~~~~~" keeps the first six characters
    // of the volume-id the server returns.
    Configure(R"(
barcodes = {
  defaults = { customer-id = "ACMEX"; media-id = "LTO4"; };
  translations = (
    { value = "ZZ*"; },
    { filter = "L4*"; value = "^^~~~~~~"; },
    { filter = "KEEP*"; },
    { filter = "X*"; value = "^~~~~~~~~~"; cleanup = { volume = "~~~~~~"; }; }
  );
};
)");
    ZEPH10Barcode barcode;
    ZEPH10Barcode_Init(&barcode, &api);
    EXPECT_TRUE(log.has("ZBT000N Config File contains 'barcode' section")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Default Customer-ID set to: ACME")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Default Media-ID set to: LTO4")) << log.text();
    EXPECT_TRUE(log.has("ZBT000N Config File contains 'barcode/translations' section")) << log.text();
    ZEPH10ParsedBarcode key;

    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, "L4A00001", key, nullptr, nullptr), 0) << log.text();
    EXPECT_EQ(LastSplit(), (std::vector<std::string>{"A00001", "ACME", "LTO4"}));
    EXPECT_EQ(key.flags(), uint32_t(ZEPH10BARCODE_TRANSLATED));

    // A rule without value stops the search but changes nothing and is not remembered.
    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, "KEEP1", key, nullptr, nullptr), 0);
    EXPECT_EQ(LastSplit()[0], "KEEP1");
    EXPECT_EQ(key.flags(), 0u);

    // Clean-up: the server's volume-id cut to six characters.
    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, "XA00001234", key, nullptr, nullptr), 0);
    EXPECT_EQ(LastSplit()[0], "A00001234");
    EXPECT_EQ(key.volumeId(), "A00001");
    // Both marks are set because the text was translated and the server's volume-id was then cut.
    // In key.data() the volume-id field is bytes 8 to 17, after the four-byte customer and media
    // ids. The loop checks that bytes 14 to 17, past the six kept characters, are zero.
    EXPECT_EQ(key.flags(), uint32_t(ZEPH10BARCODE_TRANSLATED | ZEPH10BARCODE_CLEANED));
    // The volume-id field holds nothing after the edited value.
    for (size_t i = 8 + 6; i < 18; ++i) EXPECT_EQ(key.data()[i], 0) << i;
}

TEST_F(BarcodeTest, VariablesAreSubstituted) {
    ScopedEnv value("BARCODE_TEST_VOLUME", "A00001");
    ZEPH10Barcode barcode;
    ZEPH10Barcode_Init(&barcode, &api);
    ZEPH10ParsedBarcode key;
    // The '%' name is replaced by the variable's value before sending, so the barcode field holds
    // A00001 and not the name.
    ASSERT_EQ(ZEPH10Barcode_Parse(barcode, "ACME,LTO4,%BARCODE_TEST_VOLUME", key, nullptr, nullptr), 0) << log.text();
    EXPECT_EQ(LastSplit(), (std::vector<std::string>{"A00001", "ACME", "LTO4"}));
}
