#pragma once

#include <string>
#include <vector>

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

namespace dialogs {

/// The search destinations (dialog 210): one ticked row per source of the application (local
/// database, primary and further image servers, DICOM query peers, DICOMweb servers that take
/// queries). OK gives the choice back as two flags and three ","-joined name lists; the dialog
/// remembers only its size ("QUERYFROM:RECT" of section "PALETTE" of the previous values).
class QueryFromDlg : public Dialog {
public:
    static constexpr int kTemplate = 210;
    static constexpr int kList = 2276;

    QueryFromDlg(const DialogContext& context, int x, int y, bool localQuery, bool serverQuery,
                 std::string historyServers, std::string dicomServers, std::string qidoServers);

    bool localQuery;
    bool serverQuery;
    std::string historyServers;
    std::string dicomServers;
    std::string qidoServers;

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onDestroy() override;

private:
    /// What a row stands for, in row order.
    enum class Source { Local, Primary, History, Dicom, Qido };
    struct Row {
        Source source;
        std::string name;
    };
    void addRow(Source source, const std::string& name, const std::string& text, bool ticked);

    const DialogContext& m_context;
    int m_x;
    int m_y;
    std::vector<Row> m_rows;
};

} // namespace dialogs
