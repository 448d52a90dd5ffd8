#pragma once
// Scripted stand-ins for the option's dialog ports: the sample properties dialog and the data file
// title dialog. They record what the option showed and answer from queues.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileRecords.h"
#include "option/OptionDataFileEnv.h"
#include "option/SampleDialogPort.h"

// Records what happened ("new-file", "open", "close") and the prefilled sets; new-file mode
// answers from a queue (nothing = Cancel; an empty queue cancels). The edit dialog counts as open
// from OpenEdit until CloseEdit.
class CScriptedSampleDialog : public ISampleDialogPort {
public:
    void QueueNewFile(std::optional<datafile::stDATAFILE_DESC> answer);
    void SetEditOpen(bool open);

    std::optional<datafile::stDATAFILE_DESC> RunNewFile(const datafile::stDATAFILE_DESC& prefill) override;
    bool IsEditOpen(CResistOption&) override;
    void OpenEdit(CResistOption& option) override;
    void CloseEdit(CResistOption& option) override;

    std::vector<std::string> Events() const;
    std::vector<datafile::stDATAFILE_DESC> Prefills() const;
    // The sample table each OpenEdit showed.
    std::vector<datafile::stDATAFILE_DESC> EditShown() const;

private:
    mutable std::mutex m_;
    std::deque<std::optional<datafile::stDATAFILE_DESC>> m_answers;
    std::vector<std::string> m_events;
    std::vector<datafile::stDATAFILE_DESC> m_prefills, m_editShown;
    bool m_editOpen = false;
};

// Records the titles shown and answers from a queue; an empty queue answers "No Title".
class CScriptedTitleDialog : public ITitleDialogPort {
public:
    void QueueAnswer(datafile::TitleDialogResult result, std::string text = {});
    datafile::TitleDialogResult Ask(std::string& title) override;
    std::vector<std::string> Shown() const;

private:
    mutable std::mutex m_;
    std::deque<std::pair<datafile::TitleDialogResult, std::string>> m_answers;
    std::vector<std::string> m_shown;
};
