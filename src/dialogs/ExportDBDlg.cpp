/*
 * Collects the destination folder and two radio choices for an export; the export itself is not
 * run here. The folder comes from the constructor, while the radio choices are loaded from the
 * previous settings if there are any. onOK moves the controls into the public members, which the
 * caller reads afterwards, and saves the radio choices for the next time.
 */
#include "dialogs/ExportDBDlg.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"

namespace dialogs {

namespace {

constexpr int kMaxPath = 260;
constexpr const char* kExportDBDlgSection = "ExportDB";
// The position in each group is the value stored in target or content and written to the settings,
// so reordering the ids would change the meaning of saved values.
const std::vector<int> kTargetGroup = {ExportDBDlg::kAll, ExportDBDlg::kSelected};
const std::vector<int> kContentGroup = {ExportDBDlg::kImagesAndResults, ExportDBDlg::kResultsOnly};

} // namespace

const DialogTemplate& ExportDBDlg::resource() {
    static const DialogTemplate dialog{
        kTemplate,
        "エクスポート",
        271,
        98,
        false,
        {
            {-1, ControlKind::Label, "出力先", 7, 9, 40, 8},
            {kFolder, ControlKind::Edit, "", 50, 7, 160, 12, "T", kMaxPath},
            {kBrowse, ControlKind::Button, "参照", 214, 6, 50, 14},
            {-1, ControlKind::Label, "対象検査", 7, 31, 40, 8},
            {kAll, ControlKind::Radio, "すべて", 50, 30, 60, 10},
            {kSelected, ControlKind::Radio, "選択検査のみ", 114, 30, 90, 10},
            {-1, ControlKind::Label, "出力対象", 7, 51, 40, 8},
            {kImagesAndResults, ControlKind::Radio, "画像と判定結果", 50, 50, 60, 10},
            {kResultsOnly, ControlKind::Radio, "判定結果のみ", 114, 50, 90, 10},
            {1, ControlKind::DefaultButton, "OK", 160, 76, 50, 14},
            {2, ControlKind::Button, "キャンセル", 214, 76, 50, 14},
        }};
    return dialog;
}

ExportDBDlg::ExportDBDlg(const DialogContext& context, std::string startFolder)
    : Dialog(resource()), folder(std::move(startFolder)), m_context(context) {}

// Transfers only the two radio groups: true reads them into the members, false shows the members.
// The folder is handled separately in onInitDialog and onOK.
void ExportDBDlg::updateData(bool save) {
    if (save) {
        target = controls.radioIndex(kTargetGroup);
        content = controls.radioIndex(kContentGroup);
    } else {
        controls.checkRadio(kTargetGroup, target);
        controls.checkRadio(kContentGroup, content);
    }
}

bool ExportDBDlg::onInitDialog() {
    controls.typeText(kFolder, folder);
    // Without previous settings the members keep the values they had before the dialog opened, 0
    // by default. This has to happen before updateData(false), which puts them on screen.
    if (const IniFile* previous = m_context.previousIni) {
        target = previous->getInt(kExportDBDlgSection, "Target", 0, 0, 0);
        content = previous->getInt(kExportDBDlgSection, "Image", 0, 0, 0);
    }
    updateData(false);
    return true;
}

void ExportDBDlg::onCommand(int id) {
    // The folder chooser is an optional callback; when it is not set, the browse button does
    // nothing.
    if (id != kBrowse || !m_context.chooseFolder)
        return;
    std::string chosen;
    // The chooser receives the text currently in the field, not the folder member, which is not
    // updated until OK. The field changes only if the chooser reports success.
    if (m_context.chooseFolder(controls.text(kFolder), util::getMessage(msg::kChooseFolder), chosen))
        controls.setText(kFolder, chosen);
}

void ExportDBDlg::onOK() {
    updateData(true);
    folder = util::trimRight(controls.text(kFolder));
    if (IniFile* previous = m_context.previousIni) {
        previous->setInt(kExportDBDlgSection, "Target", target);
        previous->setInt(kExportDBDlgSection, "Image", content);
    }
    endDialog(platform::kIdOk);
}

} // namespace dialogs
