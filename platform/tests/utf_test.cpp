/*
 * Runs the UTF-8 and UTF-16 converters over valid and malformed text. Whole strings are compared,
 * so the number of U+FFFD marks is checked as well as their place.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>

namespace corv {
namespace {

TEST(Utf, DecodesValidAndReplacesMalformedOneByteAtATime)
{
    struct Row {
        const char* name;
        std::string utf8;
        std::u16string utf16;
    };
    // F4 90 80 80 would decode to 0x110000: the lead byte gives one U+FFFD, then each continuation
    // byte, now stray, gives another, four in all.
    const Row rows[] = {
        {"ascii with NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
        {"two and three bytes", "\xC3\xA9\xE2\x82\xAC", u"\u00E9\u20AC"},
        {"outside the basic plane", "\xF0\x9F\x98\x80", u"\U0001F600"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"truncated three-byte", "\xE2\x82", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"stray continuation", "\x80x", u"\uFFFDx"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Utf8ToUtf16(row.utf8), row.utf16);
    }
}

TEST(Utf, RoundTripsAndReplacesLoneSurrogates)
{
    const std::string text = "SMS \xE2\x82\xAC \xF0\x9F\x98\x80 \xE4\xB8\xAD";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace corv
