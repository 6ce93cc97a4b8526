#include "core/messages/LanguageResource.h"

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/system/SystemHelpers.h"
#include "platform/os/Utf8.h"

namespace {

bool fail(LanguageResource::LoadError* error, int code, const std::string& detail = {}) {
    if (error != nullptr) {
        error->code = code;
        error->text = util::getErrorText(code);
        if (!detail.empty()) {
            error->text += " (" + detail + ")";
        }
    }
    return false;
}

// Undoes the escapes of a text; false for a backslash that starts no known escape.
bool unescape(std::string_view raw, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '\\') {
            out += raw[i];
            continue;
        }
        if (++i == raw.size()) {
            return false;
        }
        switch (raw[i]) {
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<LanguageResource> LanguageResource::load(const std::string& path, LoadError* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        fail(error, errno != 0 ? errno : ENOENT);
        return nullptr;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    if (in.bad()) {
        fail(error, EIO);
        return nullptr;
    }
    if (!platform::isValidUtf8(text)) {
        fail(error, EILSEQ, "not UTF-8");
        return nullptr;
    }
    std::unique_ptr<LanguageResource> resource(new LanguageResource(path));
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        const std::size_t tab = line.find('\t');
        std::string value;
        if (tab == std::string::npos || tab == 0 ||
            !unescape(std::string_view(line).substr(tab + 1), value) ||
            !resource->m_texts.emplace(line.substr(0, tab), std::move(value)).second) {
            fail(error, EBADMSG, "line " + std::to_string(number));
            return nullptr;
        }
    }
    return resource;
}

const std::string* LanguageResource::find(const std::string& key) const {
    const auto it = m_texts.find(key);
    return it != m_texts.end() ? &it->second : nullptr;
}
