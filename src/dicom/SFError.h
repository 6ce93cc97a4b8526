#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

/// One fault found while reading or checking DICOM data. Group and element FFFF,FFFF stand for
/// the whole file; start and end are stream offsets, -1 when unknown.
class SFError {
public:
    SFError(int level, std::uint16_t group, std::uint16_t element, std::int64_t start, std::int64_t end,
            int code, std::string message)
        : level(level), group(group), element(element), start(start), end(end), code(code),
          message(std::move(message)) {}
    virtual ~SFError() = default;

    int level; ///< 2 warning, 3 error (the log writer's scale)
    std::uint16_t group;
    std::uint16_t element;
    std::int64_t start;
    std::int64_t end;
    int code; ///< the kind of fault
    std::string message;
};

/// The faults of one read or check, in the order found. Every operation that takes a list
/// accepts null and then records nothing.
class SFErrorList {
public:
    void add(int level, std::uint16_t group, std::uint16_t element, std::int64_t start, std::int64_t end,
             int code, std::string message) {
        m_errors.push_back(
            std::make_unique<SFError>(level, group, element, start, end, code, std::move(message)));
    }
    std::size_t size() const { return m_errors.size(); }
    bool empty() const { return m_errors.empty(); }
    const SFError& operator[](std::size_t i) const { return *m_errors[i]; }
    void clear() { m_errors.clear(); }
    /// True when some record has the code.
    bool hasCode(int code) const {
        for (const auto& e : m_errors) {
            if (e->code == code) {
                return true;
            }
        }
        return false;
    }

private:
    std::vector<std::unique_ptr<SFError>> m_errors;
};
