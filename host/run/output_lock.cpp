#include "run/output_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <ostream>

#include "core/text.h"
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

}  // namespace

std::unique_ptr<output_lock> output_lock::take(const std::string& dir, std::ostream& err, int& status) {
    status = run_write_failed;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir)) {
        // A folder the options or the file name that cannot be made is a bad
        // setting, refused with the status of every other one.
        err << "qel-host: cannot create the output folder " << shown_text(dir, 0) << ": "
            << (ec ? ec.message() : std::string("it is not a folder")) << "\n";
        status = run_invalid;
        return nullptr;
    }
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

}  // namespace qel_host
