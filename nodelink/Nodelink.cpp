// The C entry points: a table of boards by handle, argument checks, and no exception across the
// boundary.
#include "nodelink/Nodelink.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

#include "nodelink/Board.h"
#include "nodelink/Sdo.h"

using nodelink::CBoard;
using nodelink::Status;

namespace {

// Held for table work only, not while a board does its own work, so a slow SDO request on one
// board does not block calls on another.
std::mutex g_tableLock;
// Shared ownership lets a call that already fetched its board finish on a live object while
// HD_ReleaseBoard takes it out of the table.
std::map<std::uint16_t, std::shared_ptr<CBoard>> g_boards;
std::uint16_t g_nextHandle = 1;

std::int16_t Code(Status s) { return static_cast<std::int16_t>(s); }

// Copies the pointer under the lock, so the board outlives a release that follows the lookup. A
// handle not in the table gives null, which callers must test.
std::shared_ptr<CBoard> Find(std::uint16_t handle) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    const auto it = g_boards.find(handle);
    return it == g_boards.end() ? nullptr : it->second;
}

// Node 0 names no single node, so it is refused here; HD_SetOperational, where 0 has a meaning,
// makes its own check.
bool ValidNode(std::uint8_t node) { return node >= 1 && node <= 127; }

// Low byte first, the rest cleared: 0x06020000 becomes 00 00 02 06 00 00 00 00. A null record is
// accepted and skipped.
void PutError(std::uint8_t* error, std::uint32_t code) {
    if (!error) return;
    for (int i = 0; i < 4; ++i) error[i] = static_cast<std::uint8_t>(code >> (8 * i));
    std::memset(error + 4, 0, 4);
}

// An exception must not unwind into a C caller, so whatever the body throws, such as a failed
// allocation, becomes Status::Internal. The body must return Status on each path.
template <class F>
std::int16_t Guarded(F&& f) {
    try {
        return Code(f());
    } catch (...) {
        return Code(Status::Internal);
    }
}

}  // namespace

extern "C" {

// Clears the handle first, so a malformed address leaves 0, which no board has. Opening the bus is
// left to HD_InitInterface.
int16_t HD_InitBoard(uint16_t* board, int16_t, uint16_t memNode, int16_t, int16_t) {
    (void)memNode;
    return Guarded([&] {
        if (!board) return Status::BadArgument;
        *board = 0;
        nodelink::stBUS_ADDRESS address;
        std::string why;
        const char* text = std::getenv("NODELINK_BUS");
        if (nodelink::ParseBusAddress(text ? text : "", address, why) != nodelink::BusAddressResult::Ok) {
            std::fprintf(stderr, "nodelink: NODELINK_BUS=%s\n", why.c_str());
            return Status::BadBusAddress;
        }
        // A bad time-out is reported but does not stop the call: the board is made with whatever
        // value the parser returned.
        const int timeout_ms = nodelink::ParseSdoTimeout(std::getenv("NODELINK_SDO_TIMEOUT_MS"), why);
        if (!why.empty()) std::fprintf(stderr, "nodelink: %s\n", why.c_str());
        auto b = std::make_shared<CBoard>(address, timeout_ms, nodelink::MakeTransport(address));
        std::lock_guard<std::mutex> lock(g_tableLock);
        // Handles are never 0 and not reused while a board holds them.
        while (g_nextHandle == 0 || g_boards.count(g_nextHandle)) ++g_nextHandle;
        *board = g_nextHandle++;
        g_boards[*board] = std::move(b);
        return Status::Ok;
    });
}

int16_t HD_InitInterface(uint16_t board, int16_t, int16_t) {
    return Guarded([&] {
        auto b = Find(board);
        return b ? b->Open() : Status::BadBoard;
    });
}

int16_t HD_AddNode(uint16_t board, uint8_t node, int16_t, int16_t, int16_t, int16_t) {
    return Guarded([&] {
        if (!Find(board)) return Status::BadBoard;
        return ValidNode(node) ? Status::Ok : Status::BadArgument;
    });
}

// The value read is thrown away and the status decides. NotFinished is success too, since a busy
// node has answered; a time-out goes back to the caller.
int16_t HD_SearchNode(uint16_t board, uint8_t node) {
    return Guarded([&] {
        auto b = Find(board);
        if (!b) return Status::BadBoard;
        if (!ValidNode(node)) return Status::BadArgument;
        std::vector<std::uint8_t> value;
        std::uint32_t abort = 0;
        const Status s = b->ReadSdo(node, 0x1000, 0, value, abort);
        // Any answer, even an abort, shows the node is there.
        return s == Status::SdoAbort || s == Status::NotFinished ? Status::Ok : s;
    });
}

int16_t HD_SetOperational(uint16_t board, uint8_t node) {
    return Guarded([&] {
        auto b = Find(board);
        if (!b) return Status::BadBoard;
        // Node 0 passes: in an NMT command it addresses all nodes on the bus. Command 0x01 below
        // is the NMT start.
        if (node > 127) return Status::BadArgument;
        return b->Nmt(0x01, node);
    });
}

int16_t HD_DeleteNode(uint16_t board, uint8_t node) {
    return Guarded([&] {
        if (!Find(board)) return Status::BadBoard;
        return ValidNode(node) ? Status::Ok : Status::BadArgument;
    });
}

int16_t HD_ReleaseBoard(uint16_t board) {
    return Guarded([&] {
        std::shared_ptr<CBoard> b;
        {
            // Finding and erasing under one lock lets just one of two simultaneous releases
            // succeed; the other gets BadBoard.
            std::lock_guard<std::mutex> lock(g_tableLock);
            const auto it = g_boards.find(board);
            if (it == g_boards.end()) return Status::BadBoard;
            b = it->second;
            g_boards.erase(it);
        }
        // Runs with the lock dropped: a callback still at work may call into the library and need
        // the lock in Find, so waiting for it under the lock would deadlock.
        b->Release();
        return Status::Ok;
    });
}

int16_t HD_DefineCallbacks(uint16_t board, void (*callback)(uint32_t, uint32_t), int32_t, int32_t, int32_t) {
    return Guarded([&] {
        auto b = Find(board);
        return b ? b->DefineCallback(callback, board) : Status::BadBoard;
    });
}

int16_t HD_ReadSDO(uint16_t board, uint8_t node, int16_t mode, uint16_t index, uint8_t subindex, uint16_t* count,
                   uint8_t* data, uint8_t* error) {
    (void)mode;
    return Guarded([&] {
        // Cleared before the checks, so an early return does not leave an old abort code behind.
        PutError(error, 0);
        auto b = Find(board);
        if (!b) return Status::BadBoard;
        if (!ValidNode(node) || !count || !data) return Status::BadArgument;
        std::vector<std::uint8_t> value;
        std::uint32_t abort = 0;
        const Status s = b->ReadSdo(node, index, subindex, value, abort);
        // Copied out before the status test, because the code matters when the read has failed.
        PutError(error, abort);
        if (s != Status::Ok) return s;
        // The caller gives no size for its data area, so this limit is what keeps the copy within
        // 1024 bytes.
        if (value.size() > nodelink::sdo::kMaxValue) return Status::TooLong;
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!value.empty()) std::memcpy(data, value.data(), value.size());
        *count = static_cast<uint16_t>(value.size());
        return Status::Ok;
    });
}

int16_t HD_WriteSDO(uint16_t board, uint8_t node, int16_t mode, uint16_t index, uint8_t subindex, uint16_t count,
                    const uint8_t* data, uint8_t* error) {
    (void)mode;
    return Guarded([&] {
        PutError(error, 0);
        auto b = Find(board);
        if (!b) return Status::BadBoard;
        // Null data is allowed with a count of 0, which writes an empty value.
        if (!ValidNode(node) || (count > 0 && !data)) return Status::BadArgument;
        if (count > nodelink::sdo::kMaxValue) return Status::TooLong;
        std::uint32_t abort = 0;
        const Status s = b->WriteSdo(node, index, subindex, std::span<const std::uint8_t>(data, count), abort);
        PutError(error, abort);
        return s;
    });
}

int16_t HD_CreatePDO(uint16_t board, uint8_t node, uint8_t pdo, int16_t, int16_t, int16_t kind, int16_t, uint16_t cobId,
                     int16_t) {
    return Guarded([&] {
        auto b = Find(board);
        if (!b) return Status::BadBoard;
        // COB-ID 0 belongs to NMT, so it cannot carry a PDO.
        if (!ValidNode(node) || pdo < 1 || pdo > 4 || cobId == 0 || cobId > nodelink::kMaxStandardId)
            return Status::BadArgument;
        b->CreatePdo(node, pdo, cobId, kind);
        return Status::Ok;
    });
}

int16_t HD_ReadPDOEx(uint16_t board, uint8_t* node, uint8_t* pdo, uint8_t* byte, float* value, double* timeStamp) {
    return Guarded([&] {
        auto b = Find(board);
        if (!b) return Status::BadBoard;
        nodelink::stPDO_EVENT e;
        const Status s = b->ReadPdo(e);
        // The outputs stay untouched unless an event was read; a caller may pass null for those it
        // does not want.
        if (s != Status::Ok) return s;
        if (node) *node = e.node;
        if (pdo) *pdo = e.pdo;
        if (byte) *byte = e.length;
        if (value) *value = e.value;
        if (timeStamp) *timeStamp = e.time_s;
        return Status::Ok;
    });
}

int16_t HD_ReadPDO(uint16_t board, uint8_t* node, uint8_t* pdo, float* value) {
    return HD_ReadPDOEx(board, node, pdo, nullptr, value, nullptr);
}

int16_t HD_ReadStatistics(uint16_t board, uint32_t* shortPdos) {
    return Guarded([&] {
        // Tested before the handle, so a call with both wrong gets BadArgument.
        if (!shortPdos) return Status::BadArgument;
        auto b = Find(board);
        if (!b) return Status::BadBoard;
        *shortPdos = b->ShortPdos();
        return Status::Ok;
    });
}

}  // extern "C"
