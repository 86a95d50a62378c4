// SPDX-License-Identifier: GPL-3.0-or-later
// The one list of the engine's 53 dynamic arrays, in allocation order, with
// what the allocation, the memory count, the release messages, the reset and
// the pattern services need to know of each: a visitor over them. Private
// to the engine's sources.
#pragma once

#include <string_view>

#include "kestrel/engine/job/arrays.hpp"

namespace kestrel::engine::detail {

// How an array is shaped from the limits: P MaxPARAM, O MaxOVERL, R MaxREFLX,
// T MaxPOINT, N the number of patterns.
enum class Shape {
    P, P0, PP, O, OP, P10,  // per parameter and overlap
    RN, R6N, RSlots, Mhv,   // per reflection
    TN, TVar,               // per point (VAR keeps at least two columns)
    TN1,                    // per point and one more (the abscissa past the last point)
    Weights,
};

struct Array_Info {
    std::string_view name;
    std::string_view release_name;
    Shape shape;
    int count_bytes;  // bytes counted per element in the memory total
    bool per_pattern; // one of the 30 arrays with a pattern column
};

// The 53 arrays in allocation order.
template <class F>
void for_each_array(Dynamic_Arrays& a, F&& f) {
    f(Array_Info{"NAMPAR", "NAMPAR", Shape::P, 20, false}, a.NAMPAR);
    f(Array_Info{"ILI", "ILI", Shape::P, 4, false}, a.ILI);
    f(Array_Info{"NUMPAR", "NUMPAR", Shape::P, 4, false}, a.NUMPAR);
    f(Array_Info{"JPOUT", "JPOUT", Shape::P, 4, false}, a.JPOUT);
    f(Array_Info{"IANA", "IANA", Shape::P, 4, false}, a.IANA);
    f(Array_Info{"SHF", "SHF", Shape::P, 4, false}, a.SHF);
    f(Array_Info{"VLIM1", "VLM1", Shape::P, 4, false}, a.VLIM1);
    f(Array_Info{"VLIM2", "VLM2", Shape::P, 4, false}, a.VLIM2);
    f(Array_Info{"VL_Ch", "VL_ch", Shape::P, 1, false}, a.VL_Ch);
    f(Array_Info{"DERIV", "DERIV", Shape::P, 4, false}, a.DERIV);
    f(Array_Info{"VX", "VX", Shape::P, 4, false}, a.VX);
    f(Array_Info{"DVX", "DVX", Shape::P, 4, false}, a.DVX);
    f(Array_Info{"VALX", "VALX", Shape::P0, 4, false}, a.VALX);
    f(Array_Info{"SVALX", "SVALX", Shape::P0, 4, false}, a.SVALX);
    f(Array_Info{"RJAC", "RJAC", Shape::PP, 4, false}, a.RJAC);
    f(Array_Info{"TANN", "TANN", Shape::O, 4, false}, a.TANN);
    f(Array_Info{"TANN2", "TANN2", Shape::O, 4, false}, a.TANN2);
    f(Array_Info{"HSS", "HSS", Shape::O, 4, false}, a.HSS);
    f(Array_Info{"DERSTO", "DERSTO", Shape::OP, 4, false}, a.DERSTO);
    f(Array_Info{"SOLUC", "SOLUC", Shape::P10, 4, false}, a.SOLUC);
    f(Array_Info{"SPEC_REF", "spec_ref", Shape::RN, 1, true}, a.SPEC_REF);
    f(Array_Info{"IREFS", "IREFS", Shape::RN, 4, true}, a.IREFS);
    f(Array_Info{"extraSXinfo", "extraSXinfo", Shape::RN, 60, true}, a.extraSXinfo);
    f(Array_Info{"WGHT", "WGHT", Shape::Weights, 25, false}, a.WGHT);
    f(Array_Info{"MLT", "MLT", Shape::RN, 4, true}, a.MLT);
    f(Array_Info{"ICOD", "ICOD", Shape::RN, 4, true}, a.ICOD);
    f(Array_Info{"IHKL", "IHKL", Shape::RN, 4, true}, a.IHKL);
    f(Array_Info{"Code_ph", "code_ph", Shape::RSlots, 1, false}, a.Code_ph);
    f(Array_Info{"FF", "FF", Shape::RN, 4, true}, a.FF);
    f(Array_Info{"FHASEN", "PHASEN", Shape::RN, 4, true}, a.FHASEN);
    f(Array_Info{"HALFL", "HALFL", Shape::RN, 4, true}, a.HALFL);
    f(Array_Info{"HALFG", "HALFG", Shape::RN, 4, true}, a.HALFG);
    f(Array_Info{"GAM", "GAM", Shape::RN, 4, true}, a.GAM);
    f(Array_Info{"GGI", "GGI", Shape::RN, 4, true}, a.GGI);
    f(Array_Info{"CCI", "CCI", Shape::RN, 4, true}, a.CCI);
    f(Array_Info{"ALFI", "ALFI", Shape::RN, 4, true}, a.ALFI);
    f(Array_Info{"BETI", "BETI", Shape::RN, 4, true}, a.BETI);
    f(Array_Info{"SL_I", "SL_I", Shape::RN, 4, true}, a.SL_I);
    f(Array_Info{"DL_I", "DL_I", Shape::RN, 4, true}, a.DL_I);
    f(Array_Info{"ASFA", "ASFA", Shape::RN, 4, true}, a.ASFA);
    f(Array_Info{"BSFA", "BSFA", Shape::RN, 4, true}, a.BSFA);
    f(Array_Info{"FOBS", "FOBS", Shape::RN, 4, true}, a.FOBS);
    f(Array_Info{"SIGM", "SIGM", Shape::RN, 4, true}, a.SIGM);
    f(Array_Info{"CORR", "CORR", Shape::RN, 4, true}, a.CORR);
    f(Array_Info{"REFS", "REFS", Shape::R6N, 4, true}, a.REFS);
    f(Array_Info{"Mhv", "Mhv", Shape::Mhv, 4, true}, a.Mhv);
    f(Array_Info{"TXV", "TXV", Shape::TN1, 4, true}, a.TXV);
    f(Array_Info{"Y", "Y", Shape::TN, 4, true}, a.Y);
    f(Array_Info{"VAR", "VAR", Shape::TVar, 4, true}, a.VAR);
    f(Array_Info{"YC", "YC", Shape::TN, 4, true}, a.YC);
    f(Array_Info{"BK", "BK", Shape::TN, 4, true}, a.BK);
    f(Array_Info{"KR", "KR", Shape::TN, 4, true}, a.KR);
    f(Array_Info{"IWW", "IWW", Shape::TN, 4, true}, a.IWW);
}

// The visitor over the same arrays for a const record.
template <class F>
void for_each_array(const Dynamic_Arrays& a, F&& f) {
    for_each_array(const_cast<Dynamic_Arrays&>(a),
                   [&](const Array_Info& info, const auto& arr) { f(info, arr); });
}


}  // namespace kestrel::engine::detail
