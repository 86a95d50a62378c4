// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog that prepares a pair-distribution job: a structure typed into
// three texts or imported from a CIF, gni, control or SHELX file, the job's
// parameters and radiation, saved as a gni job file and, on "Run Radialsum",
// handed to the caller to run. The texts and parameters live as long as the
// program, so the dialog reopens with the last job.
#include <cmath>

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/formats/structure_file.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "plot/overlays.hpp"
#include "shell/dispatch.hpp"
#include "shell/pdf_job.hpp"

namespace kestrel::tracewell {

namespace {

using gui::Field_Kind;

constexpr int Import_Cif = 1452, Import_Gni = 1681, Import_Pcr = 1685, Import_Shelx = 1686;
constexpr int Cell_Text = 1709, Group_Text = 1373, Neutrons_Button = 1700, Xrays_Button = 1701;
constexpr int Atoms_Text = 1687, Output_Name = 1707, Save_Button = 1706, Run_Button = 1708, Cancel_Button = 2;
// Rmin, Rmax, Rstep, Qmax, Qdamp, Qbroad, linear and quadratic sharpening.
constexpr int Parameter_Fields[8] = {1689, 1691, 1693, 1695, 1697, 1699, 1703, 1705};

// What the dialog keeps between openings.
struct Pdf_Dialog_State {
    Pdf_Job Job;
    Atoms_Panel Texts;          // as last saved or filled
    std::string Output = "PDF_GNI_File.gni";
};
Pdf_Dialog_State& dialog_state() {
    static Pdf_Dialog_State s;
    return s;
}

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

struct Import_Row {
    int button;
    const char* title;
    const char* filter;
    const char* mode;
    const char* no_atoms;
};
constexpr Import_Row import_rows[] = {
    {Import_Cif, "Import a CIF to a GNI file", "Select a CIF file (*.cif)|*.cif|", "CIF",
     "The number of atoms is zero!, Check the CIF file "},
    {Import_Gni, "Import a GNI file", "Select a GNI file (*.gni)|*.gni|", "GNI",
     "The number of atoms is zero!, Check the GNI file "},
    {Import_Pcr, "Import a PCR file", "Select a PCR file (*.pcr)|*.pcr|", "PCR",
     "The number of atoms is zero!, Check the PCR file "},
    {Import_Shelx, "Import a SHELX file", "Select a SHELX file (*.res,*.inp)|*.res;*.inp|", "SHX",
     "The number of atoms is zero!, Check the SHELX file "},
};

float* parameter(Pdf_Job& j, int k) {
    float* p[8] = {&j.Rmin, &j.Rmax, &j.Rstep, &j.Qmax, &j.Qdamp, &j.Qbroad, &j.Sharp_Linear, &j.Sharp_Quadratic};
    return p[k];
}

void register_dialog() {
    gui::Dialog_Resource r{Pdf_Job_Dialog_Id, "Preparation of a GNI file appropriate for Radialsum", {}};
    auto& f = r.fields;
    f.push_back({Import_Cif, Field_Kind::Push_Button, "Import Cif"});
    f.push_back({Import_Gni, Field_Kind::Push_Button, "Import GNI"});
    f.push_back({Import_Pcr, Field_Kind::Push_Button, "Import PCR"});
    f.push_back({Import_Shelx, Field_Kind::Push_Button, "Import SHELX"});
    f.push_back({Cell_Text, Field_Kind::String, "Cell parameters"});
    f.push_back({Group_Text, Field_Kind::String, "Space Group:"});
    f.push_back({Neutrons_Button, Field_Kind::Radio_Button, "Neutrons", 1});
    f.push_back({Xrays_Button, Field_Kind::Radio_Button, "X-rays", 1});
    gui::Dialog_Field atoms{Atoms_Text, Field_Kind::Text_Box,
                            "Atoms window.        Enter atom strings as:     Label     Species       x/a     y/b"
                            "     z/c     Biso    Occ"};
    atoms.fixed_pitch = true;
    atoms.font_points = 11;
    f.push_back(atoms);
    const char* labels[8] = {"Rmin", "Rmax", "Rstep", "Qmax", "Qdamp", "Qbroad", "Sharpening (linear)",
                             "Sharpening (quadratic)"};
    for (int k = 0; k < 8; ++k) f.push_back({Parameter_Fields[k], Field_Kind::Real, labels[k]});
    f.push_back({Output_Name, Field_Kind::String, "Name of the output GNI file"});
    f.push_back({Save_Button, Field_Kind::Push_Button, "Save GNI"});
    f.push_back({Run_Button, Field_Kind::Push_Button, "Run Radialsum"});
    f.push_back({Cancel_Button, Field_Kind::Push_Button, "Cancel"});
    gui::Register_Dialog(r);
}

// Puts the three texts, without their trailing blanks, into their fields.
void put_texts(const Atoms_Panel& t) {
    gui::WDialogPutString(Cell_Text, core::trim_right(t.cell));
    gui::WDialogPutString(Group_Text, core::trim_right(t.group));
    gui::WDialogPutString(Atoms_Text, core::trim_right(t.atoms));
}

void put_parameters(const Pdf_Job& j) {
    Pdf_Job copy = j;
    for (int k = 0; k < 8; ++k) gui::WDialogPutReal(Parameter_Fields[k], *parameter(copy, k), "(F10.4)");
}

// An import button: the selector (its directory made current), the reader
// in the button's mode, and the panel refilled from what it read.
void import_structure(const Import_Row& row) {
    Pdf_Dialog_State& s = dialog_state();
    s.Job.Imported = true;
    const std::string chosen =
        gui::WSelectFile(row.filter, gui::Select_Open | gui::Select_Change_Dir, row.title, s.Job.Import_File);
    if (gui::Last_Selector_Ok() == 0 || core::is_blank(chosen)) return;
    s.Job.Import_File = trimmed(chosen);
    formats::Clear_Format_Error();
    formats::Read_Structure_File(s.Job.Import_File, s.Job.Cell, s.Job.Group, s.Job.Atoms, row.mode);
    if (formats::Format_Error_Flag() || s.Job.Atoms.Num_Atoms < 1) {
        const std::string why = trimmed(formats::Format_Error_Message());
        formats::Error_Message(formats::Format_Error_Flag() && !why.empty() ? why : std::string(row.no_atoms));
        return;
    }
    s.Texts = Fill_Atoms_Panel(s.Job.Cell, s.Job.Group, s.Job.Atoms);
    put_texts(s.Texts);
}

// Save GNI or Run Radialsum: the fields read back, the structure built from
// the texts and the job file written. False (the dialog stays) when the
// texts cannot be read or the file cannot be written.
bool save_job() {
    Pdf_Dialog_State& s = dialog_state();
    Pdf_Job& j = s.Job;
    for (int k = 0; k < 8; ++k) {
        const double v = gui::WDialogGetReal(Parameter_Fields[k]);
        *parameter(j, k) = std::isfinite(v) ? static_cast<float>(v) : 0.0f;
    }
    s.Output = trimmed(gui::WDialogGetString(Output_Name)).substr(0, 132);
    j.Radiation = gui::WDialogGetRadioButton(Neutrons_Button) == 2 ? 2 : 1;
    s.Texts.cell = gui::WDialogGetString(Cell_Text);
    s.Texts.group = gui::WDialogGetString(Group_Text);
    s.Texts.atoms = gui::WDialogGetString(Atoms_Text);
    if (!Read_Atoms_Panel(s.Texts, j)) {
        formats::Error_Message("Error reading the atoms panel!");
        return false;
    }
    if (s.Output.empty()) {
        formats::Error_Message("Give the name of the output GNI file");
        return false;
    }
    std::string message;
    if (!Write_Pdf_Job_File(s.Output, j, message)) {
        formats::Error_Message(message);
        return false;
    }
    return true;
}

}  // namespace

void Reset_Pdf_Dialog() { dialog_state() = Pdf_Dialog_State{}; }

void Write_Gni_From_Atoms(std::string& name, int& run_flag) {
    name.clear();
    run_flag = 0;
    register_dialog();
    Pdf_Dialog_State& s = dialog_state();
    gui::WDialogLoad(Pdf_Job_Dialog_Id);
    gui::WDialogPutRadioButton(Neutrons_Button);
    put_parameters(Pdf_Job{});
    gui::WDialogPutString(Output_Name, "PDF_GNI_File.gni");
    if (!core::is_blank(s.Texts.cell) && !core::is_blank(s.Texts.group) && !core::is_blank(s.Texts.atoms)) {
        put_texts(Fill_Atoms_Panel(s.Job.Cell, s.Job.Group, s.Job.Atoms));
        put_parameters(s.Job);
        gui::WDialogPutString(Output_Name, s.Output);
        gui::WDialogPutRadioButton(s.Job.Radiation == 2 ? Xrays_Button : Neutrons_Button);
    }
    // The imported title holds for this opening only.
    s.Job.Imported = false;
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modeless);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        gui::WDialogSelect(Pdf_Job_Dialog_Id);
        if (Main_Window_Expose(m)) {
            Refresh_Plot_Overlays();
            continue;
        }
        if (m.window != Pdf_Job_Dialog_Id) continue;
        const int button = m.kind == gui::Message_Kind::Close_Request ? Cancel_Button
                           : m.kind == gui::Message_Kind::Push_Button ? m.value1
                                                                      : 0;
        if (button == Cancel_Button) break;
        for (const Import_Row& row : import_rows)
            if (button == row.button) import_structure(row);
        if ((button == Save_Button || button == Run_Button) && save_job()) {
            name = s.Output;
            if (button == Run_Button) run_flag = -1;
            break;
        }
    }
    gui::WDialogSelect(Pdf_Job_Dialog_Id);
    gui::WDialogUnload();
}

}  // namespace kestrel::tracewell
