/*
 * Keeps whole files in memory by path. add makes an empty entry, and the entry's load reads the
 * file once and keeps the result. Entries stay in the map until the cache is destroyed, so
 * pointers from find and add hold for its lifetime.
 */
#include "server/LocalImageCache.h"

#include <fstream>

#include "core/system/SyncDataBuffer.h"

LocalImageCache::Entry::Entry(std::string path) : m_path(std::move(path)) {}

LocalImageCache::Entry::~Entry() = default;

bool LocalImageCache::Entry::load() {
    if (m_path.empty())
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_loaded)
        return true;
    // Opened at the end, so that tellg gives the file size.
    std::ifstream file(m_path, std::ios::binary | std::ios::ate);
    if (!file)
        return false;
    const std::streamoff size = file.tellg();
    // The buffer's resize takes an int, hence the limit of 2,147,483,647 bytes.
    if (size < 0 || size > 0x7FFFFFFF)
        return false;
    auto content = std::make_unique<util::SyncDataBuffer>(m_path);
    content->resize(static_cast<int>(size));
    file.seekg(0);
    if (size > 0 && !file.read(reinterpret_cast<char*>(content->getData()), size))
        return false;
    // Published only once it is complete; the earlier returns leave the entry as it was.
    m_content = std::move(content);
    m_loaded = true;
    return true;
}

util::SyncDataBuffer* LocalImageCache::Entry::getContent() const {
    return m_content.get();
}

LocalImageCache::LocalImageCache() = default;

LocalImageCache::~LocalImageCache() = default;

LocalImageCache::Entry* LocalImageCache::find(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_mapLock);
    const auto it = m_entries.find(path);
    return it != m_entries.end() ? it->second.get() : nullptr;
}

LocalImageCache::Entry* LocalImageCache::add(const std::string& path) {
    std::lock_guard<std::mutex> guard(m_mapLock);
    // The lookup inserts a null pointer for a new path; a known path gets its existing entry back.
    auto& entry = m_entries[path];
    if (!entry)
        entry = std::make_unique<Entry>(path);
    return entry.get();
}
