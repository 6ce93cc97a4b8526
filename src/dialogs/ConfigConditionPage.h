#pragma once

#include <memory>
#include <string>
#include <vector>

#include "dialogs/ConfigPage.h"

class ModalityInfo;
class ModalityInfoList;

namespace dialogs {

/// The settings dialog's search condition page (page 194), shown first: the search bar's
/// tools and study date buttons, today as the default study date, the limit on the number of
/// results, the series-level search, and the search modalities with their start-up ticks,
/// reading-screen filters and search-window thumbnails ([SEARCH] and [TOPIMAGE]).
class ConfigConditionPage : public ConfigPage {
public:
    static constexpr int kTemplate = 194;
    static constexpr int kInitialToday = 1248;
    static constexpr int kFindAll = 1249;
    static constexpr int kLimit = 2319;
    static constexpr int kLimitCount = 2320;
    static constexpr int kDay1 = 1160;
    static constexpr int kUnit1 = 2235;
    static constexpr int kDay2 = 1161;
    static constexpr int kUnit2 = 2236;
    static constexpr int kConditionTools = 1250;
    static constexpr int kPatientFind = 2025;
    static constexpr int kDetailFind = 2028;
    static constexpr int kExitButton = 2033;
    static constexpr int kSeriesSearch = 2265;
    static constexpr int kModalities = 2058;
    static constexpr int kAdd = 1018;
    static constexpr int kEdit = 2039;
    static constexpr int kDelete = 1059;
    static constexpr int kUp = 2101;
    static constexpr int kDown = 2102;

    ConfigConditionPage(ConfigDlg& host, int tabId);
    ~ConfigConditionPage() override;
    static const DialogTemplate& resource();

    bool load(IniFile* store) override;
    bool save(IniFile* store) override;

    /// The modalities in list order.
    const ModalityInfoList& modalities() const { return *m_modalities; }
    /// Whether the reading screen filters on each modality, in list order.
    const std::vector<bool>& filters() const { return m_filters; }

    void addModality();
    void editModality();
    void deleteModality();
    /// Exchanges rows i and j and their modalities, and selects row j.
    void moveModality(int i, int j);

    /// The [TOPIMAGE] key of a modality: its code, and "|" and its body part when it has one.
    static std::string thumbnailKey(const ModalityInfo& modality);
    /// The [TOPIMAGE] value of a modality: "top|n" ("" for n 0), "last|n" or "center|n".
    static std::string thumbnailValue(const ModalityInfo& modality);
    /// Reads a [TOPIMAGE] value into the modality's thumbnail position and number.
    static void readThumbnail(const std::string& value, ModalityInfo& modality);

protected:
    bool onInitDialog() override;
    void onCommand(int id) override;
    void onSelChange(int id) override;
    void onEditChange(int id) override;
    void onItemCheck(int id, int index) override;
    void onDoubleClick(int id) override;

private:
    void onLimitCheck();
    void showModalityRow(int row, const ModalityInfo& modality);
    /// The first selected row, -1 when none.
    int selectedRow() const;
    void selectRow(int row);

    std::unique_ptr<ModalityInfoList> m_modalities;
    std::vector<bool> m_filters;
};

} // namespace dialogs
