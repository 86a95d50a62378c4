// SPDX-License-Identifier: GPL-3.0-or-later
// What the integrated-intensity calculation takes from the intensity-file
// reader once a phase's file is read: the phase's reflection count (the
// cycle finds the phase's slots from it), the data's wavelength and kind, the
// extinction model and the observation statistics; and the number of refined
// parameters that belong to the phase (the P of N - P).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "intensity_common.hpp"
#include "kestrel/engine/intensities/intensity_run.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"

namespace kestrel::engine {

using namespace intensity_detail;

int Count_Phase_Parameters(const Engine_Job& job, int p) {
    const Engine_State& s = job.state;
    const int nph = std::clamp(s.r.run.Nph, 0, NPHT);
    if (p < 1 || p > nph) return 0;
    const int N = s.r.run.Refined_Parameter_Count;
    if (N <= 0) return 0;
    const bool converted = s.kept.Codes_Converted;
    std::vector<char> seen(ix(N) + 1, 0);
    int count = 0;
    auto visit = [&](int number) {
        if (number < 1 || number > N || seen[ix(number)]) return;
        seen[ix(number)] = 1;
        ++count;
    };
    int first = 0;
    for (int q = 1; q < p; ++q) first += std::max(s.r.phase[ix(q - 1)].Nat, 0);
    const Phase_Control& pc = s.r.phase[ix(p - 1)];
    for (int a = 1; a <= pc.Nat && first + a <= NATS; ++a) {
        const Atom_Entry& atom = s.r.atoms[ix(first + a - 1)];
        for (int slot = 0; slot < NAT_P; ++slot)
            visit(converted ? atom.Atom_Number[ix(slot)] : Code_Parameter_Number(atom.Atom_Code[ix(slot)]));
    }
    const Phase_Vectors& pv = s.r.vectors[ix(p - 1)];
    for (std::size_t v = 0; v < std::max(pv.Number.size(), pv.Code.size()); ++v)
        for (int c = 0; c < 3; ++c)
            visit(converted ? (v < pv.Number.size() ? pv.Number[v][ix(c)] : 0)
                            : (v < pv.Code.size() ? Code_Parameter_Number(pv.Code[v][ix(c)]) : 0));
    const int index = s.kept.phase[ix(p - 1)].Domain_Record_Index;
    if (index >= 1 && ix(index) <= s.kept.domain_records.size()) {
        const Magnetic_Domain_Record& d = s.kept.domain_records[ix(index - 1)];
        const int domains = std::min<int>(d.Domain_Count, static_cast<int>(d.Domain.size()));
        for (int dom = 0; dom < domains; ++dom)
            for (const Domain_Population& pop : d.Domain[ix(dom)])
                visit(converted ? static_cast<int>(pop.Number) : Code_Parameter_Number(pop.Code));
    }
    const int patterns = std::clamp(job.Pattern_Count(), 0, NPATT);
    for (int t = 0; t < patterns; ++t) {
        const auto& block = s.r.phase_params[ix(t)];
        if (!block.materialised()) continue;
        const Phase_Params_Block& b = block.get();
        for (int slot = 0; slot < MPAR; ++slot)
            visit(converted ? b.Par_Number[ix(p - 1)][ix(slot)] : Code_Parameter_Number(b.Par_Code[ix(p - 1)][ix(slot)]));
    }
    return count;
}

void Take_Simulation_Settings(Engine_Job& job, int n) {
    auto& st = job.state;
    const Single_Crystal_Settings& sx = st.kept.single_crystal;
    for (int p = 1; p <= std::min(st.r.run.Nph, NPHT); ++p) {
        Intensity_Phase_Data& d = data_of(job, n, p);
        if (d.Lambda <= 0.0f) d.Lambda = sx.Lambda;
        if (d.Itypdata == 0) d.Itypdata = sx.itypd;
        const int model = st.r.profile[ix(p - 1)].Ext_Model;
        d.Ext = model >= 0 && model <= 4 ? model : Ext_None;
    }
}

void Take_Intensity_File_Data(Engine_Job& job, int n, int p) {
    auto& st = job.state;
    const Intensity_File_Phase_Data& read = st.r.intensity.Phase[ix(n - 1)][ix(p - 1)];
    // The phase's slots: the reader filled Nref_Read of them below those of
    // the intensity phases before it, as the cycle counts them.
    st.r.reflections.Phase_Reflection_Count[ix(n - 1)][ix(p - 1)] = read.Nref_Read;
    // The reader's statistics stay as read and listed; the cycle's sums are
    // a copy because the agreement factors rebuild the weighted sums with
    // their own weights every cycle. The reduced chi-square has its one home
    // in the cycle's record (the reader weights F data with it).
    Intensity_Phase_Data& d = data_of(job, n, p);
    d.Lambda = read.Lambda;
    d.Itypdata = read.itypd;
    // The model is the phase's, from the control file: the header's own
    // field only selects the Becker-Coppens coefficients the reader stores.
    const int model = st.r.profile[ix(p - 1)].Ext_Model;
    d.Ext = model >= 0 && model <= 4 ? model : Ext_None;
    Intensity_Sums& s = d.Sums;
    s = Intensity_Sums{};
    s.Nobserv = read.Nobs;
    s.SumF = read.SumF;
    s.SumF2 = read.SumF2;
    s.SumF2w = read.SumF2w;
    s.Mean_Variance = read.MeanVariance;
    s.SumF_Fund = read.SumF_Main;
    s.SumF2_Fund = read.SumF2_Main;
    s.SumF2w_Fund = read.SumF2w_Main;
    s.SumF_Sat = read.SumF_Sat;
    s.SumF2_Sat = read.SumF2_Sat;
    s.SumF2w_Sat = read.SumF2w_Sat;
    s.SumR = read.SumR;
    s.SumR2w = read.SumR2w;
    d.Phase_Param_Count = Count_Phase_Parameters(job, p);
}

}  // namespace kestrel::engine
