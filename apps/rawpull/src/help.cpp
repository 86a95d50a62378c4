// SPDX-License-Identifier: GPL-3.0-or-later
// The help text of rawpull, shown when the program is started without
// arguments and after a rejected command group. Its lines are written as they
// stand, trailing blanks included; a blank line is two blanks.
#include "rawpull_options.hpp"

#include "kestrel/core/fixed_text.hpp"

namespace kestrel::rawpull {

// Holds the help text as one list and writes it to a console, alone or followed by the command
// group that was rejected. The list is built once and handed out by const reference; the plain
// help walks it line by line, and the rejected-group report calls the plain help first and then
// adds one line of its own. Both writers take the console from the caller and keep nothing between
// calls, so the list is the only state they share. The text is plain data: no option is checked
// here, and a changed option or default has to be changed in these lines by hand.
const std::vector<std::string>& Rawpull_Help_Lines() {
    // Built on the first call and kept until the program ends; C++ makes this first initialization
    // happen once even with several threads. Each element is one output line, so the comma after
    // each literal matters: without it the compiler joins two neighbouring literals into one
    // element without an error, and two help lines come out as one. Quotes inside a line need a
    // backslash, as in the run_k4t example. That example also follows the "-fil" rule stated near
    // the top: its first three lines end in "&" and the fourth does not, so the four form one run.
    static const std::vector<std::string> lines = {
        "  RAWPULL PROGRAM",
        "  ===============",
        "  ",
        "  The program retrieves information on the numors of the NFX DataBase or creates",
        "  corrected files from the data of powder diffraction instruments (K7R, K5M, K8H, ...).",
        "  Called without arguments it prints this information.",
        "  The minimal arguments are the instrument name and the numors.",
        "  ",
        "  List of possible arguments",
        "  ",
        "  -fil myfile : the arguments are read from the file 'myfile' instead of the command line.",
        "                They may extend over several lines when each line ends with '&'.",
        "                The arguments of one run end with the first line without '&'.",
        "                The following lines may hold further runs, read in the same way.",
        "  ",
        "  Mandatory arguments",
        "  ",
        "  -ins   instrument_name     : Instrument name (K5M, K7R,...)",
        "  -num   num1  [num2 [step]] : Numors from num1 to num2 every step numors. ",
        "                               If step < 0 the multiples of |nstep| are skipped",
        "         n1 n2 ... [n9 n10]  : Up to 5 blocks of range in Numors (2 blocks is the minimum)",
        "  -dir   pathdir             : The program search the data in directory 'pathdir' ",
        "  ",
        "  (Optionals):",
        "  ",
        "  -add                       : Adds all Numors",
        "  -add   [N n ]              : Adds blocks of n Numors between num1 and num2",
        "  -add   [T dT]              : Adds Numors with temperatures within a range of +/- dT ",
        "  -cal   filename            : File name of calibration data for the instrument (including path)",
        "  -zer   zero_shift          : Zero-shift to be applied before writing the data",
        "  -xmin  value               : Minimum 2theta angle for output",
        "  -xmax  value               : Maximum 2theta angle for output",
        "  -ang                       : Angular positions of calibration file are used for a banana detector",
        "  -prm                       : Permutation of alphas according to angular positions is used for a banana detector",
        "  -cod   Codefiles           : Prepends the content of 'codefiles' to the name of the files ",
        "                             : If not given, the instrument name is used for naming the files",
        "  -det   n                   : Create a file with the scan measured by detector n",
        "  -fil   file_instructions   : File containing the directives for run rawpull program",
        "  -fmt   0|1|2               : 0 Convert the Numors to INSTR=0 ",
        "                             : 1 Convert the Numors to XYSigma Format (this is the default value)",
        "                             : 2 Convert the Numors to INSTR=5 Format (appropriate for K5M/K4T)",
        "  -inf                       : The program reads only the headers and produces a file called ",
        "                             : 'info_data_inst.inf', listing relevant info on the given numors",
        "  -lab   T                   : Appends the Temperature(in 0.1K) to the name of the files ",
        "  -nor   value               : Normalization value for Monitor normalization",
        "  -tor   value               : Normalization value for Time normalization",
        "  -dex   n_1  n_2 ...nexcl   : Identification numbers of detectors to be excluded ",
        "  -cex   n_1  n_2 ...nexcel  : Identification numbers of cells to be excluded (banana detector)",
        "  -per   value               : Percentage of vertical cells to add for integration (K8H)",
        "                             : (if not given, Value=100, then all the 128 cells contribute)",
        "                             : Example: -per 31.25 means 128*0.3125=40 central cells contribute",
        "  -yc    year cycle          : Year (4 digits) and cycle(1-4) integer numbers (needs NFX DataBase)",
        "  -mat  file_name            : The UB matrix (SXtals) is read from file file_name instead of using",
        "                             : that of the NUMOR. If file_name is not given, 'ubfrom.raf' is assumed",
        "  ",
        "  Examples of use of this program:",
        "  ",
        "  rawpull -ins k7r -dir /data/k7r/ -num 123456 123480 -cod nacl -add -fmt 0",
        "  rawpull -ins k5m -dir /net/nfxdata/data/k5m/ -num 80100 80150 -cod lamo -add N 5 -fmt 1",
        "  ",
        "  rawpull  -fil run_k4t",
        "  ",
        "  The content of the file 'run_k4t' in the last example is formed by the four lines below:",
        "  ",
        "  -ins k4t -dir \"/home/user/k4t-data/\" &",
        "  -num 3001 3040 -add -fmt 1 &",
        "  -cod \"nacl_rt\" -tor 60.0 -zer 2.53 &",
        "  -cal \"/home/user/calib/k4t-calib.dat\" -cex 1 2 3 63 64",
        "  ",
    };
    // The reference stays valid after the return because the vector is static; with an automatic
    // vector it would dangle.
    return lines;
}

void Write_Rawpull_Help(const Rawpull_Console& console) {
    // One write per element, in list order. The elements hold no line-end characters, so ending
    // the line is left to the console.
    for (const std::string& line : Rawpull_Help_Lines()) console.write(line);
}

void Write_Rejected_Group(std::string_view group, const Rawpull_Console& console) {
    // The help goes first so that the rejected input is the last thing written and is not scrolled
    // away by the long text.
    Write_Rawpull_Help(console);
    // The label ends in a blank, which separates it from the group; an empty group leaves just the
    // label.
    std::string line(" => The input cmdline was: ");
    // The characters are copied into line, so the view has to stay valid only during this call,
    // and the caller's text is not changed.
    line += core::trim_right(group);
    console.write(line);
}

}  // namespace kestrel::rawpull
