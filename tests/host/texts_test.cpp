#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "texts.h"

namespace {

// The expected bytes are each text in code page 932, spelled out as escapes,
// so a build that stores the texts in UTF-8 (or any other code page) fails.
struct TextCase {
    const char* what;
    const char* actual;
    std::string expected;
};

const char ABOUT_CP932[] =
    "Tobrin - Olvane Flash File System viewer (20030819)\n"
    "\n"
    "\x81\x83\x83L\x81[\x82\xCC\x90\xE0\x96\xBE\x81\x84\n"
    "\x81@\x81m\x82\x65\x82T\x81n\x09\x09\x83\x8A\x83\x8D\x81[\x83h\n"
    "\n"
    "\x81\x83\x90\x46\x82\xCC\x90\xE0\x96\xBE\x81\x84\n"
    "\x81@\x89\xA9\x09\x09\x95s\x96\xBE\n"
    "\x81@\x90\xD4\x09\x09\x83G\x83\x89\x81[\n"
    "\x81@\x96\xBE\x82\xE9\x82\xA2\x90\xC2\x09\x83t\x83@\x83\x43\x83\x8B\n"
    "\x81@\x96\xBE\x82\xE9\x82\xA2\x83V\x83\x41\x83\x93\x09\x83t\x83@\x83\x43\x83\x8B\x81i\x91I\x91\xF0\x92\x86\x81j\n"
    "\x81@\x96\xBE\x82\xE9\x82\xA2\x97\xCE\x09\x83V\x83X\x83\x65\x83\x80\n"
    "\x81@\x8A\x44\x90\x46\x09\x09\x96\xB3\x8C\xF8\n"
    "\x81@\x96\xBE\x82\xE9\x82\xA2\x8A\x44\x90\x46\x09\x8B\xF3\x82\xAB"
;

TEST(Texts, AreStoredInShiftJisByteForByte) {
    const TextCase cases[] = {
        {"caption", TEXT_CAPTION, "Olvane Flash File System viewer"},
        {"read failure warning", TEXT_READ_FAILED,
         "\x83}\x83X\x83^\x81[\x83u\x83\x8D\x83\x62\x83N\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"},
        {"start-up error", TEXT_STARTUP_ERROR,
         "\x83\x41\x83v\x83\x8A\x83P\x81[\x83V\x83\x87\x83\x93\x8F\x89\x8A\xFA\x89\xBB\x92\x86\x82\xC9\x83G\x83\x89\x81[\x82\xAA\x94\xAD\x90\xB6\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81\x42"},
        {"about menu item", TEXT_ABOUT_MENU_ITEM, "\x83o\x81[\x83W\x83\x87\x83\x93\x8F\xEE\x95\xF1(&A)..."},
        {"about text", TEXT_ABOUT, ABOUT_CP932},
    };
    for (const TextCase& c : cases) {
        EXPECT_EQ(std::string(c.actual), c.expected) << c.what;
    }
}

TEST(Texts, HaveTheLengthsTheBoxesShow) {
    // 24 double-byte characters; it is used as a printf format, so no '%'.
    EXPECT_EQ(strlen(TEXT_STARTUP_ERROR), 48u);
    EXPECT_EQ(strchr(TEXT_STARTUP_ERROR, '%'), nullptr);
    EXPECT_EQ(strlen(TEXT_READ_FAILED), 42u);
    // 13 lines joined by line feeds alone, none after the last.
    std::string about = TEXT_ABOUT;
    EXPECT_EQ(std::count(about.begin(), about.end(), '\n'), 12);
    EXPECT_EQ(about.find('\r'), std::string::npos);
    EXPECT_NE(about.back(), '\n');
}

}  // namespace
