/*
 * Counts all problems but stores a bounded number of lines. Notes and totals are worded when the
 * lines are asked for, so a note also covers problems added after it.
 */
#include "run/problem_list.h"

namespace qel_host {

namespace {

std::string problems_text(size_t n) { return std::to_string(n) + " more problem" + (n == 1 ? "" : "s"); }

}  // namespace

void problem_list::add_to(const std::string& part, std::string line) {
    ++count_;
    const auto at = per_part_.try_emplace(part).first;
    part_count& c = at->second;
    ++c.found;
    if (c.noted) return;  // the part's note counts it
    if (kept_.size() >= max_kept) {
        ++dropped_;
        return;
    }
    // With ten problems in one part and room in the list, eight are kept, the ninth becomes the
    // note and the tenth just raises found, so the note says 2 more.
    if (c.found <= max_per_part) {
        kept_.push_back({std::move(line), nullptr});
    } else {
        c.noted = true;
        // Map nodes stay put, so the key's address holds as other parts are added.
        kept_.push_back({"", &at->first});  // the note, worded when printed
    }
}

void problem_list::add_all(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) add(line);
}

std::vector<std::string> problem_list::lines() const {
    std::vector<std::string> out;
    for (const kept_line& k : kept_) {
        if (!k.more_of) {
            out.push_back(k.text);
            continue;
        }
        const std::string& part = *k.more_of;
        const std::string more = problems_text(per_part_.at(part).found - max_per_part);
        out.push_back(part.empty() ? more + " of the file as a whole, not shown" : part + ": " + more + " here, not shown");
    }
    if (dropped_ > 0) out.push_back("and " + problems_text(dropped_) + ", not shown");
    return out;
}

}  // namespace qel_host
