/*
 * Lists the places a search can go to and turns the ticks into two flags and three name lists.
 * onInitDialog builds the rows from the servers and peers of the context; addRow puts each one
 * into the list control and into m_rows, and onOK depends on both having the same order. The
 * public members carry the choice both ways: they set the first ticks and are rebuilt on OK. The
 * window's rectangle goes to the previous values on closing and gives the size at the next
 * opening.
 */
#include "dialogs/QueryFromDlg.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "dialogs/SourceRows.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

constexpr unsigned kQueryFromDlgMsgWebServer = msg::kWebServer1343;
constexpr const char* kQueryFromDlgRectKey = "QUERYFROM:RECT";
/// SizingDlgUtil: grow wider and taller; move with the right edge.
constexpr int kQueryFromDlgGrow = 4 | 8;
constexpr int kQueryFromDlgMoveRight = 1;

} // namespace

const DialogTemplate& QueryFromDlg::resource() {
    static const DialogTemplate dialog{kTemplate,
                                       "検索先を変更",
                                       150,
                                       116,
                                       true,
                                       {
                                           {kList, ControlKind::CheckList, "", 3, 3, 93, 110},
                                           {1, ControlKind::DefaultButton, "OK", 99, 3, 49, 16},
                                           {2, ControlKind::Button, "キャンセル", 99, 22, 49, 16},
                                       }};
    return dialog;
}

QueryFromDlg::QueryFromDlg(const DialogContext& context, int x, int y, bool localQuery, bool serverQuery,
                           std::string historyServers, std::string dicomServers, std::string qidoServers)
    : Dialog(resource()), localQuery(localQuery), serverQuery(serverQuery),
      historyServers(std::move(historyServers)), dicomServers(std::move(dicomServers)),
      qidoServers(std::move(qidoServers)), m_context(context), m_x(x), m_y(y) {
    // The list takes up the extra width and height, while the two buttons keep their size and stay
    // at the right edge.
    sizing = {{kList, kQueryFromDlgGrow}, {1, kQueryFromDlgMoveRight}, {2, kQueryFromDlgMoveRight}};
}

// The only place that adds rows. Control and m_rows must grow together, since onOK finds the
// source of item i as m_rows[i].
void QueryFromDlg::addRow(Source source, const std::string& name, const std::string& text, bool ticked) {
    const int row = controls.addItem(kList, text);
    controls.setItemChecked(kList, row, ticked);
    m_rows.push_back({source, name});
}

bool QueryFromDlg::onInitDialog() {
    // Emptied together with the control; entries left in one of them would shift the indexes
    // against each other.
    m_rows.clear();
    controls.clearItems(kList);
    if (m_context.localDb != nullptr) {
        const std::string name = m_context.localIni != nullptr
                                     ? m_context.localIni->getValue("LOCALDB", "NAME", "")
                                     : std::string();
        // The stored name is empty here and for the primary server, because onOK reports these two
        // through flags. The name from the settings only affects the displayed text.
        addRow(Source::Local, {},
               name.empty() ? util::getMessage(msg::kLocalServer)
                            : fillPattern(util::getMessage(msg::kLocalNamed), {name}),
               localQuery);
    }
    // Further servers are offered only beside a primary one. A server "A" on host "h" is shown as
    // " A <h>".
    if (const ZubRequester* primary = m_context.primaryServer) {
        const std::string name =
            primary->getName().empty() ? util::getMessage(kQueryFromDlgMsgWebServer) : primary->getName();
        addRow(Source::Primary, {}, fillPattern(" %s <%s>", {name, primary->getHost()}), serverQuery);
        for (const ZubRequester* further : m_context.furtherServers)
            addRow(Source::History, further->getName(),
                   fillPattern(" %s <%s>", {further->getName(), further->getHost()}),
                   nameListed(historyServers, further->getName()));
    }
    if (const SCPInfoList* peers = m_context.dicomPeers) {
        for (std::size_t i = 0; i < peers->size(); ++i) {
            const SCPInfo& peer = *peers->at(i);
            // A peer not enabled for queries gets no row, so its name disappears from dicomServers
            // with the next OK even if it was passed in.
            if (peer.query)
                addRow(Source::Dicom, peer.name,
                       fillPattern(" %s <%s AE:%s>", {peer.name, peer.host, peer.aeTitle}),
                       nameListed(dicomServers, peer.name));
        }
    }
    for (const DicomWeb* server : m_context.dicomWebServers) {
        if (server->isQueryEnabled()) {
            // The label serves as displayed text, as the name matched against qidoServers and as
            // the name given back, so the same label must be used in all three.
            const std::string label = server->getQidoLabel();
            addRow(Source::Qido, label, fillPattern(" %s <DICOMWeb>", {label}),
                   nameListed(qidoServers, label));
        }
    }
    // The remembered size, placed with its top-left corner on the position.
    placement = placedRect(m_context.previousIni, kQueryFromDlgRectKey, windowRect, m_x, m_y);
    placementSizeKept = hasRememberedRect(m_context.previousIni, kQueryFromDlgRectKey);
    return true;
}

void QueryFromDlg::onOK() {
    // The result starts empty and is built from the ticks alone, so names that have no row are
    // dropped and a repeated OK adds nothing twice. With the rows local, primary, further "B" and
    // further "C", and all but the primary ticked, localQuery is true, serverQuery false and
    // historyServers "B,C".
    localQuery = false;
    serverQuery = false;
    historyServers.clear();
    dicomServers.clear();
    qidoServers.clear();
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!controls.isItemChecked(kList, static_cast<int>(i)))
            continue;
        const Row& row = m_rows[i];
        switch (row.source) {
        case Source::Local:
            localQuery = true;
            break;
        case Source::Primary:
            serverQuery = true;
            break;
        case Source::History:
            appendName(historyServers, row.name);
            break;
        case Source::Dicom:
            appendName(dicomServers, row.name);
            break;
        case Source::Qido:
            appendName(qidoServers, row.name);
            break;
        }
    }
    // At least one destination is required. Without one the dialog stays open, and the next OK
    // collects the ticks afresh.
    if (!localQuery && !serverQuery && historyServers.empty() && dicomServers.empty() &&
        qidoServers.empty()) {
        message(msg::kNothingSelectedSelectLeast, platform::kMbOk);
        return;
    }
    endDialog(platform::kIdOk);
}

void QueryFromDlg::onDestroy() {
    // Written on destruction and not in onOK, so a changed size is kept after a cancel too. All
    // four edges are stored, but onInitDialog takes the corner from m_x and m_y.
    if (m_context.previousIni != nullptr)
        m_context.previousIni->setRect(
            "PALETTE", kQueryFromDlgRectKey,
            {windowRect.left, windowRect.top, windowRect.right, windowRect.bottom});
}

} // namespace dialogs
