// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up sequence of a refinement job: the existing set-up routines run
// in the order of the run's listing, with the fatal checks between them.
#include "kestrel/engine/setup/run_setup.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/setup/phase_listing.hpp"
#include "kestrel/engine/setup/phase_listing_b.hpp"
#include "kestrel/engine/setup/setup_listing.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/tables/anomalous.hpp"
#include "kestrel/tables/element_table.hpp"
#include "kestrel/tables/magnetic_form.hpp"
#include "kestrel/tables/xray_form.hpp"
#include "setup_output.hpp"

namespace kestrel::engine {
namespace {

// Opens a job file by its code; a failure stops the run with the file
// service's message.
void open_or_stop(int code) {
    Engine_Error& e = engine_session().error;
    e.clear();
    Open_Job_File(code, 0, 0);
    if (e.Engine_Error_Flag) Stop_Warning_Box(e.Engine_Error_Message, 1);
}

// The records of a block that collects them, written to the listing.
void flush_to_listing(std::vector<std::string>& records) {
    for (const std::string& r : records) core::unit_write_record(Listing_Unit, r);
    records.clear();
}

}  // namespace

void Setup_Run_Conditions(Engine_Job& job, std::string_view temperature_file) {
    Engine_State& st = job.state;
    const int npatt = std::clamp(job.Pattern_Count(), 0, NPATT);
    const int nphase = std::clamp(st.r.run.Nph, 0, NPHT);
    auto pattern = [&](int p) -> Pattern_Control& { return st.r.pattern[static_cast<std::size_t>(p - 1)]; };

    // A simulation generates its reflections to d_min, without the
    // wavelength and geometry of observed spots: a Laue pattern's spots,
    // their incident flux, Lorentz and efficiency factors cannot be formed
    // from them, and the run would end with nothing calculated. Such a job
    // is refused before anything is written.
    if (st.r.run.Cry == 4)
        for (int p = 1; p <= npatt; ++p) {
            if (!job.Pattern_Used(p) || pattern(p).Uni != 10) continue;
            const int line = st.r.control_lines.Pattern_Kind[static_cast<std::size_t>(p - 1)];
            Write_Message(" => A simulation (Cry = 4) cannot calculate the Laue pattern " + std::to_string(p) +
                          " (Uni = 10" + (line > 0 ? ", line " + std::to_string(line) + " of the control file" : "") +
                          ")");
            Write_Message(" => Laue spots are calculated at the wavelengths of observed spots, which a simulation"
                          " does not read: run the job with Cry = 1 and no refined parameter");
            Stop_Warning_Box(" => Simulation of Laue data is not possible", 1);
            return;
        }

    // Tables, and the codes in normal form.
    tables::Load_Element_Table();
    tables::Load_Anomalous_Table();
    tables::Load_Xray_Form_Table();
    tables::Load_Magnetic_Form_Tables();
    Codes_To_Parameters(job);
    Parameters_To_Codes(job);

    // Run header, the conditions of every pattern (with its numerical
    // profile and intensity corrections), search counts and restraints.
    Write_Run_Conditions(job);

    // The symmetry and parameter files.
    const Run_Control& run = st.r.run;
    if (run.Sym > 0) open_or_stop(3);
    if (run.Rpa > 0) open_or_stop(4);

    // Options heading, the symmetry file's title, the parameter-file header.
    Write_Options_Heading();
    if (run.Sym == 1) core::unit_write_record(Symmetry_Unit, setup_out::listed_title(st.kept.header.Title));
    if (run.Rpa > 0) Write_Parameter_File_Header(job);

    // Input and output options, cycles, relaxation, convergence and the
    // low-angle scale correction.
    Write_Io_Options(job);

    // Background points, excluded regions, scattering entries.
    Write_Background_Points_And_Regions(job);
    Write_Scattering_Entries(job);
    // The scattering factors the control file gives (as listed just now)
    // take the first slots of each pattern's species, where the phases'
    // atoms find them before the built-in tables.
    for (int p = 1; p <= npatt; ++p) Prepare_User_Species(job, p);

    // Resolution-file summaries.
    for (int p = 1; p <= npatt; ++p)
        if (pattern(p).Res != 0) Write_Irf_Summary(job, p);

    Write_Refined_Parameter_Count(job);

    // The pattern blocks, with the observed or calculated points.
    for (int p = 1; p <= npatt; ++p) Write_Pattern_Block(job, p, temperature_file);

    // Initial backgrounds (with the additional profiles) and the
    // anomalous-scattering columns.
    Prepare_Initial_Backgrounds(job);
    Set_Anomalous_Columns(job);

    // The phase sections; every pattern has its reflections generated or
    // read in this pass.
    Phase_Reflection_Context context;
    context.Marked.fill(true);
    context.Readers.Generate_Dmin = Generate_Reflections_Dmin;
    context.Readers.Read_File = Read_Reflections_File;
    context.Readers.Read_Intensities = Read_Intensity_File;
    context.Readers.Read_Laue = Read_Laue_Intensities;
    for (int n = 1; n <= nphase; ++n) {
        // A profile-matching phase with a reflection list (|Jbt| 3) takes
        // its reflections from a file: any other source is refused.
        if (std::abs(st.r.phase[static_cast<std::size_t>(n - 1)].Jbt) == 3)
            for (int p = 1; p <= npatt; ++p) {
                const Phase_Pattern& pp = st.r.phase_pattern[static_cast<std::size_t>(p - 1)][static_cast<std::size_t>(n - 1)];
                if (pp.Contribution == 0 || pp.Irf == 2) continue;
                Write_Message("  If ABS(JBT)=3 then IRF must be = 2");
                Stop_Warning_Box(" Illegal JBT and IRF ", 1);
                return;
            }
        Write_Phase_Section(job, n, context);
    }

    // The Laue wavelength histogram, the codes turned into numbers again;
    // an inconsistent code ends the set-up with a screen warning.
    bool laue = false;
    for (int p = 1; p <= npatt; ++p) laue = laue || pattern(p).Uni == 10;
    if (laue) Set_Wavelength_Histogram(job);
    Codes_To_Parameters(job);
    if (core::line_reader_state().Status > 0) {
        Write_Message(" => W A R N I N G : error after modifying codes! ");
        return;
    }

    // Fixed-structure phases, limits, search settings, the names of
    // the refined parameters and the end line. The block's records reach the
    // listing before any stop that follows, so the holes in the normal matrix
    // listed below stay in the file the run leaves.
    std::vector<std::string> records;
    core::Listing_Records listing(&records);
    Mark_Fixed_Structure_Phases(job);
    Write_Parameter_Limits(job, listing);
    if (run.Nre != 0) {
        // Limits given for cell parameters become limits of the internal metric.
        int changed = 0;
        Cell_Limits_To_Internal(job, changed);
        if (changed != 0) Write_Modified_Cell_Limits(job, listing);
    }
    Write_Search_Settings(job, listing);
    Write_Parameter_List(job, listing);
    listing.text("  ");
    flush_to_listing(records);
    Write_Message(" => End of preliminary calculations !");

    // Calculated and electron patterns need no checks.
    for (int p = 1; p <= npatt; ++p)
        if (std::abs(pattern(p).Job) >= 2) return;

    // Holes in the normal matrix; zero variances.
    if (std::abs(run.Cry) < 2) {
        const bool holes = Find_Normal_Matrix_Holes(job, listing);
        flush_to_listing(records);
        if (holes) Stop_Warning_Box(" Hole(s) in the Normal Matrix ", 1);
        const bool beyond = Find_Codes_Beyond_Count(job, listing);
        flush_to_listing(records);
        if (beyond) Stop_Warning_Box(" Code(s) beyond the Number of refined parameters ", 1);
    }
    if (run.Cry == 0) {
        Repair_Zero_Variances(job, listing);
        flush_to_listing(records);
    }

    // Points and reflections against MaxPOINT; a single flipping-ratio
    // pattern (a phase with Irf 4 outside Cry 4) is rescaled.
    Check_Points_And_Reflections(job);
    if (npatt == 1 && pattern(1).Uni != 10 && run.Cry != 4) {
        bool flipping = false;
        for (int n = 0; n < nphase; ++n) flipping = flipping || st.r.phase_pattern[0][static_cast<std::size_t>(n)].Irf == 4;
        if (flipping) Rescale_Flipping_Phases(job, 1, Simulate_Flipping_Ratios(job, 1));
    }

    // The symmetry file of a run with Sym 1 is complete; the tables are
    // not needed after the set-up.
    if (run.Sym == 1) core::unit_close(Symmetry_Unit);
    tables::Free_Element_Table();
    tables::Free_Anomalous_Table();
    tables::Free_Magnetic_Form_Tables();
    tables::Free_Xray_Form_Table();

    // The calculation modes (with the blank line before them).
    Set_Calculation_Modes(job);
}

}  // namespace kestrel::engine
