// The site's sub-series rules applied to a loaded study.
#include <algorithm>

#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "records/columns/RecordText.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StillImageProfile.h"
#include "records/study/StudyInfo.h"
#include "records/study/SubseriesRules.h"
#include "records/study/SubseriesSplitter.h"
#include "records/study/internal/SubseriesParts.h"

namespace {

using Profile = FOR_SUBSERIES_STILLIMAGE::ProfileDataForStillImage;
using Images = std::vector<ImageInfo*>;

// Trace categories and messages.
constexpr unsigned kCategoryAll = msg::kAll;
// These categories label the trace lines written below.
constexpr unsigned kCategoryStill = msg::kStaticImages;
constexpr unsigned kCategoryVideo = msg::kVideo;
constexpr unsigned kCategoryMammo = msg::kMammo;
constexpr unsigned kCategoryProfile = msg::kProfile;
const char* const kVendorRoot = "1.2.392.200036.9116";

std::string message(unsigned id) {
    return util::getMessage(id);
}

// The list is a snapshot, so callers can insert and remove children of the study while they walk
// it.
std::vector<SeriesInfo*> seriesOf(StudyInfo& study) {
    std::vector<SeriesInfo*> list;
    for (unsigned i = 0; i < study.getChildCount(); ++i)
        if (SeriesInfo* series = study.getSeries(i))
            list.push_back(series);
    return list;
}

// Gives the child count when the series is not a child of the study.
unsigned indexOf(const StudyInfo& study, const SeriesInfo* series) {
    unsigned index = 0;
    while (index < study.getChildCount() && study.getChild(index) != series)
        ++index;
    return index;
}

/// Takes the images from position k on out of the series.
Images takeImagesAfter(SeriesInfo& series, int k) {
    ImageInfoList& images = series.getImageList();
    // The pointers are copied before the list is cut. Here k is the number of images that stay:
    // with 10 images and k = 3, seven are returned. It must lie between 0 and the image count.
    Images taken(images.begin() + k, images.end());
    images.resize(static_cast<std::size_t>(k));
    return taken;
}

// Positions are equal only when the three coordinates match exactly; there is no tolerance here.
struct Position {
    double x = 0, y = 0, z = 0;
    bool operator==(const Position&) const = default;
};

Position positionOf(const ImageInfo& image, int attribute) {
    Position p;
    image.getSortPosition(attribute, p.x, p.y, p.z);
    return p;
}

/// Replaces S by its groups: group 1 stays in S, each further group goes into a copy of S after
/// the previous one; all are named by their number.
void distributeGroups(StudyInfo& study, SeriesInfo& series, std::vector<Images>& groups, bool takeColumns) {
    // The copies are made first, before S takes its group and its name. At least one group is
    // needed, as groups[0] is used unchecked.
    std::vector<SeriesInfo*> copies;
    for (std::size_t g = 1; g < groups.size(); ++g)
        copies.push_back(subseries::newPart(series));
    subseries::adoptAll(series, groups[0], false);
    subseries::name(series, 1);
    // The place is looked up once and then counted on, which keeps the parts in number order
    // directly behind S.
    unsigned at = indexOf(study, &series) + 1;
    for (std::size_t g = 1; g < groups.size(); ++g) {
        SeriesInfo& copy = *copies[g - 1];
        subseries::adoptAll(copy, groups[g], false);
        if (takeColumns)
            subseries::takeColumnsOfFirstImage(copy);
        subseries::name(copy, static_cast<int>(g + 1));
        study.insertChild(at++, &copy);
    }
}

/// Repeated passes over the same positions (the vendor's dynamic scans): the g-th image of
/// every position forms sub-series g.
bool groupByPosition(StudyInfo& study, SeriesInfo& series, int k, int attribute) {
    // Works in three steps: sort by position, deal the images out to groups, then merge groups
    // that are too small. The first k images take no part. The sorted order stays in the series
    // even when the result is false.
    ImageInfoList& images = series.getImageList();
    // Compares z, then y, then x, and for one position the instance number, so that repeated
    // images of a position stand together in the order of their passes.
    const auto before = [attribute](const ImageInfo* a, const ImageInfo* b) {
        const Position pa = positionOf(*a, attribute);
        const Position pb = positionOf(*b, attribute);
        if (pa.z != pb.z)
            return pa.z < pb.z;
        if (pa.y != pb.y)
            return pa.y < pb.y;
        if (pa.x != pb.x)
            return pa.x < pb.x;
        return records::lenientInt(a->getAttribute(ImageAttribute::InstanceNumber)) <
               records::lenientInt(b->getAttribute(ImageAttribute::InstanceNumber));
    };
    // An exchange sort: which of two equal images comes first depends on it.
    for (std::size_t i = static_cast<std::size_t>(k); i + 1 < images.size(); ++i)
        for (std::size_t j = i + 1; j < images.size(); ++j)
            if (before(images[j], images[i]))
                std::swap(images[i], images[j]);

    std::vector<Images> groups;
    std::vector<std::vector<Position>> positions;
    // An image goes to the first group that does not have its position yet. Positions P1, P1, P2,
    // P2 after the sort give the groups P1, P2 and P1, P2.
    for (std::size_t i = static_cast<std::size_t>(k); i < images.size(); ++i) {
        const Position p = positionOf(*images[i], attribute);
        std::size_t g = 0;
        while (g < groups.size() &&
               std::find(positions[g].begin(), positions[g].end(), p) != positions[g].end())
            ++g;
        if (g == groups.size()) {
            groups.emplace_back();
            positions.emplace_back();
        }
        groups[g].push_back(images[i]);
        positions[g].push_back(p);
    }
    // A group of one image is no pass of its own and joins the group before it. Going from the
    // last group down lets merged images add up: sizes 5, 1, 1 become 5, 2, because the middle
    // group has two images by the time it is looked at. Group 0 is not examined.
    for (std::size_t g = groups.size(); g-- > 1;) {
        if (groups[g].size() >= 2)
            continue;
        groups[g - 1].insert(groups[g - 1].end(), groups[g].begin(), groups[g].end());
        groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(g));
    }
    if (groups.size() < 2)
        return false;
    // The images are already held by the groups, so the returned list is not needed; the call just
    // cuts the series back to its first k images.
    takeImagesAfter(series, k);
    distributeGroups(study, series, groups, true);
    return true;
}

/// Images at one position form a sub-series each (in content-time order for key kind 2).
bool groupDynamically(StudyInfo& study, SeriesInfo& series, int k, int attribute, int keyKind) {
    // Collects the images that share a place with the first one left over, until none remain. One
    // shared place is enough to split, and then a place with a single image becomes a sub-series
    // too: places 1, 2, 1, 3 give three sub-series with 2, 1 and 1 images.
    ImageInfoList& images = series.getImageList();
    // Kept to restore the order when the time sort below turns out to have been for nothing.
    const Images delivered(images.begin(), images.end());
    // The stable sort leaves images of equal time in the order they had.
    if (keyKind == 2)
        std::stable_sort(images.begin() + k, images.end(), [](const ImageInfo* a, const ImageInfo* b) {
            return records::lenientDouble(a->getAttribute(ImageAttribute::ImageTime)) <
                   records::lenientDouble(b->getAttribute(ImageAttribute::ImageTime));
        });
    Images remaining = takeImagesAfter(series, k);
    std::vector<Images> groups;
    bool anyShared = false;
    // The first image always leaves the list, so the loop ends. Both the group and the rest keep
    // their order.
    while (!remaining.empty()) {
        ImageInfo* first = remaining.front();
        Images group;
        Images rest;
        group.push_back(first);
        for (std::size_t i = 1; i < remaining.size(); ++i) {
            int axis = 0;
            // Images that cannot be compared do not count as one place. The comparison is with the
            // first image of the group, not with the one added last.
            double step = 0;
            const bool samePlace =
                first->compareSlicePosition(*remaining[i], attribute, axis, step, -1) && step == 0;
            (samePlace ? group : rest).push_back(remaining[i]);
        }
        anyShared = anyShared || group.size() > 1;
        groups.push_back(std::move(group));
        remaining.swap(rest);
    }
    if (anyShared) {
        distributeGroups(study, series, groups, false);
        return true;
    }
    // Without a shared place the series must get back the images taken out above. Key kind 2 needs
    // the saved order; otherwise the groups hold one image each in the old order, so joining them
    // restores it.
    if (keyKind == 2) {
        images.assign(delivered.begin(), delivered.end());
    } else {
        for (const Images& group : groups)
            images.insert(images.end(), group.begin(), group.end());
    }
    return false;
}

/// Cuts a stack where the slices change direction; every part runs the way the first does.
bool splitByDirection(StudyInfo& study, SeriesInfo& series, int k, int attribute, const Profile& profile,
                      LogWriter* log) {
    // Walks neighbouring images from position k on and starts a new part at the image where the
    // direction breaks. The images stay listed in S while the parts are collected, and S is cut
    // back at the end. With no break the function returns false and the list is unchanged.
    ImageInfoList& images = series.getImageList();
    const Images after(images.begin() + k, images.end());
    // The reference is the direction of the run being walked, and first is that of the part that
    // stays in S.
    struct Reference {
        int axis = -1;
        double step = 0;
        bool set = false;
    } reference, first;
    int cuts = 0;
    Images collected;
    std::vector<SeriesInfo*> parts;
    unsigned insertAt = indexOf(study, &series) + 1;
    // Must be called while the reference still describes the part being closed. For slices at 1,
    // 2, 3, 2, 1 the second part 2, 1 runs against the first and is stored reversed, as 1, 2. A
    // part of one image has no reference, so its step of 0 gives no reversal.
    const auto closePart = [&] {
        SeriesInfo* part = subseries::newPart(series);
        const bool reverse = StudyInfo::isDirectionBreak(first.axis, first.step, reference.axis,
                                                         reference.step, nullptr, nullptr, nullptr);
        subseries::adoptAll(*part, collected, reverse);
        parts.push_back(part);
        collected.clear();
    };
    for (std::size_t i = 1; i < after.size(); ++i) {
        ImageInfo* previous = after[i - 1];
        ImageInfo* image = after[i];
        previous->setPositionTolerance(profile.m_positionRange);
        int axis = 0;
        double step = 0;
        // Once a run has its axis, the comparison is asked for that axis; -1 leaves the axis open.
        const bool compared = previous->compareSlicePosition(*image, attribute, axis, step,
                                                             reference.set ? reference.axis : -1);
        if (compared && !reference.set) {
            reference = {axis, step, true};
        } else if (compared && StudyInfo::isDirectionBreak(reference.axis, reference.step, axis, step,
                                                           previous, image, log)) {
            // At the first cut there is no part to close, as the images so far belong to S; just
            // their direction is noted.
            if (cuts == 0)
                first = reference;
            else
                closePart();
            // The step across the cut belongs to neither part, so the next pair of images sets the
            // new direction.
            reference = {};
            ++cuts;
        } else if (compared && reference.step == 0) {
            // A step of 0 has no sign to compare with, so later steps fill it in.
            reference.step = step;
        }
        // Done after the check, so that the image at a cut opens the new part instead of ending
        // the old one.
        if (cuts > 0)
            collected.push_back(image);
    }
    if (cuts == 0)
        return false;
    // The last part has no cut behind it and is closed here.
    closePart();
    // The images from the first cut on leave S, which keeps the part before it.
    const std::size_t firstMoved = images.size() - [&] {
        std::size_t moved = 0;
        for (const SeriesInfo* part : parts)
            moved += static_cast<std::size_t>(part->getImageCount());
        return moved;
    }();
    images.resize(firstMoved);
    subseries::name(series, 1);
    // S is number 1, so the parts count from 2.
    for (std::size_t n = 0; n < parts.size(); ++n) {
        subseries::name(*parts[n], static_cast<int>(n + 2));
        study.insertChild(insertAt++, parts[n]);
    }
    return true;
}

} // namespace

// One video series makes the whole study a video study.
bool StudyInfo::isVideoStudy() const {
    for (unsigned i = 0; i < getChildCount(); ++i)
        if (const SeriesInfo* series = getSeries(i); series && subseries::isVideoSeries(*series))
            return true;
    return false;
}

// Starts a part whenever the instance UID differs from that of the image before, so A, A, B, A
// gives three parts. The list of the series itself is left as it is; the caller replaces the
// series by its parts. An empty series gives no parts.
void StudyInfo::splitBySopInstance(SeriesInfo& series, std::vector<SeriesInfo*>& parts) const {
    const ImageInfo* previous = nullptr;
    for (ImageInfo* image : series.getImageList()) {
        if (!previous || previous->getAttribute(ImageAttribute::SopInstanceUid) !=
                             image->getAttribute(ImageAttribute::SopInstanceUid))
            parts.push_back(subseries::newPart(series));
        parts.back()->addImage(image);
        previous = image;
    }
    for (std::size_t n = 0; n < parts.size(); ++n)
        subseries::name(*parts[n], static_cast<int>(n + 1));
}

// Chooses one way of splitting: mammography first, then the image keys, then the video rules and
// last the still-image rules. The state ends as 2 after a split or a handled video study, as 1
// where the study was left unsplit by choice or result, and as 0 where no rule set it.
void StudyInfo::applySubseriesProfile(bool enabled, const SubseriesRules* settings) {
    if (m_sourceKind == kSourceRegistered)
        return;
    // An earlier split is taken back first, so that the rules start from whole series and do not
    // cut parts again. This reads the old state, so the reset to 0 has to follow it.
    undoSubSeriesSplit();
    m_subSeriesState = 0;
    const auto sortAllImages = [this] {
        for (SeriesInfo* series : seriesOf(*this))
            series->sortImages();
    };
    if (m_mammography) {
        // The result says whether the images need sorting, not whether a rule was applied.
        if (applyMammographyRules(enabled, settings))
            sortAllImages();
    } else if (regroupByImageKey()) {
        // The regrouping has happened in the condition above, and it does not depend on the
        // enabled flag or on the settings. State 2 lets the next call undo it.
        m_subSeriesState = 2;
        writeSubseriesTrace(this, settings, message(kCategoryAll), message(msg::kReSeries));
    } else if (enabled && settings) {
        // True means that the study is dealt with, and the still-image rules are then passed over.
        if (applyVideoProfile(*settings)) {
            m_subSeriesState = 2;
        } else if (!settings->isSubseriesDisabled()) {
            const bool split = applyStillImageProfiles(*settings);
            m_subSeriesState = split ? 2 : 1;
            writeSubseriesTrace(this, settings, message(kCategoryStill),
                                message(split ? msg::kOrdinarySplitSubseries : msg::kNotSplitSubseries));
            sortAllImages();
        } else {
            writeSubseriesTrace(this, settings, message(kCategoryStill), message(msg::kDoNothing));
        }
    } else {
        m_subSeriesState = 1;
        writeSubseriesTrace(this, settings, message(kCategoryAll), message(msg::kDoNotSplitSubseries3064));
    }
    // The series are listed anew, since the steps above may have replaced them. This runs for
    // whichever branch was taken.
    for (SeriesInfo* series : seriesOf(*this))
        series->buildDerivedValues();
}

// Returns true only after combining, which tells the caller to sort the images. Splitting by
// instance also changes the study but returns false, so its order is kept.
bool StudyInfo::applyMammographyRules(bool enabled, const SubseriesRules* settings) {
    if (!settings)
        return false;
    if (settings->combinesMammography()) {
        // Combining takes place with the flag off as well; the flag decides about the split before
        // it and about state 2.
        if (enabled)
            SubseriesSplitter(this, nullptr).split(SubseriesSplitter::kMammography);
        combineMammographyImages(enabled, settings->usesNewer(), settings->sortsViewPosition());
        if (enabled)
            m_subSeriesState = 2;
        writeSubseriesTrace(this, settings, message(kCategoryMammo), message(msg::kCombine));
        return true;
    }
    if (enabled && !settings->isSubseriesDisabled()) {
        // Without this setting the study stays as it is, with neither a trace nor a change of
        // state.
        if (!settings->splitsMammographyBySopInstance())
            return false;
        SubseriesSplitter(this, nullptr).split(SubseriesSplitter::kRunsOfInstances);
        m_subSeriesState = 2;
        writeSubseriesTrace(this, settings, message(kCategoryMammo), message(msg::kSplitEachImageInto));
        return false;
    }
    writeSubseriesTrace(this, settings, message(kCategoryMammo), message(msg::kDoNothing));
    return false;
}

// Returns true when the study needs no still-image rules. The method stays 0 when movie splitting
// is disabled, and the profile is then not looked up.
bool StudyInfo::applyVideoProfile(const SubseriesRules& settings) {
    int method = 0;
    if (!settings.isMovieSplitDisabled()) {
        const SubseriesRules::VideoProfile profile = settings.findVideoProfile(
            getValue(StudyColumn::ModalityReceived).str(), getValue(StudyColumn::AeTitleReceived).str());
        writeSubseriesTrace(this, &settings, message(kCategoryProfile),
                            fillTraceFormat(message(msg::kApplied), profile.name));
        method = profile.splitMovieMethod;
    }
    SubseriesSplitter splitter(this, settings.getLogWriter());
    const auto video = [&](unsigned id) {
        writeSubseriesTrace(this, &settings, message(kCategoryVideo), message(id));
    };
    // Traces the message only if the splitter did split, and passes its answer on.
    const auto splitWith = [&](int flags, unsigned id) {
        const bool split = splitter.split(flags);
        if (split)
            video(id);
        return split;
    };
    // A child that is not a series is neither still nor video in these two tests.
    const auto still = [](const TreeItem* item) {
        const auto* series = dynamic_cast<const SeriesInfo*>(item);
        return series && !subseries::isVideoSeries(*series);
    };
    const auto videoSeries = [](const TreeItem* item) {
        const auto* series = dynamic_cast<const SeriesInfo*>(item);
        return series && subseries::isVideoSeries(*series);
    };
    switch (method) {
    // Method 0 splits nothing, but a video study is reported as done, which keeps the still-image
    // rules away from it. A study without video goes on to them.
    case 0:
        if (!isVideoStudy())
            return false;
        video(3043);
        return true;
    // Method 1 leaves a trace and still lets the still-image rules run.
    case 1:
        video(3044);
        return false;
    case 10:
        return splitWith(SubseriesSplitter::kEachImage, 3045);
    case 11:
        return splitWith(0, 3046);
    case 20:
        return splitWith(SubseriesSplitter::kStillsApart, 3047);
    // Methods 21 and 22 split alike and differ in the order afterwards: 21 puts the still series
    // first, 22 the video series. The stable sort keeps the order within both kinds. It runs
    // without a split too, but the result reports the split alone.
    case 21: {
        const bool split = splitWith(SubseriesSplitter::kStillsApart, 3048);
        stableSortSeries([&](const TreeItem* a, const TreeItem* b) { return still(a) && videoSeries(b); });
        return split;
    }
    case 22: {
        const bool split = splitWith(SubseriesSplitter::kStillsApart, 3049);
        stableSortSeries([&](const TreeItem* a, const TreeItem* b) { return videoSeries(a) && still(b); });
        return split;
    }
    default:
        return false;
    }
}

// Tries the rules of the matching profile on one series after another, and returns whether any
// series was split. The loop walks a snapshot, so parts inserted on the way are not processed
// again.
bool StudyInfo::applyStillImageProfiles(const SubseriesRules& settings) {
    LogWriter* log = settings.getLogWriter();
    bool result = false;
    for (SeriesInfo* series : seriesOf(*this)) {
        const Profile* profile =
            FOR_SUBSERIES_STILLIMAGE::selectProfile(settings.getStillImageProfiles(), *series);
        if (!profile)
            continue;
        if (log)
            log->writeFormat(
                LOG_DEBUG,
                "apply the profile to series[StudyInstanceUID:(%s) SeriesIUID:(%s)], Profile Section %s "
                "was applied, Split to SubSeries[%s]",
                getValue(StudyColumn::StudyIuid).c_str(), series->getValue(SeriesColumn::SeriesIuid).c_str(),
                profile->getSectionName().c_str(), profile->m_enable ? "ON" : "OFF");
        if (!profile->m_enable)
            continue;
        int k = series->countLeadingImages();
        // A reference to the live list, so it follows the removal of the leading images below.
        const ImageInfoList& images = series->getImageList();
        // At least three images must follow the leading ones: 10 images with k = 8 leave 2 and are
        // skipped. This also makes the accesses at position k below valid.
        if (series->getImageCount() - k < 3)
            continue;
        // One image turned away from the first by more than the profile's accuracy keeps the whole
        // series together.
        if (profile->m_keepOnAngleChange) {
            const ImageInfo& reference = *images[static_cast<std::size_t>(k)];
            if (std::any_of(images.begin() + k + 1, images.end(), [&](const ImageInfo* image) {
                    return image->orientationDiffers(reference, profile->m_angleAccuracy);
                }))
                continue;
        }
        // The leading images move into a part of their own, inserted at the index of the series
        // and so directly before it. They are copied before the erase, which would otherwise lose
        // them.
        if (k > 0 && profile->m_splitScout) {
            SeriesInfo* scouts = subseries::newPart(*series);
            ImageInfoList& all = series->getImageList();
            const Images leading(all.begin(), all.begin() + k);
            all.erase(all.begin(), all.begin() + k);
            subseries::adoptAll(*scouts, leading, false);
            subseries::takeColumnsOfFirstImage(*scouts);
            insertChild(indexOf(*this, series), scouts);
            // The rest now starts at 0, and the steps below index from there. The result stays
            // true even if they find nothing more to split.
            k = 0;
            result = true;
        }
        const int keyKind = profile->m_subseriesKey;
        // Key kind 3 makes a part per run of one instance UID and ends the work on this series,
        // which its parts replace. Leading images that were not set apart above are cut as well,
        // since the whole list is walked.
        if (keyKind == 3) {
            std::vector<SeriesInfo*> parts;
            splitBySopInstance(*series, parts);
            if (!parts.empty()) {
                subseries::replaceByParts(*this, series, parts);
                result = true;
                continue;
            }
        }
        // The first image after the leading ones decides which attribute gives the positions; -1
        // means there is none, and the series stays whole.
        const int attribute = images[static_cast<std::size_t>(k)]->getSliceSortAttribute(keyKind);
        if (attribute == -1)
            continue;
        const ColumnText uid = getValue(StudyColumn::StudyIuid);
        // The 19 is the length of kVendorRoot and has to change with it.
        if (profile->m_vendorGrouping && uid.compare(0, 19, kVendorRoot) == 0 && uid.size() >= 19) {
            // The call stands before the result, so that it runs even when an earlier series has
            // already made the result true. The other rules are not tried afterwards, whether or
            // not it split.
            result = groupByPosition(*this, *series, k, attribute) || result;
            continue;
        }
        // Unlike the vendor grouping, a failed attempt here goes on to the direction split;
        // groupDynamically has then put the images back.
        if (profile->m_dynamicSplit && groupDynamically(*this, *series, k, attribute, keyKind)) {
            result = true;
            continue;
        }
        // The direction split is tried only if reorderByPhase returns true, and it works on the
        // order that call leaves behind.
        if (series->reorderByPhase(k, keyKind))
            result = splitByDirection(*this, *series, k, attribute, *profile, log) || result;
    }
    return result;
}
