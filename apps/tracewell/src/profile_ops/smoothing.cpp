// SPDX-License-Identifier: GPL-3.0-or-later
#include "profile_ops/smoothing.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "files/store.hpp"
#include "kestrel/core/fft.hpp"
#include "kestrel/core/fixed_text.hpp"
#include "kestrel/formats/messages.hpp"
#include "kestrel/gui/core.hpp"
#include "plot/overlays.hpp"
#include "plot/plot_state.hpp"
#include "profile_ops/efficiency_file.hpp"
#include "profile_ops/records.hpp"
#include "shell/dispatch.hpp"

namespace kestrel::tracewell {

using gui::Field_Kind;

// Smooths in place with the five-point weights -3, 12, 17, 12, -3 over 35, those of a local
// parabola. They add up to 35, so a constant stretch stays as it is, while 0, 0, 35, 0, 0 gives 17
// in the middle. The first two and last two points lack neighbours and keep their values, as does
// a whole profile of fewer than five points.
void Smooth_Savitzky_Golay5(core::VecView<float> v) {
    const std::ptrdiff_t n = v.size();
    if (n < 5) return;
    // A sliding window of the five input values, so that each new value is
    // made from unchanged ones.
    float a = v[0], b = v[1], c = v[2], d = v[3];
    // Writes v[i] but reads only v[i + 2], which is still an input value; the four older inputs
    // come from the window.
    for (std::ptrdiff_t i = 2; i + 2 < n; ++i) {
        const float e = v[i + 2];
        v[i] = (-3.0f * a + 12.0f * b + 17.0f * c + 12.0f * d - 3.0f * e) / 35.0f;
        a = b;
        b = c;
        c = d;
        d = e;
    }
}

// Low-pass filter: the profile is padded with zeros, transformed, multiplied by a gain that falls
// as a parabola with frequency, and transformed back. y is written only after both transforms have
// succeeded, so a false return leaves the profile unchanged.
bool Revavuz_Smooth(core::VecView<float> y, int n, float pts) {
    // Nothing to smooth counts as success. The negated test also catches a NaN pts.
    if (n <= 1 || !(pts > 0.0f) || y.size() < n) return true;
    // The padding leaves room for about pts zeros after the data, so that its two ends do not mix
    // through the periodic transform. With n = 1000 and pts = 5, t is 2010, m 2048, L 1024 and M
    // 512.
    const auto t = static_cast<long long>(2.0f * static_cast<float>(n) + 2.0f * pts);
    long long m = 2;
    while (m < t) m *= 2;
    const long long L = m / 2, M = L / 2;  // n >= 2 gives t >= 6: M >= 2
    if (M > (1LL << 20)) return false;

    // The gains of the components 0..M of the L-point real transform.
    std::vector<double> g(static_cast<std::size_t>(M + 1), 0.0);
    // The gain of component k is 1 - (k pts / m) squared. With pts = 5 and m = 2048 it is about
    // 0.94 at k = 100 and reaches 0 just before k = 410, so a larger pts cuts off at a lower
    // frequency.
    const double c = (static_cast<double>(pts) / static_cast<double>(m)) * (static_cast<double>(pts) / static_cast<double>(m));
    g[0] = 1.0;
    double f = 1.0;
    for (long long k = 1; k < M; ++k) {
        // f still holds the previous gain divided by L. The gain only falls with k and g was
        // filled with zeros, so stopping early loses nothing.
        if (std::abs(f) <= 1e-8) break;  // this one and every later one: 0
        f = std::max(0.0, (1.0 - c * static_cast<double>(k) * static_cast<double>(k)) / static_cast<double>(L));
        g[static_cast<std::size_t>(k)] = f * static_cast<double>(L);
    }
    // The highest component has its own formula: 0.75 for pts = 1, and 0 from pts = 2 upwards.
    g[static_cast<std::size_t>(M)] = std::max(0.0, 1.0 - 0.25 * static_cast<double>(pts) * static_cast<double>(pts));

    // The real sequence of L points as M complex values (even points real,
    // odd points imaginary), transformed by the library's M-point
    // transform; the two interleaved transforms are separated, filtered
    // and joined again pair by pair (k with M - k), then transformed back.
    using C = std::complex<double>;
    // The zeros set here are the padding: the loop below fills only the first n points.
    std::vector<C> z(static_cast<std::size_t>(M), C{});
    for (int i = 0; i < n; ++i) {
        C& e = z[static_cast<std::size_t>(i / 2)];
        // Points 6 and 7 become the real and imaginary parts of element 3. Each write keeps the
        // other half already there.
        e = (i % 2 == 0) ? C(y[i], e.imag()) : C(e.real(), y[i]);
    }
    int status = 0;
    core::Fft_1D(core::VecView<C>(z), std::nullopt, &status);
    if (status != 0) return false;

    // k = 0 and the highest component M, both real.
    {
        // Element 0 holds the sum of the even points as its real part and that of the odd points
        // as its imaginary part. Their sum is component 0 and their difference component M, so
        // both are filtered here and packed back the same way.
        const double f0 = (z[0].real() + z[0].imag()) * g[0];
        const double fm = (z[0].real() - z[0].imag()) * g[static_cast<std::size_t>(M)];
        z[0] = C((f0 + fm) / 2.0, (f0 - fm) / 2.0);
    }
    // w = exp(-2 pi i k / L) by a stable recurrence in double precision.
    const double theta = -2.0 * std::numbers::pi / static_cast<double>(L);
    // wpr is cos(theta) - 1 written with the half angle, which keeps its digits when theta is
    // tiny, as it is for long profiles.
    const double wpr = -2.0 * std::sin(0.5 * theta) * std::sin(0.5 * theta), wpi = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    const C I(0.0, 1.0);
    for (long long k = 1; k <= M / 2; ++k) {
        // The old wr is needed for wi after wr has been updated.
        const double tmp = wr;
        wr += wr * wpr - wi * wpi;
        wi += wi * wpr + tmp * wpi;
        const C w(wr, wi);
        const auto kk = static_cast<std::size_t>(k), km = static_cast<std::size_t>(M - k);
        // Both elements are copied first, because each result needs both of them and the loop
        // overwrites them in place.
        const C zk = z[kk], zm = z[km];
        // e and o are the transforms of the even and odd points at k. Component k of the full
        // sequence is e + w o, and component M - k is the conjugate of e - w o; each takes its own
        // gain.
        const C e = (zk + std::conj(zm)) * 0.5;
        const C o = (zk - std::conj(zm)) * C(0.0, -0.5);
        const C fk = (e + w * o) * g[kk];
        const C fm = std::conj(e - w * o) * g[km];
        // Back: even and odd transforms of k and of M - k, joined.
        const C ek = (fk + std::conj(fm)) * 0.5, ok = (fk - std::conj(fm)) * 0.5 * std::conj(w);
        z[kk] = ek + I * ok;
        // At k = M/2 the pair is a single element, already written above.
        if (km != kk) {
            // exp(-2 pi i (M - k) / L) = -conj(w).
            const C em = (fm + std::conj(fk)) * 0.5, om = (fm - std::conj(fk)) * 0.5 * (-w);
            z[km] = em + I * om;
        }
    }
    // The result is used without further scaling, so the forward and inverse transforms together
    // must give back their input when all gains are 1.
    core::Fft_1D(core::VecView<C>(z), "INV", &status);
    if (status != 0) return false;

    // The interior takes the filtered values; the ends copy their new
    // neighbours (n = 2: both the old y(2)).
    for (int i = 1; i + 1 < n; ++i) {
        const C& e = z[static_cast<std::size_t>(i / 2)];
        y[i] = static_cast<float>(i % 2 == 0 ? e.real() : e.imag());
    }
    // These two copies come after the loop, so they take filtered values: with n = 3 all three
    // points end up equal to the filtered middle one.
    y[0] = y[1];
    y[n - 1] = y[n - 2];
    return true;
}

namespace {

std::string trimmed(const std::string& s) { return std::string(core::trim_right(s)); }

// Trailing blanks are removed so that the kind compares equal to plain words such as "DATA".
std::string kind_of(int profile) { return trimmed(Store().Record(profile).Kind); }

// A view into the store, not a copy: smoothing it changes the profile itself. Its length is the
// smaller of npts and the array's size, and 0 for a negative npts. It must not be used after the
// array has been reallocated.
core::VecView<float> intensities(int profile) {
    auto& p = Store().Pattern(profile);
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(p.npts, 0)), p.y.size());
    return core::VecView<float>(p.y.data(), static_cast<std::ptrdiff_t>(n));
}

// The new profile after smoothing: kind, title and name.
void label_smoothed(int n) {
    Prf_Data& r = Store().Record(n);
    // The Revavuz smoothing accepts this kind beside DATA, so a smoothed profile can be smoothed
    // again.
    r.Kind = "SMOO";
    Store().Pattern(n).title = core::fixed(
        "Smoothing Revavuz of " + core::fixed(r.File_Name, Prf_File_Name_Length), instrument::Pattern_Title_Length);
    // Replaced only after the title has been made from the source's name, which the copied record
    // still held.
    r.File_Name = "<smoothing>";
}

void too_long(int profile) {
    formats::Error_Message("Profile " + trimmed(Store().Record(profile).File_Name) +
                           " has too many points for the Revavuz filter. It is left as it was");
}

}  // namespace

void Apply_Polynomial_Smoothing(const Smoothing_Choice& choice) {
    Profile_Store& s = Store();
    if (s.Profile_Count < 1) return;
    // Every profile is smoothed in place; new_profile has no effect here. A profile-file profile
    // is reported and skipped, and the loop goes on.
    if (choice.all) {
        for (int i = 1; i <= s.Profile_Count; ++i) {
            if (!Is_Profile_File_Profile(i)) {
                Smooth_Savitzky_Golay5(intensities(i));
            } else {
                formats::Error_Message("Profile " + trimmed(s.Record(i).File_Name) + "\ris of PRF type. It will be ignored");
            }
        }
        return;
    }
    if (Is_Profile_File_Profile(1)) {
        formats::Error_Message("Operation not permitted over this profile type");
        return;
    }
    if (!choice.new_profile) {
        Smooth_Savitzky_Golay5(intensities(1));
        return;
    }
    // The copy is smoothed, not profile 1, which keeps its raw intensities.
    const int n = Append_Profile_Copy(1);
    if (n == 0) {
        formats::Error_Message(Full_Store_Message);
        return;
    }
    Smooth_Savitzky_Golay5(intensities(n));
    label_smoothed(n);
}

void Apply_Revavuz_Smoothing(const Smoothing_Choice& choice, const std::string& ratio_file_name) {
    Profile_Store& s = Store();
    if (s.Profile_Count < 1) return;
    const auto smooth = [&](int i) {
        const auto y = intensities(i);
        if (!Revavuz_Smooth(y, static_cast<int>(y.size()), choice.pts)) too_long(i);
    };
    if (choice.all) {
        for (int i = 1; i <= s.Profile_Count; ++i) {
            const std::string k = kind_of(i);
            // The kind is checked for each profile, so one of another kind costs a message but
            // does not stop the rest.
            if (k == "DATA" || k == "SMOO") {
                smooth(i);
            } else {
                formats::Error_Message("Profile " + trimmed(s.Record(i).File_Name) +
                                       "\ris not of DATA type. It will be ignored");
            }
        }
        return;
    }
    const std::string k = kind_of(1);
    if (k != "DATA" && k != "SMOO") {
        formats::Error_Message("Operation not permitted over this profile type");
        return;
    }
    if (!choice.new_profile) {
        smooth(1);
        return;
    }
    const int n = Append_Profile_Copy(1);
    if (n == 0) {
        formats::Error_Message(Full_Store_Message);
        return;
    }
    smooth(n);
    label_smoothed(n);
    // Reached only when a new profile was made: the ratio needs the raw intensities, and the other
    // branches have overwritten them.
    if (!choice.ratio_file) return;
    // raw / smoothed per point of profile 1; 1 where the smoothed value is
    // zero or negative.
    const auto raw = intensities(1), smoothed = intensities(n);
    std::vector<Efficiency_Record> records;
    records.reserve(static_cast<std::size_t>(raw.size()));
    for (std::ptrdiff_t i = 0; i < raw.size(); ++i) {
        // A raw 120 over a smoothed 100 is stored as 1.2, and the efficiency correction, which
        // divides by it, brings 120 back to 100. A point beyond the smoothed array counts as 0 and
        // so gets 1.
        const float sm = i < smoothed.size() ? smoothed[i] : 0.0f;
        records.push_back({static_cast<int>(i + 1), 0.0f, sm > 0.0f ? raw[i] / sm : 1.0f});
    }
    std::string message;
    if (!Write_Efficiency_File(ratio_file_name, records, message)) formats::Error_Message(message);
}

gui::Dialog_Resource Smoothing_Dialog_Resource() {
    gui::Dialog_Resource d;
    d.id = Smoothing_Dialog_Id;
    d.caption = "Smoothing / filtering";
    // The two radio buttons share group 1 and are numbered in this order: the dialog code takes 1
    // as the first profile and 2 as all profiles.
    d.fields = {{Smoothing_Label, Field_Kind::Label, "Select order polynomial"},
                {Smoothing_Points, Field_Kind::Integer, ""},
                {Smoothing_Group, Field_Kind::Group_Box, "Apply over"},
                {Smoothing_First, Field_Kind::Radio_Button, "First profile", 1},
                {Smoothing_All, Field_Kind::Radio_Button, "All profiles", 1},
                {Smoothing_New_Box, Field_Kind::Check_Box, "Create a new smoothed profile"},
                {Smoothing_Ratio_Box, Field_Kind::Check_Box, "Efficiency file: Raw/Smoothed"},
                {1, Field_Kind::Push_Button, "OK"},
                {2, Field_Kind::Push_Button, "Cancel"}};
    return d;
}

namespace {

// Dialog 140 for one of the commands; false after Cancel. The Revavuz
// window outside 1..250 is refused in an error box (false as well).
bool smoothing_dialog(bool revavuz, Smoothing_Choice& choice) {
    gui::Register_Dialog(Smoothing_Dialog_Resource());
    gui::WDialogLoad(Smoothing_Dialog_Id);
    // Both commands share the dialog, so the label is set on each showing. The polynomial
    // smoothing always uses five points, so its number field is shown as 5 and disabled below.
    gui::WDialogPutString(Smoothing_Label, revavuz ? "No. points for Revavuz window" : "Select order polynomial");
    gui::WDialogPutInteger(Smoothing_Points, 5);
    const bool single = Plot().PlotMode == "single";
    for (int id : {Smoothing_First, Smoothing_All})
        gui::WDialogFieldState(id, single ? gui::Field_State::Disabled : gui::Field_State::Enabled);
    if (!revavuz) gui::WDialogFieldState(Smoothing_Points, gui::Field_State::Disabled);
    gui::WDialogShow(gui::Dialog_Default_Position, gui::Dialog_Default_Position, 0, gui::Dialog_Mode::Semi_Modeless);
    bool ok = false;
    for (;;) {
        const gui::Message m = gui::Get_Message();
        // Selected again for every message, so that the field calls below act on this dialog.
        gui::WDialogSelect(Smoothing_Dialog_Id);
        // Comes before the window test, which would drop it: the expose belongs to the main
        // window, whose overlays must be redrawn while the dialog is open.
        if (Main_Window_Expose(m)) {
            Refresh_Plot_Overlays();
            continue;
        }
        if (m.window != Smoothing_Dialog_Id) continue;
        if (m.kind == gui::Message_Kind::Field_Changed) {
            // Disabling the box does not clear its tick. That does no harm, because both
            // smoothings test all before they look at new_profile.
            if (m.value1 == Smoothing_First || m.value1 == Smoothing_All)
                gui::WDialogFieldState(Smoothing_New_Box, gui::WDialogGetRadioButton(Smoothing_First) == 1
                                                              ? gui::Field_State::Enabled
                                                              : gui::Field_State::Disabled);
            continue;
        }
        // Closing the window counts as Cancel. Any other message gives 0 and the loop waits on.
        const int button = m.kind == gui::Message_Kind::Close_Request ? 2
                           : m.kind == gui::Message_Kind::Push_Button ? m.value1
                                                                      : 0;
        if (button == 2) break;
        if (button == 1) {
            ok = true;
            break;
        }
    }
    bool go = ok;
    if (ok && revavuz) {
        const long pts = gui::WDialogGetInteger(Smoothing_Points);
        // The dialog is not shown again after a refusal: the command ends with every profile
        // unchanged.
        if (pts < 1 || pts > 250) {
            formats::Error_Message("Incorrect value of parameter ");
            go = false;
        } else {
            choice.pts = static_cast<float>(pts);
        }
    }
    if (go) {
        // The fields are read while the dialog is still loaded; it is unloaded just below.
        choice.all = gui::WDialogGetRadioButton(Smoothing_First) == 2;
        choice.new_profile = gui::WDialogGetCheckBox(Smoothing_New_Box);
        choice.ratio_file = revavuz && gui::WDialogGetCheckBox(Smoothing_Ratio_Box);
    }
    // WDialogUnload takes no dialog number, so this one is made current first.
    gui::WDialogSelect(Smoothing_Dialog_Id);
    gui::WDialogUnload();
    return go;
}

}  // namespace

void Smooth_Polynomial() {
    Smoothing_Choice choice;
    if (smoothing_dialog(false, choice)) Apply_Polynomial_Smoothing(choice);
}

void Smooth_Revavuz() {
    Smoothing_Choice choice;
    // The ratio file gets the shared efficiency file name, so it replaces an earlier ratio file or
    // saved shifts and multipliers in the same directory.
    if (smoothing_dialog(true, choice)) Apply_Revavuz_Smoothing(choice, Efficiency_File_Name);
}

}  // namespace kestrel::tracewell
