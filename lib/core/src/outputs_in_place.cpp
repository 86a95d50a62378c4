// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/core/outputs_in_place.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "kestrel/core/file_copy.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/stop_on_signal.hpp"
#include "kestrel/core/units.hpp"

namespace kestrel::core {

Stop_Signals_Held::Stop_Signals_Held() {
    sigset_t s;
    sigemptyset(&s);
    for (int sig : Stop_Signals()) sigaddset(&s, sig);
    pthread_sigmask(SIG_BLOCK, &s, &old_);
}

Stop_Signals_Held::~Stop_Signals_Held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

namespace {

// A second name for the file target, beside it, so that its contents
// survive the rename over it; empty when target is no regular file (nothing
// to keep) or none can be made. A file system without hard links gets a
// copy.
std::string keep_aside(const std::string& target, bool& failed) {
    failed = false;
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    std::string aside;
    std::FILE* fp = make_temp_beside(target, aside, st.st_mode, "wb");
    if (!fp) {
        failed = true;
        return {};
    }
    // The name is reserved by the empty file; the link takes its place.
    std::fclose(fp);
    forget_temporary(aside);
    if (::unlink(aside.c_str()) == 0 && ::link(target.c_str(), aside.c_str()) == 0) return aside;
    // No hard link here: a copy of the bytes.
    if (Copy_File_Bytes(target, aside, true)) return aside;
    ::unlink(aside.c_str());  // the reserved name, when it could not be freed
    failed = true;
    return {};
}

}  // namespace

bool Copy_File_Bytes(const std::string& from, const std::string& to, bool exclusive) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return false;
    }
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC),
                           st.st_mode & 07777);
    bool ok = out >= 0;
    char buf[1 << 16];
    while (ok) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < n;) {
            const ssize_t w = ::write(out, buf + done, static_cast<std::size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            ok = w > 0;
            if (ok) done += w;
        }
    }
    ::close(in);
    if (out < 0) return false;
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlink(to.c_str());
    return ok;
}

namespace {

#ifdef KESTREL_TEST_HOOKS
// Tests of a stop between two renames: with KESTREL_TEST_PAUSE_IN_PLACE
// naming a file, the routine creates it after its first rename and waits
// (at most 60 s) until the test removes it. Only builds with the tests
// have this.
void pause_for_test() {
    const char* marker = std::getenv("KESTREL_TEST_PAUSE_IN_PLACE");
    if (!marker || !*marker) return;
    const int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    ::close(fd);
    for (int i = 0; i < 6000 && ::access(marker, F_OK) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
#else
void pause_for_test() {}
#endif

}  // namespace

bool Put_Outputs_In_Place(std::span<const Staged_Output> outputs, std::string& message) {
    Stop_Signals_Held held;
    const std::size_t n = outputs.size();
    std::vector<std::string> aside(n);
    std::vector<bool> existed(n, false);
    const auto drop_temporaries = [&](std::size_t from) {
        for (std::size_t i = from; i < n; ++i) {
            ::unlink(outputs[i].temp.c_str());
            forget_temporary(outputs[i].temp);
        }
    };
    const auto drop_asides = [&] {
        for (const std::string& a : aside)
            if (!a.empty()) ::unlink(a.c_str());
    };
    for (std::size_t i = 0; i < n; ++i) {
        struct stat st {};
        existed[i] = ::lstat(outputs[i].target.c_str(), &st) == 0;
        bool failed = false;
        aside[i] = keep_aside(outputs[i].target, failed);
        if (failed) {
            message = "cannot keep the earlier " + outputs[i].name + " aside while the new files are put in place: " +
                      std::strerror(errno) + "; no file is replaced";
            drop_temporaries(0);
            drop_asides();
            return false;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (i == 1) pause_for_test();
        if (std::rename(outputs[i].temp.c_str(), outputs[i].target.c_str()) == 0) {
            forget_temporary(outputs[i].temp);
            continue;
        }
        message = "cannot replace " + outputs[i].name + ": " + std::strerror(errno);
        drop_temporaries(i);
        // The files renamed before get their earlier contents back.
        std::string not_restored;
        for (std::size_t j = 0; j < i; ++j) {
            const bool back = !aside[j].empty()  ? std::rename(aside[j].c_str(), outputs[j].target.c_str()) == 0
                              : !existed[j]      ? ::unlink(outputs[j].target.c_str()) == 0
                                                 : false;
            if (back) {
                aside[j].clear();
            } else {
                not_restored += (not_restored.empty() ? "" : ", ") + outputs[j].name;
            }
        }
        drop_asides();
        message += not_restored.empty()
                       ? "; no file is replaced"
                       : "; these files are replaced by this run's and their earlier contents are lost: " +
                             not_restored;
        return false;
    }
    drop_asides();
    return true;
}

bool Put_Units_In_Place(std::span<const int> units, std::string& message) {
    std::vector<Staged_Output> outputs;
    std::string failed;
    for (int unit : units) {
        const std::string name = unit_file_name(unit);
        std::string temp, target;
        if (!failed.empty()) {
            unit_close(unit, false);
        } else if (unit_close_unrenamed(unit, temp, target) != 0) {
            failed = unit_last_error();
        } else if (!temp.empty()) {
            outputs.push_back({temp, target, name});
        }
    }
    if (!failed.empty()) {
        for (const Staged_Output& o : outputs) {
            ::unlink(o.temp.c_str());
            forget_temporary(o.temp);
        }
        message = failed + "; no file is replaced";
        return false;
    }
    return Put_Outputs_In_Place(outputs, message);
}

}  // namespace kestrel::core
