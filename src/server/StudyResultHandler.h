#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "server/AnswerBounds.h"
#include "server/FieldTextBatch.h"
#include "server/ZubHandler.h"

class StudyInfo;
class StudyInfoList;
class ZubRequester;

/// Reads study rows: field n fills column n (0 to 87). Field 7 is UTF-16LE; in the
/// common-database mode rows have no field 7 and the later fields land one column on; column
/// 74 takes a marker. In search mode each row is a new study of the image server appended to
/// the list; in refresh mode every row overwrites the one target study.
class StudyResultHandler : public ZubHandler {
public:
    /// Search mode (the list may be null: rows are read and dropped).
    StudyResultHandler(ZubRequester* requester, StudyInfoList* target);
    /// Refresh mode.
    StudyResultHandler(ZubRequester* requester, StudyInfo* target);
    ~StudyResultHandler() override;

    /// A row left unfinished by a failure keeps in the target study what it wrote, as a finished
    /// one does.
    void parse(ZubStream& stream) override;
    void onResultBegin() override;
    void onRowBegin() override { m_column = 0; }
    /// Final: the parse loop calls them directly (ZubHandler::parseRecords).
    void onFieldBytes(std::string_view bytes) final;
    void onEmptyFields(int count) final;
    void onRowEnd() override;
    void onResultEnd() override { settleTexts(); }
    std::uint64_t answerByteLimit() const override { return answer_bounds::kMaxRecordAnswerBytes; }

    /// Rows completed.
    int getStudiesRead() const { return m_studiesRead; }

    /// The last column a row may fill.
    static constexpr int kLastColumn = 87;

private:
    /// A field that is not an empty one of the row under way.
    [[gnu::noinline]] void storeField(std::string_view bytes);
    void startRow();
    void storeUnicodeName(std::string_view bytes);
    /// A field's text (ascii: all of it plain ASCII) into its column: ASCII as it is, other
    /// texts converted, with those of the whole row in one pass where the code page allows it
    /// (at the row end).
    void storeText(int column, std::string_view bytes, bool ascii);
    /// A field of a column that held a text in the code page in an earlier row, converted by
    /// the table straight from the field (cut at its zero byte on the way) into its column.
    void storeDecoded(int column, std::string_view bytes);
    /// The texts still gathered go into the target study of refresh mode; any other row is
    /// dropped with them.
    void settleTexts();
    void dropUnfinished();

    int m_column = 0;
    int m_studiesRead = 0;
    StudyInfo* m_current = nullptr;
    /// Whether m_current was made for the row (else it is the target study of refresh mode).
    bool m_newRecord = false;
    StudyInfoList* m_targetList = nullptr;
    StudyInfo* m_targetStudy = nullptr;
    ZubRequester* m_requester;
    /// The last converted field, its room kept for the next.
    std::string m_converted;
    /// Whether the texts of a row are converted together (set by parse from the code page).
    bool m_joinTexts = false;
    /// Whether a table converts the code page (set by parse). The columns that have held a text
    /// in it in this answer (CodePage below) mostly hold such texts again (names): their fields
    /// are converted at once instead of copied first to find that they are not ASCII.
    bool m_byTable = false;
    /// How onFieldBytes stores a field of each column; one look-up for every check a field
    /// needs (the first field and the columns with rules of their own go to storeField).
    enum class FieldKind : std::uint8_t { OwnRules, Plain, CodePage };
    std::array<FieldKind, kLastColumn + 1> m_fieldKinds{};
    void resetFieldKinds();
    FieldTextBatch m_texts;
};

/// Reads the count of a study count answer: one field per row, the last row's count kept.
class StudyCountResultHandler : public ZubHandler {
public:
    void onRowBegin() override { m_column = 0; }
    void onField(ZubStream& stream, std::int32_t length) override;
    int getCount() const { return m_count; }

private:
    int m_column = 0;
    int m_count = 0;
};

/// Marks the studies of the list that the ThinSlice server also holds: each field is a Study
/// Instance UID, and the first study with that UID is marked.
class StudyUIDResultHandler : public ZubHandler {
public:
    explicit StudyUIDResultHandler(StudyInfoList& list) : m_list(list) {}
    void onField(ZubStream& stream, std::int32_t length) override;

private:
    StudyInfoList& m_list;
};
