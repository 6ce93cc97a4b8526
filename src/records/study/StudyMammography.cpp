// Pairing the right and left mammograms of one view into one sub-series.
#include <algorithm>
#include <map>

#include "records/columns/RecordText.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/MammographyRules.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/internal/SubseriesParts.h"

namespace {

// An image taken out of its series. templateSeries is borrowed from the templates vector of
// combineMammographyImages, which outlives the pool, and the images pooled from one series share
// one template.
struct Pooled {
    ImageInfo* image;
    MammographyView view;
    const SeriesInfo* templateSeries;
};

/// Modifier text, view code, laterality, content time, Instance Number.
bool sortsAfter(const Pooled& a, const Pooled& b) {
    if (const int order = TreeItem::compareBytes(a.view.modifierText, b.view.modifierText); order != 0)
        return order > 0;
    if (a.view.viewCode != b.view.viewCode)
        return a.view.viewCode > b.view.viewCode;
    if (a.view.laterality != b.view.laterality)
        return a.view.laterality > b.view.laterality;
    const long long timeA = records::lenientInt(a.image->getAttribute(ImageAttribute::ImageTime));
    const long long timeB = records::lenientInt(b.image->getAttribute(ImageAttribute::ImageTime));
    if (timeA != timeB)
        return timeA > timeB;
    return records::lenientInt(a.image->getAttribute(ImageAttribute::InstanceNumber)) >
           records::lenientInt(b.image->getAttribute(ImageAttribute::InstanceNumber));
}

/// The position in the pool of A's partner: the first (or with useNewer the last) image without
/// modifier of the same view and the other side.
std::ptrdiff_t findPartner(const std::vector<Pooled>& pool, const Pooled& a, bool useNewer) {
    // A cannot be its own partner, since its laterality equals itself. The caller has already
    // checked that A carries no modifier text.
    const auto fits = [&a](const Pooled& b) {
        return b.view.modifierText.empty() && b.view.viewCode == a.view.viewCode &&
               b.view.laterality != a.view.laterality;
    };
    if (useNewer) {
        const auto found = std::find_if(pool.rbegin(), pool.rend(), fits);
        // base() of a reverse iterator points one past the element found, hence the - 1: a match
        // at index 2 gives a base() at index 3 and the result 2.
        return found == pool.rend() ? -1 : std::distance(pool.begin(), found.base()) - 1;
    }
    const auto found = std::find_if(pool.begin(), pool.end(), fits);
    return found == pool.end() ? -1 : std::distance(pool.begin(), found);
}

} // namespace

bool StudyInfo::combineMammographyImages(bool enabled, bool useNewer, bool sortViewPosition) {
    const MammographyRules& rules = MammographyRules::current();
    std::vector<Pooled> pool;
    std::vector<std::unique_ptr<SeriesInfo>> templates;
    // The index moves on only when the series stays, because after takeChild the next series
    // stands at the same index.
    for (unsigned i = 0; i < getChildCount();) {
        SeriesInfo* series = getSeries(i);
        if (!series) {
            ++i;
            continue;
        }
        ImageInfoList& images = series->getImageList();
        ImageInfoList kept(false);
        SeriesInfo* seriesTemplate = nullptr;
        for (ImageInfo* image : images) {
            const MammographyView view = rules.viewOf(*image);
            // An image without a view code, or of a view class other than 0 and 3, stays in its
            // series.
            if (view.viewCode == -1 || (view.viewClass != 0 && view.viewClass != 3)) {
                kept.push_back(image);
                continue;
            }
            if (!seriesTemplate) {
                templates.emplace_back(subseries::newPart(*series));
                seriesTemplate = templates.back().get();
                seriesTemplate->restoreNumber();
                seriesTemplate->setValue(SeriesColumn::ModalityReceived, "MG");
            }
            pool.push_back({image, view, seriesTemplate});
        }
        images.swap(kept);
        // A series that came without images is removed here too, not just one whose images all
        // went to the pool.
        if (images.empty()) {
            takeChild(i);
            delete series;
        } else {
            ++i;
        }
    }
    if (pool.empty())
        return false;
    // An exchange sort: after round i the smallest remaining entry stands at position i. Entries
    // that compare equal may change their relative order. Without the sort, the pool keeps the
    // order of the series and of their images.
    if (sortViewPosition)
        for (std::size_t i = 0; i + 1 < pool.size(); ++i)
            for (std::size_t j = i + 1; j < pool.size(); ++j)
                if (sortsAfter(pool[i], pool[j]))
                    std::swap(pool[i], pool[j]);
    int n = 0;
    unsigned insertAt = 0;
    while (!pool.empty()) {
        // Copied, as the erase that follows would leave a reference into the pool pointing at
        // another entry. The partner is copied below for the same reason. Each round removes at
        // least one entry, so the loop ends.
        const Pooled a = pool.front();
        pool.erase(pool.begin());
        const Pooled* b = nullptr;
        Pooled partner{};
        if (enabled && a.view.modifierText.empty()) {
            const std::ptrdiff_t at = findPartner(pool, a, useNewer);
            if (at >= 0) {
                partner = pool[static_cast<std::size_t>(at)];
                pool.erase(pool.begin() + at);
                b = &partner;
            }
        }
        ++n;
        // Each group gets its own clone, so one template can serve several groups.
        SeriesInfo* combined = a.templateSeries->clone(this);
        for (const Pooled* member : {&a, b}) {
            if (!member)
                continue;
            member->image->setSeriesUIDOverride(combined->getValue(SeriesColumn::SeriesIuid).c_str());
            member->image->setSplitPart(n);
        }
        ImageInfo* carrier = a.image;
        // The partner carries the pair unless its laterality is 1. With A at 1 and the partner at
        // 0 the partner carries; with the values the other way round A does, so the carrier does
        // not depend on which image came first.
        if (b) {
            carrier = b->view.laterality == 1 ? a.image : b->image;
            carrier->addFrame(carrier == a.image ? b->image : a.image);
            carrier->setPaired(true);
        }
        combined->renumber(formatSubSeriesNumber(carrier->getAttribute(ImageAttribute::SeriesNumber), n), n);
        subseries::adopt(*combined, carrier);
        // The groups take the positions 0, 1, 2 and so on, ahead of the series that kept images.
        insertChild(insertAt++, combined);
    }
    return true;
}
