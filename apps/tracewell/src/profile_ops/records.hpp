// SPDX-License-Identifier: GPL-3.0-or-later
// Value operations on the two records of a loaded profile (the library's
// Diffraction_Pattern and the plotter's Prf_Data): deep copies, exchanges,
// sorting the store by one key per profile, and shrinking a freshly read
// profile's point arrays to its number of points. Each array belongs to one
// record: a copy duplicates it, an exchange moves it, and an array that was
// never allocated (its flag down) stays distinct from one allocated empty.
// The clears are those of files/store. Depends on files/store.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "files/store.hpp"

namespace kestrel::tracewell {

// The destination becomes an exact deep copy of the source (source first);
// nothing of the destination's old value survives.
void Copy_Pattern(const instrument::Diffraction_Pattern& source,
                  instrument::Diffraction_Pattern& destination);
void Copy_Prf_Data(const Prf_Data& source, Prf_Data& destination);

// The message of a full store, the loaders' own.
inline constexpr const char* Full_Store_Message = "The maximum number of profiles has been attained!";

// Appends a deep copy of loaded profile source (both records) as the last
// profile, shown and without a calculated curve drawn, and answers its
// slot; 0, with nothing changed, when the store holds Max_Profiles already.
int Append_Profile_Copy(int source);

// Exchanges the complete contents, arrays included, by moving the arrays'
// ownership (no element is copied). a and b may be the same record.
void Exchange_Patterns(instrument::Diffraction_Pattern& a, instrument::Diffraction_Pattern& b);
void Exchange_Prf_Data(Prf_Data& a, Prf_Data& b);

// Exchanges loaded profiles a and b of the store whole: both records, the
// per-profile Selected (shown) and Rietveld_Flag (calculated curve drawn)
// flags, and the profile-file slot when it is one of the two, so that
// nothing of a profile stays behind on its old slot. a == b does nothing.
void Exchange_Profiles(int a, int b);

// Orders slots 1..Profile_Count of the store by keys, keys[i - 1] belonging
// to slot i; order 1 ascending, 2 descending, anything else does nothing.
// The keys are sorted along. A bubble sort of Profile_Count full passes with
// strict comparisons, so that equal keys keep their order and a NaN key,
// which compares false, is never exchanged (a library sort would be
// undefined with NaN keys). Each exchange is Exchange_Profiles: a hidden
// profile stays hidden and a calculated curve stays with its profile
// wherever they move. Fewer keys than profiles is a program fault.
void Sort_Profiles(int order, std::span<float> keys);

// The key of a slot for sorting by temperature: the sample temperature.
std::vector<float> Temperature_Keys();

// Shrinks x, y and the calculated profile (each only when allocated) to npts
// elements, keeping their first npts values; the other arrays keep their
// lengths. Called on a freshly read profile whose npts is below the length
// its arrays were read with.
void Realloc_New_Profile_Arrays(instrument::Diffraction_Pattern& pattern);

// The variances of a profile whose intensities were multiplied by factor:
// variances by factor squared, standard deviations (a profile that keeps
// them) by its magnitude. An offset added to the intensities leaves them.
void Scale_Intensity_Variances(instrument::Diffraction_Pattern& pattern, float factor);

// Sorts the first n keys ascending by exchanges of pairs (i < g, key(i) >
// key(g), strict), applying each exchange to the same two positions of the
// companion and, when given, the second companion. Not stable: equal keys are
// never exchanged with each other, but a later exchange can carry one past
// the other. Each argument is anything indexed from 0 by operator[] giving a
// reference (a vector, a span, or a view of one field of an array of
// records), so that records are reordered in place.
template <class Keys, class Companion>
void Sort_Pairs(Keys&& keys, Companion&& companion, int n) {
    for (int i = 0; i + 1 < n; ++i)
        for (int g = i + 1; g < n; ++g)
            if (keys[i] > keys[g]) {
                using std::swap;
                swap(keys[i], keys[g]);
                swap(companion[i], companion[g]);
            }
}
template <class Keys, class Companion, class Second>
void Sort_Pairs(Keys&& keys, Companion&& companion, int n, Second&& second) {
    for (int i = 0; i + 1 < n; ++i)
        for (int g = i + 1; g < n; ++g)
            if (keys[i] > keys[g]) {
                using std::swap;
                swap(keys[i], keys[g]);
                swap(companion[i], companion[g]);
                swap(second[i], second[g]);
            }
}

}  // namespace kestrel::tracewell
