// SPDX-License-Identifier: GPL-3.0-or-later
#include "kestrel/formats/gni_keywords.hpp"

#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"

#include <algorithm>
#include <iterator>

namespace kestrel::formats {
namespace {

// Upper case, each taken as the start of a line's first word.
constexpr std::string_view Keywords[] = {
    // Structure, job description and molecule blocks (the library's readers),
    // and what the refinement writes into its gni files.
    "TITL", "CELL", "SPGR", "SPACEG", "SUBG", "TRANS", "WAVE", "RNGSL", "ATOM", "U_IJ", "B_IJ", "BETA", "GEN",
    "SYMM", "PHASE_", "PATT_", "NPATT", "CMDL", "MOLE", "XYZ_FRAME", "DISTANCE", "DMAX", "RESTRAINTS", "TOL",
    "LATTICE", "MATOM", "MSYM", "SKP", "LTC_RESTRAINTS",
    // Refinement codes, equal relations and restraints of the search.
    "FIX", "VARY", "EQUA", "GFIX", "GVAR", "AFIX", "DFIX", "TFIX", "AEQU", "DEQU", "TEQU", "FLAT",
    // The search's cost, observation, scene and annealing lines.
    "COOR", "OPTI", "RADI", "RESTR_FILE", "BVS_RESTR", "QSC_CMD", "LOCAL_OPT", "HKL-OBS", "MIN-DSPACING",
    "WEIGHT", "PROFILE-OBS", "SIM_ANN", "COSTNAM", "THRESHO", "TEMPARM", "ALGOR_T", "SEEDVAL", "INITCON",
    // The pair-distribution job's pattern and phase blocks.
    "PATTERN_", "JOBTYPE", "RADIATION", "PDFGETFILE", "PDFFORMAT", "PDF_RANGE", "SCALE_FACTOR", "DAMP",
    "BROAD", "QMAX", "MODIF", "SUPCEL", "CHEM_FORM", "DNS", "RCUT", "SRATIO", "DELTAS", "PAIRFILE", "DEBUG",
    // The Laue viewer's settings and its detector block.
    "ANGFIL", "DETSAMP", "DIFGEOM", "DMIN", "D_MIN", "ELDFIL", "HKLFIL", "LAMBDA", "LAUE", "REFFIL",
    "PSD_DATA", "NAME_INST", "NH_NV_PIXELS", "PIXEL_MM_HV",
    // The space-group finder's job (symsift).
    "FILE", "SYST", "CENT", "THRE", "NSIG", "HKL_", "LAMB", "POWD", "ANGM", "DFWH",
    // Radiation and job words of the structure readers' job lines.
    "LATT", "BISO", "NEUT_2THE", "NEUT_SXTA", "XRAY_2THE", "XRAY_ENER", "XRAY_SXTA", "NUC", "ELE", "XRA",
    // The search's import and listing lines.
    "LIST", "BVS", "IMPORT_STRUCTURE", "GNI",
    // Scene lines a gni file may carry for the structure viewer.
    "CRYSTAL", "STYLE", "SBOND", "BOUND", "BOX", "BOND", "CONN", "POLY", "COLOR", "NODISPLAY", "BKG", "VIEW",
    "ROTXYZ", "ROTAX", "SPHER", "MULTIPLE", "ARROW_DISP", "MAG_STRUCTURE", "END_MAG_STRUCTURE", "MAGCENT",
    "KVECT",
};

std::string_view first_word(std::string_view line) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const std::size_t end = line.find_first_of(" \t", start);
    return line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

}  // namespace

bool Is_Gni_Keyword(std::string_view word) {
    const std::string upper = core::Upper_Case(word);
    return std::any_of(std::begin(Keywords), std::end(Keywords),
                       [&](std::string_view k) { return std::string_view(upper).starts_with(k); });
}

bool Is_Gni_Block_Head(std::string_view word) { return core::Upper_Case(word).starts_with("MOLE"); }

std::vector<int> Gni_Lines_Of_No_Keyword(std::span<const std::string> lines) {
    std::vector<int> found;
    bool in_molecule = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view word = first_word(lines[i]);
        if (word.empty() || word[0] == '!' || word[0] == '#') continue;
        if (Is_Gni_Keyword(word)) {
            in_molecule = Is_Gni_Block_Head(word);
            continue;
        }
        if (!in_molecule) found.push_back(static_cast<int>(i) + 1);
    }
    return found;
}

std::string Gni_Line_Passed_Over(std::string_view file, int line, std::string_view text) {
    return " => Warning! " + std::string(file) + ": line " + std::to_string(line) + ": the line '" +
           std::string(core::trim(text)) + "' begins with no keyword of a gni file: it is passed over";
}

}  // namespace kestrel::formats
