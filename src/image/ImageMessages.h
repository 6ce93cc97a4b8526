#pragma once

#include <string>

/// Message texts of the pixel loaders and the decoder front end, kept in process-wide strings
/// that the language switch reloads.

/// Reads the decoder texts (214 to 216 and 218 to 224) again in the current language.
void loadCodecMessages();
/// Reads the image server's reading texts (948 to 960) again in the current language.
void loadReadingMessages();
/// Reads the folder clearing prompts (2978 to 2981) again in the current language; imageText
/// gives them.
void reloadFolderClearTexts();

/// A kept text (decoder, reading and loader texts); before the language switch has loaded them,
/// the current table's text.
std::string imageText(unsigned id);
/// The kept text with its one printf argument filled in.
std::string imageText(unsigned id, int value);
std::string imageText(unsigned id, const std::string& value);
