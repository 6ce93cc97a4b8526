/*
 * Builds in-memory studies from short image descriptions and supplies test-held settings, so that
 * a test can compare the result of a sub-series split as a compact string. StudyFixture owns the
 * study; series and images get their attributes as they are added, and the text helpers read the
 * study back after the rules have changed it. FixtureRules answers the settings interface from
 * public fields, which a test fills before applying the rules, and returns what was logged.
 * FixtureMammography is installed from construction to destruction, so it must exist while a
 * mammography study is processed.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/files/LogWriter.h"
#include "records/study/ImageInfo.h"
#include "records/study/MammographyRules.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StillImageProfile.h"
#include "records/study/StudyInfo.h"
#include "records/study/SubseriesRules.h"
#include "support/TestSupport.h"

namespace kytest {

/// One image of a fixture series. Every member has an initializer, so that a partial brace list
/// leaves the rest at their defaults without a missing-initializer warning.
struct FixtureImage {
    std::string sop{};          ///< SOP Instance UID; empty: made from the instance number
    int instance = 0;           ///< 0: no instance number
    double x = 0, y = 0, z = 0; ///< image position
    // False leaves out both ImagePosition and SliceLocation, so x, y and z have no effect.
    bool positioned = true;
    std::string orientation = "1\\0\\0\\0\\1\\0";
    std::string contentTime{};
    std::string sopClass = "1.2.840.10008.5.1.4.1.1.2";
    int frames = 1; ///< above 1: a multi-frame image
    std::string imageKey{};
    std::string scanOptions{};
};

/// Builds studies of series and images with the attributes the sub-series rules read.
class StudyFixture {
public:
    explicit StudyFixture(int source = kSourceLocalDatabase, const std::string& uid = "1.2.3.4")
        : study(std::make_unique<StudyInfo>(source)) {
        study->setValue(StudyColumn::StudyIuid, uid);
    }

    // The default series UID is "1.2.3.4." plus the number, whatever study UID the fixture was
    // given, so two series with the same number need an explicit uid to differ. Number and
    // modality are set before the images are made, because makeImage copies them from the series.
    SeriesInfo& addSeries(const std::string& number, const std::string& modality,
                          const std::vector<FixtureImage>& images, const std::string& uid = "") {
        auto* series = new SeriesInfo(study.get(), false);
        series->setValue(SeriesColumn::SeriesIuid, uid.empty() ? "1.2.3.4." + number : uid);
        series->setValue(SeriesColumn::SeriesNumber, number);
        series->setValue(SeriesColumn::ModalityReceived, modality);
        study->addChild(series);
        for (const FixtureImage& spec : images)
            series->addImage(makeImage(*series, spec));
        return *series;
    }

    // Returns a new image that is not yet in the series' image list; addSeries puts it there.
    // Instance 0 with an empty sop gives the UID "9.0", so several unnumbered images need their
    // own sop.
    ImageInfo* makeImage(const SeriesInfo& series, const FixtureImage& spec) {
        auto* image = new ImageInfo(study.get(), false, 0);
        image->setAttribute(ImageAttribute::SopInstanceUid,
                            spec.sop.empty() ? "9." + std::to_string(spec.instance) : spec.sop);
        image->setAttribute(ImageAttribute::SopClassUid, spec.sopClass);
        if (spec.instance)
            image->setAttribute(ImageAttribute::InstanceNumber, std::to_string(spec.instance));
        image->setAttribute(ImageAttribute::SeriesInstanceUid,
                            series.getValue(SeriesColumn::SeriesIuid).str());
        image->setAttribute(ImageAttribute::SeriesNumber, series.getValue(SeriesColumn::SeriesNumber).str());
        image->setAttribute(ImageAttribute::Modality, series.getValue(SeriesColumn::ModalityReceived).str());
        if (spec.positioned) {
            image->setAttribute(ImageAttribute::ImagePosition,
                                number(spec.x) + "\\" + number(spec.y) + "\\" + number(spec.z));
            image->setAttribute(ImageAttribute::SliceLocation, number(spec.z));
        }
        if (!spec.orientation.empty())
            image->setAttribute(ImageAttribute::ImageOrientation, spec.orientation);
        if (!spec.contentTime.empty())
            image->setAttribute(ImageAttribute::ImageTime, spec.contentTime);
        // Only marks the image as multi-frame; making one record per frame is left to
        // StudyInfo::expandMultiFrameImages.
        if (spec.frames > 1) {
            image->setAttribute(ImageAttribute::NumberOfFrames, std::to_string(spec.frames));
            image->setMultiFrame(true);
        }
        image->setAttribute(ImageAttribute::ImageKey, spec.imageKey);
        image->setAttribute(ImageAttribute::ScanOptions, spec.scanOptions);
        return image;
    }

    /// "number:instances" of each series, e.g. "5-1:1,2,3 5-2:6,5,4".
    std::string layout() const {
        std::string text;
        for (unsigned i = 0; i < study->getChildCount(); ++i) {
            const SeriesInfo* series = study->getSeries(i);
            text += (text.empty() ? "" : " ") + series->getValue(SeriesColumn::SeriesNumber) + ":";
            std::string images;
            // An image without an instance number adds no digits, and no comma while the list is
            // still empty. Two unnumbered images print as "6:", just like an empty series, while 1
            // followed by an unnumbered image prints as "1,".
            for (const ImageInfo* image : series->getImageList())
                images += (images.empty() ? "" : ",") + image->getAttribute(ImageAttribute::InstanceNumber);
            text += images;
        }
        return text;
    }

    /// The sub-series numbers of the images in series order, e.g. "1,1,2".
    std::string parts() const {
        std::string text;
        for (unsigned i = 0; i < study->getChildCount(); ++i)
            for (const ImageInfo* image : study->getSeries(i)->getImageList())
                text += (text.empty() ? "" : ",") + std::to_string(image->getSplitPart());
        return text;
    }

    // The format keeps six significant digits and drops trailing zeros: 1.0004 stays "1.0004" and
    // 2.0 becomes "2", but 1.0000004 would become "1" and lose its offset.
    static std::string number(double value) {
        char text[32];
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }

    std::unique_ptr<StudyInfo> study;
};

/// Sub-series settings held in the test: switches, one video profile per modality and AE
/// title, the still-image profiles and a log writer in a temporary folder.
class FixtureRules : public SubseriesRules {
public:
    FixtureRules() : log(0, logs.path().c_str(), "sub", 30) {}

    bool isSubseriesDisabled() const override { return disabled; }
    bool isMovieSplitDisabled() const override { return movieDisabled; }
    bool combinesMammography() const override { return combine; }
    bool usesNewer() const override { return newer; }
    bool sortsViewPosition() const override { return sortView; }
    bool splitsMammographyBySopInstance() const override { return bySop; }
    // Keys join modality and AE title with a colon, so an entry for an empty title is stored under
    // "XA:". A miss returns a profile made on the spot from defaultMethod.
    VideoProfile findVideoProfile(const std::string& modality, const std::string& ae) const override {
        const auto found = videoProfiles.find(modality + ":" + ae);
        return found != videoProfiles.end() ? found->second : VideoProfile{"<Default>", defaultMethod};
    }
    const StillImageProfileSet& getStillImageProfiles() const override { return profiles; }
    LogWriter* getLogWriter() const override { return const_cast<LogWriter*>(&log); }

    /// The default still-image profile splitting by key kind.
    FOR_SUBSERIES_STILLIMAGE::ProfileDataForStillImage& stillDefault(int key) {
        // The reference leads into the stored set, so fields a test changes on the result show up
        // in getStillImageProfiles. Each call enables the profile again, so m_enable must be
        // cleared afterwards.
        auto& profile = profiles.getDefault();
        profile.setSectionName(0);
        profile.m_enable = true;
        profile.m_subseriesKey = key;
        return profile;
    }

    /// The text of each log line, without the date, level and source columns.
    std::vector<std::string> lines() const {
        std::vector<std::string> texts;
        const std::string file = readFile(const_cast<LogWriter&>(log).currentFile());
        std::size_t start = 0;
        while (start < file.size()) {
            std::size_t end = file.find("\r\n", start);
            if (end == std::string::npos)
                end = file.size();
            // The first 58 characters are the fixed columns. A line of 61 characters yields its
            // last 3, and one of 58 or fewer is dropped.
            if (end - start > 58)
                texts.push_back(file.substr(start + 58, end - start - 58));
            start = end + 2;
        }
        return texts;
    }

    bool disabled = false;
    bool movieDisabled = false;
    bool combine = true;
    bool newer = false;
    bool sortView = false;
    bool bySop = false;
    int defaultMethod = 0;
    std::map<std::string, VideoProfile> videoProfiles;
    StillImageProfileSet profiles;
    // Must stay declared before log: members are initialized in this order and log takes its
    // folder from logs.path(). Destruction runs the other way, so the writer goes before the
    // folder.
    TempDir logs;
    LogWriter log;
};

/// Mammography parameters kept by the test per SOP Instance UID.
class FixtureMammography : public MammographyRules {
public:
    FixtureMammography() { install(this); }
    ~FixtureMammography() override { install(nullptr); }
    MammographyView viewOf(const ImageInfo& image) const override {
        const auto found = views.find(image.getAttribute(ImageAttribute::SopInstanceUid));
        return found == views.end() ? MammographyView{} : found->second;
    }
    // Keyed by the UID makeImage writes, for example "9.2" for instance 2 without its own sop.
    std::map<std::string, MammographyView> views;
};

} // namespace kytest
