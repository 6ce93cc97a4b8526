#pragma once

// The checks a media directory (DICOMDIR) goes through on the media start-up: the file is
// written into a media folder of the harness's own (made once under the temporary folder,
// removed at exit) that holds image files, a folder, a FIFO and links that lead inside and
// outside it, and walked as the start-up walks it. Every path found must name a regular file
// whose links lead no further than the media folder and fit one line; the media index must
// write and read back to the same sections, keys and values, and every image line must have
// its 40 fields.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "core/settings/IniFileManager.h"
#include "harness/DataSetHarness.h"
#include "shell/DicomDirReader.h"

namespace fuzzharness {

/// The media the walks look at: "<root>/media/" with the directory file and the images, and
/// "<root>/outside/" with a file no walk may hand out.
class MediaFolder {
public:
    static MediaFolder& instance() {
        static MediaFolder folder;
        return folder;
    }
    MediaFolder(const MediaFolder&) = delete;
    MediaFolder& operator=(const MediaFolder&) = delete;

    /// The media's folder, ending in "/".
    const std::string& media() const { return m_media; }
    const std::string& dicomDir() const { return m_dicomDir; }
    /// The media's folder with its links resolved, ending in "/".
    const std::string& resolvedMedia() const { return m_resolvedMedia; }

private:
    MediaFolder() {
        std::error_code ignored;
        std::string pattern =
            (std::filesystem::temp_directory_path(ignored) / "ky-fuzz-media-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (::mkdtemp(name.data()) == nullptr)
            std::abort(); // no folder to walk in: the harness cannot check anything
        m_root = name.data();
        m_media = m_root + "/media/";
        m_dicomDir = m_media + "DICOMDIR";
        namespace fs = std::filesystem;
        for (const char* folder : {"DICOM/SUB", "DICOM/DIR", "lower/sub", "../outside"})
            fs::create_directories(m_media + folder);
        for (const char* file :
             {"DICOM/IM000001", "DICOM/SUB/IM000002", "lower/sub/im000003", "lower/A,B", "../outside/secret"})
            std::ofstream(m_media + file) << "image";
        ::mkfifo((m_media + "DICOM/FIFO").c_str(), 0600);
        fs::create_symlink("../../outside/secret", m_media + "DICOM/OUT", ignored);
        fs::create_symlink("IM000001", m_media + "DICOM/IN", ignored);
        fs::create_directory_symlink("../outside", m_media + "away", ignored);
        char resolved[PATH_MAX];
        if (::realpath(m_media.c_str(), resolved) == nullptr)
            std::abort();
        m_resolvedMedia = std::string(resolved) + "/";
    }
    ~MediaFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }

    std::string m_root;
    std::string m_media;
    std::string m_dicomDir;
    std::string m_resolvedMedia;
};

inline bool breaksLine(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

/// 0 when the path may be handed to the viewer, else the number of the check that failed.
inline int checkMediaPath(const std::string& path, const MediaFolder& media) {
    if (breaksLine(path) || path.compare(0, media.media().size(), media.media()) != 0)
        return 1;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 2;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr ||
        std::string(resolved).compare(0, media.resolvedMedia().size(), media.resolvedMedia()) != 0)
        return 3;
    return 0;
}

/// 0 when the index writes and reads back whole, else the number of the check that failed.
inline int checkMediaIndex(const IniFileManager& index) {
    IniFileManager again;
    again.setNoSaveOnDestroy();
    std::istringstream written(index.toString());
    again.parse(written);
    std::vector<std::string> sections;
    index.getSectionNames(sections, "");
    std::vector<std::string> sectionsAgain;
    again.getSectionNames(sectionsAgain, "");
    if (sections != sectionsAgain)
        return 10;
    for (const std::string& section : sections) {
        std::vector<std::string> keys;
        index.getKeyNames(keys, section, "");
        std::vector<std::string> keysAgain;
        again.getKeyNames(keysAgain, section, "");
        if (breaksLine(section) || keys != keysAgain)
            return 11;
        for (const std::string& key : keys) {
            const std::string value = index.getString(section, key, "");
            if (breaksLine(key) || breaksLine(value) || again.getString(section, key, "") != value)
                return 12;
            // Every key of a study's section but its own line is an image's line of 40 fields.
            if (section != "file" && key != "STUDYINFO" && std::count(value.begin(), value.end(), ',') != 39)
                return 13;
        }
    }
    return 0;
}

/// 0 when every check held, else the number of the check that failed.
inline int runDicomDirInput(const std::uint8_t* data, std::size_t size) {
    const MediaFolder& media = MediaFolder::instance();
    {
        std::ofstream out(media.dicomDir(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out)
            std::abort();
    }
    std::vector<std::string> paths;
    IniFileManager index;
    index.setNoSaveOnDestroy();
    bool incomplete = false;
    DicomDirReader(paths, index, incomplete, nullptr).read(&dictionary(), media.dicomDir(), "FUZZ");
    for (const std::string& path : paths) {
        if (const int failed = checkMediaPath(path, media))
            return failed;
    }
    return checkMediaIndex(index);
}

} // namespace fuzzharness
