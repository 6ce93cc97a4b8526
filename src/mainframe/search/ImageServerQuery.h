#pragma once

#include <string>
#include <vector>

class StudyInfoList;
struct SearchRequest;
class ZubRequester;
struct SearchRun;

/// What an image server is asked with: its WHERE text, the same text without the patient-ID
/// clause (for the studies of linked patients) and the typed patient IDs.
struct ImageServerQuery {
    std::string where;
    std::string secondWhere;
    std::vector<std::string> patientIds;
};

/// Writes the server's query from the request: each text that can be written replaces its
/// old one, and the patient IDs always do. True when the WHERE text was written.
bool writeImageServerQuery(const SearchRequest& request, ZubRequester& server, ImageServerQuery& query);

/// The typed patient IDs brought to the target length: shorter ones get leading zeros, and
/// with cutting longer ones keep their last characters. Nothing is cut unless the length is
/// above 0, so that no ID becomes empty before the link lookup.
std::vector<std::string> normalisePatientIds(std::vector<std::string> ids, int targetLength, bool cut);

/// The scenes of the list's image-server studies, when the run asks for them.
void loadServerScenes(const SearchRun& run, ZubRequester& requester, StudyInfoList& list);
