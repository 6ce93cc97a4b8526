/*
 * Keeps an atomic pointer to the rules in force, which starts at the built-in defaults and returns
 * to them on null, so current() can dereference it unchecked.
 */
#include "records/study/MammographyRules.h"

#include <atomic>

#include "records/image/MammoParam.h"
#include "records/study/ImageInfo.h"

namespace {

const MammographyRules kNoMammographyRules;
std::atomic<const MammographyRules*> g_mammographyRules{&kNoMammographyRules};

} // namespace

MammographyView MammographyRules::viewOf(const ImageInfo& image) const {
    const MammoParam* param = image.getMammoParam();
    if (!param)
        return {};
    return {param->viewGroup, param->modifierText, param->laterality, param->imageKind};
}

bool MammographyRules::belongsWithFirst(const ImageInfo&, const ImageInfo&) const {
    return false;
}

void MammographyRules::classifyView(ImageInfo&, const ImageInfo*) const {}

const MammographyRules& MammographyRules::current() {
    return *g_mammographyRules.load();
}

// The rules must outlive every reference handed out by current(), since the swap does not wait for
// callers still using the old ones.
void MammographyRules::install(const MammographyRules* rules) {
    g_mammographyRules.store(rules ? rules : &kNoMammographyRules);
}
