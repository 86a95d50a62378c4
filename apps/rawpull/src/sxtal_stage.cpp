// SPDX-License-Identifier: GPL-3.0-or-later
// The single-crystal stage of S5, S7W and S8N: the UB matrix and detector
// geometry set on the current instrument, then the reciprocal-space grid of
// the whole list.
#include <cctype>

#include "hkl_grid.hpp"
#include "kestrel/instrument/area_detector.hpp"
#include "kestrel/instrument/instrument_file.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "pattern_stages.hpp"

namespace kestrel::rawpull {

namespace in = kestrel::instrument;

namespace {

// The area detectors: distance, horizontal and vertical pixel size,
// horizontal and vertical pixel count, detector kind.
struct Sxtal_Detector {
    const char* instrument;
    float distance, pixel_width, pixel_height;
    int n_horiz, n_vert, kind;
};
constexpr Sxtal_Detector sxtal_detectors[] = {
    {"S5", 488.0f, 2.0f, 2.0f, 32, 32, 2},
    {"S7W", 488.0f, 2.0f, 2.0f, 32, 32, 2},
    {"S8N", 760.0f, 2.5f, 1.56f, 640, 256, 3},
};

}  // namespace

int Hkl_Grid_Stage(const Rawpull_Options& o, Numor_List& list, int N, const Run_IO& io) {
    if (N < 1 || list.sxtal_items.size() < static_cast<std::size_t>(N)) {
        io.console.error("No numors have been read: no grid file is written");
        return 1;
    }
    // A grid is made of every numor asked for: one that could not be read
    // (said above) would leave a hole in it, so none is written.
    if (!list.unread_numors.empty()) {
        io.console.error(std::to_string(list.unread_numors.size()) + " numor(s) of the grid could not be read (the first: " +
                         std::to_string(list.unread_numors.front()) + "): no grid file is written");
        return 1;
    }
    std::string instrument = o.instrument_name;
    for (char& ch : instrument) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const Sxtal_Detector* det = nullptr;
    for (const Sxtal_Detector& d : sxtal_detectors)
        if (instrument == d.instrument) det = &d;
    if (!det) {
        io.console.error("No area detector is known for the instrument " + o.instrument_name);
        return 1;
    }

    const in::Numor_Sxtal_Record& first = list.sxtal_items.front();
    core::Mat3<float> ub{};
    float wave = first.Wavelength;
    if (o.ub_read) {
        ub = o.ub;
        if (o.wavelength_read) wave = o.ub_wavelength;
    } else {
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) ub(i, j) = first.UB[i][j];
    }
    in::Clear_Numor_Error();
    in::Set_Instrument_UB(wave, ub);
    if (in::Numor_Error()) {
        io.console.error(in::Numor_Error_Message() + (o.ub_read ? " (UB-matrix file: " + o.ub_file + ")"
                                                                 : " (UB-matrix of the numor " +
                                                                       std::to_string(first.Numor) + ")") +
                         ": no grid file is written");
        return 1;
    }
    in::Set_Detector_Parameters(det->distance, det->pixel_width, det->pixel_height, det->n_horiz, det->n_vert,
                                det->kind);
    return Build_Hkl_Grid(std::span<const in::Numor_Sxtal_Record>(list.sxtal_items.data(),
                                                                   static_cast<std::size_t>(N)),
                          io);
}

}  // namespace kestrel::rawpull
