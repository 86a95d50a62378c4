// SPDX-License-Identifier: GPL-3.0-or-later
// The words that may begin a line of a gni file. The suite's programs share
// the gni format and each reads the keywords it knows, passing over the
// others: a line of another program's keyword is no fault, but a line that
// begins with a word none of them knows is most likely a mistyped keyword
// whose value would be lost without a word. Readers name such lines; the
// list holds the keywords of every program of the suite that reads gni
// files (structure, pattern and phase blocks, the pair-distribution job,
// the annealing search, the rigid bodies, the reciprocal-space viewer, the
// scene viewer and the symmetry search).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "kestrel/core/text_utils.hpp"

namespace kestrel::formats {

// Whether word (any case) is a keyword of a gni file of the suite, or begins
// with one of the numbered keywords (PATTERN_1, PHASE_01, PATT_2, HKL_1, and
// HKL_ followed by its number after a blank).
inline bool Is_Gni_Keyword(std::string_view word) {
    static constexpr std::string_view keywords[] = {
        // Structure and symmetry.
        "TITLE", "TITL", "CELL", "SPGR", "SPACEG", "SPACEGROUP", "SYMM", "GEN", "GENR", "TRANS", "LATT",
        "ATOM", "BETA", "U_IJ", "B_IJ", "BISO", "MOLE", "MOLEX", "XYZ_FRAME", "CMDL", "CENT", "LAUE",
        // Job description: patterns and radiation.
        "NEUT_2THE", "NEUT_SXTA", "XRAY_2THE", "XRAY_ENER", "XRAY_SXTA", "RADIATION", "WAVE", "LAMBDA",
        "JOBTYPE", "NUC", "ELE", "XRA", "DNS",
        // The pair-distribution job.
        "PDF_RANGE", "QMAX", "DAMP", "BROAD", "DELTAS", "SCALE_FACTOR", "RCUT", "SUPCEL", "PDFFORMAT",
        "PDFGETFILE", "PAIRFILE", "WEIGHT", "SRATIO", "RNGSL",
        // The annealing search and its costs.
        "ALGOR_T", "COSTNAM", "INITCON", "SEEDVAL", "SIM_ANN", "TEMPARM", "THRESHO", "OPTI", "VARY",
        "HKL-OBS", "PROFILE-OBS", "MIN-DSPACING", "LOCAL_OPT", "DEBUG", "RESTR_FILE", "BVS_RESTR", "SUBG",
        "CHEM_FORM", "MODIF", "DISTANCE", "RESTRAINTS", "DMAX", "TOL", "BVS", "LIST", "QSC_CMD",
        "IMPORT_STRUCTURE", "CRYSTAL", "STYLE", "SBOND", "BOUND", "BOX", "BOND", "CONN", "POLY", "GNI",
        // The reciprocal-space viewer and its detector block.
        "D_MIN", "DMIN", "HKLFIL", "REFFIL", "ELDFIL", "ANGFIL", "DETSAMP", "DIFGEOM", "PSD_DATA",
        "NAME_INST", "NH_NV_PIXELS", "PIXEL_MM_HV",
        // The symmetry search.
        "FILE", "NSIG", "SYST", "THRE",
        // Scene keywords a gni file may carry for the viewer.
        "COLOR", "RADIUS", "NODISPLAY", "MOLECULE", "BKG", "VIEW", "ROTXYZ", "ROTAX", "SPHER", "MULTIPLE",
        "ARROW_DISP", "MAG_STRUCTURE", "END_MAG_STRUCTURE", "LATTICE", "MAGCENT", "KVECT", "MSYM", "MATOM",
        "SKP"};
    static constexpr std::string_view numbered[] = {"PATTERN_", "PHASE_", "PATT_", "HKL_"};
    const std::string upper = core::Upper_Case(word);
    for (std::string_view k : keywords)
        if (upper == k) return true;
    for (std::string_view k : numbered)
        if (upper.size() >= k.size() && upper.compare(0, k.size(), k) == 0) return true;
    return false;
}

// Whether word (any case) opens a molecule block (MOLE, MOLEX): the lines
// after it, up to the next line that begins with a keyword, are the block's
// own (its position line, its codes and its atoms, which begin with a number
// or a label).
inline bool Is_Gni_Block_Head(std::string_view word) {
    const std::string upper = core::Upper_Case(word);
    return upper == "MOLE" || upper == "MOLEX";
}

// Whether a line that begins with word (a keyword) leaves a molecule block:
// every keyword does but XYZ_FRAME, which stands among the block's lines.
inline bool Ends_Gni_Block(std::string_view word) { return core::Upper_Case(word) != "XYZ_FRAME"; }

}  // namespace kestrel::formats
