// The vocabulary's tables: every output tells the states, values and uses
// apart by these columns, so two rows must never share one.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>

#include "vocabulary.h"

TEST(Vocabulary, EachStateHasItsOwnLetterWordAndClass) {
    std::set<char> letters;
    std::set<std::string> words, classes, meanings;
    for (int s = 0; s < CELL_STATE_COUNT; ++s) {
        const CellStateRow& row = CellStateInfo(s);
        SCOPED_TRACE(s);
        EXPECT_EQ(row.state, s);
        EXPECT_TRUE(letters.insert(row.letter).second) << row.letter;
        EXPECT_TRUE(words.insert(row.word).second) << row.word;
        EXPECT_TRUE(meanings.insert(row.meaning).second) << row.meaning;
        EXPECT_TRUE(classes.insert(row.cssClass).second) << row.cssClass;
        // A class name goes into markup and a selector unquoted.
        const std::string css = row.cssClass;
        ASSERT_FALSE(css.empty());
        EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(css[0])));
        for (char c : css)
            EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-') << css;
        // The map's digit is drawn on every state but '.', which diff uses for "unchanged".
        EXPECT_NE(row.letter, '.');
        EXPECT_EQ(row.colour >> 24, 0u) << "a COLORREF's top byte is zero";
        EXPECT_EQ(g_cellColors[s], row.colour);
    }
}

// Written out here by hand, apart from the classifier, for every marker and
// the edges of the links.
TEST(Vocabulary, FatValuesAreClassifiedOnce) {
    const struct {
        uint16_t value;
        FatValueKind kind;
        CellState cell;
        const char* name;
    } cases[] = {
        {0, FAT_VALUE_LINK, CELL_UNKNOWN, nullptr},
        {495, FAT_VALUE_LINK, CELL_UNKNOWN, nullptr},
        {496, FAT_VALUE_NO_SECTOR, CELL_UNKNOWN, nullptr},
        {0xCCCB, FAT_VALUE_NO_SECTOR, CELL_UNKNOWN, nullptr},
        {0xCCCC, FAT_VALUE_SYSTEM, CELL_SYSTEM, "FAT_SYSTEM"},
        {0xDDDD, FAT_VALUE_INVALID, CELL_INVALID, "FAT_INVALID"},
        {0xEEEE, FAT_VALUE_END, CELL_UNKNOWN, "FAT_END"},
        {0xFFFF, FAT_VALUE_FREE, CELL_FREE, "FAT_FREE"},
        {0xFFFE, FAT_VALUE_NO_SECTOR, CELL_UNKNOWN, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(ClassifyFatValue(c.value), c.kind);
        EXPECT_EQ(CellOfFatValue(c.value), c.cell);
        EXPECT_EQ(FatValueInfo(c.value).cell, c.cell) << "the table and the map's classifier agree";
        if (c.name == nullptr)
            EXPECT_EQ(FatValueInfo(c.value).name, nullptr);
        else
            EXPECT_STREQ(FatValueInfo(c.value).name, c.name);
        EXPECT_EQ(IsFatMarker(c.value), c.name != nullptr);
    }
}

TEST(Vocabulary, EntryUsesAndTheRestOfAName) {
    MasterBlock mb;
    memset(mb.bytes, 0xFF, sizeof mb.bytes);
    unsigned char* live = DirEntryBytes(mb, 0);
    memcpy(live, "LIVE", 5);
    unsigned char* deleted = DirEntryBytes(mb, 1);
    memset(deleted, 0, DIR_ENTRY_SIZE);
    memcpy(deleted + 1, "OLD", 3);
    unsigned char* wiped = DirEntryBytes(mb, 2);
    memset(wiped, 0, DIR_ENTRY_SIZE);
    unsigned char* erased = DirEntryBytes(mb, 3);
    erased[DE_FIRST_SECTOR_OFFSET] = 7;
    erased[DE_FIRST_SECTOR_OFFSET + 1] = 0;
    // Entry 4 stays all 0xFF: never used.
    const struct {
        int entry;
        EntryUse use;
        const char* word;
        bool taken, takenWithUnused;
    } cases[] = {
        {0, ENTRY_LIVE, "live", true, true},
        {1, ENTRY_DELETED, "deleted", false, true},
        {2, ENTRY_BLANK, "blank", false, false},
        {3, ENTRY_ERASED, "erased", false, true},
        {4, ENTRY_BLANK, "blank", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(EntryUseOf(mb, c.entry), c.use);
        EXPECT_STREQ(EntryUseWord(c.use), c.word);
        EXPECT_EQ(EntryTaken(mb, c.entry, false), c.taken);
        EXPECT_EQ(EntryTaken(mb, c.entry, true), c.takenWithUnused);
    }
    EXPECT_EQ(RemainsNameEnd(mb, 1), 4);  // "OLD" after the lost byte 0
    // With no 0x00 the rest runs to the name's last byte.
    memset(erased, 'A', DE_NAME_MAX);
    EXPECT_EQ(RemainsNameEnd(mb, 3), DE_NAME_MAX);
}
