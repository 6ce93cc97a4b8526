/*
 * Gives each UID the program refers to by name one compile-time spelling, grouped as transfer
 * syntaxes, storage classes and query models. The constants are inline, so the sources that
 * include them share one array for each. They are plain char arrays: == between two of them
 * compares addresses, so at least one side must be a std::string or std::string_view. Compare
 * whole strings, since several UIDs here are the beginning of another. DICOM pads a UID of odd
 * length with a zero byte, which must be gone before a comparison or a map lookup.
 */
#pragma once

/// The UIDs of the transfer syntaxes and SOP classes the program names, with the keywords of the
/// DICOM registry of UIDs.
namespace uids {

// Transfer syntaxes.
inline constexpr char kImplicitVRLittleEndian[] = "1.2.840.10008.1.2";
inline constexpr char kExplicitVRLittleEndian[] = "1.2.840.10008.1.2.1";
// The data set after the file meta information is a deflate stream and must be inflated before it
// can be parsed as explicit VR little endian. The UID is kExplicitVRLittleEndian plus ".99", so a
// prefix test would mistake this syntax for the plain one.
inline constexpr char kDeflatedExplicitVRLittleEndian[] = "1.2.840.10008.1.2.1.99";
// Only the data set is big endian; the file meta information of group 0002 stays explicit VR
// little endian, so a reader has to change byte order after it.
inline constexpr char kExplicitVRBigEndian[] = "1.2.840.10008.1.2.2";
inline constexpr char kJPEGBaseline8Bit[] = "1.2.840.10008.1.2.4.50";
inline constexpr char kJPEGExtended12Bit[] = "1.2.840.10008.1.2.4.51";
// The closing digits of the names from here to kJPEGLosslessHierarchical29 are JPEG process
// numbers, run together where one UID covers two: 35 is processes 3 and 5, 1012 is 10 and 12, 2527
// is 25 and 27.
inline constexpr char kJPEGExtended35[] = "1.2.840.10008.1.2.4.52";
inline constexpr char kJPEGSpectralSelectionNonHierarchical68[] = "1.2.840.10008.1.2.4.53";
inline constexpr char kJPEGSpectralSelectionNonHierarchical79[] = "1.2.840.10008.1.2.4.54";
inline constexpr char kJPEGFullProgressionNonHierarchical1012[] = "1.2.840.10008.1.2.4.55";
inline constexpr char kJPEGFullProgressionNonHierarchical1113[] = "1.2.840.10008.1.2.4.56";
inline constexpr char kJPEGLossless[] = "1.2.840.10008.1.2.4.57";
inline constexpr char kJPEGLosslessNonHierarchical15[] = "1.2.840.10008.1.2.4.58";
inline constexpr char kJPEGExtendedHierarchical1618[] = "1.2.840.10008.1.2.4.59";
inline constexpr char kJPEGExtendedHierarchical1719[] = "1.2.840.10008.1.2.4.60";
inline constexpr char kJPEGSpectralSelectionHierarchical2022[] = "1.2.840.10008.1.2.4.61";
inline constexpr char kJPEGSpectralSelectionHierarchical2123[] = "1.2.840.10008.1.2.4.62";
inline constexpr char kJPEGFullProgressionHierarchical2426[] = "1.2.840.10008.1.2.4.63";
inline constexpr char kJPEGFullProgressionHierarchical2527[] = "1.2.840.10008.1.2.4.64";
inline constexpr char kJPEGLosslessHierarchical28[] = "1.2.840.10008.1.2.4.65";
inline constexpr char kJPEGLosslessHierarchical29[] = "1.2.840.10008.1.2.4.66";
// The same process as kJPEGLossless, limited to predictor selection value 1. A decoder for
// kJPEGLossless can read these streams too, but a stream with another predictor must not be
// labelled with this UID.
inline constexpr char kJPEGLosslessSV1[] = "1.2.840.10008.1.2.4.70";
inline constexpr char kJPEGLSLossless[] = "1.2.840.10008.1.2.4.80";
inline constexpr char kJPEGLSNearLossless[] = "1.2.840.10008.1.2.4.81";
inline constexpr char kJPEG2000Lossless[] = "1.2.840.10008.1.2.4.90";
// Permits reversible as well as irreversible coding, so this UID alone does not prove that detail
// was lost; kJPEG2000Lossless permits the reversible kind only.
inline constexpr char kJPEG2000[] = "1.2.840.10008.1.2.4.91";
inline constexpr char kMPEG2MPML[] = "1.2.840.10008.1.2.4.100";
// Lies outside the "1.2.840.10008.1.2.4." branch of the JPEG and MPEG syntaxes, so a test for that
// prefix misses it although its pixel data is encapsulated in fragments as well.
inline constexpr char kRLELossless[] = "1.2.840.10008.1.2.5";

// Storage SOP classes.
inline constexpr char kComputedRadiographyImageStorage[] = "1.2.840.10008.5.1.4.1.1.1";
// In the digital X-ray, mammography and intra-oral pairs the processing UID is the presentation
// UID plus ".1". All six also begin with the computed radiography UID, so a prefix match would
// take any of them for that class.
inline constexpr char kDigitalXRayImageStorageForPresentation[] = "1.2.840.10008.5.1.4.1.1.1.1";
inline constexpr char kDigitalXRayImageStorageForProcessing[] = "1.2.840.10008.5.1.4.1.1.1.1.1";
inline constexpr char kDigitalMammographyXRayImageStorageForPresentation[] = "1.2.840.10008.5.1.4.1.1.1.2";
inline constexpr char kDigitalMammographyXRayImageStorageForProcessing[] = "1.2.840.10008.5.1.4.1.1.1.2.1";
inline constexpr char kDigitalIntraOralXRayImageStorageForPresentation[] = "1.2.840.10008.5.1.4.1.1.1.3";
inline constexpr char kDigitalIntraOralXRayImageStorageForProcessing[] = "1.2.840.10008.5.1.4.1.1.1.3.1";
inline constexpr char kCTImageStorage[] = "1.2.840.10008.5.1.4.1.1.2";
// Enhanced classes hold many frames in one object and keep per-frame values such as position in
// functional group sequences, so code that reads them from the top level of the data set, as for
// kCTImageStorage, will not find them.
inline constexpr char kEnhancedCTImageStorage[] = "1.2.840.10008.5.1.4.1.1.2.1";
inline constexpr char kMRImageStorage[] = "1.2.840.10008.5.1.4.1.1.4";
inline constexpr char kEnhancedMRImageStorage[] = "1.2.840.10008.5.1.4.1.1.4.1";
inline constexpr char kEnhancedMRColorImageStorage[] = "1.2.840.10008.5.1.4.1.1.4.3";
inline constexpr char kUltrasoundImageStorage[] = "1.2.840.10008.5.1.4.1.1.6.1";
// Numbered under 3, not under 6 like the single-frame class, so the two have no common ultrasound
// branch to test for.
inline constexpr char kUltrasoundMultiFrameImageStorage[] = "1.2.840.10008.5.1.4.1.1.3.1";
inline constexpr char kEnhancedUSVolumeStorage[] = "1.2.840.10008.5.1.4.1.1.6.2";
inline constexpr char kSecondaryCaptureImageStorage[] = "1.2.840.10008.5.1.4.1.1.7";
inline constexpr char kMultiFrameSingleBitSecondaryCaptureImageStorage[] = "1.2.840.10008.5.1.4.1.1.7.1";
inline constexpr char kMultiFrameGrayscaleByteSecondaryCaptureImageStorage[] = "1.2.840.10008.5.1.4.1.1.7.2";
inline constexpr char kMultiFrameGrayscaleWordSecondaryCaptureImageStorage[] = "1.2.840.10008.5.1.4.1.1.7.3";
inline constexpr char kMultiFrameTrueColorSecondaryCaptureImageStorage[] = "1.2.840.10008.5.1.4.1.1.7.4";
inline constexpr char kXRayAngiographicImageStorage[] = "1.2.840.10008.5.1.4.1.1.12.1";
inline constexpr char kEnhancedXAImageStorage[] = "1.2.840.10008.5.1.4.1.1.12.1.1";
inline constexpr char kXRayRadiofluoroscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.12.2";
inline constexpr char kEnhancedXRFImageStorage[] = "1.2.840.10008.5.1.4.1.1.12.2.1";
inline constexpr char kXRay3DAngiographicImageStorage[] = "1.2.840.10008.5.1.4.1.1.13.1.1";
inline constexpr char kXRay3DCraniofacialImageStorage[] = "1.2.840.10008.5.1.4.1.1.13.1.2";
inline constexpr char kBreastTomosynthesisImageStorage[] = "1.2.840.10008.5.1.4.1.1.13.1.3";
inline constexpr char kNuclearMedicineImageStorage[] = "1.2.840.10008.5.1.4.1.1.20";
inline constexpr char kVLEndoscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.1";
// The video classes for endoscopy, microscopy and photography are each the UID of the still image
// class plus ".1".
inline constexpr char kVideoEndoscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.1.1";
inline constexpr char kVLMicroscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.2";
inline constexpr char kVideoMicroscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.2.1";
inline constexpr char kVLSlideCoordinatesMicroscopicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.3";
inline constexpr char kVLPhotographicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.4";
inline constexpr char kVideoPhotographicImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.4.1";
inline constexpr char kOphthalmicPhotography8BitImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.5.1";
inline constexpr char kOphthalmicPhotography16BitImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.5.2";
inline constexpr char kOphthalmicTomographyImageStorage[] = "1.2.840.10008.5.1.4.1.1.77.1.5.4";
inline constexpr char kPositronEmissionTomographyImageStorage[] = "1.2.840.10008.5.1.4.1.1.128";
inline constexpr char kEnhancedPETImageStorage[] = "1.2.840.10008.5.1.4.1.1.130";
// Numbered between the enhanced MR classes but not an image: the spectroscopy data has its own
// element and there is no Pixel Data to decode.
inline constexpr char kMRSpectroscopyStorage[] = "1.2.840.10008.5.1.4.1.1.4.2";
// Waveform objects, from here to kRespiratoryWaveformStorage, carry their samples in the Waveform
// Sequence instead of Pixel Data.
inline constexpr char kTwelveLeadECGWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.1.1";
inline constexpr char kGeneralECGWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.1.2";
inline constexpr char kAmbulatoryECGWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.1.3";
inline constexpr char kHemodynamicWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.2.1";
inline constexpr char kCardiacElectrophysiologyWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.3.1";
inline constexpr char kBasicVoiceAudioWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.4.1";
inline constexpr char kGeneralAudioWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.4.2";
inline constexpr char kArterialPulseWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.5.1";
inline constexpr char kRespiratoryWaveformStorage[] = "1.2.840.10008.5.1.4.1.1.9.6.1";
// Presentation states refer to images stored elsewhere and say how to show them; the referenced
// images must be fetched before there is anything to display.
inline constexpr char kGrayscaleSoftcopyPresentationStateStorage[] = "1.2.840.10008.5.1.4.1.1.11.1";
inline constexpr char kColorSoftcopyPresentationStateStorage[] = "1.2.840.10008.5.1.4.1.1.11.2";
inline constexpr char kPseudoColorSoftcopyPresentationStateStorage[] = "1.2.840.10008.5.1.4.1.1.11.3";
inline constexpr char kBlendingSoftcopyPresentationStateStorage[] = "1.2.840.10008.5.1.4.1.1.11.4";
inline constexpr char kXAXRFGrayscaleSoftcopyPresentationStateStorage[] = "1.2.840.10008.5.1.4.1.1.11.5";
inline constexpr char kBasicStructuredDisplayStorage[] = "1.2.840.10008.5.1.4.1.1.131";
inline constexpr char kLensometryMeasurementsStorage[] = "1.2.840.10008.5.1.4.1.1.78.1";
inline constexpr char kAutorefractionMeasurementsStorage[] = "1.2.840.10008.5.1.4.1.1.78.2";
inline constexpr char kKeratometryMeasurementsStorage[] = "1.2.840.10008.5.1.4.1.1.78.3";
inline constexpr char kSubjectiveRefractionMeasurementsStorage[] = "1.2.840.10008.5.1.4.1.1.78.4";
inline constexpr char kVisualAcuityMeasurementsStorage[] = "1.2.840.10008.5.1.4.1.1.78.5";
inline constexpr char kBasicTextSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.11";
inline constexpr char kEnhancedSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.22";
inline constexpr char kComprehensiveSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.33";
inline constexpr char kMammographyCADSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.50";
inline constexpr char kChestCADSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.65";
inline constexpr char kXRayRadiationDoseSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.67";
inline constexpr char kColonCADSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.69";
// 68 follows 69 here, and 59 and 40 come later still: the list is not in numeric order, so a
// binary search over a table copied from it would fail.
inline constexpr char kRadiopharmaceuticalRadiationDoseSRStorage[] = "1.2.840.10008.5.1.4.1.1.88.68";
// Encoded as a structured report, yet it has a kind of its own, 5, in SOPClassInfo.
inline constexpr char kKeyObjectSelectionDocumentStorage[] = "1.2.840.10008.5.1.4.1.1.88.59";
inline constexpr char kProcedureLogStorage[] = "1.2.840.10008.5.1.4.1.1.88.40";
inline constexpr char kEncapsulatedPDFStorage[] = "1.2.840.10008.5.1.4.1.1.104.1";
inline constexpr char kRTImageStorage[] = "1.2.840.10008.5.1.4.1.1.481.1";
inline constexpr char kRTDoseStorage[] = "1.2.840.10008.5.1.4.1.1.481.2";
inline constexpr char kRTStructureSetStorage[] = "1.2.840.10008.5.1.4.1.1.481.3";
inline constexpr char kRTBeamsTreatmentRecordStorage[] = "1.2.840.10008.5.1.4.1.1.481.4";
inline constexpr char kRTPlanStorage[] = "1.2.840.10008.5.1.4.1.1.481.5";
inline constexpr char kRTBrachyTreatmentRecordStorage[] = "1.2.840.10008.5.1.4.1.1.481.6";
inline constexpr char kRTTreatmentSummaryRecordStorage[] = "1.2.840.10008.5.1.4.1.1.481.7";
inline constexpr char kRTIonPlanStorage[] = "1.2.840.10008.5.1.4.1.1.481.8";
inline constexpr char kRTIonBeamsTreatmentRecordStorage[] = "1.2.840.10008.5.1.4.1.1.481.9";
inline constexpr char kRawDataStorage[] = "1.2.840.10008.5.1.4.1.1.66";

// Query and worklist models, and the application context of an association.
inline constexpr char kDICOMApplicationContext[] = "1.2.840.10008.3.1.1.1";
// In the three query/retrieve UIDs the last number is the operation, 1 for find and 2 for move,
// and the one before it the root, 1 for patient and 2 for study.
inline constexpr char kPatientRootQueryRetrieveInformationModelFind[] = "1.2.840.10008.5.1.4.1.2.1.1";
inline constexpr char kStudyRootQueryRetrieveInformationModelFind[] = "1.2.840.10008.5.1.4.1.2.2.1";
inline constexpr char kStudyRootQueryRetrieveInformationModelMove[] = "1.2.840.10008.5.1.4.1.2.2.2";
// Does not follow that pattern: the UID ends at 31, with no separate number for the operation.
inline constexpr char kModalityWorklistInformationModelFind[] = "1.2.840.10008.5.1.4.31";

} // namespace uids
