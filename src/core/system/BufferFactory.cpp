/*
 * Chooses between heap and file storage at run time and hides the choice behind the buffer
 * interface. The setting is read on each call, so changing it affects only buffers made later.
 */
#include "core/system/BufferFactory.h"

#include <new>

#include "core/system/DataBuffer.h"
#include "core/system/MapBuffer.h"
#include "core/system/SystemHelpers.h"

namespace util {

template <typename T>
std::unique_ptr<IBufferObject> createBuffer(const std::string& name, std::size_t count) {
    if (getBufferType() == 2) {
        // Only the object's own allocation is covered here. Its storage can still fail, so a
        // non-null result may have no elements.
        return std::unique_ptr<IBufferObject>(new (std::nothrow) MapBuffer<T>(count));
    }
    return std::unique_ptr<IBufferObject>(new (std::nothrow) DataBuffer<T>(name, count));
}

template std::unique_ptr<IBufferObject> createBuffer<unsigned char>(const std::string&, std::size_t);
template std::unique_ptr<IBufferObject> createBuffer<short>(const std::string&, std::size_t);
template std::unique_ptr<IBufferObject> createBuffer<unsigned short>(const std::string&, std::size_t);

} // namespace util
