#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/dPoint.h"
#include "image/RegionUtil.h"
#include "measure/Invoker.h"
#include "measure/MeasureROI.h"
#include "measure/VOIPeakAnalysis.h"

class AntSphericalVOI;
class SphereMeans;
class VoiManager;

/// The annotation's side of a volume of interest: told when the PEAK arrives.
class IMeasureVOIListener {
public:
    virtual void onVOIChanged() = 0;

protected:
    virtual ~IMeasureVOIListener() = default;
};

/// An image plane of a stack in patient space: its position, row and column directions and
/// their cross product.
struct SimplePlane {
    virtual ~SimplePlane() = default;
    dPoint origin;
    dPoint rowDirection;
    dPoint columnDirection;
    dPoint normal;
};

/// The result of a spherical volume of interest: the statistics of every voxel of a stack
/// inside the sphere drawn as a circle on one of its images (volume, diameter, minimum,
/// maximum, mean, median, SD), the thresholded volume figures (MTV, TLG and the mean above the
/// threshold) and a PEAK: the highest mean of a small sphere of the PEAK volume, found around
/// the VOI's largest voxel (type 1) or, on a worker thread, around every voxel (type 2).
///
/// A VOI manager of the image records walks the stack (analyze); the PEAK pass hands its value
/// back through the invoker registry, so it reaches the result on the user-interface thread.
class MeasureVOI : public MeasureROI, private VOIPeakAnalysisListener {
public:
    explicit MeasureVOI(AntSphericalVOI* annotation);
    ~MeasureVOI() override;

    /// Hands the VOI drawn as the circle in rect to the image's VOI manager and completes the
    /// statistics from its analysis; false without a manager, for an empty rect or a rate of
    /// 0. With areaOnly it answers true and stays invalid.
    bool measure(const ImageInfo& image, platform::gfx::Rect rect, double rate, bool areaOnly);
    /// Walks the images' planes through the sphere of radius (mm) about centre (patient mm):
    /// type 0 the statistics, 1 also the PEAK around the largest voxel, 2 also a PEAK pass fed
    /// with one sample per cut plane. 1 on success, 0 when a cut plane has no spacing or no
    /// pixels or the pass cannot start.
    int analyze(const ImageInfoList& images, const dPoint& centre, double radius, int type,
                VOIAnalysisResult& result);
    /// Volume, MTV, TLG and the mean above the threshold after a threshold change.
    void recomputeThreshold();
    void setCalibrated(const ImageInfo& image);
    /// Takes the published PEAK and tells the manager and the annotation; through the invoker
    /// on the user-interface thread.
    int update(void* parameter);
    /// The patient positions of the pixel centres inside the ellipse inscribed in rect on the
    /// image, foot being the plane's point for rect's centre; false without pixels, orientation
    /// or extent.
    static bool collectEllipsePositions(const RegionUtil::Box& rect, const ImageInfo& image,
                                        const dPoint& foot, std::vector<dPoint>& positions);
    /// The radius (mm) of a sphere of the VOI PEAK volume setting.
    static double peakRadius();

    void invalidate() override;
    bool getValueText(std::string& out, int kind) const override;
    std::string getResultText(const MeasureLabelFormatter* formatter) const override;
    void saveIni(IniFile& file, const std::string& section) const override;
    bool loadIni(IniFile& file, const std::string& section) override;

    void setListener(IMeasureVOIListener* listener) { m_listener = listener; }
    void setThreshold(int type, double threshold) {
        m_thresholdType = type;
        m_threshold = threshold;
    }
    int getThresholdType() const { return m_thresholdType; }
    double getThreshold() const { return m_threshold; }
    double getMtv() const { return m_mtv; }
    double getTlg() const { return m_tlg; }
    double getMtvAverage() const { return m_mtvAverage; }
    int getPeakType() const { return m_peakType; }
    double getPeakVolume() const { return m_peakVolume; }
    int getSuvFlag() const { return m_suvFlag; }
    const std::vector<PlaneRecord>& getPlanes() const { return m_planes; }
    HINVOKER getInvokerHandle() const { return m_invoker; }
    VOIPeakAnalysis& peakAnalysis() { return m_peakAnalysis; }

private:
    bool analyzeSample(const ImageInfoList& images, const ImageInfo& sampleImage, const dPoint& foot,
                       const RegionUtil::Box& rect, VOIPeakAnalysisResult& result) override;
    void onAnalysisFinished(int status) override;
    /// The threshold as (absolute, percent).
    void thresholdPair(double& absolute, double& percent) const;

    AntSphericalVOI* m_annotation;
    int m_thresholdType = 0;
    double m_threshold = 0;
    double m_mtv = 0;
    double m_tlg = 0;
    double m_mtvAverage = 0;
    int m_peakType = 0;
    double m_peakVolume = 0;
    IMeasureVOIListener* m_listener = nullptr;
    VOIPeakAnalysis m_peakAnalysis;
    std::atomic<VoiManager*> m_manager{nullptr}; ///< also read by the PEAK pass
    HINVOKER m_invoker = nullptr;
    std::unique_ptr<SphereMeans> m_sphereMeans; ///< the PEAK pass's row sums, on its thread only
};
