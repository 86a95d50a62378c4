// SPDX-License-Identifier: GPL-3.0-or-later
// Raw two-axis files: the whole file is checked before any slot is touched,
// so that a refused file leaves the store as it was.
#include "files/raw_two_axis.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "files/numors.hpp"
#include "files/startup.hpp"
#include "files/store.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/dlg.hpp"
#include "shell/xspace.hpp"

namespace kestrel::tracewell {

namespace {

// Characters past this length are dropped from each line before it is parsed.
constexpr std::size_t line_length = 575;
// The scan steps start right after these lines, at index 12 of the line list.
constexpr int header_lines = 12;

// The numbers of a free-format line (blanks, tabs and commas separate them),
// up to the first word that is not a number.
struct Numbers {
    std::vector<double> values;
    bool all_read = true;  // every word was a number
};

// Unlike a reader that refuses the whole line, this one keeps what came before the first bad word:
// "1 2 x 3" gives 1 and 2. Callers therefore compare the number of values with what they need.
Numbers read_numbers(std::string_view text) {
    Numbers r;
    std::size_t i = 0;
    auto sep = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
    while (i < text.size()) {
        while (i < text.size() && sep(text[i])) ++i;
        if (i >= text.size()) break;
        std::size_t j = i;
        while (j < text.size() && !sep(text[j])) ++j;
        const std::string word(text.substr(i, j - i));
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        // The first test catches a word with no number at its start, the second one with something
        // left over, so "3.5deg" ends the reading and does not count as 3.5.
        if (end == word.c_str() || *end != '\0') {
            r.all_read = false;
            break;
        }
        r.values.push_back(v);
        i = j;
    }
    return r;
}

bool blank_line(std::string_view s) {
    for (char c : s)
        if (c != ' ' && c != '\t' && c != '\r') return false;
    return true;
}

}  // namespace

// One switch for the whole program, false until set. Open_Raw_TwoAxis stores the dialog's answer
// here and Read_Raw_TwoAxis reads it, so a direct call of the latter uses the last answer given.
bool& Correct_Efficiency() {
    static bool correct = false;
    return correct;
}

int Raw_Detector_Count(std::string_view file_name) {
    std::string lower(file_name);
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    int n = 50;
    // The text is looked for anywhere in the name, in either case, and the later test wins: a name
    // holding both gives 20, one holding neither 50.
    if (lower.find(".m4w") != std::string::npos) n = 70;
    if (lower.find(".h9zo") != std::string::npos) n = 20;
    return n;
}

void Read_Raw_TwoAxis(std::string_view file_name, int detectors, int& profile_count, bool& err,
                      std::string& message) {
    // Set first, so that each early return below counts as a failure; only the end of the function
    // clears it. profile_count likewise changes only there.
    err = true;
    const std::string path(core::trim_right(file_name));
    std::error_code ec;
    // The overload with an error code reports a failing lookup as "not found" here, where the
    // other one would throw.
    if (!std::filesystem::exists(path, ec)) {
        message = "ERROR 00: File not found";
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        message = "Error open file";
        return;
    }
    const char sep = Configuration().Path_Separator;
    const std::size_t s = path.find_last_of(sep);
    // A separator at position 0 does not count as a directory: "/run1" keeps its full text as the
    // name and leaves the directory empty.
    const bool has_dir = s != std::string::npos && s > 0;
    const std::string directory = has_dir ? path.substr(0, s) : std::string();
    const std::string name = has_dir ? path.substr(s + 1) : path;

    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) {
        // The file is opened in binary mode, so lines ending in CR LF still carry the carriage
        // return.
        if (!l.empty() && l.back() == '\r') l.pop_back();
        if (l.size() > line_length) l.resize(line_length);
        lines.push_back(std::move(l));
    }
    static const char* const header_messages[header_lines] = {
        "ERROR: Reading line #1",
        "ERROR: Reading line #2: wavelength",
        nullptr,
        "ERROR: Reading line #4:",
        "ERROR: Reading line #5: detectors shift",
        "ERROR: Reading line #6: alpha1 divergency",
        "ERROR: Reading line #7: monitor value",
        "ERROR: Reading line #8: omega",
        "ERROR: Reading line #9: sample temperature",
        "ERROR: Reading line #10: sample owner",
        nullptr,
        "ERROR: Reading line #12: descriptors"};
    for (int k = 0; k < header_lines; ++k) {
        if (static_cast<int>(lines.size()) > k) continue;
        // Lines 3 and 11 are not checked; a file that ends there ends at the
        // next checked line.
        for (int m = k; m < header_lines; ++m)
            if (header_messages[m]) {
                message = header_messages[m];
                return;
            }
    }

    float wavelength = 0.0f;
    const std::string& l2 = lines[1];
    // A missing label or number is no error: the wavelength then stays 0.
    if (l2.find("lambda :") != std::string::npos) {
        const Numbers w = read_numbers(std::string_view(l2).substr(l2.find(':') + 1));
        if (!w.values.empty()) wavelength = static_cast<float>(w.values.front());
    }
    const auto nd = static_cast<std::size_t>(detectors);
    // The defaults change nothing: dividing by 1 and subtracting 0 keep the counts and angles as
    // read.
    std::vector<float> efficiency(nd, 1.0f), offset(nd, 0.0f);
    const Numbers e = read_numbers(lines[3]);
    // Efficiencies are optional: with the switch off, or fewer values than detectors, all stay 1
    // without an error. A single zero or negative value becomes 1, so that no count is divided by
    // it.
    if (Correct_Efficiency() && e.values.size() >= nd)
        for (std::size_t j = 0; j < nd; ++j)
            efficiency[j] = e.values[j] > 0.0 ? static_cast<float>(e.values[j]) : 1.0f;
    const Numbers o = read_numbers(lines[4]);
    // The offsets, in contrast, are required for every detector, because each detector's angles
    // are shifted by its own.
    if (o.values.size() < nd) {
        message = "ERROR: Reading line #5: detectors shift (" + std::to_string(o.values.size()) +
                  " offsets for " + std::to_string(detectors) + " detectors)";
        return;
    }
    for (std::size_t j = 0; j < nd; ++j) offset[j] = static_cast<float>(o.values[j]);

    // The new profiles take the slots after those loaded: 50 detectors beside 3 profiles fill
    // slots 4 to 53, and the last of these must not pass Max_Profiles.
    if (profile_count < 0 || profile_count + detectors > Max_Profiles) {
        message = "The maximum number of profiles has been attained!\r" + std::to_string(detectors) +
                  " profiles of " + name + " do not fit beside the " + std::to_string(profile_count) +
                  " loaded (at most " + std::to_string(Max_Profiles) + ")";
        return;
    }

    // Every scan step: the angle, one count per detector (one more number
    // may follow).
    std::vector<float> angles;
    // Indexed by scan step, then by detector, as the file is laid out; the filling loop below
    // turns this round into one pattern per detector.
    std::vector<std::vector<float>> counts;
    for (std::size_t i = header_lines; i < lines.size(); ++i) {
        if (blank_line(lines[i])) continue;
        const Numbers v = read_numbers(lines[i]);
        // For 50 detectors a line needs 51 numbers, the angle first. Anything after them is
        // ignored, and a word that is not a number counts as the end of the line.
        if (v.values.size() < nd + 1) {
            message = "ERROR: Reading line #" + std::to_string(i + 1) + ": the angle and " +
                      std::to_string(detectors) + " counts expected";
            return;
        }
        angles.push_back(static_cast<float>(v.values[0]));
        std::vector<float> c(nd);
        for (std::size_t j = 0; j < nd; ++j) c[j] = static_cast<float>(v.values[j + 1]);
        counts.push_back(std::move(c));
    }

    // No error return follows from here on, so this is the first place where the store may be
    // changed.
    Profile_Store& store = Store();
    const int np = static_cast<int>(angles.size());
    // Slots and titles count detectors from 1, while the offset, efficiency and count arrays start
    // at 0; j serves the former and ju the latter.
    for (int j = 1; j <= detectors; ++j) {
        const auto ju = static_cast<std::size_t>(j - 1);
        auto& p = store.Pattern(profile_count + j);
        Prf_Data& prf = store.Record(profile_count + j);
        Clear_Pattern(p);
        Clear_Prf_Data(prf);
        p.npts = np;
        p.x.assign(static_cast<std::size_t>(np), 0.0f);
        p.y.assign(static_cast<std::size_t>(np), 0.0f);
        p.x_allocated = p.y_allocated = true;
        p.title = core::fixed("Detector No. " + core::fmt_int(j, 6) + " of " + name, instrument::Pattern_Title_Length);
        p.scat_var = core::fixed("2theta", instrument::Pattern_Kind_Length);
        p.wavelengths[0] = p.wavelengths[1] = wavelength;
        // The limits start reversed so that the first point replaces both ends. Without any scan
        // step they keep these values and the pattern has no points.
        p.xmin = p.ymin = instrument::Pattern_Huge;
        p.xmax = p.ymax = -instrument::Pattern_Huge;
        for (int i = 0; i < np; ++i) {
            const auto iu = static_cast<std::size_t>(i);
            // An angle of 30.0 with an offset of -2.5 is stored as 32.5, and a count of 1200 with
            // an efficiency of 0.8 as 1500.
            p.x[iu] = angles[iu] - offset[ju];
            p.y[iu] = counts[iu][ju] / efficiency[ju];
            p.xmin = std::min(p.xmin, p.x[iu]);
            p.xmax = std::max(p.xmax, p.x[iu]);
            p.ymin = std::min(p.ymin, p.y[iu]);
            p.ymax = std::max(p.ymax, p.y[iu]);
        }
        prf.File_Name = name.substr(0, Prf_File_Name_Length);
        prf.Directory = directory.substr(0, Prf_Directory_Length);
        prf.Kind = "RAW";
    }
    // Advanced once, after all slots are filled; the caller finds the new profiles between its old
    // count and this one.
    profile_count += detectors;
    err = false;
}

// The numbers 1525 and 1526 must agree with those Open_Raw_TwoAxis uses to set and read the
// buttons.
void Register_Raw_Dialog() {
    using gui::Field_Kind;
    gui::Register_Dialog({Raw_Efficiency_Dialog,
                          "Raw Data (Efficiency Correction)",
                          {{1525, Field_Kind::Radio_Button, "Correct for Efficiency", 1},
                           {1526, Field_Kind::Radio_Button, "DO NOT correct for Efficiency", 1},
                           {1, Field_Kind::Push_Button, "OK"}}});
}

void Open_Raw_TwoAxis(std::string_view file_name) {
    std::string name(file_name.substr(0, std::min<std::size_t>(file_name.size(), 250)));
    // The file selector ends its single name with a NUL and one more character.
    const std::size_t n_trim = core::trim_right(name).size();
    const std::size_t nul = name.find('\0');
    // For "run1.m4w" followed by a NUL and one character, the trimmed length is 10 and the NUL
    // sits at 8, so the name is cut back to 8 characters. The test for at least 2 keeps the
    // unsigned subtraction from wrapping round. A NUL in any other place stays and is taken below
    // as a sign of several names.
    if (nul != std::string::npos && n_trim >= 2 && nul + 1 == n_trim - 1) name.resize(n_trim - 2);
    if (name.find('\0') != std::string::npos) {
        formats::Error_Message("Trying to select more than one file!");
        return;
    }

    Register_Raw_Dialog();
    gui::WDialogLoad(Raw_Efficiency_Dialog);
    // Each opening starts from "do not correct", whatever was chosen for the file before.
    gui::WDialogPutRadioButton(1526);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Modal);
    // The answer is taken before the dialog is unloaded and stored before the read, which looks at
    // the switch while parsing the efficiencies.
    Correct_Efficiency() = gui::WDialogGetRadioButton(1525) == 1;
    gui::WDialogUnload();

    const int detectors = Raw_Detector_Count(name);
    Profile_Store& store = Store();
    const int before = store.Profile_Count;
    // The reader works on this copy, so the store's own count moves only after a successful read.
    int count = before;
    bool err = true;
    std::string message;
    Read_Raw_TwoAxis(name, detectors, count, err, message);
    if (err) {
        formats::Error_Message(message);
        store.Profile_Count = before;
        return;
    }
    store.Profile_Count = count;
    // Only the newly read slots are converted. They are already counted at this point, so a failed
    // conversion ends the loop but leaves every new profile loaded, the later ones unconverted.
    for (int i = before + 1; i <= count; ++i) {
        bool cerr = false;
        std::string cmessage;
        Convert_Xspace_Profiles(store.Pattern(i), store.Record(i), cerr, cmessage);
        if (cerr) {
            formats::Error_Message(cmessage);
            break;
        }
    }
}

}  // namespace kestrel::tracewell
