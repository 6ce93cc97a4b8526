#pragma once

#include "platform/gfx/Color.h"
#include "platform/gfx/Point.h"
#include "platform/gfx/Rect.h"

#include <istream>
#include <string>
#include <vector>

class DBAccess;
class LogWriter;
class dPoint;

/// The settings interface: sections of keys with text values, compared byte for byte. Two
/// stores implement it: IniFileManager (keeps file order and comments, saves to its file or a
/// settings table) and IniFileMap (sorted, read-only outside memory). The typed readers never
/// fail: what cannot be read yields the caller's default.
class IniFile {
public:
    virtual ~IniFile();

    virtual bool hasKey(const std::string& section, const std::string& key) const = 0;
    virtual bool hasSection(const std::string& section) const = 0;
    /// Removes the section, or with keepSection only its keys.
    virtual bool removeSection(const std::string& section, bool keepSection) = 0;
    /// Adds the names of the sections that begin with prefix (all for ""); true when the list
    /// is not empty afterwards.
    virtual bool getSectionNames(std::vector<std::string>& names, const std::string& prefix) const = 0;
    /// Fills the list (cleared first) with the keys of the section that begin with prefix.
    virtual bool getKeyNames(std::vector<std::string>& names, const std::string& section,
                             const std::string& prefix) const = 0;
    /// Fills the store from the settings table of that name (letters, digits and "_").
    virtual bool open(DBAccess* db, const char* table, int retryCount, int retryWait) = 0;
    /// Reads the rest of an open text file into the store.
    virtual bool parse(std::istream& file) = 0;
    /// Reads a file, making at most tries + 1 attempts (-1: the process-wide default).
    virtual bool load(const char* path, int tries = -1) = 0;
    /// Writes the store into the settings table of that name.
    virtual bool saveToDB(DBAccess* db, const char* table, int retryCount, int retryWait) = 0;
    /// Writes the file (null: the store's own path), with further attempts waitMs apart.
    virtual bool save(const char* path = nullptr, int retries = 0, int waitMs = 1000) = 0;
    /// The safe save: the old file is kept as a backup until the new one is complete; reports
    /// to the logger and to the user.
    virtual bool save2(LogWriter* logger, const char* path = nullptr, int retries = 0, int waitMs = 1000) = 0;
    virtual bool setString(const std::string& section, const std::string& key, const std::string& value) = 0;
    /// The value, or def when the section or key is absent.
    virtual std::string getString(const std::string& section, const std::string& key,
                                  const std::string& def) const = 0;

    std::string getValue(const std::string& section, const std::string& key, const std::string& def) const;
    /// The value with every "<br>" made CR LF.
    std::string getMultiLineString(const std::string& section, const std::string& key,
                                   const std::string& def) const;
    /// Default true: true unless the value is exactly "false"; default false: true only for
    /// exactly "true".
    bool getBool(const std::string& section, const std::string& key, bool def) const;
    /// "beta" yields valueForBeta; otherwise true only for exactly "true".
    bool getBoolBeta(bool valueForBeta, const std::string& section, const std::string& key, bool def) const;
    /// The whole value as a decimal int, else def; clamped to [min, max] only when min < max.
    int getInt(const std::string& section, const std::string& key, int def, int min = 0, int max = 0) const;
    double getDouble(const std::string& section, const std::string& key, double def, double min = 0,
                     double max = 0) const;

    /// "r,g,b" with numbers 0 to 255 (blanks allowed around each, none after the last).
    platform::gfx::ColorRef getColor(const std::string& section, const std::string& key,
                                     platform::gfx::ColorRef def) const;
    /// "x,y"; further parts are ignored. A missing or unreadable part gives the whole default.
    platform::gfx::Point getPoint(const std::string& section, const std::string& key,
                                  const platform::gfx::Point& def) const;
    /// "left,top,right,bottom".
    platform::gfx::Rect getRect(const std::string& section, const std::string& key,
                                const platform::gfx::Rect& def) const;
    /// "x,y,z" as decimal numbers.
    dPoint getDPoint(const std::string& section, const std::string& key, const dPoint& def) const;

    bool setValue(const std::string& section, const std::string& key, const std::string& value);
    bool setValue(const std::string& section, const std::string& key, const char* value);
    /// Writes "true" or "false".
    bool setBool(const std::string& section, const std::string& key, bool value);
    /// The form for a Windows BOOL: nonzero is true.
    bool setBool(const std::string& section, const std::string& key, int value);
    bool setInt(const std::string& section, const std::string& key, int value);
    /// Writes the value as "%g" does in the C locale, whatever the process's locale.
    bool setDouble(const std::string& section, const std::string& key, double value);

    /// Writes "%d,%d,%d" with red, green and blue.
    bool setColor(const std::string& section, const std::string& key, platform::gfx::ColorRef value);
    bool setPoint(const std::string& section, const std::string& key, const platform::gfx::Point& value);
    bool setRect(const std::string& section, const std::string& key, const platform::gfx::Rect& value);
    /// Writes "%.16f,%.16f,%.16f" as in the C locale.
    bool setDPoint(const std::string& section, const std::string& key, const dPoint& value);

    /// Sets the source's value here when it is not empty.
    void copyValue(const IniFile& source, const std::string& section, const std::string& key);
    /// Makes this store's section hold exactly the keys and values of the source's section.
    void copySection(const IniFile& source, const std::string& section);

    /// The process-wide default of further load attempts and the wait between them.
    static void setLoadRetry(int retries, int waitMs);
    static int loadRetryCount();
    static int loadRetryWait();
    /// The process-wide logger of the stores (may be null).
    static void setLogger(LogWriter* logger);
    static LogWriter* logger();
};
