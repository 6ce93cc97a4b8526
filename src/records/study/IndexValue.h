#pragma once

#include <string>
#include <string_view>

namespace records {

/// Appends the text as one field of a media index line (a study's line or an image's): every
/// comma written as "^c^" and every line break (CR LF, LF or CR) as "^n^", so that it stays one
/// field of one line for every reader of the index, which may end a line at either byte.
void appendIndexValue(std::string& out, std::string_view text);

} // namespace records
