// The before-images of attribute writes: a media listed once, kept current with the run's writes,
// a late listing never undoing a write already kept, and the oldest listings let go.
#include <gtest/gtest.h>

#include "server/attribute_images.h"

namespace {

using Key = ZEPH10AttributeImages::Key;

TEST(AttributeImages, AListingIsKeptCurrentWithTheRunsWrites) {
    ZEPH10AttributeImages images;
    const Key key{"ACME", "LTO4", 0};
    std::string value;
    bool found = true;
    EXPECT_FALSE(images.Find(key, "V00001", value, found));  // not listed yet: the caller lists it
    images.Wrote(key, "V00001", "lost");                     // a write before any listing keeps nothing
    images.Keep(key, {{"V00001", "Backup set 1"}});
    ASSERT_TRUE(images.Find(key, "V00001", value, found));
    EXPECT_TRUE(found);
    EXPECT_EQ("Backup set 1", value);
    ASSERT_TRUE(images.Find(key, "V00002", value, found));  // listed, and without that attribute
    EXPECT_FALSE(found);
    EXPECT_EQ("", value);

    images.Wrote(key, "V00002", "Backup set 2");
    images.Keep(key, {{"V00001", "stale"}});  // another session's listing, read before the write
    ASSERT_TRUE(images.Find(key, "V00002", value, found));
    EXPECT_EQ("Backup set 2", value);
    ASSERT_TRUE(images.Find(key, "V00001", value, found));
    EXPECT_EQ("Backup set 1", value);

    // Another attribute number or media is another listing.
    EXPECT_FALSE(images.Find({"ACME", "LTO4", 3}, "V00001", value, found));
    EXPECT_FALSE(images.Find({"ACME", "LTO5", 0}, "V00001", value, found));
}

TEST(AttributeImages, TheLeastRecentlyUsedListingsGo) {
    ZEPH10AttributeImages images;
    std::string value;
    bool found = false;
    for (uint32_t n = 0; n < ZEPH10AttributeImages::kKeys; ++n) images.Keep({"ACME", "LTO4", n}, {});
    ASSERT_TRUE(images.Find({"ACME", "LTO4", 0}, "V", value, found));  // used: the newest now
    images.Keep({"ACME", "LTO4", 1000}, {});
    EXPECT_TRUE(images.Find({"ACME", "LTO4", 0}, "V", value, found));
    EXPECT_FALSE(images.Find({"ACME", "LTO4", 1}, "V", value, found));  // the oldest went
    EXPECT_TRUE(images.Find({"ACME", "LTO4", 1000}, "V", value, found));
}

}  // namespace
