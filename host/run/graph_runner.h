// Running a resolved graph: the frame loop, the drawing of each frame, the
// files it writes and the timings it reports.
//
// Each frame: the engine state's frame delta is set; every module, in
// connection order, takes the values of its connected inputs and computes;
// then the frame is drawn (meshes, the host's particle squares for particle
// systems that no module consumes, then render outputs with the host's
// blending) and written as <output>/frame_NNNN.png. A contact sheet of
// evenly spaced frames follows the last frame.
//
// The PNG files are encoded and written by a few worker threads while the
// next frames are drawn (render/frame_writer.h); every frame drawn reaches
// the disk before the run reports, however it ends.
//
// A module that throws stops the run: the error names the module and the
// frame, the frames written so far stay (and get their contact sheet), and
// the status is run_status::module_failed. Ctrl-C stops it the same way
// after the current frame, with run_status::run_interrupted.
#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "run/graph_file.h"
#include "run/graph_plan.h"
#include "run/graph_textures.h"
#include "run/run_status.h"

namespace qel_host {

class live_window;
class offscreen_gl_context;
class virtual_display;

struct export_request {
    enum class kind { mesh, particles };
    kind what = kind::mesh;
    parameter_ref output;
    std::string format;  // "obj" or "ply" for meshes, "csv" or "ply" for particles
    int frame = -1;      // 0-based; -1: the last frame
    bool skip_parked = false;  // particles: leave out those of size 0
};

struct run_request {
    run_settings run;
    std::string output_directory;
    bool stats = false;   // print the per-module timing table
    bool window = false;  // show a live window instead of writing images
    long window_frames = -1;  // frames the window shows before it closes; -1: until the user closes it
    bool quiet = false;   // no closing summary line
    // Each frame encoded at zlib's default level and written before the next
    // is drawn: the older way, kept so that bench/ can compare.
    bool synchronous_output = false;
    uint64_t max_count = default_max_count;  // the most elements an input may ask for (--max-count)
    std::vector<export_request> exports;
    std::string export_directory;  // where exports go; empty: output_directory
};

// Problems of the options alone, found before any library is loaded: what
// --window cannot honour, export formats that do not fit, export frames
// past the run.
std::vector<std::string> check_run_options(const run_request& request);

// Problems of the exports that only the resolved graph can tell: an unknown
// instance or output, an output of another type.
std::vector<std::string> check_exports(const graph_file& file, const graph_plan& plan, const run_request& request);

// What a run draws into, made before any module exists: a private Xvfb when
// offscreen drawing has no display, then the window (--window) or the
// offscreen context, current from then on. Throws render_error.
class draw_target {
public:
    explicit draw_target(const run_request& request);
    ~draw_target();
    draw_target(const draw_target&) = delete;
    draw_target& operator=(const draw_target&) = delete;

    live_window* window() { return window_.get(); }  // null for an offscreen run

private:
    std::unique_ptr<virtual_display> xvfb_;  // first made, last gone
    std::unique_ptr<offscreen_gl_context> offscreen_;
    std::unique_ptr<live_window> window_;
};

// Seeds the shared random source with run.seed, makes the host's textures
// (the soft dot and `images`), builds the graph, gives its texture inputs
// their textures and runs it into `target`. Messages go to `out` (results)
// and `err` (problems). Call only for a file that resolved without problems.
int run_graph_file(const graph_file& file, const graph_plan& plan, const texture_images& images,
                   const plugin_path& plugins,
                   const run_request& request, draw_target& target, std::ostream& out, std::ostream& err);

}  // namespace qel_host
