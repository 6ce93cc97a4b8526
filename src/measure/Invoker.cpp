#include "measure/Invoker.h"

#include <memory>
#include <unordered_map>

namespace {

std::unordered_map<HINVOKER, std::unique_ptr<IInvoker>>& registry() {
    static std::unordered_map<HINVOKER, std::unique_ptr<IInvoker>> invokers;
    return invokers;
}

} // namespace

HINVOKER registerInvoker(IInvoker* invoker) {
    const auto handle = reinterpret_cast<HINVOKER>(invoker);
    auto& entry = registry()[handle];
    if (entry.get() != invoker) {
        // A key is an address: an entry under it is an invoker that was deleted outside the
        // registry, whose storage the new one took over. Forget it without deleting it again.
        (void)entry.release();
        entry.reset(invoker);
    }
    return handle;
}

void unregisterInvoker(HINVOKER handle) {
    registry().erase(handle);
}

bool invokeRegistered(HINVOKER handle, void* parameter) {
    const auto found = registry().find(handle);
    if (found == registry().end())
        return false;
    found->second->invoke(parameter);
    return true;
}

std::size_t registeredInvokerCount() {
    return registry().size();
}
