#pragma once

/// The 62 attribute texts of an image record (ImageInfo). Items WindowWidth to ImagePosition
/// are also the items the attribute header (ImageHeader) parses into numbers. FieldN
/// attributes carry a field of the server's image row that no code interprets.
enum class ImageAttribute : int {
    SopInstanceUid = 0,
    SopClassUid = 1,
    ExamId = 2,
    InstanceNumber = 3,
    FrameNumber = 4,
    DiscNumber = 5,
    DiscSide = 6,
    CompressionCode = 7, ///< server compression: "1", "2", anything else 0
    WindowWidth = 8,
    WindowCenter = 9,
    WindowScale = 10, ///< rescale slope; also scales a window that arrived before it
    RescaleOffset = 11,
    ImageKey = 12, ///< groups images of a server series
    Magnification = 13,
    PixelSpacingColumn = 14,
    PixelSpacingRow = 15,
    ImageTime = 16,
    SliceLocation = 17,
    SliceThickness = 18,
    PatientOrientation = 19,
    ImageOrientation = 20,
    ImagePosition = 21,
    ImageComments = 22,
    ScanOptions = 23,
    ScanningSequence = 24,
    RepetitionTime = 25,
    EchoTime = 26,
    FlipAngle = 27,
    ImageType = 28,
    NumberOfFrames = 29,
    HasImageMarker = 30, ///< "0": the server holds no image
    TransferSyntaxUid = 31,
    Field32 = 32,
    ServerPath = 33,
    Field34 = 34,
    ViewPosition = 35,
    Laterality = 36,
    ViewModifier = 37,
    DiffusionBValue = 38,
    OtherPatientIds = 39,
    StudyDescription = 40,
    InstanceCreationDateTime = 41,
    SeriesInstanceUid = 42,
    SeriesNumber = 43,
    BodyPartExamined = 44,
    Modality = 45,
    ProtocolName = 46,
    SeriesDescription = 47,
    SeriesDate = 48,
    SeriesTime = 49,
    SeriesTimeDisplay = 50,
    DocumentDate = 51,
    DocumentTime = 52,
    CompleteFlag = 53,
    CompleteDescription = 54,
    ConceptCode = 55,
    ConceptName = 56,
    AcquisitionNumber = 57,
    AcquisitionTime = 58,
    Field59 = 59,
    Field60 = 60,
    Field61 = 61,
};

/// The attribute's index in the record.
constexpr int attributeIndex(ImageAttribute attribute) {
    return static_cast<int>(attribute);
}
