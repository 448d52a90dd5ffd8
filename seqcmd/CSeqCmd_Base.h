#pragma once
// A sequence command: one kind of line in the host's sequence editor. The option's automation
// methods of the same names call these operations. Each kind has one prototype (made at Install,
// the object that runs lines) and any number of line objects (made per edited or loaded line).
#include <cstdint>
#include <string>

class CSeqCmd_Base {
public:
    CSeqCmd_Base() = default;
    CSeqCmd_Base(const CSeqCmd_Base&) = delete;
    CSeqCmd_Base& operator=(const CSeqCmd_Base&) = delete;

    /* 0 */ virtual ~CSeqCmd_Base() = default;
    // Resets every parameter to the command's default.
    /* 1 */ virtual void InitParms() {}
    /* 2 */ virtual std::string GetToolbarString() { return m_displayName; }
    // Modal editor: 0 accepted (parameters replaced), 1 cancelled (unchanged).
    /* 3 */ virtual int EditSeqCommand() { return 0; }
    /* 4 */ virtual std::string GetEditorString() { return m_displayName; }
    /* 5 */ virtual std::string GetFileString() { return m_mnemonic; }
    // A loaded line, mnemonic included: 0 accepted, 1 rejected.
    /* 6 */ virtual int ParseCommandString(const std::string& line) {
        (void)line;
        return 0;
    }
    // Runs on the prototype with the stored line less its mnemonic; the option ignores the result.
    /* 7 */ virtual int RunSequenceMeasurement(const std::string& params) {
        (void)params;
        return 0;
    }

    // Copies the parameter set of another object of the same class into this one; objects of
    // another class are ignored (GetClassItem copies only matching parameter sets).
    virtual void CopyParamsFrom(const CSeqCmd_Base& source) { (void)source; }
    // A new object of the same class with default parameters (GetClassItem).
    virtual CSeqCmd_Base* CreateSameKind() const = 0;
    // The two integer parameters GetClassItem's creation trace shows for a copy source (the
    // mobility command's channel mask and measurement selection); 0 and 0 for the other kinds.
    virtual void TraceValues(int& first, int& second) const {
        first = 0;
        second = 0;
    }

    const std::string& Mnemonic() const { return m_mnemonic; }
    int32_t CommandId() const { return m_commandId; }
    void SetCommandId(int32_t id) { m_commandId = id; }

protected:
    std::string m_mnemonic = "(unknown command)";
    std::string m_displayName = "(unknown command)";
    int32_t m_commandId = 0;
    int m_reserved = 0;
};
