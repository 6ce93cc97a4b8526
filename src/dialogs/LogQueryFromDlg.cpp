/*
 * Lets the user tick which servers a log search shall ask. The caller's present choice comes in
 * through the constructor and ticks the rows while the dialog is set up; OK reads the ticks back
 * into the same three public members. A parallel vector tells for each list row which kind of
 * source it stands for, so rows must be added through the one helper that fills both. The members
 * count as a result only when the dialog ended with OK.
 */
#include "dialogs/LogQueryFromDlg.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "dialogs/SourceRows.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

constexpr const char* kRectKey = "LOGQUERYFROM:RECT";
constexpr int kDefaultReadBuffer = 131072;
constexpr int kDefaultSendPiece = 2048;
/// SizingDlgUtil: grow wider and taller; move with the right edge.
constexpr int kLogQueryFromDlgGrow = 4 | 8;
constexpr int kLogQueryFromDlgMoveRight = 1;

} // namespace

const DialogTemplate& LogQueryFromDlg::resource() {
    static const DialogTemplate dialog{kTemplate,
                                       "動作履歴の検索先を変更",
                                       173,
                                       122,
                                       true,
                                       {
                                           {kList, ControlKind::CheckList, "", 2, 3, 111, 114},
                                           {kSelectAll, ControlKind::Button, "全て選択", 116, 3, 51, 18},
                                           {kClear, ControlKind::Button, "クリア ", 116, 23, 51, 18},
                                           {1, ControlKind::DefaultButton, "OK", 116, 77, 51, 18},
                                           {2, ControlKind::Button, "キャンセル", 116, 97, 51, 18},
                                       }};
    return dialog;
}

// In the initialisers the bare names mean the parameters, so the move empties the parameter and
// not the member. The context is kept by reference and must outlive the dialog.
LogQueryFromDlg::LogQueryFromDlg(const DialogContext& context, int x, int y, bool serverLog,
                                 std::string historyServers, bool thinSlice)
    : Dialog(resource()), serverLog(serverLog), historyServers(std::move(historyServers)),
      thinSlice(thinSlice), m_context(context), m_x(x), m_y(y) {
    sizing = {{kList, kLogQueryFromDlgGrow},
              {1, kLogQueryFromDlgMoveRight},
              {2, kLogQueryFromDlgMoveRight},
              {kSelectAll, kLogQueryFromDlgMoveRight},
              {kClear, kLogQueryFromDlgMoveRight}};
}

// List row i and m_rows[i] must describe the same source, since onCommand and onOK use one index
// for both.
void LogQueryFromDlg::addRow(Source source, const std::string& name, const std::string& text, bool ticked) {
    const int row = controls.addItem(kList, text);
    controls.setItemChecked(kList, row, ticked);
    m_rows.push_back({source, name});
}

bool LogQueryFromDlg::onInitDialog() {
    // Both sides are emptied together so that their indices start again at 0.
    m_rows.clear();
    controls.clearItems(kList);
    const IniFile* local = m_context.localIni;
    const int readBuffer =
        local != nullptr ? local->getInt("SERVER", "READBUFSIZE", kDefaultReadBuffer) : kDefaultReadBuffer;
    const int sendPiece =
        local != nullptr ? local->getInt("SERVER", "SENDBUFSIZE", kDefaultSendPiece) : kDefaultSendPiece;
    // A requester only for the row's name and host; nothing is sent.
    const bool thinSliceConfigured = local != nullptr && local->getBool("SERVER", "THINSLICE", false);
    ZubRequester thinSliceServer(m_context.log);
    thinSliceServer.setServerUrl(local != nullptr ? local->getValue("SERVER", "THINSLICE_URL", "") : "", "");
    thinSliceServer.setName(util::getMessage(msg::kThinSlice));
    thinSliceServer.setBufferSize(readBuffer, sendPiece);
    if (const ZubRequester* primary = m_context.primaryServer) {
        // A primary server without a name gets a general title. The title is for display only: the
        // row stores no name, because this source is returned as a flag.
        const std::string name =
            primary->getName().empty() ? util::getMessage(msg::kWebServer) : primary->getName();
        addRow(Source::Primary, {}, fillPattern(" %s <%s>", {name, primary->getHost()}), serverLog);
        // Further servers are offered only beside a primary one. Their names are what identifies
        // them, both for the tick set here and for the result.
        for (const ZubRequester* further : m_context.furtherServers)
            if (further != nullptr)
                addRow(Source::History, further->getName(),
                       fillPattern(" %s <%s>", {further->getName(), further->getHost()}),
                       nameListed(historyServers, further->getName()));
    }
    if (thinSliceConfigured)
        addRow(Source::ThinSlice, {},
               fillPattern(" %s <%s>", {thinSliceServer.getName(), thinSliceServer.getHost()}), thinSlice);
    // The corner comes from the caller's point, while the remembered rectangle supplies the size.
    placement = placedRect(m_context.previousIni, kRectKey, windowRect, m_x, m_y);
    placementSizeKept = hasRememberedRect(m_context.previousIni, kRectKey);
    return true;
}

void LogQueryFromDlg::onCommand(int id) {
    if (id != kSelectAll && id != kClear)
        return;
    // One loop serves both buttons: the comparison is true for "select all" and false for "clear".
    for (std::size_t i = 0; i < m_rows.size(); ++i)
        controls.setItemChecked(kList, static_cast<int>(i), id == kSelectAll);
}

void LogQueryFromDlg::onOK() {
    // The members still hold the choice passed in, so they are reset first; otherwise a source the
    // user has unticked would stay chosen.
    serverLog = false;
    thinSlice = false;
    historyServers.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!controls.isItemChecked(kList, static_cast<int>(i)))
            continue;
        switch (m_rows[i].source) {
        case Source::Primary:
            serverLog = true;
            break;
        case Source::History:
            appendName(historyServers, m_rows[i].name);
            break;
        case Source::ThinSlice:
            thinSlice = true;
            break;
        }
    }
    // At least one source is required. The dialog stays open with its ticks, but the members are
    // empty by now, so a caller must ignore them if the user then cancels.
    if (!serverLog && !thinSlice && historyServers.empty()) {
        message(msg::kNothingChosen, platform::kMbOk);
        return;
    }
    endDialog(platform::kIdOk);
}

void LogQueryFromDlg::onDestroy() {
    // The whole rectangle is written, whichever way the dialog was closed; without previous values
    // nothing is kept.
    if (m_context.previousIni != nullptr)
        m_context.previousIni->setRect(
            "PALETTE", kRectKey, {windowRect.left, windowRect.top, windowRect.right, windowRect.bottom});
}

} // namespace dialogs
