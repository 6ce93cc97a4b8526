#include "platform/os/Cp932Table.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/os/internal/IconvDescriptor.h"

namespace platform {
namespace {

// The system's names for code page 932: in glibc all of them open the one CP932 converter.
constexpr std::string_view kNames[] = {"CP932",        "MS932",     "WINDOWS-31J",
                                       "CSWINDOWS31J", "SJIS-OPEN", "SJIS-WIN"};
constexpr std::string_view kTableSource = kNames[0];
// What the table holds (the internal encoding, which the converters give).
const std::string kUtf8 = "UTF-8";

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != static_cast<unsigned char>(b[i])) {
            return false;
        }
    }
    return true;
}

// The system's UTF-8 for the bytes, when it takes them whole.
bool systemReads(internal::IconvDescriptor& system, std::string_view bytes, std::string& utf8) {
    system.reset();
    utf8.clear();
    return system.run(bytes, utf8) == 0;
}

// The system's character for the bytes, when it gives exactly one of at most three UTF-8 bytes.
bool oneCharacter(internal::IconvDescriptor& system, std::string_view bytes, std::string& utf8) {
    return systemReads(system, bytes, utf8) && !utf8.empty() && utf8.size() <= 3;
}

} // namespace

bool Cp932Table::namesCp932(std::string_view encoding) {
    for (std::string_view name : kNames) {
        if (equalIgnoringCase(encoding, name)) {
            return true;
        }
    }
    return false;
}

const Cp932Table* Cp932Table::find(std::string_view encoding) {
    return namesCp932(encoding) ? shared() : nullptr;
}

const Cp932Table* Cp932Table::shared() {
    // Never destroyed: texts may still be converted by destructors that run at exit.
    static const Cp932Table* const table = [] {
        auto* built = new Cp932Table;
        if (!built->build(std::string(kTableSource))) {
            delete built;
            return static_cast<Cp932Table*>(nullptr);
        }
        return built;
    }();
    return table;
}

bool Cp932Table::build(const std::string& encoding) {
    // The system alone: a converter would read through this very table.
    internal::IconvDescriptor system(kUtf8, encoding);
    if (!system.valid() || !system.keepsAscii()) {
        return false;
    }
    std::string utf8;
    // Bytes the system refuses alone are the lead bytes, where it accepts any pair after them.
    std::vector<Entry> pairs;
    m_rows.fill(kNoRow);
    for (int byte = 0x80; byte <= 0xFF; ++byte) {
        const char c = static_cast<char>(byte);
        if (oneCharacter(system, std::string_view(&c, 1), utf8)) {
            Entry& entry = m_upper[static_cast<std::size_t>(byte - 0x80)];
            std::memcpy(entry.bytes, utf8.data(), utf8.size());
            entry.length = static_cast<unsigned char>(utf8.size());
            continue;
        }
        std::vector<Entry> row(kTrails);
        bool any = false;
        for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
            const char pair[2] = {c, static_cast<char>(trail)};
            if (oneCharacter(system, std::string_view(pair, 2), utf8)) {
                Entry& entry = row[trail - kFirstTrail];
                std::memcpy(entry.bytes, utf8.data(), utf8.size());
                entry.length = static_cast<unsigned char>(utf8.size());
                any = true;
            }
        }
        if (any) {
            m_rows[static_cast<std::size_t>(byte)] = static_cast<unsigned char>(pairs.size() / kTrails);
            pairs.insert(pairs.end(), row.begin(), row.end());
        }
    }
    m_pairs = std::make_unique<Entry[]>(pairs.size());
    std::copy(pairs.begin(), pairs.end(), m_pairs.get());
    return true;
}

std::string_view Cp932Table::single(unsigned char byte) const {
    if (byte < 0x80) {
        return {};
    }
    const Entry& entry = m_upper[byte - 0x80u];
    return {entry.bytes, entry.length};
}

std::string_view Cp932Table::pair(unsigned char lead, unsigned char trail) const {
    if (lead < 0x80 || m_upper[lead - 0x80u].length != 0 || m_rows[lead] == kNoRow || trail < kFirstTrail ||
        trail > kLastTrail) {
        return {};
    }
    const Entry& entry = m_pairs[m_rows[lead] * kTrails + (trail - kFirstTrail)];
    return {entry.bytes, entry.length};
}

bool Cp932Table::decode(std::string_view bytes, std::string& out) const {
    out.resize(roomFor(bytes.size()));
    const std::size_t written = decodeInto(bytes, out.data());
    if (written == kRefused)
        return false;
    out.resize(written);
    return true;
}

std::size_t Cp932Table::decodeInto(std::string_view bytes, char* room) const {
    // Each byte gives at most three: a single byte one character, a pair one of three bytes.
    char* next = room;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < 0x80) {
            // Texts are mostly ASCII: eight bytes at a time while no byte is 0x80 or above.
            std::uint64_t word = 0;
            if (end - p >= 8 && (std::memcpy(&word, p, 8), (word & kHighBits) == 0)) {
                std::memcpy(next, p, 8);
                next += 8;
                p += 8;
            } else {
                *next++ = static_cast<char>(c);
                ++p;
            }
            continue;
        }
        const Entry* entry = &m_upper[c - 0x80];
        std::size_t step = 1;
        if (entry->length == 0) {
            const unsigned row = m_rows[c];
            if (row == kNoRow || end - p < 2 || p[1] < kFirstTrail || p[1] > kLastTrail) {
                return kRefused;
            }
            entry = &m_pairs[row * kTrails + (p[1] - kFirstTrail)];
            if (entry->length == 0) {
                return kRefused;
            }
            step = 2;
        }
        std::memcpy(next, entry->bytes, 3);
        next += entry->length;
        p += step;
    }
    return static_cast<std::size_t>(next - room);
}

} // namespace platform
