#pragma once

namespace util {

/// The modules that keep message texts in static strings, in the order in which the language
/// switch has them read their texts again. Modules of later subsystems join the switch here,
/// so that the core library never links against them.
enum class TextRefresher : int {
    FileOperationTexts = 0, ///< file transfer error texts (messages 526 to 534)
    DecoderTexts,           ///< image decoder error texts (messages 213 to 225)
    DisplayItemLabels,      ///< labels of the display item table
    StudyUpdateLabels,      ///< labels of the study update record table
    AdministratorRoleName,  ///< the administrator role name (message 944)
    ImageServerReadTexts,   ///< image server read error texts (messages 948 to 960)
    FolderClearTexts,       ///< folder clearing prompts (messages 2978 to 2981)
    QtTranslations,         ///< Qt's own dialogs' texts (its translation of the language)
    Count
};

using TextRefreshFunction = void (*)();

/// Joins a module's refresher to the language switch. A second registration for the same
/// module replaces the first; a null function leaves the switch. Returns true, so that a
/// module can join from the initialiser of a static.
bool registerTextRefresher(TextRefresher module, TextRefreshFunction refresh);

/// The refresher a module has registered, or null.
TextRefreshFunction textRefresher(TextRefresher module);

/// Calls every registered refresher, in the order of `TextRefresher`.
void refreshStaticTexts();

} // namespace util
