// Replays a fuzz target's checked-in inputs (its seed corpus and every
// input that ever made it fail) through the very entry function the fuzzer
// calls, in the ordinary build: a finding that comes back fails here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

namespace fs = std::filesystem;

// Every file below the target's corpus and regressions folders.
std::vector<std::string> checked_in_inputs() {
    std::vector<std::string> inputs;
    for (const char* folder : {"corpus", "regressions"}) {
        const fs::path dir = fs::path(QEL_FUZZ_TARGET_DIR) / folder;
        if (!fs::is_directory(dir)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file()) inputs.push_back(entry.path().string());
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

TEST(QELFUZZSUITE, EveryCheckedInInputRunsClean) {
    const std::vector<std::string> inputs = checked_in_inputs();
    ASSERT_FALSE(inputs.empty()) << "no seed corpus in " << QEL_FUZZ_TARGET_DIR;
    for (const std::string& path : inputs) {
        SCOPED_TRACE(path);
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 0);
    }
}

}  // namespace
