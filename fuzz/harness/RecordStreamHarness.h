#pragma once

// The checks a record stream from an untrusted server goes through: the tagged records are read
// by every result handler of the image server's answers, and only the reader's own failure may
// come out. The handler that saves an answer writes into a folder of the harness's own and
// must leave there exactly the file the answer makes, or nothing.

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "harness/HarnessFolder.h"
#include "harness/TrickleFile.h"

#include "core/streams/FileZubStream.h"
#include "core/streams/MemZubStream.h"
#include "dicom/CTagDic.h"
#include "dicom/SFDicomFile.h"
#include "records/rows/FatInfo.h"
#include "records/study/ImageInfo.h"
#include "records/study/PatientInfo.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/AnalysisResultHandlers.h"
#include "server/BListResultHandler.h"
#include "server/BodyPartGroupMasterCodeHandler.h"
#include "server/CheckDBExistHandler.h"
#include "server/DicomFileResultHandler.h"
#include "server/FileSaveHandler.h"
#include "server/ImageResultHandler.h"
#include "server/JpegFileResultHandler.h"
#include "server/PatientResultHandler.h"
#include "server/SeriesImageQuery.h"
#include "server/StudyResultHandler.h"
#include "server/ZubHandler.h"

namespace fuzzharness {

/// Takes every record as the result handlers do: fields and texts as text, a part of each binary
/// payload as bytes (the reader skips what a hook leaves).
class RecordingHandler : public ZubHandler {
public:
    void onRowBegin() override { ++m_rows; }
    void onField(ZubStream& stream, std::int32_t length) override { m_text = readText(stream, length); }
    void onHeaderData(ZubStream& stream, std::int32_t length) override { m_text = readText(stream, length); }
    void onLutData(ZubStream& stream, std::int32_t length) override { readSome(stream, length, 4); }
    void onAnnotationData(ZubStream& stream, std::int32_t length) override {
        m_text = readText(stream, length);
    }
    void onPixelData(ZubStream& stream, std::int32_t length) override { readSome(stream, length, 2); }

private:
    void readSome(ZubStream& stream, std::int32_t length, std::int32_t divisor) {
        std::uint8_t buffer[256];
        const std::int32_t wanted = std::min<std::int32_t>(length / divisor, sizeof buffer);
        if (wanted > 0) {
            readBytes(stream, buffer, static_cast<std::size_t>(wanted));
        }
    }

    int m_rows = 0;
    std::string m_text;
};

/// Joins the payloads of the field records, as the saving handler must write them.
class FieldJoiner : public ZubHandler {
public:
    void onFieldBytes(std::string_view bytes) override { joined.append(bytes); }
    std::string joined;
};

/// The payloads of the field records joined, or nothing when the reader refused the answer.
inline std::optional<std::string> joinedFields(ZubStream& stream) {
    FieldJoiner joiner;
    try {
        joiner.parse(stream);
    } catch (const ZubReadException&) {
        return std::nullopt;
    }
    return joiner.joined;
}

/// The built-in tag dictionary, made once.
inline const CTagDic* builtInDictionary() {
    static const CTagDic* dictionary = [] {
        auto* made = new CTagDic();
        made->loadResource(CTagDic::kBuiltInId);
        return made;
    }();
    return dictionary;
}

/// What the result handlers fill, owned for one pass.
struct HandlerTargets {
    StudyInfo study{kSourceImageServer};
    ImageInfo image{&study, false, 0};
    SFDicomFile file{builtInDictionary()};
    StudyInfoList studies{true};
    PatientInfoList patients{true};
    std::vector<std::string> texts;
    std::vector<PatientRefInfo*> links;
    std::vector<FatInfo*> fats;
    std::vector<std::pair<std::int32_t, std::string>> bodyParts;
    ~HandlerTargets() {
        for (PatientRefInfo* link : links) {
            delete link;
        }
        for (FatInfo* fat : fats) {
            delete fat;
        }
    }
};

/// The record handlers of the image server's answers, each made over the targets.
inline std::vector<std::function<std::unique_ptr<ZubHandler>(HandlerTargets&)>> recordHandlers() {
    return {
        [](HandlerTargets&) { return std::make_unique<RecordingHandler>(); },
        [](HandlerTargets&) { return std::make_unique<ExecSQLHandler>(); },
        [](HandlerTargets& t) { return std::make_unique<StudyResultHandler>(nullptr, &t.studies); },
        [](HandlerTargets&) { return std::make_unique<StudyCountResultHandler>(); },
        [](HandlerTargets& t) { return std::make_unique<StudyUIDResultHandler>(t.studies); },
        [](HandlerTargets&) { return std::make_unique<BListResultHandler>(); },
        [](HandlerTargets& t) {
            return std::make_unique<BodyPartGroupMasterCodeHandler>(
                [](void* to, std::int32_t code, const std::string& name) {
                    static_cast<HandlerTargets*>(to)->bodyParts.emplace_back(code, name);
                },
                &t);
        },
        [](HandlerTargets&) { return std::make_unique<CheckDBExistHandler>(); },
        [](HandlerTargets& t) { return std::make_unique<PatientResultHandler>(&t.patients); },
        [](HandlerTargets& t) { return std::make_unique<PatientRefHandler>(t.texts); },
        [](HandlerTargets& t) { return std::make_unique<PatientRefInfoAllHandler>(t.links); },
        [](HandlerTargets& t) { return std::make_unique<SeriesImageResultHandler>(&t.study, false); },
        [](HandlerTargets& t) { return std::make_unique<AnnotationVaridResultHandler>(t.texts); },
        [](HandlerTargets& t) { return std::make_unique<FatResultHandler>(t.fats); },
        [](HandlerTargets& t) { return std::make_unique<DicomFileResultHandler>(nullptr, &t.file, true); },
        [](HandlerTargets& t) { return std::make_unique<DicomFileResultHandler>(nullptr, &t.file, false); },
        [](HandlerTargets& t) { return std::make_unique<JpegFileResultHandler>(nullptr, &t.file, 1); },
        [](HandlerTargets& t) { return std::make_unique<JpegFileResultHandler>(nullptr, &t.file, 6); },
        [](HandlerTargets& t) {
            return std::make_unique<ImageResultHandler>(nullptr, nullptr, builtInDictionary(), &t.image, 1,
                                                        false, false);
        },
        [](HandlerTargets& t) {
            return std::make_unique<ImageResultHandler>(nullptr, nullptr, builtInDictionary(), &t.image, 2,
                                                        false, true);
        },
    };
}

/// The bytes of a file, or nothing when there is no such file.
inline std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The saving handler over the answer, raw or as records: 0 when it wrote the one file it was
/// told to, exactly what the answer holds for it, or when a refused answer left no file and no
/// temporary one; otherwise the number of the broken invariant.
inline int saveAnswer(const std::uint8_t* answer, std::size_t length, bool raw) {
    const HarnessFolder& folder = HarnessFolder::instance();
    folder.clear();
    // What the file must hold: the whole answer raw, else the joined fields of an answer the
    // reader takes (one without a non-empty field writes nothing).
    std::string expected(reinterpret_cast<const char*>(answer), length);
    bool writes = true;
    if (!raw) {
        MemZubStream stream;
        stream.attach(answer, length);
        const std::optional<std::string> joined = joinedFields(stream);
        expected = joined.value_or(std::string());
        writes = joined.has_value() && !expected.empty();
    }
    MemZubStream stream;
    stream.attach(answer, length);
    FileSaveHandler handler(folder.target(), raw);
    try {
        handler.parse(stream);
    } catch (const ZubReadException&) {
        // a refused answer
    }
    if (!folder.holdsOnlyTheTarget()) {
        return 4; // a temporary file left behind or a file written beside the target
    }
    const bool exists = std::filesystem::exists(folder.target());
    if (handler.isWritten() != writes || exists != writes) {
        return 5; // the file exists exactly when the answer makes one
    }
    if (writes && fileBytes(folder.target()) != expected) {
        return 6; // and holds what the answer gave
    }
    return 0;
}

/// How much a handler filled: the counts of what it lists, whether an image got its header and
/// display table.
using Filled = std::vector<std::size_t>;

/// The handler made over fresh targets, given the answer: how much it filled.
inline Filled parseAnswer(const std::function<std::unique_ptr<ZubHandler>(HandlerTargets&)>& make,
                          const char* codePage, ZubStream& stream) {
    HandlerTargets targets;
    const std::unique_ptr<ZubHandler> handler = make(targets);
    handler->setServerCodePage(codePage);
    try {
        handler->parse(stream);
    } catch (const ZubReadException&) {
        // a refused answer: the one failure the reader gives
    }
    return {targets.studies.size(),
            targets.patients.size(),
            targets.texts.size(),
            targets.links.size(),
            targets.fats.size(),
            targets.bodyParts.size(),
            targets.image.getDicom() != nullptr,
            targets.image.getLut() != nullptr};
}

/// 0 when every invariant held; otherwise the number of the one broken. The first byte's bits 0
/// and 1 choose the server's code page, the rest of it how many bytes at most each read of the
/// download brings (1 to 64); the rest is the answer, read by every record handler in turn, in
/// memory and as a download.
inline int runRecordStreamInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static const char* const kCodePages[] = {"UTF-8", "CP932", "ISO-8859-1", "TIS-620"};
    static const auto handlers = recordHandlers();
    const char* const codePage = kCodePages[data[0] % 4];
    const std::size_t step = 1 + (data[0] >> 2);
    const std::size_t length = size - 1;
    const std::string answer(reinterpret_cast<const char*>(data + 1), length);
    for (const bool raw : {false, true}) {
        if (const int broken = saveAnswer(data + 1, length, raw)) {
            return broken;
        }
    }
    {
        // The records read alike whatever pieces the answer arrives in.
        MemZubStream whole;
        whole.attach(data + 1, length);
        TrickleFile arriving(answer, step);
        FileZubStream download(&arriving, false, false);
        if (joinedFields(whole) != joinedFields(download)) {
            return 2;
        }
    }
    for (const auto& make : handlers) {
        MemZubStream stream;
        stream.attach(data + 1, length);
        const Filled inMemory = parseAnswer(make, codePage, stream);
        if (stream.getPosition() > length) {
            return 1; // a reader never claims bytes that do not exist
        }
        TrickleFile arriving(answer, step);
        FileZubStream download(&arriving, false, false);
        if (parseAnswer(make, codePage, download) != inMemory) {
            return 3; // a handler fills alike whatever pieces the answer arrives in
        }
    }
    return 0;
}

} // namespace fuzzharness
