/*
 * Spells an MD5 digest with sixteen characters chosen by the caller, so the result need not use
 * the usual hexadecimal digits.
 */
#include "core/system/Md5Hex.h"

#include <cstring>

#include "platform/crypto/Md5.h"

bool md5Hex(std::string& output, const char* text, const char* alphabet) {
    // Cleared before the text is read, so text must not point into output.
    output.clear();
    if (text == nullptr || alphabet == nullptr || std::strlen(alphabet) < 16) {
        return false;
    }
    const auto digest = platform::md5(text, std::strlen(text));
    if (!digest) {
        return false;
    }
    for (unsigned char byte : *digest) {
        // A byte of 0x3A appends alphabet[3] and then alphabet[10].
        output += alphabet[byte >> 4];
        output += alphabet[byte & 15];
    }
    return true;
}
