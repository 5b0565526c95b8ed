#include "run/graph_command.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>

#include "core/text.h"
#include "run/graph_plan.h"
#include "run/input_ranges.h"
#include "run/graph_textures.h"
#include "render/render_error.h"

namespace qel_host {

const char* const run_setting_options[13] = {"--out",      "--frames",   "--rate",    "--frame-delta", "--size",
                                             "--seed",     "--distance", "--azimuth", "--elevation",   "--fov",
                                             "--target",   "--blend",    "--sheet"};

namespace {

bool parse_float(const std::string& text, float& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    if (*end != '\0' || errno == ERANGE || !std::isfinite(d) || std::fabs(d) > 3.4e38) return false;
    out = float(d);
    return true;
}

bool parse_whole(const std::string& text, long long min, long long max, long long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end != '\0' || errno == ERANGE || v < min || v > max) return false;
    out = v;
    return true;
}

// Applies one option to the settings; returns the problem, or "".
std::string apply_setting(const std::string& option, const std::string& value, run_settings& run) {
    long long n = 0;
    float f = 0.0f;
    if (option == "--out") {
        if (value.empty()) return "--out needs a folder";
        run.output = value;
    } else if (option == "--frames") {
        if (!parse_whole(value, 1, max_frames, n)) return "--frames needs a whole number from 1 to " + std::to_string(max_frames);
        run.frames = int(n);
    } else if (option == "--rate") {
        if (!parse_float(value, f) || !(f > 0.0f)) return "--rate needs a number of frames per second above 0";
        run.frame_delta = float(1.0 / double(f));
    } else if (option == "--frame-delta") {
        if (!parse_float(value, f)) return "--frame-delta needs a number of seconds";
        run.frame_delta = f;
    } else if (option == "--size") {
        const size_t x = value.find('x');
        long long w = 0, h = 0;
        if (x == std::string::npos || !parse_whole(value.substr(0, x), 1, max_image_side, w) ||
            !parse_whole(value.substr(x + 1), 1, max_image_side, h))
            return "--size needs WIDTHxHEIGHT, each from 1 to " + std::to_string(max_image_side) + " (e.g. 512x512)";
        run.width = int(w);
        run.height = int(h);
    } else if (option == "--seed") {
        if (!parse_whole(value, 0, 4294967295LL, n)) return "--seed needs a whole number from 0 to 4294967295";
        run.seed = uint32_t(n);
    } else if (option == "--target") {
        float c[3];
        size_t start = 0;
        for (int k = 0; k < 3; ++k) {
            const size_t comma = value.find(',', start);
            const std::string part = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (!parse_float(part, c[k]) || (k < 2) == (comma == std::string::npos)) return "--target needs X,Y,Z";
            start = comma + 1;
        }
        run.camera.target = {c[0], c[1], c[2]};
    } else if (option == "--blend") {
        if (value == "additive") run.blend = blend_mode::additive;
        else if (value == "alpha") run.blend = blend_mode::alpha;
        else return "--blend needs additive or alpha";
    } else if (option == "--sheet") {
        if (!parse_whole(value, 0, max_sheet_frames, n)) return "--sheet needs a number of frames from 0 to " + std::to_string(max_sheet_frames);
        run.contact_sheet_frames = int(n);
    } else {
        float* field = option == "--distance"    ? &run.camera.distance
                       : option == "--azimuth"   ? &run.camera.azimuth_deg
                       : option == "--elevation" ? &run.camera.elevation_deg
                                                 : &run.camera.fov_y_deg;
        if (!parse_float(value, *field)) return option + " needs a number";
    }
    return "";
}

// Why frames could not be written into `dir`, or "" when they can: the
// folder must be a folder, or be creatable inside a writable one. Found out
// before any module runs, so that a bad folder writes nothing.
std::string output_folder_problem(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path existing = fs::absolute(fs::path(dir), ec);
    if (ec) return in_quotes(dir) + " is not a usable folder name";
    while (!fs::exists(existing, ec) && existing.has_parent_path() && existing != existing.parent_path())
        existing = existing.parent_path();
    if (!fs::is_directory(existing, ec))
        return in_quotes(dir) + " cannot be a folder: " + shown_text(existing.string(), 0) + " is a file";
    if (::access(existing.c_str(), W_OK | X_OK) != 0)
        return in_quotes(dir) + " cannot be written: " + shown_text(existing.string(), 0) + " is not writable";
    return "";
}

bool given(const graph_options& options, const std::string& option) {
    for (const auto& setting : options.settings)
        if (setting.first == option) return true;
    return false;
}

// Reads --export-mesh / --export-particles (with --format, --export-frame)
// into `request`.
void add_exports(const graph_options& options, run_request& request, problem_list& problems) {
    auto add_export = [&](const std::optional<std::string>& ref, export_request::kind kind, const char* option,
                          const char* default_format) {
        if (!ref) return;
        export_request e;
        e.what = kind;
        if (!split_parameter_ref(*ref, e.output)) {
            problems.add(std::string(option) + " needs INSTANCE.OUTPUT, e.g. blobs.mesh");
            return;
        }
        e.format = options.format.value_or(default_format);
        e.skip_parked = options.skip_parked;
        if (options.export_frame) {
            long long n = 0;
            if (!parse_whole(*options.export_frame, 0, max_frames, n)) problems.add("--export-frame needs a frame number");
            e.frame = int(n);
        }
        request.exports.push_back(e);
    };
    add_export(options.export_mesh, export_request::kind::mesh, "--export-mesh", "obj");
    add_export(options.export_particles, export_request::kind::particles, "--export-particles", "csv");
    if ((options.format || options.export_frame || options.export_dir) && !options.export_mesh &&
        !options.export_particles)
        problems.add("--format, --export-frame and --export-dir go with --export-mesh or --export-particles");
    if (options.skip_parked && !options.export_particles) problems.add("--skip-parked goes with --export-particles");
    if (options.export_dir) {
        request.export_directory = *options.export_dir;
        const std::string problem = output_folder_problem(*options.export_dir);
        if (!problem.empty()) problems.add("--export-dir: " + problem);
    }
}

}  // namespace

run_request request_for(const graph_file& file, const graph_options& options, const std::string& default_output,
                        problem_list& problems) {
    run_request request;
    request.run = file.run;
    if (given(options, "--rate") && given(options, "--frame-delta"))
        problems.add("--rate and --frame-delta set the same thing (seconds per frame = 1 / rate); give one");
    for (const auto& [option, value] : options.settings) {
        const std::string problem = apply_setting(option, value, request.run);
        if (!problem.empty()) problems.add(problem);
    }
    if (problems.empty()) problems.add_all(check_run_settings(request.run));
    request.stats = options.stats;
    request.window = options.window;
    for (const auto& [option, value] : options.settings)
        if (option == "--frames") request.window_frames = request.run.frames;  // a window runs until closed unless told
    request.output_directory = request.run.output.empty() ? default_output : request.run.output;
    if (!request.window) {
        const std::string problem = output_folder_problem(request.output_directory);
        if (!problem.empty()) problems.add("run.output", problem);
    }
    add_exports(options, request, problems);
    long long max_count = 0;
    if (options.max_count && parse_whole(*options.max_count, 0, 4294967295LL, max_count))
        request.max_count = uint64_t(max_count);
    else if (options.max_count)
        problems.add("--max-count needs a whole number of elements from 0 to 4294967295");
    if (problems.empty()) problems.add_all(check_run_options(request));
    return request;
}

namespace {

int report_problems(const problem_list& problems, const std::string& source, std::ostream& err) {
    const std::string prefix = "qel-host: " + shown_text(source, 0) + ": ";
    for (const std::string& line : problems.lines()) err << prefix << line << "\n";
    err << "qel-host: " << problems.count() << " problem" << (problems.count() == 1 ? "" : "s")
        << "; nothing was run or written\n";
    return run_invalid;
}

// Checking a graph needs memory in proportion to the file; a file too big for
// it is refused like any other, not ended with an exception.
int report_out_of_memory(const std::string& source, std::ostream& err) {
    err << "qel-host: " << shown_text(source, 0)
        << ": too large to check in the memory there is (out of memory); nothing was run or written\n";
    return run_invalid;
}

}  // namespace

int run_graph_text(const std::string& text, const std::string& source, const std::string& default_output,
                   const graph_options& options, std::ostream& out, std::ostream& err) {
    problem_list problems;
    graph_file file;
    run_request request;
    texture_images images;
    try {
        file = parse_graph_file(text, problems);
        request = request_for(file, options, default_output, problems);
        images = read_texture_images(file, options.graph_directory, problems);
    } catch (const std::bad_alloc&) {
        return report_out_of_memory(source, err);
    }
    if (!problems.empty()) return report_problems(problems, source, err);

    // The GL context comes before any module exists, the ones that resolving
    // creates and declares to learn their parameters included: a module may
    // touch GL while it is created or declared.
    std::unique_ptr<draw_target> target;
    try {
        target = std::make_unique<draw_target>(request);
    } catch (const render_error& e) {
        err << "qel-host: " << e.what() << "\n";
        return run_failed;
    }
    graph_plan plan;
    try {
        plan = resolve_graph(file, options.plugin_directory, problems);
        if (problems.empty()) problems.add_all(check_exports(file, plan, request));
        if (problems.empty()) check_counts(file, plan, request.max_count, problems);
    } catch (const std::bad_alloc&) {
        return report_out_of_memory(source, err);
    }
    if (!problems.empty()) return report_problems(problems, source, err);
    for (const std::string& w : range_warnings(file, plan)) err << "qel-host: warning: " << source << ": " << w << "\n";
    return run_graph_file(file, plan, images, options.plugin_directory, request, *target, out, err);
}

}  // namespace qel_host
