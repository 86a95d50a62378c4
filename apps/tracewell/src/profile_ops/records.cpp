// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_ops/records.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "plot/plot_fault.hpp"

namespace kestrel::tracewell {

namespace {
// A copy into a fresh vector, so that the destination holds exactly the
// source's elements with no capacity kept from its old value.
template <class T>
void copy_array(const std::vector<T>& source, std::vector<T>& destination) {
    // The copy is complete before the swap, so running out of memory leaves the destination as it
    // was. The old buffer is freed with the temporary.
    std::vector<T>(source).swap(destination);
}

// Cuts a vector to n elements but never lengthens it: with n = 800, 1000 elements become 800 and
// 500 stay 500. A zero or negative n empties it.
template <class T>
void shrink_to(std::vector<T>& v, int n) {
    const std::size_t count = n > 0 ? static_cast<std::size_t>(n) : 0;
    if (v.size() > count) v.resize(count);
    v.shrink_to_fit();
}
}  // namespace

void Copy_Pattern(const instrument::Diffraction_Pattern& source,
                  instrument::Diffraction_Pattern& destination) {
    if (&source == &destination) return;
    // Carries over everything that is not a point array: title, flags, counts and limits. The
    // array copies below then only replace buffers.
    destination = source;
    // The point arrays as fresh copies of the source's (an assignment may
    // keep the destination's larger buffers).
    copy_array(source.x, destination.x);
    copy_array(source.y, destination.y);
    copy_array(source.sigma, destination.sigma);
    copy_array(source.point_status, destination.point_status);
    copy_array(source.y_calc, destination.y_calc);
    copy_array(source.background, destination.background);
    copy_array(source.merge_count, destination.merge_count);
}

void Copy_Prf_Data(const Prf_Data& source, Prf_Data& destination) {
    if (&source == &destination) return;
    destination = source;
}

int Append_Profile_Copy(int source) {
    Profile_Store& s = Store();
    // Tested before anything is touched. Slots count from 1, so 0 cannot be mistaken for one.
    if (s.Profile_Count >= Max_Profiles) return 0;
    const int n = s.Profile_Count + 1;
    // Slots are reserved for the whole capacity: the source's reference
    // stays valid while the new slot is made.
    Copy_Pattern(s.Pattern(source), s.Pattern(n));
    Copy_Prf_Data(s.Record(source), s.Record(n));
    // Slots are 1-based and the flag arrays 0-based: with three profiles loaded, the copy is slot
    // 4 and its flags are element 3.
    s.Selected[static_cast<std::size_t>(n - 1)] = true;
    s.Rietveld_Flag[static_cast<std::size_t>(n - 1)] = false;
    // Raised last, so the new slot is not counted as loaded until both its records and its flags
    // are filled.
    s.Profile_Count = n;
    return n;
}

void Exchange_Patterns(instrument::Diffraction_Pattern& a, instrument::Diffraction_Pattern& b) {
    if (&a == &b) return;
    using std::swap;
    // The arrays change owner with their records, so a view of a's points taken earlier no longer
    // belongs to a afterwards and must be taken again.
    swap(a, b);
}

void Exchange_Prf_Data(Prf_Data& a, Prf_Data& b) {
    if (&a == &b) return;
    using std::swap;
    swap(a, b);
}

void Exchange_Profiles(int a, int b) {
    if (a == b) return;
    Profile_Store& s = Store();
    s.Pattern(std::max(a, b));  // both slots exist before references are taken
    Exchange_Patterns(s.Pattern(a), s.Pattern(b));
    Exchange_Prf_Data(s.Record(a), s.Record(b));
    const auto ia = static_cast<std::size_t>(a - 1), ib = static_cast<std::size_t>(b - 1);
    std::swap(s.Selected[ia], s.Selected[ib]);
    std::swap(s.Rietveld_Flag[ia], s.Rietveld_Flag[ib]);
    // The else matters: with a = 2, b = 5 and index 2, two separate tests would set 5 and then
    // straight back to 2.
    if (s.Prf_Profile_Index == a) s.Prf_Profile_Index = b;
    else if (s.Prf_Profile_Index == b) s.Prf_Profile_Index = a;
}

void Sort_Profiles(int order, std::span<float> keys) {
    Profile_Store& s = Store();
    const int n = s.Profile_Count;
    if ((order != 1 && order != 2) || n < 1) return;
    // Checked before the first exchange, so the store is never left partly sorted for want of
    // keys.
    if (keys.size() < static_cast<std::size_t>(n))
        Program_Fault("Fault: /tracewell/records/Sort_Profiles: " + std::to_string(keys.size()) +
                      " keys for " + std::to_string(n) + " profiles");
    // Every slot to be moved exists before references to slots are taken.
    s.Pattern(n);
    s.Record(n);
    // Keys 30, 10, 20 in ascending order become 10, 30, 20 and then 10, 20, 30 within the first
    // pass; the later passes find nothing to exchange. Only neighbours are exchanged, and each key
    // moves together with its profile, so key j - 1 always describes slot j.
    for (int pass = 0; pass < n; ++pass) {
        for (int j = 1; j < n; ++j) {
            const float a = keys[static_cast<std::size_t>(j - 1)];
            const float b = keys[static_cast<std::size_t>(j)];
            const bool exchange = order == 1 ? a > b : b > a;
            if (!exchange) continue;
            Exchange_Profiles(j, j + 1);
            std::swap(keys[static_cast<std::size_t>(j - 1)], keys[static_cast<std::size_t>(j)]);
        }
    }
}

std::vector<float> Temperature_Keys() {
    Profile_Store& s = Store();
    std::vector<float> keys;
    keys.reserve(static_cast<std::size_t>(s.Profile_Count));
    // Pushed in slot order, so that element i - 1 belongs to slot i as Sort_Profiles requires.
    for (int i = 1; i <= s.Profile_Count; ++i) keys.push_back(s.Pattern(i).sample_temperature);
    return keys;
}

void Scale_Intensity_Variances(instrument::Diffraction_Pattern& p, float factor) {
    // A factor of -2 multiplies variances by 4 and standard deviations by 2, so neither can turn
    // negative.
    const float f = p.sigma_is_variance ? factor * factor : std::abs(factor);
    for (float& v : p.sigma) v *= f;
}

void Realloc_New_Profile_Arrays(instrument::Diffraction_Pattern& p) {
    // The flags are tested so that an array never allocated is not touched. A vector already
    // shorter than npts keeps its length.
    if (p.x_allocated) shrink_to(p.x, p.npts);
    if (p.y_allocated) shrink_to(p.y, p.npts);
    if (p.calc_allocated) shrink_to(p.y_calc, p.npts);
}

}  // namespace kestrel::tracewell
