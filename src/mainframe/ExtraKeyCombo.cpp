/*
 * Fills a dialog's key list from the extra-key table and reads the choice back. Each item carries
 * its row's index in getExtraKeyTable(), and rowOf turns that index into a row again for the
 * lookups.
 */
#include "mainframe/ExtraKeyCombo.h"

#include <QComboBox>
#include <QVariant>

#include "core/settings/IniFile.h"
#include "mainframe/ExtraKeyInfo.h"

namespace {

/// The item's table row, kept as its place in the table.
const ExtraKeyInfo* rowOf(const QComboBox& keys, int item) {
    const QVariant data = keys.itemData(item);
    // An empty list has current index -1, which gives null here and an empty name in
    // getSelectedExtraKey.
    return item >= 0 && data.isValid() ? getExtraKeyTable() + data.toInt() : nullptr;
}

} // namespace

std::vector<const ExtraKeyInfo*> offeredExtraKeys(const IniFile* common) {
    std::vector<const ExtraKeyInfo*> rows;
    for (const ExtraKeyInfo* row = getExtraKeyTable(); row->name != nullptr; ++row) {
        if (common == nullptr || common->getBool("EXTRAKEY", row->name, true))
            rows.push_back(row);
    }
    return rows;
}

void fillExtraKeyCombo(QComboBox& keys, QWidget& valueEdit, const IniFile* common) {
    keys.clear();
    // Item positions and table indexes differ once a key is switched off: with studyID off, the
    // bodypart item stands at 0 but carries 1.
    for (const ExtraKeyInfo* row : offeredExtraKeys(common))
        keys.addItem(QString::fromStdString(row->label), static_cast<int>(row - getExtraKeyTable()));
    const bool offered = keys.count() > 0;
    if (offered)
        keys.setCurrentIndex(0);
    keys.setVisible(offered);
    valueEdit.setVisible(offered);
}

std::string getSelectedExtraKey(const QComboBox& keys) {
    const ExtraKeyInfo* row = rowOf(keys, keys.currentIndex());
    return row != nullptr ? row->name : std::string();
}

// Returns the item's position and leaves the list's current item unchanged.
int findExtraKeyItem(const QComboBox& keys, const std::string& name) {
    for (int item = 0; item < keys.count(); ++item) {
        const ExtraKeyInfo* row = rowOf(keys, item);
        if (row != nullptr && name == row->name)
            return item;
    }
    return -1;
}
