#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace util {
class SyncDataBuffer;
}

/// Whole files kept in memory for a worker that reads many images (the volume analysis): each
/// file is read from disk once. The cache lock serialises cached reads; an entry's own lock
/// serialises loading its file.
class LocalImageCache {
public:
    class Entry {
    public:
        explicit Entry(std::string path);
        ~Entry();
        /// True when the content is in memory afterwards; a failed load leaves the entry empty
        /// for the next try.
        bool load();
        const std::string& getPath() const { return m_path; }
        /// The content, null until loaded.
        util::SyncDataBuffer* getContent() const;

    private:
        std::mutex m_lock;
        std::string m_path;
        std::unique_ptr<util::SyncDataBuffer> m_content;
        bool m_loaded = false;
    };

    LocalImageCache();
    ~LocalImageCache();

    /// The entry of the path (exact comparison), or null.
    Entry* find(const std::string& path);
    /// The entry of the path, made when missing.
    Entry* add(const std::string& path);
    /// Taken for the whole of a cached read.
    std::mutex& getLock() { return m_lock; }

private:
    std::mutex m_lock;
    std::mutex m_mapLock;
    std::map<std::string, std::unique_ptr<Entry>> m_entries;
};
