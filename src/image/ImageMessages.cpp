#include "image/ImageMessages.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

#include "core/messages/Messages.h"
#include "core/messages/TextRefreshers.h"

namespace {

struct KeptTexts {
    std::mutex lock;
    std::map<unsigned, std::string> texts;
};

KeptTexts& kept() {
    static KeptTexts texts;
    return texts;
}

void keep(unsigned first, unsigned last) {
    KeptTexts& k = kept();
    std::lock_guard guard(k.lock);
    for (unsigned id = first; id <= last; ++id) {
        k.texts[id] = util::getMessage(id);
    }
}

template <typename T> std::string fill(const std::string& pattern, T value) {
    const int size = std::snprintf(nullptr, 0, pattern.c_str(), value);
    if (size < 0) {
        return pattern;
    }
    std::vector<char> buffer(static_cast<std::size_t>(size) + 1);
    std::snprintf(buffer.data(), buffer.size(), pattern.c_str(), value);
    return buffer.data();
}

const bool kJoinedSwitch =
    util::registerTextRefresher(util::TextRefresher::DecoderTexts, &loadCodecMessages) &&
    util::registerTextRefresher(util::TextRefresher::ImageServerReadTexts, &loadReadingMessages) &&
    util::registerTextRefresher(util::TextRefresher::FolderClearTexts, &reloadFolderClearTexts);

} // namespace

void loadCodecMessages() {
    keep(214, 216);
    keep(218, 224);
    // The loader's own texts change with the language as well.
    keep(226, 241);
    keep(928, 929);
}

void loadReadingMessages() {
    keep(948, 960);
}

void reloadFolderClearTexts() {
    keep(2978, 2981);
}

std::string imageText(unsigned id) {
    (void)kJoinedSwitch;
    KeptTexts& k = kept();
    {
        std::lock_guard guard(k.lock);
        if (auto it = k.texts.find(id); it != k.texts.end()) {
            return it->second;
        }
    }
    // Not loaded yet (the language switch has not run): the current text, not kept, so that an
    // early call before any table is loaded never fixes an empty text.
    return util::getMessage(id);
}

// The printf conversion of each kept text is fixed by its id (%d or %s); callers pass the
// matching argument.
std::string imageText(unsigned id, int value) {
    return fill(imageText(id), value);
}

std::string imageText(unsigned id, const std::string& value) {
    return fill(imageText(id), value.c_str());
}
