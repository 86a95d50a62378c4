// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/instrument/numor_records.hpp"

namespace kestrel::instrument {

namespace {

// Sizes 5, 100 and 3 for angles, pixels and frames give Per_Frame_Values of 5 x 3 and Counts of
// 100 x 3. An array is made only when both of its sizes are at least 1.
template <class Record>
void reset_record(Record& Num, std::optional<int> N_Angles, std::optional<int> N_Pixels,
                  std::optional<int> N_Frames) {
    // Assigning a fresh record also drops arrays left from earlier use.
    Num = Record{};
    Num.N_Angles = N_Angles.value_or(0);
    Num.N_Pixels = N_Pixels.value_or(0);
    Num.N_Frames = N_Frames.value_or(0);
    if (!N_Frames) return;
    if (N_Angles && *N_Angles >= 1 && *N_Frames >= 1)
        Num.Per_Frame_Values.emplace(*N_Angles, *N_Frames);
    if (N_Pixels && *N_Pixels >= 1 && *N_Frames >= 1) Num.Counts.emplace(*N_Pixels, *N_Frames);
}

template <class Record>
void reset_list(int Count, std::optional<int> N_Pixels, std::optional<int> N_Angles,
                std::optional<int> N_Frames, std::vector<Record>& List) {
    List.clear();
    List.shrink_to_fit();
    // A zero or negative Count gives an empty list; the test comes before the cast to an unsigned
    // size.
    List.resize(Count > 0 ? static_cast<std::size_t>(Count) : 0);
    for (Record& r : List) reset_record(r, N_Angles, N_Pixels, N_Frames);
}

}  // namespace

void Init_Powder_Numor(Numor_Powder_Record& Num, std::optional<int> N_Angles,
                       std::optional<int> N_Pixels, std::optional<int> N_Frames) {
    reset_record(Num, N_Angles, N_Pixels, N_Frames);
}

void Init_SXTAL_Numor(Numor_Sxtal_Record& Num, std::optional<int> N_Angles,
                      std::optional<int> N_Pixels, std::optional<int> N_Frames) {
    reset_record(Num, N_Angles, N_Pixels, N_Frames);
}

// Pixels come before angles here, the reverse of Init_Powder_Numor. Both have the same type, so
// swapped arguments would compile without a message.
void Init_Powder_Numor_List(int Count, std::optional<int> N_Pixels, std::optional<int> N_Angles,
                            std::optional<int> N_Frames, std::vector<Numor_Powder_Record>& List) {
    reset_list(Count, N_Pixels, N_Angles, N_Frames, List);
}

void Init_SXTAL_Numor_List(int Count, std::optional<int> N_Pixels, std::optional<int> N_Angles,
                           std::optional<int> N_Frames, std::vector<Numor_Sxtal_Record>& List) {
    reset_list(Count, N_Pixels, N_Angles, N_Frames, List);
}

}  // namespace kestrel::instrument
