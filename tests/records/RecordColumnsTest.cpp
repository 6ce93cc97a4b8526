// Ties the column and attribute names to the keys of the column tables and to their positions,
// so that a renumbered name, a name on the wrong column or a keyed row without a name fails.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "records/image/ImageAttribute.h"
#include "records/study/ImageInfo.h"
#include "records/study/SeriesInfo.h"
#include "records/study/StudyInfo.h"

namespace {

// Pairs a column with the table keys expected to show it. It is a template so that study and
// series columns can share one checker, and the place of an entry in its list stands for the
// column's number.
template <typename Column> struct Named {
    Column column;
    /// Keys of the column-table rows that show the column; empty for an unkeyed column.
    std::vector<std::string> keys;
};

/// Every entry in record order without a gap, and each key's rows in the table on that column;
/// every keyed row of the table with a record column is named here.
template <typename Column>
void expectTiedToTable(const std::vector<Named<Column>>& names, const ListColumn* table,
                       unsigned columnCount) {
    // A list of the wrong length would make the position checks below report one shifted entry
    // after another, so the helper stops here. ASSERT_EQ leaves just this function, and the
    // calling test carries on with its next statement.
    ASSERT_EQ(names.size(), columnCount);
    // Collects the keys met in the forward pass so that the reverse pass can find rows nobody has
    // named.
    std::set<std::string> named;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The list index is the expected number. If two neighbours such as ExamId (0) and
        // PatientId (1) were swapped in the enum, both entries would fail here, even where a
        // column has no key to check against the table.
        EXPECT_EQ(columnIndex(names[i].column), static_cast<int>(i)) << "entry " << i;
        for (const std::string& key : names[i].keys) {
            named.insert(key);
            bool seen = false;
            // The table carries no length, so the walk relies on its closing row with a null key.
            for (const ListColumn* row = table; row->key; ++row) {
                // One side is a std::string, so the texts are compared and not the addresses of
                // two literals.
                if (row->key != key)
                    continue;
                // The loop goes on after a hit because a key may have more than one row, and each
                // of those rows has to point at the same column.
                seen = true;
                EXPECT_EQ(row->column, columnIndex(names[i].column)) << key;
            }
            // Without this check a misspelled or removed key would pass unnoticed, since the loop
            // above would then compare nothing.
            EXPECT_TRUE(seen) << key << " has no row";
        }
    }
    // The reverse pass catches a row that was added to the table without being entered in the
    // list, which the forward pass cannot see.
    for (const ListColumn* row = table; row->key; ++row) {
        // Rows marked with kListDrawnColumn point at no record column, so there is no enumerator
        // to tie them to and they are left out.
        if (row->column != kListDrawnColumn) {
            EXPECT_TRUE(named.count(row->key)) << row->key << " has no name";
        }
    }
}

// The list must follow the numbering of the enum, so a new column goes in at its number and not
// next to related ones. Several values appear twice: the received form has no key, and a later
// column carries the key instead. BirthDateReceived sits at 9 with none, while Birthday at 115 has
// "BIRTHDAY". AccessionNo is the one entry with two keys, both of which must lead to column 2.
// Numbered names such as Field48 stand at that very index, which helps when counting.
TEST(RecordColumns, StudyColumnsMatchTheirKeys) {
    using enum StudyColumn;
    // clang-format off
    const std::vector<Named<StudyColumn>> names = {
        {ExamId, {"EXAM_ID"}}, {PatientId, {"PATIENT_ID"}}, {AccessionNo, {"ACCESSION_NO", "ACCESSION_NUM"}},
        {StudyId, {"STUDY_ID"}}, {Name, {"NAME"}}, {Kana, {"KANA"}}, {Alphabet, {"ALPHABET"}},
        {NameUnicode, {"NAME_UNICODE"}}, {Sex, {"SEX"}}, {BirthDateReceived, {}},
        {PatientComment, {"PATIENT_COMMENT"}}, {AgeReceived, {}}, {StudyIuid, {"STUDY_IUID"}},
        {StudyDateReceived, {}}, {StudyTimeReceived, {}}, {RequestingService, {"REQUESTING_SERVICE"}},
        {RequestingPhysician, {"REQUESTING_PHYSICIAN"}}, {ReferringPhysician, {"REFERRING_PHYSICIAN"}},
        {ReadingPhysician1, {}}, {ReadingPhysician2, {}}, {ReadingPhysician3, {}}, {ReadingPhysician4, {}},
        {ReadingPhysician5, {}}, {ReadingPhysician6, {}}, {ReadingPhysician7, {}},
        {PerformingPhysician1, {}}, {PerformingPhysician2, {}}, {ModalityReceived, {}}, {Bui, {"BUI"}},
        {CommentText, {}}, {Comment2, {"COMMENT2"}}, {HeightReceived, {}}, {WeightReceived, {}},
        {InstitutionNameReceived, {}}, {Department, {"DEPARTMENT"}}, {OperatorName, {"OPERATOR_NAME"}},
        {OtherId, {"OTHER_ID"}}, {StationName, {"STATION_NAME"}}, {OrderComment, {"ORDER_COMMENT"}},
        {AeTitleReceived, {}}, {ServerName, {"SERVER_NAME"}}, {Manufacture, {"MANUFACTURE"}},
        {SoftwareVersion, {"SOFTWAREVERSION"}}, {DeviceName, {"DEVICE_NAME"}}, {CreateDate, {"CREATE_DATE"}},
        {EntryDateText, {}}, {SeriesCount, {"SERIES_COUNT"}}, {ImageCount, {"IMAGE_COUNT"}}, {Field48, {}},
        {Field49, {}}, {Impression, {"IMPRESSION"}}, {Report, {"REPORT"}}, {Diagnosis, {"DIAGNOSIS"}},
        {ReportStatus, {"REPORT_STATUS"}}, {ReportAuthor, {"REPORT_AUTHOR"}}, {ReportDate, {"REPORT_DATE"}},
        {HeightPreferred, {}}, {WeightPreferred, {}}, {ExtendedComment, {}}, {DecayCorrection, {}},
        {RadiopharmaceuticalStartTime, {}}, {Measure61, {}}, {RadionuclideTotalDose, {}},
        {RadionuclideHalfLife, {}}, {Field64, {}}, {FatDiagnosis, {"FAT_DIAGNOSIS"}}, {FatAuthor, {"FAT_AUTHOR"}},
        {ReadJudge, {"READ_JUDGE"}}, {ReadDescription, {"READ_DESCRIPTION"}}, {ReadUser, {"READ_USER"}},
        {RequestStatusCode, {}}, {RequestPhysician, {"REQUEST_PHYSICIAN"}},
        {RequestDescription, {"REQUEST_DESCRIPTION"}}, {AttachCount, {"ATTACH_COUNT"}}, {AntCount, {"ANT_COUNT"}},
        {GroupId, {"GROUP_ID"}}, {ReportNumber, {}}, {StudyDescription, {"STUDY_DESCRIPTION"}},
        {Comment3, {"COMMENT3"}}, {Comment4, {"COMMENT4"}}, {Comment5, {"COMMENT5"}}, {Comment6, {"COMMENT6"}},
        {Comment7, {"COMMENT7"}}, {Comment8, {"COMMENT8"}}, {Comment9, {"COMMENT9"}}, {Comment10, {"COMMENT10"}},
        {SopExistsCode, {}}, {BodyPartGroupMask, {}}, {Field88, {}}, {ImageCountStored, {}}, {Field90, {}},
        {CheckupLocker, {"CHECKUP_LOCKER"}}, {CheckupOwner, {"CHECKUP_OWNER"}}, {Field93, {}}, {Field94, {}},
        {CheckupPacsState, {"CHECKUP_PACSSTATE"}}, {OrderImageCount, {"ORDER_IMAGECOUNT"}},
        {OrderFrameCount, {"ORDER_FRAMECOUNT"}}, {OrderBodyPart, {"ORDER_BODYPART"}}, {OrderRoom, {"ORDER_ROOM"}},
        {Reserve1, {"RESERVE1"}}, {Reserve2, {"RESERVE2"}}, {Reserve3, {"RESERVE3"}}, {Reserve4, {"RESERVE4"}},
        {Reserve5, {"RESERVE5"}}, {VeltoMarker, {"VELTO_MARKER"}}, {VeltoVisit, {"VELTO_VISIT"}},
        {VeltoCycle, {"VELTO_CYCLE"}}, {VeltoRecist, {"VELTO_RECIST"}}, {VeltoWho, {"VELTO_WHO"}},
        {VeltoComment, {"VELTO_COMMENT"}}, {VeltoDate, {"VELTO_DATE"}}, {ViewName, {"VIEW_NAME"}},
        {SecondViewName, {}}, {Comment1, {"COMMENT1"}}, {Birthday, {"BIRTHDAY"}}, {Age, {"AGE"}},
        {StudyDate, {"STUDY_DATE"}}, {StudyTime, {"STUDY_TIME"}}, {StudyDateTime, {"STUDY_DATETIME"}},
        {Modality, {"MODALITY"}}, {Height, {"HEIGHT"}}, {Weight, {"WEIGHT"}}, {RequestStatus, {"REQUEST_STATUS"}},
        {AeTitle, {"AETITLE"}}, {InstitutionName, {"INSTITUTION_NAME"}},
        {ReadingPhysician, {"READING_PHYSICIAN"}}, {PerformingPhysician, {"PERFORMING_PHYSICIAN"}},
        {Bmi, {"BMI"}}, {Entry, {"ENTRY"}}, {SceneStatus, {"SCENE_STATUS"}}, {Field131, {}}, {Field132, {}},
        {AgeToday, {}}, {SopExistsStatus, {"SOP_EXISTS_STATUS"}}, {BodyPartGroup, {"BODY_PART_GROUP"}},
        {KyReportStatus, {"KYREPORT_STATUS"}}, {Field137, {}}, {KyReportImportance, {"KYREPORT_IMPORTANCE"}},
        {KyReportInspection, {"KYREPORT_INSPECTION"}}, {ModalitiesInStudy, {"MODALITIES_IN_STUDY"}},
    };
    // clang-format on
    expectTiedToTable(names, StudyInfo::getColumnTable(), StudyInfo::kColumnCount);
}

// One list serves both tables, because the full and the compact table number their columns by the
// same enum and differ just in the rows they show.
TEST(RecordColumns, SeriesColumnsMatchTheKeysOfBothTables) {
    using enum SeriesColumn;
    // The 23 entries run from 0 to 22. The three display columns at the end, 20 to 22, have no key
    // of their own here, and neither has SeriesDate at 9, although SeriesTime at 10 does. An empty
    // key list still pins the number of the column.
    const std::vector<Named<SeriesColumn>> names = {
        {SeriesIuid, {"SERIES_IUID"}},
        {SeriesNumber, {"SERIES_NUMBER"}},
        {Bui, {"BUI"}},
        {ModalityReceived, {}},
        {ProtocolName, {"PROTOCOL_NAME"}},
        {Field5, {}},
        {CreateDateTime, {"CREATE_DATETIME"}},
        {UpdateDateTime, {"UPDATE_DATETIME"}},
        {SeriesDescription, {"SERIES_DESCRIPTION"}},
        {SeriesDate, {}},
        {SeriesTime, {"SERIES_TIME"}},
        {HasImageMarker, {}},
        {Field12, {}},
        {Field13, {}},
        {SliceThickness, {"SLICE_THICKNESS"}},
        {ImageCount, {"IMAGE_COUNT"}},
        {Modality, {"MODALITY"}},
        {Field17, {}},
        {SopExistsStatus, {"SOP_EXISTS_STATUS"}},
        {AnnotationMark, {"ANNOTATION_MARK"}},
        {SeriesDateDisplay, {}},
        {SeriesTimeDisplay, {}},
        {SeriesDateTimeDisplay, {}},
    };
    expectTiedToTable(names, SeriesInfo::getColumnTable(), SeriesInfo::kColumnCount);
    // The compact table has no "SERIES_TIME" row; its other rows name the same columns.
    std::vector<Named<SeriesColumn>> compact = names;
    // The keys are emptied but the entry stays. Erasing it would leave 22 entries against a column
    // count of 23 and move every later one up a place, so the length check would fail before any
    // row was compared.
    compact[columnIndex(SeriesTime)].keys.clear();
    // With the key gone from the list, a "SERIES_TIME" row added to the compact table would be
    // reported as having no name.
    expectTiedToTable(compact, SeriesInfo::getCompactColumnTable(), SeriesInfo::kColumnCount);
}

// Image attributes are checked by position alone, with no key table. Inserting a name in the
// middle of the enum would shift every later attribute and make stored values be read under the
// wrong one, so this test has to fail then.
TEST(RecordColumns, ImageAttributesKeepTheirPositions) {
    // The positions are what the server's image rows and the media index line are laid out by.
    using enum ImageAttribute;
    // Counting starts at 0 with SopInstanceUid, so InstanceNumber is 3 and FrameNumber is 4. Names
    // that contain their own number, such as Field32, Field34 and Field59, can be used to check
    // the count by eye.
    const ImageAttribute inOrder[] = {
        SopInstanceUid,
        SopClassUid,
        ExamId,
        InstanceNumber,
        FrameNumber,
        DiscNumber,
        DiscSide,
        CompressionCode,
        WindowWidth,
        WindowCenter,
        WindowScale,
        RescaleOffset,
        ImageKey,
        Magnification,
        PixelSpacingColumn,
        PixelSpacingRow,
        ImageTime,
        SliceLocation,
        SliceThickness,
        PatientOrientation,
        ImageOrientation,
        ImagePosition,
        ImageComments,
        ScanOptions,
        ScanningSequence,
        RepetitionTime,
        EchoTime,
        FlipAngle,
        ImageType,
        NumberOfFrames,
        HasImageMarker,
        TransferSyntaxUid,
        Field32,
        ServerPath,
        Field34,
        ViewPosition,
        Laterality,
        ViewModifier,
        DiffusionBValue,
        OtherPatientIds,
        StudyDescription,
        InstanceCreationDateTime,
        SeriesInstanceUid,
        SeriesNumber,
        BodyPartExamined,
        Modality,
        ProtocolName,
        SeriesDescription,
        SeriesDate,
        SeriesTime,
        SeriesTimeDisplay,
        DocumentDate,
        DocumentTime,
        CompleteFlag,
        CompleteDescription,
        ConceptCode,
        ConceptName,
        AcquisitionNumber,
        AcquisitionTime,
        Field59,
        Field60,
        Field61,
    };
    // The list has 62 entries. Together with the loop below, an equal count means that each number
    // from 0 to 61 is covered exactly once. The cast brings both sides to the same unsigned type.
    ASSERT_EQ(std::size(inOrder), static_cast<std::size_t>(ImageInfo::kAttributeCount));
    for (std::size_t i = 0; i < std::size(inOrder); ++i)
        EXPECT_EQ(attributeIndex(inOrder[i]), static_cast<int>(i)) << "entry " << i;
}

} // namespace
