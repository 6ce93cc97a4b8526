// The INI reading of both settings stores checked against Python's configparser, on a corpus
// of generated files written within the rules both readers share: no blanks around "=", no
// values in double quotes, comments without "=", continuation lines led by one TAB, no option
// before the first section.

#include "core/settings/IniFileManager.h"
#include "core/settings/IniFileMap.h"
#include "core/text/TextUtil.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>

namespace {

const char* const kPython = "/usr/bin/python3";

// Prints, per file named on the command line, its entries as section US key US value RS, and
// the files apart by a GS.
const char* const kDump = R"(
import configparser, sys
out = []
for path in sys.argv[1:]:
    cp = configparser.ConfigParser(interpolation=None, strict=False, delimiters=('=',),
                                   comment_prefixes=('#', ';'), empty_lines_in_values=False,
                                   default_section='\x00none')
    cp.optionxform = str
    with open(path, encoding='utf-8') as f:
        cp.read_file(f)
    out.append(''.join(s + '\x1f' + k + '\x1f' + v + '\x1e'
                       for s in cp.sections() for k, v in cp.items(s, raw=True)))
sys.stdout.write('\x1d'.join(out))
)";

std::string dump(const IniFile& store) {
    std::string out;
    std::vector<std::string> sections, keys;
    store.getSectionNames(sections, "");
    for (const auto& s : sections) {
        store.getKeyNames(keys, s, "");
        for (const auto& k : keys) {
            out += s + '\x1f' + k + '\x1f' + store.getString(s, k, "") + '\x1e';
        }
    }
    return out;
}

// The entries of a dump as a sorted set, for the map store's sorted order.
std::set<std::string> entries(const std::string& dumped) {
    std::set<std::string> out;
    size_t start = 0;
    for (size_t end; (end = dumped.find('\x1e', start)) != std::string::npos; start = end + 1) {
        out.insert(dumped.substr(start, end - start));
    }
    return out;
}

class CorpusWriter {
public:
    explicit CorpusWriter(unsigned seed) : m_random(seed) {}

    // A file with CR LF line ends; repeated sections (merged by both readers) when asked.
    std::string file(bool repeatSections) {
        std::string text;
        std::map<std::string, std::set<std::string>> used;
        if (pick(2) == 0) {
            text += comment() + "\r\n\r\n";
        }
        const int sectionCount = 1 + pick(5);
        for (int s = 0; s < sectionCount; ++s) {
            std::string name = sectionName();
            if (repeatSections && !used.empty() && pick(3) == 0) {
                name = used.begin()->first;
            }
            while (!repeatSections && used.count(name) != 0) {
                name = sectionName();
            }
            text += "[" + name + "]\r\n";
            const int keyCount = pick(6);
            for (int k = 0; k < keyCount; ++k) {
                std::string key;
                do {
                    key = keyName();
                } while (!used[name].insert(key).second);
                text += key + "=" + value() + "\r\n";
                if (pick(5) == 0) {
                    text += "\tc" + value() + "\r\n";
                }
                if (pick(4) == 0) {
                    text += pick(2) == 0 ? comment() + "\r\n" : "\r\n";
                }
            }
            used[name];
        }
        return text;
    }

private:
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    std::string from(const std::vector<std::string>& pieces, int minCount, int maxCount) {
        std::string out;
        const int count = minCount + pick(maxCount - minCount + 1);
        for (int i = 0; i < count; ++i) {
            out += pieces[static_cast<size_t>(pick(static_cast<int>(pieces.size())))];
        }
        return out;
    }
    std::string sectionName() {
        return from({"A", "b", "LOG", "OPTION", "_", "1", "-", ".", "山", "x y", "Z"}, 1, 4);
    }
    std::string keyName() { return from({"K", "e", "Y", "_", "2", "KEEP", "days", "名"}, 1, 4); }
    std::string value() {
        // Starts and ends with a visible character, never a double quote at both ends.
        std::string v =
            from({"v", "1", "=", ":", "[", "]", "%", ",", "<br>", "\\", "日本", ";", "#", "'"}, 0, 5);
        return v.empty() ? v : "x" + v + (pick(2) == 0 ? " z" : "0");
    }
    std::string comment() {
        return (pick(2) == 0 ? "; " : "# ") + from({"note", " ", "[", "日", ":"}, 0, 4) + ".";
    }

    std::mt19937 m_random;
};

} // namespace

TEST(IniConfigParserTest, BothStoresReadAsConfigParserDoes) {
    ASSERT_TRUE(kytest::haveProgram("python3"));
    kytest::TempDir dir;
    CorpusWriter writer(20240305);
    std::vector<std::string> argv = {kPython, "-c", kDump};
    std::vector<bool> repeated;
    for (int i = 0; i < 150; ++i) {
        const bool repeat = i % 3 == 0;
        const std::string path = dir.file("f" + std::to_string(i) + ".ini");
        kytest::writeFile(path, writer.file(repeat));
        argv.push_back(path);
        repeated.push_back(repeat);
    }
    const kytest::RunResult python = kytest::run(argv);
    ASSERT_EQ(python.exitCode, 0) << python.err;
    std::vector<std::string> expected;
    util::split(expected, python.out, "\x1d");
    ASSERT_EQ(expected.size(), repeated.size());

    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string& path = argv[i + 3];
        IniFileManager manager;
        ASSERT_TRUE(manager.load(path.c_str(), 0));
        EXPECT_EQ(dump(manager), expected[i]) << kytest::readFile(path);
        IniFileMap map;
        ASSERT_TRUE(map.load(path.c_str(), 0));
        EXPECT_EQ(entries(dump(map)), entries(expected[i])) << kytest::readFile(path);
        if (!repeated[i]) {
            // Nothing changed: the file is written back byte for byte.
            const std::string copy = path + ".copy";
            ASSERT_TRUE(manager.save(copy.c_str(), 0, 0));
            EXPECT_EQ(kytest::readFile(copy), kytest::readFile(path));
        }
    }
}
