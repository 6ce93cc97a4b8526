#pragma once

#include <string>

#include "dialogs/Dialog.h"
#include "dialogs/DialogContext.h"

namespace dialogs {

/// The export choices (dialog 220): the destination folder, all or only the selected studies,
/// images with judgement results or the results alone. The two radio choices are remembered in
/// the previous values, section "ExportDB".
class ExportDBDlg : public Dialog {
public:
    static constexpr int kTemplate = 220;
    static constexpr int kFolder = 2286;
    static constexpr int kBrowse = 2287;
    static constexpr int kAll = 2202;
    static constexpr int kSelected = 2203;
    static constexpr int kImagesAndResults = 2205;
    static constexpr int kResultsOnly = 2206;

    ExportDBDlg(const DialogContext& context, std::string startFolder);

    std::string folder;
    int target = 0;  ///< 0 all studies, 1 the selected ones
    int content = 0; ///< 0 images and judgement results, 1 judgement results only

    static const DialogTemplate& resource();

protected:
    bool onInitDialog() override;
    void onOK() override;
    void onCommand(int id) override;

private:
    void updateData(bool save);

    const DialogContext& m_context;
};

} // namespace dialogs
