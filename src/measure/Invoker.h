#pragma once

#include <cstddef>
#include <cstdint>

/// A deferred call of one member function, handed between threads by its handle.
class IInvoker {
public:
    virtual int invoke(void* parameter) = 0;
    virtual ~IInvoker() = default;
};

/// Calls Method on the target (not owned) with the parameter.
template <typename Target, int (Target::*Method)(void*)> class Invoker : public IInvoker {
public:
    explicit Invoker(Target* target) : m_target(target) {}
    int invoke(void* parameter) override { return (m_target->*Method)(parameter); }

private:
    Target* m_target;
};

/// The handle of a registered invoker: its address, opaque to the holder. The handle is the
/// only thing that crosses to another thread; the invoker itself is used on the user-interface
/// thread alone.
using HINVOKER = struct InvokerHandle*;

// The process-wide registry, used on the user-interface thread only.
/// Enters the invoker under its address (replacing an entry of that key) and returns the
/// handle; from now on the registry deletes it on unregisterInvoker.
HINVOKER registerInvoker(IInvoker* invoker);
/// Removes and deletes a registered invoker; an unknown handle is ignored.
void unregisterInvoker(HINVOKER handle);
/// Calls the invoker of the handle while it is registered; false, nothing called, otherwise.
bool invokeRegistered(HINVOKER handle, void* parameter);
/// How many invokers are registered.
std::size_t registeredInvokerCount();
