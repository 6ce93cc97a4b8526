#pragma once

// The DICOM JSON reader (simdjson), in a module that the program loads at the first answer it
// reads: a start then maps neither the module nor simdjson.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "net/DicomJsonItem.h"

/// What a read found: the items, their attributes and the values of their "Value"s. Texts point
/// into the body's copy and into the parser that read it.
struct DicomJsonRead {
    std::vector<DicomJsonAttribute> attributes;
    std::vector<DicomJsonValue> values;
    std::vector<std::uint32_t> itemStarts; // index of each item's first attribute
    /// Set by the caller: a read that would pass them ends with the bound's message.
    DicomJsonBounds bounds;
};

/// The module's entries, in a table so that one symbol reaches them all.
struct DicomJsonReader {
    /// Bytes the reader may read past a body's end: the body's copy carries that many blanks.
    std::size_t padding;
    /// A parser of its own for one answer (answers nest); freed by deleteParser.
    void* (*newParser)();
    void (*deleteParser)(void* parser);
    /// Checks the whole body of length bytes at text (capacity bytes readable) and records what
    /// it holds; throws std::runtime_error with the reader's message when it is not JSON, when
    /// it nests deeper than the reader follows or when it would pass the read's bounds.
    void (*read)(void* parser, const char* text, std::size_t length, std::size_t capacity,
                 DicomJsonRead& read);
};

/// The module's exported entry that hands out its table.
constexpr const char* kDicomJsonReaderEntry = "kyDicomJsonReader";
/// The module's file, beside the program, in the installed prefix's lib/kyclient/ or in the build.
constexpr const char* kDicomJsonModuleName = "kydicomjson.so";
