#include "data/DataLoader.h"

// Placeholder until the loader lands.
namespace DataLoader {
QString mstr_KeyOrder() { return QString(); }
QString mstr_KeyFields() { return QString(); }
bool mbln_FillArray() { return false; }
} // namespace DataLoader
