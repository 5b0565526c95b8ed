/*
 * Turns the text of a graph and the command line's options into a run, or into a list of reasons
 * why there is none. Text, options and images are read first, then the draw target is made, the
 * graph resolved and checked against the request, the output folder locked and the sources of
 * outside changes opened; run_graph_file gets the result. Problems gather in one list, so a single
 * report can name several, and a check that builds on earlier results waits until that list is
 * empty. Each way out returns a run status.
 */
#include "run/graph_command.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <ostream>

#include "core/text.h"
#include "run/graph_plan.h"
#include "run/graph_watch.h"
#include "run/osc_receiver.h"
#include "run/input_ranges.h"
#include "run/run_outputs.h"
#include "run/texture_budget.h"
#include "run/run_settings.h"
#include "run/graph_textures.h"
#include "render/multisample_framebuffer.h"
#include "render/render_error.h"

namespace qel_host {

namespace {

// Why frames could not be written into `dir`, or "" when they can: the
// folder must be a folder, or be creatable inside a writable one. Found out
// before any module runs, so that a bad folder writes nothing.
std::string output_folder_problem(const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // An absolute path gives the climb below real parents to go through, even for a bare name such
    // as "out".
    fs::path existing = fs::absolute(fs::path(dir), ec);
    if (ec) return shown_path(dir, '\'') + " is not a usable folder name";
    // Climbs to the nearest ancestor that exists: for /data/runs/a with only /data there, it stops
    // at /data. The root is its own parent, which the last condition uses to end the loop.
    while (!fs::exists(existing, ec) && existing.has_parent_path() && existing != existing.parent_path())
        existing = existing.parent_path();
    // The climb also stops at a plain file, as with notes.txt/frames where notes.txt is a file; no
    // folder can be made there.
    if (!fs::is_directory(existing, ec))
        return shown_path(dir, '\'') + " cannot be a folder: " + shown_path(existing.string()) + " is a file";
    // Making an entry in a folder takes both rights: write to add it and execute to pass through.
    if (::access(existing.c_str(), W_OK | X_OK) != 0)
        return shown_path(dir, '\'') + " cannot be written: " + shown_path(existing.string()) + " is not writable";
    return "";
}

// `text`, when given, as a whole number from 0 to `most` into `into`; else `problem`.
template <typename number>
void read_whole(const std::optional<std::string>& text, long long most, number& into, const char* problem,
                problem_list& problems) {
    // Text that is absent or does not parse leaves `into` as it was, so the request keeps its
    // default. The cast does not check the range: `most` has to fit the type of `into`.
    long long value = 0;
    if (text && parse_whole(*text, 0, most, value)) into = number(value);
    else if (text) problems.add(problem);
}

// Whether the command line gives the option of `setting`.
bool option_given(const graph_options& options, run_setting setting) {
    const char* option = setting_info(setting).option;
    return std::any_of(options.settings.begin(), options.settings.end(),
                       [&](const auto& given) { return given.first == option; });
}

// The frames of --export-frame N or --export-frames A:B into `e`.
void read_export_frames(const graph_options& options, export_request& e, problem_list& problems) {
    long long first = 0, last = 0;
    if (options.export_frame && options.export_frames) {
        // With both given neither is read, and the request keeps its default frames.
        problems.add("--export-frame and --export-frames both say which frames to export: give one");
    } else if (options.export_frame) {
        if (!parse_whole(*options.export_frame, 0, max_frames, first)) problems.add("--export-frame needs a frame number");
        // A single frame is a range whose ends are equal, so --export-frame 7 becomes 7 to 7.
        e.first_frame = e.last_frame = int(first);
    } else if (options.export_frames) {
        const std::string& range = *options.export_frames;
        const size_t colon = range.find(':');
        // For "0:119" the colon is at 1, and the parts are "0" and "119". The npos test has to
        // come first: npos + 1 wraps to 0, so text without a colon would be read whole as the last
        // frame. "5:5" is accepted as one frame, "9:3" is refused.
        if (colon == std::string::npos || !parse_whole(range.substr(0, colon), 0, max_frames, first) ||
            !parse_whole(range.substr(colon + 1), 0, max_frames, last) || last < first)
            problems.add("--export-frames needs FIRST:LAST, two frame numbers with FIRST no later than LAST "
                         "(such as 0:119), not " + in_quotes(range));
        e.first_frame = int(first);
        e.last_frame = int(last);
    }
}

// Reads --export-mesh / --export-particles (with --format, --export-frame(s),
// --weld) into `request`, then the graph file's exports.
void add_exports(const graph_file& file, const graph_options& options, run_request& request, problem_list& problems) {
    // Shared by both export options. An option that is not given adds nothing, and a reference
    // that cannot be split adds a problem but no export.
    auto add_export = [&](const std::optional<std::string>& ref, export_request::kind kind, const char* option,
                          const char* default_format) {
        if (!ref) return;
        export_request e;
        e.what = kind;
        if (!split_parameter_ref(*ref, e.output)) {
            problems.add(std::string(option) + " needs INSTANCE.OUTPUT, e.g. blobs.mesh");
            return;
        }
        // One --format serves both options; without it each kind falls back to its own default,
        // obj for meshes and csv for particles.
        e.format = options.format.value_or(default_format);
        e.skip_parked = options.skip_parked;
        e.weld = options.weld && kind == export_request::kind::mesh;
        read_export_frames(options, e, problems);
        request.exports.push_back(e);
    };
    add_export(options.export_mesh, export_request::kind::mesh, "--export-mesh", "obj");
    add_export(options.export_particles, export_request::kind::particles, "--export-particles", "csv");
    // The file's exports come after those of the command line and are taken as the file has them:
    // --format, --weld and the frame options do not alter them.
    request.exports.insert(request.exports.end(), file.exports.begin(), file.exports.end());
    // This looks at the options and not at request.exports, because an export from the file gives
    // these options nothing to act on.
    if ((options.format || options.export_frame || options.export_frames) &&
        !options.export_mesh && !options.export_particles)
        problems.add("--format and --export-frame(s) go with --export-mesh or --export-particles");
    // Here the file's exports do count, so the test has to follow the insertion above.
    if (options.export_dir && request.exports.empty())
        problems.add("--export-dir goes with an export (--export-mesh, --export-particles or the file's \"exports\")");
    if (options.skip_parked && !options.export_particles) problems.add("--skip-parked goes with --export-particles");
    if (options.weld && !options.export_mesh) problems.add("--weld goes with --export-mesh");
    if (options.export_dir) {
        request.export_directory = *options.export_dir;
        const std::string problem = output_folder_problem(*options.export_dir);
        if (!problem.empty()) problems.add("--export-dir: " + problem);
    }
}

// --watch and --osc: what may change the run from outside.
void add_live_options(const graph_options& options, run_request& request, problem_list& problems) {
    request.watch = options.watch;
    if (options.watch && options.graph_path.empty())
        problems.add("--watch reads a graph file again when it is saved: it goes with qel-host run GRAPH.json");
    // Port 0 passes and counts as asked for: outside_changes::open() skips negative ports only.
    read_whole(options.osc, 65535, request.osc_port, "--osc needs a UDP port number from 0 to 65535", problems);
    if (options.osc_address && !options.osc) problems.add("--osc-address goes with --osc PORT");
    request.osc_address = options.osc_address.value_or(request.osc_address);
    // Room for an IPv6 address, which is enough for the shorter IPv4 one too. Only the result of
    // inet_pton matters; the bytes are not used.
    unsigned char address[sizeof(in6_addr)];
    // inet_pton returns 1 only for a numeric address of the given family, so "localhost" fails
    // both tests.
    if (inet_pton(AF_INET, request.osc_address.c_str(), address) != 1 &&
        inet_pton(AF_INET6, request.osc_address.c_str(), address) != 1)
        problems.add("--osc-address needs an IP address, e.g. 127.0.0.1 or ::1 (not a host name)");
}

// --video and --animation: each file's folder must be one that can be
// made, and the writers must take its name at the run's size and rate.
void add_media(const graph_options& options, run_request& request, bool settings_fit, problem_list& problems) {
    // Null when the program has no writers; the loop below then reports each file asked for.
    request.writers = options.media;
    const std::pair<const std::optional<std::string>&, media_request::kind> asked[] = {
        {options.video, media_request::kind::video}, {options.animation, media_request::kind::animation}};
    for (const auto& [path, what] : asked) {
        if (!path) continue;
        // The reference is good for this turn of the loop only, since adding the next entry may
        // move the vector's elements.
        const media_request& m = request.media.emplace_back(media_request{what, *path});
        const std::string option = m.option();
        std::error_code ec;
        // With an error code, a path that does not exist yet gives false instead of an exception.
        if (std::filesystem::is_directory(m.path, ec)) {
            problems.add(option + ": " + shown_path(m.path, '\'') + " is a folder: give a file name");
            continue;
        }
        // A bare name such as clip.mp4 has no parent path; its folder is the current one.
        const std::string folder = std::filesystem::path(m.path).parent_path().string();
        const std::string folder_problem = output_folder_problem(folder.empty() ? "." : folder);
        if (!folder_problem.empty()) {
            problems.add(option + ": " + folder_problem);
        } else if (!options.media) {
            problems.add(option + ": this program writes no videos or animations");
        } else if (settings_fit) {
            // The size and rate are meaningful only once the settings have passed their checks.
            // `settings_fit` is fixed by the caller, so a problem with the video does not keep the
            // animation from being checked.
            const run_settings& run = request.run;
            const std::string problem = options.media->problem(m, run.width, run.height, frames_per_second(run));
            if (!problem.empty()) problems.add(option + ": " + problem);
        }
    }
}

}  // namespace

void report_problem_lines(const problem_list& problems, const std::string& source, std::ostream& err) {
    const std::string prefix = "qel-host: " + shown_path(source) + ": ";
    for (const std::string& line : problems.lines()) err << prefix << line << "\n";
}

// Builds the request in layers: the file's run settings, the command line's over them, then what
// only the options can say. Problems are added and not thrown, so the request may be used only if
// the list is still empty afterwards.
run_request request_for(const graph_file& file, const graph_options& options, const std::string& default_output,
                        problem_list& problems) {
    run_request request;
    request.run = file.run;
    problems.add_all(apply_setting_options(options.settings, request.run));
    // Checks the merged values, and only when the file and the options could be read without a
    // problem.
    if (problems.empty()) problems.add_all(check_run_settings(request.run, options.settings));
    request.stats = options.stats;
    request.window = options.window;
    request.quiet = options.quiet;
    request.sheet_labels = options.sheet_labels;
    add_live_options(options, request, problems);
    if (option_given(options, run_setting::frames)) request.window_frames = request.run.frames;  // else until closed
    // By now run.output holds the option if one was given, else the file's value; the default is
    // the last resort.
    request.output_directory = request.run.output.empty() ? default_output : request.run.output;
    // A window run writes no frames of its own accord, so its folder is not checked here; saving a
    // shown frame creates the folder when needed.
    if (!request.window) {
        const std::string problem = output_folder_problem(request.output_directory);
        if (!problem.empty()) problems.add("run.output", problem);
    }
    add_exports(file, options, request, problems);
    add_media(options, request, problems.empty(), problems);
    read_whole(options.max_count, 4294967295LL, request.max_count,
               "--max-count needs a whole number of elements from 0 to 4294967295", problems);
    read_whole(options.texture_memory, 1LL << 40, request.texture_memory_mib,
               "--texture-memory needs a whole number of MiB from 0 to 1099511627776", problems);
    if (problems.empty()) problems.add_all(check_run_options(request));
    return request;
}

namespace {

// The sources of changes the options ask for, opened before the run starts
// and asked in turn.
struct outside_changes : between_frames {
    // Both pointers stay null unless open() fills them, and run_graph_text() tests them to decide
    // whether the run gets a hook at all.
    std::unique_ptr<graph_watch> watch;
    std::unique_ptr<osc_receiver> osc;

    void open(const graph_options& options, const run_request& request, std::ostream& err) {
        if (request.watch) watch = std::make_unique<graph_watch>(options.graph_path, options.graph_directory);
        if (request.osc_port < 0) return;
        osc = std::make_unique<osc_receiver>(request.osc_address, request.osc_port);
        err << "qel-host: taking OSC messages on " << osc->where() << "\n";
    }

    bool apply(live_run& run, std::ostream& err) override {
        // The watch goes first, so that OSC messages are applied to the run as the watch left it.
        const bool changed = watch && watch->apply(run, err);
        // The receiver stands on the left of || on purpose: with `changed` first, a changed file
        // would short-circuit the test and leave the messages unread for that frame.
        return (osc && osc->apply(run, err)) || changed;
    }
};

// The draw target, at the samples asked for; null, with the status in
// `status`, when it cannot be made. More samples than the driver offers is
// the user's to mend, and found out before any module or output exists.
std::unique_ptr<draw_target> make_draw_target(const run_request& request, const graph_options& options,
                                              const std::string& source, std::ostream& err, int& status) {
    try {
        auto target = std::make_unique<draw_target>(request);
        // A driver may give more samples than asked, such as 4 for 3. That is worth a note but
        // does not stop the run.
        if (target->samples() != request.run.samples && !request.quiet)
            err << "qel-host: the OpenGL driver draws " << target->samples() << " samples per pixel for the "
                << request.run.samples << " asked for\n";
        return target;
    } catch (const sample_count_error& e) {
        // Named where the count came from: the option when it was given, else the file.
        const run_setting_info& samples = setting_info(run_setting::samples);
        err << "qel-host: " << shown_path(source) << ": "
            << (option_given(options, run_setting::samples) ? samples.option : "run." + std::string(samples.key))
            << ": " << e.what() << "; nothing was run or written\n";
        status = run_invalid;
    } catch (const render_error& e) {
        err << "qel-host: " << e.what() << "\n";
        // A different status from the one above: here the fault lies with the machine's GL, not
        // with what the user asked for.
        status = run_failed;
    }
    return nullptr;
}

// Called only before the output folder is locked and the run begins, which is what makes its
// closing words true.
int report_problems(const problem_list& problems, const std::string& source, std::ostream& err) {
    report_problem_lines(problems, source, err);
    err << "qel-host: " << problems.count() << " problem" << (problems.count() == 1 ? "" : "s")
        << "; nothing was run or written\n";
    return run_invalid;
}

// Checking a graph needs memory in proportion to the file; a file too big for
// it is refused like any other, not ended with an exception.
int report_out_of_memory(const std::string& source, std::ostream& err) {
    err << "qel-host: " << shown_path(source)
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
        // These three run even when an earlier one found problems, so that one report covers the
        // text, the options and the images. The memory check needs all of them to be right and
        // waits for that.
        file = parse_graph_file(text, problems);
        request = request_for(file, options, default_output, problems);
        images = read_texture_images(file, options.graph_directory, problems);
        if (problems.empty()) check_texture_memory(file, images, request.texture_memory_mib, problems);
    } catch (const std::bad_alloc&) {
        return report_out_of_memory(source, err);
    }
    if (!problems.empty()) return report_problems(problems, source, err);

    // The GL context comes before any module exists, the ones that resolving
    // creates and declares to learn their parameters included: a module may
    // touch GL while it is created or declared.
    int status = run_ok;
    // Declared before the plan, the lock and the changes, so it is destroyed after them and the
    // context outlasts whatever they still hold.
    const std::unique_ptr<draw_target> target = make_draw_target(request, options, source, err, status);
    if (!target) return status;
    graph_plan plan;
    try {
        plan = resolve_graph(file, options.plugin_directory, problems);
        // The exports and counts are checked against the resolved plan, so each check needs the
        // step before it to have passed.
        if (problems.empty()) problems.add_all(check_exports(file, plan, request));
        if (problems.empty()) check_counts(file, plan, request.max_count, problems);
    } catch (const std::bad_alloc&) {
        return report_out_of_memory(source, err);
    }
    if (!problems.empty()) return report_problems(problems, source, err);
    // Warnings do not stop the run, and --quiet does not silence them.
    for (const std::vector<std::string>& warnings : {range_warnings(file, plan), never_read_warnings(file, plan)})
        for (const std::string& w : warnings) err << "qel-host: warning: " << source << ": " << w << "\n";
    const std::unique_ptr<output_lock> lock =  // held until every frame is on disk
        request.window ? nullptr : output_lock::take(request.output_directory, err, status);
    // A null lock is normal for a window run, which takes none; for a run into files it means
    // failure, with the reason in `status`.
    if (!request.window && !lock) return status;
    outside_changes changes;
    try {
        changes.open(options, request, err);
    } catch (const host_error& e) {
        err << "qel-host: " << e.what() << "\n";
        return run_failed;
    }
    // The file, plan and images are moved away and must not be used after this. With neither
    // source open the hook is null, and frames into files are then written as fast as they come
    // instead of at the run's rate.
    return run_graph_file(std::move(file), std::move(plan), std::move(images), options.plugin_directory, request,
                          *target, changes.watch || changes.osc ? &changes : nullptr, out, err);
}

}  // namespace qel_host
