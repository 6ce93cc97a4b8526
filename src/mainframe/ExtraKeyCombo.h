#pragma once

#include <string>
#include <vector>

class IniFile;
class QComboBox;
class QWidget;
struct ExtraKeyInfo;

/// The extra-key table's rows whose common setting [EXTRAKEY] under the row's name is on
/// (default on; every row without settings), in table order.
std::vector<const ExtraKeyInfo*> offeredExtraKeys(const IniFile* common);

/// Fills a key list of a dialog with the offered keys (each item's data its table row): the
/// first is chosen and list and value edit are shown; with no key both are hidden.
void fillExtraKeyCombo(QComboBox& keys, QWidget& valueEdit, const IniFile* common);
/// The key name of the chosen item; empty when nothing is chosen.
std::string getSelectedExtraKey(const QComboBox& keys);
/// Chooses the first item of that key name; -1 when none has it.
int findExtraKeyItem(const QComboBox& keys, const std::string& name);
