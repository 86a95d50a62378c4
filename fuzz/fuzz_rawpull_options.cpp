// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzz target of rawpull's option language. Input: the bytes of an
// instruction file (at most 64 KiB). Its first line is parsed as a command
// group of its own; then the whole input, written to a file, is read as the
// instruction file and every group is parsed in turn (the kept options carry
// over). An accepted group must hold an instrument name of at most 4
// characters, a code of at most 40, 1 to 5 numor blocks with
// 1 <= first <= last <= 999999, a step of at least 1, a skip count of at least
// 1 when skipping, and a data directory ending in "/"; no group may exceed
// 1024 characters, nor the groups and processed lines the lines of the file.
#include "harness.hpp"

#include <string>
#include <vector>

#include "command_groups.hpp"
#include "rawpull_options.hpp"

namespace {

namespace fuzz = kestrel::fuzz;
namespace rp = kestrel::rawpull;

const rp::Rawpull_Console quiet{[](std::string_view) {}};

void check_group(std::string_view group, rp::Rawpull_Options& o) {
    int error = -1;
    rp::Read_Rawpull_Arguments(group, o, error, quiet);
    if (error != 0 && error != 1) fuzz::invariant_violated("rawpull_options", "an error indicator not 0 or 1");
    if (o.excluded_cells.size() != static_cast<std::size_t>(rp::Max_Excluded_Cells))
        fuzz::invariant_violated("rawpull_options", "the excluded cells resized");
    if (error != 0) return;
    if (o.instrument_name.empty() || o.instrument_name.size() > rp::Instrument_Name_Length)
        fuzz::invariant_violated("rawpull_options", "an instrument name blank or beyond 4 characters");
    if (o.code.empty() || o.code.size() > rp::Code_Length)
        fuzz::invariant_violated("rawpull_options", "a code blank or beyond 40 characters");
    if (o.block_count < 1 || o.block_count > rp::Max_Numor_Blocks)
        fuzz::invariant_violated("rawpull_options", "a block count outside 1..5");
    for (int k = 0; k < o.block_count && k < rp::Max_Numor_Blocks; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (o.first_numor[i] < 1 || o.first_numor[i] > o.last_numor[i] || o.last_numor[i] > rp::Max_Rawpull_Numor)
            fuzz::invariant_violated("rawpull_options", "a numor block outside 1..999999 or reversed");
    }
    if (o.numor_step < 1) fuzz::invariant_violated("rawpull_options", "a numor step below 1");
    if (o.skip_flag && o.skip_count < 1) fuzz::invariant_violated("rawpull_options", "a skip count below 1");
    if (o.data_directory.empty() || o.data_directory.back() != '/')
        fuzz::invariant_violated("rawpull_options", "a data directory without its closing separator");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size, 65536);
    std::string_view rest = text;
    const std::string_view first = fuzz::take_line(rest);
    {
        rp::Rawpull_Options o;
        check_group(first, o);
        rp::Command_Groups line(first, quiet);
        std::string group;
        if (line.source() == rp::Command_Groups::Source::Command_Line &&
            (line.next(group) != rp::Command_Groups::Next::Group || group.size() > rp::Command_Group_Length))
            fuzz::invariant_violated("rawpull_options", "a command line that gives no group of at most 1024");
    }

    const std::string path = fuzz::private_directory("rawpull_options") + "/instructions";
    if (!fuzz::write_file(path, text)) return 0;
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (!text.empty() && text.back() != '\n') ++lines;

    rp::Command_Groups groups("-fil " + path, quiet);
    if (groups.source() != rp::Command_Groups::Source::Instruction_File) {
        fuzz::invariant_violated("rawpull_options", "an instruction file written but not opened");
        return 0;
    }
    rp::Rawpull_Options o;
    std::string group;
    std::size_t count = 0;
    rp::Command_Groups::Next next;
    while ((next = groups.next(group)) == rp::Command_Groups::Next::Group) {
        if (group.size() > rp::Command_Group_Length)
            fuzz::invariant_violated("rawpull_options", "a command group beyond 1024 characters");
        if (++count > lines) {
            fuzz::invariant_violated("rawpull_options", "more groups than lines");
            break;
        }
        check_group(group, o);
    }
    if (static_cast<std::size_t>(groups.processed_lines()) > lines)
        fuzz::invariant_violated("rawpull_options", "more processed lines than lines");
    if (next == rp::Command_Groups::Next::Failed && count > 0)
        fuzz::invariant_violated("rawpull_options", "a failed instruction file after a group");
    return 0;
}
