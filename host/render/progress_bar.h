// A one-line progress bar on standard error, shown only when standard error
// is a terminal: piped or redirected output stays free of control characters.
//
//   progress_bar bar("rendering", frame_count);
//   for (int i = 0; i < frame_count; ++i) { ...; bar.update(i + 1); }
//   bar.finish();
#pragma once

#include <cstdio>
#include <string>

namespace qel_host {

class progress_bar {
public:
    // `out` is the stream to draw on; the bar stays silent unless it is a terminal.
    progress_bar(std::string label, int total, std::FILE* out = stderr);
    ~progress_bar() { finish(); }
    progress_bar(const progress_bar&) = delete;
    progress_bar& operator=(const progress_bar&) = delete;

    bool visible() const { return visible_; }
    void update(int done);
    // Ends the line (once); later updates draw nothing.
    void finish();

private:
    static constexpr int bar_width = 32;
    std::string label_;
    int total_;
    std::FILE* out_;
    bool visible_;
    int drawn_cells_ = -1;
    int drawn_done_ = -1;
};

}  // namespace qel_host
