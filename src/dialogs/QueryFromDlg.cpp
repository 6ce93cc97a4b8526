#include "dialogs/QueryFromDlg.h"

#include <algorithm>

#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "net/DicomWeb.h"
#include "net/SCPInfoList.h"
#include "platform/base/MessageBox.h"
#include "server/ZubRequester.h"

namespace dialogs {

namespace {

constexpr unsigned kMsgLocalNamed = 1341;
constexpr unsigned kMsgLocal = 1342;
constexpr unsigned kMsgWebServer = 1343;
constexpr unsigned kMsgNothingChosen = 1344;
constexpr const char* kRectKey = "QUERYFROM:RECT";
/// SizingDlgUtil: grow wider and taller; move with the right edge.
constexpr int kGrow = 4 | 8;
constexpr int kMoveRight = 1;

std::string fill(const std::string& pattern, const std::vector<std::string>& values) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern.compare(i, 2, "%s") == 0 && next < values.size()) {
            out += values[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

bool listed(const std::string& list, const std::string& name) {
    std::vector<std::string> names;
    if (!list.empty())
        util::split(names, list, ",");
    return std::find(names.begin(), names.end(), name) != names.end();
}

void append(std::string& list, const std::string& name) {
    if (!list.empty())
        list += ",";
    list += name;
}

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
    sizing = {{kList, kGrow}, {1, kMoveRight}, {2, kMoveRight}};
}

void QueryFromDlg::addRow(Source source, const std::string& name, const std::string& text, bool ticked) {
    const int row = controls.addItem(kList, text);
    controls.setItemChecked(kList, row, ticked);
    m_rows.push_back({source, name});
}

bool QueryFromDlg::onInitDialog() {
    m_rows.clear();
    controls.clearItems(kList);
    if (m_context.localDb != nullptr) {
        const std::string name = m_context.localIni != nullptr
                                     ? m_context.localIni->getValue("LOCALDB", "NAME", "")
                                     : std::string();
        addRow(Source::Local, {},
               name.empty() ? util::getMessage(kMsgLocal) : fill(util::getMessage(kMsgLocalNamed), {name}),
               localQuery);
    }
    if (const ZubRequester* primary = m_context.primaryServer) {
        const std::string name =
            primary->getName().empty() ? util::getMessage(kMsgWebServer) : primary->getName();
        addRow(Source::Primary, {}, fill(" %s <%s>", {name, primary->getHost()}), serverQuery);
        for (const ZubRequester* further : m_context.furtherServers)
            addRow(Source::History, further->getName(),
                   fill(" %s <%s>", {further->getName(), further->getHost()}),
                   listed(historyServers, further->getName()));
    }
    if (const SCPInfoList* peers = m_context.dicomPeers) {
        for (std::size_t i = 0; i < peers->size(); ++i) {
            const SCPInfo& peer = *peers->at(i);
            if (peer.query)
                addRow(Source::Dicom, peer.name, fill(" %s <%s AE:%s>", {peer.name, peer.host, peer.aeTitle}),
                       listed(dicomServers, peer.name));
        }
    }
    for (const DicomWeb* server : m_context.dicomWebServers) {
        if (server->isQueryEnabled()) {
            const std::string label = server->getQidoLabel();
            addRow(Source::Qido, label, fill(" %s <DICOMWeb>", {label}), listed(qidoServers, label));
        }
    }
    // The remembered size, placed with its top-left corner on the position.
    platform::gfx::RECT rect = windowRect;
    if (m_context.previousIni != nullptr) {
        const platform::gfx::Rect saved = m_context.previousIni->getRect("PALETTE", kRectKey, {});
        if (saved.left != 0 || saved.top != 0 || saved.right != 0 || saved.bottom != 0)
            rect = {saved.left, saved.top, saved.right, saved.bottom};
    }
    placement = platform::gfx::RECT{m_x, m_y, m_x + rect.right - rect.left, m_y + rect.bottom - rect.top};
    return true;
}

void QueryFromDlg::onOK() {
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
            append(historyServers, row.name);
            break;
        case Source::Dicom:
            append(dicomServers, row.name);
            break;
        case Source::Qido:
            append(qidoServers, row.name);
            break;
        }
    }
    if (!localQuery && !serverQuery && historyServers.empty() && dicomServers.empty() &&
        qidoServers.empty()) {
        message(kMsgNothingChosen, platform::kMbOk);
        return;
    }
    endDialog(platform::kIdOk);
}

void QueryFromDlg::onDestroy() {
    if (m_context.previousIni != nullptr)
        m_context.previousIni->setRect(
            "PALETTE", kRectKey, {windowRect.left, windowRect.top, windowRect.right, windowRect.bottom});
}

} // namespace dialogs
