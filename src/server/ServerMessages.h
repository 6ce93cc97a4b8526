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
    kMsgRequestError = 954,
    kMsgInvalidBufferSize = 956,
    kMsgReadFailedBytes = 957,
    kMsgInvalidDicomFile = 958,
    kMsgDicomReadFailed = 960,
    kMsgDicomOpenError = 938,
    kMsgInvalidJpegSize = 939,
    kMsgJpegAnalyzeFailed = 940,
    kMsgJpegExtractFailed = 941,
    kMsgFrameJpegFailed = 242,
    kMsgSopDicomFailed = 243,
    kMsgFileOpenFailed = 245,
    kMsgPathDicomFailed = 246,
    kMsgNoSourceFile = 248,
    kMsgSopTagFailed = 249,
    kMsgNoLocalFile = 262,
    kMsgNoCachedDicomTag = 263,
    kMsgLocalOpenFailed = 264,
    kMsgLocalReadFailed = 265,
    kMsgNoFileDicomTag = 266,
    kMsgHeaderTagFailed = 267,
    kMsgHeaderPathFailed = 268,
    kMsgHeaderFileFailed = 269,
    kMsgFrameAnalyzeFailed = 270,
    kMsgAssociationSaveFailed = 3089,
    kMsgAssociationRemoveFailed = 3090,
    kMsgAlreadyRequesting = 3091,
};

/// The message in the current language, with one printf argument filled in.
std::string serverMessage(unsigned id);
std::string serverMessage(unsigned id, int value);
std::string serverMessage(unsigned id, const std::string& value);
std::string serverMessage(unsigned id, const std::string& first, const std::string& second);

/// A network failure's text in the current language: the English text of a failure code that
/// the message tables know gives way to theirs, the detail after it stays.
std::string httpFailureText(int code, const std::string& text);

/// A ZubReadException carrying the message.
[[noreturn]] void throwServerMessage(unsigned id);
