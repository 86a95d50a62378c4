// SPDX-License-Identifier: GPL-3.0-or-later
// The stacking-fault diffraction engine's operations. They work on the one
// Stack_Model (stack_model.hpp) and take few or no arguments. An operation
// that can fail prints its own report on the console and returns false; a
// reporting caller adds its report after it. Depends on stack_model.hpp and
// lib/core.
#pragma once

#include <cstddef>
#include <string>
#include <span>
#include <string_view>
#include <vector>

#include "stack_model.hpp"

namespace kestrel::stackfit {

// ---- Console ----------------------------------------------------------------
// One whole line on the console (or into the capture, see Stack_Model).
void console_line(std::string_view line);
// The length of a name up to the character before its first blank, or
// without its trailing blanks when it holds none; messages print that much.
int Last_Word_End(std::string_view text);

// ---- Model and constants ----------------------------------------------------
void Set_Reciprocal_Constants();
void Reset_Stack_Work();
void Coordinates_To_Phases();
double Fold_Unit(double x);
bool Random_Transitions();

// ---- Form factors -----------------------------------------------------------
// Reads the coefficients of the model's atom types from the data file named
// by scattering_file_name (opened here, read-only).
bool Read_Scattering_Factors();
void ATOMS();
void Atom_Form_Factors(double Q2);
void Layer_Form_Factors(Layer_Vector& f, double Q2, double l);

// ---- Stacking matrix ----------------------------------------------------------
void Prepare_Stacking_Matrix(int h, int k);
void Stacking_Matrix(int h, int k, double l);

// ---- Wavefunction solvers ---------------------------------------------------------
// The complex BLAS-1 and LINPACK-style helpers of GET_S; counts and strides
// are 1-based as in the published routines, x and y point at element 1.
int Max_Abs1_Index_C(int n, const Complex* x, int incx);
void Scale_Vector_C(int n, Complex a, Complex* x, int incx);
void Axpy_C(int n, Complex a, const Complex* x, int incx, Complex* y, int incy);
Complex Dot_Conj_C(int n, const Complex* x, int incx, const Complex* y, int incy);
// a is the leading n x n block of a Complex_Matrix ([row][column]).
void LU_Factorize_C(Complex_Matrix& a, int n, std::array<int, Max_Layer_Types>& pivot, int& info);
void LU_Solve_C(const Complex_Matrix& a, int n, const std::array<int, Max_Layer_Types>& pivot,
                Layer_Vector& b, int job);
// The singular-system report of the two solvers: the title line (a
// leading blank added), the point and the form factors of every layer type.
void Report_Singular_Solve(std::string_view title, const Layer_Vector& f, int h, int k, double l);
bool GET_S(const Layer_Vector& f, Layer_Vector& s, int h, int k, double l);
void Matrix_Multiply_Into(Complex_Matrix& a, const Complex_Matrix& b, int n);
void Matrix_Square(Complex_Matrix& a, const Complex_Matrix& b, int n);
bool Matrix_Power(Complex_Matrix& p);
bool GET_S2(const Layer_Vector& f, Layer_Vector& s, int h, int k, double l);

// ---- A-priori probabilities -----------------------------------------------------------
// A layer type whose outgoing probabilities sum to zero fails with a
// message naming it.
bool GET_G();
// a: n x n block ([row][column]) of a Max_Layer_Types-wide matrix; indx holds
// 1-based pivot rows.
bool LUDCMP(std::array<std::array<double, Max_Layer_Types>, Max_Layer_Types>& a,
            std::array<int, Max_Layer_Types>& indx, int n, int np, double& d);
void LU_Solve(const std::array<std::array<double, Max_Layer_Types>, Max_Layer_Types>& a,
              std::array<double, Max_Layer_Types>& b, const std::array<int, Max_Layer_Types>& indx,
              int n, int np);

// ---- Random numbers and drawn sequences ---------------------------------------------------
double Layer_Random(int& seed);
bool GETLAY();

// ---- Intensity at a point ---------------------------------------------------------------------
double PNTINT(int h, int k, double l, bool& ok);
double INTENS(const Layer_Vector& f, int h, int k, double l, bool& ok);
double INTEN2(const Layer_Vector& f, int h, int k, double l, bool& ok);

// ---- Set-up ---------------------------------------------------------------------------------------
void OPTIMZ(bool& ok);
bool BINPOW(float x);
bool FW_Component_Uniform(const Transition_Table<double>& component, double& mean);
// false (with a message) when the wavelength cannot be halved far enough
// for two steps along a* and b* (an unsound cell or wavelength).
bool Symmetry_Test_Limits();
void Symmetry_Sector();
// The set-up's last steps from symmetry_code: mirror_l, the sector of
// Symmetry_Sector and its two angles measured from a*.
void Sector_Of_Symmetry_Code();

// ---- Diffraction-symmetry tests -------------------------------------------------------------
// The tests sample the region and judge against the threshold that OPTIMZ
// derives (h_limit, k_limit, l_limit, two_theta_symmetry, symmetry_trials,
// threshold_intensity): GET_SYM and CHK_SYM refuse to run before it has run.
// Coordinates may be fractions (a phase copy is used and the fractions are
// put back exactly) or phase units. The driver's first set-up is
// OPTIMZ_And_Symmetry (OPTIMZ with the group set aside, GET_SYM for
// symmetry_code -1 or CHK_SYM, then Apply_Symmetry_Sector); then the model
// echo and the calculation. Later OPTIMZ calls (a refinement) derive the
// sector from the group found.
// seed is the caller's Layer_Random seed (-1 restarts the stream).
bool TST_ROT(int n, int& seed, bool& ok);
bool TST_MIR(int n, int& seed, bool& ok);
// The point group the intensities obey; writes symmetry_code and
// point_group_name and returns the code (0 after an error, both kept).
int GET_SYM(bool& ok);
// Tests the named group; a group whose elements the intensities do not
// show is reported and replaced by the group GET_SYM finds.
void CHK_SYM(bool& ok);
// The integration sector of symmetry_code (mirror_l, Symmetry_Sector and
// the sector angles), as OPTIMZ derives them; false with a message for a
// code outside 1..11.
bool Apply_Symmetry_Sector();
// OPTIMZ, the symmetry search or check, and the sector of the resulting
// group; ok false when any of them failed (messages printed). symmetry_code
// -1 on entry is the group to be found.
void OPTIMZ_And_Symmetry(bool& ok);

// ---- Integration along l ---------------------------------------------------------------------
using Integrator = double (*)(int h, int k, double l0, double l1, bool& ok);
double GLQ16(int h, int k, double l0, double l1, bool& ok);
double AGLQ16(int h, int k, double l0, double l1, bool& ok);
// n_sample samples at sample_l with 1-based positions sample_pos among the
// 16 abscissae.
void APPR_F(std::array<Layer_Vector, 16>& abscissa_ff, int h, int k, const double* sample_l,
            const std::array<double, 16>& abscissa_l, const int* sample_pos, int n_sample, bool& ok);
void POLINT(const double* xp, const Complex* yp, int n, double x, Complex& y, Complex& err, bool& ok);

// ---- Powder spectrum ----------------------------------------------------------------------------
bool GETSPC(Integrator integrate);
// The number of spectrum points of th2_min..th2_max in steps of d_theta,
// enlarging d_theta (with its message) when more than the spectrum's
// capacity would be needed; sets spectrum_points. -1 with a message when the
// step is not positive or the range is not finite.
int Powder_Spectrum_Points();
// The work of a powder pattern: the rods (h, k) within the limiting circle
// of th2_max (from the in-plane reciprocal cell) times the points of the
// range, the steps along l each rod may take. Needs the reciprocal
// constants.
double Powder_Work_Estimate();
// false with a message naming the cell and the estimate when the powder
// pattern would take more than Powder_Work_Limit steps, some ten minutes
// (a typing error in a cell edge would make a run of hours or days).
inline constexpr double Powder_Work_Limit = 4.0e8;
bool Powder_Work_Ok();
// Empties the reflection table and bounds it at 80 (2 h_max + 1) (2 k_max + 1)
// entries for a calculation over those rods.
void Reset_Reflection_Table(int h_max, int k_max);
void L_STEP(bool& ok);
void Set_Atom_HK_Phase(int h, int k);
void Record_Reflection(int h, int k, double l);
// p and n are 1-based spectrum points.
void Spread_Lateral_Width(int h, int k, double l0, double l1, double x, int p, int n);

// ---- Instrumental broadening -------------------------------------------------------------------
// ok false when no raw spectrum is available or the broadening failed (the
// failure's message printed; broadening_kind is kept).
void GOSPEC(std::string_view input_name, std::string_view output_name, bool& ok);
bool GAUSSN(double& cut_off_angle);
bool LORNZN(double& cut_off_angle);
bool PV(double& cut_off_angle);
struct Tch_Result { float Gamma; float eta; };
Tch_Result TCH_Width_Eta(float gamma_g, float gamma_l);
bool Trim_Origin_Angle(double& cut_off_angle);
void Write_Spectrum(std::string_view name);

// ---- Output names, model echo, banner and overlap check ---------------------------------
// Names are full length: the last component may hold this many bytes and
// the whole name this many (the system's limits); the counter runs 1..999.
inline constexpr std::size_t Output_Name_Max_Component = 255;
inline constexpr std::size_t Output_Name_Max_Path = 4095;
inline constexpr int Output_Name_Max_Counter = 999;
// The input name without trailing blanks and without the last extension of
// its file name (directories keep their dots); false with a message when
// the name holds no file name.
bool Output_Base_Name(std::string_view input_name, std::string& base);
// replace: base + extension. Otherwise base + the first counter 1..999 for
// which no file (nor directory or link) of that name exists + extension.
// ok false, result empty, with a message, when no name can be made (no
// file name, all counters taken, a name beyond the limits above).
void Make_Output_Name(std::string_view input_name, std::string& result, std::string_view extension, bool& ok,
                      bool replace = false);
// The name's base (up to its first ".", else its first blank, else at most 30
// characters), a "." and the first word of extension, in result over its
// whole length (blank-filled; its size on entry is the field's length).
void Name_With_Extension(std::string_view name, std::string& result, std::string_view extension);
// The echo of the model into the listing open on unit (lib/core's unit
// table); a few lines go to the console. Reads atom_xyz as fractions.
void DUMP(std::string_view input_name, int unit);
// The banner: 20 lines of 55 characters and two empty lines, on the console
// or on an open unit.
void Show_Banner();
void Show_Banner(int unit);
// Console warnings on atoms closer than 0.1 A within a fundamental layer
// and on neighbouring layers that reach into each other.
void Check_Overlap();

// ---- Interactive point and interval tools -------------------------------------------
// Console dialogues on the model once it is set up. They read the answers
// from the unit input_unit in free format; an unreadable answer asks again,
// and the end of the input ends the dialogue (with one console line).
// POINT: the intensity at (h, k, l) and the quantities it is made of; ok
// false when 1/d**2 < 0 or a calculation step fails.
void POINT(bool& ok);
// The choice of integrator, then intervals until the user stops; ok is
// passed on to Integrate_Interval (false: it failed).
void Interval_Dialogue(bool& ok);
// Asks for h, k, l0, l1 and prints the intensity integrated from l0 to l1
// in angular steps of 0.001 degree; ok false when the integrator fails.
void Integrate_Interval(Integrator integrate, bool& ok);
// ---- Peak-profile shapes ----------------------------------------------------------------------
// Normalised profiles at a distance x from the centre, in single precision;
// widths are full widths at half maximum. The _Der members also give the
// derivatives with respect to x and then to each parameter in the order of
// par; an empty dpar asks for the value alone.
float Profile_B2B_Exponential(float x, std::span<const float> par);        // (alpha, beta)
float Profile_Exponential(float x, std::span<const float> par);            // (alpha)
float Profile_Gaussian(float x, std::span<const float> par);               // (H)
float Profile_Hat(float x, std::span<const float> par);                    // (H)
float Profile_Ikeda_Carpenter(float x, std::span<const float> par);        // (alpha, beta, R)
float Profile_Lorentzian(float x, std::span<const float> par);             // (H)
float Profile_Pseudo_Voigt(float x, std::span<const float> par);           // (H, eta)
float Profile_Split_Pseudo_Voigt(float x, std::span<const float> par);     // (H1, H2, eta1, eta2)
float Profile_TCH_Pseudo_Voigt(float x, std::span<const float> par);       // (Hg, Hl)
void Profile_B2B_Exponential_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});
void Profile_Exponential_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});
void Profile_Gaussian_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});
void Profile_Hat_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});
void Profile_Ikeda_Carpenter_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});
void Profile_Lorentzian_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});
void Profile_Pseudo_Voigt_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});
void Profile_Split_Pseudo_Voigt_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});
void Profile_TCH_Pseudo_Voigt_Der(float x, std::span<const float> par, float& value, std::span<float> dpar = {});

// ---- Streaks ----------------------------------------------------------------------------------
// The intensity along the rod (h_streak, k_streak) from l0_streak to
// l1_streak in steps of dl_streak, then its pseudo-Voigt broadening over
// the midpoint angles. The names are not used; ok false after a failure.
void Streak_Driver(std::string_view input_name, std::string_view output_name, bool& ok);
// Integrates the intervals into spectrum and their midpoint 2-theta into
// streak_two_theta, and sets spectrum_points to the number of intervals
// holding this scan's values (0 when nothing was computed). ok false with
// a message when the scan needs more than Max_Spectrum_Points intervals or
// an integration failed.
void Calc_Streak(Integrator integrate, bool& ok);
// Broadens spectrum(1 .. spectrum_points) placed at angles into out.
void Broaden_Streak(const std::vector<float>& angles, std::vector<double>& out, double u, double v, double w,
                    float x, float Dg, float Dl);

}  // namespace kestrel::stackfit

// ---- Selected-area diffraction image -----------------------------------------------------
namespace kestrel::core { class Replacement_File; }
namespace kestrel::stackfit {
// Names the image (replace_files: Make_Output_Name with ".sadp"; otherwise
// run_stem + ".sadp", or the first free counter name when no stem is given),
// computes the plane and writes the image through a replacement file, so a
// failure leaves an older image of that name as it was. output_name receives
// the image's name; ok false on any failure.
void Write_SADP(std::string_view input_name, std::string& output_name, bool& ok, bool replace_files = false,
                std::string_view run_stem = {});
// Intensities on one reciprocal plane containing c* into spectrum (row after
// row, sadp_row_len values each), sadp_row_len and sadp_scale; upper comes
// back reduced; row_max the last row. ok false on failure, unchanged otherwise.
void GETSAD(Integrator integrate, int view, double& upper, int& row_max, std::string_view input_name, bool& ok);
// The raw big-endian image (256 pixels a line, no header) into file, which
// it commits; ok false when writing or renaming failed.
void WRTSAD(core::Replacement_File& file, std::string_view output_name, int view, double upper, int row_max,
            bool& ok);
// Blurs line[0 .. n-1] (n at most 256) in place with a Gaussian of sigma
// pixels: the values limited to sadp_max_pixel first, the kernel cut at
// nint(5 sigma) pixels and normalised over its full length (not near the
// ends). sigma 0 changes nothing; ok false on a zero normalisation.
void SMUDGE(double* line, int n, double sigma, bool& ok);
}  // namespace kestrel::stackfit
