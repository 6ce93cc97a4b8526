// The module of the DICOM JSON reader: simdjson's on-demand parser walks an answer once.

#include <simdjson.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "net/module/DicomJsonReader.h"

namespace od = simdjson::ondemand;

namespace {

/// The deepest nesting of arrays and objects the reader follows. A sequence level takes three
/// (the item, its attribute, the attribute's "Value"), and a DICOM data set nests at most 64
/// sequences deep; the top array and a person name's groups take a few more. The reader
/// recurses once per level, so a deeper answer is refused where it is read.
constexpr int kDicomJsonMaxDepth = 3 * 64 + 8;

void check(simdjson::error_code error) {
    if (error != simdjson::SUCCESS)
        throw std::runtime_error(simdjson::error_message(error));
}

template <typename T> T take(simdjson::simdjson_result<T>&& result) {
    T value{};
    check(std::move(result).get(value));
    return value;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

/// True for a JSON number: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool isJsonNumber(std::string_view token) {
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < token.size() && isDigit(token[i]))
            ++i;
        return i > start;
    };
    if (i < token.size() && token[i] == '-')
        ++i;
    if (i < token.size() && token[i] == '0')
        ++i;
    else if (!digits())
        return false;
    if (i < token.size() && token[i] == '.') {
        ++i;
        if (!digits())
            return false;
    }
    if (i < token.size() && (token[i] == 'e' || token[i] == 'E')) {
        ++i;
        if (i < token.size() && (token[i] == '+' || token[i] == '-'))
            ++i;
        if (!digits())
            return false;
    }
    return i == token.size();
}

/// A number as the body writes it (a DS value keeps its digits), without the blanks after it.
std::string_view numberText(std::string_view token) {
    while (!token.empty() &&
           (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' || token.back() == '\r'))
        token.remove_suffix(1);
    if (!isJsonNumber(token))
        throw std::runtime_error("invalid number");
    return token;
}

int personNameGroup(std::string_view key) {
    if (key == "Alphabetic")
        return DicomJsonValue::kAlphabetic;
    if (key == "Ideographic")
        return DicomJsonValue::kIdeographic;
    if (key == "Phonetic")
        return DicomJsonValue::kPhonetic;
    return -1;
}

/// Walks the document once, checking every value (also those no reader asks for) as a full
/// parse would, and records the items, their attributes and the values of their "Value"s.
class Reader {
public:
    explicit Reader(DicomJsonRead& read) : m_read(read) {}

    /// One array or object entered; the depth goes back when it is left.
    class Level {
    public:
        explicit Level(int& depth) : m_depth(depth) {
            if (++m_depth > kDicomJsonMaxDepth) {
                throw std::runtime_error("The answer nests deeper than " +
                                         std::to_string(kDicomJsonMaxDepth) +
                                         " levels; it was not read further.");
            }
        }
        ~Level() { --m_depth; }
        Level(const Level&) = delete;
        Level& operator=(const Level&) = delete;

    private:
        int& m_depth;
    };

    /// Reads the document of a body that ends at end.
    void readDocument(od::document& document, const char* end) {
        switch (take(document.type())) {
        case od::json_type::array: {
            const Level level(m_depth);
            for (auto element : take(document.get_array()))
                readItem(take(std::move(element)));
            break;
        }
        case od::json_type::object: { // the property tree read an object's members as items too
            const Level level(m_depth);
            for (auto member : take(document.get_object())) {
                od::field field = take(std::move(member));
                check(field.unescaped_key().error());
                readItem(field.value());
            }
            break;
        }
        case od::json_type::number: { // a bare number: its token, with blanks only, is the body
            const std::string_view token = take(document.raw_json_token());
            numberText(token);
            if (token.data() + token.size() != end)
                throw std::runtime_error("trailing content");
            return;
        }
        case od::json_type::string: // simdjson checks what follows a bare scalar itself
            check(document.get_string().error());
            return;
        case od::json_type::boolean:
            check(document.get_bool().error());
            return;
        case od::json_type::null:
            if (!take(document.is_null()))
                throw std::runtime_error("invalid literal");
            return;
        }
        const char* rest = nullptr;
        if (document.current_location().get(rest) == simdjson::SUCCESS)
            throw std::runtime_error("trailing content");
    }

private:
    void readItem(od::value item) {
        if (m_read.itemStarts.size() >= m_read.bounds.maxItems) {
            throw std::runtime_error("The answer holds more than " + std::to_string(m_read.bounds.maxItems) +
                                     " records; it was not read further.");
        }
        append(m_read.itemStarts, static_cast<std::uint32_t>(m_read.attributes.size()));
        if (take(item.type()) != od::json_type::object) {
            readText(item); // an item that is no object has no attributes
            return;
        }
        const Level level(m_depth);
        for (auto member : take(item.get_object())) {
            od::field field = take(std::move(member));
            const std::string_view tag = take(field.unescaped_key());
            readAttribute(tag, field.value());
        }
    }

    void readAttribute(std::string_view tag, od::value attribute) {
        DicomJsonAttribute read;
        read.tag = tag;
        read.firstValue = static_cast<std::uint32_t>(m_read.values.size());
        if (take(attribute.type()) == od::json_type::object) {
            const Level level(m_depth);
            bool seen = false;
            for (auto member : take(attribute.get_object())) {
                od::field field = take(std::move(member));
                const std::string_view key = take(field.unescaped_key());
                if (!seen && key == "Value") {
                    seen = true;
                    readValues(field.value());
                } else {
                    readText(field.value());
                }
            }
        } else {
            readText(attribute);
        }
        read.valueCount = static_cast<std::uint32_t>(m_read.values.size()) - read.firstValue;
        append(m_read.attributes, read);
    }

    void readValues(od::value values) {
        switch (take(values.type())) {
        case od::json_type::array: {
            const Level level(m_depth);
            for (auto element : take(values.get_array()))
                append(m_read.values, readValue(take(std::move(element))));
            break;
        }
        case od::json_type::object: { // as the property tree did: the members' values
            const Level level(m_depth);
            for (auto member : take(values.get_object())) {
                od::field field = take(std::move(member));
                check(field.unescaped_key().error());
                append(m_read.values, readValue(field.value()));
            }
            break;
        }
        default: // a single value outside an array is no value
            readText(values);
            break;
        }
    }

    DicomJsonValue readValue(od::value value) {
        DicomJsonValue read;
        if (take(value.type()) != od::json_type::object) {
            read.text = readText(value);
            return read;
        }
        // A person name's component groups; a sequence item's attributes are only checked.
        const Level level(m_depth);
        for (auto member : take(value.get_object())) {
            od::field field = take(std::move(member));
            const int group = personNameGroup(take(field.unescaped_key()));
            const std::string_view text = readText(field.value());
            if (group >= 0 && !read.hasGroup(static_cast<DicomJsonValue::Group>(group))) {
                read.groups[group] = text;
                read.groupsPresent |= static_cast<std::uint8_t>(1U << group);
            }
        }
        return read;
    }

    /// The text of a scalar; arrays and objects are checked through and give empty text.
    std::string_view readText(od::value value) {
        switch (take(value.type())) {
        case od::json_type::string:
            return take(value.get_string());
        case od::json_type::number:
            return numberText(value.raw_json_token());
        case od::json_type::boolean:
            return take(value.get_bool()) ? "true" : "false";
        case od::json_type::null:
            if (!take(value.is_null()))
                throw std::runtime_error("invalid literal");
            return {}; // an empty value in DICOM JSON
        case od::json_type::array: {
            const Level level(m_depth);
            for (auto element : take(value.get_array()))
                readText(take(std::move(element)));
            return {};
        }
        case od::json_type::object: {
            const Level level(m_depth);
            for (auto member : take(value.get_object())) {
                od::field field = take(std::move(member));
                check(field.unescaped_key().error());
                readText(field.value());
            }
            return {};
        }
        }
        return {};
    }

    /// Appends to one of the read's lists; a list about to grow past what the bounds leave
    /// for all three ends the read.
    template <typename T> void append(std::vector<T>& list, const T& entry) {
        if (list.size() == list.capacity()) {
            const std::size_t grown = std::max<std::size_t>(2 * list.capacity(), 16) * sizeof(T);
            if (listBytes() - list.capacity() * sizeof(T) + grown > m_read.bounds.maxListBytes) {
                throw std::runtime_error("The answer's values take more than " +
                                         std::to_string(m_read.bounds.maxListBytes) +
                                         " bytes; it was not read further.");
            }
            list.reserve(grown / sizeof(T));
        }
        list.push_back(entry);
    }

    std::size_t listBytes() const {
        return m_read.attributes.capacity() * sizeof(DicomJsonAttribute) +
               m_read.values.capacity() * sizeof(DicomJsonValue) +
               m_read.itemStarts.capacity() * sizeof(std::uint32_t);
    }

    DicomJsonRead& m_read;
    int m_depth = 0;
};

void* newParser() {
    return new od::parser;
}

void deleteParser(void* parser) {
    delete static_cast<od::parser*>(parser);
}

void readAnswer(void* parser, const char* text, std::size_t length, std::size_t capacity,
                DicomJsonRead& read) {
    od::document document;
    check(static_cast<od::parser*>(parser)->iterate(text, length, capacity).get(document));
    Reader(read).readDocument(document, text + length);
}

} // namespace

extern "C" __attribute__((visibility("default"))) const DicomJsonReader* kyDicomJsonReader() {
    static const DicomJsonReader reader{simdjson::SIMDJSON_PADDING, newParser, deleteParser, readAnswer};
    return &reader;
}
