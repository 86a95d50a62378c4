// SPDX-License-Identifier: GPL-3.0-or-later
// The reflection file of a phase in a pattern (Irf 1, 2, 3): a title, a
// header line (which may carry the phase's ATZ), the propagation vectors of
// the phase when it has some, then one free-format record per reflection. Each
// reflection inside the pattern's limits becomes its entries through the entry
// set-up; the phase's block is then counted and ordered by position. A header
// or record that cannot be read stops the job with the file and line named.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/reflections/generate_reflections.hpp"
#include "kestrel/engine/reflections/records.hpp"
#include "kestrel/engine/reflections/sort_reflections.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/run_setup.hpp"

namespace kestrel::engine {
namespace {

constexpr float Pi = 3.14159265f;

void listing(const std::string& line) { core::unit_write_record(Listing_Unit, line); }

std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

[[noreturn]] void stop(const std::string& text) {
    Stop_Warning_Box(text, 1);
    std::abort();  // not reached: the stop box ends the program
}

// The lines of the open reflection file with their numbers (1-based), and
// the free-format records that may run over several lines.
class Hkl_Lines {
public:
    explicit Hkl_Lines(std::string name) : name_(std::move(name)) {}

    // The next line whole; false at the end of the file. A read error stops.
    bool next(std::string& line) {
        const int status = core::unit_read_line(Reflection_Unit, line);
        if (status == core::Iostat_End) return false;
        ++number_;
        if (status != 0) fail("the line cannot be read");
        return true;
    }
    // The next line of a header that must be there.
    std::string required(const char* what) {
        std::string line;
        if (!next(line)) at_end(what);
        return line;
    }
    [[noreturn]] void at_end(const char* what) {
        ++number_;
        fail(std::string("end of file where the ") + what + " was expected");
    }
    // One record of targets, starting on a new line and continued on the
    // following ones while values are missing; blank lines are passed over.
    // False at the end of the file before the record starts.
    bool record(std::span<const core::Fmt_Target> targets) {
        std::size_t filled = 0;
        std::string line;
        bool started = false;
        while (filled < targets.size()) {
            if (!next(line)) {
                if (!started) return false;
                ++number_;
                fail("end of file inside a record");
            }
            if (line.find_first_not_of(" \t\r,") == std::string::npos) continue;
            if (!started) first_ = number_;
            started = true;
            // The line's values fill the targets left; what follows the last
            // one needed is ignored.
            std::size_t got = 0;
            const int status = core::list_read(line, targets.subspan(filled), got);
            if (status > 0) fail("the record does not hold the expected numbers");
            filled += got;
            if (status == 0) break;
        }
        return true;
    }
    [[noreturn]] void fail(const std::string& why) const {
        stop(" => Error reading the reflections file " + name_ + ", line " +
             std::to_string(number_) + ": " + why);
    }
    int first_line() const { return first_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int number_ = 0, first_ = 0;
};

float mean_step(const Engine_Job& job, int n0) {
    const auto& pc = job.state.r.pattern[static_cast<std::size_t>(n0)];
    const auto& txv = job.arrays.TXV;
    const int npts = pc.NPTS;
    if (txv.allocated && npts >= 2 && npts <= txv.extent[0])
        return (Reflection_At(txv, npts - 1, n0) - Reflection_At(txv, 0, n0)) /
               static_cast<float>(npts - 1);
    return pc.Step;
}

struct File_Limits {
    float Smax = 0.0f, Xmin = 0.0f, Xmax = 0.0f, D0 = 0.0f;
};

// The limits of the reader by abscissa kind, with the user's d limit.
File_Limits reading_limits(const Engine_Job& job, int n0, int c0) {
    const auto& st = job.state;
    const auto& pc = st.r.pattern[static_cast<std::size_t>(n0)];
    const auto& ph = st.r.phase[static_cast<std::size_t>(c0)];
    const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)];
    const float V = st.kept.structure[static_cast<std::size_t>(c0)].Cell.Cell_Volume;
    const float dx = mean_step(job, n0);
    const float dlim = pp.Dlim;
    // Dtt1 (and StE1) as the cycles use them: the refined shift plus the
    // instrumental value.
    const float dtt1 = Pattern_Param(st, n0, pattern_slot::Dtt1) +
                       st.r.irf.pattern[static_cast<std::size_t>(n0)].Dtt1_i;
    File_Limits g;
    g.D0 = V;
    switch (pc.Uni) {
        case 0: {
            const float l1 = pc.Lambda1, l2 = pc.Lambda2;
            const float theta_m = pc.Thmax * Pi / 360.0f;
            const float t = std::tan(theta_m);
            float e = 0.0f;
            if (std::abs(ph.Jbt) != 2) {
                const float U = Phase_Param(st, n0, c0, phase_slot::U),
                            Vv = Phase_Param(st, n0, c0, phase_slot::V),
                            W = Phase_Param(st, n0, c0, phase_slot::W);
                e = std::min(pc.Wdt * std::sqrt(std::fabs(t * (U * t + Vv) + W)), 10.0f) * Pi / 360.0f;
            }
            const float theta_l = std::min(theta_m + e, 1.5620697f);
            g.Smax = std::sin(theta_l) / l1;
            if (dlim > 0.001f) g.Smax = std::min(g.Smax, 0.5f / dlim);
            if (l2 > 0.0f && l2 < l1) g.Smax = g.Smax * l1 / l2;
            g.Xmin = pc.Thmin;
            g.Xmax = theta_l / (Pi / 360.0f);
            g.D0 = dx * 0.8772982f * V / (l1 * l1 * l1);
            break;
        }
        case 1: {
            const float l = pc.Thmin / dtt1;
            const float m = l < 0.5f ? l - 0.05f : l < 0.6f ? l - 0.08f : l < 0.7f ? l - 0.1f : l - 0.15f;
            float dlow = std::max(m, 0.1f);
            if (dlim > 0.001f) dlow = std::max(dlow, dlim);
            g.Smax = 0.5f / dlow;
            g.Xmin = dlow * dtt1;
            g.Xmax = pc.Thmax;
            g.D0 = dx * 4.0f * Pi * V / dtt1;
            break;
        }
        case 2:
            g.Smax = 0.5f * pc.Thmax / dtt1;
            g.Xmin = pc.Thmin;
            g.Xmax = pc.Thmax;
            g.D0 = dx * 4.0f * Pi * V / dtt1;
            break;
        case 3:
        case 4:
            g.Smax = pc.Uni == 3 ? pc.Thmax / (4.0f * Pi) : 0.5f * pc.Thmax;
            if (dlim > 0.001f) g.Smax = std::min(g.Smax, 0.5f / dlim);
            g.Xmin = pc.Thmin;
            g.Xmax = pc.Thmax;
            break;
        default: break;
    }
    if (dlim > 0.001f) {
        listing(" => Reading of reflections limited by user to d > " + core::fmt_fixed(dlim, 14, 6) +
                " Angtroms");
        if (pc.Uni == 0) {
            g.Xmax = std::min(g.Xmax, 2.0f * core::Asind_sp(pc.Lambda1 / (2.0f * dlim)));
            listing("                                2Theta(max) = " + core::fmt_fixed(g.Xmax, 14, 6) +
                    " degrees ");
        } else if (pc.Uni == 1) {
            g.Xmin = std::max(g.Xmin, dlim * dtt1);
            listing("                                T.O.F.(min) = " + core::fmt_fixed(g.Xmin, 14, 6) +
                    " micro-seconds ");
        } else if (pc.Uni == 2) {
            g.Xmax = std::min(g.Xmax, dtt1 / dlim);
            listing("                                Energy(max) = " + core::fmt_fixed(g.Xmax, 14, 6) +
                    " KeV ");
        }
    }
    return g;
}

}  // namespace

void Read_Reflections_File(Engine_Job& job, int n, int c) {
    auto& st = job.state;
    const int n0 = n - 1, c0 = c - 1;
    const int max_reflx = job.dims.MaxREFLX;
    auto& ph = st.r.phase[static_cast<std::size_t>(c0)];
    const auto& pp = st.r.phase_pattern[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)];
    const auto& structure = st.kept.structure[static_cast<std::size_t>(c0)];
    const auto& kvec = st.r.vectors[static_cast<std::size_t>(c0)].Value;
    // Irf -2 and -3 read the records of 2 and 3.
    const int irf = std::abs(pp.Irf), jbt = std::abs(ph.Jbt);
    const bool vectors = ph.Nvk != 0;

    // Limits, start of the block, symmetry line.
    const File_Limits lim = reading_limits(job, n0, c0);
    Reflection_Entry_Setup setup = Prepare_Reflection_Entries(job, n, c);
    const int R0 = Phase_Block_Offset(st.r.reflections, n0, c0);
    listing("");
    std::string laue = structure.Group.Laue_Class;
    laue.resize(5, ' ');
    listing(" => Given Laue symmetry " + laue + " Indices are read from file");

    // Opening.
    std::string name = trimmed(pp.Hkl_File);
    if (!name.empty()) {
        if (core::unit_open(Reflection_Unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0)
            stop(" => Error opening the file " + name);
        listing(" => Reflections file name: " + name);
    } else {
        engine_session().error.clear();
        Open_Job_File(6, n, c);
        if (engine_session().error.Engine_Error_Flag) stop(engine_session().error.Engine_Error_Message);
        name = core::unit_file_name(Reflection_Unit);
    }
    Hkl_Lines in(name);

    // Title and header line; "ATZ:" in the header gives the phase's ATZ.
    in.required("title");
    std::string header = in.required("header line");
    if (!header.empty() && header[0] == '!') header = in.required("header line");
    header.resize(std::max<std::size_t>(header.size(), 132), ' ');
    header.resize(132);
    if (const auto at = header.find("ATZ:"); at != std::string::npos) {
        float atz = 0.0f;
        const core::Fmt_Target t[] = {&atz};
        if (core::list_read(header.substr(at + 4), t) == 0) ph.ATZ = atz;
    }

    const bool skip_lines = irf == 1 && (jbt == 1 || jbt == 10);
    // Propagation vectors: compared with the phase's own, which stay.
    if (vectors) {
        const std::string count_line = in.required("number of propagation vectors");
        int count = 0;
        const core::Fmt_Target t[] = {&count};
        if (core::format_read(count_line, core::Format("(31X,I3)"), t) > 0)
            in.fail("the number of propagation vectors (columns 32-34) cannot be read");
        if (count != ph.Nvk) {
            Write_Message(" => Header: " + header);
            stop(" Wrong number of k-vectors!! ");
        }
        if (skip_lines) in.required("line after the number of propagation vectors");
        for (int i = 0; i < count; ++i) {
            int number = 0;
            float k[3] = {};
            const core::Fmt_Target v[] = {&number, &k[0], &k[1], &k[2]};
            if (!in.record(v)) in.at_end("propagation vector");
            if (static_cast<std::size_t>(i) >= kvec.size()) continue;
            const auto& own = kvec[static_cast<std::size_t>(i)];
            if (std::fabs(k[0] - own[0]) >= 1.0e-4f || std::fabs(k[1] - own[1]) >= 1.0e-4f ||
                std::fabs(k[2] - own[2]) >= 1.0e-4f)
                Write_Message_Value(" Warning! difference between read and supplied K-vectors:", number, 0.0f, 1);
        }
    }
    if (skip_lines) in.required("column headings");

    // The reflection records.
    const int nvk_listed = static_cast<int>(kvec.size());
    const int axis = ph.Layer_Axis, order = ph.Layer_Order;
    int last = R0;
    for (;;) {
        int h = 0, k = 0, l = 0, nv = 0, mult = 0;
        float x = 0.0f, f = 0.0f, a = 0.0f, b = 0.0f;
        std::vector<core::Fmt_Target> t = {&h, &k, &l};
        if (vectors) t.emplace_back(&nv);
        t.emplace_back(&mult);
        if (irf == 1 && ph.Sol == 1) t.emplace_back(&x);
        if (irf == 2) t.emplace_back(&f);
        if (irf == 3) {
            t.emplace_back(&a);
            t.emplace_back(&b);
        }
        if (!in.record(t)) break;
        // The packed code holds each index in 8 bits, and n names one of the
        // phase's vectors: anything else cannot be stored.
        const auto bad_index = [](int v) { return v < Reflection_Index_Min || v > Reflection_Index_Max; };
        if (bad_index(h) || bad_index(k) || bad_index(l))
            stop(" => Reflection indices outside -128..127 in the reflections file " + name + ", line " +
                 std::to_string(in.first_line()));
        if (nv < 0 || nv > nvk_listed)
            stop(" => Propagation vector number " + std::to_string(nv) + " outside 0.." +
                 std::to_string(nvk_listed) + " in the reflections file " + name + ", line " +
                 std::to_string(in.first_line()));
        core::Vec3<float> hr = {static_cast<float>(h), static_cast<float>(k), static_cast<float>(l)};
        if (nv != 0)
            for (int q = 0; q < 3; ++q)
                hr[static_cast<std::size_t>(q)] += kvec[static_cast<std::size_t>(nv - 1)][static_cast<std::size_t>(q)];
        const float s = crystal::Reflection_Sintl_Real(hr, structure.Cell);
        if (s > lim.Smax) continue;
        if (last > max_reflx - 2) {
            listing(" " + core::fmt_int(max_reflx, 8) + "  Too many reflections");
            Write_Message_Value(" Too many reflections", max_reflx, 0.0f, 1);
            Write_Message_Value(" For pattern number: ", n, 0.0f, 1);
            stop(" Too many reflections ");
        }
        float q = 1.0f;
        if (axis >= 1 && axis <= 3 && order > 0) {
            const int ax = axis - 1;
            if (std::lround(hr[static_cast<std::size_t>((ax + 1) % 3)]) == 0 &&
                std::lround(hr[static_cast<std::size_t>((ax + 2) % 3)]) == 0 &&
                std::lround(hr[static_cast<std::size_t>(ax)]) % order == 0)
                q = static_cast<float>(order);
        }
        Reflection_Candidate cand;
        cand.H = {h, k, l};
        cand.Hr = hr;
        cand.Vector = nv;
        cand.Mult = mult;
        cand.S = s;
        cand.Xmin = lim.Xmin;
        cand.Xmax = lim.Xmax;
        cand.D0 = lim.D0;
        cand.Q = q;
        cand.X = x;
        cand.F = f;
        cand.A = a;
        cand.B = b;
        const int before = last;
        if (Add_Reflection_Entries(job, setup, cand, last) < 0) stop(engine_session().error.Engine_Error_Message);
        if (job.arrays.IHKL.allocated)
            for (int i = before; i < last; ++i) Reflection_At(job.arrays.IHKL, i, n0) = nv;
    }

    // Count, close, order.
    const int count = last - R0;
    st.r.reflections.Phase_Reflection_Count[static_cast<std::size_t>(n0)][static_cast<std::size_t>(c0)] = count;
    listing("");
    listing(" => The Number of Reflections read for phase " + core::fmt_int(c, 2) + " and pattern# " +
            core::fmt_int(n, 3) + " is: " + core::fmt_int(count, 6));
    core::unit_close(Reflection_Unit);
    Sort_Reflections(job, n, max_reflx, c);
}

}  // namespace kestrel::engine
