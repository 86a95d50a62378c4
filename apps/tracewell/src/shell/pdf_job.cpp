// SPDX-License-Identifier: GPL-3.0-or-later
// The pair-distribution job file, the atoms panel texts and the run.
#include "shell/pdf_job.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "files/startup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_items.hpp"
#include "kestrel/formats/gni_write.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "plot/plot_redraw.hpp"
#include "shell/dispatch.hpp"
#include "shell/launch_commands.hpp"
#include "shell/refinement_runs.hpp"

namespace kestrel::tracewell {

namespace {

// Carries a pair-distribution job from editable text to a loaded profile. A structure is laid out
// as three panel texts, and those texts are parsed back into the job before its file is written.
// The run then changes into that file's directory, starts the external program, waits for it, and
// loads the profile only if the exit status is zero and the file was written by this run. The two
// menu commands share that run and differ in where the file name comes from: a file selector or
// the preparation dialog.
std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }
std::string f94(float x) { return core::fmt_fixed(x, 9, 4); }

}  // namespace

// One pass with a quote flag: each double quote flips it, and a line feed cuts only while it is
// off. For example, "a", CR LF, CR LF, "b" gives the two lines "a" and "b". After an unclosed
// quote the rest of the text stays one line.
std::vector<std::string> Split_Text_Lines(std::string_view text) {
    std::vector<std::string> lines;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        if (text[i] != '\n' || quoted) continue;
        std::string line(text.substr(start, i - start));
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!core::is_blank(line)) lines.push_back(std::move(line));
        // Moves on even when the line was blank and dropped, so its characters never run into the
        // next line.
        start = i + 1;
    }
    // The last line typed needs no line break: it is taken as every other.
    std::string last(text.substr(std::min(start, text.size())));
    if (!last.empty() && last.back() == '\r') last.pop_back();
    if (!core::is_blank(last)) lines.push_back(std::move(last));
    return lines;
}

Atoms_Panel Fill_Atoms_Panel(const crystal::Crystal_Cell& cell, const symmetry::Space_Group_Data& group,
                             const crystal::Atom_List& atoms) {
    Atoms_Panel p;
    for (int k = 0; k < 3; ++k) p.cell += core::fmt_fixed(cell.Lengths[k], 12, 5);
    for (int k = 0; k < 3; ++k) p.cell += core::fmt_fixed(cell.Angles[k], 10, 4);
    p.group = trimmed(group.HM_Symbol);
    for (int i = 0; i < atoms.Num_Atoms; ++i) {
        const crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(i)];
        std::string chem = a.Chem_Symbol;
        // Pads or cuts the symbol to two characters, so the coordinates start at the same offset
        // after a one-letter or a two-letter element.
        chem.resize(2, ' ');
        std::string line = "Atom " + trimmed(a.Label) + "  " + chem + "  ";
        for (int k = 0; k < 3; ++k) line += core::fmt_fixed(a.Coords[k], 9, 5);
        line += core::fmt_fixed(a.Biso, 9, 5) + core::fmt_fixed(a.Occ, 9, 5);
        p.atoms += std::string(core::trim_right(line)) + "\r\n";
        // The anisotropic line must directly follow its own atom line, as it carries no label to
        // tie it to an atom.
        if (trimmed(a.Thermal_Kind) == "aniso") {
            std::string kind = a.Aniso_Kind;
            kind.resize(4, ' ');
            std::string an = kind + "    ";
            for (int k = 0; k < 6; ++k) an += core::fmt_fixed(a.Aniso[static_cast<std::size_t>(k)], 12, 6);
            p.atoms += std::string(core::trim_right(an)) + "\r\n";
        }
    }
    return p;
}

// Fills the job in steps: cell, space group, then atoms. A false return can come after the earlier
// parts were already replaced, so the job is not restored on failure.
bool Read_Atoms_Panel(const Atoms_Panel& panel, Pdf_Job& job) {
    std::istringstream is(panel.cell);
    float v[6] = {};
    for (float& x : v)
        if (!(is >> x)) return false;
    crystal::Build_Crystal_Cell({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, job.Cell);
    symmetry::Set_SpaceGroup(trimmed(panel.group), job.Group);
    if (symmetry::Symmetry_Error()) return false;
    std::vector<std::string> lines = Split_Text_Lines(panel.atoms);
    int count = 0;
    for (std::string& l : lines) {
        l = trimmed(l);
        std::string head = l.substr(0, 4);
        for (char& ch : head) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        // Accepts the keyword in any letter case and rewrites it in capitals for the reader. Only
        // these lines are counted, so anisotropic lines do not enlarge the atom list.
        if (head == "ATOM") {
            ++count;
            l.replace(0, 4, "ATOM");
        }
    }
    bool failed = false;
    crystal::Allocate_Atom_List(count, job.Atoms, &failed);
    if (failed) return false;
    formats::Clear_Format_Error();
    if (!lines.empty()) formats::Read_Gni_Atoms(lines, 1, static_cast<int>(lines.size()), job.Atoms);
    // The count must agree too: if three atom lines were typed and the reader kept two, the panel
    // is refused rather than an atom silently lost.
    return !formats::Format_Error_Flag() && job.Atoms.Num_Atoms == count;
}

bool Write_Pdf_Job_File(const std::string& name, const Pdf_Job& job, std::string& message) {
    message.clear();
    int unit = 0;
    core::Find_Free_Unit(unit);
    std::string why;
    if (core::unit_open_staged(unit, name, &why) != 0) {
        message = why.empty() ? "Cannot write the file " + name : why;
        return false;
    }
    bool ok = true;
    // The write stands before "&& ok" so that it is still carried out after a failure, while one
    // failed record keeps ok false to the end.
    auto put = [&](const std::string& line) { ok = core::unit_write_record(unit, line) == 0 && ok; };
    put("PATTERN_1   1.00");
    put(job.Imported ? "Title   GNI-file imported from file:" + std::string(core::trim_right(job.Import_File))
                     : std::string("Title   GNI-file created by Tracewell-2006:"));
    put("!           Rmin    Rstep     Rmax ");
    // The step goes before the maximum, matching the heading record above; the defaults give
    // 0.5000, 0.0100, 20.0000.
    put("PDF_RANGE " + f94(job.Rmin) + f94(job.Rstep) + f94(job.Rmax));
    put("QMAX  " + f94(job.Qmax));
    put("DAMP  " + f94(job.Qdamp));
    put("BROAD " + f94(job.Qbroad));
    put(std::string("JOBTYPE ") + (job.Radiation == 2 ? "X-rays" : "Neutrons"));
    put("PHASE_01   1.00");
    formats::Write_GNI(unit, job.Cell, job.Group, job.Atoms);
    put("DELTAS" + f94(job.Sharp_Linear) + f94(job.Sharp_Quadratic));
    // The close comes first in the test so the unit is released even when a record failed; it is
    // also told whether the writing succeeded.
    if (core::unit_close(unit, ok) != 0 || !ok) {
        message = "Cannot write the file " + name;
        return false;
    }
    return true;
}

std::vector<std::string> Pdf_Run_Argv(std::string_view gni_name) {
    return Suite_Program_Argv(Configuration().Exe_Pdf_Program, {std::string(gni_name)}, true);
}

// Works on bare names after the directory change: "/data/ni.gni" makes "/data/" current, runs on
// "ni.gni" and expects "ni.prf" there. The process stays in that directory afterwards.
int Run_Pair_Distribution_Program(const std::string& gni_file) {
    std::string name = trimmed(gni_file);
    const std::size_t slash = name.find_last_of(std::string("/") + gui::Path_Separator());
    if (slash != std::string::npos) {
        if (!gui::IOsDirChange(name.substr(0, slash + 1))) {
            formats::Error_Message(gui::Os_Error().message);
            return -1;
        }
        name = name.substr(slash + 1);
    }
    // Searched only after the directory is cut off, so a dot in a directory name cannot pass for
    // the extension.
    const std::size_t dot = name.rfind('.');
    if (name.empty() || dot == std::string::npos) {
        formats::Error_Message("The GNI file " + name + " has no extension: no profile file name");
        return -1;
    }
    const std::string prf = name.substr(0, dot) + ".prf";
    // Must be taken before the program starts; it is what tells a profile left by an earlier run
    // from a new one.
    const File_Stamp before = Stamp_Of(prf);
    const std::vector<std::string> argv = Pdf_Run_Argv(name);
    int status = 0;
    if (!Start_Program(argv, gui::Os_Wait, &status)) return -1;
    // Tested before the profile, so a file written by a run that then failed is not loaded.
    if (status != 0) {
        formats::Error_Message("The run of " + argv.back() + " failed (exit status " + std::to_string(status) +
                               "): no profile file loaded");
        return -1;
    }
    if (!Written_Since(prf, before)) {
        formats::Error_Message("The run wrote no profile file " + prf + " (exit status 0): nothing loaded");
        return -1;
    }
    return Load_Run_Profile(prf, true) ? 0 : -1;
}

void Wire_Pdf_Job_Commands(Command_Handlers& c) {
    c.Set(40207, [] {
        const std::string name = gui::WSelectFile("Select a GNI file (*.gni)|*.gni|",
                                                  gui::Select_Open | gui::Select_Change_Dir, "Run Radialsum program");
        if (gui::Last_Selector_Ok() == 0 || core::is_blank(name)) return;
        if (Run_Pair_Distribution_Program(name) != 0) formats::Error_Message("Error loading PRF file ...");
        // Reached after a failed run as well; only leaving the selector without a file skips the
        // redraw.
        Plot_ReMake();
    });
    c.Set(40213, [] {
        std::string name;
        int run_flag = 0;
        Write_Gni_From_Atoms(name, run_flag);
        // Only -1 asks for the run. After a plain save the name is filled but the flag is 0, so
        // the command ends here, as it does on cancel.
        if (run_flag != -1) return;
        if (Run_Pair_Distribution_Program(name) != 0) formats::Error_Message("Error loading PRF file ...");
        Plot_ReMake();
    });
}

}  // namespace kestrel::tracewell
