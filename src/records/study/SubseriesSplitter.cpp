/*
 * Divides the series of a study into parts that take their place, and writes trace lines about
 * sub-series. split walks the study's children and hands each series to buildSubseries, where the
 * flags choose one grouping. Two or more parts that count as a split are numbered and replace the
 * series; otherwise they are discarded and the series stays. The study changes during the walk, so
 * the position has to move along with it.
 */
#include "records/study/SubseriesSplitter.h"

#include <cstdio>
#include <unordered_set>

#include "core/files/LogWriter.h"
#include "records/study/ImageClassRules.h"
#include "records/study/ImageInfo.h"
#include "records/study/MammographyRules.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/SubseriesRules.h"
#include "records/study/internal/SubseriesParts.h"

namespace {

/// Each image its own part (eachImage), or runs of the same SOP Instance UID one part each.
/// True when a part holds a multi-frame image.
bool splitPerInstance(const SeriesInfo& series, const ImageInfoList& images, bool eachImage,
                      std::vector<SeriesInfo*>& parts) {
    bool multiFrame = false;
    const ImageInfo* previous = nullptr;
    for (ImageInfo* image : images) {
        // Only neighbours are compared: instances A A B A give three parts, the last A starting
        // its own. The first image has no predecessor and so always opens a part, which keeps
        // parts.back() valid below.
        if (eachImage || !previous ||
            previous->getAttribute(ImageAttribute::SopInstanceUid) !=
                image->getAttribute(ImageAttribute::SopInstanceUid))
            parts.push_back(subseries::newPart(series));
        parts.back()->addImage(image);
        multiFrame = multiFrame || subseries::isMultiFrameImage(*image);
        previous = image;
    }
    return multiFrame;
}

/// Mammograms and tomosynthesis images that do not belong with the series' first image form
/// one part per run of the same SOP instance; the others stay in the series.
void groupMammography(SeriesInfo& series, std::vector<SeriesInfo*>& parts) {
    ImageInfo* first = series.getFirstImage();
    if (!first)
        return;
    const MammographyRules& rules = MammographyRules::current();
    const ImageInfo* groupFirst = nullptr;
    for (ImageInfo* image : series.getImageList()) {
        if (!isMammographyImage(image) && !isTomosynthesisImage(image))
            continue;
        // An image that stays with the series leaves groupFirst alone, so it does not end a run:
        // two images of one instance with such an image between them still share a part.
        if (rules.belongsWithFirst(*first, *image)) {
            rules.classifyView(*image, first);
            continue;
        }
        const bool starts = !groupFirst || groupFirst->getAttribute(ImageAttribute::SopInstanceUid) !=
                                               image->getAttribute(ImageAttribute::SopInstanceUid);
        if (starts) {
            parts.push_back(subseries::newPart(series));
            groupFirst = image;
        }
        // The image that opens a part is classified without a reference image, the later ones of
        // its run against the opening one.
        rules.classifyView(*image, starts ? nullptr : groupFirst);
        parts.back()->addImage(image);
    }
}

/// The images of the series that no part took go, in order, in front of the first part, so
/// that replacing the series loses none of them.
void keepLeftImages(const SeriesInfo& series, std::vector<SeriesInfo*>& parts) {
    std::unordered_set<const ImageInfo*> taken;
    for (const SeriesInfo* part : parts)
        taken.insert(part->getImageList().begin(), part->getImageList().end());
    // Needs at least one part. Images A B C D with parts B and D end as A C B and D: the growing
    // insert position keeps the left images in their order.
    ImageInfoList& first = parts.front()->getImageList();
    std::size_t at = 0;
    for (ImageInfo* image : series.getImageList())
        if (!taken.count(image))
            first.insert(first.begin() + static_cast<std::ptrdiff_t>(at++), image);
}

std::string padded(const std::string& text, std::size_t width) {
    return text.size() < width ? text + std::string(width - text.size(), ' ') : text;
}

} // namespace

bool SubseriesSplitter::buildSubseries(SeriesInfo& series, int flags, std::vector<SeriesInfo*>& parts) const {
    const ImageInfoList& images = series.getImageList();
    // The order of these checks decides when flags are combined: runs of instances win over
    // mammography, and both over the video flags.
    if (flags & kRunsOfInstances) {
        splitPerInstance(series, images, false, parts);
        return false;
    }
    if (flags & kMammography) {
        groupMammography(series, parts);
        return false;
    }
    if (!subseries::isVideoSeries(series))
        return false;
    if (!(flags & kStillsApart))
        return splitPerInstance(series, images, (flags & kEachImage) != 0, parts);
    ImageInfoList stills(false);
    ImageInfoList videos(false);
    for (ImageInfo* image : images)
        (subseries::isMultiFrameImage(*image) ? videos : stills).push_back(image);
    // Stills s1 and s2 with videos v1 and v2 of different instances give the parts s1 s2, v1 and
    // v2. Without stills no empty part is made, and the videos come first.
    if (!stills.empty()) {
        parts.push_back(subseries::newPart(series));
        for (ImageInfo* image : stills)
            parts.back()->addImage(image);
    }
    splitPerInstance(series, videos, (flags & kEachImage) != 0, parts);
    // A series with stills alone has built one part by now, too few for split to replace it.
    return !videos.empty();
}

bool SubseriesSplitter::split(int flags) {
    if (!m_study)
        return false;
    bool result = false;
    for (unsigned p = 0; p < m_study->getChildCount(); ++p) {
        // Children that are not series are passed over.
        auto* series = dynamic_cast<SeriesInfo*>(m_study->getChild(p));
        if (!series)
            continue;
        std::vector<SeriesInfo*> parts;
        if (buildSubseries(*series, flags, parts))
            result = true;
        if (parts.size() >= 2 && (result || (flags & (kRunsOfInstances | kMammography)))) {
            // Must come before naming, so that the images put back into the first part get its
            // split number too.
            if (flags & kMammography)
                keepLeftImages(*series, parts);
            for (std::size_t n = 0; n < parts.size(); ++n)
                subseries::name(*parts[n], static_cast<int>(n + 1));
            subseries::replaceByParts(*m_study, series, parts);
            // Steps over the new parts so that they are not split again: a series at 4 replaced by
            // three parts leaves p at 6, and the loop goes on at 7.
            p += static_cast<unsigned>(parts.size() - 1);
        } else {
            subseries::discardParts(parts);
        }
    }
    return (flags & (kRunsOfInstances | kMammography)) ? false : result;
}

std::string fillTraceFormat(const std::string& format, const std::string& value) {
    std::string text = format;
    // Only the first "%s" is filled, and a format without one comes back unchanged. Since the
    // search is over before the value goes in, a "%s" inside the value stays as text.
    const std::size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, value);
    return text;
}

void writeSubseriesTrace(const StudyInfo* study, LogWriter* log, const std::string& category,
                         const std::string& message) {
    // Padding never cuts: a category longer than 14 characters is written whole and pushes the
    // rest of the line to the right. The message is padded only when a study UID follows it.
    std::string line = padded(category, 14) + " : ";
    line += study ? padded(message, 53) + " : " + study->getValue(StudyColumn::StudyIuid) : message;
    if (log) {
        // The log writer ends each line itself.
        log->write(LOG_DEBUG, line, "");
    } else {
        line += "\n";
        std::fputs(line.c_str(), stderr);
    }
}

void writeSubseriesTrace(const StudyInfo* study, const SubseriesRules* settings, const std::string& category,
                         const std::string& message) {
    // Settings that have no log writer still give a line, on the standard error stream; only null
    // settings suppress it.
    if (settings)
        writeSubseriesTrace(study, settings->getLogWriter(), category, message);
}
