#pragma once

// The checks a record stream from an untrusted server goes through: the tagged records are read
// by every result handler of the image server's answers, and only the reader's own failure may
// come out.

#include <algorithm>
#include <cstdint>
#include <string>

#include <functional>
#include <memory>
#include <vector>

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
#include "server/DicomFileResultHandler.h"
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

/// 0 when every invariant held; otherwise the number of the one broken. The first byte chooses
/// the server's code page; the rest is the answer, read by every record handler in turn.
inline int runRecordStreamInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    static const char* const kCodePages[] = {"UTF-8", "CP932", "ISO-8859-1", "TIS-620"};
    static const auto handlers = recordHandlers();
    const std::size_t length = size - 1;
    for (const auto& make : handlers) {
        MemZubStream stream;
        stream.attach(data + 1, length);
        HandlerTargets targets;
        const std::unique_ptr<ZubHandler> handler = make(targets);
        handler->setServerCodePage(kCodePages[data[0] % 4]);
        try {
            handler->parse(stream);
        } catch (const ZubReadException&) {
            // a refused answer: the one failure the reader gives
        }
        if (stream.getPosition() > length) {
            return 1; // a reader never claims bytes that do not exist
        }
    }
    return 0;
}

} // namespace fuzzharness
