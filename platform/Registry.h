#pragma once
// The per-user registry: a tree of keys with named string and integer values, kept in one file
// ($XDG_CONFIG_HOME, default ~/.config, then "resistra/registry"). Every change rereads the file
// under an advisory lock and writes it back atomically (temporary file, then rename), so several
// processes may use it at once. A missing, empty, truncated or corrupt file reads as empty.
// Key paths use "\" between components, as in "Software\Halden\Resistra"; matching ignores case.
#include <optional>
#include <string>
#include <vector>

namespace plat {

class RegistryStore {
public:
    // The current user's store (path from XDG_CONFIG_HOME at the time of the call).
    static RegistryStore User();
    explicit RegistryStore(std::string filePath);

    const std::string& FilePath() const { return m_path; }

    bool CreateKey(const std::string& key);
    bool KeyExists(const std::string& key) const;
    // Removes the key, its values and all its subkeys.
    bool DeleteKeyTree(const std::string& key);
    // Creates the key (and its parents) when missing.
    bool SetString(const std::string& key, const std::string& name, const std::string& value);
    std::optional<std::string> GetString(const std::string& key, const std::string& name) const;
    bool DeleteValue(const std::string& key, const std::string& name);
    std::vector<std::string> SubKeys(const std::string& key) const;
    // Name "" is the key's default value.
    std::vector<std::pair<std::string, std::string>> Values(const std::string& key) const;

private:
    std::string m_path;
};

// A key opened with create-if-missing, as the option holds it between construction and destruction.
class RegistryKey {
public:
    RegistryKey() = default;
    // Creates the key when missing; IsOpen() is false when that fails.
    static RegistryKey Open(const std::string& key, RegistryStore store = RegistryStore::User());
    bool IsOpen() const { return m_open; }
    void Close() { m_open = false; }
    bool SetString(const std::string& name, const std::string& value);
    std::optional<std::string> GetString(const std::string& name) const;

private:
    std::optional<RegistryStore> m_store;
    std::string m_key;
    bool m_open = false;
};

}  // namespace plat
