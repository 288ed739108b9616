// Server record codecs: every byte survives a decode/encode, each named field sits at its offset
// in little-endian order, and setting a field touches no other byte.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "server/functions.h"
#include "server/records/attribute.h"
#include "server/records/barcode_parse_result.h"
#include "server/records/byte_order.h"
#include "server/records/container.h"
#include "server/records/customer.h"
#include "server/records/data_cluster.h"
#include "server/records/list_reply.h"
#include "server/records/media.h"
#include "server/records/repository.h"
#include "server/records/request_payloads.h"
#include "server/records/volume.h"
#include "server/records/volume_key.h"

namespace {

// Fills n bytes from a Mersenne Twister seeded with `seed`, keeping the low 8 bits of each draw,
// so a given seed always gives the same bytes and a failing test can be rerun exactly.
std::vector<uint8_t> RandomBytes(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(gen());
    return v;
}

// Decodes kSize random bytes into a default R and encodes it back; any byte the codec drops,
// reorders or normalises makes the two vectors differ.
template <class R>
void ExpectRoundTrip(const char* name) {
    SCOPED_TRACE(name);
    // Seeding with the record's own size gives each record type a different, fixed byte pattern
    // without a seed list to maintain.
    auto raw = RandomBytes(R::kSize, static_cast<unsigned>(R::kSize));
    R r;
    // A source of exactly kSize bytes must decode with result 1; the short-source test shows that
    // 0 marks a source shorter than the record.
    EXPECT_EQ(r.Decode(raw.data(), raw.size()), 1);
    std::vector<uint8_t> out(R::kSize);
    r.Encode(out.data());
    EXPECT_EQ(out, raw);
}

// Runs the round trip over every fixed-size record type. The data cluster record has no fixed
// size, so it is checked separately by building one from 200 bytes.
TEST(ServerRecords, ArbitraryBytesRoundTripUnchanged) {
    ExpectRoundTrip<ZEPH10CustomerRecord>("customer");
    ExpectRoundTrip<ZEPH10MediaRecord>("media");
    ExpectRoundTrip<ZEPH10VolumeRecord>("volume");
    ExpectRoundTrip<ZEPH10VolumeBody>("volume body");
    ExpectRoundTrip<ZEPH10VolumeUpdateBuffer>("volume update buffer");
    ExpectRoundTrip<ZEPH10RepositoryRecord>("repository");
    ExpectRoundTrip<ZEPH10RepositoryWriteBuffer>("repository write buffer");
    ExpectRoundTrip<ZEPH10ContainerRecord>("container");
    ExpectRoundTrip<ZEPH10AttributeRecord>("attribute");
    ExpectRoundTrip<ZEPH10AttributeWriteBuffer>("attribute write buffer");
    ExpectRoundTrip<ZEPH10VolumeKey>("volume key");
    ExpectRoundTrip<ZEPH10BarcodeParseResult>("barcode parse result");

    auto raw = RandomBytes(200, 7);
    ZEPH10DataClusterRecord cluster(raw.data(), raw.size());
    // The cluster's constructor must keep all 200 source bytes in `bytes`, not only the part its
    // named fields cover.
    EXPECT_EQ(cluster.bytes, raw);
}

// Pins every kSize to a literal, so a field added or resized in a record header changes the wire
// length and fails here rather than shifting offsets unnoticed.
TEST(ServerRecords, SizesAreThoseOfTheWire) {
    EXPECT_EQ(ZEPH10CustomerRecord::kSize, 336u);
    EXPECT_EQ(ZEPH10MediaRecord::kSize, 600u);
    EXPECT_EQ(ZEPH10VolumeRecord::kSize, 312u);
    EXPECT_EQ(ZEPH10VolumeBody::kSize, 300u);
    EXPECT_EQ(ZEPH10VolumeUpdateBuffer::kSize, 320u);
    EXPECT_EQ(ZEPH10RepositoryRecord::kSize, 3164u);
    EXPECT_EQ(ZEPH10RepositoryWriteBuffer::kSize, 3172u);
    EXPECT_EQ(ZEPH10ContainerRecord::kSize, 24u);
    EXPECT_EQ(ZEPH10AttributeRecord::kSize, 324u);
    EXPECT_EQ(ZEPH10AttributeWriteBuffer::kSize, 332u);
    EXPECT_EQ(ZEPH10VolumeKey::kSize, 18u);
    EXPECT_EQ(ZEPH10BarcodeParseResult::kSize, 72u);
}

// One field: where it is, the bytes a setter must leave there, and a check that the getter reads
// the value back. Both run on a record filled with random bytes, so every other byte must stay.
struct FieldCase {
    // Label shown through SCOPED_TRACE when any check of this case fails.
    std::string name;
    // Length of the random record the case runs on; copied from R::kSize by Field.
    size_t recordSize;
    // Byte offset of the field's first byte within the record.
    size_t offset;
    // The exact bytes the setter must leave at offset, padding included: "AC" in a 4-byte field is
    // A, C, NUL, NUL.
    std::vector<uint8_t> expected;
    std::function<void(std::vector<uint8_t>&)> set;      // decode, set the field, encode
    std::function<bool(const std::vector<uint8_t>&)> get;  // decode, compare the getter's value
};

// Builds a FieldCase from a setter and a getter check. Both closures decode the whole byte vector
// into a fresh R, so the test exercises the full decode and encode path rather than the field
// alone.
template <class R, class V>
FieldCase Field(std::string name, size_t offset, std::vector<uint8_t> expected, void (R::*setter)(V),
                std::function<bool(const R&)> check, V value) {
    // The field's width is never passed separately; it is taken as expected.size(), so the
    // expected bytes must cover the whole field.
    FieldCase c;
    c.name = std::move(name);
    c.recordSize = R::kSize;
    c.offset = offset;
    c.expected = std::move(expected);
    // The value is captured by copy. For string_view cases only the view is copied, so the
    // characters it points at must outlive the case.
    c.set = [setter, value](std::vector<uint8_t>& bytes) {
        R r;
        // Decode result is ignored here because bytes always holds exactly kSize bytes.
        r.Decode(bytes.data(), bytes.size());
        (r.*setter)(value);
        // Encode writes back into the same vector, so bytes outside the field keep their random
        // values only if Decode and Encode both carry them through.
        r.Encode(bytes.data());
    };
    // The check receives a record decoded from the encoded bytes, proving the getter reads the
    // value back from the wire form, not from a cached member.
    c.get = [check](const std::vector<uint8_t>& bytes) {
        R r;
        r.Decode(bytes.data(), bytes.size());
        return check(r);
    };
    return c;
}

// Copies a string's characters as bytes with no terminating NUL; NUL padding in expectations must
// therefore be spelled out, as in std::string("AC\0\0", 4).
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }
// 0x12345678 in little-endian order: least significant byte first.
const std::vector<uint8_t> kLE_12345678 = {0x78, 0x56, 0x34, 0x12};
// -2 as a 32-bit two's-complement value in little-endian order, checking signed slot fields keep
// their sign.
const std::vector<uint8_t> kLE_Minus2 = {0xFE, 0xFF, 0xFF, 0xFF};

// Lists one case per named field. Text values shorter than their field show the NUL padding;
// values that fill it show no terminator is added. The "flag word" case expects 00 00 02 00 for
// 0x20000, and the account case 70 11 01 00 for 70000 = 0x00011170.
std::vector<FieldCase> Cases() {
    using C = ZEPH10CustomerRecord;
    using M = ZEPH10MediaRecord;
    using V = ZEPH10VolumeRecord;
    using B = ZEPH10VolumeBody;
    using U = ZEPH10VolumeUpdateBuffer;
    using Rp = ZEPH10RepositoryRecord;
    using Rw = ZEPH10RepositoryWriteBuffer;
    using Ct = ZEPH10ContainerRecord;
    using A = ZEPH10AttributeRecord;
    using Aw = ZEPH10AttributeWriteBuffer;
    using K = ZEPH10VolumeKey;
    using P = ZEPH10BarcodeParseResult;
    using sv = std::string_view;
    // Forty characters with no NUL, so the getter must return all forty rather than stop short.
    static const std::string desc40(40, 'D');  // outlives the cases that view it
    // Each string_view value here points at a literal or at desc40, both of static storage
    // duration, so the views captured in the set closures stay valid after Cases returns.
    return {
        Field<C, sv>("customer-id", 0, Bytes(std::string("AC\0\0", 4)), &C::setCustomerId,
                     [](const C& r) { return r.customerId() == "AC"; }, "AC"),
        Field<C, sv>("customer description", 40, Bytes(desc40), &C::setDescription,
                     [](const C& r) { return r.description() == desc40; }, desc40),
        Field<C, uint32_t>("first count", 300, kLE_12345678, &C::setFirstCount,
                           [](const C& r) { return r.firstCount() == 0x12345678; }, 0x12345678),
        Field<C, uint32_t>("second count", 304, kLE_12345678, &C::setSecondCount,
                           [](const C& r) { return r.secondCount() == 0x12345678; }, 0x12345678),
        Field<C, uint32_t>("iron mountain account", 312, {0x70, 0x11, 0x01, 0x00}, &C::setIronMountainAccount,
                           [](const C& r) { return r.ironMountainAccount() == 70000; }, 70000),
        Field<C, uint8_t>("category", 316, {7}, &C::setCategory, [](const C& r) { return r.category() == 7; }, 7),
        Field<C, uint8_t>("list flags", 320, {0x08}, &C::setListFlags,
                          [](const C& r) { return r.notListed(); }, 0x08),

        Field<M, sv>("media customer-id", 0, Bytes("ACME"), &M::setCustomerId,
                     [](const M& r) { return r.customerId() == "ACME"; }, "ACME"),
        Field<M, sv>("media-id", 4, Bytes("LTO4"), &M::setMediaId,
                     [](const M& r) { return r.mediaId() == "LTO4"; }, "LTO4"),
        Field<M, sv>("media description", 44, Bytes(std::string("Tapes") + std::string(15, '\0')),
                     &M::setDescription, [](const M& r) { return r.description() == "Tapes"; }, "Tapes"),

        Field<V, sv>("volume-id of 10 characters", 0, Bytes("A123456789"), &V::setVolumeId,
                     [](const V& r) { return r.volumeId() == "A123456789"; }, "A123456789"),
        Field<V, sv>("volume-id of 6 characters", 0, Bytes(std::string("A00001\0\0\0\0", 10)), &V::setVolumeId,
                     [](const V& r) { return r.volumeId() == "A00001"; }, "A00001"),
        Field<V, uint32_t>("flag word", 48, {0x00, 0x00, 0x02, 0x00}, &V::setFlags,
                           [](const V& r) { return r.flags() == 0x20000; }, 0x20000),
        Field<V, uint16_t>("program of the move", 56, {0x3F, 0x00}, &V::setMoveProgram,
                           [](const V& r) { return r.moveProgram() == 63; }, 63),
        Field<V, sv>("user-id of the move", 60, Bytes(std::string("OPER") + std::string(12, '\0')), &V::setMoveUser,
                     [](const V& r) { return r.moveUser() == "OPER"; }, "OPER"),
        Field<V, sv>("target repository", 88, Bytes("VLT1"), &V::setTargetRepository,
                     [](const V& r) { return r.targetRepository() == "VLT1"; }, "VLT1"),
        Field<V, int32_t>("target slot", 92, kLE_Minus2, &V::setTargetSlot,
                          [](const V& r) { return r.targetSlot() == -2; }, -2),
        Field<V, sv>("current repository", 132, Bytes("INIT"), &V::setCurrentRepository,
                     [](const V& r) { return r.currentRepository() == "INIT"; }, "INIT"),
        Field<V, int32_t>("current slot", 136, kLE_12345678, &V::setCurrentSlot,
                          [](const V& r) { return r.currentSlot() == 0x12345678; }, 0x12345678),
        Field<V, sv>("third repository", 176, Bytes(std::string("LI\0\0", 4)), &V::setThirdRepository,
                     [](const V& r) { return r.thirdRepository() == "LI"; }, "LI"),
        Field<V, uint32_t>("last read time", 204, kLE_12345678, &V::setLastReadTime,
                           [](const V& r) { return r.lastReadTime() == 0x12345678; }, 0x12345678),
        Field<V, uint32_t>("move start time", 228, kLE_12345678, &V::setMoveStartTime,
                           [](const V& r) { return r.moveStartTime() == 0x12345678; }, 0x12345678),
        Field<V, uint32_t>("next move date", 232, {0xE9, 0x07, 0x03, 0xD1}, &V::setNextMoveDate,
                           [](const V& r) { return r.nextMoveDate() == 0xD10307E9u; }, 0xD10307E9u),
        Field<V, uint32_t>("requested time", 236, kLE_12345678, &V::setRequestedTime,
                           [](const V& r) { return r.requestedTime() == 0x12345678; }, 0x12345678),
        Field<V, uint32_t>("expiry date", 244, kLE_12345678, &V::setExpiryDate,
                           [](const V& r) { return r.expiryDate() == 0x12345678; }, 0x12345678),
        Field<V, uint32_t>("data cluster", 248, kLE_12345678, &V::setDataCluster,
                           [](const V& r) { return r.dataCluster() == 0x12345678; }, 0x12345678),
        Field<V, uint32_t>("last write time", 252, kLE_12345678, &V::setLastWriteTime,
                           [](const V& r) { return r.lastWriteTime() == 0x12345678; }, 0x12345678),
        Field<V, uint32_t>("last mount time", 264, kLE_12345678, &V::setLastMountTime,
                           [](const V& r) { return r.lastMountTime() == 0x12345678; }, 0x12345678),
        Field<V, uint32_t>("container", 276, kLE_12345678, &V::setContainer,
                           [](const V& r) { return r.container() == 0x12345678; }, 0x12345678),
        Field<V, uint32_t>("content count", 284, kLE_12345678, &V::setContentCount,
                           [](const V& r) { return r.contentCount() == 0x12345678; }, 0x12345678),

        Field<B, uint32_t>("body flag word", 36, kLE_12345678, &B::setFlags,
                           [](const B& r) { return r.flags() == 0x12345678; }, 0x12345678),
        Field<B, sv>("body current repository", 120, Bytes("VLT1"), &B::setCurrentRepository,
                     [](const B& r) { return r.currentRepository() == "VLT1"; }, "VLT1"),
        Field<B, uint32_t>("body content count", 272, kLE_12345678, &B::setContentCount,
                           [](const B& r) { return r.contentCount() == 0x12345678; }, 0x12345678),

        Field<U, sv>("update customer-id", 0, Bytes("ACME"), &U::setCustomerId,
                     [](const U& r) { return r.customerId() == "ACME"; }, "ACME"),
        Field<U, sv>("update media-id", 4, Bytes("LTO4"), &U::setMediaId,
                     [](const U& r) { return r.mediaId() == "LTO4"; }, "LTO4"),
        Field<U, sv>("update volume-id", 8, Bytes("X000000001"), &U::setVolumeId,
                     [](const U& r) { return r.volumeId() == "X000000001"; }, "X000000001"),
        Field<U, uint32_t>("update flag word", 56, kLE_12345678, &U::setFlags,
                           [](const U& r) { return r.flags() == 0x12345678; }, 0x12345678),
        Field<U, uint32_t>("update requested time", 244, kLE_12345678, &U::setRequestedTime,
                           [](const U& r) { return r.requestedTime() == 0x12345678; }, 0x12345678),
        Field<U, sv>("update third repository", 184, Bytes("INIT"), &U::setThirdRepository,
                     [](const U& r) { return r.thirdRepository() == "INIT"; }, "INIT"),

        Field<Rp, sv>("repository-id", 0, Bytes("VLT1"), &Rp::setRepositoryId,
                      [](const Rp& r) { return r.repositoryId() == "VLT1"; }, "VLT1"),
        Field<Rp, sv>("repository name", 40, Bytes(std::string("Vault") + std::string(15, '\0')), &Rp::setName,
                      [](const Rp& r) { return r.name() == "Vault"; }, "Vault"),
        Field<Rp, uint32_t>("repository flags", 64, {0x40, 0, 0, 0}, &Rp::setRepositoryFlags,
                            [](const Rp& r) { return r.offsite(); }, 0x40),
        Field<Rw, sv>("write buffer customer-id", 0, Bytes("ACME"), &Rw::setCustomerId,
                      [](const Rw& r) { return r.customerId() == "ACME"; }, "ACME"),
        Field<Rw, sv>("write buffer media-id", 4, Bytes("LTO4"), &Rw::setMediaId,
                      [](const Rw& r) { return r.mediaId() == "LTO4"; }, "LTO4"),
        Field<Rw, sv>("write buffer repository-id", 8, Bytes("VLT1"), &Rw::setRepositoryId,
                      [](const Rw& r) { return r.repositoryId() == "VLT1"; }, "VLT1"),
        Field<Rw, uint32_t>("write buffer repository flags", 72, kLE_12345678, &Rw::setRepositoryFlags,
                            [](const Rw& r) { return r.repositoryFlags() == 0x12345678; }, 0x12345678),

        Field<Ct, uint32_t>("container number", 0, kLE_12345678, &Ct::setNumber,
                            [](const Ct& r) { return r.number() == 0x12345678; }, 0x12345678),
        Field<Ct, sv>("container customer-id", 4, Bytes("ACME"), &Ct::setCustomerId,
                      [](const Ct& r) { return r.customerId() == "ACME"; }, "ACME"),
        Field<Ct, sv>("container media-id", 8, Bytes("LTO4"), &Ct::setMediaId,
                      [](const Ct& r) { return r.mediaId() == "LTO4"; }, "LTO4"),
        Field<Ct, sv>("container volume-id", 12, Bytes("BOX0000001"), &Ct::setVolumeId,
                      [](const Ct& r) { return r.volumeId() == "BOX0000001"; }, "BOX0000001"),

        Field<A, sv>("attribute volume-id", 0, Bytes("A123456789"), &A::setVolumeId,
                     [](const A& r) { return r.volumeId() == "A123456789"; }, "A123456789"),
        Field<A, uint32_t>("attribute number", 12, kLE_12345678, &A::setNumber,
                           [](const A& r) { return r.number() == 0x12345678; }, 0x12345678),
        Field<Aw, sv>("attribute buffer customer-id", 0, Bytes("ACME"), &Aw::setCustomerId,
                      [](const Aw& r) { return r.customerId() == "ACME"; }, "ACME"),
        Field<Aw, sv>("attribute buffer volume-id", 8, Bytes("A123456789"), &Aw::setVolumeId,
                      [](const Aw& r) { return r.volumeId() == "A123456789"; }, "A123456789"),
        Field<Aw, uint32_t>("attribute buffer number", 20, kLE_12345678, &Aw::setNumber,
                            [](const Aw& r) { return r.number() == 0x12345678; }, 0x12345678),
        Field<Aw, sv>("attribute buffer value", 76, Bytes(std::string("Offsite copy") + std::string(244, '\0')),
                      &Aw::setValue, [](const Aw& r) { return r.value() == "Offsite copy"; }, "Offsite copy"),

        Field<K, sv>("key customer-id", 0, Bytes("ACME"), &K::setCustomerId,
                     [](const K& r) { return r.customerId() == "ACME"; }, "ACME"),
        Field<K, sv>("key media-id", 4, Bytes("LTO4"), &K::setMediaId,
                     [](const K& r) { return r.mediaId() == "LTO4"; }, "LTO4"),
        Field<K, sv>("key volume-id", 8, Bytes(std::string("V1\0\0\0\0\0\0\0\0", 10)), &K::setVolumeId,
                     [](const K& r) { return r.volumeId() == "V1"; }, "V1"),

        Field<P, sv>("parse result customer-id", 0, Bytes("ACME"), &P::setCustomerId,
                     [](const P& r) { return r.customerId() == "ACME"; }, "ACME"),
        Field<P, sv>("parse result media-id", 4, Bytes("LTO4"), &P::setMediaId,
                     [](const P& r) { return r.mediaId() == "LTO4"; }, "LTO4"),
        Field<P, sv>("parse result volume-id", 8, Bytes("A123456789"), &P::setVolumeId,
                     [](const P& r) { return r.volumeId() == "A123456789"; }, "A123456789"),
        Field<P, uint32_t>("parse result flags", 28, kLE_12345678, &P::setFlags,
                           [](const P& r) { return r.flags() == 0x12345678; }, 0x12345678),
    };
}

// For each case, runs the setter on random bytes, then requires the field bytes to equal expected
// and every other byte to be unchanged.
TEST(ServerRecords, EachFieldSitsAtItsOffsetAndTouchesNothingElse) {
    // Incremented per case so each field is written over a different random background; a setter
    // that wrote a constant over neighbours would rarely match by chance.
    unsigned seed = 1;
    for (const FieldCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        auto before = RandomBytes(c.recordSize, seed++);
        // Kept as a separate copy because set works in place and before is needed to compare the
        // untouched bytes.
        auto after = before;
        c.set(after);
        // A case whose field runs past the record would index expected or after out of range
        // below, so this stops the case before the byte loop.
        ASSERT_LE(c.offset + c.expected.size(), c.recordSize);
        for (size_t i = 0; i < c.recordSize; ++i) {
            // Half-open range [offset, offset + width), where the width is the length of the
            // expected bytes.
            bool inField = i >= c.offset && i < c.offset + c.expected.size();
            if (inField)
                EXPECT_EQ(after[i], c.expected[i - c.offset]) << "byte " << i;
            else
                EXPECT_EQ(after[i], before[i]) << "byte " << i << " changed";
        }
        // Runs last, on the bytes the setter produced, so the getter is checked against the same
        // encoded form the byte checks saw.
        EXPECT_TRUE(c.get(after));
    }
}

// A 264-character value is set on random bytes; only the first 256 may be kept, with no NUL added,
// and bytes 0 to 67 must still be the random bytes decoded.
TEST(ServerRecords, AttributeValueFillsItsWholeWidth) {
    std::string value(256, 'v');
    ZEPH10AttributeRecord a;
    auto raw = RandomBytes(324, 99);
    a.Decode(raw.data(), raw.size());
    // The eight trailing characters must be dropped rather than spill into later bytes.
    a.setValue(value + "overflow");
    EXPECT_EQ(a.value(), value);
    // valueField() gives the raw field start; reading 256 bytes from it checks the stored bytes
    // directly, independent of the getter's NUL handling.
    EXPECT_EQ(std::string(a.valueField(), 256), value);
    EXPECT_EQ(std::vector<uint8_t>(a.bytes.begin(), a.bytes.begin() + 68), std::vector<uint8_t>(raw.begin(), raw.begin() + 68));
}

// Builds a volume record by hand to check how getters read text: up to the first NUL, or the full
// width if there is none.
TEST(ServerRecords, FieldValueStopsAtFirstNulOrWidth) {
    // Hand-written bytes: a repository-id "AB" followed by NUL and garbage.
    ZEPH10VolumeRecord v;
    // 0xAA everywhere means no field contains a NUL unless one is placed explicitly.
    std::vector<uint8_t> raw(312, 0xAA);
    raw[132] = 'A';
    raw[133] = 'B';
    // The NUL at 134 ends the value; the 'Z' at 135 is still inside the field and must not appear.
    raw[134] = 0;
    raw[135] = 'Z';
    v.Decode(raw.data(), raw.size());
    EXPECT_EQ(v.currentRepository(), "AB");
    // No NUL at all: the value is the whole width and no more.
    EXPECT_EQ(v.volumeId(), std::string(10, '\xAA'));
}

// Writing a text field: cut at the width, stopped at a NUL, padded with NULs, and nothing
// written past the width. An empty view may carry no storage at all (a blank record's views do),
// and a field of width 0 may have none either; neither is handed to the C library.
TEST(ServerRecords, TextFieldIsCutStoppedAndPadded) {
    // One PutText input, the width it is written into, and the full field contents expected
    // afterwards; GetText's expectation is derived from these.
    struct Case {
        const char* name;
        std::string_view value;
        size_t width;
        std::string expected;  // the field's bytes
    } cases[] = {
        {"empty view without storage", std::string_view(), 4, std::string(4, '\0')},
        {"empty view with storage", std::string_view("x", 0), 4, std::string(4, '\0')},
        {"shorter value", "AB", 4, std::string("AB\0\0", 4)},
        {"value that fills the field", "ABCD", 4, "ABCD"},
        {"longer value", "ABCDEF", 4, "ABCD"},
        {"NUL inside the value", std::string_view("A\0C", 3), 4, std::string(4, '\0').replace(0, 1, "A")},
        {"field of width 0", "AB", 0, ""},
    };
    // Each case writes into a buffer two bytes wider than the field, pre-filled with 0xAA.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The two extra 0xAA guard bytes detect any write past the width.
        std::vector<uint8_t> field(c.width + 2, 0xAA);
        // Writes value into width bytes, cutting at the width, stopping at a NUL and padding the
        // rest with NULs.
        zeph10::PutText(field.data(), c.width, c.value);
        EXPECT_EQ(std::string(field.begin(), field.begin() + c.width), c.expected);
        // Guard bytes still 0xAA: nothing, not even a terminator, was written past the field.
        EXPECT_EQ(field[c.width], 0xAA);
        EXPECT_EQ(field[c.width + 1], 0xAA);
        // GetText must return the field up to its first NUL. For "ABCD" there is none, find
        // returns npos and substr keeps all four characters.
        EXPECT_EQ(zeph10::GetText(field.data(), c.width), c.expected.substr(0, c.expected.find('\0')));
    }
    // No storage at all for a field of width 0.
    zeph10::PutText(nullptr, 0, std::string_view());
    // Reading a zero-width field must yield an empty string even with a null pointer.
    EXPECT_EQ(zeph10::GetText(nullptr, 0), "");
    // FieldLength with width 0 must be 0 without dereferencing the pointer.
    EXPECT_EQ(zeph10::FieldLength(nullptr, 0), 0u);
}

// Decodes a zeroed customer record with a few fields set by hand, checking each getter against the
// raw layout rather than against the matching setter.
TEST(ServerRecords, CustomerFromHandWrittenBytes) {
    // Zero-filled, so the 4-byte customer-id "ACME" needs no terminator and every other field
    // reads as zero.
    std::vector<uint8_t> raw(336, 0);
    const char id[] = "ACME";
    std::copy(id, id + 4, raw.begin());
    raw[312] = 0x70;  // 70000 = 0x00011170
    raw[313] = 0x11;
    raw[314] = 0x01;
    raw[316] = 3;
    // 0x09 includes the 0x08 bit, which the list-flags case alone makes notListed() true; the
    // extra 0x01 bit must not hide it.
    raw[320] = 0x09;
    ZEPH10CustomerRecord c;
    c.Decode(raw.data(), raw.size());
    EXPECT_EQ(c.customerId(), "ACME");
    EXPECT_EQ(c.ironMountainAccount(), 70000u);
    // The low 16 bits of 70000 are 0x1170, which is 4464.
    EXPECT_EQ(c.ironMountainAccount() & 0xFFFF, 4464u);
    EXPECT_EQ(c.category(), 3);
    EXPECT_TRUE(c.notListed());
}

// Builds an update buffer from decoded volume-body bytes and three ids, then changes one body
// field. The body must sit unchanged from buffer offset 20, with only the changed field differing.
TEST(ServerRecords, UpdateBufferFromGetVolumeCarriesBodyUnchangedButForChangedFields) {
    // 300 bytes, the body's kSize.
    auto raw = RandomBytes(300, 42);
    ZEPH10VolumeBody body;
    body.Decode(raw.data(), raw.size());
    auto u = ZEPH10VolumeUpdateBuffer::FromBody("ACME", "LTO4", "A00001", body);
    // Requested time sits at body offset 224, which is buffer offset 20 + 224 = 244, matching the
    // "update requested time" field case.
    u.setRequestedTime(1700000000);

    EXPECT_EQ(u.customerId(), "ACME");
    EXPECT_EQ(u.mediaId(), "LTO4");
    EXPECT_EQ(u.volumeId(), "A00001");
    // Bytes 18 and 19 lie between the 10-byte volume-id at 8 and the body at 20; FromBody must
    // zero them rather than leave them undefined.
    EXPECT_EQ(u.bytes[18], 0);  // reserved bytes of a record the client builds
    EXPECT_EQ(u.bytes[19], 0);
    // 20 + 300 = 320, the buffer's kSize, so the body runs to the end of the buffer.
    for (size_t i = 0; i < 300; ++i) {
        if (i >= 224 && i < 228) continue;  // requested time
        EXPECT_EQ(u.bytes[20 + i], raw[i]) << "body byte " << i;
    }
    // body() must decode from the buffer's current bytes, so it reflects the setter's change.
    EXPECT_EQ(u.body().requestedTime(), 1700000000u);
    // volumeRecord() must take its volume-id from buffer offset 8, where FromBody put "A00001".
    EXPECT_EQ(u.volumeRecord().volumeId(), "A00001");
}

// A 10-byte source for a 24-byte container record: Decode returns 0, copies what is there and
// zero-fills the rest.
TEST(ServerRecords, ShortSourceDecodesZeroFilledAndSaysSo) {
    std::vector<uint8_t> raw(10, 'X');
    ZEPH10ContainerRecord c;
    EXPECT_EQ(c.Decode(raw.data(), raw.size()), 0);
    // 'X' is 0x58, so the four source bytes of the number field read as 0x58585858.
    EXPECT_EQ(c.number(), 0x58585858u);
    // Byte 10 is the first byte past the source and must be zero, not left from any earlier state.
    EXPECT_EQ(c.bytes[10], 0);
}

// The cluster record accepts any source length, and getters read only the bytes present.
TEST(ServerRecords, DataClusterOfAnySize) {
    ZEPH10DataClusterRecord small(std::vector<uint8_t>(50, 'N').data(), 50);
    // The name field starts at byte 44, as the built record shows, so a 50-byte source holds only
    // 6 of its bytes.
    EXPECT_EQ(small.name(), std::string(6, 'N'));  // only the part of the name field present
    ZEPH10DataClusterRecord tiny(reinterpret_cast<const uint8_t*>("ab"), 2);
    // Two bytes cannot hold the 4-byte number, so it reads as 0 rather than from bytes past the
    // source.
    EXPECT_EQ(tiny.number(), 0u);
    EXPECT_EQ(tiny.name(), "");

    // A default cluster record has no source, yet setters must give it its full 124-byte form.
    ZEPH10DataClusterRecord built;
    built.setNumber(9);
    built.setName("Cluster nine");
    EXPECT_EQ(built.bytes.size(), 124u);
    EXPECT_EQ(built.bytes[0], 9);
    // Read as a C string, so this also requires a NUL after "Cluster nine" within the 124 bytes.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&built.bytes[44])), "Cluster nine");
}

// Checks each request payload byte by byte: text fields NUL-padded to their widths, numbers in
// little-endian order.
TEST(ServerRecords, RequestPayloadLayouts) {
    ZEPH10SplitBarcodeRequest s("BARCODE123", "ACME", "LTO4");
    // A 20-byte barcode field, with the 10-character barcode padded by 10 NULs, then the 4-byte
    // customer-id and media-id, 28 bytes in all.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data()), 28),
              std::string("BARCODE123\0\0\0\0\0\0\0\0\0\0ACMELTO4", 28));
    ZEPH10AttributeListRequest a("AC", "LTO4", 5);
    // "AC" is padded to 4 bytes, then media-id, then 5 as a little-endian 32-bit number, 12 bytes
    // in all.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.data()), 12), std::string("AC\0\0LTO4\5\0\0\0", 12));
    ZEPH10GenericVolumeRequest g("ACME", "A00001");
    // Customer-id in 4 bytes, then the 6-character volume-id padded to 10, 14 bytes in all.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(g.data()), 14), std::string("ACMEA00001\0\0\0\0", 14));
}

// A list reply is read as count announced records of a given size. count() gives the whole records
// actually present and complete() whether that matches the announcement.
TEST(ListReply, OnlyWholeAnnouncedRecordsAreHandedOut) {
    std::vector<ZEPH10ContainerRecord> records(3);
    for (uint32_t i = 0; i < 3; ++i) records[i].setNumber(i + 1);
    // Three 24-byte container records concatenated, 72 bytes.
    auto payload = ZEPH10ListReply_Build(records);
    ASSERT_EQ(payload.size(), 72u);

    ZEPH10ListRecords all(payload.data(), payload.size(), 24, 3);
    EXPECT_EQ(all.count(), 3u);
    EXPECT_TRUE(all.complete());
    // decode<R>(i) builds record i from bytes i * 24 onward; record 2 carries number 3.
    EXPECT_EQ(all.decode<ZEPH10ContainerRecord>(2).number(), 3u);
    // at() returns nullptr for an index at or past count() rather than pointing past the payload.
    EXPECT_EQ(all.at(3), nullptr);

    // The reply announces more records than its payload holds: only whole ones are read.
    ZEPH10ListRecords shortReply(payload.data(), payload.size() - 1, 24, 3);
    // 71 bytes hold two whole 24-byte records; the third, one byte short, is not handed out.
    EXPECT_EQ(shortReply.count(), 2u);
    EXPECT_FALSE(shortReply.complete());

    // A record size of 0 yields no records, whatever the payload length and the announced count.
    ZEPH10ListRecords zeroSize(payload.data(), payload.size(), 0, 3);
    EXPECT_EQ(zeroSize.count(), 0u);
    // No payload with nothing announced is complete, so an empty reply is not reported as
    // truncated.
    ZEPH10ListRecords noPayload(nullptr, 0, 24, 0);
    EXPECT_EQ(noPayload.count(), 0u);
    EXPECT_TRUE(noPayload.complete());
}

}  // namespace
