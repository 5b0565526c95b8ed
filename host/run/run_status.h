// The exit statuses of `qel-host run` and `demo`: the one list the enum, the
// usage text and the table in examples/README.md are made from.
//
//   X(name, code, meaning)
//
// `name` makes the enumerator run_<name>; `meaning` is one line that says
// what happened and what was kept.
#pragma once

#define QEL_RUN_STATUSES(X)                                                                          \
    X(ok, 0, "done")                                                                                 \
    X(failed, 1, "the host itself could not go on (display, GL context)")                           \
    X(invalid, 2, "the graph file or the command line is wrong: one line per problem, nothing written") \
    X(module_failed, 3, "a module threw: the frames before it are kept, with their contact sheet")   \
    X(write_failed, 4, "a file could not be written (no space, file-size limit, folder gone, permission): "  \
                       "the frames written before it are kept, no partial file")                      \
    X(hung_up, 129, "SIGHUP (its terminal closed): the run stopped as for Ctrl-C, every frame drawn is kept") \
    X(interrupted, 130, "interrupted by Ctrl-C: the run stopped early, every frame drawn is kept")   \
    X(terminated, 143, "SIGTERM: the run stopped as for Ctrl-C, every frame drawn is kept")

namespace qel_host {

#define QEL_RUN_STATUS_ENUMERATOR(name, code, meaning) run_##name = code,
enum run_status : int { QEL_RUN_STATUSES(QEL_RUN_STATUS_ENUMERATOR) };
#undef QEL_RUN_STATUS_ENUMERATOR

struct run_status_info {
    int code;
    const char* meaning;
};

#define QEL_RUN_STATUS_INFO(name, code, meaning) {code, meaning},
constexpr run_status_info run_status_table[] = {QEL_RUN_STATUSES(QEL_RUN_STATUS_INFO)};
#undef QEL_RUN_STATUS_INFO

}  // namespace qel_host
