/*
 * Keeps timings in seconds and turns them into milliseconds only when read; add_row's index stays
 * valid because rows are only ever appended.
 */
#include "run/run_statistics.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace qel_host {

size_t run_statistics::add_row(std::string label, std::string what) {
    rows_.push_back({std::move(label), std::move(what), {}});
    return rows_.size() - 1;
}

double run_statistics::median_ms(size_t r) const {
    // Works on a copy, since nth_element reorders what it is given. With an even count the lower
    // middle value is the largest one before mid: 4, 1, 3, 2 gives mid 2 and m = 3, then (3 + 2) /
    // 2 = 2.5 s, returned as 2500.
    std::vector<double> s = rows_[r].samples;
    if (s.empty()) return 0.0;
    const size_t mid = s.size() / 2;
    std::nth_element(s.begin(), s.begin() + long(mid), s.end());
    double m = s[mid];
    if (s.size() % 2 == 0) m = (m + *std::max_element(s.begin(), s.begin() + long(mid))) / 2.0;
    return m * 1e3;
}

double run_statistics::max_ms(size_t r) const {
    const auto& s = rows_[r].samples;
    return s.empty() ? 0.0 : *std::max_element(s.begin(), s.end()) * 1e3;
}

void run_statistics::print(std::ostream& out) const {
    // Starting widths that leave room for the headings when every label is shorter or there are no
    // rows.
    size_t label_width = 5, what_width = 4;
    for (const row& r : rows_) {
        label_width = std::max(label_width, r.label.size());
        what_width = std::max(what_width, r.what.size());
    }
    char line[512];
    std::snprintf(line, sizeof line, "%-*s  %-*s  %10s  %10s\n", int(label_width), "part", int(what_width), "step",
                  "median ms", "max ms");
    out << line;
    for (size_t i = 0; i < rows_.size(); ++i) {
        std::snprintf(line, sizeof line, "%-*s  %-*s  %10.3f  %10.3f\n", int(label_width), rows_[i].label.c_str(),
                      int(what_width), rows_[i].what.c_str(), median_ms(i), max_ms(i));
        out << line;
    }
}

}  // namespace qel_host
