#pragma once

#include <memory>
#include <vector>

#include "appbase/KyApp.h"

class DicomWeb;
class IniFile;
class LocalDB;
class SCPInfoList;

/// The DICOMweb servers a study search may ask, in configuration order.
using DicomWebList = std::vector<std::unique_ptr<DicomWeb>>;

/// The client's application object: the light edition of the stand-alone application. Besides
/// what every program of the family holds (KyApp), it owns the sources a study search may ask
/// beyond the image servers and the user's settings. A source that the settings do not name
/// stays absent (null), and every reader treats it as a source that is not searched.
class KyClientApp : public KyApp {
public:
    KyClientApp();
    ~KyClientApp() override;

    /// The local study database; null when absent.
    LocalDB* getLocalDb() const { return m_localDb.get(); }
    /// The DICOM peer list; null when absent.
    SCPInfoList* getDicomServers() const { return m_dicomServers.get(); }
    /// The DICOMweb server list; null when absent.
    const DicomWebList* getQidoServers() const { return m_qidoServers.get(); }
    /// The start-up hands each source over once it has made it from the settings.
    void setLocalDb(std::unique_ptr<LocalDB> localDb);
    void setDicomServers(std::unique_ptr<SCPInfoList> servers);
    void setQidoServers(std::unique_ptr<DicomWebList> servers);

    /// The user's settings; null until they are loaded.
    IniFile* getUserIni() const { return m_userIni.get(); }
    void setUserIni(std::unique_ptr<IniFile> userIni);

    /// Whether the main image server's study table has "Requesting_Physician" and
    /// "Institution_Name": asked of the server when there is a main requester, else false.
    void checkServerColumns();
    bool hasRequestingPhysician() const { return m_hasRequestingPhysician; }
    bool hasInstitutionName() const { return m_hasInstitutionName; }

private:
    std::unique_ptr<LocalDB> m_localDb;
    std::unique_ptr<SCPInfoList> m_dicomServers;
    std::unique_ptr<DicomWebList> m_qidoServers;
    std::unique_ptr<IniFile> m_userIni;
    bool m_hasRequestingPhysician = false;
    bool m_hasInstitutionName = false;
};
