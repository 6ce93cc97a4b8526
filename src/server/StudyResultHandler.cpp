#include "server/StudyResultHandler.h"

#include <vector>

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/Numbers.h"
#include "core/text/TextUtil.h"
#include "platform/os/CodePage.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/CommonDB.h"
#include "server/ServerMessages.h"
#include "server/ServerText.h"
#include "server/ZubRequester.h"
#include "server/internal/ZubRecordReader.h"

namespace {

constexpr int kUnicodeNameField = 7;
constexpr int kAnnotationCountField = 74;

} // namespace

StudyResultHandler::StudyResultHandler(ZubRequester* requester, StudyInfoList* target)
    : m_targetList(target), m_requester(requester) {
    resetFieldKinds();
}

StudyResultHandler::StudyResultHandler(ZubRequester* requester, StudyInfo* target)
    : m_targetStudy(target), m_requester(requester) {
    resetFieldKinds();
}

void StudyResultHandler::resetFieldKinds() {
    m_fieldKinds.fill(FieldKind::Plain);
    for (const int column : {0, kUnicodeNameField, kAnnotationCountField})
        m_fieldKinds[static_cast<std::size_t>(column)] = FieldKind::OwnRules;
}

StudyResultHandler::~StudyResultHandler() {
    dropUnfinished();
}

void StudyResultHandler::parse(ZubStream& stream) {
    // A table converts each text as cheaply as the joined row, without joining and cutting.
    m_byTable = convertsByTable();
    m_joinTexts = !m_byTable && joinsTextsWithZeroBytes(getServerCodePage());
    resetFieldKinds();
    try {
        parseRecords(*this, stream);
    } catch (...) {
        settleTexts();
        throw;
    }
}

void StudyResultHandler::settleTexts() {
    if (m_current && m_current == m_targetStudy)
        m_texts.convertInto(*this, *m_current);
    else
        m_texts.clear();
}

void StudyResultHandler::dropUnfinished() {
    settleTexts();
    if (m_current != m_targetStudy)
        delete m_current;
    m_current = nullptr;
}

void StudyResultHandler::onResultBegin() {
    dropUnfinished();
}

void StudyResultHandler::startRow() {
    dropUnfinished();
    if (m_targetStudy) {
        m_current = m_targetStudy;
        m_newRecord = false;
        return;
    }
    if (static_cast<std::size_t>(m_studiesRead) >= answer_bounds::kMaxAnswerRecords)
        answer_bounds::throwRecordsPassed(answer_bounds::kMaxAnswerRecords, "records");
    m_current = new StudyInfo(kSourceImageServer);
    m_newRecord = true;
    m_current->setRequester(m_requester);
}

void StudyResultHandler::storeUnicodeName(std::string_view bytes) {
    // An odd last byte is no character; a text that is no UTF-16LE keeps the column as it was.
    const std::string_view text(bytes.data(), bytes.size() / 2 * 2);
    if (text.empty())
        return;
    if (auto utf8 = platform::convertCodePage(text, "UTF-16LE", platform::kInternalCodePage,
                                              platform::Unconvertible::Fail))
        m_current->setValue(kUnicodeNameField, utf8->substr(0, utf8->find('\0')));
}

void StudyResultHandler::storeText(int column, std::string_view bytes, bool ascii) {
    if (ascii) {
        m_current->setValue(column, bytes);
    } else if (m_joinTexts) {
        m_texts.add(column, bytes);
    } else {
        // Converted where the record keeps it, where a table converts the code page.
        char* const room = m_current->beginText(column, roomByTable(bytes.size()));
        if (const std::size_t written = decodeByTable(bytes, room); written != kNotByTable)
            m_current->endText(column, room, written);
        else
            m_current->setValue(column, textFromCodePage(bytes, m_converted));
    }
}

void StudyResultHandler::storeDecoded(int column, std::string_view bytes) {
    char* const room = m_current->beginText(column, roomByTable(bytes.size()));
    if (const std::size_t written = decodeByTable(bytes, room, true); written != kNotByTable) {
        m_current->endText(column, room, written);
        return;
    }
    bool ascii = false;
    const std::string_view text = textBeforeZero(bytes, ascii);
    storeText(column, text, ascii);
}

// Inline into the parse loop of this file (parse), which calls the two hooks as this class's own:
// without a call, the loop's place and the row's state stay in registers from field to field.
[[gnu::always_inline]] inline void StudyResultHandler::onFieldBytes(std::string_view bytes) {
    if (bytes.empty()) {
        onEmptyFields(1);
        return;
    }
    // Most fields are a text for a plain column of the row under way: stored here, without the
    // checks of the first field and of the columns with rules of their own.
    const int n = m_column;
    const auto place = static_cast<std::size_t>(n);
    if (place < m_fieldKinds.size() && m_fieldKinds[place] != FieldKind::OwnRules && m_current) {
        m_column = n + 1;
        if (m_fieldKinds[place] == FieldKind::CodePage) {
            storeDecoded(n, bytes);
            return;
        }
        // Copied where the record keeps it while it is checked; a text to convert is made
        // again there from the field.
        char* const room = m_current->beginText(n, bytes.size());
        bool ascii = false;
        const std::size_t length = copyTextBeforeZero(bytes, room, ascii);
        if (ascii) {
            m_current->endText(n, room, length);
            return;
        }
        if (m_byTable)
            m_fieldKinds[place] = FieldKind::CodePage;
        storeText(n, bytes.substr(0, length), false);
        return;
    }
    storeField(bytes);
}

[[gnu::always_inline]] inline void StudyResultHandler::onEmptyFields(int count) {
    // A run that empties columns already empty (most runs of a new record) changes nothing. A
    // new record holds no text past the fields read so far but the server name of its start.
    const int n = m_column;
    if (m_current && n > kUnicodeNameField && n + count - 1 <= kLastColumn) {
        constexpr int kServerName = columnIndex(StudyColumn::ServerName);
        const bool alreadyEmpty = m_newRecord ? n > kServerName || n + count <= kServerName ||
                                                    m_current->columnsEmpty(kServerName, 1)
                                              : m_current->columnsEmpty(n, count);
        if (alreadyEmpty) {
            m_column = n + count;
            return;
        }
    }
    for (; count > 0; --count) {
        // An empty field empties its column of the row under way, whatever the column. Kept
        // apart from the other fields, so that this path stays a few instructions.
        const int n = m_column;
        if (n > 0 && n <= kLastColumn && n != kUnicodeNameField && m_current) {
            m_current->setValue(n, std::string_view());
            m_column = n + 1;
        } else {
            storeField(std::string_view());
        }
    }
}

void StudyResultHandler::storeField(std::string_view bytes) {
    if (m_column > kLastColumn)
        throwServerMessage(kMsgTooManyColumns);
    const int n = m_column++;
    if (n == 0)
        startRow();
    if (!m_current)
        return;
    if (bytes.empty() && n != kUnicodeNameField) {
        m_current->setValue(n, std::string_view());
        return;
    }
    bool ascii = false;
    const std::string_view text = textBeforeZero(bytes, ascii);
    if (n == kUnicodeNameField && m_requester && isCommonDBRequest(m_requester->isMainServer())) {
        // This mode has no field 7: the later fields land one column on.
        storeText(m_column++, text, ascii);
    } else if (n == kUnicodeNameField) {
        storeUnicodeName(bytes);
    } else if (n == kAnnotationCountField) {
        m_current->setValue(n, text.empty() ? std::string() : util::getMessage(msg::kMarker));
    } else {
        storeText(n, text, ascii);
    }
}

void StudyResultHandler::onRowEnd() {
    if (!m_current)
        return;
    m_texts.convertInto(*this, *m_current);
    if (m_requester && m_requester->isSubServer())
        m_current->setValue(StudyColumn::ServerName, m_requester->getName());
    m_current->buildDerivedValues();
    if (m_targetList)
        m_targetList->push_back(m_current);
    else if (m_current != m_targetStudy)
        delete m_current;
    ++m_studiesRead;
    m_current = nullptr;
}

void StudyCountResultHandler::onField(ZubStream& stream, std::int32_t length) {
    if (m_column > 0)
        throwServerMessage(kMsgTooManyColumns);
    m_count = util::readLeadingNumber<int>(readText(stream, length));
    ++m_column;
}

void StudyUIDResultHandler::onField(ZubStream& stream, std::int32_t length) {
    const std::string uid = readText(stream, length);
    for (StudyInfo* study : m_list)
        if (study->getValue(StudyColumn::StudyIuid) == uid) {
            study->setFoundOnThinSlice(true);
            return;
        }
}
