// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/replacement_file.hpp"

#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "kestrel/core/outputs_in_place.hpp"  // Stop_Signals_Held

namespace kestrel::core {

namespace {

struct Live_Temporary {
    volatile std::sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
constexpr int Max_Live_Temporaries = 32;
Live_Temporary live_temporaries[Max_Live_Temporaries];

// The table is changed and walked from any thread: by the writers, by a
// stop signal's handler and by the end of a program on an exception that
// left a thread. A lock-free flag guards it (a handler may take it, which a
// mutex does not allow); the thread that holds it has the stop signals
// blocked, so that a handler never waits for the code it interrupted.
std::atomic_flag table_busy = ATOMIC_FLAG_INIT;

class Table_Lock {
public:
    explicit Table_Lock(bool hold_signals) : signals_(hold_signals) {
        if (signals_) {
            sigset_t s;
            sigemptyset(&s);
            for (int sig : {SIGINT, SIGTERM, SIGXCPU, SIGHUP, SIGQUIT}) sigaddset(&s, sig);
            pthread_sigmask(SIG_BLOCK, &s, &old_);
        }
        // A holder only copies or compares names: the wait is short. A
        // holder that never lets go (a thread stopped inside, which cannot
        // happen in these few lines) would be waited for at most ~1 s.
        for (int i = 0; i < 1000000 && table_busy.test_and_set(std::memory_order_acquire); ++i)
            if (i > 1000) sched_yield();
    }
    ~Table_Lock() {
        table_busy.clear(std::memory_order_release);
        if (signals_) pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    Table_Lock(const Table_Lock&) = delete;
    Table_Lock& operator=(const Table_Lock&) = delete;

private:
    bool signals_;
    sigset_t old_{};
};

void remember_temporary(const std::string& name) noexcept {
    if (name.size() >= PATH_MAX) return;
    Table_Lock lock(true);
    for (auto& t : live_temporaries)
        if (!t.used) {
            std::memcpy(t.path, name.c_str(), name.size() + 1);
            t.used = 1;  // set last: a handler never sees a half-copied name
            return;
        }
}

}  // namespace

void forget_temporary(const std::string& temp_name) noexcept {
    Table_Lock lock(true);
    for (auto& t : live_temporaries)
        if (t.used && std::strcmp(t.path, temp_name.c_str()) == 0) {
            t.used = 0;
            return;
        }
}

void remove_live_temporaries() noexcept {
    // Only async-signal-safe calls: the flag, unlink.
    Table_Lock lock(false);
    for (auto& t : live_temporaries)
        if (t.used) {
            ::unlink(t.path);
            t.used = 0;
        }
}

std::FILE* make_temp_beside(const std::string& target, std::string& temp_name, mode_t mode,
                            const char* fdopen_mode) {
    // The temporary is named after the target's directory only, so that a
    // target name near the system's length limit still gets one.
    const std::size_t slash = target.rfind('/');
    temp_name = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                ".kestrel-XXXXXX";
    // A stop signal between the file's creation and its entry in the table
    // of live temporaries would leave it behind: the signals wait until the
    // entry is made (worker threads block them, so they come to this one).
    const Stop_Signals_Held hold;
    const int fd = ::mkstemp(temp_name.data());
    if (fd < 0) {
        temp_name.clear();
        return nullptr;
    }
    ::fchmod(fd, mode & 07777);  // keep the replaced file's permissions
    std::FILE* fp = ::fdopen(fd, fdopen_mode);
    if (!fp) {
        ::close(fd);
        ::unlink(temp_name.c_str());
        temp_name.clear();
        return nullptr;
    }
    remember_temporary(temp_name);
    return fp;
}

std::string replacement_target(const std::string& name) {
    struct stat lst {};
    if (::lstat(name.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return name;
    char* real = ::realpath(name.c_str(), nullptr);
    if (!real) return name;  // a dangling link: writing through it creates its file
    std::string target(real);
    std::free(real);
    return target;
}

Replacement_File::~Replacement_File() {
    if (fp_) std::fclose(fp_);
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        forget_temporary(temp_);
    }
}

void Replacement_File::fail_with(int err, bool directory) {
    if (!error_.empty()) return;  // the first cause is the one to tell
    error_ = err != 0 ? std::strerror(err) : "the write did not complete";
    if (!directory) return;
    // The temporary goes beside the target: its directory is the one that
    // refused (the current one for a name without a directory).
    const std::string& t = target_.empty() ? name_ : target_;
    const std::size_t slash = t.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : t.substr(0, slash == 0 ? 1 : slash);
    if (dir.empty()) {
        char cwd[PATH_MAX];
        dir = ::getcwd(cwd, sizeof cwd) ? std::string(cwd) : std::string(".");
    }
    error_ = "the directory " + dir + " cannot be written: " + error_;
}

bool Replacement_File::open(std::string name) {
    name_ = std::move(name);
    error_.clear();
    if (name_.empty() || name_.find('\0') != std::string::npos) {
        error_ = "not a usable file name";
        return false;
    }
    struct stat st {};
    const bool exists = ::stat(name_.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) {
        error_ = std::strerror(EISDIR);
        return false;
    }
    if (exists && ::access(name_.c_str(), W_OK) != 0) {
        fail_with(errno, false);
        return false;
    }
    if (exists && !S_ISREG(st.st_mode)) {
        in_place_ = true;
        fp_ = std::fopen(name_.c_str(), "wb");
        if (!fp_) fail_with(errno, false);
        return fp_ != nullptr;
    }
    target_ = exists ? replacement_target(name_) : name_;
    fp_ = make_temp_beside(target_, temp_, exists ? st.st_mode : 0644, "wb");
    if (!fp_) fail_with(errno, true);
    return fp_ != nullptr;
}

void Replacement_File::write(std::string& bytes) {
    if (!fp_) {
        failed_ = true;
    } else if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), fp_) != bytes.size()) {
        if (!failed_) fail_with(errno, false);
        failed_ = true;
    }
    bytes.clear();
}

bool Replacement_File::write_failed() const noexcept { return !fp_ || failed_ || std::ferror(fp_) != 0; }

bool Replacement_File::commit() {
    if (!fp_) return false;
    bool write_error = failed_ || std::ferror(fp_) != 0;
    if (write_error) fail_with(0, false);
    // The bytes reach the disk before the rename makes them the file: a
    // crash after the rename cannot leave an empty or partial target.
    if (!in_place_ && !write_error) {
        write_error = std::fflush(fp_) != 0 || ::fsync(::fileno(fp_)) != 0;
        if (write_error) fail_with(errno, false);
    }
    const bool close_error = std::fclose(fp_) != 0;
    if (close_error) fail_with(errno, false);
    fp_ = nullptr;
    if (in_place_) return !write_error && !close_error;
    if (write_error || close_error) return false;
    if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
        fail_with(errno, true);
        return false;
    }
    forget_temporary(temp_);
    temp_.clear();
    return true;
}

}  // namespace kestrel::core
