#include "net/DicomJsonAnswer.h"

#include <stdexcept>

#include "net/module/DicomJsonReader.h"
#include "platform/os/DynamicLibrary.h"
#include "platform/os/ShippedFiles.h"

namespace {

/// The reader module's table, loaded at the first answer and kept for the run; null when the
/// module cannot be loaded, and then reason says why.
const DicomJsonReader* reader(std::string& reason) {
    static std::string refusal;
    static const DicomJsonReader* table = [] {
        void* module = platform::loadShippedModule(kDicomJsonModuleName, KY_DICOMJSON_MODULE, &refusal);
        using Entry = const DicomJsonReader* (*)();
        auto entry = reinterpret_cast<Entry>(platform::libraryEntry(module, kDicomJsonReaderEntry));
        if (entry == nullptr && refusal.empty()) {
            refusal = std::string(kDicomJsonModuleName) + " cannot be loaded";
        }
        return entry != nullptr ? entry() : nullptr;
    }();
    reason = refusal;
    return table;
}

/// A parser of the module, freed through it.
struct ParserDeleter {
    const DicomJsonReader* reader;
    void operator()(void* parser) const { reader->deleteParser(parser); }
};

} // namespace

/// The parser and the padded copy of the body that it reads, and what was read: the texts of an
/// answer point into the first two. Answers nest (a series answer is still read while its
/// instances' answers come), so each has its own.
struct DicomJsonAnswer::Workspace {
    std::unique_ptr<void, ParserDeleter> parser;
    std::string text;
    DicomJsonRead read;
};

DicomJsonAnswer::DicomJsonAnswer(const std::string& body, const DicomJsonBounds& bounds)
    : m_workspace(std::make_unique<Workspace>()) {
    m_workspace->read.bounds = bounds;
    std::string reason;
    const DicomJsonReader* module = reader(reason);
    if (module == nullptr) {
        throw std::runtime_error("the DICOM JSON reader is missing: " + reason);
    }
    m_workspace->parser = std::unique_ptr<void, ParserDeleter>(module->newParser(), ParserDeleter{module});
    std::string& text = m_workspace->text;
    // The reader reads a little past the end of the body.
    text.reserve(body.size() + module->padding);
    text.assign(body);
    text.append(module->padding, ' ');
    module->read(m_workspace->parser.get(), text.data(), body.size(), text.size(), m_workspace->read);
}

DicomJsonAnswer::~DicomJsonAnswer() = default;

std::size_t DicomJsonAnswer::size() const {
    return m_workspace->read.itemStarts.size();
}

DicomJsonItem DicomJsonAnswer::operator[](std::size_t index) const {
    const DicomJsonRead& read = m_workspace->read;
    const std::size_t begin = read.itemStarts[index];
    const std::size_t end =
        index + 1 < read.itemStarts.size() ? read.itemStarts[index + 1] : read.attributes.size();
    return DicomJsonItem(std::span<const DicomJsonAttribute>(read.attributes.data() + begin, end - begin),
                         read.values.data());
}
