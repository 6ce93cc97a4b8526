#pragma once

#include <memory>
#include <vector>

class AntSpine2;

/// The circles of a spine-circle chain in the order of creation; the chain owns them through
/// the shared pointers.
class AntSpine2List : public std::vector<std::shared_ptr<AntSpine2>> {
public:
    virtual ~AntSpine2List();
};
