/*
 * Decides which images and series count as mammography, breast tomosynthesis or movie material,
 * judging by SOP class and modality texts. The member functions are the built-in answers, which an
 * installed subclass can override. Callers go through the free functions at the end: these answer
 * false for a null record and otherwise ask the rules object that g_rules points to at that
 * moment. Installing rules swaps that pointer, so the same record can be classed differently
 * before and after.
 */
#include "records/study/ImageClassRules.h"

#include <atomic>

#include "dicom/Uids.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"

namespace {

const ImageClassRules kDefaults;
// Atomic so that a thread asking for the rules while another installs new ones gets the old or the
// new pointer whole. It does not keep the object alive.
std::atomic<const ImageClassRules*> g_rules{&kDefaults};

} // namespace

bool ImageClassRules::isMammographyImage(const ImageInfo& image) const {
    // Without site lists no image passes the computed-radiography mammography test.
    const std::string& sopClass = image.getAttribute(ImageAttribute::SopClassUid);
    return sopClass == uids::kDigitalMammographyXRayImageStorageForPresentation ||
           sopClass == uids::kDigitalMammographyXRayImageStorageForProcessing;
}

bool ImageClassRules::isTomosynthesisImage(const ImageInfo& image) const {
    return image.getAttribute(ImageAttribute::SopClassUid) == uids::kBreastTomosynthesisImageStorage;
}

bool ImageClassRules::isMovieImage(const ImageInfo& image) const {
    const std::string& modality = image.getAttribute(ImageAttribute::Modality);
    // The comparison is exact; ImageInfo stores attributes without trailing blanks, so "US  "
    // still matches.
    return modality == "XA" || modality == "US" || modality == "ES";
}

bool ImageClassRules::isCRMammographyImage(const ImageInfo&) const {
    return false;
}

bool ImageClassRules::isMovieSeries(const SeriesInfo& series) const {
    const ColumnText modality = series.getValue(SeriesColumn::ModalityReceived, 0);
    return modality == "XA" || modality == "US" || modality == "ES";
}

std::unique_ptr<MammoParam> ImageClassRules::createMammoParam(ImageInfo&) const {
    return nullptr;
}

const ImageClassRules& ImageClassRules::current() {
    return *g_rules.load();
}

void ImageClassRules::install(const ImageClassRules* rules) {
    g_rules.store(rules ? rules : &kDefaults);
}

bool isMammographyImage(const ImageInfo* image) {
    return image && ImageClassRules::current().isMammographyImage(*image);
}

bool isTomosynthesisImage(const ImageInfo* image) {
    return image && ImageClassRules::current().isTomosynthesisImage(*image);
}

bool isMovieImage(const ImageInfo* image) {
    return image && ImageClassRules::current().isMovieImage(*image);
}

bool isCRMammographyImage(const ImageInfo* image) {
    return image && ImageClassRules::current().isCRMammographyImage(*image);
}

bool isMovieSeries(const SeriesInfo* series) {
    return series && ImageClassRules::current().isMovieSeries(*series);
}
