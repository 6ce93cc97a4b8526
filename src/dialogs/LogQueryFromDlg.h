#pragma once

#include <string>
#include <vector>

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

namespace dialogs {

/// The sources the operation log viewer asks (dialog 233): the primary image server, the
/// further ones and the ThinSlice server, one ticked row each. OK gives the choice back as two
/// flags and the ","-joined names of the chosen further servers; only the size is remembered
/// ("LOGQUERYFROM:RECT" of "PALETTE" in the previous values).
class LogQueryFromDlg : public Dialog {
public:
    static constexpr int kTemplate = 233;
    static constexpr int kList = 2328;
    static constexpr int kSelectAll = 2329;
    static constexpr int kClear = 2330;

    /// x, y: the screen point of the dialog's top-left corner.
    LogQueryFromDlg(const DialogContext& context, int x, int y, bool serverLog, std::string historyServers,
                    bool thinSlice);

    bool serverLog;
    std::string historyServers;
    bool thinSlice;

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;
    void onDestroy() override;

private:
    enum class Source { Primary, History, ThinSlice };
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
