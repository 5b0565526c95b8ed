// The fixture of the tests that run whole graphs: a fresh output folder per
// test (kept when the test fails, for a look at its frames) and a run of a
// graph text through run_graph_text, its messages kept.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "run/graph_command.h"

namespace run_test {

class graph_run : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = std::filesystem::path(QEL_BINARY_DIR) / "tests" / "run" / "run_out" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::remove_all(dir_);
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(dir_);
    }

    int run(const std::string& text, const std::filesystem::path& out_dir,
            std::vector<std::pair<std::string, std::string>> settings = {}, const std::string& plugins = QEL_PLUGIN_DIR) {
        qel_host::graph_options options;
        options.plugin_directory = plugins;
        options.settings = std::move(settings);
        options.settings.emplace_back("--out", out_dir.string());
        options_hook(options);
        out_.str("");
        err_.str("");
        return qel_host::run_graph_text(text, "test graph", "unused", options, out_, err_);
    }
    virtual void options_hook(qel_host::graph_options&) {}

    std::filesystem::path dir_;
    std::ostringstream out_, err_;
};

}  // namespace run_test
