#pragma once

// The UID index of a study list's merges (StudyInfoList::UidIndex): included by
// StudyInfoList.cpp alone.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "core/system/Prefetch.h"
#include "records/columns/KeyHash.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"

/// A record's keys, read from it once for its lookup and its entry's keys: column 12, and for a
/// local registration its server-side UID, with their hashes (zero for a key the record has not).
/// The views are the record's own texts: valid while the record is left as it is.
struct StudyInfoList::UidKeys {
    std::string_view uid;
    std::string_view serverUid;
    std::uint32_t uidHash = 0;
    std::uint32_t serverUidHash = 0;
};

/// The first entry of each kind class (image server, local registration, any other) by column
/// 12, and the first local registration by its server-side UID, so that a record finds its first
/// matching entry without walking the list. Positions are added in list order, so the first one
/// a key gets stays its first; the kinds a record looks for are unions of these classes.
///
/// An open table of small slots (a hash and where its key is kept) over the keys, each a copy of
/// its text behind the first positions of the classes, one after another in the order they came:
/// a lookup reads its slot and, when the hash is the same, that one key, instead of the entry's
/// record, its store and its text. The list keeps its index for the next merge, with the entries
/// it holds, so that it can tell whether they are still the list's first ones.
class StudyInfoList::UidIndex {
public:
    using Keys = UidKeys;

    /// The kind classes under column 12, and the registrations under their server-side UID.
    enum Key { kImageServer, kRegistered, kOther, kByServerUid, kKeys };
    static constexpr std::uint32_t kNone = std::numeric_limits<std::uint32_t>::max();

    /// What inBatches calls after a batch unless told otherwise: nothing.
    struct NoBatchEnd {
        void operator()() const {}
    };

    /// The first entry a record matches, and the class it was kept under, which tells its kind.
    struct Found {
        std::uint32_t position = kNone;
        Key key = kKeys;
        explicit operator bool() const { return position != kNone; }
        /// Whether the entry takes links from a record of the kind (see takeLinks): a
        /// registration matched by a server record, or a server entry by a registration. The
        /// entries of other pairs need not be read at all.
        bool takesLinksFrom(int addedKind) const {
            const bool registered = key == kRegistered || key == kByServerUid;
            return (registered && addedKind == kSourceImageServer) ||
                   (key == kImageServer && addedKind == kSourceRegistered);
        }
    };

    /// The index of the list, with room for the entries of more records to come.
    UidIndex(const StudyInfoList& list, std::size_t more) : m_list(list) { catchUp(more); }
    ~UidIndex() {
        giveSpare(std::move(m_slots));
        if (m_keys.capacity > spareKeys().capacity &&
            m_keys.capacity * sizeof(std::uint32_t) <= kMaxSpareBytes)
            spareKeys() = std::exchange(m_keys, Words());
    }
    UidIndex(const UidIndex&) = delete;
    UidIndex& operator=(const UidIndex&) = delete;

    /// Whether the entries indexed are still the list's first ones, in their order.
    bool holdsFirstEntries() const {
        return m_entries.size() <= m_list.size() &&
               std::equal(m_entries.begin(), m_entries.end(), m_list.begin());
    }

    /// Indexes the entries appended since the last one indexed, with room for more to come.
    void catchUp(std::size_t more) {
        reserve(m_list.size() + more);
        reserveKeys(m_list.size() - m_entries.size() + more);
        // Grown by doubling: one merge after another would otherwise move all entries each time.
        if (const std::size_t wanted = m_list.size() + more; wanted > m_entries.capacity())
            m_entries.reserve(std::max(wanted, 2 * m_entries.capacity()));
        inBatches(m_list, m_entries.size(),
                  [this](std::size_t position, const StudyInfo& entry, const Keys& keys) {
                      add(position, entry, keys);
                  });
    }

    /// Calls each(position, record, keys) for the records from the first in order, their keys
    /// read and hashed a batch ahead and what their lookups read asked for before: the reads of many
    /// records then overlap instead of waiting one after another. Each batch steps through the
    /// stages: the records are asked for, then the UID where the record keeps its place (else
    /// where its store keeps it), a registration's server-side UID alike and the slot of the UID's
    /// hash the record keeps, then the key that slot names (and a UID or a server-side UID
    /// without a kept place), then their keys are read (a UID without a kept hash hashed,
    /// its slot asked for), then the keys of the slots of a registration's server-side UID, and
    /// then they are looked up: the slot and the key no longer wait for the UID's text, nor the
    /// UIDs for the store's table. A fresh answer's lines come from memory: asked for a batch
    /// before their use, each stage's were not there in time, so the first stages are further
    /// ahead (kRecordStage, kPlaceStage, kKeyStage). Batches are short: of
    /// sixteen records, some four hundred lines are asked for ahead, likely more than stay in
    /// the first-level cache until their use, and a merge of fresh answers ran a few per cent
    /// slower (of eight too; of two, slower again: the reads were not there in time).
    /// batchDone() is called after each batch.
    template <typename Each, typename Done = NoBatchEnd>
    void inBatches(const StudyInfoList& records, std::size_t first, Each each, Done batchDone = {}) {
        constexpr std::size_t kBatch = 4;
        // How many batches before its lookup a record's first line is asked for, then its UID and
        // slot, then the key the slot names; its keys are read a batch before.
        constexpr long kRecordStage = 8;
        constexpr long kPlaceStage = 5;
        constexpr long kKeyStage = 3;
        Keys keys[2][kBatch];
        const std::size_t size = records.size();
        if (first >= size)
            return;
        const long batches = static_cast<long>((size - first + kBatch - 1) / kBatch);
        // The records of batch b, as positions [begin, end); empty outside the list.
        const auto batch = [first, size, batches](long b) {
            if (b < 0 || b >= batches)
                return std::pair(size, size);
            const std::size_t begin = first + static_cast<std::size_t>(b) * kBatch;
            return std::pair(begin, std::min(size, begin + kBatch));
        };
        for (long b = -kRecordStage; b < batches; ++b) {
            for (auto [i, end] = batch(b + kRecordStage); i < end; ++i)
                records[i]->prefetchMergeKeys();
            for (auto [i, end] = batch(b + kPlaceStage); i < end; ++i) {
                const StudyInfo& record = *records[i];
                record.prefetchKeyValuePlace();
                if (const std::uint32_t hash = record.getKeyHash(); hash != 0)
                    prefetchSlot(hash);
                if (record.getSourceKind() == kSourceRegistered)
                    record.prefetchServerStudyUIDPlace();
            }
            for (auto [i, end] = batch(b + kKeyStage); i < end; ++i) {
                const StudyInfo& record = *records[i];
                record.prefetchKeyValue();
                prefetchKey(record.getKeyHash());
                if (record.getSourceKind() == kSourceRegistered)
                    record.prefetchServerStudyUID();
            }
            for (auto [i, end] = batch(b + 1); i < end; ++i)
                keys[(b + 1) & 1][(i - first) % kBatch] = keysOf(*records[i]);
            Keys* const current = keys[b & 1];
            auto [begin, end] = batch(b);
            for (std::size_t i = begin; i < end; ++i)
                prefetchKeysHashedHere(*records[i], current[(i - first) % kBatch]);
            for (std::size_t i = begin; i < end; ++i)
                each(i, *records[i], current[(i - first) % kBatch]);
            if (begin < end)
                batchDone();
        }
    }

    /// The record's keys and their hashes, with the slots of those it hashes here asked for.
    Keys keysOf(const StudyInfo& study) const {
        Keys keys;
        // Column 12 is the record's key column: read where the record keeps its place.
        keys.uid = study.getKeyValue();
        // The record keeps the hash of its UID where every write into the column makes it.
        if (const std::uint32_t kept = study.getKeyHash(); kept != 0) {
            keys.uidHash = kept;
        } else {
            keys.uidHash = hashOf(keys.uid);
            prefetchSlot(keys.uidHash);
        }
        if (study.getSourceKind() == kSourceRegistered) {
            keys.serverUid = study.getEffectiveServerStudyUID();
            keys.serverUidHash = hashOf(keys.serverUid);
            prefetchSlot(keys.serverUidHash);
        }
        return keys;
    }

    /// Adds the entry at the position, the one after the last indexed, whose keys they are.
    void add(std::size_t position, const StudyInfo& entry, const Keys& keys) {
        addKeys(position, entry.getSourceKind(), keys);
        noteEntry(entry);
    }
    /// The keys of add, for an entry of the kind the list will hold at the position: the
    /// record it is to be a copy of has the same ones. noteEntry follows once the entry is
    /// there, before another entry's keys are added (by position order) or the index is caught up.
    void addKeys(std::size_t position, int kind, const Keys& keys) {
        const auto at = static_cast<std::uint32_t>(position);
        keep(keys.uid, keys.uidHash, classOf(kind), at);
        if (kind == kSourceRegistered)
            keep(keys.serverUid, keys.serverUidHash, kByServerUid, at);
    }

    /// The entry added last, now in the list.
    void noteEntry(const StudyInfo& entry) { m_entries.push_back(&entry); }

    /// The first entry matching the record, as a walk from the front finds it.
    [[gnu::always_inline]] Found find(int addedKind, const Keys& keys) const {
        switch (addedKind) {
        case kSourceImageServer:
            return firstOf<kImageServer, kOther, kByServerUid>(keys.uid, keys.uidHash);
        case kSourceRegistered:
            return std::min(firstOf<kImageServer>(keys.serverUid, keys.serverUidHash),
                            firstOf<kRegistered, kOther>(keys.uid, keys.uidHash),
                            [](const Found& a, const Found& b) { return a.position < b.position; });
        default:
            return firstOf<kImageServer, kRegistered, kOther>(keys.uid, keys.uidHash);
        }
    }

private:
    /// A spare table larger than this many bytes goes back to the heap.
    static constexpr std::size_t kMaxSpareBytes = std::size_t{8} << 20;
    /// A spare table up to this many times the size asked for is used at its own size.
    static constexpr std::size_t kSpareGrowth = 4;
    /// Words a key takes before its text: the first position of each class and the length.
    static constexpr std::size_t kKeyHead = kKeys + 1;
    /// Words of key an entry is expected to take, its head and a UID of usual length.
    static constexpr std::size_t kKeyWordsPerEntry = kKeyHead + 10;
    /// Bits below a position that firstOf keeps its class in.
    static constexpr unsigned kClassBits = 8;
    static constexpr std::uint64_t kClassMask = (std::uint64_t{1} << kClassBits) - 1;
    static_assert(kKeys <= kClassMask);
    /// The bytes from a key's start that prefetchKey asks for.
    static constexpr std::size_t kKeyPrefetchBytes = 64;
    /// The bytes a key's text is compared by at a time.
    static constexpr std::size_t kWordBytes = sizeof(std::uint64_t);

    /// Plain, so that a table of them is cleared as bytes (reserve); value-made slots are free.
    struct Slot {
        std::uint32_t hash; ///< zero for a free slot: a key's hash never is
        std::uint32_t key;  ///< where the key starts in the keys, in words
    };
    using Slots = std::vector<Slot>;
    /// Words of keys, with room for more that is left as it is until a key is written there.
    struct Words {
        std::unique_ptr<std::uint32_t[]> words;
        std::size_t size = 0;
        std::size_t capacity = 0;

        std::uint32_t& operator[](std::size_t at) { return words[at]; }
        const std::uint32_t& operator[](std::size_t at) const { return words[at]; }
        /// Room for count more words, at least doubling the room when it grows.
        void reserveMore(std::size_t count) {
            if (size + count <= capacity)
                return;
            const std::size_t room = std::max(size + count, 2 * capacity);
            auto grown = std::make_unique_for_overwrite<std::uint32_t[]>(room);
            if (size != 0)
                std::memcpy(grown.get(), words.get(), size * sizeof(std::uint32_t));
            words = std::move(grown);
            capacity = room;
        }
    };

    /// The tables of this thread's last index, kept for the next one: a merge of large answers
    /// would otherwise fault in fresh pages for its tables every time.
    static Slots& spareSlots() {
        thread_local Slots spare;
        return spare;
    }
    static Words& spareKeys() {
        thread_local Words spare;
        return spare;
    }
    static Slots takeSpare() { return std::exchange(spareSlots(), Slots()); }
    static void giveSpare(Slots slots) {
        if (slots.capacity() > spareSlots().capacity() && slots.capacity() * sizeof(Slot) <= kMaxSpareBytes)
            spareSlots() = std::move(slots);
    }

    static Key classOf(int kind) {
        return kind == kSourceImageServer ? kImageServer : (kind == kSourceRegistered ? kRegistered : kOther);
    }

    static std::uint32_t hashOf(std::string_view text) { return records::hashKeyText(text); }

    std::size_t mask() const { return m_mask; }
    void prefetchSlot(std::uint32_t hash) const { util::prefetch(&m_slots[hash & mask()]); }
    /// Asks for the key the hash's first slot names when the slot's hash is that one. Its head and
    /// a UID of a few dozen bytes often run on into the next cache line: that one is asked for too.
    void prefetchKey(std::uint32_t hash) const {
        if (const Slot& slot = m_slots[hash & mask()]; hash != 0 && slot.hash == hash) {
            const char* key = reinterpret_cast<const char*>(&m_keys[slot.key]);
            util::prefetch(key);
            util::prefetch(key + kKeyPrefetchBytes - 1);
        }
    }
    /// Asks for the keys the first slots of the hashes keysOf made name: a registration's
    /// server-side UID, and a UID the record keeps no hash of (the slot of a kept hash named its
    /// key a stage before).
    void prefetchKeysHashedHere(const StudyInfo& record, const Keys& keys) const {
        if (record.getKeyHash() == 0)
            prefetchKey(keys.uidHash);
        prefetchKey(keys.serverUidHash);
    }

    std::uint32_t* firstsOf(std::uint32_t key) { return &m_keys[key]; }
    const std::uint32_t* firstsOf(std::uint32_t key) const { return &m_keys[key]; }
    /// Whether the key is the text: its length first, then its bytes.
    [[gnu::always_inline]] bool holds(std::uint32_t key, std::string_view text) const {
        return m_keys[key + kKeys] == text.size() &&
               sameBytes(reinterpret_cast<const char*>(&m_keys[key] + kKeyHead), text.data(), text.size());
    }

    /// Eight bytes at a time, the last eight ending where the texts end: a UID is a few dozen
    /// bytes, which a call of memcmp and its branches on the length cost more than.
    [[gnu::always_inline]] static bool sameBytes(const char* a, const char* b, std::size_t size) {
        if (size < kWordBytes) {
            unsigned differ = 0;
            for (std::size_t i = 0; i < size; ++i)
                differ |= static_cast<unsigned>(a[i] ^ b[i]);
            return differ == 0;
        }
        std::uint64_t differ = 0;
        for (std::size_t i = 0; i + kWordBytes < size; i += kWordBytes)
            differ |= wordAt(a + i) ^ wordAt(b + i);
        return (differ | (wordAt(a + size - kWordBytes) ^ wordAt(b + size - kWordBytes))) == 0;
    }
    static std::uint64_t wordAt(const char* at) {
        std::uint64_t word;
        std::memcpy(&word, at, sizeof word);
        return word;
    }

    /// The slot of the text, or the free slot where it would go.
    [[gnu::always_inline]] std::size_t slotFor(std::string_view text, std::uint32_t hash) const {
        for (std::size_t at = hash & mask();; at = (at + 1) & mask()) {
            const Slot& slot = m_slots[at];
            if (slot.hash == 0 || (slot.hash == hash && holds(slot.key, text)))
                return at;
        }
    }

    /// A key of the text, naming no entry yet; where it starts.
    std::uint32_t newKey(std::string_view text) {
        const auto key = static_cast<std::uint32_t>(m_keys.size);
        const std::size_t words = (text.size() + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);
        m_keys.reserveMore(kKeyHead + words);
        std::uint32_t* head = &m_keys[key];
        std::fill(head, head + kKeys, kNone);
        head[kKeys] = static_cast<std::uint32_t>(text.size());
        if (words != 0) {
            head[kKeyHead + words - 1] = 0; // the bytes after the text
            std::memcpy(head + kKeyHead, text.data(), text.size());
        }
        m_keys.size += kKeyHead + words;
        return key;
    }

    void keep(std::string_view text, std::uint32_t hash, Key key, std::uint32_t position) {
        Slot& slot = m_slots[slotFor(text, hash)];
        if (slot.hash == 0) {
            slot = {hash, newKey(text)};
            firstsOf(slot.key)[key] = position;
            if (++m_used * 2 > m_slots.size())
                reserve(m_slots.size());
            return;
        }
        std::uint32_t& first = firstsOf(slot.key)[key];
        first = std::min(first, position);
    }

    /// The first position the text has under the classes, and the class: the least of the
    /// positions with their classes below them, taken without a branch on which is less (that
    /// is as the data falls). A position two classes share is one entry's, found under the first.
    template <Key... Keys>
    [[gnu::always_inline]] Found firstOf(std::string_view text, std::uint32_t hash) const {
        const Slot& slot = m_slots[slotFor(text, hash)];
        if (slot.hash == 0)
            return {};
        const std::uint32_t* firsts = firstsOf(slot.key);
        const std::uint64_t least = std::min({(std::uint64_t{firsts[Keys]} << kClassBits | Keys)...});
        return {static_cast<std::uint32_t>(least >> kClassBits), static_cast<Key>(least & kClassMask)};
    }

    /// Room for the keys of entries (most have one) at no more than half the slots taken; the
    /// slots taken are moved by their hashes alone. A spare table a little larger than asked
    /// for is taken whole: the merges that come next into the same list would grow to it.
    void reserve(std::size_t entries) {
        std::size_t size = 16;
        while (size < 2 * entries)
            size *= 2;
        if (size <= m_slots.size())
            return;
        if (const std::size_t spare = spareSlots().capacity(); spare > size && spare <= kSpareGrowth * size)
            while (size * 2 <= spare)
                size *= 2;
        Slots old = std::exchange(m_slots, takeSpare());
        // A spare table is cleared whole, at the size it was (assign clears slot by slot).
        m_slots.resize(size);
        std::memset(m_slots.data(), 0, size * sizeof(Slot));
        m_mask = size - 1;
        for (const Slot& slot : old) {
            if (slot.hash == 0)
                continue;
            std::size_t at = slot.hash & mask();
            while (m_slots[at].hash != 0)
                at = (at + 1) & mask();
            m_slots[at] = slot;
        }
        giveSpare(std::move(old));
    }

    /// Room for the keys of that many more entries, in the spare keys when they are free.
    void reserveKeys(std::size_t entries) {
        if (m_keys.capacity == 0) {
            m_keys = std::exchange(spareKeys(), Words());
            m_keys.size = 0;
        }
        m_keys.reserveMore(entries * kKeyWordsPerEntry);
    }

    const StudyInfoList& m_list;
    /// The entries indexed, the list's first ones when it was last brought up to date.
    std::vector<const StudyInfo*> m_entries;
    Slots m_slots;
    /// The slots' count less one: a hash's first slot is the hash masked with it.
    std::size_t m_mask = 0;
    /// The keys, one after another: the first position of each class, the length, the text.
    Words m_keys;
    std::size_t m_used = 0;
};
