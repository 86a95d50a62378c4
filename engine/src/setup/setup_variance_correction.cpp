// SPDX-License-Identifier: GPL-3.0-or-later
// The variance-correction file of a profile pattern weighted by Iwg 3: the
// data code's ".wgt" file, else "corr_var.wgt", holds a header, the kind of
// scattering variable with a multiplier, and a curve of (x, v) pairs; the
// squares of v, interpolated at every point, times the multiplier are taken
// off the point's variance. Two check files show the effect.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/variance_correction.hpp"
#include "setup_output.hpp"

namespace kestrel::engine {

using namespace setup_out;

namespace {

constexpr int Wgt_Unit = 43, Check_Unit = 93, Check2_Unit = 94;
constexpr std::size_t Line_Length = 120;

void not_used(std::string_view first) {
    listing_f("(/,A)", first);
    listing_f("(A,/)", " => WARNING: corrected variances are not used!");
}

// A record as the reader takes it: at most 120 characters.
std::string cut(std::string s) {
    if (s.size() > Line_Length) s.resize(Line_Length);
    return s;
}

}  // namespace

void Read_Variance_Correction(Engine_Job& job, int p, int npts) {
    if (p < 1 || p > NPATT) return;
    Engine_State& st = job.state;
    const Pattern_Control& c = st.r.pattern[static_cast<std::size_t>(p - 1)];
    const Job_Files& files = engine_session().files;

    // 1. The file of the data code first, then the general one.
    std::string name = std::string(core::trim_right(files.Data_Codes[static_cast<std::size_t>(p - 1)])) + ".wgt";
    std::error_code ec;
    if (!std::filesystem::is_regular_file(name, ec)) name = "corr_var.wgt";
    if (!std::filesystem::is_regular_file(name, ec) ||
        core::unit_open(Wgt_Unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        not_used(" => WARNING: File corr_var.wgt, for correcting variances, not found!");
        return;
    }

    // 2. Header and the kind-and-multiplier line.
    std::string header;
    int kind = 0;
    float fact = 0.0f;
    int lines = 0;
    bool read = core::unit_read_line(Wgt_Unit, header) == 0;
    if (read) {
        header = cut(header);
        const core::Fmt_Target targets[] = {&kind, &fact};
        read = list_read_records(Wgt_Unit, targets, lines) == 0;
    }
    if (!read) {
        core::unit_close(Wgt_Unit);
        not_used(" => WARNING: error reading file => " + name);
        return;
    }

    // 3. What was found.
    listing_f("(/,A)", " => File for modifying variances => " + name);
    listing(" => Variances are modified according to Var= Var(statistics) - fact * corr ");
    listing("    Where corr is interpolated between the SQUARES of the given values ");
    listing(" => Header: " + std::string(core::trim_right(header)));
    listing_f("(A,F10.4)", "    Multiplier factor: ", fact);
    switch (kind) {
    case 0: listing("    Scattering variable: 2Theta "); break;
    case 1: listing("    Scattering variable: T.O.F. "); break;
    case 2: listing("    Scattering variable: s=1/d "); break;
    case 3: listing("    Scattering variable: Q= 2pi/d "); break;
    default: break;
    }

    // 4. The pairs: at most npts lines; a line that does not decode ends the
    // table, is counted, and is named in the listing.
    const int limit = std::max(npts, 0);
    std::vector<float> tx, tv;
    int n = 0;
    std::string record;
    while (n < limit && core::unit_read_line(Wgt_Unit, record) == 0) {
        ++n;
        float x = 0.0f, v = 0.0f;
        const core::Fmt_Target targets[] = {&x, &v};
        if (core::list_read(cut(record), targets) != 0) {
            if (!core::trim(cut(record)).empty())
                listing(" => Warning! Line " + std::to_string(1 + lines + n) + " of the variance-correction file " +
                        name + " does not read as two numbers: the table ends before it");
            break;
        }
        tx.push_back(x);
        tv.push_back(v * v);
    }
    core::unit_close(Wgt_Unit);

    // 5.
    if (n < 6) {
        not_used(" => WARNING: too small number of points in file => " + name);
        return;
    }

    // The points in the pattern's columns.
    auto& X = job.arrays.TXV;
    auto& V = job.arrays.VAR;
    if (!X.allocated || !V.allocated || p > X.columns() || p > V.columns()) return;
    const int np = static_cast<int>(std::min<std::int64_t>(limit, std::min(X.column_size(), V.column_size())));
    const float* xp = X.column(p - 1);
    float* var = V.column(p - 1);

    // 6, 7. The table is every pair read, the last one included also when
    // the data end at the end of the file; the scattering variable of every
    // point.
    std::vector<float> corr(static_cast<std::size_t>(np), 0.0f), t(static_cast<std::size_t>(np), 0.0f);
    const Pattern_Params& g = st.r.pattern_params[static_cast<std::size_t>(p - 1)];
    const bool known_variable = c.Uni == 0 || c.Uni == 1;
    if (known_variable) {
        constexpr float Two_Pi = 6.2831855f;
        for (int i = 0; i < np; ++i) {
            const float x = xp[i];
            float s = x;
            if (c.Uni == 1) {
                const float dtt1 = g.Glb_Value[1];
                if (kind == 2) s = dtt1 / x;
                else if (kind == 3) s = Two_Pi * dtt1 / x;
            } else if (kind == 2 || kind == 3) {
                // 114.59156 = 360 / pi: 2theta in degrees to theta in radians.
                s = 2.0f * std::sin((x - g.Glb_Value[0]) / 114.59156f) / c.Lambda1;
                if (kind == 3) s *= Two_Pi;
            }
            t[static_cast<std::size_t>(i)] = s;
        }
        // 8.
        Interpolate_Variance_Correction(tx, tv, t, corr);
    }

    // 9, 10. The check files, then the corrected variances.
    core::unit_open_staged(Check_Unit, "test_var.xy");
    core::unit_open_staged(Check2_Unit, "test_var2.xy");
    for (int i = 0; i < np; ++i) {
        const float ci = corr[static_cast<std::size_t>(i)];
        const float d = var[i] - fact * ci;
        if (ci > 0.0f) put(Check2_Unit, records("(3F20.5)", d, xp[i], var[i] / (fact * ci)));
    }
    core::unit_close(Check2_Unit);
    for (int i = 0; i < np; ++i) {
        const float ci = corr[static_cast<std::size_t>(i)];
        const float before = var[i];
        const float d = before - fact * ci;
        // A variance that would not stay positive keeps its statistical value.
        const float after = d > 0.0f && std::isfinite(d) ? d : before;
        put(Check_Unit, records("(4F20.5)", xp[i], before, ci, after));
        var[i] = after;
    }
    core::unit_close(Check_Unit);
}

}  // namespace kestrel::engine
