// The settings store: sections of key and value texts, read from and written to one ini-style file.
#pragma once

#include "GCriticalSection.h"
#include "IniFile.h"
#include "controls/Exception.h"

#include <map>
#include <memory>
#include <string>

// The settings library's base exception.
class EVHException : public controls::Exception {
public:
    using controls::Exception::Exception;
};

// Setup2::Load found no file at the path.
class ESETException : public EVHException {
public:
    using EVHException::EVHException;
};

// The settings file could not be written.
class EIniFileException : public controls::Exception {
public:
    using controls::Exception::Exception;
};

// Keeps an application's settings as sections of key and value texts. Section and key names are
// ordered byte by byte as unsigned values (upper case before lower case; names differing in case
// are different names). Setup2::Save writes, every line ended by CR LF:
//   [section]            for each section in name order
//   key=value            for each key in name order whose value is not empty
//   (an empty line)      after each section
// and nothing else. The sections camera1 and camera2 are always written.
class Setup2 {
public:
    struct Value {
        std::string text;
    };
    using Keys = std::map<std::string, Value>;
    using Sections = std::map<std::string, Keys>;

    Setup2();
    ~Setup2();
    Setup2(const Setup2&) = delete;
    Setup2& operator=(const Setup2&) = delete;

    // ESETException (path + " - not found") when there is no file at the path; otherwise Read.
    void Load(const std::string& path);
    // Copies the file's sections in (a missing file has none) and keeps the path for Save.
    // EVHException "[Setup2] the settings file is a folder: " + path, or "... cannot be read: " +
    // path, when something stands in the file's place that cannot be read as one; the store then
    // holds no section of it.
    void Read(const std::string& path);
    // The stored text of the key; the default is stored first when the key is missing or overwrite
    // is set (section and key are created as needed).
    std::string Get(const std::string& section, const std::string& key, const std::string& def,
                    bool overwrite);
    // Writes every section to the file that Read named. The file is replaced as a whole: a failed
    // save leaves the old file as it was. EIniFileException "[Setup2] Varnhost.ini not opened" when
    // the file could not be opened for writing (never read, its folder missing, a file this user may
    // not write, a folder in its place), "... not written" when writing it failed.
    void Save();

    const Sections& GetSections() const { return sections; }
    // The file's bytes for the given sections, in the layout above.
    static std::string Format(const Sections& sections);

private:
    GSysCriticalSection lock;
    Sections sections;
    std::unique_ptr<platform::IniFile> ini;
};

// The application data folder: the per-user data folder + "Video Application" + "/"; without a
// known home folder, "/Video Storage/Video Application/".
std::string GetVideoApplicationDir();
// The same folder, created with its parents when missing (the outcome is not looked at).
std::string ForceVideoApplicationDir();
