#pragma once

#include <string>
#include <utility>
#include <vector>

#include "TextCodec.h"

namespace zub {

/// One POST body "MfcISAPICommand=<function>&<parameters>\r\n" taken apart: parameters are
/// split at "&", names at the first "=", and both percent-decoded ("+" is a blank) and turned
/// from the server's code page into UTF-8. Values the client sends unencoded come through as
/// they are.
class FormRequest {
public:
    FormRequest(const std::string& body, const TextCodec& codec);

    /// False when the body does not start with "MfcISAPICommand=".
    bool valid() const { return m_valid; }
    const std::string& function() const { return m_function; }
    /// The first value of a parameter, or the fallback.
    std::string get(const std::string& name, const std::string& fallback = {}) const;
    bool has(const std::string& name) const;
    /// The decoded parameter text after the function (what "echo" sends back).
    const std::string& parameterText() const { return m_parameterText; }
    /// A parameter value as raw bytes of the wire's code page (uploaded file pieces).
    std::string getRaw(const std::string& name) const;
    const std::vector<std::pair<std::string, std::string>>& parameters() const { return m_parameters; }

    static std::string percentDecode(const std::string& text);

private:
    bool m_valid = false;
    std::string m_function;
    std::string m_parameterText;
    std::vector<std::pair<std::string, std::string>> m_parameters;
    std::vector<std::pair<std::string, std::string>> m_rawParameters;
};

} // namespace zub
