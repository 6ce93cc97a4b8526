#pragma once

#include <string>
#include <unordered_map>
#include <vector>

/// Finds the files that the Referenced File IDs of a media directory name under the media's
/// folder. Each folder is listed once and kept for the finder's life, so that a medium of many
/// images costs one listing per folder instead of a file-system look-up per image and folder
/// level: media are slow, and are as often as not mounted with names in another case.
class MediaFileFinder {
public:
    /// folder: the media's folder, ending in "/"; empty for the current directory.
    explicit MediaFileFinder(std::string folder);

    /// The file a Referenced File ID names: each "\"-separated component matched exactly,
    /// else ignoring ASCII case. Empty for an ID that could climb out of the folder (absolute,
    /// or a component "", "." or ".."), for a file that links lead outside the folder, and when
    /// no regular file answers.
    std::string find(const std::string& fileId);

private:
    /// A folder's entries, sorted by name, with the entry types the listing gave.
    struct Listing {
        std::vector<std::string> names;
        std::vector<unsigned char> types;

        /// The index of the entry of exactly that name, or -1.
        long indexOf(const std::string& name) const;
    };

    const Listing& listing(const std::string& folder);
    /// The entry named exactly so when the file system knows it by that name, else the entry
    /// equal to it ignoring ASCII case; empty when none.
    std::string entryName(const std::string& folder, const std::string& component);
    /// Whether the last component names a regular file, by the listing's type when it is sure.
    bool isRegularEntry(const std::string& folder, const std::string& name);

    /// Whether the path, links resolved, lies in the media's folder.
    bool resolvesInside(const std::string& path) const;
    /// Whether the entry of the folder, links resolved, lies in the media's folder.
    bool isInside(const std::string& folder, const std::string& name);
    /// folder + name when it lies in the media's folder, else empty.
    std::string accepted(const std::string& folder, const std::string& name);

    std::string m_folder;
    std::string m_resolvedRoot; ///< the media's folder with its links resolved; empty if it cannot be
    std::unordered_map<std::string, Listing> m_listings;
    std::unordered_map<std::string, bool> m_foldersInside;
};
