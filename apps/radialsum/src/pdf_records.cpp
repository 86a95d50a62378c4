// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf_records.hpp"

#include "kestrel/core/units.hpp"

namespace kestrel::radialsum {

void Allocate_PDF_Pattern(PDF_Pattern& pattern, std::optional<int> n) {
    // The new npts is stored before it is tested, so n = 0 leaves npts at 0 beside arrays of their
    // earlier size.
    if (n) pattern.npts = *n;
    const int m = pattern.npts;
    if (m < 1) {
        core::unit_write_record(core::Stdout_Unit, "    Attempt to allocate PDF_Pattern with 0-dimension ");
        return;
    }
    const auto size = static_cast<std::size_t>(m);
    // assign also overwrites values already there, so no point of an earlier curve survives a
    // change of size.
    pattern.yobs.assign(size, 0.0f);
    pattern.ycalc.assign(size, 0.0f);
    pattern.x.assign(size, 0.0f);
    pattern.sigma.assign(size, 0.0f);
}

bool Pack_Pair_Code(const Pair_Code_Fields& f, std::int64_t& code) noexcept {
    // Negative fields are refused because their sign bits would spread over the neighbouring
    // fields.
    if (f.supercell_atom < 0 || f.supercell_atom > Pair_Code_Atom_Limit || f.asym_atom < 0 ||
        f.asym_atom > Pair_Code_Atom_Limit || f.translation < 0 || f.translation > Pair_Code_Translation_Limit ||
        f.kind_or_count < 0 || f.kind_or_count > Pair_Code_Count_Limit)
        return false;
    // Atoms 5 and 3, translation 2 and kind 1 give 5 + 3 * 1024 + 2 * 1048576 + 2^40 =
    // 1099513728005.
    code = static_cast<std::int64_t>(f.supercell_atom) | (static_cast<std::int64_t>(f.asym_atom) << 10) |
           (static_cast<std::int64_t>(f.translation) << 20) | (static_cast<std::int64_t>(f.kind_or_count) << 40);
    return true;
}

Pair_Code_Fields Unpack_Pair_Code(std::int64_t code) noexcept {
    Pair_Code_Fields f;
    f.supercell_atom = static_cast<int>(code & 0x3FF);
    f.asym_atom = static_cast<int>((code >> 10) & 0x3FF);
    f.translation = static_cast<int>((code >> 20) & 0xFFFFF);
    f.kind_or_count = static_cast<int>((code >> 40) & 0x3FFF);
    return f;
}

Pair_Histogram& pair_histogram() noexcept {
    static Pair_Histogram h;
    return h;
}

PDF_Job& pdf_job() noexcept {
    static PDF_Job job;
    return job;
}

void Reset_PDF_Job() {
    // Assigning into the same object keeps references from pdf_job() valid, but not references to
    // elements of its vectors.
    pdf_job() = PDF_Job{};
    pair_histogram() = Pair_Histogram{};
}

}  // namespace kestrel::radialsum
