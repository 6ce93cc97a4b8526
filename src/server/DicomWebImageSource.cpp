/*
 * Keeps one process-wide resolver that turns a server into its image source.
 */
#include "server/DicomWebImageSource.h"

#include <atomic>

namespace {
std::atomic<DicomWebImageSource::Resolver> g_resolver{nullptr};
} // namespace

void DicomWebImageSource::setResolver(Resolver resolver) {
    g_resolver.store(resolver);
}

DicomWebImageSource* DicomWebImageSource::of(DicomWeb* server) {
    // Loaded once, so the null test and the call use the same pointer.
    const Resolver resolver = g_resolver.load();
    return server && resolver ? resolver(server) : nullptr;
}
