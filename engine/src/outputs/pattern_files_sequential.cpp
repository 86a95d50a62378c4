// SPDX-License-Identifier: GPL-3.0-or-later
// The sequential results file: every job of a sequential run adds one block
// to the job code's ".seq" file (a new file when Rpa is -3, after which the
// run appends): the data file, the counts, the sequence number with the
// temperatures of the patterns, the final chi-square, each phase's
// agreement factors, cell volume and weight fraction, and every refined
// parameter with its standard deviation, in a keyword layout that plotting
// programs read back.
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/engine/outputs/final_writers.hpp"
#include "pattern_files_common.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"

namespace kestrel::engine {

using namespace pattern_files;
using setup_out::put;
using setup_out::records;

void Write_Sequential_File(Engine_Job& job) {
    constexpr int unit = 35;
    auto& st = job.state;
    auto& run = st.r.run;
    if (run.Rpa >= -1) return;
    const std::string name = code_of_job() + ".seq";
    const bool fresh = run.Rpa == -3;
    // -2 from now on, so that the following jobs of the run append (the
    // control-file writer writes -2 as well).
    if (fresh) run.Rpa = -2;
    if (!(fresh ? open_replacing(unit, name) : open_extending(unit, name))) return;

    const int npar = run.Refined_Parameter_Count;
    const int npatt = std::min(job.Pattern_Count(), NPATT);
    const int nph = std::clamp(run.Nph, 0, NPHT);
    // The data file named from the folder of the ".seq" file (the job's).
    put(unit, "NEW_REFINEMENT       " + Name_From_Control_Folder(data_code(1), code_of_job()));
    put(unit, records("(A,I5)", "NUMPAR ", npar));
    put(unit, records("(A,I5)", "N_PATT ", npatt));
    put(unit, records("(A,I5)", "NPHASE ", nph));
    std::vector<core::Fmt_Value> v{std::string_view("PARVAL "),
                                   static_cast<long long>(engine_session().files.Sequential_Count)};
    for (int n = 1; n <= npatt; ++n) {
        const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
        v.push_back(static_cast<double>(pc.Tsample));
        v.push_back(static_cast<long long>(temperature_flag(pc)));
    }
    write_list(unit, "(A,I5,2X,25(F10.4,I9))", v);
    put(unit, records("(A,E17.6)", "GLOBAL_CHI_2 ", st.kept.header.Global_Chi2));
    const auto& fo = st.r.final_records;
    for (int k = 1; k <= nph; ++k) {
        const Phase_Agreement& g = fo.Agreement[0][ix(k - 1)];
        const Phase_Pattern& php = st.r.phase_pattern[0][ix(k - 1)];
        put(unit, records("(I6,A,2E18.8)", k, "         R_Bragg(%):", g.R_Bragg, g.R_F));
        put(unit, records("(I6,A,2E18.8)", k, "   Unit_Cell_Volume:", php.Cell_Volume,
                          std::sqrt(std::fabs(php.Cell_Volume_Var))));
        put(unit, records("(I6,A,2E18.8)", k, "    Weight_Fraction:", fo.Weight_Fraction[ix(k - 1)],
                          fo.Weight_Fraction_Sigma[ix(k - 1)]));
    }
    const auto& a = job.arrays;
    for (int b = 1; b <= npar; ++b) {
        const std::size_t vb = ix(b);
        const float value = a.VALX.allocated && vb < a.VALX.data.size() ? a.VALX.data[vb] : 0.0f;
        const float sigma = a.SVALX.allocated && vb < a.SVALX.data.size() ? a.SVALX.data[vb] : 0.0f;
        std::string label = a.NAMPAR.allocated && ix(b - 1) < a.NAMPAR.data.size()
                                ? std::string(core::trim(a.NAMPAR.data[ix(b - 1)]))
                                : std::string();
        if (label.size() > 20) label.resize(20);
        label.insert(0, 20 - label.size(), ' ');
        // Every parameter with the value and deviation the job refined,
        // also one that is poorly determined (a deviation above twice its
        // size): the series' table and plots show what was refined, with
        // its error, never a 0 in its place.
        put(unit, records("(I6,A,2E18.8)", b, label, value, sigma));
    }
    core::unit_close(unit);
}

}  // namespace kestrel::engine
