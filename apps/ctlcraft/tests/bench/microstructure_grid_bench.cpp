// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and filling the microstructure dialog on the headless backend for
// every phase in every pattern of a job of 7 patterns and 8 phases, each
// with the widest grids (Str 1: the triclinic quartic strain, 15
// coefficients; the monoclinic harmonic size, 9; XI with Npr 7; Str1 to
// Str3): the time per open and per value cell filled, the code statuses
// taken from one count of the job's codes per fill. Run in Release:
// ctlcraft_microstructure_grid_bench [repeats].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "dialogs/code_grid.hpp"
#include "parameters/microstructure_dialog.hpp"
#include "shell/editor.hpp"

using namespace kestrel;
using namespace kestrel::ctlcraft;
using Clock = std::chrono::steady_clock;

namespace {

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// 7 patterns, 8 phases; every coefficient slot refined under its own
// number, every tenth shared with the next.
void make_job(engine::Engine_State& s) {
    s.kept.header.NPATT = 7;
    s.r.run.Nph = 8;
    int number = 1;
    for (int a = 0; a < 8; ++a) {
        s.r.phase[static_cast<std::size_t>(a)].Str = 1;
        s.r.phase[static_cast<std::size_t>(a)].Strain_Model = 1;
        s.r.phase[static_cast<std::size_t>(a)].Size_Model = 15;
    }
    for (int p = 0; p < 7; ++p)
        for (int a = 0; a < 8; ++a) {
            s.r.phase_pattern[static_cast<std::size_t>(p)][static_cast<std::size_t>(a)].Npr = 7;
            auto& b = s.r.phase_params[static_cast<std::size_t>(p)].ref();
            for (int slot = 18; slot <= 59; ++slot) {
                b.Par_Value[static_cast<std::size_t>(a)][static_cast<std::size_t>(slot - 1)] = 0.001f * static_cast<float>(slot);
                b.Par_Code[static_cast<std::size_t>(a)][static_cast<std::size_t>(slot - 1)] =
                    static_cast<float>(10 * (number % 10 == 0 ? number - 1 : number) + 1);
                ++number;
            }
        }
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    gui::Gui_Start_Headless("", {}, false);
    editor().job = std::make_unique<engine::Engine_Job>();
    make_job(editor().job->state);
    // Value cells per open: Str1 to Str3, XI, 15 quartic and 9 harmonic coefficients.
    const double cells_per_open = 3 + 1 + 15 + 9;
    std::vector<double> sweep;
    for (int r = 0; r < repeats; ++r) {
        const auto t0 = Clock::now();
        for (int n = 1; n <= 7; ++n)
            for (int a = 1; a <= 8; ++a) {
                if (!Open_Microstructure(a, n)) std::abort();
                gui::WDialogSelect(Microstructure_Dialog);
                gui::WDialogUnload();
            }
        sweep.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // The parts of an open: the load and unload of the dialog and its ten
    // pages alone, and the one count of the job's codes each fill makes.
    std::vector<double> loads, counts;
    std::size_t sink = 0;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = Clock::now();
        for (int k = 0; k < 56; ++k) {
            gui::WDialogLoad(Microstructure_Dialog);
            gui::WDialogUnload();
        }
        loads.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        t0 = Clock::now();
        for (int k = 0; k < 56; ++k) sink += static_cast<std::size_t>(Code_Sharer_Counts(editor().job->state).count(11));
        counts.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const double t = median(sweep);
    const double load = median(loads), count = median(counts);
    std::printf("microstructure dialog, 56 opens (7 patterns x 8 phases, %d repeats): %.3f ms per sweep, "
                "%.3f ms per open, %.3f us per value cell (%.0f cells per open)\n",
                repeats, 1e3 * t, 1e3 * t / 56.0, 1e6 * t / (56.0 * cells_per_open), cells_per_open);
    std::printf("of which per open: load and unload %.3f ms, the code count %.3f ms; the fill itself %.3f us per "
                "value cell [%zu]\n",
                1e3 * load / 56.0, 1e3 * count / 56.0, 1e6 * (t - load - count) / (56.0 * cells_per_open), sink % 7);
    gui::Gui_End();
    return 0;
}
