/*
 * Checks a request in two stages and collects its problems as text, an empty list meaning none was
 * found. check_run_options needs the request alone, while check_exports looks up each export's
 * module and output in the graph file and its plan. Both name an export through export_where, so
 * it reads the same in either stage. The frame rate for media is derived here too, from the frame
 * delta.
 */
#include "run/run_request.h"

#include <cmath>

#include "core/text.h"
#include "run/module_names.h"

namespace qel_host {

// The tolerance is relative: a delta of 1/60 held as a float gives about 59.999997, which is
// within 0.0006 of 60 and becomes 60. A rate of 29.97 is 0.03 away from 30, far over its 0.0003,
// and stays as it is.
double frames_per_second(const run_settings& run) {
    const double rate = 1.0 / double(run.frame_delta);
    const double whole = std::round(rate);
    return std::abs(rate - whole) < 1e-5 * rate ? whole : rate;
}

std::string export_where(const export_request& e) {
    if (!e.from_file.empty()) return e.from_file + " " + e.output.text();
    return (e.what == export_request::kind::mesh ? "--export-mesh " : "--export-particles ") + e.output.text();
}

std::vector<std::string> check_run_options(const run_request& request) {
    std::vector<std::string> problems;
    if (request.window && !request.exports.empty())
        problems.push_back("--window shows frames without writing them: exports need a run without --window");
    if (request.window && request.stats)
        problems.push_back("--stats times a run that writes frames: leave out --window to measure");
    for (const media_request& m : request.media)
        if (request.window)
            problems.push_back("--window shows frames without writing them: " + std::string(m.option()) +
                               " needs a run without --window");
    if (request.watch && !request.exports.empty())
        problems.push_back("--watch may change the graph while it runs: exports need a run without --watch");
    for (const export_request& e : request.exports) {
        const bool mesh = e.what == export_request::kind::mesh;
        const std::string where = export_where(e);
        // ply fits both kinds of export; obj is accepted for meshes only and csv for particles
        // only.
        if (e.format != "ply" && e.format != (mesh ? "obj" : "csv"))
            problems.push_back(where + ": format " + in_quotes(e.format) + " does not fit; use " +
                               (mesh ? "obj or ply" : "csv or ply"));
        // Frames count from 0, so in a run of 120 frames a last_frame of 120 is refused and the
        // message names 119.
        if (e.last_frame >= request.run.frames)
            problems.push_back(where + ": frame " + std::to_string(e.last_frame) + " is past the last frame (" +
                               std::to_string(request.run.frames - 1) + ")");
    }
    return problems;
}

std::vector<std::string> check_exports(const graph_file& file, const graph_plan& plan, const run_request& request) {
    std::vector<std::string> problems;
    for (const export_request& e : request.exports) {
        const bool mesh = e.what == export_request::kind::mesh;
        const std::string where = export_where(e);
        const size_t index = index_of_module(file, e.output.instance);
        // An index equal to the module count means the name was not found. The loop must move on
        // here, since the same index is used on plan.modules below.
        if (index == file.modules.size()) {
            problems.push_back(where + ": no module named " + in_quotes(e.output.instance));
            continue;
        }
        const parameter_entry* p = find_parameter_entry(*plan.modules[index], direction::output, e.output.parameter);
        if (!p)
            problems.push_back(where + ": " + in_quotes(e.output.instance) + " has no output named " +
                               in_quotes(e.output.parameter));
        else if (p->type_code != (mesh ? qel_type_mesh : qel_type_particlesystem))
            problems.push_back(where + ": " + in_quotes(e.output.text()) + " is a " + p->type + " output, not a " +
                               (mesh ? "mesh" : "particlesystem"));
    }
    return problems;
}

}  // namespace qel_host
