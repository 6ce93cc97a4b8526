// Value queries of a pixel image: values of points and discs in stored, rescaled and real
// world units, the value collections of measurement regions and line profiles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "image/RealWorldValueCache.h"
#include "image/RegionUtil.h"
#include "image/RegionValueStats.h"
#include "image/ZubImage.h"
#include "image/internal/SampleKind.h"
#include "image/internal/SampleReader.h"

using image_internal::SampleReader;
using image_internal::withSampleType;
using platform::gfx::Point;
using platform::gfx::Rect;

namespace {

constexpr double kLowest = -1.7976931348623157e308;

/// Round half away from zero, then truncate.
int roundAway(double v) {
    return static_cast<int>(v >= 0 ? v + 0.5 : v - 0.5);
}

/// A whole number from a computed column, never an out-of-range conversion.
int clampToInt(double v) {
    if (!(v > -1e9))
        return -1000000000;
    return v < 1e9 ? static_cast<int>(v) : 1000000000;
}

/// Walks the disc of radius r about (cx, cy) inside the window of n + 1 columns and rows from
/// (cx - r, cy - r), limited to the width × height image. value(x, y, out) gives a pixel's value,
/// or false to end the walk. A row's half width comes from r² - dy², worked out in doubles as
/// r² - dy·r²·dy / r² unless integerSquares. False for an empty window, r or n below 1, or a
/// failed value; mean takes the values' mean when any pixel was visited.
template <typename Value>
bool walkDisc(int cx, int cy, int r, int n, int width, int height, bool integerSquares, Value&& value,
              double& mean) {
    if (r <= 0 || n <= 0 || width <= 0 || height <= 0)
        return false;
    const auto limit = [](long long v, int size) {
        return static_cast<int>(std::clamp<long long>(v, 0, size - 1));
    };
    const int x0 = limit(static_cast<long long>(cx) - r, width),
              y0 = limit(static_cast<long long>(cy) - r, height);
    const int x1 = limit(static_cast<long long>(x0) + n, width),
              y1 = limit(static_cast<long long>(y0) + n, height);
    if (x1 <= x0 || y1 <= y0)
        return false;
    const long long rr = static_cast<long long>(r) * r;
    double sum = 0;
    long long count = 0;
    for (int y = y0; y <= y1; ++y) {
        const long long dy = static_cast<long long>(y) - cy;
        const double squares = integerSquares
                                   ? double(rr - dy * dy)
                                   : double(rr) - double(dy) * double(rr) * double(dy) / double(rr);
        if (squares < 0)
            continue;
        const double a = std::sqrt(squares);
        const int first = std::max(clampToInt(std::trunc(cx - a)), x0);
        const int last = std::min(roundAway(std::clamp(cx + a, -1e9, 1e9)), x1);
        for (int x = first; x <= last; ++x) {
            double v = 0;
            if (!value(x, y, v))
                return false;
            sum += v;
            ++count;
        }
    }
    if (count > 0)
        mean = sum / double(count);
    return true;
}

/// Runs use(reader) with a reader of the image's own sample type; false, use not called, for an
/// image without pixels or of no sample type a reader knows.
template <typename Use> bool withPixelReader(ZubImage& image, const Use& use) {
    if (!image.hasPixels())
        return false;
    return withSampleType(image, [&](auto sample) {
        const SampleReader<decltype(sample)> reader(image);
        return reader.ok() && use(reader);
    });
}

/// The disc's mean rescaled value; 0 for an empty window or disc.
template <typename T>
double discMeanWith(const SampleReader<T>& reader, int cx, int cy, int r, int n, double slope, double factor,
                    double offset) {
    double mean = 0;
    walkDisc(
        cx, cy, r, n, reader.width(), reader.height(), false,
        [&](int x, int y, double& v) {
            v = reader.mean3(x, y) * slope * factor - offset;
            return true;
        },
        mean);
    return mean;
}

/// Pixels of the region outside the image within bounds: counted, never read.
long long countOutsideImage(const RegionUtil& region, const Rect& bounds, int width, int height) {
    long long count = 0;
    std::vector<RegionUtil::Span> spans;
    for (int y = bounds.top; y <= bounds.bottom; ++y) {
        region.rowSpans(y, spans);
        for (const RegionUtil::Span& span : spans) {
            const long long from = std::max(span.left, bounds.left);
            const long long to = std::min(span.right - 1, bounds.right);
            if (to < from)
                continue;
            long long inside = 0;
            if (y >= 0 && y < height)
                inside = std::max(0LL, std::min<long long>(to, width - 1) - std::max<long long>(from, 0) + 1);
            count += to - from + 1 - inside;
        }
    }
    return count;
}

/// The region's bounds limited to the image, both ends included; empty when they miss it.
Rect insideImage(const Rect& bounds, int width, int height) {
    return {std::max(bounds.left, 0), std::max(bounds.top, 0), std::min(bounds.right, width - 1),
            std::min(bounds.bottom, height - 1)};
}

/// The largest value taken so far and the pixel it came from; the first pixel of equal values
/// stays.
struct LargestValue {
    bool found = false;
    double value = 0;
    int x = 0;
    int y = 0;

    void take(double v, int atX, int atY) {
        if (!found || v > value) {
            found = true;
            value = v;
            x = atX;
            y = atY;
        }
    }
};

/// What one collection gathers: the value list, the largest value, the real world pass and the
/// peak. Real world values replace the rescaled ones at the end only when every pixel had one.
class Collector {
public:
    Collector(ZubImage& image, std::vector<double>* values, std::int32_t count, double sum, bool realWorld)
        : m_image(image), m_values(values), m_start(count), m_count(count), m_sum(sum),
          m_realWorld(realWorld), m_rwCount(count), m_rwSum(sum), m_cache(&image) {
        if (m_realWorld && values)
            m_rwValues = *values;
    }

    void setPeak(int kind, int r, int n, double factor) {
        m_peakKind = kind;
        m_r = r;
        m_n = n;
        m_factor = factor;
        m_peak = m_rwPeak = (r < 1 || n < 1) ? 0.0 : kLowest;
    }

    template <typename T> void add(const SampleReader<T>& reader, int x, int y, double v) {
        if (m_values)
            m_values->push_back(v);
        ++m_count;
        m_sum += v;
        m_largest.take(v, x, y);
        if (m_realWorld)
            addRealWorld(x, y);
        if (m_peakKind == 2 && m_n > 0) {
            const double d = discMeanWith(reader, x, y, m_r, m_n, m_image.rescaleSlope(), m_factor,
                                          m_image.rescaleOffset());
            m_peak = std::max(m_peak, d);
            double rw = 0;
            if (m_rwLargest.found &&
                m_image.realWorldDiscMean(rw, x, y, m_r, m_n, m_image.width(), m_image.height(), m_cache) &&
                rw > m_rwPeak)
                m_rwPeak = rw;
        }
    }

    /// Adds the pixels from..to of row y, value(x) each, as add would one by one. Without a real
    /// world pass or a peak per pixel the running figures stay in registers and the list grows
    /// once per run.
    template <typename T, typename Value>
    void addRun(const SampleReader<T>& reader, int y, int from, int to, const Value& value) {
        if (m_realWorld || m_peakKind == 2) {
            for (int x = from; x <= to; ++x)
                add(reader, x, y, value(x));
            return;
        }
        double* out = nullptr;
        if (m_values) {
            const std::size_t at = m_values->size();
            m_values->resize(at + static_cast<std::size_t>(to - from + 1));
            out = m_values->data() + at;
        }
        double sum = m_sum;
        LargestValue largest = m_largest;
        for (int x = from; x <= to; ++x) {
            const double v = value(x);
            if (out)
                *out++ = v;
            sum += v;
            largest.take(v, x, y);
        }
        m_count += to - from + 1;
        m_sum = sum;
        m_largest = largest;
    }

    /// Kind 1 peaks at the largest values, then the real world results where complete.
    template <typename T> void finish(const SampleReader<T>& reader) {
        if (m_peakKind == 1 && m_n >= 1) {
            m_peak = m_largest.found ? discMeanWith(reader, m_largest.x, m_largest.y, m_r, m_n,
                                                    m_image.rescaleSlope(), m_factor, m_image.rescaleOffset())
                                     : 0;
            double rw = 0;
            if (m_rwLargest.found && m_image.realWorldDiscMean(rw, m_rwLargest.x, m_rwLargest.y, m_r, m_n,
                                                               m_image.width(), m_image.height(), m_cache))
                m_rwPeak = rw;
        }
        // Without mappings no pixel has a real world value: the values stand unless none came.
        m_realWorldComplete = m_realWorld ? m_rwCount == m_count : m_count == m_start;
        if (!m_realWorldComplete)
            return;
        if (m_realWorld && m_values)
            *m_values = std::move(m_rwValues);
        m_sum = m_rwSum;
        m_peak = m_rwPeak;
        if (m_rwLargest.found)
            m_largest = m_rwLargest;
    }

    std::int32_t count() const { return m_count; }
    double sum() const { return m_sum; }
    double peak() const { return m_peak; }
    bool hasMax() const { return m_largest.found; }
    double max() const { return m_largest.value; }
    int maxX() const { return m_largest.x; }
    int maxY() const { return m_largest.y; }
    bool realWorldComplete() const { return m_realWorldComplete; }
    void startFrom(double max, int x, int y, bool valid) { m_largest = m_rwLargest = {valid, max, x, y}; }

private:
    void addRealWorld(int x, int y) {
        double rw = 0;
        if (!m_image.realWorldMean(rw, x, y))
            return;
        m_rwValues.push_back(rw);
        ++m_rwCount;
        m_rwSum += rw;
        m_rwLargest.take(rw, x, y);
    }

    ZubImage& m_image;
    std::vector<double>* m_values;
    std::int32_t m_start;
    std::int32_t m_count;
    double m_sum;
    bool m_realWorld;
    std::vector<double> m_rwValues;
    std::int32_t m_rwCount;
    double m_rwSum;
    RealWorldValueCache m_cache;
    LargestValue m_largest, m_rwLargest;
    int m_peakKind = 0, m_r = 0, m_n = 0;
    double m_factor = 1;
    double m_peak = 0, m_rwPeak = 0;
    bool m_realWorldComplete = false;
};

} // namespace

bool ZubImage::realWorldMean(double& out, int x, int y) {
    if (m_samplesPerPixel <= 0)
        return false;
    double sum = 0;
    for (int s = 0; s < m_samplesPerPixel; ++s) {
        double value = 0;
        if (!realWorldValue(value, x, y, s))
            return false;
        sum += value;
    }
    out = sum / m_samplesPerPixel;
    return true;
}

double ZubImage::valueAt(int x, int y, bool overrideFactor, double factor) {
    double realWorld = 0;
    if (realWorldMean(realWorld, x, y))
        return realWorld;
    if (!hasPixels() || m_samplesPerPixel <= 0)
        return 0;
    double sum = 0;
    for (int s = 0; s < m_samplesPerPixel; ++s)
        sum += pixelValue(x, y, s);
    return sum / m_samplesPerPixel * m_rescaleSlope * (overrideFactor ? factor : m_valueFactor) -
           m_rescaleOffset;
}

double ZubImage::discMean(int cx, int cy, int r, int n, double factor) {
    double result = 0;
    withSampleType(*this, [&](auto sample) {
        SampleReader<decltype(sample)> reader(*this);
        if (reader.ok())
            result = discMeanWith(reader, cx, cy, r, n, m_rescaleSlope, factor, m_rescaleOffset);
        return true;
    });
    return result;
}

bool ZubImage::realWorldDiscMean(double& out, int cx, int cy, int r, int n, int width, int height,
                                 RealWorldValueCache& cache) {
    return walkDisc(
        cx, cy, r, n, width, height, true, [&](int x, int y, double& v) { return cache.lookup(v, x, y); },
        out);
}

namespace {

/// The effective value factor: the override when asked for, else the image's own.
double factorOf(const ZubImage& image, bool overrideFlag, double factor) {
    return overrideFlag ? factor : image.valueFactor();
}

} // namespace

bool ZubImage::accumulateEllipseValues(const RegionUtil::Box& ellipse, int angle, Point centre,
                                       bool overrideFlag, double factor, RegionValueStats& stats) {
    return withPixelReader(*this, [&](const auto& reader) {
        RegionUtil region;
        region.makeEllipse(ellipse.left, ellipse.top, ellipse.right - ellipse.left,
                           ellipse.bottom - ellipse.top, angle, {double(centre.x), double(centre.y)});
        const double f = factorOf(*this, overrideFlag, factor);
        Collector collector(*this, stats.values, stats.count, stats.sum, !m_realWorldMappings.empty());
        collector.startFrom(stats.maximum, stats.maximumX, stats.maximumY, true);
        // Pixels beside the image have no value: they are left out, not read as the outside value.
        region.forEachRun(insideImage(region.getBounds(), m_width, m_height), [&](int y, int from, int to) {
            collector.addRun(reader, y, from, to, [&](int x) {
                return reader.mean3(x, y) * m_rescaleSlope * f - m_rescaleOffset;
            });
            stats.valid = 1;
        });
        collector.finish(reader);
        stats.count = collector.count();
        stats.sum = collector.sum();
        stats.maximum = collector.max();
        stats.maximumX = collector.maxX();
        stats.maximumY = collector.maxY();
        return collector.realWorldComplete() || stats.valid != 0;
    });
}

bool ZubImage::collectEllipseValues(std::vector<double>& values, double& sum, double& peak, Rect rect,
                                    int angle, Point centre, int peakKind, int r, int n, bool overrideFlag,
                                    double factor) {
    RegionUtil region;
    region.makeEllipseFromRect(rect, angle, centre);
    return collectShape(values, sum, peak, region, false, peakKind, r, n,
                        factorOf(*this, overrideFlag, factor));
}

bool ZubImage::collectRectangleValues(std::vector<double>& values, double& sum, double& peak, Rect rect,
                                      int angle, Point centre, int peakKind, int r, int n, bool overrideFlag,
                                      double factor) {
    RegionUtil region;
    region.makeRectangleFromRect(rect, angle, centre);
    return collectShape(values, sum, peak, region, true, peakKind, r, n,
                        factorOf(*this, overrideFlag, factor));
}

// The ellipse reads each pixel as the mean of three samples (pixelValueMean), the rectangle as the
// mean of all samples; the rectangle also needs a pixel of width and height inside the image.
bool ZubImage::collectShape(std::vector<double>& values, double& sum, double& peak, const RegionUtil& region,
                            bool rectangle, int peakKind, int r, int n, double factor) {
    return withPixelReader(*this, [&](const auto& reader) {
        const Rect bounds = insideImage(region.getBounds(), m_width, m_height);
        if (rectangle && (bounds.right - bounds.left < 1 || bounds.bottom - bounds.top < 1))
            return false;
        Collector collector(*this, &values, 0, sum, !m_realWorldMappings.empty());
        collector.setPeak(peakKind, r, n, factor);
        region.forEachRun(bounds, [&](int y, int from, int to) {
            if (rectangle)
                collector.addRun(reader, y, from, to, [&](int x) {
                    return reader.sampleMean(x, y) * m_rescaleSlope * factor - m_rescaleOffset;
                });
            else
                collector.addRun(reader, y, from, to, [&](int x) {
                    return reader.mean3(x, y) * m_rescaleSlope * factor - m_rescaleOffset;
                });
        });
        collector.finish(reader);
        sum = collector.sum();
        peak = collector.peak();
        return true;
    });
}

bool ZubImage::collectPolygonValues(std::vector<double>& values, std::int32_t& count, double& sum,
                                    const std::vector<Point>& vertices, Point offset) {
    double peak = 0;
    return collectPolygon(values, count, sum, peak, vertices, offset, 0, 0, 0, m_valueFactor);
}

bool ZubImage::collectPolygonPeakValues(std::vector<double>& values, std::int32_t& count, double& sum,
                                        double& peak, const std::vector<Point>& vertices, Point offset,
                                        int peakKind, int r, int n, bool overrideFlag, double factor) {
    return collectPolygon(values, count, sum, peak, vertices, offset, peakKind, r, n,
                          factorOf(*this, overrideFlag, factor));
}

bool ZubImage::collectPolygon(std::vector<double>& values, std::int32_t& count, double& sum, double& peak,
                              const std::vector<Point>& vertices, Point offset, int peakKind, int r, int n,
                              double factor) {
    if (vertices.size() < 3)
        return false;
    return withPixelReader(*this, [&](const auto& reader) {
        std::vector<Point> shifted = vertices;
        Rect box{shifted[0].x + offset.x, shifted[0].y + offset.y, shifted[0].x + offset.x,
                 shifted[0].y + offset.y};
        for (Point& p : shifted) {
            p = {p.x + offset.x, p.y + offset.y};
            box = {std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
                   std::max(box.bottom, p.y)};
        }
        RegionUtil region;
        if (!region.makePolygonFromPoints(shifted, 0, {}))
            return false;
        Collector collector(*this, &values, 0, sum, !m_realWorldMappings.empty());
        collector.setPeak(peakKind, r, n, factor);
        // The count holds every pixel of the polygon, also those beside the image; only pixels
        // of the image have values.
        const long long beside = countOutsideImage(region, box, m_width, m_height);
        region.forEachRun(insideImage(box, m_width, m_height), [&](int y, int from, int to) {
            collector.addRun(reader, y, from, to, [&](int x) {
                return reader.sampleMean(x, y) * m_rescaleSlope * factor - m_rescaleOffset;
            });
        });
        collector.finish(reader);
        count = static_cast<std::int32_t>(
            std::clamp<long long>(count + collector.count() + beside, INT32_MIN, INT32_MAX));
        sum = collector.sum();
        peak = collector.peak();
        return true;
    });
}

namespace {

/// Narrows [first, last) to the steps i at which origin + i × step lies in (−1, size), the
/// positions that truncate into 0..size − 1.
void stepsInside(double origin, double step, int size, double& first, double& last) {
    if (step == 0) {
        if (!(origin > -1 && origin < size)) {
            last = first;
        }
        return;
    }
    const double a = (-1 - origin) / step, b = (size - origin) / step;
    first = std::max(first, std::min(a, b));
    last = std::min(last, std::max(a, b));
}

} // namespace

bool ZubImage::sampleLineProfile(std::vector<double>& values, double& sum, Point start, Point end,
                                 double divisor) {
    if (!(divisor > 0))
        return false;
    return withPixelReader(*this, [&](const auto& reader) {
        const double dx = double(end.x) - start.x, dy = double(end.y) - start.y;
        const double squared = dx * dx + dy * dy;
        const double length = squared < 1e-6 ? 0 : std::sqrt(squared);
        const double steps = std::trunc(length / divisor);
        if (steps < 1)
            return true;
        const double stepX = dx / divisor / (length / divisor), stepY = dy / divisor / (length / divisor);
        double sx = start.x / divisor, sy = start.y / divisor;
        const int w = m_width, h = m_height, samples = m_samplesPerPixel;
        // Only the steps that can fall inside the image are walked: a line from a file may
        // reach far beyond it.
        double first = 0, last = steps;
        stepsInside(sx, stepX, w, first, last);
        stepsInside(sy, stepY, h, first, last);
        first = std::max(0.0, std::floor(first) - 1);
        last = std::min(steps, std::ceil(last) + 1);
        if (first > 0) {
            sx += first * stepX;
            sy += first * stepY;
        }
        for (double i = first; i < last; ++i, sx += stepX, sy += stepY) {
            const double tu = std::trunc(sx), tw = std::trunc(sy);
            if (tu < 0 || tw < 0 || tu >= w || tw >= h)
                continue;
            const int u = int(tu), v = int(tw);
            const double fx = sx - u, fy = sy - v;
            double total = 0;
            for (int k = 0; k < samples; ++k) {
                const auto at = [&](int a, int b) { return reader.value(a, b, k); };
                double value = at(u, v);
                if (u != w - 1 && fx != 0) {
                    const double right = (v != h - 1 && fy != 0)
                                             ? at(u + 1, v) + (at(u + 1, v + 1) - at(u + 1, v)) * fy
                                             : at(u + 1, v);
                    value = at(u, v) + (right - at(u, v)) * fx;
                } else if (v != h - 1 && fy != 0) {
                    value = at(u, v) + (at(u, v + 1) - at(u, v)) * fy;
                }
                total += value;
            }
            const double result = total / samples * m_rescaleSlope * m_valueFactor - m_rescaleOffset;
            values.push_back(result);
            sum += result;
        }
        return true;
    });
}
