#include "core/streams/XmlTreeReader.h"

// Debian's expat is built with document type support; its header declares the calls that
// bound entity expansion only when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

using boost::property_tree::ptree;

namespace {

/// What expat may expand of a document type's entities in attribute values (references in
/// texts stay as written): past a small start, the expanded text may at most double.
constexpr float kXmlTreeReaderMaxAmplification = 2.0F;
constexpr unsigned long long kXmlTreeReaderAmplificationStart = 1ULL << 20;

struct XmlTreeReaderParserDeleter {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

/// The tree being built and the bounds it is held to, as expat's handlers see them.
class XmlTreeBuilder {
public:
    XmlTreeBuilder(XML_Parser parser, std::string_view text, const XmlTreeReader::Bounds& bounds)
        : m_parser(parser), m_text(text), m_bounds(bounds) {
        m_open.push_back(&m_root);
    }

    ptree& root() { return m_root; }
    const std::string& refusal() const { return m_refusal; }

    static void XMLCALL start(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<XmlTreeBuilder*>(self)->startElement(name, attributes);
    }
    static void XMLCALL end(void* self, const XML_Char*) {
        auto& builder = *static_cast<XmlTreeBuilder*>(self);
        if (builder.m_open.size() > 1)
            builder.m_open.pop_back();
    }
    static void XMLCALL text(void* self, const XML_Char* bytes, int length) {
        auto& builder = *static_cast<XmlTreeBuilder*>(self);
        if (builder.m_open.size() > 1) // expat reports no text outside the document element
            builder.m_open.back()->data().append(bytes, static_cast<std::size_t>(length));
    }
    static void XMLCALL comment(void* self, const XML_Char* data) {
        auto& builder = *static_cast<XmlTreeBuilder*>(self);
        // The property tree's reader skipped a document type whole, its comments too.
        if (!builder.m_inDocumentType && builder.count(1))
            builder.m_open.back()->push_back({"<xmlcomment>", ptree(data)});
    }
    /// With this handler set expat expands no entity of a document type in texts: the
    /// reference reaches it as written and stays so, as the property tree's reader kept it.
    static void XMLCALL other(void* self, const XML_Char* bytes, int length) {
        auto& builder = *static_cast<XmlTreeBuilder*>(self);
        if (builder.m_open.size() > 1 && length > 0 && bytes[0] == '&')
            builder.m_open.back()->data().append(bytes, static_cast<std::size_t>(length));
    }
    static void XMLCALL startDocumentType(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                          int) {
        static_cast<XmlTreeBuilder*>(self)->m_inDocumentType = true;
    }
    static void XMLCALL endDocumentType(void* self) {
        static_cast<XmlTreeBuilder*>(self)->m_inDocumentType = false;
    }
    static void XMLCALL ignoreInstruction(void*, const XML_Char*, const XML_Char*) {}
    static void XMLCALL ignoreSection(void*) {}

private:
    void startElement(const XML_Char* name, const XML_Char** attributes) {
        std::size_t attributeCount = 0;
        while (attributes[2 * attributeCount] != nullptr)
            ++attributeCount;
        if (!count(1 + attributeCount))
            return;
        ptree& element = m_open.back()->push_back({name, ptree()})->second;
        if (attributeCount > 0) {
            ptree& held = element.push_back({"<xmlattr>", ptree()})->second;
            for (std::size_t i = 0; i < attributeCount; ++i)
                held.push_back({attributes[2 * i], ptree(attributes[2 * i + 1])});
        }
        m_open.push_back(&element);
        // An empty-element tag closes at once: it can hold no deeper level.
        if (static_cast<int>(m_open.size()) - 1 > m_bounds.maxDepth && !isEmptyTag())
            stop("elements nest deeper than " + std::to_string(m_bounds.maxDepth) + " levels");
    }

    /// Whether the start tag being read is an empty-element tag.
    bool isEmptyTag() const {
        const XML_Index at = XML_GetCurrentByteIndex(m_parser);
        const int length = XML_GetCurrentByteCount(m_parser);
        if (at < 0 || length < 2)
            return false;
        const std::size_t end = static_cast<std::size_t>(at) + static_cast<std::size_t>(length);
        return end <= m_text.size() && m_text[end - 2] == '/';
    }

    bool count(std::size_t nodes) {
        m_nodes += nodes;
        if (m_nodes <= m_bounds.maxNodes)
            return true;
        stop("more than " + std::to_string(m_bounds.maxNodes) + " elements, attributes and comments");
        return false;
    }

    void stop(const std::string& reason) {
        if (m_refusal.empty())
            m_refusal = reason;
        XML_StopParser(m_parser, XML_FALSE);
    }

    XML_Parser m_parser;
    std::string_view m_text;
    XmlTreeReader::Bounds m_bounds;
    ptree m_root;
    std::vector<ptree*> m_open; // the document, then each element not yet closed
    std::size_t m_nodes = 0;
    bool m_inDocumentType = false;
    std::string m_refusal;
};

} // namespace

ptree XmlTreeReader::read(std::string_view text, const Bounds& bounds) {
    if (text.size() > static_cast<std::size_t>(INT_MAX))
        throw Error("the XML text is too large");
    // The document's own encoding declaration is not followed: texts are UTF-8 here.
    const std::unique_ptr<XML_ParserStruct, XmlTreeReaderParserDeleter> parser(XML_ParserCreate("UTF-8"));
    if (!parser)
        throw Error("no memory for the XML reader");
    XML_Parser const p = parser.get();
    XmlTreeBuilder builder(p, text, bounds);
    XML_SetUserData(p, &builder);
    XML_SetElementHandler(p, XmlTreeBuilder::start, XmlTreeBuilder::end);
    XML_SetCharacterDataHandler(p, XmlTreeBuilder::text);
    XML_SetCommentHandler(p, XmlTreeBuilder::comment);
    XML_SetDefaultHandler(p, XmlTreeBuilder::other);
    XML_SetDoctypeDeclHandler(p, XmlTreeBuilder::startDocumentType, XmlTreeBuilder::endDocumentType);
    XML_SetProcessingInstructionHandler(p, XmlTreeBuilder::ignoreInstruction);
    XML_SetCdataSectionHandler(p, XmlTreeBuilder::ignoreSection, XmlTreeBuilder::ignoreSection);
    XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
    XML_SetBillionLaughsAttackProtectionMaximumAmplification(p, kXmlTreeReaderMaxAmplification);
    XML_SetBillionLaughsAttackProtectionActivationThreshold(p, kXmlTreeReaderAmplificationStart);
    if (XML_Parse(p, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
        if (!builder.refusal().empty())
            throw Error(builder.refusal());
        throw Error(std::string(XML_ErrorString(XML_GetErrorCode(p))) + " at line " +
                    std::to_string(XML_GetCurrentLineNumber(p)));
    }
    return std::move(builder.root());
}
