// SPDX-License-Identifier: GPL-3.0-or-later
// The profile block of a phase: per contributing pattern the scale,
// extinction or half-width, second-width, cell, asymmetry or x-Lambda/2,
// preferred-orientation, lambda(2)-width, shape, reflection-shift, size and
// strain, Lorentzian-strain, extra-parameter and special-reflection lines,
// with the cell tied to the Laue class and replaced by its reciprocal-metric
// terms; then the propagation vectors and the chiral fractions.
#include <cmath>
#include <fstream>
#include <vector>

#include "kestrel/crystal/kvector.hpp"
#include "kestrel/engine/constraints/cell_constraints.hpp"
#include "kestrel/engine/control_file/data_file_names.hpp"
#include "kestrel/engine/control_file/pcr_reader.hpp"
#include "kestrel/engine/services/session.hpp"
#include "pcr_lines.hpp"

namespace kestrel::engine {
namespace {

using namespace pcr_lines;

// Slots of Phase_Params (1-based, as the control file's layout names them).
constexpr int Slot_Cell = 6, Slot_Pref1 = 12, Slot_Shape1 = 17, Slot_Chiral = 39, Slot_MDr = 85;
// Slot_Shift_Par and Slot_Size_Par are the slots just before the first one used, because they are
// added to a condition number that starts at 1. Shift condition 1 goes to slot 64 and size
// condition 1 to slot 51. Slot_Lorentz_Strain is the slot itself.
constexpr int Slot_Lorentz_Strain = 33, Slot_Shift_Par = 63, Slot_Size_Par = 50;

std::string i2(int v) { return core::fmt_int(v, 2); }

// The phase's slots in one pattern: values and codes.
struct Slots {
    // Both pointers refer to rows owned by the engine state, so a copied Slots still writes to the
    // same tables.
    float* value;
    float* code;
    // The 1-based slot is turned into an array index here, so slot 6 reads value[5]. There is no
    // range check: callers that compute a slot must bound it first.
    float& v(int slot) const { return value[slot - 1]; }
    float& c(int slot) const { return code[slot - 1]; }
};

// The layouts of a values line (or its codes line): the slots its fields go
// to, in order.
using Layout = std::vector<int>;

// Reads the profile lines of one phase in file order. Settings read on early lines, such as the
// size and strain models, decide which later lines are expected, so moving a read would shift
// every field after it.
class Profile_Reader {
public:
    // k_ is used to bind pc_ and prof_, which works because the members are declared, and
    // therefore initialised, in the order st_, f_, k_, pc_, prof_. The phase must already be in
    // range, since it indexes the tables here.
    Profile_Reader(Engine_Job& job, int phase)
        : job_(job), st_(job.state), f_(phase), k_(static_cast<std::size_t>(phase - 1)), pc_(st_.r.phase[k_]),
          prof_(st_.r.profile[k_]), in_(st_.kept.header.Echo_Unit) {}

    void read() {
        const int npatt = std::clamp(st_.kept.header.NPATT, 0, NPATT);
        for (int p = 1; p <= npatt; ++p) {
            // A pattern to which the phase does not contribute has no lines in this block, so
            // nothing may be consumed for it.
            if (phase_pattern(p).Contribution == 0) continue;
            // After a failed line the position in the file no longer matches the expected layout,
            // so the vectors are not attempted either.
            if (!read_pattern(p)) return;
        }
        read_vectors_and_chirality(npatt);
    }

private:
    Phase_Pattern& phase_pattern(int p) { return st_.r.phase_pattern[static_cast<std::size_t>(p - 1)][k_]; }
    Phase_Profile_Pattern& profile_pattern(int p) {
        return st_.r.profile_pattern[static_cast<std::size_t>(p - 1)][k_];
    }
    Slots slots(int p) {
        Phase_Params_Block& b = st_.r.phase_params[static_cast<std::size_t>(p - 1)].ref();
        return {b.Par_Value[k_].data(), b.Par_Code[k_].data()};
    }
    int line() const { return core::line_reader_state().Line_Counter; }
    std::string where(int p) const { return " Phase:" + i3(f_) + ", pattern:" + i3(p); }

    // One line whose fields go to the given slots of one table, then the
    // extra targets.
    bool line_into(std::string_view sig, float* table, const Layout& layout,
                   std::initializer_list<Fmt_Target> extra = {}) {
        // The targets are listed in the order of the signature's letters, slots first and extras
        // last, so their number must equal the number of letters. "ffffffi" needs six slots and
        // one integer extra.
        std::vector<Fmt_Target> t;
        t.reserve(layout.size() + extra.size());
        for (int s : layout) t.push_back(&table[s - 1]);
        for (const Fmt_Target& e : extra) t.push_back(e);
        return in_.signature(sig, t);
    }
    // A values line and its codes line of one signature.
    bool pair(const Slots& s, std::string_view sig, const Layout& layout) {
        // The values line comes first in the file. If it fails, the codes line is not consumed.
        return line_into(sig, s.value, layout) && line_into(sig, s.code, layout);
    }

    bool read_pattern(int p) {
        Phase_Pattern& q = phase_pattern(p);
        Phase_Profile_Pattern& qp = profile_pattern(p);
        const Pattern_Control& pat = st_.r.pattern[static_cast<std::size_t>(p - 1)];
        const Slots s = slots(p);
        // This is wider than the later tests on Irf alone: a run with Cry equal to 4 uses the
        // integrated layout whatever the Irf of the pattern.
        const bool integrated = magnitude(q.Irf) == 4 || st_.r.run.Cry == 4;
        const bool tof = pat.Uni == 1;
        // The layout follows the fields on the line, not the slot numbers: outside the integrated
        // case the second field is the shape, slot 17, and the third goes to slot 2.
        const Layout scale_slots = integrated ? Layout{1, 2, 3, 4, 5, 12} : Layout{1, 17, 2, 18, 19, 20};

        // The scale line.
        if (integrated) {
            // The integrated scale line has no strain-model field, so the model is cleared rather
            // than left at an earlier value that read_size_strain would act on.
            pc_.Strain_Model = 0;
            if (pc_.N_Domains == 0) {
                if (!line_into("ffffffi", s.value, scale_slots, {&qp.Num_ScaleFact})) return false;
            } else if (!line_into("ffffff", s.value, scale_slots)) {
                return false;
            }
            if (!line_into("ffffff", s.code, scale_slots)) return false;
        } else {
            // The seventh field sets the strain model, which later selects the lines taken by
            // read_size_strain.
            if (!line_into("ffffffi", s.value, scale_slots, {&pc_.Strain_Model})) return false;
            if (q.Npr < 4 || q.Npr == 7) s.v(Slot_Shape1) = 0.0f;
            // For Npr 5 the shape is kept at 1.0e-5 or more, so a zero or negative entry becomes
            // 1.0e-5.
            if (q.Npr == 5 && s.v(Slot_Shape1) < 1.0e-5f) s.v(Slot_Shape1) = 1.0e-5f;
            if (!line_into("ffffff", s.code, scale_slots)) return false;
            // The codes are cleared only after their line is read; done earlier, the line would
            // put them back.
            if (q.Npr < 4)
                for (int slot : {17, 18, 19, 20}) s.c(slot) = 0.0f;
        }
        // The further scale factors (or domain fractions).
        const bool domains = magnitude(q.Irf) == 4;
        // Tells whether factors beyond the n-th are given, counted either as scale factors or, for
        // Irf of magnitude 4, as domains. With Num_ScaleFact 14 the tests for 6 and 12 hold and
        // the one for 18 does not, so two further pairs of lines are read.
        auto more_than = [&](int n) { return qp.Num_ScaleFact > n || (pc_.N_Domains > n && domains); };
        if (more_than(6)) {
            if (!pair(s, "ffffff", {20, 21, 22, 23, 24, 25})) return false;
            if (more_than(12) && !pair(s, "ffffff", {26, 27, 28, 29, 30, 31})) return false;
            if (more_than(18) && !pair(s, "ffffff", {32, 33, 34, 36, 37, 38})) return false;
        }
        if (magnitude(pc_.Jbt) == 2 && tof) s.v(Slot_Shape1) = s.c(Slot_Shape1) = 0.0f;

        // Extinction, or the half-width line with its check.
        if (integrated) {
            // As with the strain model, the integrated layout has no size-model field, so the size
            // branches that need a nonzero model are switched off.
            pc_.Size_Model = 0;
            const Layout ext{13, 14, 15, 16, 17, 18, 19};
            if (!line_into("fffffffi", s.value, ext, {&prof_.Ext_Model})) return false;
            if (!line_into("fffffff", s.code, ext)) return false;
            // A code on the first extinction slot asks for extinction, so a model left at 0 is
            // raised to 1. This needs the codes line, hence its place after it.
            if (std::fabs(s.c(13)) > 0.001f && prof_.Ext_Model == 0) prof_.Ext_Model = 1;
        } else {
            const Layout widths{3, 4, 5, 15, 16, 34, 51};
            if (!line_into("fffffffi", s.value, widths, {&pc_.Size_Model})) return false;
            // Absolute values are summed so that terms of opposite sign cannot cancel: 0.5 and
            // -0.5 give 1.0 and pass, while seven zeros fail unless the pattern has a resolution
            // file.
            float sum = 0.0f;
            for (int slot : widths) sum += std::fabs(s.v(slot));
            if (sum < 1.0e-6f && pat.Res == 0) {
                Pcr_Lines::fail({" Zero half-width parameters for phase" + i2(f_) + " and NO resolution-file provided! ",
                                 " Please provide a resolution file (Res/=0) or give appropriate values for U,V,W,X,Y .."});
                return false;
            }
            if (!line_into("fffffff", s.code, widths)) return false;
        }
        // Only Irf is tested here, not the wider integrated flag, so a Cry 4 run with Npr 11 still
        // has this pair of lines.
        if (magnitude(q.Irf) != 4 && (q.Npr == 11 || tof) && !pair(s, "fffff", {46, 47, 48, 49, 50})) return false;

        // The cell line.
        const Layout cell{6, 7, 8, 9, 10, 11};
        if (!line_into("ffffff", s.value, cell)) return false;
        // The line number is kept now because the counter moves on with each later line, while the
        // cell is judged only in tie_cell, near the end of the pattern.
        const int cell_line = line();
        if (p == 1) st_.r.control_lines.Cell[k_] = cell_line;
        // The text must be taken before the codes line replaces it as the last line read. The
        // comment starts at the '#' and is cut to 80 characters; without a '#' the earlier comment
        // stays.
        if (p == 1) {
            const std::string& text = in_.last();
            if (std::size_t hash = text.find('#'); hash != std::string::npos)
                pc_.Cell_Comment = trimmed(text.substr(hash, 80));
        }
        // The check sits before tie_cell, so that a cell taken from the reflection file is the one
        // that gets tied to the Laue class and turned into metric terms.
        if (magnitude(pc_.Jbt) == 3 && !trimmed(q.Hkl_File).empty() && !check_cell_file(p, s, cell_line)) return false;
        if (!line_into("ffffff", s.code, cell)) return false;

        // Asymmetry, x-Lambda/2 and phase shifts.
        if (integrated) {
            // The codes line of the cell has to be consumed to keep the position in the file, but
            // its codes are not used for integrated data.
            for (int slot : cell) s.c(slot) = 0.0f;
            if (!pair(s, "fffff", {35, 36, 37, 38, 39})) return false;
        } else {
            if (q.Npr == 7) {
                if (!pair(s, "ffffffff", {12, 13, 14, 35, 36, 37, 41, 42})) return false;
                // The lines are the same for time-of-flight data, so they are read in full and
                // then all but slots 12 and 13 are cleared, values and codes alike.
                if (tof)
                    for (int slot : {14, 35, 36, 37, 41, 42}) s.v(slot) = s.c(slot) = 0.0f;
            } else {
                if (!pair(s, "ffffff", {12, 13, 14, 35, 36, 37})) return false;
                if (tof && q.Npr == 10) {
                    // Two further fields are accepted and not kept.
                    float unused[2] = {};
                    // One pass reads the values line and the next the codes line, each with four
                    // slots kept. The plain pair helper cannot be used because of the two extra
                    // fields.
                    for (float* table : {s.value, s.code})
                        if (!line_into("ffffff", table, {60, 61, 62, 63}, {&unused[0], &unused[1]})) return false;
                }
            }
            if (q.Ph_Shift != 0 && !pair(s, "fff", {95, 96, 97})) return false;
        }

        // Preferred orientation.
        if (pat.Nor == 1) {
            // A first parameter that is zero, negative or tiny is taken as not given and becomes
            // 1.0.
            if (s.v(Slot_Pref1) < 1.0e-5f) s.v(Slot_Pref1) = 1.0f;
        } else if (pat.Nor == 2 || pat.Nor == 3) {
            if (!in_.signature("ii", {&qp.Pref_Axis_Count, &qp.N_Int_steps})) return false;
            if (qp.N_Int_steps == 0 && pat.Nor == 3) qp.N_Int_steps = 20;
            if (qp.Pref_Axis_Count > Max_Pref_Axes) {
                core::Line_Reader_State& lr = core::line_reader_state();
                Pcr_Lines::fail({"  Maximum 5 preferred orientation directions"});
                // Set after the call to fail, so that -2 is the status left for the caller.
                lr.Status = -2;
                return false;
            }
            for (int a = 1; a <= qp.Pref_Axis_Count; ++a) {
                Profile_Direction& d = qp.Pref_Directions[static_cast<std::size_t>(a - 1)];
                // Each axis owns two neighbouring slots, the first at an odd number: axis 1 has 85
                // and 86, axis 3 has 89 and 90.
                const int md = Slot_MDr + 2 * (a - 1);
                if (!in_.signature("fffffff", {&d[0], &d[1], &d[2], &s.v(md), &s.c(md), &s.v(md + 1), &s.c(md + 1)}))
                    return false;
                if (s.v(md) < 1.0e-5f) s.v(md) = 1.0f;
                // tie_cell rebuilds the first direction from Profile_Values, so the first axis
                // must be copied there or it would be overwritten by older values.
                if (a == 1)
                    for (int i = 0; i < 3; ++i) q.Profile_Values[static_cast<std::size_t>(i)] = d[static_cast<std::size_t>(i)];
            }
            // Without axes there is no last fraction: slot 84 belongs to the shifts.
            if (qp.Pref_Axis_Count > 0) s.c(Slot_MDr + 1 + 2 * (qp.Pref_Axis_Count - 1)) = 0.0f;
        }

        if (pat.Ratio_Negative == 1 && !pair(s, "fff", {43, 44, 45})) return false;
        // This is a single line with value and code side by side, not a values line followed by a
        // codes line. Npr 7 is left out because its asymmetry lines already gave slots 41 and 42.
        if ((q.Npr == 4 || q.Npr > 7) && !in_.signature("ffff", {&s.v(41), &s.c(41), &s.v(42), &s.c(42)})) return false;
        if (pc_.Sol == 1 && !read_shifts(s)) return false;
        if (!read_size_strain(s, q.Npr)) return false;
        if (pc_.Furth != 0 && magnitude(pc_.Jbt) == 4 && !read_extra_parameters(p, s)) return false;
        // Must follow the shift and size-strain lines, because it computes lengths for the
        // directions they read. The special reflections come after the extra parameters because
        // their slots start from Last_Further_Slot.
        if (!tie_cell(p, s, cell_line)) return false;
        if (q.Nsp_Ref != 0 && !read_special_reflections(p, s)) return false;
        return true;
    }

    // The cell of a file of integrated intensities ("CELL:" on its second
    // line) replaces the control file's when they differ by more than 4 in
    // the sum of the six differences.
    bool check_cell_file(int p, const Slots& s, int cell_line) {
        const std::string name = trimmed(phase_pattern(p).Hkl_File);
        std::ifstream file(Named_File_Path(name, trimmed(engine_session().files.Control_Code)));
        if (!file) {
            // Refused rather than stopped: the editor would lose its work.
            Pcr_Lines::fail({" => Error opening the file " + name + " when checking cell parameters",
                             where(p) + "." + at_line(cell_line)});
            return false;
        }
        std::string first, second;
        // A file without a second line gives no cell to compare.
        if (!std::getline(file, first) || !std::getline(file, second)) return true;
        const std::size_t at = second.find("CELL:");
        if (at == std::string::npos) return true;
        std::array<float, 6> c{};
        // Fewer than six readable numbers count as no cell, so the control file's values stand.
        if (!list_read_array(std::string_view(second).substr(at + 5), c.data(), 6)) return true;
        float diff = 0.0f;
        for (int i = 0; i < 6; ++i) diff += std::fabs(s.v(Slot_Cell + i) - c[static_cast<std::size_t>(i)]);
        // Lengths and angles are added together unweighted. Differences of 1.5, 1.5 and 1.0 sum to
        // exactly 4.0 and keep the control file's cell; a gamma of 90 against 120 alone gives 30
        // and replaces all six.
        if (diff > 4.0f)
            for (int i = 0; i < 6; ++i) s.v(Slot_Cell + i) = c[static_cast<std::size_t>(i)];
        return true;
    }

    // The reflection-shift lines.
    bool read_shifts(const Slots& s) {
        // ModS, the last field, decides which lines follow: a direction, a list of conditions, or
        // one of the fixed layouts below.
        if (!line_into("fffi", s.value, {38, 39, 40}, {&pc_.ModS})) return false;
        if (!line_into("fff", s.code, {38, 39, 40})) return false;
        const int m = pc_.ModS;
        if (m == 1 || m == -1) {
            Profile_Direction& d = prof_.Shift_Axis_Vector;
            return in_.signature("fff", {&d[0], &d[1], &d[2]});
        }
        // A negative ModS is a count: -3 means three condition lines with values and codes in
        // slots 64 to 66. -102 is kept out because it uses the fixed layout of 102.
        if (m < -1 && m != -102) {
            if (m < -Max_Shift_Conditions) {
                Pcr_Lines::fail({" Too many shift conditions! "});
                return false;
            }
            for (int i = 1; i <= -m; ++i) {
                auto& n = prof_.Shift_Conditions[static_cast<std::size_t>(i - 1)];
                if (!in_.signature("iiiiiff", {&n[0], &n[1], &n[2], &n[3], &n[4], &s.v(Slot_Shift_Par + i),
                                               &s.c(Slot_Shift_Par + i)}))
                    return false;
            }
            return true;
        }
        struct Shift_Layout {
            int first, last;
            std::vector<std::pair<const char*, Layout>> lines;
        };
        // Each entry serves an inclusive range of ModS, and each of its lines stands for a values
        // line and a codes line. ModS 105 falls in 104 to 107 and so takes four lines: slots 64
        // and 65, then slots 70 to 73.
        static const Shift_Layout layouts[] = {
            {101, 101,
             {{"ffffff", {64, 65, 66, 67, 68, 69}},
              {"fffff", {70, 71, 72, 73, 74}},
              {"fffff", {75, 76, 77, 78, 79}},
              {"fffff", {80, 81, 82, 83, 84}}}},
            {102, 102, {{"ffff", {64, 65, 66, 67}}, {"fffff", {70, 71, 72, 73, 74}}, {"ffff", {75, 76, 77, 78}}}},
            {103, 103, {{"fff", {64, 65, 66}}, {"ffffff", {70, 71, 72, 73, 74, 75}}}},
            {104, 107, {{"ff", {64, 65}}, {"ffff", {70, 71, 72, 73}}}},
            {108, 112, {{"ff", {64, 65}}, {"fff", {70, 71, 72}}}},
            {113, 114, {{"f", {64}}, {"ff", {70, 71}}}},
        };
        const int key = m == -102 ? 102 : m;
        for (const Shift_Layout& l : layouts)
            if (key >= l.first && key <= l.last) {
                for (const auto& [sig, slots_of_line] : l.lines)
                    if (!pair(s, sig, slots_of_line)) return false;
                return true;
            }
        // A ModS without a layout, such as 0, is valid and takes no further lines.
        return true;
    }

    // The size and strain lines and the Lorentzian strain line.
    bool read_size_strain(const Slots& s, int npr) {
        const int S = pc_.Str, Z = pc_.Size_Model, M = pc_.Strain_Model;
        const Layout quadratic{51, 52, 53, 54, 55, 56};
        if (S < 2 || S == 4) {
            if (Z == 1 || Z == -1) {
                Profile_Direction& d = prof_.Platelet_Vector;
                if (!in_.signature("fff", {&d[0], &d[1], &d[2]})) return false;
            } else if (Z >= -9 && Z <= -2) {
                // The count belongs to the phase, not the pattern, so it restarts here; otherwise
                // each further pattern would add to it.
                prof_.Zero_Condition_Count = 0;
                for (int i = 1; i <= -Z; ++i) {
                    auto& h = prof_.Selective_Size_Hkl[static_cast<std::size_t>(i - 1)];
                    auto& n = prof_.Selective_Size_Terms[static_cast<std::size_t>(i - 1)];
                    if (!in_.signature("iiifffffff", {&h[0], &h[1], &h[2], &n[0], &n[1], &n[2], &n[3], &n[4],
                                                      &s.v(Slot_Size_Par + i), &s.c(Slot_Size_Par + i)}))
                        return false;
                    // A condition whose coefficients n1, n2, n3 are all zero.
                    if (n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f) ++prof_.Zero_Condition_Count;
                }
            } else if (Z <= -15 || (Z >= 15 && Z != 30)) {
                if (!pair(s, "ffffff", quadratic)) return false;
                const long long a = magnitude(Z);
                if ((a == 15 || a == 16 || a == 21) && !pair(s, "fff", {57, 58, 59})) return false;
            }
        }
        if (S == 0) {
            if (M == 7) {
                Profile_Direction& d = prof_.Axial_Strain_Vector;
                if (!in_.signature("fff", {&d[0], &d[1], &d[2]})) return false;
            }
            if (M > 8 && !pair(s, "fffff", {21, 22, 23, 24, 25})) return false;
        }
        // Size model 30 is excluded from the size branch above and handled here, so that its
        // quadratic lines are not read twice.
        if ((S == 2 || Z == 30) && !pair(s, "ffffff", quadratic)) return false;
        const Layout general1{21, 22, 23, 24, 25, 26}, general2{27, 28, 29, 30, 31, 32};
        if (S == 1 || S == -1 || S == 4) {
            if (M != 0) {
                if (S == -1 && !pair(s, "ffffff", quadratic)) return false;
                // A model without an entry gives an empty list, and then no line is read.
                for (const auto& [sig, slots_of_line] : strain_lines(M, S))
                    if (!pair(s, sig, slots_of_line)) return false;
            } else if (!pair(s, "ffffff", general1) || !pair(s, "ffffff", general2)) {
                return false;
            }
        } else if (S == 3) {
            if (!pair(s, "ffffff", quadratic) || !pair(s, "ffffff", general1) || !pair(s, "ffffff", general2))
                return false;
        }
        // The Lorentzian strain is one line holding value and code together, present only with a
        // nonzero strain model and Npr above 6.
        if (M != 0 && npr > 6 && !in_.signature("ff", {&s.v(Slot_Lorentz_Strain), &s.c(Slot_Lorentz_Strain)}))
            return false;
        return true;
    }

    // The Laue-class strain pairs of a strain model (S = Str).
    static std::vector<std::pair<const char*, Layout>> strain_lines(int m, int S) {
        // Slots start at 18, and the number of terms depends on the model. Each returned entry is
        // read as a pair of lines, so model 1 takes six lines for fifteen terms, or four lines for
        // ten terms when S is 4.
        const Layout five1{18, 19, 20, 21, 22};
        const Layout four1{18, 19, 20, 21}, four2{22, 23, 24, 25};
        switch (m) {
            case -2:
            case 2:
                return {{"fffff", five1}, {"ffff", {23, 24, 25, 26}}};
            case 1:
                if (S == 4) return {{"fffff", five1}, {"fffff", {23, 24, 25, 26, 27}}};
                return {{"fffff", five1}, {"fffff", {23, 24, 25, 26, 27}}, {"fffff", {28, 29, 30, 31, 32}}};
            case 3:
                return {{"ffffff", {18, 19, 20, 21, 22, 23}}};
            case 4:
            case 5:
            case 6:
            case 7:
                // With S equal to 4 a second group of four, slots 22 to 25, follows the first.
                if (S == 4) return {{"ffff", four1}, {"ffff", four2}};
                return {{"ffff", four1}};
            case 8:
            case 9:
            case 10:
            case 11:
            case 12:
                if (S == 4) return {{"ffff", four1}, {"ffff", four2}};
                return {{"fff", {18, 19, 20}}};
            case 13:
            case 14:
                return {{"fffff", five1}};
            default:
                return {};
        }
    }

    // The extra named parameters of the phase (slots 98 on).
    bool read_extra_parameters(int p, const Slots& s) {
        const int n = pc_.Furth;
        // The slots run from 98 to MPAR, which leaves MPAR - 97 of them. The test must precede the
        // loop, since the slot access itself has no bound.
        if (n > MPAR - 97) {
            Pcr_Lines::fail({" Too many extra parameters: " + std::to_string(n) + ", at most " +
                                 std::to_string(MPAR - 97) + "." + where(p),
                             at_line()});
            return false;
        }
        auto& labels = st_.r.Further_Label[k_];
        // The labels are shared by the patterns of the phase, so the list only grows, and a later
        // pattern writes its names over the earlier ones.
        if (static_cast<int>(labels.size()) < n) labels.resize(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            std::string& label = labels[static_cast<std::size_t>(i - 1)];
            if (!in_.signature("9ff", {&label, &s.v(97 + i), &s.c(97 + i)})) return false;
        }
        // Marks where the special reflections may begin: three extra parameters end at slot 100.
        pc_.Last_Further_Slot = 97 + n;
        return true;
    }

    // The cell tied to the Laue class, its metric terms in place of the six
    // cell values, and the squared reciprocal lengths of the directions.
    bool tie_cell(int p, const Slots& s, int cell_line) {
        // The constraints work on this copy, so the slots keep the cell as read until it has been
        // accepted.
        Working_Cell cell;
        for (int i = 0; i < 6; ++i) cell[static_cast<std::size_t>(i)] = s.v(Slot_Cell + i);
        if (!Cell_Constraints_Laue(job_, f_, p, cell)) {
            Pcr_Lines::fail({" The cell of phase" + i3(f_) + " in pattern" + i3(p) + " spans no volume: " +
                                 core::fmt_fixed(cell[0], 9, 4) + core::fmt_fixed(cell[1], 9, 4) +
                                 core::fmt_fixed(cell[2], 9, 4) + core::fmt_fixed(cell[3], 9, 3) +
                                 core::fmt_fixed(cell[4], 9, 3) + core::fmt_fixed(cell[5], 9, 3),
                             at_line(cell_line)});
            return false;
        }
        Phase_Pattern& q = phase_pattern(p);
        // Kept here because slots 6 to 11 are about to receive the metric terms and will no longer
        // hold lengths and angles.
        q.Cell_Parameters = cell;
        const long long jbt = magnitude(pc_.Jbt);
        // A cell with angles 90, 90 and 120 and a code above 0.5 on gamma is given Laue class 10,
        // unless its class is already between 8 and 12.
        if ((jbt == 1 || jbt == 5 || jbt == 10 || jbt == 15) && !(pc_.Laue >= 8 && pc_.Laue <= 12) &&
            std::fabs(cell[3] - 90.0f) + std::fabs(cell[4] - 90.0f) + std::fabs(cell[5] - 120.0f) < 0.001f &&
            std::fabs(s.c(Slot_Cell + 5)) > 0.5f)
            pc_.Laue = 10;
        const auto& t = st_.r.Reciprocal_Metric_Terms;
        // The off-diagonal terms D, E and F each enter the length once, without a factor of 2, so
        // they must already hold the full cross coefficients.
        const float A = t[0][0], B = t[1][1], C = t[2][2], D = t[1][2], E = t[0][2], F = t[0][1];
        const float terms[6] = {A, B, C, D, E, F};
        for (int i = 0; i < 6; ++i) s.v(Slot_Cell + i) = terms[i];
        auto length = [&](Profile_Direction& d) {
            const float x = d[0], y = d[1], z = d[2];
            // The result goes to the fourth component, beside the direction. For a cubic cell with
            // a = 2, A, B and C are 0.25 and the others 0, so direction 1 1 0 gives 0.5. A zero
            // direction gives 0.
            d[3] = A * x * x + B * y * y + C * z * z + D * y * z + E * x * z + F * x * y;
        };
        // These three directions belong to the phase, so their lengths are those of the pattern
        // tied last.
        length(prof_.Axial_Strain_Vector);
        length(prof_.Platelet_Vector);
        length(prof_.Shift_Axis_Vector);
        Phase_Profile_Pattern& qp = profile_pattern(p);
        Profile_Direction& first = qp.Pref_Directions[0];
        for (int i = 0; i < 3; ++i) first[static_cast<std::size_t>(i)] = q.Profile_Values[static_cast<std::size_t>(i)];
        length(first);
        const int nor = st_.r.pattern[static_cast<std::size_t>(p - 1)].Nor;
        if (nor == 2 || nor == 3)
            for (int a = 0; a < std::min(qp.Pref_Axis_Count, Max_Pref_Axes); ++a)
                length(qp.Pref_Directions[static_cast<std::size_t>(a)]);
        return true;
    }

    // The special reflections of the phase in the pattern: h k l nvk to the
    // table, five parameters each after the extra parameters and after the
    // special reflections of the earlier phases in the pattern.
    bool read_special_reflections(int p, const Slots& s) {
        const int n = phase_pattern(p).Nsp_Ref;
        // Counted in a wide integer so that large counts cannot overflow before the limit is
        // tested. If the extra parameters end at 100 and earlier phases have 2 and 1 reflections,
        // the base is 115 and this phase starts at slot 116.
        long long wide_base = pc_.Last_Further_Slot;
        for (std::size_t j = 0; j < k_; ++j)
            wide_base += 5LL * std::max(0, st_.r.phase_pattern[static_cast<std::size_t>(p - 1)][j].Nsp_Ref);
        if (n < 0 || wide_base < 0 || wide_base + 5LL * n > MPAR) {
            Pcr_Lines::fail({" Special reflections: " + std::to_string(n) + " in phase" + i3(f_) + ", pattern" + i3(p) +
                                 " need parameters beyond the " + std::to_string(MPAR) + " of a phase",
                             at_line()});
            return false;
        }
        // The table is made on first need, and grown when a later phase or
        // pattern has more reflections than its extent.
        Special_Reflection_Table& table = st_.r.special_reflections;
        const int needed = std::max(n, table.Reflection_Extent == 0 ? Min_Special_Reflection_Extent : 0);
        if (needed > table.Reflection_Extent) {
            // Counts only the growth, over all phases and patterns, so it must be worked out
            // before the extent is updated.
            const std::int64_t records = static_cast<std::int64_t>(needed - table.Reflection_Extent) *
                                         std::max(1, st_.r.run.Nph) * std::max(1, st_.kept.header.NPATT);
            job_.Allocated_Memory += 16 * records;
            table.Reflection_Extent = needed;
        }
        auto& records = profile_pattern(p).Special_Reflections;
        // Old records are dropped and n zeroed ones made, so reading a pattern again leaves
        // nothing behind.
        records.assign(static_cast<std::size_t>(n), {});
        const int base = static_cast<int>(wide_base);
        for (int r = 1; r <= n; ++r) {
            auto& h = records[static_cast<std::size_t>(r - 1)];
            // Each reflection takes five slots after b: with base 115 the second has b = 120 and
            // uses 121 to 125.
            const int b = base + 5 * (r - 1);
            if (!in_.signature("iiiiffffffffff",
                               {&h[0], &h[1], &h[2], &h[3], &s.v(b + 1), &s.c(b + 1), &s.v(b + 2), &s.c(b + 2),
                                &s.v(b + 3), &s.c(b + 3), &s.v(b + 4), &s.c(b + 4), &s.v(b + 5), &s.c(b + 5)}))
                return false;
        }
        return true;
    }

    // After the patterns: the propagation vectors, the chirality test and
    // the chiral fractions.
    void read_vectors_and_chirality(int npatt) {
        const int nvk = pc_.Nvk;
        if (nvk <= 0) return;
        // Vectors given with -k are doubled later into the tables of N_EQ vectors.
        const long long stored = pc_.Nvk_Sign_Marker == "Y" ? 2LL * nvk : nvk;
        // The limit applies to the doubled number, although the tables below are sized for the
        // vectors actually listed.
        if (stored > N_EQ) {
            Pcr_Lines::fail({" Too many propagation vectors in phase" + i3(f_) + ": " + std::to_string(nvk) +
                                 (pc_.Nvk_Sign_Marker == "Y" ? " (doubled with -k: " + std::to_string(stored) + ")" : "") +
                                 ", at most " + std::to_string(N_EQ),
                             at_line()});
            return;
        }
        Phase_Vectors& v = st_.r.vectors[k_];
        v.Value.assign(static_cast<std::size_t>(nvk), {});
        v.Code.assign(static_cast<std::size_t>(nvk), {});
        v.Number.assign(static_cast<std::size_t>(nvk), {});
        for (std::size_t i = 0; i < static_cast<std::size_t>(nvk); ++i) {
            auto& a = v.Value[i];
            auto& c = v.Code[i];
            if (!in_.signature("fff", {&a[0], &a[1], &a[2]}) || !in_.signature("fff", {&c[0], &c[1], &c[2]})) return;
        }
        // The chirality test and the change of Irf at the end apply only to phases with Jbt of
        // magnitude 1.
        if (magnitude(pc_.Jbt) != 1) return;

        prof_.Chirality_Flag = false;
        const std::string& letter = st_.kept.structure[k_].Group.Lattice_Letter;
        // One vector not equivalent to its negative under the lattice centring is enough to set
        // the flag.
        for (const auto& a : v.Value)
            if (!crystal::K_Equiv_Minus_K({a[0], a[1], a[2]}, letter)) {
                prof_.Chirality_Flag = true;
                break;
            }
        if (prof_.Chirality_Flag) {
            if (nvk == 1 && pc_.Nvk_Sign_Marker == "N") {
                Pcr_Lines::fail({"  K is not equivalent to -K and you have provided only a single vector: put Nvk=-1!"});
                core::line_reader_state().Status = -2;
                return;
            }
            std::string text;
            // A line read whole, outside the line reader: the end of the file
            // here is not an error. A line taken is counted, so that later
            // messages name the true line.
            if (!in_.direct(text)) {
                prof_.Chirality_Flag = false;
            } else if (text.find("Chiral") != std::string::npos) {
                in_.echo(text);
                // The fractions are read for every pattern up to npatt, including those to which
                // the phase does not contribute, unlike the profile lines.
                for (int p = 1; p <= npatt; ++p) {
                    const Slots s = slots(p);
                    if (!in_.signature("ff", {&s.v(Slot_Chiral), &s.c(Slot_Chiral)})) return;
                }
            } else {
                prof_.Chirality_Flag = false;
                // The line belongs to whatever follows this block, so it is handed back for the
                // next read.
                in_.give_back();
            }
            in_.flush();
        }
        for (int p = 1; p <= npatt; ++p)
            if (phase_pattern(p).Irf == 0) phase_pattern(p).Irf = -1;
    }

    Engine_Job& job_;
    Engine_State& st_;
    int f_;
    std::size_t k_;
    Phase_Control& pc_;
    Phase_Profile& prof_;
    Pcr_Lines in_;
};

}  // namespace

void Read_Pcr_Phase_Profile(Engine_Job& job, int phase) {
    // Reset before the range check, so a phase out of range returns with status 0 and reads
    // nothing.
    core::line_reader_state().Status = 0;
    // The check has to come before the reader is built, because its constructor indexes the phase
    // tables.
    if (phase < 1 || phase > NPHT) return;
    Profile_Reader(job, phase).read();
}

}  // namespace kestrel::engine
