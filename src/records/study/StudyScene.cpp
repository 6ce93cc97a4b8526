/*
 * Reads the viewing scenes of a study from an ini store and holds them as raw pointers in a
 * vector, which frees them only if it was built as their owner. Reading appends to what the list
 * already holds, whereas copying empties the target first and then duplicates the source scene by
 * scene.
 */
#include "records/study/StudyScene.h"

#include <algorithm>

#include "core/settings/IniFile.h"

void StudyScene::load(const IniFile& store, int index) {
    const std::string section = "SCENE:" + std::to_string(index + 1);
    id = store.getString(section, "ID", "");
    name = store.getString(section, "NAME", "");
    lastTime = store.getString(section, "LASTTIME", "");
    comment = store.getMultiLineString(section, "COMMENT", "");
    published = store.getBool(section, "PUBLISH", false);
}

StudySceneList::~StudySceneList() {
    clearScenes();
}

void StudySceneList::clearScenes() {
    if (m_ownsItems)
        for (StudyScene* scene : *this)
            delete scene;
    // Emptied in both cases, so that no deleted scene stays reachable through the list.
    clear();
}

void StudySceneList::readScenes(const IniFile& store) {
    // A COUNT of 0 or below reads nothing, since the loop then makes no pass; 20000 is cut to
    // 10000.
    const int count = std::min(store.getInt("LIST", "COUNT", 0), kMaxScenes);
    for (int i = 0; i < count; ++i) {
        auto* scene = new StudyScene;
        scene->load(store, i);
        push_back(scene);
    }
}

int StudySceneList::getFirstPublishedIndex() const {
    const auto it = std::find_if(begin(), end(), [](const StudyScene* scene) { return scene->published; });
    return it == end() ? -1 : static_cast<int>(it - begin());
}

StudySceneList* StudySceneList::clone() const {
    auto* copy = new StudySceneList(m_ownsItems);
    copy->copyFrom(*this);
    return copy;
}

void StudySceneList::copyFrom(const StudySceneList& other) {
    clearScenes();
    m_patientFolder = other.m_patientFolder;
    m_studyFolder = other.m_studyFolder;
    for (const StudyScene* scene : other)
        push_back(new StudyScene(*scene));
}
