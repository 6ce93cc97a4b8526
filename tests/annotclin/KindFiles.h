#pragma once

// The round trips of the kinds' stored forms: an ".at5" text built from a table of sections,
// loaded into and saved from an image record, the XML export queried by xmllint and the
// presentation-state items written for dcmdump.

#include <memory>
#include <string>
#include <vector>

#include "annot/Annotation.h"
#include "annot/AntObject.h"
#include "core/streams/MemZubStream.h"
#include "records/study/ImageInfo.h"
#include "support/TestSupport.h"

namespace KindFiles {

/// The annotation sets installed, with the kinds the registration adds, while a test runs.
struct Registered {
    explicit Registered(void (*registerKinds)());
    ~Registered();
    Registered(const Registered&) = delete;
    Registered& operator=(const Registered&) = delete;
};

/// One "ANT:n" section: its TYPE and the keys after it, a line each.
struct Section {
    const char* type;
    std::string keys;
};

/// A record of side × side pixels without pixels, shown at the zoom, turned and mirrored.
std::unique_ptr<ImageInfo> squareImage(int side, double zoom, int rotation, bool mirrored);
/// The kind of the type as a user makes it: dragged across a few points of the image, a step
/// each until the kind completes; null when the factory makes nothing of the type.
std::unique_ptr<AntObject> createdByDrags(const std::string& type, ImageInfo& image);

/// The ".at5" text of the sections: COUNT, then each as "ANT:1", "ANT:2" and so on.
std::string sectionsText(const std::vector<Section>& sections);
/// A 1000 × 1000 record at zoom 1 with the text's annotations loaded.
std::unique_ptr<ImageInfo> loaded(const std::string& text);
/// The ".at5" text the record saves.
std::string saved(ImageInfo& image);
Annotation& setOf(ImageInfo& image);

/// What a Python script prints with the text read by configparser as p (keys kept as written).
kytest::RunResult readByConfigparser(const std::string& script, const std::string& text);

/// Each object of the set as a group named by its type and place ("cratio1", "evans_idx6").
void writeObjectsXml(MemZubStream& stream, Annotation& set);

/// The stream's bytes written to a file.
void writeStream(const std::string& path, MemZubStream& stream);

/// An XPath expression and the text xmllint prints for it (without the line break).
struct XPathCase {
    const char* xpath;
    const char* value;
};
/// Runs xmllint for each case over the file and expects its value.
void expectXPaths(const std::string& path, const std::vector<XPathCase>& cases);

/// dcmdump's text of a file holding only the object's presentation-state items, written at path.
std::string graphicDump(const AntObject& object, const std::string& path);
/// How many items of a graphic type ("POLYLINE", "ELLIPSE", ...) a dump shows.
int countItems(const std::string& dump, const std::string& type);

} // namespace KindFiles
