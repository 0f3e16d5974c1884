// The settings store and the application data folder.
#include "Setup2.h"

#include "AppData.h"

Setup2::Setup2() = default;

Setup2::~Setup2() = default;

void Setup2::Load(const std::string& path)
{
    // Only the not-found case raises ESETException, so a caller can fall back to Read for a file
    // that does not exist yet.
    if (!platform::FileExists(path))
        throw ESETException(path + " - not found");
    Read(path);
}

void Setup2::Read(const std::string& path)
{
    // ini is replaced before the status check, so Save targets this path even when an exception
    // follows.
    ini = std::make_unique<platform::IniFile>(path);
    // The file name is kept all the same: Save then reports what it can do with it.
    switch (ini->Status()) {
    case platform::IniFile::ReadStatus::Folder:
        throw EVHException("[Setup2] the settings file is a folder: " + path);
    case platform::IniFile::ReadStatus::Unreadable:
        throw EVHException("[Setup2] the settings file cannot be read: " + path);
    case platform::IniFile::ReadStatus::Read:
    case platform::IniFile::ReadStatus::Missing:
        break;
    }
    // Sections already in memory are not cleared: a section found in the file replaces the one of
    // the same name, and the others stay.
    for (const std::string& name : ini->ReadSections()) {
        Keys keys;
        for (const std::string& key : ini->ReadSection(name))
            keys[key].text = ini->ReadString(name, key, "");
        sections[name] = std::move(keys);
    }
}

std::string Setup2::Get(const std::string& section, const std::string& key, const std::string& def,
                        bool overwrite)
{
    GCriticalSectionGuard guard(lock);
    // operator[] creates the section even on a plain read. When overwrite is false and the key
    // exists, the stored text wins over def.
    Keys& keys = sections[section];
    auto it = keys.find(key);
    if (it == keys.end())
        it = keys.emplace(key, Value{def}).first;
    else if (overwrite)
        it->second.text = def;
    return it->second.text;
}

std::string Setup2::Format(const Sections& sections)
{
    std::string out;
    for (const auto& [name, keys] : sections) {
        out += "[" + name + "]\r\n";
        for (const auto& [key, value] : keys)
            if (!value.text.empty())
                out += key + "=" + value.text + "\r\n";
        out += "\r\n";
    }
    return out;
}

void Setup2::Save()
{
    GCriticalSectionGuard guard(lock);
    // Touching the key creates it empty when it is absent. This puts the section into the file as
    // a bare header and leaves an existing value alone.
    sections["camera1"]["video_all_place"];
    sections["camera2"]["video_all_place"];
    // The two sections are created before this check, so they stay in memory even when Save
    // throws.
    if (!ini)
        throw EIniFileException("[Setup2] Varnhost.ini not opened");
    switch (platform::ReplaceFileContents(ini->FileName(), Format(sections))) {
    case platform::ReplaceResult::Replaced:
        return;
    case platform::ReplaceResult::NotOpened:
        throw EIniFileException("[Setup2] Varnhost.ini not opened");
    case platform::ReplaceResult::NotWritten:
        throw EIniFileException("[Setup2] Varnhost.ini not written");
    }
}

std::string GetVideoApplicationDir()
{
    std::string base = platform::UserDataFolder();
    if (base.empty())
        return "/Video Storage/Video Application/";
    // The data folder text is joined without adding a separator, so it must already end with one.
    return base + "Video Application/";
}

std::string ForceVideoApplicationDir()
{
    std::string folder = GetVideoApplicationDir();
    // The trailing '/' is cut off before the folder chain is created.
    platform::ForceDirectories(folder.substr(0, folder.size() - 1));
    return folder;
}
