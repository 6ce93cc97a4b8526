#pragma once

#include <map>
#include <string>
#include <vector>

#include "records/study/StillImageProfile.h"

class IniFile;
class LogWriter;

/// The sub-series profiles of studies that contain videos, selected by the study's modality and
/// AE title, and the still-image profiles.
class SystemProfile {
public:
    /// A profile key: a modality name and an optional AE title text.
    class Key {
    public:
        Key() = default;
        Key(std::string name, std::string value) : name(std::move(name)), value(std::move(value)) {}
        virtual ~Key() = default;
        Key(const Key&) = default;
        Key& operator=(const Key&) = default;

        /// Reads "NAME" or "NAME:VALUE[|VALUE...]" (upper-case letters, digits, blanks and "_" in the
        /// name; no empty value between bars); false leaves the key as it was.
        bool parse(const std::string& text);
        /// name, with ":" and value when value is not empty.
        std::string toString() const;
        bool operator<(const Key& other) const {
            return name != other.name ? name < other.name : value < other.value;
        }
        bool operator==(const Key& other) const = default;

        std::string name;
        std::string value;
    };

    /// How a video study is split.
    class Subseries {
    public:
        virtual ~Subseries() = default;
        /// [PROFILE:<keyText>:SUBSERIES] "SPLITMOVIEMETHOD", 0 when absent.
        void load(const IniFile& settings, const std::string& keyText);
        int splitMovieMethod = 0;
    };

    class Profile {
    public:
        virtual ~Profile() = default;
        std::string name;
        Subseries subseries;
    };

    SystemProfile();

    /// Reads [PROFILE] "LIST" and each listed profile, then the default profile.
    void load(const IniFile& settings);
    /// The profile of an equal key, else of the key's name with an empty value, else the
    /// default; never null.
    const Profile* findProfile(const Key& key) const;
    const Profile& getDefaultProfile() const { return m_default; }
    /// Listed keys whose value holds "|": they parse, yet match no AE title, which is compared
    /// as one whole text.
    const std::vector<std::string>& getBarredKeys() const { return m_barredKeys; }

    StillImageProfileSet& getStillImageProfiles() { return m_stillImages; }
    const StillImageProfileSet& getStillImageProfiles() const { return m_stillImages; }
    LogWriter* getLogWriter() const { return m_log; }
    void setLogWriter(LogWriter* log) { m_log = log; }

private:
    std::map<Key, Profile> m_profiles;
    Profile m_default;
    StillImageProfileSet m_stillImages;
    std::vector<std::string> m_barredKeys;
    LogWriter* m_log = nullptr;
};
