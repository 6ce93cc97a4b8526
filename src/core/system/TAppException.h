#pragma once

#include <exception>
#include <string>

/// Base of the system's own failures: a message text set at construction.
class TAppException : public std::exception {
public:
    explicit TAppException(std::string message) : m_message(std::move(message)) {}

    /// The message as a C string.
    virtual const char* getMessage() const noexcept { return m_message.c_str(); }
    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
