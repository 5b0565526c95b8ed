/*
 * Redraws one terminal line from a count and the elapsed time; the timed update measures from
 * construction and passes on to the other. visible_ gates all output, and drawn_done_ holds the
 * last count drawn, -1 before the first.
 */
#include "render/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qel_host {

progress_bar::progress_bar(std::string label, int total, std::FILE* out)
    : label_(std::move(label)), total_(total > 0 ? total : 0), out_(out), visible_(out && isatty(fileno(out))) {}

void progress_bar::update(int done) {
    update(done, std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count());
}

void progress_bar::update(int done, double seconds) {
    if (!visible_) return;
    // Clamping precedes the comparison, so counts past the total do not redraw a full bar.
    done = std::clamp(done, 0, total_);
    if (done == drawn_done_) return;
    drawn_done_ = done;
    // The 64-bit product cannot overflow: 30 of 120 gives 30 * 32 / 120 = 8 cells. A zero total
    // shows a full bar.
    const int cells = total_ ? int(int64_t(done) * bar_width / total_) : bar_width;
    std::string bar(size_t(cells), '#');
    bar.resize(bar_width, '.');
    std::string pace;
    if (done > 0 && seconds > 0.0) {
        // The average since the start: 30 of 120 in 2 s is 15 frames/s, leaving 6 s.
        const double per_second = done / seconds;
        char rate[32];
        std::snprintf(rate, sizeof rate, "  %.1f frames/s", per_second);
        pace = rate + ("  " + duration_text((total_ - done) / per_second)) + " left";
    }
    // "\x1b[K" clears what a longer earlier line left to the right.
    std::fprintf(out_, "\r%s [%s] %d/%d%s\x1b[K", label_.c_str(), bar.c_str(), done, total_, pace.c_str());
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

std::string duration_text(double seconds) {
    constexpr double longest = 1e8;  // some three years: beyond it a rate is noise
    // Rounding comes before the unit is chosen, so 59.6 gives "1 min 0 s".
    const long s = seconds > 0.0 ? long(std::lround(std::min(seconds, longest))) : 0;  // NaN: 0
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) return std::to_string(s / 60) + " min " + std::to_string(s % 60) + " s";
    return std::to_string(s / 3600) + " h " + std::to_string(s % 3600 / 60) + " min";
}

}  // namespace qel_host
