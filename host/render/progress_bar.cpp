#include "render/progress_bar.h"

#include <unistd.h>

#include <utility>

namespace qel_host {

progress_bar::progress_bar(std::string label, int total, std::FILE* out)
    : label_(std::move(label)), total_(total > 0 ? total : 0), out_(out), visible_(out && isatty(fileno(out))) {}

void progress_bar::update(int done) {
    if (!visible_) return;
    if (done < 0) done = 0;
    if (done > total_) done = total_;
    const int cells = total_ ? int(int64_t(done) * bar_width / total_) : bar_width;
    if (cells == drawn_cells_ && done == drawn_done_) return;
    drawn_cells_ = cells;
    drawn_done_ = done;
    char bar[bar_width + 1];
    for (int i = 0; i < bar_width; ++i) bar[i] = i < cells ? '#' : '.';
    bar[bar_width] = '\0';
    std::fprintf(out_, "\r%s [%s] %d/%d", label_.c_str(), bar, done, total_);
    std::fflush(out_);
}

void progress_bar::finish() {
    if (!visible_) return;
    if (drawn_done_ >= 0) {
        std::fputc('\n', out_);
        std::fflush(out_);
    }
    visible_ = false;
}

}  // namespace qel_host
