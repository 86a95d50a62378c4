// SPDX-License-Identifier: GPL-3.0-or-later
#include "plot/calc_marks.hpp"

namespace kestrel::tracewell {

// Returns one shared set that starts empty on the first call.
Calculation_Marks& Calc_Marks() {
    static Calculation_Marks marks;
    return marks;
}

}  // namespace kestrel::tracewell
