#pragma once
// The option's menu items as the GUI host's menu bar shows them: paths split at ",", a top-level
// menu per first name in the host's order, and an item whose path is also a submenu (the option
// adds "&Utilities,Resistra" and "&Utilities,Resistra,IV Curve") shown as the submenu's first entry.
#include <optional>
#include <string>
#include <vector>

#include "host/LaboraHost.h"

struct stMENU_NODE {
    std::string name;  // with its "&"
    int id = 0;  // 0: a menu only, no item of its own
    bool enabled = false;
    std::vector<stMENU_NODE> children;
};

// "&Utilities" -> "Utilities".
std::string WithoutAccessKeys(const std::string& text);
// Top-level menus: Measure, Sample, Utilities, View in that order, others after them, Help last.
std::vector<stMENU_NODE> BuildMenuTree(const std::vector<stMENU_ITEM>& items);
// The item whose path matches `path`, compared name by name without "&" and without regard to case.
std::optional<stMENU_ITEM> FindMenuItem(const std::vector<stMENU_ITEM>& items, const std::string& path);
