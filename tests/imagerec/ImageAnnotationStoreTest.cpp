// The annotation text of image records (".at5"): numbered object sections, counts, the save
// filters, the ultrasound phase rule, round trips through a saved file and Python's
// configparser reading the same file.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/settings/IniFileManager.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"
#include "support/TestAnnotationSets.h"
#include "support/TestSupport.h"

namespace {

using kytest::TestAnnotationSet;
using kytest::TestPerfusionRois;

/// The store's entries in order, as the configparser script below prints them: section US key US
/// value RS.
std::string dump(const IniFile& store) {
    // The control characters US and RS do not occur in the test data, so entries stay unambiguous
    // even with an empty value: LABEL without text gives the key, US and then RS.
    std::string out;
    std::vector<std::string> sections, keys;
    store.getSectionNames(sections, "");
    for (const auto& section : sections) {
        // A section without keys adds nothing to the output. The Python script behaves the same
        // way, so the two dumps stay comparable.
        store.getKeyNames(keys, section, "");
        for (const auto& key : keys)
            out += section + '\x1f' + key + '\x1f' + store.getString(section, key, "") + '\x1e';
    }
    return out;
}

/// A text parsed into a store, as the loaders parse a file or an answer.
std::unique_ptr<IniFileManager> parsed(const std::string& text) {
    // Callers often dereference the result inside a call. The store then lives only until that
    // call ends, so a loaded record must not depend on it afterwards.
    auto store = std::make_unique<IniFileManager>();
    std::istringstream stream(text);
    store->parse(stream);
    return store;
}

class ImageAnnotationStoreTest : public ::testing::Test {
protected:
    // Asking with true creates the set when there is none, so merely calling this changes the
    // image. Tests that check for a missing set use getAnnotation(false) instead. The reference
    // cast throws if the set is not the test kind.
    TestAnnotationSet& set() { return dynamic_cast<TestAnnotationSet&>(*image.getAnnotation(true)); }
    TestPerfusionRois& rois() { return dynamic_cast<TestPerfusionRois&>(*image.getPerfusionROItation(true)); }

    // The order of these members matters: the factory is in place before the image can create a
    // set, and the study exists before the image that points to it. Destruction runs in reverse,
    // so the image goes first.
    kytest::ScopedTestAnnotationSets factory;
    StudyInfo study{kSourceImageServer};
    ImageInfo image{&study, false, 0};
};

TEST_F(ImageAnnotationStoreTest, SaveFilters) {
    struct Object {
        const char* type;
        const char* user = "";
        bool loaded = false;
    };
    // Each case saves one list of objects under one combination of filters. The expected text ends
    // with the stored count, so a filter that drops a section but still counts it fails.
    const struct {
        const char* what;
        std::vector<Object> objects;
        bool storedOnly;
        int spineSelection;
        const char* userFilter;
        const char* expected; ///< the written types by section, then the final count
    } cases[] = {
        {"voi_sphere left out, no gaps", {{"line"}, {"voi_sphere"}, {"text"}}, false, 0, "", "line,text,2"},
        {"spine selection 1", {{"spine"}, {"line"}, {"spine2"}}, false, 1, "", "line,1"},
        {"spine selection 2", {{"spine"}, {"line"}, {"spine2"}}, false, 2, "", "spine,spine2,2"},
        {"user filter spares spines",
         {{"line", "u1"}, {"line", "u2"}, {"spine", "u2"}, {"spine2", "u3"}},
         false,
         0,
         "u1",
         "line,spine,spine2,3"},
        {"stored only keeps read objects and cratio",
         {{"line", "", true}, {"line", "", false}, {"cratio", "", false}},
         true,
         0,
         "",
         "line,cratio,2"},
        {"nothing qualifies", {{"voi_sphere"}}, false, 0, "", "0"},
    };
    for (const auto& c : cases) {
        ImageInfo record(&study, false, 0);
        auto& objects = dynamic_cast<TestAnnotationSet&>(*record.getAnnotation(true));
        for (const auto& o : c.objects)
            objects.add(o.type, o.user).loaded = o.loaded;
        IniFileManager ini;
        // The null last argument means that no list of cratio objects is wanted.
        record.saveAnnotations(ini, c.storedOnly, c.spineSelection, c.userFilter, nullptr);
        std::string written;
        // The walk stops at the first missing number, so a gap left by a filtered object would cut
        // the list short. For line, voi_sphere, text the sections must be 1 and 2, giving
        // "line,text,2".
        for (int i = 1; ini.hasSection("ANT:" + std::to_string(i)); ++i)
            written += ini.getValue("ANT:" + std::to_string(i), "TYPE", "?") + ",";
        // The count is written even when nothing qualifies: the last case expects "0", not the
        // fallback "none".
        written += ini.getValue("ANNOTATION", "COUNT", "none");
        EXPECT_EQ(written, c.expected) << c.what;
    }
}

TEST_F(ImageAnnotationStoreTest, CentreLineOnlyOutsideStoredOnlyAndCratioList) {
    set().add("cratio", "u1", "first");
    set().add("line");
    set().add("cratio", "u2", "second");
    set().getCenterLine(true);
    IniFileManager all, stored;
    std::vector<ImageAnnotationObject*> cratios;
    // No filter is active here, so both cratio objects qualify although their users differ.
    image.saveAnnotations(all, false, 0, "", &cratios);
    EXPECT_EQ(all.getValue("ANNOTATION", "CENTERLINE", ""), "true");
    EXPECT_TRUE(all.hasSection("ANT:CENTERLINE"));
    // The size is asserted first because the next lines index the list. They compare pointers: the
    // list refers to the set's own objects at positions 0 and 2, not to copies.
    ASSERT_EQ(cratios.size(), 2u);
    EXPECT_EQ(cratios[0], set().getAt(0));
    EXPECT_EQ(cratios[1], set().getAt(2));
    // The second save goes into a fresh store, since the first one already holds the centre line
    // entries.
    image.saveAnnotations(stored, true, 0, "", nullptr);
    EXPECT_FALSE(stored.hasKey("ANNOTATION", "CENTERLINE"));
    EXPECT_FALSE(stored.hasSection("ANT:CENTERLINE"));
}

TEST_F(ImageAnnotationStoreTest, ACentreLineAloneComesBackFromItsSave) {
    dynamic_cast<kytest::TestAnnotationObject&>(*set().getCenterLine(true)).label = "mid";
    IniFileManager saved;
    image.saveAnnotations(saved, false, 0, "", nullptr);
    // The centre line is not part of the count. A count of 0 alone makes no set on loading, so
    // here it is the centre line entry that must bring the set back.
    ASSERT_EQ(saved.getValue("ANNOTATION", "COUNT", ""), "0");
    ImageInfo reloaded(&study, false, 0);
    reloaded.loadAnnotations(saved);
    // Asking with false creates nothing, so a null here would mean that the load made no set.
    auto* loaded = dynamic_cast<TestAnnotationSet*>(reloaded.getAnnotation(false));
    ASSERT_NE(loaded, nullptr);
    ASSERT_NE(loaded->centreLine, nullptr);
    EXPECT_EQ(loaded->centreLine->label, "mid");
    EXPECT_TRUE(loaded->typeNames().empty());
}

TEST_F(ImageAnnotationStoreTest, PerfusionRegionsKeepTheirNumbersAndTheCount) {
    rois().add("circle", "u1");
    rois().add("ellipse", "u2");
    IniFileManager ini;
    // The filter drops region 1 of user u1, yet region 2 keeps its number and the count stays 2.
    // This differs from annotation objects, which are renumbered and counted after filtering.
    EXPECT_TRUE(image.saveAnnotations(ini, false, 0, "u2", nullptr));
    // The whole store is compared, which also shows that no annotation section is written for an
    // image without an annotation set.
    EXPECT_EQ(dump(ini), "PERFUSIONANALYSIS_ROITATION\x1f"
                         "COUNT\x1f"
                         "2\x1e"
                         "PAROI:2\x1fROITYPE\x1f"
                         "ellipse\x1e"
                         "PAROI:2\x1fUSERID\x1fu2\x1e"
                         "PAROI:2\x1fLABEL\x1f\x1e");
}

TEST_F(ImageAnnotationStoreTest, WhatCountsAsContentToKeep) {
    IniFileManager ini;
    EXPECT_FALSE(image.saveAnnotations(ini, false, 0, "", nullptr)); // neither set
    // With neither set present the save returns false and leaves the store empty.
    EXPECT_EQ(dump(ini), "");
    set();
    EXPECT_FALSE(image.saveAnnotations(ini, false, 0, "", nullptr)); // empty, unchanged
    set().secondListEmpty = false;
    // The second list counts as content even while the set has no objects.
    EXPECT_TRUE(image.saveAnnotations(ini, false, 0, "", nullptr));
    set().secondListEmpty = true;
    set().changed = true;
    // An empty set marked as changed also returns true, unlike the empty, unchanged set above.
    EXPECT_TRUE(image.saveAnnotations(ini, false, 0, "", nullptr));
    set().changed = false;
    rois();
    // Creating the region set is not enough; only a region in it, as added next, makes the save
    // return true.
    EXPECT_FALSE(image.saveAnnotations(ini, false, 0, "", nullptr));
    rois().add("circle");
    EXPECT_TRUE(image.saveAnnotations(ini, false, 0, "", nullptr));
}

TEST_F(ImageAnnotationStoreTest, LoadsNumberedSectionsUpToTheCount) {
    // Whether a set is made and what it holds are checked apart: a count of 5 without sections
    // makes an empty set, while a count of 0 makes none even though section 1 exists.
    const struct {
        const char* what;
        const char* text;
        bool setMade;
        const char* types;
    } cases[] = {
        {"count 0", "[ANNOTATION]\nCOUNT=0\n[ANT:1]\nTYPE=line\n", false, ""},
        {"no count", "[ANT:1]\nTYPE=line\n", false, ""},
        {"a gap", "[ANNOTATION]\nCOUNT=3\n[ANT:1]\nTYPE=line\n[ANT:3]\nTYPE=text\n", true, "line,text,"},
        {"beyond the count", "[ANNOTATION]\nCOUNT=1\n[ANT:1]\nTYPE=line\n[ANT:2]\nTYPE=text\n", true,
         "line,"},
        {"unknown type in between",
         "[ANNOTATION]\nCOUNT=3\n[ANT:1]\nTYPE=line\n[ANT:2]\nTYPE=hologram\n[ANT:3]\nTYPE=spine\n", true,
         "line,spine,"},
        {"a count of 2^31 - 1", "[ANNOTATION]\nCOUNT=2147483647\n[ANT:1]\nTYPE=line\n", true, "line,"},
        // Past the int range the count reads as missing.
        {"a count of 2^31", "[ANNOTATION]\nCOUNT=2147483648\n[ANT:1]\nTYPE=line\n", false, ""},
        {"count without sections", "[ANNOTATION]\nCOUNT=5\n", true, ""},
    };
    for (const auto& c : cases) {
        ImageInfo record(&study, false, 0);
        const auto started = std::chrono::steady_clock::now();
        record.loadAnnotations(*parsed(c.text));
        // The limit is aimed at the count of 2^31 - 1 with a single section: loading must not take
        // time in proportion to the count.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1)) << c.what;
        auto* loaded = dynamic_cast<TestAnnotationSet*>(record.getAnnotation(false));
        EXPECT_EQ(loaded != nullptr, c.setMade) << c.what;
        std::string types;
        // Without a set the loop runs over an empty list, so the types compare as an empty text
        // instead of dereferencing null.
        for (const auto& name : loaded ? loaded->typeNames() : std::vector<std::string>{})
            types += name + ",";
        EXPECT_EQ(types, c.types) << c.what;
    }
}

TEST_F(ImageAnnotationStoreTest, LoadsOnceAndReadsTheCentreLineAndRegions) {
    const auto text = parsed("[ANNOTATION]\nCENTERLINE=true\nCOUNT=1\n[ANT:CENTERLINE]\nLABEL=mid\n"
                             "[ANT:1]\nTYPE=line\nUSERID=doc\n"
                             "[PERFUSIONANALYSIS_ROITATION]\nCOUNT=3\n[PAROI:1]\nROITYPE=circle\n"
                             "[PAROI:2]\nROITYPE=square\n[PAROI:3]\nROITYPE=ellipse\nUSERID=x\n");
    // The text mixes a centre line, one object and three regions, the second of them of the
    // unknown type "square".
    image.loadAnnotations(*text);
    // This must come before the first call of set(), which would create an empty set and hide a
    // failed load.
    ASSERT_NE(image.getAnnotation(false), nullptr);
    EXPECT_EQ(set().typeNames(), std::vector<std::string>{"line"});
    EXPECT_EQ(set().objects[0]->userId, "doc");
    EXPECT_TRUE(set().objects[0]->loaded);
    ASSERT_NE(set().centreLine, nullptr);
    EXPECT_EQ(set().centreLine->label, "mid");
    // The unknown region is skipped without ending the load, so the region from section 3 sits at
    // index 1 of the list.
    EXPECT_EQ(rois().typeNames(), (std::vector<std::string>{"circle", "ellipse"}));
    EXPECT_EQ(rois().rois[1]->userId, "x");
    // A second text is not read into existing sets.
    image.loadAnnotations(*parsed("[ANNOTATION]\nCOUNT=1\n[ANT:1]\nTYPE=text\n"));
    EXPECT_EQ(set().typeNames(), std::vector<std::string>{"line"});
    // Clearing drops the existing sets, after which the same text that was ignored before is read.
    image.clear();
    image.loadAnnotations(*parsed("[ANNOTATION]\nCOUNT=1\n[ANT:1]\nTYPE=text\n"));
    EXPECT_EQ(set().typeNames(), std::vector<std::string>{"text"});
}

TEST_F(ImageAnnotationStoreTest, UltrasoundPhasesAlreadyHeldByTheSeriesAreSkipped) {
    auto* series = new SeriesInfo(&study, false);
    // Values 0 and 1 match the series UID and number that the images below carry, which ties those
    // images to this series.
    series->setValue(0, "1.2.840.1");
    series->setValue(1, "4");
    study.addChild(series);
    // Each image has the SOP class of ultrasound images and differs from the others only in its
    // instance UID.
    auto echo = [&](const char* sop) {
        auto* record = new ImageInfo(&study, false, 0);
        record->setAttribute(ImageAttribute::SopClassUid, "1.2.840.10008.5.1.4.1.1.6.1");
        record->setAttribute(ImageAttribute::SopInstanceUid, sop);
        record->setAttribute(ImageAttribute::SeriesInstanceUid, "1.2.840.1");
        record->setAttribute(ImageAttribute::SeriesNumber, "4");
        series->addImage(record);
        return record;
    };
    ImageInfo* holder = echo("1.1");
    kytest::TestAnnotationObject diastole("qlv_ed");
    // From here on the series holds the qlv_ed phase, recorded as coming from the holder image.
    series->setPhaseAnnotation(diastole, "qlv_ed", holder);
    // The phase is refused even to the image it came from, while the other phase and ordinary
    // types stay open.
    EXPECT_FALSE(holder->acceptsUltrasoundAnnotation("qlv_ed"));
    EXPECT_TRUE(holder->acceptsUltrasoundAnnotation("qlv_es"));
    EXPECT_TRUE(holder->acceptsUltrasoundAnnotation("line"));

    ImageInfo* other = echo("1.2");
    // Loading applies the same rule object by object: section 1 is dropped because the series has
    // that phase, and sections 2 and 3 are still read.
    other->loadAnnotations(*parsed("[ANNOTATION]\nCOUNT=3\n[ANT:1]\nTYPE=qlv_ed\n[ANT:2]\nTYPE=qlv_es\n"
                                   "[ANT:3]\nTYPE=line\n"));
    EXPECT_EQ(dynamic_cast<TestAnnotationSet*>(other->getAnnotation(false))->typeNames(),
              (std::vector<std::string>{"qlv_es", "line"}));

    // An image whose series the study does not list takes neither phase.
    ImageInfo stray(&study, false, 0);
    stray.setAttribute(ImageAttribute::SopClassUid, "1.2.840.10008.5.1.4.1.1.6.1");
    stray.setAttribute(ImageAttribute::SeriesInstanceUid, "9.9");
    EXPECT_FALSE(stray.acceptsUltrasoundAnnotation("qlv_es"));
    EXPECT_TRUE(stray.acceptsUltrasoundAnnotation("line"));
}

// Prints the sections and their entries as configparser reads the file: section US key US value RS.
const char* const kConfigParserDump = R"(
import configparser, sys
cp = configparser.RawConfigParser(strict=False, delimiters=('=',))
cp.optionxform = str
cp.read(sys.stdin.read().strip(), encoding='utf-8')
sys.stdout.write(''.join(s + '\x1f' + k + '\x1f' + v + '\x1e' for s in cp.sections() for k, v in cp.items(s)))
)";

TEST_F(ImageAnnotationStoreTest, RoundTripThroughAFileAndConfigParser) {
    set().add("line", "u1", "first").loaded = true;
    set().add("cratio", "u2", "ratio");
    set().add("qlv_ed", "u1", "phase").volume = 52.5;
    set().getCenterLine(true);
    rois().add("circle", "u1");
    rois().add("ellipse", "u3");
    kytest::TempDir dir;
    IniFileManager first;
    // Saving without filters writes all three objects, the centre line and both regions, so the
    // file covers each kind of section.
    image.saveAnnotations(first, false, 0, "", nullptr);
    ASSERT_TRUE(first.save(dir.file("a.at5").c_str()));

    IniFileManager read;
    ASSERT_TRUE(read.load(dir.file("a.at5").c_str()));
    ImageInfo again(&study, false, 0);
    // The reloaded image is saved again, so anything the loader drops, alters or reorders shows up
    // as a difference between the two files.
    again.loadAnnotations(read);
    IniFileManager second;
    again.saveAnnotations(second, false, 0, "", nullptr);
    ASSERT_TRUE(second.save(dir.file("b.at5").c_str()));
    EXPECT_EQ(kytest::readFile(dir.file("b.at5")), kytest::readFile(dir.file("a.at5")));
    // Two equally incomplete files would also match, so this makes sure that the third object was
    // written at all.
    EXPECT_NE(kytest::readFile(dir.file("a.at5")).find("[ANT:3]"), std::string::npos);

    // The script takes the file's path from its standard input. It keeps the case of keys, which
    // configparser would otherwise turn to lower case, so that its output can equal the dump.
    const auto python = kytest::runPython(kConfigParserDump, dir.file("a.at5"));
    ASSERT_EQ(python.exitCode, 0) << python.err;
    // The comparison is with the store as it was before saving, so it tests the written file
    // without relying on this program's own parser.
    EXPECT_EQ(python.out, dump(first));
}

} // namespace
