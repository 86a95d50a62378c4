// SPDX-License-Identifier: GPL-3.0-or-later
// Times the constant-wavelength fit of the synthetic 20-peak Cu pattern
// (2000 points, 47 free parameters, from the perturbed starts of the run
// tests): cwfit_bench FIXTURE [REPEATS], FIXTURE the x/counts/variance file
// apps/tracewell/tests/data/peakfit/cu_20peaks.xy.
// tools/apps/tracewell_cwfit_reference.py bench runs it beside
// scipy.optimize.least_squares(method="lm") on the same data. The whole run
// is timed (the listing, the .pik and the plot records included) on the
// headless backend, in a scratch directory of its own. Prints the best and
// the median wall time in seconds and the final chi2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "files/store.hpp"
#include "kestrel/gui/headless.hpp"
#include "peakfit/cw_model.hpp"
#include "peakfit/cw_run.hpp"
#include "plot/calc_marks.hpp"

using namespace kestrel::tracewell;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: cwfit_bench FIXTURE [REPEATS]\n");
        return 2;
    }
    const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 7;
    std::vector<float> x, y, var;
    {
        std::ifstream in(argv[1]);
        for (std::string l; std::getline(in, l);) {
            if (l.empty() || l[0] == '#') continue;
            std::istringstream ss(l);
            float a, b, c;
            if (ss >> a >> b >> c) x.push_back(a), y.push_back(b), var.push_back(c);
        }
    }
    if (x.size() < 100) {
        std::fprintf(stderr, "cannot read the pattern from %s\n", argv[1]);
        return 1;
    }
    const auto dir = std::filesystem::temp_directory_path() / "tracewell_cwfit_bench";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    kestrel::gui::Gui_Start_Headless("", {}, false);
    const float pos[20] = {21.3f, 24.7f, 27.1f, 29.9f, 32.4f, 35.6f, 38.2f, 40.9f, 43.5f, 46.0f,
                           48.8f, 51.7f, 54.3f, 57.2f, 60.1f, 63.4f, 66.6f, 69.8f, 73.1f, 76.9f};
    const float inten[20] = {12, 30, 18, 45, 9, 25, 60, 15, 35, 20, 11, 40, 16, 28, 8, 33, 14, 22, 10, 19};
    std::vector<double> times;
    float chi2 = 0;
    for (int r = 0; r < repeats; ++r) {
        Profile_Store& s = Store();
        s.Profile_Count = 1;
        auto& p = s.Pattern(1);
        p.x = x, p.y = y, p.sigma = var;
        p.npts = static_cast<int>(x.size());
        p.x_allocated = p.y_allocated = p.sigma_allocated = p.sigma_is_variance = true;
        p.y_calc.clear();
        s.Record(1).File_Name = "bench.dat";
        Clear_Fit_Peaks();
        s.Fit.Line_X1 = 19.985f;
        s.Fit.Line_X2 = 79.985f;
        s.Fit_Peak_Count = 20;
        s.Radiation = {1.540560f, 1.544390f, 0.5f};
        Cw_Model().lambda_ratio = 1.544390f / 1.540560f;
        s.Fit_Run.Jobt = 1;
        s.Fit_Run.Nbac = 2;
        s.Fit_Run.Conditions = kestrel::optim::Fit_Conditions{};
        s.Fit_Run.Conditions.max_cycles = 300;
        Calc_Marks().Background_Count = 2;
        Calc_Marks().Background_Points[0] = {19.985f, 45.0f};
        Calc_Marks().Background_Points[1] = {79.985f, 45.0f};
        auto& v = s.Fit_Run.Vector;
        v = kestrel::optim::Fit_Parameter_Vector{};
        v.count = 91;
        const float g[9] = {0.5f, 0, 0, 0.006f, -0.001f, 0.002f, 0, 0.5f, 0.0f};
        for (int k = 0; k < 9; ++k) v.values[static_cast<std::size_t>(k)] = g[k];
        for (int k : {3, 4, 5, 7, 8}) v.codes[static_cast<std::size_t>(k)] = 1;
        v.values[9] = v.values[10] = 45.0f;
        v.codes[9] = v.codes[10] = 1;
        for (int j = 0; j < 20; ++j) {
            const std::size_t q = static_cast<std::size_t>(11 + 4 * j);
            v.values[q] = pos[j] + 0.01f;
            v.values[q + 1] = 1.2f * inten[j];
            v.codes[q] = v.codes[q + 1] = 1;
        }
        Cw_Run() = Cw_Run_State{};
        int ierr = 0;
        const auto t0 = std::chrono::steady_clock::now();
        Run_Fit_CW("bench.dat", p, ierr);
        const auto t1 = std::chrono::steady_clock::now();
        if (ierr != 0) {
            std::fprintf(stderr, "the fit failed\n");
            return 1;
        }
        times.push_back(std::chrono::duration<double>(t1 - t0).count());
        chi2 = Cw_Run().fit_chi2;
    }
    std::sort(times.begin(), times.end());
    std::printf("best %.6f median %.6f chi2 %.6f\n", times.front(), times[times.size() / 2], chi2);
    return 0;
}
