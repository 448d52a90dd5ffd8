#pragma once
// The option's command objects: an ordered list that owns every object in it, the five prototype
// slots, and the table of 32-bit handles the host sees. A handle is never 0 and is never handed out
// twice while the list lives; a value that is not in the table is never dereferenced.
#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "seqcmd/CSeqCmd_Base.h"

// Prototype slots, in registration order.
enum class CmdKind : int { VDPCO = 0, VDPDF = 1, VDPRE = 2, VDPHA = 3, VDPMO = 4 };
constexpr int kCommandKinds = 5;

class CCommandList {
public:
    using Handle = int32_t;

    CCommandList() = default;
    ~CCommandList();
    CCommandList(const CCommandList&) = delete;
    CCommandList& operator=(const CCommandList&) = delete;

    // Take ownership and return the new handle (0 only when the handle space is exhausted, in which
    // case the object is destroyed and nothing is listed).
    Handle Append(std::unique_ptr<CSeqCmd_Base> cmd);
    Handle InsertHead(std::unique_ptr<CSeqCmd_Base> cmd);

    // The object behind a handle, or nullptr when the handle is not in the table.
    CSeqCmd_Base* Find(Handle handle) const;
    bool Contains(Handle handle) const { return Find(handle) != nullptr; }

    // Destroys a listed object that is not a prototype; false (nothing done) otherwise.
    bool Destroy(Handle handle);
    // Takes the head object off the list (its handle leaves the table and its prototype slot is
    // cleared); nullptr when the list is empty.
    std::unique_ptr<CSeqCmd_Base> PopHead();
    // Destroys every object, head first.
    void Clear();

    size_t Size() const { return m_list.size(); }
    bool Empty() const { return m_list.empty(); }
    // Handles in list order, head first.
    std::list<Handle> Handles() const;

    // Prototype slots: a listed handle, or 0.
    void SetPrototype(CmdKind kind, Handle handle);
    Handle PrototypeHandle(CmdKind kind) const { return m_prototypes[static_cast<size_t>(kind)]; }
    CSeqCmd_Base* Prototype(CmdKind kind) const { return Find(PrototypeHandle(kind)); }
    bool IsPrototype(Handle handle) const;

private:
    struct Entry {
        Handle handle;
        std::unique_ptr<CSeqCmd_Base> cmd;
    };
    Handle NextHandle();
    Handle Insert(std::unique_ptr<CSeqCmd_Base> cmd, bool atHead);
    void Forget(Handle handle);

    std::list<Entry> m_list;
    std::unordered_map<Handle, std::list<Entry>::iterator> m_table;
    std::array<Handle, kCommandKinds> m_prototypes{};
    int64_t m_next = 1;  // handles 1 .. INT32_MAX, issued once each
};
