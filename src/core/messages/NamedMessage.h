#pragma once

#include <string>

#include "core/messages/Messages.h"

/// A message text bound to its id by name. Named texts are made during static initialisation,
/// before any message table or language exists, so each one is looked up in the current
/// language whenever it is read.
class NamedMessage {
public:
    constexpr explicit NamedMessage(unsigned id) : m_id(id) {}

    unsigned id() const { return m_id; }
    std::string text() const { return util::getMessage(m_id); }
    operator std::string() const { return text(); }

private:
    unsigned m_id;
};

// The texts of the application's start and end and of the FTP transfer.
inline constexpr NamedMessage kApplicationStartText{542};    // "Application start"
inline constexpr NamedMessage kApplicationEndText{543};      // "Application end"
inline constexpr NamedMessage kExitQuestionText{544};        // "Do you want to exit the application?"
inline constexpr NamedMessage kFtpMoveStartText{557};        // "[%s] start moving FTP file"
inline constexpr NamedMessage kFtpMoveEndText{558};          // "[%s] finish moving FTP file"
inline constexpr NamedMessage kFtpMoveErrorText{559};        // "An error occurred during moving process ..."
inline constexpr NamedMessage kFtpHostNameErrorText{560};    // "Failed to analyze the FTP host name ..."
inline constexpr NamedMessage kFtpServiceNameErrorText{561}; // "The FTP service name is incorrect ..."
inline constexpr NamedMessage kFtpDirectoryErrorText{562};   // "Failed to change the FTP directory ..."
