/*
 * Indexes the DICOM files of the data folder in the database and hands out their bytes, headers,
 * frames and field rows. The lookups first call refresh, which reads new or changed files into the
 * tables, and then answer from ImageFile with a StoredImage. The caller passes that StoredImage
 * back to get the content, so a lookup comes first. Headers, converted copies and JPEG renditions
 * are made on first demand, kept in the cache folder and reused while they exist.
 */
#include "DicomStore.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>

#include "Database.h"

// POSIX leaves it to the program to declare this; runProgram passes it on so that the child gets
// the same environment, PATH included.
extern char** environ;

namespace zub {

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes as they are. A file that can't be opened throws, while an empty one
// gives an empty string.
std::string dicomStoreReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The array form returns all values of a tag joined by "\", which seriesImageRow relies on to
// split the pixel spacing. A missing tag gives "", so callers can't tell it from an empty one.
std::string tagText(DcmItem& set, const DcmTagKey& tag) {
    OFString value;
    if (set.findAndGetOFStringArray(tag, value).bad())
        return {};
    return value.c_str();
}

void load(DcmFileFormat& file, const std::string& path) {
    if (file.loadFile(path.c_str()).bad())
        throw std::runtime_error("cannot read DICOM file " + path);
}

// Reads the current row by position, so these numbers must follow the column order of
// kImageColumns.
StoredImage imageOf(Statement& statement) {
    StoredImage image;
    image.sopUid = statement.text(0);
    image.studyUid = statement.text(1);
    image.seriesUid = statement.text(2);
    image.path = statement.text(3);
    image.anyPath = statement.text(4);
    image.compression = statement.text(5);
    image.frames = static_cast<int>(statement.integer(6));
    return image;
}

// Ends with a space because each query appends its WHERE directly.
constexpr const char* kImageColumns =
    "SELECT SOP_Instance_UID, Study_Instance_UID, Series_Instance_UID, Path, Any_Path, Compression, Frames "
    "FROM ImageFile ";

} // namespace

// Runs a program found through PATH and waits for it; true only for a normal exit with status 0,
// so a crash or a kill counts as failure. No shell is involved, so a path with spaces stays one
// argument. argv must hold at least the program name.
bool runProgram(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    // The pointers point into argv's strings, so argv must stay unchanged until the spawn; the
    // list needs a closing null.
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return false;
    int status = 0;
    // A signal can interrupt the wait while the child still runs, so only other errors give up.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Members are initialised in the order of their declaration, so m_dataFolder must be declared
// before the two folders built from it. The data folder must end in "/", as names are appended
// directly.
DicomStore::DicomStore(Database& database, std::string dataFolder)
    : m_database(database), m_dataFolder(std::move(dataFolder)), m_dicomFolder(m_dataFolder + "dicom/"),
      m_cacheFolder(m_dataFolder + "cache/") {
    m_database.exec("CREATE TABLE IF NOT EXISTS ImageFile (SOP_Instance_UID TEXT PRIMARY KEY, "
                    "Study_Instance_UID TEXT, Series_Instance_UID TEXT, Path TEXT, Any_Path TEXT DEFAULT '', "
                    "Compression TEXT DEFAULT '0', Frames INTEGER DEFAULT 1, Instance INTEGER DEFAULT 0)");
}

// Walks the whole DICOM folder but parses only files whose path is new or whose modification time
// differs from the one in m_seen. A missing folder leaves the tables as they are.
void DicomStore::refresh() {
    std::error_code error;
    if (!fs::is_directory(m_dicomFolder, error))
        return;
    for (const auto& entry : fs::recursive_directory_iterator(m_dicomFolder, error)) {
        if (!entry.is_regular_file(error))
            continue;
        const std::string path = entry.path().string();
        const long long time = entry.last_write_time(error).time_since_epoch().count();
        const auto seen = m_seen.find(path);
        if (seen != m_seen.end() && seen->second == time)
            continue;
        // Noted before the read, so a file that fails to parse is not tried again until its time
        // changes.
        m_seen[path] = time;
        try {
            readFile(path);
        } catch (const std::exception&) {
            // Not a DICOM file (annotations, look-up tables and the like live beside them).
        }
    }
}

// Enters one file in the study, series and image tables and in ImageFile. The Study Instance UID
// also serves as Exam_ID, which ties the rows together. A file lacking any of the three UIDs is
// skipped before anything is written.
void DicomStore::readFile(const std::string& path) {
    DcmFileFormat file;
    load(file, path);
    DcmDataset& set = *file.getDataset();
    const std::string study = tagText(set, DCM_StudyInstanceUID);
    const std::string series = tagText(set, DCM_SeriesInstanceUID);
    const std::string sop = tagText(set, DCM_SOPInstanceUID);
    if (study.empty() || series.empty() || sop.empty())
        return;
    const std::string patient = tagText(set, DCM_PatientID);
    const std::string frames = tagText(set, DCM_NumberOfFrames);
    // With OR IGNORE, a row that would break a unique key is dropped and the existing one stays,
    // so values already in the table are not overwritten from the file.
    m_database.run(
        "INSERT OR IGNORE INTO PatientInfo (Patient_ID, Patient_Name, Patient_Sex, Patient_Birth_Date) "
        "VALUES (?, ?, ?, ?)",
        {patient, tagText(set, DCM_PatientName), tagText(set, DCM_PatientSex),
         tagText(set, DCM_PatientBirthDate)});
    m_database.run("INSERT OR IGNORE INTO BaseInfo (Exam_ID, Patient_ID, Accession_Number) VALUES (?, ?, ?)",
                   {study, patient, tagText(set, DCM_AccessionNumber)});
    m_database.run(
        "INSERT OR IGNORE INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_ID, Study_Date, Study_Time, "
        "Modality, Body_Part_Examined) VALUES (?, ?, ?, ?, ?, ?, ?)",
        {study, study, tagText(set, DCM_StudyID), tagText(set, DCM_StudyDate), tagText(set, DCM_StudyTime),
         tagText(set, DCM_Modality), tagText(set, DCM_BodyPartExamined)});
    // The series UID is bound twice, once as a value and once for the NOT EXISTS test, so a second
    // image of the same series adds no second row.
    m_database.run(
        "INSERT INTO SeriesInfo (Exam_ID, Series_Instance_UID, Series_Number, Modality, BUI) "
        "SELECT ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM SeriesInfo WHERE Series_Instance_UID = ?)",
        {study, series, tagText(set, DCM_SeriesNumber), tagText(set, DCM_Modality),
         tagText(set, DCM_BodyPartExamined), series});
    m_database.run("INSERT INTO ImageInfo (Exam_ID, Series_Instance_UID, SOP_Instance_UID) SELECT ?, ?, ? "
                   "WHERE NOT EXISTS (SELECT 1 FROM ImageInfo WHERE SOP_Instance_UID = ?)",
                   {study, series, sop, sop});
    const std::string instance = tagText(set, DCM_InstanceNumber);
    // A known image gets its new path, frame count and instance number, but the update leaves out
    // Any_Path and Compression, so values set for them survive a re-read. A new image starts with
    // the table's defaults, '' and '0'. Without the tags, Frames is 1 and Instance 0.
    m_database.run(
        "INSERT INTO ImageFile (SOP_Instance_UID, Study_Instance_UID, Series_Instance_UID, Path, Frames, "
        "Instance) VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT(SOP_Instance_UID) DO UPDATE SET "
        "Study_Instance_UID = excluded.Study_Instance_UID, Series_Instance_UID = "
        "excluded.Series_Instance_UID, "
        "Path = excluded.Path, Frames = excluded.Frames, Instance = excluded.Instance",
        {sop, study, series, path, frames.empty() ? 1LL : std::stoll(frames),
         instance.empty() ? 0LL : std::stoll(instance)});
}

// Both UIDs must match the same row. On false, image is left untouched.
bool DicomStore::find(const std::string& studyUid, const std::string& sopUid, StoredImage& image) {
    refresh();
    auto statement = m_database.prepare(std::string(kImageColumns) +
                                        "WHERE Study_Instance_UID = ? AND SOP_Instance_UID = ?");
    statement->bindAll({studyUid, sopUid});
    if (!statement->step())
        return false;
    image = imageOf(*statement);
    return true;
}

bool DicomStore::findByAnyPath(const std::string& anyPath, StoredImage& image) {
    refresh();
    // The path must name a file inside the DICOM folder, whatever it spells.
    std::error_code error;
    // Resolves links and ".." on both sides, so the comparison below sees real locations; the
    // target itself need not exist.
    const fs::path root = fs::weakly_canonical(m_dicomFolder, error);
    const fs::path target = fs::weakly_canonical(fs::path(m_dicomFolder) / anyPath, error);
    if (anyPath.empty() || fs::path(anyPath).is_absolute() || error)
        return false;
    // Compares whole path components: with a root of /d/dicom, the target /d/dicom2/a differs at
    // "dicom2" and is refused, though its text starts alike. Only a target that begins with every
    // component of the root gets through.
    const auto [rootEnd, unused] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end())
        return false;
    // The lookup uses the text as given, not the resolved path, so it must equal the stored
    // Any_Path exactly.
    auto statement = m_database.prepare(std::string(kImageColumns) + "WHERE Any_Path = ?");
    statement->bind(1, anyPath);
    if (!statement->step())
        return false;
    image = imageOf(*statement);
    return true;
}

// Images come grouped by series. Instance is an integer column, so 10 sorts after 9, and the SOP
// UID settles ties. An unknown study gives an empty list.
std::vector<StoredImage> DicomStore::studyImages(const std::string& studyUid) {
    refresh();
    auto statement = m_database.prepare(
        std::string(kImageColumns) + "WHERE Study_Instance_UID = ? ORDER BY Series_Instance_UID, Instance, "
                                     "SOP_Instance_UID");
    statement->bind(1, studyUid);
    std::vector<StoredImage> images;
    while (statement->step())
        images.push_back(imageOf(*statement));
    return images;
}

std::string DicomStore::wholeFile(const StoredImage& image) const {
    return dicomStoreReadWhole(image.path);
}

// Gives the file without its pixel data. The stripped copy is built once per SOP UID and read from
// the cache afterwards.
std::string DicomStore::header(const StoredImage& image) {
    const std::string cached = cacheFile(image.sopUid + ".header.dcm");
    std::error_code error;
    if (!fs::exists(cached, error)) {
        fs::create_directories(m_cacheFolder, error);
        DcmFileFormat file;
        load(file, image.path);
        DcmDataset& set = *file.getDataset();
        // Saving in the syntax the file was read in keeps the header's encoding the same as the
        // original's.
        const E_TransferSyntax syntax = set.getOriginalXfer();
        // remove only detaches the element and passes ownership to the caller, hence the delete;
        // with no pixel data it deletes null, which does nothing.
        delete set.remove(DCM_PixelData);
        if (file.saveFile(cached.c_str(), syntax).bad())
            throw std::runtime_error("cannot write the header of " + image.sopUid);
    }
    return dicomStoreReadWhole(cached);
}

// Returns the stored bytes of one frame, counted from 0, without decoding. Encapsulated data is
// cut by fragment, native data by a computed offset.
std::string DicomStore::rawFrame(const StoredImage& image, int frame) const {
    DcmFileFormat file;
    load(file, image.path);
    DcmDataset& set = *file.getDataset();
    DcmElement* element = nullptr;
    if (set.findAndGetElement(DCM_PixelData, element).bad() || element == nullptr)
        throw std::runtime_error("no pixel data");
    auto* pixels = static_cast<DcmPixelData*>(element);
    E_TransferSyntax syntax = EXS_Unknown;
    const DcmRepresentationParameter* parameter = nullptr;
    // Asks for the representation as read from the file, which decides between the two ways below.
    pixels->getOriginalRepresentationKey(syntax, parameter);
    DcmPixelSequence* sequence = nullptr;
    if (DcmXfer(syntax).isEncapsulated() &&
        pixels->getEncapsulatedRepresentation(syntax, parameter, sequence).good() && sequence != nullptr) {
        // One fragment per frame; item 0 is the offset table.
        DcmPixelItem* item = nullptr;
        Uint8* data = nullptr;
        // The offset table shifts the fragments by one: frame 0 is item 1, frame 4 is item 5.
        if (sequence->getItem(item, static_cast<unsigned long>(frame) + 1).bad() ||
            item->getUint8Array(data).bad())
            throw std::runtime_error("no such frame");
        return std::string(reinterpret_cast<const char*>(data), item->getLength());
    }
    Uint16 rows = 0, columns = 0, samples = 1, bits = 8;
    set.findAndGetUint16(DCM_Rows, rows);
    set.findAndGetUint16(DCM_Columns, columns);
    set.findAndGetUint16(DCM_SamplesPerPixel, samples);
    set.findAndGetUint16(DCM_BitsAllocated, bits);
    // For 512 x 512 pixels, 1 sample and 16 bits this is 512 * 512 * 1 * 2 = 524288 bytes, so
    // frame 2 starts at 1048576. The size_t in front keeps the product from being worked out in
    // int.
    const std::size_t frameBytes = std::size_t{rows} * columns * samples * (bits / 8);
    Uint8* data = nullptr;
    if (element->getUint8Array(data).bad() || data == nullptr) {
        // Pixel data that gives no byte array is fetched as 16-bit words and read as the bytes
        // those words have in memory.
        Uint16* words = nullptr;
        if (element->getUint16Array(words).bad() || words == nullptr)
            throw std::runtime_error("no native pixel data");
        data = reinterpret_cast<Uint8*>(words);
    }
    const std::size_t start = frameBytes * static_cast<std::size_t>(frame);
    // The last frame must fit completely. A negative frame wraps in the cast above, but it is
    // refused here before start is used.
    if (frame < 0 || start + frameBytes > element->getLength())
        throw std::runtime_error("no such frame");
    return std::string(reinterpret_cast<const char*>(data) + start, frameBytes);
}

// Converts the whole file with a DCMTK tool and returns the path of the result. The tool is part
// of the cached name but the option is not, so each tool must be used with one option only.
std::string DicomStore::compressedCopy(const StoredImage& image, const std::string& tool,
                                       const std::string& option) {
    const std::string target = cacheFile(image.sopUid + "." + tool + ".dcm");
    std::error_code error;
    fs::create_directories(m_cacheFolder, error);
    if (!fs::exists(target, error) && !runProgram({tool, "-q", option, image.path, target}))
        throw std::runtime_error(tool + " failed for " + image.sopUid);
    return target;
}

// Picks the form by the image's compression: "1" gives a JPEG frame, "2" a ready JPEG 2000 file or
// else a JPEG-LS frame, and anything else a JPEG picture made by dcmj2pnm. The thumbnail flag
// matters only for that last form.
std::string DicomStore::rendition(const StoredImage& image, int frame, bool thumbnail) {
    if (image.compression == "1" || image.compression == "2") {
        if (image.compression == "2") {
            const std::string j2k =
                m_dataFolder + "j2k/" + image.sopUid + "." + std::to_string(frame) + ".j2k";
            std::error_code error;
            if (fs::exists(j2k, error))
                return dicomStoreReadWhole(j2k);
        }
        // Only the path changes, so rawFrame reads the converted file and takes the matching
        // fragment from it.
        StoredImage compressed = image;
        compressed.path = image.compression == "1" ? compressedCopy(image, "dcmcjpeg", "+ee")
                                                   : compressedCopy(image, "dcmcjpls", "+el");
        return rawFrame(compressed, frame);
    }
    // Frame number and size are both in the name, so frame 0 of UID 1.2 has 1.2.0.s.jpg as
    // thumbnail and 1.2.0.n.jpg in full size.
    const std::string target =
        cacheFile(image.sopUid + "." + std::to_string(frame) + (thumbnail ? ".s" : ".n") + ".jpg");
    std::error_code error;
    fs::create_directories(m_cacheFolder, error);
    if (!fs::exists(target, error)) {
        // dcmj2pnm counts frames from 1, so frame 0 becomes "+F 1". "+Wm" sets the grey window
        // from the smallest and largest pixel value.
        std::vector<std::string> argv{"dcmj2pnm", "-q", "+oj", "+Wm", "+F", std::to_string(frame + 1)};
        if (thumbnail) {
            // Scales to a width of 128 pixels; the height follows the aspect ratio.
            argv.push_back("+Sxv");
            argv.push_back("128");
        }
        argv.push_back(image.path);
        argv.push_back(target);
        if (!runProgram(argv))
            throw std::runtime_error("no rendition of " + image.sopUid);
    }
    return dicomStoreReadWhole(target);
}

// Builds the row of one image from its file plus the compression, frame count and Any_Path held in
// the StoredImage. Positions are fixed, so a field that isn't set here, or whose tag is missing,
// stays empty and must not be dropped.
std::vector<std::string> DicomStore::seriesImageRow(const StoredImage& image) const {
    DcmFileFormat file;
    load(file, image.path);
    DcmDataset& set = *file.getDataset();
    // Attribute 33 is the highest one used and lands in 13 + 33 = 46, the last field; a higher
    // attribute needs a longer row.
    std::vector<std::string> row(47);
    row[0] = tagText(set, DCM_SeriesInstanceUID);
    row[1] = tagText(set, DCM_SeriesNumber);
    row[2] = tagText(set, DCM_BodyPartExamined);
    row[3] = tagText(set, DCM_Modality);
    // Column 4 stays empty: the client takes the protocol from the image field.
    row[8] = tagText(set, DCM_SeriesDescription);
    row[9] = tagText(set, DCM_SeriesDate);
    row[10] = tagText(set, DCM_SeriesTime);
    row[11] = "1";
    // Fields 13 on are the image attributes 0 on.
    const auto attribute = [&row](int index, const std::string& text) { row[13 + index] = text; };
    attribute(0, image.sopUid);
    attribute(1, tagText(set, DCM_SOPClassUID));
    attribute(2, image.studyUid);
    attribute(3, tagText(set, DCM_InstanceNumber));
    attribute(4, "0");
    attribute(7, image.compression);
    const std::string spacing = tagText(set, DCM_PixelSpacing);
    // DICOM stores the row spacing first, then the column spacing. "0.5\0.25" puts 0.25 in
    // attribute 14 and 0.5 in 15; a value without "\" leaves both empty.
    if (const auto slash = spacing.find('\\'); slash != std::string::npos) {
        attribute(14, spacing.substr(slash + 1));
        attribute(15, spacing.substr(0, slash));
    }
    attribute(16, tagText(set, DCM_ContentTime));
    attribute(17, tagText(set, DCM_SliceLocation));
    attribute(18, tagText(set, DCM_SliceThickness));
    attribute(19, tagText(set, DCM_PatientOrientation));
    attribute(20, tagText(set, DCM_ImageOrientationPatient));
    attribute(21, tagText(set, DCM_ImagePositionPatient));
    attribute(22, tagText(set, DCM_ImageComments));
    attribute(23, tagText(set, DCM_ScanOptions));
    attribute(24, tagText(set, DCM_ScanningSequence));
    attribute(25, tagText(set, DCM_RepetitionTime));
    attribute(26, tagText(set, DCM_EchoTime));
    attribute(27, tagText(set, DCM_FlipAngle));
    attribute(29, std::to_string(image.frames));
    attribute(30, "1");
    attribute(32, tagText(set, DCM_ProtocolName));
    attribute(33, image.anyPath);
    return row;
}

} // namespace zub
