/*
 * Loads the library and resolves its whole entry table before handle, table and path are stored,
 * so the object is either fully bound or empty.
 */
#include "hardware/CanLibrary.h"

bool CCanLibrary::Load(const std::string& path) {
    // The old library goes first, so a failed Load also leaves the object unloaded.
    Free();
    m_error.clear();
    plat::LibraryHandle handle = plat::LoadLibrary(path);
    if (!handle) {
        m_error = plat::LastLibraryError();
        return false;
    }
    std::array<void*, kEntryPoints.size()> entries{};
    for (size_t i = 0; i < kEntryPoints.size(); ++i) {
        entries[i] = plat::GetProcAddress(handle, kEntryPoints[i]);
        if (!entries[i]) {
            m_error = std::string("entry point missing: ") + kEntryPoints[i];
            plat::FreeLibrary(handle);
            return false;
        }
    }
    m_handle = handle;
    m_entries = entries;
    m_path = path;
    return true;
}

void CCanLibrary::Free() {
    // Load calls this on an empty object too; the null handle then skips the unload.
    if (m_handle) plat::FreeLibrary(m_handle);
    m_handle = nullptr;
    m_entries = {};
    m_path.clear();
}

void* CCanLibrary::EntryPoint(const std::string& name) const {
    if (!m_handle) return nullptr;
    for (size_t i = 0; i < kEntryPoints.size(); ++i)
        if (name == kEntryPoints[i]) return m_entries[i];
    return nullptr;
}
