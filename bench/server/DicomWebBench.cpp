// A WADO-RS retrieve of a whole study (400 CT slices of 512 x 512, about 200 MB, made by DCMTK
// and uploaded to Orthanc once) through ZubRequesterDicomWeb, against a plain libcurl GET of the
// same URL and Accept header that throws the bytes away, and against the same GET keeping the bytes
// in one buffer sized from Content-Length (what any client that keeps the study does); and the
// multipart split alone against a memmem scan for the same delimiters. Both retrieves also run
// against a plain server that only writes the stored answer. KY_BENCH_SLICES sets the number of
// slices.
#include <benchmark/benchmark.h>

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/streams/ExpandBuffer.h"
#include "platform/net/HttpConnection.h"
#include "platform/net/Url.h"
#include "server/MultipartDelimiterFinder.h"
#include "server/ZubRequesterDicomWeb.h"
#include "support/OrthancServer.h"
#include "support/TestSupport.h"

namespace {

constexpr const char* kStudyUid = "2.25.90210000000000000000000000000000001";

// Answers every GET with the bytes of one file, handed to the socket by the kernel (sendfile).
constexpr const char* kPlainServerScript = R"(import os, socket, sys
port, path, content_type = int(sys.argv[1]), sys.argv[2], sys.argv[3]
head = ("HTTP/1.1 200 OK\r\nContent-Type: %s\r\nContent-Length: %d\r\nConnection: close\r\n\r\n"
        % (content_type, os.path.getsize(path))).encode()
server = socket.create_server(("127.0.0.1", port))
with open(path, "rb") as body:
    while True:
        client, _ = server.accept()
        request = b""
        while b"\r\n\r\n" not in request:
            more = client.recv(65536)
            if not more:
                break
            request += more
        try:
            client.sendall(head)
            client.sendfile(body, 0)
        except OSError:
            pass
        client.close()
)";

/// A process that answers every GET with the study's stored answer and does nothing else: it
/// costs the same every time, so the client's own cost shows without Orthanc's two speeds, and its
/// CPU is not this process's.
class PlainServer {
public:
    PlainServer(const std::string& file, const std::string& contentType)
        : m_port(kytest::freeLoopbackPort()) {
        m_process = std::make_unique<kytest::ChildProcess>(std::vector<std::string>{
            "/usr/bin/python3", "-c", kPlainServerScript, std::to_string(m_port), file, contentType});
        if (!kytest::waitForPort(m_port))
            throw std::runtime_error("the plain server did not start");
    }
    int port() const { return m_port; }

private:
    int m_port;
    std::unique_ptr<kytest::ChildProcess> m_process;
};

struct Study {
    kytest::TempDir dir;
    std::unique_ptr<kytest::OrthancServer> orthanc;
    std::string url;
    std::string body;
    std::string boundary;
    std::unique_ptr<PlainServer> plain;
    std::string plainUrl;
};

/// Which server a retrieve asks: 0 Orthanc, 1 the plain server.
const std::string& urlOf(const Study& study, std::int64_t server) {
    return server == 0 ? study.url : study.plainUrl;
}

int sliceCount() {
    const char* text = std::getenv("KY_BENCH_SLICES");
    return text ? std::atoi(text) : 400;
}

void makeAndUpload(Study& study) {
    std::string pixels(512 * 512 * 2, '\0');
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<char>((i * 31) & 0xFF);
    kytest::writeFile(study.dir.file("pixels.raw"), pixels);
    for (int i = 0; i < sliceCount(); ++i) {
        const std::string dump = study.dir.file("slice.dump");
        kytest::writeFile(dump,
                          "(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI =CTImageStorage\n"
                          "(0008,0018) UI [" +
                              std::string(kStudyUid) + ".1." + std::to_string(i + 1) +
                              "]\n"
                              "(0008,0060) CS [CT]\n(0010,0020) LO [BENCH]\n"
                              "(0020,000d) UI [" +
                              std::string(kStudyUid) +
                              "]\n"
                              "(0020,000e) UI [" +
                              std::string(kStudyUid) +
                              ".1]\n"
                              "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 512\n"
                              "(0028,0011) US 512\n(0028,0100) US 16\n(0028,0101) US 16\n(0028,0102) US 15\n"
                              "(0028,0103) US 0\n(7fe0,0010) OW =" +
                              study.dir.file("pixels.raw") + "\n");
        const std::string file = study.dir.file("slice.dcm");
        if (kytest::run({"dump2dcm", "--write-xfer-little", dump, file}).exitCode != 0)
            throw std::runtime_error("dump2dcm failed");
        study.orthanc->upload(file);
    }
}

Study& study() {
    // Destroyed at exit, which stops the Orthanc server it started.
    static const std::unique_ptr<Study> s = [] {
        auto made = std::make_unique<Study>();
        made->orthanc = std::make_unique<kytest::OrthancServer>();
        makeAndUpload(*made);
        made->url = made->orthanc->url(std::string("/dicom-web/studies/") + kStudyUid);
        ZubRequesterDicomWeb requester(made->url, 600, 10, 600, 600);
        requester.setAcceptType(3);
        requester.request("wado", made->url);
        requester.wait();
        const CInetHttpThread* worker = requester.getWorker();
        made->body.assign(reinterpret_cast<const char*>(worker->getBody()), worker->getBodySize());
        made->boundary = worker->getBoundary();
        const std::string answer = made->dir.file("answer.bin");
        kytest::writeFile(answer, made->body);
        made->plain = std::make_unique<PlainServer>(answer, worker->getContentType());
        made->plainUrl =
            "http://127.0.0.1:" + std::to_string(made->plain->port()) + "/dicom-web/studies/" + kStudyUid;
        return made;
    }();
    return *s;
}

void BM_RetrieveThroughRequester(benchmark::State& state) {
    Study& s = study();
    const std::string& url = urlOf(s, state.range(1));
    for (auto _ : state) {
        ZubRequesterDicomWeb requester(url, 600, 10, 600, 600);
        requester.setAcceptType(3);
        requester.setReadBufferSize(static_cast<int>(state.range(0)));
        requester.request("wado", url);
        requester.wait();
        if (!requester.readResponse() || requester.getPartCount() != sliceCount())
            state.SkipWithError("retrieve failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

std::size_t discard(char*, std::size_t size, std::size_t count, void*) {
    return size * count;
}

void BM_RetrievePlainCurl(benchmark::State& state) {
    Study& s = study();
    const std::string& url = urlOf(s, state.range(0));
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        curl_slist* headers =
            curl_slist_append(nullptr, "accept: multipart/related;type=\"application/dicom\"");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &discard);
        if (curl_easy_perform(easy) != CURLE_OK)
            state.SkipWithError("curl failed");
        curl_slist_free_all(headers);
        curl_easy_cleanup(easy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

struct Kept {
    CURL* easy = nullptr;
    std::string bytes;
};

std::size_t keep(char* data, std::size_t size, std::size_t count, void* user) {
    auto* kept = static_cast<Kept*>(user);
    if (kept->bytes.empty()) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(kept->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0)
            kept->bytes.reserve(static_cast<std::size_t>(length));
    }
    kept->bytes.append(data, size * count);
    return size * count;
}

void BM_RetrievePlainCurlKept(benchmark::State& state) {
    Study& s = study();
    for (auto _ : state) {
        Kept kept;
        kept.easy = curl_easy_init();
        curl_slist* headers =
            curl_slist_append(nullptr, "accept: multipart/related;type=\"application/dicom\"");
        curl_easy_setopt(kept.easy, CURLOPT_URL, s.url.c_str());
        curl_easy_setopt(kept.easy, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(kept.easy, CURLOPT_WRITEFUNCTION, &keep);
        curl_easy_setopt(kept.easy, CURLOPT_WRITEDATA, &kept);
        if (curl_easy_perform(kept.easy) != CURLE_OK || kept.bytes.size() != s.body.size())
            state.SkipWithError("curl failed");
        curl_slist_free_all(headers);
        curl_easy_cleanup(kept.easy);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

void BM_RetrieveHttpConnection(benchmark::State& state) {
    Study& s = study();
    platform::net::ParsedUrl url;
    platform::net::parseUrl(s.url, url);
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        platform::net::HttpConnection connection(url.host, url.port, false, "bench");
        platform::net::HttpRequestOptions options;
        options.readBufferSize = 512 * 1024;
        auto response =
            connection.get(url.object, "accept: multipart/related;type=\"application/dicom\"", options);
        std::size_t total = 0;
        while (const std::size_t n = response->read(buffer.data(), buffer.size()))
            total += n;
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

void BM_RetrieveHttpFetch(benchmark::State& state) {
    Study& s = study();
    platform::net::ParsedUrl url;
    platform::net::parseUrl(s.url, url);
    for (auto _ : state) {
        platform::net::HttpConnection connection(url.host, url.port, false, "bench");
        platform::net::HttpRequestOptions options;
        options.readBufferSize = static_cast<long>(state.range(0));
        std::size_t total = 0;
        connection.fetch(false, url.object, "accept: multipart/related;type=\"application/dicom\"", {},
                         options, [&total](const char*, std::size_t n) { total += n; });
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

void BM_SplitMultipart(benchmark::State& state) {
    Study& s = study();
    ZubRequesterDicomWeb requester(s.url, 1, 1, 1, 1);
    // The body outlives the parts here, as the worker's storage does in a retrieve.
    const auto* body = reinterpret_cast<const std::uint8_t*>(s.body.data());
    const std::shared_ptr<const void> storage(std::shared_ptr<const void>(), body);
    for (auto _ : state) {
        if (!requester.splitShared(storage, body, s.body.size(), s.boundary))
            state.SkipWithError("split failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

void BM_MemmemScan(benchmark::State& state) {
    Study& s = study();
    const std::string delimiter = "\r\n--" + s.boundary;
    for (auto _ : state) {
        int found = 0;
        const char* at = s.body.data();
        const char* end = at + s.body.size();
        while (const void* hit =
                   memmem(at, static_cast<std::size_t>(end - at), delimiter.data(), delimiter.size())) {
            ++found;
            at = static_cast<const char*>(hit) + delimiter.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

// The delimiters found piece by piece as the worker does while the answer arrives, in pieces of
// the read size; against BM_MemmemScan, the search it spares the split. Here the pieces come from
// memory, in the worker from the socket, so this is the scan's cost without the cache advantage.
void BM_FindDelimitersInPieces(benchmark::State& state) {
    Study& s = study();
    const auto piece = static_cast<std::size_t>(state.range(0));
    MultipartDelimiterFinder finder;
    for (auto _ : state) {
        finder.start(s.boundary);
        for (std::size_t at = 0; at < s.body.size(); at += piece)
            finder.feed(s.body.data() + at, std::min(piece, s.body.size() - at));
        if (finder.offsets().size() != static_cast<std::size_t>(sliceCount()))
            state.SkipWithError("delimiters missed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

// What the worker's sink does with the 16 KB pieces libcurl hands it: copy each into the body
// (/0), or copy it and find the delimiters in the same pass (/1), as the worker does. The
// difference is what finding costs now; BM_MemmemScan is the pass after the transfer it replaces.
void BM_SinkPieces(benchmark::State& state) {
    Study& s = study();
    constexpr std::size_t kPiece = 16384;
    const bool find = state.range(0) != 0;
    ExpandBuffer body(false, 4096);
    body.reserve(s.body.size());
    MultipartDelimiterFinder finder;
    for (auto _ : state) {
        body.reset();
        finder.start(s.boundary);
        for (std::size_t at = 0; at < s.body.size(); at += kPiece) {
            const std::size_t count = std::min(kPiece, s.body.size() - at);
            if (find)
                finder.feed(s.body.data() + at, count, reinterpret_cast<char*>(body.extend(count)));
            else
                body.write(s.body.data() + at, count);
        }
        benchmark::DoNotOptimize(body.getData());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(s.body.size()));
}

// The requester reads on a worker thread: the CPU column counts every thread of the process.
// Arguments: the read size in KB (0: the default), then the server (0 Orthanc, 1 the plain one).
BENCHMARK(BM_RetrieveThroughRequester)
    ->ArgsProduct({{0, 512}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RetrievePlainCurl)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RetrievePlainCurlKept)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_RetrieveHttpConnection)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RetrieveHttpFetch)->Arg(0)->Arg(512 * 1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SplitMultipart)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemmemScan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindDelimitersInPieces)->Arg(131070)->Arg(512 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SinkPieces)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
