#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dicom_internal {

/// The memory of the elements one parse of a data set takes in its in-place run: a few blocks
/// the elements are laid into one after another, given back together when the set that owns
/// the region goes (or is cleared), not one by one, and with them what the few elements that
/// noted themselves as owners hold outside. Only that set's groups hold the elements made here
/// (groups never leave their set, elements never leave their group but to be dropped), so the
/// region lives exactly as long as anything that points into it. An element dropped before
/// then keeps its bytes in the region until the set goes.
///
/// Blocks come from a few the thread keeps, so that the next file's parse reuses the last one's.
class ElementRegion {
public:
    ElementRegion() = default;
    ~ElementRegion() { release(); }
    ElementRegion(const ElementRegion&) = delete;
    ElementRegion& operator=(const ElementRegion&) = delete;

    /// Room for bytes (a multiple of kAlign, at most kMaxTake), aligned to kAlign.
    [[gnu::always_inline]] void* take(std::size_t bytes) {
        if (static_cast<std::size_t>(m_end - m_next) >= bytes) {
            void* memory = m_next;
            m_next += bytes;
            return memory;
        }
        return takeInNewBlock(bytes);
    }
    /// Room for an object that may later note itself as an owner (noteOwner): bytes after a
    /// word that names this region.
    [[gnu::always_inline]] void* takeNamed(std::size_t bytes) {
        auto* memory = static_cast<std::uint8_t*>(take(bytes + kAlign));
        ElementRegion* self = this;
        std::memcpy(memory, &self, sizeof self);
        return memory + kAlign;
    }
    /// The free room of the current block, for a loop that lays out many objects: held in the
    /// loop's locals, it needs no load and store through the region for each (takeNamedFrom).
    /// The loop gives it back (setRoom) before anything else takes from the region.
    struct Room {
        std::uint8_t* next;
        std::uint8_t* end;
    };
    Room room() const { return {m_next, m_end}; }
    void setRoom(Room room) {
        m_next = room.next;
        m_end = room.end;
    }
    /// takeNamed from the room of room().
    [[gnu::always_inline]] void* takeNamedFrom(Room& room, std::size_t bytes) {
        const std::size_t whole = bytes + kAlign;
        std::uint8_t* memory;
        if (static_cast<std::size_t>(room.end - room.next) >= whole) {
            memory = room.next;
            room.next += whole;
        } else {
            setRoom(room);
            memory = static_cast<std::uint8_t*>(takeInNewBlock(whole));
            room = this->room();
        }
        ElementRegion* self = this;
        std::memcpy(memory, &self, sizeof self);
        return memory + kAlign;
    }
    /// The region that laid out an object of takeNamed.
    static ElementRegion& of(const void* object) {
        ElementRegion* region;
        std::memcpy(&region, static_cast<const std::uint8_t*>(object) - kAlign, sizeof region);
        return *region;
    }
    using FreeOwner = void (*)(void* object) noexcept;
    /// Notes an object of takeNamed that holds memory outside the region: release calls free on
    /// it, once, before the blocks go. Objects laid here are otherwise never destroyed.
    void noteOwner(void* object, FreeOwner free);

    /// Frees what the noted owners hold and gives every block back; whatever was laid into them
    /// must no longer be reached.
    void release() noexcept;
    /// True while the region holds a block (for tests).
    bool holdsMemory() const { return m_blocks != nullptr; }

    static constexpr std::size_t kAlign = 8;
    /// Bytes of one block, its link included: the elements of a usual header fit in one.
    static constexpr std::size_t kBlockBytes = 16384;
    static constexpr std::size_t kMaxTake = 1024;

    /// Rounds bytes up to the alignment of take.
    static constexpr std::size_t rounded(std::size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

private:
    struct Block {
        Block* next;
    };
    struct Owner {
        void* object;
        FreeOwner free;
        Owner* next;
    };

    void* takeInNewBlock(std::size_t bytes);

    std::uint8_t* m_next = nullptr;
    std::uint8_t* m_end = nullptr;
    Block* m_blocks = nullptr;
    Owner* m_owners = nullptr;
};

} // namespace dicom_internal
