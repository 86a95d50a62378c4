// SPDX-License-Identifier: GPL-3.0-or-later
// Opening and filling the patterns dialog and its per-pattern dialogs for a
// job of 7 patterns and 8 phases on the headless backend (no record kept):
// per dialog the time of one open, fill and unload, and the time per value
// the fill puts (fields and grid cells; a refine box counts with its value).
// The background points dialog of a pattern with the most points the job
// holds (277) is the largest fill: its code colours come from one count of
// the job's codes per fill. Run in Release: ctlcraft_patterns_dialog_bench [repeats].
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/background_dialogs.hpp"
#include "dialogs/pattern_geometry.hpp"
#include "dialogs/patterns_dialog.hpp"
#include "kestrel/engine/job/arrays.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/headless.hpp"
#include "shell/editor.hpp"

using namespace kestrel;
using namespace kestrel::ctlcraft;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// 7 patterns: pattern p has 277 points (odd patterns) or a 24-coefficient
// background, 25 excluded regions and 16 scattering sets; 8 phases with
// every profile code of every pattern refined (a code walk of the whole job
// is 7 x 8 x 1800 phase codes).
void make_job(engine::Engine_State& s) {
    s.kept.header.NPATT = 7;
    s.kept.header.Single_Pattern_Layout = false;
    s.r.run.Nph = 8;
    for (int p = 0; p < 7; ++p) {
        engine::Pattern_Control& pc = s.r.pattern[static_cast<std::size_t>(p)];
        s.kept.header.W_PAT[static_cast<std::size_t>(p)] = 1.0f / 7.0f;
        pc.Nba = p % 2 == 0 ? Background_Point_Limit() : -5;
        pc.Job = 0;
        pc.Nex = 25;
        pc.Nsc = 16;
        pc.Nsc_Count = 16;
        for (int e = 0; e < 16; ++e) {
            pc.Sfac_Name[static_cast<std::size_t>(e)] = "X" + std::to_string(e);
            pc.Sfac_Type[static_cast<std::size_t>(e)] = e % 3;
        }
        for (int k = 0; k < 277; ++k) {
            pc.Bkg_Position[static_cast<std::size_t>(k)] = 5.0f + 0.5f * static_cast<float>(k);
            s.r.pattern_params[static_cast<std::size_t>(p)].Glb_Value[static_cast<std::size_t>(13 + k)] = 100.0f;
            s.r.pattern_params[static_cast<std::size_t>(p)].Glb_Code[static_cast<std::size_t>(13 + k)] =
                static_cast<float>(10 * (k + 1) + 1);
        }
        auto& block = s.r.phase_params[static_cast<std::size_t>(p)].ref();
        for (int a = 0; a < 8; ++a)
            for (int k = 0; k < 60; ++k)
                block.Par_Code[static_cast<std::size_t>(a)][static_cast<std::size_t>(k)] =
                    static_cast<float>(10 * (1000 + k) + 1);
    }
}

struct Dialog_Case {
    const char* name;
    int dialog;
    std::function<bool()> open;
    long values;  // values the fill puts
};

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;
    gui::Gui_Start_Headless("", {}, false);
    editor().job = std::make_unique<engine::Engine_Job>();
    make_job(editor().job->state);
    const long points = Background_Point_Limit();
    const Dialog_Case cases[] = {
        {"patterns (107)", Patterns_Dialog, [] { Open_Patterns(); return true; }, 2},
        {"data file (300)", Data_File_Dialog, [] { return Open_Pattern_Data_File(1); }, 16},
        {"geometry (302)", Geometry_Dialog, [] { return Open_Pattern_Geometry(1); }, 12},
        {"scattering sets (122), 16 sets", Scattering_Dialog, [] { return Open_Scattering_Sets(1); }, 5 + 16 * 3 + 6 * 9},
        {"excluded regions (119), 25", Excluded_Dialog, [] { return Open_Excluded_Regions(1); }, 1 + 50},
        {"background kind (118)", Background_Type_Dialog, [] { return Open_Background_Type(1); }, 3},
        {"background points (127), 277", Background_Points_Dialog, [] { return Open_Background_Points(1); },
         1 + 2 * points},
        {"background coefficients (128), 24", Background_Parameters_Dialog, [] { return Open_Background_Refinement(2); },
         24},
    };
    std::printf("%-36s %12s %8s %14s\n", "dialog", "open+fill us", "values", "ns per value");
    for (const Dialog_Case& c : cases) {
        std::vector<double> t;
        for (int r = 0; r < repeats; ++r) {
            const auto a = Clock::now();
            if (!c.open()) std::abort();
            gui::WDialogSelect(c.dialog);
            gui::WDialogUnload();
            t.push_back(seconds(a, Clock::now()));
        }
        const double m = median(t);
        std::printf("%-36s %12.1f %8ld %14.1f\n", c.name, m * 1e6, c.values, m * 1e9 / static_cast<double>(c.values));
    }
    gui::Gui_End();
    return 0;
}
