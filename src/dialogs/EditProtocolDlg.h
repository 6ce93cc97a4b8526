#pragma once

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

class SeriesInfo;

namespace dialogs {

/// The protocol name of one series of the local database (dialog 212): renamed in every image
/// row of the series, or, with "make a copy", given to a new copy of the series under a new
/// series number (proposed one above the highest number of the study). The prepared names come
/// from the local settings' [PROTOCOL] "1", "2", ... up to the first empty one.
class EditProtocolDlg : public Dialog {
public:
    static constexpr int kTemplate = 212;
    static constexpr int kProtocol = 2281;
    static constexpr int kMakeCopy = 2265;
    static constexpr int kSeriesNumber = 2282;
    static constexpr int kMaxProtocolLength = 128;

    EditProtocolDlg(const DialogContext& context, SeriesInfo* series);

    SeriesInfo* series;
    bool makeCopy = false;

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;

private:
    void updateData(bool save);
    /// One above the highest series number of the study (split-from numbers for sub-series).
    int proposedSeriesNumber() const;

    const DialogContext& m_context;
};

} // namespace dialogs
