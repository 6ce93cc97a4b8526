/*
 * Builds small DICOM instances in several transfer syntaxes and uploads them to an Orthanc server
 * that tests share. Pixels come from a formula, are written as a raw file beside a text dump, and
 * dump2dcm joins the two into a DICOM file, which a DCMTK encoder may then compress. UIDs and
 * instance numbers derive from how many instances are already recorded, so each one must be added
 * to the list before the next is made.
 */
#include "net/DicomWebCorpus.h"

#include <stdexcept>

namespace nettest {

namespace {

// The name holds alphabetic, ideographic and phonetic groups separated by "=", in UTF-8 to match
// ISO_IR 192. A hex escape swallows any hex digits that follow it, so don't put a digit or a
// letter from a to f right after one. The last line ends in a newline because more dump lines are
// appended.
constexpr const char* kJapanesePatient =
    "(0008,0005) CS [ISO_IR 192]\n"
    "(0010,0010) PN [YAMADA^TARO=\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e="
    "\xe3\x82\x84\xe3\x81\xbe\xe3\x81\xa0^\xe3\x81\x9f\xe3\x82\x8d\xe3\x81\x86]\n"
    "(0010,0020) LO [PJ1]\n(0010,0030) DA [19700101]\n(0010,0040) CS [M]\n"
    "(0010,1010) AS [054Y]\n(0010,1020) DS [1.72]\n(0010,1030) DS [65.5]\n"
    "(0008,0050) SH [ACC1]\n(0008,0090) PN [DOCTOR^A]\n(0020,0010) SH [SID1]\n"
    "(0008,1030) LO [Chest]\n(0008,0080) LO [Kyoto Hospital]\n";
constexpr const char* kPlainPatient = "(0008,0005) CS [ISO_IR 192]\n(0010,0010) PN [SUZUKI^HANAKO]\n"
                                      "(0010,0020) LO [PJ2]\n(0008,0050) SH [ACC2]\n";

} // namespace

// Gives the expected value of a pixel, so a test can check decoded data without a stored copy. At
// x 15, y 15, frame 0 the sum is 555 + 1515 = 2070: kept whole for 16 bits allocated, where 12
// bits are stored, and 22 for 8 bits.
int corpusPixel(int x, int y, int frame, int bitsAllocated) {
    const int value = x * 37 + y * 101 + frame * 500;
    return bitsAllocated == 8 ? value & 0xFF : value & 0x0FFF;
}

// One missing encoder rules out the whole corpus, since the constructor uses them all and throws
// when one fails.
bool WebCorpus::available() {
    return kytest::OrthancServer::available() && kytest::haveProgram("dump2dcm") &&
           kytest::haveProgram("dcmcjpeg") && kytest::haveProgram("dcmcjpls") &&
           kytest::haveProgram("dcmcrle");
}

WebInstance WebCorpus::make(const std::string& name, const std::string& studyUid,
                            const std::string& seriesUid, const std::string& patientLines,
                            const std::string& modality, int bits, int frames) {
    WebInstance instance;
    instance.studyUid = studyUid;
    instance.seriesUid = seriesUid;
    // The count runs across series and studies: the fifth instance, the first of the MR series,
    // ends in ".2.5".
    instance.sopUid = seriesUid + "." + std::to_string(m_instances.size() + 1);
    instance.bitsAllocated = bits;
    instance.frames = frames;
    instance.transferSyntax = "1.2.840.10008.1.2.1";
    std::string raw;
    for (int f = 0; f < frames; ++f)
        for (int y = 0; y < instance.rows; ++y)
            for (int x = 0; x < instance.columns; ++x) {
                const int value = corpusPixel(x, y, f, bits);
                // Low byte first, as little endian needs: 2070 is 0x0816 and is written as 0x16,
                // 0x08.
                raw += static_cast<char>(value & 0xFF);
                if (bits == 16)
                    raw += static_cast<char>(value >> 8);
            }
    const std::string pixels = m_dir.file(name + ".raw");
    kytest::writeFile(pixels, raw);
    const std::string sopClass =
        frames > 1 ? "1.2.840.10008.5.1.4.1.1.7.3" : (modality == "CT" ? "CTImageStorage" : "MRImageStorage");
    // dump2dcm takes bracketed text literally and looks up a name after "=", hence the two forms
    // for the SOP class. Rows and columns are fixed at 16 here, so the instance's own sizes must
    // match.
    std::string dump =
        "(0002,0010) UI =LittleEndianExplicit\n(0008,0016) UI " +
        (frames > 1 ? "[" + sopClass + "]" : "=" + sopClass) + "\n(0008,0018) UI [" + instance.sopUid +
        "]\n(0008,0020) DA [20240131]\n(0008,0030) TM [101500]\n(0008,0060) CS [" + modality + "]\n" +
        patientLines + "(0020,000d) UI [" + studyUid + "]\n(0020,000e) UI [" + seriesUid +
        "]\n(0020,0011) IS [" + (modality == "CT" ? "1" : "2") + "]\n(0020,0013) IS [" +
        std::to_string(m_instances.size() + 1) + "]\n(0008,103e) LO [" + modality +
        " series]\n(0018,0015) CS [CHEST]\n(0020,0032) DS [1\\2\\3]\n(0028,0002) US 1\n"
        "(0028,0004) CS [MONOCHROME2]\n(0028,0010) US 16\n(0028,0011) US 16\n(0028,0100) US " +
        std::to_string(bits) + "\n(0028,0101) US " + std::to_string(bits == 8 ? 8 : 12) +
        "\n(0028,0102) US " + std::to_string(bits == 8 ? 7 : 11) + "\n(0028,0103) US 0\n";
    if (frames > 1)
        dump += "(0028,0008) IS [" + std::to_string(frames) + "]\n";
    // For pixel data, "=" names a file to read the bytes from.
    dump += "(7fe0,0010) " + std::string(bits == 8 ? "OB" : "OW") + " =" + pixels + "\n";
    kytest::writeFile(m_dir.file(name + ".dump"), dump);
    instance.file = m_dir.file(name + ".dcm");
    // The option writes explicit VR little endian, the syntax already recorded in the instance.
    const auto made =
        kytest::run({"dump2dcm", "--write-xfer-little", m_dir.file(name + ".dump"), instance.file});
    if (made.exitCode != 0)
        throw std::runtime_error("dump2dcm failed: " + made.err);
    return instance;
}

// Points the instance at a new file, "ct_rle.dcm" becoming "ct_rle_c.dcm", and leaves the source
// in place. The file name must end in a four-character extension. The syntax is recorded as given,
// so it has to agree with the tool's options.
void WebCorpus::compress(WebInstance& instance, const std::vector<std::string>& tool,
                         const std::string& syntax) {
    const std::string source = instance.file;
    instance.file = source.substr(0, source.size() - 4) + "_c.dcm";
    std::vector<std::string> argv = tool;
    argv.push_back(source);
    argv.push_back(instance.file);
    const auto made = kytest::run(argv);
    if (made.exitCode != 0)
        throw std::runtime_error(argv.front() + " failed: " + made.err);
    instance.transferSyntax = syntax;
}

WebCorpus::WebCorpus() {
    m_orthanc = std::make_unique<kytest::OrthancServer>();
    const std::string ct = std::string(kStudy1) + ".1";
    const std::string mr = std::string(kStudy1) + ".2";
    m_instances.push_back(make("ct_raw", kStudy1, ct, kJapanesePatient, "CT", 16, 1));
    WebInstance rle = make("ct_rle", kStudy1, ct, kJapanesePatient, "CT", 16, 1);
    compress(rle, {"dcmcrle"}, "1.2.840.10008.1.2.5");
    m_instances.push_back(rle);
    WebInstance lossless = make("ct_jll", kStudy1, ct, kJapanesePatient, "CT", 16, 1);
    // "+un" keeps the SOP Instance UID, so the one recorded by make() still holds after encoding.
    compress(lossless, {"dcmcjpeg", "+e1", "+un"}, "1.2.840.10008.1.2.4.70");
    m_instances.push_back(lossless);
    WebInstance ls = make("ct_jls", kStudy1, ct, kJapanesePatient, "CT", 16, 1);
    compress(ls, {"dcmcjpls", "+el"}, "1.2.840.10008.1.2.4.80");
    m_instances.push_back(ls);
    m_instances.push_back(make("mr_raw", kStudy1, mr, kJapanesePatient, "MR", 8, 1));
    WebInstance baseline = make("mr_jpg", kStudy1, mr, kJapanesePatient, "MR", 8, 1);
    // Baseline JPEG takes 8-bit samples, hence the 8-bit source. It is lossy, so decoded pixels
    // may differ from corpusPixel().
    compress(baseline, {"dcmcjpeg", "+eb", "+un"}, "1.2.840.10008.1.2.4.50");
    m_instances.push_back(baseline);
    m_instances.push_back(make("mr_frames", kStudy1, mr, kJapanesePatient, "MR", 16, 3));
    m_instances.push_back(make("ct2", kStudy2, std::string(kStudy2) + ".1", kPlainPatient, "CT", 16, 1));
    for (const WebInstance& instance : m_instances)
        m_orthanc->upload(instance.file);
}

// The first match in creation order wins: the explicit little endian UID finds the raw CT image,
// not the later MR ones. "frames" picks the multi-frame instance instead of comparing syntaxes.
const WebInstance& WebCorpus::find(const std::string& key) const {
    for (const WebInstance& instance : m_instances)
        if (key == "frames" ? instance.frames > 1 : instance.transferSyntax == key)
            return instance;
    throw std::runtime_error("no corpus instance for " + key);
}

// Built on the first call and then shared. Callers must handle null, which means a needed program
// is absent. If construction throws, the static stays uninitialised and the next call tries again.
WebCorpus* webCorpus() {
    static const std::unique_ptr<WebCorpus> corpus = [] {
        return WebCorpus::available() ? std::make_unique<WebCorpus>() : std::unique_ptr<WebCorpus>();
    }();
    return corpus.get();
}

} // namespace nettest
