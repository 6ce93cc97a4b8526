/*
 * Keeps the annotation set factory in force in one process-wide atomic pointer, null until install
 * is called and never deleted here.
 */
#include <atomic>

#include "records/image/ImageAnnotations.h"

namespace {

std::atomic<const AnnotationSetFactory*> g_factory{nullptr};

} // namespace

const AnnotationSetFactory* AnnotationSetFactory::current() {
    return g_factory.load();
}

void AnnotationSetFactory::install(const AnnotationSetFactory* factory) {
    g_factory.store(factory);
}
