#include "option/CommandList.h"

#include <limits>

CCommandList::~CCommandList() { Clear(); }

CCommandList::Handle CCommandList::NextHandle() {
    if (next_ > std::numeric_limits<Handle>::max()) return 0;
    return static_cast<Handle>(next_++);
}

CCommandList::Handle CCommandList::Insert(std::unique_ptr<CSeqCmd_Base> cmd, bool atHead) {
    if (!cmd) return 0;
    Handle handle = NextHandle();
    if (handle == 0) return 0;
    auto it = atHead ? list_.insert(list_.begin(), Entry{handle, std::move(cmd)})
                     : list_.insert(list_.end(), Entry{handle, std::move(cmd)});
    table_.emplace(handle, it);
    return handle;
}

CCommandList::Handle CCommandList::Append(std::unique_ptr<CSeqCmd_Base> cmd) { return Insert(std::move(cmd), false); }

CCommandList::Handle CCommandList::InsertHead(std::unique_ptr<CSeqCmd_Base> cmd) { return Insert(std::move(cmd), true); }

CSeqCmd_Base* CCommandList::Find(Handle handle) const {
    if (handle == 0) return nullptr;
    auto it = table_.find(handle);
    return it == table_.end() ? nullptr : it->second->cmd.get();
}

bool CCommandList::IsPrototype(Handle handle) const {
    if (handle == 0) return false;
    for (Handle p : prototypes_)
        if (p == handle) return true;
    return false;
}

void CCommandList::SetPrototype(eCMD_KIND kind, Handle handle) {
    prototypes_[static_cast<size_t>(kind)] = Contains(handle) ? handle : 0;
}

void CCommandList::Forget(Handle handle) {
    table_.erase(handle);
    for (Handle& p : prototypes_)
        if (p == handle) p = 0;
}

bool CCommandList::Destroy(Handle handle) {
    auto it = table_.find(handle);
    if (handle == 0 || it == table_.end() || IsPrototype(handle)) return false;
    auto pos = it->second;
    std::unique_ptr<CSeqCmd_Base> cmd = std::move(pos->cmd);
    table_.erase(it);
    list_.erase(pos);
    cmd.reset();
    return true;
}

std::unique_ptr<CSeqCmd_Base> CCommandList::PopHead() {
    if (list_.empty()) return nullptr;
    Entry& head = list_.front();
    std::unique_ptr<CSeqCmd_Base> cmd = std::move(head.cmd);
    Forget(head.handle);
    list_.pop_front();
    return cmd;
}

void CCommandList::Clear() {
    while (!list_.empty()) PopHead().reset();
}

std::list<CCommandList::Handle> CCommandList::Handles() const {
    std::list<Handle> out;
    for (const Entry& e : list_) out.push_back(e.handle);
    return out;
}
