#pragma once

#include <memory>
#include <vector>

class AntArrow;

/// The labelled arrows of a spine chain, in label order; the chain owns them through the
/// shared pointers.
class AntArrowList : public std::vector<std::shared_ptr<AntArrow>> {
public:
    virtual ~AntArrowList();
};
