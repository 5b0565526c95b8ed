#include "run/run_outputs.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <ostream>

#include "core/module_instance.h"
#include "core/text.h"
#include "render/record_export.h"
#include "render/render_error.h"
#include "run/module_names.h"
#include "run/output_folder.h"
#include "run/run_status.h"

namespace qel_host {
namespace {

std::string frame_number(int frame, int frame_count) {
    const size_t digits = std::max<size_t>(4, std::to_string(frame_count - 1).size());
    const std::string number = std::to_string(frame);
    return std::string(digits - std::min(digits, number.size()), '0') + number;
}

std::string export_file_name(const export_request& e, int frame, int frame_count) {
    return e.output.text() + ".frame_" + frame_number(frame, frame_count) + "." + e.format;
}

void write_export(const export_request& e, module_instance& m, int frame, int frame_count, const std::string& dir,
                  std::ostream& out) {
    qel_module_param_abs* p = m.output(e.output.parameter);
    const std::string path = dir + "/" + export_file_name(e, frame, frame_count);
    const std::string comment =
        "qel-host export of " + e.output.text() + " (" + m.name() + "), frame " + std::to_string(frame);
    if (e.what == export_request::kind::mesh) {
        const qel_mesh* handle = static_cast<qel_param_mesh*>(p)->value_address();
        const qel_mesh_content nothing;  // an output without a value exports as an empty mesh
        export_mesh(path, handle && handle->content ? *handle->content : nothing,
                    e.format == "ply" ? mesh_format::ply : mesh_format::obj, comment, e.weld);
    } else {
        const qel_particlesystem* system = static_cast<qel_param_particlesystem*>(p)->value_address();
        export_particles(path, system ? *system : qel_particlesystem{0, nullptr},
                         e.format == "ply" ? particle_format::ply : particle_format::csv, comment, e.skip_parked);
    }
    out << "exported " << shown_text(path, 0) << "\n";
}

// Runs `write`; a file it could not write is kept in `failure` (the first
// one only) and makes it false. For a video any render_error counts: an
// encoder that fails cannot write the rest of the file either.
template <class failure_type = write_error, class Write>
bool written_or_noted(Write&& write, std::string& failure) {
    try {
        write();
        return true;
    } catch (const failure_type& e) {
        if (failure.empty()) failure = e.what();
        return false;
    }
}

std::string frames_text(int n) { return std::to_string(n) + " frame" + (n == 1 ? "" : "s"); }

rgba_image thumbnail_of(const rgba_image& frame) {
    const int w = std::min(frame.width, std::min(256, std::max(32, frame.width / 4)));
    const int h = std::max(1, int(int64_t(w) * frame.height / frame.width));
    return downscale(frame, w, h);
}

void write_contact_sheet(const std::vector<std::pair<int, rgba_image>>& thumbnails, bool labelled,
                         const std::string& dir, std::ostream& out) {
    if (thumbnails.empty()) return;
    std::vector<const rgba_image*> frames;
    sheet_layout layout;
    std::string which;  // "0, 4, 8"
    for (const auto& [index, image] : thumbnails) {
        frames.push_back(&image);
        if (labelled) layout.labels.push_back(index);
        which += (which.empty() ? "" : ", ") + std::to_string(index);
    }
    layout.thumbnail_width = thumbnails.front().second.width;
    const std::string path = dir + "/contact_sheet.png";
    write_png(path, make_contact_sheet(frames, layout));
    out << "contact sheet: " << shown_text(path, 0) << " (frames " << which << ")\n";
}

// Whether `path` names a file straight inside the folder `dir`.
bool is_inside(const std::string& path, const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code path_error, dir_error;
    const fs::path folder = fs::weakly_canonical(fs::absolute(path).parent_path(), path_error);
    return folder == fs::weakly_canonical(fs::absolute(dir), dir_error) && !path_error && !dir_error;
}

}  // namespace

std::string frame_file_name(int frame, int frame_count) { return "frame_" + frame_number(frame, frame_count) + ".png"; }

run_outputs::run_outputs(const graph_file& file, built_graph& built, const run_request& request, std::ostream& out,
                         std::ostream& err)
    : file_(file), built_(built), request_(request), run_(request.run), dir_(request.output_directory), out_(out),
      err_(err), sheet_frames_(evenly_spaced_frames(run_.frames, run_.contact_sheet_frames)) {}

const std::string& run_outputs::export_dir() const {
    return request_.export_directory.empty() ? dir_ : request_.export_directory;
}

bool run_outputs::open() {
    std::signal(SIGXFSZ, SIG_IGN);  // past a file-size limit a write fails with EFBIG, said like any other
    std::vector<std::string> folders = {request_.export_directory};
    for (const media_request& m : request_.media)
        folders.push_back(std::filesystem::path(m.path).parent_path().string());
    for (const std::string& dir : folders)
        if (!dir.empty() && !make_output_folder(dir, err_)) return false;  // empty: no --export-dir, a video here
    const auto take_over_and_open = [&] {
        const std::vector<std::string> foreign = take_over_output_folder(dir_, files_to_write());
        if (!foreign.empty() && !request_.quiet)  // frames that no earlier run of the tool listed stay, with a word
            err_ << "qel-host: note: " << foreign.size() << " older frame file" << (foreign.size() == 1 ? "" : "s")
                 << " in " << shown_text(dir_, 0) << " (" << foreign.front()
                 << (foreign.size() > 1 ? " .. " + foreign.back() : "")
                 << ") not written by an earlier run of qel-host: left as they are\n";
        for (const media_request& m : request_.media)
            media_.push_back(request_.writers->open(m, run_.width, run_.height, frames_per_second(run_)));
    };
    if (written_or_noted<render_error>(take_over_and_open, write_failure_)) return true;
    err_ << "qel-host: " << write_failure_ << "\n";
    return false;
}

// What this run writes into its output folder, for the folder's manifest.
std::vector<std::string> run_outputs::files_to_write() const {
    std::vector<std::string> names;
    for (int frame = 0; frame < run_.frames; ++frame) names.push_back(frame_file_name(frame, run_.frames));
    if (!sheet_frames_.empty()) names.push_back("contact_sheet.png");
    if (export_dir() == dir_)
        for (const export_request& e : request_.exports)
            for (int frame = e.first(run_.frames); frame <= e.last(run_.frames); ++frame)
                names.push_back(export_file_name(e, frame, run_.frames));
    for (const media_request& m : request_.media)
        if (is_inside(m.path, dir_)) names.push_back(std::filesystem::path(m.path).filename().string());
    return names;
}

bool run_outputs::add_frame(int frame, const rgba_image& image) {
    for (int chosen : sheet_frames_)
        if (chosen == frame) kept_.emplace_back(frame, thumbnail_of(image));
    const std::string path = dir_ + "/" + frame_file_name(frame, run_.frames);
    if (!written_or_noted([&] { writer_.submit(path, image); }, write_failure_)) return false;
    for (const std::unique_ptr<media_output>& m : media_)
        if (!written_or_noted<render_error>([&] { m->submit(image); }, write_failure_)) return false;
    return true;
}

bool run_outputs::write_exports(int frame) {
    for (const export_request& e : request_.exports) {
        if (!e.exports_at(frame, run_.frames)) continue;
        module_instance& m = built_.graph->instance(built_.instance_of[index_of_module(file_, e.output.instance)]);
        if (!written_or_noted([&] { write_export(e, m, frame, run_.frames, export_dir(), out_); }, write_failure_))
            return false;
    }
    return true;
}

// Every video and animation closed, each after a failure of another too;
// false when one failed (the first failure kept).
bool run_outputs::finish_media() {
    bool finished = true;
    for (const std::unique_ptr<media_output>& m : media_)
        finished = written_or_noted<render_error>([&] { m->finish(); }, write_failure_) && finished;
    return finished;
}

// "7 frames kept in out/demo", and what each video holds: ", 7 frames in out/demo.mp4".
std::string run_outputs::kept_text() const {
    std::string text = frames_text(int(writer_.written())) + " kept in " + shown_text(dir_, 0);
    for (const std::unique_ptr<media_output>& m : media_)
        text += ", " + frames_text(int(m->written())) + " in " + shown_text(m->path(), 0);
    return text;
}

bool run_outputs::finish() {
    return written_or_noted([&] { writer_.finish(); }, write_failure_) && finish_media() &&
           written_or_noted([&] { write_contact_sheet(kept_, request_.sheet_labels, dir_, out_); }, write_failure_);
}

int run_outputs::report_write_failure() {
    written_or_noted([&] { writer_.finish(); }, write_failure_);  // the frames before the failure are all on disk
    finish_media();                                               // and the videos of them play
    err_ << "qel-host: " << write_failure_ << "; " << kept_text() << "\n";
    return run_write_failed;
}

void run_outputs::keep_what_was_drawn(const char* how) {
    const auto or_said = [&](auto&& step) {  // each failure said at once
        std::string failure;
        if (!written_or_noted<render_error>(step, failure)) err_ << "qel-host: " << failure << "\n";
    };
    or_said([&] { writer_.finish(); });
    for (const std::unique_ptr<media_output>& m : media_) or_said([&] { m->finish(); });
    err_ << "qel-host: " << how << "; " << kept_text() << "\n";
    or_said([&] { write_contact_sheet(kept_, request_.sheet_labels, dir_, out_); });
}

void run_outputs::print_written() const {
    out_ << "wrote " << frames_text(int(writer_.written())) << " of " << run_.width << "x" << run_.height << " to " << shown_text(dir_, 0)
         << "/ (" << frame_file_name(0, run_.frames) << " .. " << frame_file_name(run_.frames - 1, run_.frames) << ")\n";
    for (const std::unique_ptr<media_output>& m : media_) out_ << m->summary() << "\n";
}

}  // namespace qel_host
