#pragma once

#include <string>

/// The body of a SQL Server string literal holding text: cut to maxLength bytes first (never
/// inside a character; -1 for no limit), single quotes doubled, and each of | _ [ ] ^ written
/// as '+CHAR(n)+' so that the literal still evaluates to the text. With wildcards, * and ?
/// become % and _. Callers wrap the result in single quotes.
std::string escapeSQLString(const char* text, int maxLength, bool wildcards);
std::string escapeSQLString(const std::string& text, int maxLength, bool wildcards);
