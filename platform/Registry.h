#pragma once
// The per-user registry: a tree of keys with named string values, kept in one file
// ($XDG_CONFIG_HOME, default ~/.config, then "resistra/registry"). Every operation looks at the
// file once, under an advisory lock; a change holds the lock from that read until the file is
// written back atomically (temporary file, then rename), so several processes may use it at once.
// A question that needs no tree (a value, a key's existence, the check) is answered from the
// process's last read of the file while the file keeps the device, inode, size, modification and
// change times that read found (a read made within 50 ms of the file's last change is not kept:
// file times are coarser than that).
// A file that does not parse is never replaced unseen: what parsed of it is kept, the damaged file
// is kept beside it ("registry.damaged", then "registry.damaged.2", ...) and the store reports it.
// Key paths use "\" between components, as in "Software\Halden\Resistra"; matching ignores case.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace plat {

// The content of the store as one read found it. Inside RegistryStore::Update the changes made to
// it are what is written back.
class RegistryTree {
public:
    RegistryTree();
    ~RegistryTree();
    RegistryTree(RegistryTree&&) noexcept;
    RegistryTree& operator=(RegistryTree&&) noexcept;

    bool KeyExists(const std::string& key) const;
    std::optional<std::string> GetString(const std::string& key, const std::string& name) const;
    std::vector<std::string> SubKeys(const std::string& key) const;
    // Name "" is the key's default value.
    std::vector<std::pair<std::string, std::string>> Values(const std::string& key) const;

    // Creates the key and its parents when missing; false for the root.
    bool CreateKey(const std::string& key);
    // Creates the key (and its parents) when missing.
    bool SetString(const std::string& key, const std::string& name, const std::string& value);
    // False when there was no such value.
    bool DeleteValue(const std::string& key, const std::string& name);
    // Removes the key, its values and all its subkeys; false when there was no such key.
    bool DeleteKeyTree(const std::string& key);

    struct Data;

private:
    friend class RegistryStore;
    std::unique_ptr<Data> m_data;
};

enum class RegistryState {
    Intact,  // missing, empty or parsed as a whole
    Repaired,  // did not parse: the damaged file was kept beside it and what parsed written back
    Unusable,  // could not be read, or was damaged and no copy of it could be kept
};

struct stREGISTRY_CHECK {
    RegistryState state = RegistryState::Intact;
    std::string message;  // what was found and done, for a log ("" when intact)
};

struct stREGISTRY_VALUE {
    std::string key, name, value;
};

class RegistryStore {
public:
    using Reporter = std::function<void(const std::string& message)>;

    // The current user's store (path from XDG_CONFIG_HOME at the time of the call).
    static RegistryStore User();
    // Damage found by a change is reported to `report` (standard error when none is given).
    explicit RegistryStore(std::string filePath, Reporter report = {});

    const std::string& FilePath() const { return m_path; }

    // One read of the file.
    RegistryTree Snapshot() const;
    // Reads the file under the lock, lets `change` edit the tree and writes it back when `change`
    // returns true and the content differs. Returns change's verdict, or false when the file
    // could not be written. A damaged file is repaired (see above) whatever the verdict.
    bool Update(const std::function<bool(RegistryTree&)>& change);
    // Repairs a damaged file and says what was done.
    stREGISTRY_CHECK Check();
    // Sets every value in one update; when the file holds them all already, only reads it.
    bool SetStrings(const std::vector<stREGISTRY_VALUE>& values);

    // Single operations, each one Snapshot or one Update.
    bool CreateKey(const std::string& key);
    bool KeyExists(const std::string& key) const;
    bool DeleteKeyTree(const std::string& key);
    bool SetString(const std::string& key, const std::string& name, const std::string& value);
    std::optional<std::string> GetString(const std::string& key, const std::string& name) const;
    bool DeleteValue(const std::string& key, const std::string& name);
    std::vector<std::string> SubKeys(const std::string& key) const;
    std::vector<std::pair<std::string, std::string>> Values(const std::string& key) const;

private:
    stREGISTRY_CHECK Modify(const std::function<bool(RegistryTree&)>& change, bool* verdict);

    std::string m_path;
    Reporter m_report;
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
