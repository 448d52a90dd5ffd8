#pragma once
// Test doubles for the five command kinds: they record every operation in a shared journal, keep
// one parameter text, and answer with scripted results, so that a test sees exactly what the
// option object routed where.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "option/Prototypes.h"
#include "seqcmd/CSeqCmd_Base.h"
#include "seqcmd/IResistRunner.h"

namespace testing_support {

class CommandJournal {
public:
    void Add(const std::string& event) {
        std::lock_guard<std::mutex> lock(m_);
        m_events.push_back(event);
    }
    std::vector<std::string> Events() const {
        std::lock_guard<std::mutex> lock(m_);
        return m_events;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(m_);
        m_events.clear();
    }

private:
    mutable std::mutex m_;
    std::vector<std::string> m_events;
};

class FakeCommand : public CSeqCmd_Base {
public:
    FakeCommand(std::shared_ptr<CommandJournal> journal, std::string mnemonic, std::string displayName)
        : m_journal(std::move(journal)) {
        m_mnemonic = std::move(mnemonic);
        m_displayName = std::move(displayName);
    }
    ~FakeCommand() override { m_journal->Add("destroy " + m_mnemonic + " " + params); }

    void InitParms() override {
        params = "defaults";
        m_journal->Add("init " + m_mnemonic);
    }
    int EditSeqCommand() override {
        m_journal->Add("edit " + m_mnemonic);
        return editResult;
    }
    std::string GetEditorString() override { return m_displayName + " [" + params + "]"; }
    std::string GetFileString() override { return m_mnemonic + " " + params; }
    int ParseCommandString(const std::string& line) override {
        params = line;
        m_journal->Add("parse " + m_mnemonic + " " + line);
        return parseResult;
    }
    int RunSequenceMeasurement(const std::string& p) override {
        m_journal->Add("run " + m_mnemonic + " " + p);
        return 7;  // the option must not pass this on
    }
    // Records every copy the option asks for, so a test sees which source it handed over; like
    // the real commands it takes the parameters only from a source of its own class.
    void CopyParamsFrom(const CSeqCmd_Base& source) override {
        if (auto* s = dynamic_cast<const FakeCommand*>(&source)) {
            m_journal->Add("copy " + s->m_mnemonic + " -> " + m_mnemonic);
            if (s->ClassName() == ClassName()) params = s->params;
        }
    }
    // One class per kind, except that the two resistivity kinds share one.
    virtual std::string ClassName() const { return m_mnemonic; }
    CSeqCmd_Base* CreateSameKind() const override { return new FakeCommand(m_journal, m_mnemonic, m_displayName); }
    void TraceValues(int& first, int& second) const override {
        first = trace1;
        second = trace2;
    }

    std::string params = "defaults";
    int parseResult = 0;
    int editResult = 1;
    int trace1 = 0, trace2 = 0;

protected:
    std::shared_ptr<CommandJournal> m_journal;
};

class FakeResist final : public FakeCommand, public IResistRunner {
public:
    FakeResist(std::shared_ptr<CommandJournal> journal, int hall)
        : FakeCommand(std::move(journal), hall ? "VDPHA" : "VDPRE", hall ? "Single Hall Effect" : "Single Resistivity"),
          m_hall(hall) {}
    int RunResistMeas(const std::string& p, int hall) override {
        m_journal->Add("resist " + m_mnemonic + " hall=" + std::to_string(hall) + " " + p);
        return 0;
    }
    CSeqCmd_Base* CreateSameKind() const override { return new FakeResist(m_journal, m_hall); }
    std::string ClassName() const override { return "resist"; }

private:
    int m_hall;
};

inline PrototypeFactory FakeFactory(std::shared_ptr<CommandJournal> journal) {
    return [journal](CmdKind kind, CSeqCmdContext&) -> std::unique_ptr<CSeqCmd_Base> {
        switch (kind) {
            case CmdKind::VDPCO: return std::make_unique<FakeCommand>(journal, "VDPCO", "Datafile Comment");
            case CmdKind::VDPDF: return std::make_unique<FakeCommand>(journal, "VDPDF", "Change Datafile");
            case CmdKind::VDPRE: return std::make_unique<FakeResist>(journal, 0);
            case CmdKind::VDPHA: return std::make_unique<FakeResist>(journal, 1);
            case CmdKind::VDPMO: return std::make_unique<FakeCommand>(journal, "VDPMO", "Mobility");
        }
        return nullptr;
    };
}

}  // namespace testing_support
