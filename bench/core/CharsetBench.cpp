// Converting DICOM text values to internal text and back, against calling iconv directly on the
// same bytes. The figure: each of ours within 2x of its iconv counterpart.

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/i18n/CharsetSetup.h"
#include "core/i18n/Conversion.h"
#include "core/i18n/MultibyteCtrl.h"
#include "core/text/TextUtil.h"
#include "platform/os/Cp932Table.h"

namespace {

constexpr int kValues = 4000;

// Person names built from a few family and given names, in internal text.
std::vector<std::string> japaneseNames() {
    const char* family[][3] = {{"Yamada", "山田", "やまだ"},      {"Sato", "佐藤", "さとう"},
                               {"Takahashi", "高橋", "たかはし"}, {"Watanabe", "渡辺", "わたなべ"},
                               {"Ito", "伊藤", "いとう"},         {"Nakamura", "中村", "なかむら"}};
    const char* given[][3] = {{"Tarou", "太郎", "たろう"},
                              {"Hanako", "花子", "はなこ"},
                              {"Kenji", "健二", "けんじ"},
                              {"Yuki", "由紀", "ゆき"},
                              {"Shouta", "翔太", "しょうた"}};
    std::vector<std::string> names;
    for (int i = 0; i < kValues; ++i) {
        const auto& f = family[i % 6];
        const auto& g = given[(i / 6) % 5];
        names.push_back(std::string(f[0]) + "^" + g[0] + "=" + f[1] + "^" + g[1] + "=" + f[2] + "^" + g[2]);
    }
    return names;
}

std::vector<std::string> repeated(const std::string& text) {
    return std::vector<std::string>(kValues, text);
}

// One iconv descriptor, reset before each value, as a careful caller of iconv would use it.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Iconv() { iconv_close(m_cd); }
    std::string convert(const std::string& in) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        std::string out(in.size() * 3 + 16, '\0');
        char* source = const_cast<char*>(in.data());
        std::size_t sourceLeft = in.size();
        char* target = out.data();
        std::size_t targetLeft = out.size();
        iconv(m_cd, &source, &sourceLeft, &target, &targetLeft);
        iconv(m_cd, nullptr, nullptr, &target, &targetLeft);
        out.resize(out.size() - targetLeft);
        return out;
    }

private:
    iconv_t m_cd;
};

// iconv over text with bad bytes, as a careful caller uses it: each byte iconv refuses becomes
// "?" and the conversion goes on after it.
std::string convertSkipping(iconv_t cd, const std::string& in) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(in.size() * 3 + 16, '\0');
    char* source = const_cast<char*>(in.data());
    std::size_t sourceLeft = in.size();
    char* target = out.data();
    std::size_t targetLeft = out.size();
    while (sourceLeft > 0 &&
           iconv(cd, &source, &sourceLeft, &target, &targetLeft) == static_cast<std::size_t>(-1)) {
        *target++ = '?';
        --targetLeft;
        ++source;
        --sourceLeft;
    }
    iconv(cd, nullptr, nullptr, &target, &targetLeft);
    out.resize(out.size() - targetLeft);
    return out;
}

std::vector<std::string> convertAll(const std::vector<std::string>& texts, const char* to, const char* from) {
    Iconv converter(to, from);
    std::vector<std::string> out;
    for (const auto& text : texts) {
        out.push_back(converter.convert(text));
    }
    return out;
}

void setRegime(bool overseas) {
    i18n::overseas = overseas;
    i18n::internalCharset.parse("ISO 2022 IR 87\\ISO 2022 IR 13\\ISO 2022 IR 166\\ISO_IR 166");
}

struct Fixture {
    const char* value;
    bool overseas;
    const char* iconvName;
    std::vector<std::string> internal; // UTF-8
    std::vector<std::string> encoded;  // the value bytes
};

Fixture& fixture(int which) {
    static std::vector<Fixture> fixtures = [] {
        std::vector<Fixture> all = {
            {"\\ISO 2022 IR 87", false, "ISO-2022-JP", japaneseNames(), {}},
            {"ISO_IR 100", true, "ISO-8859-1", repeated("Müller^Jürgen=Ærøskøbing Straße 12"), {}},
            {"ISO_IR 166", true, "TIS-620", repeated("สมชาย^ใจดี โรงพยาบาล"), {}},
        };
        for (Fixture& f : all) {
            f.encoded = convertAll(f.internal, f.iconvName, "UTF-8");
        }
        return all;
    }();
    return fixtures[static_cast<std::size_t>(which)];
}

// Runs ours and the direct iconv calls on the same batch in each iteration, so that both see
// the same machine load; the time is ours, and the counter "x_iconv" is ours divided by iconv's
// over the whole run (the figure).
template <class Ours, class Reference>
void compare(benchmark::State& state, const std::vector<std::string>& batch, Ours ours, Reference reference) {
    using Clock = std::chrono::steady_clock;
    double oursTotal = 0;
    double referenceTotal = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const auto& item : batch) {
            ours(item);
        }
        const auto middle = Clock::now();
        for (const auto& item : batch) {
            reference(item);
        }
        const auto end = Clock::now();
        const double oursTime = std::chrono::duration<double>(middle - start).count();
        oursTotal += oursTime;
        referenceTotal += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(oursTime);
    }
    std::size_t bytes = 0;
    for (const auto& item : batch) {
        bytes += item.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["x_iconv"] = referenceTotal > 0 ? oursTotal / referenceTotal : 0;
}

// Value bytes to internal text.
void BM_Decode(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    setRegime(f.overseas);
    MultibyteCtrl ctrl(f.value);
    Iconv converter("UTF-8", f.iconvName);
    compare(
        state, f.encoded, [&](const std::string& value) { benchmark::DoNotOptimize(ctrl.decode(value)); },
        [&](const std::string& value) { benchmark::DoNotOptimize(converter.convert(value)); });
}

// Internal text to value bytes.
void BM_Encode(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    setRegime(f.overseas);
    Iconv converter(f.iconvName, "UTF-8");
    compare(
        state, f.internal,
        [&](const std::string& text) { benchmark::DoNotOptimize(encodeDicomString(text, f.value)); },
        [&](const std::string& text) { benchmark::DoNotOptimize(converter.convert(text)); });
}

// Person names split into their groups as they are decoded (0: the built-in JIS decoder; 1:
// through a converter), against iconv decoding the whole value.
void BM_DecodePersonName(benchmark::State& state) {
    Fixture& f = fixture(0);
    setRegime(state.range(0) != 0);
    MultibyteCtrl ctrl(f.value);
    Iconv converter("UTF-8", f.iconvName);
    std::string ideographic;
    std::string alphabetic;
    std::string phonetic;
    compare(
        state, f.encoded,
        [&](const std::string& value) {
            ctrl.decodePersonName(value, ideographic, alphabetic, phonetic);
            benchmark::DoNotOptimize(ideographic.data());
        },
        [&](const std::string& value) { benchmark::DoNotOptimize(converter.convert(value)); });
}

// Internal text holding bytes that are not UTF-8 (Latin-1 text pasted in as it was), encoded
// for a value: every bad byte becomes "?". Against iconv skipping each refused byte.
void BM_EncodeBadBytes(benchmark::State& state) {
    Fixture& f = fixture(static_cast<int>(state.range(0)));
    setRegime(f.overseas);
    std::vector<std::string> texts;
    for (const std::string& text : f.internal) {
        // Every fourth byte replaced by a byte that no UTF-8 text holds.
        std::string bad = text;
        for (std::size_t i = 3; i < bad.size(); i += 4) {
            bad[i] = static_cast<char>(0xFF);
        }
        texts.push_back(bad);
    }
    iconv_t cd = iconv_open(f.iconvName, "UTF-8");
    compare(
        state, texts,
        [&](const std::string& text) { benchmark::DoNotOptimize(encodeDicomString(text, f.value)); },
        [&](const std::string& text) { benchmark::DoNotOptimize(convertSkipping(cd, text)); });
    iconv_close(cd);
}

// Code page 932 text (the image server's answers) to internal text: the table against iconv,
// each giving a new text per value.
void BM_DecodeCp932Table(benchmark::State& state) {
    static const std::vector<std::string> texts = convertAll(japaneseNames(), "CP932", "UTF-8");
    const platform::Cp932Table* table = platform::Cp932Table::find("CP932");
    Iconv converter("UTF-8", "CP932");
    compare(
        state, texts,
        [&](const std::string& text) {
            std::string out;
            if (!table->decode(text, out)) {
                state.SkipWithError("the table refused a text");
            }
            benchmark::DoNotOptimize(out.data());
        },
        [&](const std::string& text) { benchmark::DoNotOptimize(converter.convert(text)); });
}

// Code page 932 text to internal text through the callers' ways in (0: the DICOM value
// conversion, i18n::toInternal; 1: the shared conversion, util::ansiToUtf8, which the local
// import, the tag dictionary and the XML file use), against iconv.
void BM_DecodeCp932(benchmark::State& state) {
    static const std::vector<std::string> texts = convertAll(japaneseNames(), "CP932", "UTF-8");
    const std::string page = "CP932";
    Iconv converter("UTF-8", "CP932");
    const bool shared = state.range(0) != 0;
    compare(
        state, texts,
        [&](const std::string& text) {
            std::string out;
            if (shared) {
                out = util::ansiToUtf8(text, page);
            } else if (!i18n::toInternal(text, page, out)) {
                state.SkipWithError("a clean text did not convert cleanly");
            }
            benchmark::DoNotOptimize(out.data());
        },
        [&](const std::string& text) { benchmark::DoNotOptimize(converter.convert(text)); });
}

// 0: Japanese names in ISO 2022 JIS; 1: Latin-1; 2: Thai.
BENCHMARK(BM_Decode)->DenseRange(0, 2)->UseManualTime();
BENCHMARK(BM_Encode)->DenseRange(0, 2)->UseManualTime();
BENCHMARK(BM_EncodeBadBytes)->DenseRange(0, 2)->UseManualTime();
BENCHMARK(BM_DecodePersonName)->DenseRange(0, 1)->UseManualTime();
BENCHMARK(BM_DecodeCp932Table)->UseManualTime();
BENCHMARK(BM_DecodeCp932)->DenseRange(0, 1)->UseManualTime();

} // namespace

BENCHMARK_MAIN();
