#include "platform/os/Cp932Table.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>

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
constexpr std::uint64_t kLowBits = 0x0101010101010101ULL;
// An entry's bytes are its text where they lie.
static_assert(std::endian::native == std::endian::little);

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

Cp932Table::Entry Cp932Table::makeEntry(std::string_view utf8, unsigned step) {
    Entry entry = 0;
    std::memcpy(&entry, utf8.data(), utf8.size());
    return entry | static_cast<Entry>(utf8.size() | step << (kStepShift - kTopShift)) << kTopShift;
}

bool Cp932Table::build(const std::string& encoding) {
    // The system alone: a converter would read through this very table.
    internal::IconvDescriptor system(kUtf8, encoding);
    if (!system.valid() || !system.keepsAscii()) {
        return false;
    }
    std::string utf8;
    m_entries = std::make_unique<Entry[]>(kUpperBytes << 8);
    // Bytes the system refuses alone are the lead bytes, where it accepts any pair after them.
    for (unsigned byte = kFirstUpper; byte <= 0xFF; ++byte) {
        const char c = static_cast<char>(byte);
        if (oneCharacter(system, std::string_view(&c, 1), utf8)) {
            std::fill_n(&m_entries[(byte - kFirstUpper) << 8], 0x100, makeEntry(utf8, 1));
            continue;
        }
        m_pairLeads[(byte - kFirstUpper) / 64] |= std::uint64_t{1} << (byte % 64);
        for (unsigned trail = kFirstTrail; trail <= kLastTrail; ++trail) {
            const char pair[2] = {c, static_cast<char>(trail)};
            if (oneCharacter(system, std::string_view(pair, 2), utf8)) {
                m_entries[(byte - kFirstUpper) << 8 | trail] = makeEntry(utf8, 2);
            }
        }
    }
    return true;
}

std::string_view Cp932Table::single(unsigned char byte) const {
    // A single-byte character stands under every byte after it, the end of the text too.
    if (byte < kFirstUpper) {
        return {};
    }
    const Entry& entry = entryAt(byte, 0);
    return entryText(entry);
}

std::string_view Cp932Table::pair(unsigned char lead, unsigned char trail) const {
    if (lead < kFirstUpper) {
        return {};
    }
    const Entry& entry = entryAt(lead, trail);
    return entry >> kStepShift == 2 ? entryText(entry) : std::string_view();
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
    return decodeText<false>(bytes, room);
}

std::size_t Cp932Table::decodeBeforeZeroInto(std::string_view bytes, char* room) const {
    return decodeText<true>(bytes, room);
}

template <bool kBeforeZero> std::size_t Cp932Table::decodeText(std::string_view bytes, char* room) const {
    char* next = room;
    // Held here: the stores into the room could otherwise be the table's pointer for all the
    // compiler knows, and it would be read again at every character.
    const Entry* const entries = m_entries.get();
    const std::uint64_t leadsBelow = m_pairLeads[0];
    const std::uint64_t leadsAbove = m_pairLeads[1];
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* const end = p + bytes.size();
    while (p < end) {
        const unsigned c = *p;
        if (c < kFirstUpper) {
            // Texts are mostly ASCII: eight bytes at a time while no byte is 0x80 or above (nor
            // zero, where the text ends there: in a word without high bits, only a zero byte
            // sets one when one is taken from each byte).
            std::uint64_t word = 0;
            const auto plain = [](std::uint64_t bytes8) {
                return ((kBeforeZero ? bytes8 | (bytes8 - kLowBits) : bytes8) & kHighBits) == 0;
            };
            if (end - p >= 8 && (std::memcpy(&word, p, 8), plain(word))) {
                std::memcpy(next, p, 8);
                next += 8;
                p += 8;
            } else {
                if (kBeforeZero && c == 0)
                    break;
                *next++ = static_cast<char>(c);
                ++p;
            }
            continue;
        }
        // A lead byte at the end reads the entry under 0, which holds no character.
        const Entry entry = entries[(c - kFirstUpper) << 8 | (end - p >= 2 ? p[1] : 0u)];
        if (entry == 0) {
            return kRefused;
        }
        std::memcpy(next, &entry, sizeof entry);
        next += (entry >> kTopShift) & kLengthMask;
        // The step from the byte alone (a choice between two registers, no load), so that the
        // next character's look-up need not wait for this one's.
        const std::uint64_t leads = (c & 0x40) != 0 ? leadsAbove : leadsBelow;
        p += 1 + ((leads >> (c & 63)) & 1);
    }
    return static_cast<std::size_t>(next - room);
}

} // namespace platform
