/*
 * Turns the annotation references of a viewer state file into annotation files, one per image.
 * Loading works out how many stack positions the layout shows, then visits the STACK sections up
 * to that number. For each it gathers the named series into a temporary copy of the study, orders
 * the copied images and reads annotations by an image's place in that order. Touched images are
 * written at once, and failed writes add up in m_failedSaves for the closing message. Deletion
 * walks the original study instead, but finds the files through the same annotationFile rule.
 */
#include "lists/StateFileAnnotations.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

#include "core/files/FileUtil.h"
#include "core/files/LogWriter.h"
#include "core/messages/MessageIds.h"
#include "core/messages/Messages.h"
#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "lists/StudyViewRules.h"
#include "platform/base/MessageBox.h"
#include "records/image/ImageAnnotations.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "server/LocalImageStore.h"

namespace {

// The "%d" must stay in this text: it is searched for and replaced by hand, and replacing at a
// position that was not found would throw.
constexpr const char* kSaveFailuresText = "Annotation files not written: %d (see the log).";

constexpr const char* kLayout = "LAYOUT";
constexpr const char* kStackPrefix = "STACK:";
/// The most monitors the viewer spreads a layout over; more means the setting is not meant.
constexpr int kMaxMonitors = 6;
/// How long a save waits for an annotation file another program holds.
constexpr int kSaveWaitMs = 1000;

std::string numbered(const char* prefix, long long a) {
    return prefix + std::to_string(a);
}

// Joins two numbers with a colon, so prefix "ANT:" with 3 and 1 gives "ANT:3:1".
std::string numbered(const char* prefix, long long a, long long b) {
    return prefix + std::to_string(a) + ":" + std::to_string(b);
}

/// A count from the state file or the settings; 0 or less counts as 1.
long long atLeastOne(long long value) {
    return std::max(1LL, value);
}

/// The numbers n of the "STACK:n" sections the file holds (as the readers name them), in order.
std::vector<long long> stackNumbers(const IniFile& state) {
    std::vector<std::string> names;
    state.getSectionNames(names, kStackPrefix);
    std::vector<long long> numbers;
    for (const std::string& name : names) {
        const std::string digits = name.substr(std::string(kStackPrefix).size());
        // At most nine digits keep the number within int, which the caller casts to. A leading
        // zero is refused because numbered() would rebuild "STACK:07" as "STACK:7" and read
        // another section.
        if (!digits.empty() && digits.size() < 10 && digits.front() != '0' &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            numbers.push_back(std::stoll(digits));
        }
    }
    // Ascending order matters: the loader stops at the first number beyond the layout.
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

/// How many monitors among the first count the layout fills with one stack ("MONFUL:n").
long long fullMonitors(const IniFile& state, long long count) {
    std::vector<std::string> keys;
    state.getKeyNames(keys, kLayout, "MONFUL:");
    long long full = 0;
    for (const std::string& key : keys) {
        const std::string digits = key.substr(std::string("MONFUL:").size());
        // Up to 18 digits fit a long long, so stoll cannot overflow here. With no leading zero
        // allowed, n is at least 1.
        if (!digits.empty() && digits.size() < 19 && digits.front() != '0' &&
            std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
            std::stoll(digits) <= count && state.getBool(kLayout, key, false)) {
            ++full;
        }
    }
    return full;
}

// Maps a state file sort key to the kind number handed to compareSortKey; an unknown or empty key
// gives 0.
int primaryKind(const std::string& key) {
    if (key == "location") {
        return 1;
    }
    if (key == "position") {
        return 2;
    }
    if (key == "time") {
        return 3;
    }
    return key == "instance" ? 4 : 0;
}

// Accepts fewer keys than primaryKind: "location" and "position" give 0 here.
int secondaryKind(const std::string& key) {
    if (key == "time") {
        return 3;
    }
    return key == "instance" ? 4 : 0;
}

/// The image order a stack position asks for, as the viewer builds it.
struct StackOrder {
    bool descending = false;
    bool noSeries = false;
    int primary = 0;
    int secondary = 0;
    bool secondDescending = false;

    /// Negative, zero or positive for y against x; positive puts x before y.
    int compare(const ImageInfo& y, const ImageInfo& x) const {
        // Criteria run from study order down to the SOP instance UID, and each is asked only when
        // those before it tie. The descending flag turns the study order and the primary key,
        // while series and view order keep one direction whatever the flags say.
        int v = directed(y.compareStudyOrder(x), descending);
        if (v == 0 && !noSeries) {
            v = y.compareSeriesOrder(x);
        }
        if (v == 0) {
            v = y.compareViewOrder(x);
        }
        if (v == 0) {
            v = directed(sortKey(y, primary, x), descending);
        }
        if (v == 0) {
            v = directed(sortKey(y, secondary, x), secondDescending);
        }
        return v != 0 ? v : y.compareSopInstanceUID(x);
    }
    // The comparisons are taken as they come for a descending sort and negated for an ascending
    // one.
    static int directed(int value, bool unchanged) { return unchanged ? value : -value; }
    /// The study list asks for the larger coordinate first along every axis.
    static int sortKey(const ImageInfo& y, int kind, const ImageInfo& x) {
        return y.compareSortKey(kind, x, true, true, true);
    }
};

/// Each image placed before the first placed image that compares greater; ties keep their
/// collection order.
std::vector<ImageInfo*> orderImages(const std::vector<ImageInfo*>& collected, const StackOrder& order) {
    std::vector<ImageInfo*> placed;
    for (ImageInfo* x : collected) {
        // A linear insertion, so unlike std::sort it does not require compare to be a strict weak
        // ordering. With A and B placed, a new C that ties with A while B compares greater gives
        // A, C, B.
        auto at = std::find_if(placed.begin(), placed.end(),
                               [&](const ImageInfo* y) { return order.compare(*y, *x) > 0; });
        placed.insert(at, x);
    }
    return placed;
}

// Clones the series under the study copy and collects pointers to the cloned images. Those
// pointers are not owned by the list, so it must not be used once the copy is gone.
void appendSeriesCopy(StudyInfo& copy, const SeriesInfo& series, std::vector<ImageInfo*>& collected) {
    SeriesInfo* seriesCopy = series.clone(&copy);
    copy.addChild(seriesCopy);
    seriesCopy->copyImages(series);
    for (ImageInfo* image : seriesCopy->getImageList()) {
        collected.push_back(image);
    }
}

void showCount(int count, unsigned one, unsigned many, const std::string& extra) {
    const std::string text =
        count > 0 ? studyview::countText(count == 1 ? one : many, count) : util::getMessage(msg::kNotFound);
    platform::messageBox(extra.empty() ? text : studyview::twoLines(text, extra), {}, platform::kMbOk);
}

} // namespace

StateFileAnnotations::StateFileAnnotations(const IniFile& local, LogWriter* log)
    : m_local(local), m_log(log) {}

std::string StateFileAnnotations::annotationFile(const ImageInfo& image) {
    // An image with only one of the two paths still goes on to annotationFilePath; only one with
    // neither is turned away here.
    if (image.getDicomPath().empty() && image.getAnnotationPath().empty()) {
        return {};
    }
    return annotationFilePath(image, image.getDicomPath());
}

bool StateFileAnnotations::loadStateFileAnnotations(StudyInfo& study, const std::string& path) {
    // Reset before the file is read, so a failed load does not leave the previous run's number in
    // failedSaves().
    m_failedSaves = 0;
    IniFileMap state;
    if (!state.load(path.c_str())) {
        platform::messageBox(util::getMessage(msg::kLoadFailed), {}, platform::kMbOk);
        return false;
    }
    const platform::gfx::Point divide = state.getPoint(kLayout, "DIVIDE", {1, 1});
    long long perMonitor = atLeastOne(divide.x) * atLeastOne(divide.y);
    long long monitors = 1;
    if (!state.getBool(kLayout, "SINGLE", false)) {
        const platform::gfx::Point rowCol = m_local.getPoint("MONITOR", "MONITOR_ROWCOL", {1, 1});
        long long m = atLeastOne(rowCol.x);
        long long n = atLeastOne(rowCol.y);
        // An implausible setting falls back to a single monitor as a whole: 4 by 2 makes 8, above
        // the limit of 6, and becomes 1 by 1.
        if (m * n > kMaxMonitors) {
            m = n = 1;
        }
        // A joined layout counts only the x value of the monitor setting and the y value of
        // DIVIDE, and ignores SPLIT. With monitors 2,1 and DIVIDE 3,2 that is 2 monitors of 2
        // positions.
        if (state.getBool(kLayout, "JOIN", false)) {
            monitors = m;
            perMonitor = atLeastOne(divide.y);
        } else {
            monitors = m * n * atLeastOne(state.getInt(kLayout, "SPLIT", 1));
        }
    }
    // The monitors take the stack positions in order, one each when filled by one stack, so the
    // layout reads the positions below its total; only the sections the file holds are visited.
    const long long full = fullMonitors(state, monitors);
    long long positions = 0;
    // A full monitor takes one position, the others perMonitor each: 2 monitors, one of them full,
    // with DIVIDE 2,2 give (2 - 1) * 4 + 1 = 5. The factors come from files, so an overflow is
    // capped at the largest value, which lets every listed section through.
    if (__builtin_mul_overflow(monitors - full, perMonitor, &positions) ||
        __builtin_add_overflow(positions, full, &positions)) {
        positions = std::numeric_limits<long long>::max();
    }
    int count = 0;
    for (const long long number : stackNumbers(state)) {
        if (number > positions) {
            break;
        }
        // Sections count from 1, the index from 0.
        count += loadStackAnnotations(study, state, static_cast<int>(number - 1));
    }
    std::string failures;
    if (m_failedSaves > 0) {
        failures = kSaveFailuresText;
        failures.replace(failures.find("%d"), 2, std::to_string(m_failedSaves));
    }
    showCount(count, msg::kReadOne, msg::kReadMany, failures);
    return true;
}

int StateFileAnnotations::loadStackAnnotations(StudyInfo& study, IniFile& state, int index) {
    const long long position = static_cast<long long>(index) + 1;
    const std::string stack = numbered(kStackPrefix, position);
    // Positions with a view mode or a nonzero PRESS:COUNT are passed over and add nothing to the
    // count.
    if (!state.getString(stack, "VIEWMODE", "").empty() || state.getInt(stack, "PRESS:COUNT", 0) != 0) {
        return 0;
    }
    // The copies live for this call only; the images keep the originals' file paths.
    std::unique_ptr<StudyInfo> copy;
    std::vector<ImageInfo*> collected;
    const std::string studyUid = study.getValue(StudyColumn::StudyIuid).str();
    // Entries are numbered from 1 without gaps; the first missing STUDY:k ends the list.
    for (int k = 1;; ++k) {
        const std::string uid = state.getString(stack, numbered("STUDY:", k), "");
        if (uid.empty()) {
            break;
        }
        // One entry of another study drops the whole position, including series already collected.
        // The places in the file count over all images of the stack, so they could not be matched
        // with part of them.
        if (uid != studyUid) {
            return 0;
        }
        if (!copy) {
            copy.reset(study.clone(false));
        }
        const std::string seriesUid = state.getString(stack, numbered("SERIES:", k), "");
        // An entry without a series UID stands for all series of the study.
        if (seriesUid.empty()) {
            for (unsigned s = 0; s < study.getChildCount(); ++s) {
                if (const SeriesInfo* series = study.getSeries(s)) {
                    appendSeriesCopy(*copy, *series, collected);
                }
            }
            continue;
        }
        const int found = study.findSeriesIndex(seriesUid, state.getString(stack, numbered("NO:", k), ""));
        // A series the study does not hold is skipped, and the remaining entries are still read.
        if (found >= 0) {
            appendSeriesCopy(*copy, *study.getSeries(static_cast<unsigned>(found)), collected);
        }
    }
    if (collected.empty()) {
        return 0;
    }
    StackOrder order;
    order.primary = primaryKind(state.getString(stack, "SORTKEY", ""));
    order.descending = state.getBool(stack, "DESC", false);
    order.secondary = secondaryKind(state.getString(stack, "SECONDKEY", ""));
    order.secondDescending = state.getBool(stack, "SECONDDESC", false);
    order.noSeries = state.getBool(stack, "SORTNOSERIES", false);

    int count = 0;
    int place = 0;
    for (ImageInfo* image : orderImages(collected, order)) {
        // Counts every image, annotated or not, because the keys below contain the image's place
        // in the full order.
        ++place;
        bool touched = false;
        for (int j = 1;; ++j) {
            // The value is the number of an object stored per position. For the third image of
            // position 2, ANT:3:1 = 7 loads the object "ANT:2:7". The first missing or
            // non-positive value ends this image's list.
            const int q = state.getInt(stack, numbered("ANT:", place, j), 0);
            if (q < 1) {
                break;
            }
            if (ImageAnnotationSet* set = image->getAnnotation(true)) {
                set->loadAntObject(state, numbered("ANT:", position, q), "");
                touched = true;
            }
            // Looked up under the same j as the annotation, so a PAROI entry is reached only where
            // the matching ANT entry exists.
            const int r = state.getInt(stack, numbered("PAROI:", place, j), 0);
            if (r > 0) {
                if (ImagePerfusionRois* rois = image->getPerfusionROItation(true)) {
                    rois->loadRoiObject(state, numbered("PAROI:", position, r), image, "");
                    touched = true;
                }
            }
            // Counts ANT references; a perfusion ROI adds nothing of its own, and a later failure
            // to save does not lower the number.
            ++count;
        }
        // Images that received nothing are not written, so their existing annotation files stay as
        // they are.
        if (touched) {
            saveImageAnnotations(*image);
        }
    }
    return count;
}

void StateFileAnnotations::saveImageAnnotations(ImageInfo& image) {
    const std::string path = annotationFile(image);
    IniFileManager ini;
    image.saveAnnotations(ini, false, 0, "", nullptr);
    // An empty path counts as a failed save too. The failure is only recorded, so the remaining
    // images still get their turn.
    if (!path.empty() && ini.save(path.c_str(), 1, kSaveWaitMs)) {
        return;
    }
    ++m_failedSaves;
    if (m_log != nullptr) {
        m_log->writeFormat(LOG_ERROR, "The annotations of image %s could not be written to \"%s\"",
                           image.getAttribute(ImageAttribute::SopInstanceUid).c_str(), path.c_str());
    }
}

int StateFileAnnotations::deleteAnnotations(StudyInfo& study) {
    int count = 0;
    for (unsigned s = 0; s < study.getChildCount(); ++s) {
        const SeriesInfo* series = study.getSeries(s);
        if (series == nullptr) {
            continue;
        }
        for (const ImageInfo* image : series->getImageList()) {
            const std::string path = annotationFile(*image);
            if (!path.empty() && util::fileExists(path)) {
                // Counted whether or not the file goes: the user sees which were there.
                if (!FileUtil::removeFile(path.c_str()) && m_log != nullptr) {
                    m_log->writeFormat(LOG_ERROR, "The annotation file \"%s\" could not be deleted",
                                       path.c_str());
                }
                ++count;
            }
        }
    }
    showCount(count, msg::kDeletedOne, msg::kDeletedMany, "");
    return count;
}
