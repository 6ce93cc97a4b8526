#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/system/Prefetch.h"
#include "records/columns/ListColumn.h"
#include "records/columns/StudyColumn.h"
#include "records/rows/BranchTreeItem.h"
#include "records/study/StudyDeferredValues.h"

class ZubRequester;
class LocalDB;
class SCPInfo;
class DicomWeb;
class SeriesInfo;
class ImageInfo;
class ImageInfoList;
class StudyInfoList;
class MultibyteCtrl;
class IniFile;
class LogWriter;
class SubseriesRules;
class StudySceneList;
namespace util {
struct ShownText;
}

/// Where a study was found.
enum StudySource : int {
    kSourceImageServer = 1,
    kSourceLocalDatabase = 2,
    kSourceMedia = 3,
    kSourceRegistered = 4,
    kSourceDicomPeer = 5,
    kSourceDicomWeb = 8,
};

/// The record of one imaging study, whatever source found it: 141 text columns (keys in the
/// study column table) and, as children, the study's series. Beside the columns it keeps its
/// source links, a few flags and the values derived from its columns.
class StudyInfo : public BranchTreeItem {
public:
    static constexpr unsigned kColumnCount = 141;
    /// Records start on a cache line: the lines a merge and a deletion read are then the first
    /// one or two (see the members).
    static constexpr std::size_t kRecordAlignment = 64;

    /// The optional measures, each a value with a flag telling whether it is set.
    enum Measure : int {
        kHeight = 0, ///< centimetres
        kWeight = 1,
        kMeasure61 = 2,                    ///< column 61
        kRadiopharmaceuticalStartTime = 3, ///< column 60, HHMMSS
        kRadionuclideTotalDose = 4,        ///< column 62, stored in Bq
        kRadionuclideHalfLife = 5,         ///< column 63, seconds
        kMeasureCount = 6,
    };

    explicit StudyInfo(int sourceKind);
    ~StudyInfo() override;
    /// Records come from the blocks of records this thread freed before (see StudyInfo.cpp).
    static void* operator new(std::size_t bytes);
    static void operator delete(void* memory, std::size_t bytes) noexcept;

    int getKind() const override { return kRecordStudy; }
    using TreeItem::getValue;
    using TreeItem::getValueOr;
    using TreeItem::setValue;
    using TreeItem::setValueFrom;
    using TreeItem::setValueSameAs;
    ColumnText getValue(StudyColumn column, int level = 0) const {
        return TreeItem::getValue(columnIndex(column), level);
    }
    ColumnText getValueOr(StudyColumn column, StudyColumn fallback, int level = 0) const {
        return TreeItem::getValueOr(columnIndex(column), columnIndex(fallback), level);
    }
    template <typename Text> void setValue(StudyColumn column, Text&& text) {
        TreeItem::setValue(columnIndex(column), std::forward<Text>(text));
    }
    void setValueFrom(StudyColumn column, std::string_view text, StudyColumn source) {
        TreeItem::setValueFrom(columnIndex(column), text, columnIndex(source));
    }
    void setValueSameAs(StudyColumn column, StudyColumn source) {
        TreeItem::setValueSameAs(columnIndex(column), columnIndex(source));
    }
    bool isMasked(int column, int level) const override;
    int compare(const TreeItem& other, int compareType, int column, bool descending) const override;
    /// Also clears the series of the merged studies and the ThinSlice-series flag.
    void clearChildren(bool keep) override;

    /// The study column table: 101 keyed rows and the end row, built on first use.
    static ListColumn* getColumnTable();
    /// Retitles the rows whose keys the map holds (the "STUDYLIST_EX" settings).
    static void applyColumnTitles(const std::map<std::string, std::string>& titles);

    /// A new record of the same source filled by copyFrom; the caller owns it.
    StudyInfo* clone(bool withSeries) const;
    /// Copies columns and members (and, with series, the series and their images); the
    /// merged studies of neither record are touched.
    void copyFrom(const StudyInfo& source, bool withSeries);
    /// TreeItem::copyValues, the values made at their first read from the texts before made
    /// again at the next ask.
    void copyValues(const TreeItem& other) {
        TreeItem::copyValues(other);
        textsReplaced();
    }

    int getSourceKind() const { return m_sourceKind; }
    /// The study's image server, or with thinSlice its chained ThinSlice server.
    ZubRequester* getRequester(bool thinSlice = false) const;
    /// The image server link as stored, without following it.
    ZubRequester* getRequesterLink() const { return m_requester; }
    /// Links the study to its image server; a server (not null) shows its name in column 40.
    void setRequester(ZubRequester* requester);
    LocalDB* getLocalDB() const { return m_localDb; }
    /// Links the study to its local database, whose name (empty for none) column 40 shows.
    void setLocalDB(LocalDB* db);
    SCPInfo* getSCPInfo() const { return m_scpInfo; }
    /// Links the study to its DICOM peer; a peer (not null) shows its name in column 40.
    void setSCPInfo(SCPInfo* peer);
    DicomWeb* getDicomWeb() const { return m_dicomWeb; }
    /// Links the study to its DICOMweb server; a server (not null) shows its label in column 40.
    void setDicomWeb(DicomWeb* server);
    /// A study found on a DICOMweb server (source kind 8) whose server gives thumbnails by
    /// series only, as the server's settings say; false without a server or its rule.
    bool isDicomWebSeriesOnly() const;
    /// A DICOMweb study whose server gives the client no image thumbnails (series only without
    /// client series thumbnails, or no client thumbnail type); false for every other study.
    /// Defined with the DICOMweb client (src/net).
    bool lacksClientThumbnails() const;
    /// Whether a DICOMweb server gives thumbnails by series only: the DICOMweb library owns the
    /// settings and installs the rule when it makes a server.
    using DicomWebSeriesOnlyRule = bool (*)(const DicomWeb& server);
    static void installDicomWebSeriesOnlyRule(DicomWebSeriesOnlyRule rule);

    /// Splits a person name value into the name columns: 4 ideographic, 6 alphabetic, 5
    /// phonetic.
    void setPatientName(const MultibyteCtrl& ctrl, const std::string& value);
    /// Turns the columns a source filled into the display columns; every source calls it once
    /// after the last column of a record is filled.
    void buildDerivedValues();
    /// Sets the read-judgement state (0 to 4) and its text; false when it is the current one.
    bool setReadJudge(int state);
    /// Column 123 from the request status code of column 70.
    void setRequestStatusText();
    /// The entry date and time from "YYYY-MM-DD hh:mm:ss" (the separators are not read), and
    /// column 129 from it. An empty text means now, a shorter text the zero date.
    void setEntryDate(std::string_view text);

    /// The study's UID on its server; unless raw, column 12 when that UID is empty or "D".
    std::string getServerStudyUID(bool raw) const;
    /// getServerStudyUID(false) without a copy: a view of the record's own text, valid as a
    /// column's text is (until that UID or column 12 is set again, or for a record that shares
    /// its texts with a copy, until the first write into either).
    std::string_view getEffectiveServerStudyUID() const {
        if (m_serverUidIsOwn)
            return getKeyValue();
        const std::string_view uid =
            m_serverUidPlace != 0 ? texts()->textAt(m_serverUidPlace) : text(kServerStudyUidColumn);
        return uid.empty() || uid == kNoServerUidMark ? std::string_view(getKeyValue()) : uid;
    }
    /// Kept in the record's store, after its columns: it comes and goes with the store, and a
    /// copy of the record shares it. A UID that is the record's own column 12 (a server's record
    /// paired with its local registration) is kept as a mark instead, so that a copy still
    /// sharing its texts with the answer it came from does not copy them for it; the mark then
    /// stands for column 12 as it is.
    void setServerStudyUID(std::string_view uid);
    /// Asks for the part of the record a merge reads first, its store, the hash of its UID (the
    /// key column's, made at every write into column 12), where the store keeps the UID
    /// (TreeItem::getKeyValue) and its kind (one cache line), ahead of the reads.
    void prefetchMergeKeys() const { util::prefetch(this); }
    /// The step before prefetchServerStudyUID: asks for the server-side UID's text where the
    /// record keeps its place, else for where the store's table keeps it; nothing for a UID that
    /// is column 12 (asked for with the key, TreeItem::prefetchKeyValuePlace).
    void prefetchServerStudyUIDPlace() const {
        if (m_serverUidPlace != 0)
            texts()->prefetchAt(m_serverUidPlace);
        else if (!m_serverUidIsOwn)
            prefetchColumnPlace(kServerStudyUidColumn);
    }
    /// Asks for the text of the server-side UID ahead of a read: nothing more where the record
    /// keeps its place or the UID is column 12.
    void prefetchServerStudyUID() const {
        if (m_serverUidPlace == 0 && !m_serverUidIsOwn)
            prefetchColumn(kServerStudyUidColumn);
    }
    /// Asks for all a copy without series reads of the record (see copyFrom) ahead of it.
    void prefetchForCopy() const {
        prefetchWhole();
        prefetchStore();
    }
    /// Asks for the line of the record its deletion reads and writes (the first: what frees
    /// something is found there) ahead of it; prefetchOwnedForDelete, once it is there, asks
    /// for what it points to.
    void prefetchForDelete() const { util::prefetchForWrite(this); }
    /// The second step of prefetchForDelete: the store, unless the record holds it alone (its
    /// deletion then reads nothing of it).
    void prefetchOwnedForDelete() const { prefetchStoreForRelease(); }
    /// Asks for the lines of an entry that taking a record's links writes (the links, the
    /// status and flags) ahead of it; prefetchStoreForLinks, once they are there, asks for the
    /// store's head, where the store keeps the server-side UID, and the UID the server-side one
    /// is compared with.
    void prefetchForLinks() const {
        util::prefetchForWrite(this);
        util::prefetchForWrite(&m_requester);
        util::prefetchForWrite(&m_status);
    }
    void prefetchStoreForLinks() const {
        prefetchStore();
        prefetchColumnPlace(kServerStudyUidColumn);
        prefetchKeyValuePlace();
    }

    /// Reads the study's scenes from its server into a new list and marks column 130 (one mark
    /// for scenes, a stronger one for a published scene); false when none could be read.
    /// (Defined with the server client.)
    bool loadStudyScenes(ZubRequester* requester);
    /// The scenes last read; null before.
    StudySceneList* getStudyScenes() const { return m_hasExtras ? m_extras->scenes.get() : nullptr; }

    SeriesInfo* getSeries(unsigned index) const;
    StudyInfoList* getMergedStudies() const { return m_hasExtras ? m_extras->mergedStudies.get() : nullptr; }
    /// Folds a study into this entry; the entry owns it.
    void addMergedStudy(StudyInfo* study);
    /// True when column 12 or a merged study (at any depth) holds the UID.
    bool containsStudyUID(const std::string& uid) const;
    /// Index of the first series with this UID (column 0) and number (column 1); an empty
    /// argument matches any series; -1 when none matches.
    int findSeriesIndex(const std::string& seriesUid, const std::string& seriesNumber) const;
    /// Index of the series with this UID whose number, followed by "-<part>" when it is a
    /// sub-series part, is the key (as ImageInfo::getSeriesKey makes it); -1 when none.
    int findSeriesIndexBySplitKey(const std::string& seriesUid, const std::string& seriesKey) const;
    ImageInfo* findImage(const std::string& sopInstanceUid, const std::string& frameNumber) const;
    /// Appends every image of every series; with copies, new copies owned by the list's owner.
    void getAllImages(ImageInfoList& list, bool copies) const;
    bool hasThinSliceOrMultiFrameSeries() const;
    /// Removes the series without images and writes the remaining image count into column 47.
    void dropEmptySeries();
    /// Empties the columns that carry personal data beyond ID, sex, birth date and age.
    void clearPersonalColumns();
    /// The reading physicians of columns 18 to 24 joined by "\".
    std::string joinReadingPhysicians() const;

    // Sub-series building blocks.
    /// Server images carrying attribute 12 regroup into one series per run of equal texts, in
    /// front of the delivered series; true when any image had a text.
    bool regroupByImageKey();
    /// "<number>-<sub-series number>".
    static std::string formatSubSeriesNumber(const std::string& number, int subNumber);
    /// The first series (of that UID unless it is empty) shown with the number; -1 when none.
    int findSeriesIndexBySubNumber(const std::string& seriesUid, const std::string& shownNumber) const;
    /// "z", "y", "x" for the direction indices 2, 3, 4.
    static std::string getAxisName(int axis);
    /// Whether the step (axis2, component2) after the reference (axis1, component1) starts a new
    /// sub-series; a cut across axes is written to the log with both images.
    static bool isDirectionBreak(int axis1, double component1, int axis2, double component2,
                                 const ImageInfo* image1, const ImageInfo* image2, LogWriter* log);
    /// Unfolds the series' multi-frame images into one record per frame, once.
    static void expandMultiFrameImages(SeriesInfo& series);
    /// Appends copies of the image standing for frames 1 to count - 1.
    static void appendFrameCopies(ImageInfoList& list, const ImageInfo& image, int count);
    /// Rebuilds the delivered series of a split study; false when the study is not split.
    bool undoSubSeriesSplit();

    // Sub-series profile application.
    /// Undoes an earlier split, then splits or regroups the series by the site's rules (none
    /// when the settings are null or the user's switch is off) and records the outcome in the
    /// sub-series state. Studies registered into the local database are left alone.
    void applySubseriesProfile(bool enabled, const SubseriesRules* settings);
    /// The mammography options; true when the images were combined.
    bool applyMammographyRules(bool enabled, const SubseriesRules* settings);
    /// Pools the 2-D mammograms of all series and pairs the right and left image of each view
    /// into one sub-series (the right image carries the left as its frame); true when any
    /// image was pooled.
    bool combineMammographyImages(bool enabled, bool useNewer, bool sortViewPosition);
    /// The video method of the study's profile; true when it handled the study.
    bool applyVideoProfile(const SubseriesRules& settings);
    /// Splits each series by its still-image profile; true when some series was split.
    bool applyStillImageProfiles(const SubseriesRules& settings);
    /// One sub-series per run of images with the same SOP Instance UID, named 1, 2, ...
    void splitBySopInstance(SeriesInfo& series, std::vector<SeriesInfo*>& parts) const;
    /// A stable sort of the series by the order the comparator gives.
    template <typename Before> void stableSortSeries(Before before);
    /// Whether a series holds videos (multi-frame or declared multi-frame).
    bool isVideoStudy() const;

    // Series summary.
    /// Numbers the series, unfolds movie series, sets the counts, PET fusion flags and protocol
    /// words; the image total.
    int summarizeSeries();
    /// Orders the series by number, then UID; with images each series then orders its images.
    void sortSeries(bool withImages);
    /// The study as one "STUDYINFO" line of a media index (layouts 1 to 3) in the section of
    /// its key; false, nothing written, for another layout or a key holding a line break.
    bool writeIndexEntry(IniFile& file, bool foreign, int layout) const;

    // Derived display values.
    void deriveDateTime();
    void deriveBodyMeasures();
    void deriveRadiopharmaceuticalValues();
    void deriveDisplayNames();

    /// The value of a measure, false when it is not set.
    bool getMeasure(Measure measure, double& value) const;
    /// The study date as eight digits, or empty.
    std::string getCompactStudyDate() const { return std::string(std::string_view(m_compactStudyDate)); }
    unsigned getStudyDateNumber() const { return m_studyDateNumber; }
    unsigned getStudyTimeNumber() const { return m_studyTimeNumber; }

    bool isFoundOnThinSlice() const { return m_foundOnThinSlice; }
    void setFoundOnThinSlice(bool found) { m_foundOnThinSlice = found; }
    bool hasThinSliceSeries() const { return m_thinSliceSeries; }
    void setThinSliceSeries(bool value) { m_thinSliceSeries = value; }
    int getSubSeriesState() const { return m_subSeriesState; }
    void setSubSeriesState(int state) { m_subSeriesState = state; }
    bool isMammography() const { return m_mammography; }
    void setMammography(bool value) { m_mammography = value; }
    bool isPetCt() const { return m_petCt; }
    void setPetCt(bool value) { m_petCt = value; }
    bool isPetMr() const { return m_petMr; }
    void setPetMr(bool value) { m_petMr = value; }
    bool isPersonalDataCleared() const { return m_personalDataCleared; }
    int getReadJudgement() const { return m_readJudgement; }
    void setReadJudgement(int state) { m_readJudgement = state; }
    int getStatus() const { return m_status; }
    void setStatus(int status) { m_status = status; }
    bool hasLocalRegistration() const { return m_localRegistration; }
    void setLocalRegistration(bool value) { m_localRegistration = value; }
    const std::vector<std::string>& getProtocolWords() const;
    void setProtocolWords(std::vector<std::string> words);
    /// Last update on the server; nothing when unknown.
    bool getEntryDateTime(std::chrono::sys_seconds& when) const;
    void setEntryDateTime(std::chrono::sys_seconds when, bool valid);

protected:
    /// The shown birth date (115), the two ages (116, 133) and the entry (129).
    ColumnText deferredText(int column) const override;
    void textsReplaced() override;

private:
    /// Marks the shown birth date, the ages and (with an entry text) the entry as made at
    /// their first read.
    void deferShownDates();
    /// The values made at their first read, made now unless made from the texts as they stand.
    const StudyDeferredValues& deferredValues() const;
    /// Frees the values made at their first read (callers test m_hasDeferredValues first).
    void dropDeferredValues();
    using ShowInto = std::size_t (*)(std::string_view text, char* room);
    using Show = std::string_view (*)(std::string_view text, util::ShownText& out);
    /// Sets the column to the text as shown (a date, a time): made where the record keeps it
    /// where into makes the text's form, else through show. The column's new text.
    ColumnText setShownValue(StudyColumn column, std::string_view text, ShowInto into, Show show);
    /// A display name of the source name column, with blanks for its carets.
    void showName(StudyColumn target, StudyColumn source);
    struct OptionalMeasure {
        bool valid = false;
        double value = 0.0;
    };
    /// The column after the last one the lists show that keeps the server-side UID.
    static constexpr int kServerStudyUidColumn = static_cast<int>(kColumnCount);
    /// A server-side UID that names none: the record is known by column 12.
    static constexpr std::string_view kNoServerUidMark = "D";
    static constexpr unsigned kHiddenColumnCount = 1;
    /// What few records have: made at the first set, so that the others neither keep room for
    /// it nor read it when they go.
    struct Extras {
        std::unique_ptr<StudyInfoList> mergedStudies;
        std::unique_ptr<StudySceneList> scenes;
        std::vector<std::string> protocolWords;
    };
    /// The compact study date (eight digits or nothing) in the record itself: a text of its
    /// own would be one more thing a deletion reads.
    class CompactDate {
    public:
        static constexpr std::size_t kRoom = 8;
        CompactDate& assign(std::string_view text) {
            m_size = 0;
            return append(text);
        }
        CompactDate& append(std::string_view text) {
            const std::size_t taken = std::min(text.size(), kRoom - m_size);
            std::copy_n(text.data(), taken, m_text + m_size);
            m_size = static_cast<unsigned char>(m_size + taken);
            return *this;
        }
        void clear() { m_size = 0; }
        operator std::string_view() const { return {m_text, m_size}; }

    private:
        char m_text[kRoom] = {};
        unsigned char m_size = 0;
    };
    Extras& extras();
    /// The owner of the record's extras (the destructor's one call when there are some).
    void dropExtras();
    static int compareAge(std::string_view a, std::string_view b, bool descending);
    /// Asks for every cache line of the record.
    void prefetchWhole() const {
        constexpr std::size_t kCacheLine = 64;
        const char* bytes = reinterpret_cast<const char*>(this);
        for (std::size_t at = 0; at < sizeof(StudyInfo); at += kCacheLine)
            util::prefetchForWrite(bytes + at);
        util::prefetchForWrite(bytes + sizeof(StudyInfo) - 1);
    }
    void copyMembers(const StudyInfo& source);
    /// m_serverUidPlace made again from the record's store.
    void renewServerUidPlace() {
        m_serverUidPlace = texts() != nullptr ? texts()->firstBlockPlace(kServerStudyUidColumn) : 0;
    }

    // A search's records are read and deleted by the thousand, and each line of one is a miss
    // of its own. What a merge reads (the store, the UID's hash and place, the kind and the place of
    // a registration's server-side UID) and what
    // a deletion reads (the store, the children and whether there are extras) is the first line,
    // with the base's; nothing after it frees anything. The extras are owned by hand for that:
    // a smart pointer's destructor would read the second line.
    bool m_hasExtras = false;
    /// The server-side UID is column 12 (see setServerStudyUID); the store then keeps none.
    bool m_serverUidIsOwn = false;
    /// Whether values made at their first read are kept (m_deferredValues): set on the thread
    /// that made them, read by the deletion, which then need not read that line.
    mutable std::atomic<bool> m_hasDeferredValues{false};
    /// Narrow, so that the server-side UID's place fits the first line beside it.
    std::int16_t m_sourceKind;
    /// Where the store keeps the server-side UID's text (ColumnStore::firstBlockPlace), so that
    /// a registration's lookup reads it without the store's table; zero for none kept there (no
    /// store, an empty UID, a text past the first block). Made again by each set of the UID and
    /// wherever the record takes another store (renewServerUidPlace); a copy shares the source's.
    std::uint16_t m_serverUidPlace = 0;
    Extras* m_extras = nullptr;
    ZubRequester* m_requester = nullptr;
    LocalDB* m_localDb = nullptr;
    SCPInfo* m_scpInfo = nullptr;
    DicomWeb* m_dicomWeb = nullptr;
    std::chrono::sys_seconds m_entryDateTime{};
    // Packed by size, so that the record takes four lines.
    int m_subSeriesState = 0;
    unsigned m_studyDateNumber = 0;
    unsigned m_studyTimeNumber = 0;
    int m_readJudgement = 0;
    int m_status = 1;
    bool m_foundOnThinSlice = false;
    bool m_thinSliceSeries = false;
    bool m_mammography = false;
    bool m_petCt = false;
    bool m_petMr = false;
    bool m_personalDataCleared = false;
    bool m_localRegistration = false;
    bool m_entryDateTimeValid = false;
    CompactDate m_compactStudyDate;
    OptionalMeasure m_measures[kMeasureCount];
    /// The values made at their first read (deferredText), published whole once made.
    mutable std::atomic<StudyDeferredValues*> m_deferredValues{nullptr};
};

template <typename Before> void StudyInfo::stableSortSeries(Before before) {
    std::stable_sort(children().begin(), children().end(), before);
}
