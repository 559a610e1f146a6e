#pragma once
// Putting a loaded table's rows physically in their sorted order: the row array
// and the text buffer are rebuilt so that row i is the i-th sorted row and its
// text follows row i - 1's, and whoever walks the table in order reads memory
// front to back. The old text and rows are moved out in a few sequential passes,
// each taking the rows of one slice of the new order and packing the others
// down, so the old arrays shrink while the new ones fill: at most one slice of
// extra memory is needed.
#include "data/ChartTable.h"

namespace RowOrder {

// Rebuilds text and rows in the order given (table index -> rows index) and
// empties order. Throws std::bad_alloc when memory runs out; text and rows are
// then lost.
void applyOrder(LargeArray<char> &text, ChartTable::RowVector &rows, const ChartTable::WideVector &wide,
                ChartTable::OrderVector &order);

} // namespace RowOrder
