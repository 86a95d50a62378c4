// SPDX-License-Identifier: GPL-3.0-or-later
// The operators of a space group, given in the International Tables setting,
// in the axes and origins of the Miller & Love, Kovalev, Zak and Bradley &
// Cracknell tabulations. Each conversion starts from a fresh copy of the IT
// group, so none builds on another.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/core/math3d.hpp"
#include "kestrel/symmetry/group_report.hpp"
#include "kestrel/symmetry/setting_table.hpp"
#include "kestrel/symmetry/sym_op.hpp"
#include "kestrel/symmetry/symmetry_state.hpp"
#include "kestrel/symmetry/table_conventions.hpp"
#include "symcon_options.hpp"

namespace kestrel::symcon {

namespace {

void draw_conversions(Symcon_Screen& screen) {
    screen.Clear();
    screen.Lines({" ", "     GENERAL CRYSTALLOGRAPHY CALCULATOR ", " ",
                  "     Conversion of Symmetry Operators of Space Groups",
                  "          ONLY CALCULATIONS ON SYMMETRY OPERATORS",
                  " ========================================================", " ", " "});
}

void write_report(Symcon_Screen& screen, const symmetry::Space_Group_Data& group) {
    std::vector<std::string> records;
    symmetry::SpaceGroup_Report_Records(group, false, records);
    screen.Lines(records);
}

// The library gives the inverse in a text of Convention_Text_Length
// characters, which cuts a long one (the halves and quarters of a change of
// cell); a text that fills it is written again, whole, from the inverse of
// the applied transformation, so that the two shown always compose to the
// identity. The texts keep at least their 35 characters.
std::string whole_inverse(const std::string& applied, const std::string& inverse) {
    if (inverse.empty() || inverse.back() == ' ') return inverse;
    core::Mat3<int> r{};
    core::Vec3<float> t{};
    symmetry::Read_Sym_Op_Text(applied, 1, r, &t);
    if (symmetry::Symmetry_Error()) return inverse;
    core::Mat3<float> m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = static_cast<float>(r(i, j));
    core::Mat3<float> m_inv{};
    int fail = 0;
    core::Invert_Matrix_Checked(m, m_inv, fail);
    if (fail != 0) return inverse;
    core::Vec3<float> t_inv{};
    for (int i = 0; i < 3; ++i) {
        float s = 0.0f;
        for (int j = 0; j < 3; ++j) s -= m_inv(i, j) * t[static_cast<std::size_t>(j)];
        t_inv[static_cast<std::size_t>(i)] = s;
    }
    std::string text(80, ' ');
    symmetry::Sym_Op_To_Text(m_inv, t_inv, text);
    std::string whole(Trim_Right(text));
    if (whole.size() < inverse.size()) whole.resize(inverse.size(), ' ');
    return whole;
}

}  // namespace

void Symcon_Operator_Conversions(Symcon_Screen& screen, Symcon_State&) {
    symmetry::Init_Spgr_Table();
    symmetry::Space_Group_Data group;
    if (!screen.Ask_Space_Group([&] { draw_conversions(screen); }, group)) return;
    write_report(screen, group);
    screen.Free_Line(" ");
    screen.Wait();
    for (const std::string_view code : std::array<std::string_view, 4>{"ML", "KO", "ZA", "BC"}) {
        screen.Free_Line(" ");
        screen.Free_Line(" IT -> " + std::string(code));
        symmetry::Space_Group_Data copy = group;
        std::string applied(symmetry::Convention_Text_Length, ' ');
        std::string inverse(symmetry::Convention_Text_Length, ' ');
        symmetry::Convert_Group_Convention("IT", code, copy, applied, inverse);
        const bool refused = symmetry::Symmetry_Error();
        const std::string message(Trim_Right(symmetry::Symmetry_Error_Message()));
        if (!refused) inverse = whole_inverse(applied, inverse);
        screen.Free_Line("            Applied Transformation: " + applied);
        screen.Free_Line(" Inverse of Applied Transformation: " + inverse);
        if (refused) {
            // A refused conversion leaves the copy as the IT group: it is not
            // shown as if it were the converted one.
            screen.Line(message);
        } else {
            write_report(screen, copy);
        }
        screen.Free_Line(" ");
        screen.Wait();
    }
}

}  // namespace kestrel::symcon
