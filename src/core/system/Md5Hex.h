#pragma once

#include <string>

/// The MD5 digest of the text's bytes as 32 characters: for each byte the alphabet character
/// of its high four bits, then that of its low four bits. False (and output "") when the
/// digest cannot be made or the alphabet has fewer than 16 characters.
bool md5Hex(std::string& output, const char* text, const char* alphabet);
