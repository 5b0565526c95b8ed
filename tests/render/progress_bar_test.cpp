// The progress bar draws on a terminal and stays silent everywhere else.
#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdio>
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

TEST(progress_bar, writes_nothing_to_a_file) {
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

TEST(progress_bar, draws_one_line_on_a_terminal) {
    int controller = -1, terminal = -1;
    ASSERT_EQ(openpty(&controller, &terminal, nullptr, nullptr, nullptr), 0);
    std::FILE* out = fdopen(terminal, "w");
    ASSERT_NE(out, nullptr);
    {
        qel_host::progress_bar bar("frames", 4, out);
        EXPECT_TRUE(bar.visible());
        bar.update(1);
        bar.update(1);  // unchanged: not drawn again
        bar.update(9);  // beyond the total: shown as complete
    }
    std::fclose(out);
    const std::string shown = drain(controller);
    close(controller);
    EXPECT_NE(shown.find("frames [########........................] 1/4"), std::string::npos) << shown;
    EXPECT_NE(shown.find("frames [################################] 4/4"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("1/4", shown.find("1/4") + 1), std::string::npos) << "redrawn without change";
    EXPECT_EQ(shown.back() == '\n' || shown.substr(shown.size() - 2) == "\r\n", true);
}

}  // namespace
