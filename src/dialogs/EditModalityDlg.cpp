/*
 * Shows and edits the fields of one ModalityInfo, plus a filter flag that is kept in the dialog
 * itself and not in the record. The constructor takes the record or null, onInitDialog copies it
 * into the controls, and onOK copies the controls back. With no record, the first accepted OK
 * allocates one and keeps it in m_created, which the dialog owns until takeCreated hands it over.
 * The two static mappings translate between the combo's item index and the stored position code in
 * both directions.
 */
#include "dialogs/EditModalityDlg.h"

#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/text/TextUtil.h"
#include "platform/base/MessageBox.h"
#include "records/study/ModalityInfo.h"

namespace dialogs {

namespace {

constexpr int kEditModalityDlgStart = 0;
constexpr int kEditModalityDlgEnd = 1;
constexpr int kEditModalityDlgMiddle = 2;

} // namespace

const DialogTemplate& EditModalityDlg::resource() {
    static const DialogTemplate dialog{
        kTemplate,
        "検索モダリティ",
        219,
        187,
        false,
        {
            {-1, ControlKind::Label, "モダリティ", 10, 10, 50, 8},
            {kCode, ControlKind::Edit, "", 70, 8, 60, 12, "V:CS", -1},
            {-1, ControlKind::Label, "検査部位", 10, 26, 50, 8},
            {kBodyPart, ControlKind::Edit, "", 70, 24, 60, 12, "V:CS", -1},
            {-1, ControlKind::Label, "（関連モダリティ", 10, 42, 60, 8},
            {kAssociated, ControlKind::Edit, "", 70, 40, 120, 12, "T", -1},
            {-1, ControlKind::Label, "）", 192, 42, 8, 8},
            {-1, ControlKind::Label, "* 関連モダリティはカンマ区切りで複数指定可能です。", 10, 56, 200, 8},
            {-1, ControlKind::Label, "別名", 10, 74, 50, 8},
            {kAlias, ControlKind::Edit, "", 70, 72, 120, 12, "T", -1},
            {-1, ControlKind::Label, "* 検索画面のチェックボックスには別名またはモダリティが表示されます。",
             10, 88, 205, 8},
            {-1, ControlKind::Label, "   検索はモダリティおよび関連モダリティのOR検索が行われます。", 10, 98,
             205, 8},
            {-1, ControlKind::Label, "検索画面のサムネイル", 10, 116, 80, 8},
            {kThumbnailFrom, ControlKind::DropList, "", 92, 114, 56, 60},
            {kThumbnailNumber, ControlKind::Edit, "", 152, 114, 24, 12, "D", -1},
            {-1, ControlKind::Label, "枚目", 180, 116, 20, 8},
            {kFilter, ControlKind::Check, "読影画面初期表示時にフィルターする", 10, 136, 200, 10},
            {1, ControlKind::DefaultButton, "ＯＫ", 108, 164, 50, 14},
            {2, ControlKind::Button, "キャンセル", 162, 164, 50, 14},
        }};
    return dialog;
}

EditModalityDlg::EditModalityDlg(ModalityInfo* modality, bool filter)
    : Dialog(resource()), m_modality(modality), m_filter(filter) {}

// Frees a created modality that nobody took. After takeCreated the pointer is null and the delete
// does nothing. A modality passed in by the caller is never held in m_created, so it is not freed
// here.
EditModalityDlg::~EditModalityDlg() {
    delete m_created;
}

// Passes ownership to the caller by clearing m_created, so a second call returns null. m_modality
// keeps pointing at the same object.
ModalityInfo* EditModalityDlg::takeCreated() {
    ModalityInfo* created = m_created;
    m_created = nullptr;
    return created;
}

// Stored 2 gives item 1 and stored 1 gives item 2. Any other value, such as 7, falls to item 0.
int EditModalityDlg::indexOfPosition(int position) {
    switch (position) {
    case kEditModalityDlgMiddle:
        return 1;
    case kEditModalityDlgEnd:
        return 2;
    default:
        return 0;
    }
}

// Must stay the inverse of indexOfPosition. An index outside 1 and 2, including a negative one,
// becomes the start position, so an unknown stored code is rewritten as 0 on OK.
int EditModalityDlg::positionOfIndex(int index) {
    switch (index) {
    case 1:
        return kEditModalityDlgMiddle;
    case 2:
        return kEditModalityDlgEnd;
    default:
        return kEditModalityDlgStart;
    }
}

bool EditModalityDlg::onInitDialog() {
    for (const char* item : {"先頭から", "中間から", "末尾から"})
        controls.addItem(kThumbnailFrom, util::localText(item));
    // Selected before the record is looked at, so that a new modality opens on the first item.
    controls.select(kThumbnailFrom, 0);
    if (m_modality != nullptr) {
        controls.setText(kCode, m_modality->code);
        controls.setText(kBodyPart, m_modality->bodyPart);
        controls.setText(kAlias, m_modality->displayName);
        controls.setText(kAssociated, m_modality->furtherCodes);
        controls.select(kThumbnailFrom, indexOfPosition(m_modality->imageRuleMode));
        controls.typeText(kThumbnailNumber, std::to_string(m_modality->imageRuleOffset));
    }
    controls.setChecked(kFilter, m_filter);
    return true;
}

void EditModalityDlg::onOK() {
    const std::string code = util::trimRight(controls.text(kCode));
    // Checked before anything is allocated or written: a code that is empty after trimming leaves
    // the record untouched and the dialog open.
    if (code.empty()) {
        message(msg::kNoModality, platform::kMbOk);
        return;
    }
    // From here m_modality and m_created point at the same object, so the assignments below serve
    // both the new and the existing case.
    if (m_modality == nullptr) {
        m_created = new ModalityInfo();
        m_modality = m_created;
    }
    m_modality->code = code;
    m_modality->bodyPart = util::trimRight(controls.text(kBodyPart));
    m_modality->displayName = util::trimRight(controls.text(kAlias));
    m_modality->furtherCodes = util::trimRight(controls.text(kAssociated));
    m_modality->imageRuleMode = positionOfIndex(controls.selection(kThumbnailFrom));
    m_modality->imageRuleOffset = controls.getInt(kThumbnailNumber, 0);
    m_filter = controls.isChecked(kFilter);
    endDialog(platform::kIdOk);
}

} // namespace dialogs
