// SPDX-License-Identifier: GPL-3.0-or-later
// The file names of a control file (its data files and every other file it
// names): where a name's extension starts, the control file's folder
// against which a relative name is resolved, the path that opens a named
// file, and the name the writer gives a file so that the control file reads
// it back from any current directory. Depends on lib/core.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrel::engine {

// The position of the "." that starts the extension of a file name: the
// last "." after the last path separator (a "." in a folder name, as in
// "../job/pbso4" or "run.1/x", starts none); npos when the name has none.
std::size_t Data_Extension_Dot(std::string_view name) noexcept;

// The folder of a control code or file name, with its closing separator;
// empty for a name without folder.
std::string Control_File_Folder(std::string_view control_code);

// A relative name of the control file as a path from the current
// directory: joined to the control file's folder (the name itself when it is
// absolute or the control file has no folder).
std::string Beside_Control_File(std::string_view name, std::string_view control_code);

// The path from the current directory that opens a file the control file
// of control_code names (a data, resolution, intensity, profile-intensity,
// reflection or background-profile file), with suffix appended to the name
// for the look-up (".bac" after a background-profile code): a relative name
// is the control file's neighbour first, then a file of the current
// directory. A path into the control file's folder is relative to the
// current directory whenever one exists (a program that works in an
// absolute folder names the file from there), so that the writer names it
// from the control file's folder. The path is returned without the suffix;
// empty when the file is in neither place (or the name is empty).
std::string Find_Named_File(std::string_view name, std::string_view control_code, std::string_view suffix = {});

// A data file as the control file names it: a name with an extension is
// that file; one without is looked for with ".dat", then with ".int". The
// path Find_Named_File gives for it, without the extension, and the
// extension (".int" for a name without one when neither file is found);
// the path is empty when the file is in neither place.
struct Found_Data_File {
    std::string path;
    std::string extension;
};
Found_Data_File Find_Data_File(std::string_view name, std::string_view control_code);

// The path that Find_Named_File gives, or, for a file that exists in
// neither place, the path beside the control file (where it is looked for
// first, and where a file the job writes under that name goes).
std::string Named_File_Path(std::string_view name, std::string_view control_code, std::string_view suffix = {});

// The name the control file of control_code holds for the file at path (a
// path from the current directory): the bare name of a file beside it, a
// name relative to its folder for any other, or the absolute path when no
// relative one exists. An absolute path is kept as it is.
std::string Name_From_Control_Folder(std::string_view path, std::string_view control_code);

// The name the writer writes for a file the job holds (trimmed): the
// refinement programs hold paths from the current directory, written from
// the control file's folder; the editor holds the names as its file gave
// them (or as its Save As named them from the new folder), written as they
// are. An absolute path the refinement programs hold is kept as it is when
// keep_absolute is set (the control file named it so); otherwise it is
// written from the control file's folder too, so that a copied folder names
// its own file.
std::string Name_To_Write(std::string_view held, std::string_view control_code, bool keep_absolute = true);

}  // namespace kestrel::engine
