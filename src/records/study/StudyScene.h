#pragma once

#include <string>
#include <vector>

class IniFile;
class StudyInfo;
class ZubRequester;

/// A saved viewing state of a study that the viewer keeps on the image server.
class StudyScene {
public:
    virtual ~StudyScene() = default;

    /// Fills the scene from the section "SCENE:<index + 1>".
    void load(const IniFile& store, int index);

    std::string id;
    std::string name;
    std::string lastTime;
    std::string comment; ///< line breaks as CR LF
    bool published = false;
};

/// The scenes of one study, with the folder names the server keeps them under.
class StudySceneList : public std::vector<StudyScene*> {
public:
    /// The most scenes read from one scene file, whatever its COUNT says.
    static constexpr int kMaxScenes = 10000;

    explicit StudySceneList(bool ownsItems) : m_ownsItems(ownsItems) {}
    virtual ~StudySceneList();
    StudySceneList(const StudySceneList&) = delete;
    StudySceneList& operator=(const StudySceneList&) = delete;

    /// Replaces the scenes by those stored for the study: from the server's "index.ini" for a
    /// study of the image server or a DICOMweb server; false for local and media studies or
    /// when the request fails or answers nothing. Throws ZubReadException without a requester
    /// for a server study. (Defined with the server client.)
    bool load(ZubRequester* requester, const StudyInfo& study);
    /// Fills the list from a scene file's store (COUNT scenes, at most kMaxScenes).
    void readScenes(const IniFile& store);
    /// -1 when no scene is published.
    int getFirstPublishedIndex() const;
    /// A deep copy; the caller owns it.
    StudySceneList* clone() const;
    void copyFrom(const StudySceneList& other);

    const std::string& getPatientFolder() const { return m_patientFolder; }
    const std::string& getStudyFolder() const { return m_studyFolder; }

private:
    void clearScenes();

    bool m_ownsItems;
    std::string m_patientFolder;
    std::string m_studyFolder;
};
