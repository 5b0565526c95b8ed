// A one-line progress bar on standard error, shown only when standard error
// is a terminal: piped or redirected output stays free of control characters.
// The line says how many frames are done, how many go by per second and how
// long the rest will take, and is rewritten in place as frames finish.
//
//   progress_bar bar("rendering", frame_count);
//   for (int i = 0; i < frame_count; ++i) { ...; bar.update(i + 1); }
//   bar.finish();
//
//   rendering [########........................] 30/120  24.5 frames/s  4 s left
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace qel_host {

class progress_bar {
public:
    // `out` is the stream to draw on; the bar stays silent unless it is a
    // terminal (and for a null stream). The clock starts here.
    progress_bar(std::string label, int total, std::FILE* out = stderr);
    ~progress_bar() { finish(); }
    progress_bar(const progress_bar&) = delete;
    progress_bar& operator=(const progress_bar&) = delete;

    bool visible() const { return visible_; }
    // `done` frames finished by now; drawn again only when `done` changes.
    void update(int done);
    // The same, `seconds` after the bar was made (what update(done) measures).
    void update(int done, double seconds);
    // Ends the line (once); later updates draw nothing.
    void finish();

private:
    static constexpr int bar_width = 32;
    std::string label_;
    int total_;
    std::FILE* out_;
    bool visible_;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
    int drawn_done_ = -1;
};

// "4 s", "2 min 5 s", "1 h 20 min": how long a number of seconds is, to the second.
std::string duration_text(double seconds);

}  // namespace qel_host
