#pragma once

#include <string>

/// Converts a request body from UTF-8 to the server's code page without changing its shape:
/// characters that travel percent-encoded stay percent-encoded (as the bytes of the code page),
/// characters that travel as they are stay raw, and ASCII is left alone.
std::string recodeFormText(const std::string& text, const std::string& codePage);
