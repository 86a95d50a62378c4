// SPDX-License-Identifier: GPL-3.0-or-later
#include "pattern_reading.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/instrument/instrument_state.hpp"

#include <algorithm>

namespace kestrel::instrument::detail {

void fail(int unit, int line, std::string_view message) {
    Instrument_State& st = instrument_state();
    st.pattern_error.set(message);
    st.pattern_error_line = line;
    const std::string name(core::trim_right(core::unit_file_name(unit)));
    const std::size_t sep = last_separator(name);
    st.pattern_error_file = sep == std::string::npos ? name : name.substr(sep + 1);
}

int next_line(int unit, std::string& buffer, int& line) {
    const int rc = core::unit_read_record(unit, buffer);
    if (rc == 0) ++line;
    return rc;
}

std::string_view columns_from(std::string_view buffer, std::size_t start) {
    return start < buffer.size() ? buffer.substr(start) : std::string_view{};
}

bool list_real(std::string_view text, float& value) {
    const core::Fmt_Target t = &value;
    return core::list_read(text, std::span(&t, 1)) == 0;
}

void set_y_range(Diffraction_Pattern& p) {
    p.ymin = Pattern_Huge;
    p.ymax = -Pattern_Huge;
    const std::size_t n = std::min(p.y.size(), static_cast<std::size_t>(std::max(p.npts, 0)));
    for (std::size_t i = 0; i < n; ++i) {
        p.ymin = std::min(p.ymin, p.y[i]);
        p.ymax = std::max(p.ymax, p.y[i]);
    }
}

std::size_t last_separator(std::string_view path) { return path.find_last_of("\\/"); }

}  // namespace kestrel::instrument::detail
