// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/hkl_marks.hpp"

#include <algorithm>
#include <cmath>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/maths.hpp"
#include "kestrel/crystal/reflection_ops.hpp"
#include "kestrel/gui/core.hpp"
#include "kestrel/symmetry/set_spacegroup.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "plot/calc_marks.hpp"
#include "plot/plot_state.hpp"
#include "shell/resources.hpp"
#include "shell/real_fields.hpp"

namespace kestrel::tracewell {

// Turns a trial unit cell and a space group into labelled reflection marks for the plotted window.
// HKLGen_Dialog accepts the group and stores the conversion constants in the first pattern;
// Generate_HKL_Marks then reads the cell from the open window, and Generate_Marks_From_State
// converts the window to limits in s, generates the reflections and turns their s back into
// abscissas. The steps share the one state returned here, created on the first call and kept until
// the program ends. The crystal system must be set before the cell is read, because it decides
// which fields count.
HKLGen_State& HKLGen() {
    static HKLGen_State state;
    return state;
}

gui::Dialog_Resource HKLGen_Setup_Resource() {
    using gui::Field_Kind;
    gui::Dialog_Resource d;
    d.id = HKLGen_Setup_Dialog;
    d.caption = "HKL Gen";
    d.fields = {
        {Setup_Symbol_Field, Field_Kind::String, "Sp. group"},
        {1019, Field_Kind::Group_Box, "X space"},
        {Setup_2Theta_Radio, Field_Kind::Radio_Button, "2theta", 1},
        {Setup_Tof_Radio, Field_Kind::Radio_Button, "TOF", 1},
        {Setup_Wavelength_Field, Field_Kind::Real, ": Wavelength"},
        {Setup_Dtt1_Field, Field_Kind::Real, ": dtt1"},
        {Setup_Dtt2_Field, Field_Kind::Real, ": dtt2"},
        {1, Field_Kind::Push_Button, "OK"},
        {2, Field_Kind::Push_Button, "Cancel"},
    };
    return d;
}

// Three full-length negative integers with their blanks would need 36 characters, so the cut at 30
// touches labels with extreme indices and leaves ordinary ones whole.
std::string Hkl_Mark_Label(int h, int k, int l) {
    std::string label;
    for (int v : {h, k, l}) label += " " + std::to_string(v);
    return label.substr(0, 30);
}

namespace {

std::string word(std::string_view s) { return std::string(core::trim(s)); }

// The match is exact and case-sensitive, like the comparisons that later choose cell constraints
// by the same words.
bool is_crystal_system(const std::string& w) {
    static const char* const systems[] = {"Triclinic", "Monoclinic", "Orthorhombic", "Tetragonal",
                                          "Trigonal",  "Hexagonal",  "Cubic"};
    return std::any_of(std::begin(systems), std::end(systems), [&](const char* s) { return w == s; });
}

// Builds the group of a symbol into the state's kept group (only when the
// symbol differs from the one it was built from) and copies its crystal
// system into the state.
void build_group(const std::string& symbol) {
    HKLGen_State& st = HKLGen();
    // A failed build leaves Group_Symbol blank, so the next symbol is tried afresh. The second
    // test is needed because an empty symbol would equal that blank and be taken for a group
    // already built.
    if (st.Group_Symbol != symbol || symbol.empty()) {
        symmetry::Set_SpaceGroup(symbol, st.Group);
        st.Group_Symbol = symmetry::Symmetry_Error() ? std::string() : symbol;
    }
    st.Crystal_System = word(st.Group.Crystal_System);
}

// The d of a time of flight t = dtt1 d + dtt2 d^2 (dtt2 not 0): the positive
// root of the two.
float tof_d(float t, float dtt1, float dtt2) {
    // Solves dtt2 d^2 + dtt1 d - t = 0. With dtt1 = 1, dtt2 = 1 and t = 6 the root is 5 and d = (5
    // - 1) / 2 = 2.
    const float root = std::sqrt(dtt1 * dtt1 + 4.0f * dtt2 * t);
    const float d = (root - dtt1) / (2.0f * dtt2);
    // The other root is needed when the first is not positive: dtt1 = 1, dtt2 = -1 and t = -6 give
    // -2 first, then -(5 + 1) / -2 = 3.
    return d > 0.0f ? d : -(root + dtt1) / (2.0f * dtt2);
}

}  // namespace

// Fills the fields that suit the current x-space, waits for the modal dialog, then checks the
// constants before the symbol. Accepted constants go into the first pattern before the group is
// built, so they stay there even when the symbol is refused. Each way out after loading also
// unloads the dialog.
int HKLGen_Dialog(std::string& message) {
    HKLGen_State& st = HKLGen();
    Profile_Store& store = Store();
    auto& first = store.Pattern(1);
    const std::string xspace = word(Plot().XSpace);
    gui::Register_Dialog(HKLGen_Setup_Resource());
    gui::WDialogLoad(HKLGen_Setup_Dialog);
    gui::WDialogPutString(Setup_Symbol_Field, st.Symbol);
    using gui::Field_State;
    auto state = [](int f, bool on) { gui::WDialogFieldState(f, on ? Field_State::Enabled : Field_State::Disabled); };
    if (xspace == "2theta") {
        state(Setup_2Theta_Radio, true);
        gui::WDialogPutRadioButton(Setup_2Theta_Radio);
        state(Setup_Wavelength_Field, true);
        gui::WDialogPutReal(Setup_Wavelength_Field, Shown_Real(first.wavelengths[0]));
        for (int f : {Setup_Tof_Radio, Setup_Dtt1_Field, Setup_Dtt2_Field}) state(f, false);
    } else if (xspace == "TOF") {
        state(Setup_2Theta_Radio, false);
        state(Setup_Wavelength_Field, false);
        state(Setup_Tof_Radio, true);
        gui::WDialogPutRadioButton(Setup_Tof_Radio);
        state(Setup_Dtt1_Field, true);
        state(Setup_Dtt2_Field, true);
        gui::WDialogPutReal(Setup_Dtt1_Field, Shown_Real(first.wavelengths[0]));
        gui::WDialogPutReal(Setup_Dtt2_Field, Shown_Real(first.wavelengths[1]));
    } else if (xspace == "d-space" || xspace == "q-space" || xspace == "s-space") {
        // These three spaces convert to s without an instrument constant, so the constant fields
        // are locked and merely show what the pattern's own scattering variable supplies.
        for (int f : {Setup_2Theta_Radio, Setup_Tof_Radio, Setup_Wavelength_Field, Setup_Dtt1_Field,
                      Setup_Dtt2_Field})
            state(f, false);
        const std::string var = word(first.scat_var);
        if (var == "2theta") gui::WDialogPutReal(Setup_Wavelength_Field, Shown_Real(first.wavelengths[0]));
        if (var == "TOF") {
            gui::WDialogPutReal(Setup_Dtt1_Field, Shown_Real(first.wavelengths[0]));
            gui::WDialogPutReal(Setup_Dtt2_Field, Shown_Real(first.wavelengths[1]));
        }
    } else {
        message = "xspace not permitted for this operation";
        gui::WDialogUnload();
        return -1;
    }
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    // Whatever ends the dialog other than button 1 (OK) counts as a cancel, and nothing is stored.
    if (gui::Dialog_Exit_Button() != 1) {
        message = "Cancelled";
        gui::WDialogUnload();
        return -1;
    }
    const std::string symbol = word(gui::WDialogGetString(Setup_Symbol_Field).substr(0, 30));
    if (xspace == "2theta") {
        const float lambda = static_cast<float>(gui::WDialogGetReal(Setup_Wavelength_Field));
        // The negated comparison refuses NaN along with zero and negative values; the wavelength
        // is a divisor in Hkl_S_Limits.
        if (!(lambda > 0.0f)) {
            message = "Bad wavelength";
            gui::WDialogUnload();
            return -1;
        }
        first.wavelengths[0] = lambda;
    } else if (xspace == "TOF") {
        const float dtt1 = static_cast<float>(gui::WDialogGetReal(Setup_Dtt1_Field));
        const float dtt2 = static_cast<float>(gui::WDialogGetReal(Setup_Dtt2_Field));
        // Without dtt2 the time is dtt1 d, which yields a positive d for positive times only if
        // dtt1 is positive. The threshold is the one by which Hkl_S_Limits picks its linear
        // formula.
        if (std::abs(dtt2) <= 1e-20f && dtt1 <= 0.0f) {
            message = "Error: if dtt2=0 then dtt1 must be > 0";
            gui::WDialogUnload();
            return -1;
        }
        first.wavelengths[0] = dtt1;
        first.wavelengths[1] = dtt2;
    }
    gui::WDialogUnload();
    if (symbol.empty()) {
        message = "Empty SPGR field";
        return -1;
    }
    build_group(symbol);
    // Acceptance rests on the crystal-system word, since the enabled fields, sliders and cell
    // constraints are chosen by exactly these spellings.
    if (!is_crystal_system(st.Crystal_System)) {
        message = "Bad SPGR, unknow CrystalSys";
        return -1;
    }
    st.Symbol = word(st.Group.HM_Symbol);
    // The built group is filed under its own symbol, which may be spelt differently from the typed
    // one. Otherwise the next build_group(st.Symbol) would find a difference and rebuild the same
    // group.
    st.Group_Symbol = st.Symbol;
    return 0;
}

bool Hkl_S_Limits(const std::string& xspace, float xmin, float xmax, float c1, float c2, float& s_min,
                  float& s_max, std::string& message) {
    if (xspace == "2theta") {
        // s = sin(theta) / lambda and the axis holds 2theta, hence the halving. A window of 10 to
        // 60 degrees at wavelength 1.5 gives about 0.058 to 0.333.
        s_min = core::Sind_sp(xmin / 2.0f) / c1;
        s_max = core::Sind_sp(xmax / 2.0f) / c1;
    } else if (xspace == "TOF") {
        if (std::abs(c2) <= 1e-20f) {
            // Time grows with d while s = 1 / (2d) falls, so the ends change places. With dtt1 =
            // 1000, a window of 1000 to 2000 is d = 1 to 2 and s = 0.25 to 0.5.
            s_min = c1 / (2.0f * xmax);
            s_max = c1 / (2.0f * xmin);
        } else {
            s_min = 1.0f / (2.0f * tof_d(xmax, c1, c2));
            s_max = 1.0f / (2.0f * tof_d(xmin, c1, c2));
        }
    } else if (xspace == "d-space") {
        s_min = 1.0f / (2.0f * xmax);
        s_max = 1.0f / (2.0f * xmin);
    } else if (xspace == "q-space") {
        // q is 4 pi s, and both grow together, so the ends keep their order.
        s_min = static_cast<float>(xmin / 12.566370614359172);
        s_max = static_cast<float>(xmax / 12.566370614359172);
    } else if (xspace == "s-space") {
        s_min = xmin / 2.0f;
        s_max = xmax / 2.0f;
    } else {
        message = "xspace not permited";
        return false;
    }
    return true;
}

// Inverse of the conversions in Hkl_S_Limits, with d = 1 / (2s). For TOF, s = 0.25 and c1 = c2 = 1
// give 2 + 4 = 6. In 2theta the factor turns the arcsine from radians into twice the angle in
// degrees: c1 = 1.5 and s = 1/3 give 60. The last return serves s-space and would also take an
// unknown word, so callers check the space through Hkl_S_Limits first.
float Hkl_Position(const std::string& xspace, float s, float c1, float c2) {
    if (xspace == "2theta") return static_cast<float>(std::asin(c1 * s) * 114.59155902616465);
    if (xspace == "TOF") return c1 / (2.0f * s) + c2 / (4.0f * s * s);
    if (xspace == "d-space") return 1.0f / (2.0f * s);
    if (xspace == "q-space") return static_cast<float>(12.566370614359172 * s);
    return 2.0f * s;
}

int Generate_Marks_From_State(std::string& message) {
    HKLGen_State& st = HKLGen();
    const Plot_State& plot = Plot();
    const auto& first = Store().Pattern(1);
    const std::string xspace = word(plot.XSpace);
    const float c1 = first.wavelengths[0], c2 = first.wavelengths[1];
    float s_min = 0.0f, s_max = 0.0f;
    if (!Hkl_S_Limits(xspace, plot.WinXmin, plot.WinXmax, c1, c2, s_min, s_max, message)) return -1;
    // A window reversed by a negative constant gives its limits in either order.
    if (s_min > s_max) std::swap(s_min, s_max);
    if (!(s_min > 0.0f) && !(s_max > 0.0f)) {
        message = "Bad window limits";
        return -1;
    }
    // A window starting at or below zero would reach down to s = 0, where d is infinite. After
    // this lift to 2e-4 the product test below needs s_max of about 0.5 or more.
    if (s_min <= 1e-4f) s_min = 2e-4f;
    // Negated so that a NaN limit, such as tof_d gives for a negative radicand, is refused too.
    if (!(s_min * s_max >= 1e-4f)) {
        message = "Error liminf*limsup < 0.0001";
        return -1;
    }
    if (std::any_of(st.Cell.begin(), st.Cell.end(), [](float v) { return !(v > 0.0f); })) {
        message = "Wrong cell parameters";
        return -1;
    }
    // Needed although the dialog builds the group as well: the state starts with a symbol but no
    // built group. For an unchanged symbol this costs no rebuild.
    build_group(st.Symbol);
    crystal::Build_Crystal_Cell({st.Cell[0], st.Cell[1], st.Cell[2]}, {st.Cell[3], st.Cell[4], st.Cell[5]},
                                st.Crystal);
    // Positive lengths and angles may still not close into a cell: angles 30, 30 and 90 make the
    // square of the volume negative.
    if (!(st.Crystal.Cell_Volume > 0.0f)) {
        message = "Wrong cell parameters";
        return -1;
    }
    // The generator fills a list sized beforehand and reports the number used in n. The room is
    // estimated slightly beyond s_max and is at least one record.
    const int room = crystal::Get_Max_Num_Reflections(s_max + 0.2f, st.Crystal.Cell_Volume, std::nullopt,
                                                      st.Group.General_Multiplicity);
    std::vector<crystal::Hkl_Record> refs(static_cast<std::size_t>(std::max(room, 1)));
    int n = 0;
    crystal::Generate_Unique_Reflections(st.Crystal, st.Group, true, s_min, s_max, "s", n, refs);
    // The plot keeps at most Max_Hkl_Marks marks: the first ones in s.
    n = std::clamp(n, 0, Max_Hkl_Marks);
    refs.resize(static_cast<std::size_t>(n));
    Calculation_Marks& marks = Calc_Marks();
    // The smallest of the three counts keeps the lookup below inside both arrays.
    const int npts = std::min({first.npts, static_cast<int>(first.x.size()), static_cast<int>(first.y.size())});
    for (int i = 0; i < n; ++i) {
        const auto& r = refs[static_cast<std::size_t>(i)];
        HKLGen_Mark& m = marks.Hkl_Marks[static_cast<std::size_t>(i)];
        m.label = Hkl_Mark_Label(r.H[0], r.H[1], r.H[2]);
        m.position = Hkl_Position(xspace, r.S, c1, c2);
        m.top = 0.0f;
        if (npts >= 1) {
            // x(j) <= position < x(j+1), 1 below the first point and npts
            // above the last (1-based).
            const float* x = first.x.data();
            // The 0-based index of the first x above the position equals the 1-based number of the
            // point before it; x must be ascending. For x = 10, 11, 12 and position 11.5, j is 2
            // and the mark takes the y at 11. The clamp sends positions outside the data to the
            // first or last point.
            const auto j = std::upper_bound(x, x + npts, m.position) - x;
            m.top = first.y[static_cast<std::size_t>(std::clamp<long>(j, 1, npts) - 1)];
        }
    }
    // The refusals above return before a mark is touched, so the count and the marks change
    // together.
    marks.HklMarksCount = n;
    st.Reflections = std::move(refs);
    return 0;
}

int Generate_HKL_Marks(std::string& message) {
    message.clear();
    HKLGen_State& st = HKLGen();
    const int saved = gui::Current_Dialog();
    gui::WDialogSelect(HKLGen_Dialog_Id);
    std::array<float, 6>& c = st.Cell;
    // If the window is not loaded the selection does not take, and the cell already in the state
    // is used.
    if (gui::Current_Dialog() == HKLGen_Dialog_Id) {
        auto get = [](int k) { return static_cast<float>(gui::WDialogGetReal(HKLGen_Value_Fields[static_cast<std::size_t>(k)])); };
        const std::string& sys = st.Crystal_System;
        if (sys == "Triclinic") {
            for (int k = 0; k < 6; ++k) c[static_cast<std::size_t>(k)] = get(k);
        } else if (sys == "Monoclinic") {
            c = {get(0), get(1), get(2), 90.0f, get(4), 90.0f};
        } else if (sys == "Orthorhombic") {
            c = {get(0), get(1), get(2), 90.0f, 90.0f, 90.0f};
        } else if (sys == "Tetragonal") {
            // Tied edges are copied from a and fixed angles set outright, whatever their fields
            // show: a = 5 and c = 7 give 5, 5, 7, 90, 90, 90.
            c = {get(0), get(0), get(2), 90.0f, 90.0f, 90.0f};
        } else if (sys == "Trigonal" || sys == "Hexagonal") {
            c = {get(0), get(0), get(2), 90.0f, 90.0f, 120.0f};
        } else if (sys == "Cubic") {
            c = {get(0), get(0), get(0), 90.0f, 90.0f, 90.0f};
        }
    }
    // Puts back the caller's dialog selection, so callers that go on with this window select it
    // again themselves.
    if (saved > 0) gui::WDialogSelect(saved);
    return Generate_Marks_From_State(message);
}

}  // namespace kestrel::tracewell
