#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BoundValues;
class DBManager;
class DBResultReader;
class ImageInfo;
class LogWriter;
class SeriesInfo;
class StudyInfo;
class StudyInfoList;
class StudyXmlFile;

/// The local study database: its connection, the folder tree of the local store, and the
/// searches that turn its rows into study, series and image records. Every statement runs
/// under one lock; the operations answer a bool and log their failures instead of throwing.
class LocalDB {
public:
    /// database may be null (then nothing can be used); logWriter may be null (nothing is
    /// logged).
    LocalDB(std::unique_ptr<DBManager> database, LogWriter* logWriter);
    virtual ~LocalDB();
    LocalDB(const LocalDB&) = delete;
    LocalDB& operator=(const LocalDB&) = delete;

    /// The column names of the local tables as the schema spells them; a LocalDB registers them
    /// so that rows read by name carry them on every database.
    static const std::vector<std::string>& schemaColumns();

    // Connection and store.
    /// Whether the database can be used: runs the initial statement when one is set and
    /// reconnects when it fails, at most kReconnectRounds times; false without a database or
    /// when no reconnect makes the statement run.
    bool checkConnection();
    static constexpr int kReconnectRounds = 3;
    /// The study's folder in the store ("<root>YYYY.MM/DD/<uid>/" for an 8-digit create date,
    /// "<root><uid>/" otherwise), with the suffix (a file name) appended; the root alone for an
    /// empty uid.
    void getStudyFolder(std::string& out, const std::string& uid, const std::string& createDate,
                        const std::string& suffix) const;
    /// Of the current and the candidate modality, the one the preference list names first; the
    /// current one when it names neither.
    void chooseModality(std::string& out, const std::string& current, const std::string& candidate) const;
    /// Forgets the study the last registration worked on.
    void resetRegistrationCache();

    // Builders of the studies XML import: each reads the element named by the column below
    // the node and extends an INSERT (columns, values) or UPDATE (assignments) text.
    /// The text of the element at the dotted path (first match at each level); false and
    /// out untouched when there is none.
    bool getChildText(std::string& out, const boost::property_tree::ptree& node, const std::string& path);
    void appendInsertText(std::string& columns, std::string& values, const boost::property_tree::ptree& node,
                          const std::string& column, bool last);
    void appendInsertInt(std::string& columns, std::string& values, const boost::property_tree::ptree& node,
                         const std::string& column, bool last);
    void appendInsertReal(std::string& columns, std::string& values, const boost::property_tree::ptree& node,
                          const std::string& column, bool last);
    void appendUpdateText(std::string& assignments, const boost::property_tree::ptree& node,
                          const std::string& column, bool last);
    void appendUpdateInt(std::string& assignments, const boost::property_tree::ptree& node,
                         const std::string& column, bool last);
    void appendUpdateReal(std::string& assignments, const boost::property_tree::ptree& node,
                          const std::string& column, bool last);

    // Searches.
    /// Appends one study (source kind 2) per LocalStudy row matching the condition (SQL over
    /// LocalStudy built by our own condition builders, its values escaped; empty for none),
    /// restricted to the requesting services and AE titles when they are set. firstOnly: the
    /// earliest entered study alone. False when the database cannot be used or the statement
    /// fails; the studies of rows read before a failure stay in the list.
    bool searchStudy(StudyInfoList* list, const std::string& where, bool firstOnly);
    /// The statement of the study search.
    std::string makeStudySQL(const std::string& where, bool firstOnly) const;
    bool searchStudyByUID(StudyInfoList* list, const std::string& uid);
    /// False for no UID; one UID searches as searchStudyByUID, more as one IN list.
    bool searchStudiesByUIDs(StudyInfoList* list, std::vector<std::string> uids);
    /// Reads the study again by its UID and overwrites the record (without series); false and
    /// the record untouched unless exactly one row came back.
    bool refreshStudy(StudyInfo* study);
    /// Appends the study's series and images (only the series / the SOP class when given),
    /// each image pointing at its file in the store; with expandFrames a multi-frame image is
    /// followed by one record per further frame. A study with merged studies gets copies of
    /// their series instead, in merge order.
    bool searchSeriesImage(StudyInfo* study, bool expandFrames, const std::string& seriesUid,
                           const std::string& sopClassUid);
    /// The statement of the image search.
    std::string makeSeriesImageSQL(const StudyInfo* study, const std::string& seriesUid,
                                   const std::string& sopClassUid) const;
    /// The SELECT list and FROM clause of the study search.
    static const char* const kStudySelect;
    /// The SELECT list of the image search up to its final constant.
    static const char* const kSeriesImageSelect;

    // Studies XML export and import. Study UIDs name folders: a UID that is no valid UID, or
    // a folder that would lie outside its root, skips that study with a logged error.
    /// Writes the study (all studies for an empty uid) as "<LocalStudy>" elements with their
    /// "<LocalImage>" elements, and copies each study's folder to "<folder>dicom/<uid>/".
    /// False when a query or a copy fails, or the given study is not there.
    bool exportStudyXml(StudyXmlFile& file, const std::string& folder, const std::string& uid);
    /// The complete file of all studies at path (and their folders beside it); nothing is left
    /// at path when it fails.
    bool exportAllStudiesXml(const std::string& path);
    /// Copies each study's folder from "<folder of path>dicom/<uid>/" into the store, then
    /// inserts (or, for a key already there, updates) its LocalStudy and LocalImage rows in
    /// one transaction per study. False at the first failure; earlier studies stay.
    bool importStudiesXml(const std::string& path);

    // Judgement results ("VeltoJudge", one INI file per study, one CSV file per patient and
    // visit). Folders end with a separator.
    /// Empties the verdicts, comment and date of the study's row; visit, cycle and marker stay.
    bool clearJudgement(const std::string& uid);
    /// Writes "<exportFolder><uid>.ini" per judged study (all for an empty uid): the study's
    /// file of the root folder with the TARGET and JUDGE keys set from the row, and copies the
    /// study's CSV file along. False when a query or a save fails, or the study has no row.
    bool exportJudgement(const std::string& exportFolder, const std::string& rootFolder,
                         const std::string& csvFolder, const std::string& uid);
    /// Records each "*.ini" of the judgement folder through "Velto_Regist ", then copies it
    /// into the root folder and its CSV file into the CSV folder (none when that is empty).
    /// Files without a patient ID, a valid study UID or a visit are skipped; false when a call
    /// fails.
    bool importJudgement(const std::string& judgeFolder, const std::string& rootFolder,
                         const std::string& csvFolder);

    // Rows of registered objects. The caller holds the lock. Both answer false when the row
    // could not be written; a row that is already there counts as written, except for an image
    // with failOnDuplicate.
    /// One LocalStudy row from the study record.
    bool insertStudy(StudyInfo* study);
    /// One LocalImage row from the image record and the study that owns it.
    bool insertImage(ImageInfo* image, bool failOnDuplicate);
    /// The column lists of the two INSERT statements.
    static const char* const kInsertStudyColumns;
    static const char* const kInsertImageColumns;

    // Members.
    DBManager* getDatabase() const { return m_database.get(); }
    LogWriter* getLogWriter() const { return m_logWriter; }
    /// Folder roots end with a separator ("/" is added when missing).
    const std::string& getStoreRoot() const { return m_storeRoot; }
    void setStoreRoot(const std::string& root);
    const std::string& getBackupRoot() const { return m_backupRoot; }
    void setBackupRoot(const std::string& root);
    bool getKeepDeletedFiles() const { return m_keepDeletedFiles; }
    void setKeepDeletedFiles(bool keep) { m_keepDeletedFiles = keep; }
    /// The statement the connection check runs first; empty switches it off.
    void setInitialStatement(bool use, const std::string& statement);
    int getRetryCount() const { return m_retryCount; }
    int getRetryWaitMs() const { return m_retryWaitMs; }
    void setRetries(int count, int waitMs);
    const std::vector<std::string>& getModalityPreference() const { return m_modalityPreference; }
    void setModalityPreference(std::vector<std::string> modalities) {
        m_modalityPreference = std::move(modalities);
    }
    void setRequestingServices(std::vector<std::string> services) {
        m_requestingServices = std::move(services);
    }
    void setAETitles(std::vector<std::string> aeTitles) { m_aeTitles = std::move(aeTitles); }
    /// 1 orders series and image numbers as int, anything else as bigint.
    int getIntCastKind() const { return m_intCastKind; }
    void setIntCastKind(int kind) { m_intCastKind = kind; }
    /// The name under which the database shows as a study source.
    const std::string& getDisplayName() const { return m_displayName; }
    void setDisplayName(const std::string& name) { m_displayName = name; }
    const std::string& getRememberedStudyUid() const { return m_rememberedStudyUid; }
    const std::string& getRememberedStudyValue() const { return m_rememberedStudyValue; }
    void rememberStudy(const std::string& uid, const std::string& value);
    const std::optional<std::string>& getLastChildText() const { return m_childText; }
    /// Serialises the statements on the database.
    std::recursive_mutex& getLock() { return m_lock; }

private:
    void log(int level, const std::string& text) const;
    /// The study's folder in the store (no suffix) when uid is a valid UID and the folder lies
    /// below the store root (or the root does not exist, so nothing is there); otherwise a
    /// logged error and false.
    bool studyFolderOf(std::string& out, const std::string& uid, const std::string& createDate);
    /// Whether path lies below root, symbolic links followed; a logged error when not.
    bool isUnder(const std::string& path, const std::string& root);
    bool importStudy(const std::string& folder, const boost::property_tree::ptree& study);
    void importStudyRows(const std::string& uid, const boost::property_tree::ptree& study);
    /// Runs the INSERT and, when the key is there already, the UPDATE instead.
    void insertOrUpdate(const std::string& insert, const std::string& update);
    bool exportJudgementRow(const std::string& exportFolder, const std::string& rootFolder,
                            const std::string& csvFolder, const std::vector<std::string>& row);
    bool importJudgementFile(const std::string& judgeFolder, const std::string& name,
                             const std::string& rootFolder, const std::string& csvFolder);
    /// Copies "<patient ID>_<visit>.csv" (both made safe file-name parts) between the folders
    /// when it exists; nothing when a folder is empty.
    void copyJudgementCsv(const std::string& fromFolder, const std::string& toFolder,
                          const std::string& patientId, const std::string& visit);
    /// Runs a query of the exports (3 retries, 1000 ms apart); a logged error and false when
    /// it fails.
    bool exportQuery(const std::string& sql, DBResultReader& reader);
    bool exportStudy(StudyXmlFile& file, const std::string& folder,
                     const std::map<std::string, std::string>& study);
    /// " AND "-joins "column IN('a','b')" of the non-empty values to the condition.
    static void appendInFilter(std::string& condition, const char* column,
                               const std::vector<std::string>& values);
    /// Runs "columns) VALUES (?,...)" with the values bound; duplicateIsDone answers a
    /// duplicate key.
    bool insertRow(const char* columns, const BoundValues& values, bool duplicateIsDone);
    static void appendInsert(std::string& columns, std::string& values, const std::string& column,
                             const std::string& value, bool last);
    static void appendUpdate(std::string& assignments, const std::string& column, const std::string& value,
                             bool last);

    std::unique_ptr<DBManager> m_database;
    LogWriter* m_logWriter;
    std::string m_storeRoot;
    std::string m_backupRoot;
    bool m_keepDeletedFiles = false;
    bool m_useInitialStatement = false;
    std::string m_initialStatement;
    int m_retryCount = 3;
    int m_retryWaitMs = 1000;
    std::string m_rememberedStudyUid;
    std::string m_rememberedStudyValue;
    std::recursive_mutex m_lock;
    std::vector<std::string> m_modalityPreference;
    std::optional<std::string> m_childText;
    std::vector<std::string> m_requestingServices;
    std::vector<std::string> m_aeTitles;
    int m_intCastKind = 0;
    std::string m_displayName;
};
