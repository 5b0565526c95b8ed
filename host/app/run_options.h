// The run settings and exit statuses as the program tells of them: the
// usage text of `run` and `demo` and the tables of examples/README.md
// (`qel-host run --settings-markdown`, checked to be current by a test),
// all made from run/run_settings_table.h and run/run_status.h.
#pragma once

#include <string>

namespace qel_host_app {

// One entry per option that sets a run setting: the option and its value,
// then what it sets and its default, wrapped under a column.
std::string run_settings_usage();

// "exit status of run and demo:" and one line per status.
std::string run_status_usage();

// The settings table (key, option, type, range, default, what it sets) and
// the exit statuses' table, in Markdown.
std::string run_settings_markdown();

}  // namespace qel_host_app
