// The media start-up on a large disc: our openDirFile (the DICOMDIR read, every image file
// looked up and "index.kyx" written) against DCMTK reading the same DICOMDIR with
// DcmFileFormat::loadFile, walking its records for the same elements with findAndGetOFString
// and stat-ing each file, in one run. The DICOMDIR (200 studies of 100 images) and its empty
// image files are written by DCMTK at start-up into a scratch folder.
#include <benchmark/benchmark.h>

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/support/SyntheticCt.h"
#include "shell/KyClientApp.h"

namespace {

// Each study adds one PATIENT, one STUDY and one SERIES record before its 100 IMAGE records, so
// the directory holds 200 * 103 = 20,600 items. kRecords counts only the 20,000 images, since they
// alone name files.
constexpr int kStudies = 200;
constexpr int kImagesPerStudy = 100;
constexpr int kRecords = kStudies * kImagesPerStudy;

// The format must take exactly one int: "ST%06d" with 7 gives "ST000007". A longer result is cut
// to the 31 characters that fit beside the terminator.
std::string number(const char* format, int value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// The sequence owns the new item once it is inserted; the returned pointer is only borrowed, for
// adding further elements, and must not be deleted. With an empty fileId the element is left out
// altogether, as for the records above image level.
DcmItem* addRecord(DcmSequenceOfItems& records, const char* type, const std::string& fileId) {
    auto* item = new DcmItem();
    item->putAndInsertString(DCM_DirectoryRecordType, type);
    if (!fileId.empty()) {
        item->putAndInsertString(DCM_ReferencedFileID, fileId.c_str());
    }
    // Inserting without a position appends, so the order of the calls is the order in the file. No
    // record offsets are set here: what ties an image to its series, study and patient is that it
    // follows them.
    records.insert(item);
    return item;
}

/// The media: "DICOMDIR" and the files it names, "DICOM/STnnnnnn/IMnnnnnn".
struct Media {
    // The order matters: the image files and the DICOMDIR are complete before the environment is
    // changed, and the app starts last.
    Media() : folder("ky-media-bench") {
        DcmFileFormat file;
        DcmDataset* set = file.getDataset();
        set->putAndInsertString(DCM_FileSetID, "BENCH");
        auto* records = new DcmSequenceOfItems(DCM_DirectoryRecordSequence);
        for (int s = 0; s < kStudies; ++s) {
            const std::string study = "1.2.826.0.1.3680043.2.1143.9." + std::to_string(s + 1);
            DcmItem* patient = addRecord(*records, "PATIENT", "");
            patient->putAndInsertString(DCM_PatientID, number("P%06d", s).c_str());
            patient->putAndInsertString(DCM_PatientName, "Bench^Patient");
            DcmItem* studyRecord = addRecord(*records, "STUDY", "");
            studyRecord->putAndInsertString(DCM_StudyInstanceUID, study.c_str());
            studyRecord->putAndInsertString(DCM_StudyDate, "20190401");
            studyRecord->putAndInsertString(DCM_StudyTime, "101010");
            studyRecord->putAndInsertString(DCM_AccessionNumber, number("A%06d", s).c_str());
            studyRecord->putAndInsertString(DCM_StudyID, "1");
            studyRecord->putAndInsertString(DCM_StudyDescription, "Head");
            DcmItem* series = addRecord(*records, "SERIES", "");
            series->putAndInsertString(DCM_SeriesInstanceUID, (study + ".1").c_str());
            series->putAndInsertString(DCM_Modality, "CT");
            series->putAndInsertString(DCM_SeriesNumber, "1");
            const std::string studyFolder = number("ST%06d", s);
            // The folder has to exist first, because an ofstream creates a file but not the
            // folders above it.
            std::filesystem::create_directories(folder.path() + "DICOM/" + studyFolder);
            for (int i = 0; i < kImagesPerStudy; ++i) {
                const std::string name = number("IM%06d", i);
                // The temporary stream creates the file and closes it within this statement. Zero
                // bytes are enough for the DCMTK walk, which only stats the path.
                std::ofstream(folder.path() + "DICOM/" + studyFolder + "/" + name);
                // A file ID separates its components with backslashes, as in
                // DICOM\ST000000\IM000000, whereas the file just created uses slashes; the walk
                // has to convert them.
                DcmItem* image = addRecord(*records, "IMAGE", "DICOM\\" + studyFolder + "\\" + name);
                image->putAndInsertString(DCM_ReferencedSOPClassUIDInFile, UID_CTImageStorage);
                image->putAndInsertString(DCM_ReferencedSOPInstanceUIDInFile,
                                          (study + ".1." + std::to_string(i + 1)).c_str());
                image->putAndInsertString(DCM_InstanceNumber, std::to_string(i + 1).c_str());
                image->putAndInsertString(DCM_ImagePositionPatient, "0\\0\\5");
                image->putAndInsertString(DCM_SliceLocation, "5");
            }
        }
        // From here the data set owns the sequence, and through it all the records, so nothing is
        // deleted by hand.
        set->insert(records);
        dicomDir = folder.path() + "DICOMDIR";
        // The data set carries no SOP class UID of its own, so the file header is told here that
        // this is a media directory.
        file.getMetaInfo()->putAndInsertString(DCM_MediaStorageSOPClassUID, UID_MediaStorageDirectoryStorage);
        if (file.saveFile(dicomDir.c_str(), EXS_LittleEndianExplicit).bad()) {
            std::abort();
        }
        // The client's program folder, its settings and its output.
        std::ofstream(folder.path() + "KyLocal.ini") << "[LOG]\nLOG_OUTPUT_LEVEL=3\n";
        // Set before the app is constructed, so that whatever it reads from these variables while
        // starting leads to the scratch folder. The 1 replaces a value inherited from the shell.
        setenv("KY_HOME", folder.path().c_str(), 1);
        setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        app = std::make_unique<KyClientApp>();
        // The qualified name calls the KyApp version of InitInstance even if the derived class
        // overrides it. The tag dictionary is loaded only after that has succeeded.
        if (!app->KyApp::InitInstance() || !app->loadTagDic(132)) {
            std::abort();
        }
    }

    // Declared first so that it is destroyed last: the app goes before the folder it works in is
    // removed.
    kybench::ScratchFolder folder;
    std::string dicomDir;
    std::unique_ptr<KyClientApp> app;
};

// Built on the first call and then shared by both benchmarks, including repeated calls of one
// benchmark while the library settles its iteration count. Both call it ahead of their loops,
// which keeps the building out of the measured time.
Media& media() {
    static Media made;
    return made;
}

// The same app opens the same directory in every iteration, and exactly one viewer file is
// expected each time, so a list that grew from one opening to the next would be reported as an
// error.
void BM_Ours_OpenDirFile(benchmark::State& state) {
    Media& m = media();
    for (auto _ : state) {
        if (!m.app->openDirFile(m.dicomDir) || m.app->getViewerFiles().size() != 1) {
            state.SkipWithError("no index");
        }
    }
    // Items are images, not directory records, in both benchmarks, which makes their items per
    // second comparable.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

/// The elements our walk reads of each record kind.
const DcmTagKey kStudyKeys[] = {DCM_PatientID,
                                DCM_PatientName,
                                DCM_PatientSex,
                                DCM_PatientBirthDate,
                                DCM_PatientAge,
                                DCM_StudyInstanceUID,
                                DCM_StudyDate,
                                DCM_StudyTime,
                                DCM_AccessionNumber,
                                DCM_StudyID,
                                DCM_RequestingService,
                                DCM_RequestingPhysician,
                                DCM_ManufacturerModelName,
                                DCM_PatientSize,
                                DCM_PatientWeight,
                                DCM_InstitutionName,
                                DCM_InstitutionalDepartmentName,
                                DCM_RETIRED_OtherPatientIDs,
                                DCM_PatientComments,
                                DCM_StudyDescription,
                                DCM_Manufacturer,
                                DCM_SoftwareVersions,
                                DCM_StationName,
                                DCM_BodyPartExamined,
                                DCM_Modality,
                                DCM_ModalitiesInStudy};
// An IMAGE record written above holds only five of these 26 elements; the other lookups search the
// record and find nothing, and that cost is part of the measurement. With 20,000 images this makes
// 520,000 lookups per iteration.
const DcmTagKey kImageKeys[] = {DCM_SeriesInstanceUID,
                                DCM_SeriesNumber,
                                DCM_BodyPartExamined,
                                DCM_Modality,
                                DCM_ProtocolName,
                                DCM_SeriesDescription,
                                DCM_SOPClassUID,
                                DCM_SOPInstanceUID,
                                DCM_ReferencedSOPClassUIDInFile,
                                DCM_ReferencedSOPInstanceUIDInFile,
                                DCM_InstanceNumber,
                                DCM_ScanOptions,
                                DCM_SliceThickness,
                                DCM_PatientOrientation,
                                DCM_ImagePositionPatient,
                                DCM_RETIRED_ImageOrientation,
                                DCM_ImageOrientationPatient,
                                DCM_RepetitionTime,
                                DCM_EchoTime,
                                DCM_ScanningSequence,
                                DCM_FlipAngle,
                                DCM_SliceLocation,
                                DCM_ContentTime,
                                DCM_ImageComments,
                                DCM_StudyDescription,
                                DCM_NumberOfFrames};

// The file object lives inside the loop, so each iteration parses the DICOMDIR afresh and also
// pays for freeing the records.
void BM_Dcmtk_LoadWalkStat(benchmark::State& state) {
    Media& m = media();
    for (auto _ : state) {
        DcmFileFormat file;
        if (file.loadFile(m.dicomDir.c_str()).bad()) {
            state.SkipWithError("read failed");
        }
        // Stays null when the sequence is absent; the walk then visits nothing, and the count
        // check below reports it.
        DcmSequenceOfItems* records = nullptr;
        file.getDataset()->findAndGetSequence(DCM_DirectoryRecordSequence, records);
        std::size_t found = 0;
        OFString value;
        // getItem(i) walks the list from its head each time: step through it instead.
        for (DcmObject* next = records != nullptr ? records->nextInContainer(nullptr) : nullptr;
             next != nullptr; next = records->nextInContainer(next)) {
            auto* record = static_cast<DcmItem*>(next);
            OFString type;
            OFString fileId;
            record->findAndGetOFStringArray(DCM_DirectoryRecordType, type);
            // A backslash also separates the values of an element, and findAndGetOFString returns
            // only the first one, here "DICOM". The array form returns the whole file ID.
            record->findAndGetOFStringArray(DCM_ReferencedFileID, fileId);
            if (type == "STUDY") {
                for (const DcmTagKey& key : kStudyKeys) {
                    // The value is overwritten by the next lookup and never used: only the work of
                    // fetching it counts.
                    record->findAndGetOFString(key, value);
                }
            } else if (type == "IMAGE") {
                for (const DcmTagKey& key : kImageKeys) {
                    record->findAndGetOFString(key, value);
                }
                // The folder path already ends in a slash, so the file ID can be appended
                // directly; the loop below then turns DICOM\ST000000\IM000000 into
                // DICOM/ST000000/IM000000.
                std::string path = m.folder.path() + fileId.c_str();
                for (char& c : path) {
                    c = c == '\\' ? '/' : c;
                }
                struct stat status {};
                found += ::stat(path.c_str(), &status) == 0 ? 1 : 0;
            }
        }
        // Every image must have been found on disk, all 20,000, so a walk that skipped records
        // cannot pass as a fast one.
        if (found != static_cast<std::size_t>(kRecords)) {
            state.SkipWithError("files missing");
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

} // namespace

// Each benchmark is repeated until it has at least two seconds of measured time, so that a slow
// single opening does not decide the result.
BENCHMARK(BM_Ours_OpenDirFile)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Dcmtk_LoadWalkStat)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
