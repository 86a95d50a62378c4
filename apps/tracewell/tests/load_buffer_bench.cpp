// SPDX-License-Identifier: GPL-3.0-or-later
// Times Load_Buffer_File on one buffer file: load_buffer_bench FILE.buf
// [REPEATS]. The format dialog is answered XYSIGMA by a headless script;
// each repeat starts from an empty store. Prints the profiles and points
// loaded and the best and median wall time of one load in seconds; run by
// tools/apps/tracewell_load_bench.py beside numpy.loadtxt of the same files.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/loaders.hpp"
#include "files/store.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/headless.hpp"
#include "plot/plot_state.hpp"

int main(int argc, char** argv) {
    using namespace kestrel::tracewell;
    if (argc < 2) {
        std::fprintf(stderr, "usage: load_buffer_bench FILE.buf [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    std::string script;
    for (int r = 0; r < repeats; ++r)
        script += "radio " + std::to_string(Format_Radio_First + 8) + "\nbutton " +
                  std::to_string(Format_Ok_Button) + "\n";
    kestrel::gui::Gui_Start_Headless(script, {}, false);
    std::vector<double> t;
    int count = 0;
    long long points = 0;
    for (int r = 0; r < repeats; ++r) {
        Store() = Profile_Store{};
        Plot().XSpace = "----";
        const auto start = std::chrono::steady_clock::now();
        Load_Buffer_File(argv[1]);
        const auto end = std::chrono::steady_clock::now();
        count = Store().Profile_Count;
        points = 0;
        for (int i = 1; i <= count; ++i) points += Store().Pattern(i).npts;
        t.push_back(std::chrono::duration<double>(end - start).count());
    }
    kestrel::gui::Gui_End();
    std::sort(t.begin(), t.end());
    std::printf("profiles %d points %lld best %.6f median %.6f\n", count, points, t.front(),
                t[t.size() / 2]);
    return count > 0 ? 0 : 1;
}
