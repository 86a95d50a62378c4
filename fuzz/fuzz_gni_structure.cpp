// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of the gni readers. Input: one byte b that chooses the phase
// (b % 24 - 1, so the digits '0'..'9' ask for phases -1..8) and, with its top
// bit, the frame letter "C" instead of "A"; then a text (at most 64 KiB) read
// as lines (at most 4096 characters each) by Read_Structure_Gni, by
// Read_Job_Info over the whole text and over a range past its end, and by the
// atom-list readers into lists smaller than the text asks for. Every call must
// end with a message on failure, and leave no non-finite number and no count
// beyond its list on success; a structure read that succeeds must give a
// cell, a group and atoms placed in it.
#include "harness.hpp"
#include "structure_checks.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/formats_state.hpp"
#include "kestrel/formats/gni_items.hpp"
#include "kestrel/formats/gni_job.hpp"
#include "kestrel/formats/gni_structure.hpp"

#include <cmath>
#include <string>
#include <vector>

namespace {

namespace crystal = kestrel::crystal;
namespace formats = kestrel::formats;
namespace fuzz = kestrel::fuzz;

bool finite_atom(const crystal::Atom_Record& a) {
    bool ok = std::isfinite(a.Occ) && std::isfinite(a.Biso) && std::isfinite(a.Charge) &&
              std::isfinite(a.Mag_Moment);
    for (float v : a.Coords) ok = ok && std::isfinite(v);
    for (float v : a.Coords_Sigma) ok = ok && std::isfinite(v);
    for (float v : a.Aniso_Sigma) ok = ok && std::isfinite(v);
    return ok;
}

void check_structure(const crystal::Crystal_Cell& cell, const kestrel::symmetry::Space_Group_Data& group,
                     const crystal::Atom_List& atoms) {
    if (fuzz::invariant_mode() == fuzz::Invariant_Mode::off) return;
    const char* reader = "Read_Structure_Gni";
    if (formats::Format_Error_Flag() && kestrel::core::is_blank(formats::Format_Error_Message()))
        fuzz::invariant_violated(reader, "failure without a message");
    if (atoms.Num_Atoms < 0 || atoms.Num_Atoms > static_cast<int>(atoms.Atoms.size()))
        fuzz::invariant_violated(reader, "atom count beyond the list");
    for (int k = 0; k < atoms.Num_Atoms && k < static_cast<int>(atoms.Atoms.size()); ++k) {
        const crystal::Atom_Record& a = atoms.Atoms[static_cast<std::size_t>(k)];
        if (!finite_atom(a)) fuzz::invariant_violated(reader, "non-finite atom value");
        if (formats::Format_Error_Flag()) continue;
        // A completed atom has a multiplicity of the group and a finite
        // occupancy (betas may overflow for absurd U values, which is the
        // input's own doing, so they are not checked).
        if (a.Mult < 1 || a.Mult > group.General_Multiplicity)
            fuzz::invariant_violated(reader, "multiplicity outside 1..general multiplicity");
        if (a.Thermal_Kind == "aniso" && a.Aniso_Kind != "beta")
            fuzz::invariant_violated(reader, "anisotropic atom not in betas");
    }
    if (!formats::Format_Error_Flag()) {
        for (float v : cell.Lengths)
            if (!std::isfinite(v)) fuzz::invariant_violated(reader, "non-finite cell length");
        if (!std::isfinite(cell.Cell_Volume)) fuzz::invariant_violated(reader, "non-finite volume");
    }
    fuzz::check_structure_read(reader, formats::Format_Error_Flag(), cell, group, atoms);
}

void check_job(const formats::Job_Description& job) {
    if (fuzz::invariant_mode() == fuzz::Invariant_Mode::off) return;
    const auto n = static_cast<std::size_t>(job.Num_Patterns);
    if (job.Num_Patterns < 1 || job.Num_Phases < 1 || job.Pattern_Kind.size() != n ||
        job.Range_D.size() != n || job.Phase_Name.size() != static_cast<std::size_t>(job.Num_Phases) ||
        job.Command_Line.size() != static_cast<std::size_t>(job.Num_Commands))
        fuzz::invariant_violated("Read_Job_Info", "counts that do not match the arrays");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int phase = static_cast<int>(data[0] % 24) - 1;
    const std::string_view frame = (data[0] & 0x80) ? "C" : "A";
    const std::string_view text = fuzz::as_text(data + 1, size - 1, 65536);
    const std::vector<std::string> lines = fuzz::split_lines(text, 65536, 4096);
    const int n = static_cast<int>(lines.size());

    crystal::Crystal_Cell cell;
    kestrel::symmetry::Space_Group_Data group;
    crystal::Atom_List atoms;
    formats::Job_Description job;
    formats::Read_Structure_Gni(lines, n, cell, group, atoms, frame, phase, &job);
    check_structure(cell, group, atoms);
    // The counts may also claim more lines than the list holds.
    formats::Read_Structure_Gni(lines, n + 7, cell, group, atoms);
    check_structure(cell, group, atoms);

    formats::Read_Job_Info(lines, 1, n, job);
    check_job(job);
    formats::Read_Job_Info(lines, -2, n + 100, job);
    check_job(job);

    crystal::Atom_List small;
    crystal::Allocate_Atom_List(2, small);
    formats::Read_Gni_Atoms(lines, 0, n + 1, small);
    if (small.Num_Atoms > 2) fuzz::invariant_violated("Read_Gni_Atoms", "count beyond the list");
    formats::Light_Atom_List light;
    formats::Allocate_Light_Atom_List(3, 8, light);
    formats::Read_Gni_Atoms_Short(lines, 1, n, light);
    if (light.Count > 3) fuzz::invariant_violated("Read_Gni_Atoms_Short", "count beyond the list");

    kestrel::core::Mat3<float> m{};
    kestrel::core::Vec3<float> origin{};
    formats::Read_Gni_Transformation(lines, 1, n, m, origin);
    float l1 = 0, l2 = 0, ratio = 0, lo = 0, hi = 0;
    formats::Read_Gni_Wavelength(lines, 1, n, l1, l2, ratio);
    formats::Read_Gni_Sintl_Range(lines, 1, n, lo, hi);
    std::string symbol(20, ' ');
    formats::Read_Gni_Space_Group(lines, 1, n, symbol, (data[0] & 1) != 0);
    return 0;
}
