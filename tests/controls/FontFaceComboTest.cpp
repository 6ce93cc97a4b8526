/*
 * Compares the font list of the combo box with fc-list, fontconfig's command-line tool: each
 * outline family it prints must be listed under one of its names, and no face twice. The
 * comparison is skipped where the tool is not installed. A second test asks Qt's font database
 * about each face of the fixed-pitch list.
 */
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <set>

#include "controls/FontFaceCombo.h"
#include "support/PeerSkip.h"
#include "support/TestSupport.h"

namespace {

TEST(FontFaceComboTest, ListsEveryOutlineFaceOnce) {
    if (!kytest::haveProgram("fc-list")) {
        KY_SKIP_WITHOUT_PEER("fc-list is not installed");
    }
    FontFaceCombo combo;
    combo.fillFaces();
    // A multiset keeps duplicates, so a face listed twice shows as a count of 2.
    std::multiset<std::string> listed;
    for (int i = 0; i < combo.count(); ++i) {
        listed.insert(combo.itemText(i).toStdString());
    }
    for (const std::string& face : listed) {
        EXPECT_EQ(listed.count(face), 1u) << face;
    }
    // fc-list prints each family with its other names after commas; Qt lists it under one.
    const std::string out = kytest::run({"fc-list", ":outline=true", "family"}).out;
    std::size_t start = 0;
    int families = 0;
    while (start < out.size()) {
        const std::size_t end = out.find('\n', start);
        // For a last line without a line break, end is npos and substr() cuts the oversized length
        // at the end of the text.
        const std::string line = out.substr(start, end - start);
        start = end == std::string::npos ? out.size() : end + 1;
        if (line.empty()) {
            continue;
        }
        ++families;
        bool found = false;
        std::size_t from = 0;
        while (from <= line.size() && !found) {
            const std::size_t comma = line.find(',', from);
            found = listed.count(line.substr(from, comma - from)) != 0;
            // One past the size ends the loop: for "A,B" the search starts at 0, then 2, then 4,
            // which exceeds 3.
            from = comma == std::string::npos ? line.size() + 1 : comma + 1;
        }
        EXPECT_TRUE(found) << line;
    }
    // With no output at all the loop above would check nothing and pass.
    EXPECT_GT(families, 0);
    const int before = combo.count();
    combo.fillFaces();
    EXPECT_EQ(combo.count(), before) << "a second fill adds nothing";
}

TEST(FontFaceComboTest, FixedPitchOnlyListsFixedFaces) {
    FontFaceCombo combo;
    combo.setFixedPitchOnly(true);
    combo.fillFaces();
    ASSERT_GT(combo.count(), 0) << "DejaVu Sans Mono is installed with the fonts package";
    for (int i = 0; i < combo.count(); ++i) {
        EXPECT_TRUE(QFontDatabase::isFixedPitch(combo.itemText(i))) << combo.itemText(i).toStdString();
    }
    EXPECT_GE(combo.findText("DejaVu Sans Mono"), 0);
}

} // namespace
