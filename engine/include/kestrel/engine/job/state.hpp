// SPDX-License-Identifier: GPL-3.0-or-later
// The refinement engine's state: the control records, the per-pattern,
// per-phase and per-atom storage and the parameter tables that a job fills
// from its control file. A job owns one Engine_State. Its part Resettable is
// what the reset before the body of a control file gives start values, by
// assigning a default-constructed record (the default member initialisers
// are the start values); the part Kept holds what the reader has read before
// the reset and what the reset leaves alone. The records grow with the
// readers that fill them. Depends on lib/crystal, lib/symmetry and the
// engine's limits.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kestrel/crystal/cell.hpp"
#include "kestrel/engine/anneal/anneal_records.hpp"
#include "kestrel/engine/job/atom_tables.hpp"
#include "kestrel/engine/constraints/codes.hpp"
#include "kestrel/engine/cycle/cycle.hpp"
#include "kestrel/engine/job/lazy_block.hpp"
#include "kestrel/engine/outputs/reflection_pass.hpp"
#include "kestrel/engine/intensities/intensities.hpp"
#include "kestrel/engine/intensities/laue.hpp"
#include "kestrel/engine/job/limits.hpp"
#include "kestrel/engine/outputs/final_controller.hpp"
#include "kestrel/engine/job/phase_profile.hpp"
#include "kestrel/engine/job/phase_symmetry.hpp"
#include "kestrel/engine/job/profile_tables.hpp"
#include "kestrel/engine/reflections/reflection_state.hpp"
#include "kestrel/engine/reflections/intensity_file.hpp"
#include "kestrel/engine/reflections/regroup.hpp"
#include "kestrel/engine/patterns/resolution.hpp"
#include "kestrel/engine/rigid/rigid_groups.hpp"
#include "kestrel/engine/structure_factors/magnetic.hpp"
#include "kestrel/engine/structure_factors/species.hpp"
#include "kestrel/engine/setup/setup_records.hpp"
#include "kestrel/symmetry/space_group_data.hpp"

namespace kestrel::engine {

// ---- Read before the reset, or left alone by it -------------------------------

// The global words the control-file reader reads before the reset.
struct Run_Header {
    std::string Title;
    bool Print_Pcr = false;
    int Echo_Unit = 0;
    bool Single_Pattern_Layout = true;
    float Global_Chi2 = 1.0e8f;
    int NPATT = 1;  // the job's number of patterns
    std::array<int, engine::NPATT> Pattern_Flag{};  // 1 refined, 0 excluded
    std::array<float, engine::NPATT> W_PAT{};       // the weights of the W_PAT line
    int Opt = 0;
    int Aut = 0;
    bool operator==(const Run_Header&) const = default;
};

// Per-pattern values the reset leaves alone.
struct Pattern_Kept {
    std::string Vary_Text, Fix_Text;
    bool Vary_Given = false, Fix_Given = false;
    bool Irf_Gives_Lambda = false, Irf_Gives_Cthm = false, Irf_Gives_Rpolarz = false;
    // The Laue and single-crystal data block (its sin(theta)/lambda range is
    // held in Thmin and Thmax of the pattern's control words).
    int Laue_Sets = 0, Inc_Spect = 0, Abs_Model = 0, Det_Eff = 0;
    float SinTL_Step = 0.0f, Lambda_min = 0.0f, Lambda_max = 0.0f, Lambda_norm = 0.0f;
    std::string Histogram_File;
    std::vector<std::string> Intensity_Files;  // the pattern's intensity files, Laue_Sets of them
    bool operator==(const Pattern_Kept&) const = default;
};

// Per-phase values the reset leaves alone (some are moved with their phase
// by the deletion and copy of a phase, others stay with their slot).
struct Phase_Kept {
    int Ang = 0;
    int Centring_Multiplier = 0;
    std::array<std::array<float, 3>, 3> Cell_Transform_Matrix{};
    std::array<float, 3> Cell_Transform_Origin{};
    int Group_Symbol_Kind = 0;
    // Not moved with their phase: they stay with the slot number.
    std::array<int, 3> Density_Map_Grid{};
    int Mag_Merge = 0, Content_Given = 0, Domain_Record_Index = 0;
    int User_Operators_Fixed = 0;
    int Centring_Count = 0;
    // Vector k (2..Centring_Count) at [k - 2]: three components and a fourth value.
    std::vector<std::array<float, 4>> Centring_Vectors;
    bool operator==(const Phase_Kept&) const = default;
};

// The records of lib/symmetry and lib/crystal have no comparison: these
// compare the fields that identify a group (number, symbols, operator texts
// and counts) and a cell (lengths, angles, volume).
bool Same_Group(const symmetry::Space_Group_Data& a, const symmetry::Space_Group_Data& b);
bool Same_Cell(const crystal::Crystal_Cell& a, const crystal::Crystal_Cell& b);

// The space group and cell of a phase, assigned as whole values.
struct Phase_Structure {
    symmetry::Space_Group_Data Group;
    crystal::Crystal_Cell Cell;
    bool operator==(const Phase_Structure& o) const;
};

// One population of a magnetic domain: value, parameter number (held as a
// real) and code.
struct Domain_Population {
    float Value = 0.0f, Number = 0.0f, Code = 0.0f;
    bool operator==(const Domain_Population&) const = default;
};

// The magnetic domains of a phase: per domain the domain population (kind
// 1) and the chirality population (kind 2).
struct Magnetic_Domain_Record {
    int Domain_Count = 0;
    std::vector<std::array<Domain_Population, 2>> Domain;
    // From the MAGDOM and MAGDOMT commands.
    bool Chirality_Domains = false, Twin_Domains = false, Domain_Translations_Given = false;
    std::vector<core::Mat3<int>> Domain_Rotation{};  // domain n at [n - 1]
    std::vector<std::array<float, 3>> Domain_Translation{};
    bool operator==(const Magnetic_Domain_Record&) const = default;
};

// The settings of a simulated-annealing or Monte Carlo run that the reset
// leaves alone (the reader sets them for every job that has them).
struct Anneal_Settings {
    float T_ini = 0.0f, Anneal = 0.0f, Accept = 0.0f;
    bool Accept_Negative = false;
    int NumTemps = 0, NumThCyc = 0, InitConf = 0, Seed_Random = 0;
    std::array<int, 7> Seed_Copies{};
    int NAlgor = 0;
    bool operator==(const Anneal_Settings&) const = default;
};

// The single-crystal calculation settings (Cry 4), for phase 1 in pattern 1.
struct Single_Crystal_Settings {
    float Lambda = 0.0f;
    int itypd = 0, ipow = 0;
    float Polarp = 0.0f, Polarm = 0.0f;
    std::array<std::array<float, 3>, 3> UB_matrix{};
    bool UB_Given = false;
    bool operator==(const Single_Crystal_Settings&) const = default;
};

// A global linear restraint: value and sigma of a sum of coefficient times
// parameter over at most 10 terms.
struct Linear_Restraint {
    std::string Restraint_Id;
    int Restraint_Terms = 0;
    float Restraint_Value = 0.0f, Restraint_Sigma = 0.0f;
    std::array<float, 10> Restraint_Coeff{};
    std::array<int, 10> Restraint_Param{};
    bool operator==(const Linear_Restraint&) const = default;
};

// The limits block of the control file: per limits line v (at [v - 1]) the
// step and boundary word of the searches and whether the step was given
// negative. Held apart from the shifts and the clamped list the cycles record.
struct Limit_Lines {
    std::vector<float> Step;
    std::vector<int> Bound;
    std::vector<std::uint8_t> Negative_Step;
    bool operator==(const Limit_Lines&) const = default;
};

struct Kept {
    Run_Header header;
    Anneal_Settings anneal;
    Single_Crystal_Settings single_crystal;
    std::vector<Linear_Restraint> restraints;  // NLI of them
    // The domain records of all phases; a phase's Domain_Record_Index (from
    // 1) selects its record.
    std::vector<Magnetic_Domain_Record> domain_records;
    std::vector<Pattern_Kept> pattern = std::vector<Pattern_Kept>(NPATT);
    std::array<Phase_Kept, NPHT> phase{};
    std::vector<Phase_Structure> structure = std::vector<Phase_Structure>(NPHT);
    std::array<bool, NPHT> Cell_Constraints_Done{};
    bool Codes_Converted = false;
    bool operator==(const Kept&) const = default;
};

// ---- Given start values by the reset -----------------------------------------

struct Run_Control {
    int Nph = 1;
    int Pcr = 1;
    int NCY = 1;
    float Eps = 0.1f;
    float R_at = 1.0f, R_an = 1.0f, R_pr = 1.0f, R_gl = 1.0f;
    int Pattern_To_Plot = 1;
    int Mat = 0, NLI = 0, Rpa = 0, Sym = 0, Sho = 0, Dum = 0, Ias = 0, Cry = 0, Nre = 0;
    int Convergence_Test = 0;
    int Refined_Parameter_Count = 0;
    bool Integrated_Phase_Met = false;  // an integrated-intensity phase or Cry 4 was met
    bool Restraints_Present = false;    // a phase has distance, angle or moment restraints
    std::array<float, NPATT> Plot_Low{}, Plot_High{};
    bool operator==(const Run_Control&) const = default;
};

// The intensity-correction table of a pattern.
struct Intensity_Correction {
    int Term_Count = 0;
    std::array<int, 2> Mode{1, 1};
    std::array<float, NPRC> X = filled(1.0f);
    std::array<float, NPRC> Y = filled(1.0f);
    bool operator==(const Intensity_Correction&) const = default;
    static std::array<float, NPRC> filled(float v) {
        std::array<float, NPRC> a;
        a.fill(v);
        return a;
    }
};

// One pattern's control words (one slot per pattern).
struct Pattern_Control {
    // The flag line.
    int Job = 2, Npr = 7, Nba = 0, Nba_Sign = 0, Nex = 0, Nsc = 0, Nor = 0, Iwg = 0, Ilo = 0,
        Res = 0, Ste = 0, Uni = 0, Cor = 0, Anm = 0, Int = 0;
    // The output flags.
    int Ipr = 0, Ppl = 0, Ioc = 1, Ls1 = 0, Ls2 = 0, Ls3 = 0, Prf = 1, Ins = 0, Hkl = 0, Fou = 0,
        Ana = 0;
    int Ratio_Negative = 0, Iabscor = 2, Bkg_Refined = 0, Neutron_Like = 0, Multiphase = 0,
        N_Back_Profiles = 0;
    int Bkg_No_List = 0;  // Nba was 1, -2 or -3: no list of background points follows
    int Nsc_Count = 0;    // the magnitude of Nsc
    int Xray_Marker = 0;
    int MORE = 0;
    std::array<std::string, 10> Back_Profile_Codes{};  // the additional background profiles' files
    // The instrument values and the range.
    float Lambda1 = 0.0f, Lambda2 = 0.0f;
    std::array<float, 2> Lambda_Weight{};  // weight of Lambda1 and Ratio
    float Bkpos = 40.0f, Wdt = 8.0f, Cthm = 0.91f, muR = 0.0f, muR2 = 0.0f, AsyLim = 0.0f,
          Rpolarz = 0.0f;
    float Thmin = 1.0f, Step = 0.02f, Thmax = 150.0f, PSD = 0.0f, Sent0 = 0.0f;
    float Excl_Margin_Factor = 0.0f;
    // Time-of-flight limits from the resolution file (0: not set); the
    // pattern readers apply a limit above 1.0.
    float Range_Min = 0.0f, Range_Max = 0.0f;
    float Revavuz_Window = 0.0f, Bank_2Theta = 0.0f, Dtt1_Total = 0.0f, Dtt2_Total = 0.0f,
          Dtt1t_Total = 0.0f, Dtt2t_Total = 0.0f;
    // Excluded regions and background positions.
    std::array<float, IEXCL> Excl_Low{}, Excl_High{};
    std::array<float, N_BACKGROUND_POSITIONS> Bkg_Position{};
    // Additional scattering factors.
    std::array<std::string, N_SPE> Sfac_Name{};
    std::array<int, N_SPE> Sfac_Type{}, Sfac_Point_Count{};
    std::array<float, N_SPE> Sfac_Value1{}, Sfac_Value2{};
    std::array<std::array<float, N_SPE>, N_FORM> Sfac_Table_X{}, Sfac_Table_Y{};
    std::array<float, N_FORM> Sfac_Aux_X{}, Sfac_Aux_Y{};
    // Set by the pattern-file reader.
    float Pattern_Intensity_Factor = 1.0f;
    int NPTS = 0;
    Intensity_Correction Correction{};
    // Set by the observed-pattern reader.
    int Numor = 0, Constant_Step = 1;
    float Tsample = 0.0f, Cnorm = 1.0f, Yobs_Max = 0.0f;
    bool operator==(const Pattern_Control&) const = default;
};

// The 300 global parameters of a pattern.
struct Pattern_Params {
    std::array<float, NGL> Glb_Value{}, Glb_Code{};
    std::array<int, NGL> Glb_Number{};
    bool operator==(const Pattern_Params&) const = default;
};

// One phase's control words (one slot per phase).
struct Phase_Control {
    int Nat = 0, Dis = 0, Mom_Restraints = 0, Jbt = 0, Nsym = 0, Cen = 0, Laue = 0, MagMat = 0,
        N_Bas = 0, DepMat = 0, Isy = 0, Str = 0, Furth = 0, Strain_Model = 0, Size_Model = 0,
        ModS = 0, More = 0, Jvi = 0, Jdi = 0, Hel = 0, Sol = 0, Mom = 0, Ter = 0,
        Time_Reversal_Given = 0, Sym_Line_Count = 0, Nvk = 0, Command_Count = 0, Layer_Axis = 0,
        Layer_Order = 0, Centring_Multiplier_Sq = 0;
    // 1 once the set-up holds the layer axis's coordinates as fractions of
    // the cell length (the control file gives them in angstroms).
    int Layer_Fractions = 0;
    float Eff_Moment = 0.0f;
    int N_Domains = 0;
    int Save_Mag_Strf = 0;
    float Tolerance = 0.0f, Max_Dst_Angles = 0.0f;
    int N_cations = 0, N_anions = 0;
    float Max_dst = 2.5f;
    float Max_Amplitude = 2.0f;
    std::string Phase_Name, Space_Group_Symbol, Nvk_Sign_Marker, BVS_Keyword, Cell_Comment;
    std::vector<std::string> Command_Lines;  // at most MAX_COMMAND_LINES
    std::vector<std::string> Sym_Lines;      // at most MAX_SYM_LINES; a missing line is blank
    std::array<std::string, 16> Cation_Names{}, Anion_Names{};
    int Last_Further_Slot = 97;
    // From the phase lines.
    float ATZ = 0.0f;
    // Set by the phase listing's content block when the control file's ATZ
    // is the one the quantitative analysis uses (not recomputed at the end).
    bool ATZ_Given = false;
    float Occupancy_Normaliser = 0.0f;  // set by the phase listing's content block
    bool operator==(const Phase_Control&) const = default;
};

// The propagation vectors of a phase: components, their codes and
// parameter numbers (at most N_EQ vectors; vector v at [v - 1]).
struct Phase_Vectors {
    std::vector<std::array<float, 3>> Value, Code;
    std::vector<std::array<int, 3>> Number;
    // Set by the set-up's listing of the vectors: vector v equivalent to -v,
    // and in use (false for an opposite vector equivalent to its own).
    std::vector<std::uint8_t> Minus_K_Equivalent, Vector_Used;
    bool operator==(const Phase_Vectors&) const = default;
};

// Per phase and pattern.
struct Phase_Pattern {
    int Irf = 0, Npr = 0, Jtyp = 0, Nsp_Ref = 0, Ph_Shift = 0, Contribution = 0;
    float Brind = 0.0f;
    float Rmua = 0.0f, Rmub = 0.0f, Rmuc = 0.0f;
    float R_Bragg = 0.0f;
    float Layer_Attenuation = 0.0f;  // absorption coefficient times thickness of the phase's layer (Ilo 5, 6)
    int Phase_Pattern_Table = 0;
    std::array<float, 20> Profile_Values{};  // Pr1, Pr2, Pr3 first
    std::array<float, 6> Cell_Parameters{};  // a, b, c, alpha, beta, gamma
    std::string Hkl_File;
    float Dlim = 0.0f;  // the d-spacing limit of the phase in the pattern (DLIM), 0 when not given
    float Cell_Volume = 0.0f;  // of the current cell, set by the phase listing
    // The variances of the cell volume and of the scale factor, set with the
    // cell after each cycle.
    float Cell_Volume_Var = 0.0f, Scale_Var = 0.0f;
    // The data kind of the phase's integrated-intensity file (|kind| >= 2:
    // powder data), set by the intensity-file reader.
    int Intensity_Data_Kind = 0;
    bool operator==(const Phase_Pattern&) const = default;
};

// The phase parameters of every phase in one pattern: values, codes (turned
// into multipliers by the code conversion) and parameter numbers of the
// MPAR slots. Index [phase][slot], both 0-based (slot 1 of a phase is [0]).
struct Phase_Params_Block {
    std::array<std::array<float, MPAR>, NPHT> Par_Value{}, Par_Code{};
    std::array<std::array<int, MPAR>, NPHT> Par_Number{};
    bool operator==(const Phase_Params_Block&) const = default;
};

// One atom of the shared atom table (all phases, in phase order).
struct Atom_Entry {
    std::string Atom, Typ, Atom_Comment;  // label (6), species (4), comment (80)
    std::array<float, NAT_P> Atom_Value{}, Atom_Code{};
    std::array<int, NAT_P> Atom_Number{};
    int In = 0, Fin = 0, N_t = 0, Spc = 0;
    // Magnetic layouts: moment switch and propagation vector (a rigid body's
    // first atom keeps KIND and DEG in them); modulated atoms: the number of
    // waves and per wave its switch and propagation vector.
    int Mag = 0, Vek = 0, Nki = 0;
    // Set by the phase listing: the site multiplicity and the covalent radius.
    int Mult = 0;
    float Covalent_Radius = 0.0f;
    // Made only for the atoms that have waves (an empty block reads as zeros).
    Lazy_Block<std::array<int, N_EQ>> Dep, Dvek;
    // Two words per pattern, made when first written.
    Lazy_Block<std::array<std::array<int, 2>, NPATT>> Pattern_Words;
    bool operator==(const Atom_Entry&) const = default;
};

// Copies of a phase's cell matrices kept by the phase listing for the
// magnetic structure factors and moments: Cr_Orth_cel, Orth_Cr_cel and its
// transpose, [row][column].
struct Phase_Cell_Matrices {
    std::array<std::array<float, 3>, 3> Cr_Orth{}, Orth_Cr{}, Orth_Cr_T{};
    bool operator==(const Phase_Cell_Matrices&) const = default;
};

// The counts of an annealing or Monte Carlo run (NCyclM is Nconfg for a
// Monte Carlo run).
struct Anneal_Counters {
    int NCyclM = 0, Nsolu = 0, Num_Ref = 0, Nscalef = 0, ISwap = 0, Var_Real_Imag = 0;
    std::array<int, 12> Real_Imag_Switch{};
    bool operator==(const Anneal_Counters&) const = default;
};

// The control-file lines (1-based; 0 when none was read) of values that
// the set-up's size checks name in their messages.
struct Control_Lines {
    std::array<int, NPATT> Laue_Range{};  // a Laue pattern's sin(theta)/lambda range
    std::array<int, NPATT> Pattern_Kind{};  // the line giving a pattern's Uni
    std::array<int, NPHT> Cell{};         // a phase's cell (as given for the first pattern)
    std::array<int, NPHT> Phase_Counts{}; // a phase's counts line (Nat, Dis, ..., Nvk)
    bool operator==(const Control_Lines&) const = default;
};

struct Resettable {
    Run_Control run;
    // The large tables live on the heap (std::vector of their fixed extent),
    // so that a reset's start record is cheap to make and move.
    std::vector<Pattern_Control> pattern = std::vector<Pattern_Control>(NPATT);
    std::vector<Pattern_Params> pattern_params = std::vector<Pattern_Params>(NPATT);
    std::array<Phase_Control, NPHT> phase{};
    std::array<Phase_Vectors, NPHT> vectors{};
    // [pattern][phase]
    std::vector<std::array<Phase_Pattern, NPHT>> phase_pattern =
        std::vector<std::array<Phase_Pattern, NPHT>>(NPATT);
    // One lazily made block per pattern.
    std::vector<Lazy_Block<Phase_Params_Block>> phase_params =
        std::vector<Lazy_Block<Phase_Params_Block>>(NPATT);
    // Labels of the further parameters, [phase][slot]; a missing label is blank.
    std::vector<std::vector<std::string>> Further_Label =
        std::vector<std::vector<std::string>>(NPHT);
    std::vector<Atom_Entry> atoms = std::vector<Atom_Entry>(NATS);
    Atom_Block_Tables atom_tables;  // harmonics records and vector flags of the atom blocks
    Anneal_Counters anneal;
    // The symmetry of each phase, and what the phase reader shares across phases.
    std::vector<Phase_Symmetry> symmetry = std::vector<Phase_Symmetry>(NPHT);
    Phase_Globals phase_globals;
    Spr_Group_Table spr;  // the profile-intensity file's groups
    Code_State codes;     // the largest parameter number and the per-phase code flags
    // The reciprocal metric of the last cell the cell ties built: diagonal
    // G*11, G*22, G*33; upper elements [0][1], [0][2], [1][2] hold 2 G*12,
    // 2 G*13, 2 G*23. Read by reflection generation and intensities.
    std::array<std::array<float, 3>, 3> Reciprocal_Metric_Terms{};
    // What the phase profile blocks store besides the parameter slots:
    // per phase, and [pattern][phase].
    std::array<Phase_Profile, NPHT> profile{};
    std::vector<std::array<Phase_Profile_Pattern, NPHT>> profile_pattern =
        std::vector<std::array<Phase_Profile_Pattern, NPHT>>(NPATT);
    Special_Reflection_Table special_reflections;
    Reflection_State reflections;  // block lengths and shape values of the reflection lists
    Irf_Data irf;         // the resolution files' data of every pattern
    // The phase listing: per atom position within the phase being listed
    // (from 0), the occupancy ratio occ / (m / G), then its normalised value.
    std::vector<float> Occupancy_Ratio = std::vector<float>(NATS);
    std::array<Phase_Cell_Matrices, NPHT> cell_matrices{};
    // The once-per-cycle preparation of the magnetic kernels, per phase.
    std::array<Magnetic_Phase_Prep, NPHT> magnetic_prep{};
    // The scattering species of every pattern (the atoms' slots in them are
    // the atoms' Pattern_Words).
    std::vector<Species_Table> species = std::vector<Species_Table>(NPATT);
    Setup_Records setup;  // what the set-up of the run decides per pattern
    Cycle_Records cycle;  // what the least-squares cycles of the job keep
    Final_Output_Records final_outputs;  // what the final outputs keep for the job
    Limit_Lines limits;   // the steps and boundary words of the limits block
    Final_Records final_records;  // what the outputs after the calculation keep
    Regroup_Records regroup;           // the owner of the job's cluster files
    Intensity_File_Records intensity;  // the integrated-intensity files read
    Intensity_Records intensities;     // the integrated-intensity data of every phase and pattern
    Rigid_Group_Table rigid;           // the rigid-body groups of every phase and their per-atom values
    Laue_Records laue;                 // the Laue spots' unique reflections and factors (built by the set-up)
    Anneal_Search_Records anneal_search;  // the ranked solutions and form table of the searches
    Control_Lines control_lines;       // where the reader found values that size checks name
    bool operator==(const Resettable&) const = default;
};

struct Engine_State {
    Kept kept;
    Resettable r = start_values();
    bool operator==(const Engine_State&) const = default;

    // The start record: the default members plus the values that differ by
    // slot (the first pattern's wavelengths, the first phase in the first
    // pattern).
    static Resettable start_values();
};

}  // namespace kestrel::engine
