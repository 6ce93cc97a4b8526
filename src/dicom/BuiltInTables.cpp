// The built-in transfer syntax and SOP class tables.
#include "dicom/SOPClassInfo.h"
#include "dicom/SyntaxInfo.h"
#include "dicom/Tags.h"
#include "dicom/Uids.h"

namespace {

// One row of the transfer syntax table. fillBuiltInSyntaxes() copies all but the preferred flag
// into the shared table; that flag is read only by preferredSyntaxUID().
struct BuiltInSyntax {
    // Becomes the key in the filled table, so each row needs its own UID.
    const char* uid;
    // False rows are still listed, which lets an unsupported syntax be recognised and named.
    bool supported;
    // In the rows below, 0 goes with implicit VR little endian, 1 with explicit VR little endian
    // and 2 with explicit VR big endian. The compressed syntaxes all use 1.
    int encoding;
    // Groups syntaxes by kind of compression, not one number per UID. In the rows below 0 is no
    // pixel compression, 1 JPEG baseline, 2 the other non-hierarchical lossy JPEG processes, 3
    // lossless JPEG, 4 hierarchical lossy JPEG, 5 JPEG-LS, 6 JPEG 2000, 7 MPEG2 and 8 RLE.
    int compression;
    const char* name;
    /// The syntax a file is given when only its encoding and compression kind are known.
    bool preferred = false;
};

// One row of the SOP class table, from which fillBuiltInSOPClasses() makes a SOPClassInfo under
// the row's UID.
struct BuiltInSOPClass {
    const char* uid;
    const char* name;
    // Sorts the classes by the sort of content they store. In the rows below 0 marks images,
    // including RT Image and RT Dose; 1 waveforms and MR spectroscopy; 2 presentation states and
    // structured display; 3 eye measurements; 4 structured reports; 5 key object selections; 6
    // procedure logs; 7 encapsulated PDF; 8 the remaining RT objects; 11 raw data. The values 9
    // and 10 have no row.
    int kind;
};

// Several rows may share an encoding and compression, but no more than one of them should be
// preferred, as the lookup stops at the first match. The deflated syntax, for example, shares 1
// and 0 with "Explicit RAW", and only the latter is preferred. The flag doesn't depend on support:
// MPEG2 is preferred for its pair although it is marked unsupported.
const BuiltInSyntax kBuiltInSyntaxes[] = {
    {uids::kImplicitVRLittleEndian, true, 0, 0, "Implicit RAW", true},
    {uids::kExplicitVRLittleEndian, true, 1, 0, "Explicit RAW", true},
    {uids::kDeflatedExplicitVRLittleEndian, false, 1, 0, "Deflated Explicit VR Little Endian"},
    {uids::kExplicitVRBigEndian, true, 2, 0, "Explicit(big endian) RAW", true},
    {uids::kJPEGBaseline8Bit, true, 1, 1, "JPEG 1 baseline", true},
    {uids::kJPEGExtended12Bit, true, 1, 2, "JPEG 2 (8-bit), 4 (12-bit) extended", true},
    {uids::kJPEGExtended35, false, 1, 2, "JPEG 3 (8-bit), 5 (12-bit) extended"},
    {uids::kJPEGSpectralSelectionNonHierarchical68, false, 1, 2,
     "JPEG 6 (8-bit), 8 (12-bit) spectral selection, non-hierarchical"},
    {uids::kJPEGSpectralSelectionNonHierarchical79, false, 1, 2,
     "JPEG 7 (8-bit), 9 (12-bit) spectral selection, non-hierarchical"},
    {uids::kJPEGFullProgressionNonHierarchical1012, false, 1, 2,
     "JPEG 10 (8-bit), 12 (12-bit) full progression, non-hierarchical"},
    {uids::kJPEGFullProgressionNonHierarchical1113, false, 1, 2,
     "JPEG 11 (8-bit), 13 (12-bit) full progression, non-hierarchical"},
    {uids::kJPEGLossless, false, 1, 3, "JPEG 14 lossless, non-hierarchical"},
    {uids::kJPEGLosslessNonHierarchical15, false, 1, 3, "JPEG 15 lossless, non-hierarchical"},
    {uids::kJPEGExtendedHierarchical1618, false, 1, 4, "JPEG 16 (8-bit), 18 (12-bit) extended, hierarchical"},
    {uids::kJPEGExtendedHierarchical1719, false, 1, 4, "JPEG 17 (8-bit), 19 (12-bit) extended, hierarchical"},
    {uids::kJPEGSpectralSelectionHierarchical2022, false, 1, 4,
     "JPEG 20 (8-bit), 22 (12-bit) spectral selection, hierarchical"},
    {uids::kJPEGSpectralSelectionHierarchical2123, false, 1, 4,
     "JPEG 21 (8-bit), 23 (12-bit) spectral selection, hierarchical"},
    {uids::kJPEGFullProgressionHierarchical2426, false, 1, 4,
     "JPEG 24 (8-bit), 26 (12-bit) full progression, hierarchical"},
    {uids::kJPEGFullProgressionHierarchical2527, false, 1, 4,
     "JPEG 25 (8-bit), 27 (12-bit) full progression, hierarchical"},
    {uids::kJPEGLosslessHierarchical28, false, 1, 3, "JPEG 28 lossless, hierarchical"},
    {uids::kJPEGLosslessHierarchical29, false, 1, 3, "JPEG 29 lossless, hierarchical"},
    {uids::kJPEGLosslessSV1, true, 1, 3,
     "JPEG 14 (Selection Value 1) lossless, hierarchical, first-order prediction", true},
    {uids::kJPEGLSLossless, true, 1, 5, "JPEG-LS Lossless Image Compression"},
    {uids::kJPEGLSNearLossless, true, 1, 5, "JPEG-LS Lossy (Near-Lossless) Image Compression"},
    {uids::kJPEG2000Lossless, true, 1, 6, "JPEG 2000 Image Compression (Lossless Only)"},
    {uids::kJPEG2000, true, 1, 6, "JPEG 2000 Image Compression", true},
    {uids::kMPEG2MPML, false, 1, 7, "MPEG2 Main Profile @ Main Level", true},
    {uids::kRLELossless, true, 1, 8, "RLE Lossless", true},
};

// The order of the rows has no effect on the filled table, since each is stored under its UID. The
// CT, MR and PET rows must stay, because fillBuiltInSOPClasses() looks those three up again to
// attach their tag rules.
const BuiltInSOPClass kBuiltInSOPClasses[] = {
    {uids::kComputedRadiographyImageStorage, "Computed Radiography Image Storage", 0},
    {uids::kDigitalXRayImageStorageForPresentation, "Digital X-Ray Image Storage - For Presentation", 0},
    {uids::kDigitalXRayImageStorageForProcessing, "Digital X-Ray Image Storage - For Processing", 0},
    {uids::kDigitalMammographyXRayImageStorageForPresentation,
     "Digital Mammography Image Storage - For Presentation", 0},
    {uids::kDigitalMammographyXRayImageStorageForProcessing,
     "Digital Mammography Image Storage - For Processing", 0},
    {uids::kDigitalIntraOralXRayImageStorageForPresentation,
     "Digital Intra-oral X-Ray Image Storage - For Presentation", 0},
    {uids::kDigitalIntraOralXRayImageStorageForProcessing,
     "Digital Intra-oral X-Ray Image Storage - For Processing", 0},
    {uids::kCTImageStorage, "CT Image Storage", 0},
    {uids::kEnhancedCTImageStorage, "Enhanced CT Image Storage", 0},
    {uids::kMRImageStorage, "MR Image Storage", 0},
    {uids::kEnhancedMRImageStorage, "Enhanced MR Image Storage", 0},
    {uids::kEnhancedMRColorImageStorage, "Enhanced MR Color Image Storage", 0},
    {uids::kUltrasoundImageStorage, "Ultrasound Image Storage", 0},
    {uids::kUltrasoundMultiFrameImageStorage, "Ultrasound Multi-frame Image Storage", 0},
    {uids::kEnhancedUSVolumeStorage, "Enhanced US Volume Storage", 0},
    {uids::kSecondaryCaptureImageStorage, "Secondary Capture Image Storage", 0},
    {uids::kMultiFrameSingleBitSecondaryCaptureImageStorage,
     "Multi-frame Single Bit Secondary Capture Image Storage", 0},
    {uids::kMultiFrameGrayscaleByteSecondaryCaptureImageStorage,
     "Multi-frame Grayscale Byte Secondary Capture Image Storage", 0},
    {uids::kMultiFrameGrayscaleWordSecondaryCaptureImageStorage,
     "Multi-frame Grayscale Word Secondary Capture Image Storage", 0},
    {uids::kMultiFrameTrueColorSecondaryCaptureImageStorage,
     "Multi-frame True Color Secondary Capture Image Storage", 0},
    {uids::kXRayAngiographicImageStorage, "X-Ray Angiographic Image Storage", 0},
    {uids::kEnhancedXAImageStorage, "Enhanced XA Image Storage", 0},
    {uids::kXRayRadiofluoroscopicImageStorage, "X-Ray Radiofluoroscopic Image Storage", 0},
    {uids::kEnhancedXRFImageStorage, "Enhanced XRF Image Storage", 0},
    {uids::kXRay3DAngiographicImageStorage, "X-Ray 3D Angiographic Image Storage", 0},
    {uids::kXRay3DCraniofacialImageStorage, "X-Ray 3D Craniofacial Image Storage", 0},
    {uids::kBreastTomosynthesisImageStorage, "Breast Tomosynthesis Image Storage", 0},
    {uids::kNuclearMedicineImageStorage, "Nuclear Medicine Image Storage", 0},
    {uids::kVLEndoscopicImageStorage, "VL Endoscopic Image Storage", 0},
    {uids::kVideoEndoscopicImageStorage, "Endoscopic Image Storage", 0},
    {uids::kVLMicroscopicImageStorage, "VL Microscopic Image Storage", 0},
    {uids::kVideoMicroscopicImageStorage, "Video Microscopic Image Storage", 0},
    {uids::kVLSlideCoordinatesMicroscopicImageStorage, "VL Slide-Coordinates Microscopic Image Storage", 0},
    {uids::kVLPhotographicImageStorage, "Microscopic Image VL Photographic Image Storage", 0},
    {uids::kVideoPhotographicImageStorage, "Video Photographic Image Storage", 0},
    {uids::kOphthalmicPhotography8BitImageStorage, "Ophthalmic Photography 8 Bit Image Storage", 0},
    {uids::kOphthalmicPhotography16BitImageStorage, "Ophthalmic Photography 16 Bit Image Storage", 0},
    {uids::kOphthalmicTomographyImageStorage, "Ophthalmic Tomography Image Storage", 0},
    {uids::kPositronEmissionTomographyImageStorage, "Positron Emission Tomography Image Storage", 0},
    {uids::kEnhancedPETImageStorage, "Enhanced PET Image Storage", 0},
    {uids::kMRSpectroscopyStorage, "MR Spectroscopy Storage", 1},
    {uids::kTwelveLeadECGWaveformStorage, "12-lead ECG Waveform Storage", 1},
    {uids::kGeneralECGWaveformStorage, "General ECG Waveform Storage", 1},
    {uids::kAmbulatoryECGWaveformStorage, "Ambulatory ECG Waveform Storage", 1},
    {uids::kHemodynamicWaveformStorage, "Hemodynamic Waveform Storage", 1},
    {uids::kCardiacElectrophysiologyWaveformStorage, "Cardiac Electrophysiology Waveform Storage", 1},
    {uids::kBasicVoiceAudioWaveformStorage, "Basic Voice Audio Waveform Storage", 1},
    {uids::kGeneralAudioWaveformStorage, "General Audio Waveform Storage", 1},
    {uids::kArterialPulseWaveformStorage, "Arterial Pulse Waveform Storage", 1},
    {uids::kRespiratoryWaveformStorage, "Respiratory Waveform Storage", 1},
    {uids::kGrayscaleSoftcopyPresentationStateStorage, "Grayscale Softcopy Presentation State Storage", 2},
    {uids::kColorSoftcopyPresentationStateStorage, "Color Softcopy Presentation State Storage", 2},
    {uids::kPseudoColorSoftcopyPresentationStateStorage, "Pseudo-Color Softcopy Presentation State Storage",
     2},
    {uids::kBlendingSoftcopyPresentationStateStorage, "Blending Softcopy Presentation State Storage", 2},
    {uids::kXAXRFGrayscaleSoftcopyPresentationStateStorage,
     "XA/XRF Grayscale Softcopy Presentation State Storage", 2},
    {uids::kBasicStructuredDisplayStorage, "Basic Structured Display Storage", 2},
    {uids::kLensometryMeasurementsStorage, "Lensometry Measurements Storage", 3},
    {uids::kAutorefractionMeasurementsStorage, "Autorefraction Measurements Storage", 3},
    {uids::kKeratometryMeasurementsStorage, "Keratometry Measurements Storage", 3},
    {uids::kSubjectiveRefractionMeasurementsStorage, "Subjective Refraction Measurements Storage", 3},
    {uids::kVisualAcuityMeasurementsStorage, "Visual Acuity Measurements Storage", 3},
    {uids::kBasicTextSRStorage, "Basic Text SR", 4},
    {uids::kEnhancedSRStorage, "Enhanced SR", 4},
    {uids::kComprehensiveSRStorage, "Comprehensive SR", 4},
    {uids::kMammographyCADSRStorage, "Mammography CAD SR", 4},
    {uids::kChestCADSRStorage, "Chest CAD SR", 4},
    {uids::kXRayRadiationDoseSRStorage, "X-Ray Radiation Dose SR", 4},
    {uids::kColonCADSRStorage, "Colon CAD SR", 4},
    {uids::kRadiopharmaceuticalRadiationDoseSRStorage, "Radiopharmaceutical Radiation Dose SR Storage", 4},
    {uids::kKeyObjectSelectionDocumentStorage, "Key Object Selection", 5},
    {uids::kProcedureLogStorage, "Procedure Log", 6},
    {uids::kEncapsulatedPDFStorage, "Encapsulated PDF Storage", 7},
    {uids::kRTImageStorage, "RT Image Storage", 0},
    {uids::kRTDoseStorage, "RT Dose Storage", 0},
    {uids::kRTStructureSetStorage, "RT Structure Set Storage", 8},
    {uids::kRTBeamsTreatmentRecordStorage, "RT Beams Treatment Record Storage", 8},
    {uids::kRTPlanStorage, "RT Plan Storage", 8},
    {uids::kRTBrachyTreatmentRecordStorage, "RT Brachy Treatment Record Storage", 8},
    {uids::kRTTreatmentSummaryRecordStorage, "RT Treatment Summary Record Storage", 8},
    {uids::kRTIonPlanStorage, "RT Ion Plan Storage", 8},
    {uids::kRTIonBeamsTreatmentRecordStorage, "RT Ion Beams Treatment Record Storage", 8},
    {uids::kRawDataStorage, "Raw Data Storage", 11},
};

} // namespace

// Adds the built-in syntaxes to a table that may already have entries: one with the same UID is
// replaced, others are left as they are.
void fillBuiltInSyntaxes(SyntaxTable& table) {
    for (const auto& s : kBuiltInSyntaxes) {
        // Each entry gets its own object, so changing one in the table affects neither the
        // constant rows nor another table filled from them.
        auto info = std::make_unique<SyntaxInfo>();
        info->supported = s.supported;
        info->encoding = s.encoding;
        info->compression = s.compression;
        info->name = s.name;
        // Ownership passes to the table here; info is empty afterwards and must not be used again.
        table[s.uid] = std::move(info);
    }
}

// Goes the opposite way from the table: from an encoding and compression kind back to one UID. It
// reads the constant rows directly, so entries added to or changed in a SyntaxTable have no
// influence on the result.
std::string preferredSyntaxUID(int encoding, int compression) {
    for (const auto& s : kBuiltInSyntaxes) {
        // All three conditions are needed, as the pair alone can be ambiguous. Encoding 1 with
        // compression 3 fits five rows, and the flag picks kJPEGLosslessSV1; encoding 1 with
        // compression 6 fits both JPEG 2000 rows and gives kJPEG2000.
        if (s.preferred && s.encoding == encoding && s.compression == compression) {
            return s.uid;
        }
    }
    // Reached for pairs without a preferred row, such as encoding 1 with compression 4 or 5, and
    // for pairs not in the table, such as encoding 0 with compression 1. Callers have to handle
    // the empty UID.
    return {};
}

// Works in two passes: the first creates an entry for each row, the second adds required-tag rules
// to three of them. The rules can't be added earlier, because the second pass dereferences the
// entries made by the first.
void fillBuiltInSOPClasses(ModuleSupportInfo& table) {
    for (const auto& c : kBuiltInSOPClasses) {
        // Assigning a new object also discards rules attached to an earlier entry of that UID, so
        // filling the same table twice doesn't double the rules added below.
        table[c.uid] = std::make_unique<SOPClassInfo>(c.name, c.kind);
    }
    // Scan Options and Slice Thickness (and Echo Time for MR) must be present, even empty.
    for (const char* uid :
         {uids::kCTImageStorage, uids::kMRImageStorage, uids::kPositronEmissionTomographyImageStorage}) {
        // A reference to the object inside the table, so the rules pushed below land in the stored
        // entry and not in a copy.
        SOPClassInfo& rules = *table[uid];
        // Both sides are character pointers, so this compares addresses, not text. That works
        // because the loop takes its values from the same constants; a UID string from elsewhere
        // would not match even with equal characters. PET is left out here and so gets the Slice
        // Thickness rule alone.
        if (uid != uids::kPositronEmissionTomographyImageStorage) {
            rules.push_back(std::make_unique<TagSupportInfo>(tags::kScanOptions, 1));
        }
        // Applies to all three classes. In total CT ends up with two rules, MR with three and PET
        // with one.
        rules.push_back(std::make_unique<TagSupportInfo>(tags::kSliceThickness, 1));
        // Compares addresses in the same way as the PET test above.
        if (uid == uids::kMRImageStorage) {
            rules.push_back(std::make_unique<TagSupportInfo>(tags::kEchoTime, 1));
        }
    }
}
