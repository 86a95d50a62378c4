// SPDX-License-Identifier: GPL-3.0-or-later
// The registration of the scattering species of every phase in every
// pattern, with their listing lines; the completion of user X-ray species;
// the interpolation in user form-factor tables.
#include "kestrel/engine/structure_factors/species.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "kestrel/core/format.hpp"
#include "kestrel/core/units.hpp"
#include "kestrel/engine/job/job.hpp"
#include "kestrel/engine/services/job_files.hpp"
#include "kestrel/engine/services/services.hpp"
#include "kestrel/tables/anomalous.hpp"
#include "kestrel/tables/element_table.hpp"
#include "kestrel/tables/magnetic_form.hpp"
#include "kestrel/tables/xray_form.hpp"

namespace kestrel::engine {

namespace {

// Cuts or blank-fills to exactly n characters. Species names are compared as four-character
// strings, so "Fe" has to become "Fe  " before any search.
std::string pad(std::string_view s, std::size_t n) {
    std::string r(s.substr(0, std::min(s.size(), n)));
    r.resize(n, ' ');
    return r;
}
std::string lower(std::string s) {
    // The cast to unsigned char is needed because tolower has undefined behaviour for negative
    // char values.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

void list(std::string_view line) {
    // A closed listing unit makes this a no-op, so the registration passes can list without
    // checking first.
    if (core::unit_is_open(Listing_Unit)) core::unit_write_record(Listing_Unit, line);
}

// The form-model number (1-based) of a type among models first..last; 0 none.
int form_model(std::string_view typ, int first, int last) {
    // The names are compared at four characters and in the case given; a longer type is cut before
    // the search.
    const std::string t = pad(typ, 4);
    for (int n = first; n <= last; ++n)
        if (t == Form_Model_Names[static_cast<std::size_t>(n - 1)]) return n;
    return 0;
}

// Writes the name and Coeff 0..10 only: a1 b1 .. a4 b4 in 0..7, c in 8, f(0) in 9, Z in 10. Dfp
// and Dfpp are left for the caller to set.
void fill_xray(Species_Slot& s, const tables::Xray_Form_Entry& e) {
    s.Name = std::string(e.Key, 4);
    for (int i = 0; i < 4; ++i) {
        s.Coeff[static_cast<std::size_t>(2 * i)] = e.a[i];
        s.Coeff[static_cast<std::size_t>(2 * i + 1)] = e.b[i];
    }
    s.Coeff[8] = e.c;
    // At s = 0 each exponential is 1, so f(0) is the plain sum of the four a and c.
    s.Coeff[9] = e.a[0] + e.a[1] + e.a[2] + e.a[3] + e.c;
    s.Coeff[10] = static_cast<float>(e.Z);
}

void anomalous(Species_Slot& s, int z, int anode) {
    const tables::Anomalous_Entry* a = tables::anomalous_by_atomic_number(z);
    // An anode number outside the table's columns takes the nearest column; an element without an
    // entry gets zero for both corrections.
    const int col = std::clamp(anode, 1, tables::Anomalous_Columns) - 1;
    s.Dfp = a ? a->Dfp[col] : 0.0f;
    s.Dfpp = a ? a->Dfpp[col] : 0.0f;
}

// (1x, a, 1x, 13f9.4): the name in upper case, Coeff 1..11, f', f''.
void list_xray(const Species_Slot& s) {
    // Only the listing line is in upper case; the slot keeps the lower-case name that later
    // searches compare with.
    std::string line = " " + upper(s.Name) + " ";
    for (int i = 0; i < 11; ++i) core::put_fixed(line, s.Coeff[static_cast<std::size_t>(i)], 9, 4);
    core::put_fixed(line, s.Dfp, 9, 4);
    core::put_fixed(line, s.Dfpp, 9, 4);
    list(line);
}

// (1x, a, 1x, a, 7f9.4) with an optional tag between key and values.
void list_seven(std::string_view key, std::string_view tag, const float* v) {
    std::string line = " " + std::string(key) + " " + std::string(tag);
    for (int i = 0; i < 7; ++i) core::put_fixed(line, v[i], 9, 4);
    list(line);
}

void not_found(std::string_view head, std::string_view what, std::string_view box) {
    // The same 80-character line goes to the listing and to the messages before the stop. The
    // callers still handle a stop that returns.
    const std::string line = pad(std::string(head) + std::string(what) + " *", 80);
    list(line);
    Write_Message(line);
    Stop_Warning_Box(box, 1);
}

// The registration of one phase: the running slot count and its limit.
struct Registration {
    // Slots are written straight into the pattern's table, but its N_Species changes only when the
    // caller copies c back at the end of a pass.
    Species_Table& t;
    int c = 0;
    // The slot (1-based) whose name equals name among 1..c; 0 none.
    int find(std::string_view name) const {
        // The comparison is exact, case and trailing blanks included, so each pass must search
        // with the same form of name that it stores. Of equal names the lowest slot wins.
        for (int i = 1; i <= c; ++i)
            if (t.Slot[static_cast<std::size_t>(i - 1)].Name == name) return i;
        return 0;
    }
    // Opens slot c + 1 cleared; stops the run beyond N_SPE.
    Species_Slot& open() {
        // The count moves first, so after a call c is the 1-based number of the slot returned, and
        // callers store reg.c as the atom's index.
        ++c;
        if (c > N_SPE) {
            std::string line = " => Maximum number of chemical species: ";
            core::put_int(line, N_SPE, 2);
            Write_Message(line);
            Stop_Warning_Box(" Too many chemical species", 1);
            // Only reached when the stop returns (a test hook): keep the count in range.
            c = N_SPE;
        }
        Species_Slot& s = t.Slot[static_cast<std::size_t>(c - 1)];
        // Clearing matters because the table may still hold a name, a kind or table points from an
        // earlier registration.
        s = Species_Slot{};
        return s;
    }
};

}  // namespace

// Kind 0 is the index set by the X-ray and neutron passes, kind 1 the one set by the magnetic
// pass. The magnitude is a 1-based slot number and a negative sign marks a user-supplied object or
// model; an invalid pattern or kind gives 0.
int Species_Index(const Atom_Entry& atom, int pattern, int kind) noexcept {
    if (pattern < 1 || pattern > NPATT || kind < 0 || kind > 1) return 0;
    return atom.Pattern_Words
        .get()[static_cast<std::size_t>(pattern - 1)][static_cast<std::size_t>(kind)];
}

// Writes the entry that Species_Index reads; an invalid pattern or kind is ignored.
void Set_Species_Index(Atom_Entry& atom, int pattern, int kind, int value) {
    if (pattern < 1 || pattern > NPATT || kind < 0 || kind > 1) return;
    atom.Pattern_Words
        .ref()[static_cast<std::size_t>(pattern - 1)][static_cast<std::size_t>(kind)] = value;
}

// Copies the user's entries into slots 1..n in their given order and sets N_Species to n, so
// species registered before this call no longer count. Built-in coefficients of kind-2 entries are
// filled in afterwards by Prepare_User_Species.
void Load_User_Species(Engine_Job& job, int pattern) {
    if (pattern < 1 || pattern > NPATT) return;
    const Pattern_Control& p = job.state.r.pattern[static_cast<std::size_t>(pattern - 1)];
    Species_Table& t = job.state.r.species[static_cast<std::size_t>(pattern - 1)];
    // The magnitude of Nsc is the number of entries; its sign only selects tables (negative) or
    // coefficients (positive).
    const int n = std::min(std::abs(p.Nsc), N_SPE);
    const bool neutrons = std::abs(p.Job) == 1 || std::abs(p.Job) == 3;
    for (int e = 0; e < n; ++e) {
        const auto ue = static_cast<std::size_t>(e);
        Species_Slot s;
        s.Name = pad(p.Sfac_Name[ue], 4);
        s.Dfp = p.Sfac_Value1[ue];
        s.Dfpp = p.Sfac_Value2[ue];
        s.Kind = p.Sfac_Type[ue];
        // What the reader took after the entry's line: nothing for a kind-2
        // entry (its coefficients come from the built-in table) and for a
        // neutron entry of kind 0 (a scattering length alone); otherwise a
        // table (Nsc < 0) or the nine coefficients a1 b1 .. a4 b4 c, which
        // an X-ray entry of kind 0 gives too.
        const bool nothing_more = s.Kind == 2 || (s.Kind == 0 && neutrons);
        if (nothing_more) {
            // no table, no coefficients
        } else if (p.Nsc < 0) {
            // With a table, Coeff holds the ordinates that go with Tab_X instead of the nine
            // coefficients, and Interpolate_Form_Table reads the pair.
            s.Tab_N = std::clamp(p.Sfac_Point_Count[ue], 0, N_FORM - 1);
            for (int k = 0; k < s.Tab_N; ++k) {
                s.Tab_X[static_cast<std::size_t>(k)] =
                    p.Sfac_Table_X[static_cast<std::size_t>(k)][ue];
                s.Coeff[static_cast<std::size_t>(k)] =
                    p.Sfac_Table_Y[static_cast<std::size_t>(k)][ue];
            }
        } else {
            // The reader's Y table carries the nine coefficients here, indexed by coefficient
            // first and entry second.
            for (int k = 0; k < 9; ++k)
                s.Coeff[static_cast<std::size_t>(k)] =
                    p.Sfac_Table_Y[static_cast<std::size_t>(k)][ue];
            // f(0) and, for the Mott-Bethe form of electrons, Z: the atomic
            // number of the species the name gives (0 for a name the table
            // does not hold).
            s.Coeff[9] = s.Coeff[0] + s.Coeff[2] + s.Coeff[4] + s.Coeff[6] + s.Coeff[8];
            // Only the search key is lowered; the slot keeps the name as the user wrote it.
            if (const tables::Xray_Form_Entry* x = tables::find_xray_form(lower(s.Name)))
                s.Coeff[10] = static_cast<float>(x->Z);
        }
        t.Slot[ue] = s;
    }
    t.N_Species = n;
}

// Loads the user's species of a pattern and completes its X-ray entries of kind 2. Loading has to
// come first, since the completion takes the species name from the slot.
void Prepare_User_Species(Engine_Job& job, int pattern) {
    if (pattern < 1 || pattern > NPATT) return;
    const Pattern_Control& p = job.state.r.pattern[static_cast<std::size_t>(pattern - 1)];
    // Without user species the table stays as it is, its count included.
    if (p.Nsc == 0) return;
    Load_User_Species(job, pattern);
    // Neutron entries are complete once loaded, as their scattering length is already in Dfp.
    if (std::abs(p.Job) == 1 || std::abs(p.Job) == 3) return;
    const int n = std::min(std::abs(p.Nsc), N_SPE);
    for (int e = 1; e <= n; ++e)
        if (p.Sfac_Type[static_cast<std::size_t>(e - 1)] == 2) Get_Xray_Scattering_Coeffs(job, e, pattern);
}

void Get_Xray_Scattering_Coeffs(Engine_Job& job, int Species, int Pattern) {
    if (Species < 1 || Species > N_SPE || Pattern < 1 || Pattern > NPATT) return;
    Species_Slot& s = job.state.r.species[static_cast<std::size_t>(Pattern - 1)]
                          .Slot[static_cast<std::size_t>(Species - 1)];
    // The built-in table is searched with a lower-case, four-character key. The slot keeps this
    // form of the name even when the search fails.
    s.Name = lower(pad(s.Name, 4));
    const tables::Xray_Form_Entry* e = tables::find_xray_form(s.Name);
    if (e == nullptr) {
        not_found(" => Scattering coefficients NOT FOUND for * ", s.Name,
                  " Some scattering coefficients NOT FOUND");
        return;
    }
    // The user's own f' and f'' stay in force; only the name and the coefficients come from the
    // built-in table.
    const float dfp = s.Dfp, dfpp = s.Dfpp;
    fill_xray(s, *e);
    s.Dfp = dfp;
    s.Dfpp = dfpp;
}

// Gives each atom of a phase its species index for the pattern, opening a slot when no registered
// name matches. Phases share one table per pattern, so phase 1 must come first, as it restarts the
// count, and later phases continue from N_Species. X-rays and electrons need one pass; neutrons
// take a nuclear pass, a magnetic pass or both, depending on jbt.
void Set_Scattering_Coefficients(Engine_Job& job, int Pattern, int Phase, int Nat, int Nsc_Abs,
                                 int Anode, int Jtyp_Abs) {
    if (Pattern < 1 || Pattern > NPATT || Phase < 1 || Phase > NPHT) return;
    Engine_State& st = job.state;
    Species_Table& table = st.r.species[static_cast<std::size_t>(Pattern - 1)];
    const int jbt = std::abs(st.r.phase[static_cast<std::size_t>(Phase - 1)].Jbt);
    int offset = 0;
    // The atoms of all phases lie in one array: with 3 and 5 atoms in the first two phases, those
    // of phase 3 start at index 8.
    for (int q = 0; q < Phase - 1; ++q) offset += st.r.phase[static_cast<std::size_t>(q)].Nat;
    // Keeps offset + Nat within NATS. The inner min keeps the upper bound from going negative,
    // which std::clamp does not allow.
    Nat = std::clamp(Nat, 0, NATS - std::min(offset, NATS));
    const int nsc = std::clamp(Nsc_Abs, 0, N_SPE);
    Registration reg{table, Phase == 1 ? 0 : table.N_Species};

    auto atom = [&](int j) -> Atom_Entry& {
        return st.r.atoms[static_cast<std::size_t>(offset + j)];
    };
    // The chemical symbol of the X-ray and neutron passes.
    auto symbol = [&](const Atom_Entry& a) {
        std::string typ = pad(a.Typ, 4);
        // Here the type starts with a letter before the symbol, as in a magnetic key: "MFE3" gives
        // "FE  ", and "MV3 " gives "V3", then "V   " once the digit is blanked.
        if ((jbt == 10 || jbt == 15) && (a.N_t == 1 || a.N_t == 3)) {
            std::string s = typ.substr(1, 2) + "  ";
            if (is_digit(s[1])) s[1] = ' ';
            return s;
        }
        return typ;
    };
    // The first two characters of a label, a digit in the second place blank.
    auto label_symbol = [](const Atom_Entry& a, bool blank_digit) {
        std::string s = pad(a.Atom, 2);
        if (blank_digit && is_digit(s[1])) s[1] = ' ';
        return pad(s, 4);
    };

    list(" => Scattering coefficients from internal table");
    list("");
    const bool neutrons = Jtyp_Abs == 1 || Jtyp_Abs == 3;
    if (!neutrons) {
        const bool electrons = Jtyp_Abs == 4;
        list("");
        list(" => X-ray scattering coeff. (A1, B1, A2,...C, f(0), Z, Dfp,Dfpp)");
        list("");
        if (electrons) {
            list(
                "    These coefficients are used together with the Mott-Bethe formula { fe(s) = "
                "0.023934 * (Z-fx(s))/s^2 } ");
            list("    for calculating Electron Diffraction Scattering Factors.");
            list(
                "    The coefficients {a(i), b(i)} below correspond to the calculation of fx(s)= "
                "Sum{a(i)exp(-b(i)*s^2)}+c  ");
            list("");
        }
        for (int j = 0; j < Nat; ++j) {
            // Keeps slots 1..nsc for the user's species: the search sees them and new ones open
            // behind them. With nsc = 2 in phase 1, c goes from 0 to 2 and the first built-in
            // species takes slot 3.
            reg.c = std::max(reg.c, nsc);
            Atom_Entry& a = atom(j);
            const std::string key = lower(symbol(a));
            // Searching the registered slots first gives the user's species precedence over the
            // built-in table and lists a species shared by several atoms only once.
            if (int s = reg.find(key); s > 0) {
                Set_Species_Index(a, Pattern, 0, s);
                continue;
            }
            if (const tables::Xray_Form_Entry* e = tables::find_xray_form(key)) {
                Species_Slot& s = reg.open();
                fill_xray(s, *e);
                // Electron scattering uses no X-ray anomalous terms, so only the X-ray case looks
                // them up.
                if (electrons)
                    s.Dfp = s.Dfpp = 0.0f;
                else
                    anomalous(s, e->Z, Anode);
                Set_Species_Index(a, Pattern, 0, reg.c);
                list_xray(s);
                continue;
            }
            // Tried only after both symbol searches fail. An object's type names its model, so its
            // chemical species has to come from the atom's label.
            if (const int m = form_model(a.Typ, 1, 8); m > 0) {
                const std::string chem = lower(label_symbol(a, false));
                int slot = reg.find(chem);
                bool known = slot > 0;
                if (!known) {
                    Species_Slot& s = reg.open();
                    // This value lasts only when the label names no tabulated element; otherwise
                    // anomalous() replaces it just below.
                    s.Dfp = 1.0f;
                    if (const tables::Xray_Form_Entry* e = tables::find_xray_form(chem)) {
                        fill_xray(s, *e);
                        anomalous(s, e->Z, Anode);
                        known = true;
                    }
                    slot = reg.c;
                }
                // The minus sign is what makes the structure-factor kernel treat the atom as an
                // object and call the object form factor.
                Set_Species_Index(a, Pattern, 0, -slot);
                list(" " + std::string(Form_Model_Names[static_cast<std::size_t>(m - 1)]) + " " +
                     "  Form-factor of an user-supplied object");
                if (known) {
                    list(" => X-ray chemical Species form-factor associated to the object:");
                    list_xray(table.Slot[static_cast<std::size_t>(slot - 1)]);
                }
                continue;
            }
            // If the stop returns, the atom keeps the index it had and the loop goes on with the
            // next one.
            not_found(" => Scattering coefficients NOT FOUND for * ", pad(a.Typ, 4),
                      " Some scattering coefficients NOT FOUND");
        }
        // Publishes the count, from which the next phase continues.
        table.N_Species = reg.c;
        return;
    }

    // Phases with jbt 1 or 5 have no nuclear pass and go straight to the magnetic form factors.
    if (jbt != 1 && jbt != 5) {
        list(" => Scattering lengths:");
        list("");
        for (int j = 0; j < Nat; ++j) {
            reg.c = std::max(reg.c, nsc);
            Atom_Entry& a = atom(j);
            // The symbol keeps its case here and is stored that way, so "Fe" and "FE" get separate
            // slots although both find the same element.
            const std::string sym = symbol(a);
            if (int s = reg.find(sym); s > 0) {
                Set_Species_Index(a, Pattern, 0, s);
                continue;
            }
            // Two characters are enough for the element: "Fe3+" is looked up as "FE", while the
            // slot keeps the full name.
            if (const tables::Element_Info* e = tables::find_element(upper(sym.substr(0, 2)))) {
                Species_Slot& s = reg.open();
                // In a neutron slot Dfp holds the scattering length, not an anomalous correction.
                s.Dfp = e->Scattering_Length;
                s.Name = sym;
                Set_Species_Index(a, Pattern, 0, reg.c);
                std::string line = " " + s.Name + " ";
                core::put_fixed(line, s.Dfp, 8, 4);
                list(line);
                continue;
            }
            // Models 1 to 8 are objects and 9 to 15 are refinable magnetic form factors. Both get
            // a negative index here, tied to the element named by the label.
            if (const int m = form_model(a.Typ, 1, 15); m > 0) {
                // A digit in the second place is blanked so that the label "O1" finds "O" and
                // "Fe1" finds "FE".
                const std::string chem = upper(label_symbol(a, true));
                int slot = reg.find(chem);
                bool known = slot > 0;
                if (!known) {
                    Species_Slot& s = reg.open();
                    if (const tables::Element_Info* e = tables::find_element(chem.substr(0, 2))) {
                        s.Dfp = e->Scattering_Length;
                        s.Name = pad(e->symbol(), 4);
                        known = true;
                    }
                    slot = reg.c;
                }
                Set_Species_Index(a, Pattern, 0, -slot);
                const bool object = m <= 8;
                list(" " + pad(a.Atom, 6) + "   " +
                     std::string(Form_Model_Names[static_cast<std::size_t>(m - 1)]) + " " +
                     (object ? "  Form-factor of an user-supplied object"
                             : "  User-supplied Refinable Magnetic Form-factor  "));
                if (known) {
                    const Species_Slot& s = table.Slot[static_cast<std::size_t>(slot - 1)];
                    std::string line =
                        object ? " => Fermi length of the Chemical Species of the object: "
                               : " => Associated Fermi length: ";
                    line += s.Name + " ";
                    core::put_fixed(line, s.Dfp, 9, 4);
                    list(line);
                }
                continue;
            }
            not_found(" => Scattering length NOT FOUND for *", sym,
                      " Some scattering length NOT FOUND");
        }
        // Only jbt 10 and 15 go on to the magnetic pass, which continues with the same running
        // count so that its slots follow the nuclear ones.
        if (jbt != 10 && jbt != 15) {
            table.N_Species = reg.c;
            return;
        }
    }

    // Magnetic form factors.
    list("");
    list(" => Magnetic form-factor coeff. (A,a,B,b,C,c,D)");
    list("");
    for (int j = 0; j < Nat; ++j) {
        reg.c = std::max(reg.c, nsc);
        Atom_Entry& a = atom(j);
        const std::string key = pad(a.Typ, 4);
        // The key is the full type. In a phase with both passes, an atom whose type was registered
        // as a nuclear species already matches here, and no magnetic search is made for it.
        if (int s = reg.find(key); s > 0) {
            Set_Species_Index(a, Pattern, 1, s);
            continue;
        }
        // Row numbers from the search are 1-based, with 0 for no match, hence the e - 1 below.
        if (const int e = tables::find_magnetic_j0_row(key); e > 0) {
            Species_Slot& s = reg.open();
            s.Name = key;
            std::copy_n(tables::Magnetic_J0_Table[e - 1].Coeff, 7, s.Coeff.begin());
            Set_Species_Index(a, Pattern, 1, reg.c);
            list_seven(key, "", s.Coeff.data());
            continue;
        }
        const int m = form_model(key, 9, 15);
        // These atoms take no slot, and their kind-1 index is left unchanged.
        if (m > 9) continue;  // models computed from the atom's own parameters
        if (m == 9) {
            // The ion is read from the label, with the charge digit after the symbol: "Fe3" gives
            // "MFE3" and "V3" gives "MV3 ".
            const std::string label = pad(a.Atom, 6);
            const std::string mkey = upper(is_digit(label[1]) ? "M" + label.substr(0, 2) + " "
                                                              : "M" + label.substr(0, 3));
            // A later atom of the same ion shares the slot; the minus sign still marks the
            // user-supplied model.
            if (int s = reg.find(mkey); s > 0) {
                Set_Species_Index(a, Pattern, 1, -s);
                list(" => Spin component of the magnetic moment <j0> :");
                list_seven(mkey, "", table.Slot[static_cast<std::size_t>(s - 1)].Coeff.data());
                continue;
            }
            if (const int e = tables::find_magnetic_j0_row(mkey); e > 0) {
                Species_Slot& s = reg.open();
                s.Name = mkey;
                // Coeff is filled in blocks of seven: <j0> from 0, <j2> from 7, <j4> from 14 and
                // <j6> from 21. A block without a row stays as open() left it.
                std::copy_n(tables::Magnetic_J0_Table[e - 1].Coeff, 7, s.Coeff.begin());
                // The <j2>, <j4> and <j6> rows that belong to this <j0> row
                // (none for the rows past the ions that have them).
                const tables::Magnetic_Integral_Rows rows = tables::magnetic_integral_rows(e);
                if (rows.j2_row > 0)
                    std::copy_n(tables::Magnetic_J2_Table[rows.j2_row - 1].Coeff, 7,
                                s.Coeff.begin() + 7);
                if (rows.j4_row > 0)
                    std::copy_n(tables::Magnetic_J4_Table[rows.j4_row - 1].Coeff, 7,
                                s.Coeff.begin() + 14);
                if (rows.j6_row > 0)
                    std::copy_n(tables::Magnetic_J6_Table[rows.j6_row - 1].Coeff, 7,
                                s.Coeff.begin() + 21);
                Set_Species_Index(a, Pattern, 1, -reg.c);
                list(" MPOL   Magnetic Form-factor of an user-supplied object");
                list_seven(mkey, "<j0>: ", s.Coeff.data());
                if (rows.j2_row > 0) list_seven(mkey, "<j2>: ", s.Coeff.data() + 7);
                if (rows.j4_row > 0) list_seven(mkey, "<j4>: ", s.Coeff.data() + 14);
                if (rows.j6_row > 0) list_seven(mkey, "<j6>: ", s.Coeff.data() + 21);
                continue;
            }
        }
        // Reached when the type is neither a registered name, a tabulated ion nor a model from 9
        // to 15, or when model 9 has a label that names no tabulated ion.
        not_found(" => Scattering coefficients NOT FOUND for * ", key,
                  " Some scattering coefficients NOT FOUND");
    }
    table.N_Species = reg.c;
}

// Interpolates linearly in a species' table, whose X values must ascend. F is left untouched for
// an invalid species or an empty table, so the caller should give it a value beforehand.
void Interpolate_Form_Table(const Species_Table& table, float X, int Species, float& F) noexcept {
    if (Species < 1 || Species > N_SPE) return;
    const Species_Slot& s = table.Slot[static_cast<std::size_t>(Species - 1)];
    const int n = std::min(s.Tab_N, N_FORM);
    if (n < 1) return;
    // Outside the table the end values are held constant; nothing is extrapolated.
    if (X <= s.Tab_X[0]) {
        F = s.Coeff[0];
        return;
    }
    if (X >= s.Tab_X[static_cast<std::size_t>(n - 1)]) {
        F = s.Coeff[static_cast<std::size_t>(n - 1)];
        return;
    }
    for (int k = 0; k + 1 < n; ++k) {
        const float x0 = s.Tab_X[static_cast<std::size_t>(k)],
                    x1 = s.Tab_X[static_cast<std::size_t>(k + 1)];
        // The half-open test implies x1 > x0, so the division below cannot be by zero, and two
        // points with equal X are passed over.
        if (x0 <= X && X < x1) {
            const float y0 = s.Coeff[static_cast<std::size_t>(k)],
                        y1 = s.Coeff[static_cast<std::size_t>(k + 1)];
            // Between (0.1, 10) and (0.2, 8), X = 0.15 gives 10 + 0.05 * (-2) / 0.1 = 9.
            F = y0 + (X - x0) * (y1 - y0) / (x1 - x0);
            return;
        }
    }
}

}  // namespace kestrel::engine
