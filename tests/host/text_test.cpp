// How user and library text stands in messages: escaped so that it is one
// printable line, cut when long.
#include <gtest/gtest.h>

#include <string>

#include "core/text.h"

namespace {

struct shown_case {
    const char* name;
    std::string text;
    std::string quoted;  // in_quotes(text)
};

void PrintTo(const shown_case& c, std::ostream* os) { *os << c.name; }

class InQuotesTable : public ::testing::TestWithParam<shown_case> {};

TEST_P(InQuotesTable, EscapesWhatATerminalWouldActOn) {
    EXPECT_EQ(qel_host::in_quotes(GetParam().text), GetParam().quoted);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, InQuotesTable,
    ::testing::Values(shown_case{"plain", "mesh;solid;metaballs", "'mesh;solid;metaballs'"},
                      shown_case{"empty", "", "''"},
                      shown_case{"newline_tab_return", "a\nb\tc\rd", "'a\\nb\\tc\\rd'"},
                      shown_case{"clear_screen", "\x1b[2J", "'\\x1b[2J'"},
                      shown_case{"zero_and_delete", std::string("a\0b\x7f", 4), "'a\\x00b\\x7f'"},
                      shown_case{"quote_and_backslash", "it's a\\b", "'it\\'s a\\\\b'"},
                      shown_case{"bytes_beyond_ascii", "\xc3\xa9\x9b", "'\\xc3\\xa9\\x9b'"},
                      shown_case{"longest_whole", std::string(160, 'a'), "'" + std::string(160, 'a') + "'"},
                      shown_case{"one_byte_too_long", std::string(161, 'a'),
                                 "'" + std::string(48, 'a') + "'... (161 bytes)"},
                      shown_case{"ten_megabytes_of_escapes", std::string(10 * 1024 * 1024, '\n'),
                                 "'" + [] {
                                     std::string s;
                                     for (int i = 0; i < 48; ++i) s += "\\n";
                                     return s;
                                 }() + "'... (10485760 bytes)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShownText, TakesTheQuoteItIsGivenOrNone) {
    EXPECT_EQ(qel_host::shown_text("say \"hi\"", '"'), "\"say \\\"hi\\\"\"");
    EXPECT_EQ(qel_host::shown_text("a'b\n", 0), "a'b\\n");
}

// A whole message a library wrote is shown whole up to a thousand bytes; a
// module that throws a megabyte gives a line of its first 400 and its length.
TEST(Escaped, ShowsWholeMessagesWholeAndAMegabyteByItsStart) {
    EXPECT_EQ(qel_host::escaped(std::string(1000, 'x')), std::string(1000, 'x'));
    EXPECT_EQ(qel_host::escaped("out of\nmemory"), "out of\\nmemory");
    EXPECT_EQ(qel_host::escaped(std::string(1024 * 1024, 'x')), std::string(400, 'x') + "... (1048576 bytes)");
}

// A path keeps its end (the file name) however deep the folder: it is shown
// whole up to the longest path the system takes, escaped like a name.
TEST(ShownPath, ShowsAnyRealPathWholeAndEscaped) {
    const std::string deep = "/" + std::string(4094, 'd') + "/";
    EXPECT_EQ(qel_host::shown_path(deep), deep);
    EXPECT_EQ(qel_host::shown_path("/tmp/a\nb.png", '\''), "'/tmp/a\\nb.png'");
    EXPECT_EQ(qel_host::shown_path(std::string(10 * 1024 * 1024, 'p')), std::string(256, 'p') + "... (10485760 bytes)");
}

}  // namespace
