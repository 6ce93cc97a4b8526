#pragma once

#include <string>

#include "core/streams/ZubStream.h"

/// Messages of the image server client.
enum ServerMessage : unsigned {
    kMsgFileNotFound = 933,
    kMsgNotConnected = 934,
    kMsgHeldByOtherTerminal = 937,
    kMsgServerNotConfigured = 948,
    kMsgInvalidTagLength = 949,
    kMsgUnexpectedTag = 950,
    kMsgTooManyColumns = 951,
    kMsgBadHttpStatus = 952,
    kMsgSearchFailed = 953,
    kMsgInvalidBufferSize = 956,
    kMsgAssociationSaveFailed = 3089,
    kMsgAssociationRemoveFailed = 3090,
    kMsgAlreadyRequesting = 3091,
};

/// The message in the current language, with one printf argument filled in.
std::string serverMessage(unsigned id);
std::string serverMessage(unsigned id, int value);
std::string serverMessage(unsigned id, const std::string& value);

/// A ZubReadException carrying the message.
[[noreturn]] void throwServerMessage(unsigned id);
