/*
 * Searches the operation logs of one or more servers and shows the rows with a filter, a detail
 * box and a CSV export. Conditions travel from the controls into the dialog's fields, from there
 * into a WHERE text, and as one encoded request to each chosen source in turn. The answer handler
 * appends the rows to a vector that the dialog owns, while the list only points into it, so the
 * list must be emptied before rows are freed. Filter edits and the export work on rows already
 * fetched. Column widths and the choice of sources are read from the previous values and written
 * back on closing.
 */
#include "dialogs/LogViewDlg.h"

#include <QItemSelectionModel>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

#include "appbase/LoginInfo.h"
#include "core/db/SqlEscape.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniFileMap.h"
#include "core/text/TextUtil.h"
#include "dialogs/CsvCells.h"
#include "dialogs/DialogWidget.h"
#include "dialogs/LogData.h"
#include "dialogs/LogListCtrl.h"
#include "dialogs/LogQueryFromDlg.h"
#include "dialogs/SourceRows.h"
#include "platform/base/MessageBox.h"
#include "platform/os/SafeFile.h"
#include "server/CommonDB.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

constexpr const char* kLogViewDlgSection = "LOGVIEW";
// These names are the keys of kColumnSources; the order here applies when the settings hold no
// column list.
constexpr const char* kDefaultColumns =
    "DATETIME,PATIENTID,PATIENTNAME,STUDYDATE,MODALITY,USER,PLACE,ACTION,NOTE,SERVER_NAME";
constexpr const char* kDefaultSort = "-DATETIME";
// Both templates end in "where=", so that requestText can append the encoded condition directly.
constexpr const char* kNewTemplate = "file=SelectKyLog02.sql&where=";
constexpr const char* kOldTemplate = "file=SelectKyLogTraditional.sql&where=";
constexpr int kLogViewDlgDefaultReadBuffer = 131072;
constexpr int kLogViewDlgDefaultSendPiece = 2048;
// A bit of the login's rights; when it is set, onInitDialog hides the CSV button.
constexpr std::uint32_t kLogViewDlgNoListOutput = 0x80000000;
constexpr int kHeaderTitleLimit = 127;
constexpr const char* kCsvCodePage = "CP932";

/// The ten columns as the table is written down.
constexpr ListColumnSource kColumnSources[] = {
    {0, 1255, nullptr, "DATETIME", LogData::kDateTime, kCompareDateTime, kAlignLeft, 50, nullptr, false},
    {0, 1256, nullptr, "PATIENTID", LogData::kPatientId, kCompareText, kAlignLeft, 50, nullptr, false},
    {0, 1257, nullptr, "PATIENTNAME", LogData::kPatientName, kCompareName, kAlignLeft, 50, nullptr, false},
    {0, 1258, nullptr, "STUDYDATE", LogData::kStudyDate, kCompareDateTime, kAlignLeft, 50, nullptr, false},
    {0, 1259, nullptr, "MODALITY", LogData::kModality, kCompareText, kAlignCentre, 50, nullptr, false},
    {0, 1260, nullptr, "USER", LogData::kUser, kCompareText, kAlignLeft, 50, nullptr, false},
    {0, 1261, nullptr, "PLACE", LogData::kPlace, kCompareText, kAlignLeft, 50, nullptr, false},
    {0, 1262, nullptr, "ACTION", LogData::kAction, kCompareText, kAlignLeft, 50, nullptr, false},
    {0, 1263, nullptr, "NOTE", LogData::kNote, kCompareText, kAlignLeft, 50, nullptr, false},
    {0, 1264, nullptr, "SERVER_NAME", LogData::kServerName, kCompareText, kAlignLeft, 50, nullptr, false},
};

/// The operation codes in WHERE order, each with the boxes that select it (a second box must
/// be checked too; 0 none) and whether the old table knows it.
struct Operation {
    const char* code;
    int box;
    // With a second box both must be ticked: kImageSave alone yields no code, while kImageSave
    // with kLocalSave yields "imagesave" and "save".
    int under;
    bool oldTable;
};
constexpr Operation kOperations[] = {
    {"login", LogViewDlg::kLogin, 0, true},
    {"logout", LogViewDlg::kLogout, 0, true},
    {"config", LogViewDlg::kConfig, 0, true},
    {"view", LogViewDlg::kView, 0, true},
    {"clip", LogViewDlg::kImageSave, LogViewDlg::kClipboard, true},
    {"imagesave", LogViewDlg::kImageSave, LogViewDlg::kLocalSave, true},
    {"save", LogViewDlg::kImageSave, LogViewDlg::kLocalSave, true},
    {"dicomsave", LogViewDlg::kImageSave, LogViewDlg::kDicomSave, true},
    {"forward", LogViewDlg::kForward, 0, true},
    {"reportopen", LogViewDlg::kReportOpen, 0, true},
    {"reportsave", LogViewDlg::kReportSave, 0, true},
    {"imageadd", LogViewDlg::kImageAdd, 0, true},
    {"reference", LogViewDlg::kReference, 0, false},
    {"print", LogViewDlg::kPrint, 0, true},
    {"annotationsave", LogViewDlg::kAnnotationSave, 0, true},
};

// Splits the number by division: 20240305 gives 20240305 / 10000 = 2024, 20240305 / 100 % 100 = 03
// and 20240305 % 100 = 05, hence "2024/03/05".
std::string slashDate(int yyyymmdd) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d/%02d/%02d", yyyymmdd / 10000 % 10000, yyyymmdd / 100 % 100,
                  yyyymmdd % 100);
    return text;
}

// The date is taken in local time; a clock from the context replaces the system's when one is set.
int today(const std::function<std::time_t()>& clock) {
    const std::time_t now = clock ? clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

// The day may leave its month, because mktime brings the fields back into range: 20240301 with -1
// becomes day 0 of March, which turns into 20240229, and 20231231 with 1 becomes 20240101.
int addDays(int yyyymmdd, int days) {
    std::tm date{};
    date.tm_year = yyyymmdd / 10000 - 1900;
    date.tm_mon = yyyymmdd / 100 % 100 - 1;
    date.tm_mday = yyyymmdd % 100 + days;
    date.tm_hour = 12; // away from any daylight-saving edge
    date.tm_isdst = -1;
    std::mktime(&date);
    return (date.tm_year + 1900) * 10000 + (date.tm_mon + 1) * 100 + date.tm_mday;
}

// Escapes the value only; whereText puts the quotes round it.
std::string literal(const std::string& value) {
    return escapeSQLString(value, -1, false);
}

} // namespace

const DialogTemplate& LogViewDlg::resource() {
    using K = ControlKind;
    // Controls with id -1 are never addressed by the code. kList is just an empty place, into
    // which onInitDialog puts the list widget.
    static const DialogTemplate dialog{
        kTemplate,
        "動作履歴表示",
        391,
        404,
        false,
        {
            {-1, K::Group, " 絞込み条件 ", 7, 4, 377, 140},
            {-1, K::Label, "期間", 14, 18, 20, 8},
            {kFrom, K::DatePicker, "", 36, 16, 72, 12},
            {-1, K::Label, "～", 111, 18, 8, 8},
            {kTo, K::DatePicker, "", 121, 16, 72, 12},
            {kDayBack, K::Button, "<<", 197, 16, 18, 12},
            {kDayForward, K::Button, ">>", 217, 16, 18, 12},
            {kLogin, K::Check, "ログイン", 14, 36, 58, 10},
            {kLogout, K::Check, "ログアウト", 74, 36, 58, 10},
            {kConfig, K::Check, "設定変更", 134, 36, 58, 10},
            {kView, K::Check, "画像表示", 194, 36, 58, 10},
            {kForward, K::Check, "画像転送", 254, 36, 58, 10},
            {kImageAdd, K::Check, "画像生成", 314, 36, 58, 10},
            {kImageSave, K::Check, "画像保存", 14, 50, 58, 10},
            {kClipboard, K::Check, "クリップボードコピー", 74, 50, 82, 10},
            {kLocalSave, K::Check, "ローカル保存", 158, 50, 58, 10},
            {kDicomSave, K::Check, "DICOM保存", 218, 50, 58, 10},
            {kReportOpen, K::Check, "所見参照", 14, 64, 58, 10},
            {kReportSave, K::Check, "所見更新", 74, 64, 58, 10},
            {kReference, K::Check, "患者関連付け", 134, 64, 58, 10},
            {kPrint, K::Check, "印刷", 194, 64, 58, 10},
            {kAnnotationSave, K::Check, "アノテーション保存", 254, 64, 80, 10},
            {-1, K::Label, "操作者", 8, 84, 40, 8},
            {kUser, K::Edit, "", 50, 82, 90, 12, "T", -1},
            {-1, K::Label, "端末", 150, 84, 28, 8},
            {kPlace, K::Edit, "", 180, 82, 90, 12, "T", -1},
            {-1, K::Label, "患者名", 8, 102, 40, 8},
            {kPatientName, K::Edit, "", 50, 100, 90, 12, "T", -1},
            {-1, K::Label, "患者ID", 150, 102, 28, 8},
            {kPatientId, K::Edit, "", 180, 100, 90, 12, "T", -1},
            {kClear, K::Button, "クリア", 280, 99, 50, 14},
            {1, K::DefaultButton, "検索", 14, 122, 60, 16},
            {kSources, K::Button, "検索先を変更", 80, 122, 70, 16},
            {kOldVersion, K::Check, "旧verの履歴参照", 160, 125, 100, 10},
            {kFilter, K::Edit, "", 7, 150, 150, 12, "T", -1},
            {kList, K::Place, "", 7, 166, 377, 160},
            {kDetail, K::Edit, "", 7, 330, 377, 48, "T", -1, 0, kEditMultiLine},
            {kCsv, K::Button, "CSVデータ出力", 7, 384, 70, 14},
            {2, K::Button, "閉じる", 314, 384, 70, 14},
        }};
    return dialog;
}

const ColumnDef* LogViewDlg::getColumnTable(const IniFile* previous) {
    // The table is built once, on the first call, with the widths stored at that time. Later calls
    // return the same table whatever settings they pass, so the pointer stays valid for every list
    // made from it.
    static const std::vector<ColumnDef> table = [previous] {
        std::vector<ColumnDef> built = buildListColumns(kColumnSources);
        for (ColumnDef& column : built)
            if (column.key != nullptr && previous != nullptr)
                column.width = previous->getInt(kLogViewDlgSection, column.key, column.width);
        return built;
    }();
    return table.data();
}

// The search range starts as today alone. The list is created here and not in onInitDialog, so
// that rows can be handed over before the dialog is opened.
LogViewDlg::LogViewDlg(const DialogContext& context) : Dialog(resource()), m_context(context) {
    from = to = today(context.clock);
    m_list = new LogListCtrl(getColumnTable(context.previousIni));
}

LogViewDlg::~LogViewDlg() {
    // The list goes first, because it still points to the rows that are freed next.
    delete m_list.data();
    deleteRows();
}

void LogViewDlg::deleteRows() {
    // Emptying the list before the deletes keeps it from holding pointers to freed rows.
    if (m_list)
        m_list->deleteAllItems();
    for (LogData* row : m_rows)
        delete row;
    m_rows.clear();
}

// Moves the values between controls and fields: true reads the controls, false writes them. The
// choice of sources has no control here and is not touched.
void LogViewDlg::updateData(bool save) {
    if (save) {
        from = controls.date(kFrom);
        to = controls.date(kTo);
        patientName = controls.text(kPatientName);
        patientId = controls.text(kPatientId);
        user = controls.text(kUser);
        place = controls.text(kPlace);
        // operations[i] belongs to kOperationBoxes[i]; the two arrays must keep the same length
        // and order.
        for (std::size_t i = 0; i < kOperationBoxes.size(); ++i)
            operations[i] = controls.isChecked(kOperationBoxes[i]);
        detail = controls.text(kDetail);
        oldVersion = controls.isChecked(kOldVersion);
        return;
    }
    controls.setDate(kFrom, from);
    controls.setDate(kTo, to);
    controls.setText(kPatientName, patientName);
    controls.setText(kPatientId, patientId);
    controls.setText(kUser, user);
    controls.setText(kPlace, place);
    for (std::size_t i = 0; i < kOperationBoxes.size(); ++i)
        controls.setChecked(kOperationBoxes[i], operations[i]);
    controls.setText(kDetail, detail);
    controls.setChecked(kOldVersion, oldVersion);
}

bool LogViewDlg::onInitDialog() {
    updateData(false);
    imageSaveRule();
    const IniFile* previous = m_context.previousIni;
    // Without a primary server neither it nor the further ones can be asked, so both choices are
    // switched off. With a primary server but no previous values the fields keep what they had.
    if (m_context.primaryServer != nullptr && previous != nullptr) {
        serverLog = previous->getBool(kLogViewDlgSection, "ServerLogQuery", true);
        historyServers.clear();
        const std::string names = previous->getValue(kLogViewDlgSection, "LOG_HISTORY_SERVER", "");
        if (!names.empty())
            util::split(historyServers, names, ",");
    } else if (m_context.primaryServer == nullptr) {
        serverLog = false;
        historyServers.clear();
    }
    // ThinSlice does not depend on the primary server and counts as chosen unless the settings say
    // otherwise.
    thinSliceLog = previous == nullptr || previous->getBool(kLogViewDlgSection, "ThinSliceLogQuery", true);
    m_list->setHeaderImages();
    // An empty settings object stands in when there are no previous values, so loadColumns falls
    // back to the defaults. The cast gives both branches of the conditional the same type.
    const IniFileMap none;
    m_list->loadColumns(previous != nullptr ? *previous : static_cast<const IniFile&>(none), "", "LISTDATA",
                        kDefaultColumns, "SORTDATA", kDefaultSort, std::vector<std::string>{});
    m_list->enableSort(true, false);
    m_list->allowSorting();
    if (m_context.login != nullptr && (m_context.login->rights & kLogViewDlgNoListOutput) != 0)
        controls.show(kCsv, false);
    // Rows that showRows stored before the dialog opened are put in again now that columns and
    // sorting are set up.
    if (!m_rows.empty())
        m_list->refill(m_rows);
    // The place is found by its control number as the object name. Without a window the list stays
    // unplaced but still works as the row store for search and export.
    if (auto* place = window != nullptr ? window->findChild<QWidget*>(QString::number(kList)) : nullptr) {
        controls.show(kList, true);
        auto* layout = new QVBoxLayout(place);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_list);
        m_list->setSingleSelect(true);
        QObject::connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, m_list, [this] {
            // A burst of changes shows the details once.
            if (m_detailPending)
                return;
            // The flag is set before the timer starts and cleared when it fires, so ten changes
            // within one event give one update. Using the list as context cancels the call if the
            // list is destroyed first.
            m_detailPending = true;
            QTimer::singleShot(0, m_list, [this] {
                m_detailPending = false;
                if (auto* shell = dynamic_cast<DialogWidget*>(window))
                    shell->perform([this] { showSelectedDetail(); });
            });
        });
    }
    // Measured in the font the list shows once it is in the dialog.
    widenDateColumns();
    return true;
}

// The three boxes refine "image save" and can be used only with it. A tick left in a disabled box
// selects nothing, since operationCodes asks for both.
void LogViewDlg::imageSaveRule() {
    const bool imageSave = controls.isChecked(kImageSave);
    for (const int id : {kClipboard, kLocalSave, kDicomSave})
        controls.enable(id, imageSave);
}

// The controls are read first so that other edits survive the writing back. Both ends move by the
// same number of days, which keeps the length of the range.
void LogViewDlg::moveDays(int days) {
    updateData(true);
    from = addDays(from, days);
    to = addDays(to, days);
    updateData(false);
}

// Decides only how requests to the old table are worded; a search in the new table does not use
// it.
bool LogViewDlg::mayUseCommonForms() const {
    return m_context.primaryServer != nullptr && m_context.primaryServer->isMainServer();
}

std::vector<std::string> LogViewDlg::operationCodes() const {
    // Translates a box id into its position in the operations array; an id that is not in
    // kOperationBoxes counts as not ticked.
    const auto ticked = [this](int box) {
        const auto at = std::find(kOperationBoxes.begin(), kOperationBoxes.end(), box);
        return at != kOperationBoxes.end() &&
               operations[static_cast<std::size_t>(at - kOperationBoxes.begin())];
    };
    std::vector<std::string> codes;
    for (const Operation& operation : kOperations) {
        // A code the old table does not know is left out even if its box is still ticked.
        if (oldVersion && !operation.oldTable)
            continue;
        if (ticked(operation.box) && (operation.under == 0 || ticked(operation.under)))
            codes.push_back(operation.code);
    }
    return codes;
}

std::string LogViewDlg::whereText() const {
    // The old table keeps patient data in a table of its own, while the new one has it in the log
    // rows, so the patient conditions need a different prefix.
    const std::string table = oldVersion ? "KyLog" : "KyLog02";
    const std::string patients = oldVersion ? "PatientInfo" : "KyLog02";
    // Both days count in full: 20240305 to 20240306 runs from "2024/03/05 00:00:00" to "2024/03/06
    // 23:59:59". A start after the end matches no row.
    std::string where = table + ".Date>='" + slashDate(from) + " 00:00:00' AND " + table + ".Date<='" +
                        slashDate(to) + " 23:59:59'";
    if (!patientName.empty())
        where += "AND " + patients + ".Patient_Name='" + literal(patientName) + "'";
    if (!patientId.empty())
        where += " AND " + patients + ".Patient_ID='" + literal(patientId) + "'";
    // The text fields are compared for equality, not as parts of a value; an empty field adds no
    // condition.
    if (!user.empty())
        where += " AND " + table + ".UserID='" + literal(user) + "'";
    if (!place.empty())
        where += " AND " + table + ".Place='" + literal(place) + "'";
    const std::vector<std::string> codes = operationCodes();
    // Without codes the condition is dropped and every operation matches. With login and logout
    // ticked it reads KyLog02.Action IN ('login','logout').
    if (!codes.empty()) {
        std::vector<std::string> quoted;
        for (const std::string& code : codes)
            quoted.push_back("'" + code + "'");
        where += " AND " + table + ".Action IN (" + util::join(quoted, ",") + ")";
    }
    return oldVersion ? convertWhereForCommonDB(where, mayUseCommonForms()) : where;
}

std::string LogViewDlg::requestText() const {
    const std::string templateText =
        oldVersion ? getSqlTemplate(kOldTemplate, mayUseCommonForms()) : kNewTemplate;
    // Only the condition is encoded; the '&' and '=' of the template separate the request's
    // parameters and must stay as they are.
    return templateText + util::urlEncode(whereText());
}

void LogViewDlg::search() {
    updateData(true);
    // The old rows go before anything can fail, so after a failed search the list does not show
    // results of earlier conditions.
    deleteRows();
    const IniFile* local = m_context.localIni;
    const int readBuffer = local != nullptr
                               ? local->getInt("SERVER", "READBUFSIZE", kLogViewDlgDefaultReadBuffer)
                               : kLogViewDlgDefaultReadBuffer;
    const int sendPiece = local != nullptr
                              ? local->getInt("SERVER", "SENDBUFSIZE", kLogViewDlgDefaultSendPiece)
                              : kLogViewDlgDefaultSendPiece;
    ZubRequester* primary = m_context.primaryServer;
    const bool missingFurther = std::find(m_context.furtherServers.begin(), m_context.furtherServers.end(),
                                          nullptr) != m_context.furtherServers.end();
    // A null entry among the further servers stops the whole search, which is why the loop over
    // them below can use each pointer unchecked.
    if (primary == nullptr || missingFurther) {
        message(msg::kNoServer, platform::kMbOk);
        return;
    }
    const bool thinSliceOn = local != nullptr && local->getBool("SERVER", "THINSLICE", false);
    // The sources below hold a pointer to this local requester, so it must live until the last
    // request is done. Its name also fills the server column of its rows.
    ZubRequester thinSlice(m_context.log);
    thinSlice.setServerUrl(local != nullptr ? local->getValue("SERVER", "THINSLICE_URL", "") : "", "");
    thinSlice.setName(util::getMessage(msg::kThinSliceServer));
    thinSlice.setBufferSize(readBuffer, sendPiece);
    // The server is probed on the first search that has it configured, and the result is kept in
    // members, so later searches do not wait for it again.
    if (thinSliceOn && !m_thinSliceProbed) {
        thinSlice.echo();
        m_thinSliceProbed = true;
        m_thinSliceOffline = thinSlice.isOffline();
    }
    const std::string params = requestText();
    std::vector<std::pair<ZubRequester*, std::string>> sources;
    if (oldVersion) {
        // The old table is asked for on the primary server alone, whatever sources are chosen.
        sources.emplace_back(primary, getSqlFunctionName("sqlminus", mayUseCommonForms()));
    } else {
        if (serverLog)
            sources.emplace_back(primary, "sqlminus");
        if (thinSliceOn && thinSliceLog && !m_thinSliceOffline)
            sources.emplace_back(&thinSlice, "sqlminus");
        // Further servers are matched by name against the user's choice, and those marked offline
        // are passed over.
        for (ZubRequester* further : m_context.furtherServers)
            if (!further->isOffline() && util::contains(historyServers, further->getName()))
                sources.emplace_back(further, "sqlminus");
    }
    try {
        for (const auto& [requester, function] : sources) {
            // Each source gets its own handler, but all append to m_rows, so the rows of several
            // servers end up in one list. If a request throws, the handler's destructor frees the
            // row it had begun.
            LogDataHandler handler(m_rows, requester);
            requester->request(function, params, handler);
        }
    } catch (const std::exception& e) {
        // The first failure ends the search: the remaining sources are not asked and the list is
        // not refilled.
        const std::string text = fillPattern(util::getMessage(msg::kFailedSearchLog), {e.what()});
        if (m_context.log)
            m_context.log->write(LOG_ERROR, text);
        platform::messageBox(text, {}, platform::kMbOk);
        return;
    }
    m_list->setSearchText(controls.text(kFilter));
    m_list->refill(m_rows);
    // The count is taken after filtering; with nothing to select, the detail box must not keep an
    // earlier row's text.
    if (m_list->getItemCount() == 0) {
        detail.clear();
        updateData(false);
    }
}

// Takes over the rows, which must come from new. The present ones are deleted first, so none of
// them may be among those passed in.
void LogViewDlg::showRows(std::vector<LogData*> rows) {
    deleteRows();
    m_rows = std::move(rows);
    m_list->setSearchText(controls.text(kFilter));
    m_list->refill(m_rows);
    if (!m_widenedDates)
        widenDateColumns();
}

void LogViewDlg::widenDateColumns() {
    // Time stamps and dates have one form: the first rows widen their columns to show them
    // whole; a width the user sets afterwards stays.
    if (m_rows.empty())
        return;
    // Set only after the check for rows, so that a call with no rows leaves the widening to a
    // later one.
    m_widenedDates = true;
    for (int column = 0; column < static_cast<int>(m_list->columns().size()); ++column) {
        // The comparison type picks the columns, here DATETIME and STUDYDATE, wherever the user's
        // column order has put them.
        if (m_list->columns()[static_cast<std::size_t>(column)]->compareType == kCompareDateTime)
            m_list->widenToTexts(column);
    }
}

void LogViewDlg::showSelectedDetail() {
    const std::vector<int> selected = m_list->getSelectedRows();
    // No selection and an item that is not a LogData both give null, and the detail box is
    // emptied.
    const auto* row =
        selected.empty() ? nullptr : dynamic_cast<const LogData*>(m_list->getItemData(selected.front()));
    detail = row != nullptr ? row->detail : std::string();
    updateData(false);
}

// OK is the search button, so it starts a search and does not end the dialog.
void LogViewDlg::onOK() {
    search();
}

void LogViewDlg::onCommand(int id) {
    switch (id) {
    case kImageSave:
        updateData(true);
        imageSaveRule();
        break;
    case kClear:
        // Reading first keeps the dates and the old-version box as the user left them, because
        // updateData(false) writes every field back.
        updateData(true);
        operations.fill(false);
        user.clear();
        place.clear();
        patientName.clear();
        patientId.clear();
        // The fill has unticked "image save" too, so the boxes under it are disabled just as
        // imageSaveRule would do.
        for (const int box : {kClipboard, kLocalSave, kDicomSave})
            controls.enable(box, false);
        updateData(false);
        break;
    case kDayBack:
    case kDayForward:
        moveDays(id == kDayBack ? -1 : 1);
        break;
    case kOldVersion:
        updateData(true);
        // The choice of sources has no effect on the old table, which search asks for on the
        // primary server only.
        for (const int box : {kSources, kReference, kAnnotationSave})
            controls.enable(box, !oldVersion);
        break;
    case kSources:
        chooseSources();
        break;
    case kCsv:
        exportCsv();
        break;
    default:
        break;
    }
}

void LogViewDlg::onEditChange(int id) {
    if (id != kFilter)
        return;
    // Filters the rows already fetched at each edit; no server is asked.
    m_list->setSearchText(controls.text(kFilter));
    m_list->refill(m_rows);
}

void LogViewDlg::chooseSources() {
    const platform::gfx::RECT button = controls.rect(kSources);
    // Opens the dialog directly below the button, left edges in line: with the window at 100 and
    // the button at 80 within it, x is 180.
    const int x = windowRect.left + button.left;
    const int y = windowRect.top + button.bottom;
    LogQueryFromDlg choice(m_context, x, y, serverLog, util::join(historyServers, ","), thinSliceLog);
    // A runChild function, when set, takes the place of the modal run and must return the same
    // kind of result.
    const int result = runChild ? runChild(choice) : runModal(choice, window);
    // On any other result the former choice stays. The dialog's members may not be used then,
    // since its onOK clears them before it checks the ticks.
    if (result != platform::kIdOk)
        return;
    // The new choice takes effect at the next search; the rows on display are left alone.
    serverLog = choice.serverLog;
    thinSliceLog = choice.thinSlice;
    historyServers.clear();
    if (!choice.historyServers.empty())
        util::split(historyServers, choice.historyServers, ",");
}

void LogViewDlg::exportCsv() {
    if (m_list->getItemCount() == 0)
        return;
    std::string path;
    if (!m_context.chooseFile || !m_context.chooseFile(2, util::getMessage(msg::kSaveTitle),
                                                       util::getMessage(msg::kCsvFilter), "", path))
        return;
    // The list may show fewer columns than a row has; the missing ones are written as blank cells
    // so that each line has ten.
    const int shown = static_cast<int>(m_list->columns().size());
    std::vector<std::string> header;
    for (int column = 0; column < static_cast<int>(LogData::kColumns); ++column)
        header.push_back(
            csvCell(column < shown ? m_list->headerTitle(column).substr(0, kHeaderTitleLimit) : ""));
    std::string text = util::join(header, ",") + "\r\n";
    // Rows and texts come from the list, so the file holds what the filter lets through, in the
    // sorted order.
    for (int row = 0; row < m_list->getItemCount(); ++row) {
        std::vector<std::string> cells;
        for (int column = 0; column < static_cast<int>(LogData::kColumns); ++column) {
            const std::string value = column < shown ? m_list->getItemText(row, column) : "";
            // These are positions in the list: in the default order 1 is PATIENTID and 6 is PLACE.
            cells.push_back(column == 1 || column == 6 ? csvTextFormula(value) : csvCell(value));
        }
        text += util::join(cells, ",") + "\r\n";
    }
    try {
        // The text is complete before the file is written, and it is converted from UTF-8 to the
        // code page in one go.
        platform::saveFile(path, util::utf8ToAnsi(text, kCsvCodePage));
    } catch (const platform::FileError&) {
        message(msg::kCsvFailed, platform::kMbOk | platform::kMbIconError);
    }
}

void LogViewDlg::onDestroy() {
    IniFile* previous = m_context.previousIni;
    if (previous == nullptr)
        return;
    const ColumnDef* table = getColumnTable(previous);
    // The widths go under the same section and keys from which getColumnTable takes them when it
    // builds the table.
    for (int i = 0; i < static_cast<int>(LogData::kColumns) && table[i].key != nullptr; ++i)
        if (i < static_cast<int>(m_list->columns().size()))
            previous->setInt(kLogViewDlgSection, table[i].key, m_list->columnWidth(i));
    // Without a primary server onInitDialog has forced these choices off; writing them would
    // overwrite what the user chose earlier.
    if (m_context.primaryServer != nullptr) {
        previous->setBool(kLogViewDlgSection, "ServerLogQuery", serverLog);
        // With no further servers configured the stored names are left as they are, ready for when
        // such servers are there again.
        if (!m_context.furtherServers.empty())
            previous->setValue(kLogViewDlgSection, "LOG_HISTORY_SERVER", util::join(historyServers, ","));
    }
    previous->setBool(kLogViewDlgSection, "ThinSliceLogQuery", thinSliceLog);
}

} // namespace dialogs
