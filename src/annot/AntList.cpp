/*
 * Keeps annotation pointers in order and deletes them only through deleteAll(), which the
 * destructor calls for an owning list.
 */
#include "annot/AntList.h"

#include <algorithm>
#include <memory>

#include "annot/AntObject.h"

namespace {

void antListDestroy(AntObject* object) {
    std::unique_ptr<AntObject> owned(object);
}

} // namespace

AntList::AntList(bool owns) : m_owns(owns) {}

AntList::~AntList() {
    if (m_owns) {
        deleteAll();
    }
}

void AntList::append(AntObject* object) {
    if (object) {
        m_items.push_back(object);
    }
}

bool AntList::remove(AntObject* object) {
    const auto it = std::find(m_items.begin(), m_items.end(), object);
    if (it == m_items.end()) {
        return false;
    }
    m_items.erase(it);
    return true;
}

void AntList::deleteAll() {
    std::vector<AntObject*> doomed;
    // The pointers move to a local vector first, so the list is already empty while the
    // destructors run.
    doomed.swap(m_items);
    std::for_each(doomed.begin(), doomed.end(), antListDestroy);
}

void AntList::cloneFrom(const AntList& other) {
    for (const AntObject* object : other.m_items) {
        std::unique_ptr<AntObject> copy = object->clone();
        // The user id is set explicitly so that the result does not depend on what clone() does
        // with it.
        copy->setUserId(object->getUserId());
        m_items.push_back(copy.release());
    }
}
