#pragma once

#include <functional>
#include <memory>

#include "records/image/ImageAnnotations.h"

/// The annotation library's sets for the image records: an Annotation for every record that
/// asks, and the perfusion-analysis regions of whichever library registers them.
class AnnotationSets : public AnnotationSetFactory {
public:
    using PerfusionMaker = std::function<std::unique_ptr<ImagePerfusionRois>()>;
    using ManagerMaker = std::function<std::unique_ptr<SeriesPerfusionManager>(SeriesInfo&)>;

    std::unique_ptr<ImageAnnotationSet> createAnnotationSet() const override;
    /// Null until a maker is registered.
    std::unique_ptr<ImagePerfusionRois> createPerfusionRois() const override;
    /// Null until a maker is registered.
    std::unique_ptr<SeriesPerfusionManager> createPerfusionManager(SeriesInfo& series) const override;

    /// The maker of the perfusion-analysis region sets (the clinical annotations' library).
    static void setPerfusionMaker(PerfusionMaker maker);
    /// The maker of the series' perfusion region registers (the same library).
    static void setManagerMaker(ManagerMaker maker);
};

/// Puts the library's sets in force for the image records (start-up of the program and of the
/// tests); the creators of the annotation kinds are registered with AntFactory beside it.
void installAnnotationSets();
