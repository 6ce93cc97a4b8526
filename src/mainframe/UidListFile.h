#pragma once

#include <string>
#include <vector>

class StudyInfo;

/// The UID-list files (".uidl") of the target study list: a line per study, "UID,ID NAME
/// DATETIME MODALITY" and CR LF. Only the text before the first "," is read back (the whole
/// line without one); the rest is for people.
namespace uidlist {

/// One study's line, its line end included; values unmasked.
std::string lineOf(const StudyInfo& study);

/// Replaces the file with the studies' lines through a temporary file and a rename (mode
/// 0600 for a new file); false with the reason when it failed, the old file then untouched.
bool write(const std::string& path, const std::vector<const StudyInfo*>& studies, std::string& error);

/// The Study Instance UIDs of the file in order, an empty line an empty UID (a last line end
/// makes no entry); false when it cannot be read: not a regular file (a FIFO is not waited
/// for), over 16 MiB, or held by a writer.
bool read(const std::string& path, std::vector<std::string>& uids);

} // namespace uidlist
