/*
 * Converts between the text of a registry export and an in-memory map of keys, in both directions.
 * Reading goes line by line: a key line selects the map entry that later default-value lines fill,
 * and the value parser turns each value into a type and raw bytes. Writing walks the map and picks
 * for each value either the quoted form or the hex form, so the escaping and hex helpers must stay
 * exact inverses of the value parser. The functions share no mutable state.
 */
#include "platform/desktop/internal/HiveText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "platform/os/TextLines.h"

namespace platform::registry {

namespace {

constexpr const char* kHeader = "Windows Registry Editor Version 5.00";
constexpr const char* kRoot = "HKEY_CLASSES_ROOT";

std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

std::string hexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0)
            out += ',';
        // Through unsigned char, since a negative char would index before the table; byte 0xe9
        // gives digits 14 and 9, "e9".
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

/// The type of a hex(type) value: hexadecimal, as the reader takes it (REG_QWORD is "b").
std::string hexType(unsigned type) {
    // Two hex digits for each byte of the type, plus the terminating zero.
    char digits[sizeof(unsigned) * 2 + 1];
    std::snprintf(digits, sizeof digits, "%x", type);
    return digits;
}

std::optional<Value> parseValue(const std::string& data) {
    if (data.size() >= 2 && data.front() == '"' && data.back() == '"') {
        // The text between the quotes with its escapes undone, and the terminating zero.
        std::string text;
        text.reserve(data.size() - 1);
        for (std::size_t i = 1; i + 1 < data.size(); ++i) {
            // A backslash just before the closing quote has nothing to escape and is kept as text.
            if (data[i] == '\\' && i + 2 < data.size())
                ++i;
            text += data[i];
        }
        text += '\0';
        return Value{REG_SZ, std::move(text)};
    }
    // hex(N):aa,bb,... keeps any type and bytes as they are.
    const std::size_t open = data.find("hex(");
    const std::size_t colon = data.find("):");
    if (open != 0 || colon == std::string::npos)
        return std::nullopt;
    // Skips "hex(" and stops at the ")": "hex(2):61,00" gives type 2 and the bytes 0x61 and 0x00.
    Value value{static_cast<unsigned>(std::strtoul(data.c_str() + 4, nullptr, 16)), {}};
    std::istringstream bytes(data.substr(colon + 2));
    for (std::string piece; std::getline(bytes, piece, ',');)
        if (!piece.empty())
            value.bytes += static_cast<char>(std::strtoul(piece.c_str(), nullptr, 16));
    return value;
}

} // namespace

std::string foldedKeyName(std::string name) {
    for (char& c : name)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

Hive parseHiveText(std::string_view text) {
    Hive hive;
    const std::string prefix = std::string("[") + kRoot + "\\";
    HiveKey* current = nullptr;
    forEachLine(text, [&](std::string_view line) {
        if (line.size() > prefix.size() && line.substr(0, prefix.size()) == prefix && line.back() == ']') {
            const std::string name(line.substr(prefix.size(), line.size() - prefix.size() - 1));
            // Sections that differ only in case share one entry: the first spelling stays, and a
            // later default value replaces the earlier one.
            HiveKey& key = hive[foldedKeyName(name)];
            if (key.name.empty())
                key.name = name;
            // The pointer stays valid while further keys are added, because std::map never moves
            // its elements.
            current = &key;
        } else if (current != nullptr && line.substr(0, 2) == "@=") {
            current->value = parseValue(std::string(line.substr(2)));
        }
    });
    return hive;
}

std::string hiveText(const Hive& hive) {
    std::string text = std::string(kHeader) + "\r\n";
    for (const auto& [folded, key] : hive) {
        text += "\r\n[" + std::string(kRoot) + "\\" + key.name + "]\r\n";
        if (!key.value)
            continue;
        const Value& value = *key.value;
        // The quoted form fits only a REG_SZ with a single zero, at its end, and no line break,
        // which would split the line; anything else, even a REG_SZ with no bytes, goes out as hex.
        const bool plainText = value.type == REG_SZ && !value.bytes.empty() && value.bytes.back() == '\0' &&
                               value.bytes.find('\0') == value.bytes.size() - 1 &&
                               value.bytes.find_first_of("\r\n") == std::string::npos;
        if (plainText)
            text += "@=\"" + escape(value.bytes.substr(0, value.bytes.size() - 1)) + "\"\r\n";
        else
            text += "@=hex(" + hexType(value.type) + "):" + hexBytes(value.bytes) + "\r\n";
    }
    return text;
}

} // namespace platform::registry
