// SPDX-License-Identifier: GPL-3.0-or-later
#include "frames/frame_state.hpp"

#include <algorithm>
#include <utility>

namespace kestrel::tracewell {

namespace {

// Holds an empty function until Set_Field_State_Setter is called, which Set_Numor_Fields_State
// tests for.
Field_State_Setter& field_setter() {
    static Field_State_Setter s;
    return s;
}

}  // namespace

// Like the accessors below, creates its object on the first call and returns the same one
// afterwards, so changes made through the reference are seen by every caller.
Detector_Mode_State& Detector_Mode() noexcept {
    static Detector_Mode_State s;
    return s;
}
Loaded_Numor_List& Loaded_Numors() noexcept {
    static Loaded_Numor_List s;
    return s;
}
User_UB_Matrix& User_UB() noexcept {
    static User_UB_Matrix s;
    return s;
}
Numor_Dir_Listing& Dir_Listing() noexcept {
    static Numor_Dir_Listing s;
    return s;
}
Plot2D_Map& Frame_Map() noexcept {
    static Plot2D_Map s;
    return s;
}
Cut_Profile_Data& Cut_Data() noexcept {
    static Cut_Profile_Data s;
    return s;
}

const instrument::Numor_Sxtal_Record* Current_Numor_Record() noexcept {
    const Loaded_Numor_List& l = Loaded_Numors();
    const int k = l.current_index;
    // Testing k < 1 first keeps a negative index from turning into a huge unsigned value in the
    // cast.
    if (k < 1 || static_cast<std::size_t>(k) > l.records.size()) return nullptr;
    return &l.records[static_cast<std::size_t>(k - 1)];
}

// Does not set current_index itself unless the caller passes that member as index. When nothing
// matches, the detector mode keeps its earlier frame range and current frame.
void Find_Loaded_Numor(int numor, int& index) {
    index = 0;
    Loaded_Numor_List& l = Loaded_Numors();
    // The count may still hold the capacity of a read that stopped early, so
    // only the records that exist are searched.
    const int n = std::min<long long>(l.count, static_cast<long long>(l.records.size()));
    if (n <= 0) return;
    for (int k = 1; k <= n; ++k) {
        const auto& r = l.records[static_cast<std::size_t>(k - 1)];
        if (r.Numor != numor) continue;
        index = k;
        Detector_Mode_State& m = Detector_Mode();
        m.frame_field_min = 1;
        m.frame_field_max = r.N_Frames;
        m.current_frame = 1;
        m.frames_count = r.N_Frames;
        return;
    }
}

// Works on the record at current_index, so that must be set first. Counts holds one column per
// frame and one row per pixel, both from 0: a maximum at c(4, 2) gives pixel 5, frame 3.
void Find_Numor_Maximum() {
    Loaded_Numor_List& l = Loaded_Numors();
    l.maximum_pixel = 1;
    l.maximum_frame = 1;
    const instrument::Numor_Sxtal_Record* r = Current_Numor_Record();
    if (!r || !r->Counts) return;
    const auto& c = *r->Counts;
    const long long frames = std::min<long long>(r->N_Frames, c.cols());
    const long long pixels = std::min<long long>(Detector_Mode().pixels_per_frame, c.rows());
    if (frames <= 0 || pixels <= 0) return;
    // Starting from the first cell agrees with the 1 and 1 set above, so they stand if no count is
    // larger.
    float best = c(0, 0);
    for (long long f = 0; f < frames; ++f)
        for (long long p = 0; p < pixels; ++p)
            if (c(p, f) > best) {
                best = c(p, f);
                l.maximum_pixel = static_cast<int>(p + 1);
                l.maximum_frame = static_cast<int>(f + 1);
            }
}

void Set_Field_State_Setter(Field_State_Setter setter) { field_setter() = std::move(setter); }

// The ids are switched in the order of Numor_Field_Ids, all to the same state.
void Set_Numor_Fields_State(bool enabled) {
    const Field_State_Setter& s = field_setter();
    if (!s) return;
    for (int id : Numor_Field_Ids) s(id, enabled);
}

}  // namespace kestrel::tracewell
