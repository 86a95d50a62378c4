// SPDX-License-Identifier: GPL-3.0-or-later
#include "files/generic_data.hpp"

#include "kestrel/core/text_words.hpp"

namespace kestrel::tracewell {

Generic_Graph_Data& Generic_Graph() {
    // Created on the first call and kept until the program ends, so the readers and the window
    // share one description and references to it stay valid.
    static Generic_Graph_Data g;
    return g;
}

bool Generic_Graph_Data::Consistent() const {
    // Negative counts are refused before the casts below, which would turn them into huge sizes.
    if (Number_Of_Sets < 0 || Number_Of_Sets > Generic_Max_Sets || Rows < 0) return false;
    const std::size_t n = static_cast<std::size_t>(Rows) * static_cast<std::size_t>(Number_Of_Sets);
    if (X.size() != n || Y.size() != n || E.size() != n) return false;
    // A count above Rows would let x(i, k) run into the next set's column.
    for (int k = 0; k < Number_Of_Sets; ++k)
        if (Points[static_cast<std::size_t>(k)] < 0 || Points[static_cast<std::size_t>(k)] > Rows) return false;
    return true;
}

int Key_Value(const std::vector<std::string>& lines, int first, int last, const char* key, float& value, int* at) {
    float values[10] = {};
    int ints[10] = {};
    int count = 0;
    int f = first;
    const bool read = core::Find_Key_Values(lines, f, last, key, values, ints, count);
    if (at) *at = f;
    // value is overwritten whatever the outcome, so callers must test the returned count before
    // using it.
    value = values[0];
    return read ? count : -1;  // -1: the value written does not read
}

void Initialise_Generic_Graph_Data() {
    Generic_Graph_Data& g = Generic_Graph();
    g.Legend.fill(false);
    g.Error_Bar.fill(false);
    g.Marker.fill(false);
    g.Scatter.fill(false);
    g.Labels.fill(std::string());
    g.Number_Of_Sets = 0;
    g.Points.fill(0);
    g.Title.clear();
    g.X_Legend.clear();
    g.Y_Legend.clear();
    g.File_Name.clear();
    g.Plot_Type = "polyl";
    g.Drawable = false;
}

void Resize_Generic_Arrays(int rows, int sets) {
    Generic_Graph_Data& g = Generic_Graph();
    // Rows is the column stride in cell(), so it changes together with the arrays: with 3 rows and
    // 2 sets, point 1 of set 2 is at index 3 of 6. Number_Of_Sets is left to the caller.
    g.Rows = rows;
    const std::size_t n = static_cast<std::size_t>(rows) * static_cast<std::size_t>(sets);
    g.X.assign(n, 0.0);
    g.Y.assign(n, 0.0);
    g.E.assign(n, 0.0);
}

}  // namespace kestrel::tracewell
