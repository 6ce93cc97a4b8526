#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "annotclin/AntEchoFreeline.h"

/// The outline of the left ventricle traced on an ultrasound image at end-diastole ("qlv_ed")
/// or end-systole ("qlv_es"): its area A, its long axis L from the apex to the middle of the
/// mitral base, and the volume 0.85 × A² / L. The series of the image keeps a copy of each
/// phase; while the set draws the two as a pair, each label shows the other's volume with the
/// stroke volume and the ejection fraction. A loaded outline too short to thin keeps its
/// points (so that a save keeps them) and draws nothing.
class AntFreeQLV : public AntEchoFreeline, public ImageQlvTrace {
public:
    static constexpr const char* kEndDiastole = "qlv_ed";
    static constexpr const char* kEndSystole = "qlv_es";

    /// phaseName is the type name, "qlv_ed" or "qlv_es".
    explicit AntFreeQLV(std::string phaseName);
    ~AntFreeQLV() override;

    /// A copy on the same image: the link, the analysis, the pair volume and the label offset
    /// are taken over; the thinning, the series-copy mark and the result start fresh.
    std::unique_ptr<AntObject> clone() const override;
    std::string getTypeName() const override { return m_phaseName; }
    /// A point drag measures again and hands the outline to the series; a label drag gives the
    /// partner object (the series copy, or the outline the copy was made from) the same place.
    bool endDrag(ImageInfo* image, platform::gfx::Point point) override;
    /// Corners, then the trace, then the label: no base hit test. An outline the draw leaves
    /// out (too short to thin) is not hit either.
    int hitTest(ImageInfo* image, platform::gfx::Point point, int extra, int step) override;
    bool isInsideRect(ImageInfo* image, const platform::gfx::Rect& box) const override;
    void draw(bool antiAlias, platform::gfx::Dc* dc, ImageInfo* image, MeasureLabelFormatter* formatter,
              int drawValue, bool handles, int resultMode, int step) override;
    void clearResultText() override;
    /// Null under edit (mode not 0); a series copy keeps what it has, possibly null.
    MeasureResult* getMeasureResult(ImageInfo* image, int mode) override;
    ImageQlvTrace* asQlvTrace() override { return this; }

    /// The thinning keeps no peak of its own.
    bool resample(bool byLength, int count) override;

    // The series link (the image records and the set's pair drawing).
    void prepareTrace(ImageInfo* image) override;
    std::string getPartnerName() const override;
    void linkToImage(const std::string& sopInstanceUid, int frameNumber) override;
    std::string getImageUid() const override { return m_imageUid; }
    int getFrameNumber() const override { return m_frameNumber; }
    /// The volume of the result there is (valid or not); without one, an outline measures
    /// once and lets the next draw measure again, and a series copy answers 0.
    double getVolume(ImageInfo* image) override;
    void setPairVolume(double volume) override { m_pairVolume = volume; }
    void clearPairVolume() override { m_pairVolume = 0; }
    /// The label's offset (x, y) and the rate it was set at.
    void setPoint(int x, int y, double rate) override;
    void setSeriesCopy(bool copy) override { m_seriesCopy = copy; }
    bool isSeriesCopy() const override { return m_seriesCopy; }

    double getPairVolume() const { return m_pairVolume; }
    double getLabelRate() const { return m_labelRate; }

private:
    /// False for a finished outline that is too short to thin: the draw shows nothing of it.
    bool isShown(int step) const;

    /// The measurement runs under the object's own lock: image records measure from the
    /// series' pairing while the view draws.
    std::mutex m_lock;
    std::unique_ptr<MeasureROI> m_result;
    double m_pairVolume = 0;
    std::string m_imageUid;
    int m_frameNumber = 0;
    bool m_seriesCopy = false;
    /// The rate at which the label offset was last taken from the partner object.
    double m_labelRate = 0;
    std::string m_phaseName;
};

/// Registers the two left-ventricle phases with the type factory.
void registerVentricleAnnotations();
