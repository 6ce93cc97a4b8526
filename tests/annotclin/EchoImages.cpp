/*
 * Builds ultrasound records from generated DICOM files. A region description becomes XML, xml2dcm
 * turns that into a file in a temporary folder, and attach opens the file and fills an image
 * record from it. The files are cached for the whole process and shared by the tests, while
 * records and series are made afresh. A failed conversion travels up as an empty path, then an
 * empty file reference, then a null image or an empty file member.
 */
#include "EchoImages.h"

#include <map>
#include <sstream>

#include "annot/AnnotationSets.h"
#include "core/settings/IniFile.h"
#include "dicom/SFDicomFile.h"
#include "image/ZubImage.h"
#include "imagerec/ImageDicomConvUtil.h"
#include "imagerec/ImageRecordDicom.h"
#include "imagerec/ImageRecordUltrasound.h"
#include "support/DicomFixtures.h"
#include "support/TestSupport.h"
#include "support/UltrasoundRegionXml.h"

namespace EchoImages {

namespace {

std::string regionXml(const Region& r) {
    // Stream output keeps the decimals short: 0.004 stays "0.004", where std::to_string would give
    // "0.004000".
    const auto text = [](double value) {
        std::ostringstream out;
        out << value;
        return out.str();
    };
    return kytest::ultrasoundRegionXml(
        {r.x0, r.y0, r.x1, r.y1, r.format, r.unitsX, r.unitsY, text(r.deltaX), text(r.deltaY)});
}

std::string echoXml(const std::string& sop) {
    return kytest::ultrasoundImageXml({sop, "1.2.840.7", kSeriesUid, "3", kColumns, kRows, ""},
                                      regionXml(kTwoD) + regionXml(kDoppler) + regionXml(kMMode) +
                                          regionXml(kNoUnits));
}

const kytest::TempDir& folder() {
    // Being static, the folder outlasts single tests, which the cached paths in echoFile rely on.
    static const kytest::TempDir dir;
    return dir;
}

/// Reads file n into the record and shows it at zoom 1 over a flat picture.
DicomFileRef attach(int n, ImageInfo& image) {
    DicomFileRef file(std::make_unique<SFDicomFile>(dicomfix::dictionary()));
    if (echoFile(n).empty() || !file->open(echoFile(n), false, nullptr, nullptr, nullptr))
        return {};
    ImageDicomConvUtil::toImageInfo(*file, nullptr, image, true);
    imagerec::setDicom(image, file.get());
    image.setZoom(0, 1.0, true);
    image.setPixelImage(ZubImage::create(2, {kColumns, kRows}, 1, 8, 8, false, false, 0, 0, 1, nullptr, 0,
                                         nullptr, 8, nullptr, 0, false));
    return file;
}

} // namespace

std::string sopUid(int n) {
    return "1.2.840.7.1." + std::to_string(n);
}

const std::string& echoFile(int n) {
    static std::map<int, std::string> made;
    // The entry goes in empty before the conversion runs, so a failure is remembered and not tried
    // again. Map nodes do not move, so the returned reference stays valid as more files are added.
    auto [at, fresh] = made.emplace(n, std::string());
    if (fresh) {
        const std::string xml = folder().file("echo" + std::to_string(n) + ".xml");
        const std::string dcm = folder().file("echo" + std::to_string(n) + ".dcm");
        kytest::writeFile(xml, echoXml(sopUid(n)));
        if (kytest::run({"xml2dcm", "+Fu", xml, dcm}).exitCode == 0)
            at->second = dcm;
    }
    return at->second;
}

EchoSeries::EchoSeries(int sourceKind) : study(sourceKind), series(new SeriesInfo(&study, false)) {
    installAnnotationSets();
    series->setValue(0, kSeriesUid);
    series->setValue(1, "3");
    study.addChild(series);
}

EchoSeries::~EchoSeries() = default;

ImageInfo* EchoSeries::add(int n, IniFile* loadFirst) {
    auto* image = new ImageInfo(&study, false, 0);
    series->addImage(image);
    // The reference is kept in the series because the record was handed only file.get(). On
    // failure the image has already been added to the series, though the caller gets null.
    m_files.push_back(attach(n, *image));
    if (!m_files.back())
        return nullptr;
    if (loadFirst)
        image->loadAnnotations(*loadFirst);
    imagerec::readUltrasoundRegions(*image);
    return image;
}

EchoRecord::EchoRecord() {
    installAnnotationSets();
    // A failed conversion shows only as an empty file member, and the regions are then left
    // unread.
    file = attach(1, image);
    if (file)
        imagerec::readUltrasoundRegions(image);
}

} // namespace EchoImages
