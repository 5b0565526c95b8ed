// The problems found in a graph file and its options, kept for printing.
//
// Every problem is counted, but a file of a few megabytes can hold a million
// of them: only the first max_per_part of each part of the file (a module, a
// connection, the run settings) and the first max_kept in all are kept, and
// the lines say how many more there were. Each line is one line already
// (user text in it goes through in_quotes).
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace qel_host {

class problem_list {
public:
    static constexpr size_t max_per_part = 8;
    static constexpr size_t max_kept = 40;

    // A problem of the file as a whole, or of the options.
    void add(std::string line) { add_to("", std::move(line)); }
    // A problem of `part` (e.g. the `where` of a module, "modules[2] \"disc\"").
    void add_to(const std::string& part, std::string line);
    // A problem of the part `where`, as "where: what" ("what" alone for "").
    void add(const std::string& where, const std::string& what) {
        add_to(where, where.empty() ? what : where + ": " + what);
    }
    void add_all(const std::vector<std::string>& lines);

    size_t count() const { return count_; }
    bool empty() const { return count_ == 0; }

    // The kept problems in the order found; after the kept ones of a part that
    // had more, a line saying how many, and at the end a line for the rest.
    std::vector<std::string> lines() const;

private:
    struct kept_line {
        std::string text;
        const std::string* more_of = nullptr;  // a note: the part whose problems went beyond max_per_part
    };
    std::vector<kept_line> kept_;
    struct part_count {
        size_t found = 0;
        bool noted = false;  // its note is kept: the note counts what it did not keep
    };
    std::map<std::string, part_count> per_part_;
    size_t count_ = 0;
    size_t dropped_ = 0;  // neither kept nor counted in a kept note
};

}  // namespace qel_host
