/*
 * Checks how mammography settings turn an image's class, view, side and modifier texts into
 * parameters, image kinds and yes-or-no answers. A test writes a small settings text, loads it
 * into the shared MammographySettings instance, builds a record with bare or fromDump, and then
 * asks either that instance or the free functions that image records use. Parameters come first
 * and classification second: createMammoParam or completeAttributes makes the MammoParam, and
 * classifyMammographyImage then fills in its kind. Because the settings outlive a test, the
 * fixture loads an empty text before and after it, and a second load within a test changes the
 * answers for records already built.
 */
#include <gtest/gtest.h>

#include "MammographyTestSupport.h"
#include "ProfilesTestSupport.h"
#include "imagerec/ImageRecordDicom.h"
#include "profiles/MammographySettings.h"
#include "profiles/SiteRules.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageClassRules.h"

namespace {

using namespace mammofix;

// Holds no state of its own; what the tests share is the process-wide settings instance and the
// two installed rule objects, so anything a test loads must be undone in TearDown.
class MammographySettingsTest : public ::testing::Test {
protected:
    // The parsed settings are a temporary that lives until the load call returns, so a test
    // changes a setting by loading a whole new text.
    void load(const std::string& settings) { loadMammographySettings(*kytest::settingsFrom(settings)); }
    void SetUp() override { load(""); }
    // The empty load comes before the two install calls, so both rule slots end up null whatever
    // loading does to them. In the other order a load could leave rules in force for the next test
    // suite.
    void TearDown() override {
        load("");
        ImageClassRules::install(nullptr);
        MammographyRules::install(nullptr);
    }
    const MammographySettings& rules() const { return MammographySettings::instance(); }
};

// Laterality is 0 for right and 1 for left. A parameter needs both a known view and a side:
// "R-10242" with no side or with "X" gives null, and so does "XX R", whose side is readable but
// whose view is not.
TEST_F(MammographySettingsTest, ViewLateralityAndModifiersFromTheBuiltInTables) {
    struct Case {
        const char* view;
        const char* side;
        const char* modifiers;
        bool made;
        const char* name;
        int group;
        int laterality;
        const char* modifierText;
    };
    const Case cases[] = {
        {"R-10226 R", "L", "", true, "MLO", 0, 0, ""},
        {"R,R-10226", "", "", true, "MLO", 0, 0, ""},
        {"R-10242", "L", "", true, "CC", 2, 1, ""},
        {"R-10242", "", "", false, "", 0, 0, ""},
        {"R-10242", "X", "", false, "", 0, 0, ""},
        {"XX R", "R", "", false, "", 0, 0, ""},
        {"", "R", "", false, "", 0, 0, ""},
        {"CC", "R", "R-102D7,R-102D6", true, "CC", 2, 0, "Spot,Mag"},
        {"CC", "R", "X-1", true, "CC", 2, 0, "?X-1?"},
        {"CC", "R", "R-102D7,,X", true, "CC", 2, 0, "Spot,??,?X?"},
        {"SPECIMEN", "L", "", true, "SPECIMEN", 11, 1, ""},
        {"Y-X1771", "L", "", true, "XCCM", 8, 1, ""},
    };
    for (const Case& c : cases) {
        auto image = bare(kMgClass, c.view, c.side, c.modifiers);
        const auto param = rules().createMammoParam(*image);
        ASSERT_EQ(param != nullptr, c.made) << c.view << "/" << c.side;
        // Rows with made set to false end here, so their remaining expected values are
        // placeholders that are not compared.
        if (!param)
            continue;
        EXPECT_EQ(param->getViewPosition(), c.name) << c.view;
        EXPECT_EQ(param->viewGroup, c.group) << c.view;
        EXPECT_EQ(param->laterality, c.laterality) << c.view;
        EXPECT_EQ(param->modifierText, c.modifierText) << c.view;
        // Creating the parameters does not classify the image; the kind stays unclassified until
        // classifyMammographyImage runs.
        EXPECT_EQ(param->imageKind, MammographySettings::MammoKindUnclassified);
        // The bare record names no manufacturer, yet an entry is still attached, so callers get a
        // manufacturer and a view definition along with the built-in views.
        EXPECT_NE(param->manufacturer, nullptr);
        EXPECT_NE(param->definition, nullptr);
    }
}

TEST_F(MammographySettingsTest, ModifierSectionReplacesTheBuiltInTable) {
    load("[MODIFIER]\nR-102D7=SPOT\nR-102D6=\n");
    // R-102D6 is listed with an empty text and yields an empty piece, while R-102D5 is not listed
    // and counts as unknown. The pieces "SPOT", "" and "?R-102D5?" joined by commas give the
    // expected text.
    EXPECT_EQ(rules().modifierTextOf("R-102D7,R-102D6,R-102D5"), "SPOT,,?R-102D5?");
}

TEST_F(MammographySettingsTest, ManufacturerEntryGivesFlipsAndItsOwnViewsOnly) {
    // A view line reads as name, side and flip: the image's text OBL becomes MLO on the left side,
    // mirrored horizontally.
    load("[MAMMOGRAPH]\nMANUFACTURE=ACME\n[VIEWPOSITION:ACME]\nOBL=MLO,L,HORZ\n");
    auto acme = fromDump("(0008,0016) UI =DigitalMammographyXRayImageStorageForPresentation\n"
                         "(0008,0070) LO [ACME]\n(0018,1020) LO [4.1]\n");
    ASSERT_TRUE(acme);
    // The dump has no view or side, so both are set on the record here, after the manufacturer was
    // read from the file.
    acme->setAttribute(ImageAttribute::ViewPosition, "OBL");
    acme->setAttribute(ImageAttribute::Laterality, "R");
    const auto param = rules().createMammoParam(*acme);
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->laterality, 1) << "the definition's side wins over the image's";
    EXPECT_TRUE(param->isFlipHorizontal());
    EXPECT_FALSE(param->isFlipVertical());
    // Compared by address: the parameter points at the entry in the settings' own list. ACME is
    // the first configured name but sits at index 1, since another entry comes before it.
    EXPECT_EQ(param->manufacturer, rules().getViewPositions().getEntries()[1].get());
    acme->setAttribute(ImageAttribute::ViewPosition, "MLO");
    EXPECT_EQ(rules().createMammoParam(*acme), nullptr) << "no fallback to the built-in views";

    // This section has no manufacturer suffix. The image's text ODD is found, but its target
    // "oblique" is not a view name the rules know, so a match in the section alone is not enough.
    load("[VIEWPOSITION]\nODD=oblique\n");
    auto image = bare(kMgClass, "ODD", "R");
    EXPECT_EQ(rules().createMammoParam(*image), nullptr) << "an unknown view name";
}

// The three answers are independent except that the rows marked as CR mammograms are also
// mammograms. One image can be both a mammogram and a tomosynthesis image when the settings put
// its class in both groups.
TEST_F(MammographySettingsTest, WhichImagesAreMammograms) {
    struct Case {
        const char* settings;
        const char* sopClass;
        const char* bodyPart;
        const char* modality;
        bool mammography;
        bool crMammography;
        bool tomosynthesis;
    };
    // PARTOF_CRMAMMO compares whole pieces split at "/", so BREA does not match BREAST, while
    // PARTOF_CRMAMMO_COND accepts a piece found inside the body part. That is why "X//Y" matches
    // CHEST: the empty middle piece is contained in every text. A class list given in the settings
    // replaces the built-in one; an empty value keeps the built-in list, but ",," counts as a list
    // and matches nothing here. BT_MODALITY narrows tomosynthesis further: with MR configured, an
    // MG image of the configured class is refused.
    const Case cases[] = {
        {"", kMgClass, "", "MG", true, false, false},
        {"", "1.2.840.10008.5.1.4.1.1.1.2.1", "", "MG", true, false, false},
        {"", kDxClass, "BREAST", "DX", false, false, false},
        {"[MAMMOGRAPH]\nPARTOF_CRMAMMO=CHEST/BREAST\n", kDxClass, "BREAST", "DX", true, true, false},
        {"[MAMMOGRAPH]\nPARTOF_CRMAMMO=BREA\n", kDxClass, "BREAST", "DX", false, false, false},
        {"[MAMMOGRAPH]\nPARTOF_CRMAMMO_COND=BREA\n", kDxClass, "BREAST", "DX", true, true, false},
        {"[MAMMOGRAPH]\nPARTOF_CRMAMMO_COND=X//Y\n", kCrClass, "CHEST", "CR", true, true, false},
        {"[MAMMOGRAPH]\nPARTOF_CRMAMMO=BREAST\n", "1.2.3", "BREAST", "OT", false, false, false},
        {"[MAMMOGRAPH]\nPARTOF_CRMAMMO=BREAST\nCRMAMMO_SOP_CLASS_UID=1.2.3\n", kDxClass, "BREAST", "DX",
         false, false, false},
        {"[MAMMOGRAPH]\nMG_SOP_CLASS_UID=1.2.3\n", kMgClass, "", "MG", false, false, false},
        {"[MAMMOGRAPH]\nMG_SOP_CLASS_UID=\n", kMgClass, "", "MG", true, false, false},
        {"", kBtClass, "", "CT", false, false, true},
        {"[MAMMOGRAPH]\nBT_SOP_CLASS_UID=1.2.840.10008.5.1.4.1.1.1.2\nBT_MODALITY=MG\n", kMgClass, "", "MG",
         true, false, true},
        {"[MAMMOGRAPH]\nBT_SOP_CLASS_UID=1.2.840.10008.5.1.4.1.1.1.2\nBT_MODALITY=MG\n", kBtClass, "", "MG",
         false, false, false},
        {"[MAMMOGRAPH]\nBT_SOP_CLASS_UID=1.2.840.10008.5.1.4.1.1.1.2\nBT_MODALITY=MR\n", kMgClass, "", "MG",
         true, false, false},
        {"[MAMMOGRAPH]\nBT_SOP_CLASS_UID=\n", kBtClass, "", "", false, false, true},
        {"[MAMMOGRAPH]\nMG_SOP_CLASS_UID=,,\nBT_MODALITY=/\nPARTOF_CRMAMMO=/\n", kMgClass, "", "", false,
         false, false},
    };
    for (const Case& c : cases) {
        // Loading per row replaces the settings of the row before, so the rows can be reordered
        // freely.
        load(c.settings);
        auto image = bare(c.sopClass, "", "");
        image->setAttribute(ImageAttribute::BodyPartExamined, c.bodyPart);
        image->setAttribute(ImageAttribute::Modality, c.modality);
        // Through the rules in force, as the image records ask.
        EXPECT_EQ(isMammographyImage(image.get()), c.mammography) << c.settings << c.sopClass;
        EXPECT_EQ(isCRMammographyImage(image.get()), c.crMammography) << c.settings << c.sopClass;
        EXPECT_EQ(isTomosynthesisImage(image.get()), c.tomosynthesis) << c.settings << c.sopClass;
        // This check ignores the settings: it stays true for the breast tomosynthesis class even
        // in the row where BT_SOP_CLASS_UID names another class.
        EXPECT_EQ(isBreastTomosynthesisSopClass(image.get()), std::string(c.sopClass) == kBtClass);
    }
    EXPECT_FALSE(isCRMammographyImage(nullptr));
}

// Kinds are compared as plain numbers. The Tomo Class element (0018,1491) with TOMOSYNTHESIS
// outranks the other hints: it turns a MAXIMUM image from 2 into 1 and a "c-view" description from
// 3 into 1.
TEST_F(MammographySettingsTest, ImageKindsFromImageTypeTomoClassAndDescription) {
    struct Case {
        const char* sopClass;
        std::string elements;
        int kind;
    };
    const std::string bt = kBtClass;
    // The fourth Image Type value separates MAXIMUM (2), NONE (1) and GENERATED_2D (3), and a
    // fifth value such as INSIGHT_2D overrides NONE, giving 5. With no such hint the SOP class
    // decides: DERIVED\PRIMARY gives 1 in the tomosynthesis class, whereas ORIGINAL\PRIMARY in the
    // mammography class gives 0.
    const Case cases[] = {
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY\\TOMOSYNTHESIS\\MAXIMUM]\n", 2},
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY\\TOMOSYNTHESIS\\NONE]\n", 1},
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY\\TOMOSYNTHESIS\\GENERATED_2D]\n", 3},
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY\\TOMOSYNTHESIS\\OTHER]\n(0008,9206) CS [VOLUME]\n", 1},
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY\\TOMO]\n", 1},
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY\\TOMO\\NONE\\INSIGHT_2D]\n", 5},
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY\\TOMO\\NONE\\INSIGHT_3D]\n", 4},
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY\\TOMO_2D]\n", 3},
        {kBtClass, "(0008,0008) CS [ORIGINAL\\PRIMARY\\VOLUME]\n(0008,9206) CS [SAMPLED]\n", 2},
        {kBtClass, "(0008,0008) CS [DERIVED\\PRIMARY]\n", 1},
        {kBtClass,
         "(0008,0008) CS [DERIVED\\PRIMARY\\TOMOSYNTHESIS\\MAXIMUM]\n(0018,1491) CS [TOMOSYNTHESIS]\n", 1},
        {kMgClass, "(0008,0008) CS [ORIGINAL\\PRIMARY]\n", 0},
        {kMgClass, "(0008,103e) LO [c-view r cc]\n", 3},
        {kMgClass, "(0008,103e) LO [c-view r cc]\n(0018,1491) CS [TOMOSYNTHESIS]\n", 1},
    };
    for (const Case& c : cases) {
        // View CC and side R are in the dump because completeAttributes makes no parameters
        // without them, and the kind would then have nowhere to go.
        auto image = fromDump(std::string("(0008,0016) UI [") + c.sopClass + "]\n(0008,0060) CS [MG]\n" +
                              "(0018,5101) CS [CC]\n(0020,0062) CS [R]\n" + c.elements);
        ASSERT_TRUE(image) << c.elements;
        imagerec::completeAttributes(*image);
        ASSERT_NE(image->getMammoParam(), nullptr) << c.elements;
        // With a null source the record's own data still counts, including elements from the
        // attached file such as the Tomo Class.
        classifyMammographyImage(nullptr, image.get());
        EXPECT_EQ(image->getMammoParam()->imageKind, c.kind) << c.elements;
    }
}

TEST_F(MammographySettingsTest, KindComesFromTheSourceDataSetAndNeedsParameters) {
    auto source =
        fromDump(std::string("(0008,0016) UI [") + kBtClass + "]\n(0018,1491) CS [TOMOSYNTHESIS]\n");
    auto image = bare(kBtClass, "MLO", "L");
    imagerec::completeAttributes(*image);
    ASSERT_NE(image->getMammoParam(), nullptr);
    // The record says MAXIMUM, which alone means 2, while the source data set carries the Tomo
    // Class, which means 1. The conflict shows which of the two is read.
    image->setAttribute(ImageAttribute::ImageType, "DERIVED\\PRIMARY\\TOMOSYNTHESIS\\MAXIMUM");
    classifyMammographyImage(source.get(), image.get());
    EXPECT_EQ(image->getMammoParam()->imageKind, 1) << "the source's Tomo Class decides";
    // Classifying the same record again overwrites the earlier kind, so the last call wins.
    classifyMammographyImage(nullptr, image.get());
    EXPECT_EQ(image->getMammoParam()->imageKind, 2) << "attribute 28 without a data set";

    // Without view and side there are no parameters, and classification must not create them.
    auto noParam = bare(kBtClass, "", "");
    classifyMammographyImage(nullptr, noParam.get());
    EXPECT_EQ(noParam->getMammoParam(), nullptr);
    // Nothing is expected here beyond returning: a null image has to be tolerated.
    classifyMammographyImage(nullptr, nullptr);
}

// The first argument is the stack's first image, the second the candidate. A single-frame
// tomosynthesis image joins even a plain first image, but one with 40 frames needs a first image
// marked as tomosynthesis, and so does an ordinary mammogram.
TEST_F(MammographySettingsTest, TomosynthesisStackMembers) {
    auto first = fromDump(std::string("(0008,0016) UI [") + kBtClass + "]\n(0018,1491) CS [TOMOSYNTHESIS]\n");
    auto plainFirst = bare(kMgClass, "", "");
    auto single = bare(kBtClass, "", "");
    auto multi = bare(kBtClass, "", "");
    multi->setAttribute(ImageAttribute::NumberOfFrames, "40");
    auto mg = bare(kMgClass, "", "");
    mg->setAttribute(ImageAttribute::Modality, "MG");
    EXPECT_TRUE(isTomosynthesisStackMember(plainFirst.get(), single.get()));
    EXPECT_FALSE(isTomosynthesisStackMember(plainFirst.get(), multi.get()));
    EXPECT_TRUE(isTomosynthesisStackMember(first.get(), multi.get()));
    EXPECT_TRUE(isTomosynthesisStackMember(first.get(), mg.get()));
    EXPECT_FALSE(isTomosynthesisStackMember(plainFirst.get(), mg.get()));
    EXPECT_FALSE(isTomosynthesisStackMember(nullptr, single.get()));
    // The mammography class now counts as tomosynthesis, so the pair refused above is accepted
    // without any change to the records.
    load("[MAMMOGRAPH]\nBT_SOP_CLASS_UID=1.2.840.10008.5.1.4.1.1.1.2\n");
    EXPECT_TRUE(isTomosynthesisStackMember(plainFirst.get(), mg.get()))
        << "a tomosynthesis image of another class";
}

TEST_F(MammographySettingsTest, CustomRulesJudgeComputedRadiographyMammograms) {
    // A section is named after its result and an index; TAGLIST names the tags, split at "/", and
    // a line per tag gives its condition. "MLO|OBL" offers alternatives, and LEFT OBL VIEW
    // satisfies it through OBL. The CC rule matches the same text, which is what makes the
    // precedence of MLO visible. In "0018,7004=>=60" the condition is ">=60", compared as a number
    // with 60.5.
    load("[MAMMOGRAPH]\nPARTOF_CRMAMMO=BREAST\n"
         "[CRMAMMO:MLO:0]\nTAGLIST=0018,1400\n0018,1400=MLO|OBL\n"
         "[CRMAMMO:CC:0]\nTAGLIST=0018,1400\n0018,1400=OBL\n"
         "[CRMAMMO:R:0]\nTAGLIST=0020,4000\n0020,4000=$RIGHT\n"
         "[CRMAMMO:SPOT:0]\nTAGLIST=0018,1400/0018,7004\n0018,1400=OBL\n0018,7004=>=60\n");
    auto cr =
        fromDump(std::string("(0008,0016) UI [") + kCrClass +
                 "]\n(0008,0060) CS [CR]\n(0018,0015) CS [BREAST]\n"
                 "(0018,1400) LO [LEFT OBL VIEW]\n(0020,4000) LT [BREAST RIGHT]\n(0018,7004) CS [60.5]\n");
    ASSERT_TRUE(cr);
    ASSERT_TRUE(isCRMammographyImage(cr.get()));
    // Completing the attributes runs the custom rules, creates the parameters and writes the
    // findings back to the record.
    imagerec::completeAttributes(*cr);
    const MammoParam* param = cr->getMammoParam();
    ASSERT_NE(param, nullptr);
    EXPECT_EQ(param->viewName, "MLO") << "an MLO rule wins over a CC rule";
    // The dump has no laterality element, so right comes from the R rule on the comment text, even
    // though the view text says LEFT.
    EXPECT_EQ(param->laterality, 0);
    EXPECT_EQ(param->modifierText, "Spot");
    EXPECT_EQ(cr->getAttribute(ImageAttribute::ViewPosition), "MLO");
    EXPECT_EQ(cr->getAttribute(ImageAttribute::Laterality), "R");
    // The record receives the modifier's code, while the parameters above hold its display text.
    EXPECT_EQ(cr->getAttribute(ImageAttribute::ViewModifier), "R-102D7");
}

TEST_F(MammographySettingsTest, BadSettingsLoadWithoutHarm) {
    // The numbers in the R rule have twenty digits and exceed a 64-bit integer; loading them must
    // neither throw nor crash.
    load("[MAMMOGRAPH]\nMG_SOP_CLASS_UID=\nMANUFACTURE=,,\nPARTOF_CRMAMMO_COND=\n[MODIFIER]\n=\n"
         "[VIEWPOSITION]\n=,\nX=CC,L,180,extra\n[TRIMING]\nTRIM=,,,\n"
         "[CRMAMMO:MLO:0]\nTAGLIST=////\n[CRMAMMO:CC:0]\nTAGLIST=ZZZZ,ZZZZ/0018\n0018=x\n"
         "[CRMAMMO:R:0]\nTAGLIST=0018,1400\n0018,1400=>99999999999999999999|<-99999999999999999999\n");
    // ",," splits into three empty names, which are kept, and together with the entry at index 0
    // they make four.
    EXPECT_EQ(rules().getViewPositions().getEntries().size(), 4u);
    auto image = bare(kMgClass, "X", "");
    const auto param = rules().createMammoParam(*image);
    ASSERT_NE(param, nullptr);
    // The flip text 180 sets both flips, a half turn, and the surplus fourth field is ignored. The
    // record has no side, so the L in the definition is what allows parameters at all.
    EXPECT_TRUE(param->isFlipHorizontal() && param->isFlipVertical());
    // A TAGLIST of slashes alone still produces a rule, but a rule without usable tags matches no
    // image instead of matching all of them.
    EXPECT_EQ(rules().getCustomJudge().mloRules.size(), 1u);
    EXPECT_FALSE(rules().getCustomJudge().matches(*image, rules().getCustomJudge().mloRules));
    EXPECT_FALSE(rules().getCustomJudge().matches(*image, rules().getCustomJudge().ccRules));
}

} // namespace
