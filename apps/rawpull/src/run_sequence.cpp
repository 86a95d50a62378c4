// SPDX-License-Identifier: GPL-3.0-or-later
#include "run_sequence.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>
#include <filesystem>
#include <iostream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "info_listing.hpp"
#include "kestrel/core/format.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/core/text_utils.hpp"
#include "kestrel/gui/os.hpp"
#include "kestrel/instrument/instrument_state.hpp"
#include "kestrel/instrument/powder_numor.hpp"
#include "kestrel/instrument/sxtal_numor.hpp"

namespace kestrel::rawpull {

namespace fs = std::filesystem;

namespace {

std::string upper_trimmed(std::string_view s) {
    std::string t(core::trim_right(s));
    const auto first = t.find_first_not_of(' ');
    t.erase(0, first == std::string::npos ? t.size() : first);
    for (char& c : t) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return t;
}

bool regular_file(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

void Run_IO::log_line(std::string_view text) const {
    if (log) *log << text << '\n';
}

int First_Numor(const Rawpull_Options& o) {
    int first = 0;
    for (int k = 0; k < o.block_count; ++k)
        first = k == 0 ? o.first_numor[k] : std::min(first, o.first_numor[k]);
    return first;
}

int Last_Numor(const Rawpull_Options& o) {
    int last = 0;
    for (int k = 0; k < o.block_count; ++k) last = k == 0 ? o.last_numor[k] : std::max(last, o.last_numor[k]);
    return last;
}

std::vector<int> Candidate_Numors(const Rawpull_Options& o) {
    std::vector<int> c;
    if (o.block_count < 1 || o.numor_step < 1) return c;
    const int first = First_Numor(o);
    const int last = Last_Numor(o);
    if (last < first) return c;
    c.reserve(static_cast<std::size_t>((last - first) / o.numor_step + 1));
    for (long long n = first; n <= last; n += o.numor_step) c.push_back(static_cast<int>(n));
    return c;
}

bool In_Numor_Blocks(const Rawpull_Options& o, int numor) {
    for (int k = 0; k < o.block_count; ++k)
        if (numor >= o.first_numor[k] && numor <= o.last_numor[k]) return true;
    return false;
}

// The help gives the rule: "If step < 0 the multiples of |nstep| are
// skipped". The numor's own number is tested, so that the numors left out do
// not depend on which numors before them happened to be missing.
bool Skipped_Numor(const Rawpull_Options& o, int numor) {
    if (!o.skip_flag || o.skip_count < 1) return false;
    return numor > 0 && numor % o.skip_count == 0;
}

std::string Numor_File_Name(const std::string& data_directory, int numor) {
    std::string dir(core::trim_right(data_directory));
    if (!dir.empty() && dir.back() != '/') dir.push_back('/');
    return dir + core::fmt_int(numor, 6, 6);
}

std::string Archiver_Program() {
    std::string p(core::trim_right(gui::IOsVariable("RAWPULL_7Z")));
    const auto first = p.find_first_not_of(' ');
    if (first != std::string::npos) return p.substr(first);
    return "7z";
}

Numor_Unpacker::~Numor_Unpacker() {
    if (directory_.empty()) return;
    std::error_code ec;
    // Only this directory and what the archiver put into it: the private
    // directory was made by this unpacker and holds no user's file.
    fs::remove_all(directory_, ec);
}

bool Numor_Unpacker::Unpack(const std::string& compressed, const std::string& bare_name, std::string& unpacked,
                            std::string& message) {
    unpacked.clear();
    message.clear();
    if (directory_.empty()) {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string templ = (base / "rawpull-XXXXXX").string();
        std::vector<char> buf(templ.begin(), templ.end());
        buf.push_back('\0');
        if (::mkdtemp(buf.data()) == nullptr) {
            message = "Cannot create a private directory for unpacking " + compressed + ": " + std::strerror(errno);
            return false;
        }
        directory_ = buf.data();
    }
    const std::string target = directory_ + "/" + bare_name;
    std::error_code ec;
    fs::remove(target, ec);  // a copy left by a failed read of the same numor

    // The archiver's own listing would mix with the screen lines; what the
    // screen holds so far goes out before any of its messages.
    std::fflush(stdout);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const std::vector<std::string> argv{Archiver_Program(), "e", "-y", "-o" + directory_, compressed};
    const int status = gui::IOsCommand(argv, gui::Os_Wait, null_fd);
    if (null_fd >= 0) ::close(null_fd);
    if (status < 0) {
        message = "Cannot start the archiver " + argv[0] + " for " + compressed + ": " +
                  std::string(core::trim_right(gui::Os_Error().message));
    } else if (status != 0) {
        message = "The archiver " + argv[0] + " failed to unpack " + compressed + " (exit status " +
                  std::to_string(status) + ")";
    } else if (!regular_file(target)) {
        message = "The archiver " + argv[0] + " left no file " + bare_name + " after unpacking " + compressed;
    }
    if (!message.empty()) {
        fs::remove(target, ec);
        return false;
    }
    unpacked = target;
    return true;
}

void Numor_Unpacker::Remove(const std::string& unpacked) {
    if (unpacked.empty() || directory_.empty()) return;
    // Never anything outside the private directory.
    if (fs::path(unpacked).parent_path() != fs::path(directory_)) return;
    std::error_code ec;
    fs::remove(unpacked, ec);
}

namespace {

template <std::size_t N>
bool finite_all(const std::array<float, N>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

// The name of the first value that is not finite.
bool first_failed(std::span<const std::pair<const char*, bool>> values, std::string& what) {
    for (const auto& [name, ok] : values)
        if (!ok) {
            what = name;
            return true;
        }
    return false;
}

}  // namespace

bool Header_Not_Finite(const instrument::Numor_Powder_Record& r, std::string& what) {
    const std::pair<const char*, bool> values[] = {
        {"wavelength", std::isfinite(r.Wavelength)}, {"angles", finite_all(r.Angles)},
        {"scan", finite_all(r.Scans)},               {"monitor", std::isfinite(r.Monitor)},
        {"time", std::isfinite(r.Time)},             {"conditions", finite_all(r.Conditions)}};
    return first_failed(values, what);
}

bool Header_Not_Finite(const instrument::Numor_Sxtal_Record& r, std::string& what) {
    bool ub = true;
    for (const auto& row : r.UB) ub = ub && finite_all(row);
    const std::pair<const char*, bool> values[] = {
        {"wavelength", std::isfinite(r.Wavelength)}, {"angles", finite_all(r.Angles)},
        {"scan", finite_all(r.Scans)},               {"UB matrix", ub},
        {"preset", std::isfinite(r.Preset)},         {"conditions", finite_all(r.Conditions)}};
    return first_failed(values, what);
}

void Collect_Numors(const Rawpull_Options& o, const Run_IO& io, Numor_List& list, Info_Listing* info) {
    const std::vector<int> candidates = Candidate_Numors(o);
    const int count = static_cast<int>(candidates.size());
    list = Numor_List{};
    list.powder = o.powder_instrument;
    // The list routines only size the list (the candidates are bounded by
    // the option parser): they have no failure to report.
    if (list.powder)
        instrument::Init_Powder_Numor_List(count, 0, 0, 0, list.powder_items);
    else
        instrument::Init_SXTAL_Numor_List(count, 0, 0, 0, list.sxtal_items);

    const std::string instrument_name = upper_trimmed(o.instrument_name);
    Numor_Unpacker unpacker;
    int N = 0;
    // A numor found but not read leaves its place: the blocks of a sum are
    // made over the places, so one damaged numor does not shift the others.
    auto unread = [&](int numor) {
        list.unread_numors.push_back(numor);
        list.unread_places.push_back(list.found);
        ++list.found;
        --N;
    };
    for (const int n : candidates) {
        if (!In_Numor_Blocks(o, n)) continue;
        // Six-digit names only (the option parser refuses larger numors).
        if (n < 1 || n > Max_Rawpull_Numor) continue;
        if (Skipped_Numor(o, n)) continue;
        ++N;
        const std::string plain = Numor_File_Name(o.data_directory, n);
        std::string file = plain;
        std::string unpacked;
        if (!regular_file(plain)) {
            const std::string compressed = plain + ".Z";
            if (!regular_file(compressed)) {
                io.console.error("The Numor " + plain + " doesn't exist");
                --N;
                continue;
            }
            std::string message;
            if (!unpacker.Unpack(compressed, core::fmt_int(n, 6, 6), unpacked, message)) {
                io.console.error(message);
                unread(n);
                continue;
            }
            file = unpacked;
        }

        instrument::Clear_Numor_Error();
        // A header value that is not a number (NaN written for a value the
        // instrument lost) makes the numor damaged, as a read failure does:
        // compared with the others it would pass every test.
        std::string not_finite;
        if (list.powder) {
            auto& item = list.powder_items[static_cast<std::size_t>(N - 1)];
            instrument::Read_Powder_Numor(file, instrument_name, item, o.information_mode);
            if (!instrument::Numor_Error() && Header_Not_Finite(item, not_finite)) not_finite += " ";
            if (info) info->Write_Line(Info_Powder_Line(item, instrument::Numor_Error() || !not_finite.empty()));
        } else {
            auto& item = list.sxtal_items[static_cast<std::size_t>(N - 1)];
            instrument::Read_SXTAL_Numor(file, instrument_name, item, o.information_mode);
            if (!instrument::Numor_Error() && Header_Not_Finite(item, not_finite)) not_finite += " ";
            if (info && not_finite.empty()) info->Write_Line(Info_Sxtal_Line(item));
        }
        // The unpacked copy is read; it goes whether the read succeeded or not.
        unpacker.Remove(unpacked);
        if (instrument::Numor_Error()) {
            // A reader's message that names a line but not the numor gets
            // the numor's file, so that the line can be found.
            std::string message(core::trim_right(instrument::Numor_Error_Message()));
            if (message.find("Numor") == std::string::npos && message.find("line") != std::string::npos)
                message = "The Numor " + plain + ": " + std::string(core::trim(message));
            io.console.error(message);
            unread(n);
            continue;
        }
        if (!not_finite.empty()) {
            io.console.error("The Numor " + plain + " is damaged: its header " + std::string(core::trim_right(not_finite)) +
                             " is not a finite number; it is passed over");
            unread(n);
            continue;
        }
        list.place.push_back(list.found);
        ++list.found;
    }
    list.N = N;
}

void Wait_Enter(const Run_IO& io) {
    io.console.write("");
    io.console.write(" => Press <enter> to finish ");
    std::fflush(stdout);  // the prompt is seen before the read waits
    std::istream& in = io.keyboard ? *io.keyboard : std::cin;
    std::string line;
    std::getline(in, line);  // end of input counts as Enter
}

}  // namespace kestrel::rawpull
