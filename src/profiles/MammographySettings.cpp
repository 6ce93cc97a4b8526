/*
 * Decides which images are mammograms or tomosynthesis, which kind they are, and which view and
 * side they show. Loading fills the tables from the settings; the image tests read them, and both
 * the classification and the view parameters build on those tests. SOP class and body part settle
 * what an image is, while Image Type and a few other elements refine its kind. The free functions
 * at the end work on the one shared object, and those taking image pointers also handle null.
 */
#include "profiles/MammographySettings.h"

#include <algorithm>
#include <cctype>

#include "core/settings/IniFile.h"
#include "core/text/TextUtil.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"
#include "profiles/SiteRules.h"
#include "profiles/internal/ImageTagText.h"
#include "records/image/MammoParam.h"
#include "records/study/ImageInfo.h"

namespace {

// Used in two ways: joined with "/" as the default text of the settings key, and directly when the
// loaded list is empty, as it is before the first load.
constexpr const char* kMgClasses[] = {uids::kDigitalMammographyXRayImageStorageForPresentation,
                                      uids::kDigitalMammographyXRayImageStorageForProcessing};
constexpr const char* kCrMammoClasses[] = {uids::kComputedRadiographyImageStorage,
                                           uids::kDigitalXRayImageStorageForPresentation,
                                           uids::kDigitalXRayImageStorageForProcessing};

// The DICOM context group of mammography view modifiers.
constexpr std::pair<const char*, const char*> kBuiltInModifiers[] = {
    {"R-102D2", "CV"},  {"R-102D1", "AT"},   {"R-102D3", "RL"},  {"R-102D4", "RM"}, {"R-102D5", "ID"},
    {"R-102D6", "Mag"}, {"R-102D7", "Spot"}, {"R-102C2", "TAN"}, {"R-102CA", "RI"}, {"R-102C9", "RS"},
    {"R-40AB3", "NP"},  {"P2-00161", "AC"},  {"R-40ABE", "IMF"}, {"R-40AB2", "AX"}};

// The default is itself a "/" separated text and goes through the same split as a configured
// value, so callers join their built-in entries first.
std::vector<std::string> mammographySettingsSlashList(const IniFile& settings, const char* key,
                                                      const std::string& def) {
    std::vector<std::string> list;
    util::split(list, settings.getString("MAMMOGRAPH", key, def), "/");
    return list;
}

// Takes plain arrays as well as vectors. Since value is a std::string, entries of type const char*
// are compared by content and not by address.
template <typename List> bool listed(const List& list, const std::string& value) {
    return std::any_of(std::begin(list), std::end(list),
                       [&value](const auto& entry) { return value == entry; });
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values, which
// bytes above 127 become where char is signed.
std::string upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

const std::string& sopClassOf(const ImageInfo& image) {
    return image.getAttribute(ImageAttribute::SopClassUid);
}

/// The kind from the third to fifth Image Type values; -1 leaves the kind as it is.
int kindFromImageType(const std::vector<std::string>& values, const std::string& volumetric) {
    // A missing value reads as empty text, so a short Image Type never indexes past the end.
    const auto value = [&values](std::size_t n) { return n < values.size() ? values[n] : std::string(); };
    const std::string third = value(2);
    const std::string fourth = value(3);
    const std::string fifth = value(4);
    // The fourth value decides first, and the volumetric text is asked only when the fourth is
    // none of the three. A third value TOMOSYNTHESIS with a fourth of MAXIMUM gives 2; with an
    // unknown fourth, "VOLUME" gives 1 and anything else -1.
    if (third == "TOMOSYNTHESIS") {
        if (fourth == "NONE")
            return 1;
        if (fourth == "MAXIMUM")
            return 2;
        if (fourth == "GENERATED_2D")
            return 3;
        return volumetric == "VOLUME" ? 1 : -1;
    }
    if (third == "TOMO_2D")
        return 3;
    // A missing fifth value counts as plain tomosynthesis (1), but a fifth value that is present
    // and unknown gives -1.
    if (third == "TOMO")
        return fifth == "INSIGHT_2D" ? 5 : fifth == "INSIGHT_3D" ? 4 : fifth.empty() ? 1 : -1;
    if (third == "VOLUME")
        return volumetric == "VOLUME" ? 1 : volumetric == "SAMPLED" ? 2 : -1;
    return -1;
}

/// The definition of the first token that names one, and the laterality: an "R" or "L" token
/// wins over the definition's own.
const ViewPosDef* matchView(const ViewPosManufacture& entry, const std::string& viewText, int& laterality) {
    // Spaces and commas separate alike: "R MLO" becomes "R,MLO" and then the tokens "R" and "MLO".
    std::string text = viewText;
    std::replace(text.begin(), text.end(), ' ', ',');
    std::vector<std::string> tokens;
    util::split(tokens, text, ",");
    const ViewPosDef* definition = nullptr;
    // The side is 0 for right, 1 for left and -1 while unknown.
    laterality = -1;
    for (const std::string& token : tokens) {
        // The search stops at the first definition, but the loop goes on because a side token may
        // still follow it. The definition's side is taken only while none is known, so an earlier
        // "R" is kept, and a later "L" or "R" replaces whatever was set.
        if (!definition) {
            definition = entry.findDefinition(token);
            if (definition && laterality == -1 && definition->laterality != -1)
                laterality = definition->laterality;
        }
        if (token == "L")
            laterality = 1;
        else if (token == "R")
            laterality = 0;
    }
    return definition;
}

} // namespace

// Fills the built-in abbreviations at once, so modifier texts can be formed before any settings
// are loaded.
MammographySettings::MammographySettings() {
    for (const auto& [code, abbreviation] : kBuiltInModifiers)
        m_modifiers[code] = abbreviation;
}

MammographySettings& MammographySettings::instance() {
    static MammographySettings settings;
    return settings;
}

void MammographySettings::load(const IniFile& settings, LogWriter* log) {
    m_viewPositions.load(settings);
    // Emptied first, or codes from an earlier load would survive when the new settings no longer
    // name them.
    m_modifiers.clear();
    std::vector<std::string> keys;
    settings.getKeyNames(keys, "MODIFIER", "");
    for (const std::string& key : keys)
        m_modifiers[key] = settings.getString("MODIFIER", key, "");
    // The built-in table is a fallback and is not merged in: a site that defines a single modifier
    // has only that one, and other codes then show as unknown.
    if (m_modifiers.empty())
        for (const auto& [code, abbreviation] : kBuiltInModifiers)
            m_modifiers[code] = abbreviation;
    m_mgSopClasses = mammographySettingsSlashList(settings, "MG_SOP_CLASS_UID",
                                                  std::string(kMgClasses[0]) + "/" + kMgClasses[1]);
    m_btSopClasses =
        mammographySettingsSlashList(settings, "BT_SOP_CLASS_UID", uids::kBreastTomosynthesisImageStorage);
    m_btModalities = mammographySettingsSlashList(settings, "BT_MODALITY", "");
    m_crMammoSopClasses = mammographySettingsSlashList(settings, "CRMAMMO_SOP_CLASS_UID",
                                                       std::string(kCrMammoClasses[0]) + "/" +
                                                           kCrMammoClasses[1] + "/" + kCrMammoClasses[2]);
    m_bodyParts = mammographySettingsSlashList(settings, "PARTOF_CRMAMMO", "");
    m_bodyPartConditions = mammographySettingsSlashList(settings, "PARTOF_CRMAMMO_COND", "");
    // The judge appends what it reads; a second load replaces the rules like the other tables.
    for (CustomMgJudge::RuleList* rules :
         {&m_customJudge.mloRules, &m_customJudge.ccRules, &m_customJudge.rightRules,
          &m_customJudge.leftRules, &m_customJudge.spotRules})
        m_customJudge.clear(*rules);
    m_customJudge.load(settings, log);
}

// A CR or DX image counts as well, but it has to pass the body part test too; a listed mammography
// class is enough by itself.
bool MammographySettings::isMammographyImage(const ImageInfo& image) const {
    const bool mg = m_mgSopClasses.empty() ? listed(kMgClasses, sopClassOf(image))
                                           : listed(m_mgSopClasses, sopClassOf(image));
    return mg || isCRMammographyImage(image);
}

bool MammographySettings::isCRMammographyImage(const ImageInfo& image) const {
    const bool crClass = m_crMammoSopClasses.empty() ? listed(kCrMammoClasses, sopClassOf(image))
                                                     : listed(m_crMammoSopClasses, sopClassOf(image));
    // The class alone proves nothing here, since these classes also hold images of other body
    // parts. The body part must equal a listed entry or contain one of the conditions: the
    // condition "BREAST" accepts "LEFT BREAST". With both lists empty no image passes.
    if (!crClass)
        return false;
    const std::string& bodyPart = image.getAttribute(ImageAttribute::BodyPartExamined);
    if (listed(m_bodyParts, bodyPart))
        return true;
    return std::any_of(
        m_bodyPartConditions.begin(), m_bodyPartConditions.end(),
        [&bodyPart](const std::string& part) { return bodyPart.find(part) != std::string::npos; });
}

bool MammographySettings::isTomosynthesisImage(const ImageInfo& image) const {
    // Without a class list the standard class decides alone and the modality is not asked. With a
    // list, the modality must match too, provided modalities are configured.
    if (m_btSopClasses.empty())
        return sopClassOf(image) == uids::kBreastTomosynthesisImageStorage;
    if (!listed(m_btSopClasses, sopClassOf(image)))
        return false;
    return m_btModalities.empty() || listed(m_btModalities, image.getAttribute(ImageAttribute::Modality));
}

bool MammographySettings::isTomosynthesisStackMember(const ImageInfo& first, const ImageInfo& image) const {
    const bool tomosynthesis = isTomosynthesisImage(image);
    // A class that the site added to the standard one makes the image a member whatever its frame
    // count.
    if (tomosynthesis && sopClassOf(image) != uids::kBreastTomosynthesisImageStorage)
        return true;
    // Here the first image speaks for the group: its own class text is enough, and the other image
    // is not examined.
    if (imageTagText(first, tags::kTomoClass) == "TOMOSYNTHESIS")
        return true;
    // What remains is the standard class, where the frame count decides: an image with 60 frames
    // is a stack of its own and not a member, while one with a single frame is.
    return image.getNumberOfFrames() <= 1 && tomosynthesis;
}

void MammographySettings::classifyMammographyImage(const ImageInfo* source, ImageInfo& image) const {
    // The descriptive elements come from the source, but the SOP class tests below always use the
    // image itself.
    const ImageInfo& dataSource = source ? *source : image;
    const std::string imageType = imageTagText(dataSource, tags::kImageType);
    // Upper-cased so that the text search further down finds its word in any letter case.
    const std::string description = upper(imageTagText(dataSource, tags::kSeriesDescription));
    const std::string volumetric = imageTagText(dataSource, tags::kVolumetricProperties);
    const std::string tomoClass = imageTagText(dataSource, tags::kTomoClass);
    if (isTomosynthesisImage(image)) {
        // Set before the finer tests, so each early return below, and a kind of -1, leaves the
        // image as plain tomosynthesis.
        image.setMammoImageClass(MammoKindTomosynthesis);
        if (tomoClass == "TOMOSYNTHESIS")
            return;
        // The image's own Image Type goes first; the source's is used only when that is empty, so
        // members of one group can still differ in kind.
        std::string types = image.getAttribute(ImageAttribute::ImageType);
        if (types.empty())
            types = imageType;
        const std::vector<std::string> values = util::tokenizeNoEmpty(types, "\\");
        // The kind is read from the third value on, so a shorter Image Type has nothing to tell.
        if (values.size() < 3)
            return;
        const int kind = kindFromImageType(values, volumetric);
        if (kind >= 0)
            image.setMammoImageClass(kind);
    } else if (isMammographyImage(image)) {
        // Plain 2D is the starting point, and the tomosynthesis class text is tested before the
        // description, so it wins when both apply. An image that is neither tomosynthesis nor a
        // mammogram keeps the kind it had.
        image.setMammoImageClass(MammoKind2D);
        if (tomoClass == "TOMOSYNTHESIS")
            image.setMammoImageClass(MammoKindTomosynthesis);
        else if (description.find("C-VIEW") != std::string::npos)
            image.setMammoImageClass(MammoKindSynthesized2D);
    }
}

// Codes are looked up exactly as they stand between the commas, without trimming. With the
// built-in table "R-102D2,XYZ" gives "CV,?XYZ?", so an unknown code stays visible instead of being
// dropped.
std::string MammographySettings::modifierTextOf(const std::string& codes) const {
    std::vector<std::string> items;
    util::split(items, codes, ",");
    std::string text;
    for (const std::string& item : items) {
        if (!text.empty())
            text += ",";
        const auto found = m_modifiers.find(item);
        text += found != m_modifiers.end() ? found->second : "?" + item + "?";
    }
    return text;
}

std::unique_ptr<MammoParam> MammographySettings::createMammoParam(ImageInfo& image) const {
    const ViewPosManufacture* entry = m_viewPositions.find(imageTagText(image, tags::kManufacturer),
                                                           imageTagText(image, tags::kSoftwareVersions));
    if (!entry)
        return nullptr;
    // Must run before the attributes are read below, because the custom rules may set the view,
    // the side and the modifiers. This is also why the image is not const, and the changes remain
    // in it even if null is returned later.
    if (isCRMammographyImage(image))
        m_customJudge.apply(&image);
    const std::string& viewText = image.getAttribute(ImageAttribute::ViewPosition);
    if (viewText.empty())
        return nullptr;
    int laterality = -1;
    const ViewPosDef* definition = matchView(*entry, viewText, laterality);
    if (!definition)
        return nullptr;
    // The side found in the view text wins; the Laterality attribute is asked only when the text
    // gave none. It must be exactly "L" or "R", and any other value means no result.
    if (laterality == -1) {
        const std::string& side = image.getAttribute(ImageAttribute::Laterality);
        laterality = side == "L" ? 1 : side == "R" ? 0 : -1;
        if (laterality == -1)
            return nullptr;
    }
    // A view type without a group cannot be placed, so it ends here before anything is allocated.
    if (viewTypeGroup(definition->viewType) < 0)
        return nullptr;
    auto param = std::make_unique<MammoParam>();
    param->viewGroup = viewTypeGroup(definition->viewType);
    param->viewName = viewTypeName(definition->viewType);
    param->modifierText = modifierTextOf(image.getAttribute(ImageAttribute::ViewModifier));
    param->laterality = laterality;
    // These two come straight from the view table lookup and are not copied here, so the tables
    // should not be reloaded while such records are in use.
    param->manufacturer = entry;
    param->definition = definition;
    param->flipHorizontal = definition->flipHorizontal;
    param->flipVertical = definition->flipVertical;
    param->imageKind = MammoKindUnclassified;
    return param;
}

bool MammographySettings::belongsWithFirst(const ImageInfo& first, const ImageInfo& image) const {
    return isTomosynthesisStackMember(first, image);
}

// The group's first image serves as the source, so its elements describe the whole group; with
// null the image describes itself.
void MammographySettings::classifyView(ImageInfo& image, const ImageInfo* groupFirst) const {
    classifyMammographyImage(groupFirst, image);
}

// The order matters: the tables are filled before the rules are installed, so the image records
// never consult an unloaded object.
void loadMammographySettings(const IniFile& settings, LogWriter* log) {
    MammographySettings::instance().load(settings, log);
    SiteRules::instance().putInForce();
    MammographyRules::install(&MammographySettings::instance());
}

// Tests the standard class only and ignores the classes a site has configured; null gives false.
bool isBreastTomosynthesisSopClass(const ImageInfo* image) {
    return image && sopClassOf(*image) == uids::kBreastTomosynthesisImageStorage;
}

bool isTomosynthesisStackMember(const ImageInfo* first, const ImageInfo* image) {
    return first && image && MammographySettings::instance().isTomosynthesisStackMember(*first, *image);
}

// A null source is passed on and means the image's own data, whereas a null image makes the call
// do nothing.
void classifyMammographyImage(const ImageInfo* source, ImageInfo* image) {
    if (image)
        MammographySettings::instance().classifyMammographyImage(source, *image);
}
