// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's jobs: New, Open, Load, Reload, Close, Save, Save As and the
// scratch copy "Unsaved.pcr". A control file is read into a fresh job that
// replaces the current one only when the whole file was read; the job is
// written only through Write_Job_File (the engine's writer and its
// replacement write), so a failed read is never written anywhere and a
// failed write leaves the file as it was.

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/line_reader.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/constraints/symmetry_constraints.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/control_file/editor_read.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/control_writer/editor_job.hpp"
#include "kestrel/engine/control_writer/pcr_writer.hpp"
#include "kestrel/engine/services/session.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/gui/win.hpp"
#include "shell/editor.hpp"
#include "shell/job_file_names.hpp"

namespace kestrel::ctlcraft {

namespace {

namespace eng = kestrel::engine;

constexpr const char* Pcr_Filter = "Kestrel Input File|*.pcr|";
constexpr const char* Pcr_Title = "Kestrel Files (PCR)";

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

// The file name of a control code, without its folder.
std::string fs_stem(const std::string& code) { return std::filesystem::path(code).filename().string(); }

void error_box(const std::string& text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// The lines the engine's message services give during a write (the
// writer's warnings), collected instead of shown in a text window.
std::vector<std::string>& engine_lines() {
    static std::vector<std::string> lines;
    return lines;
}

void catch_engine_lines() {
    auto& hooks = eng::engine_session().hooks;
    if (!hooks.message_sink) hooks.message_sink = [](std::string_view l) { engine_lines().emplace_back(l); };
}

std::string reader_message() {
    const core::Line_Reader_State& lr = core::line_reader_state();
    std::string text;
    for (int m = 0; m < lr.Message_Count && m < core::Line_Reader_State::max_messages; ++m) {
        const std::string line(core::trim_right(lr.Message_Lines[static_cast<std::size_t>(m)]));
        if (!text.empty()) text += '\n';
        text += line;
    }
    if (text.size() > 800) text.resize(800);
    return text;
}

// A fresh job read from code.pcr, or the reason it could not be read; the
// session's file names are those of the read job on success and as they
// were on failure.
struct Read_Result {
    std::unique_ptr<eng::Engine_Job> job;
    std::string error;
    // The data files the control file names that were found neither in the
    // current directory nor beside it: a warning, the job is read.
    std::string missing_data;
    // A linear-restraint line that does not decode: the job is read without
    // restraints; its line number and text.
    int unread_restraint_line = 0;
    std::string unread_restraint_text;
    // A plot-range line that does not read: the job keeps the range of the
    // first pattern's scan; its line number and text.
    int unread_plot_line = 0;
    std::string unread_plot_text;
};

Read_Result read_job(const std::string& code, bool clear_data_code) {
    Read_Result out;
    auto& ses = eng::engine_session();
    const eng::Job_Files saved = ses.files;
    const std::string file = code + ".pcr";
    ses.error.clear();
    core::Init_Line_Reader();
    ses.files.Control_Code = code;
    if (clear_data_code) ses.files.Data_Codes[0].clear();
    eng::editor_read_state().Editor_Read = true;
    eng::editor_read_state().Missing_Data_Files.clear();
    core::unit_close(eng::Pcr_Unit);
    std::string why;
    if (core::unit_open(eng::Pcr_Unit, file, core::Open_Status::Old, core::Open_Action::Read, &why) != 0) {
        ses.files = saved;
        out.error = "The control file " + file + " cannot be opened: " + why;
        return out;
    }
    auto job = std::make_unique<eng::Engine_Job>();
    eng::Read_Pcr_File(*job);
    core::unit_close(eng::Pcr_Unit);
    if (ses.error.Engine_Error_Flag) {
        out.error = "The control file " + file + " cannot be read:\n" + trimmed(ses.error.Engine_Error_Message);
    } else if (core::line_reader_state().Status != 0) {
        out.error = "The control file " + file + " cannot be read:\n" + reader_message();
    }
    if (!out.error.empty()) {
        ses.error.clear();
        ses.files = saved;
        return out;
    }
    // The editor's form of the job: Nba with the file's sign, the codes
    // numbered, Aut as the file has it.
    eng::Finish_Job_After_Read(*job);
    out.job = std::move(job);
    out.unread_restraint_line = eng::editor_read_state().Unread_Restraint_Line;
    out.unread_restraint_text = eng::editor_read_state().Unread_Restraint_Text;
    out.unread_plot_line = eng::editor_read_state().Unread_Plot_Line;
    out.unread_plot_text = eng::editor_read_state().Unread_Plot_Text;
    for (const auto& [pattern, name] : eng::editor_read_state().Missing_Data_Files)
        out.missing_data += "\nPattern " + std::to_string(pattern) + ": " + name;
    eng::editor_read_state().Missing_Data_Files.clear();
    return out;
}

// The warning of data files not found: the job is read, the file names are
// the user's to set (Patterns dialog).
void warn_missing_data(const std::string& file, const std::string& missing) {
    if (missing.empty()) return;
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1,
                     "The control file " + file +
                         " names data files that were found neither beside it nor in the current directory:" +
                         missing + "\nThe job is read; set its data files in the Patterns dialog.",
                     "Warning Message");
}

// The warning of a linear-restraint line that could not be read: the job is
// open without restraints, and a Save would write it so.
void warn_unread_restraints(const std::string& file, const Read_Result& r) {
    if (r.unread_restraint_line < 1) return;
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1,
                     "The linear restraint on line " + std::to_string(r.unread_restraint_line) +
                         " of the control file " + file + " cannot be read:\n" + r.unread_restraint_text +
                         "\nThe job is read without its linear restraints: a Save would write none.",
                     "Warning Message");
}

// The warning of a plot-range line that could not be read: the job holds
// the range of the first pattern's scan, and a Save would write that range.
void warn_unread_plot_range(const std::string& file, const Read_Result& r, const eng::Engine_Job& job) {
    if (r.unread_plot_line < 1) return;
    const auto& run = job.state.r.run;
    const auto plot = static_cast<std::size_t>(std::clamp(run.Pattern_To_Plot, 1, eng::NPATT) - 1);
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1,
                     "The plot range on line " + std::to_string(r.unread_plot_line) + " of the control file " + file +
                         " cannot be read:\n" + r.unread_plot_text + "\nThe job is read with the range " +
                         trimmed(core::fmt_fixed(run.Plot_Low[plot], 12, 3)) + " to " +
                         trimmed(core::fmt_fixed(run.Plot_High[plot], 12, 3)) +
                         " of the pattern's scan: a Save would write that range.",
                     "Warning Message");
}

// The lines a read passed over, as the warnings named them.
std::vector<std::string> lines_not_read(const Read_Result& r) {
    std::vector<std::string> out;
    if (r.unread_restraint_line > 0)
        out.push_back("line " + std::to_string(r.unread_restraint_line) + " (a linear restraint): " +
                      r.unread_restraint_text);
    if (r.unread_plot_line > 0)
        out.push_back("line " + std::to_string(r.unread_plot_line) + " (the plot range): " + r.unread_plot_text);
    return out;
}

// A job as a save would write it, and what the control-file reader makes
// of those lines.
struct Read_Back {
    // What the reader refuses and where; empty when it takes the lines (or
    // when they cannot be made: the write then reports its own failure).
    std::string refusal;
    // The job read back from the lines, in the form the editor holds, when
    // its own save would write other lines: the reader ties, clears or
    // ticks codes as it reads (a tie of the cell, VARY lines, the codes of a
    // kind of line it does not read), so that a second save would not give
    // the first one's bytes. Null when the save is a fixpoint.
    std::unique_ptr<eng::Engine_Job> job;
    // What the numbering of a job without automatic numbering changed
    // (gaps closed up, a count above the highest number).
    eng::Numbering_Notes notes;
};

// The writer's lines of a copy of job, prepared as a save prepares it;
// empty when the steps are refused or a value does not fit.
std::vector<std::string> save_lines(const eng::Engine_Job& job, eng::Numbering_Notes& notes) {
    auto probe = std::make_unique<eng::Engine_Job>();
    probe->dims = job.dims;
    probe->arrays = job.arrays;
    probe->Arrays_Allocated = job.Arrays_Allocated;
    probe->state = job.state;
    core::Init_Line_Reader();
    eng::Numbering_Notes these;
    if (!eng::Prepare_Job_For_Write(*probe, these)) return {};
    notes.closed_up = notes.closed_up || these.closed_up;
    if (notes.count_above_codes == 0) notes.count_above_codes = these.count_above_codes;
    eng::Pcr_Writer_Context lines = eng::Pcr_File_Lines(*probe, eng::Pcr_Write_Mode::Held_Job);
    if (lines.overflow) return {};
    return std::move(lines.lines);
}

// The lines read by the control-file reader from a scratch file, with the
// job's code so that names in them are looked for where the file will be:
// the job read (the editor's form), or null with the refusal; null with no
// refusal when the scratch file cannot be made.
std::unique_ptr<eng::Engine_Job> read_lines(const std::vector<std::string>& lines, const std::string& code,
                                            std::string& refusal) {
    std::string scratch = (std::filesystem::temp_directory_path() / "ctlcraft-check-XXXXXX").string();
    const int fd = ::mkstemp(scratch.data());
    if (fd < 0) return {};
    {
        std::string bytes;
        for (const std::string& l : lines) bytes += l + "\n";
        const bool whole = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        if (!whole) {
            ::unlink(scratch.c_str());
            return {};
        }
    }
    auto& ses = eng::engine_session();
    const eng::Job_Files saved = ses.files;
    ses.error.clear();
    core::Init_Line_Reader();
    ses.files.Control_Code = code;
    eng::editor_read_state().Editor_Read = true;
    eng::editor_read_state().Missing_Data_Files.clear();
    core::unit_close(eng::Pcr_Unit);
    std::unique_ptr<eng::Engine_Job> reread;
    if (core::unit_open(eng::Pcr_Unit, scratch, core::Open_Status::Old, core::Open_Action::Read) == 0) {
        reread = std::make_unique<eng::Engine_Job>();
        eng::Read_Pcr_File(*reread);
        core::unit_close(eng::Pcr_Unit);
        if (ses.error.Engine_Error_Flag) refusal = trimmed(ses.error.Engine_Error_Message);
        else if (core::line_reader_state().Status != 0) refusal = reader_message();
        if (refusal.empty()) eng::Finish_Job_After_Read(*reread);
        if (core::line_reader_state().Status != 0) reread.reset();
    }
    ::unlink(scratch.c_str());
    ses.error.clear();
    ses.files = saved;
    eng::editor_read_state().Missing_Data_Files.clear();
    core::Init_Line_Reader();
    return reread;
}

// The job as it would be written, read back: refused, a fixpoint, or the
// job read back from a save whose own save differs (at most three rounds:
// each one leaves what the reader changes in the lines).
Read_Back read_back(const eng::Engine_Job& job, const std::string& code) {
    Read_Back out;
    std::vector<std::string> lines = save_lines(job, out.notes);
    if (lines.empty()) return out;
    std::unique_ptr<eng::Engine_Job> held;
    for (int round = 0; round < 3; ++round) {
        std::unique_ptr<eng::Engine_Job> reread = read_lines(lines, code, out.refusal);
        if (!reread) break;
        std::vector<std::string> again = save_lines(*reread, out.notes);
        if (again.empty() || again == lines) break;
        held = std::move(reread);
        lines = std::move(again);
    }
    if (out.refusal.empty()) out.job = std::move(held);
    return out;
}

// The directory part of a selected name (up to its last separator) and the
// code it gives.
std::string directory_of(const std::string& name) {
    const std::size_t s = name.find_last_of(editor().settings.separator);
    return s == std::string::npos ? std::string() : name.substr(0, s);
}

void empty_job(eng::Engine_Job& job) {
    job.state.kept.header.NPATT = 0;
    job.state.kept.header.Title = "COMM ";
    job.state.kept.header.Single_Pattern_Layout = true;
    job.state.kept.header.Aut = 1;
    job.state.r.run.Nph = 0;
    job.state.r.run.Pcr = 1;
}

}  // namespace

Editor& editor() {
    static Editor e = [] {
        Editor x;
        x.job = std::make_unique<engine::Engine_Job>();
        empty_job(*x.job);
        return x;
    }();
    return e;
}

std::string Job_Code() { return trimmed(engine::engine_session().files.Control_Code); }

void Set_Job_Code(std::string_view code) { engine::engine_session().files.Control_Code = trimmed(code); }

std::string Code_From_Argument(std::string_view argument) {
    std::string a = trimmed(argument);
    if (a.size() >= 4) {
        std::string ext = a.substr(a.size() - 4);
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (ext == ".pcr") a.resize(a.size() - 4);
    }
    return a;
}

File_Stamp Stamp_Of(const std::string& file) { return gui::IOsFileInfo(file); }

bool Stamp_Changed(const File_Stamp& recorded, const File_Stamp& now) {
    if (now[0] < 1 || recorded[0] < 1) return false;
    for (std::size_t k = 1; k < 7; ++k)
        if (now[k] != recorded[k]) return now[k] > recorded[k];
    return now[0] != recorded[0];
}

bool Write_Job_File(const std::string& code) {
    catch_engine_lines();
    engine_lines().clear();
    Editor& ed = editor();
    auto& ses = eng::engine_session();
    const std::string target = code + ".pcr";
    // An imported job's first save over an existing file of its stem.
    if (!ed.Confirm_Overwrite_Code.empty() && code == ed.Confirm_Overwrite_Code) {
        if (core::file_exists(target)) {
            gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 2,
                             "The file " + target + " exists already.\nReplace it with the imported job?", "Ctlcraft");
            if (gui::Last_Box_Button() != 1) return false;
        }
        ed.Confirm_Overwrite_Code.clear();
    }
    // The job's own file changed on disk since the job was read from it or
    // written to it: another program's edits would be lost unasked.
    if (code == ed.loaded_code && Stamp_Changed(ed.Job_File_Stamp, Stamp_Of(target))) {
        gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 2,
                         "The file " + target + " was changed on disk since the job was read from it.\n"
                         "Replace it with the job being edited? The changes made to the file are then lost.",
                         "Ctlcraft");
        if (gui::Last_Box_Button() != 1) return false;
    }
    const std::string saved_code = ses.files.Control_Code;
    // The files the job names, named from the folder the job is written to
    // (Save, Save As); the job keeps them so when it moves there. A name
    // that its field cannot hold refuses the write.
    const std::vector<Named_File> named = Named_Files_Of(*ed.job, ses.files);
    const Held_Names held = Take_Names(named);
    std::string unfit;
    const Held_Names moved = Names_For_Folder(named, trimmed(saved_code), code, unfit);
    if (!unfit.empty()) {
        error_box("The job was not saved in " + target + ":\n" + unfit + "\nThe file " + target +
                  (core::file_exists(target) ? " is as it was." : " is not written."));
        return false;
    }
    // The names as the new file gives them, also for the reader's checks
    // (each file is looked for from the new folder).
    Put_Names(named, moved);
    ses.files.Control_Code = code;
    Read_Back back = read_back(*ed.job, code);
    ses.files.Control_Code = saved_code;
    Put_Names(named, held);
    // A job the engine's reader would refuse (a contribution without its
    // half-widths or its cell, say) is written only when the user wants it.
    if (!back.refusal.empty()) {
        gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Exclamation, 2,
                         "The control-file reader would refuse the job as it stands:\n" + back.refusal +
                             "\nSave it in " + target + " anyway?",
                         "Ctlcraft");
        if (gui::Last_Box_Button() != 1) return false;
    }
    // The job the file gives when read is the one saved, and held from now
    // on once saved, so that the next save writes the same bytes (and
    // kesref refines what the editor shows).
    eng::Engine_Job& saving = back.job ? *back.job : *ed.job;
    // The writer's steps and its replacement write: the job keeps the form
    // the editor holds, and a failure leaves the old file whole.
    core::unit_close(eng::Pcr_Unit);
    ses.files.Control_Code = code;
    Put_Names(named, moved);
    core::Init_Line_Reader();
    const eng::Editor_Save_Result r = eng::Save_Editor_Job(saving, target);
    ses.files.Control_Code = saved_code;
    Put_Names(Named_Files_Of(*ed.job, ses.files), held);
    ed.Written_Names = moved;
    if (r.diverted) {
        // Values too large for their fields went to code.new: not a save.
        error_box("The job was not saved in " + target + ": some values are too large for their fields.\nThe job was written to " +
                  r.file + " instead.\nThe file " + target + " is as it was.");
        return false;
    }
    if (!r.saved) {
        // The writer's own failure names the file, the system's reason (the
        // directory when it refused) and whether the old file is kept; a
        // refusal before the writer (the constraints) leaves the file unread.
        // The writer's whole text when the failure is its own (its message
        // line may be cut); a refusal before it (the constraints) has only
        // the line reader's lines.
        std::string writer = eng::Pcr_Write_Failure();
        const auto& lr = core::line_reader_state();
        if (lr.Message_Count < 1 || writer.rfind(std::string(core::trim_right(lr.Message_Lines[0])), 0) != 0)
            writer.clear();
        error_box("The job was not saved in " + target + ":\n" + (writer.empty() ? reader_message() : writer) +
                  (writer.empty() && core::file_exists(target) ? "\nThe file is as it was." : ""));
        return false;
    }
    if (back.job) ed.job = std::move(back.job);
    // Without automatic numbering the refinement varies parameters 1 to the
    // count as numbered: the user is told that numbers or the count changed.
    const int count = ed.job->state.r.run.Refined_Parameter_Count;
    const int above = back.notes.count_above_codes > 0 ? back.notes.count_above_codes : r.count_above_codes;
    std::string told;
    if (r.numbers_closed_up || back.notes.closed_up)
        told += "\nIts parameter numbers had gaps: the save in " + target +
                " closed them up, so that the refinement varies parameters 1 to " + std::to_string(count) +
                " without a hole. Some parameters are written with other numbers than they had; the limits and "
                "linear restraints follow them.";
    if (above > 0)
        told += "\nIts number of refined parameters, " + std::to_string(above) +
                ", was above the highest parameter number its codes carry (the refinement refuses such a job: a "
                "hole in the matrix): the save in " + target + " writes the number " + std::to_string(count) + ".";
    if (!told.empty())
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                         "The job has no automatic numbering (Aut 0)." + told, "Ctlcraft");
    return true;
}

namespace {

// An empty job in place of the current one, without a code: a new job the
// user edits (open) or no job at all (after Close); the window follows.
void install_empty_job(bool open) {
    Editor& ed = editor();
    auto job = std::make_unique<engine::Engine_Job>();
    empty_job(*job);
    ed.job = std::move(job);
    Set_Job_Code("");
    engine::engine_session().files.Data_Codes[0].clear();
    ed.Job_Saved = false;
    ed.New_Job_Flag = open;
    ed.Job_Edited = false;
    ed.Pcr_File_Stamp = {};
    ed.Job_File_Stamp = {};
    ed.Pcr_Read_Failed = false;
    ed.Lines_Not_Read.clear();
    ed.loaded_code.clear();
    ed.Confirm_Overwrite_Code.clear();
    ed.job_open = open;
    Set_Main_Buttons_State(open);
    Set_File_Menu_States(open);
    Show_Job_Summary();
    Show_Default_Picture();
}

}  // namespace

void New_Job() {
    if (!Confirm_Discard_Edits("starting a new job")) return;
    install_empty_job(true);
}

bool Load_Pcr_Job() {
    Editor& ed = editor();
    const std::string code = Job_Code();
    if (code.empty()) return false;
    const std::string file = code + ".pcr";
    if (!core::file_exists(file)) {
        error_box("The required input file wasn't found: " + file);
        return false;
    }
    const File_Stamp stamp = Stamp_Of(file);
    const bool own_file = ed.job_open && code == ed.loaded_code;
    Read_Result r = read_job(code, true);
    if (!r.job) {
        if (own_file) ed.Pcr_Read_Failed = true;
        error_box(r.error);
        return false;
    }
    ed.loaded_code = code;
    ed.Pcr_Read_Failed = false;
    ed.Confirm_Overwrite_Code.clear();
    ed.job = std::move(r.job);
    ed.Job_Saved = false;
    ed.New_Job_Flag = false;
    ed.Job_Edited = false;
    ed.Pcr_File_Stamp = stamp;
    ed.Job_File_Stamp = stamp;
    ed.Lines_Not_Read = lines_not_read(r);
    ed.job_open = true;
    Set_Main_Buttons_State(true);
    Set_File_Menu_States(true);
    Set_Editor_Menu_States();
    Show_Job_Summary();
    Draw_Main_Picture();
    warn_missing_data(file, r.missing_data);
    warn_unread_restraints(file, r);
    warn_unread_plot_range(file, r, *ed.job);
    return true;
}

void Open_Pcr_Dialog() {
    Editor& ed = editor();
    const std::string start = trimmed(ed.settings.last_directory) + ed.settings.separator + "*.pcr";
    const std::string name = gui::WSelectFile(Pcr_Filter, gui::Select_Open, Pcr_Title, start);
    if (gui::Last_Selector_Ok() != 1 || core::is_blank(name)) return;
    if (!Confirm_Discard_Edits("opening another control file")) return;
    const std::string chosen = trimmed(name);
    ed.settings.last_directory = directory_of(chosen);
    const std::string previous = Job_Code();
    Set_Job_Code(Code_From_Argument(chosen));
    // A file that cannot be read leaves the editor with the job it had.
    if (!Load_Pcr_Job()) Set_Job_Code(previous);
}

bool Reload_Pcr_File() {
    Editor& ed = editor();
    const std::string code = Job_Code();
    if (code.empty()) return false;
    Read_Result r = read_job(code, false);
    if (!r.job) {
        ed.Pcr_Read_Failed = true;
        error_box(r.error);
        return false;
    }
    ed.Pcr_Read_Failed = false;
    ed.loaded_code = code;
    ed.job = std::move(r.job);
    ed.Job_Saved = false;
    ed.Job_Edited = false;
    ed.Pcr_File_Stamp = ed.Job_File_Stamp = Stamp_Of(code + ".pcr");
    ed.Lines_Not_Read = lines_not_read(r);
    Set_File_Menu_States(true);
    Set_Editor_Menu_States();
    Show_Job_Summary();
    warn_missing_data(code + ".pcr", r.missing_data);
    warn_unread_restraints(code + ".pcr", r);
    warn_unread_plot_range(code + ".pcr", r, *ed.job);
    return true;
}

bool Save_Pcr() {
    Editor& ed = editor();
    std::string code = Job_Code();
    if (code.empty()) {
        const std::string last = trimmed(ed.settings.last_directory);
        const std::string start = last.empty() ? std::string() : last + ed.settings.separator;
        const std::string name = gui::WSelectFile(Pcr_Filter, gui::Select_Save, Pcr_Title, start);
        if (gui::Last_Selector_Ok() != 1 || core::is_blank(name)) return false;
        code = Code_From_Argument(name);
    }
    if (!Write_Job_File(code)) return false;
    Set_Job_Code(code);
    Put_Names(Named_Files_Of(*ed.job, engine::engine_session().files), ed.Written_Names);
    ed.loaded_code = code;
    ed.Pcr_Read_Failed = false;
    ed.Lines_Not_Read.clear();
    ed.Job_Saved = true;
    ed.Job_Edited = false;
    ed.Pcr_File_Stamp = ed.Job_File_Stamp = Stamp_Of(code + ".pcr");
    Show_Job_Summary();
    Set_Editor_Menu_States();
    return true;
}

bool Save_Pcr_As() {
    Editor& ed = editor();
    const std::string last = trimmed(ed.settings.last_directory);
    const std::string start = last.empty() ? std::string() : last + ed.settings.separator;
    const std::string name = gui::WSelectFile(Pcr_Filter, gui::Select_Save, Pcr_Title, start);
    bool written = false;
    // A cancelled selector writes nothing.
    if (gui::Last_Selector_Ok() == 1 && !core::is_blank(name)) {
        const std::string chosen = trimmed(name);
        ed.settings.last_directory = directory_of(chosen);
        const std::string code = Code_From_Argument(chosen);
        // A job in the one-pattern layout names no data file (kesref reads
        // the file of the control file's own name): written under another
        // name or into another folder it takes the layout with an NPATT
        // line, which names the file it ran on, found beside its old control
        // file.
        auto& files = engine::engine_session().files;
        auto& header = ed.job->state.kept.header;
        const std::string from = Job_Code();
        const bool names_none = header.NPATT == 1 && header.Single_Pattern_Layout &&
                                header.Title.compare(0, 4, "COMM") == 0 && !from.empty() && !trimmed(files.Data_Codes[0]).empty();
        const bool moves = names_none && (!Same_Folder(from, code) || fs_stem(from) != fs_stem(code));
        const std::string held_ext = files.Data_Extensions[0];
        if (moves) {
            header.Single_Pattern_Layout = false;
            if (trimmed(held_ext).empty())
                files.Data_Extensions[0] =
                    One_Pattern_Data_Extension(eng::Beside_Control_File(trimmed(files.Data_Codes[0]), from)).value_or("");
        }
        if (Write_Job_File(code)) {
            Set_Job_Code(code);
            Put_Names(Named_Files_Of(*ed.job, files), ed.Written_Names);
            ed.loaded_code = code;
            ed.Pcr_Read_Failed = false;
            ed.Lines_Not_Read.clear();
            ed.Job_Edited = false;
            ed.Pcr_File_Stamp = ed.Job_File_Stamp = Stamp_Of(code + ".pcr");
            written = true;
            // The lists of reflections named after the job are not named by
            // the file: under its new name or in its new folder the job
            // needs them there, under the new name.
            const bool moved = !Same_Folder(from, code) || fs_stem(from) != fs_stem(code);
            const std::vector<std::string> lists =
                moved && !from.empty() ? Lists_Named_After_The_Job(*ed.job, files, code) : std::vector<std::string>{};
            if (!lists.empty()) {
                std::string text;
                for (const std::string& l : lists) text += "\n" + l;
                std::error_code ec;
                const std::string folder = directory_of(code);
                std::string where = std::filesystem::absolute(folder.empty() ? "." : folder, ec).lexically_normal().string();
                if (where.size() > 1 && where.back() == '/') where.pop_back();
                gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                                 "Phases of the job read their reflections from a list named after the control file, "
                                 "which the file does not name. kesref, run on " + code +
                                     ".pcr in its folder, looks there (" + where +
                                     ") for the lists of the new name:" + text +
                                     "\nThe lists of the former name " + from + ".pcr are not copied.",
                                 "Ctlcraft");
            }
            if (moves)
                gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Information, 1,
                                 "The job was read from a file that names no data file (kesref reads the one of the "
                                 "control file's own name).\nIts new file " + code + ".pcr names the data file " +
                                     trimmed(files.Data_Codes[0]) + trimmed(files.Data_Extensions[0]) +
                                     ": it is written with an NPATT line for its one pattern.",
                                 "Ctlcraft");
        } else if (moves) {
            header.Single_Pattern_Layout = true;
            files.Data_Extensions[0] = held_ext;
        }
    }
    Show_Job_Summary();
    Set_Editor_Menu_States();
    return written;
}

void Close_Job() {
    // A job read without some of its lines is written only when the user
    // says so. Any other job not saved, or changed since its save, is
    // written first (with no code the user is asked for a name, and the
    // close goes on without one); a write that fails keeps the job open, so
    // that it can be saved elsewhere.
    switch (Ask_Before_Writing_Incomplete_Job("closing it")) {
        case Incomplete_Job_Answer::Saved:
        case Incomplete_Job_Answer::Not_Saved: install_empty_job(false); return;
        case Incomplete_Job_Answer::Cancelled: return;
        case Incomplete_Job_Answer::Not_Asked: break;
    }
    if (Job_Needs_Write()) {
        const bool named = !Job_Code().empty();
        if (!Save_Pcr() && named) return;
    }
    install_empty_job(false);
}

void Edit_Unsaved_Pcr() {
    Editor& ed = editor();
    // The scratch copy is deleted once viewed: a file of that name that the
    // editor did not make (the job's own control file among them) is never
    // written over nor deleted.
    if (core::file_exists("Unsaved.pcr")) {
        error_box("The file Unsaved.pcr exists already in the current directory " + gui::IOsDirName() +
                  ".\nThe scratch copy of the job would replace it and delete it afterwards: it is kept, and the "
                  "job is not shown.\nRename or move that file to view the job as a save would write it.");
        return;
    }
    if (!Write_Job_File("Unsaved")) return;
    if (core::is_blank(ed.settings.editor)) {
        const int child = gui::WindowOpenChild("External Ctlcraft Text Editor");
        gui::WEditFile("Unsaved.pcr");
        for (;;) {
            const gui::Message m = gui::Get_Message();
            if (m.kind == gui::Message_Kind::Close_Request && m.window == child) break;
        }
        gui::WindowCloseChild(child);
    } else {
        std::vector<std::string> argv = gui::Command_Words(ed.settings.editor);
        argv.emplace_back("Unsaved.pcr");
        Start_Program(argv, true);
    }
    gui::IOsDeleteFile("Unsaved.pcr");
}

bool Job_Needs_Write() {
    const Editor& ed = editor();
    return ed.job_open && (!ed.Job_Saved || ed.Job_Edited) && !ed.Pcr_Read_Failed && ed.Lines_Not_Read.empty();
}

Incomplete_Job_Answer Ask_Before_Writing_Incomplete_Job(std::string_view action) {
    const Editor& ed = editor();
    if (!ed.job_open || ed.Lines_Not_Read.empty() || ed.Pcr_Read_Failed) return Incomplete_Job_Answer::Not_Asked;
    const std::string file = Job_Code() + ".pcr";
    std::string lines;
    for (const std::string& l : ed.Lines_Not_Read) lines += "\n" + l;
    gui::WMessageBox(gui::Box_Buttons::Yes_No_Cancel, gui::Box_Icon::Question, 3,
                     "The job was read from " + file + " without some of its lines:" + lines +
                         "\nSave it before " + std::string(action) + "? The file is then written without them, "
                         "as the warning on opening said.\nYes saves it, No leaves " + file +
                         " as it is (nothing is written), Cancel goes back to the job.",
                     "Ctlcraft");
    switch (gui::Last_Box_Button()) {
        case 1: return Save_Pcr() ? Incomplete_Job_Answer::Saved : Incomplete_Job_Answer::Cancelled;
        case 2: return Incomplete_Job_Answer::Not_Saved;
        default: return Incomplete_Job_Answer::Cancelled;
    }
}

bool Confirm_Discard_Edits(std::string_view action) {
    const Editor& ed = editor();
    if (!ed.job_open || !ed.Job_Edited) return true;
    const std::string code = Job_Code();
    const std::string name = code.empty() ? std::string("The new job") : "The job " + code + ".pcr";
    // One question: Yes saves, No discards, Cancel goes back to the job.
    gui::WMessageBox(gui::Box_Buttons::Yes_No_Cancel, gui::Box_Icon::Question, 1,
                     name + " holds changes that are not saved.\nSave them before " + std::string(action) +
                         "?\nYes saves them, No discards them, Cancel goes back to the job.",
                     "Ctlcraft");
    switch (gui::Last_Box_Button()) {
        case 1: return Save_Pcr();
        case 2: return true;
        default: return false;
    }
}

void Check_Pcr_Modified() {
    Editor& ed = editor();
    const std::string code = Job_Code();
    if (code.empty()) return;
    const File_Stamp now = Stamp_Of(code + ".pcr");
    // A time that moves backwards (a file restored) is not reported.
    if (!Stamp_Changed(ed.Pcr_File_Stamp, now)) return;
    ed.Pcr_File_Stamp = now;  // asked once per change, whatever the answer
    gui::WMessageBox(gui::Box_Buttons::Yes_No, gui::Box_Icon::Question, 1,
                     "The PCR File was modified by external program\nRe-load PCR File?", "");
    if (gui::Last_Box_Button() == 1 && Load_Pcr_Job()) ed.Pcr_File_Stamp = Stamp_Of(code + ".pcr");
}

}  // namespace kestrel::ctlcraft
