// How the host writes names and numbers into its texts: names in single
// quotes ('mesh;solid;metaballs'), floats as the shortest decimal text that
// reads back as the same float (0.1, not 0.100000001). Header only, so that
// every host layer (the drawing layer too, which links nothing of core)
// writes them one way.
//
// Any text a user or a library gave may stand in a message only through
// in_quotes (or shown_text): every message is one line on a terminal, so a
// newline or an escape sequence in a name must not reach it as such, and a
// name of ten megabytes must not be printed whole. Sentences a library
// writes about its modules (its reference file) reach a listing through
// shown_sentence, the same escapes with a larger cut.
#pragma once

#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace qel_host {

// Texts up to this many bytes are shown whole; longer ones by their first
// shown_bytes_of_long_text bytes and their length.
constexpr size_t longest_text_shown_whole = 160;
constexpr size_t shown_bytes_of_long_text = 48;

// Appends `text` with every byte a terminal could act on written as an
// escape: \n, \t, \r, \\, the quote character `quote` (0: none) as \' or \",
// other control bytes and every byte beyond ASCII as \xHH.
inline void append_escaped(std::string& out, std::string_view text, char quote) {
    static constexpr char hex[] = "0123456789abcdef";
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else if (c == '\r') out += "\\r";
        else if (c == '\\' || (quote != 0 && ch == quote)) (out += '\\') += ch;
        else if (c < 0x20 || c >= 0x7f) ((out += "\\x") += hex[c >> 4]) += hex[c & 15];
        else out += ch;
    }
}

// `text` escaped between `quote` characters (0: none); a text over
// `longest_whole` bytes is shown by its first `shown_of_long` bytes and its
// length ('abc...'... (10485760 bytes)).
inline std::string shown_text(std::string_view text, char quote, size_t longest_whole, size_t shown_of_long) {
    const bool cut = text.size() > longest_whole;
    std::string out;
    if (quote) out += quote;
    append_escaped(out, cut ? text.substr(0, shown_of_long) : text, quote);
    if (quote) out += quote;
    if (cut) out += "... (" + std::to_string(text.size()) + " bytes)";
    return out;
}

// `text` fit for a one-line message, between `quote` characters (0: none):
// escaped, and cut when long.
inline std::string shown_text(std::string_view text, char quote) {
    return shown_text(text, quote, longest_text_shown_whole, shown_bytes_of_long_text);
}

// Whole messages that a library or the system wrote (a module's exception
// text, the reason a file cannot be read) are shown whole up to this many
// bytes; a longer one (a module may throw a megabyte) by its first part and
// its length, like a long name.
constexpr size_t longest_message_shown_whole = 1000;
constexpr size_t shown_bytes_of_long_message = 400;

// `text` escaped, and cut when longer than a message ever needs to be.
inline std::string escaped(std::string_view text) {
    return shown_text(text, 0, longest_message_shown_whole, shown_bytes_of_long_message);
}

// 'name', safe for a message whatever the name holds.
inline std::string in_quotes(std::string_view text) { return shown_text(text, '\''); }

// A file or folder path for a message: escaped like a name, but shown whole
// up to the longest path the system takes (4096 bytes), so that a folder deep
// in a build tree keeps the file name at its end; only a longer text, which
// no real path can be, is cut.
constexpr size_t longest_path_shown_whole = 4096;
constexpr size_t shown_bytes_of_long_path = 256;

inline std::string shown_path(std::string_view path, char quote = 0) {
    return shown_text(path, quote, longest_path_shown_whole, shown_bytes_of_long_path);
}

// `text` on one line: each run of line breaks, other control bytes or
// spaces becomes one space, and spaces at either end go.
inline std::string one_line(std::string_view text) {
    std::string out;
    bool gap = false;
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f || c == ' ') {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        out += ch;
    }
    return out;
}

// A sentence a library wrote about itself (its reference file), fit for a
// listing line: on one line, escaped, and cut when long. Sentences are
// paragraphs, not names, so they are shown whole up to a larger size.
constexpr size_t longest_sentence_shown_whole = 1000;

inline std::string shown_sentence(std::string_view text) {
    return shown_text(one_line(text), 0, longest_sentence_shown_whole, longest_sentence_shown_whole);
}

// A list for a message, of what a library holds or offers: its first
// items, and how many more there are ("'a', 'b' and 3 more"; "none").
class item_list {
public:
    void add(const std::string& item) {
        if (++count_ <= longest) text_ += (text_.empty() ? "" : ", ") + item;
    }
    std::string text() const {
        if (count_ == 0) return "none";
        return count_ <= longest ? text_ : text_ + " and " + std::to_string(count_ - longest) + " more";
    }

private:
    static constexpr size_t longest = 16;
    std::string text_;
    size_t count_ = 0;
};

// Appends the shortest decimal text that reads back as exactly `v`.
inline void append_number(std::string& out, float v) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    out.append(text, result.ptr);
}

// That text on its own.
inline std::string float_text(float v) {
    std::string text;
    append_number(text, v);
    return text;
}

}  // namespace qel_host
