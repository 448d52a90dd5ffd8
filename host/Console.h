#pragma once
// The interactive console: each line calls one of the option's automation methods by name, or,
// beginning with "host", shows or sets the host's side (platform model, error log, hold-off, calls).
// A sequence file's "host" lines take the same host commands.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "host/ConsoleParser.h"
#include "host/LaboraHost.h"
#include "platform/Automation.h"
#include "platform/Sync.h"

// How a host command ended.
enum class HostEnd { Done, Failed, TimedOut, Interrupted };

class CConsole {
public:
    CConsole(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt, std::ostream& out);
    // Runs one input line; false when it asks to end the session ("quit", "exit"). An interrupt
    // that ended a host command's wait is taken back (the event reset): it ends only the wait.
    bool Execute(const std::string& line);
    // Results of the method calls so far; $N is Results()[N-1], $last the latest.
    const std::vector<plat::Variant>& Results() const { return m_results; }
    // The whole help: the option's methods with their arguments, the console's syntax, the host
    // commands and the measurements registered now.
    std::string Help() const;
    // The part that does not depend on the session: syntax and host commands.
    static const std::string& HelpText();

    // A sequence file's line "host field 5000 100": true when its first word is "host".
    static bool IsHostLine(const std::string& text);
    // What is wrong with a host line before it runs (unknown command, a word where a number
    // belongs); empty when it can run.
    static std::string CheckHostLine(const std::string& text);
    // Runs a host line as a sequence does: the interrupt stays set for the caller to act on.
    HostEnd RunHostLine(const std::string& text);
    // The longest any host wait lasts (a sequence's line bound): a longer one ends at it, timed out.
    void SetWaitBound(uint32_t ms) { m_waitBound_ms = ms; }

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
        size_t maxArgs;
        HostEnd (*run)(CConsole& console, const stHOST_WORDS& args);
    };
    static const std::vector<stHOST_COMMAND>& HostCommands();
    static const stHOST_COMMAND* FindHostCommand(const std::string& name);
    // The words after "host" checked against the command's table row; false with `error` set.
    static bool HostArguments(const std::vector<std::string>& words, const stHOST_COMMAND** command, stHOST_WORDS* args,
                              std::string* error);
    // The set point of the field or the temperature reported stable, within a bound.
    HostEnd WaitUntilStable(bool field, const stHOST_WORDS& args);

    void CallOption(const stCONSOLE_LINE& line);
    HostEnd HostCommand(const std::vector<std::string>& words);

    plat::DispatchCaller& m_option;
    CLaboraHost& m_host;
    plat::Event& m_interrupt;
    std::ostream& m_out;
    std::vector<plat::Variant> m_results;
    uint32_t m_waitBound_ms = UINT32_MAX;
};

// A sequence file's host line, run by the sequence runner: what the command said goes to `said`,
// each line indented, for the runner to show after the line's progress. Its waits end within
// `bound_ms` (the run's line bound).
HostEnd RunSequenceHostLine(plat::DispatchCaller& option, CLaboraHost& host, plat::Event& interrupt,
                            const std::string& text, std::string* said, uint32_t bound_ms = UINT32_MAX);

// The option's methods whose first argument is a command id (hMeasure).
bool TakesCommandId(const std::string& method);
// "= 12", "= 1.5", "= \"text\"" (texts shown in UTF-8, quotes and backslashes escaped).
std::string FormatResult(const plat::Variant& v);
// "error 0x80020006 unknown name".
std::string FormatError(plat::HRESULT hr);
// A method of the option's type library with its arguments, in the answer's form:
// "GetClassItem(int hMeasure, int lMode, int HSeqCmd) = int".
std::string MethodSignature(const plat::MethodDesc& method);
