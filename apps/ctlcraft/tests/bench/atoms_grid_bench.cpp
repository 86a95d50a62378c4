// SPDX-License-Identifier: GPL-3.0-or-later
// Filling the standard atoms dialog's grids for a 500-atom phase on the
// headless backend: the time per filled cell, with the code statuses taken
// from one count of the job's codes per fill, against judging each code by
// a walk over the whole job (what a status per cell without the count
// costs). Run in Release: ctlcraft_atoms_grid_bench [repeats].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "dialogs/code_grid.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/atom_table.hpp"
#include "parameters/standard_atoms_dialog.hpp"
#include "shell/editor.hpp"

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::bench;

namespace {

// 500 atoms: every tenth anisotropic, x refined alone, B shared in pairs.
void make_job(engine::Engine_State& s) {
    s.r.run.Nph = 1;
    if (!Set_Phase_Atom_Count(s, 1, 500)) std::abort();
    for (int i = 1; i <= 500; ++i) {
        engine::Atom_Entry& a = Phase_Atom(s, 1, i);
        a.Atom = "A" + std::to_string(i);
        a.Typ = "O";
        for (int k = 0; k < 5; ++k) a.Atom_Value[static_cast<std::size_t>(k)] = 0.001f * static_cast<float>(i + k);
        a.Atom_Code[0] = static_cast<float>(10 * i + 1);
        a.Atom_Code[3] = static_cast<float>(10 * (500 + (i + 1) / 2) + 1);
        if (i % 10 == 0) a.N_t = 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    gui::Gui_Start_Headless("", {}, false);
    editor().job = std::make_unique<engine::Engine_Job>();
    engine::Engine_State& s = editor().job->state;
    make_job(s);
    Register_Refphaatm1_Dialog();
    gui::WDialogLoad(Atoms_Dialog);
    // Cells written per fill: 14 per atom row, 14 per anisotropic row (a
    // 14-column side grid: anisotropic rows only).
    const int aniso_rows = 50;
    const double cells = 500.0 * 14 + aniso_rows * 14.0;
    std::vector<double> fill;
    for (int r = 0; r < repeats; ++r) {
        int an = 0, ff = 0, sh = 0;
        const auto t0 = Clock::now();
        Fill_Refphaatm1_Grids(1, 0, an, ff, sh);
        fill.push_back(seconds(t0, Clock::now()));
        if (an != aniso_rows) std::abort();
    }
    // The statuses alone: once-per-fill count against a walk per code.
    const std::vector<float> codes = Family_Codes(s, Code_Family::Atom);
    std::vector<double> counted, walked;
    std::size_t sink = 0;
    for (int r = 0; r < std::min(repeats, 5); ++r) {
        auto t0 = Clock::now();
        const Code_Sharer_Counts sharers(s);
        for (int i = 0; i < 500; ++i)
            for (int k = 0; k < 5; ++k) sink += Code_Status(sharers, codes[static_cast<std::size_t>(64 * i + k)]).size();
        counted.push_back(seconds(t0, Clock::now()));
        t0 = Clock::now();
        for (int i = 0; i < 500; ++i)
            for (int k = 0; k < 5; ++k) sink += Code_Status(s, codes[static_cast<std::size_t>(64 * i + k)]).size();
        walked.push_back(seconds(t0, Clock::now()));
    }
    const double f = median(fill), c = median(counted), w = median(walked);
    std::printf("atoms grid fill, 500 atoms (%d repeats): %.3f ms per fill, %.3f us per cell (%.0f cells)\n", repeats,
                1e3 * f, 1e6 * f / cells, cells);
    std::printf("2500 value statuses: one count per fill %.3f ms, a job walk per code %.3f ms (ratio %.1f) [%zu]\n",
                1e3 * c, 1e3 * w, w / c, sink % 7);
    gui::WDialogUnload();
    gui::Gui_End();
    return 0;
}
