// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/loaders.hpp"
#include "files/profile_import.hpp"

#include <algorithm>
#include <array>
#include <cstdio>

#include "files/open_prf.hpp"
#include "files/prf_reader.hpp"
#include "files/recent.hpp"
#include "files/startup.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/gui/sys.hpp"
#include "kestrel/instrument/pattern_import.hpp"
#include "plot/plot_fault.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/records.hpp"
#include "shell/axis_legends.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {

namespace {

// Loads measured data files into the shared profile store. Open_File_By_Extension sends a name to
// the right loader; Load_Data_Files settles the file list and one format for all of it, then
// imports, checks and accepts file after file. new_slot raises Profile_Count before a profile is
// known to be good, and a refusal lowers it again, which works only because the slot being filled
// is the last one. Slots count from 1, while the flag and format-name tables are indexed from 0.
// The format last used is remembered as the dialog's next preselection.
constexpr std::string_view Full_Store = "The maximum number of profiles has been attained!";
constexpr char Cr = '\r';

// The format name as the importer takes it, blank-padded to 15 characters.
std::string format_name(int code) {
    // code must lie in 1 to 14: it is used as an index without a check, and 0, the answer for no
    // format, would index before the table.
    return core::fixed(Data_Format_Names[static_cast<std::size_t>(code - 1)], 15);
}

void register_format_dialog() {
    static constexpr std::array<std::string_view, 14> labels = {"Free Format (Inst. 0)",
                                                                "K5M, K4T (Inst. 3)",
                                                                "NLS (Inst. 4)",
                                                                "M3X, NewK5M, K4T (Inst. 5)",
                                                                "K8H, H9Z, M5Y (Inst. 6)",
                                                                "Old: K7R (Inst. 1)",
                                                                "DMC, HRPT PSI (Inst.8)",
                                                                "SOCABIM (Inst. 9)",
                                                                "XYSIGMA (Inst. 10)",
                                                                "GSAS (CW)",
                                                                "GSAS (TOF)  (Inst. 12)",
                                                                "PANALYTICAL (Inst. 13)",
                                                                "Variable Time (Inst. 11)",
                                                                "ISIS (Inst. 14)"};
    gui::Dialog_Resource d{Data_Format_Dialog, "Format of the data file", {}};
    d.fields.push_back({Format_Group_Box, gui::Field_Kind::Group_Box, "Format of data file:"});
    // Button identifiers run on from Format_Radio_First in label order, so position i stands for
    // code i + 1. "PANALYTICAL" is at position 11 and so is code 12, the one format_of_extension
    // returns for .XRDML; reordering the labels would break that match.
    for (std::size_t i = 0; i < labels.size(); ++i)
        d.fields.push_back({Format_Radio_First + static_cast<int>(i), gui::Field_Kind::Radio_Button,
                            std::string(labels[i]), 1});
    d.fields.push_back({Format_Ok_Button, gui::Field_Kind::Push_Button, "OK"});
    d.fields.push_back({Format_Cancel_Button, gui::Field_Kind::Push_Button, "Cancel"});
    gui::Register_Dialog(d);
}

// The next slot, emptied for a new profile; 0 (with the store's message)
// when the store is full.
int new_slot() {
    Profile_Store& s = Store();
    if (s.Profile_Count + 1 > Max_Profiles) {
        formats::Error_Message(Full_Store);
        return 0;
    }
    s.Profile_Count += 1;
    const int n = s.Profile_Count;
    // A refused profile leaves its contents in the slot when the count is lowered, so the slot is
    // cleared on reuse.
    s.Pattern(n) = instrument::Diffraction_Pattern{};
    Clear_Prf_Data(s.Record(n));
    s.Rietveld_Flag[static_cast<std::size_t>(n - 1)] = false;
    return n;
}

// The checks of a read pattern: empty when it is usable, else the reason.
std::string range_fault(const instrument::Diffraction_Pattern& p) {
    if (p.xmin >= p.xmax) return "xmin value >= xmax value";
    // append_banks compares this exact text to choose its message, so the two must change
    // together.
    if (p.npts < 1) return "npts<1";
    // The size is tested before x is indexed: with npts 5 and only three x values, the second half
    // is not evaluated. The npts test above keeps npts - 1 from going below zero.
    if (p.x.size() < static_cast<std::size_t>(p.npts) ||
        p.x.front() >= p.x[static_cast<std::size_t>(p.npts - 1)])
        return "x(1)>=x(npts)";
    return {};
}

// A profile that carries a calculated profile: values 2 to 10 of it (as many
// of them as there are points) summing to more than 1e-4.
bool has_calculated_profile(const instrument::Diffraction_Pattern& p) {
    if (!p.calc_allocated) return false;
    // The smallest of the three limits keeps the index inside y_calc. With one point last is 1,
    // the loop does not run, and the profile counts as having no calculated curve.
    const std::size_t last =
        std::min({std::size_t{10}, static_cast<std::size_t>(std::max(p.npts, 0)), p.y_calc.size()});
    double sum = 0.0;
    for (std::size_t i = 1; i < last; ++i) sum += p.y_calc[i];
    return sum > 0.0001;
}

std::string upper(std::string_view s) {
    return core::Upper_Case(s);
}

// The format implied by an extension (upper case); 0 when it implies none.
int format_of_extension(std::string_view list) {
    // The list may hold several names, and the last dot belongs to the last extension in it:
    // "a.dat" followed by "b.xye" gives .XYE, so code 9 is used for both files.
    const std::size_t dot = list.rfind('.');
    if (dot == std::string_view::npos) return 0;
    const std::string ext = upper(core::trim_right(list.substr(dot)));
    if (ext == ".CSV" || ext == ".UDF" || ext == ".JCP" || ext == ".XRDML") return 12;
    if (ext == ".XY" || ext == ".XYS" || ext == ".XYE") return 9;
    if (ext == ".UXD") return 8;
    if (ext == ".SIM") return 1;
    return 0;
}

// Fills the record of an accepted profile in slot n and passes it through the
// conversion; false (slot given up) when the conversion refuses it.
bool accept_profile(int n, int code, const std::string& name, const std::string& dir,
                    const std::string& path) {
    Profile_Store& s = Store();
    auto& p = s.Pattern(n);
    // Makes the arrays agree with npts when the importer left them at another length.
    if (static_cast<std::size_t>(p.npts) != p.x.size()) Realloc_New_Profile_Arrays(p);
    Prf_Data& r = s.Record(n);
    Allocate_Empty_Reflections(r);
    r.File_Name = name;
    r.Directory = dir;
    r.Kind = "DATA";
    // Bank files and slots above 20 stay "DATA" even when they carry a calculated curve.
    if (code != Format_Isis && n <= 20 && has_calculated_profile(p)) {
        r.Kind = "RIETV";
        s.Rietveld_Flag[static_cast<std::size_t>(n - 1)] = true;
    }
    r.Format_Name = std::string(Data_Format_Names[static_cast<std::size_t>(code - 1)]);
    bool err = false;
    std::string message;
    // Runs after the kind and format name are filled in, since the conversion is handed the record
    // as well as the pattern.
    Convert_Xspace_Profiles(p, r, err, message);
    if (err) {
        formats::Error_Message(message);
        s.Rietveld_Flag[static_cast<std::size_t>(n - 1)] = false;
        // Gives the slot back here, so callers must not lower the count again when this returns
        // false.
        s.Profile_Count -= 1;
        return false;
    }
    Add_Recent_File(path);
    Update_Recent_Files();
    return true;
}

// The seven bank records of a multi-bank file, appended as profiles while
// the store has room; a refused bank is skipped.
void append_banks(std::array<instrument::Diffraction_Pattern, 7>& banks, int n_banks,
                  const std::string& name, const std::string& dir, const std::string& path) {
    Profile_Store& s = Store();
    for (int b = 0; b < n_banks; ++b) {
        const int n = new_slot();
        // new_slot has already shown the message; banks appended before the store filled up stay.
        if (n == 0) return;
        auto& p = s.Pattern(n);
        p = std::move(banks[static_cast<std::size_t>(b)]);
        // A moved-from pattern has no dependable contents, so the bank is set back to an empty
        // one.
        banks[static_cast<std::size_t>(b)] = instrument::Diffraction_Pattern{};
        // Set after the move, which would otherwise overwrite the name.
        core::assign_fixed(p.file_name, name);
        const std::string fault = range_fault(p);
        if (!fault.empty()) {
            formats::Error_Message(
                (fault == "npts<1" ? "ERROR in file: " : "ERROR Opening file: ") + name + Cr +
                fault);
            // The next bank takes the same slot number again.
            s.Profile_Count -= 1;
            continue;
        }
        accept_profile(n, Format_Isis, name, dir, path);
    }
}

}  // namespace

int& Data_Format_Code() {
    // Starts at 1 and lives for the whole run. Load_Data_Files also stores a format implied by an
    // extension here, so that one too is preselected next time.
    static int code = 1;
    return code;
}

int Ask_Data_Format() {
    register_format_dialog();
    gui::WDialogLoad(Data_Format_Dialog);
    // The clamp ensures that an existing button is selected, whatever was stored.
    const int code = std::clamp(Data_Format_Code(), 1, 14);
    gui::WDialogPutRadioButton(Format_Radio_First + code - 1);
    gui::WDialogShow(-1, -1, 0, gui::Dialog_Mode::Modal);
    const int button = gui::Dialog_Exit_Button();
    // The selection is read while the dialog is still loaded.
    const int chosen = gui::WDialogGetRadioButton(Format_Radio_First);
    gui::WDialogUnload();
    // Cancelling or closing returns 0 and leaves the remembered format unchanged.
    if (button != Format_Ok_Button || chosen < 1 || chosen > 14) return 0;
    Data_Format_Code() = chosen;
    return chosen;
}

std::string Choose_Data_Files(std::string_view filter, std::string_view title) {
    std::string path = gui::WSelectFile(filter, gui::Select_Open | gui::Select_Multiple, title);
    // A cancelled selection gives an empty string, which Load_Data_Files takes as the end of the
    // command.
    if (gui::Last_Selector_Ok() == 0) return {};
    return path;
}

void Load_Data_Files(std::string_view names) {
    Profile_Store& s = Store();
    const char sep = Configuration().Path_Separator;
    std::array<instrument::Diffraction_Pattern, 7> banks;
    // Compared at the end to tell whether this command added a profile and whether the store was
    // empty before it.
    const int entry_count = s.Profile_Count;

    std::string list(names);
    if (core::is_blank(list)) {
        list = Choose_Data_Files(
            "Input Data File "
            "|*.dat;*.xy;*.xys;*.xye;*.gr;*.uxd;*.sub;*.udf;*.csv;*.xrdml;*.bac;*.gsa;*.gss;*.sim|",
            "Select data files to open");
        if (core::is_blank(list)) return;
    }
    list = std::string(core::trim_right(list));
    while (!list.empty() && list.back() == '\0') list.pop_back();
    // The selector's directory and names: the directory joined to the names.
    if (const std::size_t nul = list.find('\0'); nul != std::string::npos)
        list = list.substr(0, nul) + sep + list.substr(nul + 1);

    // From here dir holds the directory, and list becomes a start character followed by names that
    // each have a NUL before them. The selection "/d", "a.xy", "b.xy", parted by NULs, is first
    // joined to "/d/a.xy", NUL, "b.xy"; then dir is "/d" and list is "/", NUL, "a.xy", NUL,
    // "b.xy". A single path takes the same form with one name.
    std::string dir;
    if (const std::size_t last = list.rfind(sep); last == std::string::npos) {
        dir = std::string(core::trim_right(gui::IOsDirName()));
        // Built with the count constructor because a "\0" literal would be taken as an empty
        // string and add nothing.
        list = std::string(1, '\0') + list;
    } else {
        dir = list.substr(0, last);
        list = std::string(1, sep) + '\0' + list.substr(last + 1);
    }

    // Asked once for the whole list; the dialog appears only when the extension implies no format,
    // as with .dat.
    int code = format_of_extension(list);
    if (code == 0) code = Ask_Data_Format();
    if (code == 0) return;
    Data_Format_Code() = code;
    const std::string format = format_name(code);

    // Names are taken from the end, so the last one gets the first free slot. Cutting the list at
    // the NUL just found removes that name and lets the loop end.
    for (std::size_t nul; (nul = list.rfind('\0')) != std::string::npos;) {
        const std::string name(core::trim(std::string_view(list).substr(nul + 1)));
        list.resize(nul);
        const std::string path = std::string(core::trim(dir)) + sep + name;

        if (code == Format_Isis) {
            // Tested before the import, so that a file is not read when not even one bank could be
            // stored.
            if (s.Profile_Count + 1 > Max_Profiles) {
                formats::Error_Message(Full_Store);
                break;
            }
            // Clears what the previous file left in banks that append_banks did not take.
            for (auto& b : banks) b = instrument::Diffraction_Pattern{};
            // Passed in as the room available; afterwards it is the number of banks to append.
            int n_banks = static_cast<int>(banks.size());
            instrument::Import_Xysigma_Layout(path, banks, n_banks, "ISIS");
            if (instrument::Pattern_Error()) {
                formats::Error_Message("ERROR in file: " + name + Cr +
                                       instrument::Pattern_Error_Message());
                // A bank file that fails is skipped and the remaining names go on, whereas a
                // failed import or range check of an ordinary file ends the loop below.
                continue;
            }
            append_banks(banks, n_banks, name, dir, path);
            continue;
        }

        const int n = new_slot();
        if (n == 0) break;
        auto& p = s.Pattern(n);
        Import_Profile_File(path, p, format);
        std::string fault;
        // An import error is reported ahead of the range check, which is made only when the import
        // succeeded.
        if (instrument::Pattern_Error())
            fault = "ERROR in file: " + name + Cr + Import_Error_Text(path);
        else if (const std::string r = range_fault(p); !r.empty())
            fault = "ERROR Opening file: " + name + Cr + r;
        if (!fault.empty()) {
            formats::Error_Message(fault);
            s.Profile_Count -= 1;
            break;
        }
        // A refusal by the conversion has already been reported and its slot given back, so the
        // loop simply goes on.
        accept_profile(n, code, name, dir, path);
    }

    // The last profile of this command keeps only the arrays it is drawn
    // with; a profile loaded before the command is left as it is.
    if (s.Profile_Count > entry_count) {
        const int last = s.Profile_Count;
        // The limit of 20 is the one accept_profile applies to profiles with a calculated curve.
        instrument::Free_Pattern_Arrays(s.Pattern(last), last <= 20 ? "RIETV" : "DATA");
    }
    // True only when an empty store received at least two profiles, whether from several files or
    // from the banks of one.
    s.Multi_On_Load = entry_count == 0 && s.Profile_Count > 1;
}

void Open_File_By_Extension(std::string_view file_name) {
    if (core::is_blank(file_name)) {
        formats::Error_Message("Bad name: len_trim=0");
        return;
    }
    const std::string_view trimmed = core::trim_right(file_name);
    const std::size_t dot = trimmed.rfind('.');
    if (dot == std::string_view::npos) {
        formats::Error_Message("Bad name: without extension");
        return;
    }
    // Holds the dot and at most nine characters after it, in the case the name was given.
    const std::string ext(trimmed.substr(dot, 10));
    // Matching is by exact spelling: ".dat" and ".DAT" are found, while ".Dat" ends at the
    // unknown-extension message.
    static constexpr std::array<std::string_view, 10> data_extensions = {
        ".dat", ".DAT", ".xy", ".xys", ".XY", ".XYS", ".bac", ".BAC", ".gss", ".GSS"};
    if (ext == ".buf" || ext == ".BUF") {
        Load_Buffer_File(trimmed);
        return;
    }
    if (std::find(data_extensions.begin(), data_extensions.end(), ext) != data_extensions.end()) {
        Load_Data_Files(trimmed);
        return;
    }
    if (ext != ".prf" && ext != ".PRF") {
        formats::Error_Message("Unknown file extension ");
        return;
    }

    // A profile file: the profile-file opener's road.
    Open_Prf_File(trimmed);
}

}  // namespace kestrel::tracewell
