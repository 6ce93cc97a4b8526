// Region and volume statistics against numpy and scipy in the same process. The embedded
// interpreter wraps our pixel buffers with numpy.frombuffer (no copy), so both sides read the
// same memory, single-threaded.
// - ROI on a 3000 × 3000 16-bit image of random values: a 2800 × 2600 ellipse, the same turned
//   30°, a turned rectangle and a star polygon; MeasureROI end to end (walk, values, median,
//   mean, SD, minimum, maximum) against numpy building the same mask over the shape's box and
//   taking the same statistics.
// - VOI over 500 slices of 512 × 512 (0.7 mm pixels, 1 mm apart), sphere radius 30 mm:
//   MeasureVOI::analyze against numpy masking the sphere in its bounding box.
// - The PEAK pass (1,000 mm³ sphere) from begin to the published value, against scipy's
//   ndimage.convolve with the same small sphere over the box and the maximum over the VOI.
// Counters: ns per pixel (or voxel) of the region, the pixel count, the process's peak
// resident memory in MB; for the PEAK the CPU seconds of all threads (cpu_s) and the owner's
// time to copy the planes and feed the samples (feed_s).
#include <Python.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/geometry/LineSegment.h"
#include "core/system/BufferPtr.h"
#include "image/ZubImage.h"
#include "measure/MeasureROI.h"
#include "measure/MeasureSettings.h"
#include "measure/MeasureVOI.h"
#include "measure/VoiManager.h"
#include "records/study/ImageInfo.h"

namespace {

using platform::gfx::Point;
using platform::gfx::Rect;

constexpr int kSide = 3000;
constexpr int kAngle = 30;
constexpr double kPi = 3.141592653589793;

/// CPU seconds of the whole process (every thread), steadier than wall time on a busy machine.
double processSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec * 1e-9;
}

// Linux gives ru_maxrss in KiB, hence the division by 1024. It is the highest value since the
// process started and never falls, so a benchmark's figure includes the peaks of those that ran
// before it.
double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

/// A 16-bit image of random values; its pixel memory stays locked for numpy.
struct Pixels {
    // Declared before the lock and so destroyed after it, because the lock refers to the buffer of
    // this record's image.
    std::unique_ptr<ImageInfo> record;
    std::unique_ptr<util::BufferPtr<std::uint16_t>> lock;

    Pixels(int width, int height, std::uint32_t seed, double spacing) {
        // The cast makes the product a size_t instead of an int.
        std::vector<std::uint16_t> values(static_cast<std::size_t>(width) * height);
        // A fixed seed gives the same pixels in every run, so medians and deviations can be
        // compared between runs.
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> value(0, 4095);
        for (std::uint16_t& v : values)
            v = static_cast<std::uint16_t>(value(random));
        record = std::make_unique<ImageInfo>(nullptr, false, 0);
        record->setHeaderMode(ImageInfo::kAttributeHeaderMode);
        // Written as text with six decimals, so 0.7 becomes "0.700000".
        const std::string text = std::to_string(spacing);
        record->setAttribute(ImageAttribute::PixelSpacingRow, text);
        record->setAttribute(ImageAttribute::PixelSpacingColumn, text);
        // The length is in bytes: 3000 × 3000 values of 16 bits make 18,000,000.
        record->setPixelImage(ZubImage::create(2, {width, height}, 1, 16, 16, false, false, 0, 0, 1,
                                               reinterpret_cast<const std::uint8_t*>(values.data()),
                                               2 * values.size(), nullptr, 8, nullptr, 0, false));
        lock = std::make_unique<util::BufferPtr<std::uint16_t>>(record->getPixelImage()->pixelBuffer());
    }
    // A read-only view that borrows the pixel memory, so this object has to outlive it. The row
    // size is taken as a number of 16-bit samples, which is why it is multiplied by 2 to get
    // bytes.
    PyObject* view() const {
        const ZubImage& image = *record->getPixelImage();
        return PyMemoryView_FromMemory(reinterpret_cast<char*>(lock->get()),
                                       static_cast<Py_ssize_t>(image.bytesPerRow()) * image.height() * 2,
                                       PyBUF_READ);
    }
};

// The functions cut the shape's bounding box out of the image, build a boolean mask over it and
// take the statistics of the pixels under the mask. The ellipse turns the pixel coordinates back
// by the angle and keeps what is strictly inside. The polygon toggles the pixels left of each
// edge, so an odd number of crossings means inside. An edge covers its upper row but not its lower
// one, so a corner shared by two edges is not counted twice, and horizontal edges are left out.
const char* kNumpySide = R"(
import numpy as np
from scipy import ndimage

def turn(angle):
    t = angle * np.pi / 180.0
    return np.cos(t), np.sin(t)

def stats(v):
    return v.size, float(np.median(v)), float(v.mean()), float(v.std()), float(v.min()), float(v.max())

def ellipse(a, l, t, r, b, angle, cx, cy):
    ha, hb = (r - l) / 2, (b - t) / 2
    c, s = turn(angle)
    ex, ey = l + ha, t + hb
    if angle:
        ex, ey = cx + (ex - cx) * c - (ey - cy) * s, cy + (ex - cx) * s + (ey - cy) * c
    wx, wy = np.hypot(ha * c, hb * s), np.hypot(ha * s, hb * c)
    x0, x1 = max(int(np.floor(ex - wx)), 0), min(int(np.ceil(ex + wx)), a.shape[1] - 1)
    y0, y1 = max(int(np.floor(ey - wy)), 0), min(int(np.ceil(ey + wy)), a.shape[0] - 1)
    Y, X = np.ogrid[y0:y1 + 1, x0:x1 + 1]
    u = (X - ex) * c + (Y - ey) * s
    v = -(X - ex) * s + (Y - ey) * c
    mask = (u / ha) ** 2 + (v / hb) ** 2 < 1
    return stats(a[y0:y1 + 1, x0:x1 + 1][mask].astype(np.float64))

def polygon(a, pts):
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    x0, x1 = max(int(min(xs)), 0), min(int(max(xs)), a.shape[1] - 1)
    y0, y1 = max(int(min(ys)), 0), min(int(max(ys)), a.shape[0] - 1)
    Y, X = np.ogrid[y0:y1 + 1, x0:x1 + 1]
    inside = np.zeros((y1 - y0 + 1, x1 - x0 + 1), bool)
    for i in range(len(pts)):
        (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % len(pts)]
        if ya == yb:
            continue
        rows = (Y >= min(ya, yb)) & (Y < max(ya, yb))
        inside ^= rows & (X < xa + (Y - ya) * (xb - xa) / (yb - ya))
    return stats(a[y0:y1 + 1, x0:x1 + 1][inside].astype(np.float64))

def rectangle(a, l, t, r, b, angle, cx, cy):
    c, s = turn(angle)
    pts = [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c)
           for x, y in ((l, t), (r, t), (r, b), (l, b))]
    return polygon(a, pts)

def sphere_box(slices, spacing, gap, centre, radius):
    # The sphere's box of the stack, as one array (a copy of the box only) and its coordinates.
    cx, cy, cz = centre
    k0, k1 = max(int(np.ceil((cz - radius) / gap)), 0), min(int(np.floor((cz + radius) / gap)), len(slices) - 1)
    i0, i1 = max(int(np.floor((cx - radius) / spacing)), 0), int(np.ceil((cx + radius) / spacing))
    j0, j1 = max(int(np.floor((cy - radius) / spacing)), 0), int(np.ceil((cy + radius) / spacing))
    box = np.stack([s[j0:j1 + 1, i0:i1 + 1] for s in slices[k0:k1 + 1]]).astype(np.float64)
    Z, Y, X = np.ogrid[k0:k1 + 1, j0:j1 + 1, i0:i1 + 1]
    return box, X * spacing - cx, Y * spacing - cy, Z * gap - cz

def voi(slices, spacing, gap, centre, radius):
    box, dx, dy, dz = sphere_box(slices, spacing, gap, centre, radius)
    return stats(box[dx * dx + dy * dy + dz * dz <= radius * radius])

def peak(slices, spacing, gap, centre, radius, peak_radius):
    box, dx, dy, dz = sphere_box(slices, spacing, gap, centre, radius + peak_radius)
    r = peak_radius
    kz, ky, kx = int(r / gap), int(r / spacing), int(r / spacing)
    Z, Y, X = np.ogrid[-kz:kz + 1, -ky:ky + 1, -kx:kx + 1]
    kernel = ((X * spacing) ** 2 + (Y * spacing) ** 2 + (Z * gap) ** 2 <= r * r).astype(np.float64)
    means = ndimage.convolve(box, kernel / kernel.sum(), mode='constant')
    return float(means[dx * dx + dy * dy + dz * dz <= radius * radius].max())
)";

// Starts the interpreter on the first call and runs the script once. The interpreter is not shut
// down again, so the arrays and the functions stay valid until the process ends.
PyObject* numpySide() {
    static PyObject* module = [] {
        Py_Initialize();
        PyObject* globals = PyDict_New();
        PyDict_SetItemString(globals, "__builtins__", PyEval_GetBuiltins());
        // One dictionary serves as globals and locals, so the names defined by the script land
        // where its functions look them up. With separate ones they would not find np or each
        // other.
        PyObject* result = PyRun_String(kNumpySide, Py_file_input, globals, globals);
        // A script that fails, for instance because numpy or scipy cannot be imported, ends the
        // program with code 1.
        if (!result) {
            PyErr_Print();
            std::exit(1);
        }
        Py_DECREF(result);
        return globals;
    }();
    return module;
}

/// The numpy array over the pixels of an image, made once per image.
PyObject* arrayOf(const Pixels& pixels) {
    // This also starts the interpreter if needed, so it has to come before the other Python calls.
    PyObject* globals = numpySide();
    PyObject* np = PyDict_GetItemString(globals, "np");
    const ZubImage& image = *pixels.record->getPixelImage();
    // "<u2" is a little-endian unsigned 16-bit number. The array uses the view's memory and copies
    // nothing.
    PyObject* flat = PyObject_CallMethod(np, "frombuffer", "Os", pixels.view(), "<u2");
    PyObject* array =
        PyObject_CallMethod(flat, "reshape", "ii", image.height(), static_cast<int>(image.bytesPerRow()));
    Py_DECREF(flat);
    // Takes array[..., :width], which drops the padding at the end of the rows. The doubled
    // parentheses matter: __getitem__ gets one index made of two parts, not two arguments.
    PyObject* cut = PyObject_CallMethod(array, "__getitem__", "((OO))", Py_Ellipsis,
                                        PySlice_New(nullptr, PyLong_FromLong(image.width()), nullptr));
    // The cut array keeps a reference to the one it was taken from, so giving up this reference
    // does not free the memory under it.
    Py_DECREF(array);
    if (!cut) {
        PyErr_Print();
        std::exit(1);
    }
    return cut;
}

// Calls one of the script's functions by name. The result is a new reference that the caller has
// to release; the arguments stay the caller's, so one tuple can serve all iterations. A Python
// error ends the program.
PyObject* call(const char* function, PyObject* arguments) {
    PyObject* result = PyObject_CallObject(PyDict_GetItemString(numpySide(), function), arguments);
    if (!result) {
        PyErr_Print();
        std::exit(1);
    }
    return result;
}

// One image shared by both sides, made on first use and kept to the end of the process, as the
// numpy array below borrows its pixels.
const Pixels& large() {
    static Pixels pixels(kSide, kSide, 2026, 0.5);
    return pixels;
}

PyObject* largeArray() {
    static PyObject* array = arrayOf(large());
    return array;
}

// The shapes, in image pixels (rate 1).
const Rect kEllipse{100, 200, 2900, 2800};
// The centre of both the ellipse's and the rectangle's box, so they turn in place. The rectangle's
// half diagonal is the root of 1100² + 1000², about 1487, so it stays inside the 3000 × 3000 image
// at any angle.
const Point kCentre{1500, 1500};
const Rect kRectangle{400, 500, 2600, 2500};

// Steps of 144° join every second of five tips on a circle of radius 1400, so the edges cross. The
// first tip is (1500, 100), the next one (2323, 2633). The numpy side counts crossings, so the
// pentagon in the middle, which is enclosed twice, is outside there.
std::vector<Point> star() {
    std::vector<Point> tips;
    for (int i = 0; i < 5; ++i) {
        const double a = (-90.0 + 144.0 * i) * kPi / 180;
        tips.push_back({static_cast<int>(std::lround(1500 + 1400 * std::cos(a))),
                        static_cast<int>(std::lround(1500 + 1400 * std::sin(a)))});
    }
    return tips;
}

enum Shape { kFlatEllipse, kTurnedEllipse, kTurnedRectangle, kStar };

// The timed part is the measuring call, plus the making of the points for the star. After the loop
// the counters are read from roi, which holds the last measurement.
void roiOurs(benchmark::State& state, Shape shape) {
    const ImageInfo& image = *large().record;
    MeasureROI roi;
    const LineSegment none;
    for (auto _ : state) {
        bool ok = false;
        if (shape == kFlatEllipse || shape == kTurnedEllipse) {
            ok = roi.measureEllipse(image, kEllipse, 1, false, shape == kTurnedEllipse ? kAngle : 0, kCentre);
        } else if (shape == kTurnedRectangle) {
            ok = roi.measureRect(image, kRectangle, 1, false, kAngle, kCentre);
        } else {
            std::vector<Point> points = star();
            ok = roi.measurePolygon(image, points, 1, false, none, none);
        }
        if (!ok)
            state.SkipWithError("not measured");
        // Uses a result, so the optimizer cannot drop the measurement as unused.
        benchmark::DoNotOptimize(roi.getSd());
    }
    const double pixels = double(roi.getPixelValues()->size());
    state.counters["pixels"] = pixels;
    // The two flags turn the count into time per pixel: pixels times iterations over the time,
    // then inverted. 5.7 million pixels in 57 ms give 1e-8 seconds, shown as 10n.
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["median"] = roi.getMedian();
    state.counters["sd"] = roi.getSd();
    state.counters["peak_MB"] = peakMegabytes();
}

// The arguments are built once ahead of the loop, so the time is that of the Python function with
// its mask and statistics. The median and the deviation are reported on both sides, so it can be
// seen that they measured the same region.
void roiNumpy(benchmark::State& state, Shape shape) {
    PyObject* array = largeArray();
    PyObject* arguments = nullptr;
    const char* function = "ellipse";
    if (shape == kFlatEllipse || shape == kTurnedEllipse) {
        // The values are in the order of the Python parameters: array, left, top, right, bottom,
        // angle, centre x and centre y. An angle of 0 makes the script skip the turning of the
        // centre.
        arguments =
            Py_BuildValue("(Oiiiiiii)", array, kEllipse.left, kEllipse.top, kEllipse.right, kEllipse.bottom,
                          shape == kTurnedEllipse ? kAngle : 0, kCentre.x, kCentre.y);
    } else if (shape == kTurnedRectangle) {
        function = "rectangle";
        arguments = Py_BuildValue("(Oiiiiiii)", array, kRectangle.left, kRectangle.top, kRectangle.right,
                                  kRectangle.bottom, kAngle, kCentre.x, kCentre.y);
    } else {
        function = "polygon";
        PyObject* points = PyList_New(0);
        for (const Point& p : star())
            PyList_Append(points, Py_BuildValue("(ii)", p.x, p.y));
        arguments = Py_BuildValue("(OO)", array, points);
    }
    double pixels = 0, median = 0, sd = 0;
    for (auto _ : state) {
        PyObject* result = call(function, arguments);
        // The positions are those of the tuple returned by stats: 0 is the count, 1 the median, 3
        // the standard deviation. GetItem lends its reference, so the result is released after the
        // last read.
        pixels = PyLong_AsDouble(PyTuple_GetItem(result, 0));
        median = PyFloat_AsDouble(PyTuple_GetItem(result, 1));
        sd = PyFloat_AsDouble(PyTuple_GetItem(result, 3));
        Py_DECREF(result);
    }
    state.counters["pixels"] = pixels;
    state.counters["ns_per_pixel"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["median"] = median;
    state.counters["sd"] = sd;
    state.counters["peak_MB"] = peakMegabytes();
}

// The volume: 500 slices of 512 × 512, 0.7 mm pixels, 1 mm apart, axial.
constexpr int kSlices = 500;
constexpr int kSlice = 512;
constexpr double kPixel = 0.7;
constexpr double kGap = 1.0;
constexpr double kRadius = 30;
// The centre lies between the slices 250 and 251. With a radius of 30 the sphere spans z from
// 220.5 to 280.5, so the slices 221 to 280 take part, 60 in all. Its volume of about 113,100 mm³
// over 0.49 mm³ per voxel makes roughly 231,000 voxels.
const dPoint kVoiCentre{180.35, 179.55, 250.5};

// The slices own the pixels. The list holds plain pointers to their records and the Python arrays
// lie over their memory, so slices must not lose an element while either of them is in use.
struct Volume {
    std::vector<std::unique_ptr<Pixels>> slices;
    ImageInfoList list{false};
    PyObject* arrays = nullptr;
    double cloneSeconds = 0;
    double cloneMegabytes = 0;

    Volume() {
        for (int k = 0; k < kSlices; ++k) {
            // Each slice has its own seed, so the slices differ from one another but are the same
            // in every run.
            auto pixels = std::make_unique<Pixels>(kSlice, kSlice, 7000 + k, kPixel);
            ImageHeader& header = *pixels->record->getAttributeHeader();
            // Marks the geometry as valid and describes an axial stack: slice k lies at z = k mm,
            // rows run along x and columns along y. The Python side computes its distances with
            // the same spacing and gap.
            header.positionValid = header.orientationValid = true;
            header.position[2] = k * kGap;
            header.rowDirection[0] = 1;
            header.columnDirection[1] = 1;
            // The pointer is taken before the move below, after which pixels is empty. The record
            // itself does not move in memory, so the pointer stays good.
            list.push_back(pixels->record.get());
            slices.push_back(std::move(pixels));
        }
        // The interpreter has to be running before the list is created; the arrayOf calls in the
        // loop would start it too late.
        numpySide();
        arrays = PyList_New(0);
        for (const auto& s : slices)
            PyList_Append(arrays, arrayOf(*s));
    }
};

// Built on first use and shared by the four volume benchmarks. The pixels alone take 500 × 512 ×
// 512 × 2 bytes, about 262 MB, which then shows in their peak memory.
const Volume& volume() {
    static Volume v;
    return v;
}

void voiOurs(benchmark::State& state) {
    const Volume& v = volume();
    MeasureVOI voi(nullptr);
    unsigned count = 0;
    for (auto _ : state) {
        // The vector starts empty in each iteration, so the cost of growing it is measured. The
        // result borrows it and is declared after it, so it never outlives it.
        std::vector<double> values;
        VOIAnalysisResult result;
        result.values = &values;
        // A return value of 1 is the one taken as success.
        if (voi.analyze(v.list, kVoiCentre, kRadius, 0, result) != 1)
            state.SkipWithError("not analysed");
        count = result.count;
        benchmark::DoNotOptimize(result.sum);
    }
    state.counters["voxels"] = count;
    state.counters["ns_per_voxel"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    state.counters["peak_MB"] = peakMegabytes();
}

// The Python function first copies the sphere's box out of the slices as doubles, and that copy is
// part of the measured time. A voxel exactly on the radius counts as inside.
void voiNumpy(benchmark::State& state) {
    const Volume& v = volume();
    // The inner parentheses make the centre a tuple of three, which the script unpacks.
    PyObject* arguments = Py_BuildValue("(Odd(ddd)d)", v.arrays, kPixel, kGap, kVoiCentre.x, kVoiCentre.y,
                                        kVoiCentre.z, kRadius);
    double count = 0;
    for (auto _ : state) {
        PyObject* result = call("voi", arguments);
        count = PyLong_AsDouble(PyTuple_GetItem(result, 0));
        Py_DECREF(result);
    }
    state.counters["voxels"] = count;
    state.counters["ns_per_voxel"] = benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate |
                                                                   benchmark::Counter::kInvert);
    state.counters["peak_MB"] = peakMegabytes();
}

constexpr double kPeakVolume = 1000;

void peakOurs(benchmark::State& state) {
    const Volume& v = volume();
    MeasureSettings settings;
    settings.voiPeakType = 2;
    settings.voiPeakVolume = kPeakVolume;
    // Has to be a named object: it then lives to the end of the function and so through the whole
    // loop, while an unnamed temporary would be gone at the end of this line.
    const ScopedMeasureSettings scoped(settings);
    MeasureVOI voi(nullptr);
    double peak = 0, cloneSeconds = 0, cpu = 0;
    for (auto _ : state) {
        VOIAnalysisResult result;
        const double cpuStart = processSeconds();
        const auto start = std::chrono::steady_clock::now();
        if (voi.analyze(v.list, kVoiCentre, kRadius, 2, result) != 1)
            state.SkipWithError("not analysed");
        // Taken when analyze returns and before the wait, so it covers the calling thread's share
        // and not the rest of the worker's time.
        cloneSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The peak may be read only after the worker has finished. The wait also brings the whole
        // background work into the measured time and into the CPU seconds taken below.
        voi.peakAnalysis().worker().wait(BkgndWorker::kInfinite);
        peak = voi.peakAnalysis().worker().getPeak();
        cpu = processSeconds() - cpuStart;
    }
    state.counters["peak"] = peak;
    state.counters["feed_s"] = cloneSeconds;
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MB"] = peakMegabytes();
}

void peakScipy(benchmark::State& state) {
    const Volume& v = volume();
    // The radius of a sphere of the given volume: the cube root of 1000 × 3 / (4π), about 6.2 mm.
    // The script's kernel then reaches 6 slices and 8 pixels to each side, 13 × 17 × 17 in all.
    const double radius = std::cbrt(kPeakVolume * 3 / (4 * kPi));
    // The script widens the box by the peak radius, so the small sphere finds real data around
    // voxels at the edge of the VOI. Otherwise the zeros assumed outside the box would lower their
    // means. Dividing the kernel by its sum makes the convolution a mean.
    PyObject* arguments = Py_BuildValue("(Odd(ddd)dd)", v.arrays, kPixel, kGap, kVoiCentre.x, kVoiCentre.y,
                                        kVoiCentre.z, kRadius, radius);
    double peak = 0, cpu = 0;
    for (auto _ : state) {
        const double cpuStart = processSeconds();
        PyObject* result = call("peak", arguments);
        peak = PyFloat_AsDouble(result);
        Py_DECREF(result);
        cpu = processSeconds() - cpuStart;
    }
    state.counters["peak"] = peak;
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MB"] = peakMegabytes();
}

} // namespace

// The capture binds the shape and puts its label in the name, such as roiOurs/ellipse. Each shape
// is registered for our side and then for numpy, and each runs for at least two seconds.
BENCHMARK_CAPTURE(roiOurs, ellipse, kFlatEllipse)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(roiNumpy, ellipse, kFlatEllipse)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(roiOurs, ellipse30, kTurnedEllipse)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(roiNumpy, ellipse30, kTurnedEllipse)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(roiOurs, rectangle30, kTurnedRectangle)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(roiNumpy, rectangle30, kTurnedRectangle)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(roiOurs, star, kStar)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK_CAPTURE(roiNumpy, star, kStar)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(voiOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(voiNumpy)->Unit(benchmark::kMillisecond);
// One iteration each, so the CPU and feed seconds, which the loops overwrite, describe the same
// run as the reported time.
BENCHMARK(peakOurs)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(peakScipy)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
