// SPDX-License-Identifier: MIT
// Text from outside made fit for a one-line message: a byte reaches the
// terminal raw only inside a well-formed UTF-8 character that is no
// control. Every message that quotes a path or a setting (the device-file
// drivers' refusals, the host settings' refusals) goes through this one
// function; the settings' table shows a few of these rows whole.
#include "platform/drivers/printable_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "tests/support/row_name.h"

namespace {

struct EscapeRow {
  std::string name;
  std::string text;
  std::string printed;
};

// By name: the texts hold control bytes.
void PrintTo(const EscapeRow& row, std::ostream* out) { *out << row.name; }

class PrintableText : public testing::TestWithParam<EscapeRow> {};

TEST_P(PrintableText, KeepsOnlyWellFormedCharactersThatAreNoControls) {
  EXPECT_EQ(printable_text(GetParam().text), GetParam().printed);
}

INSTANTIATE_TEST_SUITE_P(
    , PrintableText,
    testing::Values(
        EscapeRow{"PlainAscii", "/dev/parport0", "/dev/parport0"},
        EscapeRow{"C0ControlsAndDelete", "a\x1b[2J\x01\x1f\x7f",
                  "a\\x1b[2J\\x01\\x1f\\x7f"},
        EscapeRow{"LineEndsAndTab", "\n\r\t", "\\n\\r\\t"},
        EscapeRow{"BackslashDoubled", "a\\x1b", "a\\\\x1b"},
        EscapeRow{"BareC1Bytes", "\x80\x9b\x9f", "\\x80\\x9b\\x9f"},
        EscapeRow{"C1CharactersInUtf8", "\xc2\x80\xc2\x9b\xc2\x9f",
                  "\\xc2\\x80\\xc2\\x9b\\xc2\\x9f"},
        // The first character past the C1 range, and one of each length.
        EscapeRow{"WellFormedCharactersKeptWhole",
                  "\xc2\xa0\xc4\x81\xe0\xa0\x80\xed\x9f\xbf\xef\xbf\xbd"
                  "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf",
                  "\xc2\xa0\xc4\x81\xe0\xa0\x80\xed\x9f\xbf\xef\xbf\xbd"
                  "\xf0\x90\x80\x80\xf4\x8f\xbf\xbf"},
        // Overlong forms of U+001B and of the CSI U+009B.
        EscapeRow{"OverlongTwoBytes", "\xc1\x9b", "\\xc1\\x9b"},
        EscapeRow{"OverlongThreeBytes", "\xe0\x82\x9b", "\\xe0\\x82\\x9b"},
        EscapeRow{"OverlongFourBytes", "\xf0\x80\x82\x9b",
                  "\\xf0\\x80\\x82\\x9b"},
        // e0 takes a0 to bf only: e0 9b 9b is no character.
        EscapeRow{"ThreeByteLeadE0BelowA0", "\xe0\x9b\x9b", "\\xe0\\x9b\\x9b"},
        EscapeRow{"Surrogate", "\xed\xa0\x9b", "\\xed\\xa0\\x9b"},
        EscapeRow{"AboveTheLastCodePoint", "\xf4\x90\x80\x9b",
                  "\\xf4\\x90\\x80\\x9b"},
        EscapeRow{"LeadBytesThatStartNothing", "\xc0\xaf\xf5\x80\xff",
                  "\\xc0\\xaf\\xf5\\x80\\xff"},
        // A lead byte whose continuation never comes: the C1 byte after it
        // is a control of its own.
        EscapeRow{"LeadByteThenAC1Byte",
                  "\xe2\x9b"
                  "2J",
                  "\\xe2\\x9b2J"},
        // A letter whose second byte is in the C1 range stays whole.
        EscapeRow{"LetterWithAContinuationInTheC1Range", "\xc3\x9b",
                  "\xc3\x9b"},
        EscapeRow{"LeadByteThenAscii",
                  "\xe2\x82"
                  "A",
                  "\\xe2\\x82A"},
        EscapeRow{"LeadByteCutOffAtTheEnd", "ok\xf0\x9f\x98",
                  "ok\\xf0\\x9f\\x98"},
        EscapeRow{"LoneContinuationByte", "\xa0\xbf", "\\xa0\\xbf"}),
    RowName());

// A quoted value escapes its double quotes too.
TEST(QuotedText, EscapesTheQuoteBesideTheControls) {
  EXPECT_EQ(quoted_text("a\"\xe0\x82\x9b"), "\"a\\\"\\xe0\\x82\\x9b\"");
}

}  // namespace
