/*
 * Exercises OBQArray, an array of fixed-size elements, through Init, At, Put, Append, sorting,
 * searching and Destroy. Init takes the element size, an initial count and a growth step. At and
 * Put reach an index and grow the storage only when asked; Append adds after the last element in
 * use. SortKey and the key-only Search order and find elements by the byte range set with SetKey,
 * while Sort and Search can instead take a comparator. ownedStrings holds offsets of char* fields,
 * with -1 marking an unused slot.
 */
#include "runtime/array.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// An element like the Send program's entries: a fixed key and an owned text.
struct Entry {
    char volume[10];
    int number;
    // Filled by strdup in makeEntry; once its offset is put in ownedStrings, the array's Destroy
    // frees it.
    char* note;
};

Entry makeEntry(const char* volume, int number, const char* note = nullptr) {
    // Zeroing first means a volume shorter than ten bytes is padded with zeros, so key comparisons
    // over all ten bytes see equal padding.
    Entry e{};
    strncpy(e.volume, volume, sizeof e.volume);
    e.number = number;
    e.note = note ? strdup(note) : nullptr;
    return e;
}

TEST(Array, InitRoundsTheInitialCountByTheStep) {
    OBQArray a;
    ASSERT_NE(a.Init(sizeof(Entry), 1000, 1000), 0);
    EXPECT_EQ(a.capacity, 2000u);  // 1000 - 1000 mod 1000 + 1000
    EXPECT_EQ(a.count, 0u);
    ASSERT_NE(a.Init(sizeof(Entry), 5, 4), 0);
    // 5 - 5 mod 4 + 4 = 8.
    EXPECT_EQ(a.capacity, 8u);
    ASSERT_NE(a.Init(sizeof(Entry), 0, 4), 0);
    // An initial count of zero reserves nothing, not one step.
    EXPECT_EQ(a.capacity, 0u);
    // Init leaves every owned-string slot unused.
    for (int offset : a.ownedStrings) EXPECT_EQ(offset, -1);
    a.Destroy();
}

TEST(Array, AtGrowsOnlyWhenAsked) {
    OBQArray a;
    a.Init(sizeof(int), 0, 10);
    EXPECT_EQ(a.At(0, false), nullptr);
    ASSERT_NE(a.At(12, true), nullptr);
    EXPECT_EQ(a.capacity, 20u);  // 12 - 2 + 10
    EXPECT_NE(a.At(19, false), nullptr);
    // With capacity 20 the last reachable index is 19; index 20 fails when growth is not asked
    // for.
    EXPECT_EQ(a.At(20, false), nullptr);
    EXPECT_EQ(a.count, 0u);  // At alone puts nothing in use
    a.Destroy();
}

TEST(Array, AppendGrowsByStepAndKeepsOrder) {
    OBQArray a;
    a.Init(sizeof(int), 2, 3);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(a.Append(&i), 1);
    EXPECT_EQ(a.count, 100u);
    // Init gives 2 - 2 mod 3 + 3 = 3, and each growth adds a step of 3, so the capacity stays a
    // multiple of 3.
    EXPECT_EQ(a.capacity % 3, 0u);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(*static_cast<int*>(a.At(i, false)), static_cast<int>(i));
    a.Destroy();
    EXPECT_EQ(a.capacity, 0u);
    EXPECT_EQ(a.count, 0u);
}

TEST(Array, PutWithoutGrowthFailsBeyondCapacity) {
    OBQArray a;
    a.Init(sizeof(int), 4, 4);  // room for 8
    int v = 7;
    EXPECT_EQ(a.Put(7, false, &v), 1);
    // Index 8 is one past the capacity of 8, so Put refuses it without growth.
    EXPECT_EQ(a.Put(8, false, &v), 0);
    EXPECT_EQ(a.Put(8, true, &v), 1);
    // The count is the highest index used plus one, 8 + 1, not the number of Puts.
    EXPECT_EQ(a.count, 9u);
    a.Destroy();
}

TEST(Array, OverwritingAnElementDoesNotCountItTwice) {
    OBQArray a;
    a.Init(sizeof(char*), 1, 1);
    // The element itself is the char*, so its owned text sits at offset 0.
    a.ownedStrings[0] = 0;
    char* first = strdup("one");
    char* second = strdup("two");
    ASSERT_EQ(a.Put(0, false, &first), 1);
    // The first text is the caller's to free once it is replaced.
    free(first);
    ASSERT_EQ(a.Put(0, false, &second), 1);
    EXPECT_EQ(a.count, 1u);
    a.Destroy();  // frees "two" once; with a count beyond the capacity it would read past the end
}

TEST(Array, SortKeyAndSearchByKeyBytes) {
    OBQArray a;
    a.Init(sizeof(Entry), 0, 8);
    a.SetKey(offsetof(Entry, volume), sizeof(Entry::volume));
    a.ownedStrings[0] = offsetof(Entry, note);
    const char* volumes[] = {"V00005", "A00001", "V00002", "B00009", "A00000"};
    for (int i = 0; i < 5; ++i) {
        Entry e = makeEntry(volumes[i], i, volumes[i]);
        ASSERT_EQ(a.Append(&e), 1);
    }
    a.SortKey();
    const char* sorted[] = {"A00000", "A00001", "B00009", "V00002", "V00005"};
    for (uint32_t i = 0; i < 5; ++i) {
        auto* e = static_cast<Entry*>(a.At(i, false));
        EXPECT_STREQ(e->volume, sorted[i]);
        EXPECT_STREQ(e->note, sorted[i]);  // the owned text travels with its element
    }
    Entry key = makeEntry("B00009", 0);
    // Only the key's volume bytes are compared; its number of 0 plays no part.
    auto* found = static_cast<Entry*>(a.Search(&key));
    ASSERT_NE(found, nullptr);
    // 3 is the append order of "B00009", which shows the whole element moved with its key.
    EXPECT_EQ(found->number, 3);
    Entry missing = makeEntry("B00008", 0);
    EXPECT_EQ(a.Search(&missing), nullptr);
    a.Destroy();  // frees every note (checked by the sanitizers)
}

TEST(Array, SortAndSearchWithComparator) {
    OBQArray a;
    a.Init(sizeof(int), 0, 4);
    for (int v : {5, -3, 12, 0, 7, 7}) a.Append(&v);
    // Returning -1 when the left value is larger puts larger values first.
    auto descending = [](const void* x, const void* y) {
        const int l = *static_cast<const int*>(x), r = *static_cast<const int*>(y);
        return l > r ? -1 : l < r ? 1 : 0;
    };
    a.Sort(descending);
    int expected[] = {12, 7, 7, 5, 0, -3};
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(*static_cast<int*>(a.At(i, false)), expected[i]);
    int key = 0;
    // The search must use the same comparator as the sort, or its ordering assumptions fail.
    auto* found = static_cast<int*>(a.Search(&key, descending));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, static_cast<int*>(a.At(4, false)));
    key = 6;
    // 6 would fall between 7 and 5 in this order, and its absence gives nullptr.
    EXPECT_EQ(a.Search(&key, descending), nullptr);
    a.Destroy();
}

TEST(Array, EmptyArraySearchesAndSortsSafely) {
    OBQArray a;
    a.Init(sizeof(int), 0, 1);
    int key = 1;
    // The zero-capacity array from Init(…, 0, 1) has no storage at all.
    EXPECT_EQ(a.Search(&key), nullptr);
    a.SortKey();
    a.Destroy();
}

}  // namespace
