#pragma once

#include <string>

/// Replaces every occurrence of from in text by to and returns how many were replaced. A
/// match begins at a whole character, never inside one; the search goes on after each match,
/// so what was written is never searched again. An empty from replaces nothing.
int replaceAll(std::string& text, const std::string& from, const std::string& to);
/// The same with C strings; a null from or to replaces nothing.
int replaceAll(std::string& text, const char* from, const char* to);
