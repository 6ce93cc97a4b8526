#pragma once

#include <memory>
#include <string>

#include "core/system/IBufferObject.h"

namespace util {

/// A new pixel buffer of count elements: a file-mapped `MapBuffer` when the buffer-kind setting
/// is 2, else a `DataBuffer` with the name (a file buffer takes no name). Null when the buffer
/// object itself cannot be made.
template <typename T> std::unique_ptr<IBufferObject> createBuffer(const std::string& name, std::size_t count);

extern template std::unique_ptr<IBufferObject> createBuffer<unsigned char>(const std::string&, std::size_t);
extern template std::unique_ptr<IBufferObject> createBuffer<short>(const std::string&, std::size_t);
extern template std::unique_ptr<IBufferObject> createBuffer<unsigned short>(const std::string&, std::size_t);

} // namespace util
