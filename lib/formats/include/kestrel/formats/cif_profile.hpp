// SPDX-License-Identifier: GPL-3.0-or-later
// The skeleton of a CIF powder-profile block ("data_profile"): an empty loop
// of the point-by-point items with one row of "?" and the character-set test
// lines, a template for the user to complete. Depends on lib/core.
#pragma once

#include <string_view>

namespace kestrel::formats {

// Writes the 18-line template to file_name (trailing blanks ignored); block
// number 0 writes "?" as the block identifier, any other number as i3. A unit
// already connected to the file is closed and reused, otherwise unit 61. The
// file replaces an old one only when complete. Returns the I/O status of the
// unit table (0 on success); the error pairs are not touched.
int Write_Cif_Powder_Profile(std::string_view file_name, int block_number);

}  // namespace kestrel::formats
