#pragma once

#include "dialogs/Dialog.h"

class ModalityInfo;

namespace dialogs {

/// The editor of one search modality (dialog 186): code, body part, associated modalities,
/// alias, the thumbnail the search window shows and the reading screen's filter. Opened on an
/// existing modality it changes it on OK; opened on none it creates one, which the caller
/// takes (modality()).
class EditModalityDlg : public Dialog {
public:
    static constexpr int kTemplate = 186;
    static constexpr int kCode = 1117;
    static constexpr int kBodyPart = 1039;
    static constexpr int kAssociated = 1152;
    static constexpr int kAlias = 1123;
    static constexpr int kThumbnailFrom = 2288;
    static constexpr int kThumbnailNumber = 1124;
    static constexpr int kFilter = 2265;

    /// modality: the one to edit, null for a new one; filter: whether the reading screen
    /// filters on it ([SEARCH] FILTER_MODALITY, kept beside the modality), read back after OK.
    EditModalityDlg(ModalityInfo* modality, bool filter);
    ~EditModalityDlg() override;
    static const DialogTemplate& resource();

    /// The edited modality, or the one OK created; null before that for a new one.
    ModalityInfo* modality() const { return m_modality; }
    /// Takes the modality OK created (null for an existing one).
    ModalityInfo* takeCreated();
    bool filter() const { return m_filter; }

    /// The combo's order is start, middle, end; the stored positions are 0 start, 1 end,
    /// 2 middle.
    static int indexOfPosition(int position);
    static int positionOfIndex(int index);

protected:
    bool onInitDialog() override;
    void onOK() override;

private:
    ModalityInfo* m_modality;
    ModalityInfo* m_created = nullptr;
    bool m_filter;
};

} // namespace dialogs
