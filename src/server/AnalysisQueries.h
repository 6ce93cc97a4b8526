#pragma once

// Results other programs leave on the image server: which images carry valid stored
// annotations, and the fat-analysis results of an image.

#include <string>
#include <vector>

class FatInfo;
class StudyInfo;
class ZubRequester;

/// "<SOP Instance UID>,<frame>" of each image of the study with valid annotations; false,
/// silently, without a study, its requester, or when the request fails.
bool selectValidAnnotations(StudyInfo* study, std::vector<std::string>& target);
/// The fat-analysis results of the image, appended; the records are the caller's.
bool selectFatInfo(ZubRequester* requester, std::vector<FatInfo*>& target, const std::string& sopInstanceUid);
