// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/wavelength_dialogs.hpp"

#include <algorithm>

#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"

namespace kestrel::tracewell {

Constant_Grid Load_Constant_Grid(Grid_Kind kind) {
    Constant_Grid grid;
    grid.Kind = kind;
    Profile_Store& s = Store();
    for (int i = 1; i <= s.Profile_Count; ++i) {
        const auto& p = s.Pattern(i);
        grid.Rows.push_back({std::string(core::trim_right(s.Record(i).File_Name)), p.wavelengths[0],
                             p.wavelengths[1]});
    }
    return grid;
}

void Grid_Set_All(Constant_Grid& grid) {
    for (Grid_Row& row : grid.Rows) {
        row.Value_1 = grid.Set_All_1;
        if (grid.Kind == Grid_Kind::Dtt) row.Value_2 = grid.Set_All_2;
    }
}

void Take_Over_Constant_Grid(const Constant_Grid& grid) {
    Profile_Store& s = Store();
    const int n = std::min(s.Profile_Count, static_cast<int>(grid.Rows.size()));
    for (int i = 1; i <= n; ++i) {
        s.Pattern(i).wavelengths[0] = grid.Rows[static_cast<std::size_t>(i - 1)].Value_1;
        s.Pattern(i).wavelengths[1] = grid.Rows[static_cast<std::size_t>(i - 1)].Value_2;
    }
}

// The layer's dialogs have no grid control yet; when they do, these load
// dialog 129 (grid 1305, "Set all" 1328 from field 1327) and 135 (grid
// 1318, "Set all" from 1306 and 1307), fill the rows, show them
// semi-modeless and serve their push buttons until OK or Cancel.
Grid_Answer Wavelength_Grid_Dialog(Constant_Grid&) {
    return Grid_Answer::Not_Shown;
}
Grid_Answer Dtt_Grid_Dialog(Constant_Grid&) {
    return Grid_Answer::Not_Shown;
}
bool Grid_Dialogs_Available() noexcept {
    return false;
}

namespace {

// The grid run on the store: OK (or a dialog not shown) takes the grid over.
Grid_Answer run_grid(Grid_Kind kind, const Grid_Dialog& dialog) {
    Constant_Grid grid = Load_Constant_Grid(kind);
    const Grid_Answer answer = dialog(grid);
    if (answer == Grid_Answer::Ok) Take_Over_Constant_Grid(grid);
    return answer;
}

void check_first_constant(Grid_Kind kind, const char* head, bool& err, std::string& message,
                          const Grid_Dialog& dialog) {
    Profile_Store& s = Store();
    err = false;
    bool all_positive = true;
    for (int i = 1; i <= s.Profile_Count; ++i)
        if (!(s.Pattern(i).wavelengths[0] > 0.0f)) all_positive = false;
    if (all_positive) return;
    if (run_grid(kind, dialog) == Grid_Answer::Cancel) {
        err = true;
        message = "Conversion of xspace cancelled";
        return;
    }
    message = std::string(head) + '\r';
    for (int i = 1; i <= s.Profile_Count; ++i) {
        if (s.Pattern(i).wavelengths[0] > 0.0f) continue;
        message = std::string(core::trim_right(message)) +
                  std::string(core::trim_right(s.Record(i).File_Name)) + '\r';
        err = true;
    }
}

}  // namespace

void Check_Wavelengths_Dialog(bool& err, std::string& message, const Grid_Dialog& dialog) {
    check_first_constant(Grid_Kind::Wavelength, "Invalid value of wavelength found in:", err,
                         message, dialog);
}

void Check_Dtt_Dialog(bool& err, std::string& message, const Grid_Dialog& dialog) {
    check_first_constant(Grid_Kind::Dtt, "Invalid values of ddt1/dtt2 found for:", err, message,
                         dialog);
}

void Change_Wavelength_Dialog(bool& err, const Grid_Dialog& dialog) {
    err = run_grid(Grid_Kind::Wavelength, dialog) != Grid_Answer::Ok;
}

void Change_Dtt_Dialog(bool& err, const Grid_Dialog& dialog) {
    err = run_grid(Grid_Kind::Dtt, dialog) != Grid_Answer::Ok;
}

}  // namespace kestrel::tracewell
