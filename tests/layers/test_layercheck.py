#!/usr/bin/env python3
"""Runs scripts/layercheck.py on small trees planted in a temporary folder."""
import os
import re
import subprocess
import sys
import tempfile
import textwrap
import unittest

SCRIPT = os.environ.get("LAYERCHECK") or os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "layercheck.py")

# A tree that follows the rules, with the traps a careless reader falls into: a link or an include
# in a comment, system includes, an extern of a name the project does not define, an extern in the
# header of the folder that defines the name, generator expressions and external targets, a
# multi-line link call, a nested CMake folder, and one-way use between the two folders of one rank.
CLEAN = {
    "platform/CMakeLists.txt": "add_library(platform SHARED Clock.cpp)\n"
                               "target_link_libraries(platform PUBLIC Threads::Threads ${CMAKE_DL_LIBS})\n",
    "platform/Clock.h": "#pragma once\nextern const char* const kClockNames[2];\n",
    "platform/Clock.cpp": '#include "platform/Clock.h"\n#include <vector>\n#include <sys/stat.h>\n'
                          'const char* const kClockNames[2] = {"a", "b"};\n'
                          'int ClockTicks(int scale) {\n    extern char** environ;\n    return scale;\n}\n',
    "core/CMakeLists.txt": "add_library(resistra_core STATIC WriteLog.cpp)\n"
                           "target_link_libraries(resistra_core PUBLIC platform)\n",
    "core/WriteLog.h": "#pragma once\n",
    "core/WriteLog.cpp": '#include "core/WriteLog.h"\n#include "platform/Clock.h"\n#include "Local.h"\n',
    "datafile/CMakeLists.txt": "add_library(resistra_datafile STATIC DataMap.cpp)\n",
    "datafile/DataMap.h": "#pragma once\n",
    "datafile/DataMap.cpp": '#include "DataMap.h"\n',
    "switchbox/CMakeLists.txt": textwrap.dedent("""\
        add_library(resistra_switchbox_tables STATIC SwitchRelays.cpp SwitchProtocol.cpp)
        add_library(resistra_switchbox STATIC
          CSwitchBoxLink.cpp)
        target_link_libraries(resistra_switchbox
          PUBLIC resistra_switchbox_tables resistra_core # resistra_option, one day?
          PRIVATE resistra_port_names $<$<CONFIG:Debug>:resistra_option> Threads::Threads)
        """),
    "switchbox/SwitchRelays.h": "#pragma once\n",
    "switchbox/SwitchRelays.cpp": '#include "switchbox/SwitchRelays.h"\n',
    "switchbox/SwitchProtocol.h": "#pragma once\n",
    "switchbox/SwitchProtocol.cpp": '#include "switchbox/SwitchProtocol.h"\n#include "datafile/DataMap.h"\n',
    "switchbox/CSwitchBoxLink.h": "#pragma once\n",
    "switchbox/CSwitchBoxLink.cpp": '#include "switchbox/CSwitchBoxLink.h"\n#include "port/ModeString.h"\n',
    "switchbox/LinkTypes.h": "#pragma once\n",
    "port/CMakeLists.txt": "add_library(resistra_port_names STATIC ModeString.cpp)\n",
    "port/ModeString.h": "#pragma once\n",
    "port/ModeString.cpp": '#include "port/ModeString.h"\n',
    "hardware/CMakeLists.txt": "add_library(resistra_hardware STATIC CHW_Sim.cpp)\n"
                               "# target_link_libraries(resistra_hardware PUBLIC resistra_option)\n"
                               "target_link_libraries(resistra_hardware PUBLIC resistra_switchbox)\n",
    "hardware/CHW_Sim.cpp": '#include <QtCore/QObject>\n#include "switchbox/CSwitchBoxLink.h"\n'
                            '// #include <option/COption.h> is what it must not do\n',
    "option/CMakeLists.txt": "add_library(resistra_option STATIC COption.cpp)\n"
                             "target_link_libraries(resistra_option PUBLIC resistra_hardware resistra_datafile)\n",
    "option/COption.h": "#pragma once\n",
    "option/COption.cpp": '#include "option/COption.h"\n#include "hardware/CHW_Base.h"\n',
    "host/CMakeLists.txt": "add_library(labora_core STATIC LaboraHost.cpp)\n"
                           "target_link_libraries(labora_core PUBLIC platform resistra_datafile)\n",
    "host/LaboraHost.cpp": '#include "platform/Clock.h"\n#include "datafile/DataMap.h"\n',
    "emulators/CMakeLists.txt": "add_subdirectory(rbx200)\n",
    "emulators/rbx200/CMakeLists.txt": "add_library(resistra_rbx200_model STATIC Model.cpp)\n"
                                       "target_link_libraries(resistra_rbx200_model PUBLIC resistra_switchbox_tables)\n",
    "emulators/rbx200/Model.cpp": '#include "emulators/rbx200/Model.h"\n#include "switchbox/SwitchProtocol.h"\n'
                                  '#include "switchbox/SwitchRelays.h"\n',
    "tests/support/CMakeLists.txt": "add_library(resistra_test_support STATIC Support.cpp)\n"
                                    "target_link_libraries(resistra_test_support PUBLIC resistra_option GTest::gtest)\n",
    "tests/support/Support.h": "#pragma once\n",
    "tests/support/Support.cpp": '#include "option/COption.h"\n#include "host/LaboraHost.h"\n',
}

# (what is planted over the clean tree, the violations expected: "file:line: from -> to: reason")
FAILING = [
    ("upward include",
     {"hardware/X.cpp": '#include "platform/Clock.h"\n#include "option/COption.h"\n'},
     ["hardware/X.cpp:2: hardware -> option: points up the layers"]),
    ("upward include through a relative path",
     {"hardware/X.cpp": '#include "../option/COption.h"\n'},
     ["hardware/X.cpp:1: hardware -> option: points up the layers"]),
    ("upward include in angle brackets",
     {"core/WriteLog.cpp": '#include "core/WriteLog.h"\n#include <option/COption.h>\n'},
     ["core/WriteLog.cpp:2: core -> option: points up the layers"]),
    ("local extern of a name an upper folder defines",
     {"option/Globals.cpp": "CHostApp* g_pHostApp = nullptr;\n",
      "core/WriteLog.cpp": '#include "core/WriteLog.h"\nextern CHostApp* g_pHostApp;\n'},
     ["core/WriteLog.cpp:2: core -> option: points up the layers"]),
    ("local extern, inside a function, of a C function a side program defines",
     {"host/Entry.cpp": 'extern "C" int LaboraEntry(int argc, char** argv) {\n    return argc;\n}\n',
      "option/COption.cpp": '#include "option/COption.h"\nvoid Start() {\n'
                            '    extern "C" int LaboraEntry(int, char**);\n}\n'},
     ["option/COption.cpp:3: option -> host: not allowed for option/"]),
    ("local extern of a lower folder's name, going round its header",
     {"option/COption.cpp": '#include "option/COption.h"\nextern const char* const kClockNames[2];\n'
                            'extern void (*g_onTick)(int);\n',
      "core/WriteLog.cpp": '#include "core/WriteLog.h"\nvoid (*g_onTick)(int) = nullptr;\n'},
     ["option/COption.cpp:2: option -> platform: declared here, not through the header of the folder that defines it",
      "option/COption.cpp:3: option -> core: declared here, not through the header of the folder that defines it"]),
    ("bottom layer includes layers above, even absent ones",
     {"platform/Clock.cpp": '#include "interfaces/TypeLib.h"\n#include "core/WriteLog.h"\n'},
     ["platform/Clock.cpp:1: platform -> interfaces: points up the layers",
      "platform/Clock.cpp:2: platform -> core: points up the layers"]),
    ("upward link on a later line of the call",
     {"hardware/CMakeLists.txt": "add_library(resistra_hardware STATIC CHW_Sim.cpp)\n"
                                 "target_link_libraries(resistra_hardware\n"
                                 "  PUBLIC resistra_switchbox\n  PRIVATE resistra_option)\n"},
     ["hardware/CMakeLists.txt:4: hardware -> option: points up the layers"]),
    ("mutual pair of one rank",
     {"datafile/DataMap.cpp": '#include "DataMap.h"\n#include "switchbox/SwitchRelays.h"\n'},
     ["datafile/DataMap.cpp:2: datafile -> switchbox: mutual dependency",
      "switchbox/SwitchProtocol.cpp:2: switchbox -> datafile: mutual dependency"]),
    ("host includes core",
     {"host/LaboraHost.cpp": '#include "core/WriteLog.h"\n'},
     ["host/LaboraHost.cpp:1: host -> core: not allowed for host/"]),
    ("host links the core target",
     {"host/CMakeLists.txt": "add_library(labora_core STATIC LaboraHost.cpp)\n"
                             "target_link_libraries(labora_core PUBLIC platform resistra_core)\n"},
     ["host/CMakeLists.txt:2: host -> core: not allowed for host/"]),
    ("emulator links the option's serial link",
     {"emulators/rbx200/CMakeLists.txt": "add_library(resistra_rbx200_model STATIC Model.cpp)\n"
                                         "target_link_libraries(resistra_rbx200_model PUBLIC resistra_switchbox)\n"},
     ["emulators/rbx200/CMakeLists.txt:2: emulators -> switchbox: not allowed for emulators/"]),
    ("emulator includes switch box headers outside the tables",
     {"emulators/rbx200/Model.cpp": '#include "switchbox/CSwitchBoxLink.h"\n#include "switchbox/LinkTypes.h"\n'},
     ["emulators/rbx200/Model.cpp:1: emulators -> switchbox: not allowed for emulators/",
      "emulators/rbx200/Model.cpp:2: emulators -> switchbox: not allowed for emulators/"]),
    ("monitor links the serial link",
     {"monitor/CMakeLists.txt": "add_executable(box_monitor main.cpp)\n"
                                "target_link_libraries(box_monitor PRIVATE resistra_switchbox_tables resistra_switchbox)\n"},
     ["monitor/CMakeLists.txt:2: monitor -> switchbox: not allowed for monitor/"]),
    ("product includes test code",
     {"option/COption.cpp": '#include "option/COption.h"\n#include "tests/support/Support.h"\n'},
     ["option/COption.cpp:2: option -> tests: test code in a product folder"]),
    ("product links a test target",
     {"option/CMakeLists.txt": "add_library(resistra_option STATIC COption.cpp)\n"
                               "target_link_libraries(resistra_option PRIVATE resistra_test_support)\n"},
     ["option/CMakeLists.txt:2: option -> tests: test code in a product folder"]),
    ("test link added to a product target from the tests' CMakeLists",
     {"tests/support/CMakeLists.txt": "add_library(resistra_test_support STATIC Support.cpp)\n"
                                      "target_link_libraries(resistra_option PRIVATE resistra_test_support)\n"},
     ["tests/support/CMakeLists.txt:2: option -> tests: test code in a product folder"]),
    ("helper library uses the project",
     {"port/ModeString.cpp": '#include "port/ModeString.h"\n#include "platform/Clock.h"\n'},
     ["port/ModeString.cpp:2: port -> platform: not allowed for port/"]),
    ("emulator uses the CAN library itself, not its encoding",
     {"nodelink/CMakeLists.txt": "add_library(nodelink_codec STATIC Sdo.cpp CanFrame.h)\n"
                                 "add_library(Nodelink SHARED Board.cpp)\n",
      "emulators/rbm/CMakeLists.txt": "add_executable(rbm-emu main.cpp)\n"
                                      "target_link_libraries(rbm-emu PRIVATE Nodelink)\n",
      "emulators/rbm/main.cpp": '#include "nodelink/Board.h"\n#include "nodelink/CanFrame.h"\n'},
     ["emulators/rbm/CMakeLists.txt:2: emulators -> nodelink: not allowed for emulators/",
      "emulators/rbm/main.cpp:1: emulators -> nodelink: not allowed for emulators/"]),
    ("the CAN library uses the project",
     {"nodelink/CMakeLists.txt": "add_library(Nodelink SHARED Board.cpp)\n",
      "nodelink/Board.cpp": '#include "platform/Clock.h"\n'},
     ["nodelink/Board.cpp:1: nodelink -> platform: not allowed for nodelink/"]),
    ("layer uses a program beside the layers",
     {"option/COption.cpp": '#include "host/LaboraHost.h"\n'},
     ["option/COption.cpp:1: option -> host: not allowed for option/"]),
    ("the option's module links its windows instead of loading them",
     {"ui/CMakeLists.txt": "add_library(resistra_ui STATIC W.cpp)\n"
                           "target_link_libraries(resistra_ui PUBLIC resistra_option Qt6::Widgets)\n",
      "module/CMakeLists.txt": "add_library(Resistra MODULE E.cpp)\n"
                               "target_link_libraries(Resistra PRIVATE resistra_option resistra_ui)\n"},
     ["module/CMakeLists.txt:2: module -> ui: the windows are a plugin the option loads, not a link",
      "module/CMakeLists.txt:2: Resistra -> Qt6::Widgets: links the toolkit"]),
    ("the command-line host reaches the toolkit through a library it links",
     {"host/CMakeLists.txt": "add_library(labora_core STATIC LaboraHost.cpp)\n"
                             "target_link_libraries(labora_core PUBLIC platform Qt6::Core)\n"
                             "add_executable(labora main.cpp)\n"
                             "target_link_libraries(labora PRIVATE labora_core)\n"},
     ["host/CMakeLists.txt:4: labora -> Qt6::Core: links the toolkit"]),
    ("folder missing from the table",
     {"extras/CMakeLists.txt": "add_library(extras STATIC E.cpp)\n"},
     ["extras/CMakeLists.txt:1: extras -> ?: folder not in the layer table"]),
]


def plant(root, files):
    for rel, text in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)


def run(files):
    """(exit code, violation lines without their trailing detail, stdout) of the check on `files`."""
    with tempfile.TemporaryDirectory() as root:
        plant(root, files)
        proc = subprocess.run([sys.executable, "-B", SCRIPT, root], capture_output=True, text=True)
    lines = [re.sub(r" \([^()]*\)$", "", line) for line in proc.stdout.splitlines()]
    return proc.returncode, lines, proc.stdout


class LayerCheckTest(unittest.TestCase):
    def test_clean_tree_passes_with_a_one_line_summary(self):
        code, lines, out = run(CLEAN)
        self.assertEqual(code, 0, out)
        self.assertEqual(len(lines), 1, out)
        self.assertIn("clean", lines[0])

    def test_violations_name_file_line_folders_and_reason(self):
        for name, planted, expected in FAILING:
            with self.subTest(name):
                code, lines, out = run({**CLEAN, **planted})
                self.assertEqual(code, 1, out)
                self.assertEqual(lines, expected)

    def test_violation_line_says_what_is_used(self):
        _, _, out = run({**CLEAN, "hardware/X.cpp": '#include "option/COption.h"\n'})
        self.assertIn("includes option/COption.h", out)
        _, _, out = run({**CLEAN, "host/CMakeLists.txt": "target_link_libraries(labora_core resistra_core)\n"})
        self.assertIn("links resistra_core", out)

    def test_allowed_uses_pass(self):
        cases = [
            ("a folder added later uses the layers below it",
             {"measure/CMakeLists.txt": "add_library(resistra_measure STATIC Run.cpp)\n"
                                        "target_link_libraries(resistra_measure PUBLIC resistra_hardware)\n",
              "measure/Run.cpp": '#include "hardware/CHW_Base.h"\n#include "datafile/DataMap.h"\n'}),
            ("an imported library declared in a folder above is external",
             {"hardware/CMakeLists.txt": "add_library(canlib SHARED IMPORTED)\n",
              "datafile/CMakeLists.txt": "add_library(resistra_datafile STATIC DataMap.cpp)\n"
                                         "target_link_libraries(resistra_datafile PRIVATE canlib)\n"}),
            ("bench uses anything",
             {"bench/b.cpp": '#include "option/COption.h"\n#include "tests/support/Support.h"\n'}),
            ("a header listed by the tables target itself",
             {"switchbox/CMakeLists.txt": "add_library(resistra_switchbox_tables STATIC SwitchRelays.cpp Only.h)\n",
              "emulators/rbx200/Model.cpp": '#include "switchbox/Only.h"\n#include "switchbox/SwitchRelays.h"\n'}),
            ("an emulator uses the CAN library's encoding target",
             {"nodelink/CMakeLists.txt": "add_library(nodelink_codec STATIC Sdo.cpp CanFrame.h)\n"
                                         "add_library(Nodelink SHARED Board.cpp)\n",
              "emulators/rbm/CMakeLists.txt": "add_executable(rbm-emu main.cpp)\n"
                                              "target_link_libraries(rbm-emu PRIVATE nodelink_codec)\n",
              "emulators/rbm/main.cpp": '#include "nodelink/Sdo.h"\n#include "nodelink/CanFrame.h"\n'}),
            ("an alias of an allowed target",
             {"switchbox/CMakeLists.txt": "add_library(resistra_switchbox_tables STATIC SwitchRelays.cpp)\n"
                                          "add_library(resistra::tables ALIAS resistra_switchbox_tables)\n",
              "emulators/rbx200/CMakeLists.txt": "add_library(m STATIC Model.cpp)\n"
                                                 "target_link_libraries(m PUBLIC resistra::tables)\n",
              "emulators/rbx200/Model.cpp": '#include "switchbox/SwitchRelays.h"\n'}),
        ]
        for name, planted in cases:
            with self.subTest(name):
                code, _, out = run({**CLEAN, **planted})
                self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
