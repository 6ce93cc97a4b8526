#pragma once

#include <string>
#include <string_view>
#include <vector>

/// One entry of a modality line of the settings, "[name|CODE-BODYPART,MORE,CODES]": a code,
/// optionally restricted to a body part, with a display name, further codes of the same
/// entry, and brackets when its check box starts checked.
class ModalityInfo {
public:
    ModalityInfo() = default;
    virtual ~ModalityInfo() = default;

    /// Parses one item; true when it yields a code (members found before a failure stay set).
    bool parse(const std::string& item);
    std::string toString() const;
    /// The image that represents a series of count images under the entry's image rule.
    int getRepresentativeIndex(int count) const;

    std::string code;
    std::string bodyPart;
    std::string displayName;
    std::string furtherCodes;
    bool checkedByDefault = false;
    bool hasImageRule = false;
    int imageRuleMode = 0; ///< 0 from the first image, 1 back from the last, 2 from the middle
    int imageRuleOffset = 0;
};

/// The entries of one settings line, owned.
class ModalityInfoList : public std::vector<ModalityInfo*> {
public:
    ModalityInfoList() = default;
    virtual ~ModalityInfoList();
    ModalityInfoList(const ModalityInfoList&) = delete;
    ModalityInfoList& operator=(const ModalityInfoList&) = delete;

    /// Appends every item of the "/"-separated line that parses; the list is not emptied first.
    void parse(const std::string& line);
    std::string toString() const;
};

/// Rebuilds the process-wide map from modality codes ("CODE" or "CODE-BODYPART") to display
/// names out of a modality line; an empty line empties it.
void loadModalityNameMap(const std::string& line);
/// The display text of a modality value (codes separated by ",") for a body part.
std::string getModalityDisplayName(std::string_view modality, std::string_view bodyPart);
/// The same without a copy where none is needed: a view of the modality itself when it shows as
/// it is, else of made or of the map's own text (valid until the map is rebuilt).
std::string_view showModality(std::string_view modality, std::string_view bodyPart, std::string& made);
/// Index of the first "|" of the text that is a character of its own, -1 when none.
int findBarMultibyte(const std::string& text);
