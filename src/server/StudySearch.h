#pragma once

// The study search of the image server: each operation sends a study template to "sqlminus"
// (or "sqlminus_common" in the common-database mode) and reads the rows into studies. They
// answer false on failure and say so in a message box (948 without a requester, 953 and the
// failure's text when the request fails).

#include <string>
#include <vector>

class StudyInfo;
class StudyInfoList;
class ZubRequester;

/// Searches the server: the studies found are appended to the list; with a ThinSlice server,
/// those it also holds are marked. The leading condition goes in front of the WHERE text.
bool selectStudy(ZubRequester* requester, StudyInfoList* target, const std::string& where,
                 const std::string& leadingCondition);
/// The number of studies the search would find.
bool selectStudyCount(ZubRequester* requester, int& count, const std::string& where,
                      const std::string& leadingCondition);
/// The study of that Study Instance UID, appended when found.
bool selectStudyByUID(ZubRequester* requester, StudyInfoList* target, const std::string& uid);
/// The studies of the UIDs, appended when found; an empty list answers false without a box.
bool selectStudiesByUIDs(ZubRequester* requester, StudyInfoList* target, std::vector<std::string> uids);
/// Reads the study again, by its UID or else its exam ID; true when exactly one row came.
bool refreshStudy(ZubRequester* requester, StudyInfo* study);
/// The texts between single quotes, joined by the separator.
std::string joinQuoted(const std::vector<std::string>& texts, const std::string& separator);
