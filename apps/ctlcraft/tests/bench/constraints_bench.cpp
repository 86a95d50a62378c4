// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the constraints dialog on a 500-atom job of 1800 refined atom
// codes sharing 480 parameter numbers (tests/data/constraints_500.pcr) on
// the headless backend: the whole opening (the copy and numbering of the
// job, the relations from one bucketing of the codes by number, the four
// trees filled), the relations alone, and the same relations found with
// the sharers of each code counted by a walk over the whole job (what a
// count per code costs), against the standard atoms dialog's grid fill of
// the same job. Run in Release: ctlcraft_constraints_bench [repeats].
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench_timing.hpp"
#include "dialogs/code_grid.hpp"
#include "dialogs/constraints_dialog.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "parameters/standard_atoms_dialog.hpp"
#include "shell/editor.hpp"

using namespace kestrel;
using namespace kestrel::ctlcraft;
using namespace kestrel::ctlcraft::bench;

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    gui::Gui_Start_Headless("", {}, false);
    editor().job = std::make_unique<engine::Engine_Job>();
    Set_Job_Code(std::string(CTLCRAFT_DATA) + "/constraints_500");
    if (!Load_Pcr_Job()) std::abort();
    engine::Engine_State& s = editor().job->state;

    std::vector<double> open, relations, walked, fill;
    std::size_t sink = 0;
    for (int r = 0; r < repeats; ++r) {
        auto t0 = Clock::now();
        if (!Open_Constraints()) std::abort();
        open.push_back(seconds(t0, Clock::now()));
        sink += Open_Constraint_Tables().relations[1].size();
        gui::WDialogSelect(Constraints_Dialog);
        gui::WDialogUnload();

        t0 = Clock::now();
        const Constraint_Tables t = Build_Constraint_Tables(*editor().job);
        relations.push_back(seconds(t0, Clock::now()));
        sink += t.relations[1].size();

        int an = 0, ff = 0, sh = 0;
        Register_Refphaatm1_Dialog();
        gui::WDialogLoad(Atoms_Dialog);
        t0 = Clock::now();
        Fill_Refphaatm1_Grids(1, 0, an, ff, sh);
        fill.push_back(seconds(t0, Clock::now()));
        gui::WDialogSelect(Atoms_Dialog);
        gui::WDialogUnload();
    }
    // The sharers of each refined atom code by a walk of the job per code.
    for (int r = 0; r < std::min(repeats, 3); ++r) {
        const auto t0 = Clock::now();
        for (float c : Family_Codes(s, Code_Family::Atom))
            if (Code_Rounded_Number(c) != 0) sink += static_cast<std::size_t>(Count_Code_Sharers(s, c) + 1);
        walked.push_back(seconds(t0, Clock::now()));
    }
    const double o = median(open), b = median(relations), w = median(walked), f = median(fill);
    std::printf("constraints dialog opening, 500 atoms, 1800 codes (%d repeats): %.3f ms\n", repeats, 1e3 * o);
    std::printf("  relations by one bucketing: %.3f ms; sharers by a job walk per code: %.3f ms (ratio %.1f)\n",
                1e3 * b, 1e3 * w, w / b);
    std::printf("standard atoms grid fill of the same job: %.3f ms; opening / fill ratio %.2f [%zu]\n", 1e3 * f, o / f,
                sink % 7);
    gui::Gui_End();
    return 0;
}
