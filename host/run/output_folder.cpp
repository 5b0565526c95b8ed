#include "run/output_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>

#include "core/text.h"
#include "render/file_output.h"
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

bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

void remove_listed(const std::filesystem::path& dir) {
    std::ifstream manifest(dir / manifest_file_name);
    for (std::string name; std::getline(manifest, name);) {
        if (!is_plain_name(name) || name == manifest_file_name) continue;
        std::error_code ec;
        std::filesystem::remove(dir / name, ec);  // gone already is fine
    }
}

bool is_frame_file(const std::string& name) {
    return name.rfind("frame_", 0) == 0 && name.size() > 10 && name.compare(name.size() - 4, 4, ".png") == 0;
}

}  // namespace

bool make_output_folder(const std::string& dir, std::ostream& err) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!ec && std::filesystem::is_directory(dir, ec)) return true;
    err << "qel-host: cannot create the output folder " << shown_text(dir, 0) << ": "
        << (ec ? ec.message() : std::string("it is not a folder")) << "\n";
    return false;
}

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
            err << "qel-host: cannot write " << shown_text(path, 0) << ": " << std::strerror(errno) << "\n";
            return nullptr;
        }
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const long other = recorded_process(fd);  // 0 only while the other run is writing its id
            err << "qel-host: " << shown_text(dir, 0) << " is in use by another run of qel-host"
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
            err << "qel-host: note: " << shown_text(dir, 0) << " was locked by process " << earlier
                << ", which ended without finishing its run; taken over\n";
        const std::string pid = std::to_string(long(getpid())) + "\n";
        if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != ssize_t(pid.size())) {
            err << "qel-host: cannot write " << shown_text(path, 0) << ": " << std::strerror(errno) << "\n";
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

std::vector<std::string> take_over_output_folder(const std::string& dir, const std::vector<std::string>& names) {
    const std::filesystem::path folder(dir);
    remove_listed(folder);
    std::string listing;
    for (const std::string& name : names) listing += name + "\n";
    write_file_atomically((folder / manifest_file_name).string(), listing);

    const std::set<std::string> ours(names.begin(), names.end());
    std::vector<std::string> foreign;
    std::error_code ec;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (is_frame_file(name) && !ours.count(name)) foreign.push_back(name);
    }
    std::sort(foreign.begin(), foreign.end());
    return foreign;
}

}  // namespace qel_host
