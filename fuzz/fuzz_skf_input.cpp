// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Stackfit's structure input file (.skf). Input: the bytes of
// the file (at most 64 KiB), written to input.skf in the process's private
// directory and read by Read_Input_File as the program reads it, with the
// console captured. A read that reports no error must leave counts within
// the record's extents (1 to 20 layer types, their distinct types and atom
// counts, at most 5000 layers of an explicit sequence whose entries are
// layer types), finite cell edges, wavelength and probabilities, and the
// EXPERIMENTAL section's regions, coefficients, background patterns and
// global slots within their tables; a read that fails must say why.
#include "harness.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "engine.hpp"
#include "section_readers.hpp"
#include "stack_input.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace sf = kestrel::stackfit;

void check_read(bool ok) {
    const sf::Input_Reader& r = sf::input_reader();
    const sf::Stack_Input& in = sf::stack_input();
    if (!ok) {
        if (r.read_error && r.read_error_message.empty())
            fuzz::invariant_violated("skf_input", "a failed read without a message");
        return;
    }
    if (r.read_error) fuzz::invariant_violated("skf_input", "a read reported success with its error set");
    if (in.n_types < 1 || in.n_types > sf::Input_Layer_Types)
        fuzz::invariant_violated("skf_input", "the number of layer types is out of 1..20 after a read");
    if (in.n_actual < 1 || in.n_actual > in.n_types)
        fuzz::invariant_violated("skf_input", "the distinct layer types are out of range after a read");
    for (int t = 0; t < in.n_types; ++t)
        if (in.layer_actual[t] < 1 || in.layer_actual[t] > in.n_actual)
            fuzz::invariant_violated("skf_input", "a layer type names no distinct layer after a read");
    for (int t = 0; t < in.n_actual; ++t)
        if (in.atom_count[t] < 0 || in.atom_count[t] > sf::Input_Layer_Atoms)
            fuzz::invariant_violated("skf_input", "an atom count is out of range after a read");
    if (in.explicit_ && in.seq_specific) {
        const double layers = in.layer_cnt;
        if (!(layers >= 0) || layers > sf::Input_Sequence_Layers)
            fuzz::invariant_violated("skf_input", "an explicit sequence beyond 5000 layers after a read");
        for (int p = 0; p < static_cast<int>(layers); ++p)
            if (in.layer_sequence[p] < 1 || in.layer_sequence[p] > in.n_types)
                fuzz::invariant_violated("skf_input", "a sequence entry names no layer type after a read");
    }
    if (!std::isfinite(in.cell_a) || !std::isfinite(in.cell_b) || !std::isfinite(in.cell_c) ||
        !std::isfinite(in.cell_gamma) || !std::isfinite(in.lambda1))
        fuzz::invariant_violated("skf_input", "a cell edge, angle or wavelength is not finite after a read");
    const sf::Experimental_Settings& e = sf::run_settings().experimental;
    if (e.excluded_regions.size() > static_cast<std::size_t>(sf::Excluded_Region_Capacity) ||
        in.n_cheb < 0 || in.n_cheb > sf::Input_Chebyshev_Terms || in.n_bgr_patterns < 0 ||
        in.n_bgr_patterns > sf::Input_Background_Patterns ||
        sf::refinement_tables().global_count > sf::Global_Slots)
        fuzz::invariant_violated("skf_input", "the experimental tables are beyond their capacities after a read");
    for (int i = 0; i < in.n_types; ++i)
        for (int j = 0; j < in.n_types; ++j)
            if (!std::isfinite(in.trans_alpha[j][i]))
                fuzz::invariant_violated("skf_input", "a stacking probability is not finite after a read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string& dir = fuzz::private_directory("skf_input");
    const std::string name = dir + "/input.skf";
    if (!fuzz::write_file(name, text)) return 0;
    sf::Reset_Stack_Model();
    sf::Reset_Input_State();
    std::vector<std::string> console;
    sf::stack_model().console_capture = &console;
    bool ok = true;
    sf::Read_Input_File(name, ok);
    check_read(ok);
    sf::stack_model().console_capture = nullptr;
    return 0;
}
