#pragma once

#include <memory>
#include <string>

#include "net/DicomJsonItem.h"

/// A DICOM JSON answer read whole with simdjson (in the module net/module/DicomJsonReader.h): the objects of
/// its top-level array as items, each with its attributes' values as text. Nothing of the generic tree is
/// kept: only what the value readers ask for (the values of each attribute's first "Value", person-name
/// groups). The whole body is checked first, so a body that is not JSON throws before any item exists.
class DicomJsonAnswer {
public:
    /// Reads the body; throws std::runtime_error with the reader's message when it is not JSON,
    /// nests too deep, or would become more than the bounds allow.
    explicit DicomJsonAnswer(const std::string& body, const DicomJsonBounds& bounds = {});
    ~DicomJsonAnswer();
    DicomJsonAnswer(const DicomJsonAnswer&) = delete;
    DicomJsonAnswer& operator=(const DicomJsonAnswer&) = delete;

    std::size_t size() const;
    DicomJsonItem operator[](std::size_t index) const;

    /// The parser, the body's copy and the items that the answer holds while it lives.
    struct Workspace;

private:
    std::unique_ptr<Workspace> m_workspace;
};
