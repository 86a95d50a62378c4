// SPDX-License-Identifier: GPL-3.0-or-later
// The labelled header of K4T numors: every value of the identification
// text, the sample and proposal entries, the six parameter blocks and the
// counts, each with its label. Failures are reported through Numor_Error /
// Numor_Error_Message. Depends on the block layer of this module.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::instrument {

inline constexpr std::size_t Numor_Label_Length = 40;
inline constexpr std::size_t Numor_Text_Value_Length = 80;

// Entry i pairs Labels[i] with Values[i] (0-based here); N entries. Labels
// are 40 characters, text values 80, blank-padded. An empty block has N 0
// and both lists empty.
struct Numor_Text_Block {
    int N = 0;
    std::vector<std::string> Labels;
    std::vector<std::string> Values;
};
struct Numor_Real_Block {
    int N = 0;
    std::vector<std::string> Labels;
    std::vector<float> Values;
};
// Counts_Info holds N values under a single label.
struct Numor_Int_Block {
    int N = 0;
    std::vector<std::string> Labels;
    std::vector<int> Values;
};

struct Numor_Info_Record {
    int Numor = 0;
    std::string Instrument = std::string(4, ' ');
    std::string Experiment_Name = std::string(10, ' ');
    std::string Date = std::string(20, ' ');
    std::string Title = std::string(80, ' ');
    Numor_Text_Block Sample_Info;
    Numor_Real_Block Optics_Reactor;
    Numor_Real_Block Mono_Motors;
    Numor_Real_Block Diffr_Motors;
    Numor_Real_Block Detector_DAS;
    Numor_Int_Block Acq_Flags;      // not filled by the reader
    Numor_Real_Block Acq_Params;
    Numor_Real_Block Sample_Status;
    Numor_Int_Block Counts_Info;
    Numor_Real_Block Spare_Block;   // not filled by the reader
};

// Empties info, clears Numor_Error (not the message) and reads the header
// of the K4T numor file_name. A malformed block met on the way is reported
// at the end even when the blocks after it read well.
void Read_Numor_K4T(std::string_view file_name, Numor_Info_Record& info);

}  // namespace kestrel::instrument
