// SPDX-License-Identifier: GPL-3.0-or-later
// The report of the sizes the engine worked with, the last output of a job:
// the four dynamic limits, the approximate memory of the arrays and the
// fixed limits of the engine's tables. The descriptions are written at their
// stored length, trailing blanks included.
#include <string_view>

#include "../setup/setup_output.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"

namespace kestrel::engine {

namespace {

// One row of either table, printed as label, number and description. The views own no text: they
// point at string literals, which live for the whole program, so text built at run time would have
// to outlive the row.
struct Limit_Line {
    // Carries its own indent and equals sign. Each label is padded to 14 characters, which keeps
    // the numbers aligned; a new label needs the same length.
    std::string_view name;
    long long value;
    std::string_view text;
};

}  // namespace

// Reads the job without changing it and writes to a unit that the caller has open: nothing is
// opened or closed here. Final_Outputs passes the listing unit, which its closing sweep leaves
// open.
void Write_Dimensions_Report(const Engine_Job& job, int unit) {
    using setup_out::put;
    using setup_out::records;
    // A blank and 66 dashes make 67 characters, one more than the title printed between the two
    // rules; a reworded title needs a new count. The shorter rule below follows its own title in
    // the same way, 59 against 58.
    const std::string dyn_rule = " " + std::string(66, '-');
    const std::string fix_rule = " " + std::string(58, '-');
    put(unit, records("(/,A)", dyn_rule));
    // The 4 is a literal, not a measured size, so it does not follow a change of the floating
    // point type.
    put(unit, records("(A,I2)", " => Number of bytes for floating point variables:", 4));
    put(unit, records("(A)", " => Dimensions of dynamic allocated arrays in this run of Kestrel:"));
    put(unit, records("(A,/)", dyn_rule));
    put(unit, records("(A,I9,A,/)", " => Total approximate array memory (dynamic + static): ",
                      static_cast<long long>(job.Allocated_Memory), " bytes"));
    const Engine_Dimensions& d = job.dims;
    // These values come from the job's own dimensions and can differ between runs. The label
    // MaxREFLT shows the member MaxREFLX.
    const Limit_Line dynamic[] = {
        {"    MaxPOINT= ", d.MaxPOINT, " Max.num. of points(+int. Inten.)/diffraction pattern       "},
        {"    MaxREFLT= ", d.MaxREFLX, " Max.num. of reflections/diffraction pattern               "},
        {"    MaxPARAM= ", d.MaxPARAM, " Max.num. of refinable parameters                          "},
        {"    MaxOVERL= ", d.MaxOVERL, " Max.num. of overlapping reflections                       "},
    };
    // Rows appear in array order, so adding an entry is enough to list it. With I8 after a
    // 14-character label the number ends in column 22: 500 is preceded by five blanks.
    for (const Limit_Line& l : dynamic) put(unit, records("(A,I8,A)", l.name, l.value, l.text));
    put(unit, records("(/,A)", fix_rule));
    put(unit, records("(A,I2)", " => Number of bytes for floating point arrays:", 4));
    put(unit, records("(A)", " => Dimensions of fixed arrays in this release of Kestrel:"));
    put(unit, records("(A,/)", fix_rule));
    // These limits are named constants, not members of the job. The N_EQ description is longer
    // than the others, so its row ends further right; the numbers stay aligned because they come
    // before the text.
    const Limit_Line fixed[] = {
        {"    NPATT   = ", NPATT, " Max.num. of powder diffraction patterns                    "},
        {"    NATS    = ", NATS, " Max.num. of atoms (all kind) in asymmetric unit            "},
        {"    MPAR    = ", MPAR, " Max.num. of non atomic parameters/phase                    "},
        {"    IEXCL   = ", IEXCL, " Max.num. of excluded regions                               "},
        {"    IBACP   = ", IBACP, " Max.num. of background points for interpolation            "},
        {"    NPHT    = ", NPHT, " Max.num. of phases                                         "},
        {"    NMAGM   = ", NMAGM, " Max.num. of rotation-matrices sets for magnetic structure  "},
        {"    NBASIS  = ", NBASIS, " Max.num. of basis functions associated to a single atom    "},
        {"    NIREPS  = ", NIREPS, " Max.num. of irreducible representations to be combined     "},
        {"    N_EQ    = ", N_EQ, " Max.num. of user-supplied symmetry operators/propagation vectors"},
        {"    NGL     = ", NGL, " Max.num. of global parameters/diffraction pattern          "},
        {"    N_LINC  = ", N_LINC, " Max.num. of global linear restraints                        "},
        {"    NAT_P   = ", NAT_P, " Max.num. of atomic parameters per atom                     "},
        {"    NCONST  = ", NCONST, " Max.num. of slack constraints per phase                    "},
        {"    N_SPE   = ", N_SPE, " Max.num. of different chemical species                     "},
        {"    N_FORM  = ", N_FORM, " Max.num. of scattering factor values in a table            "},
        {"    NPR     = ", NPR, " Max.num. of points defining a numerical profile            "},
        {"    INPR    = ", INPR, " Max.num. of different numerical peak shapes                "},
        {"    NPRC    = ", NPRC, " Max.num. of terms in the table for correcting intensities  "},
        {"    NSOL    = ", NSOL, " Max.num. of solutions to be stored in Montecarlo searchs   "},
    };
    for (const Limit_Line& l : fixed) put(unit, records("(A,I8,A)", l.name, l.value, l.text));
}

}  // namespace kestrel::engine
