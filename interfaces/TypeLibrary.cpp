/*
 * Keeps the option's automation interface as one string literal and gives it out in two forms:
 * TypeLibraryText returns a view of the raw text, and OptionTypeLibrary parses that view and
 * returns a pointer to the shared result. Both come from the same literal, so an edited method
 * line reaches both.
 */
#include "interfaces/TypeLibrary.h"

// The type-library resource. The registration reads it from the library file; the option
// object's dispatch table is parsed from the same bytes.
PLAT_EMBED_TYPELIB(resistra_type_library,
                   "typelib 1\n"
                   "library OPTIONLib {8F3B2D61-4C7A-4E19-B5D0-2A6C9E1F7B43} 1.0 \"Option OLE Control module\"\n"
                   "interface IOption {D24E7C15-9A3B-4F62-8E07-C51B3A9D6F28}\n"
                   "method 1 SubmitDatafile int (text szDatafilePath, int mode)\n"
                   "method 2 CommandMessage bool (int messageId, int wparam, int lParam)\n"
                   "method 3 Install bool (int optHandle, int mainWndHandle, int bSimulating)\n"
                   "method 4 UnInstall bool ()\n"
                   "method 5 Configure bool ()\n"
                   "method 6 RunSequenceMeasurement int (int hMeasure, text szParams)\n"
                   "method 7 AbortMeasurement int (int hMeasure, int bQuery)\n"
                   "method 8 QueryAbort int (int hMeasure)\n"
                   "method 9 DestroySeqCmd int (int hMeasure, int HSeqCmd) alias DestroySeqCommand\n"
                   "method 10 ParseCommandString int (int hMeasure, int HSeqCmd, text szParams)\n"
                   "method 11 GetEditorString text (int hMeasure, int HSeqCmd)\n"
                   "method 12 GetFileString text (int hMeasure, int HSeqCmd)\n"
                   "method 13 GetToolbarString text (int hMeasure, int HSeqCmd)\n"
                   "method 14 EditSeqCommand int (int hMeasure, int HSeqCmd)\n"
                   "method 15 GetClassItem int (int hMeasure, int lMode, int HSeqCmd)\n"
                   "method 16 InitParms int (int hMeasure, int HSeqCmd)\n"
                   "class OPTION {3A9C5E71-B26D-4A08-9F14-E7D2C8B04A96}\n"
                   "end\n");

// sizeof also counts the literal's closing zero, so one is taken off to keep it out of the parsed
// text.
std::string_view TypeLibraryText() { return {resistra_type_library, sizeof(resistra_type_library) - 1}; }

const plat::TypeLibDesc* OptionTypeLibrary() {
    // Initialised once, even when several threads make the first call together; a failed parse is
    // kept too and not tried again.
    static const std::optional<plat::TypeLibDesc> lib = plat::TypeLibDesc::Parse(TypeLibraryText());
    // The pointer leads into the static above, so callers must not delete it.
    return lib ? &*lib : nullptr;
}
