#pragma once

// Patient links of the image server: the patient IDs of one person grouped under a link group
// ID, the linked patients, and the studies of every patient of a group. Only selectRefPatients
// takes part in the common-database mode and shows message boxes; the others fail silently.

#include <string>
#include <vector>

class PatientInfoList;
class PatientRefInfo;
class StudyInfoList;
class ZubRequester;

bool selectRefPatients(ZubRequester* requester, PatientInfoList* target, const std::string& where);
/// The links of one patient (at one hospital when the code is given); the pairs are the caller's.
bool selectPatientRefInfo(ZubRequester* requester, std::vector<PatientRefInfo*>& target,
                          const std::string& patientId, const std::string& hospitalCode);
bool selectPatientRefInfoAll(ZubRequester* requester, std::vector<PatientRefInfo*>& target);
/// The patient IDs of a link group.
bool selectRefPatientID(ZubRequester* requester, std::vector<std::string>& target,
                        const std::string& groupId);
bool selectRefPatientIDWithHospitalCode(ZubRequester* requester, std::vector<std::string>& target,
                                        const std::string& groupId, const std::string& hospitalId);
/// The patient IDs linked to any of the listed ones.
bool selectRefPatientIDWithPatientIDList(ZubRequester* requester, const std::vector<std::string>& patientIds,
                                         const std::string& extraWhere, std::vector<std::string>& target);
/// Searches the search server for the studies of every patient of the group (looked up on the
/// link server) and merges them into the target; false only when the lookup failed.
bool searchRefPatientStudies(ZubRequester* linkRequester, ZubRequester* searchRequester,
                             StudyInfoList* target, const std::string& where,
                             const std::string& leadingCondition, const std::string& hospitalId,
                             const std::string& groupId);
