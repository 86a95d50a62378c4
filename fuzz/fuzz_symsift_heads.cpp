// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the heads of Symsift's reflection files. Input: at most
// 64 KiB; the first character of its first line chooses the CIF flag ('1' on,
// '0' off, another character by its code modulo 2); the rest is the file,
// read by Read_Reflection_File_Head and by Read_Cif_Cell_Wave for both items.
// The head must give the data kind the flag and the first line ask for (CIF;
// otherwise powder exactly when "Pattern" is in the first 150 characters)
// and set the powder flag to agree; a wavelength must be finite and shown in
// its 12 columns by a text that reads back to it; a crystal-system entry
// lies in 1..6; a space-group symbol comes only from a powder-style head with
// "SPGr:" and "<-"; a CIF cell text holds six numbers in 10 columns each, the
// lengths positive and the angles between 0 and 180 degrees. A cell-setting
// value never begins with "?", and an item word other than "symmetry" or
// "wave" gives no value.
#include "harness.hpp"

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "symsift.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace sy = kestrel::symsift;

void check(bool holds, const char* what) {
    if (!holds) fuzz::invariant_violated("symsift_heads", what);
}

// A field of a fixed-column number: the value, or nullopt for a field of
// stars (a number too wide for it) or one that does not read.
std::optional<double> field_value(std::string_view field) {
    const std::string t(field);
    if (t.find('*') != std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end == t.c_str() || std::string_view(end).find_first_not_of(' ') != std::string_view::npos) return std::nullopt;
    return v;
}

void check_wavelength(const sy::File_Head& h, int decimals) {
    if (!h.wavelength) {
        check(h.wavelength_text.empty(), "a wavelength text without a wavelength");
        return;
    }
    check(std::isfinite(*h.wavelength), "a wavelength that is not finite");
    check(h.wavelength_text.size() == 12, "a wavelength text not of 12 columns");
    if (h.wavelength_text.find('*') != std::string::npos) return;
    const auto v = field_value(h.wavelength_text);
    const double half_step = 0.5 * std::pow(10.0, -decimals);
    check(v && std::fabs(*v - *h.wavelength) <= half_step * 1.0001 + std::fabs(*h.wavelength) * 1e-6,
          "a wavelength text that does not read back to the wavelength");
}

void check_cif_cell(const std::string& text) {
    if (text.empty()) return;
    check(text.size() == 60, "a cell text not of six 10-column fields");
    for (int i = 0; i < 6 && text.size() == 60; ++i) {
        const auto v = field_value(std::string_view(text).substr(static_cast<std::size_t>(10 * i), 10));
        if (!v) continue;
        check(i < 3 ? *v > 0 : (*v > 0 && *v < 180), "a cell length not positive or an angle outside 0..180");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::as_text(data, size, 65536);
    const std::string_view selector = fuzz::take_line(text);
    const unsigned char c = selector.empty() ? '0' : static_cast<unsigned char>(selector[0]);
    const bool cif = (c == '0' || c == '1') ? c == '1' : c % 2 == 1;
    const std::string path = fuzz::private_directory("symsift_heads") + "/head.hkl";
    if (!fuzz::write_file(path, text)) return 0;

    sy::Symsift_Settings s;
    s.cif = cif;
    s.powder = !cif;  // the head must set it either way
    const sy::File_Head h = sy::Read_Reflection_File_Head(path, s);
    if (h.system_entry) check(*h.system_entry >= 1 && *h.system_entry <= 6, "a crystal-system entry outside 1..6");
    if (cif) {
        check(h.kind == sy::Data_Kind::cif && !s.powder, "a CIF head of another kind or with the powder flag");
        check(h.space_group.empty(), "a CIF head with a powder symbol");
        check_wavelength(h, 5);
        check_cif_cell(h.cell_text);
    } else {
        std::string_view first = text;
        first = fuzz::take_line(first);
        if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
        const bool pattern = first.substr(0, 150).find("Pattern") != std::string_view::npos;
        check(h.kind == (pattern ? sy::Data_Kind::powder : sy::Data_Kind::single_crystal),
              "a head of another kind than its first line");
        check(s.powder == (h.kind == sy::Data_Kind::powder), "a powder flag other than the kind");
        check_wavelength(h, 4);
        if (!h.space_group.empty()) check(text.find("SPGr:") != std::string_view::npos && text.find("<-") != std::string_view::npos,
                                          "a symbol without SPGr: and <-");
    }

    const auto lines = sy::read_text_lines(path);
    if (!lines) return 0;
    const std::string setting = sy::Read_Cif_Cell_Wave(*lines, "Symmetry");
    check(setting.empty() || setting[0] != '?', "a cell setting that begins with ?");
    check(setting.size() <= 256, "a value longer than its line");
    const std::string wave = sy::Read_Cif_Cell_Wave(*lines, " WAVE ");
    check(wave.size() <= 256 || wave.find_first_of(" ,") == std::string::npos, "a value longer than its line");
    check(sy::Read_Cif_Cell_Wave(*lines, "cell").empty(), "a value for an item word that names no item");
    return 0;
}
