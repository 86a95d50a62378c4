// SPDX-License-Identifier: GPL-3.0-or-later
// What the OpenGL tests share: Qt's offscreen platform gives no OpenGL
// context, so a test program runs itself again under xvfb-run (once) with
// Mesa's software renderer on the xcb platform, and stays in its own
// process (its tests then skip) when xvfb-run is not found.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::gui::test {

// Set in the environment of the run under xvfb-run.
inline constexpr const char* Under_Xvfb = "KESTREL_GL_UNDER_XVFB";

inline bool Running_Under_Xvfb() { return std::getenv(Under_Xvfb) != nullptr; }

// Runs the program again under xvfb-run when it is on PATH and this is not
// that run already; returns only when it is not run again. Under xvfb-run,
// Mesa's software driver is kept loaded, so that the leak checker can name
// the allocations it keeps until the end (gui/tests/lsan.supp), which an
// unloaded library's addresses cannot.
inline void Run_Under_Xvfb(int argc, char** argv) {
    if (Running_Under_Xvfb()) {
        ::dlopen("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);
        return;
    }
    std::string xvfb;
    if (const char* path = std::getenv("PATH")) {
        std::string_view rest = path;
        while (!rest.empty() && xvfb.empty()) {
            const auto colon = rest.find(':');
            const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / "xvfb-run";
            if (::access(candidate.c_str(), X_OK) == 0) xvfb = candidate.string();
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    if (xvfb.empty()) return;
    ::setenv(Under_Xvfb, "1", 1);
    ::setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::vector<std::string> args = {xvfb, "-a", "-s", "-screen 0 1280x1024x24", self};
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> c;
    for (auto& a : args) c.push_back(a.data());
    c.push_back(nullptr);
    ::execv(xvfb.c_str(), c.data());
    std::perror("xvfb-run");  // reached only when the exec failed: the tests skip
    ::unsetenv(Under_Xvfb);
}

}  // namespace kestrel::gui::test
