/*
 * Drives the bridge module over the CAN bus through a library loaded at run time, and passes
 * platform quantities such as temperature, field and pressure on to the host. The constructor
 * loads the library, opens the board, starts the node and reads the module's identity; Initialize
 * then checks the firmware, zeroes the channels and registers the callback. Settings and polled
 * readings go through the Read and Write helpers. Resistances also arrive unasked as PDOs: the
 * callback stores the latest value and stamp per channel in m_pdo, and ReadResistance takes a
 * newer one or falls back to polling. DriveOn and DriveOff decide through m_driveFlag whether PDO
 * values are awaited at all.
 */
#include "hardware/CHW_CAN2.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/CHostApp.h"
#include "core/WriteLog.h"
#include "platform/Clock.h"
#include "platform/Ports.h"
#include "platform/Process.h"
#include "platform/Strings.h"

namespace {
constexpr const char* kCaption = "Resistra Option";
constexpr uint32_t kPollPeriod_ms = 100;
constexpr uint32_t kInfoWait_ms = 10000;
constexpr uint32_t kReadingWait_ms = 2000;
constexpr uint32_t kPdoLockWait_ms = 2000;
// With TakePdoValue alone counting, five waits of 2000 ms, about 10 s in all, pass before a silent
// channel is only polled.
constexpr int kPdoMissLimit = 5;
constexpr int kTaigaPlatform = 1;
constexpr int kMemoryNode = 63;
// Status of a progress read that means the module is still working; any other status ends the wait
// in ReadModuleInformation.
constexpr int16_t kNotFinished = 10;

// The library's callback carries no context: it reaches the one driver that registered it.
std::atomic<CHW_CAN2*> s_receiver{nullptr};

void OnCanCallback(uint32_t, uint32_t) {
    // The pointer is loaded once, so the test and the call see the same driver even if the
    // destructor clears s_receiver in between.
    if (CHW_CAN2* driver = s_receiver.load()) driver->ReceivePdos();
}

// The unsigned difference stays right when the 32-bit tick count wraps: a start of 4294967290 and
// a present count of 10 give 16 ms.
bool Elapsed(uint32_t start, uint32_t ms) { return plat::GetTickCount() - start >= ms; }
}  // namespace

// Function pointers into the loaded library. Each signature must match the library's own, because
// the cast in Bind checks nothing; the pointers hold only while m_library stays loaded.
struct CHW_CAN2::stENTRIES {
    int16_t (*InitBoard)(uint16_t*, int16_t, uint16_t, int16_t, int16_t);
    int16_t (*InitInterface)(uint16_t, int16_t, int16_t);
    int16_t (*AddNode)(uint16_t, uint8_t, int16_t, int16_t, int16_t, int16_t);
    int16_t (*SearchNode)(uint16_t, uint8_t);
    int16_t (*SetOperational)(uint16_t, uint8_t);
    int16_t (*DeleteNode)(uint16_t, uint8_t);
    int16_t (*ReleaseBoard)(uint16_t);
    int16_t (*DefineCallbacks)(uint16_t, void (*)(uint32_t, uint32_t), int32_t, int32_t, int32_t);
    int16_t (*ReadSDO)(uint16_t, uint8_t, int16_t, uint16_t, uint8_t, uint16_t*, uint8_t*, uint8_t*);
    int16_t (*WriteSDO)(uint16_t, uint8_t, int16_t, uint16_t, uint8_t, uint16_t, const uint8_t*, uint8_t*);
    int16_t (*CreatePDO)(uint16_t, uint8_t, uint8_t, int16_t, int16_t, int16_t, int16_t, uint16_t, int16_t);
    int16_t (*ReadPDOEx)(uint16_t, uint8_t*, uint8_t*, uint8_t*, float*, double*);

    explicit stENTRIES(const CCanLibrary& lib) {
        Bind(InitBoard, lib, "HD_InitBoard");
        Bind(InitInterface, lib, "HD_InitInterface");
        Bind(AddNode, lib, "HD_AddNode");
        Bind(SearchNode, lib, "HD_SearchNode");
        Bind(SetOperational, lib, "HD_SetOperational");
        Bind(DeleteNode, lib, "HD_DeleteNode");
        Bind(ReleaseBoard, lib, "HD_ReleaseBoard");
        Bind(DefineCallbacks, lib, "HD_DefineCallbacks");
        Bind(ReadSDO, lib, "HD_ReadSDO");
        Bind(WriteSDO, lib, "HD_WriteSDO");
        Bind(CreatePDO, lib, "HD_CreatePDO");
        Bind(ReadPDOEx, lib, "HD_ReadPDOEx");
    }
    // F is deduced from the member passed in, so the signature is written once, in the member's
    // declaration.
    template <class F>
    static void Bind(F& fn, const CCanLibrary& lib, const char* name) {
        fn = reinterpret_cast<F>(lib.EntryPoint(name));
    }
};

// A lock with a time limit, built from a flag and a condition variable. m_mutex is held only while
// the flag is looked at or changed, not while the caller owns the lock. The predicate makes a
// spurious wake-up go back to waiting; false means the lock was not obtained.
bool CHW_CAN2::CTimedLock::TryLockFor(std::chrono::nanoseconds wait) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_free.wait_for(lock, wait, [this] { return !m_held; })) return false;
    m_held = true;
    return true;
}

void CHW_CAN2::CTimedLock::Unlock() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = false;
    }
    // Notified after m_mutex is released, so the woken thread does not at once block on it. One
    // waiter is enough, since only one can take the lock.
    m_free.notify_one();
}

CHW_CAN2::CPdoGuard::CPdoGuard(CTimedLock& lock)
    : m_lock(lock), m_locked(lock.TryLockFor(plat::GetClock().RealTimeout(kPdoLockWait_ms))) {
    if (!m_locked) plat::GetClock().TimedOut(kPdoLockWait_ms);
}

// Releases only what the constructor obtained. After a timed-out wait the lock still belongs to
// another holder, and Unlock would clear the flag under it.
CHW_CAN2::CPdoGuard::~CPdoGuard() {
    if (m_locked) m_lock.Unlock();
}

std::vector<std::string> CHW_CAN2::CanLibraryCandidates() {
    // A path in the environment variable replaces the other candidates, so a wrong path there
    // makes loading fail instead of falling back. An empty variable counts as unset.
    if (const char* path = std::getenv(CCanLibrary::kPathVariable); path && *path) return {path};
    std::vector<std::string> candidates;
    // The copy beside the program is tried first; the bare file name then leaves the search to the
    // system loader.
    const std::string programFolder = plat::FolderPart(plat::OwnExecutablePath());
    if (!programFolder.empty()) candidates.push_back(programFolder + "/" + CCanLibrary::kFileName);
    candidates.push_back(CCanLibrary::kFileName);
    return candidates;
}

CHW_CAN2::CHW_CAN2(CHostApp* host, stCAN_NODES nodes) : m_node(nodes.node), m_memNode(nodes.memNode) {
    Construct(host, CanLibraryCandidates());
}

CHW_CAN2::CHW_CAN2(CHostApp* host, const std::string& libraryPath, stCAN_NODES nodes)
    : m_node(nodes.node), m_memNode(nodes.memNode) {
    Construct(host, {libraryPath});
}

void CHW_CAN2::Fail(const std::string& message) {
    plat::MessageBox(message, kCaption, plat::MB_OK | plat::MB_ICONWARNING);
}

// Shared body of both constructors. A failure shows a message, leaves ErrorCode non-zero and
// returns early, so the object exists but m_initialised stays unset and the destructor sends no
// channel commands.
void CHW_CAN2::Construct(CHostApp* host, const std::vector<std::string>& candidates) {
    m_host = host;
    if (host) {
        // Placeholders set before anything can fail; ReadModuleInformation overwrites each one
        // only after its text was read.
        host->m_moduleName = "Invalid or missing";
        host->m_hwVersion = "Invalid or missing";
        host->m_swVersion = "Invalid or missing";
        host->m_serialNumber = "Missing";
    }

    for (const std::string& path : candidates)
        if (m_library.Load(path)) break;
    if (!m_library.IsLoaded()) {
        ErrorCode = 1;
        Fail("Nodelink.dll could not be loaded.");
        return;
    }
    m_fn = std::make_unique<stENTRIES>(m_library);

    if (!OpenBoard()) {
        if (ErrorCode == 0) ErrorCode = 1;
        Fail("CAN Device could not be initialized.");
        return;
    }
    WriteLog("Initializing RBM module");
    ErrorCode = StartNode(m_node);
    if (ErrorCode != 0) {
        Fail("RBM CAN module not detected (CAN node " + std::to_string(m_node) + ").");
        return;
    }
    WriteLog("Reading RBM module SROM data, please wait...");
    ReadModuleInformation();

    // The arrays are indexed by channel number 1 to 3, so four slots are cleared and slot 0 goes
    // unused.
    for (int c = 0; c < 4; ++c) {
        m_pdo[c] = stPDO_STATE{};
        m_driveFlag[c] = m_pdoActive[c] = false;
        PdoMissCount[c] = 0;
    }
    m_usePdo = true;
    // Must come before Initialize writes channel settings, because KnowsDriveMode depends on the
    // level read here.
    ReadModuleLevel();
    m_initialised = true;
}

// Opens the board and its interface and leaves the status in ErrorCode. An interface failure keeps
// m_boardOpen set, so the destructor still releases the board.
bool CHW_CAN2::OpenBoard() {
    if (m_boardOpen) m_fn->ReleaseBoard(m_board);
    m_boardOpen = false;
    const int memNode = m_memNode;
    int16_t status = m_fn->InitBoard(&m_board, 0, static_cast<uint16_t>(memNode), 0, 1);
    if (status == 0) {
        m_boardOpen = true;
        status = m_fn->InitInterface(m_board, 0, 0);
    }
    ErrorCode = status;
    // The memory node is optional: when node 63 does not start, m_memNode becomes 0 and the board
    // still counts as opened. StartNode needs m_boardOpen, which was set above.
    if (status == 0 && memNode == kMemoryNode && StartNode(kMemoryNode) != 0) m_memNode = 0;
    return status == 0;
}

// Adds, searches and sets the node operational in that order; the first step that fails ends the
// chain and its status is returned.
int CHW_CAN2::StartNode(int node) {
    if (!m_boardOpen) return 1;
    const uint8_t n = static_cast<uint8_t>(node);
    int16_t status = m_fn->AddNode(m_board, n, 401, 0, 500, 3);
    if (status == 0) status = m_fn->SearchNode(m_board, n);
    if (status == 0) status = m_fn->SetOperational(m_board, n);
    return status;
}

// Fills the host's name, version and serial texts. It gives up silently at the first failed read
// or write, which leaves the remaining placeholders in place and does not fail start-up.
void CHW_CAN2::ReadModuleInformation() {
    std::string text;
    std::string* targets[3] = {nullptr, nullptr, nullptr};
    // Without a host the texts go here, so the same reads run either way.
    std::string sink[4];
    if (m_host) {
        targets[0] = &m_host->m_moduleName;
        targets[1] = &m_host->m_hwVersion;
        targets[2] = &m_host->m_swVersion;
    }
    const canod::stOD_ADDRESS identity[3] = {canod::kModuleName, canod::kHardwareVersion, canod::kSoftwareVersion};
    for (int i = 0; i < 3; ++i) {
        if (!ReadText(identity[i], text)) return;
        *(targets[i] ? targets[i] : &sink[i]) = text;
    }

    // Starts the module's preparation of its information entries; the two loops below wait for it
    // before the entries are walked.
    if (Write(canod::kInfoStart, canod::U8(1)) != 0) return;
    std::vector<uint8_t> value;
    const uint32_t started = plat::GetTickCount();
    // Progress is judged by the read's status, not its value: status 10 is polled every 100 ms for
    // up to 10 s, and any other non-zero status ends the reading.
    int16_t status = Read(canod::kInfoProgress, value);
    while (status == kNotFinished && !Elapsed(started, kInfoWait_ms)) {
        plat::Sleep(kPollPeriod_ms);
        status = Read(canod::kInfoProgress, value);
    }
    if (status != 0 || value.empty()) return;
    // A transfer still reported busy after its time goes on to the entries all the same.
    const uint32_t busySince = plat::GetTickCount();
    for (;;) {
        if (Read(canod::kInfoBusy, value) != 0 || value.empty()) return;
        if (value[0] == 0 || Elapsed(busySince, kInfoWait_ms)) break;
        plat::Sleep(kPollPeriod_ms);
    }

    // Walks the entries one at a time: the number is written first, then key and kind are read for
    // the entry it selects, until the serial number turns up.
    uint16_t entry = 0;
    if (Write(canod::kEntryNumber, canod::U16(entry), 2) != 0) return;
    for (;;) {
        std::string key;
        if (!ReadText(canod::kEntryKey, key)) return;
        if (Read(canod::kEntryKind, value) != 0 || value.empty()) return;
        if (canod::IsSerialNumberEntry(key, value[0])) {
            if (ReadText(canod::kEntryValue, text)) *(m_host ? &m_host->m_serialNumber : &sink[3]) = text;
            return;
        }
        // Stops before the 16-bit number would wrap to 0 and start the walk again.
        if (entry == 0xFFFF) return;
        ++entry;
        if (Write(canod::kEntryNumber, canod::U16(entry)) != 0) return;
    }
}

void CHW_CAN2::ReadModuleLevel() {
    // Cleared first, so a failed read leaves 0 and the module is treated as not knowing the drive
    // mode.
    ModuleLevel = 0;
    std::vector<uint8_t> value;
    if (Read(canod::kModuleLevel, value) == 0)
        ModuleLevel = canod::ToInt32(value.data(), static_cast<uint16_t>(value.size()));
}

// Shuts down in dependency order: PDOs off, channels zeroed and disabled, callback removed, node
// deleted, board released, library freed. Each module command needs the steps after it still
// undone, and a library call after Free would jump into unloaded code.
CHW_CAN2::~CHW_CAN2() {
    if (m_library.IsLoaded() && m_initialised) {
        SetPdoMode(false);
        for (int c = 1; c <= 3; ++c) ResetChannel(c);
        for (int c = 1; c <= 3; ++c) DisableChannel(c);
        if (m_callbackDefined) {
            m_fn->DefineCallbacks(m_board, nullptr, 0, 0, 0);
            m_callbackDefined = false;
            // Clears the receiver only if it is still this driver; another one that registered
            // later keeps its place.
            CHW_CAN2* self = this;
            s_receiver.compare_exchange_strong(self, nullptr);
        }
        m_fn->DeleteNode(m_board, static_cast<uint8_t>(m_node));
    }
    // Outside the block above, because a constructor that failed after opening the board must
    // still release it.
    if (m_boardOpen) m_fn->ReleaseBoard(m_board);
    m_boardOpen = false;
    m_library.Free();
}

// ---- SDO access ----

int16_t CHW_CAN2::Read(canod::stOD_ADDRESS at, uint8_t* data, uint16_t* count) {
    uint8_t error[8] = {};
    *count = 0;
    if (!m_boardOpen) return 1;
    return m_fn->ReadSDO(m_board, static_cast<uint8_t>(m_node), 1, at.index, at.subindex, count, data, error);
}

// Returns the bytes of one object. On failure the vector is empty, and a reported count above 1024
// is cut to the buffer before copying.
int16_t CHW_CAN2::Read(canod::stOD_ADDRESS at, std::vector<uint8_t>& value) {
    uint8_t data[1024] = {};
    uint16_t count = 0;
    const int16_t status = Read(at, data, &count);
    value.assign(data, data + (status == 0 ? std::min<uint16_t>(count, sizeof data) : 0));
    return status;
}

// An empty answer counts as a failure, and text is changed only on success, so callers can keep
// their placeholder.
bool CHW_CAN2::ReadText(canod::stOD_ADDRESS at, std::string& text) {
    std::vector<uint8_t> value;
    if (Read(at, value) != 0 || value.empty()) return false;
    text = canod::ToText(value.data(), static_cast<uint16_t>(value.size()));
    return true;
}

// Keeps a failed read apart from a measured 0, which ReadFloat cannot do unless its caller looks
// at status.
std::optional<float> CHW_CAN2::TryReadFloat(canod::stOD_ADDRESS at, int16_t* status) {
    std::vector<uint8_t> value;
    const int16_t s = Read(at, value);
    if (status) *status = s;
    if (s != 0) return std::nullopt;
    return canod::ToFloat(value.data(), static_cast<uint16_t>(value.size()));
}

float CHW_CAN2::ReadFloat(canod::stOD_ADDRESS at, int16_t* status) { return TryReadFloat(at, status).value_or(0.0f); }

// A failed read or an empty answer gives 0, so ReadDriveState reports off for a module that does
// not answer.
uint8_t CHW_CAN2::ReadU8(canod::stOD_ADDRESS at, int16_t* status) {
    std::vector<uint8_t> value;
    const int16_t s = Read(at, value);
    if (status) *status = s;
    return value.empty() ? 0 : value[0];
}

// Returns the library's status, or 1 when the board is not open. Most setters here drop it, so a
// failed setting shows only when it is read back.
int16_t CHW_CAN2::Write(canod::stOD_ADDRESS at, const std::vector<uint8_t>& bytes, int16_t mode) {
    uint8_t error[8] = {};
    if (!m_boardOpen) return 1;
    return m_fn->WriteSDO(m_board, static_cast<uint8_t>(m_node), mode, at.index, at.subindex,
                          static_cast<uint16_t>(bytes.size()), bytes.data(), error);
}

// ---- start-up ----

int CHW_CAN2::CheckFirmware() {
    const std::string version = m_host ? m_host->m_swVersion : std::string();
    if (canod::IsRbmFirmware(version)) return 0;
    Fail("Incorrect firmware (" + version + "), option not loaded");
    return 1;
}

// Second stage of start-up. A firmware mismatch sets ErrorCode, and the channels are then left
// untouched.
int CHW_CAN2::Initialize(int) {
    if (ErrorCode != 0) return 1;
    ErrorCode = CheckFirmware();
    if (ErrorCode != 0) return 1;
    for (int c = 1; c <= 3; ++c) DisableChannel(c);
    for (int c = 1; c <= 3; ++c) SetChannelConfig(c, 0, 0, 0, 1, 0);
    // Stored before the callback is registered, so the first call already finds its driver. The
    // library reaches one driver at a time: a later Initialize on another object takes over.
    s_receiver.store(this);
    m_callbackDefined = m_fn->DefineCallbacks(m_board, &OnCanCallback, 0, 0, 0) == 0;
    m_fn->SetOperational(m_board, static_cast<uint8_t>(m_node));
    CreatePdos();
    // A drive that the module reports as on is adopted through DriveOn, so that its flag, miss
    // count and PDO transmission agree with the module.
    for (int c = 1; c <= 3; ++c) {
        if (ReadDriveState(c))
            DriveOn(c);
        else
            m_driveFlag[c] = false;
    }
    return 0;
}

// ---- PDOs ----

int CHW_CAN2::SetPdoMode(bool on) {
    // Switching on sets up the channels' PDOs as CreatePdos does.
    if (on) return CreatePdos();
    // Goes through all three channels even after a failure and returns the last non-zero status;
    // for example 0, 5, 0 returns 5.
    int result = 0;
    for (int c = 1; c <= 3; ++c) {
        const int16_t s = Write(canod::PdoTransmissionEntry(c), canod::U8(canod::kPdoOff));
        if (s != 0) result = s;
        PdoMissCount[c] = 0;
        m_pdoActive[c] = false;
    }
    return result;
}

int CHW_CAN2::CreatePdos() {
    int result = 0;
    for (int c = 1; c <= 3; ++c)
        if (const int s = CreatePdo(c); s != 0) result = s;
    m_usePdo = true;
    return result;
}

int CHW_CAN2::CreatePdo(int channel) {
    if (!ValidChannel(channel) || !m_boardOpen) return 1;
    // One identifier is given to both sides, the library's receiver and the module's sender; they
    // must agree for the values to arrive.
    const uint16_t cobId = canod::PdoCobId(channel, m_node);
    m_fn->CreatePDO(m_board, static_cast<uint8_t>(m_node), static_cast<uint8_t>(channel), 1, 1, 4, 7, cobId, 0);
    return Write(canod::PdoCobIdEntry(channel), canod::U32(cobId));
}

int CHW_CAN2::EnablePdo(int channel) {
    if (!ValidChannel(channel)) return 1;
    return Write(canod::PdoTransmissionEntry(channel), canod::U8(canod::kPdoOn));
}

int CHW_CAN2::DisablePdo(int channel) {
    if (!ValidChannel(channel)) return 1;
    return Write(canod::PdoTransmissionEntry(channel), canod::U8(canod::kPdoOff));
}

// Empties the library's queue until a read returns a non-zero status, which is the return value.
// Only the newest value per channel is kept; a value not taken before the next one arrives is
// overwritten.
int CHW_CAN2::ReceivePdos() {
    for (;;) {
        uint8_t node = 0, pdo = 0, byte = 0;
        float value = 0.0f;
        double stamp = 0.0;
        const int16_t status = m_fn->ReadPDOEx(m_board, &node, &pdo, &byte, &value, &stamp);
        if (status != 0) return status;
        // PDO number equals channel number. Other nodes' values are dropped, and the range check
        // protects the index into m_pdo.
        if (node == m_node && pdo >= 1 && pdo <= 3) {
            CPdoGuard guard(m_pdoLock);
            m_pdo[pdo].value = value;
            m_pdo[pdo].stamp = stamp;
        }
        plat::Sleep(1);
    }
}

// Hands out each PDO value once. With stamp 12.0 and taken 10.0 the value is returned and taken
// becomes 12.0; the next call waits for a later stamp. After 2 s without one it counts a miss. At
// five misses, or with the drive off, it returns false at once. The caller must have checked the
// channel.
bool CHW_CAN2::TakePdoValue(int channel, double* value) {
    if (PdoMissCount[channel] >= kPdoMissLimit || !m_driveFlag[channel]) return false;
    const uint32_t started = plat::GetTickCount();
    for (;;) {
        {
            // The lock covers only the look at the slot; held through the sleep below, it would
            // keep ReceivePdos from storing the awaited value.
            CPdoGuard guard(m_pdoLock);
            stPDO_STATE& pdo = m_pdo[channel];
            if (pdo.stamp > pdo.taken) {
                *value = pdo.value;
                pdo.taken = pdo.stamp;
                return true;
            }
        }
        if (Elapsed(started, kReadingWait_ms)) break;
        plat::Sleep(kPollPeriod_ms);
    }
    ++PdoMissCount[channel];
    return false;
}

// Marks the held value as taken, so only a PDO with a later stamp can satisfy TakePdoValue. The
// maximum keeps taken from moving backwards.
void CHW_CAN2::DropHeldPdo(int channel) {
    CPdoGuard guard(m_pdoLock);
    stPDO_STATE& pdo = m_pdo[channel];
    pdo.taken = std::max(pdo.taken, pdo.stamp);
}

// Compares the stamp with the one seen at the previous check, independently of what was taken.
// Previous 5.0 and stamp 5.0 add a miss; stamp 6.0 resets the count to 0. Checks made faster than
// the module sends therefore count misses on a healthy channel.
void CHW_CAN2::UpdatePdoMissCount(int channel) {
    double stamp = 0.0;
    {
        CPdoGuard guard(m_pdoLock);
        stamp = m_pdo[channel].stamp;
    }
    if (!(m_pdo[channel].previous < stamp))
        ++PdoMissCount[channel];
    else
        PdoMissCount[channel] = 0;
    m_pdo[channel].previous = stamp;
}

void CHW_CAN2::CheckPdoActivity() {
    for (int c = 1; c <= 3; ++c) UpdatePdoMissCount(c);
}

void CHW_CAN2::CheckChannelPdo(int channel) {
    // The check is needed here because UpdatePdoMissCount indexes its arrays without one.
    if (ValidChannel(channel)) UpdatePdoMissCount(channel);
}

// ---- readings ----

double CHW_CAN2::ReadResistance(int channel, double* voltsPlus_uV, double* voltsMinus_uV, int) {
    // Zeroed before any exit, so a call that ends without a reading leaves both voltages at 0.
    if (voltsPlus_uV) *voltsPlus_uV = 0.0;
    if (voltsMinus_uV) *voltsMinus_uV = 0.0;
    if (!ValidChannel(channel)) return canod::kNoReading;

    double reading = 0.0;
    // The PDO wait comes first, then polling, each with its own limit of 2 s, so one call can take
    // about 4 s plus the bus reads.
    const bool fromPdo = m_usePdo && TakePdoValue(channel, &reading);
    if (!fromPdo) {
        const canod::stOD_ADDRESS at = canod::Channel(channel, canod::ChannelEntry::Resistance);
        const uint32_t started = plat::GetTickCount();
        bool ready = false;
        for (;;) {
            std::vector<uint8_t> value;
            // A module that does not answer has no reading to wait for.
            if (Read(at, value) != 0) return canod::kNoReading;
            if (canod::ReadyFlag(value.data(), static_cast<uint16_t>(value.size()))) {
                ready = true;
                break;
            }
            if (Elapsed(started, kReadingWait_ms)) break;
            plat::Sleep(kPollPeriod_ms);
        }
        if (!ready) return canod::kNoReading;
        // Read again once the flag is set, so the number comes from a fresh answer.
        const std::optional<float> v = TryReadFloat(at);
        if (!v) return canod::kNoReading;
        reading = *v;
    }
    // A PDO carries the module's no-reading value as a poll does.
    reading = canod::ModuleResistance(static_cast<float>(reading));
    // An exact comparison, so it relies on ModuleResistance returning this very constant. Voltages
    // are read only for a valid resistance.
    if (reading == canod::kNoReading) return canod::kNoReading;
    // The factor turns the module's value into the microvolts of the parameter name: 1.5 becomes
    // 1500. A failed read gives kFailedReading unscaled.
    if (voltsPlus_uV) *voltsPlus_uV = ReadMeasured(canod::Voltage(channel, true), 1000.0);
    if (voltsMinus_uV) *voltsMinus_uV = ReadMeasured(canod::Voltage(channel, false), 1000.0);
    return reading;
}

double CHW_CAN2::ReadMeasured(canod::stOD_ADDRESS at, double scale) {
    // A read that failed is no measured 0: it must stay out of the means.
    const std::optional<float> v = TryReadFloat(at);
    return v ? scale * *v : kFailedReading;
}

// A channel outside 1 to 3 gives 0, while a failed read gives kFailedReading; callers that average
// must leave the latter out.
double CHW_CAN2::ReadCurrent(int channel) {
    if (!ValidChannel(channel)) return 0.0;
    return ReadMeasured(canod::Channel(channel, canod::ChannelEntry::Current), 1.0);
}

double CHW_CAN2::ReadCurrentLimit(int channel) {
    if (!ValidChannel(channel)) return 0.0;
    // Unlike ReadCurrent, a failed read here comes back as 0.
    return ReadFloat(canod::Channel(channel, canod::ChannelEntry::CurrentLimit));
}

// ---- channel settings ----

void CHW_CAN2::GetChannelConfig(int channel, double* currentLimit_uA, double* powerLimit_uW, int* driveMode,
                                int* calibrationMode, double* voltageLimit_mV) {
    // A bad channel leaves the outputs untouched. Otherwise any output may be null, and a setting
    // whose read failed is returned as 0.
    if (!ValidChannel(channel)) return;
    using canod::ChannelEntry;
    const double current = ReadFloat(canod::Channel(channel, ChannelEntry::CurrentLimit));
    const double power = ReadFloat(canod::Channel(channel, ChannelEntry::PowerLimit));
    const double voltage = ReadFloat(canod::Channel(channel, ChannelEntry::VoltageLimit));
    const int calibration = ReadU8(canod::Channel(channel, ChannelEntry::CalibrationMode));
    // The entry is read only at ModuleLevel 16 or more; at 15 the mode is reported as 0.
    const int mode = KnowsDriveMode() ? ReadU8(canod::Channel(channel, ChannelEntry::DriveMode)) : 0;
    if (currentLimit_uA) *currentLimit_uA = current;
    if (powerLimit_uW) *powerLimit_uW = power;
    if (voltageLimit_mV) *voltageLimit_mV = voltage;
    if (calibrationMode) *calibrationMode = calibration;
    if (driveMode) *driveMode = mode;
}

// Writes the settings one object at a time, so a failure part way leaves a mixture of old and new
// values. Values are narrowed to float, the module's format.
void CHW_CAN2::SetChannelConfig(int channel, double currentLimit_uA, double powerLimit_uW, int driveMode,
                                int calibrationMode, double voltageLimit_mV) {
    if (!ValidChannel(channel)) return;
    using canod::ChannelEntry;
    Write(canod::Channel(channel, ChannelEntry::CurrentLimit), canod::Float(static_cast<float>(currentLimit_uA)));
    Write(canod::Channel(channel, ChannelEntry::PowerLimit), canod::Float(static_cast<float>(powerLimit_uW)));
    Write(canod::Channel(channel, ChannelEntry::VoltageLimit), canod::Float(static_cast<float>(voltageLimit_mV)));
    Write(canod::Channel(channel, ChannelEntry::CalibrationMode), canod::U8(static_cast<uint8_t>(calibrationMode)));
    if (KnowsDriveMode())
        Write(canod::Channel(channel, ChannelEntry::DriveMode), canod::U8(static_cast<uint8_t>(driveMode)));
}

void CHW_CAN2::DisableChannel(int channel) {
    if (ValidChannel(channel)) Write(canod::Channel(channel, canod::ChannelEntry::Enable), canod::U8(0));
}

// Enabling a channel is separate from starting its drive, which DriveOn does through another
// object.
void CHW_CAN2::EnableChannel(int channel) {
    if (ValidChannel(channel)) Write(canod::Channel(channel, canod::ChannelEntry::Enable), canod::U8(1));
}

// Writes the set point, whereas SetCurrentLimit writes the limit that GetChannelConfig reads back.
void CHW_CAN2::SetCurrent(int channel, float current_uA) {
    if (ValidChannel(channel))
        Write(canod::Channel(channel, canod::ChannelEntry::CurrentSetPoint), canod::Float(current_uA));
}

void CHW_CAN2::SetCurrentLimit(int channel, float current_uA) {
    if (ValidChannel(channel))
        Write(canod::Channel(channel, canod::ChannelEntry::CurrentLimit), canod::Float(current_uA));
}

void CHW_CAN2::SetDriveMode(int channel, int mode) {
    if (ValidChannel(channel) && KnowsDriveMode())
        Write(canod::Channel(channel, canod::ChannelEntry::DriveMode), canod::U8(static_cast<uint8_t>(mode)));
}

void CHW_CAN2::Calibrate(int channel) {
    if (ValidChannel(channel)) Write(canod::Channel(channel, canod::ChannelEntry::Calibrate), canod::U8(1));
}

void CHW_CAN2::DriveOn(int channel) {
    if (!ValidChannel(channel)) return;
    // A configuration's readings come after its drive started; a module that went quiet must not
    // hand the last configuration's value to this one. The relays switch while the drive is off,
    // between the two drops.
    DropHeldPdo(channel);
    Write(canod::Channel(channel, canod::ChannelEntry::Drive), canod::U8(1));
    m_driveFlag[channel] = true;
    if (m_usePdo) {
        EnablePdo(channel);
        // A fresh start clears earlier misses, so a channel that had fallen back to polling tries
        // PDOs again.
        PdoMissCount[channel] = 0;
        m_pdoActive[channel] = true;
    }
}

void CHW_CAN2::DriveOff(int channel) {
    if (!ValidChannel(channel)) return;
    Write(canod::Channel(channel, canod::ChannelEntry::Drive), canod::U8(0));
    // From here TakePdoValue returns false at once instead of waiting 2 s for a channel that is
    // off.
    m_driveFlag[channel] = false;
    DropHeldPdo(channel);
    if (m_usePdo) {
        DisablePdo(channel);
        m_pdoActive[channel] = false;
    }
}

bool CHW_CAN2::ReadDriveState(int channel) {
    if (!ValidChannel(channel)) return false;
    return ReadU8(canod::Channel(channel, canod::ChannelEntry::Drive)) != 0;
}

// Answers from the kept flag without bus traffic; ReadDriveState asks the module itself.
bool CHW_CAN2::IsDriveOn(int channel) { return ValidChannel(channel) && m_driveFlag[channel]; }

// The set point goes to 0 before the limits change and the drive is switched off, so the current
// is commanded down first.
void CHW_CAN2::ResetChannel(int channel) {
    if (!ValidChannel(channel)) return;
    SetCurrent(channel, 0.0f);
    SetChannelConfig(channel, 0, 0, 0, 1, 0);
    DriveOff(channel);
}

// ---- raw object read ----

int CHW_CAN2::ReadObject(int node, int index, int subindex, uint16_t* length, uint8_t* data, uint32_t* errorInfo) {
    uint8_t error[8] = {};
    uint16_t count = 0;
    if (!m_boardOpen || !data) {
        if (length) *length = 0;
        return 1;
    }
    const int16_t status = m_fn->ReadSDO(m_board, static_cast<uint8_t>(node), 1, static_cast<uint16_t>(index),
                                         static_cast<uint8_t>(subindex), &count, data, error);
    if (length) *length = count;
    // Copies the first four of the eight error bytes as they lie in memory, without changing their
    // order.
    if (errorInfo) std::memcpy(errorInfo, error, sizeof(uint32_t));
    return status;
}

// ---- platform quantities through the host, the rotator on the Taiga platform from the module ----

int CHW_CAN2::ReadChamberStatus() {
    int status = 0;
    if (m_host) m_host->GetChamber(&status);
    return status;
}

double CHW_CAN2::ReadPressure() {
    double value = 0.0;
    int status = 0;
    if (m_host) m_host->GetPressure(&value, &status);
    return value;
}

void CHW_CAN2::SetChamber(int command) {
    if (m_host) m_host->SetChamber(command);
}

// Fixed values that do not reflect what SetAuxState did.
void CHW_CAN2::GetAuxState(int* on, double* a, double* b, int* c, double* d) {
    if (on) *on = 1;
    if (a) *a = 0.0;
    if (b) *b = 0.0;
    if (c) *c = 0;
    if (d) *d = 0.0;
}

// Only the on flag is used. Switching on rewrites the identifier entry of PDO 1, which CreatePdo
// uses for channel 1, before registering with the host; switching off only unregisters.
int CHW_CAN2::SetAuxState(int on, double, double, int, double) {
    if (!m_host) return 1;
    if (!on) return m_host->UnregisterRedirect();
    constexpr uint16_t kRedirectCobId = 0x19F;
    if (m_boardOpen) {
        m_fn->CreatePDO(m_board, static_cast<uint8_t>(m_node), 1, 1, 1, 6, 7, kRedirectCobId, 0);
        Write(canod::PdoCobIdEntry(1), canod::U32(kRedirectCobId));
        Write(canod::PdoTransmissionEntry(1), canod::U8(canod::kPdoOn));
        m_fn->SetOperational(m_board, static_cast<uint8_t>(m_node));
    }
    return m_host->RegisterRedirectEx();
}

// On the Taiga platform the angle comes from the module, elsewhere from the host; either failure
// gives 0.
double CHW_CAN2::ReadPosition() {
    if (m_host && m_host->m_platform == kTaigaPlatform) {
        int16_t status = 0;
        const float v = ReadFloat(canod::kRotatorPosition, &status);
        return status == 0 ? canod::RotatorPosition(v) : 0.0;
    }
    double degrees = 0.0;
    int status = 0;
    if (!m_host || m_host->GetPosition(&degrees, &status) < 0) return 0.0;
    // Flattens noise around zero: -0.00005 becomes 0, while 0.0002 is returned as it is.
    return std::fabs(degrees) < 0.0001 ? 0.0 : degrees;
}

int CHW_CAN2::ReadPositionStatus() {
    if (m_host && m_host->m_platform == kTaigaPlatform) return ReadU8(canod::kRotatorStatus);
    double degrees = 0.0;
    int status = 0;
    if (m_host) m_host->GetPosition(&degrees, &status);
    return status;
}

// Goes through the host on the Taiga platform too, although the position is read from the module
// there.
void CHW_CAN2::SetPosition(double degrees) {
    if (m_host) m_host->SetPosition(degrees);
}

int CHW_CAN2::ReadTemperatureStatus() {
    double kelvin = 0.0;
    int status = 0;
    if (m_host) m_host->GetTemperature(&kelvin, &status);
    return status;
}

double CHW_CAN2::ReadTemperature() {
    double kelvin = 0.0;
    int status = 0;
    if (m_host) m_host->GetTemperature(&kelvin, &status);
    return kelvin;
}

double CHW_CAN2::ReadField() {
    double oersted = 0.0;
    int status = 0;
    if (m_host) m_host->GetField(&oersted, &status);
    return oersted;
}

int CHW_CAN2::ReadFieldStatus() {
    double oersted = 0.0;
    int status = 0;
    if (m_host) m_host->GetField(&oersted, &status);
    return status;
}

void CHW_CAN2::SetTemperature(double setpoint_K, double rate, int mode) {
    if (m_host) m_host->SetTemperature(setpoint_K, rate, mode);
}

// The host takes set point, rate and mode together, so the present mode is fetched first and
// handed back unchanged.
void CHW_CAN2::SetTemperatureAndRate(double setpoint_K, double rate) {
    if (!m_host) return;
    double setpoint = 0.0, currentRate = 0.0;
    int mode = 0;
    m_host->GetTemperatureSetpoints(&setpoint, &currentRate, &mode);
    m_host->SetTemperature(setpoint_K, rate, mode);
}

void CHW_CAN2::SetTemperatureSetpoint(double setpoint_K) {
    if (!m_host) return;
    double setpoint = 0.0, rate = 0.0;
    int mode = 0;
    // Both rate and mode are fetched here, so that only the set point changes.
    m_host->GetTemperatureSetpoints(&setpoint, &rate, &mode);
    m_host->SetTemperature(setpoint_K, rate, mode);
}

void CHW_CAN2::SetField(double field_Oe, double rate) {
    if (m_host) m_host->SetField(field_Oe, rate);
}
