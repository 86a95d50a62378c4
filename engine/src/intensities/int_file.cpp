// SPDX-License-Identifier: GPL-3.0-or-later
// The calculated integrated-intensity file of a simulation run (Cry 4): the
// calculated intensities of a phase in the layout the intensity-file reader
// takes, every data line in the format that the file's second line declares.
// Each phase of a pattern with several phases has a file of its own (the
// phase number after the job's code), so that no phase replaces another's.
#include <cmath>

#include "../setup/setup_output.hpp"
#include "intensity_common.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

using namespace intensity_detail;
using setup_out::put;
using setup_out::records;

std::string Int_File_Name(const Engine_Job& job, int phase) {
    std::string name(core::trim_right(engine_session().files.Control_Code));
    if (job.state.r.run.Nph > 1) name += std::to_string(phase);
    return name + ".int";
}

void Write_Int_File(Engine_Job& job, int p, int n) {
    auto& st = job.state;
    const auto& a = job.arrays;
    const auto& pc = st.r.phase[ix(p - 1)];
    const auto& sx = st.kept.single_crystal;
    const auto& d = data_of(job, n, p);
    const int nvk = pc.Nvk;
    const std::string name = Int_File_Name(job, p);
    const int u = Reflection_Unit;
    core::unit_close(u);
    std::string message;
    if (core::unit_open_staged(u, name, &message) != 0) {
        Write_Message(" => The calculated intensity file cannot be written: " + message);
        return;
    }
    put(u, std::string(core::trim_right(st.kept.header.Title)));
    put(u, nvk == 0 ? "(3i4,2f13.4,i3,4f8.4)" : "(4i4,2f13.4,i3,4f8.4)");
    const int ipow = st.r.phase_pattern[ix(n - 1)][ix(p - 1)].Intensity_Data_Kind;
    if (!sx.UB_Given) {
        put(u, "!  Lambda  Itypdata  iPow ");
        put(u, records("(f8.4,2i8)", d.Lambda, d.Itypdata, ipow));
    } else {
        put(u, "!  Lambda  Itypdata  iPow  polarp  polarm  UB_mat ");
        put(u, records("(f8.4,2i8,2f10.5,i5)", d.Lambda, d.Itypdata, ipow, sx.Polarp, sx.Polarm, 1));
        for (int i = 0; i < 3; ++i)
            put(u, records("(3f9.4)", sx.UB_matrix[ix(i)][0], sx.UB_matrix[ix(i)][1], sx.UB_matrix[ix(i)][2]));
    }
    const Slot_Range range = slots_of(job, n, p);
    if (nvk == 0) {
        put(u, "!  h   k   l      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)");
        for (int r = range.top; r >= range.bottom; --r) {
            const float q = at(a.GAM, r, n);
            if (!(q > 0.0f && q < 1.0f)) continue;
            const Reflection_Code c = Decode_Reflection_Code(at(a.IREFS, r, n));
            put(u, records("(3i4,2f13.4,i3,2f8.4)", c.h, c.k, c.l, at(a.FOBS, r, n), 0.1f, 1, at(a.CORR, r, n), q));
        }
    } else {
        const auto& vec = st.r.vectors[ix(p - 1)].Value;
        put(u, records("(i5)", nvk));
        for (int m = 1; m <= nvk; ++m) {
            const std::array<float, 3> k = ix(m - 1) < vec.size() ? vec[ix(m - 1)] : std::array<float, 3>{};
            put(u, records("(i5,3f10.5)", m, k[0], k[1], k[2]));
        }
        put(u, "!  h   k   l nvk      Gcalc   pseudo-sig  Cod Extinction(y) q(=sin^2(gam)");
        // The line-2 format: the extinction factor and q in its 8-column fields.
        for (int r = range.top; r >= range.bottom; --r) {
            const Reflection_Code c = Decode_Reflection_Code(at(a.IREFS, r, n));
            put(u, records("(4i4,2f13.4,i3,2f8.4)", c.h, c.k, c.l, at(a.IHKL, r, n), at(a.FOBS, r, n), 0.1f, 1,
                           at(a.CORR, r, n), at(a.GAM, r, n)));
        }
    }
    core::unit_close(u);
}

}  // namespace kestrel::engine
