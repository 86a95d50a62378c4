// SPDX-License-Identifier: GPL-3.0-or-later
// The resolution-file template: the file is read into a plain record of
// its entries and the record put on the pages, and the pages are read into
// the lines of the file, written as one replacement. The states that
// follow other fields (an entry's controls by its box, the shape cells by
// the profile, the geometry value by the geometry, the table rows by the
// point count, the page by IRESO) are brought up to date after every
// message.
#include "shell/irf_template.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <fstream>
#include <optional>
#include <span>
#include <string_view>

#include "dialogs/dialog_entries.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/replacement_file.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/gui/dlg.hpp"
#include "kestrel/gui/sys.hpp"
#include "shell/editor.hpp"

namespace kestrel::ctlcraft {

namespace {

using gui::Cell_Kind;
using gui::Cell_State;
using gui::Field_Kind;
using gui::Field_State;

// These two formats shape what the pages show. The numbers in the file get their widths and
// decimals in form_lines, so a change here leaves the file's layout alone.
constexpr const char* Cell_Format = "(G12.5)";
constexpr const char* Field_Format = "(F10.4)";
// The points grid holds two points per row, the odd-numbered ones in the left half and the
// even-numbered ones in the right, hence half as many rows as points.
constexpr int Table_Rows = Irf_Max_Points / 2;

// Drop-list options count from 1, so option k pairs with Jobt_Words[k - 1]. Options 1 to 4 belong
// to the constant-wavelength page and 5 and 6 to the time-of-flight page. read_line, put_form and
// form_lines rely on that split, so the order of the two tables cannot change alone.
const std::vector<std::string> Jobt_Items = {"X-Ray",   "X-Ray - Pattern calculation", "Neutron",
                                             "Neutron - Pattern Calculation", "T.O.F.", "T.O.F. - Pattern Calculation"};
constexpr const char* Jobt_Words[6] = {"XR", "XRC", "NEUT", "NEUC", "TOF", "TOFC"};
// Option k stands for the code Irf_Profile_Codes[k - 1], so both tables must keep the same order
// and their 13 entries. entry_states also knows option 10 by its position, and put_form falls back
// on option 7.
const std::vector<std::string> Prof_Items = {"Cauchy (Lorentzian)",
                                             "Gaussian",
                                             "Modified 1 Lorentzian",
                                             "Modified 2 Lorentzian",
                                             "Numerical profile",
                                             "Pearson VII",
                                             "Pseudo-Voigt",
                                             "Pseudo-Voigt * Axial divergence asymmetry",
                                             "Split pseudo-Voigt",
                                             "Thompson-Cox-Hastings pseudo-Voigt * Axial divergence asymmetry",
                                             "Tripled pseudo-Voigt",
                                             "T.O.F. pseudo-Voigt * Exponential function",
                                             "T.O.F. pseudo-Voigt * D-Spacing"};
const std::vector<std::string> Geom_Items = {"Bragg-Bretano (BB)",          "Debye-Scherrer (DS)",
                                             "Synchroton (BB, DS)",         "Flat plate PSD Geometry",
                                             "Transmission bisecting Geometry", "Transmission fixed Geometry"};
// Matched as prefixes by read_line; the index plus 1 is the option in Geom_Items and the argument
// of geom_has_value.
constexpr const char* Geom_Words[6] = {"BRAG", "DEBY", "SYNC", "PSD", "TRMB", "TRMF"};
// The keyword lines as written (SYNC, PSD and TRMF take a value after them).
constexpr const char* Geom_Lines[6] = {"GEOM BRAG", "GEOM DEBY", "GEOM SYNC ", "GEOM PSD ", "GEOM TRMB", "GEOM TRMF "};
// The reader, the greying of the value field and the writer all ask this function, so they agree
// on which geometries carry a number. Its items must be the ones whose text in Geom_Lines ends in
// a blank, since the number is appended straight to that text.
bool geom_has_value(int item) { return item == 3 || item == 4 || item == 6; }

// ---- The entries of a file ----------------------------------------------------------

template <std::size_t N>
using Values = std::optional<std::array<double, N>>;

// What one file says, between read_line, which fills it, and put_form, which shows it. An empty
// optional means the file has no such entry and its box stays unchecked, which differs from an
// entry whose numbers are 0. Saving does not come back through this record: form_lines reads the
// controls themselves.
struct Irf_Form {
    std::string title;
    std::optional<int> jobt;  // item 1..6
    std::optional<int> prof;  // profile code
    // Read together with prof and of no meaning while prof is empty.
    std::array<double, 3> shapes{};
    Values<3> wave, thrg, tofrg, sigma, gamma;
    std::optional<int> geom;  // item 1..6
    // Set just by the geometry words that take a value, and shown greyed for the others.
    double geom_value = 0.0;
    std::optional<double> cthm, rkk, twoth;
    Values<2> asym, d2tof;
    Values<4> d2tot, alfbe, alfbt;
    std::vector<std::array<double, 6>> uvw;  // at most 2 rows
    // Kept apart from the table's size because a file can announce a count that differs from the
    // rows it holds; put_form prefers this count and uses the table's size when there is none.
    std::optional<int> points;               // the count line
    // One point per element: 2-Theta, Gaussian half width, Lorentzian half width.
    std::vector<std::array<double, 3>> table;
};

std::string upper(std::string_view t) {
    std::string u(t);
    // The cast to unsigned char comes first because std::toupper is undefined for negative values,
    // which a plain char above 127 can have.
    for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

std::string left_adjusted(std::string_view t) {
    const std::size_t b = t.find_first_not_of(" \t");
    return b == std::string_view::npos ? std::string() : std::string(t.substr(b));
}

// The carriage return goes too: std::getline leaves it at the end of each line of a file with CR
// LF endings where the stream does not translate them, and it would otherwise stick to the last
// word.
std::string right_trimmed(std::string t) {
    while (!t.empty() && (t.back() == ' ' || t.back() == '\r' || t.back() == '\t')) t.pop_back();
    return t;
}

// The text after the first blank-delimited word.
std::string_view after_word(std::string_view line) {
    // The split is at the first blank, so callers pass text already adjusted to the left. The
    // result is a view into the caller's text, which must outlive it; a line of a single word
    // gives an empty view.
    const std::size_t b = line.find(' ');
    return b == std::string_view::npos ? std::string_view() : line.substr(b + 1);
}

// Exactly N numbers read as a free-format list (more are passed over).
template <std::size_t N>
Values<N> read_list(std::string_view text) {
    std::array<double, N> v{};
    std::vector<core::Fmt_Target> t;
    for (double& x : v) t.push_back(&x);
    // Any nonzero status refuses the whole list, so an entry is taken complete or not at all.
    // line_numbers is more lenient: it refuses a positive status and otherwise counts what was
    // filled.
    if (core::list_read(text, t) != 0 || !core::targets_finite(t)) return std::nullopt;
    return v;
}

// How many numbers a line holds (none when a word is no number), at most 7.
std::optional<std::array<double, 7>> line_numbers(std::string_view text, int& count) {
    // Seven places although the longest row in use has six numbers: a line of seven then counts as
    // 7 and is not mistaken for a row of resolution parameters.
    std::array<double, 7> v{};
    std::vector<core::Fmt_Target> t;
    for (double& x : v) t.push_back(&x);
    std::size_t filled = 0;
    const int rc = core::list_read(text, t, filled);
    // Just the filled places are tested, and count is set only on success, so a caller must look
    // at the result before using count.
    if (rc > 0 || !core::targets_finite(std::span(t).first(std::min(filled, t.size())))) return std::nullopt;
    count = static_cast<int>(filled);
    return v;
}

// The entries of one line after the title; what the line gives that does
// not read, or an empty text (the line's entry is then not in the form, and
// the user is told so: a Save writes the file without it).
std::string read_line(Irf_Form& f, std::string line, int ireso) {
    line = left_adjusted(right_trimmed(line));
    if (line.empty() || line[0] == '!' || line[0] == '#') return {};
    // The key is the first five characters cut at the first blank: "RKK 0.5" gives "RKK 0" and
    // then "RKK". The longest keywords have five letters. A line of numbers yields a key that
    // matches none of them and reaches the last branch.
    std::string key = line.substr(0, 5);
    key = upper(key.substr(0, key.find(' ')));
    const std::string_view rest = after_word(line);
    auto first_word = [&](std::string_view t) {
        const std::string a = left_adjusted(t);
        return a.substr(0, a.find(' '));
    };
    // A keyword's values as a list of N numbers, or the refusal.
    auto values = [&]<std::size_t N>(Values<N>& target, std::string_view text) -> std::string {
        // The target is assigned before it is tested, so a repeated keyword replaces the earlier
        // entry and a refused one leaves the entry empty. The refusal names the count, as in "THRG
        // takes 3 numbers".
        target = read_list<N>(text);
        if (target) return {};
        return key + " takes " + std::to_string(N) + (N == 1 ? " number" : " numbers");
    };
    if (key == "JOBT") {
        // The word as the refinement program reads it: by its start.
        const std::string w = upper(first_word(rest));
        const auto begins = [&](std::string_view p) { return w.compare(0, p.size(), p) == 0; };
        // XRC is tried before XR and TOFC before TOF, since the shorter word is a prefix of the
        // longer one and would win otherwise. "XRC" gives 2, "XRAY" gives 1 and "NEUTRON" gives 3.
        const int k = begins("XRC") ? 2 : begins("XR") ? 1 : begins("NEUC") ? 4 : begins("NEUT") ? 3
                    : begins("TOFC") ? 6 : begins("TOF") ? 5 : 0;
        if (k == 0) return "JOBT takes one of XR, XRC, NEUT, NEUC, TOF, TOFC";
        f.jobt = k;
    } else if (key == "PROF") {
        // The line is read into locals and copied to the form once all four values are good, so a
        // refused line cannot leave a code without its shapes.
        int code = 0;
        std::array<double, 3> s{};
        const std::array<core::Fmt_Target, 4> t{&code, &s[0], &s[1], &s[2]};
        if (core::list_read(rest, t) != 0 || !core::targets_finite(t))
            return "PROF takes a profile code and three shape values";
        f.prof = code;
        f.shapes = s;
    } else if (key == "THRG") {
        return values(f.thrg, rest);
    } else if (key == "WAVE") {
        return values(f.wave, rest);
    } else if (key == "GEOM") {
        // The word by its start, as the refinement program reads it.
        const std::string w = first_word(rest);
        int k = 0;
        // The loop stops at the first match, and k is the option counted from 1: "Sync" is raised
        // to "SYNC", matches index 2 and gives 3.
        for (int i = 0; i < 6 && k == 0; ++i)
            if (upper(w).rfind(Geom_Words[i], 0) == 0) k = i + 1;
        if (k == 0) return "GEOM takes one of BRAG, DEBY, SYNC, PSD, TRMB, TRMF";
        if (geom_has_value(k)) {
            // For "GEOM SYNC 0.5" rest is "SYNC 0.5", and the text after its first word is the
            // number. The adjustment comes first because extra blanks after GEOM would otherwise
            // count as the end of the word.
            const std::string value = left_adjusted(rest);
            const Values<1> v = read_list<1>(after_word(value));
            if (!v) return "GEOM " + upper(w) + " takes a number after it";
            f.geom_value = (*v)[0];
        }
        // Set last, so that a geometry whose number is missing is refused without its option being
        // taken.
        f.geom = k;
    } else if (key == "CTHM" || key == "RKK" || key == "TWOTH") {
        // The three keywords with one number share this path; the value reaches its own field only
        // after it has been read.
        Values<1> v;
        if (std::string why = values(v, rest); !why.empty()) return why;
        (key == "CTHM" ? f.cthm : key == "RKK" ? f.rkk : f.twoth) = (*v)[0];
    } else if (key == "ASYM") {
        return values(f.asym, rest);
    } else if (key == "D2TOF") {
        // With IRESO 6 the line holds one number, with the others two. The second cell is then
        // shown as 0, and form_lines likewise writes one number. This is why the IRESO of the
        // title must be known before the lines are read.
        if (ireso == 6) {
            Values<1> v;
            if (std::string why = values(v, rest); !why.empty()) return why;
            f.d2tof = std::array<double, 2>{(*v)[0], 0.0};
        } else {
            return values(f.d2tof, rest);
        }
    } else if (key == "TOFRG") {
        return values(f.tofrg, rest);
    } else if (key == "D2TOT") {
        return values(f.d2tot, rest);
    } else if (key == "SIGMA") {
        return values(f.sigma, rest);
    } else if (key == "GAMMA") {
        return values(f.gamma, rest);
    } else if (key == "ALFBE") {
        return values(f.alfbe, rest);
    } else if (key == "ALFBT") {
        return values(f.alfbt, rest);
    } else {
        // A line of numbers (a word of another kind is a keyword the form
        // does not hold).
        const char c = line[0];
        // Decides whether a line that does not read is reported. One that starts like a number was
        // meant as numbers and gets a message; another word is passed over in silence.
        const bool numeric = std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
        int n = 0;
        const auto v = line_numbers(line, n);
        if (!v) return numeric ? std::string("a word of this line is not a finite number") : std::string();
        // A line without keyword is known by how many numbers it holds: 1 is the point count, 3 a
        // point of the table, 6 a row of resolution parameters. Other counts add nothing to the
        // form and give no message.
        if (n == 1) {
            const double points = (*v)[0];
            // Tested as a double before the cast, because converting a value outside the range of
            // int is undefined. 12.5 and -1 are refused, 0 is accepted.
            if (points != std::floor(points) || points < 0 || points > Irf_Max_Points)
                return "the number of table points is a whole number from 0 to " + std::to_string(Irf_Max_Points);
            f.points = static_cast<int>(points);
        } else if (n == 3) {
            if (static_cast<int>(f.table.size()) >= Irf_Max_Points)
                return "the table holds at most " + std::to_string(Irf_Max_Points) + " points";
            f.table.push_back({(*v)[0], (*v)[1], (*v)[2]});
        } else if (n == 6) {
            if (f.uvw.size() >= 2) return "the resolution parameters take at most two lines, one per wavelength";
            f.uvw.push_back({(*v)[0], (*v)[1], (*v)[2], (*v)[3], (*v)[4], (*v)[5]});
        }
    }
    return {};
}

// ---- Control tables -------------------------------------------------------------------

gui::Dialog_Field value_grid(int id, std::vector<std::string> headers) {
    // The columns are fixed here, the number of rows is not: grid_rows sets it once the dialog is
    // loaded.
    gui::Dialog_Field f{id, Field_Kind::Grid, ""};
    for (std::string& h : headers) f.columns.push_back({std::move(h), Cell_Kind::Real, 64, false, Cell_Format});
    return f;
}

gui::Dialog_Field drop(int id, const std::vector<std::string>& items) {
    gui::Dialog_Field f{id, Field_Kind::Drop_List, ""};
    f.items = items;
    return f;
}

gui::Dialog_Field spinner(int id, const char* label, long minimum, long maximum) {
    gui::Dialog_Field f{id, Field_Kind::Integer, label};
    f.minimum = minimum;
    f.maximum = maximum;
    return f;
}

void register_tables() {
    // Register_Irf_Dialogs and Open_Irf_Template both come here, in either order and more than
    // once; the flag lets the tables be registered a single time.
    static bool done = false;
    if (done) return;
    done = true;
    using gui::Dialog_Field;
    gui::Register_Dialog(
        {Irf_Cw_Page,
         "X-Ray / Neutron (CW)",
         {{Irf_Jobt, Field_Kind::Check_Box, "JOBT"},
          drop(Irf_Jobt_List, Jobt_Items),
          {Irf_Prof, Field_Kind::Check_Box, "PROF"},
          drop(Irf_Prof_List, Prof_Items),
          value_grid(Irf_Shape_Grid, {"Shape_1", "Shape_2", "Shape_3"}),
          {Irf_Wave, Field_Kind::Check_Box, "WAVE"},
          value_grid(Irf_Wave_Grid, {"Lambda_1", "Lambda_2", "Ratio"}),
          {Irf_Geom, Field_Kind::Check_Box, "GEOM"},
          drop(Irf_Geom_List, Geom_Items),
          {Irf_Geom_Value, Field_Kind::Real, ""},
          {Irf_Thrg, Field_Kind::Check_Box, "THRG"},
          value_grid(Irf_Thrg_Grid, {"Th_min", "Step", "Th_max"}),
          {Irf_Cthm, Field_Kind::Check_Box, "CTHM"},
          {Irf_Cthm_Value, Field_Kind::Real, ""},
          {Irf_Rkk, Field_Kind::Check_Box, "RKK"},
          {Irf_Rkk_Value, Field_Kind::Real, ""},
          {Irf_Asym, Field_Kind::Check_Box, "ASYM"},
          value_grid(Irf_Asym_Grid, {"S_L", "S_D"}),
          {Irf_Uvw, Field_Kind::Check_Box, "UVW"},
          value_grid(Irf_Uvw_Grid, {"U-inst", "V-inst", "W-inst", "X-inst", "Y-inst", "Z-inst"})}});
    // This page uses the same ids for the JOBT box and list as the constant-wavelength page. A
    // call on them acts on the page selected last, so each use needs a WDialogSelect before it.
    gui::Register_Dialog({Irf_Tof_Page,
                          "T.O.F.",
                          {{Irf_Jobt, Field_Kind::Check_Box, "JOBT"},
                           drop(Irf_Jobt_List, Jobt_Items),
                           {Irf_Twoth, Field_Kind::Check_Box, "TWOTH"},
                           {Irf_Twoth_Value, Field_Kind::Real, ""},
                           {Irf_Tofrg, Field_Kind::Check_Box, "TOFRG"},
                           value_grid(Irf_Tofrg_Grid, {"Tof_min", "Step", "Tof_max"}),
                           {Irf_D2tof, Field_Kind::Check_Box, "D2TOF"},
                           value_grid(Irf_D2tof_Grid, {"Dtt1_i", "Dtt2_i"}),
                           {Irf_Sigma, Field_Kind::Check_Box, "SIGMA"},
                           value_grid(Irf_Sigma_Grid, {"Sig2_i", "Sig1_i", "Sig0_i"}),
                           {Irf_Gamma, Field_Kind::Check_Box, "GAMMA"},
                           value_grid(Irf_Gamma_Grid, {"Gamma2_i", "Gamma1_i", "Gamma0_i"}),
                           {Irf_D2tot, Field_Kind::Check_Box, "D2TOT"},
                           value_grid(Irf_D2tot_Grid, {"Dtt1t_i", "Dtt2t_i", "Xcross_i", "Wcross_i"}),
                           {Irf_Alfbe, Field_Kind::Check_Box, "ALFBE"},
                           value_grid(Irf_Alfbe_Grid, {"Alpha0_i", "Beta0_i", "Alfa1_i", "Beta1_i"}),
                           {Irf_Alfbt, Field_Kind::Check_Box, "ALFBT"},
                           value_grid(Irf_Alfbt_Grid, {"Alpha0t_i", "Beta0t_i", "Alfa1t_i", "Beta1t_i"})}});
    Dialog_Field table{Irf_Points_Grid, Field_Kind::Grid, ""};
    // Each half adds four columns, so point data sit in columns 2 to 4 and 6 to 8 and the point
    // numbers in 1 and 5. table_states, put_form and form_lines compute their columns from this
    // layout.
    for (int half = 0; half < 2; ++half) {
        table.columns.push_back({"Point", Cell_Kind::Integer, 24, true});
        table.columns.push_back({"2-Theta", Cell_Kind::Real, 40, false, "(F15.4)"});
        table.columns.push_back({"Gaussian-HW", Cell_Kind::Real, 44, false, "(F15.6)"});
        table.columns.push_back({"Lorentzian-HW", Cell_Kind::Real, 48, false, "(F15.6)"});
    }
    gui::Register_Dialog({Irf_Table_Page,
                          "Gaussian - Lorentzian Table",
                          {spinner(Irf_Points, "N. of Points:", 0, Irf_Max_Points), table}});
    Dialog_Field tabs{Irf_Tabs, Field_Kind::Tab, ""};
    tabs.pages = {Irf_Cw_Page, Irf_Tof_Page, Irf_Table_Page};
    gui::Register_Dialog({Irf_Dialog,
                          "Visualize | Create | Modify Instrumental Resolution File",
                          {{Irf_Name, Field_Kind::String, "Name of the IRF file:"},
                           {Irf_Browse, Field_Kind::Push_Button, "Browse", 0, Irf_Name},
                           {Irf_Title, Field_Kind::String, "TITLE"},
                           spinner(Irf_Ireso, "IRESO", -1, 6),
                           tabs,
                           {Irf_Load, Field_Kind::Push_Button, "Load"},
                           {Irf_Save, Field_Kind::Push_Button, "Save"},
                           {Irf_Exit, Field_Kind::Push_Button, "Exit"}}});
}

// ---- Entry states ------------------------------------------------------------------------

struct Entry {
    // The page is kept with the box because a box id alone does not tell the JOBT entries of the
    // two pages apart.
    int page, box;
    std::vector<int> fields;  // drop lists and real fields
    std::vector<int> grids;
};

// entry_states and grid_rows both walk this table, so a new entry on either page needs a row here:
// without it the controls would not follow their box and the grid would not be given its rows. The
// points table is not an entry with a box and is handled by table_states.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> v = {
        {Irf_Cw_Page, Irf_Jobt, {Irf_Jobt_List}, {}},
        {Irf_Cw_Page, Irf_Prof, {Irf_Prof_List}, {Irf_Shape_Grid}},
        {Irf_Cw_Page, Irf_Wave, {}, {Irf_Wave_Grid}},
        {Irf_Cw_Page, Irf_Geom, {Irf_Geom_List, Irf_Geom_Value}, {}},
        {Irf_Cw_Page, Irf_Thrg, {}, {Irf_Thrg_Grid}},
        {Irf_Cw_Page, Irf_Cthm, {Irf_Cthm_Value}, {}},
        {Irf_Cw_Page, Irf_Rkk, {Irf_Rkk_Value}, {}},
        {Irf_Cw_Page, Irf_Asym, {}, {Irf_Asym_Grid}},
        {Irf_Cw_Page, Irf_Uvw, {}, {Irf_Uvw_Grid}},
        {Irf_Tof_Page, Irf_Jobt, {Irf_Jobt_List}, {}},
        {Irf_Tof_Page, Irf_Twoth, {Irf_Twoth_Value}, {}},
        {Irf_Tof_Page, Irf_Tofrg, {}, {Irf_Tofrg_Grid}},
        {Irf_Tof_Page, Irf_D2tof, {}, {Irf_D2tof_Grid}},
        {Irf_Tof_Page, Irf_Sigma, {}, {Irf_Sigma_Grid}},
        {Irf_Tof_Page, Irf_Gamma, {}, {Irf_Gamma_Grid}},
        {Irf_Tof_Page, Irf_D2tot, {}, {Irf_D2tot_Grid}},
        {Irf_Tof_Page, Irf_Alfbe, {}, {Irf_Alfbe_Grid}},
        {Irf_Tof_Page, Irf_Alfbt, {}, {Irf_Alfbt_Grid}},
    };
    return v;
}

// Leaves the last page of the table selected, so a caller that goes on to use the main dialog must
// select it again.
void entry_states() {
    for (const Entry& e : entries()) {
        gui::WDialogSelect(e.page);
        const bool on = gui::WDialogGetCheckBox(e.box);
        for (int f : e.fields) {
            bool enabled = on;
            // The value field needs both its box checked and a geometry that takes a number: with
            // the box checked, option 2 (DEBY) leaves it greyed and option 3 (SYNC) opens it.
            if (f == Irf_Geom_Value) enabled = on && geom_has_value(gui::WDialogGetOption(Irf_Geom_List));
            gui::WDialogFieldState(f, enabled ? Field_State::Enabled : Field_State::Disabled);
        }
        for (int g : e.grids) {
            bool enabled = on;
            // The TCH profile (item 10) takes no shape values.
            if (g == Irf_Shape_Grid) enabled = on && gui::WDialogGetOption(Irf_Prof_List) != 10;
            gui::WGridState(g, enabled ? Cell_State::Enabled : Cell_State::Disabled);
        }
    }
}

// Rows 1 to n/2 rounded up enabled, an odd count's last half row and the
// rows after cleared and disabled.
void table_states(int n) {
    gui::WDialogSelect(Irf_Table_Page);
    if (n < 1) {
        gui::WGridState(Irf_Points_Grid, Cell_State::Disabled);
        return;
    }
    // The grid as a whole is enabled before the cells, because an earlier count of 0 may have
    // disabled it.
    gui::WGridState(Irf_Points_Grid, Cell_State::Enabled);
    // For n = 5 used is 3: rows 1 and 2 are open in full, row 3 is open in columns 1 to 4, and its
    // columns 5 to 8 and the rows below are cleared. For n = 6 the third row is open in full.
    const int used = (n + 1) / 2;
    for (int r = 1; r <= Table_Rows; ++r)
        for (int c = 1; c <= 8; ++c) {
            const bool on = r < used || (r == used && (c <= 4 || n % 2 == 0));
            // Clearing discards what was typed there, so lowering the count drops the points
            // beyond it, and raising it again brings back empty cells.
            if (!on) gui::WGridClearCell(Irf_Points_Grid, c, r);
            gui::WGridStateCell(Irf_Points_Grid, c, r, on ? Cell_State::Enabled : Cell_State::Disabled);
        }
}

void show_page_of(int ireso) {
    gui::WDialogSelect(Irf_Dialog);
    // Page 0 means that no page belongs to this IRESO, as for 0 itself; the tabs then stay as they
    // were.
    int page = 0;
    if (ireso >= -1 && ireso <= 3 && ireso != 0) page = Irf_Cw_Page;
    else if (ireso == 4) page = Irf_Table_Page;
    else if (ireso == 5 || ireso == 6) page = Irf_Tof_Page;
    if (page == 0) return;
    // One tab is left enabled, the one whose entries form_lines will write for this IRESO, so the
    // ranges here and there must stay the same.
    for (int p : {Irf_Cw_Page, Irf_Tof_Page, Irf_Table_Page})
        gui::WDialogTabState(Irf_Tabs, p, p == page ? Field_State::Enabled : Field_State::Disabled);
    gui::WDialogSetTab(Irf_Tabs, page);
}

void error_box(std::string_view text) {
    gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1, text, "Error Message");
}

// The values follow() saw last. Comparing with them makes it act on a change alone; otherwise the
// box about a zero IRESO would appear again after every message, and the table's cells would be
// gone through each time.
struct Irf_Open {
    long ireso = 0;
    long points = 0;
};
// One state for the process, shared by follow, put_form and the message loop; Open_Irf_Template
// resets it for each new form.
Irf_Open& open_state() {
    static Irf_Open o;
    return o;
}

// Brings the dependent controls in line with the fields as they stand now. It selects other pages
// on the way and ends with the main dialog selected, which its callers count on.
void follow() {
    Irf_Open& o = open_state();
    gui::WDialogSelect(Irf_Dialog);
    const long ireso = gui::WDialogGetInteger(Irf_Ireso);
    if (ireso != o.ireso) {
        // Recorded before the message box, so a zero is reported once and not again until the
        // value has changed.
        o.ireso = ireso;
        if (ireso == 0) error_box("Zero value is not permitted");
        else show_page_of(static_cast<int>(ireso));
    }
    gui::WDialogSelect(Irf_Table_Page);
    const long n = gui::WDialogGetInteger(Irf_Points);
    if (n != o.points) {
        o.points = n;
        table_states(static_cast<int>(n));
    }
    // Run without a comparison, since the boxes and lists have no remembered value to compare
    // with.
    entry_states();
    gui::WDialogSelect(Irf_Dialog);
}

// ---- The form on the pages -------------------------------------------------------------

template <std::size_t N>
void put_row(int grid, int row, const std::array<double, N>& v) {
    for (std::size_t c = 0; c < N; ++c) gui::WGridPutCellReal(grid, static_cast<int>(c) + 1, row, v[c]);
}

template <std::size_t N>
void put_entry(int box, int grid, const Values<N>& v) {
    // An absent entry gets an unchecked box and a row of zeros, so nothing of a file loaded
    // earlier remains in its cells.
    gui::WDialogPutCheckBox(box, v.has_value());
    put_row(grid, 1, v.value_or(std::array<double, N>{}));
}

void put_value(int box, int field, const std::optional<double>& v) {
    gui::WDialogPutCheckBox(box, v.has_value());
    gui::WDialogPutReal(field, v.value_or(0.0), Field_Format);
}

void grid_rows() {
    for (const Entry& e : entries()) {
        gui::WDialogSelect(e.page);
        // The resolution parameters have a row for each of two wavelengths, the other entry grids
        // a single row.
        for (int g : e.grids) gui::WGridRows(g, g == Irf_Uvw_Grid ? 2 : 1);
    }
    gui::WDialogSelect(Irf_Table_Page);
    gui::WGridRows(Irf_Points_Grid, Table_Rows);
}

// Writes all the entries, present or not, so a second Load fully replaces the first. The grids
// must have their rows already (grid_rows). It ends with a page selected, not the main dialog.
void put_form(const Irf_Form& f, int ireso) {
    gui::WDialogSelect(Irf_Dialog);
    gui::WDialogPutString(Irf_Title, f.title);
    gui::WDialogPutInteger(Irf_Ireso, ireso);
    // JOBT on the page whose kinds it names (items 1 to 4 constant
    // wavelength, 5 and 6 time of flight).
    for (int page : {Irf_Cw_Page, Irf_Tof_Page}) {
        const bool tof = page == Irf_Tof_Page;
        // With item 5 the time-of-flight page gets a checked box and option 5, and the other page
        // an unchecked box and option 1. The option shown on the page not concerned is the first
        // one form_lines accepts there.
        const bool here = f.jobt && (*f.jobt >= 5) == tof;
        gui::WDialogSelect(page);
        gui::WDialogPutCheckBox(Irf_Jobt, here);
        gui::WDialogPutOption(Irf_Jobt_List, here ? *f.jobt : tof ? 5 : 1);
    }
    gui::WDialogSelect(Irf_Cw_Page);
    gui::WDialogPutCheckBox(Irf_Prof, f.prof.has_value());
    // The pseudo-Voigt option is shown when the file has no PROF line or a code that is not among
    // the 13.
    int item = 7;
    if (f.prof)
        for (int k = 1; k <= 13; ++k)
            if (Irf_Profile_Codes[k - 1] == *f.prof) item = k;
    gui::WDialogPutOption(Irf_Prof_List, item);
    // For code 7 the cells get zeros whatever the line gave, in step with form_lines, which writes
    // zeros for it.
    put_row(Irf_Shape_Grid, 1, f.prof && *f.prof != 7 ? f.shapes : std::array<double, 3>{});
    put_entry(Irf_Wave, Irf_Wave_Grid, f.wave);
    gui::WDialogPutCheckBox(Irf_Geom, f.geom.has_value());
    gui::WDialogPutOption(Irf_Geom_List, f.geom.value_or(1));
    gui::WDialogPutReal(Irf_Geom_Value, f.geom_value, Field_Format);
    put_entry(Irf_Thrg, Irf_Thrg_Grid, f.thrg);
    put_value(Irf_Cthm, Irf_Cthm_Value, f.cthm);
    put_value(Irf_Rkk, Irf_Rkk_Value, f.rkk);
    put_entry(Irf_Asym, Irf_Asym_Grid, f.asym);
    gui::WDialogPutCheckBox(Irf_Uvw, !f.uvw.empty());
    gui::WGridRows(Irf_Uvw_Grid, 2);
    gui::WGridLabelRow(Irf_Uvw_Grid, 1, "Lambda1");
    gui::WGridLabelRow(Irf_Uvw_Grid, 2, "Lambda2");
    for (int r = 1; r <= 2; ++r) {
        // A missing first row becomes zeros, a missing second row becomes empty cells. The
        // difference matters on Save: form_lines writes the second row when its first cell holds a
        // number, so zeros here would add a wavelength the file did not have.
        if (r <= static_cast<int>(f.uvw.size())) put_row(Irf_Uvw_Grid, r, f.uvw[static_cast<std::size_t>(r - 1)]);
        else if (r == 1) put_row(Irf_Uvw_Grid, 1, std::array<double, 6>{});
        else
            for (int c = 1; c <= 6; ++c) gui::WGridClearCell(Irf_Uvw_Grid, c, r);
    }
    gui::WDialogSelect(Irf_Tof_Page);
    put_value(Irf_Twoth, Irf_Twoth_Value, f.twoth);
    put_entry(Irf_Tofrg, Irf_Tofrg_Grid, f.tofrg);
    put_entry(Irf_D2tof, Irf_D2tof_Grid, f.d2tof);
    put_entry(Irf_Sigma, Irf_Sigma_Grid, f.sigma);
    put_entry(Irf_Gamma, Irf_Gamma_Grid, f.gamma);
    put_entry(Irf_D2tot, Irf_D2tot_Grid, f.d2tot);
    put_entry(Irf_Alfbe, Irf_Alfbe_Grid, f.alfbe);
    put_entry(Irf_Alfbt, Irf_Alfbt_Grid, f.alfbt);
    gui::WDialogSelect(Irf_Table_Page);
    // The count line wins over the rows found. A count of 30 with 28 rows shows 30 numbered
    // points, the last two empty; the bounds keep the rows inside the grid.
    const int n = std::clamp(f.points.value_or(static_cast<int>(f.table.size())), 0, Irf_Max_Points);
    gui::WDialogPutInteger(Irf_Points, n);
    for (int r = 1; r <= Table_Rows; ++r)
        for (int c = 1; c <= 8; ++c) gui::WGridClearCell(Irf_Points_Grid, c, r);
    for (int i = 0; i < n; ++i) {
        // Point i counts from 0: i = 0 goes to row 1, column 1; i = 1 to row 1, column 5; i = 4 to
        // row 3, column 1. form_lines uses the same formula to find the points again.
        const int row = i / 2 + 1, col = (i % 2) * 4 + 1;
        gui::WGridPutCellInteger(Irf_Points_Grid, col, row, i + 1);
        if (i < static_cast<int>(f.table.size())) {
            const auto& p = f.table[static_cast<std::size_t>(i)];
            for (int k = 0; k < 3; ++k) gui::WGridPutCellReal(Irf_Points_Grid, col + 1 + k, row, p[static_cast<std::size_t>(k)]);
        }
    }
    // Noted here so that the next follow() does not take the new count for a change by the user.
    // IRESO is not noted, so follow() will pick the page unless the caller records it first.
    open_state().points = n;
    table_states(n);
    entry_states();
}

// ---- The pages into lines ---------------------------------------------------------------

double cell(int grid, int column, int row) {
    // An empty cell, or one that does not read, counts as 0. The page that holds the grid must be
    // selected.
    double v = 0.0;
    return gui::WGridGetCellReal(grid, column, row, v) ? v : 0.0;
}

std::string fixed(double v, int w, int d) { return core::fmt_fixed(v, w, d); }

template <std::size_t N>
std::string fixed_row(int grid, int w, int d, int row = 1) {
    std::string s;
    // The fields are joined without a separator, their width alone keeps the columns: three values
    // of width 12 give one text that goes after the keyword.
    for (std::size_t c = 1; c <= N; ++c) s += fixed(cell(grid, static_cast<int>(c), row), w, d);
    return s;
}

double real_field(int field) {
    // This first call takes away an error left by earlier calls, so the test after the read speaks
    // of this field alone.
    gui::WInfoError();
    const double v = gui::WDialogGetReal(field);
    return gui::WInfoError() == gui::Error_None ? v : 0.0;
}

// The title as written: the word "ireso" followed by the IRESO of the form,
// whether the title named an older value or none.
std::string written_title(std::string title, int ireso) {
    title = right_trimmed(title);
    // The first "ireso" in lower case is the one that counts, the same search as in
    // Irf_Title_Ireso. With IRESO 5, "LaB6 ireso 2" has its 2 replaced by 5, and "LaB6" has the
    // word and the number added.
    const std::size_t at = title.find("ireso");
    if (at == std::string::npos) return title + " ireso " + core::fmt_int(ireso, 4);
    std::size_t end = at + 5;
    while (end < title.size() && title[end] == ' ') ++end;
    const std::size_t number = end;
    if (end < title.size() && (title[end] == '-' || title[end] == '+')) ++end;
    while (end < title.size() && std::isdigit(static_cast<unsigned char>(title[end]))) ++end;
    // A number must end in a digit, so a lone sign is not one. Without a number the scan is
    // undone, and the text after the word is kept whole behind the inserted value.
    const bool had_number = end > number && std::isdigit(static_cast<unsigned char>(title[end - 1]));
    if (!had_number) end = at + 5;
    return title.substr(0, at) + "ireso " + core::fmt_int(ireso, 4) + title.substr(end);
}

// The lines of the file, or the refusal's text.
bool form_lines(std::vector<std::string>& lines, std::string& refusal) {
    // Reads the controls of the one page that belongs to IRESO; entries checked on the other pages
    // are not written. On a refusal lines may already hold part of the file, so the caller must
    // drop them.
    gui::WDialogSelect(Irf_Dialog);
    std::string title = gui::WDialogGetString(Irf_Title);
    // Cut before the IRESO is put in, so that the cut cannot take away the number added
    // afterwards.
    if (title.size() > 150) title.resize(150);
    const int ireso = static_cast<int>(gui::WDialogGetInteger(Irf_Ireso));
    if (ireso == 0) {
        refusal = "Zero value is not permitted";
        return false;
    }
    lines.push_back(written_title(title, ireso));
    // An unchecked JOBT is accepted and writes nothing. Both pages list all six kinds, so a kind
    // of the other page can be chosen, and the range first to last catches it: item 5 is refused
    // for IRESO 1.
    auto jobt = [&](int page, int first, int last) {
        gui::WDialogSelect(page);
        if (!gui::WDialogGetCheckBox(Irf_Jobt)) return true;
        const int item = gui::WDialogGetOption(Irf_Jobt_List);
        if (item < first || item > last) {
            refusal = "JOBT and IRESO are incompatibles!";
            return false;
        }
        lines.push_back("!       JOBT");
        lines.push_back(std::string("JOBT ") + Jobt_Words[item - 1]);
        return true;
    };
    auto checked = [](int box) { return gui::WDialogGetCheckBox(box); };
    // Zero was refused above, so this branch serves -1, 1, 2 and 3.
    if (ireso >= -1 && ireso <= 3) {
        if (!jobt(Irf_Cw_Page, 1, 4)) return false;
        gui::WDialogSelect(Irf_Cw_Page);
        if (checked(Irf_Prof)) {
            // The option is used as an index below; the bounds keep it inside the table even if
            // the list reports no choice.
            const int item = std::clamp(gui::WDialogGetOption(Irf_Prof_List), 1, 13);
            const int code = Irf_Profile_Codes[item - 1];
            lines.push_back("!      Profile      Shape_1     Shape_2     Shape_3");
            std::string l = "PROF " + core::fmt_int(code, 6) + "   ";
            for (int c = 1; c <= 3; ++c) l += fixed(code == 7 ? 0.0 : cell(Irf_Shape_Grid, c, 1), 12, 4);
            lines.push_back(l);
        }
        if (checked(Irf_Wave)) {
            lines.push_back("!         Lambda_1    Lambda_2    Ratio");
            lines.push_back("WAVE " + fixed_row<3>(Irf_Wave_Grid, 12, 4));
        }
        if (checked(Irf_Geom)) {
            const int item = std::clamp(gui::WDialogGetOption(Irf_Geom_List), 1, 6);
            lines.push_back("!   Geometry Type");
            std::string l = Geom_Lines[item - 1];
            if (geom_has_value(item)) l += fixed(real_field(Irf_Geom_Value), 12, 4);
            lines.push_back(l);
        }
        if (checked(Irf_Thrg)) {
            lines.push_back("!         Th_min       Step        Th_max");
            lines.push_back("THRG " + fixed_row<3>(Irf_Thrg_Grid, 12, 4));
        }
        if (checked(Irf_Cthm)) {
            lines.push_back("!       Cos(TwoThetaMonochromator)^2");
            lines.push_back("CTHM " + fixed(real_field(Irf_Cthm_Value), 12, 4));
        }
        if (checked(Irf_Rkk)) {
            lines.push_back("!     Polarization factor");
            lines.push_back("RKK " + fixed(real_field(Irf_Rkk_Value), 12, 4));
        }
        if (checked(Irf_Asym)) {
            lines.push_back("!         S_L         S_D");
            lines.push_back("ASYM " + fixed_row<2>(Irf_Asym_Grid, 12, 4));
        }
        if (checked(Irf_Uvw)) {
            // The heading alone depends on IRESO: the row below has six numbers in both cases,
            // which is the count read_line knows it by.
            lines.push_back(ireso == -1 ? "!    U-inst      V-inst      W-inst      Eta-inst   X-inst"
                                        : "!    U-inst      V-inst      W-inst      X-inst     Y-inst     Z-inst");
            lines.push_back(fixed_row<6>(Irf_Uvw_Grid, 12, 5));
            // The second wavelength's row only when its first cell holds a
            // number; from its first empty cell on the row counts as 0.
            double v = 0.0;
            if (gui::WGridGetCellReal(Irf_Uvw_Grid, 1, 2, v)) {
                std::string l;
                bool empty = false;
                for (int c = 1; c <= 6; ++c) {
                    // Once a cell is empty the later ones are no longer read. A second row of
                    // 0.01, -0.02, empty, 0.5 is written as 0.01, -0.02 and four zeros, still six
                    // numbers.
                    if (!empty && !gui::WGridGetCellReal(Irf_Uvw_Grid, c, 2, v)) empty = true;
                    l += fixed(empty ? 0.0 : v, 12, 5);
                }
                lines.push_back(l);
            }
        }
    } else if (ireso == 4) {
        gui::WDialogSelect(Irf_Table_Page);
        const int n = std::clamp(static_cast<int>(gui::WDialogGetInteger(Irf_Points)), 0, Irf_Max_Points);
        // Both comments before the count: the rows follow it directly.
        lines.push_back("!   Points");
        lines.push_back("!     2-Theta     Gaussian-HW   Lorentzian-HW");
        lines.push_back(core::fmt_int(n, 4));
        // One line for each point announced, with zeros for empty cells, so the rows agree with
        // the count above. col is the column of the point's number, and its three values follow
        // it.
        for (int i = 0; i < n; ++i) {
            const int row = i / 2 + 1, col = (i % 2) * 4 + 1;
            lines.push_back(fixed(cell(Irf_Points_Grid, col + 1, row), 15, 4) +
                            fixed(cell(Irf_Points_Grid, col + 2, row), 15, 6) +
                            fixed(cell(Irf_Points_Grid, col + 3, row), 15, 6));
        }
    } else {
        if (!jobt(Irf_Tof_Page, 5, 6)) return false;
        gui::WDialogSelect(Irf_Tof_Page);
        if (checked(Irf_Twoth)) {
            lines.push_back("!     TwoThetaBank");
            lines.push_back("TWOTH " + fixed(real_field(Irf_Twoth_Value), 14, 5));
        }
        if (checked(Irf_Tofrg)) {
            lines.push_back("!         Tof_min       Step        Tof_max");
            lines.push_back("TOFRG " + fixed_row<3>(Irf_Tofrg_Grid, 12, 4));
        }
        if (checked(Irf_D2tof)) {
            // Two numbers for IRESO 5 and one for 6, the same distinction read_line makes for this
            // keyword.
            lines.push_back(ireso == 5 ? "!      Dtt1_i         Dtt2_i" : "!      Dtt1_i");
            lines.push_back("D2TOF " + (ireso == 5 ? fixed_row<2>(Irf_D2tof_Grid, 14, 5) : fixed_row<1>(Irf_D2tof_Grid, 14, 5)));
        }
        // The entries that differ just in their names and their count of values, written by one
        // loop. Each key ends in a blank because the numbers are appended to it directly.
        struct Keyword {
            int box, grid, count;
            const char *comment, *key;
        };
        const Keyword rest[] = {
            {Irf_Sigma, Irf_Sigma_Grid, 3, "!      Sig2_i        Sig1_i        Sig0_i", "SIGMA "},
            {Irf_Gamma, Irf_Gamma_Grid, 3, "!      Gamma2_i      Gamma1_i      Gamma0_i", "GAMMA "},
            {Irf_D2tot, Irf_D2tot_Grid, 4, "!      Dtt1t_i       Dtt2t_i       Xcross_i      Wcross_i", "D2TOT "},
            {Irf_Alfbe, Irf_Alfbe_Grid, 4, "!      Alpha0_i      Beta0_i       Alfa1_i       Beta1_i", "ALFBE "},
            {Irf_Alfbt, Irf_Alfbt_Grid, 4, "!      Alpha0t_i     Beta0t_i      Alfa1t_i      Beta1t_i", "ALFBT "},
        };
        for (const Keyword& k : rest) {
            if (!checked(k.box)) continue;
            lines.push_back(k.comment);
            std::string l = k.key;
            for (int c = 1; c <= k.count; ++c) l += fixed(cell(k.grid, c, 1), 14, 5);
            lines.push_back(l);
        }
    }
    return true;
}

// The names passed around have no extension; it is added here alone, which is why Browse cuts it
// off the chosen file.
std::string irf_file(const std::string& name) { return name + ".irf"; }

}  // namespace

void Register_Irf_Dialogs() { register_tables(); }

// Returns 0 both for a title without the word and for one whose IRESO does not read; 0 is no
// permitted value, so it can stand for "none". "LaB6 ireso 4" gives 4.
int Irf_Title_Ireso(const std::string& title) {
    const std::size_t at = title.find("ireso");
    if (at == std::string::npos) return 0;
    const std::string from = left_adjusted(std::string_view(title).substr(at));
    const std::string_view rest = after_word(from);
    int n = 0;
    const auto v = line_numbers(rest, n);
    // The number must stand alone after the word: further numbers or text behind it also give 0.
    if (!v || n != 1) return 0;
    return static_cast<int>((*v)[0]);
}

// The caller supplies the IRESO, usually from Irf_Title_Ireso; it is put on the form and steers
// how D2TOF is read. The dialog must be loaded. False means that no title line could be read and
// the form is unchanged; refused lines still give true.
bool Read_Irf_Editor(const std::string& name, int ireso) {
    const std::string file = irf_file(name);
    std::ifstream in(file);
    std::string first;
    if (!in) {
        error_box("Error reading IRF File! The file \"" + file + "\" cannot be opened.");
        return false;
    }
    if (!std::getline(in, first)) {
        error_box("Error reading IRF File! ");
        return false;
    }
    // The whole file goes into this record before the pages are touched.
    Irf_Form f;
    f.title = left_adjusted(right_trimmed(first));
    std::string line;
    std::string unread;
    for (int number = 2; std::getline(in, line); ++number)
        if (const std::string why = read_line(f, line, ireso); !why.empty())
            unread += "\nLine " + std::to_string(number) + ": " + why + ": " + left_adjusted(right_trimmed(line));
    put_form(f, ireso);
    // The lines that do not read are named, as the refinement program names
    // them; the form holds the others, and a Save would write only those.
    if (!unread.empty())
        gui::WMessageBox(gui::Box_Buttons::Ok, gui::Box_Icon::Exclamation, 1,
                         "The resolution file \"" + file + "\" has lines that do not read:" + unread +
                             "\nThe form holds the other lines: a Save writes the file without these.",
                         "Warning Message");
    return true;
}

// Takes its contents from the loaded dialog, not from a record, and selects pages while doing so.
// False means that the user has already seen the reason.
bool Write_Irf_Template(const std::string& name) {
    std::vector<std::string> lines;
    std::string refusal;
    if (!form_lines(lines, refusal)) {
        error_box(refusal);
        return false;
    }
    const std::string file = irf_file(name);
    core::Replacement_File out;
    std::string bytes;
    // The text is put together in full before the file is opened, so a refusal by form_lines never
    // touches the file.
    for (const std::string& l : lines) bytes += l + "\n";
    if (!out.open(file)) {
        error_box("The IRF file \"" + file + "\" cannot be written");
        return false;
    }
    out.write(bytes);
    // The earlier write is not tested by itself: commit decides whether the new contents take the
    // place of the old file.
    if (!out.commit()) {
        error_box("The IRF file \"" + file + "\" could not be written in full; the file was left as it was");
        return false;
    }
    return true;
}

void Open_Irf_Template() {
    register_tables();
    // Reset before put_form, which records the point count. IRESO starts at 0 here and on the
    // form, so follow() sees no change and does not complain about the zero on a form just opened.
    open_state() = Irf_Open{};
    gui::WDialogLoad(Irf_Dialog);
    gui::WDialogTabState(Irf_Tabs, Irf_Tof_Page, Field_State::Disabled);
    gui::WDialogTabState(Irf_Tabs, Irf_Table_Page, Field_State::Disabled);
    // After the load, because the rows belong to the loaded controls, and before put_form, which
    // writes into them.
    grid_rows();
    put_form(Irf_Form{}, 0);
    // A new form: every entry unchecked, its controls greyed.
    gui::WDialogSelect(Irf_Dialog);
}

// Expects the dialog loaded by Open_Irf_Template and returns after Exit or a request to close,
// unloading it. Changes that were not saved are dropped without a question.
void Run_Irf_Template() {
    gui::WDialogSelect(Irf_Dialog);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    gui::WDialogSize(Irf_Dialog_Width, Irf_Dialog_Height);
    for (;;) {
        const gui::Message m = gui::Get_Message();
        if (m.window != Irf_Dialog) continue;
        if (m.kind == gui::Message_Kind::Close_Request) break;
        if (m.kind == gui::Message_Kind::Push_Button) {
            if (m.value1 == Irf_Exit || m.value1 == 2) break;
            // Brought up to date before the button is served, so that a Save sees the table and
            // the pages in line with the last values typed.
            follow();
            gui::WDialogSelect(Irf_Dialog);
            const std::string name = right_trimmed(left_adjusted(gui::WDialogGetString(Irf_Name)));
            if (m.value1 == Irf_Browse) {
                Editor_Settings& st = editor().settings;
                const std::string chosen = gui::WSelectFile("Name of Instrumental Resolution File|*.irf|",
                                                            gui::Select_Open, "Template Files for Kestrel",
                                                            st.last_directory);
                std::string code;
                if (gui::Last_Selector_Ok() != 0 && !chosen.empty()) {
                    const std::size_t dot = chosen.find_last_of('.');
                    const std::size_t slash = chosen.find_last_of('/');
                    // The last dot counts as the start of an extension just when it comes after
                    // the last slash: "/data/lab6.irf" becomes "/data/lab6", while "/data.v2/lab6"
                    // stays whole.
                    code = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? chosen.substr(0, dot)
                                                                                                    : chosen;
                    // The slash stays on the directory. The value lives in the editor's settings,
                    // so the next Browse starts there.
                    if (slash != std::string::npos) st.last_directory = chosen.substr(0, slash + 1);
                }
                gui::WDialogSelect(Irf_Dialog);
                gui::WDialogPutString(Irf_Name, code);
            } else if (m.value1 == Irf_Save || m.value1 == Irf_Load) {
                if (name.empty()) {
                    error_box("You need introduce the name of the IRF file");
                } else if (m.value1 == Irf_Save) {
                    Write_Irf_Template(name);
                } else {
                    // Opened here for the title alone, because Read_Irf_Editor needs the IRESO
                    // before it reads the lines; it then opens the file again from the start.
                    std::ifstream in(irf_file(name));
                    std::string first;
                    if (!in || !std::getline(in, first)) {
                        error_box("Error reading IRF File! The file \"" + irf_file(name) + "\" cannot be opened.");
                    } else {
                        const int ireso = Irf_Title_Ireso(first);
                        if (Read_Irf_Editor(name, ireso)) {
                            // Recorded so that the follow() below sees no change. A title without
                            // an IRESO therefore loads without the box about zero, which comes
                            // when the user tries to save; the page is switched here instead.
                            open_state().ireso = ireso;
                            if (ireso != 0) show_page_of(ireso);
                        }
                    }
                }
            }
        }
        follow();
    }
    gui::WDialogSelect(Irf_Dialog);
    // Unloaded only if the selection above took effect, so that another dialog is not unloaded in
    // its place.
    if (gui::Current_Dialog() == Irf_Dialog) gui::WDialogUnload();
}

// Gives callers outside the message loop the same update the loop makes after each message.
void Follow_Irf_Template() { follow(); }

void Dialog_Irf_Template() {
    Open_Irf_Template();
    Run_Irf_Template();
}

}  // namespace kestrel::ctlcraft
