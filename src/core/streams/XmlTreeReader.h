#pragma once

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <stdexcept>
#include <string_view>

/// Reads an XML document from outside (a hand-over file, a server's answer) into a property
/// tree in the form boost::property_tree::read_xml gives without flags: elements under their
/// names, their attributes under "<xmlattr>", comments as "<xmlcomment>", each element's text
/// (blanks, CDATA and character references included) as its data, and references to entities of
/// a document type left as written. It reads in one pass with expat, which keeps its own stack:
/// how deep elements nest and how many there are is bounded where the text is read.
class XmlTreeReader {
public:
    struct Bounds {
        /// Elements nested inside each other; an empty-element tag ("<x/>") adds no level.
        int maxDepth = 64;
        /// Elements, attributes and comments in all: each becomes a node of the tree.
        std::size_t maxNodes = 100000;
    };

    /// Thrown for a text that is not well-formed XML or passes a bound; what() says which.
    class Error : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    /// The document's tree; throws Error.
    static boost::property_tree::ptree read(std::string_view text, const Bounds& bounds);
};
