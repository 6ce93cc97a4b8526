// A study search answer of 10,000 rows of 88 fields, as the image server stand-in sends it:
// parsed into a StudyInfoList (with the derived date columns), sorted by study date and time,
// and, for scale, walked record by record without building anything.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/streams/MemZubStream.h"
#include "core/text/DateUtil.h"
#include "core/text/TextUtil.h"
#include "platform/net/HttpConnection.h"
#include "records/rows/RowSort.h"
#include "records/study/StudyInfo.h"
#include "records/study/StudyInfoList.h"
#include "server/StudyResultHandler.h"
#include "server/StudySearch.h"
#include "server/ZubHandler.h"
#include "server/ZubRequester.h"
#include "support/ZubServerProcess.h"

namespace {

constexpr int kStudies = 10000;

/// Field n of a row into column n of a new study.
class StudyRowsHandler : public ZubHandler {
public:
    explicit StudyRowsHandler(StudyInfoList& list) : m_list(list) {}
    void onRowBegin() override {
        m_study = std::make_unique<StudyInfo>(kSourceImageServer);
        m_column = 0;
    }
    void onField(ZubStream& stream, std::int32_t length) override {
        m_study->setValue(m_column++, readText(stream, length));
    }
    void onRowEnd() override {
        m_study->deriveDateTime();
        m_study->deriveDisplayNames();
        m_list.push_back(m_study.release());
    }

private:
    StudyInfoList& m_list;
    std::unique_ptr<StudyInfo> m_study;
    int m_column = 0;
};

class RawAnswer : public ZubHandler {
public:
    void onRawResponse(platform::net::HttpResponse& response) override { bytes = response.readAll(); }
    std::string bytes;
};

/// The answer bytes, fetched once from a stand-in holding 10,000 studies.
const std::string& studyAnswer() {
    static const std::string answer = [] {
        kytest::ZubServerProcess server;
        server.seed(R"SQL(
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
            INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Kana, Patient_Alphabet, Patient_Sex,
                                     Patient_Birth_Date)
            SELECT printf('P%06d', i), '山田^太郎' || i, 'ヤマダ^タロウ', 'Yamada^Taro', 'M',
                   printf('19%02d%02d%02d', i % 90 + 10, i % 12 + 1, i % 28 + 1) FROM n;
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
            INSERT INTO BaseInfo SELECT printf('E%06d', i), printf('P%06d', i), printf('A%08d', i * 7) FROM n;
            WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)
            INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_ID, Study_Date, Study_Time, Modality,
                                   Body_Part_Examined, Comment1, Institution_name, Referring_Physician_Name,
                                   Reading_Physician_Name1, AE_Title, Create_Date, Update_Date)
            SELECT printf('E%06d', i), printf('1.2.392.200036.9116.2.%d.%d', i, i * 13), printf('%d', i),
                   printf('20%02d%02d%02d', (i * 7919) % 20, (i * 31) % 12 + 1, (i * 17) % 28 + 1),
                   printf('%02d%02d%02d', i % 24, i % 60, (i * 7) % 60), 'CT', 'CHEST', '胸部単純CT',
                   '総合病院', 'Suzuki^Ichiro', 'Tanaka', 'CT01', '2020-01-02 10:00:00', '2020-01-03 11:00:00'
            FROM n;)SQL");
        ZubRequester requester(nullptr);
        requester.setServerUrl(server.url(), "");
        RawAnswer raw;
        requester.requestStream("sqlminus", "file=SelectStudy26.sql&where=", raw);
        return raw.bytes;
    }();
    return answer;
}

/// As the client reads a search answer: the handler of the study search.
void parseInto(StudyInfoList& list, const std::string& bytes) {
    MemZubStream stream;
    stream.attach(bytes.data(), bytes.size());
    StudyResultHandler handler(nullptr, &list);
    handler.setServerCodePage("CP932");
    handler.parse(stream);
}

/// The same answer through a field hook that reads each field as a text of its own.
void BM_ParseStudyAnswerFieldByField(benchmark::State& state) {
    const std::string& bytes = studyAnswer();
    for (auto _ : state) {
        StudyInfoList list(true);
        MemZubStream stream;
        stream.attach(bytes.data(), bytes.size());
        StudyRowsHandler handler(list);
        handler.setServerCodePage("CP932");
        handler.parse(stream);
        if (list.size() != kStudies)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
}

void sortByDate(StudyInfoList& list) {
    sortRowsByColumn<StudyInfo>(list, kCompareDateTime, 119, true);
}

/// The same order with the display form parsed at every comparison, for scale.
void sortByDateEachComparison(StudyInfoList& list) {
    std::stable_sort(list.begin(), list.end(), [](const StudyInfo* a, const StudyInfo* b) {
        return a->compare(*b, kCompareDateTime, 119, true) < 0;
    });
}

void BM_ParseStudyAnswer(benchmark::State& state) {
    const std::string& bytes = studyAnswer();
    for (auto _ : state) {
        StudyInfoList list(true);
        parseInto(list, bytes);
        if (list.size() != kStudies)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

void BM_ParseAndSortByDate(benchmark::State& state) {
    const std::string& bytes = studyAnswer();
    for (auto _ : state) {
        StudyInfoList list(true);
        parseInto(list, bytes);
        sortByDate(list);
        benchmark::DoNotOptimize(list.front());
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
}

/// The columns the study list shows unless told otherwise, and the rows of one screen of it.
constexpr StudyColumn kShownColumns[] = {
    StudyColumn::PatientId,  StudyColumn::ViewName, StudyColumn::Sex,
    StudyColumn::Birthday,   StudyColumn::Age,      StudyColumn::StudyDateTime,
    StudyColumn::ImageCount, StudyColumn::Modality, StudyColumn::Bui};
constexpr std::size_t kScreenRows = 50;

/// The answer parsed and one screen of the list shown: the cells of its first rows asked, as
/// the list's paint asks them (the shown birth date and ages are made at their first ask). Its
/// floor is BM_ParseStudyAnswer in the same run.
void BM_ParseAndShowScreen(benchmark::State& state) {
    const std::string& bytes = studyAnswer();
    for (auto _ : state) {
        StudyInfoList list(true);
        parseInto(list, bytes);
        std::size_t shown = 0;
        for (std::size_t row = 0; row < kScreenRows && row < list.size(); ++row)
            for (const StudyColumn column : kShownColumns)
                shown += list[row]->getValue(column).size();
        benchmark::DoNotOptimize(shown);
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
}

/// The answer parsed and sorted by the age at the study date, which every row then makes: the
/// whole of the work the first ask takes over, against BM_ParseStudyAnswer and
/// BM_SortByAgeAgain (the same sort of ages made before) in the same run.
void BM_ParseAndSortByAge(benchmark::State& state) {
    const std::string& bytes = studyAnswer();
    for (auto _ : state) {
        StudyInfoList list(true);
        parseInto(list, bytes);
        sortRowsByColumn<StudyInfo>(list, kCompareAge, columnIndex(StudyColumn::Age), false);
        benchmark::DoNotOptimize(list.front());
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
}

/// Sorts the parsed answer from reversed order at each iteration.
void runSort(benchmark::State& state, void (*sort)(StudyInfoList&)) {
    StudyInfoList list(true);
    parseInto(list, studyAnswer());
    for (auto _ : state) {
        state.PauseTiming();
        std::reverse(list.begin(), list.end());
        state.ResumeTiming();
        sort(list);
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
}

void sortByAge(StudyInfoList& list) {
    sortRowsByColumn<StudyInfo>(list, kCompareAge, columnIndex(StudyColumn::Age), false);
}

/// The sort by age of rows whose ages are made (asked by a sort before): what each later sort
/// costs.
void BM_SortByAgeAgain(benchmark::State& state) {
    StudyInfoList list(true);
    parseInto(list, studyAnswer());
    sortRowsByColumn<StudyInfo>(list, kCompareAge, columnIndex(StudyColumn::Age), true);
    for (auto _ : state) {
        state.PauseTiming();
        std::reverse(list.begin(), list.end());
        state.ResumeTiming();
        sortByAge(list);
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
}

void BM_SortByDate(benchmark::State& state) {
    runSort(state, sortByDate);
}

void BM_SortByDateEachComparison(benchmark::State& state) {
    runSort(state, sortByDateEachComparison);
}

/// Walks the records of an answer as the plain scan does, handing each record's tag and payload
/// (empty for the records without one) to the visitor.
template <typename Visitor> void walkRecords(const std::string& bytes, Visitor visit) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto tag = static_cast<unsigned char>(bytes[i++]);
        if (tag == 0x02)
            break;
        std::uint32_t length = 0;
        unsigned char byte = 0;
        do {
            byte = static_cast<unsigned char>(bytes[i++]);
            length = length * 128 + (byte & 0x7F);
        } while (byte & 0x80);
        if (tag != 0x05) {
            visit(tag, std::string_view());
            continue;
        }
        visit(tag, std::string_view(bytes.data() + i, length));
        i += length;
    }
}

/// The floor: every tag and length decoded and every payload stepped over, in memory.
void BM_PlainScan(benchmark::State& state) {
    const std::string& bytes = studyAnswer();
    for (auto _ : state) {
        std::size_t rows = 0;
        walkRecords(bytes, [&rows](unsigned char tag, std::string_view) { rows += tag == 0x03; });
        benchmark::DoNotOptimize(rows);
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

/// The least any parse into records does beyond the scan: every field's bytes copied once into
/// one growing block with its offset kept (no conversion, no record, no derived value).
void BM_CopyFieldsOnce(benchmark::State& state) {
    const std::string& bytes = studyAnswer();
    std::string block;
    std::vector<std::uint32_t> offsets;
    for (auto _ : state) {
        block.clear();
        offsets.clear();
        walkRecords(bytes, [&](unsigned char tag, std::string_view payload) {
            if (tag == 0x05) {
                offsets.push_back(static_cast<std::uint32_t>(block.size()));
                block.append(payload);
            }
        });
        benchmark::DoNotOptimize(block.data());
        benchmark::DoNotOptimize(offsets.data());
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

/// The least a parse into study records does: each field's bytes copied once into the column
/// storage of a new record (no conversion, no derived value), the records then freed with their
/// list. What the parse costs beyond this is conversion and the derived columns.
void BM_FieldsIntoRecordsOnce(benchmark::State& state) {
    const std::string& bytes = studyAnswer();
    for (auto _ : state) {
        StudyInfoList list(true);
        int column = 0;
        walkRecords(bytes, [&](unsigned char tag, std::string_view payload) {
            if (tag == 0x03) {
                list.push_back(new StudyInfo(kSourceImageServer));
                column = 0;
            } else if (tag == 0x05) {
                list.back()->setValue(column++, payload);
            }
        });
        if (list.size() != kStudies)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}

/// The whole search as the client makes it: request over loopback HTTP, parse, sort.
void BM_RequestParseAndSort(benchmark::State& state) {
    studyAnswer();
    kytest::ZubServerProcess server;
    server.seed(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
        " INSERT INTO PatientInfo (Patient_ID, Patient_Name) SELECT printf('P%06d', i), '山田' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
        " INSERT INTO BaseInfo SELECT printf('E%06d', i), printf('P%06d', i), '' FROM n;"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
        " INSERT INTO StudyInfo (Exam_ID, Study_Date, Study_Time) SELECT printf('E%06d', i),"
        " printf('20%02d%02d%02d', (i * 7919) % 20, (i * 31) % 12 + 1, (i * 17) % 28 + 1), '101010' FROM n;");
    ZubRequester requester(nullptr);
    requester.setServerUrl(server.url(), "");
    for (auto _ : state) {
        StudyInfoList list(true);
        StudyRowsHandler handler(list);
        requester.request("sqlminus", "file=SelectStudy26.sql&where=", handler);
        sortByDate(list);
        if (list.size() != kStudies)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * kStudies);
}

/// Two stand-ins, each holding 10,000 studies of its own (the second's UIDs differ), the pair
/// the two-server benchmarks share.
struct TwoServers {
    TwoServers() {
        for (int instance = 0; instance < 2; ++instance) {
            servers[instance] = std::make_unique<kytest::ZubServerProcess>();
            servers[instance]->seed(
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                " INSERT INTO PatientInfo (Patient_ID, Patient_Name, Patient_Name_Unicode, Patient_Sex)"
                " SELECT printf('P%06d', i), 'Yamada^Taro', '山田^太郎', 'M' FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                " INSERT INTO BaseInfo SELECT printf('E%06d', i), printf('P%06d', i), printf('A%06d', i) "
                "FROM n;"
                "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000)"
                " INSERT INTO StudyInfo (Exam_ID, Study_Instance_UID, Study_Date, Study_Time, Modality, "
                "Comment1)"
                " SELECT printf('E%06d', i), printf('1.2.392.%d.%d', " +
                std::to_string(instance + 1) +
                ", i), printf('20%02d%02d%02d', (i * 7919) % 20, (i * 31) % 12 + 1, (i * 17) % 28 + 1),"
                " '101010', 'CT', '胸部単純CT' FROM n;");
            requesters[instance] = std::make_unique<ZubRequester>(nullptr);
            requesters[instance]->setServerUrl(servers[instance]->url(), "");
        }
    }
    std::unique_ptr<kytest::ZubServerProcess> servers[2];
    std::unique_ptr<ZubRequester> requesters[2];
};

TwoServers& twoServers() {
    static TwoServers pair;
    return pair;
}

/// The client's search of both servers: selectStudy into one list each, merged and sorted.
void BM_SelectStudyTwoServersMergeSort(benchmark::State& state) {
    TwoServers& pair = twoServers();
    for (auto _ : state) {
        StudyInfoList merged(true);
        for (auto& requester : pair.requesters) {
            StudyInfoList found(true);
            if (!selectStudy(requester.get(), &found, "", ""))
                state.SkipWithError("search failed");
            merged.mergeTaking(found);
        }
        merged.sortStudies();
        if (merged.size() != 2 * kStudies)
            state.SkipWithError("wrong row count");
    }
    state.SetItemsProcessed(state.iterations() * 2 * kStudies);
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

/// The peer: libcurl POSTs the same two requests and drops the bytes.
void BM_PlainCurlTwoPosts(benchmark::State& state) {
    TwoServers& pair = twoServers();
    const std::string body = "MfcISAPICommand=sqlminus&file=SelectStudy26.sql&where=\r\n";
    for (auto _ : state) {
        for (auto& server : pair.servers) {
            CURL* easy = curl_easy_init();
            curl_slist* headers = curl_slist_append(nullptr, "Accept: User-Agent: HttpRequester");
            const std::string url = server->url();
            curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
            curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.c_str());
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
            if (curl_easy_perform(easy) != CURLE_OK)
                state.SkipWithError("curl failed");
            curl_slist_free_all(headers);
            curl_easy_cleanup(easy);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * kStudies);
}

} // namespace

BENCHMARK(BM_PlainCurlTwoPosts)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_SelectStudyTwoServersMergeSort)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyFieldsOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FieldsIntoRecordsOnce)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStudyAnswerFieldByField)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseStudyAnswer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByDateEachComparison)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndSortByDate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndShowScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndSortByAge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortByAgeAgain)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestParseAndSort)->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv) {
    util::setDateFormat(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
