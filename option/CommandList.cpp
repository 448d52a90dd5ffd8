/*
 * Keeps owned command objects in a linked list and finds them through a hash table of list
 * iterators, which stay valid while other entries come and go. Insertion fills both; removal
 * clears both before the object is destroyed or handed to the caller.
 */
#include "option/CommandList.h"

#include <limits>

CCommandList::~CCommandList() { Clear(); }

CCommandList::Handle CCommandList::NextHandle() {
    // The counter is 64-bit, so after issuing 2147483647 it rests at 2147483648 and later calls
    // return 0 instead of wrapping.
    if (m_next > std::numeric_limits<Handle>::max()) return 0;
    return static_cast<Handle>(m_next++);
}

CCommandList::Handle CCommandList::Insert(std::unique_ptr<CSeqCmd_Base> cmd, bool atHead) {
    if (!cmd) return 0;
    Handle handle = NextHandle();
    if (handle == 0) return 0;
    auto it = atHead ? m_list.insert(m_list.begin(), Entry{handle, std::move(cmd)})
                     : m_list.insert(m_list.end(), Entry{handle, std::move(cmd)});
    m_table.emplace(handle, it);
    return handle;
}

CCommandList::Handle CCommandList::Append(std::unique_ptr<CSeqCmd_Base> cmd) { return Insert(std::move(cmd), false); }

CCommandList::Handle CCommandList::InsertHead(std::unique_ptr<CSeqCmd_Base> cmd) {
    return Insert(std::move(cmd), true);
}

CSeqCmd_Base* CCommandList::Find(Handle handle) const {
    if (handle == 0) return nullptr;
    auto it = m_table.find(handle);
    return it == m_table.end() ? nullptr : it->second->cmd.get();
}

bool CCommandList::IsPrototype(Handle handle) const {
    // Empty slots hold 0, so without this test handle 0 could pass for a prototype.
    if (handle == 0) return false;
    for (Handle p : m_prototypes)
        if (p == handle) return true;
    return false;
}

void CCommandList::SetPrototype(CmdKind kind, Handle handle) {
    m_prototypes[static_cast<size_t>(kind)] = Contains(handle) ? handle : 0;
}

void CCommandList::Forget(Handle handle) {
    m_table.erase(handle);
    for (Handle& p : m_prototypes)
        if (p == handle) p = 0;
}

bool CCommandList::Destroy(Handle handle) {
    auto it = m_table.find(handle);
    if (handle == 0 || it == m_table.end() || IsPrototype(handle)) return false;
    auto pos = it->second;
    // Holds the object until its entries are gone, so a lookup during its destruction no longer
    // finds it.
    std::unique_ptr<CSeqCmd_Base> cmd = std::move(pos->cmd);
    m_table.erase(it);
    m_list.erase(pos);
    cmd.reset();
    return true;
}

std::unique_ptr<CSeqCmd_Base> CCommandList::PopHead() {
    if (m_list.empty()) return nullptr;
    Entry& head = m_list.front();
    std::unique_ptr<CSeqCmd_Base> cmd = std::move(head.cmd);
    // Must precede pop_front, which destroys the entry head refers to.
    Forget(head.handle);
    m_list.pop_front();
    return cmd;
}

// Prototypes go too, since PopHead skips the check Destroy makes.
void CCommandList::Clear() {
    while (!m_list.empty()) PopHead().reset();
}

std::list<CCommandList::Handle> CCommandList::Handles() const {
    std::list<Handle> out;
    for (const Entry& e : m_list) out.push_back(e.handle);
    return out;
}
