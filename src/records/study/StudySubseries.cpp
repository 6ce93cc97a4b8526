// The study-side building blocks of sub-series: regrouping, naming, cutting, unfolding, undoing.
#include <algorithm>
#include <map>
#include <unordered_map>

#include "core/files/LogWriter.h"
#include "core/text/Numbers.h"
#include "records/columns/RecordText.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// Takes the pointer out of the list without deleting the item, which is left to the caller.
void removeChild(std::vector<TreeItem*>& children, const TreeItem* child) {
    children.erase(std::remove(children.begin(), children.end(), child), children.end());
}

std::string studySubseriesNumber(double value) {
    return util::formatDouble(value);
}

} // namespace

// Turns runs of images with the same key text into series of their own, placed in front of the
// delivered ones. Keys A, A, B, A give three groups, as a key is compared with that of the current
// group alone. A group stays open across series, and an image without a key does not close it.
// Returns whether any image moved.
bool StudyInfo::regroupByImageKey() {
    if (m_sourceKind != kSourceImageServer || getChildCount() == 0)
        return false;
    // The loop inserts and removes children, so it walks a copy of the list.
    const std::vector<TreeItem*> delivered = children();
    unsigned insertAt = 0;
    SeriesInfo* group = nullptr;
    std::string groupText;
    bool regrouped = false;
    for (std::size_t s = 0; s < delivered.size(); ++s) {
        auto* series = dynamic_cast<SeriesInfo*>(delivered[s]);
        if (!series)
            continue;
        ImageInfoList& images = series->getImageList();
        ImageInfoList stays(false);
        for (std::size_t i = 0; i < images.size(); ++i) {
            ImageInfo* image = images[i];
            const std::string& text = image->getAttribute(ImageAttribute::ImageKey);
            if (text.empty()) {
                // The first image decides for the study: without a key there, nothing has been
                // changed yet and the delivered series stand.
                if (s == 0 && i == 0)
                    return false;
                stays.push_back(image);
                continue;
            }
            regrouped = true;
            if (!group || text != groupText) {
                group = series->clone(this);
                insertChild(insertAt++, group);
                groupText = text;
            }
            group->addImage(image);
        }
        // The series keeps just the images without a key. The swap comes before the delete below,
        // so a series that goes away no longer lists the images its groups took over.
        images.swap(stays);
        if (images.empty()) {
            removeChild(children(), series);
            delete series;
        }
    }
    return regrouped;
}

// Number "3" and part 2 give "3-2".
std::string StudyInfo::formatSubSeriesNumber(const std::string& studySubseriesNumber, int subNumber) {
    return studySubseriesNumber + "-" + std::to_string(subNumber);
}

// Compares the number as it is shown: a series with original number 5 and renumber value 2 is
// found as "5-2", one without a renumber value by its plain number. An empty UID admits any
// series; the first match wins and -1 means none.
int StudyInfo::findSeriesIndexBySubNumber(const std::string& seriesUid,
                                          const std::string& shownNumber) const {
    for (unsigned i = 0; i < getChildCount(); ++i) {
        const SeriesInfo* series = getSeries(i);
        if (!series || (!seriesUid.empty() && series->getValue(SeriesColumn::SeriesIuid) != seriesUid))
            continue;
        const ColumnText delivered = series->getRenumberValue() > 0
                                         ? ColumnText(series->getOriginalNumber())
                                         : series->getValue(SeriesColumn::SeriesNumber);
        const std::string shown = series->getRenumberValue() > 0
                                      ? formatSubSeriesNumber(delivered.str(), series->getRenumberValue())
                                      : delivered.str();
        if (shown == shownNumber)
            return static_cast<int>(i);
    }
    return -1;
}

// The axis codes run 2, 3, 4 for z, y, x; any other code gives the empty text.
std::string StudyInfo::getAxisName(int axis) {
    switch (axis) {
    case 2:
        return "z";
    case 3:
        return "y";
    case 4:
        return "x";
    default:
        return "";
    }
}

// On one axis the direction breaks when the two steps have opposite signs, so 1.5 then -1.5 is a
// break and 1.5 then 0 is not. A change of axis is a break unless the second step is 0. A trace is
// written for the change of axis, and only when the log and both images are given; the result does
// not depend on them.
bool StudyInfo::isDirectionBreak(int axis1, double component1, int axis2, double component2,
                                 const ImageInfo* image1, const ImageInfo* image2, LogWriter* log) {
    if (axis1 == axis2)
        return component1 != 0 && component2 != 0 && (component1 < 0) != (component2 < 0);
    if (component2 == 0)
        return false;
    if (log && image1 && image2) {
        log->writeFormat(
            LOG_DEBUG,
            "Split into subseries:[ ExamID:(%s), SeriesIUID:(%s), SeriesNumber:(%s), ImageNumber:(%s), "
            "Direction:(%s), previous ImageNumber:(%s), previous Direction:(%s)",
            image1->getAttribute(ImageAttribute::ExamId).c_str(),
            image1->getAttribute(ImageAttribute::SeriesInstanceUid).c_str(),
            image1->getAttribute(ImageAttribute::SeriesNumber).c_str(),
            image2->getAttribute(ImageAttribute::InstanceNumber).c_str(), getAxisName(axis2).c_str(),
            image1->getAttribute(ImageAttribute::InstanceNumber).c_str(), getAxisName(axis1).c_str());
        double p1[3] = {0, 0, 0};
        double p2[3] = {0, 0, 0};
        image1->getSortPosition(attributeIndex(ImageAttribute::ImagePosition), p1[0], p1[1], p1[2]);
        image2->getSortPosition(attributeIndex(ImageAttribute::ImagePosition), p2[0], p2[1], p2[2]);
        log->writeFormat(
            LOG_DEBUG,
            "Split into subseries:[ ImNo:%s(%s, %s, %s) - ImNo:%s(%s, %s, %s) = Vector(%s, %s, %s) ]",
            image1->getAttribute(ImageAttribute::InstanceNumber).c_str(), studySubseriesNumber(p1[0]).c_str(),
            studySubseriesNumber(p1[1]).c_str(), studySubseriesNumber(p1[2]).c_str(),
            image2->getAttribute(ImageAttribute::InstanceNumber).c_str(), studySubseriesNumber(p2[0]).c_str(),
            studySubseriesNumber(p2[1]).c_str(), studySubseriesNumber(p2[2]).c_str(),
            studySubseriesNumber(p1[0] - p2[0]).c_str(), studySubseriesNumber(p1[1] - p2[1]).c_str(),
            studySubseriesNumber(p1[2] - p2[2]).c_str());
    }
    return true;
}

// Makes count - 1 copies numbered from 1, since the image itself stands for the first frame: 4
// frames add the copies 1, 2 and 3. The caller's list takes over the new images.
void StudyInfo::appendFrameCopies(ImageInfoList& list, const ImageInfo& image, int count) {
    for (int i = 1; i < count; ++i) {
        ImageInfo* copy = image.clone(true);
        copy->setSplitFrame(true);
        copy->setAttribute(ImageAttribute::FrameNumber, std::to_string(i));
        list.push_back(copy);
    }
}

// Puts the copies of a multi-frame image right behind it. This is done only for an instance UID
// that occurs once in the series: a UID listed several times is taken as unfolded already, so its
// entries stay as they are. Images without a UID share one count, so two of them are left alone as
// well.
void StudyInfo::expandMultiFrameImages(SeriesInfo& series) {
    ImageInfoList& images = series.getImageList();
    std::unordered_map<std::string, int> uses;
    for (const ImageInfo* image : images)
        ++uses[image->getAttribute(ImageAttribute::SopInstanceUid)];
    ImageInfoList unfolded(false);
    unfolded.reserve(images.size());
    for (ImageInfo* image : images) {
        unfolded.push_back(image);
        const int frames = image->getNumberOfFrames();
        if (uses[image->getAttribute(ImageAttribute::SopInstanceUid)] != 1 || frames <= 1)
            continue;
        image->setSplitFrame(true);
        appendFrameCopies(unfolded, *image, frames);
    }
    images.swap(unfolded);
}

// Flattens the images of the series into one list and builds new series from its runs. It does
// nothing unless the state is 2, and it leaves the state for applySubseriesProfile to reset.
bool StudyInfo::undoSubSeriesSplit() {
    if (m_subSeriesState != 2)
        return false;
    // Field12 is remembered by series UID because the series holding it are discarded. When
    // several parts share a UID, the value of the last one stays.
    std::map<std::string, std::string> column12ByUid;
    ImageInfoList taken(false);
    for (TreeItem* child : children()) {
        auto* series = dynamic_cast<SeriesInfo*>(child);
        if (!series)
            continue;
        column12ByUid[series->getValue(SeriesColumn::SeriesIuid).str()] =
            series->getValue(SeriesColumn::Field12).str();
        for (ImageInfo* image : series->getImageList()) {
            taken.push_back(image);
            // Frames and the linked image are detached from their image and follow it directly, so
            // that they become images of the list again.
            while (!image->getFrames().empty())
                taken.push_back(image->takeFrame(0));
            if (ImageInfo* linked = image->takeLinkedImage())
                taken.push_back(linked);
        }
        // The images now belong to the collected list, so the series lets go of them before the
        // children are cleared.
        series->getImageList().clear();
    }
    BranchTreeItem::clearChildren(false);
    SeriesInfo* current = nullptr;
    int position = 0;
    for (ImageInfo* image : taken) {
        image->setSplitPart(0);
        // A new series starts where the UID or the thin-slice mark differs from the series being
        // filled. Images are not looked up by UID, so the order A, B, A gives three series.
        if (!current ||
            current->getValue(SeriesColumn::SeriesIuid) !=
                image->getAttribute(ImageAttribute::SeriesInstanceUid) ||
            current->isThinSlice() != image->isThinSlice()) {
            current = new SeriesInfo(this, image->isThinSlice());
            current->setValuesFromImage(*image);
            current->setPosition(++position);
            current->setValue(SeriesColumn::Field12,
                              column12ByUid[image->getAttribute(ImageAttribute::SeriesInstanceUid)]);
            addChild(current);
        }
        current->addImage(image);
    }
    return true;
}
