#pragma once

#include <cstddef>
#include <vector>

class AntObject;

/// An ordered list of annotations with an ownership flag fixed at construction: a list that owns
/// its objects deletes them when it goes, one that does not only forgets them. The annotation
/// set builds its lists without ownership and deletes objects itself.
class AntList {
public:
    explicit AntList(bool owns);
    ~AntList();
    AntList(const AntList&) = delete;
    AntList& operator=(const AntList&) = delete;

    std::size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    AntObject* at(std::size_t i) const { return m_items[i]; }
    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    /// Appends an object (taken over when the list owns its objects).
    void append(AntObject* object);
    /// Takes an object out without deleting it; false when it is not in the list.
    bool remove(AntObject* object);
    /// Forgets every object without deleting any.
    void clear() { m_items.clear(); }
    /// Deletes every object, whatever the ownership flag says, and empties the list.
    void deleteAll();
    /// Appends a clone (no offset) of every object of the other list; each clone keeps the
    /// user id of the object it was made from.
    void cloneFrom(const AntList& other);

private:
    std::vector<AntObject*> m_items;
    bool m_owns;
};
