// The progress bar draws on a terminal and stays silent everywhere else.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <string>

#include "render/progress_bar.h"

namespace {

// Everything the terminal side wrote; it has been closed, so reading ends
// (with EIO) once the last byte is in.
std::string drain(int fd) {
    std::string out;
    char buf[512];
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) out.append(buf, size_t(n));
    return out;
}

TEST(ProgressBar, WritesNothingToAFile) {
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        qel_host::progress_bar bar("rendering", 10, file);
        EXPECT_FALSE(bar.visible());
        for (int i = 1; i <= 10; ++i) bar.update(i);
    }
    EXPECT_EQ(std::ftell(file), 0L);
    std::fclose(file);
}

// A terminal pair: what the bar draws on `out` is read from `controller`.
struct pseudo_terminal {
    int controller = -1;
    std::FILE* out = nullptr;
    pseudo_terminal() {
        int terminal = -1;
        if (openpty(&controller, &terminal, nullptr, nullptr, nullptr) == 0) out = fdopen(terminal, "w");
    }
    std::string shown() {
        std::fclose(out);
        const std::string text = drain(controller);
        close(controller);
        return text;
    }
};

TEST(ProgressBar, DrawsOneLineOnATerminal) {
    pseudo_terminal pty;
    std::FILE* out = pty.out;
    ASSERT_NE(out, nullptr);
    {
        qel_host::progress_bar bar("frames", 4, out);
        EXPECT_TRUE(bar.visible());
        bar.update(1);
        bar.update(1);  // unchanged: not drawn again
        bar.update(9);  // beyond the total: shown as complete
    }
    const std::string shown = pty.shown();
    EXPECT_NE(shown.find("frames [########........................] 1/4"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frames [################################] 4/4"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("1/4", shown.find("1/4") + 1), std::string::npos) << "redrawn without change";
    EXPECT_EQ(shown.back() == '\n' || shown.substr(shown.size() - 2) == "\r\n", true);
}

// The line tells the pace and what is left, and each state replaces the last
// in place: one '\r' per drawing, one newline at the end.
TEST(ProgressBar, SaysFramesPerSecondAndTimeLeftRewritingItsLine) {
    pseudo_terminal pty;
    ASSERT_NE(pty.out, nullptr);
    {
        qel_host::progress_bar bar("rendering", 120, pty.out);
        bar.update(0, 0.0);     // nothing done: no pace yet
        bar.update(30, 1.2);    // 25 frames a second, 90 frames to go
        bar.update(60, 60.0);   // 1 a second: a minute to go
        bar.update(120, 70.0);  // done
    }
    const std::string shown = pty.shown();
    for (const char* line : {"\rrendering [................................] 0/120\x1b[K",
                             "\rrendering [########........................] 30/120  25.0 frames/s  4 s left\x1b[K",
                             "\rrendering [################................] 60/120  1.0 frames/s  1 min 0 s left\x1b[K",
                             "\rrendering [################################] 120/120  1.7 frames/s  0 s left\x1b[K"})
        EXPECT_NE(shown.find(line), std::string::npos) << line << " in " << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\r'), 4 + 1) << shown;  // the terminal's \r\n at the end
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
}

TEST(ProgressBar, DurationsReadAsAPersonSaysThem) {
    const std::pair<double, const char*> cases[] = {{0.4, "0 s"},        {59.4, "59 s"},       {60.0, "1 min 0 s"},
                                                    {125.0, "2 min 5 s"}, {4800.0, "1 h 20 min"}, {-3.0, "0 s"},
                                                    {std::nan(""), "0 s"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(qel_host::duration_text(seconds), text) << seconds;
    EXPECT_EQ(qel_host::duration_text(1e300), qel_host::duration_text(1e8));  // an endless wait stays a number
}

}  // namespace
