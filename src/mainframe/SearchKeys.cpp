/*
 * Reduces the checked modality entries to their codes, with one shared rule for splitting code
 * from body part.
 */
#include "mainframe/SearchKeys.h"

#include "core/text/TextUtil.h"

std::pair<std::string, std::string> splitModalityEntry(const std::string& entry) {
    const auto dash = entry.find('-');
    if (dash == std::string::npos)
        return {entry, std::string()};
    return {entry.substr(0, dash), entry.substr(dash + 1)};
}

std::string SearchKeys::modalityCodes(const char* separator) const {
    std::vector<std::string> codes;
    for (const std::vector<std::string>& box : modalities) {
        for (const std::string& entry : box) {
            // Empty entries would leave blank codes in the result; boxes {CT-HEAD, CT} and {MR}
            // give "CT,CT,MR".
            if (!entry.empty())
                codes.push_back(splitModalityEntry(entry).first);
        }
    }
    return util::join(codes, separator);
}
