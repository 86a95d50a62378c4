// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the stacking-fault engine's scattering-factor data file
// (data.sfc). Input (at most 64 KiB): a first line "r name name ..." giving
// the radiation (the first character's value modulo 3: X-ray, neutron,
// electron) and up to 30 atom names of the model (4 characters at most,
// shared alternately between two fundamental layers, so that the limit of 20
// types is reached too), then the bytes of the data file, written to
// data.sfc in the process's private directory and read by
// Read_Scattering_Factors with the console captured. A read that succeeds
// must have found every type, numbered every atom with a type 1..20 and kept
// only finite coefficients; the layer form factors are then evaluated at a
// few points (the sanitizers watch them). Every read starts its console with
// the line that names the file.
#include "harness.hpp"

#include "engine.hpp"
#include "stack_model.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace fuzz = kestrel::fuzz;
namespace sf = kestrel::stackfit;

void check_read(const sf::Stack_Model& m) {
    if (m.n_atom_types < 0 || m.n_atom_types > sf::Max_Atom_Types)
        fuzz::invariant_violated("stackfit_scattering", "type count out of range after a read without error");
    for (int t = 0; t < m.n_atom_types; ++t) {
        const auto i = static_cast<std::size_t>(t);
        if (!m.type_found[i]) fuzz::invariant_violated("stackfit_scattering", "a type not found after success");
        for (double c : m.xray_sf_coeffs[i])
            if (!std::isfinite(c)) fuzz::invariant_violated("stackfit_scattering", "a coefficient is not finite");
        if (!std::isfinite(m.neutron_sf[i]))
            fuzz::invariant_violated("stackfit_scattering", "a neutron length is not finite");
    }
    for (int u = 0; u < m.n_unique; ++u)
        for (int a = 0; a < m.layer_atom_count[static_cast<std::size_t>(u)]; ++a) {
            const int t = m.atom_type_of[static_cast<std::size_t>(u)][static_cast<std::size_t>(a)];
            if (t < 1 || t > m.n_atom_types)
                fuzz::invariant_violated("stackfit_scattering", "an atom without a type after success");
        }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string_view first = fuzz::take_line(text);
    const std::string& dir = fuzz::private_directory("stackfit_scattering");
    const std::string name = dir + "/data.sfc";
    if (!fuzz::write_file(name, text)) return 0;

    // The fields this reader and the layer factors use, set afresh (a whole
    // new model, with its 200001-point spectra, would cost more than a read).
    sf::Stack_Model& m = sf::stack_model();
    m.layer_atom_count.fill(0);
    m.layer_symmetry.fill(0);
    m.same_B_in_layer.fill(false);
    m.n_atom_types = 0;
    m.coordinates_in_phases = false;
    std::vector<std::string> console;
    m.console_capture = &console;
    m.radiation_kind = first.empty() ? 0 : static_cast<unsigned char>(first[0]) % 3;
    const auto words = fuzz::split_words(first.empty() ? first : first.substr(1), 30);
    for (std::size_t w = 0; w < words.size(); ++w) {
        const std::size_t u = w % 2;
        const auto a = static_cast<std::size_t>(m.layer_atom_count[u]++);
        m.atom_label[u][a] = std::string(words[w].substr(0, 4));
        m.atom_xyz[u][a] = {0.1 * static_cast<double>(w), 0.05, 0.3};
        m.atom_B[u][a] = 0.5 * static_cast<double>(w % 3);
        m.atom_occupancy[u][a] = 1.0;
    }
    m.n_unique = words.size() > 1 ? 2 : 1;
    m.num_layer_types = m.n_unique;
    m.unique_of_layer[0] = 1;
    m.unique_of_layer[1] = m.n_unique;
    m.layer_symmetry[1] = 1;
    m.scattering_file_name = name;

    const bool ok = sf::Read_Scattering_Factors();
    if (console.empty() || console.front() != " => Reading scattering factor datafile'" + name + "'. . .")
        fuzz::invariant_violated("stackfit_scattering", "the read did not start by naming the file");
    if (ok) {
        check_read(m);
        sf::Coordinates_To_Phases();
        for (int u = 0; u < m.n_unique; ++u)
            for (int a = 0; a < m.layer_atom_count[static_cast<std::size_t>(u)]; ++a)
                m.atom_hk_phase[static_cast<std::size_t>(u)][static_cast<std::size_t>(a)] =
                    m.atom_xyz[static_cast<std::size_t>(u)][static_cast<std::size_t>(a)][0];
        sf::Layer_Vector f{};
        for (double Q2 : {0.0, 0.25, 3.0}) sf::Layer_Form_Factors(f, Q2, 0.7);
    }
    m.console_capture = nullptr;
    return 0;
}
