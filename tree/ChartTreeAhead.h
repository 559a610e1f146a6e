#pragma once
// A chart tree built ahead, off the window's thread: the month's load builds
// the tree of its table on its own thread (build), and the viewer that shows
// the month takes it (take) instead of building it on the window's thread.
// One tree is kept at a time; a tree nobody asked for goes with the next build.
#include "tree/ChartTree.h"

namespace ChartTreeAhead {

// Builds the tree of table for keyCount keys on the calling thread and keeps it.
void build(const ChartTablePtr &table, int keyCount);
// The tree built ahead for exactly this table and key count (handed over
// once), or else one built now.
ChartTree take(const ChartTablePtr &table, int keyCount);

} // namespace ChartTreeAhead
