/*
 * Stores a null message as empty text, so what() can return a valid string.
 */
#include "core/db/DBException.h"

DBException::DBException(const char* message, int code)
    : message(message != nullptr ? message : ""), code(code) {}

DBException::~DBException() = default;
