/*
 * Turns the option's flat list of menu items into a tree, and finds one item by its path. Both
 * jobs split paths at commas and compare names without access keys or case, so "&Utilities" and
 * "utilities" are one menu. The tree grows item by item under a nameless root, and the root's
 * sorted children are the result.
 */
#include "host/MenuTree.h"

#include <algorithm>

#include "platform/Strings.h"

namespace {
std::vector<std::string> SplitPath(const std::string& path) {
    // Starting with one empty part means the result is never empty: "" gives one empty name.
    std::vector<std::string> parts(1);
    for (char c : path) {
        if (c == ',')
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

bool SameName(const std::string& a, const std::string& b) {
    return plat::EqualsNoCase(WithoutAccessKeys(a), WithoutAccessKeys(b));
}

int TopRank(const std::string& name) {
    static const char* const order[] = {"Measure", "Sample", "Utilities", "View"};
    const std::string plain = WithoutAccessKeys(name);
    for (int i = 0; i < 4; ++i)
        if (plat::EqualsNoCase(plain, order[i])) return i;
    return plat::EqualsNoCase(plain, "Help") ? 6 : 5;
}
}  // namespace

std::string WithoutAccessKeys(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';  // "&&" is one ampersand
            ++i;
        }
    }
    return out;
}

std::vector<stMENU_NODE> BuildMenuTree(const std::vector<stMENU_ITEM>& items) {
    stMENU_NODE root;
    for (const stMENU_ITEM& item : items) {
        stMENU_NODE* at = &root;
        for (const std::string& part : SplitPath(item.path)) {
            auto it = std::find_if(at->children.begin(), at->children.end(),
                                   [&](const stMENU_NODE& n) { return SameName(n.name, part); });
            // A node made only as a step on the way keeps id 0 and stays disabled until an item
            // with exactly that path fills it in.
            if (it == at->children.end()) {
                at->children.push_back({part, 0, false, {}});
                // push_back may move the children, so the iterator is taken afresh.
                it = at->children.end() - 1;
            }
            at = &*it;
        }
        at->id = item.id;
        at->enabled = item.enabled;
    }
    std::stable_sort(root.children.begin(), root.children.end(),
                     [](const stMENU_NODE& a, const stMENU_NODE& b) { return TopRank(a.name) < TopRank(b.name); });
    return root.children;
}

std::optional<stMENU_ITEM> FindMenuItem(const std::vector<stMENU_ITEM>& items, const std::string& path) {
    const std::vector<std::string> want = SplitPath(path);
    for (const stMENU_ITEM& item : items) {
        const std::vector<std::string> have = SplitPath(item.path);
        // The sizes are compared first because std::equal reads as many names from `want` as
        // `have` holds.
        if (have.size() == want.size() && std::equal(have.begin(), have.end(), want.begin(), SameName)) return item;
    }
    return std::nullopt;
}
