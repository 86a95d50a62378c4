// SPDX-License-Identifier: GPL-3.0-or-later
// Times one HKL Gen regeneration per slider move: hklgen_bench [MOVES].
// For a cubic cell (P m -3 m, a = 4) and a triclinic one (P -1, 5.1, 6.2,
// 7.3, 80, 95, 100) over a 2theta window of 5 to 120 degrees at 1.5406 A,
// the a parameter (a, b and c together for the cubic cell) walks through
// MOVES slider positions and the marks are
// regenerated at each (group kept, cell rebuilt, unique reflections listed,
// positions and heights found on a 10000-point profile). Prints the number
// of marks and the best and median time of one move in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"
#include "shell/hkl_marks.hpp"

using namespace kestrel::tracewell;

namespace {

// tied: the slider of a cubic cell moves a, b and c together, as the HKL
// Gen window's crystal-system table ties them; otherwise a alone.
void run(const char* name, const char* symbol, std::array<float, 6> cell, int moves, bool tied) {
    HKLGen() = HKLGen_State{};
    HKLGen().Symbol = symbol;
    HKLGen().Cell = cell;
    std::vector<double> t;
    std::string message;
    for (int k = 0; k < moves; ++k) {
        // A slider position p from -40 to 40 over the coarse divisor 200.
        const int p = -40 + (k * 80) / std::max(moves - 1, 1);
        for (int k = 0; k < (tied ? 3 : 1); ++k)
            HKLGen().Cell[k] = cell[k] * (1.0f + static_cast<float>(p) / 200.0f);
        const auto t0 = std::chrono::steady_clock::now();
        if (Generate_Marks_From_State(message) != 0) {
            std::fprintf(stderr, "%s: %s\n", name, message.c_str());
            std::exit(1);
        }
        t.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    std::sort(t.begin(), t.end());
    std::printf("%-10s marks %5d  best %.3f ms  median %.3f ms\n", name, Calc_Marks().HklMarksCount, t.front(),
                t[t.size() / 2]);
}

}  // namespace

int main(int argc, char** argv) {
    const int moves = argc > 1 ? std::max(1, std::atoi(argv[1])) : 81;
    Store() = Profile_Store{};
    Store().Profile_Count = 1;
    auto& p = Store().Pattern(1);
    kestrel::core::assign_fixed(p.scat_var, "2theta");
    for (int i = 0; i < 10000; ++i) {
        p.x.push_back(5.0f + 0.0115f * static_cast<float>(i));
        p.y.push_back(100.0f);
    }
    p.npts = 10000;
    p.wavelengths[0] = 1.5406f;
    Plot().XSpace = "2theta";
    Plot().WinXmin = 5;
    Plot().WinXmax = 120;
    run("cubic", "P m -3 m", {4, 4, 4, 90, 90, 90}, moves, true);
    run("triclinic", "P -1", {5.1f, 6.2f, 7.3f, 80, 95, 100}, moves, false);
    return 0;
}
