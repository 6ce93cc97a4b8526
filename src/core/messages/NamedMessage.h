#pragma once

#include <string>

#include "core/messages/MessageIds.h"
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
inline constexpr NamedMessage kApplicationStartText{msg::kApplicationStart};
inline constexpr NamedMessage kApplicationEndText{msg::kApplicationEnd};
inline constexpr NamedMessage kExitQuestionText{msg::kDoYouWantExit};
inline constexpr NamedMessage kFtpMoveStartText{msg::kStartMoving};
inline constexpr NamedMessage kFtpMoveEndText{msg::kFinishMoving};
inline constexpr NamedMessage kFtpMoveErrorText{msg::kMoveFailed};
inline constexpr NamedMessage kFtpHostNameErrorText{msg::kBadHostName};
inline constexpr NamedMessage kFtpServiceNameErrorText{msg::kNotFtp};
inline constexpr NamedMessage kFtpDirectoryErrorText{msg::kFolderFailed};
