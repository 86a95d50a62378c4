// SPDX-License-Identifier: GPL-3.0-or-later
// Dialog 102 and the control-file settings: the fill of the dialog from the
// settings, the check that reads it back (number lists split as GETNUM
// splits them), and the field changes the loop hands over (the propagation
// vector's count, the averaging box, the twin box and the domain spin with
// its grid rows).
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "gmergix.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/text_numbers.hpp"
#include "kestrel/core/text_state.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/menu.hpp"

namespace kestrel::gmergix {

namespace {

using mergix::Mat3;

// Values written under a format as one text (the first record).
std::string written(std::string_view format, const std::vector<double>& values) {
    const core::Format f(format);
    std::vector<core::Fmt_Value> v(values.begin(), values.end());
    std::vector<std::string> records;
    core::format_write(f, v, records);
    return records.empty() ? std::string() : records.front();
}

std::vector<double> rows_of(const Mat3<float>& m) {
    std::vector<double> v;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) v.push_back(m(i, j));
    return v;
}

Mat3<float> matrix_of(const std::vector<float>& v) {
    Mat3<float> m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = v[static_cast<std::size_t>(3 * i + j)];
    return m;
}

std::string cut(std::string_view text, std::size_t length) {
    return std::string(text.substr(0, std::min(length, text.size())));
}

std::string trimmed(std::string_view text) { return std::string(core::trim_right(text)); }

// A row labelled blank (an empty label would show the row's number).
constexpr std::string_view Blank_Label = " ";

std::string domain_label(int n) { return "Domain " + std::to_string(n); }

// A refused value: its message, the stop request 1.
bool refuse(std::string_view message) {
    formats::Error_Message(message);
    gmergix_state().stop = 1;
    return false;
}

// A matrix field or cell: empty gives the zero matrix and false in given;
// else exactly nine numbers. False when the text is refused.
bool read_matrix(std::string_view text, Mat3<float>& m, bool& given) {
    m = Mat3<float>{};
    given = false;
    if (core::trim(text).empty()) return true;
    std::vector<float> v;
    if (Number_List(text, v) != 9) return false;
    m = matrix_of(v);
    given = true;
    return true;
}

// A real field: its value, and whether it reads as a number.
bool read_real(int field, float& value) {
    gui::WInfoError();
    const double v = gui::WDialogGetReal(field);
    if (gui::WInfoError() != gui::Error_None) return false;
    value = static_cast<float>(v);
    return true;
}

// The rows of the domains (1 .. count) editable and labelled, the rows after
// them up to the third disabled and without a label.
void set_domain_rows(int count) {
    for (int n = 1; n <= count; ++n) {
        gui::WGridLabelRow(Field_Domain_Grid, n, domain_label(n));
        gui::WGridStateCell(Field_Domain_Grid, 1, n, gui::Cell_State::Enabled);
    }
    for (int n = count + 1; n <= Grid_Least_Rows; ++n) {
        gui::WGridLabelRow(Field_Domain_Grid, n, Blank_Label);
        gui::WGridStateCell(Field_Domain_Grid, 1, n, gui::Cell_State::Disabled);
    }
}

// One step of the domain spin, from old to new (one apart): a row emptied
// and disabled, or deleted past the third; a row enabled, or added past it.
void step_domains(int old_count, int new_count) {
    if (new_count < old_count) {
        if (new_count < Grid_Least_Rows) {
            gui::WGridClearCell(Field_Domain_Grid, 1, old_count);
            gui::WGridStateCell(Field_Domain_Grid, 1, old_count, gui::Cell_State::Disabled);
            gui::WGridLabelRow(Field_Domain_Grid, old_count, Blank_Label);
        } else {
            gui::WGridDeleteRows(Field_Domain_Grid, old_count, 1);
        }
    } else {
        if (new_count <= Grid_Least_Rows)
            gui::WGridStateCell(Field_Domain_Grid, 1, new_count, gui::Cell_State::Enabled);
        else
            gui::WGridRows(Field_Domain_Grid, new_count);
        gui::WGridLabelRow(Field_Domain_Grid, new_count, domain_label(new_count));
    }
}

// The domain spin's value taken: the rows changed one step at a time from
// the count in force, so that a typed jump keeps the rules of single steps.
void follow_domain_spin(mergix::Twin_Law& twin) {
    int old_count = twin.domain_count;
    const int new_count =
        static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Field_Domains), 0, mergix::Max_Twin_Domains));
    if (old_count == new_count) return;
    while (old_count != new_count) {
        const int next = old_count < new_count ? old_count + 1 : old_count - 1;
        step_domains(old_count, next);
        old_count = next;
    }
    twin.domain_count = new_count;
    // The grid is disabled while there is no domain.
    gui::WDialogFieldState(Field_Domain_Grid, new_count > 0 ? gui::Field_State::Enabled : gui::Field_State::Disabled);
}

// The settings read from the dialog, refused when a value would not fit
// its field of the control file.
bool writable(const mergix::Control_File_Settings& s) {
    std::string why = mergix::Unwritable_Mergix_Value(s);
    if (why.empty()) return true;
    why.front() = 'T';
    return refuse(why + "!");
}

}  // namespace

int Number_List(std::string_view text, std::vector<float>& values) {
    // Room for more than any list needs: a longer list is refused by its
    // count, one beyond the room by GETNUM's error.
    std::array<float, 16> v{};
    std::array<int, 16> parts{};
    int count = 0;
    if (!core::GETNUM(text, std::span<float>(v), std::span<int>(parts), count)) return -1;
    values.assign(v.begin(), v.begin() + count);
    return count;
}

void Set_Twin_Controls(bool on) {
    const auto state = on ? gui::Field_State::Enabled : gui::Field_State::Disabled;
    for (int id : Twin_Controls) gui::WDialogFieldState(id, state);
}

void Fill_Mergix_Dialog() {
    const auto& s = gmergix_state().settings;
    gui::WDialogSelect(Main_Dialog);
    gui::WDialogPutString(Field_Code, trimmed(s.code));
    gui::WDialogPutString(Field_Title, trimmed(s.title));
    gui::WDialogPutCheckBox(Field_Powder, s.powder_output);

    if (s.cell_given) {
        gui::WDialogPutString(Field_Cell, written("(3F12.6,2X,3F12.4)", std::vector<double>(s.cell.begin(), s.cell.end())));
    } else {
        gui::WDialogPutString(Field_Cell, "");
    }

    gui::WDialogPutString(Field_Space_Group, trimmed(s.space_group));
    gui::WDialogPutReal(Field_Wavelength, s.wavelength_given ? s.wavelength : 1.0, "(f12.5)");
    gui::WDialogPutString(Field_Reflection_File, trimmed(s.reflection_file));
    gui::WDialogPutOption(Field_Kind_List, s.hkl_kind + 1);

    gui::WDialogPutString(Field_Transformation,
                          s.transformation_given ? written("(9F12.4)", rows_of(s.transformation)) : "");
    gui::WDialogPutCheckBox(Field_Friedel, s.friedel);
    gui::WDialogPutReal(Field_Scale, s.scale_given ? s.scale : 1.0, "(g12.4)");

    gui::WDialogPutString(Field_Kvec, s.kvec_given ? written("(3F10.4)", {s.kvec[0], s.kvec[1], s.kvec[2]}) : "");
    // Averaging needs a vector: a box ticked by hand without one stays as
    // the user left it, and the check reads it only with a vector.
    if (!s.domain_averaging)
        gui::WDialogPutCheckBox(Field_Domain_Averaging, false);
    else if (s.kvec_given)
        gui::WDialogPutCheckBox(Field_Domain_Averaging, true);

    const auto& t = s.twin;
    const int domains = s.twin_given ? t.domain_count : 0;
    gui::WGridRows(Field_Domain_Grid, std::max(domains, Grid_Least_Rows));
    // The spin shows the domains of the settings in force, so that the
    // check never reads a count left from an earlier file.
    gui::WDialogPutInteger(Field_Domains, domains);
    if (s.twin_given) {
        gui::WDialogPutCheckBox(Field_Twin, true);
        Set_Twin_Controls(true);
        gui::WDialogPutString(Field_Twin_Name, trimmed(t.name));
        gui::WDialogPutString(Field_Diffractometer, trimmed(t.diffractometer));
        gui::WDialogPutOption(Field_Twin_Type, t.type);
        // Fields of values the file does not give are emptied: left from an
        // earlier file, the check would take them as given.
        gui::WDialogPutString(Field_Twin_Space_Group, t.space_group_given ? trimmed(t.space_group) : "");
        gui::WDialogPutString(Field_Ub, t.ub_given ? written("(9F10.4)", rows_of(t.ub)) : "");
        gui::WDialogPutString(Field_Ub_Transformation,
                              t.transformation_given ? written("(9F10.4)", rows_of(t.transformation)) : "");
        if (domains == 0) {
            gui::WDialogFieldState(Field_Domain_Grid, gui::Field_State::Disabled);
        } else {
            for (int n = 1; n <= domains; ++n) {
                gui::WGridLabelRow(Field_Domain_Grid, n, domain_label(n));
                gui::WGridStateCell(Field_Domain_Grid, 1, n, gui::Cell_State::Enabled);
                gui::WGridPutCellString(Field_Domain_Grid, 1, n,
                                        written("(9F10.4)", rows_of(t.domain_matrices[static_cast<std::size_t>(n - 1)])));
            }
            for (int n = domains + 1; n <= Grid_Least_Rows; ++n) {
                gui::WGridLabelRow(Field_Domain_Grid, n, Blank_Label);
                gui::WGridStateCell(Field_Domain_Grid, 1, n, gui::Cell_State::Read_Only);
            }
        }
    } else {
        gui::WDialogPutCheckBox(Field_Twin, false);
        Set_Twin_Controls(false);
    }
}

bool Check_Mergix_Input() {
    auto& s = gmergix_state().settings;
    gui::WDialogSelect(Main_Dialog);
    std::vector<float> v;

    s.code = cut(core::trim(gui::WDialogGetString(Field_Code)), 40);
    s.title = cut(gui::WDialogGetString(Field_Title), 80);
    s.powder_output = gui::WDialogGetCheckBox(Field_Powder);

    if (Number_List(gui::WDialogGetString(Field_Cell), v) != 6) {
        s.cell_given = false;
        return refuse("Bad Cell Parameters were introduced!");
    }
    std::copy(v.begin(), v.end(), s.cell.begin());
    s.cell_given = true;

    s.space_group = cut(core::trim(gui::WDialogGetString(Field_Space_Group)), 60);
    {
        // A wavelength never given is shown as 1: left as shown it stays not
        // given, since a WAVE 1 written for it would have mergix compute
        // every two-theta (and the key of the kinds that read their angles)
        // from a wavelength the user never gave, where it refuses the file.
        const bool was_given = s.wavelength_given;
        float wave = s.wavelength;
        const bool typed = read_real(Field_Wavelength, wave);
        s.wavelength_given = typed && (was_given || wave != 1.0f);
        if (s.wavelength_given) s.wavelength = wave;
    }

    s.reflection_file = cut(core::trim(gui::WDialogGetString(Field_Reflection_File)), 256);
    s.hkl_kind = gui::WDialogGetOption(Field_Kind_List) - 1;

    bool given = false;
    if (!read_matrix(gui::WDialogGetString(Field_Transformation), s.transformation, given)) {
        s.transformation_given = false;
        return refuse("Incorrect Transformation Matrix!");
    }
    s.transformation_given = given;

    s.friedel = gui::WDialogGetCheckBox(Field_Friedel);
    s.scale_given = read_real(Field_Scale, s.scale);

    const std::string kvec = gui::WDialogGetString(Field_Kvec);
    s.kvec_given = false;
    if (!core::trim(kvec).empty()) {
        if (Number_List(kvec, v) != 3) return refuse("Incorrect Propagation Vector!");
        s.kvec = {v[0], v[1], v[2]};
        s.kvec_given = true;
    }
    // Averaging of domains needs the vector.
    s.domain_averaging = s.kvec_given && gui::WDialogGetCheckBox(Field_Domain_Averaging);

    if (!gui::WDialogGetCheckBox(Field_Twin)) {
        s.twin_given = false;
        return writable(s);
    }
    auto& t = s.twin;
    t.name = cut(gui::WDialogGetString(Field_Twin_Name), 80);
    t.diffractometer = cut(gui::WDialogGetString(Field_Diffractometer), 20);
    t.space_group = cut(core::trim(gui::WDialogGetString(Field_Twin_Space_Group)), 40);
    t.space_group_given = !t.space_group.empty();
    t.type = gui::WDialogGetOption(Field_Twin_Type);
    t.domain_count = static_cast<int>(std::clamp<long>(gui::WDialogGetInteger(Field_Domains), 0, mergix::Max_Twin_Domains));
    for (int n = 1; n <= t.domain_count; ++n) {
        if (!read_matrix(gui::WGridGetCellString(Field_Domain_Grid, 1, n),
                         t.domain_matrices[static_cast<std::size_t>(n - 1)], given))
            return refuse("Bad TWIN Matrix parameters!");
    }
    if (!read_matrix(gui::WDialogGetString(Field_Ub), t.ub, t.ub_given)) return refuse("Bad UB Matrix parameters!");
    if (!read_matrix(gui::WDialogGetString(Field_Ub_Transformation), t.transformation, t.transformation_given))
        return refuse("Bad UB-Tranf Vector parameters!");
    s.twin_given = true;
    return writable(s);
}

void Field_Changed(int left, int entered) {
    auto& st = gmergix_state();
    auto& s = st.settings;
    gui::WDialogSelect(Main_Dialog);
    if (left == Field_Kvec) {
        std::vector<float> v;
        s.kvec_given = Number_List(gui::WDialogGetString(Field_Kvec), v) == 3;
        if (s.kvec_given) s.kvec = {v[0], v[1], v[2]};
    }
    gui::WMenuSetState(Command_Save, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
    gui::WMenuSetState(Command_Run, gui::Menu_State_Kind::Item_Enabled, gui::Item_State::Enabled);
    // The spin's rows follow its value however it came: a step reports the
    // spin as left and entered, a value typed over it only the move that
    // leaves it (the rows would otherwise disagree with the count).
    if (left == Field_Domains) {
        follow_domain_spin(s.twin);
        return;
    }
    if (left != entered) return;

    if (left == Field_Domain_Averaging) {
        if (!gui::WDialogGetCheckBox(Field_Domain_Averaging) || !s.kvec_given)
            gui::WDialogPutCheckBox(Field_Domain_Averaging, false);
    } else if (left == Field_Twin) {
        const bool on = gui::WDialogGetCheckBox(Field_Twin);
        Set_Twin_Controls(on);
        if (on) set_domain_rows(s.twin.domain_count);
    }
}

}  // namespace kestrel::gmergix
