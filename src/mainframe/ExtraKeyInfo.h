#pragma once

#include <string>

/// One extra search key: its name in settings and presets, its label, its keywords in other
/// programs' search requests, and its SQL conditions on the local study table and on the image
/// server's tables. The formats take the operator, then the value (Boost.Format).
struct ExtraKeyInfo {
    const char* name; ///< null in the row that ends the table
    unsigned messageId;
    std::string label;
    const char* requestKey;
    const char* requestLongKey;
    bool multiValue; ///< blank-separated tokens are alternatives matched exactly
    const char* localFormat;
    const char* serverFormat; ///< empty when the image server has no such column
};

/// The eleven extra keys in the order of the key lists, then a row whose name is null. Built
/// once, with the labels in the language of that moment; rows never move.
const ExtraKeyInfo* getExtraKeyTable();
