// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/pattern_record.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/instrument/instrument_state.hpp"

namespace kestrel::instrument {

namespace {
// The pattern's arrays are created together by Allocate_Pattern and given up in groups by
// Free_Pattern_Arrays, and the module error is cleared and read here. Allocation reports a bad
// count through that shared error state instead of a return value.
template <class T>
void release(std::vector<T>& v) {
    // Swapping with an empty temporary gives the memory back, whereas clear() would keep the
    // capacity.
    std::vector<T>().swap(v);
}
template <class T>
void renew(std::vector<T>& v, int n, T value) {
    // The new vector is built before the old one is dropped, so v is unchanged if the allocation
    // throws.
    std::vector<T>(static_cast<std::size_t>(n), value).swap(v);
}
}  // namespace

void Allocate_Pattern(Diffraction_Pattern& p, std::optional<int> count) {
    // A given count overwrites npts even when it is then refused; the arrays keep their old
    // content in that case.
    if (count) p.npts = *count;
    if (p.npts < 1) {
        instrument_state().pattern_error.set(" Attempt to allocate Diffraction_Pattern with 0-dimension ");
        return;
    }
    const int n = p.npts;
    renew(p.y, n, 0.0f);
    p.y_ready = p.y_allocated = true;
    renew(p.y_calc, n, 0.0f);
    p.calc_ready = p.calc_allocated = true;
    renew(p.background, n, 0.0f);
    p.background_ready = p.background_allocated = true;
    renew(p.x, n, 0.0f);
    p.x_allocated = true;
    renew(p.sigma, n, 0.0f);
    p.sigma_ready = p.sigma_allocated = true;
    // Every point starts with status 1, unlike the other arrays, which start at 0.
    renew(p.point_status, n, 1);
    p.status_allocated = true;
    renew(p.merge_count, n, 0);
}

void Allocate_Pattern_Entry(Diffraction_Pattern& pattern, std::optional<int> count) {
    Allocate_Pattern(pattern, count);
}

void Free_Pattern_Arrays(Diffraction_Pattern& p, std::string_view mode) {
    // The mode is matched without regard to case or trailing blanks. DATA drops y_calc,
    // background, sigma and point_status; DATAS does the same but keeps sigma; GRAPH drops only
    // the first two and RIETV only point_status. Any other word releases nothing, and x, y and
    // npts are never touched.
    const std::string key(core::trim_right(core::Upper_Case(mode)));
    const bool data = key == "DATA", datas = key == "DATAS";
    if (data || datas || key == "GRAPH") {
        release(p.y_calc);
        p.calc_ready = p.calc_allocated = false;
        release(p.background);
        p.background_ready = p.background_allocated = false;
    }
    if (data) {
        release(p.sigma);
        p.sigma_ready = p.sigma_allocated = false;
    }
    if (data || datas || key == "RIETV") release(p.point_status);
}

void Clear_Pattern_Error() noexcept {
    Instrument_State& st = instrument_state();
    st.pattern_error.clear();
    st.pattern_error_line = 0;
    st.pattern_error_file.clear();
}

bool Pattern_Error() noexcept { return instrument_state().pattern_error.flag; }
// The reference points into the shared state, so a later error or clear changes the text; copy it
// to keep it.
const std::string& Pattern_Error_Message() noexcept { return instrument_state().pattern_error.message; }
const std::string& Pattern_Error_File() noexcept { return instrument_state().pattern_error_file; }
int Pattern_Error_Line() noexcept { return instrument_state().pattern_error_line; }

}  // namespace kestrel::instrument
