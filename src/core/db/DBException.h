#pragma once

#include <exception>
#include <string>

/// The error of the database layer: a message and a code telling lock time-outs and duplicate
/// keys from other failures.
class DBException : public std::exception {
public:
    enum Code { Other = 0, LockTimeout = 1, DuplicateKey = 2 };

    DBException(const char* message, int code);
    DBException(const DBException&) = default;
    ~DBException() override;

    const char* what() const noexcept override { return message.c_str(); }

    std::string message;
    int code;
};
