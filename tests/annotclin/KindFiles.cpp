/*
 * Carries annotation objects through their stored forms for the tests. A table of sections becomes
 * ini text, which is parsed into an image record and saved again, so that a test can compare both
 * texts or query one from Python. The record's set can also go out as XML for xmllint, and a
 * single object as a DICOM file for dcmdump. The annotation sets and kinds have to be in force
 * before a text is loaded, which constructing a Registered sees to.
 */
#include "KindFiles.h"

#include <gtest/gtest.h>

#include "annot/AnnotationSets.h"
#include "annot/AntFactory.h"
#include "annot/TestAnt.h"
#include "core/settings/IniFileManager.h"
#include "core/streams/XMLGroup.h"
#include "dicom/SFDicomFile.h"
#include "support/DcmDump.h"
#include "support/DicomFixtures.h"

namespace KindFiles {

Registered::Registered(void (*registerKinds)()) {
    installAnnotationSets();
    registerKinds();
}

Registered::~Registered() {
    AnnotationSetFactory::install(nullptr);
}

std::string sectionsText(const std::vector<Section>& sections) {
    std::string text = "[ANNOTATION]\nCOUNT=" + std::to_string(sections.size()) + "\n";
    // Keys are appended as they stand and the next header follows at once, so non-empty keys must
    // end in a line break.
    for (std::size_t i = 0; i < sections.size(); ++i)
        text += "[ANT:" + std::to_string(i + 1) + "]\nTYPE=" + sections[i].type + "\n" + sections[i].keys;
    return text;
}

std::unique_ptr<ImageInfo> loaded(const std::string& text) {
    IniFileManager in;
    in.parseText(text.data(), static_cast<int>(text.size()));
    auto image = annottest::imageAt(1.0, 1.0, 0, false, 1000, 1000);
    image->loadAnnotations(in);
    return image;
}

std::string saved(ImageInfo& image) {
    IniFileManager out;
    image.saveAnnotations(out, false, 0, "", nullptr);
    return out.toString();
}

Annotation& setOf(ImageInfo& image) {
    return *dynamic_cast<Annotation*>(image.getAnnotation(false));
}

kytest::RunResult readByConfigparser(const std::string& script, const std::string& text) {
    // Without interpolation a caption's "%CR%" stays literal, and with "=" as the only delimiter a
    // key such as "SHAPE:1" is not split at its colon. Strict parsing makes a repeated section or
    // key an error.
    return kytest::runPython(
        "import configparser, sys\n"
        "p = configparser.ConfigParser(interpolation=None, delimiters=('=',), strict=True)\n"
        "p.optionxform = str\n"
        "p.read_string(sys.stdin.read())\n" +
            script,
        text);
}

void writeObjectsXml(MemZubStream& stream, Annotation& set) {
    for (int i = 0; i < set.getCount(); ++i) {
        // The number is the place in the set, not in the text: when a dropped section precedes it,
        // the fourth section's template becomes "template3".
        XMLGroup one(&stream, set.getAt(i)->getTypeName() + std::to_string(i + 1));
        set.getAt(i)->writeXml(stream);
    }
}

void writeStream(const std::string& path, MemZubStream& stream) {
    kytest::writeFile(
        path, std::string(reinterpret_cast<const char*>(stream.getData()), stream.getWritePosition()));
}

void expectXPaths(const std::string& path, const std::vector<XPathCase>& cases) {
    for (const XPathCase& c : cases) {
        const auto r = kytest::run({"xmllint", "--xpath", c.xpath, path});
        EXPECT_EQ(r.out, std::string(c.value) + "\n") << c.xpath << ": " << r.err;
    }
}

std::string graphicDump(const AntObject& object, const std::string& path) {
    SFDicomFile file(dicomfix::dictionary());
    file.setTransferSyntax(1, 0);
    object.writeGraphic(file);
    EXPECT_TRUE(file.save(path, false)) << path;
    return dcmdump::run(path, {});
}

int countItems(const std::string& dump, const std::string& type) {
    int found = 0;
    // The closing bracket is left out of the search, so a longer value that starts with the type
    // counts too.
    for (std::size_t at = dump.find("[" + type); at != std::string::npos; at = dump.find("[" + type, at + 1))
        ++found;
    return found;
}

std::unique_ptr<ImageInfo> squareImage(int side, double zoom, int rotation, bool mirrored) {
    auto image = std::make_unique<ImageInfo>(nullptr, false, 0);
    image->setStoredSize(side, side);
    image->setZoom(0, zoom, true);
    image->setRotation(rotation, mirrored);
    return image;
}

std::unique_ptr<AntObject> createdByDrags(const std::string& type, ImageInfo& image) {
    IniFileManager empty;
    empty.setValue("S", "TYPE", type);
    std::unique_ptr<AntObject> object = AntFactory::create(type, empty, "S");
    if (!object)
        return nullptr;
    object->loadIni(empty, "S");
    const platform::gfx::Point at[] = {{100, 100}, {300, 140}, {320, 300},
                                       {120, 330}, {200, 220}, {260, 160}};
    // Each step starts where the previous one ended; step 4 drags from at[4] to at[5], the last
    // point.
    for (int step = 0; step < 5; ++step) {
        object->beginCreate(&image, at[step], 0, step);
        object->dragCreate(&image, at[step + 1], step);
        if (object->endCreateStep(&image, at[step + 1], step) != 1)
            break;
    }
    object->finishCreate(at[5]);
    return object;
}

} // namespace KindFiles
