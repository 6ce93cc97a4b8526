// Volumes of interest over image stacks through a VOI manager, against a Python brute force of
// the plane walk; thresholds, the PEAK of both types, texts and the settings-file form.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "TestFormatter.h"
#include "TestImages.h"
#include "core/settings/IniFileManager.h"
#include "image/Phantom.h"
#include "measure/InvokerPoster.h"
#include "measure/MeasureItem.h"
#include "measure/MeasureSettings.h"
#include "measure/MeasureVOI.h"
#include "measure/VoiManager.h"
#include "platform/ipc/MessageLoop.h"
#include "support/TestSupport.h"

namespace {

/// A stack of planes in patient space whose pixels numpy reads from files.
struct Stack {
    // The records own the images and list holds plain pointers to the same ones, so a Stack has to
    // outlive whatever walks its list.
    std::vector<std::unique_ptr<ImageInfo>> records;
    ImageInfoList list{false};
    std::ostringstream description; ///< one line per plane for Python

    /// slices planes of width x height pixels of pixel mm, gap mm apart along the normal of
    /// the row and column directions x and y, the first at origin.
    Stack(const std::string& folder, int slices, int width, int height, double pixel, double gap,
          dPoint origin, dPoint x, dPoint y, unsigned seed) {
        // Seventeen significant digits bring a double back unchanged from its text, so Python
        // starts from the same geometry as the C++ side.
        description.precision(17);
        // The cross product of the row and column directions, which the script forms again from
        // the same numbers. Its length is 1 only for perpendicular unit directions, and then gap
        // is a distance in mm. For the oblique stack it is (0, -sin 20°, cos 20°).
        const dPoint normal{x.y * y.z - x.z * y.y, x.z * y.x - x.x * y.z, x.x * y.y - x.y * y.x};
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> value(0, 999);
        for (int k = 0; k < slices; ++k) {
            auto record = measuretest::imageWithSpacing(pixel, pixel, "PT");
            ImageHeader& header = *record->getAttributeHeader();
            const double o[3] = {origin.x + k * gap * normal.x, origin.y + k * gap * normal.y,
                                 origin.z + k * gap * normal.z};
            header.positionValid = header.orientationValid = true;
            for (int i = 0; i < 3; ++i)
                header.position[i] = o[i];
            const double row[3] = {x.x, x.y, x.z};
            const double column[3] = {y.x, y.y, y.z};
            for (int i = 0; i < 3; ++i) {
                header.rowDirection[i] = row[i];
                header.columnDirection[i] = column[i];
            }
            // Both sides take their voxels from this row-major array: the phantom through the
            // lambda below, numpy through the raw file. Neither copy is scaled, so the values can
            // be compared directly.
            std::vector<std::uint16_t> stored(static_cast<std::size_t>(width) * height);
            for (std::uint16_t& v : stored)
                v = static_cast<std::uint16_t>(value(random));
            // One bright voxel, so that the largest one is unique.
            if (k == slices / 2)
                stored[static_cast<std::size_t>(height / 2) * width + width / 2 + 1] = 4000;
            record->setPixelImage(kytest::makePhantom(width, height, 1, 16, false, [&](int px, int py, int) {
                return stored[static_cast<std::size_t>(py) * width + px];
            }));
            // The seed is part of the name because several stacks write to one folder. Two stacks
            // with the same seed there would overwrite each other's planes.
            const std::string path =
                folder + "plane" + std::to_string(seed) + "_" + std::to_string(k) + ".raw";
            // The 16-bit values go out in the machine's byte order and the script reads them as
            // '<u2', so the two agree on a little-endian machine. The size is in bytes, hence the
            // factor 2.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(stored.data()),
                       static_cast<std::streamsize>(stored.size() * 2));
            // The script splits this line at blanks and takes the fields by index: origin 0 to 2,
            // row direction 3 to 5, column direction 6 to 8, spacings 9 and 10, size 11 and 12,
            // path 13. A new field has to be added on both sides, and the folder's path must hold
            // no blank.
            description << o[0] << ' ' << o[1] << ' ' << o[2] << ' ' << x.x << ' ' << x.y << ' ' << x.z << ' '
                        << y.x << ' ' << y.y << ' ' << y.z << ' ' << pixel << ' ' << pixel << ' ' << width
                        << ' ' << height << ' ' << path << '\n';
            // The plain pointer is taken before the record is moved. Moving a unique_ptr leaves
            // the image at its address, so the entry in list stays good.
            list.push_back(record.get());
            records.push_back(std::move(record));
        }
    }
};

/// The host side: walks its stack about the centre it is told, brings PEAK handles to the
/// loop and counts the updates.
class TestManager : public VoiManager {
public:
    // Keeps a reference, not a copy, so the stack has to live longer than the manager.
    explicit TestManager(const Stack& stack) : m_stack(stack) {}
    // The image, rectangle, rate and annotation are ignored: the sphere comes from centre and
    // radius, which the test sets before measuring. The walk's result is passed on as success only
    // when analyze returns 1.
    bool analyzeVOI(AntSphericalVOI*, const ImageInfo&, const platform::gfx::Rect&, double, int peakType,
                    MeasureVOI& voi, VOIAnalysisResult& result) override {
        return voi.analyze(m_stack.list, centre, radius, peakType, result) == 1;
    }
    void updateVOI(AntSphericalVOI*, MeasureVOI&) override { ++updates; }
    // Hands the handle to the poster, whose message is worked off when awaitPeak runs the message
    // loop. Without that loop the type 2 PEAK would not arrive.
    void postInvoker(HINVOKER handle) override { poster.post(handle); }

    dPoint centre;
    double radius = 0;
    int updates = 0;
    InvokerPoster poster;

private:
    const Stack& m_stack;
};

// Counts the notifications, so that a waiting test can tell that a new value has come in by
// comparing with an earlier count.
class CountingListener : public IMeasureVOIListener {
public:
    void onVOIChanged() override { ++changes; }
    int changes = 0;
};

/// Runs the loop until the PEAK pass has handed its value over.
void awaitPeak(MeasureVOI& voi, const CountingListener& listener, int changesBefore) {
    // The worker's end alone is not enough: its value still has to come through the message loop,
    // which this thread runs below. A failed ASSERT here leaves this helper but not the calling
    // test, which goes on with its next line.
    ASSERT_TRUE(voi.peakAnalysis().worker().wait(60000));
    // The limit turns a lost message into a failed expectation instead of an endless loop. The
    // steady clock is used because changes to the system time do not move it.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (listener.changes == changesBefore && std::chrono::steady_clock::now() < end) {
        platform::ipc::MessageLoop::processPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(listener.changes, changesBefore) << "the PEAK reached the user-interface thread";
}

// The walk written again from its description: planes cut by the sphere, the circle's pixel
// rectangle, the inscribed ellipse's pixels by the region rule, signed thicknesses, thresholds
// and both PEAK searches.
const char* kBruteForce = R"(import math, sys
import numpy as np
TOL = 2.220446049250313e-16
lines = sys.stdin.read().split('\n')
n = int(lines[0])
planes = []
for line in lines[1:1 + n]:
    f = line.split()
    o, x, y = [float(v) for v in f[0:3]], [float(v) for v in f[3:6]], [float(v) for v in f[6:9]]
    sx, sy, w, h = float(f[9]), float(f[10]), int(f[11]), int(f[12])
    data = np.fromfile(f[13], dtype='<u2').reshape(h, w).astype(np.float64)
    nrm = [x[1] * y[2] - x[2] * y[1], x[2] * y[0] - x[0] * y[2], x[0] * y[1] - x[1] * y[0]]
    planes.append((o, x, y, nrm, sx, sy, w, h, data))

def dot(a, b):
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]

def ellipse_mask(l, t, r, b, w, h):
    a, bb = (r - l) / 2, (b - t) / 2
    if not (a > 0 and bb > 0):
        return np.zeros((h, w), bool)
    cx, cy = l + a, t + bb
    Y, X = np.mgrid[0:h, 0:w].astype(np.float64)
    qa = 1 / (a * a)
    qc = (Y - cy) ** 2 * (1 / (bb * bb)) - 1
    disc = -4 * qa * qc
    root = np.sqrt(np.maximum(disc, 0))
    return (disc > 0) & (X >= cx + (-root) / (2 * qa)) & (X < cx + root / (2 * qa))

def walk(c, radius):
    # Per usable plane: (values in row order, voxel volume factor sx*sy, signed position,
    # cut?, foot, rect, first maximum pixel).
    out = []
    for o, x, y, nrm, sx, sy, w, h, data in planes:
        d = [c[i] - o[i] for i in range(3)]
        u, v = dot(d, x), dot(d, y)
        foot = [o[i] + u * x[i] + v * y[i] for i in range(3)]
        dist = math.sqrt(sum((foot[i] - c[i]) ** 2 for i in range(3)))
        position = -dot(d, nrm)
        if abs(dist - radius) >= TOL and dist > radius:
            out.append((None, sx * sy, position, foot, None, None))
            continue
        r = math.sqrt(max(0.0, radius * radius - dist * dist))
        rect = ((u - r) / sx, (v - r) / sy, (u + r) / sx, (v + r) / sy)
        mask = ellipse_mask(*rect, w, h)
        out.append((data[mask], sx * sy, position, foot, rect, (x, y, sx, sy, mask, data)))
    return out

def stats(c, radius):
    planes_out = walk(c, radius)
    values, vols, counts = [], [], []
    for k, p in enumerate(planes_out):
        vals, area, pos = p[0], p[1], p[2]
        if vals is None or vals.size == 0:
            continue
        thick = 0.0
        if k > 0:
            thick += abs(pos - planes_out[k - 1][2]) * 0.5
        if k + 1 < len(planes_out):
            thick += abs(pos - planes_out[k + 1][2]) * 0.5
        values.append(vals)
        vols.append(thick * area)
        counts.append(vals.size)
    return planes_out, values, vols, counts

def sphere_mean(c, radius):
    _, values, _, _ = stats(c, radius)
    if not values:
        return None
    v = np.concatenate(values)
    return v.sum() / v.size

def maximum_position(planes_out):
    best, at = None, None
    for p in planes_out:
        if p[0] is None or p[0].size == 0:
            continue
        x, y, sx, sy, mask, data = p[5]
        ys, xs = np.nonzero(mask)
        i = int(np.argmax(p[0]))
        if best is None or p[0][i] > best:
            best = p[0][i]
            l, t, r, b = p[4]
            cx, cy = (l + r) / 2, (t + b) / 2
            foot = p[3]
            at = [foot[j] + (xs[i] - cx) * sx * x[j] + (ys[i] - cy) * sy * y[j] for j in range(3)]
    return at

def rnd(v):
    return int(v + 0.5) if v >= 0 else int(v - 0.5)

def positions(planes_out):
    out = []
    for p in planes_out:
        if p[4] is None:
            continue
        l, t, r, b = p[4]
        x, y, sx, sy, mask, data = p[5]
        rx2, ry2 = ((r - l) / 2) ** 2, ((b - t) / 2) ** 2
        if rx2 < TOL or ry2 < TOL:
            continue
        cx, cy = (l + r) / 2, (t + b) / 2
        h, w = data.shape
        foot = p[3]
        for j in range(max(0, rnd(t)), min(h, rnd(b)) + 1):
            for i in range(max(0, rnd(l)), min(w, rnd(r)) + 1):
                if (i - cx) ** 2 / rx2 + (j - cy) ** 2 / ry2 <= 1:
                    out.append([foot[m] + (i - cx) * sx * x[m] + (j - cy) * sy * y[m] for m in range(3)])
    return out

for line in lines[1 + n:]:
    if not line.strip():
        continue
    f = [float(v) for v in line.split()]
    c, radius, peak_radius = f[0:3], f[3], f[4]
    planes_out, values, vols, counts = stats(c, radius)
    if not values:
        print(' '.join(['0'] * 19))
        continue
    v = np.concatenate(values)
    mean = v.sum() / v.size
    volume = sum(n * vol for n, vol in zip(counts, vols))
    row = [v.size, v.sum(), v.min(), v.max(), mean, np.median(v), v.std(), volume]
    # Thresholds: 0 % (every voxel), 40 % of the range, and 500 absolute.
    row += [volume, mean * volume, mean]
    for t in (v.min() + (v.max() - v.min()) * 0.4, 500.0):
        mtv, above = 0.0, []
        for vals, vol in zip(values, vols):
            a = vals[vals - t >= TOL]
            mtv += a.size * vol
            above.append(a)
        a = np.concatenate(above)
        avg = a.mean() if a.size else 0.0
        row += [mtv, avg * mtv, avg]
    at = maximum_position(planes_out)
    peak1 = sphere_mean(at, peak_radius) if at is not None else None
    row.append(peak1 if peak1 is not None else 0.0)
    best = None
    for p in positions(planes_out):
        m = sphere_mean(p, peak_radius)
        if m is not None and (best is None or m > best):
            best = m
    row.append(best if best is not None else float('nan'))
    print(' '.join(repr(float(x)) for x in row))
)";

// One sphere to measure. The stack is borrowed, and centre and radius are in mm of patient space,
// the same space as the plane origins.
struct VoiCase {
    const char* name;
    const Stack* stack;
    dPoint centre;
    double radius;
};

} // namespace

TEST(MeasureVOIAgainstPython, StacksThroughTheManager) {
    kytest::TempDir folder;
    // 20 degrees in radians. The oblique column direction (0, cos, sin) keeps length 1 and stays
    // perpendicular to the row direction.
    const double tilt = 20 * 3.141592653589793 / 180;
    // The axial planes lie at z = -20 + 1.5 k for k from 0 to 29, so from -20 to 23.5. The sphere
    // cases below are placed by these numbers.
    const Stack axial(folder.path(), 30, 40, 36, 0.9, 1.5, {-18, -16, -20}, {1, 0, 0}, {0, 1, 0}, 11);
    const Stack oblique(folder.path(), 44, 36, 36, 0.8, 1.25, {-14.4, -14, -10}, {1, 0, 0},
                        {0, std::cos(tilt), std::sin(tilt)}, 12);
    // The bright voxel of the axial stack lies at column 21, row 18 of plane 15.
    const dPoint bright{-18 + 21 * 0.9, -16 + 18 * 0.9, -20 + 15 * 1.5};
    // The PEAK sphere's volume in mm3. The script is given the radius instead, cbrt(40 * 3 / (4 *
    // pi)), about 2.12 mm.
    const double peakVolume = 40;
    // The order matters, since runFor and the check of ours[4] pick cases by index. With its
    // centre at z = -23 and radius 3, the touching sphere reaches the plane at -20 in a circle of
    // radius 0, which holds no pixels. The sphere at z = 40 ends at 35, well above the last plane
    // at 23.5.
    const std::vector<VoiCase> cases = {
        {"axial, centre on a plane", &axial, {bright.x - 1.137, bright.y + 0.71, bright.z}, 6.3},
        {"axial, centre between planes", &axial, {0.213, -0.377, -4.75}, 7.1},
        {"oblique, centre between planes", &oblique, {0.31, 6.02, 1.93}, 5.7},
        {"sphere touching the first plane", &axial, {0.213, -0.377, -23}, 3},
        {"sphere cutting no plane", &axial, {0, 0, 40}, 5},
    };
    std::vector<std::array<double, 19>> ours;
    // Each case gets its own manager, listener and MeasureVOI, so the update and change counts
    // start at 0 and no result carries over.
    for (const VoiCase& c : cases) {
        TestManager manager(*c.stack);
        manager.centre = c.centre;
        manager.radius = c.radius;
        auto shown = measuretest::imageWithSpacing(0.9, 0.9, "PT");
        shown->setVoiManager(&manager);
        std::array<double, 19> row{};
        CountingListener listener;
        // The annotation is only handed on, never used: any address stands for it.
        auto* annotation = reinterpret_cast<AntSphericalVOI*>(&listener);
        // Declared after the manager, the image and the listener, so it is destroyed before them
        // while their addresses still hold.
        MeasureVOI voi(annotation);
        voi.setListener(&listener);
        {
            MeasureSettings settings;
            settings.voiPeakType = 1;
            settings.voiPeakVolume = peakVolume;
            const ScopedMeasureSettings scoped(settings);
            // The rectangle only has to be non-empty and the rate non-zero for measure to reach
            // the manager. TestManager does not use their values for the sphere.
            ASSERT_TRUE(voi.measure(*shown, {0, 0, 40, 40}, 1, false)) << c.name;
        }
        const std::vector<double>& values = *voi.getPixelValues();
        // Added up here from the kept pixel values to check the list itself. The voxels are whole
        // numbers, so the sum is exact in a double whatever the order.
        double sum = 0;
        for (double v : values)
            sum += v;
        row[0] = static_cast<double>(values.size());
        row[1] = sum;
        row[2] = voi.getMinimum();
        row[3] = voi.getMaximum();
        row[4] = voi.getMean();
        row[5] = voi.getMedian();
        row[6] = voi.getSd();
        row[7] = voi.getVolume();
        // Pairs of type and value. Type 0 is a percentage of the range above the minimum, so 40
        // with values from 0 to 1000 would mean 400, while type 1 is an absolute value. The script
        // computes the same three in this order.
        const std::pair<int, double> thresholds[] = {{0, 0}, {0, 40}, {1, 500}};
        for (std::size_t t = 0; t < 3; ++t) {
            voi.setThreshold(thresholds[t].first, thresholds[t].second);
            // Setting a threshold does not by itself renew the MTV figures, so they are recomputed
            // before being read. Each pass fills three slots: 8 to 10, 11 to 13 and 14 to 16.
            voi.recomputeThreshold();
            row[8 + 3 * t] = voi.getMtv();
            row[9 + 3 * t] = voi.getTlg();
            row[10 + 3 * t] = voi.getMtvAverage();
            // A threshold selects voxels for the MTV only; the volume of the whole sphere has to
            // stay as it was.
            EXPECT_DOUBLE_EQ(voi.getVolume(), row[7]) << c.name;
        }
        row[17] = voi.getPeak();
        EXPECT_EQ(voi.getPeakType(), 1);

        // Type 2: the pass on the worker hands its PEAK over through the invoker.
        {
            MeasureSettings settings;
            settings.voiPeakType = 2;
            settings.voiPeakVolume = peakVolume;
            const ScopedMeasureSettings scoped(settings);
            // Drops the type 1 result, so that the next measure runs afresh with the type 2
            // settings.
            voi.invalidate();
            ASSERT_TRUE(voi.measure(*shown, {0, 0, 40, 40}, 1, false)) << c.name;
            EXPECT_TRUE(std::isnan(voi.getPeak())) << "not known before the pass ends";
            std::string text;
            ASSERT_TRUE(voi.getValueText(text, MeasureItem::Peak));
            EXPECT_EQ(text, "Processing...");
            // The count of 0 holds because nothing before this point notifies the listener. If an
            // earlier step did, the wait would end at once and the PEAK read below could still be
            // NaN.
            awaitPeak(voi, listener, 0);
            row[18] = voi.getPeak();
            // A finished pass asks the host for exactly one update.
            EXPECT_EQ(manager.updates, 1) << c.name;
        }
        ours.push_back(row);
    }

    // Python walks one stack per run.
    const auto runFor = [&](const Stack& stack, const std::vector<std::size_t>& which) {
        // The script's input: the number of planes, one line per plane, then one line per sphere
        // with centre, radius and PEAK radius.
        std::ostringstream in;
        in.precision(17);
        in << stack.records.size() << '\n' << stack.description.str();
        for (std::size_t i : which)
            in << cases[i].centre.x << ' ' << cases[i].centre.y << ' ' << cases[i].centre.z << ' '
               << cases[i].radius << ' ' << std::cbrt(peakVolume * 3 / (4 * 3.141592653589793)) << '\n';
        const kytest::RunResult result = kytest::runPython(kBruteForce, in.str());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        std::istringstream answers(result.out);
        // The script prints one row of 19 words per sphere in the order it was given them, so the
        // answers are read in the order of which. An ASSERT in this lambda ends only this call,
        // not the test.
        for (std::size_t i : which) {
            std::array<double, 19> theirs{};
            std::string word;
            for (double& v : theirs) {
                // Read as a word first, because stream extraction into a double does not accept
                // Python's "nan".
                ASSERT_TRUE(answers >> word) << cases[i].name;
                v = word == "nan" ? std::numeric_limits<double>::quiet_NaN() : std::stod(word);
            }
            const char* names[] = {"count",    "sum",      "minimum",     "maximum",    "mean",
                                   "median",   "SD",       "volume",      "MTV 0 %",    "TLG 0 %",
                                   "mean 0 %", "MTV 40 %", "TLG 40 %",    "mean 40 %",  "MTV 500",
                                   "TLG 500",  "mean 500", "PEAK type 1", "PEAK type 2"};
            for (std::size_t k = 0; k < theirs.size(); ++k) {
                const double o = ours[i][k], t = theirs[k];
                // The script prints NaN when the sphere has voxels but no candidate position gave
                // a mean; MeasureVOI reports 0 then. If there are no voxels at all, it prints
                // zeros and the normal comparison applies.
                if (std::isnan(t)) {
                    EXPECT_DOUBLE_EQ(o, 0) << cases[i].name << ": " << names[k] << " (no position: 0)";
                    continue;
                }
                // A relative tolerance for values above 1 and an absolute one of 1e-9 below, as
                // the two sides may round and add in different ways. A volume of 1000 may differ
                // by 1e-6.
                EXPECT_NEAR(o, t, 1e-9 * std::max(1.0, std::fabs(t))) << cases[i].name << ": " << names[k];
            }
        }
    };
    // The indices have to name cases measured on the stack given: 2 is the oblique one, the others
    // are axial.
    runFor(axial, {0, 1, 3, 4});
    runFor(oblique, {2});

    // The sphere that cuts no plane: valid, nothing counted.
    const auto& none = ours[4];
    EXPECT_EQ(none[0], 0);
    // The mean is 0, not the NaN that 0 / 0 would give.
    EXPECT_EQ(none[4], 0);
    EXPECT_EQ(none[7], 0);
}

namespace {

/// A manager whose analysis fills fixed values: 0 to 10 over two planes.
class FixedManager : public VoiManager {
public:
    bool analyzeVOI(AntSphericalVOI*, const ImageInfo&, const platform::gfx::Rect&, double, int, MeasureVOI&,
                    VOIAnalysisResult& result) override {
        if (fail)
            return false;
        // Sum 55 over 11 values: mean and median 5, and a variance of 110 / 11 = 10, so the SD is
        // 3.16.
        for (int v = 0; v <= 10; ++v) {
            result.values->push_back(v);
            result.sum += v;
            ++result.count;
        }
        // Each entry is the volume of one voxel in a plane and that plane's number of values. The
        // values belong to the planes in the order they were pushed, so 0 to 4 fall in the first
        // and 5 to 10 in the second. The counts have to add up to the 11 values.
        result.planes->push_back({2.0, 5});
        result.planes->push_back({3.0, 6});
        result.setPeak(7.5);
        return true;
    }
    void updateVOI(AntSphericalVOI*, MeasureVOI&) override {}
    // Drops the handle, so a type 2 PEAK could not arrive through this manager. Tests that need a
    // PEAK here set type 1.
    void postInvoker(HINVOKER) override {}
    bool fail = false;
};

} // namespace

TEST(MeasureVOI, MeasuresThroughTheManagerAndWritesItsTexts) {
    FixedManager manager;
    auto image = measuretest::imageWithSpacing(0.5, 0.5, "PT");
    MeasureVOI voi(nullptr);
    // Failures leave it invalid; area only answers true but stays invalid.
    EXPECT_FALSE(voi.measure(*image, {0, 0, 20, 20}, 1, false)) << "no manager";
    image->setVoiManager(&manager);
    EXPECT_FALSE(voi.measure(*image, {0, 0, 20, 20}, 0, false)) << "rate 0";
    EXPECT_FALSE(voi.measure(*image, {0, 0, 0, 20}, 1, false)) << "empty rectangle";
    EXPECT_TRUE(voi.measure(*image, {0, 0, 20, 20}, 1, true));
    EXPECT_FALSE(voi.isValid()) << "area only measures again next time";
    manager.fail = true;
    EXPECT_FALSE(voi.measure(*image, {0, 0, 20, 20}, 1, false));
    manager.fail = false;

    MeasureSettings settings;
    settings.voiPeakType = 1;
    const ScopedMeasureSettings scoped(settings);
    // Set before measure, which applies it: the MTV figures below need no separate recompute.
    voi.setThreshold(0, 40);
    // Left and right are swapped on purpose; the long axis still comes out positive. The sides are
    // 20 and 16, so 20 / 2 * 0.5 mm = 5 mm is taken and not the 4 mm of the height.
    ASSERT_TRUE(voi.measure(*image, {20, 0, 0, 16}, 2, false));
    EXPECT_TRUE(voi.isValid());
    EXPECT_DOUBLE_EQ(voi.getMean(), 5);
    EXPECT_DOUBLE_EQ(voi.getMedian(), 5);
    EXPECT_DOUBLE_EQ(voi.getLongAxis(), 5) << "20 display units at rate 2 of 0.5 mm";
    EXPECT_DOUBLE_EQ(voi.getVolume(), 2.0 * 5 + 3.0 * 6);
    // 40 % of 0..10 is 4: 5 to 10 count, 5 in the first plane's five values (0..4: none), all
    // six of the second.
    EXPECT_DOUBLE_EQ(voi.getMtv(), 3.0 * 6);
    // (5 + 6 + 7 + 8 + 9 + 10) / 6 = 45 / 6 = 7.5. The value 4 equals the threshold and is not
    // counted.
    EXPECT_DOUBLE_EQ(voi.getMtvAverage(), 7.5);
    EXPECT_DOUBLE_EQ(voi.getTlg(), 7.5 * 18);
    const struct {
        int kind;
        const char* text;
    } kinds[] = {{MeasureItem::Area, "untouched"},
                 {MeasureItem::Total, "untouched"},
                 {MeasureItem::Peak, "7.50"},
                 {MeasureItem::ThresholdType, "0"},
                 {MeasureItem::Threshold, "40.00 %"},
                 {MeasureItem::Volume, "28.00"},
                 {MeasureItem::MetabolicVolume, "18.00"},
                 {MeasureItem::ThresholdMean, "7.50"},
                 {MeasureItem::MeanValue, "5.00"},
                 {MeasureItem::LongAxis, "untouched"}};
    for (const auto& k : kinds) {
        // Filled beforehand, so a kind that MeasureVOI writes no text for shows up as "untouched"
        // and cannot be confused with an empty text.
        std::string out = "untouched";
        voi.getValueText(out, k.kind);
        EXPECT_EQ(out, k.text) << k.kind;
    }
    EXPECT_EQ(voi.getResultText(nullptr), "28.00(0.00/10.00 ave.5.00 med.5.00) SD:3.16");

    // With a formatter: the VOI items, then the threshold pair and the SUV unit by the mode.
    VoiLabelSettings labels;
    labels.items[VoiLabelSettings::Volume] = {true, "V:", 3, 4};
    labels.items[VoiLabelSettings::Mtv] = {true, "MTV:", 2, 4};
    MeasureLabelFormatter f = measuretest::makeFormatter();
    // The formatter keeps a pointer to labels, so hiding an item further down changes the next
    // text without setting it again.
    f.voiSettings = &labels;
    f.displayMode = 2;
    // Mode 2 puts each item on its own line, mode 1 separates them by a blank. The last pair is
    // the threshold as a value and as a percentage of the range: 40 % of 0 to 10 is 4.
    EXPECT_EQ(voi.getResultText(&f), "V:28.0 mm3\nMTV:18 mm3\n(4.00/40.00 %)");
    f.displayMode = 1;
    // Only the threshold changes, with no recompute: 5 is shown as 50 % of the range, while the
    // MTV is still the 18 of the 40 % threshold. Counting anew would take 6 to 10 and give 15.
    voi.setThreshold(1, 5);
    EXPECT_EQ(voi.getResultText(&f), "V:28.0 mm3 MTV:18 mm3(5.00/50.00 %)");
    std::string out;
    ASSERT_TRUE(voi.getValueText(out, MeasureItem::Threshold));
    EXPECT_EQ(out, "5.00") << "an absolute threshold has no percent sign";
    voi.setThreshold(0, 0);
    EXPECT_EQ(voi.getResultText(&f), "V:28.0 mm3 MTV:18 mm3") << "no threshold to show";
    labels.items[VoiLabelSettings::Mtv].show = false;
    voi.setThreshold(1, 5);
    EXPECT_EQ(voi.getResultText(&f), "V:28.0 mm3") << "no threshold items shown";

    voi.invalidate();
    EXPECT_FALSE(voi.isValid());
    EXPECT_EQ(voi.getResultText(nullptr), "");
}

TEST(MeasureVOI, AThresholdOverAFlatRangeHasNoPercentToShow) {
    MeasureVOI voi(nullptr);
    IniFileManager ini;
    // With equal minimum and maximum the percentage would be (3 - 3) / 0; the text has to show
    // 0.00 instead. The result comes from settings, so neither an image nor a manager is needed.
    ini.setDouble("VOI", "VOI_Min", 3);
    ini.setDouble("VOI", "VOI_Max", 3);
    ASSERT_TRUE(voi.loadIni(ini, "VOI"));
    // Set after loadIni, which fills in the threshold from the section and would replace an
    // earlier one.
    voi.setThreshold(1, 3);
    VoiLabelSettings labels;
    labels.items[VoiLabelSettings::Mtv] = {true, "MTV:", 2, 4};
    MeasureLabelFormatter f = measuretest::makeFormatter();
    f.voiSettings = &labels;
    f.displayMode = 1;
    EXPECT_EQ(voi.getResultText(&f), "MTV:0.0(3.00/0.00 %)");
}

TEST(MeasureVOI, KeepsItsValuesInASettingsSectionThatPythonReads) {
    FixedManager manager;
    auto image = measuretest::imageWithSpacing(0.5, 0.5, "PT");
    image->setVoiManager(&manager);
    MeasureSettings settings;
    // Type 1 makes the PEAK known as soon as measure returns, so the section is written with 7.5
    // and not with a value still pending.
    settings.voiPeakType = 1;
    settings.voiPeakVolume = 1000;
    settings.suvMode = 2;
    const ScopedMeasureSettings scoped(settings);
    MeasureVOI voi(nullptr);
    // Above 2.5 lie 3 and 4 in the first plane and all six values of the second: 2 * 2 + 6 * 3 =
    // 22 for the MTV. Their mean is 52 / 8 = 6.5, and the TLG is 6.5 * 22 = 143.
    voi.setThreshold(1, 2.5);
    ASSERT_TRUE(voi.measure(*image, {0, 0, 20, 20}, 1, false));

    kytest::TempDir folder;
    IniFileManager ini;
    voi.saveIni(ini, "VOI1");
    ASSERT_TRUE(ini.save(folder.file("voi.ini").c_str()));
    // configparser turns keys to lower case unless optionxform is replaced, which would hide a
    // change in their spelling. The file's path is passed through standard input.
    const kytest::RunResult result = kytest::runPython("import configparser, sys\n"
                                                       "c = configparser.ConfigParser()\n"
                                                       "c.optionxform = str\n"
                                                       "c.read(sys.stdin.read().strip())\n"
                                                       "for k, v in c['VOI1'].items():\n"
                                                       "    print(k, v)\n",
                                                       folder.file("voi.ini"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // Pins the names, their order and the number format. The SD is written with six significant
    // digits, so reading it back gives 3.16228 and not the full square root of 10.
    EXPECT_EQ(result.out,
              "VOI_Volume 28\nVOI_Min 0\nVOI_Max 10\nVOI_Average 5\nVOI_Median 5\nVOI_SD 3.16228\n"
              "VOI_PEAK 7.5\nVOI_PEAK_TYPE 1\nVOI_PEAK_SIZE 1000\nVOI_MTV_Threshold 2.5\n"
              "VOI_MTV_ThresholdType 1\nVOI_MTV 22\nVOI_TLG 143\nVOI_MTV_Average 6.5\nVOI_SUV 0\n"
              "VOI_SUV_TYPE 0\n");

    // Read back from the file into a fresh manager, so the values have made the whole way through
    // the text.
    IniFileManager back;
    ASSERT_TRUE(back.load(folder.file("voi.ini").c_str()));
    MeasureVOI loaded(nullptr);
    ASSERT_TRUE(loaded.loadIni(back, "VOI1"));
    EXPECT_TRUE(loaded.isValid());
    EXPECT_DOUBLE_EQ(loaded.getVolume(), 28);
    EXPECT_DOUBLE_EQ(loaded.getSd(), 3.16228);
    EXPECT_DOUBLE_EQ(loaded.getPeak(), 7.5);
    EXPECT_EQ(loaded.getPeakType(), 1);
    EXPECT_DOUBLE_EQ(loaded.getPeakVolume(), 1000);
    EXPECT_EQ(loaded.getThresholdType(), 1);
    EXPECT_DOUBLE_EQ(loaded.getThreshold(), 2.5);
    EXPECT_DOUBLE_EQ(loaded.getMtv(), 22);
    EXPECT_DOUBLE_EQ(loaded.getTlg(), 143);
    EXPECT_DOUBLE_EQ(loaded.getMtvAverage(), 6.5);

    // A section without the keys loads as a valid result of zeros.
    MeasureVOI empty(nullptr);
    ASSERT_TRUE(empty.loadIni(back, "NONE"));
    EXPECT_TRUE(empty.isValid());
    EXPECT_DOUBLE_EQ(empty.getVolume(), 0);
    // A missing PEAK loads as 0 and not as the NaN that stands for a pass still running.
    EXPECT_DOUBLE_EQ(empty.getPeak(), 0);
    EXPECT_EQ(empty.getSuvFlag(), 0);
    std::string out;
    EXPECT_TRUE(empty.getValueText(out, MeasureItem::MetabolicVolume));
    EXPECT_EQ(out, "0.00");
}
