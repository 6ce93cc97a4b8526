#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

struct ExtraKeyInfo;

/// What the user searches for, as the search bar holds it: one record that every source's
/// condition is written from (the WHERE texts of the local database and of the image servers,
/// the C-FIND condition and the QIDO-RS condition). It holds the fields as typed; each writer
/// applies its own source's rules.
struct SearchKeys {
    /// The key chosen in one of the two key lists, with the value typed or picked for it.
    struct ExtraKey {
        const ExtraKeyInfo* row = nullptr; ///< null when nothing is chosen
        std::string value;
    };

    /// 0 study date, 1 update date; any other value is no known kind.
    int dateKind = 0;
    /// The date fields as the bar normalises them, without slashes: eight digits (year, month,
    /// day) for a whole date, empty when the field is.
    std::string fromDate;
    std::string toDate;
    std::string patientIds; ///< the patient-ID field as typed: IDs separated by blanks
    std::string patientName;
    std::string accessionNumber;
    std::array<ExtraKey, 2> extraKeys;
    /// The entries of each checked modality box, in box order: "CODE" or "CODE-BODYPART".
    std::vector<std::vector<std::string>> modalities;
    /// Modality terms look at the series instead of the study.
    bool seriesSearch = false;
    /// The key-image-note row: searched only when its box is checked.
    bool keyImageNote = false;
    std::string keyImageCode;
    std::string keyImageName;

    /// The modality codes of the checked boxes joined by the separator (duplicates stay).
    std::string modalityCodes(const char* separator) const;
};

/// "CODE-BODYPART" split at its first "-"; the body part is empty without one.
std::pair<std::string, std::string> splitModalityEntry(const std::string& entry);
