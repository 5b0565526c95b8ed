// The deliverable names of the plug-ins this build makes, in the order the
// build adds them. qel_add_test passes them as QEL_BUILT_PLUGINS ("a,b,c",
// from qel_built_plugins), so a suite covers exactly what the build makes
// and no test keeps a list of its own.
#pragma once

#include <string>
#include <vector>

inline std::vector<std::string> built_plugins() {
    std::vector<std::string> names;
    const std::string list = QEL_BUILT_PLUGINS;
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        if (end > start) names.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return names;
}
