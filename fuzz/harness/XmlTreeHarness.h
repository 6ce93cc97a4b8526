#pragma once

// The checks an outside XML text goes through (hand-over files, Native DICOM Model answers):
// only the reader's refusal may come out, and a tree that reads stays within the bounds it was
// read with, in depth and in nodes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/streams/XmlTreeReader.h"

namespace fuzzharness {

/// The deepest level of the tree under node and the nodes below it, walked without recursion
/// past the bound (a deeper tree is a fault in itself).
inline bool xmlTreeWithin(const boost::property_tree::ptree& node, int depth, int maxDepth,
                          std::size_t& nodes) {
    if (depth > maxDepth)
        return false;
    for (const auto& child : node) {
        ++nodes;
        if (!xmlTreeWithin(child.second, depth + 1, maxDepth, nodes))
            return false;
    }
    return true;
}

/// 0 when the input held; 1 for a tree past its bounds.
inline int runXmlTreeInput(const std::uint8_t* data, std::size_t size) {
    const XmlTreeReader::Bounds bounds{16, 4000};
    boost::property_tree::ptree tree;
    try {
        tree = XmlTreeReader::read(std::string_view(reinterpret_cast<const char*>(data), size), bounds);
    } catch (const XmlTreeReader::Error&) {
        return 0;
    }
    // An element at the last level may hold an empty one and its attributes: three more levels
    // of the tree ("<xmlattr>" and an attribute's value) at the most.
    std::size_t nodes = 0;
    if (!xmlTreeWithin(tree, 0, bounds.maxDepth + 3, nodes))
        return 1;
    // Every element with attributes adds one "<xmlattr>" node of its own.
    return nodes <= 2 * bounds.maxNodes ? 0 : 1;
}

} // namespace fuzzharness
