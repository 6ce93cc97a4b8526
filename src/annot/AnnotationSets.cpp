/*
 * Supplies image records with annotation sets and perfusion regions, the latter through a
 * replaceable maker shared behind a lock.
 */
#include "annot/AnnotationSets.h"

#include <mutex>

#include "annot/Annotation.h"
#include "annot/AntLine.h"
#include "annot/AntPoint.h"
#include "annot/RegionKinds.h"

namespace {

std::mutex g_lock;
AnnotationSets::PerfusionMaker g_perfusionMaker;

} // namespace

std::unique_ptr<ImageAnnotationSet> AnnotationSets::createAnnotationSet() const {
    return std::make_unique<Annotation>();
}

std::unique_ptr<ImagePerfusionRois> AnnotationSets::createPerfusionRois() const {
    PerfusionMaker maker;
    {
        // The maker is copied under the lock and called after its release, so a maker that calls
        // setPerfusionMaker can't deadlock.
        std::lock_guard<std::mutex> guard(g_lock);
        maker = g_perfusionMaker;
    }
    return maker ? maker() : nullptr;
}

void AnnotationSets::setPerfusionMaker(PerfusionMaker maker) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_perfusionMaker = std::move(maker);
}

void installAnnotationSets() {
    // Static, because the factory is given its address and it must outlive this call.
    static const AnnotationSets sets;
    AnnotationSetFactory::install(&sets);
    registerLineAnnotations();
    registerPointAnnotations();
    registerRegionAnnotations();
}
