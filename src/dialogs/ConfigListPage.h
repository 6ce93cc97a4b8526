#pragma once

#include <string>
#include <vector>

#include "dialogs/ConfigPage.h"

namespace dialogs {

/// The settings dialog's result list page (page 193): the font and extra row height of the
/// study list and the series list, the user's own column lists (edited in EditListDataDlg),
/// and the options modality aliases, "=" in saved CSV files and hidden SOP classes.
class ConfigListPage : public ConfigPage {
public:
    static constexpr int kTemplate = 193;
    static constexpr int kStudyFace = 2193;
    static constexpr int kStudySize = 2195;
    static constexpr int kStudyBold = 2192;
    static constexpr int kStudyItalic = 2194;
    static constexpr int kStudyMargin = 2292;
    static constexpr int kStudyOwnList = 2285;
    static constexpr int kStudyEdit = 1073;
    static constexpr int kSeriesFace = 2197;
    static constexpr int kSeriesSize = 2199;
    static constexpr int kSeriesBold = 2196;
    static constexpr int kSeriesItalic = 2198;
    static constexpr int kSeriesMargin = 2291;
    static constexpr int kSeriesOwnList = 2286;
    static constexpr int kSeriesEdit = 2201;
    static constexpr int kModalityAlias = 1052;
    static constexpr int kNoEqualInCsv = 1053;
    static constexpr int kExclusion = 32990;

    /// The controls and keys of one list's settings.
    struct ListSettings {
        int face, size, bold, italic, margin, ownList, edit;
        const char* fontKey;
        const char* marginKey;
        const char* ownListKey;
        const char* section; ///< the column lists' section
        const char* defaultList;
        const char* defaultSort;
        const char* prefix;
    };
    static const ListSettings kStudy;
    static const ListSettings kSeries;

    ConfigListPage(ConfigDlg& host, int tabId);
    static const DialogTemplate& resource();

    bool load(IniFile* store) override;
    bool save(IniFile* store) override;

    std::vector<std::string> studyDisplayKeys, studySortKeys;
    std::vector<std::string> seriesDisplayKeys, seriesSortKeys;

    /// The installed faces the face combos list; FontFaceCombo's list unless replaced.
    std::vector<std::string> faces;

protected:
    bool onInitDialog() override;
    void onCommand(int id) override;
    void onSelChange(int id) override;
    void onEditChange(int id) override;

private:
    void loadList(const IniFile& store, const ListSettings& list, std::vector<std::string>& display,
                  std::vector<std::string>& sort);
    void saveList(IniFile& store, const ListSettings& list, const std::vector<std::string>& display,
                  const std::vector<std::string>& sort);
    void editColumns(bool study);
};

} // namespace dialogs
