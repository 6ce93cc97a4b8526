#pragma once

#include <QPointer>
#include <array>
#include <string>
#include <vector>

#include "controls/CListCtrlEx.h"
#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"
#include "dialogs/LogListCtrl.h"

class IniFile;
class ZubRequester;

namespace dialogs {

class LogData;

/// The operation log of the image servers (dialog 171): a date range, the kinds of operation,
/// operator, terminal, patient name and ID make one WHERE text that every chosen source answers
/// (the primary server, the ThinSlice server, the chosen further servers; the primary alone for
/// the old log table). The rows are listed, filtered by a free text, shown in detail and saved
/// as CSV. The dialog stays open across searches; Close ends it.
class LogViewDlg : public Dialog {
public:
    static constexpr int kTemplate = 171;
    static constexpr int kFrom = 2016;
    static constexpr int kTo = 2017;
    static constexpr int kDayBack = 2070;
    static constexpr int kDayForward = 2069;
    static constexpr int kLogin = 2065;
    static constexpr int kLogout = 2066;
    static constexpr int kConfig = 2076;
    static constexpr int kView = 2068;
    static constexpr int kImageSave = 2067;
    static constexpr int kClipboard = 2062;
    static constexpr int kLocalSave = 2064;
    static constexpr int kDicomSave = 2063;
    static constexpr int kForward = 2073;
    static constexpr int kImageAdd = 2074;
    static constexpr int kReportOpen = 2077;
    static constexpr int kReportSave = 2075;
    static constexpr int kReference = 2265;
    static constexpr int kPrint = 2319;
    static constexpr int kAnnotationSave = 2320;
    static constexpr int kUser = 2005;
    static constexpr int kPlace = 2060;
    static constexpr int kPatientName = 2059;
    static constexpr int kPatientId = 2078;
    static constexpr int kClear = 2023;
    static constexpr int kSources = 2327;
    static constexpr int kOldVersion = 2321;
    static constexpr int kFilter = 2275;
    static constexpr int kList = 2072;
    static constexpr int kDetail = 2061;
    static constexpr int kCsv = 2071;
    /// The operation boxes in member order.
    static constexpr std::array<int, 15> kOperationBoxes{
        kLogin,   kLogout,   kConfig,     kView,       kImageSave, kClipboard, kLocalSave,     kDicomSave,
        kForward, kImageAdd, kReportOpen, kReportSave, kReference, kPrint,     kAnnotationSave};

    explicit LogViewDlg(const DialogContext& context);
    ~LogViewDlg() override;

    static const DialogTemplate& resource();
    /// The ten columns of a log row; built at the first call, with the widths of "LOGVIEW" in
    /// the previous values as they were then.
    static const ColumnDef* getColumnTable(const IniFile* previous);

    // The dialog's values (bound to the controls).
    int from = 0; ///< YYYYMMDD
    int to = 0;
    std::string patientName;
    std::string patientId;
    std::string user;  ///< the operator
    std::string place; ///< the terminal
    std::array<bool, 15> operations{};
    std::string detail;
    bool oldVersion = false;
    // The source choice.
    bool serverLog = true;
    bool thinSliceLog = true;
    std::vector<std::string> historyServers;

    /// The WHERE text of the values, for the new or (oldVersion) the old log table.
    std::string whereText() const;
    /// The request parameters of a search: template and the encoded WHERE text.
    std::string requestText() const;
    /// Runs the search (the Search button).
    void search();
    LogListCtrl& list() { return *m_list; }
    const std::vector<LogData*>& rows() const { return m_rows; }
    /// Shows rows as a search would (the dialog owns them from now on).
    void showRows(std::vector<LogData*> rows);
    /// Shows the details of the first selected row.
    void showSelectedDetail();

    /// The change-search-destinations step, replaceable in tests: runs the choice dialog.
    std::function<int(Dialog&)> runChild;

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;
    void onEditChange(int id) override;
    void onDestroy() override;

private:
    void updateData(bool save);
    void imageSaveRule();
    void moveDays(int days);
    void chooseSources();
    void exportCsv();
    void deleteRows();
    void widenDateColumns();
    bool mayUseCommonForms() const;
    std::vector<std::string> operationCodes() const;

    const DialogContext& m_context;
    bool m_widenedDates = false;
    QPointer<LogListCtrl> m_list;
    std::vector<LogData*> m_rows;
    bool m_thinSliceProbed = false;
    bool m_thinSliceOffline = false;
    bool m_detailPending = false;
};

} // namespace dialogs
