/*
 * Puts tables in load order, parents first. Table names are mapped to their places, each table's
 * foreign-key parents become edges, and the Tarjan pass numbers the cycles so that the ordering
 * loop can break them. Each round scans the tables in their given order, first for one whose
 * parents are all placed and then, if none is, for one whose only unplaced parents are in its own
 * cycle group. For example, with A and B referring to each other, C a parent of A, and the order
 * A, B, C, the result is C, A, B.
 */
#include "sources/engine/table_order.h"

#include <algorithm>
#include <functional>
#include <map>

namespace kestrow {

namespace {

// The strongly connected parts of the graph of keys (Tarjan): tables that reach each other along
// their keys share a number.
std::vector<int> CycleGroups(const std::vector<std::vector<std::size_t>>& parents) {
    const std::size_t n = parents.size();
    std::vector<int> group(n, -1), index(n, -1), low(n, 0);
    std::vector<bool> onStack(n, false);
    std::vector<std::size_t> stack;
    int nextIndex = 0, nextGroup = 0;
    std::function<void(std::size_t)> visit = [&](std::size_t t) {
        // index is the visit number and low is the least visit number reachable from t through
        // tables still on the stack; t heads a group exactly when the two stay equal.
        index[t] = low[t] = nextIndex++;
        stack.push_back(t);
        onStack[t] = true;
        for (std::size_t p : parents[t]) {
            if (index[p] < 0) {
                visit(p);
                low[t] = std::min(low[t], low[p]);
            } else if (onStack[p]) {
                low[t] = std::min(low[t], index[p]);
            }
        }
        // Not the root of its group: its members stay on the stack for the root's call to pop.
        if (low[t] != index[t]) return;
        while (true) {
            const std::size_t member = stack.back();
            stack.pop_back();
            onStack[member] = false;
            group[member] = nextGroup;
            if (member == t) break;
        }
        ++nextGroup;
    };
    for (std::size_t t = 0; t < n; ++t)
        if (index[t] < 0) visit(t);
    return group;
}

}  // namespace

std::vector<std::string> ParentsFirst(const std::vector<TTableParents>& tables) {
    std::map<std::string, std::size_t> place;
    // emplace keeps the first place of a name that appears twice, so every reference to that name
    // goes to the first entry.
    for (std::size_t i = 0; i < tables.size(); ++i) place.emplace(tables[i].table, i);
    std::vector<std::vector<std::size_t>> parents(tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        for (const std::string& parent : tables[i].parents) {
            const auto found = place.find(parent);
            // Parents outside the list and references to itself are dropped here, so they never
            // hold a table back.
            if (found != place.end() && found->second != i) parents[i].push_back(found->second);
        }
    }
    const std::vector<int> group = CycleGroups(parents);

    std::vector<bool> placed(tables.size(), false);
    std::vector<std::string> order;
    // Each step takes the first table whose parents are all placed; when only cycles are left,
    // the first table whose parents outside its own cycle are all placed.
    const auto ready = [&](std::size_t t, bool inCycle) {
        return std::all_of(parents[t].begin(), parents[t].end(), [&](std::size_t p) {
            return placed[p] || (inCycle && group[p] == group[t]);
        });
    };
    while (order.size() < tables.size()) {
        // tables.size() stands for "none found yet".
        std::size_t next = tables.size();
        for (const bool inCycle : {false, true}) {
            for (std::size_t t = 0; t < tables.size() && next == tables.size(); ++t) {
                if (!placed[t] && ready(t, inCycle)) next = t;
            }
            if (next != tables.size()) break;
        }
        // The groups' parent links form no cycle, so among the unplaced tables some group has all
        // its outside parents placed, and the second pass finds a table.
        placed[next] = true;
        order.push_back(tables[next].table);
    }
    return order;
}

}  // namespace kestrow
