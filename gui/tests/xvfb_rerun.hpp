// SPDX-License-Identifier: GPL-3.0-or-later
// What the OpenGL tests share: Qt's offscreen platform gives no OpenGL
// context, so a test program runs itself again (once) on a virtual X server
// of its own (Xvfb) with Mesa's software renderer on the xcb platform, and
// stays in its own process (its tests then skip) when Xvfb is not found.
//
// The server chooses its display itself (-displayfd: it takes the first
// number whose socket it can bind and reports it), so that no server started
// at the same moment by another process (xvfb-run -a picks a number before
// its server starts) can take the same one; the X lock file of that number
// is then held for the server's life, so that the others pass over it. Only
// holders of the server's cookie (a file of the run's own) may connect.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::gui::test {

// Set in the environment of the run on the virtual server.
inline constexpr const char* Under_Xvfb = "KESTREL_GL_UNDER_XVFB";

inline bool Running_Under_Xvfb() { return std::getenv(Under_Xvfb) != nullptr; }

namespace xvfb_detail {

inline std::string on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return {};
}

// One entry of an X authority file: any host (FamilyWild), the display
// number given (empty: any), the cookie.
inline void put_authority(std::string& out, std::string_view number, std::string_view cookie) {
    auto counted = [&](std::string_view s) {
        out += static_cast<char>((s.size() >> 8) & 0xff);
        out += static_cast<char>(s.size() & 0xff);
        out += s;
    };
    out += static_cast<char>(0xff);
    out += static_cast<char>(0xff);
    counted("");
    counted(number);
    counted("MIT-MAGIC-COOKIE-1");
    counted(cookie);
}

inline bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    return static_cast<bool>(f.flush());
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The X server's lock file of display n, taken (as the server takes it: a
// file of our own linked to the name, which fails when the name exists) for
// pid; false when another holds it.
inline bool take_lock(int n, pid_t pid, const std::string& scratch) {
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    const std::string mine = scratch + "/lock";
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    if (!write_file(mine, text)) return false;
    ::chmod(mine.c_str(), 0444);
    const bool taken = ::link(mine.c_str(), lock.c_str()) == 0;
    ::unlink(mine.c_str());
    return taken;
}

[[noreturn]] inline void give_up(const std::string& why, const std::string& log, pid_t server,
                                 const std::string& scratch) {
    std::fprintf(stderr, "Xvfb: %s\n%s", why.c_str(), read_file(log).c_str());
    if (server > 0) {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::_Exit(1);
}

}  // namespace xvfb_detail

// Runs the program again on a virtual X server of its own when Xvfb is on
// PATH and this is not that run already; returns only when it is not run
// again, else ends with the status of that run. On the virtual server,
// Mesa's software driver is kept loaded, so that the leak checker can name
// the allocations it keeps until the end (gui/tests/lsan.supp), which an
// unloaded library's addresses cannot.
// The screen is 1280 x 1024 at 24 bits unless screen names another
// ("WIDTHxHEIGHTxDEPTH").
inline void Run_Under_Xvfb(int argc, char** argv, const char* screen = "1280x1024x24") {
    namespace d = xvfb_detail;
    if (Running_Under_Xvfb()) {
        ::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
        return;
    }
    const std::string xvfb = d::on_path("Xvfb");
    if (xvfb.empty()) return;
    char dir[] = "/tmp/kestrel_xvfb_XXXXXX";
    if (!::mkdtemp(dir)) {
        std::perror("mkdtemp");
        std::_Exit(1);
    }
    const std::string scratch = dir, log = scratch + "/server.log", authority = scratch + "/authority";

    std::string cookie(16, '\0');
    {
        std::ifstream random("/dev/urandom", std::ios::binary);
        random.read(cookie.data(), 16);
        if (!random) d::give_up("no random bytes for the cookie", log, 0, scratch);
    }
    std::string entries;
    d::put_authority(entries, "", cookie);
    if (!d::write_file(authority, entries)) d::give_up("the authority file cannot be written", log, 0, scratch);

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) d::give_up("no pipe", log, 0, scratch);
    const pid_t parent = ::getpid();
    const pid_t server = ::fork();
    if (server < 0) d::give_up("fork failed", log, 0, scratch);
    if (server == 0) {
        // The server ends with this process, however it ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent) ::_exit(1);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::fcntl(fds[1], F_SETFD, 0);
        const std::string fd = std::to_string(fds[1]);
        // -noreset: without it the server resets when its last client
        // leaves, and a test that connects during the reset (the next test
        // of the program, opening its own connection) is refused.
        ::execl(xvfb.c_str(), "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
                "-noreset", "-auth", authority.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(fds[1]);
    // The display number, on a line of its own once the server listens.
    std::string reported;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (reported.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) d::give_up("the server gave no display number within 60 s", log, server, scratch);
        pollfd p{fds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        char buffer[32];
        const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) d::give_up("the server ended before it listened", log, server, scratch);
        reported.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fds[0]);
    const std::string number = reported.substr(0, reported.find('\n'));
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 5)
        d::give_up("the server reported \"" + number + "\" as its display", log, server, scratch);
    const int display = std::stoi(number);
    // Another process starting a server on this number now fails at its
    // socket, which ours holds; the lock then stays with that one.
    const bool locked = d::take_lock(display, server, scratch);
    d::put_authority(entries, number, cookie);
    if (!d::write_file(authority, entries)) d::give_up("the authority file cannot be written", log, server, scratch);

    const pid_t run = ::fork();
    if (run < 0) d::give_up("fork failed", log, server, scratch);
    if (run == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(1);
        ::setenv(Under_Xvfb, "1", 1);
        ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("DISPLAY", (":" + number).c_str(), 1);
        ::setenv("XAUTHORITY", authority.c_str(), 1);
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::vector<std::string> args = {self};
        for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
        std::vector<char*> c;
        for (auto& a : args) c.push_back(a.data());
        c.push_back(nullptr);
        ::execv(self.c_str(), c.data());
        std::perror("execv");
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(run, &status, 0) < 0 && errno == EINTR) {
    }
    // The server is given 5 s to end, then killed.
    ::kill(server, SIGTERM);
    bool reaped = false;
    for (int i = 0; i < 100 && !reaped; ++i) {
        reaped = ::waitpid(server, nullptr, WNOHANG) == server;
        if (!reaped) ::usleep(50000);
    }
    if (!reaped) {
        ::kill(server, SIGKILL);
        ::waitpid(server, nullptr, 0);
    }
    if (locked) ::unlink(("/tmp/.X" + number + "-lock").c_str());
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    std::fflush(nullptr);
    if (WIFEXITED(status)) std::_Exit(WEXITSTATUS(status));
    std::fprintf(stderr, "The run on the virtual X server ended by signal %d\n", WTERMSIG(status));
    std::_Exit(128 + WTERMSIG(status));
}

}  // namespace kestrel::gui::test
