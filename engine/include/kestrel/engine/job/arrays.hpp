// SPDX-License-Identifier: GPL-3.0-or-later
// The engine's 53 dynamic arrays, sized for a job by its dimensions and its
// number of patterns, their allocation, release and the memory total, the
// annealing shape of Y, and the removal and addition of a pattern column.
// Depends on the engine's dimensions, session and message services.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrel/engine/job/dimensions.hpp"
#include "kestrel/engine/job/limits.hpp"

namespace kestrel::engine {

// A logical of the arrays: one byte, true when not 0.
using Logical = std::uint8_t;

// The weighting scheme of a pattern (one per pattern).
struct Weight_Scheme_Record {
    bool Refine = false;
    std::array<float, 6> Values{0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f / 3.0f};
    bool operator==(const Weight_Scheme_Record&) const = default;
};

// Fifteen 32-bit fields of single-crystal information per reflection.
struct Extra_SX_Info {
    std::array<float, 15> Field{};
    bool operator==(const Extra_SX_Info&) const = default;
};

// One dynamic array: its elements stored with the first index fastest (a
// column is one pattern's values), its extents and whether it is allocated.
template <class T>
struct Engine_Array {
    std::vector<T> data;
    std::array<std::int64_t, 3> extent{};  // unused extents are 1
    int rank = 0;
    bool allocated = false;

    std::int64_t size() const noexcept { return static_cast<std::int64_t>(data.size()); }
    // The number of columns of the last dimension (patterns for the
    // per-pattern arrays).
    std::int64_t columns() const noexcept { return rank == 0 ? 0 : extent[rank - 1]; }
    std::int64_t column_size() const noexcept {
        std::int64_t n = 1;
        for (int i = 0; i + 1 < rank; ++i) n *= extent[i];
        return n;
    }
    T* column(std::int64_t j) noexcept { return data.data() + j * column_size(); }
    const T* column(std::int64_t j) const noexcept { return data.data() + j * column_size(); }
    void release() noexcept {
        std::vector<T>().swap(data);
        extent = {};
        rank = 0;
        allocated = false;
    }
};

struct Dynamic_Arrays {
    // Refinement_Parameters
    Engine_Array<std::string> NAMPAR;
    Engine_Array<int> ILI, NUMPAR, JPOUT, IANA;
    Engine_Array<float> SHF, VLIM1, VLIM2;
    Engine_Array<Logical> VL_Ch;
    Engine_Array<float> DERIV, VX, DVX;
    Engine_Array<float> VALX, SVALX;  // index 0..MaxPARAM: element i at [i]
    Engine_Array<float> RJAC, TANN, TANN2, HSS, DERSTO, SOLUC;
    // Reflection_Arrays
    Engine_Array<Logical> SPEC_REF;
    Engine_Array<int> IREFS;
    Engine_Array<Extra_SX_Info> extraSXinfo;
    Engine_Array<Weight_Scheme_Record> WGHT;
    Engine_Array<int> MLT, ICOD, IHKL;
    Engine_Array<std::int8_t> Code_ph;
    Engine_Array<float> FF, FHASEN, HALFL, HALFG, GAM, GGI, CCI, ALFI, BETI, SL_I, DL_I, ASFA,
        BSFA, FOBS, SIGM, CORR, REFS;
    // The magnetic structure-factor vector of each reflection row: 3
    // components per row, one column per pattern.
    Engine_Array<std::complex<float>> Mhv;
    // Point_Arrays
    Engine_Array<float> TXV, Y, VAR, YC, BK;
    Engine_Array<std::int64_t> KR;  // 64-bit: last * MaxREFLX + first
    Engine_Array<int> IWW;
};

struct Engine_State;

// What a job owns: its limits, its dynamic arrays and the memory total, and
// its state records (see state.hpp).
struct Engine_Job;

// The memory total (bytes): the fixed arrays' memory plus the count of every
// allocated dynamic array, by the counting rules of the allocation table
// (logicals one byte, a weighting record 25 bytes, Mhv 4 bytes per element,
// VALX and SVALX MaxPARAM elements). 64-bit.
std::int64_t Dynamic_Array_Memory(const Dynamic_Arrays& a);

// Allocates the 53 arrays for N patterns (an array still allocated, or an
// allocation that fails, ends the program through Allocation_Error_Stop).
void Allocate_Dynamic_Arrays(Engine_Job& job);

// Releases every allocated array (WGHT last); Arrays_Allocated becomes false.
void Deallocate_Dynamic_Arrays(Engine_Job& job);

// The three-line report of a failed allocation, the release, and the end of
// the program with a failure status.
[[noreturn]] void Allocation_Error_Stop(Engine_Job& job, std::string_view name);

// Y with two columns of MaxPOINT values, whatever N is.
void Allocate_SimAnneal_Array(Engine_Job& job);

// Removes the column of pattern n (1-based) from the 31 per-pattern arrays:
// the columns after it move down. N is left to the caller. Returns whether
// the arrays have N - 1 columns.
bool Decrease_Pattern_Count(Engine_Job& job, int n);

// Gives the 31 per-pattern arrays and WGHT one more column (the new one
// value-initialised, WGHT's with the default record). N is left to the
// caller. Returns whether the service completed.
bool Increase_Pattern_Count(Engine_Job& job);

// The names of the 53 arrays in their allocation order, and their release
// message names (VLM1, VLM2, VL_ch, spec_ref, code_ph, PHASEN differ).
const std::array<std::string_view, 53>& Dynamic_Array_Names();

}  // namespace kestrel::engine
