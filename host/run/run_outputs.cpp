#include "run/run_outputs.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>

#include "core/module_instance.h"
#include "core/text.h"
#include "render/file_output.h"
#include "render/record_export.h"
#include "render/render_error.h"
#include "run/module_names.h"
#include "run/run_status.h"

namespace qel_host {
namespace {

// The process id the lock file names, 0 when it names none.
long recorded_process(int fd) {
    char text[32] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    return n > 0 ? std::strtol(text, nullptr, 10) : 0;
}

// Whether `fd`, locked, is still the file at `path`: a run that ended may
// have removed it between our open and our lock.
bool still_at(int fd, const std::string& path) {
    struct stat held, named;
    return fstat(fd, &held) == 0 && stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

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
    out << "exported " << shown_path(path) << "\n";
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
    out << "contact sheet: " << shown_path(path) << " (frames " << which << ")\n";
}

// Whether `path` names a file straight inside the folder `dir`.
bool is_inside(const std::string& path, const std::string& dir) {
    namespace fs = std::filesystem;
    std::error_code path_error, dir_error;
    const fs::path folder = fs::weakly_canonical(fs::absolute(path).parent_path(), path_error);
    return folder == fs::weakly_canonical(fs::absolute(dir), dir_error) && !path_error && !dir_error;
}

// Makes `dir` and the folders above it if need be; false, said in one line
// on `err`, when it cannot be made or is no folder.
bool make_output_folder(const std::string& dir, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && std::filesystem::is_directory(dir, ec)) return true;
    err << "qel-host: cannot create the output folder " << shown_path(dir) << ": "
        << (ec ? ec.message() : std::string("it is not a folder")) << "\n";
    return false;
}

// Removes the files that the folder's manifest lists (plain names only:
// nothing outside the folder), then writes a manifest of `names`, the
// files this run is about to write. Returns the frame files (frame_*.png)
// still in the folder that this run will not write: frames that no run of
// the tool listed. Throws render_error when the manifest cannot be written.
std::vector<std::string> take_over_output_folder(const std::string& dir, const std::vector<std::string>& names) {
    const std::filesystem::path folder(dir);
    std::ifstream manifest(folder / manifest_file_name);
    for (std::string name; std::getline(manifest, name);) {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
            name == manifest_file_name)
            continue;
        std::error_code ec;
        std::filesystem::remove(folder / name, ec);  // gone already is fine
    }
    manifest.close();
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    write_file_atomically((folder / manifest_file_name).string(), listing);

    const std::set<std::string> ours(names.begin(), names.end());
    std::vector<std::string> foreign;
    std::error_code ec;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        const bool frame_file =
            name.rfind("frame_", 0) == 0 && name.size() > 10 && name.compare(name.size() - 4, 4, ".png") == 0;
        if (frame_file && !ours.count(name)) foreign.push_back(name);
    }
    std::sort(foreign.begin(), foreign.end());
    return foreign;
}

}  // namespace

std::unique_ptr<output_lock> output_lock::take(const std::string& dir, std::ostream& err, int& status) {
    // A folder the options or the file name that cannot be made is a bad
    // setting, refused with the status of every other one.
    status = run_invalid;
    if (!make_output_folder(dir, err)) return nullptr;
    status = run_write_failed;
    const std::string path = dir + "/" + lock_file_name;
    for (;;) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            err << "qel-host: cannot write " << shown_path(path) << ": " << std::strerror(errno) << "\n";
            return nullptr;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const long other = recorded_process(fd);  // 0 only while the other run is writing its id
            err << "qel-host: " << shown_path(dir) << " is in use by another run of qel-host"
                << (other ? " (process " + std::to_string(other) + ")" : std::string())
                << ": wait for it to end, or give another --out\n";
            ::close(fd);
            status = run_invalid;
            return nullptr;
        }
        if (!still_at(fd, path)) {  // taken and given back meanwhile: try the file there now
            ::close(fd);
            continue;
        }
        if (const long earlier = recorded_process(fd))
            err << "qel-host: note: " << shown_path(dir) << " was locked by process " << earlier
                << ", which ended without finishing its run; taken over\n";
        const std::string pid = std::to_string(long(getpid())) + "\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
            err << "qel-host: cannot write " << shown_path(path) << ": " << std::strerror(errno) << "\n";
            ::unlink(path.c_str());
            ::close(fd);
            return nullptr;
        }
        status = run_ok;
        return std::unique_ptr<output_lock>(new output_lock(path, fd));
    }
}

output_lock::~output_lock() {
    ::unlink(path_.c_str());  // while still locked, so that no one takes the file on its way out
    ::close(fd_);
}

std::string frame_file_name(int frame, int frame_count) { return "frame_" + frame_number(frame, frame_count) + ".png"; }

run_outputs::run_outputs(const graph_file& file, built_graph& built, const run_request& request, std::ostream& out,
                         std::ostream& err)
    : file_(file), built_(built), request_(request), run_(request.run), dir_(request.output_directory),
      export_dir_(request.export_directory.empty() ? dir_ : request.export_directory), out_(out), err_(err),
      sheet_frames_(evenly_spaced_frames(run_.frames, run_.contact_sheet_frames)) {}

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
                 << " in " << shown_path(dir_) << " (" << foreign.front()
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
    if (export_dir_ == dir_)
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
        if (!written_or_noted([&] { write_export(e, m, frame, run_.frames, export_dir_, out_); }, write_failure_))
            return false;
    }
    return true;
}

// Every frame on disk and every video and animation closed, each after a
// failure of another too; false when one failed (the first failure kept).
bool run_outputs::finish_files() {
    bool finished = written_or_noted([&] { writer_.finish(); }, write_failure_);
    for (const std::unique_ptr<media_output>& m : media_)
        finished = written_or_noted<render_error>([&] { m->finish(); }, write_failure_) && finished;
    return finished;
}

// "7 frames kept in out/demo", and what each video holds: ", 7 frames in out/demo.mp4".
std::string run_outputs::kept_text() const {
    std::string text = frames_text(writer_.written()) + " kept in " + shown_path(dir_);
    for (const std::unique_ptr<media_output>& m : media_)
        text += ", " + frames_text(m->written()) + " in " + shown_path(m->path());
    return text;
}

bool run_outputs::finish() {
    return finish_files() &&
           written_or_noted([&] { write_contact_sheet(kept_, request_.sheet_labels, dir_, out_); }, write_failure_);
}

int run_outputs::report_write_failure() {
    finish_files();  // the frames before the failure are all on disk, and the videos of them play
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
    out_ << "wrote " << frames_text(writer_.written()) << " of " << run_.width << "x" << run_.height << " to "
         << shown_path(dir_) << "/ (" << frame_file_name(0, run_.frames) << " .. "
         << frame_file_name(run_.frames - 1, run_.frames) << ")\n";
    for (const std::unique_ptr<media_output>& m : media_) out_ << m->summary() << "\n";
}

}  // namespace qel_host
