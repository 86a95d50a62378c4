// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/engine/job/held_outputs.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kestrel/core/file_copy.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/core/stop_on_signal.hpp"

namespace kestrel::engine {
namespace {

constexpr const char* Held_Prefix = ".kestrel-held-";
constexpr const char* Aside_Prefix = ".kestrel-aside-";
constexpr std::size_t Name_Max = 255;  // one name of a directory

// A file the job's end renames (target_name, the path the rename lands
// on: the file a symbolic link names) or removes.
struct Held_File {
    std::string name, target, held;
};
// A file the run writes for a viewer: its earlier copy (when it had one).
struct Aside_File {
    std::string target, aside;
    bool existed = false;
};

// The same names in fixed tables, for the handler of a second stop signal:
// an entry's texts are copied before it is marked used, and freed only after
// it is marked unused.
struct Signal_Entry {
    volatile std::sig_atomic_t used = 0;
    char* first = nullptr;   // the held file; the aside copy
    char* second = nullptr;  // the file it stands for (asides only)
    bool existed = false;
};
constexpr int Signal_Held = 256, Signal_Aside = 64;
Signal_Entry signal_held[Signal_Held];
Signal_Entry signal_aside[Signal_Aside];

struct Held_State {
    bool tracked = false;  // a job runs: copies are kept aside
    bool on = false;
    std::vector<Held_File> held;
    std::vector<Aside_File> aside;
};

Held_State& state() {
    static Held_State s;
    return s;
}

void remember(Signal_Entry* table, int size, const std::string& first, const std::string& second, bool existed) {
    for (int i = 0; i < size; ++i) {
        Signal_Entry& e = table[i];
        if (e.used) continue;
        e.first = ::strdup(first.c_str());
        e.second = second.empty() ? nullptr : ::strdup(second.c_str());
        e.existed = existed;
        if (e.first == nullptr) return;
        e.used = 1;  // set last: a handler never sees a half-made entry
        return;
    }
}

void forget_all(Signal_Entry* table, int size) {
    for (int i = 0; i < size; ++i) {
        Signal_Entry& e = table[i];
        if (!e.used) continue;
        e.used = 0;
        std::free(e.first);
        std::free(e.second);
        e.first = e.second = nullptr;
    }
}

struct Path_Parts {
    std::string dir, base;  // dir ends with '/' (or is empty)
};
Path_Parts split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {{}, path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// A hidden companion of path beside it; empty when the name would be too
// long, or path names no file of its own (ends with a slash).
std::string companion(const std::string& path, const char* prefix) {
    const Path_Parts p = split(path);
    if (p.base.empty() || p.base.size() + std::strlen(prefix) > Name_Max) return {};
    return p.dir + prefix + p.base;
}

// Whether path is a file the job may hold: missing, or a regular file (a
// symbolic link counts as the file it names).
bool holdable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errno == ENOENT;
    return S_ISREG(st.st_mode);
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The stop signals held while the job's files are put in place: a signal
// then comes once every file has its name.
class Signals_Held {
public:
    Signals_Held() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : core::Stop_Signals()) sigaddset(&set, s);
        held_ = ::pthread_sigmask(SIG_BLOCK, &set, &old_) == 0;
    }
    ~Signals_Held() {
        if (held_) ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    Signals_Held(const Signals_Held&) = delete;
    Signals_Held& operator=(const Signals_Held&) = delete;

private:
    sigset_t old_{};
    bool held_ = false;
};

void clear_state() {
    Held_State& s = state();
    forget_all(signal_held, Signal_Held);
    forget_all(signal_aside, Signal_Aside);
    s = Held_State{};
}

}  // namespace

void Track_Job_Outputs() { state().tracked = true; }

void Hold_Job_Outputs() {
    state().tracked = true;
    state().on = true;
}

bool Job_Outputs_Held() noexcept { return state().on; }

std::string Held_Output_Name(const std::string& name) {
    Held_State& s = state();
    if (!s.on) return name;
    for (const Held_File& h : s.held)
        if (h.name == name) return h.held;
    const std::string held = companion(name, Held_Prefix);
    if (held.empty() || !holdable(name)) return name;
    ::unlink(held.c_str());  // one left by a job killed outright
    s.held.push_back({name, core::replacement_target(name), held});
    remember(signal_held, Signal_Held, held, {}, false);
    return held;
}

std::string Output_Name_Of(const std::string& written) {
    for (const Held_File& h : state().held)
        if (h.held == written) return h.name;
    return written;
}

std::string Latest_Output_Of(const std::string& name) {
    for (const Held_File& h : state().held)
        if (h.name == name && exists(h.held)) return h.held;
    return name;
}

namespace {

// How the earlier copy of a file the run writes is kept: a second link (the
// writer replaces the file by a rename), moved off the name (the writer
// truncates it in place), or a byte copy (the writer extends it in place,
// which a second link would see).
enum class Aside_Kind { Link, Move, Copy };

void keep_aside(const std::string& name, Aside_Kind kind) {
    Held_State& s = state();
    if (!s.tracked) return;
    const std::string target = core::replacement_target(name);
    for (const Aside_File& a : s.aside)
        if (a.target == target) return;
    if (!holdable(target)) return;  // a device or pipe is written as it is
    const std::string aside = companion(target, Aside_Prefix);
    if (aside.empty()) return;
    ::unlink(aside.c_str());
    Aside_File a{target, aside, exists(target)};
    if (a.existed) {
        // A writer that replaces the file by a rename leaves the old one
        // under a second link; one that writes it in place needs it moved.
        const bool kept = kind == Aside_Kind::Move   ? ::rename(target.c_str(), aside.c_str()) == 0
                          : kind == Aside_Kind::Copy ? core::Copy_File_Bytes(target, aside)
                                                     : ::link(target.c_str(), aside.c_str()) == 0 || core::Copy_File_Bytes(target, aside);
        if (!kept) return;
    }
    s.aside.push_back(a);
    remember(signal_aside, Signal_Aside, a.aside, a.target, a.existed);
}

}  // namespace

void Keep_Aside_For_The_Run(const std::string& name, bool in_place) {
    keep_aside(name, in_place ? Aside_Kind::Move : Aside_Kind::Link);
}

void Keep_Copy_Aside_For_The_Run(const std::string& name) { keep_aside(name, Aside_Kind::Copy); }

std::vector<std::string> Put_Job_Outputs_In_Place() {
    std::vector<std::string> failed;
    {
        const Signals_Held hold;
        for (const Held_File& h : state().held) {
            if (!exists(h.held)) continue;  // not written, or given up by its writer
            struct stat st {};
            if (::stat(h.target.c_str(), &st) == 0) ::chmod(h.held.c_str(), st.st_mode & 07777);
            if (::rename(h.held.c_str(), h.target.c_str()) != 0) {
                const int err = errno;
                failed.push_back(" => " + h.name + " could not be put in place (" + std::strerror(err) +
                                 "): this job's file is " + h.held);
            }
        }
        for (const Aside_File& a : state().aside) {
            if (!a.existed) continue;
            // The run's own file stays; a run that wrote none leaves the
            // earlier one.
            if (exists(a.target)) ::unlink(a.aside.c_str());
            else ::rename(a.aside.c_str(), a.target.c_str());
        }
        clear_state();
    }
    return failed;
}

void Drop_Job_Outputs() noexcept {
    Held_State& s = state();
    for (const Held_File& h : s.held) ::unlink(h.held.c_str());
    for (const Aside_File& a : s.aside) {
        // An aside that is a second link of the file (the run did not
        // replace it) is the same file: the rename does nothing, and the
        // second name goes.
        if (a.existed) {
            if (::rename(a.aside.c_str(), a.target.c_str()) == 0) ::unlink(a.aside.c_str());
        } else {
            ::unlink(a.target.c_str());
        }
    }
    clear_state();
}

void Drop_Job_Outputs_At_Once() noexcept {
    for (Signal_Entry& e : signal_held)
        if (e.used) ::unlink(e.first);
    for (Signal_Entry& e : signal_aside) {
        if (!e.used) continue;
        if (e.existed) {
            if (::rename(e.first, e.second) == 0) ::unlink(e.first);  // a second link stays after its rename
        } else {
            ::unlink(e.second);
        }
    }
}

}  // namespace kestrel::engine
