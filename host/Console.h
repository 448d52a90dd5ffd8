#pragma once
// The interactive console: each line calls one of the option's automation methods by name, or,
// beginning with "host", shows or sets the host's side (platform model, error log, hold-off, calls).
#include <ostream>
#include <string>
#include <vector>

#include "host/ConsoleParser.h"
#include "host/LaboraHost.h"
#include "platform/Automation.h"
#include "platform/Sync.h"

class CConsole {
public:
    CConsole(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt, std::ostream& out);
    // Runs one input line; false when it asks to end the session ("quit", "exit").
    bool Execute(const std::string& line);
    // Results of the method calls so far; $N is Results()[N-1], $last the latest.
    const std::vector<plat::Variant>& Results() const { return m_results; }
    static const std::string& HelpText();

    // Turns parsed arguments into call arguments: $last and $N become earlier results, a mnemonic
    // in the first place of a method that takes hMeasure becomes the kind's command id, texts are
    // converted from UTF-8 to the option's single-byte texts. False with `error` set otherwise.
    bool Resolve(const stCONSOLE_LINE& line, std::vector<plat::Variant>* args, std::string* error) const;

private:
    // The words after "host"; `values` holds those after the command's name as numbers (0 for a
    // word that is none, where the command takes words).
    struct stHOST_WORDS {
        std::vector<std::string> words;
        std::vector<double> values;
    };
    struct stHOST_COMMAND {
        const char* name;
        const char* usage;  // the help's left column; nullptr for a command listed with the one before
        const char* help;  // lines after the first are indented under the first
        bool numbers;  // every argument must be a number
        void (*run)(CConsole& console, const stHOST_WORDS& args);
    };
    static const std::vector<stHOST_COMMAND>& HostCommands();

    void CallOption(const stCONSOLE_LINE& line);
    void HostCommand(const std::vector<std::string>& words);

    plat::DispatchCaller& m_option;
    CLaboraHost& m_host;
    plat::Event& m_interrupt;
    std::ostream& m_out;
    std::vector<plat::Variant> m_results;
};

// The option's methods whose first argument is a command id (hMeasure).
bool TakesCommandId(const std::string& method);
// "= 12", "= 1.5", "= \"text\"" (texts shown in UTF-8, quotes and backslashes escaped).
std::string FormatResult(const plat::Variant& v);
// "error 0x80020006 unknown name".
std::string FormatError(plat::HRESULT hr);
