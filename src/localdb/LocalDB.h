#pragma once

#include <boost/property_tree/ptree_fwd.hpp>

#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BoundValues;
class DBManager;
class DBResultReader;
struct DicomTag;
class ImageInfo;
class LogWriter;
class SeriesInfo;
class SFDicomFile;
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
    /// Whether the database can be used: makes the connection when it was left to the first
    /// use (false, logged, when it cannot be made), runs the initial statement when one is set and
    /// reconnects when it fails, at most kReconnectRounds times; false without a database or
    /// when no reconnect makes the statement run.
    bool checkConnection();
    static constexpr int kReconnectRounds = 3;
    /// Widths in bytes of the LocalStudy columns that registration writes past its INSERT (a
    /// text cut to them fits the column in a byte-counting database and in PostgreSQL, which
    /// counts characters).
    static constexpr int kStudyModalityBytes = 16;
    static constexpr int kStudyAeTitleBytes = 16;
    static constexpr int kStudyReserveBytes = 512;
    /// Whether the database could not be reached at its last use: the last connection check
    /// answered false, or a failed probe has closed the connection since. A run over many
    /// files asks it after a failure, so that it stops instead of waiting out the connect
    /// time-out once a file; the next check tries to connect again.
    bool isUnreachable();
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

    // Deleting and copying. Study UIDs name folders: a UID that is no valid UID, or a folder
    // outside the store, answers false with a logged error and nothing done.
    /// deleteStudyFiles with the study's UID and create date.
    bool deleteStudy(StudyInfo* study);
    /// Keeps the study's ".dcm" files in a new folder "<backup root><uid>" (or "<uid>_1",
    /// "<uid>_2", ...) when deleted files are kept, then deletes the study's image, attachment
    /// and study rows in one transaction, then its folder. A missing folder is no failure; a
    /// failed backup deletes nothing.
    bool deleteStudyFiles(const std::string& uid, const std::string& createDate);

    /// A new series of the study from the series: per image (frame records skipped) a new SOP
    /// Instance UID, a copy of its file carrying the new UIDs, series number and protocol name,
    /// copies of its ".bmp" and ".at5" files, and a new LocalImage row. False at the first
    /// failure; images copied before it stay.
    bool copySeries(StudyInfo* study, SeriesInfo* series, const std::string& seriesNumber,
                    const std::string& protocolName);

    // Studies XML export and import. Study UIDs name folders: a UID that is no valid UID, or
    // a folder that would lie outside its root, skips that study with a logged error.
    /// Writes the study (all studies for an empty uid) as "<LocalStudy>" elements with their
    /// "<LocalImage>" elements, and copies each study's folder to "<folder>dicom/<uid>/".
    /// False when a query or a copy fails, or the given study is not there.
    bool exportStudyXml(StudyXmlFile& file, const std::string& folder, const std::string& uid);
    /// The complete file of all studies at path (and their folders beside it); nothing is left
    /// at path when it fails.
    bool exportAllStudiesXml(const std::string& path);
    /// The same file of the studies of those UIDs alone (all for none).
    bool exportStudiesXml(const std::string& path, const std::vector<std::string>& uids);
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

    // Registration of DICOM objects into the store and the tables.
    /// Places one parsed object in its study's folder (mode 0 writes the data set, 1 copies
    /// sourcePath and deletes it afterwards, 2 copies it; an empty sourcePath always writes the
    /// data set), writes its preview or extracted document beside it, and its study and image
    /// rows. False when a step stops it; otherwise whether the image row was written.
    bool registerDicom(SFDicomFile* file, int mode, const std::string& aeTitle, const std::string& sourcePath,
                       const std::string& mirrorName);
    /// Called just before a new study's row and before every image row is written.
    virtual void onRegisterStudy(StudyInfo& study);
    virtual void onRegisterImage(ImageInfo& image);
    /// "<base>.bmp" of a decoded image, fitted into thumbnailSize; true when none is wanted.
    bool makeThumbnail(ImageInfo* image, const std::string& path);
    /// "<base>.mpg" with the video's stream, and its preview.
    bool saveMpeg(SFDicomFile* file, const std::string& path);
    /// "<base>.pdf" with the encapsulated document, and its preview.
    bool savePdf(SFDicomFile* file, const std::string& path);
    /// A UID that may name a folder or file: dot-separated runs of digits, at most 64 characters.
    static bool isSafeUid(const std::string& uid);

    // Edits of registered rows.
    /// Stores the study's judgement through Velto_Regist, then its study date and time.
    bool updateStudyJudge(StudyInfo* study);
    /// Writes the series' protocol name into the rows of its images (frame records skipped).
    bool updateProtocolName(SeriesInfo* series);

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
    /// A new study gets a date level (its Create_Date, today) in its folder.
    bool getDateFolders() const { return m_dateFolders; }
    void setDateFolders(bool on) { m_dateFolders = on; }
    /// Every registered file is copied here as well; empty for none.
    const std::string& getMirrorFolder() const { return m_mirrorFolder; }
    void setMirrorFolder(const std::string& folder);
    bool getSwapPatientNameAndId() const { return m_swapPatientNameAndId; }
    void setSwapPatientNameAndId(bool swap) { m_swapPatientNameAndId = swap; }
    /// Edge of previews in pixels; 0 or less makes none.
    int getThumbnailSize() const { return m_thumbnailSize; }
    void setThumbnailSize(int size) { m_thumbnailSize = size; }
    /// The clock that gives today's date to new studies (tests set their own).
    void setClock(std::function<std::time_t()> clock) { m_clock = std::move(clock); }
    const std::optional<std::string>& getLastChildText() const { return m_childText; }
    /// Serialises the statements on the database.
    std::recursive_mutex& getLock() { return m_lock; }

private:
    /// checkConnection's work, without noting its answer.
    bool tryConnection();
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
    bool backUpStudyFiles(const std::string& folder, const std::string& uid);
    bool deleteStudyRows(const std::string& uid);
    /// The image's file, thumbnail and annotation file under the new UID; throws on failure.
    void copyImageFiles(const std::string& folder, const std::string& oldSop, const std::string& newSop,
                        const std::string& seriesUid, const std::string& seriesNumber,
                        const std::string& protocolName);
    bool exportStudy(StudyXmlFile& file, const std::string& folder,
                     const std::map<std::string, std::string>& study);
    void logMessage(unsigned id) const;
    /// A warning that names the columns ("Table.Column, ...") whose texts were cut to their
    /// widths for the row of key; nothing when none was.
    void logCutTexts(const std::string& columns, const std::string& key) const;
    /// Today's local date as YYYYMMDD.
    std::string today() const;
    /// What a registration learned of its study: the date of its folder and whether its folder
    /// and row must be made.
    struct StudyPlace {
        std::string createDate;
        bool isNew = false;
    };
    bool lookUpStudy(SFDicomFile* file, const std::string& studyUid, StudyPlace& place);
    /// False, logged, when the SOP Instance UID is stored under another study (a lookup that
    /// fails is logged and lets the registration go on).
    bool isFreeOrOwnInstance(const std::string& sopUid, const std::string& studyUid);
    /// The first row of the lookup (Create_Date, Modality, Reserve1 to 5); false when none.
    bool selectStoredStudy(const std::string& studyUid, std::vector<std::string>& row);
    /// Fills empty reserve columns and corrects the modality; false on a database error.
    bool keepUpStudy(SFDicomFile* file, const std::string& studyUid, const std::vector<std::string>& row);
    /// The reserve mapping of "KyCommon.ini" in the program folder, read again when it changed.
    const std::array<std::string, 5>* reserveSettings();
    /// Runs a statement that changes rows with the retry settings; a DBException is logged
    /// ("SQL ERROR. : ...") and answers false, other failures are ignored.
    bool executeUpdate(const std::string& sql, const std::vector<std::string>& params);
    /// Runs one statement of an edit; a failure is logged ("SQL ERROR.\n" and the statement)
    /// and answers false.
    bool runEdit(const char* sql, const std::vector<std::string>& params);
    bool placeObject(SFDicomFile* file, int mode, const std::string& sourcePath, const std::string& target);
    void copyToMirror(const std::string& objectPath, const std::string& sopUid,
                      const std::string& mirrorName);
    /// Preview, video stream or document beside the object file, by the object's kind.
    void makeCompanions(SFDicomFile* file, ImageInfo& image, const std::string& objectPath);
    /// Writes the value of (group,element) to "<base><extension>" and its preview to "<base>.bmp".
    bool saveEncapsulated(SFDicomFile* file, const std::string& path, DicomTag tag, const char* extension,
                          const char* what);
    /// " AND "-joins "column IN('a','b')" of the non-empty values to the condition.
    static void appendInFilter(std::string& condition, const char* column,
                               const std::vector<std::string>& values);
    /// Runs "columns) VALUES (?,...)" with the values bound; duplicateIsDone answers a
    /// duplicate key.
    bool insertRow(const std::string& columns, const BoundValues& values, bool duplicateIsDone);
    static void appendInsert(std::string& columns, std::string& values, const std::string& column,
                             const std::string& value, bool last);
    static void appendUpdate(std::string& assignments, const std::string& column, const std::string& value,
                             bool last);

    std::unique_ptr<DBManager> m_database;
    /// The last connection check answered false (read by a take-in's worker).
    std::atomic<bool> m_lastCheckFailed = false;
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
    bool m_dateFolders = true;
    std::string m_mirrorFolder;
    bool m_swapPatientNameAndId = false;
    int m_thumbnailSize = 128;
    std::function<std::time_t()> m_clock;
    struct ReserveCache {
        bool loaded = false;
        std::filesystem::file_time_type stamp;
        std::array<std::string, 5> values;
    } m_reserve;
};
