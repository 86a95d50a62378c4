// SPDX-License-Identifier: GPL-3.0-or-later
// The outputs of a job after its calculation, in their fixed order: the
// background files, the anomalous differences, the control file (or its
// ".new" copy when the fit got worse), the mode and domain structures, the
// matrix and correlation reports, the background added to the calculated
// profiles, the structure files of each phase, the reflection files and
// reflection pass of each phase in each pattern, the agreement factors, the
// profile files, the analysis, the parameter table, the results files and
// the dimensions report. Every file opened here is written through the unit
// table's replacement write and closed before the call returns; units 7 and
// 8 belong to the job controller and stay open.
//
// The writers that this program does not provide yet are kept as named call
// points (the "not provided" block below), so that each file is written in
// its place once its writer exists.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kestrel/engine/job/held_outputs.hpp"
#include "../setup/setup_output.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"
#include "kestrel/engine/outputs/final_outputs.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/profile/point_background.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/services/session.hpp"

namespace kestrel::engine {

namespace {

// ---- Helpers ----------------------------------------------------------------------

constexpr int First_Scene_Unit = 130;

std::size_t ix(int i) { return static_cast<std::size_t>(i); }

// A result file that cannot be opened is told of and left out; the job's
// other files are still written (its writer finds the unit closed).
void report_engine_error() {
    const Engine_Error& e = engine_session().error;
    if (e.Engine_Error_Flag) Stop_Warning_Box(e.Engine_Error_Message, 0);
}

void open_job_file(int code, int n, int k) {
    engine_session().error.clear();
    Open_Job_File(code, n, k);
    report_engine_error();
}

void close_unit(int unit) {
    if (core::unit_is_open(unit)) core::unit_close(unit);
}

bool simulation(int job_word) { return std::abs(job_word) > 1 && job_word != 4; }

// The points of pattern n (1-based) the arrays hold.
int points_of(const Engine_Job& job, int n) {
    const auto& a = job.arrays;
    const int npts = job.state.r.pattern[ix(n - 1)].NPTS;
    if (!a.YC.allocated || !a.Y.allocated || !a.BK.allocated || n > a.YC.columns()) return 0;
    return static_cast<int>(std::clamp<std::int64_t>(npts, 0, std::min(a.YC.column_size(), a.BK.column_size())));
}

// The background of every point of pattern n, worked out before any is
// changed: a stored background curve reads its neighbours in BK.
std::vector<float> backgrounds_of(const Engine_Job& job, int n) {
    const int m = points_of(job, n);
    std::vector<float> b(ix(m), 0.0f);
    if (m == 0) return b;
    const Background_Points pts =
        Background_Points_Of(job, n, job.state.r.pattern[ix(n - 1)].Constant_Step != 0);
    for (int i = 1; i <= m; ++i) b[ix(i - 1)] = Point_Background(pts, i);
    return b;
}

// The number of reflections of pattern n: the phases not excluded.
int reflections_of(const Engine_Job& job, int n) {
    const auto& r = job.state.r;
    int nref = 0;
    for (int k = 1; k <= r.run.Nph && k <= NPHT; ++k)
        if (!r.codes.phase[ix(k - 1)].Phase_Without_Pattern)
            nref += r.reflections.Phase_Reflection_Count[ix(n - 1)][ix(k - 1)];
    return nref;
}


// The scene file of phase k: its own, or the one of the phase whose name
// holds "magph" and the number of this magnetic phase.
void scene_of_phase(Engine_Job& job, int k, int first_atom) {
    const auto& r = job.state.r;
    const int jbt = std::abs(r.phase[ix(k - 1)].Jbt);
    int unit = First_Scene_Unit + k, host = jbt == 10 ? -10 : 0;
    if (jbt == 1 || jbt == 5) {
        const std::string key = "magph" + (k < 10 ? std::to_string(k) + " " : std::to_string(k));
        host = -1;
        for (int j = 1; j < k; ++j)
            if (r.phase[ix(j - 1)].Phase_Name.find(key) != std::string::npos) {
                host = j;
                unit = First_Scene_Unit + j;
                break;
            }
    }
    if (host <= 0) {
        const std::string name =
            std::string(core::trim_right(engine_session().files.Control_Code)) + std::to_string(k) + ".qsc";
        if (core::unit_open_staged(unit, Held_Output_Name(name)) != 0) return;  // reported by nothing: the job goes on
    }
    if (!core::unit_is_open(unit)) return;
    Write_Qsc_Scene(job, k, first_atom, unit, host);
}

// The control file at the end of the job: the ".new" rule of the final
// chi-square against the one the control file carried. Cycles cut short by
// a stop signal keep the control file as it was: their parameters go to
// the ".new" file.
void control_file(Engine_Job& job) {
    auto& r = job.state.r;
    auto& h = job.state.kept.header;
    const float initial = h.Global_Chi2;
    // The chi-square of the last cycle when the cycles formed one, of a
    // profile or of integrated intensities (a simulation and the searches
    // form none and keep the one carried).
    if (std::abs(r.run.Cry) <= 1 && r.cycle.Current_Cycle > 0 && r.cycle.Chi2 != 0.0f) h.Global_Chi2 = r.cycle.Chi2;
    if (r.cycle.Interrupted_At_Cycle > 0 && r.run.Pcr == 1) {
        r.run.Pcr = 2;
        Write_Message(" W A R N I N G! ");
        Write_Message(" Run interrupted: the current PCR file is kept ");
        Write_Message(" Current parameters are saved in a file of extension NEW ");
    }
    Save_Pcr_File(job, initial);
    close_unit(Control_Unit);
    close_unit(New_Unit);
}

}  // namespace

// ---- The detector-count scaling of Ins -11 ----------------------------------------

int Scale_By_Detector_Counts(Engine_Job& job, int n) {
    const std::string name = std::string(core::trim_right(engine_session().files.Data_Codes[ix(n - 1)])) + ".dat";
    int unit = 0;
    core::Find_Free_Unit(unit);
    if (core::unit_open(unit, name, core::Open_Status::Old, core::Open_Action::Read) != 0) {
        Stop_Warning_Box(" => Error opening the data file for the detector counts: " + name, 0);
        return 0;
    }
    auto fail = [&](int line) {
        core::unit_close(unit);
        Stop_Warning_Box(" => Error reading the detector counts of " + name + " at line " + std::to_string(line), 0);
        return 0;
    };
    std::string rec;
    int line = 0;
    for (int i = 0; i < 4; ++i) {
        if (core::unit_read_line(unit, rec) != 0) return fail(line + 1);
        ++line;
    }
    float first = 0, step = 0, last = 0;
    {
        const core::Fmt_Target t[] = {&first, &step, &last};
        if (setup_out::list_read_records(unit, t, line) != 0) return fail(line + 1);
    }
    const double span = step != 0.0f ? (static_cast<double>(last) - first) / step + 1.5 : 0.0;
    const int npts = points_of(job, n);
    // The points the file announces, never more than the pattern holds.
    const int m = std::isfinite(span) && span >= 1.0 ? static_cast<int>(std::min<double>(span, npts)) : 0;
    // Detector counts and intensities in scratch arrays: Y and VAR keep the
    // pattern the refinement used.
    std::vector<float> counts, intensities;
    counts.reserve(ix(m));
    const core::Format pairs("(5(F6.0,F10.0))");
    while (static_cast<int>(counts.size()) < m) {
        if (core::unit_read_line(unit, rec) != 0) break;  // the end of the data before m points
        ++line;
        std::vector<double> v(10, 0.0);
        std::vector<core::Fmt_Target> t;
        for (double& x : v) t.emplace_back(&x);
        if (core::format_read(rec, pairs, t) > 0) return fail(line);
        for (int p = 0; p < 5 && static_cast<int>(counts.size()) < m; ++p) {
            counts.push_back(static_cast<float>(v[ix(2 * p)]));
            intensities.push_back(static_cast<float>(v[ix(2 * p + 1)]));
        }
    }
    core::unit_close(unit);
    const int got = static_cast<int>(counts.size());
    if (got == 0) return 0;
    double mean = 0.0;
    for (float c : counts) mean += c;
    mean /= got;
    if (!(mean != 0.0) || !std::isfinite(mean)) {
        Stop_Warning_Box(" => The detector counts of " + name + " average to zero: profile not scaled", 0);
        return got;
    }
    float* yc = job.arrays.YC.column(n - 1);
    for (int i = 0; i < got; ++i) yc[i] = static_cast<float>(yc[i] * (counts[ix(i)] / mean));
    return got;
}

// ---- The controller ------------------------------------------------------------------

void Final_Outputs(Engine_Job& job, int maxphases) {
    auto& r = job.state.r;
    auto& run = r.run;
    auto& rec = r.final_outputs;
    auto& ses = engine_session();
    const int npatt = std::min(job.Pattern_Count(), NPATT);
    const int nph = std::clamp(std::min(run.Nph, maxphases), 0, NPHT);
    auto pat = [&](int n) -> Pattern_Control& { return r.pattern[ix(n - 1)]; };
    auto phase = [&](int k) -> Phase_Control& { return r.phase[ix(k - 1)]; };
    auto contributes = [&](int n, int k) { return r.phase_pattern[ix(n - 1)][ix(k - 1)].Contribution != 0; };
    auto excluded = [&](int k) { return r.codes.phase[ix(k - 1)].Phase_Without_Pattern; };
    std::vector<int> first_atom(ix(nph) + 1, 0);
    for (int k = 2; k <= nph; ++k) first_atom[ix(k)] = first_atom[ix(k - 1)] + phase(k - 1).Nat;
    int nvk = 0;
    for (int k = 1; k <= nph; ++k) nvk += phase(k).Nvk;

    // A search cut short by a stop signal (the annealing's temperature steps)
    // lists no cycle results of its own: its steps stand above, and the mark
    // says that the outputs are those of the last step listed.
    Write_Interrupted_Mark(job, "the results above are those of that cycle, not of a completed search");

    // The background files and the reference of the anomalous differences.
    bool anomalous = false;
    int reference = 0;
    for (int n = 1; n <= npatt; ++n) {
        if (!job.Pattern_Used(n)) continue;
        // The zero shift of the files: the pattern's zero and the resolution file's.
        const float zs = r.pattern_params[ix(n - 1)].Glb_Value[0] + r.irf.pattern[ix(n - 1)].Zero_i;
        if (pat(n).Ppl >= 2 && pat(n).Ppl <= 4) {
            open_job_file(-12, n, 1);
            Write_Background_File(job, n, pat(n).Ppl, zs);
            close_unit(Background_Unit);
        }
        if (pat(n).Anm == -1) {
            reference = n;
            anomalous = true;
        }
    }
    // The anomalous-difference patterns.
    if (anomalous)
        for (int n = 1; n <= npatt; ++n) {
            if (pat(n).Anm == 1) {
                Write_Anomalous_Jqp(job, n, reference);
                Write_Message(" Calculating Anomalous_Difference_Patterns ");
            } else if (pat(n).Anm == 2) {
                Write_Anomalous_Simulated(job, n, reference);
                Write_Message(" Calculating Anomalous_Simulated_Difference_Patterns ");
            }
        }
    // The formula mass that the weight fractions use.
    for (int k = 1; k <= nph; ++k) {
        const int j = std::abs(phase(k).Jbt);
        if (j == 0 || j == 4 || j == 6 || j == 10) Atomic_Mass(job, k);
    }
    // The control file (the writer applies the ".new" rule of the job).
    control_file(job);
    // Mode structures and domain scenes.
    for (int k = 1; k <= nph; ++k)
        if (std::abs(phase(k).Jbt) == 6) Write_Mode_Structures(job, k);
    for (int k = 1; k <= nph; ++k)
        if (phase(k).N_Domains != 0) Write_Domain_Scenes(job, k);
    // The inverse matrix and the correlations.
    if (run.Refined_Parameter_Count >= 2 && run.Mat != 0) {
        if (run.Mat == 3) Write_Inverse_Matrix(job, Listing_Unit);
        Write_Correlation_Report(job, Listing_Unit);
    }
    // The background joins the calculated profiles.
    for (int n = 1; n <= npatt; ++n) {
        if (!job.Pattern_Used(n)) continue;
        if (pat(n).Ipr == -1 && run.Cry == 0) Write_Spr_File(job, n);
        float bmin = 1.0e20f, ymax = 0.0f;
        const std::vector<float> b = backgrounds_of(job, n);
        const int m = static_cast<int>(b.size());
        if (m > 0) {
            float* y = job.arrays.Y.column(n - 1);
            float* yc = job.arrays.YC.column(n - 1);
            const bool sim = simulation(pat(n).Job);
            for (int i = 0; i < m; ++i) {
                const float total = yc[i] + b[ix(i)];
                bmin = std::min(bmin, b[ix(i)]);
                ymax = std::max({y[i], total, ymax});
                if (sim) y[i] = total;
                yc[i] = total;
            }
        }
        rec.Bmin[ix(n - 1)] = bmin;
        rec.Ymax[ix(n - 1)] = ymax;
    }
    // The time-of-flight resolution file.
    auto tof_flag = [&](int n) { return job.Pattern_Used(n) && pat(n).Res == 0 && pat(n).Uni == 1; };
    bool any_tof = false;
    for (int n = 1; n <= npatt; ++n) any_tof = any_tof || tof_flag(n);
    int irf_unit = 0;
    if (any_tof) {
        core::Find_Free_Unit(irf_unit);
        std::string why;
        if (irf_unit > 0 && core::unit_open_staged(irf_unit, Held_Output_Name("TOF_irf_file.irf"), &why) == 0) {
            Write_Tof_Irf_Title(job, irf_unit);
        } else {
            Write_Message(" => Error opening file: TOF_irf_file.irf (" + why + ")");
            irf_unit = 0;
        }
    }
    // The main pass over the patterns.
    bool first_done = false;
    bool any_fou = false, any_hkl = false;
    for (int n = 1; n <= npatt; ++n) {
        if (!job.Pattern_Used(n)) continue;
        Pattern_Control& p = pat(n);
        any_fou = any_fou || p.Fou != 0;
        any_hkl = any_hkl || p.Hkl != 0;
        const int nref = reflections_of(job, n);
        if (tof_flag(n) && irf_unit > 0) Write_Tof_Irf_Bank_Header(job, irf_unit, n);
        Final_Weight_Fractions(job, n);
        for (int k = 1; k <= nph; ++k) {
            const int jbt = std::abs(phase(k).Jbt);
            if ((jbt == 1 || jbt == 10) && phase(k).Nvk <= 2) Write_Mcif_File(job, k, first_atom[ix(k)]);
            if (first_done) continue;
            if (phase(k).Jvi == 1 || phase(k).Jvi == 2) Write_Sch_File(job, k);
            else if (jbt != 2 && jbt != 3) scene_of_phase(job, k, first_atom[ix(k)]);
            if (phase(k).Jdi == 3 || phase(k).Jdi == 4) Write_Gni_Distances(job, k);
        }
        for (int k = 1; k <= nph; ++k) close_unit(First_Scene_Unit + k);
        if (p.Fou != 0) open_job_file(7, n, 0);
        if (p.Hkl != 0 && p.Hkl != 10) open_job_file(8, n, 0);
        if (run.Rpa == 2) open_job_file(9, n, 0);
        const int fou = std::abs(p.Fou);
        if (fou == 2) Write_Shelx_Ins(job, n);
        if (fou == 7) {
            Write_Superflip_Input(job, n);
            Write_Edma_Input(job, n);
        }
        if (fou > 2 && fou != 7) Write_Mapsynth_Template(job, n);
        if (run.Rpa == 2) Write_Sav_Header(job, n);
        for (int k = 1; k <= nph; ++k) {
            if (excluded(k) || !contributes(n, k)) continue;
            const int jbt = std::abs(phase(k).Jbt);
            if (jbt == 2) {
                open_job_file(10, n, k);
                Write_Phase_Hkl_Header(job, n, k);
            }
            if (std::abs(r.phase_pattern[ix(n - 1)][ix(k - 1)].Irf) == 4 || run.Cry == 4) {
                // The phase's banner heads its intensity report as it heads
                // the reflection table of a profile phase.
                Write_Reflection_Banner(job, n, k);
                int flag = 1;
                if (p.Uni == 10) Laue_Agreement_Output(job, n, k, flag);
                else Write_Intensity_Agreement(job, n, k, flag);
                close_unit(Hkl_Phase_Unit);
                continue;
            }
            if (p.Res != 0) {
                open_job_file(24, n, k);
                Write_Mic_Header(job, n, k);
            }
            Write_Reflection_File_Headers(job, n, k);
            // The banner, the reflection table, the extracted intensities and
            // the agreement sums of the phase.
            Final_Reflection_Pass(job, n, k);
            if (p.Hkl == 1 && core::unit_is_open(Hkl_Out_Unit)) core::unit_write_record(Hkl_Out_Unit, std::string(8, ' '));
            if (jbt == 2) {
                close_unit(Hkl_Phase_Unit);
                const int jvi = std::abs(phase(k).Jvi);
                if (jvi == 11 || jvi == 12) Group_Overlapped_Reflections(job, n, k);
            }
            if (p.Res != 0) {
                Write_Mic_Summary(job, n, k);
                close_unit(Mic_Unit);
                if (std::abs(phase(k).Jvi) == 5) Write_Size_Strain_Files(job, n, k);
            }
        }
        if (run.Cry == 0 && p.Int == 0) Final_Agreement_Block(job, n);
        if (run.Rpa == 2) {
            Write_Sav_End(job, n);
            close_unit(Sav_Unit);
        }
        if (std::abs(p.Job) >= 2 && run.Dum != 0) Write_Sim_File(job, n);
        for (int k = 1; k <= nph; ++k) {
            // The spin density of a phase whose intensity file holds flipping
            // ratios (the file's data kind 2), asked by Fou 4 of pattern 1.
            if (n == 1 && r.intensities.Data[0][ix(k - 1)].Itypdata == 2 && r.pattern[0].Fou == 4) {
                Write_Message(" => Generating binary file with calculated spin density ...");
                Spin_Density_Map(job, n, k, first_atom[ix(k)]);
            }
            if (phase(k).Jdi != 0 && n == 1) Write_Atm_File(job, k, first_atom[ix(k)]);
        }
        first_done = true;
        if (run.Cry != 0) break;
        // The calculated-pattern option of a sequential run.
        if (ses.files.Sequential_Mode == 1 && ses.files.Save_Calc) Write_Calc_File(job, n, rec.Ymax[ix(n - 1)]);
        if (p.Prf != 0 && p.Int == 0) {
            if (p.Ins == -11) Scale_By_Detector_Counts(job, n);
            if (p.Prf >= 4 && p.Prf <= 6) {
                Write_Pl_File(job, n, p.Prf, nref, rec.Bmin[ix(n - 1)], rec.Ymax[ix(n - 1)]);
            } else if (p.Prf == 7) {
                Write_Grace_File(job, n, nref, rec.Ymax[ix(n - 1)]);
            } else if (p.Prf != 1 && p.Prf != 2 && p.Prf != 3 && p.Prf != -3) {
                // A flag that names no layout: an empty file would replace
                // the profile file of an earlier run, so none is opened.
                Write_Message(" => Prf = " + std::to_string(p.Prf) + " of pattern " + std::to_string(n) +
                    " names no profile-file layout (1 to 7 or -3): no profile file is written");
            } else {
                open_job_file(11, n, 1);
                if (p.Prf == 1)
                    Write_Prf_Fixed_Format(job, n, nvk, nref, r.pattern_params[ix(n - 1)].Glb_Value[0],
                                           rec.Ymax[ix(n - 1)]);
                else if (p.Prf == 2)
                    Write_Igor_File(job, n, nref);
                else if (p.Prf == 3 || p.Prf == -3)
                    Write_Prf_File(job, n, nref, nvk, rec.Bmin[ix(n - 1)], rec.Ymax[ix(n - 1)]);
                close_unit(Profile_Unit);
            }
        }
        if (p.Ipr == 1) Write_Pattern_Listing(job, n);
        for (int k = 1; k <= nph; ++k) {
            const int irf = r.phase_pattern[ix(n - 1)][ix(k - 1)].Irf;
            if (phase(k).Isy != 0 && irf < 1 && irf != -4) Write_Magnetic_Strf(job, n, nref, k);
        }
        if (tof_flag(n) && irf_unit > 0) Write_Tof_Irf_Bank_End(job, irf_unit, n);
    }
    // The files kept open between patterns.
    if (irf_unit > 0) close_unit(irf_unit);
    if (any_fou) close_unit(Fourier_Unit);
    if (any_hkl) close_unit(Hkl_Out_Unit);
    // The analysis of the refinement.
    if (run.Cry == 0)
        for (int n = 1; n <= npatt; ++n)
            if (pat(n).Int == 0 && std::abs(pat(n).Job) < 2 && run.Refined_Parameter_Count != 0 && pat(n).Ana != 0)
                Refinement_Analysis(job, n);
    // The refined parameters.
    Write_Parameter_Table(job, Listing_Unit, run.Cry == 3);
    // BK holds the background of every point.
    for (int n = 1; n <= npatt; ++n) {
        const std::vector<float> b = backgrounds_of(job, n);
        if (!b.empty()) std::copy(b.begin(), b.end(), job.arrays.BK.column(n - 1));
    }
    // Structure and results files.
    if (run.Rpa == -1) {
        Write_Vesta_File(job);
        const std::string code(core::trim_right(ses.files.Control_Code));
        auto data = [&](int n) { return std::string(core::trim_right(ses.files.Data_Codes[ix(n - 1)])); };
        if (run.Cry != 0 || npatt == 1) {
            Write_Structure_Cif(job, code + ".cif", 1);
            if (run.Cry == 0 && pat(1).Int == 0) Write_Powder_Cif(job, data(1) + "_prof.cif", 1);
        } else {
            for (int n = 1; n <= npatt; ++n) {
                // A pattern of integrated intensities has no profile to
                // write, but its structure is written like the others'.
                if (pat(n).Int == 0) Write_Powder_Cif(job, data(n) + "_prof.cif", n);
                Write_Structure_Cif(job, code + "_" + std::to_string(n) + ".cif", n);
            }
        }
    } else if (run.Rpa < -1) {
        Write_Sequential_File(job);
    } else if (run.Rpa > 0 && core::unit_is_open(Parameter_Unit)) {
        core::unit_write_record(Parameter_Unit, std::string(80, '-'));
    }
    close_unit(Parameter_Unit);
    close_unit(Mic_Unit);
    // The phase contributions.
    for (int n = 1; n <= npatt; ++n)
        if (pat(n).Ipr > 1)
            for (int k = 1; k <= nph; ++k)
                if (contributes(n, k)) Write_Sub_File(job, n, k);
    // The dimensions of the run.
    Write_Dimensions_Report(job, Listing_Unit);
    // Every output unit of this call is closed (the listing and summary stay).
    for (int u : {Control_Unit, Fourier_Unit, Hkl_Out_Unit, Sav_Unit, Background_Unit, Sim_Unit, Hkl_Phase_Unit,
                  Profile_Unit, Sch_Unit, New_Unit, Sub_Unit, Mic_Unit})
        close_unit(u);
    for (int k = 1; k <= NPHT; ++k) close_unit(First_Scene_Unit + k);
}

}  // namespace kestrel::engine
