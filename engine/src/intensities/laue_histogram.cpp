// SPDX-License-Identifier: GPL-3.0-or-later
// The unique reflections of every Laue phase (one list per phase, in
// increasing sin(theta)/lambda), each observed spot of a Laue pattern mapped
// onto the entry of its phase's list that is equivalent to it within the
// indexing window (KR), and the histogram of the observed wavelengths in
// "exp_wavelength_histogram.dat".
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "../setup/setup_output.hpp"
#include "intensity_common.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/memory_room.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/reflection_list.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "laue_common.hpp"

namespace kestrel::engine {

using namespace intensity_detail;
using setup_out::records;

namespace {

// The wavelength grid of the histogram.
std::array<float, 100> lambda_grid(float lmin, float lmax) {
    std::array<float, 100> g{};
    for (int i = 0; i < 100; ++i) g[ix(i)] = lmin + static_cast<float>(i) * (lmax - lmin) / 99.0f;
    return g;
}

// The unique reflections of a phase between smin and smax; the list grows
// beyond the estimate when the generator fills it.
// The most entries a phase's list takes (4 194 304): the generator's table
// grows to it and no further.
constexpr int Largest_Unique_List = 1 << 22;

std::vector<Laue_Unique_Entry> unique_list(const Phase_Structure& ps, float smin, float smax, int estimate) {
    std::vector<Laue_Unique_Entry> out;
    int capacity = std::max(estimate, 16);
    constexpr int Largest = Largest_Unique_List;
    for (;;) {
        std::vector<crystal::Hkl_Record> refs(ix(capacity));
        int n = 0;
        crystal::Generate_Unique_Reflections(ps.Cell, ps.Group, true, smin, smax, "s", n, refs);
        if (n < capacity || capacity >= Largest) {
            out.reserve(ix(std::max(n, 0)));
            for (int i = 0; i < n; ++i) {
                Laue_Unique_Entry e;
                e.H = {refs[ix(i)].H[0], refs[ix(i)].H[1], refs[ix(i)].H[2]};
                e.S = refs[ix(i)].S;
                out.push_back(e);
            }
            if (n >= capacity)
                Write_Message_Value(" => The list of unique Laue reflections was cut at:", capacity, 0.0f, 1);
            return out;
        }
        capacity = std::min(2 * capacity, Largest);
    }
}

// The control-file values a size estimate comes from, as a message names
// them: the largest sin(theta)/lambda of the Laue patterns and the largest
// cell, each with its line.
std::string size_sources(const Engine_Job& job, float smax, float vmax) {
    const auto& st = job.state;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    std::string text;
    for (int n = 1; n <= npatt; ++n) {
        const auto& pc = st.r.pattern[ix(n - 1)];
        if (pc.Uni != 10 || pc.Thmax != smax) continue;
        text = "SinTheta/L(max) = " + setup_out::number_text(smax) + " of pattern " +
               std::to_string(n);
        if (const int line = st.r.control_lines.Laue_Range[ix(n - 1)]; line > 0)
            text += " (line " + std::to_string(line) + " of the control file)";
        break;
    }
    for (int p = 1; p <= nph; ++p) {
        const auto& cell = st.kept.structure[ix(p - 1)].Cell;
        if (cell.Cell_Volume != vmax) continue;
        std::string lengths;
        for (float a : cell.Lengths) lengths += (lengths.empty() ? "" : " ") + setup_out::number_text(a);
        text += (text.empty() ? "" : " or ") + std::string("the cell of phase ") + std::to_string(p) + " (" + lengths +
                (st.r.control_lines.Cell[ix(p - 1)] > 0
                     ? ", line " + std::to_string(st.r.control_lines.Cell[ix(p - 1)]) + ")"
                     : std::string(")"));
        break;
    }
    return text;
}

}  // namespace

double Laue_Size_Estimate(int estimate, float smax, float vmax, float smin) {
    // The estimate is counted in single precision and bounded: a range or
    // cell so large that its count overflows (taken as 0 there) or meets
    // the bound has no finite size here.
    const float cube = 8.0f * smax * smax * smax * 1.05f;
    const double count = (8.0 * double(smax) * smax * smax * 1.05 - 8.0 * double(smin) * smin * smin) * 4.0 * M_PI *
                         double(vmax) / 3.0;
    if (!std::isfinite(cube) || !std::isfinite(count) || count >= Saturated_Estimate)
        return std::numeric_limits<double>::infinity();
    return estimate;
}

void Check_Laue_List_Size(const Engine_Job& job, double estimate, float smax, float vmax) {
    const auto& laue = job.state.r.laue;
    // The unique lists lie outside the reflection arrays: their bound is the
    // larger of MaxREFLX and the most a list takes.
    const int limit = std::max(job.dims.MaxREFLX, Largest_Unique_List);
    // A count beyond what the estimate can hold (not finite, or at its
    // bound) is too large as well: never taken as 0.
    if (!std::isfinite(estimate) || estimate > limit) {
        const std::string count = std::isfinite(estimate) && estimate < Saturated_Estimate
                                      ? "about " + std::to_string(static_cast<long long>(estimate))
                                      : "more than " + std::to_string(static_cast<long long>(Saturated_Estimate));
        Write_Message(" => The Laue job would hold " + count + " unique reflections per phase, more than the " +
                      std::to_string(limit) + " a list can hold");
        Stop_Warning_Box(" => Laue job too large: check " + size_sources(job, smax, vmax), 1);
        return;
    }
    // The generator's table and the list of every Laue phase.
    const double bytes = static_cast<double>(estimate) *
                         static_cast<double>(sizeof(crystal::Hkl_Record) + sizeof(Laue_Unique_Entry)) *
                         std::max(laue.Laue_Phase_Total, 1);
    if (const double room = core::System_Available_Memory_Bytes(); bytes > room) {
        Write_Message(" => The unique reflections of the Laue phases need about " + core::Memory_Text(bytes) +
                      ", more than the " + core::Memory_Text(room) + " available");
        Stop_Warning_Box(" => Laue job too large: check " + size_sources(job, smax, vmax), 1);
    }
}

int Laue_Unique_Count(const Engine_Job& job, int phase) {
    if (phase < 1 || phase > NPHT) return 0;
    return static_cast<int>(job.state.r.laue.Laue_Unique_List[ix(phase - 1)].size());
}

std::array<int, 100> Lambda_Histogram_Of(std::span<const float> lambda, float lmin, float lmax) {
    std::array<int, 100> h{};
    const std::array<float, 100> g = lambda_grid(lmin, lmax);
    for (const float l : lambda) {
        const int i = core::Bisect_Locate_R(g, 100, l);  // 0-based: bin i + 1
        if (i >= 0 && i < 100) ++h[ix(i)];
    }
    return h;
}

void Set_Wavelength_Histogram(Engine_Job& job) {
    auto& st = job.state;
    auto& laue = st.r.laue;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    // 1.
    laue.Laue_Phase_Flag.fill(false);
    for (auto& l : laue.Laue_Unique_List) l.clear();
    // 2.
    float vmax = 0.0f;
    int mult = 0;
    for (int p = 1; p <= nph; ++p) {
        const auto& ps = st.kept.structure[ix(p - 1)];
        vmax = std::max(vmax, ps.Cell.Cell_Volume);
        const int m = ps.Group.General_Multiplicity;
        if (m > 0) mult = mult == 0 ? m : std::min(mult, m);
    }
    // 3.
    float smax = 0.0f, smin = 50.0f;
    for (int p = 1; p <= nph; ++p)
        for (int n = 1; n <= npatt; ++n) {
            const auto& pc = st.r.pattern[ix(n - 1)];
            if (pc.Uni != 10 || st.r.phase_pattern[ix(n - 1)][ix(p - 1)].Contribution == 0) continue;
            laue.Laue_Phase_Flag[ix(p - 1)] = true;
            smax = std::max(smax, pc.Thmax);
            smin = std::min(smin, pc.Thmin);
        }
    laue.Laue_Phase_Total = static_cast<int>(std::count(laue.Laue_Phase_Flag.begin(), laue.Laue_Phase_Flag.end(), true));
    // 4-5.
    if (laue.Laue_Phase_Total > 0 && smax > smin) {
        const int estimate = std::max(0, crystal::Get_Max_Num_Reflections(smax, vmax, smin, std::max(mult, 1)));
        Check_Laue_List_Size(job, Laue_Size_Estimate(estimate, smax, vmax, smin), smax, vmax);
        for (int p = 1; p <= nph; ++p)
            if (laue.Laue_Phase_Flag[ix(p - 1)])
                laue.Laue_Unique_List[ix(p - 1)] = unique_list(st.kept.structure[ix(p - 1)], smin, smax, estimate);
    }
    // 6. The Laue patterns (a pattern without spots has no histogram).
    for (int n = 1; n <= npatt; ++n)
        if (st.r.pattern[ix(n - 1)].Uni == 10) Write_Wavelength_Histogram(job, n);
}

void Write_Wavelength_Histogram(Engine_Job& job, int n) {
    auto& st = job.state;
    auto& a = job.arrays;
    auto& laue = st.r.laue;
    if (n < 1 || n > NPATT) return;
    const auto& kept = st.kept.pattern[ix(n - 1)];
    const float lmin = kept.Lambda_min, lmax = kept.Lambda_max;
    const std::array<float, 100> grid = lambda_grid(lmin, lmax);
    laue.Lambda_Histogram.fill(0);
    for (auto& f : laue.Laue_Factors) f.clear();
    const float delta = kept.SinTL_Step;
    const int nph = std::clamp(st.r.run.Nph, 0, NPHT);
    int assigned = 0, unassigned = 0;
    for (int p = 1; p <= nph; ++p) {
        auto& list = laue.Laue_Unique_List[ix(p - 1)];
        const int count = static_cast<int>(list.size());
        if (count == 0 || !takes_part(job, n, p)) continue;
        const auto& group = st.kept.structure[ix(p - 1)].Group;
        std::vector<float> s_column(ix(count));
        for (int i = 0; i < count; ++i) s_column[ix(i)] = list[ix(i)].S;
        const Slot_Range range = slots_of(job, n, p);
        for (int j = range.top; j >= range.bottom; --j) {
            laue_detail::set_kr(job, j, n, 0);
            if (at(a.IHKL, j, n) != 0 || at(a.Code_ph, j, n) != p) continue;
            const Reflection_Code code = Decode_Reflection_Code(at(a.IREFS, j, n));
            const float lambda = refs(a.REFS, 5, j, n);
            const float s = refs(a.REFS, 4, j, n);
            const int bin = core::Bisect_Locate_R(grid, 100, lambda);
            if (bin >= 0 && bin < 100) ++laue.Lambda_Histogram[ix(bin)];
            const int lo = std::max(1, core::Bisect_Locate_R(s_column, count, s - delta) + 1);
            const int hi = std::min(count, core::Bisect_Locate_R(s_column, count, s + delta) + 1);
            int found = 0;
            for (int i = lo; i <= hi && found == 0; ++i) {
                const auto& e = list[ix(i - 1)];
                if (crystal::Reflections_Equivalent({code.h, code.k, code.l}, {e.H[0], e.H[1], e.H[2]}, group, true))
                    found = i;
            }
            if (found != 0 && laue_detail::set_kr(job, j, n, found)) {
                list[ix(found - 1)].Used = true;
                ++assigned;
            } else {
                ++unassigned;
            }
        }
        // The reflections not measured are the entries no spot maps onto (a
        // reflection seen at several wavelengths counts once).
        const int unmeasured =
            static_cast<int>(std::count_if(list.begin(), list.end(), [](const Laue_Unique_Entry& e) { return !e.Used; }));
        const auto out = [](const std::vector<std::string>& r) { setup_out::put(core::Stdout_Unit, r); };
        out(records("(a,i5)", " => Unasigned    reflections: ", unassigned));
        out(records("(a,i5)", " => Asigned      reflections: ", assigned));
        out(records("(a,i5)", " => Non measured reflections: ", unmeasured));
        out(records("(a,f8.3)", " => Non measured reflections% ",
                    100.0f * static_cast<float>(unmeasured) / static_cast<float>(count)));
    }
    // The file is held open until the job ends, so that it replaces the
    // earlier run's file together with the job's other outputs (a job that
    // stops leaves it as it was); a later pattern's histogram takes the
    // place of an earlier one's.
    constexpr int unit = Histogram_File_Unit;
    if (core::unit_is_open(unit)) core::unit_close(unit, false);
    std::string message;
    // Beside the control file, as the job's other outputs.
    const std::string name =
        Beside_Control_File("exp_wavelength_histogram.dat", core::trim(engine_session().files.Control_Code));
    if (core::unit_open_staged(unit, name, &message) != 0) {
        Write_Message(" => The wavelength histogram cannot be written: " + message);
        return;
    }
    setup_out::put(unit, records("(3f12.5,a)", lmin, (lmax - lmin) / 99.0f, lmax, "  !  Histogram of observed wavelengths"));
    for (int r = 0; r < 10; ++r) {
        std::string line;
        for (int c = 0; c < 10; ++c) line += core::fmt_int(laue.Lambda_Histogram[ix(10 * r + c)], 8);
        setup_out::put(unit, line);
    }
}

}  // namespace kestrel::engine
