#pragma once

#include "platform/gfx/Color.h"

class CListCtrlEx;
class IniFile;
class LogWriter;

/// The look the record lists share, from section "SEARCH" of the user settings: the font
/// ("STUDYLISTFONT") and the five "LISTCOLOR:" colours.
struct ListLook {
    platform::gfx::ColorRef text = platform::gfx::makeRgb(0, 0, 0);
    platform::gfx::ColorRef selectedText = platform::gfx::makeRgb(255, 255, 255);
    platform::gfx::ColorRef back = platform::gfx::makeRgb(255, 255, 255);
    platform::gfx::ColorRef oddBack = platform::gfx::makeRgb(230, 230, 230);
    platform::gfx::ColorRef selectedBack = platform::gfx::makeRgb(10, 36, 100);

    /// Reads the colours; a text that is not "r,g,b" within 0 to 255 keeps the default, and
    /// a part above 255 is logged as a warning naming the key.
    void load(const IniFile& user, LogWriter* log);
    /// Gives the list the font of the settings key (section "SEARCH") and the background colour.
    void applyTo(CListCtrlEx& list, const IniFile& user, const char* fontKey = "STUDYLISTFONT") const;
    /// The background of a row by its number and selection.
    platform::gfx::ColorRef backOf(int row, bool selected) const {
        return selected ? selectedBack : (row & 1) != 0 ? oddBack : back;
    }
    platform::gfx::ColorRef textOf(bool selected) const { return selected ? selectedText : text; }
};
