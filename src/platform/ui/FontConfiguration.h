#pragma once

namespace platform::ui {

/// Hands fontconfig an empty configuration as its current one, for Qt's teardown to free. Qt's
/// font database frees fontconfig's current configuration when the QApplication goes, and asks
/// fontconfig for it first: in a process that never drew text (a hidden client, a second start
/// that hands its command on) that loads and parses every configuration file of the system
/// only to free them, 30M instructions at each exit. A configuration already loaded is freed
/// here instead, a little earlier: the fonts and patterns still in use hold their own references.
/// Call it last before the QApplication goes, when nothing draws any more.
void releaseFontConfiguration();

} // namespace platform::ui
