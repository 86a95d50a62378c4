// SPDX-License-Identifier: GPL-3.0-or-later
// The inputs of the map programs for phase 1 of a refined job: the keyword
// template of the suite's Revavuz-map program, and the inputs of the
// charge-flipping program and of its density analysis (cell, operators,
// cell content, the Revavuz-reflection file by name).
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "kestrel/core/units.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/outputs/final_writers.hpp"
#include "kestrel/engine/outputs/structure_files2.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/symmetry/orbits.hpp"
#include "structure_files2_common.hpp"

namespace kestrel::engine {

namespace {

using namespace structure_files;

// The Revavuz-reflection file of pattern n: the control-file code, the
// pattern number in a run with several patterns, ".fou".
std::string fou_name(const Engine_Job& job, int n) {
    // The stored code may carry trailing blanks; they are cut so that the suffix joins directly
    // onto the name.
    const std::string code = trimmed(engine_session().files.Control_Code);
    // With code "abc" and three patterns, n = 2 gives "abc_2.fou"; a job with a single pattern
    // gives "abc.fou" whatever n is.
    return job.Pattern_Count() > 1 ? code + "_" + std::to_string(n) + ".fou" : code + ".fou";
}

// Joins the six cell values into one record in the caller's format; "(6F10.4)" makes six fields of
// ten characters. The values come from the first entry of phase_pattern in both indices, so they
// do not follow the pattern number the callers work with.
std::string cell_values(const Engine_Job& job, std::string_view format) {
    const auto& c = job.state.r.phase_pattern[0][0].Cell_Parameters;
    return setup_out::records(format, c[0], c[1], c[2], c[3], c[4], c[5]).at(0);
}

// Writes the lines to a job file opened by its code, or stops the run with
// the open message.
void write_job_file(int code, int number, int unit, const std::vector<std::string>& lines) {
    // The error record is shared by the whole session. It is cleared before the open, so that a
    // flag left by an earlier step is not taken for a failure of this one.
    Engine_Error& e = engine_session().error;
    e.clear();
    Open_Job_File(code, number, 1);
    if (e.Engine_Error_Flag) {
        // On a failed open the message is shown and the function returns before touching the unit,
        // so nothing is written or closed.
        Stop_Warning_Box(e.Engine_Error_Message, 1);
        return;
    }
    // The unit is passed separately from the file code, so a caller must give the unit that
    // Open_Job_File connects for that code.
    for (const std::string& l : lines) core::unit_write_record(unit, l);
    core::unit_close(unit);
}

// The operator lines of phase 1's group: each text with its commas made
// two blanks, in 48 characters.
void operator_lines(const Engine_Job& job, std::vector<std::string>& out) {
    const symmetry::Space_Group_Data& g = job.state.kept.structure[0].Group;
    // The smaller of the multiplicity and the number of stored texts bounds the loop, so a short
    // table is never read past its end.
    const int m = std::min(g.General_Multiplicity, static_cast<int>(g.Operator_Texts.size()));
    for (int k = 0; k < m; ++k) {
        std::string b = trimmed(g.Operator_Texts[ix(k)]);
        // Each pass removes the comma it finds, so searching again from the start ends once none
        // is left: "x,y,z" becomes "x  y  z".
        for (std::size_t p = b.find(','); p != std::string::npos; p = b.find(','))
            b = b.substr(0, p) + "  " + b.substr(p + 1);
        // The padding also cuts, so the width grows with the text: an operator longer than 48
        // characters is kept whole.
        out.push_back(padded(b, std::max<std::size_t>(48, trimmed(b).size())));
    }
}

// The composition line of both charge-flipping inputs: the cell content of
// phase 1 by species in the order first met, or the fixed hint line.
std::string composition_line(const Engine_Job& job, int n) {
    const Engine_State& st = job.state;
    const Phase_Control& ph = st.r.phase[0];
    int points = 1;
    char letter = 'P';
    // Only points is used below; letter is there because the call fills it too.
    Phase_Lattice(job, 1, points, letter);
    const Atom_Range r = atom_range(st, 1);
    std::array<float, N_SPE> u{};
    std::vector<int> order;
    for (int i = 0; i < r.count; ++i) {
        const Atom_Entry& a = st.r.atoms[ix(r.first + i)];
        // The sign of the species index is dropped. An atom whose index is then 0 or above N_SPE
        // is left out of the cell content.
        const int k = std::abs(Species_Index(a, n, 0));
        if (k < 1 || k > N_SPE) continue;
        // Atoms of one species add up in one slot. Occupancy 0.4999 with Cen = 2, one lattice
        // point and Nsym = 4 adds 2 * 1 * 4 * 0.4999 = 3.9992.
        u[ix(k - 1)] += static_cast<float>(ph.Cen) * static_cast<float>(points) * static_cast<float>(ph.Nsym) *
                        a.Atom_Value[4];
        // Records a species once, at its first atom; this list, not the slot number, sets the
        // order on the line.
        if (std::find(order.begin(), order.end(), k) == order.end()) order.push_back(k);
    }
    std::string text;
    for (int k : order) {
        std::string sym = padded(st.r.species[ix(n - 1)].Slot[ix(k - 1)].Name, 4);
        const std::size_t filled = std::count_if(sym.begin(), sym.end(), [](char c) { return c != ' '; });
        for (std::size_t i = 0; i < sym.size(); ++i) {
            const unsigned char c = static_cast<unsigned char>(sym[i]);
            // "FE" becomes "Fe". A name with a single filled character is put in upper case
            // wherever that character stands. The unsigned char above is needed because toupper
            // and tolower are undefined for negative values.
            sym[i] = static_cast<char>(i == 0 || filled <= 1 ? std::toupper(c) : std::tolower(c));
        }
        // The nearest whole number: a refined occupancy such as 0.4999 gives
        // 3.9992 atoms, that is 4 (cut, it would read 3).
        const double atoms = std::clamp(static_cast<double>(u[ix(k - 1)]), -1.0e9, 1.0e9);
        std::string count = trimmed(fixed("(I4)", static_cast<int>(std::lround(atoms))));
        // The I4 field is right-aligned, so its leading blanks must go as well for the count to
        // touch the symbol: "   4" gives "Fe4".
        count = std::string(core::trim(count));
        // Each species is set off by two blanks: Fe4 followed by O8 builds "  Fe4  O8".
        text = trimmed(text) + "  " + trimmed(sym) + count;
    }
    // With no atoms, or none with a usable species, the text is empty and the hint is written
    // instead, starting with "#" like the heading lines of these inputs.
    return trimmed(text).empty() ? "#composition C62 H46 N14 (cell content !)" : "composition " + trimmed(text);
}

}  // namespace

// n is the pattern number counted from 1 and indexes the pattern table unchecked;
// Write_Mapsynth_Template tests its range before calling.
std::vector<std::string> Mapsynth_Template_Lines(const Engine_Job& job, int n) {
    const Engine_State& st = job.state;
    const Phase_Control& ph = st.r.phase[0];
    const Pattern_Control& pc = st.r.pattern[ix(n - 1)];
    const symmetry::Space_Group_Data& g = st.kept.structure[0].Group;
    std::vector<std::string> out;
    out.emplace_back("  ! Template file to be used with the program Mapsynth");
    out.emplace_back("  ! Title of the job");
    out.push_back("Titl  " + title_text(job));
    out.emplace_back("");
    out.emplace_back("  ! Cell parameters");
    out.push_back("Cell  " + cell_values(job, "(6F10.4)"));
    out.emplace_back("");
    const Atom_Range r = atom_range(st, 1);
    if (r.count > 0) {
        out.emplace_back("  ! Atoms in the asymmetric unit ");
        // At least 1, because the orbit size is divided by it below.
        const float M = static_cast<float>(std::max(g.General_Multiplicity, 1));
        std::vector<float> w(ix(r.count));
        for (int i = 0; i < r.count; ++i) {
            const Atom_Entry& a = st.r.atoms[ix(r.first + i)];
            const int m = symmetry::Position_Orbit({a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2]}, g);
            // Divides the occupancy by the site's share of the general multiplicity, so a full
            // special position counts as 1: with M = 8 and an orbit of 4, 0.5 / (4 / 8) = 1. An
            // empty orbit gives 0 rather than a division by zero.
            w[ix(i)] = m > 0 ? a.Atom_Value[4] / (static_cast<float>(m) / M) : 0.0f;
        }
        float s = w[0];
        if (r.count >= 2) {
            const auto& a = st.r.atoms[ix(r.first)].Atom_Value;
            const auto& b = st.r.atoms[ix(r.first + 1)].Atom_Value;
            // When the first two atoms share a site, their sum is the reference: 0.3 and 0.2 give
            // s = 0.5 and are written as 0.6 and 0.4. Only this first pair is tested, and every
            // atom is divided by the same s.
            if (std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2]) < 0.001f) s += w[1];
        }
        // With no occupancy on the first site to normalise by, the
        // occupancies are written unnormalised.
        if (s == 0.0f) s = 1.0f;
        for (int i = 0; i < r.count; ++i) {
            const Atom_Entry& a = st.r.atoms[ix(r.first + i)];
            out.push_back("Atom  " + padded(a.Atom, 6) +
                          setup_out::records("(4F10.5)", a.Atom_Value[0], a.Atom_Value[1], a.Atom_Value[2], w[ix(i)] / s)
                              .at(0));
        }
    }
    out.emplace_back("");
    out.emplace_back("  ! Space group symbol");
    out.push_back("Spgr " + padded(ph.Space_Group_Symbol, 20));
    out.emplace_back("");
    out.emplace_back("  ! Type of Revavuz synthesis ");
    const int jbt = std::abs(ph.Jbt);
    // A Jbt of 2 or 3, of either sign, decides first; the sign of Fou matters only for other
    // phases.
    out.emplace_back(jbt == 2 || jbt == 3 ? "Revavuz Patt FOSQ" : pc.Fou < 0 ? "Revavuz Diff " : "Revavuz Fobs ");
    out.emplace_back("");
    out.emplace_back("  ! Name of the Revavuz-reflection file");
    out.push_back("File  fou " + fou_name(job, n));
    out.emplace_back("");
    out.emplace_back("  ! Format of the Revavuz-reflection file");
    // The size of Fou picks the column layout and its sign is ignored, so -4 gives a difference
    // map with the "fo fc phase" columns. Other sizes write no Form line.
    if (std::abs(pc.Fou) == 3) {
        out.emplace_back("Form    h k l   A  B  fo ");
        out.emplace_back("");
    } else if (std::abs(pc.Fou) == 4) {
        out.emplace_back("Form    h k l fo fc phase");
        out.emplace_back("");
    }
    if (ph.Nat >= 0) {
        out.emplace_back("  ! List distances");
        out.emplace_back("List   dist  0.6  2.6");
        out.emplace_back("");
    }
    out.emplace_back("  ! Standard output binary file");
    out.emplace_back("File   bin");
    out.emplace_back("");
    out.emplace_back("  ! Peak search ");
    // Never below 5: Nat = 3 writes 5, Nat = 12 writes 12.
    out.push_back("Scan " + fixed("(I3)", std::max(ph.Nat, 5)));
    out.emplace_back("");
    out.emplace_back("  ! End of file");
    out.emplace_back("End ");
    return out;
}

// The initial list ends with "symmetry", so the operators must be appended straight after it and
// closed by "endsymmetry". The reflections are not listed; the file is named after "fbegin".
std::vector<std::string> Superflip_Input_Lines(const Engine_Job& job, int n) {
    const symmetry::Space_Group_Data& g = job.state.kept.structure[0].Group;
    std::vector<std::string> out{"# Superflip input file from Kestrel", "", "title " + title_text(job), "perform CF",
                                 "terminal yes", "# keywords describing the file output", "",
                                 "outputfile superflip.xplor", "outputformat xplor", "",
                                 "# keywords describing crystallographic data", "", "dimension 3", "realdimension 3",
                                 "voxel  AUTO", "cell " + cell_values(job, "(6F10.4)"), "",
                                 "# Space group  " + trimmed(g.HM_Symbol), "", "symmetry"};
    operator_lines(job, out);
    for (const char* l : {"endsymmetry", "", "# keywords influencing the algorithm", "", "derivesymmetry yes",
                          "searchsymmetry average", "delta AUTO", "weakratio   0.00", "biso        2.500",
                          "randomseed  AUTO", "maxcycles 10000", "normalize no"})
        out.emplace_back(l);
    out.push_back(composition_line(job, n));
    for (const char* l : {"polish yes", "coverage yes", "convergencemode normal       0.80", "expandedlog no",
                          "bestdensities 1", "repeatmode  1", "", "# Reflection list, as intensities (F**2)", "",
                          "dataformat shelx"})
        out.emplace_back(l);
    out.push_back("fbegin  " + fou_name(job, n));
    out.emplace_back("endf");
    return out;
}

// Reads superflip.xplor, the output name set in Superflip_Input_Lines, so the two names must
// change together. Both inputs take their composition from the same function and agree for the
// same n.
std::vector<std::string> Edma_Input_Lines(const Engine_Job& job, int n) {
    const symmetry::Space_Group_Data& g = job.state.kept.structure[0].Group;
    std::vector<std::string> out{"# EDMA input file from Kestrel", "", "title " + title_text(job),
                                 "# keywords describing the file output", "", "inputfile superflip.xplor",
                                 "outputbase superflip", "export edma.ins", "centerofcharge yes",
                                 composition_line(job, n), "numberofatoms composition", "plimit 1.5 sigma", "",
                                 "# keywords describing crystallographic data", "cell " + cell_values(job, "(6F10.4)"),
                                 "", "# Space group  " + trimmed(g.HM_Symbol), "", "symmetry"};
    operator_lines(job, out);
    out.emplace_back("endsymmetry");
    return out;
}

void Write_Mapsynth_Template(Engine_Job& job, int n) {
    // An n outside 1 to NPATT returns silently, before the line builder can use it as an index.
    if (n < 1 || n > NPATT) return;
    write_job_file(17, n, Ins_Unit, Mapsynth_Template_Lines(job, n));
}

void Write_Superflip_Input(Engine_Job& job, int n) {
    if (n < 1 || n > NPATT) return;
    // The file is opened with number 0, not n, yet n still selects the species table and the
    // reflection file name. The lines are built before the open, as they are an argument of the
    // call.
    write_job_file(25, 0, Spf_Unit, Superflip_Input_Lines(job, n));
}

void Write_Edma_Input(Engine_Job& job, int n) {
    if (n < 1 || n > NPATT) return;
    // Here n affects only the composition line, through the species of that pattern.
    write_job_file(26, 0, Edma_Unit, Edma_Input_Lines(job, n));
}

}  // namespace kestrel::engine
