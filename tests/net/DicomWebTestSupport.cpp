/*
 * Turns text into parsed settings, opens logs in a temporary folder and reads them back, and gets
 * JPEG and Base64 test data from outside programs. The folder belongs to the TrafficLogs object,
 * so its files are read while that object lives.
 */
#include "net/DicomWebTestSupport.h"

#include <sstream>

namespace nettest {

std::unique_ptr<IniFileMap> settings(const std::string& text) {
    auto ini = std::make_unique<IniFileMap>();
    std::istringstream in(text);
    ini->parse(in);
    return ini;
}

TrafficLogs::TrafficLogs(bool companions) {
    log = std::make_unique<LogWriter>(0, dir.file("main/").c_str(), "main", 0);
    if (companions) {
        log->createQidoLog(0, qidoFolder().c_str(), "qido", 0);
        log->createWadoLog(0, wadoFolder().c_str(), "wado", 0);
    }
}

std::string TrafficLogs::text(const std::string& folder) const {
    std::string all;
    // Dumps such as .json and .xml files are left out. The length is tested first because size() -
    // 4 would wrap around for a shorter name.
    for (const std::string& name : kytest::namesIn(folder))
        if (name.size() > 4 && name.substr(name.size() - 4) == ".log")
            all += kytest::readFile(folder + name);
    return all;
}

std::string makeJpeg(const kytest::TempDir& dir, int width, int height) {
    std::string pgm = "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    // The mask keeps a sample within one byte: x = 40, y = 0 gives 280, stored as 24.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pgm += static_cast<char>((x * 7 + y * 3) & 0xFF);
    const std::string source = dir.file("thumb.pgm");
    kytest::writeFile(source, pgm);
    const kytest::RunResult made = kytest::run({"cjpeg", "-quality", "95", source});
    if (made.exitCode != 0)
        throw std::runtime_error("cjpeg failed: " + made.err);
    return made.out;
}

std::string toBase64(const std::string& bytes) {
    return kytest::runPython(
               "import base64,sys; sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())",
               bytes)
        .out;
}

} // namespace nettest
