#pragma once

#include <string>

class LogWriter;

/// Checks of the outside values (UIDs from rows, "index.xml" and judgement files; patient IDs
/// and visits) that name folders and files of the local store, its backups and its exports,
/// before anything is deleted, copied or written there.
namespace storepaths {

/// A DICOM UID: at most 64 characters of digits and single dots, no empty component, no
/// leading zero in a component of more than one digit.
bool isValidUid(const std::string& uid);

/// A patient ID or visit as one part of a file name: util::toSafeFileName with "_", and
/// nothing when that gives "", "." or "..".
bool toSafeNamePart(const std::string& text, std::string& out);

/// True when path, with symbolic links followed as far as it exists, lies strictly below
/// root (resolved the same way). A root that does not exist holds nothing.
bool liesUnder(const std::string& path, const std::string& root);

} // namespace storepaths
