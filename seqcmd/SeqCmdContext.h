#pragma once
// What the sequence commands use of the option, given to every command when it is made: the
// host's error log, hold-off and magnet, the data folder, the option's data file operations, its
// resistivity/Hall and excitation-scan engines and the editors. The option owns the context and keeps it beyond its
// commands; the data file owner is only lent to it while that object lives.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "seqcmd/EditorPort.h"
#include "seqcmd/IDatafileOwner.h"

class CResMeas;
class CResMeasScan;

class ISeqCmdHost {
public:
    virtual void LogError(int level, const std::string& source, const std::string& message) = 0;
    virtual void SetHoldoffState(int state) = 0;
    // Where a new change-datafile command points, without a trailing "/".
    virtual std::string DataFolder() const = 0;
    // The magnet, for the mobility study: the field (Oe) and its status, a new set point, and the
    // host link's maximum field and field rate.
    virtual void GetField(double* oersted, int* status) = 0;
    virtual void SetField(double oersted, double rate) = 0;
    virtual double MaxField() const = 0;
    virtual double FieldRate() const = 0;
    // The settings file's DEBUG/retro bit 0, which offers the fourth resistivity mode in the
    // editor, as the installation read it.
    virtual int Retro() const = 0;

protected:
    ~ISeqCmdHost() = default;
};

class CSeqCmdContext {
public:
    // Without a host (parsers on their own) errors and the hold-off go nowhere and the data
    // folder is empty.
    explicit CSeqCmdContext(ISeqCmdHost* host = nullptr) : m_host(host) {}
    CSeqCmdContext(const CSeqCmdContext&) = delete;
    CSeqCmdContext& operator=(const CSeqCmdContext&) = delete;

    void LogError(int level, const std::string& source, const std::string& message) const;
    void SetHoldoffState(int state) const;
    std::string DataFolder() const;
    // Without a host: field 0 with status 0, no set point, limit and rate 0, and no retro bit.
    void GetField(double* oersted, int* status) const;
    void SetField(double oersted, double rate) const;
    double MaxField() const;
    double FieldRate() const;
    int Retro() const;

    // The data file owner, or nullptr while there is none.
    IDatafileOwner* Owner() const { return m_owner.load(std::memory_order_acquire); }
    void SetOwner(IDatafileOwner* owner) { m_owner.store(owner, std::memory_order_release); }
    // Clears the owner only when `owner` is the one set.
    void ClearOwner(IDatafileOwner* owner);

    // The option's resistivity/Hall engine, or nullptr while there is none; lent like the owner.
    CResMeas* ResistEngine() const { return m_engine.load(std::memory_order_acquire); }
    void SetResistEngine(CResMeas* engine) { m_engine.store(engine, std::memory_order_release); }
    // Clears the engine only when `engine` is the one set.
    void ClearResistEngine(CResMeas* engine);
    // The excitation-scan engine, lent the same way.
    CResMeasScan* ScanEngine() const { return m_scanEngine.load(std::memory_order_acquire); }
    void SetScanEngine(CResMeasScan* engine) { m_scanEngine.store(engine, std::memory_order_release); }
    void ClearScanEngine(CResMeasScan* engine);

    // Shared, so that a port replaced meanwhile stays alive for an editor still showing.
    std::shared_ptr<ISeqCmdEditorPort> Editors() const;
    // nullptr restores the headless port.
    void SetEditors(std::shared_ptr<ISeqCmdEditorPort> port);

private:
    ISeqCmdHost* const m_host;
    std::atomic<IDatafileOwner*> m_owner{nullptr};
    std::atomic<CResMeas*> m_engine{nullptr};
    std::atomic<CResMeasScan*> m_scanEngine{nullptr};
    mutable std::mutex m_editorLock;
    mutable std::shared_ptr<ISeqCmdEditorPort> m_editors;
};
