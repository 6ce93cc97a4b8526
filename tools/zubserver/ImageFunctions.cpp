// The image functions: "getImage" (image types S and N as JPEG renditions, D the whole file, G
// the header; the second to fourth letters G, L and P add the header, look-up table and
// annotation records), "getDicomTag", "getDicomRaw", the any-path trio and the series-image
// template. Test controls live in the data folder: <data>/refuse/<sop>.<frame> makes a frame
// fail, "<file>.lut" replaces the identity look-up table, "<base>.<frame>.at5" beside a file is
// its annotation text.
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "DicomStore.h"
#include "RecordStreamWriter.h"
#include "WhereClause.h"
#include "ZubServer.h"

namespace zub {

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened returns false and leaves bytes untouched, while an existing empty
// file returns true with empty bytes.
bool readIfExists(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream out;
    out << in.rdbuf();
    bytes = out.str();
    return true;
}

// Frames count from 0, and a missing or empty position means frame 0. Only digits, and at most six
// of them, get through, so the result is not negative and std::stoi cannot overflow: "12" gives
// 12, while "-1" and "1000000" throw.
int frameOf(const FormRequest& request) {
    const std::string text = request.get("position", "0");
    if (text.empty())
        return 0;
    if (text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        throw std::runtime_error("bad position");
    return std::stoi(text);
}

/// The records the flag letters of an image type ask for.
void addExtraRecords(DicomStore& store, const StoredImage& image, const std::string& type, int frame,
                     RecordStreamWriter& writer) {
    // A letter counts only at its own index: "SGLP" asks for all three records, "SL" for none,
    // because its L stands at index 1 instead of 2. The size test covers types shorter than four
    // letters.
    const auto flag = [&type](std::size_t index, char letter) {
        return type.size() > index && type[index] == letter;
    };
    if (flag(1, 'G'))
        writer.record(RecordStreamWriter::kHeaderData, store.header(image));
    if (flag(2, 'L')) {
        std::string lut;
        // Without a file the table maps each of the 256 byte values to itself. An empty file is
        // not replaced by that table but sent as an empty record.
        if (!readIfExists(image.path + ".lut", lut))
            for (int i = 0; i < 256; ++i)
                lut += static_cast<char>(i);
        writer.record(RecordStreamWriter::kLutData, lut);
    }
    if (flag(3, 'P')) {
        std::string text;
        // The annotation's name drops the image's extension and adds the frame: "a.dcm" with frame
        // 2 gives "a.2.at5". If that file is absent no record is written, unlike the look-up
        // table.
        const fs::path path(image.path);
        if (readIfExists((path.parent_path() / path.stem()).string() + "." + std::to_string(frame) + ".at5",
                         text))
            writer.record(RecordStreamWriter::kAnnotationData, text);
    }
}

// With frames = 1 only frame 0 passes. The error_code overload of exists does not throw on a file
// system error but returns false, which counts as not refused. The data folder has to end with a
// separator, since "refuse/" is appended directly.
void checkFrame(const ZubServer& server, const StoredImage& image, int frame) {
    std::error_code error;
    if (frame >= image.frames ||
        fs::exists(server.options().dataFolder + "refuse/" + image.sopUid + "." + std::to_string(frame),
                   error))
        throw std::runtime_error("frame " + std::to_string(frame) + " is not available");
}

// Holds the one store that all image functions share. A request passes through a route, which
// finds the image, then through answer, which puts one result row around the records the chosen
// body writes.
class ImageFunctions {
public:
    explicit ImageFunctions(ZubServer& server)
        : m_server(server), m_store(server.database(), server.options().dataFolder) {}

    /// Registers every function; each holds the instance, which lives as long as the server.
    static void registerAll(const std::shared_ptr<ImageFunctions>& self) {
        ZubServer& server = self->m_server;
        // Route and body are member pointers: the route decides how the image is found, the body
        // what is written, so header and raw serve both kinds of lookup.
        const auto function = [&server, self](const std::string& name, auto route, Body body) {
            server.addFunction(
                name, [self, route, body](const FormRequest& r) { return ((*self).*route)(r, body); });
        };
        function("getImage", &ImageFunctions::withImage, &ImageFunctions::image);
        function("getDicomTag", &ImageFunctions::withImage, &ImageFunctions::header);
        function("getDicomRaw", &ImageFunctions::withImage, &ImageFunctions::raw);
        function("getAnyPath", &ImageFunctions::withAnyPath, &ImageFunctions::whole);
        function("getAnyDicomTag", &ImageFunctions::withAnyPath, &ImageFunctions::header);
        function("getAnyDicomRaw", &ImageFunctions::withAnyPath, &ImageFunctions::raw);
        // DICOM files put into the data folder show in every study query from then on.
        server.addBeforeTemplates([self] { self->m_store.refresh(); });
        for (const char* file : {"SelectSeriesImage19.sql", "SelectSeriesImage19a.sql"})
            server.addTemplate(
                file, [self](const FormRequest& r, RecordStreamWriter& w) { self->seriesImages(r, w); });
    }

private:
    using Body = void (ImageFunctions::*)(const FormRequest&, const StoredImage&, RecordStreamWriter&);

    // An image the store does not hold gets a regular answer with the file-not-found record,
    // whereas an unavailable frame throws.
    Answer withImage(const FormRequest& request, Body body) {
        StoredImage image;
        if (!m_store.find(request.get("studyIUID"), request.get("sopIUID"), image))
            return m_server.recordAnswer([](RecordStreamWriter& writer) { writer.fileNotFound(); });
        return answer(request, image, body);
    }

    Answer withAnyPath(const FormRequest& request, Body body) {
        StoredImage image;
        if (!m_store.findByAnyPath(request.get("anyPath"), image))
            return m_server.recordAnswer([](RecordStreamWriter& writer) { writer.fileNotFound(); });
        return answer(request, image, body);
    }

    // The lambda captures its arguments by reference, so it must run before this method returns. A
    // body that throws leaves rowEnd and resultEnd unwritten.
    Answer answer(const FormRequest& request, const StoredImage& image, Body body) {
        return m_server.recordAnswer([&](RecordStreamWriter& writer) {
            writer.resultBegin();
            writer.rowBegin();
            (this->*body)(request, image, writer);
            writer.rowEnd();
            writer.resultEnd();
        });
    }

    void image(const FormRequest& request, const StoredImage& image, RecordStreamWriter& writer) {
        const std::string type = request.get("imageType");
        const int frame = frameOf(request);
        // The check applies to whichever type is asked for, so a refused frame also fails D and G,
        // whose main record does not depend on the frame.
        checkFrame(m_server, image, frame);
        // Extra records go out before the main field. Type "GG" therefore sends the header twice,
        // first as kHeaderData and then as kField.
        addExtraRecords(m_store, image, type, frame, writer);
        // The blank stands in for an empty type, which then reaches the default branch and throws
        // instead of being indexed.
        switch (type.empty() ? ' ' : type[0]) {
        case 'S':
        case 'N':
            writer.record(RecordStreamWriter::kField, m_store.rendition(image, frame, type[0] == 'S'));
            break;
        case 'D':
            writer.record(RecordStreamWriter::kField, m_store.wholeFile(image));
            break;
        case 'G':
            writer.record(RecordStreamWriter::kField, m_store.header(image));
            break;
        default:
            throw std::runtime_error("unsupported image type " + type);
        }
    }

    void header(const FormRequest&, const StoredImage& image, RecordStreamWriter& writer) {
        writer.record(RecordStreamWriter::kField, m_store.header(image));
    }

    void whole(const FormRequest&, const StoredImage& image, RecordStreamWriter& writer) {
        writer.record(RecordStreamWriter::kField, m_store.wholeFile(image));
    }

    void raw(const FormRequest& request, const StoredImage& image, RecordStreamWriter& writer) {
        const int frame = frameOf(request);
        checkFrame(m_server, image, frame);
        // The first letter of imageType has no effect here; only the flags at index 1 to 3 add
        // records, and a missing type adds none.
        addExtraRecords(m_store, image, request.get("imageType"), frame, writer);
        writer.record(RecordStreamWriter::kPixelData, m_store.rawFrame(image, frame));
    }

    void seriesImages(const FormRequest& request, RecordStreamWriter& writer) {
        if (m_columns.empty())
            m_columns = WhereClause::studyColumns(m_server.database());
        const WhereClause where(m_columns);
        std::vector<SqlValue> values;
        const std::string condition =
            where.translate(request.get("key"), values) + where.translate(request.get("where"), values);
        // New files have to be in the tables before the query below runs, or their rows would be
        // absent from this answer.
        m_store.refresh();
        auto statement = m_server.database().prepare(
            "SELECT ImageFile.Study_Instance_UID, ImageFile.SOP_Instance_UID FROM ImageFile JOIN StudyInfo "
            "ON "
            "StudyInfo.Study_Instance_UID = ImageFile.Study_Instance_UID WHERE 1=1" +
            condition +
            " ORDER BY ImageFile.Series_Instance_UID, ImageFile.Instance, ImageFile.SOP_Instance_UID");
        statement->bindAll(values);
        writer.resultBegin();
        while (statement->step()) {
            StoredImage image;
            // A table row whose image the store cannot find is left out entirely, so the client
            // does not get an empty row.
            if (!m_store.find(statement->text(0), statement->text(1), image))
                continue;
            writer.rowBegin();
            for (const std::string& field : m_store.seriesImageRow(image))
                writer.field(field);
            writer.rowEnd();
        }
        writer.resultEnd();
    }

    ZubServer& m_server;
    DicomStore m_store;
    std::map<std::string, std::string> m_columns;
};

} // namespace

void registerImageFunctions(ZubServer& server) {
    ImageFunctions::registerAll(std::make_shared<ImageFunctions>(server));
}

} // namespace zub
