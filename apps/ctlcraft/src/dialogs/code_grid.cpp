// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialogs/code_grid.hpp"

#include <algorithm>
#include <cmath>

#include "kestrel/core/format.hpp"
#include "kestrel/engine/control_file/parameter_names.hpp"
#include "kestrel/gui/dlg.hpp"

namespace kestrel::ctlcraft {

namespace {

using engine::Engine_State;

// The pattern loops index arrays with p - 1, so the count is held between 0 and the engine's
// NPATT: a negative header count gives no pattern, and one that is too large stops at the last
// slot.
int pattern_count(const Engine_State& s) noexcept {
    return std::clamp(s.kept.header.NPATT, 0, engine::NPATT);
}
// The phase count under the same rule, with NPHT as its upper bound.
int phase_count(const Engine_State& s) noexcept { return std::clamp(s.r.run.Nph, 0, engine::NPHT); }

// Visits every code of a family in its walk order; f(code, index...) gets
// the 1-based indices that the naming routines take.
template <class F>
void visit_family(const Engine_State& s, Code_Family family, F&& f) {
    // The order of the walks matters beyond this function: the constraints dialog pairs entry i of
    // a refined-name list with entry i of its own slot list, and that holds only while both walk a
    // family alike.
    switch (family) {
        case Code_Family::Pattern:
            for (int p = 1; p <= pattern_count(s); ++p)
                for (int j = 1; j <= engine::NGL; ++j)
                    f(s.r.pattern_params[static_cast<std::size_t>(p - 1)].Glb_Code[static_cast<std::size_t>(j - 1)],
                      p, j, 0);
            break;
        case Code_Family::Atom: {
            // With 3 atoms in phase 1, the first atom of phase 2 is number 4 and sits at atoms[3].
            int atom = 0;  // numbered through all phases
            for (int ph = 1; ph <= phase_count(s); ++ph) {
                const int nat = std::max(s.r.phase[static_cast<std::size_t>(ph - 1)].Nat, 0);
                // Two limits apply: the atoms of this phase, and NATS over all phases together, so
                // Nat values that add up to too much end the walk at the last atom slot.
                for (int i = 0; i < nat && atom < engine::NATS; ++i) {
                    ++atom;
                    const auto& codes = s.r.atoms[static_cast<std::size_t>(atom - 1)].Atom_Code;
                    for (int k = 1; k <= engine::NAT_P; ++k) f(codes[static_cast<std::size_t>(k - 1)], ph, atom, k);
                }
            }
            break;
        }
        case Code_Family::Phase:
            for (int p = 1; p <= pattern_count(s); ++p) {
                const auto& block = s.r.phase_params[static_cast<std::size_t>(p - 1)].get();
                for (int ph = 1; ph <= phase_count(s); ++ph)
                    for (int k = 1; k <= engine::MPAR; ++k)
                        f(block.Par_Code[static_cast<std::size_t>(ph - 1)][static_cast<std::size_t>(k - 1)], p, ph,
                          k);
            }
            break;
        case Code_Family::Vector:
            for (int ph = 1; ph <= phase_count(s); ++ph) {
                const auto& v = s.r.vectors[static_cast<std::size_t>(ph - 1)];
                // A negative Nvk counts as 0, and the size of the code array bounds the rest.
                const int nvk = std::min<int>(std::max(s.r.phase[static_cast<std::size_t>(ph - 1)].Nvk, 0),
                                              static_cast<int>(v.Code.size()));
                for (int vk = 1; vk <= nvk; ++vk)
                    for (int k = 1; k <= 3; ++k)
                        f(v.Code[static_cast<std::size_t>(vk - 1)][static_cast<std::size_t>(k - 1)], ph, vk, k);
            }
            break;
    }
}

constexpr Code_Family all_families[] = {Code_Family::Pattern, Code_Family::Atom, Code_Family::Phase,
                                        Code_Family::Vector};

// Drops blanks only, not tabs or other white space; a text of blanks alone becomes empty.
std::string rstrip(std::string_view s) {
    std::size_t n = s.size();
    while (n > 0 && s[n - 1] == ' ') --n;
    return std::string(s.substr(0, n));
}

// The name is cut or padded to width so that "Factor:" begins at the same column in texts of one
// kind. The blank of blank_after comes behind the colon, so a search for "Factor:" finds both
// forms.
std::string relation_text(std::string_view name, std::size_t width, float factor, bool blank_after) {
    std::string t(name.substr(0, std::min(name.size(), width)));
    t.resize(width, ' ');
    t += blank_after ? "Factor: " : "Factor:";
    t += core::fmt_fixed(static_cast<double>(factor), 12, 4);
    return rstrip(t);
}

}  // namespace

int Code_Rounded_Number(float code) noexcept {
    // lround rounds half away from zero, as Fortran's NINT.
    return static_cast<int>(std::lround(std::fabs(code)) / 10);
}

// No rounding takes place first, so 9.5 gives 0.95 and then 0, where Code_Rounded_Number gives 1.
// The sharer counts use this form.
int Code_Truncated_Number(float code) noexcept {
    const float q = std::fabs(code) / 10.0f;  // single precision, as the codes are held
    return static_cast<int>(q);
}

// Join_Refinement_Code gives the code back as long as the magnitude of m stays below 9.5, where
// rounding and truncation find the same number: 21.5 splits into 2 and 1.5, which join to 21.5.
void Split_Refinement_Code(float code, int& n, float& m) noexcept {
    n = Code_Rounded_Number(code);
    m = code - 10.0f * std::trunc(code / 10.0f);
}

float Join_Refinement_Code(int n, float m) noexcept {
    // The sign of the whole code is carried by m alone and n is expected to be 0 or more: 2 and
    // -1.5 give -(20 + 1.5) = -21.5. A zero m counts as positive.
    const float s = m < 0.0f ? -1.0f : 1.0f;
    return s * (10.0f * static_cast<float>(n) + std::fabs(m));
}

std::optional<Code_Family> Code_Family_Of_Key(std::string_view key) noexcept {
    // Longer keys match on their first two characters; an empty key, a single character or
    // capitals match no family.
    const std::string_view k = key.substr(0, std::min<std::size_t>(key.size(), 2));
    if (k == "gl") return Code_Family::Pattern;
    if (k == "xl") return Code_Family::Atom;
    if (k == "pa") return Code_Family::Phase;
    if (k == "nv") return Code_Family::Vector;
    return std::nullopt;
}

std::vector<float> Family_Codes(const Engine_State& job, Code_Family family) {
    std::vector<float> out;
    visit_family(job, family, [&](float c, int, int, int) { out.push_back(c); });
    return out;
}

// One pass over all four families, so a number shared between, say, an atom and a profile slot is
// counted across them. Codes 21, 20.5 and 31 leave counts_[2] = 2 and counts_[3] = 1.
Code_Sharer_Counts::Code_Sharer_Counts(const Engine_State& job) {
    for (Code_Family f : all_families)
        visit_family(job, f, [&](float c, int, int, int) {
            const int n = Code_Truncated_Number(c);
            // Fixed codes and refined codes without a number end up here; they share nothing.
            if (n == 0) return;
            // The table grows to n + 1 entries so that index n exists before it is incremented;
            // entry 0 stays unused.
            if (static_cast<std::size_t>(n) >= counts_.size()) counts_.resize(static_cast<std::size_t>(n) + 1, 0);
            ++counts_[static_cast<std::size_t>(n)];
        });
}

int Code_Sharer_Counts::count(int n) const noexcept {
    // Numbers above the largest one met lie outside the table. A default-made object has an empty
    // table and so answers 0 for any number.
    if (n < 1 || static_cast<std::size_t>(n) >= counts_.size()) return 0;
    return counts_[static_cast<std::size_t>(n)];
}

// The tests run from the special codes to the general case. Code 21 gives number 2 and is coded
// when two codes of the job carry 2, but only refined when it is alone; 4.0 has number 0 and is
// refined without a look at the counts.
std::string Code_Status(const Code_Sharer_Counts& sharers, float code) {
    const float a = std::fabs(code);
    if (a <= Code_Tolerance) return std::string(Status_Fixed);
    if (std::fabs(1.0f - a) <= Code_Tolerance) return std::string(Status_Refined);
    const int d = Code_Rounded_Number(code);
    if (d == 0) return std::string(Status_Refined);
    return std::string(sharers.count(d) >= 2 ? Status_Coded : Status_Refined);
}

std::string Code_Status(const Engine_State& job, float code) {
    // Fixed and unnumbered codes need no walk over the job.
    if (std::fabs(code) <= Code_Tolerance || Code_Rounded_Number(code) == 0) return Code_Status(Code_Sharer_Counts{}, code);
    // Walks the whole job on each call; a caller that judges many cells should make the counts
    // once and use the other overload.
    return Code_Status(Code_Sharer_Counts(job), code);
}

// The count includes the code itself, hence the minus 1. A number that no counted code carries
// also gives -1, so callers test for less than 1 rather than for 0.
int Count_Code_Sharers(const Code_Sharer_Counts& sharers, float code) noexcept {
    const int d = Code_Rounded_Number(code);
    if (d == 0) return -1;
    return sharers.count(d) - 1;
}

int Count_Code_Sharers(const Engine_State& job, float code) {
    // Answers before the job is walked, as number 0 has no sharers to count.
    if (Code_Rounded_Number(code) == 0) return -1;
    return Count_Code_Sharers(Code_Sharer_Counts(job), code);
}

std::string Status_By_Code_Alone(float code) {
    // The comparison is strict here, while Code_Status also takes a magnitude equal to the
    // tolerance as fixed.
    return std::string(std::fabs(code) < Code_Tolerance ? Status_Fixed : Status_Refined);
}

std::optional<gui::Colour> Status_Colour(std::string_view status) noexcept {
    // The status words are 5 characters long, so a word padded with blanks or written out as
    // "refined" still finds its colour.
    const std::string_view w = status.substr(0, std::min<std::size_t>(status.size(), 5));
    if (w == Status_Coded) return Colour_Coded;
    if (w == Status_Refined) return Colour_Refined;
    if (w == Status_Fixed) return Colour_Fixed;
    return std::nullopt;
}

Grid_Value_Put Refinable_Value_Put(int column, int row, double value, std::string_view status,
                                   std::string_view format, bool with_box) {
    Grid_Value_Put p;
    p.column = column;
    p.row = row;
    p.value = value;
    p.format = std::string(format);
    p.colour = Status_Colour(status);
    // An unset check_box means that the box is left alone, which differs from false, which clears
    // it. A status word that is not known gives no colour but still turns the box on.
    if (with_box) p.check_box = status.substr(0, std::min<std::size_t>(status.size(), 5)) != Status_Fixed;
    return p;
}

// Clearing a box loses the number: 21.5 becomes 0, and ticking it again gives 1, not 21.5. A tick
// over 21.5 keeps 21.5.
float Refine_Flag_Code(bool checked, float code) noexcept {
    if (!checked) return 0.0f;
    if (std::fabs(code) < Code_Tolerance) return 1.0f;
    return code;
}

std::optional<Grid_Cell> Toggled_Check_Box(int group_width, Grid_Cell left, Grid_Cell entered) noexcept {
    // Leaving one cell for another is a move through the grid, not a click on a box.
    if (!(left == entered)) return std::nullopt;
    // With groups of 3 columns the boxes are in columns 3, 6, 9 and so on. The test of group_width
    // comes first, as a width of 0 would divide by zero.
    if (group_width < 1 || entered.column < 1 || entered.column % group_width != 0) return std::nullopt;
    return entered;
}

Code_Grid_State& code_grid_state() {
    // One instance for the whole program, made on the first call; the reference stays valid until
    // the program ends.
    static Code_Grid_State s;
    return s;
}

std::optional<Grid_Value_Put> Toggle_Refinement_Put(Grid_Cell box, bool box_on, std::optional<double> value_read,
                                                    std::string_view format) {
    Code_Grid_State& st = code_grid_state();
    st.Grid_Scratch_Code = Refine_Flag_Code(box_on, st.Grid_Scratch_Code);
    if (!value_read) return std::nullopt;
    st.Grid_Scratch_Value = static_cast<float>(*value_read);
    // The scratch code is 0 or 1 here: its status needs no job.
    st.Grid_Scratch_Status = Code_Status(Code_Sharer_Counts{}, st.Grid_Scratch_Code);
    // The value cell is one column left of the box, and a put writes its box one column right of
    // the value: a click in column 4 puts the value in 3 and the box back in 4.
    return Refinable_Value_Put(box.column - 1, box.row, *value_read, st.Grid_Scratch_Status, format);
}

namespace {

// The one place where a put reaches the grid; the Grid_Put_ routines and the toggle pass through
// it. Optional parts that are not set leave the cell as it was.
void apply_put(int grid, const Grid_Value_Put& p) {
    gui::WGridPutCellReal(grid, p.column, p.row, p.value, p.format);
    if (p.colour) gui::WGridColourCell(grid, p.column, p.row, *p.colour);
    if (p.check_box) gui::WGridPutCellCheckBox(grid, p.column + 1, p.row, *p.check_box);
}

}  // namespace

void Grid_Put_Refinable_Value(int grid, int column, int row, double value, std::string_view status,
                              std::string_view format) {
    apply_put(grid, Refinable_Value_Put(column, row, value, status, format));
}

void Grid_Put_Coloured_Value(int grid, int column, int row, double value, std::string_view status,
                             std::string_view format) {
    apply_put(grid, Refinable_Value_Put(column, row, value, status, format, false));
}

void Grid_Put_Value_By_Code(int grid, int column, int row, double value, float code, std::string_view format) {
    // Without the job's counts a numbered code shows as refined even when others share its number.
    apply_put(grid, Refinable_Value_Put(column, row, value, Status_By_Code_Alone(code), format));
}

void Grid_Get_Refine_Flag(int grid, int column, int row, float& code) {
    // The old code goes in as well as out, so that a ticked box keeps an existing number and
    // multiplier.
    code = Refine_Flag_Code(gui::WGridGetCellCheckBox(grid, column, row), code);
}

void Grid_Toggle_Refinement(int grid, int group_width, std::string_view format, Grid_Cell left, Grid_Cell entered) {
    const std::optional<Grid_Cell> box = Toggled_Check_Box(group_width, left, entered);
    if (!box) return;
    const bool on = gui::WGridGetCellCheckBox(grid, box->column, box->row);
    double value = 0.0;
    std::optional<double> read;
    // A value cell that does not read as a real leaves read empty, and Toggle_Refinement_Put then
    // gives no put, so the grid is not written.
    if (gui::WGridGetCellReal(grid, box->column - 1, box->row, value)) read = value;
    if (const auto put = Toggle_Refinement_Put(*box, on, read, format)) apply_put(grid, *put);
}

std::vector<std::string> Refined_Names(const Engine_State& job, Code_Family family) {
    std::vector<std::string> names;
    visit_family(job, family, [&](float c, int i1, int i2, int i3) {
        // The constraints dialog filters its slots by this same test; changing one without the
        // other would pair names with the wrong slots.
        if (Code_Rounded_Number(c) == 0) return;
        // The walk gives the outer index first, whereas the naming routines of patterns, atoms and
        // phases take the pattern or phase last, so the indices change places.
        switch (family) {
            case Code_Family::Pattern: names.push_back(engine::Pattern_Parameter_Name(job, i2, i1)); break;
            case Code_Family::Atom: names.push_back(engine::Atom_Parameter_Name(job, i2, i3, i1)); break;
            case Code_Family::Phase: names.push_back(engine::Phase_Parameter_Name(job, i2, i3, i1)); break;
            case Code_Family::Vector: names.push_back(engine::Pvk_Parameter_Name(i1, i2, i3)); break;
        }
    });
    return names;
}

void Build_Refined_Name_List(const Engine_State& job, std::string_view kind) {
    const std::optional<Code_Family> f = Code_Family_Of_Key(kind);
    // An unknown key returns before the shared state is touched, so the lists built earlier
    // remain.
    if (!f) return;
    Code_Grid_State& st = code_grid_state();
    const auto k = static_cast<std::size_t>(*f);
    std::vector<std::string> names = Refined_Names(job, *f);
    // The size and the emptiness are read before the names are moved into the state, as a
    // moved-from vector need not keep its contents.
    st.Refined_Name_Count[k] = static_cast<int>(names.size());
    // A kind without refined codes has no list, not the list of an earlier build.
    st.List_Built[k] = !names.empty();
    st.Refined_Names[k] = std::move(names);
}

void Free_Refined_Name_Lists() {
    Code_Grid_State& st = code_grid_state();
    for (std::size_t k = 0; k < 4; ++k) {
        st.Refined_Names[k].clear();
        st.List_Built[k] = false;
    }
}

std::string Relation_Head_Text(std::string_view name, float factor, bool blank_after) {
    // "Factor:" begins at column 30 in a head and at column 28 in a member.
    return relation_text(name, 29, factor, blank_after);
}

std::string Relation_Member_Text(std::string_view name, float factor, bool blank_after) {
    return relation_text(name, 27, factor, blank_after);
}

// Undoes the two builders above, with or without the blank after the colon. A name longer than its
// field was cut when the text was made and comes back cut.
std::string Relation_Text_Name(std::string_view text) {
    const std::size_t at = text.find("Factor:");
    return rstrip(at == std::string_view::npos ? text : text.substr(0, at));
}

}  // namespace kestrel::ctlcraft
