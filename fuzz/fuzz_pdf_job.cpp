// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of Radialsum's job file reader. Input: the bytes of a gni job
// (at most 16 KiB), written to job.gni in the process's private directory
// and read by Read_Pdf_Job as the program reads it, with the screen lines
// captured and super-cells held to 20000 atoms. A read that reports success
// must leave 1 to 10 patterns with weights summing to 1, each with a finite
// grid whose step is above 0 when it was given, and 1 to 20 phases whose
// concentrations sum to 1, each with atoms, a super-cell of at least one
// atom whose every atom names a parent of the asymmetric unit, a finite
// positive number density and a non-zero mean scattering power for every
// pattern; a failed read must say why.
#include "harness.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "job_reader.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace rs = kestrel::radialsum;

void check_read(bool ok) {
    const rs::Pdf_Job_Reader_State& r = rs::pdf_job_reader();
    const rs::PDF_Job& job = rs::pdf_job();
    if (!ok) {
        if (!r.error || r.message.empty()) fuzz::invariant_violated("pdf_job", "a failed read without a message");
        return;
    }
    if (r.error) fuzz::invariant_violated("pdf_job", "a read reported success with its error set");
    if (job.Num_Patterns < 1 || job.Num_Patterns > rs::Max_Patterns ||
        static_cast<int>(job.Patterns.size()) != job.Num_Patterns)
        fuzz::invariant_violated("pdf_job", "the pattern count is out of 1..10 after a read");
    if (job.Num_Phases < 1 || job.Num_Phases > rs::Max_Phases || static_cast<int>(job.Phases.size()) != job.Num_Phases)
        fuzz::invariant_violated("pdf_job", "the phase count is out of 1..20 after a read");
    double weights = 0.0, conc = 0.0;
    for (const rs::PDF_Pattern& p : job.Patterns) {
        weights += p.weight;
        if (!std::isfinite(p.rmin) || !std::isfinite(p.rmax) || !std::isfinite(p.step) || p.step < 0.0f ||
            (p.npts != 0 && !(p.step > 0.0f)) || p.npts < 0)
            fuzz::invariant_violated("pdf_job", "a pattern's grid is not finite or has no step after a read");
    }
    for (std::size_t k = 0; k < job.Phases.size(); ++k) {
        const rs::PDF_Phase& ph = job.Phases[k];
        conc += ph.conc;
        const kestrel::crystal::Atom_List& a = job.Phase_Atoms[k];
        const kestrel::crystal::Atom_List& s = job.Supercell_Atoms[k];
        if (a.Num_Atoms < 1) fuzz::invariant_violated("pdf_job", "a phase without atoms after a read");
        if (s.Num_Atoms < 1 || static_cast<int>(s.Atoms.size()) != s.Num_Atoms)
            fuzz::invariant_violated("pdf_job", "a super-cell without atoms after a read");
        for (const kestrel::crystal::Atom_Record& at : s.Atoms) {
            const int parent = at.Indices[rs::Supercell_Parent_Slot];
            if (parent < 1 || parent > a.Num_Atoms)
                fuzz::invariant_violated("pdf_job", "a super-cell atom names no parent after a read");
        }
        if (!std::isfinite(ph.rho0) || ph.rho0 < 0.0f)
            fuzz::invariant_violated("pdf_job", "a number density that is not finite after a read");
        if (static_cast<int>(ph.b_mean.size()) != job.Num_Patterns)
            fuzz::invariant_violated("pdf_job", "b_mean is not one value per pattern after a read");
        for (float b : ph.b_mean)
            if (!std::isfinite(b) || b == 0.0f)
                fuzz::invariant_violated("pdf_job", "a mean scattering power of 0 after a read");
    }
    if (std::fabs(weights - 1.0) > 1e-3 && std::isfinite(weights))
        fuzz::invariant_violated("pdf_job", "the pattern weights do not sum to 1 after a read");
    if (std::fabs(conc - 1.0) > 1e-3 && std::isfinite(conc))
        fuzz::invariant_violated("pdf_job", "the concentrations do not sum to 1 after a read");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 16384);
    const std::string& dir = fuzz::private_directory("pdf_job");
    const std::string code = dir + "/job";
    if (!fuzz::write_file(code + ".gni", text)) return 0;
    rs::Reset_PDF_Job();
    rs::pdf_job_reader() = rs::Pdf_Job_Reader_State{};
    std::vector<std::string> console;
    rs::pdf_job_reader().console_capture = &console;
    rs::pdf_job_reader().max_supercell_atoms = 20000;
    bool ok = false;
    rs::Read_Pdf_Job(code, "GNI", ok);
    check_read(ok);
    rs::pdf_job_reader() = rs::Pdf_Job_Reader_State{};
    rs::Reset_PDF_Job();
    return 0;
}
